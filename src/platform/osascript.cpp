/*
 * Prepares a privileged command line for osascript and reads back what came of it.
 * macHelperCommandLine first has soundMacHelper check the installed helper, then rewrites a bash
 * script run as a run of that helper. osascriptArguments wraps a command line in a fixed
 * AppleScript, and osascriptOutcome turns the finished process into a result or a numbered error.
 * No state is kept between calls.
 */
#include "platform/osascript.h"

#include <sys/stat.h>

#include <regex>
#include <string_view>

#include <fmt/format.h>

#include "platform/do_shell_script.h"
#include "platform/shell_script_host_detail.h"

namespace bx::platform::detail {

namespace {

// What the helper writes first on its standard error (helper/main.cpp).
constexpr std::string_view kHelperStartedLine = "bexomer-shell-script-host: started\n";

// The path with doubled slashes made single and no trailing one: the program writes its
// resources folder with two leading slashes and a script's path with three.
std::string withSingleSlashes(std::string_view path) {
    std::string single;
    for (char c : path) {
        if (c == '/' && !single.empty() && single.back() == '/') continue;
        single += c;
    }
    // A lone "/" keeps its slash; "///a//b/" becomes "/a/b".
    if (single.size() > 1 && single.back() == '/') single.pop_back();
    return single;
}

}  // namespace

std::vector<std::string> osascriptArguments(const std::string& commandLine,
                                            const std::string& prompt) {
    // Without a prompt there is no second argument, so the script must not mention item 2.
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

// Moves the output texts out of `run`, so a caller must not rely on them afterwards.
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
    // The greedy group runs to the last parenthesised number: "execution error: no (2) files (1)"
    // gives "no (2) files" and 1. Nine digits at most keep std::stoi within int.
    if (!std::regex_search(message, match,
                           std::regex(R"(execution error: ([\s\S]*) \((-?\d{1,9})\)$)"))) {
        return failure(kCannotStartError, withDetail("osascript failed.", message));
    }
    std::string said = match[1].str();
    if (said.starts_with(kHelperStartedLine)) said.erase(0, kHelperStartedLine.size());
    return failure(std::stoi(match[2].str()), std::move(said));
}

// Walks from the helper up to and including the root, checking every step, because whoever can
// write to a folder can replace what lies in it. The first failed check gives an empty path.
std::string soundMacHelper(const MacHelperPlace& place) {
    const std::string root = withSingleSlashes(place.root);
    // A root of "/" is dropped so that the joined path doesn't begin with two slashes.
    const std::string helper = (root == "/" ? std::string() : root) +
                               withSingleSlashes(place.folder) + "/" + kMacHelperName;
    std::string current = helper;
    while (true) {
        struct stat info {};
        // lstat doesn't follow links, so a link at any step fails the type check below.
        if (lstat(current.c_str(), &info) != 0) return {};
        const bool isHelper = current == helper;
        if (isHelper ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return {};
        if (info.st_uid != place.owner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {};
        // Tested only after the checks above, so the root itself has passed them too.
        if (current == root || current == "/") return helper;
        const auto slash = current.rfind('/');
        if (slash == std::string::npos) return {};
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
}

std::variant<std::string, ScriptOutcome> macHelperCommandLine(const std::string& commandLine,
                                                              const MacHelperPlace& place,
                                                              uid_t user) {
    const std::string helper = soundMacHelper(place);
    if (helper.empty()) {
        return failure(kHelperMissingError,
                       fmt::format("The administrator helper is not installed in {} owned by root "
                                   "and writable by no one else; nothing was asked for.",
                                   place.folder));
    }
    const auto words = splitQuotedCommandLine(commandLine);
    // The size is tested before at(1), which would throw for a lone "/bin/bash".
    if (!words || words->size() < 2 || words->front() != "/bin/bash" ||
        words->at(1).find('/') == std::string::npos) {
        return failure(kScriptSourceError,
                       "The command line is not a script run that the administrator helper "
                       "takes.");
    }
    // Brought to the same form as the arguments below, so that differing slashes don't hide a
    // match.
    const std::string script = withSingleSlashes(words->at(1));
    const std::string scriptFolder = script.substr(0, script.rfind('/'));
    const std::string helperFolder = helper.substr(0, helper.rfind('/'));
    std::string line = fmt::format("{} --user {} {}", quotedForShell(helper), user,
                                   quotedForShell(script.substr(script.rfind('/') + 1)));
    for (std::size_t i = 2; i < words->size(); ++i) {
        const std::string& word = words->at(i);
        // Only a whole word counts: for script "///A/R/x.sh", the argument "//A/R/" becomes the
        // helper's folder, while "/A/R/data" stays as it is.
        const bool namesScriptFolder =
            !word.empty() && word.front() == '/' && withSingleSlashes(word) == scriptFolder;
        line += " " + quotedForShell(namesScriptFolder ? helperFolder : word);
    }
    return line;
}

}  // namespace bx::platform::detail
