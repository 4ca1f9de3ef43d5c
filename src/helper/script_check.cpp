/*
 * Decides whether a request to run a privileged script is allowed, and returns either the exact
 * script and arguments to run or a refusal with its reason. The pkexec and macOS entries differ in
 * how they learn who asked and how the script is named, but share the ownership and argument
 * checks. Each goes from the caller to the script and its sourced files and then to the arguments,
 * and the first failure ends the check. Separately, the last functions define and apply the
 * resource limits that replace inherited ones.
 */
#include "helper/script_check.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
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

// Follows every link and removes "." and ".." by realpath. An empty result means the path could
// not be resolved, so callers must test for it before comparing.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return {};
    return buffer;
}

// Empty when `path` and every folder above it, up to the tree's root, belong to the tree's owner
// (root) and only it may write them. Every step is looked at with lstat: a link on the way is
// neither a file nor a folder.
std::string ownershipProblem(const std::string& path, bool mustBeFile,
                             const TrustedTree& tree = {}) {
    // The walk below builds folder names without a closing slash, so "/tmp/tree/" is cut to
    // "/tmp/tree" to be recognised as the top. A root of "/" stays as it is.
    const std::string top = tree.root.size() > 1 && tree.root.back() == '/'
                                ? tree.root.substr(0, tree.root.size() - 1)
                                : tree.root;
    std::string current = path;
    bool first = true;
    // Walks upwards one name at a time: "/opt/a/b.sh" is followed by "/opt/a", "/opt" and "/".
    // Whoever may write a folder can swap what lies in it, so checking the file alone would not be
    // enough.
    while (true) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0) {
            return current + ": " + std::strerror(errno);
        }
        if (first && mustBeFile && !S_ISREG(status.st_mode)) return current + " is not a file";
        if (!first && !S_ISDIR(status.st_mode)) return current + " is not a folder";
        if (status.st_uid != tree.owner) return current + " is not owned by root";
        if (status.st_mode & (S_IWGRP | S_IWOTH)) {
            return current + " may be changed by users other than root";
        }
        // The test stands after the checks, so the top folder is itself examined before the walk
        // ends. Stopping at "/" also ends the walk for a path outside the tree.
        if (current == top || current == "/") return {};
        const auto slash = current.rfind('/');
        if (slash == std::string::npos) return current + " is not a full path";
        current = slash == 0 ? "/" : current.substr(0, slash);
        first = false;
    }
}

}  // namespace

// Resolves both the install folder and the request before comparing them, so a link or ".." cannot
// make an outside file look like an inside one. The result carries the resolved path, and that is
// the one to run.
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
    // The closing slash keeps a sibling out: with root "/opt/app", the path "/opt/app2/x" does not
    // begin with "/opt/app/".
    const std::string base = root == "/" ? root : root + "/";
    if (path.substr(0, base.size()) != base) {
        return Refusal{requested + " lies outside " + root};
    }
    const std::string_view inside = path.substr(base.size());
    bool known = false;
    std::string folder;
    for (auto bundle : kBundles) {
        // Two bundles and three scripts give six accepted paths. The whole remainder is compared,
        // so a script of the right name in a deeper or different folder does not match.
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
    // The script reads this file into its own shell, so it needs the same ownership as the script
    // itself.
    if (auto problem = ownershipProblem(folder + std::string(kSourcedFile), true);
        !problem.empty()) {
        return Refusal{problem};
    }
    const std::string macFile = folder + std::string(kMacSourcedFile);
    struct stat status {};
    // The macOS file may be absent here, which only ENOENT shows. After another lstat error it
    // still goes to ownershipProblem, so a file that cannot be examined is not taken for a missing
    // one.
    if (lstat(macFile.c_str(), &status) == 0 || errno != ENOENT) {
        if (auto problem = ownershipProblem(macFile, true); !problem.empty()) {
            return Refusal{problem};
        }
    }
    return AllowedScript{script};
}

