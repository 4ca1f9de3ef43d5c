// Every window, in both languages and with the longest texts it can show: each text shown
// whole, the window within a 1280×720 work area with its buttons in reach, every control named.
// With BEXOMER_SCREENSHOT_DIR set, each state is saved there as a picture to look at.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <chrono>
#include <thread>

#include "app/placeholder.h"
#include "app/script_failure.h"
#include "app/text_keys.h"
#include "gui/help_window.h"
#include "gui/install_window.h"
#include "gui/layout_window.h"
#include "gui/platform_wx.h"
#include "gui/preferences_window.h"
#include "gui/setup_window.h"
#include "gui_support.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

namespace t = app::text;

class TextFitTest : public ::testing::TestWithParam<const char*>, protected test::FakeServices {
  protected:
    TextFitTest() {
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        env.setInitialConfiguration({{"PrinterDescription", "Office PDF"}, {"UseProxy", "1"}});
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {GetParam()});
        services.uiQueue = &wxQueue;
    }

    // Everything this test asks of a window, in the state it is in now.
    void expectWindowFits(wxFrame* frame, const std::string& shot) {
        test::pumpEvents();
        test::expectEveryTextShownWhole(frame);
        test::expectFitsSmallWorkArea(frame);
        test::expectEveryControlNamed(frame);
        test::saveScreenshotIfAsked(shot + "-" + GetParam());
    }

    test::TestEnvironment env;
    WxUiQueue wxQueue;
};

TEST_P(TextFitTest, SetupWindowAndItsStatusLine) {
    ASSERT_EQ(services.strings.language(), GetParam());
    for (auto edition : {app::Edition::Installer, app::Edition::Settings}) {
        services.edition = edition;
        SetupWindow window(services);
        ASSERT_TRUE(window.load());
        window.show();
        // The settings edition's pictures with the proxy off: its labels in the disabled colour.
        if (edition == app::Edition::Settings) window.controller().btnChkProxy.userToggle();
        expectWindowFits(window.frame(),
                         edition == app::Edition::Installer ? "setup-installer" : "setup-settings");

        // The longest status a wait shows, in the room the empty line kept for it: the window
        // does not change size when the wait starts.
        auto* layout = LayoutWindow::showing(window.controller().window);
        ASSERT_NE(layout, nullptr);
        const wxSize before = window.frame()->GetSize();
        layout->beginWait(services.text(t::WaitAdministratorRights));
        test::pumpEvents();
        EXPECT_EQ(layout->waitStatus()->GetLabel().utf8_string(),
                  services.text(t::WaitAdministratorRights));
        expectWindowFits(window.frame(), edition == app::Edition::Installer
                                             ? "setup-installer-waiting"
                                             : "setup-settings-waiting");
        EXPECT_EQ(window.frame()->GetSize().x, before.x);
        EXPECT_EQ(window.frame()->GetSize().y, before.y);
        layout->endWait();
    }
}

TEST_P(TextFitTest, InstallWindowFailure) {
    scripts.answerWith([](const std::string&) { return test::FakeScriptHost::failed(1, "no"); });
    InstallWindow window(services);
    ASSERT_TRUE(window.load());
    window.show();
    expectWindowFits(window.frame(), "install-shown");
    for (int i = 0; i < 3000 && !window.controller().installFinished(); ++i) {
        test::pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(window.controller().installFinished());
    test::pumpEvents();
    auto* outcome = test::findWidget<wxStaticText>(window.frame(), "lblInstallInfor");
    // The whole instruction, wrapped over lines where it is long.
    auto withoutSpaces = [](wxString text) {
        text.Replace("\n", "");
        text.Replace(" ", "");
        return text.utf8_string();
    };
    EXPECT_EQ(withoutSpaces(outcome->GetLabel()),
              withoutSpaces(wxString::FromUTF8(
                  app::installFailureText(services.strings, platform::ScriptError{1, "no"}))));
    EXPECT_GE(outcome->GetLabel().Freq('\n'), 1u);
    expectWindowFits(window.frame(), "install-failure");
}

TEST_P(TextFitTest, HelpWindowEveryPage) {
    env.copyPictures();
    help::showHelpHowToGetUID help(services);
    HelpWindow window(services, help);
    ASSERT_TRUE(window.load());
    window.show();
    for (int page = 1; page <= 3; ++page) {
        test::pumpEvents();
        ASSERT_EQ(help.currentPage(), page);
        expectWindowFits(window.frame(), "help-page" + std::to_string(page));
        help.btnNextPage.userClick();
    }
}

TEST_P(TextFitTest, PreferencesWindow) {
    env.setInitialConfiguration({{"CorpName", "Acme"},
                                 {"UseProxy", "1"},
                                 {"UseLocalServer", "1"},
                                 {"UseHttpsForLocalServer", "1"}});
    preferences::SettingWindow controller(services);
    PreferencesWindow window(services, controller);
    ASSERT_TRUE(window.load());
    window.show();
    // Someone has signed in: the two lines of who it is and the button's longer text.
    controller.viewUserName.setText(
        app::filledText(services.text(t::QRSignedInUser), {"R&D Team", "rd.team@example.invalid"}));
    controller.viewUserID.setText("rd-team-0001");
    controller.btnScanQRCode.setTitle(services.text(t::QRRescanButton));
    expectWindowFits(window.frame(), "preferences");

    auto* layout = LayoutWindow::showing(controller.window);
    ASSERT_NE(layout, nullptr);
    layout->beginWait(services.text(t::WaitAdministratorRights));
    expectWindowFits(window.frame(), "preferences-waiting");
    layout->endWait();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TextFitTest, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) {
                             return std::string(info.param) == "en" ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace bx::gui
