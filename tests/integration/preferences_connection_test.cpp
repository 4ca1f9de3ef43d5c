// The preferences window's two connection tests against the print-server double on loopback.

#include <gtest/gtest.h>

#include "net_test_fixture.h"
#include "preferences/setting_window.h"
#include "support/fakes.h"
#include "support/processes.h"
#include "support/ui_queue_play.h"

namespace bx::preferences {
namespace {

// Clicks the connection-test buttons of a real SettingWindow and checks what reaches the server
// double, the alert, the log and the status line. SetUp installs preferences that point both
// servers at the double, then builds and shows the window. A test edits fields, clicks, and reads
// back what the fakes recorded. Those records pile up, so a test that clicks more than once clears
// the ones it compares in between. Tests that need other preferences install them first and then
// build a new window. The last test follows the QR sign-in through to the saved file.
class PreferencesConnectionTest : public test::NetTest, protected test::FakeServices {
  protected:
    void SetUp() override {
        // gtest calls only the most derived SetUp, so the base one has to be called here, before
        // the rest.
        NetTest::SetUp();
        env.copyResource("zh-Hans.lproj");
        services.environment = env.environment();
        // The resource is copied before this load so that the Chinese table is there; the alert
        // and status texts the tests expect come out in that language.
        services.strings = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
        env.setInstalledPreferences({{"CorpName", "Acme"},
                                     {"ServerIP1", "127"},
                                     {"ServerIP2", "0"},
                                     {"ServerIP3", "0"},
                                     {"ServerIP4", "1"},
                                     {"ServerPort", port()},
                                     {"UseHttps", "1"},
                                     {"UseProxy", "0"},
                                     {"UseLocalServer", "0"},
                                     {"UseHttpsForLocalServer", "0"},
                                     {"LocalServerIP1", "127"},
                                     {"LocalServerIP2", "0"},
                                     {"LocalServerIP3", "0"},
                                     {"LocalServerIP4", "1"},
                                     {"LocalServerPort", port()}});
        // The window is given services, so the environment, strings and preferences above are set
        // before it is built.
        form = std::make_unique<SettingWindow>(services);
        form->windowDidLoad();
        form->window.show();
    }

    // The one alert the test showed: its message and informative text.
    std::pair<std::string, std::string> alertShown() const {
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void.
        // Exactly one alert may be recorded, so a test has to clear alerts.shown before it clicks
        // again.
        EXPECT_EQ(alerts.shown.size(), 1u);
        // Keeps back() off an empty list; the empty pair then fails the caller's comparison as
        // well.
        if (alerts.shown.empty()) return {};
        EXPECT_EQ(alerts.shown.back().style, platform::AlertStyle::Informational);
        return {alerts.shown.back().messageText, alerts.shown.back().informativeText};
    }