namespace {

std::string_view nameOf(std::string_view path) {
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so a bare name comes back
    // whole.
    return path.substr(path.rfind('/') + 1);
}

std::string_view folderOf(std::string_view path) {
    // "/a/b.plist" gives "/a", while a file directly under "/" gives an empty folder, which
    // writtenFileProblem refuses.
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

// Indexes without a bounds test, so callers check the number of arguments first. The message
// counts from 1: index 3 is reported as argument 4.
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
        // Space and control characters fall below the range. Bytes above 0x7f are refused as well,
        // being negative where char is signed and above '~' where it is not.
        if (c <= ' ' || c > '~' || c == '\\' || c == '\'' || c == '"') return false;
    }
    return true;
}

// The file the program wrote for this run. Whatever is wrong, the refusal says the same: the
// helper looks as root, and must not tell the caller what lies in folders the caller cannot see.
std::optional<Refusal> writtenFileProblem(const std::string& path, uid_t caller) {
    // Built once and returned from each failing test, so a missing file, a wrong owner and a wrong
    // mode cannot be told apart.
    const Refusal refusal{"the written preferences '" + path +
                          "' are not a file of the caller's in a private folder of the caller's"};
    if (path.empty() || path.front() != '/' || !path.ends_with(kPreferencesName)) return refusal;
    // No "." or ".." and no doubled slash: the folder checked is the folder the file is in.
    if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos) {
        return refusal;
    }
    const std::string folder(folderOf(path));
    struct stat folderInfo {};
    struct stat fileInfo {};
    // lstat does not follow a link in the last name, so a link standing in for the folder or the
    // file fails the type tests below.
    if (folder.empty() || lstat(folder.c_str(), &folderInfo) != 0 ||
        lstat(path.c_str(), &fileInfo) != 0) {
        return refusal;
    }
    // The mode must be exactly 0700. The mask 07777 keeps the set-ID and sticky bits in the
    // comparison, so 01700 is refused just as 0755 is.
    if (!S_ISDIR(folderInfo.st_mode) || folderInfo.st_uid != caller ||
        (folderInfo.st_mode & 07777) != 0700 || !S_ISREG(fileInfo.st_mode) ||
        fileInfo.st_uid != caller) {
        return refusal;
    }
    return std::nullopt;
}

// Checks the count first, since everything after it reads arguments by index. The list is
// changeable because the first argument is rewritten to the folder that was checked.
std::optional<Refusal> installArgumentsProblem(const std::string& script,
                                               std::vector<std::string>& arguments, uid_t caller,
                                               const TrustedTree& tree = {}) {
    if (arguments.size() != 8) {
        return Refusal{"InstallPkg.sh takes 8 arguments, not " + std::to_string(arguments.size()),
                       kUsage};
    }
    if (auto refusal = fixedWord(arguments, 3, kPrintUserIDWord)) return refusal;
    if (auto refusal = fixedWord(arguments, 5, "/")) return refusal;
    if (auto refusal = fixedWord(arguments, 6, "-allowUntrusted")) return refusal;

    const std::string folder(folderOf(script));
    // The script's folder must already be in resolved form, because only the caller's argument is
    // resolved here before the two are compared.
    if (resolved(arguments[0]) != folder) {
        return Refusal{"the resources folder '" + arguments[0] + "' is not " + folder};
    }
    // The script receives this spelling, not the caller's, so a link in the caller's path cannot
    // be pointed elsewhere between the check and the run.
    arguments[0] = folder;
    if (arguments[1].empty()) return Refusal{"the printer name is empty"};
    if (!isOurDeviceURI(arguments[2])) {
        return Refusal{"the device URI '" + arguments[2] + "' is not a " +
                       std::string(kDeviceScheme) + " one"};
    }
    if (auto refusal = preferencesPathProblem(arguments[4])) return refusal;
    // The install script copies these as root, so they must meet the same ownership rule as the
    // scripts.
    for (auto name : kInstalledFiles) {
        if (auto problem = ownershipProblem(folder + "/" + std::string(name), true, tree);
            !problem.empty()) {
            return Refusal{problem};
        }
    }
    return writtenFileProblem(arguments[7], caller);
}

