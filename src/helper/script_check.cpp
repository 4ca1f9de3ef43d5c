#include "helper/script_check.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace bx::helper {

namespace {

constexpr std::array<std::string_view, 2> kBundles = {"bexomer-installer.app",
                                                      "bexomer-settings.app"};
// The default-printer script runs as the user and is not ours to run.
constexpr std::array<std::string_view, 3> kScripts = {"InstallPkg.sh", "CopyPlist.sh",
                                                      "UninstallPkg.sh"};
constexpr std::string_view kSourcedFile = "bexomer-common.sh";
constexpr std::string_view kResources = "/Contents/Resources/";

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
    return AllowedScript{script};
}

}  // namespace bx::helper
