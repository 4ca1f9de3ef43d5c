// macOS: the privileged command runs through osascript, which shows the system's administrator
// prompt, and the installed helper, which is what the prompt is for: the helper checks the run
// and starts the script from its own folder of root's (osascript.h). Without a sound helper
// nothing is asked for. Plain commands and a program that already runs as root take the shared
// path of shell_script_host.cpp, as on Linux.
#include <unistd.h>

#include <filesystem>
#include <variant>

#include "platform/osascript.h"
#include "platform/shell_script_host.h"
#include "platform/shell_script_host_detail.h"

namespace bx::platform {

// The Debian package's helper under the install prefix has no counterpart here: the Mac's helper
// is found in its own folder by each privileged run (runElevated).
std::string packagedScriptHelper(const std::filesystem::path&) {
    return {};
}

ScriptOutcome ShellScriptHost::runElevated(const std::string& commandLine) {
    // osascript names nobody; the program names its own user, who wrote the preferences file the
    // scripts take, and the helper holds that user to it. The helper makes the environment
    // itself, so the options' overrides do not reach the scripts.
    detail::MacHelperPlace place;
    place.folder = BEXOMER_MAC_HELPER_FOLDER;
    auto line = detail::macHelperCommandLine(commandLine, place, getuid());
    if (auto* failure = std::get_if<ScriptOutcome>(&line)) return *failure;

    // The command line reaches AppleScript as the run handler's argument, never inside its
    // source. It begins with the helper's quoted path, so osascript does not take it for an
    // option.
    ChildProcessResult run = runChildProcess(
        detail::osascriptArguments(std::get<std::string>(line), options_.administratorPrompt));
    return detail::osascriptOutcome(run);
}

}  // namespace bx::platform
