// The QR sign-in window's controller against the print-server double, with the web view as its
// plain model (a test navigates it), the UI queue drained by the test and a short interval.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/text_keys.h"
#include "net_test_fixture.h"
#include "qrsignin/qr_sign_in.h"
#include "support/fakes.h"
#include "support/ui_queue_play.h"

namespace bx::qrsignin {
namespace {

using tools::QrScenario;
using tools::ScriptedAnswer;

constexpr const char* kCorpName = "\xe9\x98\xbf\xe5\x85\x8b \xe7\xb1\xb3";  // 阿克 米
constexpr const char* kCorpNameInQuery = "%E9%98%BF%E5%85%8B%20%E7%B1%B3";

class QRSignInTest : public test::NetTest, protected test::FakeServices {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        env.copyResource("zh-Hans.lproj");
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
        qr = makeWindow();
    }

    std::unique_ptr<SacnQRCode> makeWindow() {
        auto window = std::make_unique<SacnQRCode>(services);
        window->strHttp = "http";
        window->strServerIPAddress = server.hostAndPort();
        window->strCorpName = kCorpName;
        window->strUseProxy = "0";
        window->strProxyIPAddressAndPort = "0.0.0.0:8080";
        window->strUserNameAndPassword = ":";
        window->viewUserName = &viewUserName;
        window->viewUserID = &viewUserID;
        window->btnScanQRCode = &btnScanQRCode;
        window->urlCheckInterval = std::chrono::milliseconds(5);
        return window;
    }

    std::string signInAddress() const {
        return server.url() + "/QRCodeLogin?cname=" + kCorpNameInQuery;
    }
    std::string callback(const std::string& query) const {
        return server.url() + "/QRCodeSignedIn" + query;
    }
    std::string page(const std::string& name) const {
        return "file://" +
               (env.resourcesPath() / "zh-Hans.lproj" / "html" / (name + ".htm")).string();
    }

    // Plays the user-interface thread until `done` holds (fails the test after kPlayLimit).
    bool runUntil(const std::function<bool()>& done) { return test::playUntil(queue, done); }
    // Plays it until the watcher has looked at the web view `looks` more times.
    void letWatcherLook(int looks) { test::playTasks(queue, static_cast<std::size_t>(looks)); }
    // Leads the web view to the callback address and waits for the exchange's outcome.
    void signInThrough(const std::string& address) {
        qr->myWKWebView.userNavigated(address);
        ASSERT_TRUE(runUntil([&] { return qr->state() != SignInState::WaitingForScan; }));
    }

