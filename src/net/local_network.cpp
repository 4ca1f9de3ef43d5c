/*
 * Decides from the host text and the connect error alone whether a failure looks like a withheld
 * local-network permission. The host is tried as IPv4, then as IPv6, and last as a name; no name
 * is resolved.
 */
#include "net/local_network.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace bx::net {

namespace {

bool endsWithLocal(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);  // a fully qualified name
    constexpr std::string_view suffix = ".local";
    // The "<=" turns away a bare ".local", which has no host label in front.
    if (host.size() <= suffix.size()) return false;
    std::string_view tail = host.substr(host.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) return false;
    }
    return true;
}

}  // namespace

bool isLocalNetworkHost(std::string_view host) {
    // An IPv6 address in a URL comes in brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const std::uint32_t a = ntohl(v4.s_addr);
        return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) ||
               (a >> 16) == ((192u << 8) | 168u) || (a >> 16) == ((169u << 8) | 254u);
    }
    in6_addr v6{};
    // A zone (fe80::1%en0) is not part of the address.
    if (inet_pton(AF_INET6, text.substr(0, text.find('%')).c_str(), &v6) == 1) {
        const unsigned char first = v6.s6_addr[0], second = v6.s6_addr[1];
        // The /10 prefix ends inside the second byte, hence the mask: febf:: matches, fec0:: does
        // not.
        return (first == 0xfe && (second & 0xc0) == 0x80) || (first & 0xfe) == 0xfc;
    }
    return endsWithLocal(host);
}

bool looksLikeLocalNetworkRefusal(std::string_view host, int osError,
                                  std::optional<int> macOSMajor) {
    return macOSMajor && *macOSMajor >= 15 && osError == EHOSTUNREACH && isLocalNetworkHost(host);
}

}  // namespace bx::net
