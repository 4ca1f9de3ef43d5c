/*
 * Copies the system's linked list of interface addresses into a vector, one element per entry, so
 * an interface with several addresses appears several times.
 */
#include "platform/interface_list.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <memory>

namespace bx::platform {

std::optional<std::vector<InterfaceAddress>> SystemInterfaceList::addresses() const {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return std::nullopt;
    // Owns the list from here on; it is freed on return, which is why names and addresses are
    // copied into strings.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
    std::vector<InterfaceAddress> result;
    for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
        InterfaceAddress address;
        address.name = entry->ifa_name ? entry->ifa_name : "";
        address.hasAddress = entry->ifa_addr != nullptr;
        // Other address families, and entries with none, are still listed but leave ipv4 unset.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address.ipv4 = text;
        }
        result.push_back(std::move(address));
    }
    return result;
}

}  // namespace bx::platform
