// The command line's unattended runs against the print-server double, with the scripts recorded.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <utility>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "install/install_progress.h"
#include "net_test_fixture.h"
#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "platform/property_list.h"
#include "platform/shell_script_host.h"
#include "script_test_helpers.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "unattended/unattended_run.h"

namespace bx::unattended {
namespace {

namespace t = app::text;
using test::FakeScriptHost;

// What the machine looks like to the run: a test changes it from a script's answer.
class SettableMachineState : public MachineState {
  public:
    // The run ends with "changed" or "unchanged" by what this gives before and after the install
    // script. A test that leaves state alone therefore gets "unchanged" from an install, whatever
    // its scripts answered.
    std::string snapshot() const override { return state; }
    std::string state = "before";
};

// Runs the command line in the test's own process: run() builds a context out of the fakes below,
// calls runWithoutWindow and leaves the output in out and err. The settings file is rewritten by
// the tests between runs, while the recorded requests and script runs add up until a test clears
// them.
class UnattendedRunTest : public test::NetTest {
  protected:
    // The order matters: the strings are loaded from the bundle the resource was copied for, and
    // the path in preset must be set before arrangeSuccess writes to it.
    void SetUp() override {
        NetTest::SetUp();
        env.copyResource("en.lproj");
        strings = platform::StringTable::load(env.environment().bundle, {"en"});
        interfaces.list = std::vector<platform::InterfaceAddress>{{"lo", true, "127.0.0.1"},
                                                                  {"en0", true, "192.0.2.10"}};
        preset = env.root() / "preset.plist";
        arrangeSuccess();
    }

    // The double hands out its own address, the settings file is complete and unshared.
    void arrangeSuccess() {
        // Port goes in as a JSON string, the way presetEntries also gives it. With the double's
        // own port in the answer, the request that follows the lookup comes back to the double,
        // where the tests can count it.
        server.setAnswer("api/getServerIP",
                         tools::ScriptedAnswer(200, R"({"code":200,"msg":"ok","data":{)"
                                                    R"("ServerIP":"127.0.0.1","Port":")" +
                                                        port() + R"("}})"));
        writePreset(presetEntries());
    }
    std::string text(const std::string& key) const { return strings.localizedString(key, ""); }

    // The order is relied on: cases that blank the printer name replace front(). ProxyPort and
    // Password are left out on purpose of the tests that need them absent or add them, so a new
    // key here can change what those tests show.
    platform::OrderedStringDictionary presetEntries() const {
        return {{"PrinterDescription", "Office PDF"},
                {"ServerName", "127.0.0.1"},
                {"ServerPort", port()},
                {"UseHttps", "0"},
                {"UseProxy", "0"},
                {"UID", "10001"}};
    }
    // The chmod sets the exact mode, whatever the umask made of a new file or an earlier call left
    // on the old one. With the default of 0600 no other user can read the file, so a password in
    // it gives no warning.
    void writePreset(const platform::OrderedStringDictionary& entries, mode_t mode = 0600) {
        test::writeFile(preset, platform::toXmlPropertyList(entries));
        chmod(preset.c_str(), mode);
    }

    // Both streams are emptied first, so that a check after the call sees this run's words alone.
    // A test that needs an earlier run's output has to copy it before calling again.
    int run(app::Edition edition, std::vector<std::string> arguments) {
        out.str("");
        err.str("");
        RunContext context;
        context.edition = edition;
        context.programName = "bexomer-test";
        context.environment = env.environment();
        context.strings = strings;
        // The fake host is used unless a test sets host to null, and then realHost must point to a
        // host that outlives the call.
        context.scripts = host ? static_cast<platform::ScriptHost*>(host) : realHost;
        context.interfaces = &interfaces;
        context.machine = &machine;
        context.out = &out;
        context.err = &err;
        return runWithoutWindow(arguments, context);
    }
    int install() { return run(app::Edition::Installer, {"--unattended", "--config", preset}); }

