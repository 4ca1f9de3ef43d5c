#include "interface_names.h"

namespace bx::test {

// Linux names Ethernet eth0 (or enp3s0) and Wi-Fi wlan0 or wlp2s0; a bridge such as docker0
// is neither.
std::vector<InterfaceChoiceCase> osInterfaceChoiceCases() {
    return {
        {{{"docker0", true, "172.17.0.1"}, {"eth0", true, "10.1.1.1"}}, "10.1.1.1"},
        {{{"wlp2s0", true, "10.2.2.2"}}, "10.2.2.2"},
    };
}

}  // namespace bx::test
