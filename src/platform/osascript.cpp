#include "platform/osascript.h"

#include <regex>

#include <fmt/format.h>

#include "platform/shell_script_host_detail.h"

namespace bx::platform::detail {

std::vector<std::string> osascriptArguments(const std::string& commandLine,
                                            const std::string& prompt) {
    if (prompt.empty()) {
        return {"/usr/bin/osascript",
                "-e",
                "on run argv",
                "-e",
                "do shell script (item 1 of argv) with administrator privileges",
                "-e",
                "end run",
                commandLine};
    }
    return {"/usr/bin/osascript",
            "-e",
            "on run argv",
            "-e",
            "do shell script (item 1 of argv) with prompt (item 2 of argv) with administrator "
            "privileges",
            "-e",
            "end run",
            commandLine,
            prompt};
}

ScriptOutcome osascriptOutcome(ChildProcessResult& run) {
    if (!run.started) {
        return failure(kCannotStartError,
                       fmt::format("The command could not be started: {}.", run.startError));
    }
    if (run.exited && run.exitStatus == 0) {
        return {withoutTrailingLineBreaks(std::move(run.standardOutput)), std::nullopt};
    }
    // The command's standard error and exit status, or -128 for a dismissed prompt.
    std::string message = withoutTrailingLineBreaks(std::move(run.standardError));
    std::smatch match;
    if (!std::regex_search(message, match,
                           std::regex(R"(execution error: ([\s\S]*) \((-?\d{1,9})\)$)"))) {
        return failure(kCannotStartError, withDetail("osascript failed.", message));
    }
    return failure(std::stoi(match[2].str()), match[1].str());
}

}  // namespace bx::platform::detail
