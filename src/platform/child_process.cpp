// The one door (child_process.h). The privileged helper compiles this file too, so it uses the C
// and C++ libraries only.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/close_on_exec_pipe.h"

extern char** environ;

namespace bx::platform {

namespace {

// Enough for any message a script gives; the rest is read and dropped.
constexpr std::size_t kOutputLimit = 1 << 20;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (!detail::makeCloseOnExecPipe(fds)) return false;
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
    return true;
}

void drain(std::array<Fd*, 2> ends, std::array<std::string*, 2> into,
           const ChildProcessOptions& options) {
    char buffer[4096];
    for (;;) {
        pollfd fds[2];
        nfds_t count = 0;
        std::size_t which[2];
        for (std::size_t i = 0; i < 2; ++i) {
            if (ends[i]->fd < 0) continue;
            fds[count] = {ends[i]->fd, POLLIN, 0};
            which[count++] = i;
        }
        if (count == 0) return;
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) continue;
            std::size_t i = which[k];
            ssize_t n = read(ends[i]->fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ends[i]->reset();
                continue;
            }
            if (options.onOutput) {
                options.onOutput(static_cast<int>(i) + 1, buffer, static_cast<std::size_t>(n));
                continue;
            }
            std::string& out = *into[i];
            if (out.size() < kOutputLimit) {
                out.append(buffer,
                           std::min(static_cast<std::size_t>(n), kOutputLimit - out.size()));
            }
        }
    }
}

std::string errorText(int number) {
    return std::strerror(number);
}

// Everything a root child needs, prepared before fork: after it only calls that are safe in a
// forked child of a threaded process are made.
struct RootStart {
    char** argv;
    char** envp;
    int devNull;
    int out;
    int err;
    int report;  // the exec failure's errno goes here; close-on-exec, so exec closes it
    int descriptorLimit;
    // Each limit as the system has it, and what to fall back on when this process may not raise
    // a hard limit (no CAP_SYS_RESOURCE in a container): the system's soft limit within the hard
    // limit it has now.
    struct Limit {
        int resource;
        rlimit wanted;
        rlimit fallback;
        bool required;
    };
    std::vector<Limit> limits;
};

// Puts `fd` at `target` open across exec.
bool placeDescriptor(int fd, int target) noexcept {
    if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

[[noreturn]] void failInChild(int report, int number) noexcept {
    ssize_t ignored = write(report, &number, sizeof number);
    (void)ignored;
    _exit(127);
}

[[noreturn]] void startInChild(const RootStart& start) noexcept {
    // Whatever this process ignores or handles, the program starts with the defaults and nothing
    // blocked (the parent blocked everything around fork, so no handler of its runs here).
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);  // fails only for signals the C library keeps
    }
    if (setsid() < 0) failInChild(start.report, errno);
    // The report pipe sits above 2 (the standard descriptors are open in every program started
    // through this door's callers), and is kept until exec closes it.
    if (!placeDescriptor(start.devNull, STDIN_FILENO) ||
        !placeDescriptor(start.out, STDOUT_FILENO) || !placeDescriptor(start.err, STDERR_FILENO)) {
        failInChild(start.report, errno);
    }
    int report = start.report;
    if (report <= STDERR_FILENO) failInChild(report, EBADF);
    if (report != STDERR_FILENO + 1) {
        if (dup2(report, STDERR_FILENO + 1) < 0) failInChild(report, errno);
        report = STDERR_FILENO + 1;
        fcntl(report, F_SETFD, FD_CLOEXEC);
    }
    detail::closeDescriptorsFrom(report + 1, start.descriptorLimit);

    for (const auto& limit : start.limits) {
        if (setrlimit(limit.resource, &limit.wanted) == 0) continue;
        if (setrlimit(limit.resource, &limit.fallback) != 0 && limit.required) {
            failInChild(report, -errno);  // negative: a limit, not the start, failed
        }
    }
    // Raising the priority back needs root, which this child has; a failure leaves the nice
    // value as it was, which changes nothing about what the program does.
    setpriority(PRIO_PROCESS, 0, 0);
    detail::resetOutOfMemoryAdjustment();

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(start.argv[0], start.argv, start.envp);
    failInChild(report, errno);
}

