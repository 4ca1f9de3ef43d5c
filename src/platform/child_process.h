#pragma once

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
    std::string standardOutput;
    std::string standardError;
};

// Starts a program (argv[0] is its path; no search along PATH) with the process's environment,
// or exactly the given "NAME=value" entries, standard input from /dev/null, in a session of its
// own so that nothing it runs can prompt on a terminal, and waits for it, collecting both output
// streams.
ChildProcessResult runChildProcess(
    const std::vector<std::string>& argv,
    const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace bx::platform
