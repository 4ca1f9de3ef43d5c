#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace bx::helper {

// A script the privileged helper agreed to run: its resolved path.
struct AllowedScript {
    std::string path;
};

// Why it refused, as one line for standard error, and the status the helper exits with: 64 for
// a call of the wrong shape (words missing, extra or not the fixed ones), 77 for anything else.
struct Refusal {
    std::string why;
    int status = 77;
};

// A whole run the helper agreed to: the resolved script and the arguments to start it with.
// The resources folder is given as its resolved path; every other argument as it came.
struct AllowedRun {
    std::string script;
    std::vector<std::string> arguments;
};

// The word the program passes where the install script once took the print user ID: the script
// reads the ID from the preferences file it stages, under this key, so that the ID never stands
// on a command line, where every local user reads it.
inline constexpr const char* kPrintUserIDWord = "UID";

// Where the ownership rule holds: every folder from a file up to `root`, which stands for "/", and
// the file itself must belong to `owner` (root) and be writable by no one else. The helper uses
// the real root; the tests point it at a tree of their own, made by their own user.
struct TrustedTree {
    std::string root = "/";
    uid_t owner = 0;
};

// Decides whether the helper may run `requested` as root. Only the install, copy and uninstall
// scripts in the Resources folder of one of our installed bundles under `prefix` qualify: the
// path is resolved first (a link that leads out of the prefix is refused), and the script, the
// common file it sources and every folder from the root down to them must be owned by root and
// writable by no one else, so that no other user can change what root is about to run.
std::variant<AllowedScript, Refusal> checkScript(const std::string& prefix,
                                                 const std::string& requested);

// Decides the whole run for the user `caller` (pkexec's PKEXEC_UID): the script as checkScript
// does, then every argument. The install script takes exactly: its own resources folder (the
// same folder, however written), a printer name, a device URI of the "lintora:" scheme,
// kPrintUserIDWord, an absolute path that names the preferences file, "/", "-allowUntrusted" and
// the file the program wrote; the backend and the printer description it installs from that
// folder pass the same ownership test as the script. The copy script takes the preferences path,
// "-allowUntrusted" and the written file; the uninstall script the preferences path and
// "-allowUntrusted". The written file must be a plain file of the caller's, not a link, named as
// the preferences file, in a folder of the caller's that only the caller may enter (mode 0700):
// a file the caller made for this run, which no one else can have put there or changed.
std::variant<AllowedRun, Refusal> checkRun(const std::string& prefix,
                                           const std::vector<std::string>& words, uid_t caller);

// Who pkexec says asked (PKEXEC_UID): a plain number; our own real user when there is none;
// (uid_t)-1 when it is anything else.
uid_t pkexecCaller(const char* text);

// What the helper was asked to run, decided, and who asked: as the scripts' PKEXEC_UID reads it
// (empty: nobody named, a run of root's own).
struct Invocation {
    AllowedRun run;
    std::string caller;
};

// Linux: the helper's words are the script's full path and its arguments, and pkexec names the
// caller (checkRun under the install prefix).
std::variant<Invocation, Refusal> checkPkexecInvocation(const std::string& prefix,
                                                        const std::vector<std::string>& words,
                                                        const char* pkexecUid);

// macOS: the helper lives in a folder of root's outside /Applications (`folder`, under the tree's
// root) together with the scripts it runs, and runs them only from there, never from a bundle,
// which the user who dragged it into /Applications owns. Its words are
//   --user <uid> <script name> <arguments...>
// since osascript's privileged run names nobody. The script name is one of the install, copy and
// uninstall scripts; the script, the common files it sources (both; the Mac one is sourced there)
// and, for the install, the backend and the printer description must pass the ownership rule in
// that folder, links refused. The arguments are checked as checkRun checks them (the install's
// resources folder is this folder). The caller can only name itself, as far as the helper can
// tell: a plain number of a user the password database knows, never root (a root program runs the
// scripts itself), whose written file must be that user's own in that user's private folder (which
// only that user or root can have made) and whose preferences path must be that user's own,
// <home>/Library/Preferences/com.selbo.Bexomer.plist with the home the password database gives.
// So a caller that names another user reaches only that user's own preferences copy, with a file
// only that user can have written (the uninstall: removes that copy, as that user).
std::variant<Invocation, Refusal> checkMacInvocation(const TrustedTree& tree,
                                                     const std::string& folder,
                                                     const std::vector<std::string>& words);

// The helper's own system's way: one of the two above (invocation_linux.cpp, invocation_mac.cpp).
std::variant<Invocation, Refusal> checkInvocation(const std::vector<std::string>& words,
                                                  const char* pkexecUid);

// What the helper resets before it runs a script, whatever its caller set: the resource limits
// that could cut a root script short or have it leave a core file (a file size limit would
// truncate the installed backend), each to the system's default.
struct ResourceLimit {
    int resource;
    unsigned long long soft;  // RLIM_INFINITY stands for no limit
    unsigned long long hard;
    bool required;  // the run is refused when it cannot be set
};
std::vector<ResourceLimit> defaultResourceLimits();

// Sets the limits above; the first required one that cannot be set, as a refusal.
std::optional<Refusal> resetResourceLimits();

}  // namespace bx::helper