std::vector<RootStart::Limit> rootLimits() {
    std::vector<RootStart::Limit> limits;
    for (const auto& limit : detail::systemResourceLimits()) {
        RootStart::Limit entry{};
        entry.resource = limit.resource;
        entry.wanted.rlim_cur = limit.soft;
        entry.wanted.rlim_max = limit.hard;
        // A root process's memory may hold the proxy password: its children leave no core file.
        if (limit.resource == RLIMIT_CORE) entry.wanted.rlim_cur = 0;
        rlimit now{};
        if (getrlimit(limit.resource, &now) != 0) continue;
        entry.fallback.rlim_max = now.rlim_max;
        entry.fallback.rlim_cur = std::min(entry.wanted.rlim_cur, now.rlim_max);
        // A file size limit would cut the backend, a state file or a copy short.
        entry.required = limit.resource == RLIMIT_FSIZE || limit.resource == RLIMIT_CORE;
        if (entry.required) entry.fallback = entry.wanted;
        limits.push_back(entry);
    }
    return limits;
}

// fork and execve with the root child's settings. 0, or the errno of what failed (negated when a
// resource limit the child must have could not be set).
int startAsRoot(pid_t& pid, char** argv, char** envp, int out, int err) {
    RootStart start{};
    start.argv = argv;
    start.envp = envp;
    start.out = out;
    start.err = err;
    start.limits = rootLimits();
    const long openMax = sysconf(_SC_OPEN_MAX);
    start.descriptorLimit =
        openMax > 0 && openMax < (1 << 20) ? static_cast<int>(openMax) : 1 << 16;

    Fd devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.fd < 0) return errno;
    start.devNull = devNull.fd;
    Fd reportRead, reportWrite;
    if (!makePipe(reportRead, reportWrite)) return errno;
    start.report = reportWrite.fd;

    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pid = fork();
    if (pid == 0) startInChild(start);
    const int forkError = pid < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (forkError != 0) return forkError;

    reportWrite.reset();
    int number = 0;
    ssize_t got;
    while ((got = read(reportRead.fd, &number, sizeof number)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof number)) return 0;  // closed by exec: started
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return number != 0 ? number : EIO;
}

int spawn(pid_t& pid, char** argv, char** envp, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    // The child starts with default signal handling and nothing blocked, whatever this program
    // ignores or blocks (a GUI toolkit ignores SIGPIPE, for one).
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes,
        static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID |
                           detail::spawnFlagsClosingOtherDescriptors()));
    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

}  // namespace

bool runningAsRoot() {
    return geteuid() == 0 || getuid() == 0;
}

std::vector<std::string> fixedPrivilegedEnvironment() {
    std::string home = "/root";
    std::string name = "root";
    passwd entry{};
    passwd* root = nullptr;
    char buffer[4096];
    if (getpwuid_r(0, &entry, buffer, sizeof buffer, &root) == 0 && root) {
        if (root->pw_dir && *root->pw_dir) home = root->pw_dir;
        if (root->pw_name && *root->pw_name) name = root->pw_name;
    }
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + home, "LOGNAME=" + name, "USER=" + name,
            "SHELL=/bin/sh"};
}

ChildProcessResult runChildProcess(const std::vector<std::string>& argv,
                                   std::vector<std::string> environment) {
    ChildProcessOptions options;
    options.environment = std::move(environment);
    return runChildProcess(argv, options);
}

ChildProcessResult runChildProcess(const std::vector<std::string>& argv,
                                   const ChildProcessOptions& options) {
    ChildProcessResult result;
    if (argv.empty() || argv.front().empty()) {
        result.startError = "no program to start";
        return result;
    }
    const bool root = runningAsRoot();
    Fd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        result.startError = "cannot create a pipe: " + errorText(errno);
        return result;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> fixed;
    const std::vector<std::string>* entries = nullptr;
    if (options.environment) {
        entries = &*options.environment;
    } else if (!options.inheritEnvironment || root) {
        fixed = fixedPrivilegedEnvironment();
        entries = &fixed;
    }
    std::vector<char*> variables;
    if (entries) {
        variables.reserve(entries->size() + 1);
        for (const auto& entry : *entries) variables.push_back(const_cast<char*>(entry.c_str()));
        variables.push_back(nullptr);
    }
    char** envp = entries ? variables.data() : environ;

    pid_t pid = 0;
    const int startError = root ? startAsRoot(pid, args.data(), envp, outWrite.fd, errWrite.fd)
                                : spawn(pid, args.data(), envp, outWrite.fd, errWrite.fd);
    outWrite.reset();
    errWrite.reset();
    if (startError < 0) {
        result.startError =
            "cannot reset a resource limit for " + argv.front() + ": " + errorText(-startError);
        return result;
    }
    if (startError != 0) {
        result.startError = "cannot start " + argv.front() + ": " + errorText(startError);
        return result;
    }
    result.started = true;

    drain({&outRead, &errRead}, {&result.standardOutput, &result.standardError}, options);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.exited = true;
            result.exitStatus = -1;
            result.standardError += "cannot wait for the command: " + errorText(errno);
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace bx::platform
