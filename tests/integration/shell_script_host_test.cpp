/*
 * Runs shell commands through ShellScriptHost and checks what comes back: a result holding
 * standard output, or an error with a number and a message. Most tests wrap a command line in
 * script source text, hand it to run() and inspect the outcome. A marker file under the test's own
 * root shows whether the command really ran, which the outcome alone cannot prove. Privileged runs
 * go through small shell scripts that play the elevation helper, so dismissal, refusal and success
 * can be staged without real rights. The later tests print the environment from inside the command
 * and compare it with what the caller had.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "platform/shell_script_host.h"
#include "platform/shell_script_host_detail.h"
#include "script_test_helpers.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

namespace fs = std::filesystem;

// Goes through doShellScriptSource so that the command line meets the same quoting and parsing as
// real script text. Tests of malformed source pass their own strings to run() instead.
std::string source(const std::string& commandLine, bool privileged = false) {
    return doShellScriptSource({commandLine, privileged});
}

// GoogleTest builds a new fixture object for each test, so the root directory and the helper
// counter are not carried from one test to the next. Within a single test the marker is shared,
// and a loop has to remove it itself if it matters who created it.
class ShellScriptHostTest : public ::testing::Test {
  protected:
    // A stand-in for the administrator helper, forced into use even when the tests run as root.
    ShellScriptHost withHelper(const std::string& body) {
        // The counter gives each helper its own file, helper-1, helper-2 and so on, so a test that
        // calls this in a loop does not overwrite a script an earlier host still points to.
        fs::path helper = env.root() / ("helper-" + std::to_string(++helpers_));
        test::writeExecutable(helper, "#!/bin/sh\n" + body + "\n");
        return ShellScriptHost(test::hostOptions({}, helper.string()));
    }
    // The quoting is needed because the marker's name contains a space: unquoted, touch would
    // create two other files and the marker would never appear.
    std::string touchMarker() const { return "touch " + quotedForShell(marker().string()); }
    fs::path marker() const { return env.root() / "command ran"; }

    test::TestEnvironment env;

  private:
    int helpers_ = 0;
};

TEST_F(ShellScriptHostTest, SuccessAnswersTheStandardOutput) {
    ShellScriptHost host;
    // The command prints "first", "second" and an empty line. All the newlines at the end are
    // dropped from the result, the one in the middle stays, and the text sent to standard error
    // does not show up in it.
    auto outcome = host.run(source("printf 'first\\nsecond\\n\\n'; echo noise >&2"));
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.result, "first\nsecond");
}

TEST_F(ShellScriptHostTest, FailureCarriesTheStatusAndTheStandardError) {
    // The message is matched as a substring. It comes from standard error when the command wrote
    // some; "exit 5" writes nothing and gets a sentence made from the status. In the third case
    // the shell kills itself through $$, so there is no exit status and the number is 128 plus the
    // signal, 143 for SIGTERM.
    struct Case {
        const char* commandLine;
        int number;
        const char* message;
    } cases[] = {
        {"echo 'InstallPkg.sh: driver broken' >&2; exit 3", 3, "InstallPkg.sh: driver broken"},
        {"exit 5", 5, "The command exited with status 5."},
        {"kill -TERM $$", 128 + 15, "The command was ended by signal 15"},
        {"/nonexistent/program", 127, "not found"},
    };
    ShellScriptHost host;
    for (const auto& c : cases) {
        auto outcome = host.run(source(c.commandLine));
        EXPECT_FALSE(outcome.succeeded()) << c.commandLine;
        // ASSERT, unlike EXPECT, leaves the test here, which keeps the lines below from
        // dereferencing an empty optional.
        ASSERT_TRUE(outcome.error.has_value()) << c.commandLine;
        EXPECT_EQ(outcome.error->number, c.number) << c.commandLine;
        EXPECT_NE(outcome.error->message.find(c.message), std::string::npos)
            << c.commandLine << ": " << outcome.error->message;
    }
}

TEST_F(ShellScriptHostTest, SourceThatDoesNotParseIsAFailure) {
    // The explicit length in the list below keeps the NUL and the text after it and drops just the
    // terminator. Built from the bare pointer, the string would stop after "true" with its quote
    // still open and be rejected for a different reason.
    const char withNul[] = "do shell script \"true\0; reboot\"";
    const std::string sources[] = {
        "",
        "do shell script",
        "do shell script \"" + touchMarker(),
        "do shell script \"true\" with admin",
        "tell application \"Finder\" to quit",
        std::string(withNul, sizeof withNul - 1),
    };
    ShellScriptHost host;
    for (const auto& s : sources) {
        auto outcome = host.run(s);
        EXPECT_FALSE(outcome.succeeded()) << s;
        ASSERT_TRUE(outcome.error.has_value()) << s;
        EXPECT_EQ(outcome.error->number, kScriptSourceError) << s;
        EXPECT_FALSE(outcome.error->message.empty());
    }
    // One of the sources holds the touch command inside a string that is never closed. A missing
    // marker shows that source with an error is not run in part.
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, CommandThatCannotStartIsAFailure) {
    const fs::path missing = env.root() / "no such shell";
    for (bool privileged : {false, true}) {
        // Shell and helper both name the missing path, so the plain and the privileged run each
        // meet a program that does not exist. The message has to name that path.
        ShellScriptHost host({missing.string(), missing.string(), true, {}, {}, {}});
        auto outcome = host.run(source(touchMarker(), privileged));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->number, kCannotStartError);
        EXPECT_NE(outcome.error->message.find("no such shell"), std::string::npos)
            << outcome.error->message;
    }
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, AdministratorHelperAnswers) {
    // The first three helpers never run their arguments, so the status is the helper's own answer:
    // 126 becomes a cancellation, 127 with this text a refusal, and another failure means the
    // command could not be started. The last one replaces itself with the command it was given.
    struct Case {
        const char* name;
        std::string helperBody;
        bool succeeds;
        bool commandRuns;
        int number;
        const char* message;
    } cases[] = {
        {"prompt dismissed", "exit 126", false, false, kUserCanceledError, "User canceled"},
        {"not authorised",
         "echo 'Error executing command as another user: Not authorized' >&2; exit 127", false,
         false, kNotAuthorizedError, "Not authorized"},
        {"helper breaks", "exit 1", false, false, kCannotStartError, "helper"},
        {"granted", "exec \"$@\"", true, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker is shared by all cases of this loop; without the removal a file left by one
        // case could answer for the next. Removing a file that is not there is no error.
        fs::remove(marker());
        auto outcome = withHelper(c.helperBody).run(source(touchMarker(), true));
        EXPECT_EQ(outcome.succeeded(), c.succeeds);
        EXPECT_EQ(fs::exists(marker()), c.commandRuns);
        // A successful outcome carries no error, so the checks below must not touch it.
        if (c.succeeds) continue;
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->number, c.number);
        EXPECT_NE(outcome.error->message.find(c.message), std::string::npos)
            << outcome.error->message;
    }
}

TEST_F(ShellScriptHostTest, CommandsOwnStatusesAreNotTakenForTheHelpers) {
    // Through a helper that grants the rights, 126 and 127 are the command's own answers.
    auto host = withHelper("exec \"$@\"");
    // Without the helper having started the command, 126 would read as a dismissal, as in the test
    // above. 2 is an ordinary status for comparison.
    for (int status : {126, 127, 2}) {
        auto outcome =
            host.run(source("echo 'script says why' >&2; exit " + std::to_string(status), true));
        ASSERT_TRUE(outcome.error.has_value()) << status;
        EXPECT_EQ(outcome.error->number, status);
        // Compared whole, not as a substring: nothing used to tell the command's status from the
        // helper's may remain in the message, nor the newline that echo adds.
        EXPECT_EQ(outcome.error->message, "script says why");
    }
}

TEST_F(ShellScriptHostTest, PackagedHelperGetsTheScriptAndItsArgumentsAsTheyWereQuoted) {
    // The elevation helper stand-in writes each argument it gets, NUL-terminated, and then acts
    // as the packaged helper would: marks the start and passes the status on.
    const fs::path seen = env.root() / "arguments";
    const fs::path elevation = env.root() / "elevation";
    // The shell's printf repeats its format for each argument. NUL is the one byte an argument
    // cannot contain, so empty arguments and those with line breaks can still be told apart. The
    // line on standard error marks the command as started; a helper that fails without it, like
    // "helper breaks" above, yields kCannotStartError instead of its status.
    test::writeExecutable(elevation, "#!/bin/sh\nprintf '%s\\0' \"$@\" > " +
                                         quotedForShell(seen.string()) +
                                         "\nprintf 'bexomer-shell-script-host: started\\n' >&2\n"
                                         "exit 3\n");
    ShellScriptHostOptions options = test::hostOptions({}, elevation.string());
    options.packagedHelper = "/usr/lib/bexomer/libexec/bexomer-run-script";
    ShellScriptHost host(options);

    // These break in different ways if quoting goes wrong: spaces split, quotes end early, $(id)
    // gets expanded, the empty argument vanishes and the line break ends the command.
    const std::vector<std::string> arguments = {"/usr/lib/bexomer/x.app/InstallPkg.sh",
                                                "Office 'HP' $(id)", "", "line\nbreak"};
    std::string line = "/bin/bash";
    for (const auto& argument : arguments) line += " " + quotedForShell(argument);
    auto outcome = host.run(source(line, true));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->number, 3);  // the command ran: its own status, not the helper's
    // The packaged helper takes the place of /bin/bash, which must not appear among the recorded
    // arguments.
    std::vector<std::string> expected = {options.packagedHelper};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    std::ifstream in(seen, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> got;
    // Each pass takes the text up to the next NUL. For the bytes a, NUL, NUL, b, NUL the ranges
    // are 0-1, 2-2 and 3-4, giving "a", "" and "b"; the search from 5 then finds nothing and ends
    // the loop.
    for (std::size_t start = 0, end; (end = written.find('\0', start)) != std::string::npos;
         start = end + 1) {
        got.push_back(written.substr(start, end - start));
    }
    EXPECT_EQ(got, expected);

    // A command line the helper cannot take is refused before anything starts.
    fs::remove(seen);
    for (const std::string& refused :
         {std::string("/bin/sh 'x'"), std::string("/bin/bash"), touchMarker() + "; id",
          std::string("/bin/bash 'x' $(id)")}) {
        auto refusal = host.run(source(refused, true));
        ASSERT_TRUE(refusal.error.has_value()) << refused;
        EXPECT_EQ(refusal.error->number, kScriptSourceError) << refused;
    }
    EXPECT_FALSE(fs::exists(seen));
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, HelperOnlyForAdministratorPrivileges) {
    // This helper answers every call with a dismissal, so the success below can only mean that it
    // was not asked.
    auto host = withHelper("exit 126");
    EXPECT_TRUE(host.run(source(touchMarker())).succeeded());
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, RootRunsPrivilegedCommandsDirectly) {
    if (geteuid() != 0) GTEST_SKIP() << "only root runs without the helper";
    fs::path helper = env.root() / "dismissing-helper";
    test::writeExecutable(helper, "#!/bin/sh\nexit 126\n");
    // The helper would dismiss the request, so success shows that root's command went straight to
    // the shell. The third option is false here, where the test with the missing programs sets it
    // to true.
    ShellScriptHost host({"/bin/sh", helper.string(), false, {}, {}, {}});
    EXPECT_TRUE(host.run(source(touchMarker(), true)).succeeded());
    EXPECT_TRUE(fs::exists(marker()));
}

// The variables a command saw, from the output of `env`.
std::map<std::string, std::string> variablesOf(const std::string& envOutput) {
    std::map<std::string, std::string> variables;
    std::istringstream in(envOutput);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first '=', so A=b=c gives A the value "b=c". Lines without one are
        // skipped, such as the rest of a value that contains a line break.
        auto at = line.find('=');
        if (at != std::string::npos) variables[line.substr(0, at)] = line.substr(at + 1);
    }
    return variables;
}

// Privileged commands, and every command of a program that runs as root (su -m and doas keepenv
// leave it a user's environment): the shell they start is root's.
TEST_F(ShellScriptHostTest, PrivilegedCommandsStartWithAFixedEnvironment) {
    // What the program itself may have been started with: bash sources BASH_ENV before anything,
    // the rest would move the scripts' folders, CUPS and the invoking user.
    const fs::path sourced = env.root() / "BASH_ENV was sourced";
    test::writeFile(env.root() / "bash_env", "touch " + quotedForShell(sourced.string()) + "\n");
    test::ScopedEnvironmentVariable bashEnv("BASH_ENV", (env.root() / "bash_env").string());
    test::ScopedEnvironmentVariable root("BEXOMER_ROOT", "/caller/root");
    // Works together with PS4 below: bash turns on the options named in SHELLOPTS when it starts,
    // and with xtrace it expands PS4 before the commands it traces, which could run the
    // substitution in it.
    test::ScopedEnvironmentVariable shellOptions("SHELLOPTS", "xtrace");
    test::ScopedEnvironmentVariable traceLine("PS4", "$(touch /caller/ps4)");
    test::ScopedEnvironmentVariable serverBin("CUPS_SERVERBIN", "/caller/serverbin");
    test::ScopedEnvironmentVariable server("CUPS_SERVER", "/caller/cups.sock");
    test::ScopedEnvironmentVariable invoker("PKEXEC_UID", "4242");
    test::ScopedEnvironmentVariable path("PATH", "/caller/bin:/usr/bin:/bin");

    // A stand-in for pkexec that, unlike pkexec, passes everything on; it says who called it.
    const fs::path passingHelper = env.root() / "passing-helper";
    // The caller has PKEXEC_UID set to 4242 and this helper sets 1000. Seeing 1000 in the command
    // means the helper's word was kept; 4242 would mean the caller's value leaked through.
    test::writeExecutable(passingHelper, "#!/bin/sh\nPKEXEC_UID=1000 exec \"$@\"\n");
    const test::EnvironmentOverrides overrides = {{"BEXOMER_ROOT", "/from/the/test"}};

    struct Case {
        const char* name;
        ShellScriptHostOptions options;
        bool needsRoot;
        bool privileged;
        const char* invoker;  // PKEXEC_UID as the command sees it; "" for none
    } cases[] = {
        {"run directly by root", test::hostOptions(overrides), true, true, ""},
        {"a plain run of a root program", test::hostOptions(overrides), true, false, ""},
        {"through the helper", test::hostOptions(overrides, passingHelper.string()), false, true,
         "1000"},
    };
    // Besides these, bash sets PWD, SHLVL and _ itself.
    const std::set<std::string> allowed = {"PATH",   "HOME",       "LOGNAME",     "USER",
                                           "SHELL",  "PWD",        "SHLVL",       "_",
                                           "OLDPWD", "PKEXEC_UID", "BEXOMER_ROOT"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes over the case and not the whole test, because the helper case works for any user
        // and should still run.
        if (c.needsRoot && geteuid() != 0) continue;
        ShellScriptHost host(c.options);
        // The inner bash is not interactive, so it would source BASH_ENV if the variable had
        // survived as far as the command. The full path to env keeps the lookup independent of
        // PATH.
        auto outcome = host.run(source("/bin/bash -c /usr/bin/env", c.privileged));
        // GoogleTest evaluates the streamed message only when the assertion fails, so the error is
        // not dereferenced on success.
        ASSERT_TRUE(outcome.succeeded()) << outcome.error->message;
        auto seen = variablesOf(*outcome.result);
        // Names only: the values of the program's own environment are none of the log's business.
        std::vector<std::string> unexpected;
        for (const auto& entry : seen) {
            if (!allowed.count(entry.first)) unexpected.push_back(entry.first);
        }
        EXPECT_EQ(unexpected, std::vector<std::string>{});
        EXPECT_EQ(seen["PATH"], "/usr/sbin:/usr/bin:/sbin:/bin");
        // Holds for the helper case under an ordinary user too: the name comes from the fixed
        // environment, not from the account that really runs the command.
        EXPECT_EQ(seen["USER"], "root");
        EXPECT_EQ(seen["BEXOMER_ROOT"], "/from/the/test");
        // operator[] yields an empty string for a name that is not in the map, which is how "" in
        // the table stands for an absent variable.
        EXPECT_EQ(seen["PKEXEC_UID"], c.invoker);
        EXPECT_FALSE(fs::exists(sourced));
    }
}

// The command line the macOS host hands osascript, run here by a shell that keeps the caller's
// environment (as osascript's privileged run may): the command starts as pkexec would start
// it, naming the program's user, and reaches its shell unchanged.
TEST_F(ShellScriptHostTest, CommandLineForAHelperThatKeepsTheEnvironment) {
    const fs::path sourced = env.root() / "BASH_ENV was sourced";
    test::writeFile(env.root() / "bash_env", "touch " + quotedForShell(sourced.string()) + "\n");
    std::vector<std::string> caller = {"BASH_ENV=" + (env.root() / "bash_env").string(),
                                       "BEXOMER_ROOT=/caller/root", "TMPDIR=/caller/tmp",
                                       "PKEXEC_UID=4242", "PATH=/caller/bin:/usr/bin:/bin"};
    // This text passes through an outer sh and then an inner bash. One expansion too many would
    // replace $HOME or `id`, and one layer of quoting too few would end the string at the
    // apostrophe or the semicolon.
    const std::string awkward = "it's \"$HOME\" `id` \\ ; done";
    const std::string commandLine = "printf '%s\\n' " + quotedForShell(awkward) + "; /usr/bin/env";
    const std::string line = detail::commandLineInFixedEnvironment(
        commandLine, "/bin/bash", 501, {{"BEXOMER_ROOT", "/from/the/test"}});

    auto run = runChildProcess({"/bin/sh", "-c", line}, caller);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // The text contains no line break, so the first newline of the output separates it from the
    // variables that env prints after it.
    EXPECT_EQ(run.standardOutput.substr(0, run.standardOutput.find('\n')), awkward);
    auto seen = variablesOf(run.standardOutput.substr(run.standardOutput.find('\n') + 1));
    // Besides these, bash sets PWD, SHLVL and _ itself.
    const std::set<std::string> allowed = {"PATH",   "HOME",       "LOGNAME",     "USER",
                                           "SHELL",  "PWD",        "SHLVL",       "_",
                                           "OLDPWD", "PKEXEC_UID", "BEXOMER_ROOT"};
    std::vector<std::string> unexpected;
    for (const auto& entry : seen) {
        if (!allowed.count(entry.first)) unexpected.push_back(entry.first);
    }
    EXPECT_EQ(unexpected, std::vector<std::string>{});
    EXPECT_EQ(seen["PATH"], "/usr/sbin:/usr/bin:/sbin:/bin");
    EXPECT_EQ(seen["USER"], "root");
    // 501 is the user id given to commandLineInFixedEnvironment; it has to win over the 4242 in
    // the caller's environment.
    EXPECT_EQ(seen["PKEXEC_UID"], "501");
    EXPECT_EQ(seen["BEXOMER_ROOT"], "/from/the/test");
    EXPECT_FALSE(fs::exists(sourced));
}

// An ordinary user's program runs its plain commands in its own environment; a root program in
// root's fixed one (above). The overrides apply to both.
TEST_F(ShellScriptHostTest, PlainCommandsKeepTheProgramsEnvironmentWithTheOverrides) {
    test::ScopedEnvironmentVariable mine("BEXOMER_TEST_VARIABLE", "the program's");
    test::ScopedEnvironmentVariable replaced("CUPS_SERVER", "/caller/cups.sock");
    ShellScriptHost host(test::hostOptions({{"CUPS_SERVER", "/test"}}));
    auto outcome = host.run(source("/usr/bin/env"));
    ASSERT_TRUE(outcome.succeeded());
    auto seen = variablesOf(*outcome.result);
    // The host decides by the program's own rights, so the expectation has to follow the effective
    // user the tests run as. The CUPS_SERVER check after the branch holds for both, as the
    // override replaces the caller's value either way.
    if (geteuid() == 0) {
        EXPECT_EQ(seen.count("BEXOMER_TEST_VARIABLE"), 0u);
        EXPECT_EQ(seen["PATH"], "/usr/sbin:/usr/bin:/sbin:/bin");
    } else {
        EXPECT_EQ(seen["BEXOMER_TEST_VARIABLE"], "the program's");
    }
    EXPECT_EQ(seen["CUPS_SERVER"], "/test");
}

TEST_F(ShellScriptHostTest, RootThroughSudoTellsTheScriptsWhoRanSudo) {
    if (geteuid() != 0 || getuid() != 0) GTEST_SKIP() << "only root runs without the helper";
    // Plain user ids are passed on. Digits followed by other text, a negative number, an empty
    // value and 99999999999, which is beyond the 4294967295 that fits in 32 bits, must not reach
    // the command.
    struct Case {
        const char* sudoUid;
        const char* seen;  // "" for none
    } cases[] = {
        {"1000", "1000"}, {"65534", "65534"}, {"1000; touch /tmp/x", ""},
        {"-1", ""},       {"", ""},           {"99999999999", ""},
    };
    ShellScriptHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sudoUid);
        test::ScopedEnvironmentVariable sudo("SUDO_UID", c.sudoUid);
        auto outcome = host.run(source("/usr/bin/env", true));
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(variablesOf(*outcome.result)["SUDO_UID"], c.seen);
    }
    // Through the helper the helper's word is all there is.
    test::ScopedEnvironmentVariable sudo("SUDO_UID", "1000");
    auto outcome = withHelper("exec \"$@\"").run(source("/usr/bin/env", true));
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(variablesOf(*outcome.result).count("SUDO_UID"), 0u);
}

}  // namespace
}  // namespace bx::platform
