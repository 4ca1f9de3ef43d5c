/*
 * Runs the HTTP client and the web API calls against a print-server double that speaks TLS on
 * loopback, and checks when a connection is accepted or refused. The certificates and a second,
 * unrelated authority are created once and shared by the tests. Before each test, the matching
 * authority is copied into that test's bundle as cacert.pem and a new double is started. Tests
 * then change the bundle or the server and look at the result code, the log and the requests the
 * double recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "net/http_client.h"
#include "net/web_api.h"
#include "net_test_fixture.h"
#include "support/test_certificates.h"

namespace bx::net {
namespace {

const ProxyValues kNoProxy{"0", "", ""};

// Certificates are made once for the suite; each test gets its own bundle and servers.
class HttpsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Has to stay alive until the last test, because the certificate files are written under
        // its root.
        directory_ = std::make_unique<test::TestEnvironment>();
        std::string error;
        certificates_ = test::makeTestCertificates(directory_->root() / "certs", error);
        if (certificates_) {
            // Runs only once the first step has worked, so the error kept below belongs to the
            // step that failed.
            otherAuthority_ =
                test::makeOtherCertificateAuthority(directory_->root() / "other", error);
        }
        setupError_ = error;
    }
    static void TearDownTestSuite() { directory_.reset(); }

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can dereference both
        // optionals unchecked.
        ASSERT_TRUE(certificates_ && otherAuthority_) << setupError_;
        test::writeTestBuildConfig(env);
        trust(certificates_->caCertificate);
        // Port 0 lets the system pick a free port, so httpsPort() is meaningful only after start()
        // has succeeded.
        https = std::make_unique<tools::PrintServerDouble>(tools::PrintServerDouble::Options{
            "127.0.0.1", 0, certificates_->serverCertificate.string(),
            certificates_->serverKey.string()});
        ASSERT_TRUE(https->start()) << https->error();
    }

    void trust(const std::filesystem::path& authority) {
        // SetUp has already put a cacert.pem here; without overwriting, a test that switches
        // authority would fail on the existing file.
        std::filesystem::copy_file(authority, env.resourcesPath() / "cacert.pem",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string httpsPort() const { return std::to_string(https->port()); }

    static inline std::unique_ptr<test::TestEnvironment> directory_;
    static inline std::optional<test::TestCertificates> certificates_;
    static inline std::optional<std::filesystem::path> otherAuthority_;
    static inline std::string setupError_;

    test::TestEnvironment env;
    platform::LogCapture logs;
    std::unique_ptr<tools::PrintServerDouble> https;
};

TEST_F(HttpsTest, TheBundlesAuthorityDecides) {
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> authority;  // nothing: no cacert.pem at all
        std::string host;
        int result;
    } cases[] = {
        {"right authority, address", certificates_->caCertificate, "127.0.0.1", 0},
        {"right authority, name", certificates_->caCertificate, "localhost", 0},
        {"other authority", otherAuthority_, "127.0.0.1", 60},
        // Without the resource libcurl's own store is used, which does not know the test CA.
        {"no cacert.pem", std::nullopt, "127.0.0.1", 60},
    };
    // The bundle is changed before the clients are built, and each request gets a new client, so
    // no case inherits a connection or settings from the one before.
    for (const auto& c : cases) {
        if (c.authority) {
            trust(*c.authority);
        } else {
            std::filesystem::remove(env.resourcesPath() / "cacert.pem");
        }
        // Keeps the count below to this case: one line from the GET and one from the POST make 2.
        logs.clear();
        const auto address = "https://" + c.host + ":" + httpsPort() + "/QRCodeLogin?cname=x";
        HttpClient getClient(env.environment());
        Response page;
        EXPECT_EQ(getClient.GetPartUseUISettings(address, "0", "", "", page), c.result) << c.what;
        HttpClient postClient(env.environment());
        Response posted;
        EXPECT_EQ(postClient.PostPartWithUISetting(address, "0", "", "", "a=1", posted, false),
                  c.result)
            << c.what;
        if (c.result == 0) {
            EXPECT_THAT(page, ::testing::Optional(::testing::HasSubstr("QR sign-in"))) << c.what;
        } else {
            EXPECT_EQ(page, "") << c.what;
            EXPECT_EQ(logs.count("ERROR: \n** TRANSFER INTERRUPTED - ERROR [60]\n"), 2u) << c.what;
        }
    }
}

TEST_F(HttpsTest, HostNameIsVerified) {
    // The certificate names 127.0.0.1 and localhost only; 127.0.0.2 is loopback too.
    tools::PrintServerDouble other(
        tools::PrintServerDouble::Options{"127.0.0.2", 0, certificates_->serverCertificate.string(),
                                          certificates_->serverKey.string()});
    if (!other.start()) GTEST_SKIP() << "cannot listen on 127.0.0.2: " << other.error();
    HttpClient client(env.environment());
    Response response;
    EXPECT_EQ(
        client.GetPart("https://127.0.0.2:" + std::to_string(other.port()) + "/Login", response),
        60);
    // The authority is the trusted one, so only the name mismatch can refuse; that happens in the
    // handshake, before any HTTP request is sent.
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpsTest, VerificationRunsOverHttps) {
    auto ip =
        getServerIP(env.environment(), "https", "127.0.0.1", httpsPort(), "10.0.0.5", kNoProxy);
    EXPECT_TRUE(ip.success);
    // The address returned by the first call becomes the host of the second, so both requests
    // reach the same double.
    auto login =
        vorundUserLogin(env.environment(), "https", *ip.serverIP, httpsPort(), "77", kNoProxy);
    EXPECT_TRUE(login.success);
    EXPECT_EQ(https->requests().size(), 2u);

    // Only the bundle's file changes while environment and server stay the same, so the refusal
    // shows that a later call picks up the new authority.
    trust(*otherAuthority_);
    auto refused =
        getServerIP(env.environment(), "https", "127.0.0.1", httpsPort(), "10.0.0.5", kNoProxy);
    EXPECT_FALSE(refused.answered || refused.success);
    EXPECT_EQ(refused.result, 60);
}

TEST_F(HttpsTest, GetCorpInfoByDriverUsesPlainHttpEvenWhenTheServerSpeaksHttps) {
    // Against a server that only speaks TLS a plain request gets no answer...
    auto againstTls = GetCorpInfoByDriver(env.environment(), {"127", "0", "0", "1"}, httpsPort(),
                                          "Acme", kNoProxy);
    EXPECT_FALSE(againstTls.success);
    // Only a nonzero result is required, as the exact error of plain HTTP meeting a TLS port is
    // not what matters here.
    EXPECT_NE(againstTls.result, 0);
    // ...and a plain server answers it.
    tools::PrintServerDouble plain;
    ASSERT_TRUE(plain.start()) << plain.error();
    auto againstPlain = GetCorpInfoByDriver(env.environment(), {"127", "0", "0", "1"},
                                            std::to_string(plain.port()), "Acme", kNoProxy);
    EXPECT_TRUE(againstPlain.success);
    EXPECT_EQ(plain.requestsTo("GetCorpInfoByDriver").size(), 1u);
}

}  // namespace
}  // namespace bx::net
