#include "platform/interface_list.h"

namespace bx::platform {

// macOS names its Ethernet and Wi-Fi interfaces en0, en1, ...
bool isWiredOrWireless(const std::string& name) {
    return name.find("en") != std::string::npos;
}

}  // namespace bx::platform
