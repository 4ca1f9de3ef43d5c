#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace bx::test {

// Runs a program with the arguments given (no shell), its output going to outputFile (or
// discarded). Answers its exit status, or nothing when it could not be run.
std::optional<int> runProgram(const std::vector<std::string>& arguments,
                              const std::filesystem::path& outputFile = {});

// This test process's environment (the private CUPS server, the sanitizers' options), for the
// tools a test starts: the door gives a root caller's children a fixed one unless named.
std::vector<std::string> processEnvironment();
// runChildProcess with processEnvironment().
platform::ChildProcessResult runInTestEnvironment(const std::vector<std::string>& argv);

// Where a program of that name is found on PATH, if anywhere.
std::optional<std::filesystem::path> findProgram(const std::string& name);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// True once something accepts connections on 127.0.0.1:port, trying for up to `seconds`.
bool waitForLoopbackPort(int port, double seconds);

}  // namespace bx::test