    // The trailing newlines go first, or the last line would be the empty one after them.
    // "a\nchanged\n" becomes "a\nchanged", whose last newline is at 1, so the text from 2 on is
    // "changed". With a single line rfind gives npos, and npos + 1 wraps to 0: the whole text.
    // Empty output gives an empty string.
    std::string lastLine() const {
        std::string text = out.str();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
    // Empty as long as no run has saved, which is how the tests see that a refused run wrote
    // nothing. Preferences set with setInstalledPreferences do not show up here.
    std::optional<platform::StringDictionary> written() const {
        return platform::readStringDictionary(env.writtenPreferencesPath());
    }

    test::FakeInterfaceList interfaces;
    platform::StringTable strings;
    FakeScriptHost scripts;
    // A test may point this at a host of its own to count the script runs of one case apart from
    // the others.
    FakeScriptHost* host = &scripts;
    platform::ScriptHost* realHost = nullptr;  // a real host, when host is null
    SettableMachineState machine;
    std::ostringstream out;
    std::ostringstream err;
    std::filesystem::path preset;
};

// Each save writes into a folder of its own ("bexomer." and six characters mkdtemp chose): the
// lines with that name in one spelling, so that two runs compare.
std::vector<std::string> withSaveFoldersNamed(std::vector<std::string> lines) {
    // The slash at the end keeps the match to a folder of exactly six characters:
    // "bexomer.Ab3dE9/x" becomes "bexomer.XXXXXX/x", while a file name such as "bexomer.plist"
    // stays as it is.
    static const std::regex folder("bexomer\\.[A-Za-z0-9]{6}/");
    for (auto& line : lines) line = std::regex_replace(line, folder, "bexomer.XXXXXX/");
    return lines;
}

// The window's run comes first and is the model: its requests, saved file, log and scripts are
// kept, the recorders are cleared, and the unattended run has to produce the same. A step added to
// only one of the two ways shows up here as a difference.
TEST_F(UnattendedRunTest, InstallMakesTheWindowsRequestsAndRunsItsScripts) {
    // The window's Install, as the setup window and its progress view run it.
    test::FakeServices window;
    // Both runs share the test's environment and server double, but the window records its scripts
    // in a host of its own. The two lists can then be compared without being cleared in between.
    window.services.environment = env.environment();
    // The form starts from the same file that the unattended run is given with --config, so both
    // begin with equal values.
    window.services.environment.initialConfiguration = preset.string();
    window.interfaces.list = interfaces.list;
    // Stands in for the windowing system when the form moves on to the progress view. It calls the
    // view's methods in the order a shown window would, prepare first, since that is where the
    // form hands its data over. The navigator owns the view, because the segue holds only a plain
    // pointer to it.
    struct ProgressNavigator : app::Navigator {
        explicit ProgressNavigator(app::Services& s) : services(s) {}
        void performSegue(const std::string& identifier,
                          const std::function<void(app::Segue&)>& prepare) override {
            view = std::make_unique<install::ViewController2>(services);
            app::Segue segue{identifier, view.get()};
            prepare(segue);
            view->viewDidLoad();
            view->viewDidAppear();
        }
        app::Services& services;
        std::unique_ptr<install::ViewController2> view;
    } navigator(window.services);
    window.services.navigator = &navigator;
    {
        setup::ViewController form(window.services);
        form.viewDidLoad();
        form.viewWillAppear();
        ASSERT_TRUE(form.clickBtnInstall().completed());
        // This has to come before the requests, file and log are read below: until the run is
        // joined, they could still be growing.
        navigator.view.reset();  // joins the install run
    }
    const auto windowRequests = server.requests();
    const auto windowFile = written();
    const auto windowLog = logs.lines();
    server.clearRequests();
    logs.clear();
    // Without this a second run that saved nothing would still find the window's file and pass the
    // comparison.
    std::filesystem::remove(env.writtenPreferencesPath());

    // Only the install script changes the machine, and it changes it to a fixed value. The first
    // run goes from "before" to "installed" and says "changed"; the second finds "installed"
    // already, sets it again and says "unchanged".
    scripts.answerWith([this](const std::string& source) {
        if (source.find("InstallPkg.sh") != std::string::npos) machine.state = "installed";
        return FakeScriptHost::succeeded();
    });
    EXPECT_EQ(install(), kDone) << err.str();
    EXPECT_EQ(lastLine(), "changed");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), windowRequests.size());
    // Equal counts alone would also hold if neither run had asked for anything. Both checks are
    // ASSERTs because the loop indexes the two lists together.
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].target, windowRequests[i].target);
        EXPECT_EQ(requests[i].body, windowRequests[i].body);
    }
    EXPECT_EQ(withSaveFoldersNamed(scripts.sources()),
              withSaveFoldersNamed(window.scripts.sources()));
    EXPECT_EQ(scripts.runsOf("InstallPkg.sh"), 1u);
    EXPECT_EQ(scripts.runsOf("setDefalutPrinter.sh"), 1u);
    EXPECT_EQ(written(), windowFile);
    // The comparison above also passes when both are empty, so the window's file must be shown to
    // exist before at() reads from it.
    ASSERT_TRUE(windowFile);
    EXPECT_EQ(windowFile->at("PrinterDescription"), "Office PDF");
    EXPECT_EQ(withSaveFoldersNamed(logs.lines()), withSaveFoldersNamed(windowLog));

    // Again with nothing left to change.
    EXPECT_EQ(install(), kDone);
    EXPECT_EQ(lastLine(), "unchanged");
}

