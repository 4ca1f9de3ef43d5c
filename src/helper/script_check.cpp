#include "helper/script_check.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace bx::helper {

namespace {

constexpr std::array<std::string_view, 2> kBundles = {"bexomer-installer.app",
                                                      "bexomer-settings.app"};
// The default-printer script runs as the user and is not ours to run.
constexpr std::array<std::string_view, 3> kScripts = {"InstallPkg.sh", "CopyPlist.sh",
                                                      "UninstallPkg.sh"};
constexpr std::string_view kSourcedFile = "bexomer-common.sh";
// Sourced by the common file on macOS only, but root's shell would read it wherever it ran.
constexpr std::string_view kMacSourcedFile = "bexomer-common-macos.sh";
// What the install script copies into CUPS's folders from its own.
constexpr std::array<std::string_view, 2> kInstalledFiles = {"lintora", "lintora.ppd"};
constexpr std::string_view kResources = "/Contents/Resources/";
constexpr std::string_view kPreferencesName = "/com.selbo.Bexomer.plist";
constexpr std::string_view kDeviceScheme = "lintora:";
constexpr int kUsage = 64;

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return {};
    return buffer;
}

// Empty when `path` and every folder above it belong to root and only root may write them.
std::string ownershipProblem(const std::string& path, bool mustBeFile) {
    std::string current = path;
    bool first = true;
    while (true) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0) {
            return current + ": " + std::strerror(errno);
        }
        if (first && mustBeFile && !S_ISREG(status.st_mode)) return current + " is not a file";
        if (!first && !S_ISDIR(status.st_mode)) return current + " is not a folder";
        if (status.st_uid != 0) return current + " is not owned by root";
        if (status.st_mode & (S_IWGRP | S_IWOTH)) {
            return current + " may be changed by users other than root";
        }
        if (current == "/") return {};
        const auto slash = current.rfind('/');
        current = slash == 0 ? "/" : current.substr(0, slash);
        first = false;
    }
}

}  // namespace

std::variant<AllowedScript, Refusal> checkScript(const std::string& prefix,
                                                 const std::string& requested) {
    if (requested.empty() || requested.front() != '/') {
        return Refusal{"the script must be given by its full path"};
    }
    const std::string root = resolved(prefix);
    if (root.empty()) return Refusal{"the install folder " + prefix + " cannot be found"};
    const std::string script = resolved(requested);
    if (script.empty()) return Refusal{requested + " cannot be found"};

    const std::string_view path(script);
    const std::string base = root == "/" ? root : root + "/";
    if (path.substr(0, base.size()) != base) {
        return Refusal{requested + " lies outside " + root};
    }
    const std::string_view inside = path.substr(base.size());
    bool known = false;
    std::string folder;
    for (auto bundle : kBundles) {
        for (auto name : kScripts) {
            std::string expected(bundle);
            expected += kResources;
            expected += name;
            if (inside == expected) {
                known = true;
                folder = base + std::string(bundle) + std::string(kResources);
            }
        }
    }
    if (!known) return Refusal{requested + " is not a script the helper runs"};

    if (auto problem = ownershipProblem(script, true); !problem.empty()) return Refusal{problem};
    if (auto problem = ownershipProblem(folder + std::string(kSourcedFile), true);
        !problem.empty()) {
        return Refusal{problem};
    }
    const std::string macFile = folder + std::string(kMacSourcedFile);
    struct stat status {};
    if (lstat(macFile.c_str(), &status) == 0 || errno != ENOENT) {
        if (auto problem = ownershipProblem(macFile, true); !problem.empty()) {
            return Refusal{problem};
        }
    }
    return AllowedScript{script};
}

namespace {

std::string_view nameOf(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

std::string_view folderOf(std::string_view path) {
    return path.substr(0, path.rfind('/'));
}

// The preferences path is written with the user's own rights; it must still name our file.
std::optional<Refusal> preferencesPathProblem(const std::string& path) {
    if (path.empty() || path.front() != '/' || !path.ends_with(kPreferencesName)) {
        return Refusal{"the preferences path '" + path + "' does not name " +
                       std::string(kPreferencesName.substr(1))};
    }
    return std::nullopt;
}

std::optional<Refusal> fixedWord(const std::vector<std::string>& arguments, std::size_t index,
                                 std::string_view expected) {
    if (arguments[index] == expected) return std::nullopt;
    // What stood there is not repeated: argument 4 once held the print user ID.
    return Refusal{
        "argument " + std::to_string(index + 1) + " must be '" + std::string(expected) + "'",
        kUsage};
}

// Only our backend's scheme, as one printable word: the queue prints through that backend and
// no other device.
bool isOurDeviceURI(std::string_view uri) {
    if (!uri.starts_with(kDeviceScheme)) return false;
    for (char c : uri) {
        if (c <= ' ' || c > '~' || c == '\\' || c == '\'' || c == '"') return false;
    }
    return true;
}

std::optional<Refusal> installArgumentsProblem(const std::string& script,
                                               std::vector<std::string>& arguments) {
    if (arguments.size() != 7) {
        return Refusal{"InstallPkg.sh takes 7 arguments, not " + std::to_string(arguments.size()),
                       kUsage};
    }
    if (auto refusal = fixedWord(arguments, 3, kPrintUserIDWord)) return refusal;
    if (auto refusal = fixedWord(arguments, 5, "/")) return refusal;
    if (auto refusal = fixedWord(arguments, 6, "-allowUntrusted")) return refusal;

    const std::string folder(folderOf(script));
    if (resolved(arguments[0]) != folder) {
        return Refusal{"the resources folder '" + arguments[0] + "' is not " + folder};
    }
    arguments[0] = folder;
    if (arguments[1].empty()) return Refusal{"the printer name is empty"};
    if (!isOurDeviceURI(arguments[2])) {
        return Refusal{"the device URI '" + arguments[2] + "' is not a " +
                       std::string(kDeviceScheme) + " one"};
    }
    if (auto refusal = preferencesPathProblem(arguments[4])) return refusal;
    for (auto name : kInstalledFiles) {
        if (auto problem = ownershipProblem(folder + "/" + std::string(name), true);
            !problem.empty()) {
            return Refusal{problem};
        }
    }
    return std::nullopt;
}

// The copy and the uninstall script: the user's preferences path and "-allowUntrusted".
std::optional<Refusal> preferencesArgumentsProblem(std::string_view name,
                                                   const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        return Refusal{
            std::string(name) + " takes 2 arguments, not " + std::to_string(arguments.size()),
            kUsage};
    }
    if (auto refusal = fixedWord(arguments, 1, "-allowUntrusted")) return refusal;
    return preferencesPathProblem(arguments[0]);
}

}  // namespace

std::variant<AllowedRun, Refusal> checkRun(const std::string& prefix,
                                           const std::vector<std::string>& words) {
    if (words.empty()) return Refusal{"usage: bexomer-run-script SCRIPT [ARGUMENT...]", kUsage};
    auto checked = checkScript(prefix, words.front());
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    AllowedRun run{std::get<AllowedScript>(checked).path,
                   std::vector<std::string>(words.begin() + 1, words.end())};
    const auto problem = nameOf(run.script) == "InstallPkg.sh"
                             ? installArgumentsProblem(run.script, run.arguments)
                             : preferencesArgumentsProblem(nameOf(run.script), run.arguments);
    if (problem) return *problem;
    return run;
}

}  // namespace bx::helper
