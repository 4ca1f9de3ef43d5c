#pragma once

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

// Decides whether the helper may run `requested` as root. Only the install, copy and uninstall
// scripts in the Resources folder of one of our installed bundles under `prefix` qualify: the
// path is resolved first (a link that leads out of the prefix is refused), and the script, the
// common file it sources and every folder from the root down to them must be owned by root and
// writable by no one else, so that no other user can change what root is about to run.
std::variant<AllowedScript, Refusal> checkScript(const std::string& prefix,
                                                 const std::string& requested);

// Decides the whole run: the script as checkScript does, then every argument. The install
// script takes exactly: its own resources folder (the same folder, however written), a printer
// name, a device URI of the "lintora:" scheme, kPrintUserIDWord, an absolute path that names
// the preferences file, "/" and "-allowUntrusted"; the backend and the printer description it
// installs from that folder pass the same ownership test as the script. The copy and the
// uninstall script take the preferences path and "-allowUntrusted".
std::variant<AllowedRun, Refusal> checkRun(const std::string& prefix,
                                           const std::vector<std::string>& words);

}  // namespace bx::helper
