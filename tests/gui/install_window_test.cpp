/*
 * Runs the install window against a fake script host and looks at it twice: while the install
 * script is held back, and after it has succeeded. A mutex keeps the script's answer waiting until
 * the first look is done. The finish button must then end the application.
 */
#include <gtest/gtest.h>
#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/text_keys.h"
#include "gui/install_window.h"
#include "gui/platform_wx.h"
#include "gui_support.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

TEST(InstallWindowGuiTest, ShowsTheRunAndItsOutcome) {
    test::TestEnvironment env;
    env.copyResource("xrc");
    test::FakeScriptHost scripts;
    test::RecordingApplication application;
    WxUiQueue queue;
    app::Services services;
    services.environment = env.environment();
    services.scripts = &scripts;
    services.application = &application;
    services.uiQueue = &queue;

    std::mutex gate;
    gate.lock();  // the install script waits until the installing state has been looked at
    // The answer has to run on another thread than the test: locking a std::mutex again on the
    // thread that holds it is undefined.
    scripts.answerWith([&](const std::string&) {
        std::lock_guard wait(gate);
        return test::FakeScriptHost::succeeded();
    });

    InstallWindow window(services);
    ASSERT_TRUE(window.load());
    window.controller().setValueForKey("printerName", "Office PDF");
    window.show();
    test::pumpEvents();
    wxFrame* frame = window.frame();
    auto* finish = test::findWidget<wxButton>(frame, "buttonFinish");
    auto* status = test::findWidget<wxStaticText>(frame, "lblInstallInfor");
    auto* spinner = test::findWidget<wxActivityIndicator>(frame, "installProgress");
    EXPECT_EQ(frame->GetTitle(), "DED Ozazo Devaze");
    // No string table is set in services, so the labels are compared with the text keys
    // themselves.
    EXPECT_EQ(status->GetLabel(), app::text::InforInstallingDriver);
    EXPECT_TRUE(spinner->IsRunning());
    EXPECT_FALSE(finish->IsEnabled());
    EXPECT_EQ(finish->GetLabel(), app::text::TitlButtonFinish);

    gate.unlock();
    // Pumping lets the window take in the outcome while the test waits. 3000 rounds of 10 ms end
    // the wait after a little over 30 seconds if the install never finishes.
    for (int i = 0; i < 3000 && !window.controller().installFinished(); ++i) {
        test::pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(window.controller().installFinished());
    EXPECT_EQ(status->GetLabel(), app::text::InforInstallSuccess);
    EXPECT_FALSE(spinner->IsShown());
    EXPECT_TRUE(finish->IsEnabled());

    wxCommandEvent click(wxEVT_BUTTON, finish->GetId());
    click.SetEventObject(finish);
    finish->ProcessWindowEvent(click);
    // The click is handled inside ProcessWindowEvent, so the result can be checked without pumping
    // events.
    EXPECT_TRUE(application.terminated());
}

}  // namespace
}  // namespace bx::gui
