// The QR sign-in window with the real web view (WebKitGTK), opened from the preferences window
// and led through the print-server double and its DingTalk stand-in.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "gui/accessibility.h"
#include "gui/platform_wx.h"
#include "gui/preferences_window.h"
#include "gui_support.h"
#include "platform/property_list.h"
#include "preferences/setting_window.h"
#include "print_server_double.h"
#include "support/fakes.h"
#include "support/processes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

using qrsignin::SignInState;
using tools::QrScenario;

// Puts a real preferences window in front of two local servers, one playing the print server and
// one DingTalk. A test picks a scenario with openSignIn, which clicks the scan button and points
// qrFrame and web at the window that appears, then waits with signInEnds or showsPage, since page
// loads and posted results arrive through the event loop. The sign-in controller belongs to
// `prefs`, so its state can still be read after its window has closed, but not after the
// preferences window has.
class QRSignInWindowTest : public ::testing::Test, protected test::FakeServices {
  protected:
    void SetUp() override {
        // The servers start first because their addresses go into the configuration files below.
        // This is SetUp and not a constructor so that a failed ASSERT here keeps the test body
        // from running.
        ASSERT_TRUE(dingTalk.start()) << dingTalk.error();
        ASSERT_TRUE(server.start()) << server.error();
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        test::writeFile(env.resourcesPath() / "BuildConfig.plist",
                        platform::toXmlPropertyList({{"ServerAccessKey", "k"},
                                                     {"SignInAccessKey", "s"},
                                                     {"DingTalkHost", dingTalk.hostAndPort()}}));
        // The company name has a space and non-ASCII UTF-8 bytes, so the sign-in URL has to
        // percent-encode it; a test below looks for the encoded form.
        env.setInitialConfiguration({{"CorpName", "Acme \xe9\x98\xbf\xe5\x85\x8b\xe7\xb1\xb3"},
                                     {"ServerIP1", "127"},
                                     {"ServerIP2", "0"},
                                     {"ServerIP3", "0"},
                                     {"ServerIP4", "1"},
                                     {"ServerPort", std::to_string(server.port())},
                                     {"UseHttps", "0"},
                                     {"UseProxy", "0"},
                                     {"UseLocalServer", "0"},
                                     {"UseHttpsForLocalServer", "0"}});
        // An earlier sign-in, there to show that the window starts with the saved ID and that a
        // new sign-in replaces it.
        env.setInstalledPreferences({{"DingUID", "saved-ding-uid"}});
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
        services.uiQueue = &wxQueue;
        services.windows = &opener;
        prefs = std::make_unique<preferences::SettingWindow>(services);
        // A tenth of a second leaves room for about 300 checks within the thirty seconds pumpUntil
        // allows.
        prefs->qrUrlCheckInterval = std::chrono::milliseconds(100);
        prefsView = std::make_unique<PreferencesWindow>(services, *prefs);
        ASSERT_TRUE(prefsView->load());
        prefsView->show();
        test::pumpEvents();
    }
    void TearDown() override {
        // The view was built on *prefs, so it goes before the controller. The last pump lets wx
        // delete the closed frames while the services and the queue are still there.
        prefsView.reset();
        prefs.reset();
        test::pumpEvents();
    }