    platform::TextField viewUserName{"viewUserName"};
    platform::TextField viewUserID{"viewUserID"};
    platform::Button btnScanQRCode;
    std::unique_ptr<SacnQRCode> qr;
};

TEST_F(QRSignInTest, LoadShowsTheSignInPageAndWaitsWhileTheSignInGoesOn) {
    qr->windowDidLoad();
    EXPECT_EQ(qr->DescptInfor.text(), "请扫描下方二维码:");
    EXPECT_EQ(qr->btnOk.title(), "确认");
    EXPECT_FALSE(qr->btnOk.enabled());
    EXPECT_EQ(qr->btnScanAgain.title(), "重新扫描");
    EXPECT_EQ(qr->lblUserID.text(), "");
    EXPECT_EQ(qr->state(), SignInState::WaitingForScan);
    // The page was fetched once with the window's values, then loaded in the web view.
    EXPECT_EQ(onlyRequestTo("QRCodeLogin").target,
              std::string("/QRCodeLogin?cname=") + kCorpNameInQuery);
    EXPECT_EQ(qr->myWKWebView.currentAddress(), signInAddress());
    EXPECT_EQ(waiter.statuses.size(), 1u);

    // The sign-in page as a web view reports it, and every page on the DingTalk host: nothing.
    qr->myWKWebView.userNavigated(signInAddress());
    letWatcherLook(3);
    qr->myWKWebView.userNavigated("https://oapi.test.invalid/connect/qrconnect?code=x&state=y");
    letWatcherLook(3);
    EXPECT_EQ(qr->state(), SignInState::WaitingForScan);
    EXPECT_TRUE(server.requestsTo("getUidByCode").empty());

    signInThrough(callback("?code=c0de&state=STATE"));
    EXPECT_EQ(qr->state(), SignInState::SignedIn);
    const auto body = nlohmann::json::parse(onlyRequestTo("getUidByCode").body);
    EXPECT_EQ(body["dcode"], "c0de");
    EXPECT_EQ(body["cname"], kCorpName);
    EXPECT_EQ(body["accesskey"], test::kTestSignInAccessKey);
    EXPECT_EQ(logs.count("input parameter => alloc"), 1u);
}

TEST_F(QRSignInTest, ExchangeOutcomesSetTheWindowAsTheirState) {
    const std::string signedIn =
        "已登录用户：Double User；\nEmail地址：double.user@example.invalid";
    struct Case {
        QrScenario scenario;
        SignInState state;
        std::string label;
        bool confirmEnabled;
        std::string page;
        std::string userID;  // txtUserID and DingUID
        std::string logLine;
    };
    const Case cases[] = {
        {QrScenario::Success, SignInState::SignedIn, signedIn, true, "LoginSuccess", "double-user",
         ""},
        // No user is known here: the text names none, and has no empty slot for one.
        {QrScenario::ErrorCode, SignInState::ExchangeFailed, "登录失败。请重新扫描。", false,
         "LoginFailed_1st", "", "[ERROR] res_code=0 errcode=40078 when getUidByCode"},
        {QrScenario::MissingEmail, SignInState::IncompleteAnswer, "登录失败。", true,
         "LoginFailed_1st", "", ""},
        // An HTML error page has no errcode: the exchange went through, the answer is incomplete.
        {QrScenario::ServerError, SignInState::IncompleteAnswer, "登录失败。", true,
         "LoginFailed_1st", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page + " " + c.label);
        server.setQrSignIn({"", c.scenario, false});
        qr = makeWindow();
        qr->windowDidLoad();
        signInThrough(callback("?code=abc&state=STATE"));
        EXPECT_EQ(qr->state(), c.state);
        EXPECT_EQ(qr->lblUserID.text(), c.label);
        EXPECT_EQ(qr->btnOk.enabled(), c.confirmEnabled);
        EXPECT_EQ(qr->myWKWebView.currentAddress(), page(c.page));
        EXPECT_EQ(qr->txtUserID.text(), c.userID);
        EXPECT_EQ(qr->DingUID, c.userID);
        EXPECT_EQ(qr->UserID, c.state == SignInState::SignedIn ? signedIn : "");
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logs.contains(c.logLine));
        }
        qr.reset();
        server.clearRequests();
    }
}

TEST_F(QRSignInTest, AnAddressWithoutACodeFailsWithoutAnExchange) {
    for (const char* query : {"?state=S&code=1", "?code=1", "?error=denied"}) {
        qr = makeWindow();
        qr->windowDidLoad();
        signInThrough(callback(query));
        EXPECT_EQ(qr->state(), SignInState::InvalidAddress) << query;
        EXPECT_EQ(qr->myWKWebView.currentAddress(), page("LoginFailed_1st"));
        EXPECT_FALSE(qr->btnOk.enabled());
        EXPECT_EQ(qr->lblUserID.text(), "");
    }
    EXPECT_EQ(logs.count("[ERROR] invalid URL"), 3u);
    EXPECT_TRUE(server.requestsTo("getUidByCode").empty());
}

TEST_F(QRSignInTest, ASignInPageThatDoesNotAnswerStartsNoWatcher) {
    server.stop();
    qr->windowDidLoad();
    EXPECT_EQ(qr->state(), SignInState::ConnectFailed);
    EXPECT_EQ(qr->myWKWebView.currentAddress(), page("ConnectFailed"));
    EXPECT_FALSE(qr->btnOk.enabled());
    EXPECT_TRUE(logs.contains("[ERROR] res_code=7 when QRCodeLogin"));
    // Nothing watches the web view: a callback address leads nowhere. A watcher would post its
    // first look within one interval; in twenty, nothing is posted.
    qr->myWKWebView.userNavigated(callback("?code=abc&state=S"));
    EXPECT_FALSE(queue.waitForPostAfter(queue.posted(), 20 * qr->urlCheckInterval));
    EXPECT_EQ(queue.drain(), 0u);
    EXPECT_FALSE(logs.contains("input parameter"));
}

