// macOS: the AppleScript facility itself runs the source, through osascript, which asks for
// administrator rights when the source says so. As on Linux, only a do shell script source is
// run; osascript would run any other AppleScript too.
#include "platform/shell_script_host.h"

#include <regex>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"

namespace bx::platform {

ScriptOutcome ShellScriptHost::run(const std::string& source) {
    auto command = parseDoShellScriptSource(source);
    if (!command || command->commandLine.find('\0') != std::string::npos) {
        return {std::nullopt,
                ScriptError{kScriptSourceError,
                            "The script source is not a do shell script command that can be run."}};
    }
    ChildProcessResult run = runChildProcess({"/usr/bin/osascript", "-e", source});
    if (!run.started) return {std::nullopt, ScriptError{kCannotStartError, run.startError}};
    auto trimmed = [](std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    };
    if (run.exited && run.exitStatus == 0) return {trimmed(run.standardOutput), std::nullopt};
    // osascript reports "...: execution error: <message> (<number>)".
    std::string message = trimmed(run.standardError);
    int number = kCannotStartError;
    std::smatch match;
    if (std::regex_search(message, match,
                          std::regex(R"(execution error: (.*) \((-?\d{1,9})\)$)"))) {
        number = std::stoi(match[2].str());
        message = match[1].str();
    }
    return {std::nullopt, ScriptError{number, message}};
}

}  // namespace bx::platform