// Each case breaks one thing in an arrangement that otherwise succeeds, then checks the status,
// the text on stderr and how far the run got. Problems with a setting or the server are found
// before the install script is started, failures of that script after it.
TEST_F(UnattendedRunTest, EachFailureHasItsOwnExitStatus) {
    struct Case {
        const char* name;
        app::Edition edition;
        std::function<void(FakeScriptHost&)> arrange;
        int status;
        std::string said;  // on stderr: a text key, or the words themselves
        // 0 where the run must stop before InstallPkg.sh, 1 where that script itself fails. The
        // settings edition's cases have 0 because what fails there is the copy of the settings.
        std::size_t installRuns;
    } cases[] = {
        {"blank server name", app::Edition::Installer,
         [&](FakeScriptHost&) {
             // ServerPort is missing here as well, yet the message expected is the one about the
             // server.
             writePreset({{"PrinterDescription", "Office PDF"}, {"ServerName", ""}, {"UID", "1"}});
         },
         kBlankSetting, t::WarnningInforServerIP, 0},
        {"printer name of spaces", app::Edition::Installer,
         [&](FakeScriptHost&) {
             auto entries = presetEntries();
             entries.front() = {"PrinterDescription", " \t "};
             writePreset(entries);
         },
         kBlankSetting, t::BlankPrinterNameText, 0},
        {"empty printer name", app::Edition::Installer,
         [&](FakeScriptHost&) {
             auto entries = presetEntries();
             entries.front() = {"PrinterDescription", ""};
             writePreset(entries);
         },
         kBlankSetting, t::BlankPrinterNameText, 0},
        {"blank print user ID", app::Edition::Installer,
         [&](FakeScriptHost&) {
             // Here the UID key is missing altogether instead of being empty; both count as a
             // blank setting.
             writePreset({{"PrinterDescription", "Office PDF"}, {"ServerName", "127.0.0.1"}});
         },
         kBlankSetting, t::WarnningInforUIDPort, 0},
        {"server refuses the key", app::Edition::Installer,
         [&](FakeScriptHost&) {
             // The refusal is in the body's code, 401, while the HTTP status stays 200. A check
             // that looked at the HTTP status alone would let this through.
             server.setAnswer("api/getServerIP",
                              tools::ScriptedAnswer(200, R"({"code":401,"msg":"bad key"})"));
         },
         kServerCheckFailed, t::ErrorPleaseCheckSettings, 0},
        {"install script fails", app::Edition::Installer,
         [](FakeScriptHost& scripts) {
             // The message begins with the script's name so that the check for ".sh:" below would
             // notice if it were passed on to stderr.
             scripts.answer(FakeScriptHost::failed(16, "InstallPkg.sh: lpadmin is missing"));
         },
         kInstallFailed, t::ScriptFailurePrintingSystem, 1},
        {"administrator prompt dismissed", app::Edition::Installer,
         [](FakeScriptHost& scripts) {
             scripts.answer(FakeScriptHost::failed(platform::kUserCanceledError, "canceled"));
         },
         kNoAdministratorRights, t::CliNoAdministratorRights, 1},
        {"no prompt could be shown", app::Edition::Installer,
         [](FakeScriptHost& scripts) {
             // The exit status is the same as for a dismissed prompt, but the text differs, so
             // that an administrator can tell a refusal from a machine where no prompt could
             // appear.
             scripts.answer(FakeScriptHost::failed(platform::kNotAuthorizedError,
                                                   "No authentication agent found."));
         },
         kNoAdministratorRights, t::ScriptFailureNotAuthorized, 1},
        {"settings copy fails", app::Edition::Settings,
         [](FakeScriptHost& scripts) {
             scripts.answer(FakeScriptHost::failed(14, "CopyPlist.sh: disk full"));
         },
         kNotSaved, t::ScriptFailurePreferencesCopy, 0},
        {"settings copy refused", app::Edition::Settings,
         [](FakeScriptHost& scripts) {
             scripts.answer(FakeScriptHost::failed(platform::kUserCanceledError, "canceled"));
         },
         kNoAdministratorRights, t::CliNoAdministratorRights, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before: a blank preset or the server's refusal would otherwise carry
        // over and stop the next run early.
        arrangeSuccess();
        // A new host for each case lets runsOf count from zero and leaves no answer behind from an
        // earlier one. It must live until the checks at the end of the round.
        FakeScriptHost caseScripts;
        host = &caseScripts;
        c.arrange(caseScripts);
        EXPECT_EQ(run(c.edition, {"--unattended", "--config", preset}), c.status) << err.str();
        EXPECT_NE(err.str().find(text(c.said)), std::string::npos) << err.str();
        // The script's own words are for the log only.
        EXPECT_EQ(err.str().find(".sh:"), std::string::npos) << err.str();
        EXPECT_EQ(caseScripts.runsOf("InstallPkg.sh"), c.installRuns);
        // Neither "changed" nor "unchanged": only a run that did its job says either.
        EXPECT_EQ(out.str().find("changed"), std::string::npos) << out.str();
    }
}

TEST_F(UnattendedRunTest, WrongUsageAndUnusableSettingsFilesStopBeforeAnyRequest) {
    // A path where there is no file counts as wrong usage and brings the usage text. Something
    // that exists but cannot be read as settings, such as the garbage file or a folder, is a bad
    // preset with a status of its own and no usage text.
    const std::string missing = (env.root() / "missing.plist").string();
    const std::string garbage = (env.root() / "garbage.plist").string();
    test::writeFile(garbage, "not a property list");
    struct Case {
        app::Edition edition;
        std::vector<std::string> arguments;
        int status;
        std::string said;
        bool usageShown;
    } cases[] = {
        {app::Edition::Installer, {"--unattended", "--verbose"}, kUsage, "--verbose", true},
        {app::Edition::Installer, {"--unattended", "--config"}, kUsage, "--config", true},
        {app::Edition::Installer,
         {"--config", preset},
         kUsage,
         t::CliConfigWithoutUnattended,
         true},
        {app::Edition::Settings, {"--unattended"}, kUsage, t::CliConfigRequired, true},
        {app::Edition::Installer,
         {"--unattended", "--uninstall"},
         kUsage,
         t::CliUninstallAlone,
         true},
        {app::Edition::Settings, {"--uninstall"}, kUsage, "--uninstall", true},
        {app::Edition::Installer, {"--unattended", "--config", missing}, kUsage, missing, true},
        {app::Edition::Settings,
         {"--unattended", "--config=" + garbage},
         kBadPreset,
         garbage,
         false},
        {app::Edition::Installer,
         {"--unattended", "--config", env.root().string()},
         kBadPreset,
         "Is a directory",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(run(c.edition, c.arguments), c.status);
        EXPECT_NE(err.str().find(text(c.said)), std::string::npos) << err.str();
        // The script's own words are for the log only.
        EXPECT_EQ(err.str().find(".sh:"), std::string::npos) << err.str();
        // Compared both ways: the usage text must be there for wrong usage and must be absent when
        // only the file is at fault.
        EXPECT_EQ(err.str().find("Usage: bexomer-test") != std::string::npos, c.usageShown);
        EXPECT_TRUE(out.str().empty()) << out.str();
    }
    // Checked once after the loop, as neither recorder is cleared in it: a single request or
    // script from one of the cases would still be there.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(scripts.sources().empty());

    // Help that was asked for is a success and goes to stdout, unlike the usage text that comes
    // with an error on stderr.
    EXPECT_EQ(run(app::Edition::Settings, {"--help"}), kDone);
    EXPECT_NE(out.str().find("Usage: bexomer-test [--unattended --config FILE]"),
              std::string::npos);
    EXPECT_TRUE(err.str().empty());
}

// The same incomplete file means different things to the two editions: the installer fills the
// gaps from its defaults or refuses, the settings edition keeps what is installed. The installed
// values differ from the defaults so that the source of each saved value can be told.
TEST_F(UnattendedRunTest, AKeyTheSettingsFileLacks) {
    // Installed: another proxy port and printer name than the defaults.
    env.setInstalledPreferences({{"PrinterDescription", "Installed PDF"}, {"ProxyPort", "3128"}});
    writePreset(presetEntries());
    // Takes its entries by value, so the caller's list stays whole, and a key that is not there
    // changes nothing. Of the six entries of presetEntries, lacking keeps five: ProxyPort was
    // never among them, and naming it states what the test depends on.
    const auto without = [](platform::OrderedStringDictionary entries, const std::string& key) {
        std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
        return entries;
    };
    const auto lacking = without(without(presetEntries(), "PrinterDescription"), "ProxyPort");
    writePreset(lacking);

    // The installer: as the initial configuration would answer, never from what is installed;
    // so no printer name, which it refuses before anything, as any blank required value.
    EXPECT_EQ(install(), kBlankSetting) << err.str();
    EXPECT_NE(err.str().find(text(t::BlankPrinterNameText)), std::string::npos) << err.str();
    // The refusal comes before the save, so no file appears.
    EXPECT_FALSE(written());
    writePreset(without(presetEntries(), "ProxyPort"));
    ASSERT_EQ(install(), kDone) << err.str();
    ASSERT_TRUE(written());
    // 8080 is the default; 3128 here would mean that the installer had looked at the installed
    // preferences.
    EXPECT_EQ(written()->at("ProxyPort"), "8080");
    EXPECT_EQ(written()->at("PrinterDescription"), "Office PDF");

    // The settings edition: what is installed stays.
    writePreset(lacking);
    ASSERT_EQ(run(app::Edition::Settings, {"--unattended", "--config", preset}), kDone)
        << err.str();
    // The installer's run above left 8080 and "Office PDF" in this file, so 3128 and "Installed
    // PDF" can only come from this second run. The port of the server, which the preset does hold,
    // still comes from the preset.
    EXPECT_EQ(written()->at("ProxyPort"), "3128");
    EXPECT_EQ(written()->at("PrinterDescription"), "Installed PDF");
    EXPECT_EQ(written()->at("ServerPort"), port());
}

// It takes both a password and a mode that lets others read: 0640 is enough, through the group
// alone, while 0644 without a password says nothing. The warning does not stop the run, which ends
// with kDone in each case.
TEST_F(UnattendedRunTest, ASettingsFileOthersCanReadWarnsOnlyWhenItHoldsAPassword) {
    auto withPassword = presetEntries();
    withPassword.emplace_back("Password", "proxy-secret");
    struct Case {
        platform::OrderedStringDictionary entries;
        mode_t mode;
        bool warned;
    } cases[] = {
        {withPassword, 0644, true},
        {withPassword, 0640, true},
        {withPassword, 0600, false},
        {presetEntries(), 0644, false},
    };
    // Only the first 20 bytes are looked for, so the check does not depend on how the rest of the
    // message is worded or filled in.
    const std::string warning = text(t::CliPresetReadableByOthers).substr(0, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        writePreset(c.entries, c.mode);
        EXPECT_EQ(install(), kDone) << err.str();
        EXPECT_EQ(err.str().find(warning) != std::string::npos, c.warned) << err.str();
        // The password itself must not be printed on either stream, with or without the warning.
        EXPECT_EQ(err.str().find("proxy-secret"), std::string::npos);
        EXPECT_EQ(out.str().find("proxy-secret"), std::string::npos);
    }
}

// Run as root, the preset decides what root installs: a file or a folder that another user
// owns or may change is not used, and nothing is asked or run.
TEST_F(UnattendedRunTest, RunAsRootTakesOnlyAPresetNoOtherUserCanChange) {
    if (geteuid() != 0) GTEST_SKIP() << "the run checks the owners only as root";
    // A folder of its own, so that its owner and mode can be changed without touching the root of
    // the test's environment.
    const auto folder = env.root() / "presets";
    std::filesystem::create_directories(folder);
    const auto inFolder = folder / "preset.plist";
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        mode_t fileMode;
        uid_t fileOwner;
        bool used;
        // The file when its own owner or mode is the reason, otherwise the folder it lies in.
        // Empty where the preset is used.
        std::filesystem::path named;  // what the refusal names
    } cases[] = {
        {"root's, in root's folder", 0755, 0, 0600, 0, true, {}},
        {"root's, readable by all", 0755, 0, 0644, 0, true, {}},
        {"another user's file", 0755, 0, 0600, 65534, false, inFolder},
        {"a file the group may change", 0755, 0, 0620, 0, false, inFolder},
        {"a file anyone may change", 0755, 0, 0606, 0, false, inFolder},
        {"another user's folder", 0755, 65534, 0600, 0, false, folder},
        {"a folder anyone may change", 0777, 0, 0600, 0, false, folder},
        {"a shared folder like /tmp", 01777, 0, 0600, 0, false, folder},
    };
    // What counts is who may write, not who may read: 0644 is accepted, but 0620 has the group's
    // write bit and 0606 everyone's. The folder matters as much as the file, since whoever can
    // write to it can put another file under the same name. The sticky bit of 01777 does not make
    // up for that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        // The fake host keeps its record over all the cases, so a refused case is checked against
        // the count from before its run.
        const auto runsBefore = scripts.sources().size();
        test::writeFile(inFolder, platform::toXmlPropertyList(presetEntries()));
        // All four values are set for every case, so none is inherited from the one before. They
        // are ASSERTs because a failed chmod or chown would leave the run judging another
        // situation than the one named.
        ASSERT_EQ(chmod(inFolder.c_str(), c.fileMode), 0);
        ASSERT_EQ(chown(inFolder.c_str(), c.fileOwner, 0), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, 0), 0);
        const int status =
            run(app::Edition::Installer, {"--unattended", "--config", inFolder.string()});
        // The folder goes back to root before the results are looked at, and so also for the cases
        // that leave through continue. The next case and the cleanup then find it as it was
        // created.
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        if (c.used) {
            EXPECT_EQ(status, kDone) << err.str();
            continue;
        }
        EXPECT_EQ(status, kBadPreset);
        EXPECT_NE(err.str().find(app::filledText(text(t::CliPresetNotTrusted),
                                                 {inFolder.string(), c.named.string()})),
                  std::string::npos)
            << err.str();
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(scripts.sources().size(), runsBefore);
    }
}

