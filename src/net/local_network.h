#pragma once

// macOS 15 and later ask the user before a program started from the Finder may reach the local
// network. Until allowed, and for good once refused, such connections fail silently: the
// socket's connect reports "no route to host" (EHOSTUNREACH), nothing names the permission. So
// a failure with that error to a local address is taken for the refusal. A heuristic: a host
// that is really unreachable on the local network fails the same way, which is why the words
// the user gets name both (docs/macos.md).

#include <optional>
#include <string_view>

namespace bx::net {

// Whether `host` (an IPv4 or IPv6 address, or a name) is on the local network as macOS's
// permission counts it: a private IPv4 range (10/8, 172.16/12, 192.168/16), a link-local address
// (169.254/16, fe80::/10), a unique-local IPv6 address (fc00::/7), or a `.local` name. Loopback
// is not: the permission leaves it alone.
bool isLocalNetworkHost(std::string_view host);

// Whether a request's failure looks like a refused (or not yet granted) local-network
// permission: macOS 15 or later (`macOSMajor`; nothing on other systems), the connect's error
// `osError` (errno) EHOSTUNREACH, and a local-network host.
bool looksLikeLocalNetworkRefusal(std::string_view host, int osError,
                                  std::optional<int> macOSMajor);

}  // namespace bx::net
