// macOS: the AppleScript facility itself runs the privileged command, through osascript, which
// shows the system's administrator prompt. Plain commands and a program that already runs as
// root take the shared path of shell_script_host.cpp, as on Linux.
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <fmt/format.h>

#include "platform/do_shell_script.h"
#include "platform/shell_script_host.h"
#include "platform/shell_script_host_detail.h"

namespace bx::platform {

// The Debian package's helper has no macOS counterpart: osascript runs the command line itself.
std::string packagedScriptHelper(const std::filesystem::path&) {
    return {};
}

ScriptOutcome ShellScriptHost::runElevated(const std::string& commandLine) {
    // Whether osascript's privileged run keeps the caller's environment is not promised, so the
    // command line itself starts from the same fixed environment as on Linux. osascript names
    // nobody; the program names its own user, who wrote the preferences file the scripts take.
    const std::string line = detail::commandLineInFixedEnvironment(
        commandLine, options_.shell, getuid(), options_.environmentOverrides);

    ChildProcessResult run =
        runChildProcess({"/usr/bin/osascript", "-e", doShellScriptSource({line, true})});
    if (!run.started) {
        return detail::failure(
            kCannotStartError,
            fmt::format("The command could not be started: {}.", run.startError));
    }
    if (run.exited && run.exitStatus == 0) {
        return {detail::withoutTrailingLineBreaks(std::move(run.standardOutput)), std::nullopt};
    }
    // osascript reports "...: execution error: <message> (<number>)": the command's standard
    // error and exit status, or -128 for a dismissed prompt.
    std::string message = detail::withoutTrailingLineBreaks(std::move(run.standardError));
    std::smatch match;
    if (std::regex_search(message, match,
                          std::regex(R"(execution error: ([\s\S]*) \((-?\d{1,9})\)$)"))) {
        return detail::failure(std::stoi(match[2].str()), match[1].str());
    }
    return detail::failure(kCannotStartError, detail::withDetail("osascript failed.", message));
}

}  // namespace bx::platform