// What the run checked is what it uses: a preset replaced once the check is over changes
// nothing of the run.
TEST_F(UnattendedRunTest, ThePresetIsReadOnceFromTheFileThatWasChecked) {
    // Replaces the preset the moment the run first reports, right after its check.
    class ReplacingBuffer : public std::stringbuf {
      public:
        explicit ReplacingBuffer(std::function<void()> replace) : replace_(std::move(replace)) {}

      protected:
        // Strings written to the stream come through here. The function is taken out of replace_
        // before it is called, so the file is replaced at the first output only and later writes
        // just pass through.
        std::streamsize xsputn(const char* text, std::streamsize size) override {
            if (replace_) std::exchange(replace_, nullptr)();
            return std::stringbuf::xsputn(text, size);
        }

      private:
        std::function<void()> replace_;
    };
    // Both changed values are ones the run uses visibly: the printer name ends up in the saved
    // file, the UID in the saved file and in the login request.
    auto swapped = presetEntries();
    for (auto& [key, value] : swapped) {
        if (key == "PrinterDescription") value = "Swapped PDF";
        if (key == "UID") value = "666";
    }
    const auto replacement = env.root() / "replacement.plist";
    ReplacingBuffer buffer([&] {
        test::writeFile(replacement, platform::toXmlPropertyList(swapped));
        // The new file is written beside the preset and then renamed over it, so the path leads to
        // a different, complete file in one step. Reading the path again after the check would
        // give UID 666.
        std::filesystem::rename(replacement, preset);
    });
    std::ostream replacingOut(&buffer);

    // Built by hand because run() always writes to the fixture's own out, and here the output
    // stream is what triggers the replacement.
    RunContext context;
    context.edition = app::Edition::Installer;
    context.programName = "bexomer-test";
    context.environment = env.environment();
    context.strings = strings;
    context.scripts = host;
    context.interfaces = &interfaces;
    context.machine = &machine;
    context.out = &replacingOut;
    context.err = &err;
    ASSERT_EQ(runWithoutWindow({"--unattended", "--config", preset.string()}, context), kDone)
        << err.str();
    // Shows that the swap took place. Without it the checks below would pass even if the buffer
    // had never been written to.
    ASSERT_EQ(platform::readStringDictionary(preset)->at("UID"), "666");  // it was replaced
    ASSERT_TRUE(written());
    EXPECT_EQ(written()->at("PrinterDescription"), "Office PDF");
    EXPECT_EQ(written()->at("UID"), "10001");
    const auto logins = server.requestsTo("vorundUserLogin");
    ASSERT_EQ(logins.size(), 1u);
    // The file and the request are checked apart: a second read of the preset could reach one of
    // them and not the other.
    EXPECT_NE(logins[0].target.find("UserPincode=10001"), std::string::npos);
}

