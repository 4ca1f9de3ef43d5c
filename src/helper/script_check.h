#pragma once

#include <string>
#include <variant>

namespace bx::helper {

// A script the privileged helper agreed to run: its resolved path.
struct AllowedScript {
    std::string path;
};

// Why it refused, as one line for standard error.
struct Refusal {
    std::string why;
};

// Decides whether the helper may run `requested` as root. Only the install and copy scripts in
// the Resources folder of one of our installed bundles under `prefix` qualify: the path is
// resolved first (a link that leads out of the prefix is refused), and the script, the common
// file it sources and every folder from the root down to them must be owned by root and
// writable by no one else, so that no other user can change what root is about to run.
std::variant<AllowedScript, Refusal> checkScript(const std::string& prefix,
                                                 const std::string& requested);

}  // namespace bx::helper
