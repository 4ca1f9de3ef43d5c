// Address fields typed with leading zeros, as users type them, reach the host they name in
// decimal: libcurl and web views would read "010" as octal (8) and "08" as no number at all.
// Each case's print-server double listens on that decimal address of the loopback range.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "net_test_fixture.h"
#include "preferences/setting_window.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/ui_queue_play.h"

namespace bx::preferences {
namespace {

struct OctetCase {
    const char* name;
    settings::Octets typed;
    const char* host;  // where a request must go
};

void PrintTo(const OctetCase& c, std::ostream* out) {
    *out << c.name;
}

// The typed octets, the address the double listens on.
const OctetCase kCases[] = {
    {"000 and 017, octal 15", {"127", "000", "000", "017"}, "127.0.0.17"},
    {"010, octal 8", {"127", "0", "0", "010"}, "127.0.0.10"},
    {"08, no octal number", {"127", "0", "0", "08"}, "127.0.0.8"},
    {"000 in the middle and 011", {"127", "000", "001", "011"}, "127.0.1.11"},
};

class OctetAddressTest : public ::testing::TestWithParam<OctetCase>, protected test::FakeServices {
  protected:
    void SetUp() override {
        test::writeTestBuildConfig(env);
        env.copyResource("zh-Hans.lproj");
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
        tools::PrintServerDouble::Options options;
        options.host = GetParam().host;
        server = std::make_unique<tools::PrintServerDouble>(options);
        ASSERT_TRUE(server->start()) << server->error();
        form = std::make_unique<SettingWindow>(services);
        form->qrUrlCheckInterval = std::chrono::milliseconds(5);
        form->windowDidLoad();
        form->window.show();
        form->txtFldCorpName.userEditText("Acme");
        // The double speaks plain HTTP, and nothing stands between.
        form->btnChkHttps.setOn(false);
        form->btnChkHttpsForLocalServer.setOn(false);
        form->btnChkProxy.setOn(false);
    }

    std::string hostAndPort() const { return server->hostAndPort(); }
    std::string port() const { return std::to_string(server->port()); }

    static void type(const std::array<platform::TextField*, 4>& fields,
                     const settings::Octets& octets) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            fields[i]->userEditText(octets[i]);
            ASSERT_EQ(fields[i]->text(), octets[i]) << "the field keeps what was typed";
        }
    }
    void typeServer(const settings::Octets& octets) {
        type({&form->txtFldServerIP1, &form->txtFldServerIP2, &form->txtFldServerIP3,
              &form->txtFldServerIP4},
             octets);
        form->txtFldServerPort.userEditText(port());
    }

    // The Host header of the one request the endpoint received.
    std::string hostAsked(const std::string& endpoint) const {
        const auto received = server->requestsTo(endpoint);
        EXPECT_EQ(received.size(), 1u) << endpoint << ::testing::PrintToString(logs.lines());
        if (received.empty()) return {};
        return received.front().header("Host").value_or("");
    }

    // Plays the user-interface thread until `done` holds (fails the test after kPlayLimit).
    bool runUntil(const std::function<bool()>& done) { return test::playUntil(queue, done); }
    // Plays it until the watcher has looked at the web view `looks` more times.
    void letWatcherLook(int looks) { test::playTasks(queue, static_cast<std::size_t>(looks)); }

    test::TestEnvironment env;
    platform::LogCapture logs;
    std::unique_ptr<tools::PrintServerDouble> server;
    std::unique_ptr<SettingWindow> form;
};

TEST_P(OctetAddressTest, ServerAndLocalServerTestsAskTheDecimalHost) {
    typeServer(GetParam().typed);
    form->btnTestServer.userClick();
    EXPECT_EQ(hostAsked("GetCorpInfoByDriver"), hostAndPort());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.back().informativeText, "云服务器连接成功!");

    type({&form->txtFldLocalServerIP1, &form->txtFldLocalServerIP2, &form->txtFldLocalServerIP3,
          &form->txtFldLocalServerIP4},
         GetParam().typed);
    form->txtFldLocalServerPort.userEditText(port());
    form->btnTestLocalServer.userClick();
    EXPECT_EQ(hostAsked("Login"), hostAndPort());
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back().informativeText, "本地服务器连接成功!");
}