TEST_F(QRSignInTest, ConfirmHandsTheResultsToTheOpenerAndCloses) {
    viewUserID.setText("saved-id");
    qr->windowDidLoad();
    qr->window.show();
    signInThrough(callback("?code=abc&state=S"));
    qr->btnOk.userClick();
    EXPECT_EQ(viewUserID.text(), "double-user");
    EXPECT_EQ(viewUserName.text(),
              "已登录用户：Double User；\nEmail地址：double.user@example.invalid");
    EXPECT_EQ(btnScanQRCode.title(), "重新扫码获取用户信息");
    EXPECT_FALSE(qr->window.visible());

    // An incomplete answer enables Confirm, which hands nothing on.
    viewUserID.setText("saved-id");
    viewUserName.setText("");
    btnScanQRCode.setTitle("Sign in");
    server.setQrSignIn({"", QrScenario::MissingEmail, false});
    qr = makeWindow();
    qr->windowDidLoad();
    qr->window.show();
    signInThrough(callback("?code=abc&state=S"));
    qr->btnOk.userClick();
    EXPECT_EQ(viewUserID.text(), "saved-id");
    EXPECT_EQ(viewUserName.text(), "");
    EXPECT_EQ(btnScanQRCode.title(), "Sign in");
    EXPECT_FALSE(qr->window.visible());
}

TEST_F(QRSignInTest, ScanAgainAfterASuccessClearsEverything) {
    qr->windowDidLoad();
    signInThrough(callback("?code=abc&state=S"));
    ASSERT_EQ(qr->state(), SignInState::SignedIn);

    qr->btnScanAgain.userClick();
    EXPECT_EQ(qr->lblUserID.text(), "");
    EXPECT_EQ(qr->txtUserID.text(), "");
    EXPECT_EQ(qr->UserID, "");
    EXPECT_EQ(qr->DingUID, "");
    EXPECT_FALSE(qr->btnOk.enabled());
    EXPECT_EQ(qr->state(), SignInState::WaitingForScan);
    EXPECT_EQ(qr->myWKWebView.currentAddress(), signInAddress());
    EXPECT_EQ(server.requestsTo("QRCodeLogin").size(), 2u);
}

TEST_F(QRSignInTest, ScanAgainEndsTheWatcherThatWaits) {
    const std::size_t before = queue.posted();
    qr->windowDidLoad();
    // The first watcher has asked for the address; its question is still queued.
    ASSERT_TRUE(queue.waitForPostAfter(before, test::kPlayLimit));
    qr->btnScanAgain.userClick();
    // Only the new watcher acts: one exchange, not two. Once the new one has ended too, every
    // watcher's thread has (each scan ends the one before it and waits for its thread), and
    // whatever they asked is in the double's record.
    signInThrough(callback("?code=abc&state=S"));
    qr->stopWatcher();
    queue.drain();
    EXPECT_EQ(server.requestsTo("getUidByCode").size(), 1u);
    EXPECT_EQ(logs.count("input parameter => alloc"), 2u);
}

TEST_F(QRSignInTest, ClosingEndsTheWatcherAndItsRequestAndChangesNothing) {
    // The exchange would hang for longer than the client's time limit.
    server.setAnswer("getUidByCode",
                     ScriptedAnswer(200, R"({"errcode":0})").delayedBy(std::chrono::seconds(30)));
    qr->windowDidLoad();
    qr->window.show();
    qr->myWKWebView.userNavigated(callback("?code=abc&state=S"));
    ASSERT_TRUE(runUntil([&] { return !server.requestsTo("getUidByCode").empty(); }));

    qr->performClose();
    EXPECT_FALSE(qr->window.visible());
    // Cut off by the stop, not by the time limit (28).
    EXPECT_TRUE(logs.contains("ERROR [42]"));
    queue.drain();
    EXPECT_EQ(qr->state(), SignInState::WaitingForScan);
    EXPECT_EQ(qr->lblUserID.text(), "");
    EXPECT_FALSE(logs.contains("when getUidByCode"));
}

TEST_F(QRSignInTest, AWindowGoneWhileItsWatcherWaitsForTheUserInterfaceLeavesNothingBehind) {
    const std::size_t before = queue.posted();
    qr->windowDidLoad();
    // The watcher waits for an answer the user-interface thread has not given yet.
    ASSERT_TRUE(queue.waitForPostAfter(before, test::kPlayLimit));
    qr.reset();
    // Its question, still queued, finds the window gone and does nothing.
    queue.drain();
    EXPECT_EQ(logs.count("input parameter => alloc"), 1u);
}

}  // namespace
}  // namespace bx::qrsignin
