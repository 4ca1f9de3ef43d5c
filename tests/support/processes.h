#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bx::test {

// Runs a program with the arguments given (no shell), its output going to outputFile (or
// discarded). Answers its exit status, or nothing when it could not be run.
std::optional<int> runProgram(const std::vector<std::string>& arguments,
                              const std::filesystem::path& outputFile = {});

// Where a program of that name is found on PATH, if anywhere.
std::optional<std::filesystem::path> findProgram(const std::string& name);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// True once something accepts connections on 127.0.0.1:port, trying for up to `seconds`.
bool waitForLoopbackPort(int port, double seconds);

}  // namespace bx::test
