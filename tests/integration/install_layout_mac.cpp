#include "install_layout.h"

namespace bx::test {

// macOS: the bundles in /Applications/Bexomer are all there is; the privileged helper is
// Linux's (osascript runs the scripts) and a bundle is its own launcher.
InstallLayout installLayout() {
    return {{}, false};
}

}  // namespace bx::test
