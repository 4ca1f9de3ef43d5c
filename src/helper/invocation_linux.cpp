// Linux: pkexec starts the helper and names who asked; the scripts are those of the bundles under
// the install prefix.
#include "helper/script_check.h"

namespace bx::helper {

std::variant<Invocation, Refusal> checkInvocation(const std::vector<std::string>& words,
                                                  const char* pkexecUid) {
    return checkPkexecInvocation(BEXOMER_INSTALL_PREFIX, words, pkexecUid);
}

}  // namespace bx::helper
