#include "interface_names.h"

namespace bx::test {

// macOS names Ethernet and Wi-Fi en0, en1, ...; a bridge or a Linux-style name is neither.
std::vector<InterfaceChoiceCase> osInterfaceChoiceCases() {
    return {
        {{{"bridge0", true, "172.17.0.1"}, {"en5", true, "10.1.1.1"}}, "10.1.1.1"},
        {{{"eth0", true, "10.2.2.2"}, {"wlp2s0", true, "10.3.3.3"}}, ""},
    };
}

}  // namespace bx::test