// The copy and the uninstall script: the user's preferences path, "-allowUntrusted" and, for the
// copy, the written file.
std::optional<Refusal> preferencesArgumentsProblem(std::string_view name,
                                                   const std::vector<std::string>& arguments,
                                                   uid_t caller) {
    // Callers have already limited the name to the known scripts and handled InstallPkg.sh apart,
    // so a name other than CopyPlist.sh means the uninstall script.
    const bool copy = name == "CopyPlist.sh";
    const std::size_t count = copy ? 3 : 2;
    if (arguments.size() != count) {
        return Refusal{std::string(name) + " takes " + std::to_string(count) + " arguments, not " +
                           std::to_string(arguments.size()),
                       kUsage};
    }
    if (auto refusal = fixedWord(arguments, 1, "-allowUntrusted")) return refusal;
    if (auto refusal = preferencesPathProblem(arguments[0])) return refusal;
    if (copy) return writtenFileProblem(arguments[2], caller);
    return std::nullopt;
}

}  // namespace

// The first word is the script and the rest are its arguments. The script is settled first,
// because its resolved name selects the argument rules and its folder is what the install's first
// argument is compared with.
std::variant<AllowedRun, Refusal> checkRun(const std::string& prefix,
                                           const std::vector<std::string>& words, uid_t caller) {
    if (words.empty()) return Refusal{"usage: bexomer-run-script SCRIPT [ARGUMENT...]", kUsage};
    auto checked = checkScript(prefix, words.front());
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    AllowedRun run{std::get<AllowedScript>(checked).path,
                   std::vector<std::string>(words.begin() + 1, words.end())};
    const auto problem =
        nameOf(run.script) == "InstallPkg.sh"
            ? installArgumentsProblem(run.script, run.arguments, caller)
            : preferencesArgumentsProblem(nameOf(run.script), run.arguments, caller);
    if (problem) return *problem;
    return run;
}

// Without a value the caller is this process's real user. The highest uid_t serves as the error
// result, so that number is refused as input too. "1000" gives 1000, while "1000x" leaves a
// character unread and "-5" does not parse as unsigned; both give the error result.
uid_t pkexecCaller(const char* text) {
    if (!text || !*text) return getuid();
    const std::string_view digits(text);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        value >= static_cast<uid_t>(-1)) {
        return static_cast<uid_t>(-1);
    }
    return static_cast<uid_t>(value);
}

std::variant<Invocation, Refusal> checkPkexecInvocation(const std::string& prefix,
                                                        const std::vector<std::string>& words,
                                                        const char* pkexecUid) {
    const uid_t caller = pkexecCaller(pkexecUid);
    if (caller == static_cast<uid_t>(-1)) return Refusal{"PKEXEC_UID is not a user id"};
    auto checked = checkRun(prefix, words, caller);
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    // The text stays empty when pkexec gave none, and main then adds no PKEXEC_UID to the script's
    // environment.
    return Invocation{std::move(std::get<AllowedRun>(checked)),
                      pkexecUid && *pkexecUid ? std::string(pkexecUid) : std::string()};
}

