#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qrsignin/sign_in_address.h"

namespace bx::qrsignin {
namespace {

TEST(SignInAddressTest, CodeIsTheTextBetweenCodeAndState) {
    struct Case {
        const char* address;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8580/QRCodeSignedIn?code=abc123&state=STATE", "abc123"},
        // Only the first of each marker counts; what lies between is the code, whatever it is.
        {"https://p.example/cb?code=a?code=b&state=1&state=2", "a?code=b"},
        {"https://p.example/cb?code=&state=STATE", ""},
        {"https://p.example/cb?state=STATE&x=1?code=abc", std::nullopt},
        {"https://p.example/cb&state=S?code=abc&state=T", std::nullopt},
        {"https://p.example/cb?code=abc", std::nullopt},
        {"https://p.example/cb?state=abc", std::nullopt},
        {"https://p.example/cb&code=abc&state=S", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(signInCode(c.address), c.code) << c.address;
}

TEST(SignInAddressTest, ComparesAddressesAsTheWebViewReportsThem) {
    struct Case {
        const char* requested;
        const char* reported;
        bool same;
    };
    const Case cases[] = {
        // The default port is dropped, the other ports stay.
        {"https://print.example:443/QRCodeLogin?cname=Acme",
         "https://print.example/QRCodeLogin?cname=Acme", true},
        {"http://10.0.0.5:80/QRCodeLogin?cname=Acme", "http://10.0.0.5/QRCodeLogin?cname=Acme",
         true},
        {"http://10.0.0.5:8080/QRCodeLogin?cname=Acme",
         "http://10.0.0.5:8080/QRCodeLogin?cname=Acme", true},
        {"https://10.0.0.5:80/QRCodeLogin?cname=Acme", "https://10.0.0.5/QRCodeLogin?cname=Acme",
         false},
        // A Chinese company name with a blank, as typed and as the web view encodes it.
        {"https://print.example:443/QRCodeLogin?cname=\xe9\x98\xbf\xe5\x85\x8b \xe7\xb1\xb3",
         "https://print.example/QRCodeLogin?cname=%E9%98%BF%E5%85%8B%20%E7%B1%B3", true},
        // Encoded already (as the request went out): left as it is.
        {"https://print.example/QRCodeLogin?cname=%E9%98%BF%E5%85%8B%20%E7%B1%B3",
         "https://print.example/QRCodeLogin?cname=%E9%98%BF%E5%85%8B%20%E7%B1%B3", true},
        {"http://P.Example:8580/QRCodeLogin?cname=Acme",
         "http://p.example:8580/QRCodeLogin?cname=Acme", true},
        // The query is not a matter of case, and another company is another page.
        {"http://p.example/QRCodeLogin?cname=Acme", "http://p.example/QRCodeLogin?cname=acme",
         false},
        {"http://p.example/QRCodeLogin?cname=Acme",
         "http://p.example/QRCodeSignedIn?code=x&state=y", false},
        {"http://p.example", "http://p.example/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameAddress(c.requested, c.reported), c.same) << c.requested;
        // What a web view reports is already in its form.
        EXPECT_EQ(normalisedAddress(c.reported), c.reported) << c.reported;
    }
}

TEST(SignInAddressTest, TheFormOfAnyAddressIsStable) {
    // Authorities of odd shapes: the form made once is the form made again.
    for (const char* address :
         {"http://[::1]:8580/x", "http://[::1]:80/x", "http://[::1]:/x", "http://[::#1]:8/a b",
          "http://a::/x", "http://a:b:80/x", "http://host:/x", "http://[::/x", "http://[a]x:1/",
          "https://user:pw@Host:443/?q='x'#f`g"}) {
        const std::string once = normalisedAddress(address);
        EXPECT_EQ(normalisedAddress(once), once) << address;
    }
    EXPECT_EQ(normalisedAddress("http://[::1]:80/x"), "http://[::1]/x");
    EXPECT_EQ(normalisedAddress("http://host:/x"), "http://host/x");
}

}  // namespace
}  // namespace bx::qrsignin
