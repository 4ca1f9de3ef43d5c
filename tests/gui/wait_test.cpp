// A check that waits for a slow print server keeps the window alive and takes no input, the
// menu's Quit and Preferences included, in either language.

#include <gtest/gtest.h>
#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/text_keys.h"
#include "delegate/app_delegate.h"
#include "gui/layout_window.h"
#include "gui/menu_bar.h"
#include "gui/platform_wx.h"
#include "gui/preferences_window.h"
#include "gui/setup_window.h"
#include "gui_support.h"
#include "integration/net_test_fixture.h"
#include "support/fakes.h"

namespace bx::gui {
namespace {

using Clock = std::chrono::steady_clock;
namespace t = app::text;

// Runs each test once per language, the parameter being the folder name of the string table.
// WithParamInterface adds the parameter to the network fixture without bringing in a second
// ::testing::Test base.
class WaitGuiTest : public test::NetTest,
                    public ::testing::WithParamInterface<const char*>,
                    protected test::FakeServices {
  protected:
    void SetUp() override {
        // The override replaces the base's set-up as far as the test framework is concerned, so it
        // has to be called here, and first, before port() is asked for.
        NetTest::SetUp();
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        env.setInitialConfiguration({{"PrinterDescription", "Office PDF"},
                                     {"ServerName", "127.0.0.1"},
                                     {"ServerPort", port()},
                                     {"UseHttps", "0"},
                                     {"UseProxy", "0"},
                                     {"UID", "10001"}});
        interfaces.list = std::vector<platform::InterfaceAddress>{{"en0", true, "192.0.2.10"}};
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {GetParam()});
        // services holds plain pointers to these two members. The windows are locals of the test
        // bodies, so they are gone before the fixture's members are destroyed.
        services.waiter = &wxWaiter;
        services.uiQueue = &wxQueue;
    }

    WxWaiter wxWaiter;
    WxUiQueue wxQueue;
};

TEST_P(WaitGuiTest, SlowServerCheckKeepsTheWindowAliveAndIgnoresInput) {
    // Had the table fallen back to another language, both runs would check the same texts and
    // still pass.
    ASSERT_EQ(services.strings.language(), GetParam());
    server.setAnswer("api/getServerIP",
                     server.defaultAnswer("api/getServerIP").delayedBy(std::chrono::seconds(3)));
    services.edition = app::Edition::Settings;
    SetupWindow window(services);
    ASSERT_TRUE(window.load());
    window.show();
    test::pumpEvents();
    wxFrame* frame = window.frame();
    auto* testButton = test::findWidget<wxButton>(frame, "btnTestConnect");
    auto* status = test::findWidget<wxStaticText>(frame, "waitStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->GetLabel().empty());

    // ProcessWindowEvent() calls the handlers directly and returns when they are done, so the
    // first click() lasts as long as the check. The timers below can fire meanwhile only if the
    // wait itself runs the event loop.
    auto click = [testButton] {
        wxCommandEvent event(wxEVT_BUTTON, testButton->GetId());
        event.SetEventObject(testButton);
        testButton->ProcessWindowEvent(event);
    };

    // A timer stands for the window's repaints and accessibility queries: the longest gap
    // between its ticks is the longest the event loop was stalled.
    std::vector<Clock::time_point> ticks;
    wxTimer heartbeat;
    heartbeat.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ticks.push_back(Clock::now()); });
    // Each flag starts at the value that fails the test, so a midway timer that never fires cannot
    // pass unnoticed.
    bool sawStatus = false;
    bool contentTookInput = true;
    bool closeRefused = false;
    wxTimer midway;
    midway.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        sawStatus = status->GetLabel().utf8_string() == services.text(t::WaitCheckingServer) &&
                    status->IsShown();
        contentTookInput = testButton->IsEnabled();
        // The event goes straight to the handlers, whether or not the button is enabled, so
        // disabling the button is not enough to stop it. The request counts at the end show
        // whether it started another check.
        click();  // a second click while the first check waits
        // Close(false) lets the window veto the request and returns false when it did; the frame
        // must also still be on screen.
        closeRefused = !frame->Close(false) && frame->IsShown();  // the close box too
        if (const char* shot = std::getenv("BEXOMER_WAIT_SCREENSHOT")) {
            // Lets the window repaint before the picture is taken. The command then holds up the
            // event loop until it ends, which counts towards the longest gap.
            test::pumpEvents();
            std::system((std::string("import -window root ") + shot).c_str());
        }
    });
    heartbeat.Start(10);
    // Both timers must be started before click(), which does not return until the check is over.
    // One second falls well inside the three the server takes.
    midway.StartOnce(1000);
    const auto started = Clock::now();
    click();
    const auto ended = Clock::now();
    heartbeat.Stop();

    EXPECT_GE(ended - started, std::chrono::milliseconds(2900));
    // One gap needs two ticks; with fewer, the longest gap would stay zero and pass the limit
    // below.
    ASSERT_GE(ticks.size(), 2u);
    Clock::duration longest{};
    // Ticks at 0, 10 and 400 ms give gaps of 10 and 390, so the longest is 390 ms.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, ticks[i] - ticks[i - 1]);
    const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    RecordProperty("longest_stall_ms", static_cast<int>(longestMs));
    std::printf("longest stall of the event loop during a 3 s check: %lld ms\n",
                static_cast<long long>(longestMs));
    // Far below the three seconds the check waits; the exact figure is in the benchmarks.
    EXPECT_LT(longest, std::chrono::milliseconds(1000));
    EXPECT_TRUE(sawStatus);
    EXPECT_FALSE(contentTookInput);
    EXPECT_TRUE(closeRefused);

    // One request of each kind: the click made during the wait did not reach the server, neither
    // then nor afterwards.
    EXPECT_EQ(server.requestsTo("api/getServerIP").size(), 1u);
    EXPECT_EQ(server.requestsTo("vorundUserLogin").size(), 1u);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, services.text(t::ErrorTitleConnectSuccess));
    EXPECT_TRUE(testButton->IsEnabled());
    test::pumpEvents();
    EXPECT_TRUE(status->GetLabel().empty());
}