namespace {

constexpr std::string_view kUserOption = "--user";

// A user the password database knows, other than root, and that user's home.
std::optional<std::string> homeOfCaller(const std::string& text, uid_t& caller) {
    // Ten digits are enough for the largest 32-bit number, 4294967295.
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Zero is root, which may not be named as the caller. The highest uid_t is left out because
    // elsewhere it marks an error.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value >= static_cast<uid_t>(-1)) {
        return std::nullopt;
    }
    caller = static_cast<uid_t>(value);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown user is not an error to getpwuid_r: it returns 0 and leaves found null, so both
    // are tested. The entry's strings lie in the local buffer, so the home is copied out before
    // returning.
    if (getpwuid_r(caller, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    std::string home = found->pw_dir;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace

// Takes the script by bare name and builds its path from the given folder, so nothing the caller
// writes becomes part of a path to a script. The caller comes from the --user word, and the
// preferences path must then agree with that user's home.
std::variant<Invocation, Refusal> checkMacInvocation(const TrustedTree& tree,
                                                     const std::string& folder,
                                                     const std::vector<std::string>& words) {
    if (words.size() < 3 || words[0] != kUserOption) {
        return Refusal{"usage: bexomer-run-script --user UID SCRIPT [ARGUMENT...]", kUsage};
    }
    uid_t caller = 0;
    const auto home = homeOfCaller(words[1], caller);
    if (!home) return Refusal{"'" + words[1] + "' is not a user other than root"};

    const std::string& name = words[2];
    // The name must equal a listed one in full, so a name containing a slash or ".." fails here,
    // before any path is built.
    if (std::find(kScripts.begin(), kScripts.end(), name) == kScripts.end()) {
        return Refusal{name + " is not a script the helper runs"};
    }
    // A root of "/" becomes empty, since the folder brings its own leading slash; otherwise the
    // path would start with two.
    const std::string base = tree.root == "/" ? std::string() : tree.root;
    const std::string place = base + folder;
    const std::string script = place + "/" + name;
    // Both sourced files are required here, whereas checkScript lets the macOS one be absent.
    for (const std::string& file : {script, place + "/" + std::string(kSourcedFile),
                                    place + "/" + std::string(kMacSourcedFile)}) {
        if (auto problem = ownershipProblem(file, true, tree); !problem.empty()) {
            return Refusal{problem};
        }
    }

    AllowedRun run{script, std::vector<std::string>(words.begin() + 3, words.end())};
    const auto problem = name == "InstallPkg.sh"
                             ? installArgumentsProblem(script, run.arguments, caller, tree)
                             : preferencesArgumentsProblem(name, run.arguments, caller);
    if (problem) return *problem;
    // Argument 5 of the install, 1 of the others: only the caller's own preferences.
    const std::string& preferences = run.arguments[name == "InstallPkg.sh" ? 4 : 0];
    // The earlier check looked only at how the path ends, which another user's preferences would
    // pass too. For the home "/Users/x" the one accepted path is
    // "/Users/x/Library/Preferences/com.selbo.Bexomer.plist".
    if (preferences != *home + "/Library/Preferences" + std::string(kPreferencesName)) {
        return Refusal{"the preferences path '" + preferences +
                       "' is not the preferences of user " + words[1]};
    }
    // The user ID is written out again from the parsed number, so "0501" is passed on as "501".
    return Invocation{std::move(run), std::to_string(caller)};
}

// Each entry gives the resource, its soft and hard limits, and whether failing to set it must stop
// the run. A soft limit may not exceed its hard one, or setrlimit fails.
std::vector<ResourceLimit> defaultResourceLimits() {
    constexpr unsigned long long kNone = RLIM_INFINITY;
    return {
        // A file size limit would cut the backend, a state file or a copy short.
        {RLIMIT_FSIZE, kNone, kNone, true},
        // A root process's memory may hold the proxy password: it never leaves a core file.
        {RLIMIT_CORE, 0, 0, true},
        {RLIMIT_CPU, kNone, kNone, false},
        {RLIMIT_DATA, kNone, kNone, false},
        {RLIMIT_AS, kNone, kNone, false},
        // The common defaults: 8 MiB of stack, 1024 open files.
        {RLIMIT_STACK, 8ull << 20, kNone, false},
        {RLIMIT_NOFILE, 1024, 4096, false},
    };
}

// Changes the limits of the calling process, which its children inherit. Raising a hard limit
// needs root. Entries before a failing required one stay changed.
std::optional<Refusal> resetResourceLimits() {
    for (const auto& limit : defaultResourceLimits()) {
        struct rlimit value {};
        value.rlim_cur = static_cast<rlim_t>(limit.soft);
        value.rlim_max = static_cast<rlim_t>(limit.hard);
        if (limit.resource == RLIMIT_NOFILE) {
            // Never fewer than the caller had: only a smaller limit is the caller's doing.
            struct rlimit current {};
            if (getrlimit(RLIMIT_NOFILE, &current) == 0) {
                // Each limit takes the larger value: a caller's soft limit of 256 becomes 1024,
                // while 65536 is kept. Soft cannot pass hard, as that holds for both pairs being
                // combined.
                if (current.rlim_cur > value.rlim_cur) value.rlim_cur = current.rlim_cur;
                if (current.rlim_max > value.rlim_max) value.rlim_max = current.rlim_max;
            }
        }
        // A failure on an entry not marked required is passed over, and that limit stays as it was
        // inherited.
        if (setrlimit(limit.resource, &value) != 0 && limit.required) {
            return Refusal{std::string("cannot reset a resource limit: ") + std::strerror(errno)};
        }
    }
    return std::nullopt;
}

}  // namespace bx::helper
