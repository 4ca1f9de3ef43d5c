// macOS: the AppleScript facility itself runs the privileged command, through osascript, which
// shows the system's administrator prompt. Plain commands and a program that already runs as
// root take the shared path of shell_script_host.cpp, as on Linux.
#include <unistd.h>

#include <filesystem>

#include "platform/osascript.h"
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

    // The command line reaches AppleScript as the run handler's argument, never inside its
    // source. It begins with /usr/bin/env, so osascript does not take it for an option.
    ChildProcessResult run =
        runChildProcess(detail::osascriptArguments(line, options_.administratorPrompt));
    return detail::osascriptOutcome(run);
}

}  // namespace bx::platform
