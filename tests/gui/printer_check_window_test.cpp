// The "Check the Printer…" window on screen, opened from the Help menu: the steps appear as the
// worker posts them while the window stays live, the buttons reach the controller and the
// keyboard, every control has a spoken name, and every text fits in both languages. With
// BEXOMER_SCREENSHOT_DIR set, each language's window is saved there.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/text_keys.h"
#include "check/printer_check_window.h"
#include "delegate/app_delegate.h"
#include "gui/binding.h"
#include "gui/layout_window.h"
#include "gui/platform_wx.h"
#include "gui/preferences_window.h"
#include "gui_support.h"
#include "platform/property_list.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

namespace t = app::text;

class PrinterCheckWindowGuiTest : public ::testing::TestWithParam<const char*>,
                                  protected test::FakeServices {
  protected:
    PrinterCheckWindowGuiTest() {
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {GetParam()});
        services.uiQueue = &wxQueue;
        services.windows = &opener;
        // The longest lines a check shows: the backend missing, the queue stopped with CUPS's
        // reason, another default printer.
        printSystem.queueList = {{"Bexomer_PDF",
                                  "lintora:/",
                                  platform::PrintQueue::State::Stopped,
                                  true,
                                  "Backend lintora failed with status 6",
                                  {}},
                                 {"Office_Laser", "socket://10.0.0.9", {}, true, "", {}}};
        printSystem.defaultName = "Office_Laser";
    }

    check::PrinterCheckWindow* openFromTheMenu() {
        delegate.connectMenu({&services, &opener, nullptr, {}});
        delegate.clickCheckPrinterMenu();
        return delegate.printerCheckWindow.get();
    }
    static wxFrame* frameOf(check::PrinterCheckWindow& controller) {
        LayoutWindow* shown = LayoutWindow::showing(controller.window);
        return shown ? shown->frame() : nullptr;
    }
    // The worker's posts reach the window through the event loop.
    static void pumpUntilIdle(check::PrinterCheckWindow& controller) {
        // Generous: the bound only keeps a broken test from hanging; speed is not tested.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (controller.busy() && std::chrono::steady_clock::now() < deadline) {
            test::pumpEvents();
        }
        test::pumpEvents();
    }
    std::string text(const char* key) { return services.text(key); }
    // A label's text as the model holds it, whatever the wrapping to the window's width.
    static std::string unwrapped(wxString text) {
        text.Replace("\n", "");
        text.Replace(" ", "");
        return text.utf8_string();
    }

    test::TestEnvironment env;
    WxUiQueue wxQueue;
    WxWindowOpener opener{services};
    delegate::AppDelegate delegate;
};

TEST_P(PrinterCheckWindowGuiTest, ShowsEachStepNamesEveryControlAndCopiesTheReport) {
    check::PrinterCheckWindow* controller = openFromTheMenu();
    ASSERT_NE(controller, nullptr);
    wxFrame* frame = frameOf(*controller);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle().utf8_string(), text(t::CheckWindowTitle));

    pumpUntilIdle(*controller);
    ASSERT_FALSE(controller->busy());
    for (std::size_t i = 0; i < check::kSteps.size(); ++i) {
        const std::string name = "lblStep" + std::to_string(i + 1);
        auto* label = test::findWidget<wxStaticText>(frame, name.c_str());
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(unwrapped(label->GetLabelText()), unwrapped(toWx(controller->lblSteps[i].text())))
            << name;
    }
    EXPECT_EQ(unwrapped(test::findWidget<wxStaticText>(frame, "lblCheckStatus")->GetLabelText()),
              unwrapped(toWx(text(t::CheckSummaryFailed))));
    EXPECT_TRUE(test::findWidget<wxButton>(frame, "btnCopyReport")->IsEnabled());

    test::pumpEvents();
    test::expectEveryTextShownWhole(frame);
    test::expectFitsSmallWorkArea(frame);
    test::expectEveryControlNamed(frame);
    test::expectEvenMargins(frame, "lblCheckIntro", "btnCloseCheck");
    test::saveScreenshotIfAsked(std::string("printer-check-") + GetParam());

    test::click(frame, "btnCopyReport");
    ASSERT_EQ(clipboard.copied.size(), 1u);
    EXPECT_NE(clipboard.copied.front().find(controller->lblSteps[1].text()), std::string::npos);

    // Tab walks the buttons in the order they stand, round again; Escape closes the window.
    const std::vector<std::string> buttons = {"btnCheckAgain", "btnPrintTestPage", "btnCopyReport",
                                              "btnCloseCheck", "btnCheckAgain"};
    EXPECT_EQ(test::tabOrder(frame, "btnCheckAgain", buttons.size()), buttons);
    test::press(frame, WXK_ESCAPE);
    EXPECT_FALSE(controller->window.visible());

    // Closed, the menu item opens a fresh window; while that is open, it raises the same one.
    // Close takes it away.
    controller = openFromTheMenu();
    ASSERT_NE(controller, nullptr);
    frame = frameOf(*controller);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    delegate.clickCheckPrinterMenu();
    EXPECT_EQ(delegate.printerCheckWindow.get(), controller);
    pumpUntilIdle(*controller);
    test::click(frame, "btnCloseCheck");
    EXPECT_FALSE(controller->window.visible());
    delegate.releaseWindows();
}

INSTANTIATE_TEST_SUITE_P(Languages, PrinterCheckWindowGuiTest, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) {
                             return std::string(info.param) == "en" ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace bx::gui
