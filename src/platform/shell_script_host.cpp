/*
 * Turns the source of a do shell script command into a child process and its result into a
 * ScriptOutcome. The source is parsed and checked first; a privileged command then goes to the
 * elevation helper unless the program is already root and may run it directly. Other commands run
 * here through the configured shell, in an environment chosen by who is running. The detail
 * functions hold the steps that do not depend on how the command was started: merging overrides,
 * quoting, and mapping an exit to a result or an error.
 */
#include "platform/shell_script_host.h"

#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "platform/environment.h"
#include "platform/shell_script_host_detail.h"

// Read only when overrides must be merged into a copy of the program's own environment.
extern char** environ;

namespace bx::platform {

namespace detail {

// Strips the whole run of LF and CR at the end, not just one line break: "a\r\n\n" becomes "a".
std::string withoutTrailingLineBreaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void applyOverrides(std::vector<std::string>& environment,
                    const std::vector<std::pair<std::string, std::string>>& overrides) {
    for (const auto& [name, value] : overrides) {
        const std::string prefix = name + "=";
        // The prefix includes "=", so overriding HOME leaves HOMEPAGE=x alone. Every earlier entry
        // of the name goes, so of two overrides with one name the later wins.
        std::erase_if(environment,
                      [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
        environment.push_back(prefix + value);
    }
}

std::string commandLineInFixedEnvironment(
    const std::string& commandLine, const std::string& shell, uid_t invokingUser,
    const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> environment = platform::fixedPrivilegedEnvironment();
    environment.push_back(fmt::format("PKEXEC_UID={}", invokingUser));
    // Applied after PKEXEC_UID is added, so an override of that name replaces it.
    applyOverrides(environment, overrides);
    std::string line = "/usr/bin/env -i";
    for (const auto& entry : environment) line += " " + quotedForShell(entry);
    // The command line stays one quoted word: the outer shell removes this layer of quotes and the
    // inner shell parses the original text.
    return line + fmt::format(" {} -c {}", quotedForShell(shell), quotedForShell(commandLine));
}

ScriptOutcome failure(int number, std::string message) {
    return {std::nullopt, ScriptError{number, std::move(message)}};
}

std::string withDetail(std::string message, const std::string& detail) {
    if (!detail.empty()) message += fmt::format(" ({})", detail);
    return message;
}

// Moves the standard output out of `run` on success, and drops the error text then, even if the
// command wrote some. Signal 15 gives error number 143; a silent exit with 3 gives number 3 and a
// message naming that status.
ScriptOutcome outcomeOfCommand(ChildProcessResult& run, std::string errorText) {
    if (run.exited && run.exitStatus == 0) {
        return {withoutTrailingLineBreaks(std::move(run.standardOutput)), std::nullopt};
    }
    if (!run.exited) {
        return failure(128 + run.signal,
                       withDetail(fmt::format("The command was ended by signal {} ({}).",
                                              run.signal, strsignal(run.signal)),
                                  errorText));
    }
    if (errorText.empty()) {
        errorText = fmt::format("The command exited with status {}.", run.exitStatus);
    }
    return failure(run.exitStatus, std::move(errorText));
}

}  // namespace detail

ShellScriptHost::ShellScriptHost(ShellScriptHostOptions options) : options_(std::move(options)) {}

ScriptOutcome ShellScriptHost::run(const std::string& source) {
    auto command = parseDoShellScriptSource(source);
    if (!command) {
        return detail::failure(
            kScriptSourceError,
            "The script source is not a do shell script command that can be run.");
    }
    // Program arguments are C strings, so the shell would see only the part before the NUL and run
    // a shortened command.
    if (command->commandLine.find('\0') != std::string::npos) {
        return detail::failure(kScriptSourceError, "The command line holds a NUL character.");
    }

    if (command->withAdministratorPrivileges &&
        (geteuid() != 0 || options_.useElevationHelperEvenAsRoot)) {
        return runElevated(command->commandLine);
    }

    std::vector<std::string> argv = {options_.shell, "-c", command->commandLine};
    ChildProcessOptions child;
    // A root program's plain runs (the default-printer script) are root shells as well: whatever
    // started the program (su -m, doas keepenv) may have left a user's BASH_ENV or SHELLOPTS.
    if (command->withAdministratorPrivileges || runningAsRoot()) {
        child.environment = fixedPrivilegedEnvironment();
        if (auto invoking = sudoInvokingUser()) {
            child.environment->push_back(fmt::format("SUDO_UID={}", *invoking));
        }
    } else if (!options_.environmentOverrides.empty()) {
        // Engages the optional with an empty list, which must then receive the whole current
        // environment: the overrides add to it rather than stand in for it.
        child.environment.emplace();
        for (char** entry = environ; entry && *entry; ++entry) child.environment->push_back(*entry);
    } else {
        child.inheritEnvironment = true;
    }
    // Unset only on the inheriting path, which is reached with no overrides to apply.
    if (child.environment)
        detail::applyOverrides(*child.environment, options_.environmentOverrides);

    ChildProcessResult run = runChildProcess(argv, child);
    // Without a started process there is no exit status to interpret, so this must come before
    // outcomeOfCommand.
    if (!run.started) {
        return detail::failure(
            kCannotStartError,
            fmt::format("The command could not be started: {}.", run.startError));
    }
    std::string errorText = detail::withoutTrailingLineBreaks(run.standardError);
    return detail::outcomeOfCommand(run, std::move(errorText));
}

}  // namespace bx::platform