// The menu's Quit (Cmd-Q on a Mac, where the application menu keeps it on) and Preferences
// during the check do nothing and show as off; once the check is over, Quit ends the program.
TEST_P(WaitGuiTest, QuitAndPreferencesAreRefusedDuringTheCheck) {
    server.setAnswer("api/getServerIP",
                     server.defaultAnswer("api/getServerIP").delayedBy(std::chrono::seconds(2)));
    services.edition = app::Edition::Settings;
    SetupWindow window(services);
    ASSERT_TRUE(window.load());
    window.show();
    test::pumpEvents();
    // The menu as the program binds it; the application records its end without releasing
    // the libraries this test still uses.
    WxWindowOpener opener{services};
    delegate::AppDelegate delegate;
    delegate.connectMenu({&services, &opener, &window.controller(), {}});
    // A bare event handler stands in for the menu, so no menu bar is needed to send choices and
    // update queries.
    wxEvtHandler menu;
    bindMenuActions(&menu, delegate);
    auto choose = [&menu](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        menu.ProcessEvent(event);
    };
    // A wxUpdateUIEvent starts out as not enabled, so true comes back only if a bound handler
    // turned the item on. That is why it is checked once before the wait: a false during the check
    // then means refused, not unbound.
    auto shownOn = [&menu](int id) {
        wxUpdateUIEvent event(id);
        menu.ProcessEvent(event);
        return event.GetEnabled();
    };
    EXPECT_TRUE(shownOn(wxID_EXIT));

    bool quitShownOn = true;
    bool preferencesShownOn = true;
    bool terminatedDuringTheCheck = true;
    wxTimer midway;
    midway.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        quitShownOn = shownOn(wxID_EXIT);
        preferencesShownOn = shownOn(wxID_PREFERENCES);
        choose(wxID_EXIT);
        choose(wxID_PREFERENCES);
        terminatedDuringTheCheck = services.application->terminated();
    });
    // Half a second in, with the server holding its answer for two, the check is still waiting.
    midway.StartOnce(500);
    auto* testButton = test::findWidget<wxButton>(window.frame(), "btnTestConnect");
    wxCommandEvent click(wxEVT_BUTTON, testButton->GetId());
    click.SetEventObject(testButton);
    testButton->ProcessWindowEvent(click);

    EXPECT_FALSE(quitShownOn);
    EXPECT_FALSE(preferencesShownOn);
    EXPECT_FALSE(terminatedDuringTheCheck);
    // No preferences window was made, neither during the check nor after it. The later look at
    // terminated() does the same for Quit: the refused choice was dropped, not kept until the wait
    // ended.
    EXPECT_EQ(delegate.settingWindow, nullptr);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, services.text(t::ErrorTitleConnectSuccess));
    EXPECT_FALSE(services.application->terminated());

    EXPECT_TRUE(shownOn(wxID_EXIT));
    choose(wxID_EXIT);
    EXPECT_TRUE(services.application->terminated());
    delegate.releaseWindows();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WaitGuiTest, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "zh-Hans" cannot serve as one. The std::string makes == compare the
                             // text rather than two pointers.
                             return std::string(info.param) == "en" ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace bx::gui
