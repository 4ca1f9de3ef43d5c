#include "platform/interface_list.h"

namespace bx::platform {

// As on macOS (en0, and systemd's enp3s0), and besides the older eth0 and the wireless wlan0 and
// wlp2s0.
bool isWiredOrWireless(const std::string& name) {
    return name.find("en") != std::string::npos || name.rfind("eth", 0) == 0 ||
           name.rfind("wl", 0) == 0;
}

}  // namespace bx::platform
