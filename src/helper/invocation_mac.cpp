// macOS: osascript starts the helper and names nobody (any PKEXEC_UID is the caller's own
// doing and is ignored); the scripts are those installed beside the helper.
#include "helper/script_check.h"

namespace bx::helper {

std::variant<Invocation, Refusal> checkInvocation(const std::vector<std::string>& words,
                                                  const char*) {
    return checkMacInvocation(TrustedTree{}, BEXOMER_MAC_HELPER_FOLDER, words);
}

}  // namespace bx::helper
