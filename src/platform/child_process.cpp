#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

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

void drain(std::array<Fd*, 2> ends, std::array<std::string*, 2> into) {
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
            std::string& out = *into[i];
            if (out.size() < kOutputLimit) {
                out.append(buffer,
                           std::min(static_cast<std::size_t>(n), kOutputLimit - out.size()));
            }
        }
    }
}

}  // namespace

ChildProcessResult runChildProcess(const std::vector<std::string>& argv,
                                   const std::optional<std::vector<std::string>>& environment) {
    ChildProcessResult result;
    if (argv.empty() || argv.front().empty()) {
        result.startError = "no program to start";
        return result;
    }
    Fd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        result.startError = fmt::format("cannot create a pipe: {}", std::strerror(errno));
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);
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

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> variables;
    if (environment) {
        variables.reserve(environment->size() + 1);
        for (const auto& entry : *environment)
            variables.push_back(const_cast<char*>(entry.c_str()));
        variables.push_back(nullptr);
    }

    pid_t pid = 0;
    int spawnError = posix_spawn(&pid, args[0], &actions, &attributes, args.data(),
                                 environment ? variables.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        result.startError =
            fmt::format("cannot start {}: {}", argv.front(), std::strerror(spawnError));
        return result;
    }
    result.started = true;

    drain({&outRead, &errRead}, {&result.standardOutput, &result.standardError});

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.exited = true;
            result.exitStatus = -1;
            result.standardError +=
                fmt::format("cannot wait for the command: {}", std::strerror(errno));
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
