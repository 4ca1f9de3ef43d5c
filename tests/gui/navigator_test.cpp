/*
 * Performs the segue to the install window once with the bundled layout files and once without,
 * and checks that the navigator either prepares a destination controller or logs the failure and
 * terminates the application.
 */
#include "gui/navigator.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "gui/platform_wx.h"
#include "gui_support.h"
#include "platform/log.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

TEST(NavigatorGuiTest, InstallWindowThatCannotLoadEndsTheProgram) {
    // The setup window has closed when the segue runs: without the install window nothing is on
    // screen.
    for (bool withLayout : {true, false}) {
        SCOPED_TRACE(withLayout ? "layout in the bundle" : "no layout");
        test::TestEnvironment env;
        if (withLayout) env.copyResource("xrc");
        test::FakeScriptHost scripts;
        test::RecordingApplication application;
        WxUiQueue queue;
        app::Services services;
        services.environment = env.environment();
        services.scripts = &scripts;
        services.application = &application;
        services.uiQueue = &queue;
        platform::LogCapture log;

        WxNavigator navigator(services);
        bool prepared = false;
        // The flag stays false both when the callback is not run and when it gets no controller,
        // so the check below covers either outcome.
        navigator.performSegue("segue1to2", [&](app::Segue& segue) {
            prepared = segue.destinationController != nullptr;
        });
        EXPECT_EQ(prepared, withLayout);
        EXPECT_EQ(application.terminated(), !withLayout);
        EXPECT_EQ(log.count("The install window cannot be shown"), withLayout ? 0u : 1u)
            << ::testing::PrintToString(log.lines());
        // Pumped before and after closing, so that pending window work is handled while this
        // pass's queue and services still exist.
        test::pumpEvents();
        navigator.closeAll();
        test::pumpEvents();
    }
}

}  // namespace
}  // namespace bx::gui
