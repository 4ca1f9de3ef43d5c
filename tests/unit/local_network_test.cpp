// Which failed requests are taken for macOS's local-network permission refused.

#include <gtest/gtest.h>

#include <cerrno>

#include "net/local_network.h"

namespace bx::net {
namespace {

TEST(LocalNetworkTest, HostsOnTheLocalNetwork) {
    struct Case {
        const char* host;
        bool local;
    };
    const Case cases[] = {
        {"10.0.0.5", true},
        {"9.255.255.255", false},
        {"11.0.0.1", false},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.15.0.1", false},
        {"172.32.0.1", false},
        {"192.168.1.20", true},
        {"192.169.1.20", false},
        {"169.254.3.4", true},
        {"169.253.3.4", false},
        {"127.0.0.1", false},
        {"8.8.8.8", false},
        {"fe80::1", true},
        {"fe80::1%en0", true},
        {"[fe80::1]", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"::1", false},
        {"2001:db8::1", false},
        {"printer.local", true},
        {"Printer.LOCAL.", true},
        {"local", false},
        {".local", false},
        {"print.example.com", false},
        {"printlocal", false},
        {"print.local.example.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLocalNetworkHost(c.host), c.local) << c.host;
    }
}

TEST(LocalNetworkTest, OnlyNoRouteToALocalHostFromMacOS15OnIsTakenForTheRefusal) {
    EXPECT_TRUE(looksLikeLocalNetworkRefusal("192.168.1.20", EHOSTUNREACH, 15));
    EXPECT_TRUE(looksLikeLocalNetworkRefusal("printer.local", EHOSTUNREACH, 26));
    // Before macOS 15 there is no such permission; Linux gives no macOS version.
    EXPECT_FALSE(looksLikeLocalNetworkRefusal("192.168.1.20", EHOSTUNREACH, 14));
    EXPECT_FALSE(looksLikeLocalNetworkRefusal("192.168.1.20", EHOSTUNREACH, std::nullopt));
    // Other errors say something else: the server refused, or nothing answered in time.
    EXPECT_FALSE(looksLikeLocalNetworkRefusal("192.168.1.20", ECONNREFUSED, 15));
    EXPECT_FALSE(looksLikeLocalNetworkRefusal("192.168.1.20", ETIMEDOUT, 15));
    EXPECT_FALSE(looksLikeLocalNetworkRefusal("192.168.1.20", 0, 15));
    // A server on the internet is not behind the permission.
    EXPECT_FALSE(looksLikeLocalNetworkRefusal("print.example.com", EHOSTUNREACH, 15));
}

}  // namespace
}  // namespace bx::net