    // Lets the event loop run until `done` holds; false after thirty seconds.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Events run before the condition is tested, so a result already posted is seen on the
            // first pass. The short sleep keeps the wait from taking up a whole processor core.
            test::pumpEvents();
            if (done()) return true;
            wxMilliSleep(10);
        }
        return false;
    }

    // Opens the QR sign-in window from the preferences window.
    void openSignIn(QrScenario scenario, bool scan) {
        // The scenario has to be set before the click, because the click already opens the window
        // and starts the flow.
        server.setQrSignIn({dingTalk.hostAndPort(), scenario, scan});
        test::click(prefsView->frame(), "btnScanQRCode");
        ASSERT_NE(prefs->qrSignIn, nullptr);
        // A window closed before is hidden at once and destroyed later.
        qrFrame = nullptr;
        for (auto* window : wxTopLevelWindows) {
            if (window->GetName() == qrsignin::SacnQRCode::kWindowLayout && window->IsShown())
                qrFrame = dynamic_cast<wxFrame*>(window);
        }
        ASSERT_NE(qrFrame, nullptr);
        // Both pointers belong to the latest window; each call replaces them, so widgets found in
        // an earlier window must be looked up again.
        web = test::findWidget<wxWebView>(qrFrame, qrsignin::SacnQRCode::kWebViewOutlet);
        ASSERT_NE(web, nullptr);
    }
    bool signInEnds() {
        // True for every way the flow can end, failures included, so a caller that needs a success
        // must also check the state.
        return pumpUntil([&] { return prefs->qrSignIn->state() != SignInState::WaitingForScan; });
    }
    bool showsPage(const char* name) {
        return pumpUntil([&] {
            // Only the end of the URL is compared: "LoginSuccess" matches any address ending in
            // "LoginSuccess.htm", wherever the page is stored.
            return web->GetCurrentURL().EndsWith(wxString::FromUTF8(std::string(name) + ".htm"));
        });
    }
    std::string labelText(wxWindow* root, const char* name) {
        // GetLabel returns the label with any mnemonic "&" markup still in it, so this suits fixed
        // texts; the test of a name containing "&" uses shownText.
        return test::findWidget<wxStaticText>(root, name)->GetLabel().utf8_string();
    }

    test::TestEnvironment env;
    tools::DingTalkDouble dingTalk;
    tools::PrintServerDouble server;
    WxUiQueue wxQueue;
    WxWindowOpener opener{services};
    // prefsView refers to *prefs, so it is declared after it and is destroyed first.
    std::unique_ptr<preferences::SettingWindow> prefs;
    std::unique_ptr<PreferencesWindow> prefsView;
    wxFrame* qrFrame = nullptr;
    wxWebView* web = nullptr;
};

TEST_F(QRSignInWindowTest, ASuccessFillsTheOpenerAndOKSavesTheDingUID) {
    EXPECT_EQ(test::findWidget<wxTextCtrl>(prefsView->frame(), "viewUserID")->GetValue(),
              "saved-ding-uid");
    openSignIn(QrScenario::Success, /*scan=*/true);
    EXPECT_EQ(qrFrame->GetTitle(), "Sign In with DingTalk");
    EXPECT_EQ(labelText(qrFrame, "DescptInfor"), "Please scan the QR code below:");
    EXPECT_EQ(spokenName(web), "DingTalk sign-in page");
    EXPECT_EQ(spokenName(test::findWidget<wxTextCtrl>(qrFrame, "txtUserID")), "DingTalk user ID");

    // The real web view goes from the sign-in page through the DingTalk host to the callback.
    ASSERT_TRUE(signInEnds());
    EXPECT_EQ(prefs->qrSignIn->state(), SignInState::SignedIn);
    // A request at the double proves that the web view really passed through the DingTalk host on
    // its way to the callback.
    EXPECT_FALSE(dingTalk.requests().empty());
    EXPECT_TRUE(showsPage("LoginSuccess"));
    EXPECT_EQ(test::findWidget<wxTextCtrl>(qrFrame, "txtUserID")->GetValue(), "double-user");
    EXPECT_TRUE(test::findWidget<wxButton>(qrFrame, "btnOk")->IsEnabled());

    // Confirming closes this window and carries the result to the opener's fields; the preferences
    // file is read only after the opener's own OK below.
    test::click(qrFrame, "btnOk");
    EXPECT_FALSE(qrFrame->IsShown());
    wxFrame* prefsFrame = prefsView->frame();
    EXPECT_EQ(test::findWidget<wxTextCtrl>(prefsFrame, "viewUserID")->GetValue(), "double-user");
    EXPECT_EQ(test::findWidget<wxTextCtrl>(prefsFrame, "viewUserName")->GetValue(),
              "Signed-in user: Double User;\nEmail address: double.user@example.invalid");
    EXPECT_EQ(test::findWidget<wxButton>(prefsFrame, "btnScanQRCode")->GetLabel(),
              "Scan Again to Get the User Information");

    test::click(prefsFrame, "btnOK");
    const auto saved = platform::readStringDictionary(env.writtenPreferencesPath());
    // Stops here if no file could be read, since the next line dereferences the result.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at("DingUID"), "double-user");
}

