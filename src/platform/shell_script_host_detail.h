#pragma once

// What the shell-script host's shared file and its per-OS files (the privileged run) share.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/script_host.h"

namespace bx::platform::detail {

std::string withoutTrailingLineBreaks(std::string text);

// Sets each NAME=value, replacing an entry of that name.
void applyOverrides(std::vector<std::string>& environment,
                    const std::vector<std::pair<std::string, std::string>>& overrides);

// For a helper that runs a command line it is given (osascript) and may keep the caller's
// environment: "/usr/bin/env -i <fixed environment> PKEXEC_UID=<user> <overrides> <shell> -c
// <command line>", every word quoted for the shell, so the command line starts as pkexec would
// start it, with the program's user named as pkexec names its caller.
std::string commandLineInFixedEnvironment(
    const std::string& commandLine, const std::string& shell, uid_t invokingUser,
    const std::vector<std::pair<std::string, std::string>>& overrides);

ScriptOutcome failure(int number, std::string message);

// "<message> (<detail>)", or the message alone when there is no detail.
std::string withDetail(std::string message, const std::string& detail);

// The outcome of a command that was started: its output when it exited with 0, else its status
// (128 + the signal) with the error text, or a text that says how it ended.
ScriptOutcome outcomeOfCommand(ChildProcessResult& run, std::string errorText);

}  // namespace bx::platform::detail