TEST_F(UnattendedRunTest, UninstallSaysWhatTheScriptRemovedAndKept) {
    using Outcome = platform::ScriptOutcome;
    struct Case {
        const char* name;
        Outcome outcome;
        int status;
        // Each report line of the script becomes one sentence for the administrator, in the
        // script's order: "kept-jobs 2 /var/spool/lintora" is told as CliKeptJobs filled with "2"
        // and the folder.
        std::vector<std::string> said;  // on stdout, in order
        std::string lastLine;
        std::string error;  // on stderr
    } cases[] = {
        {"everything removed, jobs kept",
         {"removed-queue Bexomer_PDF\nremoved-queue Office\nrestored-default Laser\n"
          "removed-backend\nkept-jobs 2 /var/spool/lintora\nremoved-state\n"
          "removed-system-preferences\nremoved-user-preferences",
          std::nullopt},
         kDone,
         {app::filledText(text(t::CliRemovedQueue), "Bexomer_PDF"),
          app::filledText(text(t::CliRemovedQueue), "Office"),
          app::filledText(text(t::CliRestoredDefault), "Laser"), text(t::CliRemovedBackend),
          app::filledText(text(t::CliKeptJobs), {"2", "/var/spool/lintora"}),
          text(t::CliRemovedState), text(t::CliRemovedSystemPreferences),
          text(t::CliRemovedUserPreferences), text(t::CliUninstalled)},
         "changed",
         ""},
        {"nothing left to remove",
         FakeScriptHost::succeeded(),
         kDone,
         {text(t::CliUninstalled)},
         "unchanged",
         ""},
        {"only kept jobs",
         {"kept-jobs 1 /var/spool/lintora", std::nullopt},
         kDone,
         {app::filledText(text(t::CliKeptJobs), {"1", "/var/spool/lintora"})},
         "unchanged",
         ""},
        {"a queue holds jobs",
         FakeScriptHost::failed(scripts::kUninstallJobsWaitStatus, "UninstallPkg.sh: busy"),
         kInstallFailed,
         {},
         "",
         text(t::CliJobsWait)},
        {"CUPS does not answer",
         FakeScriptHost::failed(scripts::kUninstallNoCupsStatus, "UninstallPkg.sh: no CUPS"),
         kInstallFailed,
         {},
         "",
         text(t::CliCupsNotAnswering)},
        {"prompt dismissed",
         FakeScriptHost::failed(platform::kUserCanceledError, "canceled"),
         kNoAdministratorRights,
         {},
         "",
         text(t::CliNoAdministratorRights)},
        {"script failed",
         FakeScriptHost::failed(1, "UninstallPkg.sh: cannot remove"),
         kInstallFailed,
         {},
         "",
         app::filledText(text(t::CliUninstallFailed), text(t::ScriptFailureOther))},
        {"wrong arguments",
         FakeScriptHost::failed(10, "UninstallPkg.sh: expected 2 arguments, got 3"),
         kInstallFailed,
         {},
         "",
         app::filledText(text(t::CliUninstallFailed), text(t::ScriptFailureArguments))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripts.answer(c.outcome);
        // The machine state stays "before" throughout this test, so "changed" here comes from the
        // script's report and not from a snapshot. A removal counts as a change, while a report
        // with nothing but kept jobs ends in "unchanged".
        EXPECT_EQ(run(app::Edition::Installer, {"--uninstall"}), c.status);
        const std::string said = out.str();
        std::size_t at = said.find(text(t::CliUninstalling));
        // The announcement must be the very first thing printed, also when the script then fails.
        EXPECT_EQ(at, 0u) << said;
        for (const auto& line : c.said) {
            // The search starts where the last line was found, which is what checks the order. A
            // line that is missing leaves the position alone, so the lines after it are still
            // checked.
            const std::size_t next = said.find(line + "\n", at);
            EXPECT_NE(next, std::string::npos) << line << " in\n" << said;
            if (next != std::string::npos) at = next;
        }
        if (c.status == kDone) {
            EXPECT_EQ(lastLine(), c.lastLine);
            EXPECT_TRUE(err.str().empty()) << err.str();
        } else {
            EXPECT_EQ(said.find("changed"), std::string::npos) << said;
            EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
            // A queue that holds jobs is told apart from other failures.
            EXPECT_EQ(err.str().find(text(t::CliJobsWait)) != std::string::npos,
                      c.error == text(t::CliJobsWait));
            // The script's own words go to the log, not to the administrator's terminal.
            EXPECT_EQ(err.str().find("UninstallPkg.sh"), std::string::npos) << err.str();
        }
    }

    // The script, with administrator privileges, is given the user's preferences and nothing of
    // the settings; no request is made.
    ASSERT_FALSE(scripts.sources().empty());
    // The source of the last case, which ended in a failure; the command is built before the
    // outcome is known, so it serves for all of them.
    const std::string source = scripts.sources().back();
    EXPECT_NE(source.find("/UninstallPkg.sh"), std::string::npos) << source;
    // The closing quotation mark right after -allowUntrusted shows that the argument list ends
    // there, with no setting following the preferences path.
    EXPECT_NE(source.find("/Library/Preferences/com.selbo.Bexomer.plist' -allowUntrusted\""),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("with administrator privileges"), std::string::npos) << source;
    EXPECT_TRUE(server.requests().empty());
}

// A hang-up, an interrupt, a terminate or a broken pipe that comes while the uninstall script
// changes the machine ends neither the program nor the script: the script runs to its end, the
// run says so, and the program is said to be finishing once.
TEST_F(UnattendedRunTest, SignalsWhileTheScriptRunsWaitForItsEnd) {
    if (geteuid() != 0) GTEST_SKIP() << "as root the script runs in the program's own child";
    const auto finished = env.root() / "finished";
    // The script signals the test's own process, whose id is filled in here and not by the shell.
    // The pauses keep the signals apart, as equal ones still pending would merge into one, and HUP
    // is sent twice to see that a repeat adds no second notice. The report and the marker file
    // come last, so both prove that the script went on after the fifth signal.
    test::writeFile(env.resourcesPath() / "UninstallPkg.sh",
                    "for signal in HUP INT TERM PIPE HUP; do kill -s $signal " +
                        std::to_string(getpid()) +
                        "; sleep 0.05; done\n"
                        "echo removed-backend\n"
                        "touch " +
                        platform::quotedForShell(finished.string()) + "\n");
    platform::ShellScriptHost real(test::hostOptions({}));
    // With host at null, run() takes realHost, and the script is really started instead of being
    // recorded.
    host = nullptr;
    realHost = &real;

    // The notice is looked for on the process's own stderr and not in err, which is a string
    // stream of the context.
    testing::internal::CaptureStderr();
    const int status = run(app::Edition::Installer, {"--uninstall"});
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kDone) << err.str();
    EXPECT_TRUE(std::filesystem::exists(finished));
    EXPECT_NE(out.str().find(text(t::CliRemovedBackend)), std::string::npos) << out.str();
    const std::string notice = text(t::CliFinishingRun) + "\n";
    ASSERT_NE(stderrText.find(notice), std::string::npos) << stderrText;
    // The first and the last place found are the same only when the notice is there exactly once,
    // after five signals.
    EXPECT_EQ(stderrText.find(notice), stderrText.rfind(notice)) << stderrText;
}

