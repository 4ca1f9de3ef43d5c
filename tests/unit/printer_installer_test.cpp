/*
 * Checks the AppleScript commands that QVPrinterInstaller builds, the order in which it runs them,
 * and what it logs or deletes afterwards. The first two tests compare built text alone. The others
 * queue outcomes in a FakeScriptHost, let the installer run against it, and then read back the
 * recorded sources, the captured log lines or the files on disk. Outcomes are consumed in the
 * order queued, so a queue has to follow the order of the script runs, install first and default
 * printer second. A LogCapture has to exist before the call whose lines it is to hold.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "scripts/printer_installer.h"
#include "support/fake_script_host.h"

namespace bx::scripts {
namespace {

using test::FakeScriptHost;

// The space in the bundle path and the apostrophe in the home folder make every quoting mistake
// visible in the expected commands.
platform::Environment environment() {
    platform::Environment e;
    e.bundle = platform::Bundle("/Applications/Bexomer Installer.app");
    // The shell form is '/Users/o'\''neil/...': close the quote, add an escaped apostrophe,
    // reopen. Inside the AppleScript literal that becomes '/Users/o'\\''neil/...'.
    e.homeDirectory = "/Users/o'neil";
    return e;
}

// Has the same file name as the user's preferences file, so just the folder tells source and
// destination apart in a command. The space in "x y" would split the argument if it were unquoted.
constexpr const char* kWritten = "/var/folders/x y/T/bexomer.a1B2c3/com.selbo.Bexomer.plist";
// The bundle path with one more slash in front; the expected commands depend on this exact
// spelling.
constexpr const char* kResources = "//Applications/Bexomer Installer.app/Contents/Resources";

TEST(QVPrinterInstaller, PathsAsTheScriptsAreGivenThem) {
    FakeScriptHost host;
    QVPrinterInstaller installer(environment(), host);
    EXPECT_EQ(installer.resourcesDirectoryArgument(), kResources);
    // scriptPath adds yet another slash, giving "///Applications/...", which the system resolves
    // like a single leading slash.
    EXPECT_EQ(installer.scriptPath("CopyPlist.sh"),
              std::string("/") + kResources + "/CopyPlist.sh");
    EXPECT_EQ(installer.userPreferencesPath(),
              "/Users/o'neil/Library/Preferences/com.selbo.Bexomer.plist");
}

// The expected commands are spelled out in full, not assembled with the installer's own helpers,
// so a changed argument order, a lost quote or a moved privileges clause fails here.
TEST(QVPrinterInstaller, ScriptSourcesHoldTheArgumentsInTheirPlaces) {
    FakeScriptHost host;
    QVPrinterInstaller installer(environment(), host);
    // Inside the string literal the shell's '\'' appears with its backslash doubled.
    // Argument 4 names the key the script reads the print user ID from, never the ID.
    // The written file comes last, quoted like every path.
    EXPECT_EQ(installer.installPkgSource("Office PDF", "lintora:/", kWritten),
              R"(do shell script "/bin/bash '///Applications/Bexomer Installer.app/Contents/)"
              R"(Resources/InstallPkg.sh' '//Applications/Bexomer Installer.app/Contents/)"
              R"(Resources' 'Office PDF' 'lintora:/' UID '/Users/o'\\''neil/Library/)"
              R"(Preferences/com.selbo.Bexomer.plist' / -allowUntrusted '/var/folders/x y/T/)"
              R"(bexomer.a1B2c3/com.selbo.Bexomer.plist'" with administrator privileges)");
    // Unlike the other two commands, this one has no "with administrator privileges" and so asks
    // for no password.
    EXPECT_EQ(installer.setDefaultPrinterSource(),
              R"(do shell script "/bin/bash '///Applications/Bexomer Installer.app/Contents/)"
              R"(Resources/setDefalutPrinter.sh' -allowUntrusted")");
    // The destination in the user's Library comes before the flag and the freshly written file
    // after it; swapping them would reverse the copy.
    EXPECT_EQ(installer.copyPlistSource(kWritten),
              R"(do shell script "/bin/bash '///Applications/Bexomer Installer.app/Contents/)"
              R"(Resources/CopyPlist.sh' '/Users/o'\\''neil/Library/Preferences/)"
              R"(com.selbo.Bexomer.plist' -allowUntrusted '/var/folders/x y/T/bexomer.a1B2c3/)"
              R"(com.selbo.Bexomer.plist'" with administrator privileges)");
}

// The install's outcome alone decides the result. A failed install stops the chain after one run,
// while a failed default printer script still gives true and adds no error line.
TEST(QVPrinterInstaller, InstallChainsTheDefaultPrinterScriptAndLogs) {
    struct Case {
        const char* name;
        std::vector<platform::ScriptOutcome> outcomes;  // install, then default printer
        bool expected;
        // Scripts expected to run: 1 when the install fails, 2 when it succeeds.
        std::size_t runs;
        bool errorLogged;
    };
    const Case cases[] = {
        {"install fails", {FakeScriptHost::failed(1, "lpadmin: no such device")}, false, 1, true},
        {"prompt cancelled", {FakeScriptHost::failed(-128, "User canceled.")}, false, 1, true},
        {"default printer fails",
         {FakeScriptHost::succeeded(), FakeScriptHost::failed(1, "no queue")},
         true,
         2,
         false},
        {"both succeed",
         {FakeScriptHost::succeeded(), FakeScriptHost::succeeded()},
         true,
         2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::LogCapture log;
        FakeScriptHost host;
        for (const auto& outcome : c.outcomes) host.answer(outcome);
        QVPrinterInstaller installer(environment(), host);

        EXPECT_EQ(installer.runShellInstallPkg("918273", "Office", "lintora:/", kWritten),
                  c.expected);
        auto sources = host.sources();
        // Fatal on a mismatch, because the lines below index into sources.
        ASSERT_EQ(sources.size(), c.runs);
        EXPECT_EQ(sources[0], installer.installPkgSource("Office", "lintora:/", kWritten));
        EXPECT_EQ(sources[0].find("918273"), std::string::npos);
        if (c.runs > 1) {
            EXPECT_EQ(sources[1], installer.setDefaultPrinterSource());
        }

        // One "scriptCommand=" line before every run, failed ones included: the command as it
        // ran, which holds no print user ID.
        std::vector<std::string> expectedLines = {"scriptCommand=" + sources[0]};
        if (c.runs > 1) expectedLines.push_back("scriptCommand=" + sources[1]);
        if (c.errorLogged) {
            // Dereferencing is valid because errorLogged is set just for the cases whose first
            // outcome is a failure. The first case gives {ScriptErrorNumber = "1";
            // ScriptErrorMessage = "lpadmin: no such device";}.
            const auto& error = *c.outcomes[0].error;
            expectedLines.push_back("{ScriptErrorNumber = \"" + std::to_string(error.number) +
                                    "\"; ScriptErrorMessage = \"" + error.message + "\";}");
        }
        // Compares the whole log, so an extra line, such as an error from the default printer
        // script, fails too.
        EXPECT_EQ(log.lines(), expectedLines);
        for (const auto& line : log.lines()) EXPECT_EQ(line.find("918273"), std::string::npos);
    }
}

// The print user ID is the server's "UserPincode": whatever it holds, neither the command
// (which the process list and the authentication log show) nor its log line carries it.
TEST(QVPrinterInstaller, InstallCommandAndItsLogLineHoldNoPrintUserID) {
    // "UID 5" begins with the very word the command contains, so the search has to be for the
    // whole value: the command has UID followed by a quoted path.
    for (const char* userID : {"918273", "it's 42", "UID 5"}) {
        SCOPED_TRACE(userID);
        platform::LogCapture log;
        FakeScriptHost host;
        // A failing install keeps the chain to one run, which the size check below relies on.
        host.answer(FakeScriptHost::failed(1, "no"));
        QVPrinterInstaller installer(environment(), host);
        installer.runShellInstallPkg(userID, "Office PDF", "lintora:/", kWritten);
        ASSERT_EQ(host.sources().size(), 1u);
        EXPECT_EQ(host.sources()[0].find(userID), std::string::npos) << host.sources()[0];
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0], "scriptCommand=" + host.sources()[0]);
        // The C++ literal's four backslashes are two in the log line, the same doubled form as in
        // the command.
        EXPECT_NE(log.lines()[0].find("'Office PDF' 'lintora:/' UID '/Users/o'\\\\''neil/Library/"),
                  std::string::npos)
            << log.lines()[0];
    }
}

// The written preferences hold the proxy password: an install that did not take them (the
// script takes them first) leaves nothing of them behind, their folder included.
TEST(QVPrinterInstaller, FailedInstallRemovesTheWrittenPreferences) {
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real folder name.
    char pattern[] = "/tmp/bexomer-installer-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    struct Case {
        const char* what;
        platform::ScriptOutcome outcome;
        bool removed;
    } cases[] = {
        {"prompt dismissed", FakeScriptHost::failed(platform::kUserCanceledError, "User canceled."),
         true},
        {"rights refused", FakeScriptHost::failed(platform::kNotAuthorizedError, "Not authorized"),
         true},
        {"script failed before taking the file",
         FakeScriptHost::failed(1, "InstallPkg.sh: the resources folder is not this script's"),
         true},
        {"helper refused", FakeScriptHost::failed(77, "bexomer-run-script: refused"), true},
        {"installed", FakeScriptHost::succeeded(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, since a removed folder is part of what is checked.
        const auto folder = root / c.what;
        const auto written = folder / "com.selbo.Bexomer.plist";
        std::filesystem::create_directories(folder);
        std::ofstream(written) << "<plist><dict><key>Password</key></dict></plist>\n";
        platform::LogCapture log;
        FakeScriptHost host;
        host.answer(c.outcome);
        QVPrinterInstaller installer(environment(), host);
        installer.runShellInstallPkg("1", "Office", "lintora:/", written.string());
        // After a success the file is still there: taking it is the script's work, and the
        // installer itself deletes it after a failure alone.
        EXPECT_EQ(std::filesystem::exists(written), !c.removed);
        EXPECT_EQ(std::filesystem::exists(folder), !c.removed);
    }

    // Only the program's own plain file: a link there, and the folder holding it, stay.
    const auto folder = root / "linked";
    const auto written = folder / "com.selbo.Bexomer.plist";
    const auto other = root / "other";
    std::filesystem::create_directories(folder);
    std::ofstream(other) << "x\n";
    // The link sits exactly where the written file would be, so the cleanup has to look at the
    // kind of file, not just its path.
    std::filesystem::create_symlink(other, written);
    FakeScriptHost host;
    host.answer(FakeScriptHost::failed(1, "no"));
    platform::LogCapture log;
    QVPrinterInstaller(environment(), host)
        .runShellInstallPkg("1", "Office", "lintora:/", written.string());
    // is_symlink examines the link itself, whereas exists would follow it to its target.
    EXPECT_TRUE(std::filesystem::is_symlink(written));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove_all(root);
}

// Both calls return false on failure, but just the copy adds an error line.
TEST(QVPrinterInstaller, CopyLogsItsErrorAndDefaultPrinterDoesNot) {
    platform::LogCapture log;
    FakeScriptHost host;
    // Answers for the three calls below, in order: copy fails, default printer fails, copy
    // succeeds.
    host.answer(FakeScriptHost::failed(1, "CopyPlist.sh: refusing it"));
    host.answer(FakeScriptHost::failed(1, "no queue"));
    host.answer(FakeScriptHost::succeeded());
    QVPrinterInstaller installer(environment(), host);

    EXPECT_FALSE(installer.runShellCopyPlist(kWritten));
    EXPECT_FALSE(installer.setDefaultPrinter());
    EXPECT_TRUE(installer.runShellCopyPlist(kWritten));
    // Four lines for three runs: three commands and the first copy's error. Nothing stands between
    // the second and third commands, although the default printer script failed.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "scriptCommand=" + installer.copyPlistSource(kWritten),
                               R"({ScriptErrorNumber = "1"; ScriptErrorMessage = "CopyPlist.sh: )"
                               R"(refusing it";})",
                               "scriptCommand=" + installer.setDefaultPrinterSource(),
                               "scriptCommand=" + installer.copyPlistSource(kWritten),
                           }));
}

}  // namespace
}  // namespace bx::scripts
