/*
 * Sends print-server requests through a proxy and judges the outcome from both ends: what the
 * client returned and what the server double recorded. ProxyTest starts one real tinyproxy for the
 * suite, which its tests share, while the double's record of requests is cleared inside a test
 * wherever a later check counts from nothing. The proxy settings arrive by two routes, as a
 * ProxyValues argument or from the installed preferences, and both are driven with the flag on and
 * off. ProxyLoginTest needs no tinyproxy: the double itself asks for credentials, so the request
 * made before the challenge can be seen too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "net/http_client.h"
#include "net/web_api.h"
#include "net_test_fixture.h"
#include "support/processes.h"
#include "support/test_certificates.h"
#include "support/tinyproxy.h"

namespace bx::net {
namespace {

using tools::ScriptedAnswer;

constexpr const char* kProxyUser = "bexomer";
// Also the text that expectNoPasswordLogged looks for, so it has to be distinctive enough not to
// turn up in a log line by chance. The Basic header expected in ProxyLoginTest is derived from the
// user name and this password: change either and that value must be computed again.
constexpr const char* kProxyPassword = "Pr0xy-Secret-7";

std::string rightCredentials() {
    return std::string(kProxyUser) + ":" + kProxyPassword;
}

// Searches for the bare password, so a line holding the whole user:password pair is caught as
// well. An encoded form, such as the Basic header's, would not match.
void expectNoPasswordLogged(const platform::LogCapture& logs) {
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find(kProxyPassword), std::string::npos) << line;
    }
}

// One tinyproxy with Basic authentication for the suite; it adds a Via header to what it
// forwards, which is how the double tells a proxied request from a direct one.
class ProxyTest : public test::NetTest {
  protected:
    // A failed start is kept as text instead of being asserted here, so that SetUp can report it
    // in each test. Without tinyproxy, proxy_ stays null.
    static void SetUpTestSuite() {
        if (!test::Tinyproxy::available()) return;
        proxy_ = std::make_unique<test::Tinyproxy>();
        if (!proxy_->start(kProxyUser, kProxyPassword)) startError_ = proxy_->error();
    }
    static void TearDownTestSuite() { proxy_.reset(); }

    // The order matters: both checks return from SetUp early, so the double is not set up for a
    // test that cannot run, and no test body reaches a null proxy_.
    void SetUp() override {
        if (!test::Tinyproxy::available()) GTEST_SKIP() << "tinyproxy is not on PATH";
        ASSERT_TRUE(startError_.empty()) << startError_;
        NetTest::SetUp();
    }

    // Dereferences proxy_, so it may be called only once SetUp has passed.
    static ProxyValues proxyValues(const std::string& use, const std::string& credentials) {
        return {use, proxy_->hostAndPort(), credentials};
    }

    // A missing Via header counts as direct, and so does one that does not name tinyproxy.
    bool cameThroughProxy(const tools::RecordedRequest& request) const {
        auto via = request.header("Via");
        return via && via->find("tinyproxy") != std::string::npos;
    }

    static inline std::unique_ptr<test::Tinyproxy> proxy_;
    // Empty when the proxy started, and also when tinyproxy is not available; SetUp tells the two
    // apart by asking for availability first.
    static inline std::string startError_;
};

TEST_F(ProxyTest, RightCredentialsCarryEveryEndpoint) {
    const auto proxy = proxyValues("1", rightCredentials());
    // The order of the five calls is relied on below: received[0] is this request and received[1]
    // the login.
    auto ip = getServerIP(environment(), "http", "127.0.0.1", port(), "10.0.0.9", proxy);
    EXPECT_TRUE(ip.success);
    auto login = vorundUserLogin(environment(), "http", "127.0.0.1", port(), "5", proxy);
    EXPECT_TRUE(login.success);
    auto corp = GetCorpInfoByDriver(environment(), {"127", "0", "0", "1"}, port(), "Acme", proxy);
    EXPECT_TRUE(corp.success);
    auto page = QRCodeLogin(environment(), "http", server.hostAndPort(), "Acme", proxy);
    EXPECT_TRUE(page.success);
    auto uid = getUidByCode(environment(), "http", server.hostAndPort(), "Acme", "c", proxy);
    EXPECT_TRUE(uid.complete);

    const auto received = server.requests();
    // Five calls, five requests: an attempt turned away for lack of credentials must not reach the
    // double. It is an ASSERT because the checks below index into the list.
    ASSERT_EQ(received.size(), 5u);
    for (const auto& request : received) {
        EXPECT_TRUE(cameThroughProxy(request)) << request.requestLine();
        // The credentials are for the proxy only.
        EXPECT_FALSE(request.header("Proxy-Authorization").has_value());
    }
    // The body and the second "?" arrive as sent.
    EXPECT_THAT(received[0].target, ::testing::EndsWith("?IP=10.0.0.9"));
    // find stops at the first "?", so everything after it, a second "?" included, must equal the
    // body: a target of "/p?a?b" needs the body "a?b".
    EXPECT_EQ(received[1].body, received[1].target.substr(received[1].target.find('?') + 1));
    expectNoPasswordLogged(logs);
}

TEST_F(ProxyTest, WrongOrMissingCredentialsFailTheEndpoint) {
    // Two ways to be refused: a known user with a wrong password, and ":" alone, which is an empty
    // name with an empty password.
    for (const std::string& credentials :
         {std::string(kProxyUser) + ":wrong-password", std::string(":")}) {
        auto ip = getServerIP(environment(), "http", "127.0.0.1", port(), "10.0.0.9",
                              proxyValues("1", credentials));
        // The proxy's refusal is an answer, but not the print server's.
        EXPECT_FALSE(ip.success) << credentials;
        auto login = vorundUserLogin(environment(), "http", "127.0.0.1", port(), "5",
                                     proxyValues("1", credentials));
        EXPECT_FALSE(login.success) << credentials;
    }
    // The record is not cleared between rounds, so this one check covers all four calls.
    EXPECT_TRUE(server.requests().empty());
    expectNoPasswordLogged(logs);
}

TEST_F(ProxyTest, OnlyExactlyOneTurnsTheProxyOn) {
    // The flag is compared as text: " 1" and "1 " show that it is not trimmed, "true" and "on"
    // that other words for yes do not count.
    for (const char* use : {"0", "", "true", "on", " 1", "1 "}) {
        server.clearRequests();
        auto ip = getServerIP(environment(), "http", "127.0.0.1", port(), "10.0.0.9",
                              proxyValues(use, rightCredentials()));
        // Success alone would not prove the point, since the credentials are right and the proxy
        // would have carried the request too. The missing Via header below decides it.
        EXPECT_TRUE(ip.success) << "'" << use << "'";
        const auto request = onlyRequestTo("api/getServerIP");
        EXPECT_FALSE(cameThroughProxy(request)) << "'" << use << "'";
    }
    // With the flag on, an unreachable proxy fails the request even though the server is up.
    const ProxyValues dead{"1", "127.0.0.1:" + std::to_string(test::freeLoopbackPort()),
                           rightCredentials()};
    server.clearRequests();
    auto refused = getServerIP(environment(), "http", "127.0.0.1", port(), "10.0.0.9", dead);
    // Nobody replied at all, unlike a refusal by a running proxy, which counts as an answer.
    EXPECT_FALSE(refused.answered);
    EXPECT_EQ(refused.result, 7);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProxyTest, HttpsTravelsThroughTheProxyTunnel) {
    // Declared before the HTTPS double, and so destroyed after it, because the double is given the
    // paths of files made under this root.
    test::TestEnvironment certificatesHome;
    std::string error;
    auto certificates = test::makeTestCertificates(certificatesHome.root() / "certs", error);
    ASSERT_TRUE(certificates) << error;
    // Must be in place before the first https request, so that the client can verify the double's
    // certificate. copy_file without options fails if the target exists, so the resources must not
    // hold a cacert.pem already.
    std::filesystem::copy_file(certificates->caCertificate, env.resourcesPath() / "cacert.pem");
    // Port 0 lets the system choose, so the port is read only after start() has succeeded.
    tools::PrintServerDouble https(
        tools::PrintServerDouble::Options{"127.0.0.1", 0, certificates->serverCertificate.string(),
                                          certificates->serverKey.string()});
    ASSERT_TRUE(https.start()) << https.error();
    const auto httpsPort = std::to_string(https.port());

    auto ip = getServerIP(environment(), "https", "127.0.0.1", httpsPort, "10.0.0.9",
                          proxyValues("1", rightCredentials()));
    EXPECT_TRUE(ip.success) << ip.result;
    ASSERT_EQ(https.requests().size(), 1u);
    // Inside the tunnel the proxy cannot add anything.
    EXPECT_FALSE(https.requests()[0].header("Via").has_value());

    // A refused tunnel is a failed transfer, not an answer.
    auto refused = getServerIP(environment(), "https", "127.0.0.1", httpsPort, "10.0.0.9",
                               proxyValues("1", std::string(kProxyUser) + ":wrong"));
    EXPECT_FALSE(refused.answered);
    EXPECT_NE(refused.result, 0);
    // Still the one request from the successful call: the refused attempt never got as far as the
    // server.
    EXPECT_EQ(https.requests().size(), 1u);
    expectNoPasswordLogged(logs);
}

TEST_F(ProxyTest, PlainOperationsTakeTheSavedProxySettings) {
    // Saves the proxy's address as the preferences hold it, in four octets and a port, not as the
    // single host:port text that ProxyValues takes.
    auto saved = [&](const std::string& use, const std::string& password) {
        env.setInstalledPreferences({{"UseProxy", use},
                                     {"ProxyIP1", "127"},
                                     {"ProxyIP2", "0"},
                                     {"ProxyIP3", "0"},
                                     {"ProxyIP4", "1"},
                                     {"ProxyPort", std::to_string(proxy_->port())},
                                     {"UserName", kProxyUser},
                                     {"Password", password}});
    };
    const Octets loopback{"127", "0", "0", "1"};

    saved("1", kProxyPassword);
    // No proxy is passed in, so a Via header on this request can only come from the saved
    // settings. The same goes for the two HttpClient calls below.
    auto viaProxy = Login(environment(), "http", loopback, port());
    EXPECT_TRUE(viaProxy.success);
    HttpClient client(environment());
    Response response;
    EXPECT_EQ(client.PostJSONPart(url("getUidByCode"), {{"dcode", "x"}}, response), 0);
    HttpClient getClient(environment());
    EXPECT_EQ(getClient.GetPart(url("QRCodeLogin"), response), 0);
    ASSERT_EQ(server.requests().size(), 3u);
    for (const auto& request : server.requests()) {
        EXPECT_TRUE(cameThroughProxy(request)) << request.requestLine();
    }

    // Without this the three requests above would still be on record, and the check that nothing
    // arrived would fail.
    server.clearRequests();
    saved("1", "wrong");
    auto refused = Login(environment(), "http", loopback, port());
    EXPECT_FALSE(refused.success);
    // The proxy's refusal (tinyproxy answers 401 rather than 407).
    EXPECT_THAT(refused.status, ::testing::AnyOf(401, 407));
    EXPECT_TRUE(server.requests().empty());

    // The address, user and password stay valid and only the flag changes, which shows that the
    // flag alone switches the proxy off.
    saved("0", kProxyPassword);
    auto direct = Login(environment(), "http", loopback, port());
    EXPECT_TRUE(direct.success);
    EXPECT_FALSE(cameThroughProxy(onlyRequestTo("Login")));
    expectNoPasswordLogged(logs);
}

// The double stands in for the proxy here: a request through a proxy names the whole address,
// so that is the endpoint it sees. It asks for credentials and records what came before.
class ProxyLoginTest : public test::NetTest {};

TEST_F(ProxyLoginTest, CredentialsGoOutOnlyWhenTheProxyAsksAndInTheStrongestFormOffered) {
    // The full address serves twice: as the key under which the double finds its handler, and as
    // the request target expected on arrival.
    const std::string target = url("getUidByCode");
    const std::string credentials = rightCredentials();
    struct Operation {
        const char* name;
        std::function<int(HttpClient&, Response&)> run;
    } operations[] = {
        {"GetPartUseUISettings",
         [&](HttpClient& c, Response& r) {
             return c.GetPartUseUISettings(target, "1", server.hostAndPort(), credentials, r);
         }},
        {"PostPartWithUISetting",
         [&](HttpClient& c, Response& r) {
             return c.PostPartWithUISetting(target, "1", server.hostAndPort(), credentials, "a=1",
                                            r, false);
         }},
        {"PostJSONPartUseUISettings",
         [&](HttpClient& c, Response& r) {
             return c.PostJSONPartUseUISettings(target, "1", server.hostAndPort(), credentials,
                                                {{"dcode", "x"}}, r);
         }},
    };
    // Only the start of the header is compared, because a Digest answer goes on with values that
    // differ from run to run. The second offer lists Basic first, so picking Digest shows a choice
    // by strength and not by order.
    struct Offer {
        std::vector<std::string> challenges;
        std::string expectedStart;
    } offers[] = {
        {{"Basic realm=\"double\""}, "Basic YmV4b21lcjpQcjB4eS1TZWNyZXQtNw=="},
        {{"Basic realm=\"double\"", "Digest realm=\"double\", nonce=\"n0nce\", qop=\"auth\""},
         "Digest username=\"bexomer\""},
    };
    // Asks until credentials come, then lets the request through.
    auto askingProxy = [](std::vector<std::string> challenges) {
        // Captures the challenges by value, since the handler is called long after askingProxy has
        // returned. It keeps no state: the header alone decides, so one handler serves all three
        // operations.
        return [challenges](const tools::RecordedRequest& request) {
            if (request.header("Proxy-Authorization")) return ScriptedAnswer(200, "through");
            ScriptedAnswer ask(407, "", "text/plain");
            for (const auto& challenge : challenges) {
                ask = ask.withHeader("Proxy-Authenticate", challenge);
            }
            return ask;
        };
    };
    for (const auto& offer : offers) {
        server.setHandler(target, askingProxy(offer.challenges));
        for (const auto& operation : operations) {
            // The parentheses are needed: they make a std::string first, to which the plain C
            // string name can then be joined.
            const std::string context = operation.name + (" / " + offer.challenges.back());
            server.clearRequests();
            // A new client each time, so that no connection or login from the round before can
            // spare it the challenge.
            HttpClient client(environment());
            Response response;
            // One call covers both steps: the caller sees the final answer, and the 407 in between
            // does not surface.
            EXPECT_EQ(operation.run(client, response), 0) << context;
            EXPECT_EQ(response, "through") << context;
            const auto received = server.requests();
            ASSERT_EQ(received.size(), 2u) << context;
            EXPECT_EQ(received[0].target, target) << context;
            EXPECT_FALSE(received[0].header("Proxy-Authorization").has_value()) << context;
            EXPECT_THAT(received[1].header("Proxy-Authorization"),
                        ::testing::Optional(::testing::StartsWith(offer.expectedStart)))
                << context;
            // The repeated request must carry the same body, or a POST would get past the proxy
            // with its data lost.
            EXPECT_EQ(received[1].body, received[0].body) << context;
        }
    }
    expectNoPasswordLogged(logs);
}

}  // namespace
}  // namespace bx::net
