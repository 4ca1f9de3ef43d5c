#include "install_layout.h"

namespace bx::test {

// The Debian layout: the package's privileged helper in libexec, and the programs' short names
// in /usr/bin.
InstallLayout installLayout() {
    return {{"bexomer-run-script"}, true};
}

}  // namespace bx::test
