// What a root caller cannot pass on to the programs it starts (the door and the privileged
// helper): its resource limits, nice value and out-of-memory adjustment, its hang-up and its
// closed pipes.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

namespace fs = std::filesystem;

// The rows of a /proc/PID/limits text by their names.
std::map<std::string, std::string> limitRows(const std::string& text) {
    std::map<std::string, std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Max ", 0) != 0) continue;
        rows[line.substr(0, 26)] = line.substr(26);
    }
    return rows;
}

// What a caller might leave its children: few processes, a low priority and first in line for
// the out-of-memory killer. Called in a child of the test, which it changes for good.
void spoilThisProcess() {
    rlimit few{};
    getrlimit(RLIMIT_NPROC, &few);
    few.rlim_cur = 64;
    setrlimit(RLIMIT_NPROC, &few);
    setpriority(PRIO_PROCESS, 0, 10);
    const int fd = open("/proc/self/oom_score_adj", O_WRONLY);
    if (fd >= 0) {
        ssize_t ignored = write(fd, "1000", 4);
        (void)ignored;
        close(fd);
    }
}

// What a started shell reports of itself.
constexpr char kReport[] =
    "cat /proc/self/limits; echo \"nice $(/usr/bin/nice)\"; echo \"oom $(cat "
    "/proc/self/oom_score_adj)\"";

void expectTheSystemsStart(const std::string& report) {
    std::ifstream initial("/proc/1/limits");
    std::stringstream expected;
    expected << initial.rdbuf();
    auto want = limitRows(expected.str());
    auto got = limitRows(report);
    ASSERT_FALSE(want.empty());
    // No core file, whatever process 1 allows.
    const std::string core = "Max core file size        ";
    ASSERT_TRUE(got.count(core)) << report;
    EXPECT_EQ(got[core].substr(0, got[core].find(' ')), "0") << report;
    // Process 1's soft limits; its hard ones too where this process may raise them (a sandbox
    // without CAP_SYS_RESOURCE may not, and the caller's hard limits are left as they were).
    // The caller lowered only the soft process limit, which root may always raise back.
    const std::string processes = "Max processes             ";
    rlimit caller{};
    getrlimit(RLIMIT_NPROC, &caller);
    const std::string wanted = want[processes].substr(0, want[processes].find(' '));
    const std::string soft = got[processes].substr(0, got[processes].find(' '));
    if (wanted == "unlimited" || caller.rlim_max == RLIM_INFINITY) {
        EXPECT_EQ(soft, wanted) << report;
    } else {
        EXPECT_EQ(soft, std::to_string(
                            std::min<unsigned long long>(std::stoull(wanted), caller.rlim_max)))
            << report;
    }
    EXPECT_NE(report.find("nice 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("oom 0\n"), std::string::npos) << report;
}

TEST(RootChildTest, StartsWithTheSystemsLimitsNiceValueAndOomAdjustment) {
    if (!runningAsRoot()) GTEST_SKIP() << "only a root caller's children are reset";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        close(report[0]);
        spoilThisProcess();
        auto run = runChildProcess({"/bin/sh", "-c", kReport});
        const std::string text = run.standardOutput + run.standardError;
        ssize_t ignored = write(report[1], text.data(), text.size());
        (void)ignored;
        _exit(run.exited && run.exitStatus == 0 ? 0 : 1);
    }
    close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(report[0]);
    int status = 0;
    waitpid(caller, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    expectTheSystemsStart(text);
}

#if defined(BEXOMER_TEST_RUN_SCRIPT) && defined(BEXOMER_TEST_HELPER_PREFIX)

// The privileged helper, built with an install folder in the build tree, running a stand-in
// uninstall script of a bundle there.
class PrivilegedHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the helper runs only as root";
        resources = fs::path(BEXOMER_TEST_HELPER_PREFIX) / "bexomer-installer.app" / "Contents" /
                    "Resources";
        fs::create_directories(resources);
        for (fs::path folder = resources; folder != folder.parent_path();
             folder = folder.parent_path()) {
            struct stat info {};
            if (lstat(folder.c_str(), &info) != 0 || info.st_uid != 0 ||
                (info.st_mode & (S_IWGRP | S_IWOTH))) {
                GTEST_SKIP() << folder << " may be changed by others: the helper refuses it";
            }
        }
        test::writeFile(resources / "bexomer-common.sh", "");
        preferences = env.root() / "com.selbo.Bexomer.plist";
        finished = env.root() / "finished";
    }
    void TearDown() override {
        if (!resources.empty()) fs::remove_all(fs::path(BEXOMER_TEST_HELPER_PREFIX));
    }

    void writeScript(const std::string& body) {
        const auto script = resources / "UninstallPkg.sh";
        test::writeFile(script, "#!/bin/bash\n" + body);
        fs::permissions(script, fs::perms(0755));
    }

    // Starts the helper as pkexec would, its output into a pipe; `before` runs in its process
    // first.
    pid_t start(int& output, void (*before)() = nullptr) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return -1;
        const std::string script = (resources / "UninstallPkg.sh").string();
        const std::string path = preferences.string();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            if (before) before();
            execl(BEXOMER_TEST_RUN_SCRIPT, BEXOMER_TEST_RUN_SCRIPT, script.c_str(), path.c_str(),
                  "-allowUntrusted", static_cast<char*>(nullptr));
            _exit(99);
        }
        close(pipeEnds[1]);
        output = pipeEnds[0];
        return pid;
    }

    test::TestEnvironment env;
    fs::path resources;
    fs::path preferences;
    fs::path finished;
};

// The caller's terminal goes away mid-run: its pipe is closed and the helper gets the hang-up
// (and an interrupt and a terminate). The script writes on, runs to its end, and its status
// comes back.
TEST_F(PrivilegedHelperTest, AClosedTerminalDoesNotStopTheScript) {
    writeScript(
        "for i in $(seq 1 20); do echo \"out $i\"; echo \"err $i\" >&2; sleep 0.02; done\n"
        "touch " +
        quotedForShell(finished.string()) + "\nexit 7\n");
    int output = -1;
    const pid_t helper = start(output);
    ASSERT_GT(helper, 0);
    std::string seen;
    char buffer[256];
    while (seen.find("out 1\n") == std::string::npos) {
        const ssize_t n = read(output, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << seen;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(output);
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) kill(helper, signal);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(fs::exists(finished));
}

// The helper's caller lowered its limits, priority and standing with the out-of-memory killer:
// the script starts as the system starts its services.
TEST_F(PrivilegedHelperTest, TheScriptStartsWithTheSystemsLimits) {
    writeScript(std::string(kReport) + "\n");
    int output = -1;
    const pid_t helper = start(output, spoilThisProcess);
    ASSERT_GT(helper, 0);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(output);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    expectTheSystemsStart(text);
}

#endif

}  // namespace
}  // namespace bx::platform