// The programs themselves: the command line answers before any window or display is needed.
TEST(UnattendedProgramTest, TheProgramsAnswerTheirCommandLineWithoutADisplay) {
    for (const std::string built : {"bexomer-installer", "bexomer-settings"}) {
        // The name the program gives itself: its file's (the display name on macOS).
        const std::string program = test::builtProgram(built).string();
        const std::string name = test::builtProgram(built).filename().string();
        // The whole environment of the child: it names no display and a home that does not exist,
        // so a program that tried to open a window or read its user's files before answering would
        // fail here.
        const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                                      "HOME=/nonexistent"};
        auto version = platform::runChildProcess({program, "--version"}, environment);
        EXPECT_EQ(version.exitStatus, kDone) << version.standardError;
        // rfind with position 0 can only match at the start, so this asks for output that begins
        // with the program's name and a space.
        EXPECT_EQ(version.standardOutput.rfind(name + " ", 0), 0u) << version.standardOutput;

        auto wrong =
            platform::runChildProcess({program, "--unattended", "--frobnicate"}, environment);
        EXPECT_EQ(wrong.exitStatus, kUsage);
        EXPECT_NE(wrong.standardError.find("--frobnicate"), std::string::npos);
        EXPECT_NE(wrong.standardError.find("Usage: " + name), std::string::npos);
        EXPECT_EQ(wrong.standardError.find("display"), std::string::npos) << wrong.standardError;
    }
}

}  // namespace
}  // namespace bx::unattended

