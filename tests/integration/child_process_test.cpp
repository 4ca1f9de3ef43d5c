// The door every program is started through: what a child gets of its caller's environment.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "script_test_helpers.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

namespace fs = std::filesystem;

// A root program started with a user's BASH_ENV, ENV and SHELLOPTS (su -m, sudo -E) starts a
// shell: the file BASH_ENV names does not run, and none of the three reaches the shell. Without a
// named environment every caller's child gets the fixed one; asking for the caller's own changes
// nothing for root.
TEST(ChildProcessTest, AShellStartsWithoutTheCallersStartupFiles) {
    test::TestEnvironment env;
    const fs::path sourced = env.root() / "BASH_ENV was sourced";
    test::writeFile(env.root() / "bash_env", "touch " + quotedForShell(sourced.string()) + "\n");
    test::ScopedEnvironmentVariable bashEnv("BASH_ENV", (env.root() / "bash_env").string());
    test::ScopedEnvironmentVariable shEnv("ENV", (env.root() / "bash_env").string());
    test::ScopedEnvironmentVariable options("SHELLOPTS", "xtrace");
    const std::vector<std::string> shell = {
        "/bin/bash", "-c", "printf '%s|%s|%s' \"${BASH_ENV-none}\" \"${ENV-none}\" \"$PATH\""};

    struct Case {
        const char* name;
        ChildProcessOptions options;
        bool rootOnly;
    } cases[] = {{"no environment named", {}, false},
                 {"the caller's own asked for, as root", {std::nullopt, true, {}}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !runningAsRoot()) continue;
        auto run = runChildProcess(shell, c.options);
        ASSERT_TRUE(run.started) << run.startError;
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, "none|none|/usr/sbin:/usr/bin:/sbin:/bin");
        // SHELLOPTS=xtrace would have the shell trace its command on standard error.
        EXPECT_EQ(run.standardError, "");
        EXPECT_FALSE(fs::exists(sourced));
    }

    // A named environment is the child's, exactly.
    auto named = runChildProcess({"/usr/bin/env"}, std::vector<std::string>{"ONLY=this"});
    EXPECT_EQ(named.standardOutput, "ONLY=this\n");
}

}  // namespace
}  // namespace bx::platform
