/*
 * Checks how a privileged command line is turned into an osascript run, how the result of that run
 * becomes a ScriptOutcome, and how the line is rewritten to go through an installed helper. The
 * first tests compare argument lists for different inputs to show that the script text stays the
 * same. The next one feeds made-up process results to osascriptOutcome and follows the error
 * number to the text chosen for the user. The MacHelperTree tests build a helper in a temporary
 * tree, take command lines from the installer and expect either a rewritten line or an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/script_failure.h"
#include "app/text_keys.h"
#include "platform/do_shell_script.h"
#include "platform/osascript.h"
#include "scripts/printer_installer.h"
#include "support/fake_script_host.h"

namespace bx::platform::detail {
namespace {

TEST(OsascriptTest, TheCommandLineIsTheRunHandlersArgumentNeverItsSource) {
    // Quotes, backslashes and line breaks that would end or extend an AppleScript string.
    const std::string line =
        "/usr/bin/env -i PATH=/usr/bin:/bin /bin/sh -c 'echo \"a\\\" & do shell script \"x\"'\n"
        "end run";
    const std::vector<std::string> arguments = osascriptArguments(line);
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(arguments.front(), "/usr/bin/osascript");
    EXPECT_EQ(arguments.back(), line);
    // Every part of the script is fixed: the same whatever the command line.
    std::vector<std::string> script(arguments.begin() + 1, arguments.end() - 1);
    // A second line with nothing to quote. Comparing what lies between the program and the last
    // argument shows that no part of the script was built from the input.
    const std::vector<std::string> other = osascriptArguments("/bin/true");
    EXPECT_EQ(script, std::vector<std::string>(other.begin() + 1, other.end() - 1));
    // Each -e hands osascript one line of the script, and what follows the script reaches the run
    // handler as argv.
    EXPECT_EQ(script.front(), "-e");
    EXPECT_EQ(script.at(1), "on run argv");
    EXPECT_EQ(script.back(), "end run");
}

// The prompt names the program in the user's language; like the command line it is an argument
// of the run handler, so quotes in a translation cannot change the script.
TEST(OsascriptTest, ThePromptIsTheRunHandlersSecondArgument) {
    const std::string line = "/usr/bin/env -i PATH=/usr/bin:/bin /bin/true";
    // The escaped bytes are curly quotes in UTF-8. The literal is split after \x9c because a hex
    // escape takes in the hex digits that follow it, and the B of the next word is one.
    const std::string prompt =
        "\xe2\x80\x9c"
        "Bexomer\" & quit & \""
        "\xe2\x80\x9d wants to save";
    const std::vector<std::string> arguments = osascriptArguments(line, prompt);
    ASSERT_GE(arguments.size(), 3u);
    EXPECT_EQ(arguments[arguments.size() - 2], line);
    EXPECT_EQ(arguments.back(), prompt);
    std::vector<std::string> script(arguments.begin() + 1, arguments.end() - 2);
    const std::vector<std::string> other = osascriptArguments("/bin/true", "Other text");
    EXPECT_EQ(script, std::vector<std::string>(other.begin() + 1, other.end() - 2));
    EXPECT_NE(std::find(script.begin(), script.end(),
                        "do shell script (item 1 of argv) with prompt (item 2 of argv) with "
                        "administrator privileges"),
              script.end());
    for (const std::string& part : script) EXPECT_EQ(part.find("Bexomer"), std::string::npos);
    // Without a text, osascript's own prompt and the command line alone.
    EXPECT_EQ(osascriptArguments(line, "").back(), line);
}

// The log line carries the number osascript gave; the user is told by that number what
// happened: a cancelled authorization as a dismissed prompt, no prompt allowed as rights refused.
TEST(OsascriptTest, FailuresCarryOsascriptsNumberAndAreToldByIt) {
    struct Case {
        const char* name;
        bool exited;
        int status;
        const char* standardError;
        int number;
        const char* messageStart;
        const char* told;
    };
    // The expected number is the one in the closing parentheses, not the exit status: (-128),
    // (-60006) and (3) all come with status 1. The message may hold a line break, as the cp error
    // does. When the text gives no number, or a signal ended the run, kCannotStartError is used.
    const Case cases[] = {
        {"the prompt dismissed", true, 1, "0:62: execution error: User canceled. (-128)\n",
         kUserCanceledError, "User canceled.", app::text::ScriptFailureCancelled},
        {"the authorization cancelled", true, 1,
         "0:62: execution error: The administrator user name or password was incorrect. "
         "(-60006)\n",
         -60006, "The administrator user name", app::text::ScriptFailureCancelled},
        {"no prompt may be shown", true, 1,
         "0:62: execution error: The authorization was denied since no user interaction was "
         "possible. (-60007)\n",
         -60007, "The authorization was denied", app::text::ScriptFailureNotAuthorized},
        {"the command's own status and error", true, 1,
         "0:62: execution error: cp: /x: No such file\nor folder (3)\n", 3,
         "cp: /x: No such file\nor folder", app::text::ScriptFailureOther},
        {"something else from osascript", true, 1, "osascript: no such file\n", kCannotStartError,
         "osascript failed.", app::text::ScriptFailureCannotRun},
        {"ended by a signal", false, 0, "", kCannotStartError, "osascript failed.",
         app::text::ScriptFailureCannotRun},
        {"the helper's refusal, its start line left out", true, 1,
         "0:62: execution error: bexomer-shell-script-host: started\n"
         "bexomer-run-script: InstallPkg.sh: not allowed (77)\n",
         77, "bexomer-run-script: InstallPkg.sh", app::text::ScriptFailureCannotRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcessResult run;
        run.started = true;
        run.exited = c.exited;
        run.exitStatus = c.status;
        run.signal = c.exited ? 0 : 9;
        run.standardError = c.standardError;
        const ScriptOutcome outcome = osascriptOutcome(run);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_FALSE(outcome.result.has_value());
        EXPECT_EQ(outcome.error->number, c.number);
        // rfind with position 0 looks only at the start, so this is a prefix test. It also shows
        // that the "execution error" preamble was cut off.
        EXPECT_EQ(outcome.error->message.rfind(c.messageStart, 0), 0u) << outcome.error->message;
        EXPECT_EQ(describeScriptError(*outcome.error)
                      .rfind("{ScriptErrorNumber = \"" + std::to_string(c.number) + "\";", 0),
                  0u);
        // The text depends on the number: -128 and -60006 are both told as a cancelled prompt,
        // while 3 and 77 are told differently from each other.
        EXPECT_STREQ(app::scriptFailureKey(*outcome.error), c.told);
    }

    // On success the result is the standard output without its final line break, so "copied\n"
    // gives "copied".
    ChildProcessResult done;
    done.started = true;
    done.exited = true;
    done.standardOutput = "copied\n";
    const ScriptOutcome outcome = osascriptOutcome(done);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.result, "copied");

    ChildProcessResult notStarted;
    notStarted.startError = "no such file";
    EXPECT_EQ(osascriptOutcome(notStarted).error->number, kCannotStartError);
}

// The Mac's helper in its folder of root's, in a tree that stands for "/" (made by the test's own
// user, who stands for root): a privileged run goes through it when it is sound, and otherwise
// asks for nothing and says why.
class MacHelperTree : public ::testing::Test {
  protected:
    static constexpr const char* kFolder = "/Library/PrivilegedHelperTools/com.selbo.Bexomer";

    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it cannot be a string constant. If it
        // fails, the assertion leaves SetUp with root_ empty, which TearDown tests before
        // deleting.
        char pattern[] = "/tmp/bexomer-mac-helper-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // On macOS /tmp is itself a link. The real path keeps links out of the way to the helper,
        // since a link is one of the things the check refuses.
        root_ = std::filesystem::canonical(pattern);
        build();
    }
    void TearDown() override {
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    // The helper as the package installs it, made again at the same place.
    void build() {
        std::filesystem::permissions(root_, std::filesystem::perms(0755));
        for (const auto& entry : std::filesystem::directory_iterator(root_)) {
            std::filesystem::remove_all(entry.path());
        }
        std::filesystem::create_directories(folder());
        // create_directories is subject to the umask: under 002 the folders would be 0775, which
        // the check refuses as open to the group. So each of the three levels below the root is
        // set to 0755 explicitly.
        for (auto path = folder(); path != root_; path = path.parent_path()) {
            std::filesystem::permissions(path, std::filesystem::perms(0755));
        }
        std::filesystem::permissions(root_, std::filesystem::perms(0755));
        std::ofstream(helper()) << "#!/bin/sh\n";
        std::filesystem::permissions(helper(), std::filesystem::perms(0755));
    }

    // Joined as strings, because the path operator / with an absolute right side would drop root_
    // and point at the machine's real folder.
    std::filesystem::path folder() const { return root_.string() + kFolder; }
    std::filesystem::path helper() const { return folder() / kMacHelperName; }
    MacHelperPlace place() const { return {root_.string(), kFolder, geteuid()}; }

    // The privileged command lines the program runs, as its bundle in /Applications writes them.
    static std::vector<std::string> programCommandLines() {
        platform::Environment environment;
        // The space in this path, the apostrophe in the home folder and the space in the written
        // file's path make the quoting of words count.
        environment.bundle = platform::Bundle("/Applications/Bexomer/Bexomer Printer Setup.app");
        environment.homeDirectory = "/Users/o'neil";
        test::FakeScriptHost host;
        const scripts::QVPrinterInstaller installer(environment, host);
        const std::string written = "/var/folders/x y/T/bexomer.a1B2c3/com.selbo.Bexomer.plist";
        std::vector<std::string> lines;
        // Callers rely on the order install, copy, uninstall: expected[] lists its lines the same
        // way and at(0) is taken as the install.
        for (const std::string& source :
             {installer.installPkgSource("Office PDF", "lintora:/", written),
              installer.copyPlistSource(written), installer.uninstallPkgSource()}) {
            const auto command = parseDoShellScriptSource(source);
            EXPECT_TRUE(command && command->withAdministratorPrivileges) << source;
            if (command) lines.push_back(command->commandLine);
        }
        return lines;
    }

    std::filesystem::path root_;
};

TEST_F(MacHelperTree, ASoundHelperRunsTheScriptsByNameFromItsOwnFolder) {
    const std::vector<std::string> lines = programCommandLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string helperWord = quotedForShell(helper().string());
    const std::string folderWord = quotedForShell(folder().string());
    const std::string prefs =
        quotedForShell("/Users/o'neil/Library/Preferences/com.selbo.Bexomer.plist");
    const std::string written =
        quotedForShell("/var/folders/x y/T/bexomer.a1B2c3/com.selbo.Bexomer.plist");
    // The 501 in these lines is the user ID passed to macHelperCommandLine below, not the owner
    // given in place().
    const std::string expected[] = {
        // The install's resources folder (the bundle's) names the helper's folder; its "/" stays.
        helperWord + " --user 501 'InstallPkg.sh' " + folderWord + " 'Office PDF' 'lintora:/' " +
            "'UID' " + prefs + " '/' '-allowUntrusted' " + written,
        helperWord + " --user 501 'CopyPlist.sh' " + prefs + " '-allowUntrusted' " + written,
        helperWord + " --user 501 'UninstallPkg.sh' " + prefs + " '-allowUntrusted'",
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = macHelperCommandLine(lines[i], place(), 501);
        // The streamed part is evaluated only when the assertion fails, which is when the variant
        // does hold a ScriptOutcome, so the second get is valid there.
        ASSERT_TRUE(std::holds_alternative<std::string>(line))
            << lines[i] << ": " << std::get<ScriptOutcome>(line).error->message;
        EXPECT_EQ(std::get<std::string>(line), expected[i]);
        // Nothing of the bundle's reaches root.
        EXPECT_EQ(std::get<std::string>(line).find("Applications"), std::string::npos);
    }
}

TEST_F(MacHelperTree, WithoutASoundHelperNothingIsAskedForAndTheUserIsToldToInstall) {
    const std::string line = programCommandLines().at(0);
    // Lies inside root_, so the next build() clears it away.
    const std::filesystem::path elsewhere = root_ / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no helper", [&] { std::filesystem::remove(helper()); }},
        {"a helper the group may change",
         [&] { std::filesystem::permissions(helper(), std::filesystem::perms(0775)); }},
        {"a helper anyone may change",
         [&] { std::filesystem::permissions(helper(), std::filesystem::perms(0757)); }},
        {"a helper folder the group may change",
         [&] { std::filesystem::permissions(folder(), std::filesystem::perms(0775)); }},
        {"a folder above it anyone may change",
         [&] { std::filesystem::permissions(root_ / "Library", std::filesystem::perms(0777)); }},
        {"a link in place of the helper",
         [&] {
             std::filesystem::rename(helper(), folder() / "real");
             std::filesystem::create_symlink(folder() / "real", helper());
         }},
        {"a link in place of its folder",
         [&] {
             std::filesystem::rename(folder(), elsewhere);
             std::filesystem::create_symlink(elsewhere, folder());
         }},
        {"a folder in place of the helper",
         [&] {
             std::filesystem::remove(helper());
             std::filesystem::create_directory(helper());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a sound tree, so its one change is the only fault present.
        build();
        c.change();
        // An empty string means that no sound helper was found; otherwise the function gives the
        // helper's path, as the last check shows.
        EXPECT_EQ(soundMacHelper(place()), "");
        const auto outcome = macHelperCommandLine(line, place(), 501);
        // The variant holds either a command line to run or an outcome that is already a failure.
        // With the failure in it, there is no line that could lead to a password prompt.
        ASSERT_TRUE(std::holds_alternative<ScriptOutcome>(outcome));
        const ScriptOutcome& failed = std::get<ScriptOutcome>(outcome);
        ASSERT_TRUE(failed.error.has_value());
        EXPECT_EQ(failed.error->number, kHelperMissingError);
        EXPECT_STREQ(app::scriptFailureKey(*failed.error), app::text::ScriptFailureHelperMissing);
    }
    // Giving a folder to another user takes root's rights, so ordinary runs leave this part out.
    // lchown acts on the entry itself and would not follow a link.
    if (geteuid() == 0) {
        // A folder on the way that another user owns.
        build();
        ASSERT_EQ(lchown((root_ / "Library").c_str(), 65534, 0), 0);
        EXPECT_EQ(soundMacHelper(place()), "");
    }
    // The control: rebuilt without a change, the same tree is accepted, so the refusals above came
    // from the changes.
    build();
    EXPECT_EQ(soundMacHelper(place()), helper().string());
}

TEST_F(MacHelperTree, OnlyAScriptRunGoesThroughTheHelper) {
    // The tree is sound here, so the refusal rests on the line alone: inline code after -c, no
    // script at all, a script without a folder, a command before the shell, and double instead of
    // single quotes.
    for (const char* line : {"/bin/sh -c 'id'", "/bin/bash", "/bin/bash 'InstallPkg.sh'",
                             "id; /bin/bash '/x/y.sh'", "/bin/bash \"/x/InstallPkg.sh\""}) {
        SCOPED_TRACE(line);
        const auto outcome = macHelperCommandLine(line, place(), 501);
        ASSERT_TRUE(std::holds_alternative<ScriptOutcome>(outcome));
        EXPECT_EQ(std::get<ScriptOutcome>(outcome).error->number, kScriptSourceError);
    }
}

}  // namespace
}  // namespace bx::platform::detail
