#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/do_shell_script.h"
#include "platform/shell_script_host.h"
#include "script_test_helpers.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

namespace fs = std::filesystem;

std::string source(const std::string& commandLine, bool privileged = false) {
    return doShellScriptSource({commandLine, privileged});
}

class ShellScriptHostTest : public ::testing::Test {
  protected:
    // A stand-in for the administrator helper, forced into use even when the tests run as root.
    ShellScriptHost withHelper(const std::string& body) {
        fs::path helper = env.root() / ("helper-" + std::to_string(++helpers_));
        test::writeExecutable(helper, "#!/bin/sh\n" + body + "\n");
        return ShellScriptHost({"/bin/sh", helper.string(), true});
    }
    std::string touchMarker() const { return "touch " + quotedForShell(marker().string()); }
    fs::path marker() const { return env.root() / "command ran"; }

    test::TestEnvironment env;

  private:
    int helpers_ = 0;
};

TEST_F(ShellScriptHostTest, SuccessAnswersTheStandardOutput) {
    ShellScriptHost host;
    auto outcome = host.run(source("printf 'first\\nsecond\\n\\n'; echo noise >&2"));
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.result, "first\nsecond");
}

TEST_F(ShellScriptHostTest, FailureCarriesTheStatusAndTheStandardError) {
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
        ASSERT_TRUE(outcome.error.has_value()) << c.commandLine;
        EXPECT_EQ(outcome.error->number, c.number) << c.commandLine;
        EXPECT_NE(outcome.error->message.find(c.message), std::string::npos)
            << c.commandLine << ": " << outcome.error->message;
    }
}

TEST_F(ShellScriptHostTest, SourceThatDoesNotParseIsAFailure) {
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
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, CommandThatCannotStartIsAFailure) {
    const fs::path missing = env.root() / "no such shell";
    for (bool privileged : {false, true}) {
        ShellScriptHost host({missing.string(), missing.string(), true});
        auto outcome = host.run(source(touchMarker(), privileged));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->number, kCannotStartError);
        EXPECT_NE(outcome.error->message.find("no such shell"), std::string::npos)
            << outcome.error->message;
    }
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, AdministratorHelperAnswers) {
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
        fs::remove(marker());
        auto outcome = withHelper(c.helperBody).run(source(touchMarker(), true));
        EXPECT_EQ(outcome.succeeded(), c.succeeds);
        EXPECT_EQ(fs::exists(marker()), c.commandRuns);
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
    for (int status : {126, 127, 2}) {
        auto outcome =
            host.run(source("echo 'script says why' >&2; exit " + std::to_string(status), true));
        ASSERT_TRUE(outcome.error.has_value()) << status;
        EXPECT_EQ(outcome.error->number, status);
        EXPECT_EQ(outcome.error->message, "script says why");
    }
}

TEST_F(ShellScriptHostTest, HelperOnlyForAdministratorPrivileges) {
    auto host = withHelper("exit 126");
    EXPECT_TRUE(host.run(source(touchMarker())).succeeded());
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(ShellScriptHostTest, RootRunsPrivilegedCommandsDirectly) {
    if (geteuid() != 0) GTEST_SKIP() << "only root runs without the helper";
    fs::path helper = env.root() / "dismissing-helper";
    test::writeExecutable(helper, "#!/bin/sh\nexit 126\n");
    ShellScriptHost host({"/bin/sh", helper.string(), false});
    EXPECT_TRUE(host.run(source(touchMarker(), true)).succeeded());
    EXPECT_TRUE(fs::exists(marker()));
}

}  // namespace
}  // namespace bx::platform