// The server's name for the user is shown as it came, "&" and all, here and in the opener.
TEST_F(QRSignInWindowTest, TheSignedInNameShowsAsTheServerSentIt) {
    // Replaces the double's usual answer with a successful one that has "&" in the name and the
    // address. wx takes "&" in a label as a mnemonic mark, so an unescaped "R&D Team" would show
    // as "RD Team".
    server.setAnswer("getUidByCode",
                     tools::ScriptedAnswer(200, R"({"errcode":0,"errmsg":"ok","data":{)"
                                                R"("userid":"rd_1","name":"R&D Team",)"
                                                R"("email":"r&d_team@example.invalid"}})"));
    openSignIn(QrScenario::Success, /*scan=*/true);
    ASSERT_TRUE(signInEnds());
    ASSERT_EQ(prefs->qrSignIn->state(), SignInState::SignedIn);
    const std::string shown = "Signed-in user: R&D Team;\nEmail address: r&d_team@example.invalid";
    // The label is read as the user sees it, with mnemonics resolved. The text fields can be
    // compared directly, because a wxTextCtrl gives "&" no special meaning.
    EXPECT_EQ(test::shownText(test::findWidget<wxStaticText>(qrFrame, "lblUserID")), shown);
    EXPECT_EQ(test::findWidget<wxTextCtrl>(qrFrame, "txtUserID")->GetValue(), "rd_1");

    test::click(qrFrame, "btnOk");
    EXPECT_EQ(test::findWidget<wxTextCtrl>(prefsView->frame(), "viewUserName")->GetValue(),
              wxString::FromUTF8(shown));
}

TEST_F(QRSignInWindowTest, FailedExchangesShowTheirTexts) {
    // A non-zero errcode keeps Confirm disabled.
    openSignIn(QrScenario::ErrorCode, /*scan=*/true);
    ASSERT_TRUE(signInEnds());
    // Both failures in this test end on the same page, so the label and the state of Confirm are
    // what tell them apart.
    EXPECT_TRUE(showsPage("LoginFailed_1st"));
    EXPECT_EQ(labelText(qrFrame, "lblUserID"), "Sign-in failed. Scan the code again.");
    EXPECT_FALSE(test::findWidget<wxButton>(qrFrame, "btnOk")->IsEnabled());

    // A missing email: the failure text, Confirm enabled.
    openSignIn(QrScenario::MissingEmail, /*scan=*/true);
    ASSERT_TRUE(signInEnds());
    EXPECT_TRUE(showsPage("LoginFailed_1st"));
    EXPECT_EQ(labelText(qrFrame, "lblUserID"), "Sign-in failed.");
    EXPECT_TRUE(test::findWidget<wxButton>(qrFrame, "btnOk")->IsEnabled());
}

TEST_F(QRSignInWindowTest, AServerThatDoesNotAnswerShowsConnectFailed) {
    // Stopped before the window opens, so that the very first contact fails.
    server.stop();
    openSignIn(QrScenario::Success, /*scan=*/false);
    // Read without waiting: the failure must be known by the time the window is up. Only the error
    // page, which the web view loads in its own time, is waited for.
    EXPECT_EQ(prefs->qrSignIn->state(), SignInState::ConnectFailed);
    EXPECT_TRUE(showsPage("ConnectFailed"));
    EXPECT_FALSE(test::findWidget<wxButton>(qrFrame, "btnOk")->IsEnabled());
}

