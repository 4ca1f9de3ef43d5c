/*
 * Follows a save from a window's form to the copy script, for both the setup window's writer and
 * the preferences window's. The forms give ordered entries, a SettingsLookup supplies what they
 * lack, and the writer adds installed keys it does not own, writes the property list into a folder
 * of its own, logs it with secrets masked and hands the path to the copy function. A fake script
 * host records the scripts and gives the answers. Initial and installed settings must be in place
 * before a preferences form is made, since it loads them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/log.h"
#include "platform/property_list.h"
#include "preferences/setting_window.h"
#include "scripts/printer_installer.h"
#include "settings/secret_keys.h"
#include "settings/settings_writer.h"
#include "setup/view_controller.h"
#include "support/fake_script_host.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::settings {
namespace {

namespace fs = std::filesystem;

// The privileged copy as the windows run it: the bundle's copy script through the installer.
CopyIntoPlace copyWith(scripts::QVPrinterInstaller& installer) {
    // The installer is captured by reference, so the function returned must not outlive it. Its
    // argument is the path of the file just written.
    return [&installer](const std::string& written) { return installer.runCopyPlist(written); };
}
using test::FakeScriptHost;

// A word that occurs in no other value here, so finding it in a log line means the password
// leaked.
constexpr const char* kPassword = "Pr0xySecretWord";

// Drops the values and keeps the order, so that a test can compare the sequence of keys alone.
std::vector<std::string> keysOf(const platform::OrderedStringDictionary& entries) {
    std::vector<std::string> keys;
    for (const auto& entry : entries) keys.push_back(entry.first);
    return keys;
}

// The writers take what the windows' field tables give them: the forms are filled in here and
// their entries handed over as the windows' own saves hand them.
class SettingsWriterTest : public ::testing::Test {
  protected:
    // Points the forms' services at the same environment that lookup() uses; otherwise the windows
    // and the writers would work from different settings.
    SettingsWriterTest() { fakes.services.environment = env.environment(); }

    // The setup form's entries, filled in as below and then changed by `edit`.
    platform::OrderedStringDictionary setupForm(
        const std::function<void(setup::ViewController&)>& edit = {}) {
        setup::ViewController form(fakes.services);
        form.txtPortName.setText("Office PDF");
        form.txtServerName.setText("print.example");
        form.btnChkHttps.setOn(true);
        form.txtFldServerPort.setText("8443");
        // The proxy is off, yet its address, port, user and password are filled in below: the
        // writer is expected to store them beside UseProxy "0".
        form.btnChkProxy.setOn(false);
        form.txtFldProxyIP1.setText("10");
        form.txtFldProxyIP2.setText("0");
        form.txtFldProxyIP3.setText("0");
        form.txtFldProxyIP4.setText("7");
        form.txtFldProxyPort.setText("3128");
        form.txtFldUserName.setText("proxyuser");
        form.txtFldPassword.setText(kPassword);
        form.txtPrintUserID.setText("123456");
        // Runs after the fields are filled, so a test can override one of them and keep the rest.
        if (edit) edit(form);
        return form.formSettings();
    }

    // The preferences window loaded from the settings as they are now, filled in as below.
    std::unique_ptr<preferences::SettingWindow> preferencesForm() {
        auto form = std::make_unique<preferences::SettingWindow>(fakes.services);
        // Loading comes before the fields are filled, so what it puts there can't replace the
        // values below. viewUserID is not set here and keeps what loading gave it, which
        // savePreferences() passes on.
        form->windowDidLoad();
        form->txtFldCorpName.setText("Acme");
        form->txtFldServerIP1.setText("192");
        form->txtFldServerIP2.setText("168");
        form->txtFldServerIP3.setText("1");
        form->txtFldServerIP4.setText("20");
        form->txtFldServerPort.setText("80");
        form->btnChkHttps.setOn(false);
        form->btnChkProxy.setOn(true);
        form->txtFldProxyIP1.setText("10");
        form->txtFldProxyIP2.setText("0");
        form->txtFldProxyIP3.setText("0");
        form->txtFldProxyIP4.setText("7");
        form->txtFldProxyPort.setText("3128");
        form->txtFldUserName.setText("proxyuser");
        form->txtFldPassword.setText(kPassword);
        form->btnChkLocalServer.setOn(true);
        form->btnChkHttpsForLocalServer.setOn(false);
        form->txtFldLocalServerIP1.setText("127");
        form->txtFldLocalServerIP2.setText("0");
        form->txtFldLocalServerIP3.setText("0");
        form->txtFldLocalServerIP4.setText("1");
        form->txtFldLocalServerPort.setText("8080");
        return form;
    }
    // What the window's OK hands the writer: the form and the user ID it shows.
    StoreOutcome savePreferences(const preferences::SettingWindow& form) {
        // The lookup is made at the time of the save and puts installed values first, so a change
        // to the files between making the form and saving it is seen by the writer.
        return savePreferencesSettings(form.formSettings(), form.viewUserID.text(), lookup(),
                                       copyWith(installer));
    }

    SettingsLookup lookup(LookupMode mode = LookupMode::InstalledFirst) const {
        return SettingsLookup(env.environment(), mode);
    }
    // For checks by key and value. A file that can't be read gives no dictionary, so tests assert
    // has_value() before they look inside. Order is checked through keysWritten(), from the raw
    // text.
    std::optional<platform::StringDictionary> written() const {
        return platform::readStringDictionary(env.writtenPreferencesPath());
    }
    // The written file's keys in the order they stand in it.
    std::vector<std::string> keysWritten() const {
        const std::string text = test::readFile(env.writtenPreferencesPath());
        std::vector<std::string> keys;
        // Each round steps past the five characters of "<key>" and takes the text up to the
        // closing tag. Without that step the next search would find the same tag again and the
        // loop would not end.
        for (auto at = text.find("<key>"); at != std::string::npos; at = text.find("<key>", at)) {
            at += 5;
            keys.push_back(text.substr(at, text.find("</key>", at) - at));
        }
        return keys;
    }
    // Looks at what was logged since the capture began or was last cleared, so it must run before
    // a log.clear() that would drop the lines in question.
    void expectPasswordInNoLogLine() const {
        for (const auto& line : log.lines())
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }

    test::TestEnvironment env;
    test::FakeServices fakes;
    platform::LogCapture log;
    FakeScriptHost host;
    // Built from env and host, so it has to be declared after both: members are initialised in the
    // order of their declaration.
    scripts::QVPrinterInstaller installer{env.environment(), host};
};

TEST_F(SettingsWriterTest, SetupWriterStoresItsFifteenKeysAndCopies) {
    // The address and port are passed beside the form, as they are no fields of it. They become
    // LastIP and LastIPPort, the last two of the fifteen keys.
    auto result =
        saveDingUIDToConfigPlist(setupForm(), "10.1.2.3", "8080", lookup(), copyWith(installer));
    EXPECT_EQ(result.result, StoreResult::Copied);

    auto file = written();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, (platform::StringDictionary{
                         {"PrinterDescription", "Office PDF"},
                         {"ServerName", "print.example"},
                         {"UseHttps", "1"},
                         {"ServerPort", "8443"},
                         {"UseProxy", "0"},
                         {"ProxyIP1", "10"},
                         {"ProxyIP2", "0"},
                         {"ProxyIP3", "0"},
                         {"ProxyIP4", "7"},
                         {"ProxyPort", "3128"},
                         {"UserName", "proxyuser"},
                         {"Password", kPassword},
                         {"UID", "123456"},
                         {"LastIP", "10.1.2.3       "},
                         {"LastIPPort", "8080 "},
                     }));
    // In the order the driver reads them.
    EXPECT_EQ(keysWritten(),
              (std::vector<std::string>{"PrinterDescription", "ServerName", "UseHttps",
                                        "ServerPort", "UseProxy", "ProxyIP1", "ProxyIP2",
                                        "ProxyIP3", "ProxyIP4", "ProxyPort", "UserName", "Password",
                                        "UID", "LastIP", "LastIPPort"}));
    struct stat info {};
    ASSERT_EQ(stat(env.writtenPreferencesPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the proxy password";

    // Written in a folder of its own in the write directory, which the copy is given.
    EXPECT_EQ(result.path, env.writtenPreferencesPath().string());
    // One step up from the file is the folder made for this save, two steps up is the write
    // directory.
    EXPECT_EQ(env.writtenPreferencesPath().parent_path().parent_path(), env.root() / "write");
    // Exactly one script ran, and its source names the very path that the outcome reports.
    EXPECT_EQ(host.sources(), std::vector<std::string>{installer.copyPlistSource(result.path)});
    auto lines = log.lines();
    // A successful save with a copy logs four lines in this order: the folder, the settings, the
    // script and the result. Other tests pick lines by these positions.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "prePath = " + env.writtenPreferencesPath().parent_path().string() + "/");
    EXPECT_EQ(lines[1],
              "dicSetting = {PrinterDescription = \"Office PDF\"; ServerName = \"print.example\"; "
              "UseHttps = \"1\"; ServerPort = \"8443\"; UseProxy = \"0\"; ProxyIP1 = \"10\"; "
              "ProxyIP2 = \"0\"; ProxyIP3 = \"0\"; ProxyIP4 = \"7\"; ProxyPort = \"3128\"; "
              "UserName = \"********\"; Password = \"********\"; UID = \"********\"; "
              "LastIP = \"10.1.2.3       \"; "
              "LastIPPort = \"8080 \";}");
    EXPECT_EQ(lines[2], "scriptCommand=" + installer.copyPlistSource(result.path));
    EXPECT_EQ(lines[3], kSetupWindowCopyLines.succeeded);
    expectPasswordInNoLogLine();
    // Nor the print user ID, the server's "UserPincode"; an empty one shows as empty.
    for (const auto& line : lines) EXPECT_EQ(line.find("123456"), std::string::npos) << line;
    // Cleared so that the count below sees the second save alone. That save has no copy function,
    // as its settings line is all that matters.
    log.clear();
    saveDingUIDToConfigPlist(setupForm([](auto& form) { form.txtPrintUserID.setText(""); }),
                             "10.1.2.3", "8080", lookup(), CopyIntoPlace());
    // The leading space matters: without it the text would also match the end of a DingUID entry.
    EXPECT_EQ(log.count(" UID = \"\";"), 1u) << ::testing::PrintToString(log.lines());
}

TEST_F(SettingsWriterTest, SetupWriterKeysInTheirOrder) {
    // Asks for the entries directly, with no file written. LastIP and LastIPPort keep their places
    // even when neither an address nor a port is given.
    EXPECT_EQ(keysOf(setupWindowSettings(setupForm(), std::nullopt, std::nullopt, lookup())),
              (std::vector<std::string>{"PrinterDescription", "ServerName", "UseHttps",
                                        "ServerPort", "UseProxy", "ProxyIP1", "ProxyIP2",
                                        "ProxyIP3", "ProxyIP4", "ProxyPort", "UserName", "Password",
                                        "UID", "LastIP", "LastIPPort"}));
}

// The spool's limits are no field of the form: what the lookup answers for them is written after
// the form's keys, so a preset's limits reach the installed preferences and the install script.
TEST_F(SettingsWriterTest, SpoolLimitsFollowTheFormWhenTheLookupHasThem) {
    using Entries = platform::OrderedStringDictionary;
    // The initial configuration plays the preset in these cases. With InitialOnly an installed
    // limit of 9 is ignored and 50 is written; with PresetFirst the preset's "0" beats the
    // installed 9, while the installed 700 stays because the preset has no such key.
    struct Case {
        const char* name;
        Entries initial;
        Entries installed;
        LookupMode mode;
        Entries limits;  // what follows LastIPPort
    } cases[] = {
        {"none anywhere", {}, {}, LookupMode::InitialOnly, {}},
        {"the preset's, installer",
         {{"SpoolMaxJobMB", "50"}, {"SpoolMinFreeMB", "2048"}},
         {{"SpoolMaxJobMB", "9"}},
         LookupMode::InitialOnly,
         {{"SpoolMaxJobMB", "50"}, {"SpoolMinFreeMB", "2048"}}},
        {"installed ones kept by the settings edition",
         {},
         {{"SpoolMinFreeMB", "700"}},
         LookupMode::InstalledFirst,
         {{"SpoolMinFreeMB", "700"}}},
        {"a preset changes one, the other stays",
         {{"SpoolMaxJobMB", "0"}},
         {{"SpoolMaxJobMB", "9"}, {"SpoolMinFreeMB", "700"}},
         LookupMode::PresetFirst,
         {{"SpoolMaxJobMB", "0"}, {"SpoolMinFreeMB", "700"}}},
        {"an empty value is not written", {{"SpoolMaxJobMB", ""}}, {}, LookupMode::InitialOnly, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are replaced for each case, with empty ones if need be, so no limit is left
        // over from the case before.
        env.setInitialConfiguration(c.initial);
        env.setInstalledPreferences(c.installed);
        auto settings =
            setupWindowSettings(setupForm(), std::nullopt, std::nullopt, lookup(c.mode));
        // Guards the index 14 and the begin() + 15 below, which need at least fifteen entries.
        ASSERT_GE(settings.size(), 15u);
        EXPECT_EQ(settings[14].first, "LastIPPort");
        // Compares everything after the form's fifteen keys, so an unexpected extra entry or a
        // changed order fails too.
        EXPECT_EQ(Entries(settings.begin() + 15, settings.end()), c.limits);
    }
}

// The address and port count only as a pair. When both are given they are padded to 15 and 5
// characters and never cut; when either is missing, both come from the lookup, exactly as stored.
TEST_F(SettingsWriterTest, LastAddressPaddingAndFallback) {
    env.setInitialConfiguration({{"LastIP", "init-ip"}, {"LastIPPort", "1"}});
    env.setInstalledPreferences({{"LastIP", "10.0.0.9 "}, {"LastIPPort", "99"}});
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        Opt ip;
        Opt port;
        LookupMode mode;
        const char* lastIP;
        const char* lastIPPort;
    } cases[] = {
        {"short values padded", "10.0.0.1", "8080", LookupMode::InstalledFirst, "10.0.0.1       ",
         "8080 "},
        {"exact lengths unchanged", "192.168.100.200", "65535", LookupMode::InstalledFirst,
         "192.168.100.200", "65535"},
        {"longer values unchanged", "server.example.com", "123456", LookupMode::InstalledFirst,
         "server.example.com", "123456"},
        {"empty values padded", "", "", LookupMode::InstalledFirst, "               ", "     "},
        {"only the address: the lookup's", "10.0.0.1", std::nullopt, LookupMode::InstalledFirst,
         "10.0.0.9 ", "99"},
        {"only the port: the lookup's", std::nullopt, "8080", LookupMode::InstalledFirst,
         "10.0.0.9 ", "99"},
        {"none: installed", std::nullopt, std::nullopt, LookupMode::InstalledFirst, "10.0.0.9 ",
         "99"},
        {"none: initial only", std::nullopt, std::nullopt, LookupMode::InitialOnly, "init-ip", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = setupWindowSettings(setupForm(), c.ip, c.port, lookup(c.mode));
        ASSERT_EQ(settings.size(), 15u);
        // Indexes 13 and 14 are the last of the fifteen entries; comparing whole pairs checks the
        // key names along with the values.
        EXPECT_EQ(settings[13], (std::pair<std::string, std::string>{"LastIP", c.lastIP}));
        EXPECT_EQ(settings[14], (std::pair<std::string, std::string>{"LastIPPort", c.lastIPPort}));
    }

    // An initial configuration that lacks both, in the installer edition: "".
    env.setInitialConfiguration({{"ServerName", "x"}});
    auto settings = setupWindowSettings(setupForm(), std::nullopt, std::nullopt,
                                        lookup(LookupMode::InitialOnly));
    EXPECT_EQ(settings[13].second, "");
    EXPECT_EQ(settings[14].second, "");
}

// An empty copy function means write only. The outcome is then Written instead of Copied, and the
// log ends after the folder and settings lines.
TEST_F(SettingsWriterTest, WithoutCopyTheFileIsWrittenAndNothingCopied) {
    auto result = saveDingUIDToConfigPlist(setupForm(), std::nullopt, std::nullopt,
                                           lookup(LookupMode::InitialOnly), CopyIntoPlace{});
    EXPECT_EQ(result.result, StoreResult::Written);
    ASSERT_TRUE(written().has_value());
    EXPECT_EQ(written()->size(), 15u);
    // No script reached the host, and the check at the end shows that no installed file came into
    // being either.
    EXPECT_TRUE(host.sources().empty());
    EXPECT_EQ(log.count("prePath = "), 1u);
    EXPECT_EQ(log.count("dicSetting = "), 1u);
    EXPECT_EQ(log.count("copy file"), 0u);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_FALSE(fs::exists(env.installedPreferencesPath()));
}

TEST_F(SettingsWriterTest, FailedCopyIsLoggedWithTheWritersLine) {
    // The answer has to be set before the save, because the copy runs inside it.
    host.answer(FakeScriptHost::failed(-128, "User canceled."));
    auto outcome = savePreferences(*preferencesForm());
    EXPECT_EQ(outcome.result, StoreResult::CopyFailed);
    // What the copy answered is kept, so the window can tell the user why.
    ASSERT_TRUE(outcome.copyError.has_value());
    EXPECT_EQ(outcome.copyError->number, -128);
    // Nothing takes the written file after a failed copy: it does not linger with the password,
    // nor does its folder.
    EXPECT_FALSE(fs::exists(outcome.path));
    EXPECT_TRUE(fs::is_empty(env.root() / "write"));
    // The closing line is the one that belongs to the preferences window's writer; the setup
    // window's has a set of its own, kSetupWindowCopyLines.
    EXPECT_EQ(log.lines().back(), kPreferencesWindowCopyLines.failed);
    EXPECT_EQ(log.count("Succeeded"), 0u);
}

TEST_F(SettingsWriterTest, PreferencesWriterStoresItsTwentyThreeKeys) {
    // The two sources hold different DingUID values, so the result shows which one was used. The
    // installed one must win.
    env.setInitialConfiguration({{"DingUID", "initial-ding"}});
    env.setInstalledPreferences({{"DingUID", "ding-installed"}, {"PrinterDescription", "Old"}});
    EXPECT_EQ(savePreferences(*preferencesForm()).result, StoreResult::Copied);
    auto file = written();
    ASSERT_TRUE(file.has_value());
    // PrinterDescription is not among the preferences window's own keys. It is kept from the
    // installed file and makes 23 + 1 = 24.
    EXPECT_EQ(file->size(), 24u) << "the 23 and the installed PrinterDescription";
    EXPECT_EQ(file->at("DingUID"), "ding-installed");
    EXPECT_EQ(file->at("Password"), kPassword);
    // The check boxes are stored as "1" for on and "0" for off, following the states set in
    // preferencesForm().
    EXPECT_EQ(file->at("UseHttps"), "0");
    EXPECT_EQ(file->at("UseProxy"), "1");
    EXPECT_EQ(file->at("UseLocalServer"), "1");
    EXPECT_EQ(file->at("UseHttpsForLocalServer"), "0");
    EXPECT_EQ(file->at("PrinterDescription"), "Old");
    EXPECT_EQ(log.lines().back(), kPreferencesWindowCopyLines.succeeded);
    expectPasswordInNoLogLine();

    // The window's own 23 keys come first, with DingUID closing them, and the carried-over
    // PrinterDescription follows.
    EXPECT_EQ(keysWritten(), (std::vector<std::string>{"CorpName",
                                                       "ServerIP1",
                                                       "ServerIP2",
                                                       "ServerIP3",
                                                       "ServerIP4",
                                                       "ServerPort",
                                                       "UseHttps",
                                                       "UseProxy",
                                                       "ProxyIP1",
                                                       "ProxyIP2",
                                                       "ProxyIP3",
                                                       "ProxyIP4",
                                                       "ProxyPort",
                                                       "UserName",
                                                       "Password",
                                                       "UseLocalServer",
                                                       "UseHttpsForLocalServer",
                                                       "LocalServerIP1",
                                                       "LocalServerIP2",
                                                       "LocalServerIP3",
                                                       "LocalServerIP4",
                                                       "LocalServerPort",
                                                       "DingUID",
                                                       "PrinterDescription"}));

    // Without installed preferences the initial DingUID is written again.
    fs::remove(env.installedPreferencesPath());
    // The form is made again after the installed file is gone, so it loads from the initial
    // configuration. A form made earlier would still show "ding-installed".
    ASSERT_TRUE(savePreferences(*preferencesForm()).saved());
    EXPECT_EQ(written()->at("DingUID"), "initial-ding");
}

// Each writer's "dicSetting" line shows of a secret only whether it is set, whichever secret it
// is and whichever writer logs it: the setup window's, and the preferences window's, which
// carries the DingTalk identity.
TEST_F(SettingsWriterTest, NoLogLineOfEitherWriterCarriesASecret) {
    // Gives every key its own value, for example "Zq7-Password-41", so a leaked value tells which
    // secret it was and can't be confused with another.
    const auto distinctive = [](std::string_view key) { return "Zq7-" + std::string(key) + "-41"; };
    // Every secret installed, so that each writer has all of them: its own, the rest carried over.
    platform::OrderedStringDictionary installed;
    for (std::string_view secret : kSecretKeys) {
        installed.emplace_back(std::string(secret), distinctive(secret));
    }
    env.setInstalledPreferences(installed);
    // Works on its own copy of the entries. A form's secrets replace the installed ones in the
    // written file, so they need the distinctive values as well, or the comparison for Password
    // would meet kPassword instead.
    const auto withSecrets = [&](platform::OrderedStringDictionary entries) {
        for (auto& [name, value] : entries) {
            if (isSecretKey(name)) value = distinctive(name);
        }
        return entries;
    };
    // The save is held as a function so that it runs inside the loop, after the log has been
    // cleared for that writer.
    struct Writer {
        const char* name;
        std::function<StoreOutcome()> save;
    };
    const Writer writers[] = {
        {"setup window",
         [&] {
             return saveDingUIDToConfigPlist(withSecrets(setupForm()), "10.1.2.3", "8080", lookup(),
                                             CopyIntoPlace{});
         }},
        {"preferences window",
         [&] {
             auto form = preferencesForm();
             // The DingTalk identity is a separate argument and not a form entry, so withSecrets()
             // doesn't reach it and the value is given here.
             return savePreferencesSettings(withSecrets(form->formSettings()),
                                            distinctive(key::DingUID), lookup(), CopyIntoPlace{});
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Without this, the second writer's counts would include the first writer's line and
        // exceed one.
        log.clear();
        ASSERT_TRUE(writer.save().saved());
        const auto file = written();
        ASSERT_TRUE(file.has_value());
        for (std::string_view secret : kSecretKeys) {
            SCOPED_TRACE(std::string(secret));
            const std::string value = distinctive(secret);
            // Written as it is, for the driver; logged masked.
            ASSERT_TRUE(file->count(std::string(secret)));
            EXPECT_EQ(file->at(std::string(secret)), value);
            // The space before the name keeps "UID" from also matching within "DingUID", which
            // would make the count two.
            EXPECT_EQ(log.count(" " + std::string(secret) + " = \"********\";"), 1u)
                << ::testing::PrintToString(log.lines());
            // Every captured line is searched, not just the settings line, so a secret shown
            // anywhere else in the log fails too.
            for (const auto& line : log.lines()) {
                EXPECT_EQ(line.find(value), std::string::npos) << line;
            }
        }
    }
}

// Another local user may leave a link, a file or a folder of their own at the name the file once
// had ("com.selbo.Bexomer.plist" in the write directory, shared like /tmp) or at any name in it.
// Each save writes into a folder made for it that only its user may enter, so none of it blocks
// the save or is taken, and the copy is handed the file written there.
TEST_F(SettingsWriterTest, NothingAnotherUserLeavesInTheWriteDirectoryBlocksTheSave) {
    // The file's former fixed place, where the cases plant something. The save must neither use it
    // nor change it.
    const fs::path oldName = env.root() / "write" / "com.selbo.Bexomer.plist";
    // The target of the planted link. It lies outside the write directory, and a write that
    // followed the link would change its content.
    const fs::path victim = env.root() / "victim";
    struct Case {
        const char* name;
        bool needsRoot;
        // Returns nothing because ASSERT_EQ, used in one of these functions, needs a void function
        // around it.
        std::function<void()> plant;
    } cases[] = {
        {"a symbolic link", false,
         [&] {
             test::writeFile(victim, "victim's own content");
             fs::create_symlink(victim, oldName);
         }},
        {"a folder", false, [&] { fs::create_directories(oldName / "in the way"); }},
        {"another user's file", true,
         [&] {
             test::writeFile(oldName, "planted content");
             ASSERT_EQ(chown(oldName.c_str(), 65534, 65534), 0);
         }},
    };
    // Kept across the cases, so a folder name used by two saves is noticed.
    std::set<std::string> folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root this case is passed over and the other two still run.
        if (c.needsRoot && geteuid() != 0) continue;  // chown to another user needs root
        // Removes a link itself and not its target, and a folder with its content, so the next
        // case starts with the name free. The victim is removed separately for that reason.
        fs::remove_all(oldName);
        fs::remove(victim);
        c.plant();
        // A new host and installer for each case hide the fixture's, so that sources() below lists
        // the script of this save alone.
        FakeScriptHost host;
        scripts::QVPrinterInstaller installer(env.environment(), host);

        auto outcome =
            saveDingUIDToConfigPlist(setupForm(), "10.0.0.1", "80", lookup(), copyWith(installer));
        EXPECT_EQ(outcome.result, StoreResult::Copied);
        const fs::path written = outcome.path;
        EXPECT_EQ(written.filename(), "com.selbo.Bexomer.plist");
        EXPECT_EQ(written.parent_path().parent_path(), env.root() / "write");
        // insert() reports false in its second member if the path was already there, which would
        // mean that an earlier save's folder was used again.
        EXPECT_TRUE(folders.insert(written.parent_path().string()).second) << "a fresh folder";
        struct stat folder {};
        // lstat() does not follow links, so a link put in the folder's place would fail the
        // S_ISDIR check instead of passing as its target.
        ASSERT_EQ(lstat(written.parent_path().c_str(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        // The mask 07777 takes in the set-ID and sticky bits too, so the mode must be exactly
        // 0700: the owner may enter and nobody else.
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_EQ(folder.st_uid, geteuid());
        EXPECT_EQ(host.sources(),
                  std::vector<std::string>{installer.copyPlistSource(written.string())});
        ASSERT_TRUE(platform::readStringDictionary(written).has_value());
        // What was planted is left as it was.
        EXPECT_TRUE(fs::exists(fs::symlink_status(oldName)));
        // The victim exists only in the link case, since it is removed before each plant.
        if (fs::exists(victim)) {
            EXPECT_EQ(test::readFile(victim), "victim's own content");
        }
    }
}

// Each writer replaces only its own keys: the print user ID the setup window saved survives a
// save from the preferences window, and the DingTalk identity the other way round.
TEST_F(SettingsWriterTest, EachWriterCarriesOverTheKeysItDoesNotWrite) {
    // Of these six keys ServerPort is the one that both windows write; the other five belong to
    // the setup window and have to survive.
    const platform::OrderedStringDictionary setupSaved = {{"PrinterDescription", "Office PDF"},
                                                          {"ServerName", "print.example"},
                                                          {"ServerPort", "8443"},
                                                          {"UID", "123456"},
                                                          {"LastIP", "10.1.2.3       "},
                                                          {"LastIPPort", "8080 "}};
    env.setInstalledPreferences(setupSaved);
    // Made after the installed settings are in place, and kept, because the end of this test saves
    // from the same form again.
    auto preferences = preferencesForm();
    preferences->txtFldServerPort.setText("80");
    ASSERT_TRUE(savePreferences(*preferences).saved());
    auto file = written();
    ASSERT_TRUE(file.has_value());
    // 23 keys of the window's own plus the five it doesn't write make 28. ServerPort is in both
    // sets and counts once.
    EXPECT_EQ(file->size(), 28u);
    for (const auto& [key, value] : setupSaved) {
        if (key != "ServerPort") {
            EXPECT_EQ(file->at(key), value) << key;
        }
    }
    EXPECT_EQ(file->at("ServerPort"), "80") << "the writer's own value replaces the installed one";
    // The writer's own keys first, then the carried ones; the log shows what was written.
    const auto stored = keysWritten();
    ASSERT_EQ(stored.size(), 28u);
    // Index 22 is the last of the window's own 23 keys, and index 23 the first carried one. That
    // is LastIP, although setupSaved begins with PrinterDescription.
    EXPECT_EQ(stored[22], "DingUID");
    EXPECT_EQ(stored[23], "LastIP");
    // The first line names the folder and the second holds the settings.
    const std::string logged = log.lines()[1];
    // A carried-over print user ID is masked like the setup window's own.
    EXPECT_NE(logged.find(" UID = \"********\""), std::string::npos) << logged;
    EXPECT_EQ(logged.find("123456"), std::string::npos) << logged;
    EXPECT_NE(logged.find("PrinterDescription = \"Office PDF\""), std::string::npos) << logged;
    expectPasswordInNoLogLine();

    // The other way round: four keys that the setup window doesn't write, and ServerPort, which it
    // does.
    env.setInstalledPreferences({{"CorpName", "Acme"},
                                 {"DingUID", "ding-1"},
                                 {"UseLocalServer", "1"},
                                 {"LocalServerPort", "8080"},
                                 {"ServerPort", "80"}});
    // The lookup here answers from the initial configuration alone, yet the installed keys are
    // still carried over: that step does not depend on the lookup's mode.
    ASSERT_TRUE(saveDingUIDToConfigPlist(setupForm(), std::nullopt, std::nullopt,
                                         lookup(LookupMode::InitialOnly), CopyIntoPlace{})
                    .saved());
    file = written();
    ASSERT_TRUE(file.has_value());
    // 15 keys of the setup window plus the four carried ones; ServerPort is replaced by the form's
    // 8443.
    EXPECT_EQ(file->size(), 19u);
    EXPECT_EQ(file->at("DingUID"), "ding-1");
    EXPECT_EQ(file->at("CorpName"), "Acme");
    EXPECT_EQ(file->at("UseLocalServer"), "1");
    EXPECT_EQ(file->at("LocalServerPort"), "8080");
    EXPECT_EQ(file->at("ServerPort"), "8443");
    EXPECT_EQ(file->at("UID"), "123456");

    // Without installed preferences a writer stores its own keys only.
    fs::remove(env.installedPreferencesPath());
    // The form was loaded while the setup window's keys were installed, but they are not written
    // now. What is carried over is decided by the installed file at the time of the save, not by
    // what the form loaded.
    ASSERT_TRUE(savePreferences(*preferences).saved());
    EXPECT_EQ(written()->size(), 23u);
}

}  // namespace
}  // namespace bx::settings
