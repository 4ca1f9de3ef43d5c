// The script runner with the real shell-script host and real bash scripts: stand-ins in a test
// bundle that record the arguments they receive and answer as they are told.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/log.h"
#include "platform/shell_script_host.h"
#include "script_test_helpers.h"
#include "scripts/printer_installer.h"
#include "support/test_environment.h"

namespace bx::scripts {
namespace {

namespace fs = std::filesystem;

// The file a save wrote, as the scripts are given it (the recording scripts only record it).
constexpr const char* kWritten = "/tmp/bexomer.a1B2c3/com.selbo.Bexomer.plist";

// Records "$0" and every argument, NUL-separated, beside itself; exits with the status in
// <name>.status and writes <name>.stderr to standard error when those exist.
constexpr const char* kRecordingScript = R"(#!/bin/bash
here=$(dirname -- "${BASH_SOURCE[0]}")
name=${BASH_SOURCE[0]##*/}
printf '%s\0' "$0" "$@" >"$here/$name.args"
[ -f "$here/$name.stderr" ] && cat -- "$here/$name.stderr" >&2
status=0
[ -f "$here/$name.status" ] && read -r status <"$here/$name.status"
exit "$status"
)";

// Each test gets its own bundle in which the three scripts are recorders, so a test compares the
// argument list bash received after the installer's quoting and the helper's hand-over, not the
// command text. recorded(), answer() and forget() are the test's side of the files the recorder
// keeps beside itself.
class ScriptRunnerTest : public ::testing::Test {
  protected:
    // Must stay above host: members are initialised in declaration order, and host's initialiser
    // calls helper(), which reads env.root().
    test::TestEnvironment env;

    void SetUp() override {
        for (const char* name : {kInstallScriptName, kDefaultPrinterScriptName, kCopyScriptName}) {
            test::writeExecutable(env.resourcesPath() / name, kRecordingScript);
        }
        // exec with "$@" replaces the shell by the command it was given, so every argument stays
        // one word and the script's own exit status is the one the host sees.
        test::writeExecutable(helper(), "#!/bin/sh\nexec \"$@\"\n");
    }

    // The scripts run through a stand-in administrator helper that grants the rights, so the
    // privileged path is the one taken whoever runs the tests.
    fs::path helper() const { return env.root() / "granting-helper"; }
    // Built before SetUp runs, so at this point the helper is only a path; its file exists by the
    // time a test starts a script.
    platform::ShellScriptHost host{test::hostOptions({}, helper().string())};

    // nullopt means the script did not run. A run without arguments still yields one entry, its
    // "$0". Empty arguments survive the split because the recorder ends each one with a NUL.
    std::optional<std::vector<std::string>> recorded(const char* script) const {
        fs::path file = env.resourcesPath() / (std::string(script) + ".args");
        if (!fs::exists(file)) return std::nullopt;
        return test::splitAtNul(test::readFile(file));
    }
    // The answer stays in force for later runs of that script, and forget() leaves it in place.
    // Calling this again without stderrText replaces the status but keeps an earlier error text.
    void answer(const char* script, int status, const std::string& stderrText = {}) {
        test::writeFile(env.resourcesPath() / (std::string(script) + ".status"),
                        std::to_string(status) + "\n");
        if (!stderrText.empty()) {
            test::writeFile(env.resourcesPath() / (std::string(script) + ".stderr"), stderrText);
        }
    }
    // Deletes only the records, so a later recorded() cannot be satisfied by a former run. A
    // script that has no record yet is no error, as fs::remove merely returns false then.
    void forget() {
        for (const char* name : {kInstallScriptName, kDefaultPrinterScriptName, kCopyScriptName}) {
            fs::remove(env.resourcesPath() / (std::string(name) + ".args"));
        }
    }

