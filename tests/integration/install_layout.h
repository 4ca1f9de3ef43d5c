#pragma once

#include <string>
#include <vector>

namespace bx::test {

// What `cmake --install` lays out beside the bundles on this operating system
// (install_layout_<os>.cpp).
struct InstallLayout {
    // Programs installed outside the bundles that may run (mode 0755).
    std::vector<std::string> helperPrograms;
    // Whether each program gets a relative link under usr/bin, its short name on the PATH.
    bool shortNamesOnPath;
};

InstallLayout installLayout();

}  // namespace bx::test
