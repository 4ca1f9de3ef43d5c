#pragma once

// The one door through which src/ starts a program (scripts/check-process-starts.py keeps every
// other file from doing so). Its defaults are the safe ones for a process that may be root:
//
// - The environment is fixed (fixedPrivilegedEnvironment below) unless the caller names one. A
//   caller names exactly the entries the child gets (`environment`), or asks for this process's
//   own (`inheritEnvironment`), which only a process that is not root gets: when the real or the
//   effective user is root, whoever started the process chose that environment (su -m, sudo -E)
//   and a BASH_ENV, ENV or SHELLOPTS in it would run the user's code as root, so the option is
//   ignored and the child gets the fixed environment.
// - Standard input is /dev/null, standard output and error are pipes read by this process, every
//   other descriptor is closed, the child leads a session of its own (no terminal to prompt on,
//   out of reach of the caller's Ctrl-C and hang-up) and starts with default signal handling and
//   nothing blocked.
// - When this process is root, the child also starts as the system starts its services,
//   whatever limits the caller left it: the resource limits of process 1 (on macOS launchd's
//   defaults) with no core file (a root process's memory may hold a password), nice 0 and, on
//   Linux, oom_score_adj 0. These are set between fork and exec, which posix_spawn cannot do.

#include <sys/resource.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bx::platform {

struct ChildProcessResult {
    bool started = false;
    std::string startError;  // why it could not be started
    bool exited = false;     // ended by exit(); otherwise by a signal
    int exitStatus = 0;
    int signal = 0;
    std::string standardOutput;  // empty when the output went to onOutput
    std::string standardError;
};

struct ChildProcessOptions {
    // Exactly these "NAME=value" entries. None: the fixed environment, or this process's own
    // with inheritEnvironment.
    std::optional<std::vector<std::string>> environment;
    // This process's environment, for a child that needs the user's session (pkexec's
    // authentication agent needs the display and the session bus). Ignored when this process is
    // root: the child then gets the fixed environment.
    bool inheritEnvironment = false;
    // Each piece of output as it arrives (stream 1: standard output, 2: standard error) instead
    // of collecting it in the result.
    std::function<void(int stream, const char* data, std::size_t size)> onOutput;
};

// Starts a program (argv[0] is its path; no search along PATH) as described above and waits for
// it, collecting both output streams.
ChildProcessResult runChildProcess(const std::vector<std::string>& argv,
                                   const ChildProcessOptions& options = {});
// The same with exactly the given "NAME=value" entries as its environment.
ChildProcessResult runChildProcess(const std::vector<std::string>& argv,
                                   std::vector<std::string> environment);

// What a privileged command starts with, as pkexec would give it: PATH, HOME, LOGNAME, USER and
// SHELL of root.
std::vector<std::string> fixedPrivilegedEnvironment();

// The real or the effective user is root.
bool runningAsRoot();

namespace detail {

// A limit a root child starts with.
struct ResourceLimit {
    int resource;
    rlim_t soft;
    rlim_t hard;
};

// The limits the system starts its services with (child_process_linux.cpp: process 1's;
// child_process_mac.cpp: launchd's defaults).
std::vector<ResourceLimit> systemResourceLimits();

// Between fork and exec, so only what is safe in a forked child of a threaded process: puts the
// out-of-memory killer's adjustment back to 0 (Linux), nothing on macOS.
void resetOutOfMemoryAdjustment() noexcept;

// Between fork and exec: closes every descriptor from `lowest` up (below `limit`, where the
// system has no call that closes them all).
void closeDescriptorsFrom(int lowest, int limit) noexcept;

}  // namespace detail

}  // namespace bx::platform