    // New for each test like the whole fixture, which is why tests can compare exact counts and
    // even the complete list of lines.
    platform::LogCapture log;
};

// Each value would be split, expanded, run as a command or lost if a quoting step failed. The
// empty one matters for position: dropped instead of passed as an empty word, it would shift every
// later argument by one.
TEST_F(ScriptRunnerTest, AwkwardValuesReachTheInstallScriptUnchangedInTheirPlaces) {
    const std::string values[] = {
        "Office PDF",
        "it's",
        "say \"cheese\"",
        "$HOME and ${PATH}",
        "`reboot`",
        "$(reboot)",
        "back\\slash\\",
        "line\nbreak",
        "'; reboot; '",
        "\"; reboot; \"",
        "",
        "\xe5\x8a\x9e\xe5\x85\xac PDF",
    };
    // A home whose path needs quoting too.
    platform::Environment environment = env.environment();
    // Space, apostrophe and dollar sign now also appear in argument 5, the preferences path
    // derived from the home folder.
    environment.homeDirectory = (env.root() / "home of o'neil $USER").string();
    QVPrinterInstaller installer(environment, host);

    for (const auto& value : values) {
        SCOPED_TRACE(value);
        forget();
        // The identity never reaches the command line: argument 4 is the key it is read from.
        const std::string identity = value + "#id";
        // The "#id" suffix keeps the identity different from the printer name, even for the empty
        // value, so an identity passed by mistake fails the comparison below.
        ASSERT_TRUE(installer.runShellInstallPkg(identity, value, "lintora:/", kWritten));
        auto args = recorded(kInstallScriptName);
        ASSERT_TRUE(args.has_value());
        EXPECT_EQ(*args,
                  (std::vector<std::string>{
                      installer.scriptPath(kInstallScriptName),
                      installer.resourcesDirectoryArgument(),
                      value,
                      "lintora:/",
                      "UID",
                      environment.homeDirectory + "/Library/Preferences/com.selbo.Bexomer.plist",
                      "/",
                      "-allowUntrusted",
                      kWritten,
                  }));
        // The second script runs after a successful install and gets the flag alone: no printer
        // name is handed to it.
        EXPECT_EQ(recorded(kDefaultPrinterScriptName),
                  (std::vector<std::string>{installer.scriptPath(kDefaultPrinterScriptName),
                                            "-allowUntrusted"}));
    }

    // An empty identity changes nothing in the places either.
    forget();
    ASSERT_TRUE(installer.runShellInstallPkg("", "Office", "lintora:/", kWritten));
    auto args = recorded(kInstallScriptName);
    ASSERT_TRUE(args.has_value());
    // Nine is "$0" plus eight arguments. The assertion stops the test here, before the indexing
    // below could run past the end.
    ASSERT_EQ(args->size(), 9u);
    EXPECT_EQ((*args)[4], "UID");
    EXPECT_EQ((*args)[5], installer.userPreferencesPath());
}

TEST_F(ScriptRunnerTest, SlashedPathsNameTheBundlesFiles) {
    QVPrinterInstaller installer(env.environment(), host);
    ASSERT_TRUE(installer.runShellInstallPkg("1", "Office", "lintora:/", kWritten));
    auto args = recorded(kInstallScriptName);
    ASSERT_TRUE(args.has_value());
    // The path is absolute already, so the prefixes add to its own slash: a bundle at /b gives
    // "//b/Contents/Resources" for the argument and "///b/Contents/Resources/InstallPkg.sh" for
    // "$0". fs::equivalent then asks the file system whether both still name the real files.
    const std::string bundle = env.environment().bundle.bundlePath().string();
    ASSERT_EQ(bundle.front(), '/');
    EXPECT_EQ((*args)[1], "/" + bundle + "/Contents/Resources");
    EXPECT_EQ((*args)[0], "//" + bundle + "/Contents/Resources/InstallPkg.sh");
    EXPECT_TRUE(fs::equivalent((*args)[1], env.resourcesPath()));
    EXPECT_TRUE(fs::equivalent((*args)[0], env.resourcesPath() / kInstallScriptName));
}

TEST_F(ScriptRunnerTest, FailedInstallIsLoggedAndNothingElseRuns) {
    answer(kInstallScriptName, 1, "InstallPkg.sh: cannot create the print queue\n");
    QVPrinterInstaller installer(env.environment(), host);
    EXPECT_FALSE(installer.runShellInstallPkg("1", "Office", "lintora:/", kWritten));
    EXPECT_TRUE(recorded(kInstallScriptName).has_value());
    EXPECT_FALSE(recorded(kDefaultPrinterScriptName).has_value());
    // The complete log in order: the command before its run, then the outcome. The script's exit
    // status 1 is the error number, and the newline that ended its error text is gone from the
    // message.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "scriptCommand=" + installer.installPkgSource("Office", "lintora:/", kWritten),
                  R"({ScriptErrorNumber = "1"; ScriptErrorMessage = "InstallPkg.sh: cannot )"
                  R"(create the print queue";})"}));
}

// The default printer is a best effort after the install: the result stays true and both commands
// are logged, but the second script's failure leaves no error entry.
TEST_F(ScriptRunnerTest, FailedDefaultPrinterDoesNotFailTheInstall) {
    answer(kDefaultPrinterScriptName, 1, "no such queue\n");
    QVPrinterInstaller installer(env.environment(), host);
    EXPECT_TRUE(installer.runShellInstallPkg("1", "Office", "lintora:/", kWritten));
    EXPECT_TRUE(recorded(kDefaultPrinterScriptName).has_value());
    EXPECT_EQ(log.count("scriptCommand="), 2u);
    EXPECT_EQ(log.count("ScriptError"), 0u);
}

// The helper exits without starting its command, so no record file appears. The host turns its
// status 126 into error -128, logged twice: once for the install and once for the copy. The
// default printer script is not tried after the failed install.
TEST_F(ScriptRunnerTest, CancelledPromptFailsTheInstallBeforeAnyScriptRuns) {
    fs::path dismissing = env.root() / "dismissing-helper";
    test::writeExecutable(dismissing, "#!/bin/sh\nexit 126\n");
    platform::ShellScriptHost cancelling(test::hostOptions({}, dismissing.string()));
    QVPrinterInstaller installer(env.environment(), cancelling);

    EXPECT_FALSE(installer.runShellInstallPkg("1", "Office", "lintora:/", kWritten));
    EXPECT_FALSE(installer.runShellCopyPlist(kWritten));
    EXPECT_FALSE(recorded(kInstallScriptName).has_value());
    EXPECT_FALSE(recorded(kDefaultPrinterScriptName).has_value());
    EXPECT_FALSE(recorded(kCopyScriptName).has_value());
    EXPECT_EQ(log.count("{ScriptErrorNumber = \"-128\"; ScriptErrorMessage = \"User canceled"), 2u);
}

TEST_F(ScriptRunnerTest, CopyScriptGetsTheUserPathAndAnswers) {
    QVPrinterInstaller installer(env.environment(), host);
    EXPECT_TRUE(installer.runShellCopyPlist(kWritten));
    EXPECT_EQ(
        recorded(kCopyScriptName),
        (std::vector<std::string>{installer.scriptPath(kCopyScriptName),
                                  installer.userPreferencesPath(), "-allowUntrusted", kWritten}));
    // From here the same installer meets a refusing script; the count of one below shows that the
    // successful run before it logged no such text.
    answer(kCopyScriptName, 1, "CopyPlist.sh: refusing it\n");
    EXPECT_FALSE(installer.runShellCopyPlist(kWritten));
    EXPECT_EQ(log.count("CopyPlist.sh: refusing it"), 1u);
}

}  // namespace
}  // namespace bx::scripts
