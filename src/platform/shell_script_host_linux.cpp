// Linux: administrator rights through polkit's pkexec (or the helper the options name), and the
// installed package's own privileged helper.
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "platform/do_shell_script.h"
#include "platform/shell_script_host.h"
#include "platform/shell_script_host_detail.h"

namespace bx::platform {

namespace {

// Written by the privileged shell before it runs the command line, so that the helper's own
// 126 and 127 can be told from the same statuses of the command.
constexpr std::string_view kStartedMarker = "bexomer-shell-script-host: started\n";

}  // namespace

std::string packagedScriptHelper(const std::filesystem::path& bundlePath) {
    std::error_code error;
    const auto prefix = std::filesystem::canonical(BEXOMER_INSTALL_PREFIX, error);
    if (error) return {};
    const auto bundle = std::filesystem::weakly_canonical(bundlePath, error);
    if (error || bundle.parent_path() != prefix) return {};
    const auto helper = prefix / "libexec" / "bexomer-run-script";
    if (!std::filesystem::is_regular_file(helper, error)) return {};
    return helper.string();
}

ScriptOutcome ShellScriptHost::runElevated(const std::string& commandLine) {
    std::vector<std::string> argv;
    if (!options_.packagedHelper.empty()) {
        auto words = splitQuotedCommandLine(commandLine);
        if (!words || words->size() < 2 || words->front() != "/bin/bash") {
            return detail::failure(kScriptSourceError,
                                   "The command line is not a script run that the administrator "
                                   "helper takes.");
        }
        argv = {options_.elevationHelper, options_.packagedHelper};
        argv.insert(argv.end(), words->begin() + 1, words->end());
    } else {
        // The helper starts a program with arguments, not a command line: a shell that marks the
        // start and then runs the command line in the fixed environment given after it, keeping
        // only the helper's word on who asked.
        std::string wrapper = fmt::format(
            "printf '%s' {} >&2; command=$1; shift; "
            "exec /usr/bin/env -i ${{PKEXEC_UID:+\"PKEXEC_UID=$PKEXEC_UID\"}} \"$@\" {} -c "
            "\"$command\"",
            quotedForShell(kStartedMarker), quotedForShell(options_.shell));
        argv = {options_.elevationHelper, options_.shell, "-c", wrapper, "sh", commandLine};
        std::vector<std::string> fixed = fixedPrivilegedEnvironment();
        detail::applyOverrides(fixed, options_.environmentOverrides);
        argv.insert(argv.end(), fixed.begin(), fixed.end());
    }

    // pkexec's authentication agent finds the user's session through the display and the
    // session bus named in the environment; the door gives a root program's child the fixed one.
    ChildProcessOptions child;
    child.inheritEnvironment = true;
    ChildProcessResult run = runChildProcess(argv, child);
    if (!run.started) {
        return detail::failure(
            kCannotStartError,
            fmt::format("The command could not be started: {}.", run.startError));
    }
    bool commandStarted = false;
    std::string errorText = run.standardError;
    if (auto at = errorText.find(kStartedMarker); at != std::string::npos) {
        commandStarted = true;
        errorText.erase(at, kStartedMarker.size());
    }
    errorText = detail::withoutTrailingLineBreaks(std::move(errorText));

    if (!commandStarted && !(run.exited && run.exitStatus == 0)) {
        if (run.exited && run.exitStatus == 126) {
            return detail::failure(
                kUserCanceledError,
                detail::withDetail("User canceled: the administrator authentication was "
                                   "dismissed.",
                                   errorText));
        }
        if (run.exited && run.exitStatus == 127) {
            return detail::failure(
                kNotAuthorizedError,
                detail::withDetail("Not authorized to run the command with administrator "
                                   "privileges.",
                                   errorText));
        }
        std::string why = run.exited ? fmt::format("status {}", run.exitStatus)
                                     : fmt::format("signal {}", run.signal);
        return detail::failure(
            kCannotStartError,
            detail::withDetail(fmt::format("The administrator helper {} failed with {}.",
                                           options_.elevationHelper, why),
                               errorText));
    }
    return detail::outcomeOfCommand(run, std::move(errorText));
}

}  // namespace bx::platform
