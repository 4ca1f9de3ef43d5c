#include "platform/shell_script_host.h"

#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "platform/environment.h"

extern char** environ;

namespace bx::platform {

ShellScriptHost::ShellScriptHost(ShellScriptHostOptions options) : options_(std::move(options)) {}

std::string packagedScriptHelper(const std::filesystem::path& bundlePath) {
#if defined(__APPLE__)
    (void)bundlePath;
    return {};
#else
    std::error_code error;
    const auto prefix = std::filesystem::canonical(BEXOMER_INSTALL_PREFIX, error);
    if (error) return {};
    const auto bundle = std::filesystem::weakly_canonical(bundlePath, error);
    if (error || bundle.parent_path() != prefix) return {};
    const auto helper = prefix / "libexec" / "bexomer-run-script";
    if (!std::filesystem::is_regular_file(helper, error)) return {};
    return helper.string();
#endif
}

#if !defined(__APPLE__)  // macOS: shell_script_host_mac.mm

namespace {

// Written by the privileged shell before it runs the command line, so that the helper's own
// 126 and 127 can be told from the same statuses of the command.
constexpr std::string_view kStartedMarker = "bexomer-shell-script-host: started\n";

std::string withoutTrailingLineBreaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

using Overrides = std::vector<std::pair<std::string, std::string>>;

// What a privileged command starts with, as pkexec would give it.
std::vector<std::string> fixedPrivilegedEnvironment() {
    std::string home = "/root";
    std::string name = "root";
    passwd entry{};
    passwd* root = nullptr;
    char buffer[4096];
    if (getpwuid_r(0, &entry, buffer, sizeof buffer, &root) == 0 && root) {
        if (root->pw_dir && *root->pw_dir) home = root->pw_dir;
        if (root->pw_name && *root->pw_name) name = root->pw_name;
    }
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + home, "LOGNAME=" + name, "USER=" + name,
            "SHELL=/bin/sh"};
}

void applyOverrides(std::vector<std::string>& environment, const Overrides& overrides) {
    for (const auto& [name, value] : overrides) {
        const std::string prefix = name + "=";
        std::erase_if(environment,
                      [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
        environment.push_back(prefix + value);
    }
}

ScriptOutcome failure(int number, std::string message) {
    return {std::nullopt, ScriptError{number, std::move(message)}};
}

std::string withDetail(std::string message, const std::string& detail) {
    if (!detail.empty()) message += fmt::format(" ({})", detail);
    return message;
}

}  // namespace

ScriptOutcome ShellScriptHost::run(const std::string& source) {
    auto command = parseDoShellScriptSource(source);
    if (!command) {
        return failure(kScriptSourceError,
                       "The script source is not a do shell script command that can be run.");
    }
    if (command->commandLine.find('\0') != std::string::npos) {
        return failure(kScriptSourceError, "The command line holds a NUL character.");
    }

    const bool elevate = command->withAdministratorPrivileges &&
                         (geteuid() != 0 || options_.useElevationHelperEvenAsRoot);
    std::vector<std::string> argv;
    std::optional<std::vector<std::string>> environment;
    if (elevate && !options_.packagedHelper.empty()) {
        auto words = splitQuotedCommandLine(command->commandLine);
        if (!words || words->size() < 2 || words->front() != "/bin/bash") {
            return failure(kScriptSourceError,
                           "The command line is not a script run that the administrator helper "
                           "takes.");
        }
        argv = {options_.elevationHelper, options_.packagedHelper};
        argv.insert(argv.end(), words->begin() + 1, words->end());
    } else if (elevate) {
        // The helper starts a program with arguments, not a command line: a shell that marks the
        // start and then runs the command line in the fixed environment given after it, keeping
        // only the helper's word on who asked.
        std::string wrapper = fmt::format(
            "printf '%s' {} >&2; command=$1; shift; "
            "exec /usr/bin/env -i ${{PKEXEC_UID:+\"PKEXEC_UID=$PKEXEC_UID\"}} \"$@\" {} -c "
            "\"$command\"",
            quotedForShell(kStartedMarker), quotedForShell(options_.shell));
        argv = {options_.elevationHelper, options_.shell, "-c", wrapper, "sh",
                command->commandLine};
        std::vector<std::string> fixed = fixedPrivilegedEnvironment();
        applyOverrides(fixed, options_.environmentOverrides);
        argv.insert(argv.end(), fixed.begin(), fixed.end());
    } else {
        argv = {options_.shell, "-c", command->commandLine};
        if (command->withAdministratorPrivileges) {
            environment = fixedPrivilegedEnvironment();
            if (auto invoking = sudoInvokingUser()) {
                environment->push_back(fmt::format("SUDO_UID={}", *invoking));
            }
        } else if (!options_.environmentOverrides.empty()) {
            environment.emplace();
            for (char** entry = environ; entry && *entry; ++entry) environment->push_back(*entry);
        }
        if (environment) applyOverrides(*environment, options_.environmentOverrides);
    }

    ChildProcessResult run = runChildProcess(argv, environment);
    if (!run.started) {
        return failure(kCannotStartError,
                       fmt::format("The command could not be started: {}.", run.startError));
    }
    bool commandStarted = !elevate;
    std::string errorText = run.standardError;
    if (elevate) {
        if (auto at = errorText.find(kStartedMarker); at != std::string::npos) {
            commandStarted = true;
            errorText.erase(at, kStartedMarker.size());
        }
    }
    errorText = withoutTrailingLineBreaks(std::move(errorText));

    if (run.exited && run.exitStatus == 0) {
        return {withoutTrailingLineBreaks(std::move(run.standardOutput)), std::nullopt};
    }
    if (!commandStarted) {
        if (run.exited && run.exitStatus == 126) {
            return failure(kUserCanceledError,
                           withDetail("User canceled: the administrator authentication was "
                                      "dismissed.",
                                      errorText));
        }
        if (run.exited && run.exitStatus == 127) {
            return failure(kNotAuthorizedError,
                           withDetail("Not authorized to run the command with administrator "
                                      "privileges.",
                                      errorText));
        }
        std::string why = run.exited ? fmt::format("status {}", run.exitStatus)
                                     : fmt::format("signal {}", run.signal);
        return failure(kCannotStartError,
                       withDetail(fmt::format("The administrator helper {} failed with {}.",
                                              options_.elevationHelper, why),
                                  errorText));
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

#endif

}  // namespace bx::platform