TEST_F(QRSignInWindowTest, ScanAgainAfterASuccessClearsEverything) {
    openSignIn(QrScenario::Success, /*scan=*/true);
    ASSERT_TRUE(signInEnds());
    ASSERT_EQ(prefs->qrSignIn->state(), SignInState::SignedIn);
    // Without this change the second flow would also be scanned and could fill the fields again
    // before they are checked.
    server.setQrSignIn({dingTalk.hostAndPort(), QrScenario::Success, /*scan=*/false});

    test::click(qrFrame, "btnScanAgain");
    EXPECT_EQ(labelText(qrFrame, "lblUserID"), "");
    EXPECT_EQ(test::findWidget<wxTextCtrl>(qrFrame, "txtUserID")->GetValue(), "");
    EXPECT_FALSE(test::findWidget<wxButton>(qrFrame, "btnOk")->IsEnabled());
    EXPECT_EQ(prefs->qrSignIn->DingUID, "");
    EXPECT_EQ(prefs->qrSignIn->UserID, "");
    // The query part shows that the web view has left the success page and is back at the sign-in
    // page for a new code.
    EXPECT_TRUE(pumpUntil([&] { return web->GetCurrentURL().Contains("/QRCodeLogin?cname="); }));
}

TEST_F(QRSignInWindowTest, ClosingWhileTheWatcherWaitsEndsIt) {
    openSignIn(QrScenario::Success, /*scan=*/false);
    // The page is shown and watched: the web view reports it in its own form.
    ASSERT_TRUE(pumpUntil([&] { return web->GetCurrentURL().Contains("cname=Acme%20%E9%98%BF"); }));
    test::pumpEvents();
    qrFrame->Close();  // the close box: the controller ends the flow
    test::pumpEvents();
    EXPECT_FALSE(qrFrame->IsShown());
    // Closing is neither a success nor a failure, so the state stays as it was. The controller
    // itself still exists, held by the preferences controller.
    EXPECT_EQ(prefs->qrSignIn->state(), SignInState::WaitingForScan);

    // The preferences window closes, taking the QR sign-in window's controller with it.
    openSignIn(QrScenario::Success, /*scan=*/false);
    prefsView->frame()->Close();
    test::pumpEvents();
    // The controller is gone as well this time, so its state can no longer be asked for.
    EXPECT_EQ(prefs->qrSignIn, nullptr);
    // Covers both closings: in neither case did the flow go on to exchange a code for a user.
    EXPECT_EQ(server.requestsTo("getUidByCode").size(), 0u);
}

// Every text of the window, the two-line result included, is shown whole in both languages, the
// window fits a small screen and every control in it is named.
TEST_F(QRSignInWindowTest, TextsFitInBothLanguages) {
    env.copyResource("zh-Hans.lproj");
    for (const char* language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        // The strings are swapped before the window opens, and each pass opens a new one, so its
        // texts are in the language of that pass.
        services.strings = platform::StringTable::load(env.environment().bundle, {language});
        openSignIn(QrScenario::Success, /*scan=*/true);
        ASSERT_TRUE(signInEnds());
        // The result is awaited and the loop pumped before measuring, so that the two-line text is
        // already laid out.
        EXPECT_TRUE(showsPage("LoginSuccess"));
        test::pumpEvents();
        test::expectEveryTextShownWhole(qrFrame);
        test::expectFitsSmallWorkArea(qrFrame);
        test::expectEveryControlNamed(qrFrame);
        test::saveScreenshotIfAsked(std::string("qr-sign-in-") + language);
    }
    // After the loop qrFrame is still the window of the last pass. Its Chinese texts prove that
    // the language did change and that English was not measured twice.
    EXPECT_EQ(labelText(qrFrame, "DescptInfor"), "请扫描下方二维码:");
    EXPECT_EQ(test::findWidget<wxButton>(qrFrame, "btnOk")->GetLabel().utf8_string(), "确认");
}

}  // namespace
}  // namespace bx::gui
