// The menu bar's actions as the application delegate answers them.

#include <gtest/gtest.h>

#include "delegate/app_delegate.h"
#include "install/install_progress.h"
#include "preferences/setting_window.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::app {
namespace {

// Opens a window as the GUI would: the controller loads and shows; records every opening.
class RecordingOpener : public WindowOpener {
  public:
    std::unique_ptr<WindowView> openPreferences(preferences::SettingWindow& controller) override {
        opened.push_back(&controller);
        controller.windowDidLoad();
        controller.window.makeKeyAndOrderFront();
        return std::make_unique<WindowView>();
    }
    std::unique_ptr<WindowView> openHelp(help::showHelpHowToGetUID&) override { return nullptr; }
    std::unique_ptr<WindowView> openQRSignIn(qrsignin::SacnQRCode&) override { return nullptr; }
    std::unique_ptr<WindowView> openPrinterCheck(check::PrinterCheckWindow&) override {
        return nullptr;
    }
    std::vector<preferences::SettingWindow*> opened;
};

class AppMenuTest : public ::testing::Test, protected test::FakeServices {
  protected:
    AppMenuTest() {
        env.copyResource("en.lproj");
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
        setup.viewDidLoad();
        delegate.connectMenu({&services, &opener, &setup, [this] { return installView.get(); }});
    }

    test::TestEnvironment env;
    RecordingOpener opener;
    setup::ViewController setup{services};
    std::unique_ptr<install::ViewController2> installView;
    delegate::AppDelegate delegate;
};

TEST_F(AppMenuTest, PreferencesOpensOneWindowRaisesItAndRefillsAfterClosing) {
    env.setInstalledPreferences({{"CorpName", "Acme"}});
    delegate.clickPreferencesMemu();
    ASSERT_EQ(opener.opened.size(), 1u);
    preferences::SettingWindow* first = delegate.settingWindow.get();
    EXPECT_EQ(first, opener.opened[0]);
    EXPECT_TRUE(first->window.visible());
    EXPECT_EQ(first->txtFldCorpName.text(), "Acme");

    // Open already: raised, never a second one, and the edits stay.
    first->txtFldCorpName.userEditText("Edited");
    const int raised = first->window.orderFrontRequests();
    delegate.clickPreferencesMemu();
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(delegate.settingWindow.get(), first);
    EXPECT_EQ(first->window.orderFrontRequests(), raised + 1);
    EXPECT_EQ(first->txtFldCorpName.text(), "Edited");

    // Closed: the next one is fresh, filled afresh from the settings.
    first->performClose();
    env.setInstalledPreferences({{"CorpName", "Acme 2"}});
    delegate.clickPreferencesMemu();
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(delegate.settingWindow.get(), opener.opened[1]);
    EXPECT_EQ(delegate.settingWindow->txtFldCorpName.text(), "Acme 2");
}

// The install script takes the temporary file the setup window wrote: no preferences save
// while it runs, neither from a new window nor from one already open.
TEST_F(AppMenuTest, PreferencesIsRefusedWhileAnInstallRuns) {
    delegate.clickPreferencesMemu();
    ASSERT_TRUE(delegate.settingWindow);
    delegate.settingWindow->performClose();
    EXPECT_TRUE(delegate.preferencesMenuEnabled());

    installView = std::make_unique<install::ViewController2>(services);
    EXPECT_FALSE(delegate.preferencesMenuEnabled());
    delegate.clickPreferencesMemu();
    EXPECT_EQ(opener.opened.size(), 1u);
    ASSERT_TRUE(delegate.settingWindow->installRunInProgress);
    EXPECT_TRUE(delegate.settingWindow->installRunInProgress());
}

TEST_F(AppMenuTest, HelpAboutAndQuitReachWhatTheWindowsDo) {
    int helps = 0;
    setup.btnHelp1.setAction([&] { ++helps; });
    setup.btnHelp1.setHidden(true);  // the menu item works whatever the button shows
    delegate.clickHelpMenu();
    EXPECT_EQ(helps, 1);

    test::writeFile(env.environment().bundle.bundlePath() / "Contents" / "Info.plist",
                    platform::toXmlPropertyList({{"CFBundleShortVersionString", "1.2.3"}}));
    env.setInitialConfiguration({{"ServerName", "print.example"}, {"ServerPort", "8443"}});
    delegate.clickAboutMenu();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Bexomer Printer Setup");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Version 1.2.3\nPrint server: https://print.example:8443");

    // Quit is the setup window's close box: in the installer edition it ends at once.
    delegate.clickQuitMenu();
    EXPECT_TRUE(application.terminated());
}

TEST_F(AppMenuTest, QuitDuringAnInstallRunIsRefusedLikeTheCloseBox) {
    installView = std::make_unique<install::ViewController2>(services);
    installView->viewDidLoad();
    delegate.clickQuitMenu();
    EXPECT_FALSE(application.terminated());
}

}  // namespace
}  // namespace bx::app