    // Held by pointer so that a test can replace the window after changing preferences. As a
    // member of the derived class it is destroyed before the base fixtures that hold the services
    // it was built with.
    std::unique_ptr<SettingWindow> form;
};

TEST_F(PreferencesConnectionTest, ServerTestGoesOverHttpWithAnEncodedCompanyName) {
    EXPECT_TRUE(form->btnChkHttps.isOn());
    form->txtFldCorpName.userEditText("Acme Co 中文");
    form->btnTestServer.userClick();

    const auto request = onlyRequestTo("GetCorpInfoByDriver");
    // The space becomes %20, and each Chinese character its three UTF-8 bytes: 中 is E4 B8 AD and 文
    // is E6 96 87.
    EXPECT_EQ(request.requestLine(),
              "POST /GetCorpInfoByDriver?corp_name=Acme%20Co%20%E4%B8%AD%E6%96%87 HTTP/1.1")
        << "http even with HTTPS on; a blank or Chinese name is percent-encoded in the query";
    // The name travels a second time in the form body, compared here as plain text.
    EXPECT_EQ(request.formFields(),
              (std::vector<std::pair<std::string, std::string>>{{"corp_name", "Acme Co 中文"}}));
    EXPECT_EQ(alertShown(), (std::pair<std::string, std::string>{"连接成功", "云服务器连接成功!"}));
    EXPECT_EQ(logs.lines().back(), "[SUCCEED] Connected to server successfully.");
    EXPECT_EQ(waiter.statuses, std::vector<std::string>{"正在检查打印服务器…"});
    EXPECT_FALSE(std::filesystem::exists(env.writtenPreferencesPath())) << "a test saves nothing";
}

TEST_F(PreferencesConnectionTest, ServerTestFailsOnAMissingKeyABlankPortOrTheFormsProxy) {
    const std::pair<std::string, std::string> failure{
        "连接失败", "云服务器连接失败!\n请检查\"IP地址\",\"端口\"及\"企业名\"的设置。"};

    // Status 200 is not enough for this test to pass: the body must hold the expected keys too.
    // The res_code logged below is 0, so in the server test it is not the HTTP status, unlike in
    // the local test.
    server.setAnswer("GetCorpInfoByDriver",
                     tools::ScriptedAnswer(200, R"({"app_id":"a","app_secret":"b","token":"c",)"
                                                R"("corp_id":"d"})"));
    form->btnTestServer.userClick();
    EXPECT_EQ(alertShown(), failure);
    auto lines = logs.lines();
    // With fewer than two lines the unsigned size() - 2 below would wrap round, so the test stops
    // here instead.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[ERROR] res_code=0 when testing server connection");
    EXPECT_EQ(lines.back(), "[FAIL] Connected to server unsuccessfully.");

    // The form's proxy carries the request: one on a closed port makes it fail to connect.
    server.resetAnswers();
    alerts.shown.clear();
    // SetUp installed UseProxy as 0, so this toggle turns the proxy on. Nothing is saved: the
    // values typed into the form are what the server test uses.
    form->btnChkProxy.userToggle();
    form->txtFldProxyIP1.userEditText("127");
    form->txtFldProxyIP2.userEditText("0");
    form->txtFldProxyIP3.userEditText("0");
    form->txtFldProxyIP4.userEditText("1");
    form->txtFldProxyPort.userEditText(std::to_string(test::freeLoopbackPort()));
    // Drops the first click's request, so the empty list below shows that the test did not go
    // round the proxy straight to the double.
    server.clearRequests();
    form->btnTestServer.userClick();
    EXPECT_EQ(alertShown(), failure);
    EXPECT_TRUE(server.requests().empty());
    // The log was not cleared, but the first click logged res_code=0, so the single line with 7
    // belongs to this click.
    EXPECT_EQ(logs.count("[ERROR] res_code=7 when testing server connection"), 1u);

    alerts.shown.clear();
    // The dead proxy is still on, yet the alert names the port: the blank port is caught before a
    // connection is tried.
    form->txtFldServerPort.userEditText("");
    form->btnTestServer.userClick();
    EXPECT_EQ(alertShown(), (std::pair<std::string, std::string>{"云服务器端口错误",
                                                                 "云服务器端口不可设置为空。"}));
    EXPECT_EQ(logs.lines().back(), "[ERROR] Server port should not be blank.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PreferencesConnectionTest, LocalTestJudgesStatusAndBody) {
    const std::pair<std::string, std::string> success{"连接成功", "本地服务器连接成功!"};
    const std::pair<std::string, std::string> failure{
        "连接失败", "本地服务器连接失败!\n请检查\"IP地址\",\"端口\"及\"使用HTTPS\"的设置。"};
    // An empty body passes, while bytes that are not UTF-8 fail even with status 200. The space
    // after \xfe matters: a hex escape takes every hex digit that follows, and b, a and d are all
    // hex digits.
    struct Case {
        const char* name;
        tools::ScriptedAnswer answer;
        bool passes;
        const char* logLine;
    } cases[] = {
        {"200 with an empty body", tools::ScriptedAnswer(200, ""), true,
         "[SUCCEED] Connected to local server successfully."},
        {"404", tools::ScriptedAnswer(404, "not here"), false,
         "[ERROR] res_code=404 when testing local server connection"},
        {"200 with a body that is not UTF-8",
         tools::ScriptedAnswer(200, "\xff\xfe bad", "text/html"), false,
         "[ERROR] res_code=200 when testing local server connection"},
    };
    // One window serves all the cases, so every record is cleared before each click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("Login", c.answer);
        server.clearRequests();
        alerts.shown.clear();
        logs.clear();
        waiter.statuses.clear();
        form->btnTestLocalServer.userClick();
        // SetUp left UseLocalServer at 0, so the button tests the address even while the local
        // server is off. A bare path in the request line means that no proxy was used.
        EXPECT_EQ(onlyRequestTo("Login").requestLine(), "GET /Login HTTP/1.1");
        EXPECT_EQ(waiter.statuses, std::vector<std::string>{"正在检查本地服务器…"})
            << "the status line names what is checked";
        EXPECT_EQ(alertShown(), c.passes ? success : failure);
        EXPECT_EQ(logs.count(c.logLine), 1u);
        if (!c.passes) {
            // A failure logs two lines, first the reason and then this verdict.
            EXPECT_EQ(logs.lines().back(), "[FAIL] Connected to local server unsuccessfully.");
        }
    }
}

// The local test takes the saved proxy, not the form's: with the double itself as the saved
// proxy, it sees the address the test asks for.
TEST_F(PreferencesConnectionTest, LocalTestAddressThroughTheSavedProxy) {
    env.setInstalledPreferences({{"UseProxy", "1"},
                                 {"ProxyIP1", "127"},
                                 {"ProxyIP2", "0"},
                                 {"ProxyIP3", "0"},
                                 {"ProxyIP4", "1"},
                                 {"ProxyPort", port()}});
    // Through a proxy, plain HTTP sends the whole URL and HTTPS first asks for a tunnel with
    // CONNECT, so either request line shows the address. The case without a port needs the local
    // server off, otherwise the click would stop at the blank-port alert.
    struct Case {
        const char* name;
        bool localServer;
        bool https;
        const char* port;
        const char* requestLine;
    } cases[] = {
        {"no port: the address alone", false, false, "", "GET http://10.9.8.7/Login HTTP/1.1"},
        {"HTTPS with a port other than 443", true, true, "8443", "CONNECT 10.9.8.7:8443 HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case starts from the saved proxy above and carries over no edits.
        form = std::make_unique<SettingWindow>(services);
        form->windowDidLoad();
        // The form's own proxy would lead nowhere.
        form->btnChkProxy.setOn(false);
        form->btnChkLocalServer.setOn(c.localServer);
        form->btnChkHttpsForLocalServer.setOn(c.https);
        form->txtFldLocalServerIP1.userEditText("10");
        form->txtFldLocalServerIP2.userEditText("9");
        form->txtFldLocalServerIP3.userEditText("8");
        form->txtFldLocalServerIP4.userEditText("7");
        form->txtFldLocalServerPort.userEditText(c.port);
        server.clearRequests();
        form->btnTestLocalServer.userClick();
        const auto requests = server.requests();
        // Stops the test before requests[0] would be read from an empty list.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine(), c.requestLine);
    }
}

TEST_F(PreferencesConnectionTest, LocalTestStopsOnABlankPortOnlyWithTheLocalServerOn) {
    // Turns the local server on, since SetUp installed it as 0. The case without a port in the
    // test above covers the other side, where a blank port is allowed.
    form->btnChkLocalServer.userToggle();
    form->txtFldLocalServerPort.userEditText("");
    form->btnTestLocalServer.userClick();
    EXPECT_EQ(alertShown(), (std::pair<std::string, std::string>{
                                "本地服务器端口错误",
                                "当\"启用本地服务器\"被勾选时，本地服务器端口不可设置为空。"}));
    EXPECT_EQ(logs.lines().back(),
              "[ERROR] Local server port should not be blank when \"Use Local Server\" is "
              "selected.");
    EXPECT_TRUE(server.requests().empty());
}

// The organisation manages the print server but not the DingTalk user ID: the QR sign-in asks the
// managed server and still fills the user ID, and OK saves both.
TEST_F(PreferencesConnectionTest, QRSignInFillsTheUserIDWhenOnlyTheServerIsManaged) {
    env.setInstalledPreferences({{"ServerIP1", "192"},
                                 {"ServerIP2", "0"},
                                 {"ServerIP3", "2"},
                                 {"ServerIP4", "1"},
                                 {"ServerPort", "1"},
                                 {"CorpName", "Acme"},
                                 {"UseProxy", "0"},
                                 {"UseLocalServer", "0"},
                                 {"UseHttpsForLocalServer", "0"},
                                 {"DingUID", "saved-id"}});
    env.setManagedPreferences(test::TestEnvironment::ManagedLevel::Computer,
                              {{"ServerIP1", "127"},
                               {"ServerIP2", "0"},
                               {"ServerIP3", "0"},
                               {"ServerIP4", "1"},
                               {"ServerPort", port()},
                               {"UseHttps", "0"}});
    form = std::make_unique<SettingWindow>(services);
    form->windowDidLoad();
    form->window.show();
    // Shortened to keep the wait below brief, and set before the click that creates the sign-in.
    form->qrUrlCheckInterval = std::chrono::milliseconds(5);
    ASSERT_TRUE(form->txtFldServerIP1.locked());
    ASSERT_FALSE(form->btnScanQRCode.locked());

    form->btnScanQRCode.userClick();
    // The click creates the sign-in, which is dereferenced next.
    ASSERT_TRUE(form->qrSignIn);
    auto& signIn = *form->qrSignIn;
    signIn.windowDidLoad();
    signIn.window.show();
    onlyRequestTo("QRCodeLogin");
    // Plays the part of the scan: the page moves on to an address that carries a code.
    signIn.myWKWebView.userNavigated(server.url() + "/QRCodeSignedIn?code=c0de&state=STATE");
    // Leaving WaitingForScan may also mean failure, so the state is checked again once the wait
    // ends.
    ASSERT_TRUE(test::playUntil(
        queue, [&] { return signIn.state() != qrsignin::SignInState::WaitingForScan; }));
    ASSERT_EQ(signIn.state(), qrsignin::SignInState::SignedIn);
    // This OK only fills the user ID into the preferences form; the form's own OK below writes the
    // file.
    signIn.btnOk.userClick();
    EXPECT_EQ(form->viewUserID.text(), "double-user");

    form->btnOK.userClick();
    EXPECT_TRUE(alerts.shown.empty());
    const auto written = platform::readStringDictionary(env.writtenPreferencesPath());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("DingUID"), "double-user");
    // The saved file takes the managed address, not the 192 that was installed.
    EXPECT_EQ(written->at("ServerIP1"), "127");
    EXPECT_EQ(written->at("ServerPort"), port());
}

}  // namespace
}  // namespace bx::preferences
