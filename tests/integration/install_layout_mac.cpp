#include "install_layout.h"

namespace bx::test {

// macOS: the bundles in /Applications/Bexomer, each its own launcher, and the privileged helper
// with the scripts it runs in its folder of root's under /Library/PrivilegedHelperTools.
InstallLayout installLayout() {
    return {{"bexomer-run-script"}, false};
}

}  // namespace bx::test
