#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bx::platform {

struct InterfaceAddress {
    std::string name;                 // en0, eth0, wlp2s0, lo
    bool hasAddress = false;          // the entry carries an address at all
    std::optional<std::string> ipv4;  // dotted form, when the address is IPv4
};

// The operating system's list of interface addresses, in the order it gives them.
class InterfaceList {
  public:
    virtual ~InterfaceList() = default;
    // Nothing when the list cannot be read.
    virtual std::optional<std::vector<InterfaceAddress>> addresses() const = 0;
};

// True for the names this system gives wired and wireless interfaces (en0 on macOS; eth0 and
// wlp2s0 on Linux too), whose address identifies the machine to the print server.
bool isWiredOrWireless(const std::string& name);

// getifaddrs(3).
class SystemInterfaceList : public InterfaceList {
  public:
    std::optional<std::vector<InterfaceAddress>> addresses() const override;
};

}  // namespace bx::platform