namespace bx::unattended {
namespace {

using Level = test::TestEnvironment::ManagedLevel;

// What the form requires, forced by the organisation: the installer needs no settings file, and
// the settings edition takes none either.
TEST_F(UnattendedRunTest, ManagedSettingsAloneInstallAndSave) {
    // The initial configuration is blank in these two, so the server and the user the run ends up
    // with must come from the managed preferences.
    env.setInitialConfiguration({{"ServerName", ""}, {"UID", ""}});
    env.setManagedPreferences(Level::Computer, presetEntries());
    // UID is set at both levels, 10001 for the computer and 10086 for the user. The user's value
    // is the one expected everywhere below.
    env.setManagedPreferences(Level::User, {{"UID", "10086"}});
    scripts.answerWith([this](const std::string& source) {
        if (source.find("InstallPkg.sh") != std::string::npos) machine.state = "installed";
        return FakeScriptHost::succeeded();
    });

    ASSERT_EQ(run(app::Edition::Installer, {"--unattended"}), kDone) << err.str();
    EXPECT_EQ(lastLine(), "changed");
    const std::string computer = env.managedPreferencesPath(Level::Computer).string();
    const std::string user = env.managedPreferencesPath(Level::User).string();
    EXPECT_NE(out.str().find(app::filledText(text(t::CliManagedSettingsFrom), user)),
              std::string::npos);
    EXPECT_NE(out.str().find(app::filledText(text(t::CliManagedSettingsFrom), computer)),
              std::string::npos);
    // The server check asked the managed server for the managed print user.
    ASSERT_EQ(server.requests().size(), 2u);
    // The second request is the one that names the print user; the ASSERT on the count makes the
    // index valid.
    EXPECT_NE(server.requests()[1].target.find("10086"), std::string::npos)
        << server.requests()[1].target;
    ASSERT_TRUE(written());
    EXPECT_EQ(written()->at("PrinterDescription"), "Office PDF");
    EXPECT_EQ(written()->at("UID"), "10086");
    EXPECT_EQ(scripts.runsOf("InstallPkg.sh"), 1u);

    // The settings edition: no --config needed while managed settings exist...
    ASSERT_EQ(run(app::Edition::Settings, {"--unattended"}), kDone) << err.str();
    EXPECT_EQ(written()->at("UID"), "10086");
    // ...and needed again without them.
    std::filesystem::remove(env.managedPreferencesPath(Level::Computer));
    // Both levels have to go, since either file alone would still be managed settings and --config
    // would not be required.
    std::filesystem::remove(env.managedPreferencesPath(Level::User));
    EXPECT_EQ(run(app::Edition::Settings, {"--unattended"}), kUsage);
    EXPECT_NE(err.str().find(text(t::CliConfigRequired)), std::string::npos);
}

TEST_F(UnattendedRunTest, APresetKeyTheOrganisationManagesIsOverriddenAndSaid) {
    // The test has a key of each kind: UID is in both files and the managed value wins,
    // PrinterDescription is only in the preset and stays, CorpName is only managed and is added
    // without being reported as an override.
    auto entries = presetEntries();
    for (auto& [key, value] : entries) {
        if (key == "UID") value = "1";
        if (key == "PrinterDescription") value = "Preset PDF";
    }
    writePreset(entries);
    env.setManagedPreferences(Level::Computer, {{"UID", "10086"}, {"CorpName", "Acme"}});
    const std::string computer = env.managedPreferencesPath(Level::Computer).string();

    ASSERT_EQ(install(), kDone) << err.str();
    const std::string said = app::filledText(text(t::CliManagedOverridesPreset), {"UID", computer});
    EXPECT_NE(out.str().find(said), std::string::npos) << out.str();
    // Only the keys both hold.
    EXPECT_EQ(out.str().find("CorpName"), std::string::npos) << out.str();
    // The log tells of the override as well as stdout, and exactly once for the run.
    EXPECT_EQ(
        logs.count("The settings file's UID is overridden by the managed preferences " + computer),
        1u);
    ASSERT_TRUE(written());
    EXPECT_EQ(written()->at("UID"), "10086");
    EXPECT_EQ(written()->at("PrinterDescription"), "Preset PDF");
    EXPECT_EQ(written()->at("CorpName"), "Acme");
}

}  // namespace
}  // namespace bx::unattended