// The double stands in for the proxy at the typed address; the print server behind it is never
// reached, but the proxy is asked for it in decimal too.
TEST_P(OctetAddressTest, TheFormsProxyIsTheDecimalHost) {
    typeServer({"010", "09", "000", "007"});
    form->btnChkProxy.setOn(true);
    type({&form->txtFldProxyIP1, &form->txtFldProxyIP2, &form->txtFldProxyIP3,
          &form->txtFldProxyIP4},
         GetParam().typed);
    form->txtFldProxyPort.userEditText(port());
    form->btnTestServer.userClick();
    const auto received = server->requests();
    ASSERT_EQ(received.size(), 1u) << "the proxy was not reached";
    EXPECT_EQ(received[0].requestLine(),
              "POST http://10.9.0.7:" + port() + "/GetCorpInfoByDriver?corp_name=Acme HTTP/1.1");
}

// The setup window's proxy fields as well: its server check asks the proxy at the decimal host.
TEST_P(OctetAddressTest, TheSetupWindowsProxyIsTheDecimalHost) {
    interfaces.list = std::vector<platform::InterfaceAddress>{{"en0", true, "192.0.2.10"}};
    setup::ViewController setup(services);
    setup.viewDidLoad();
    setup.window.show();
    setup.txtServerName.userEditText("print.example.invalid");
    if (setup.btnChkHttps.isOn()) setup.btnChkHttps.userToggle();
    setup.txtFldServerPort.userEditText("8580");
    if (!setup.btnChkProxy.isOn()) setup.btnChkProxy.userToggle();
    type({&setup.txtFldProxyIP1, &setup.txtFldProxyIP2, &setup.txtFldProxyIP3,
          &setup.txtFldProxyIP4},
         GetParam().typed);
    setup.txtFldProxyPort.userEditText(port());
    setup.isServerIPAddressAccesible();
    const auto received = server->requests();
    ASSERT_EQ(received.size(), 1u) << "the proxy was not reached";
    EXPECT_TRUE(received[0].requestLine().starts_with(
        "POST http://print.example.invalid:8580/api/getServerIP?AccessKey="))
        << received[0].requestLine();
}

// The sign-in page is fetched from the decimal host, and the watcher knows it again when the web
// view reports it (a web view reports the decimal form of what it loaded): the sign-in goes on
// to the code exchange instead of ending in "invalid URL".
TEST_P(OctetAddressTest, TheSignInPageIsTheDecimalHostAndTheWatcherKnowsIt) {
    typeServer(GetParam().typed);
    form->btnScanQRCode.userClick();
    ASSERT_TRUE(form->qrSignIn);
    auto& signIn = *form->qrSignIn;
    signIn.windowDidLoad();
    EXPECT_EQ(hostAsked("QRCodeLogin"), hostAndPort());

    const std::string reported = "http://" + hostAndPort() + "/QRCodeLogin?cname=Acme";
    signIn.myWKWebView.userNavigated(reported);
    letWatcherLook(5);
    EXPECT_EQ(signIn.state(), qrsignin::SignInState::WaitingForScan);
    EXPECT_EQ(logs.count("[ERROR] invalid URL"), 0u);

    signIn.myWKWebView.userNavigated("http://" + hostAndPort() +
                                     "/QRCodeSignedIn?code=c0de&state=STATE");
    ASSERT_TRUE(runUntil([&] { return signIn.state() != qrsignin::SignInState::WaitingForScan; }));
    EXPECT_EQ(signIn.state(), qrsignin::SignInState::SignedIn);
    EXPECT_EQ(hostAsked("getUidByCode"), hostAndPort());
    signIn.stopWatcher();
}

INSTANTIATE_TEST_SUITE_P(Octets, OctetAddressTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace bx::preferences
