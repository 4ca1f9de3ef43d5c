/*
 * Drives the menu bar, the preferences window and the setup window together as real wx frames,
 * with fakes for the services behind them. The fixture loads the setup window, attaches the menu
 * bar and connects both to an AppDelegate, which holds the preferences controller created when the
 * menu item is chosen. The tests send menu events and key presses, let the event loop run, then
 * read the shown frames and the controllers. Control kinds and the preferences window's tab order
 * are derived from the controllers' own field tables, so a row added there is checked against the
 * layout too.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "delegate/app_delegate.h"
#include "gui/accessibility.h"
#include "gui/install_window.h"
#include "gui/menu_bar.h"
#include "gui/preferences_window.h"
#include "gui/setup_window.h"
#include "gui_support.h"
#include "preferences/setting_window.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

// The setup window with the menu bar, as the programs put it together.
class MenuGuiTest : public ::testing::Test, protected test::FakeServices {
  protected:
    // The order matters: the resources and the configuration are in place before the environment
    // is taken, the strings are loaded before the windows that show them, and the delegate is
    // connected before the frame's menu events are bound to it.
    MenuGuiTest() {
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        // Tests depend on these values: "Acme" is what the preferences window must show, and
        // UseProxy "0" keeps the setup window's proxy fields disabled, and so out of its tab
        // order.
        env.setInitialConfiguration({{"ServerPort", "80"},
                                     {"UseHttps", "0"},
                                     {"UseProxy", "0"},
                                     {"UseLocalServer", "0"},
                                     {"UseHttpsForLocalServer", "0"},
                                     {"CorpName", "Acme"}});
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
        setup = std::make_unique<SetupWindow>(services);
        EXPECT_TRUE(setup->load());
        bar = loadMenuBar(services);
        EXPECT_NE(bar, nullptr);
        if (bar) setup->frame()->SetMenuBar(bar);
        // The lambda reads installView each time it is called, not once here, so a test can create
        // the install controller later and the menu sees it.
        delegate.connectMenu(
            {&services, &opener, &setup->controller(), [this] { return installView.get(); }});
        bindMenuActions(setup->frame(), delegate);
        setup->show();
        test::pumpEvents();
    }
    // The delegate's windows are released first and the loop then runs once more, because wx
    // destroys closed frames from the event loop; the services and the opener are still alive at
    // this point.
    ~MenuGuiTest() override {
        delegate.releaseWindows();
        test::pumpEvents();
    }

    // Hands the event straight to the frame, so the handler has run before ProcessWindowEvent
    // returns and no native menu has to open. The pump then lets a new window finish showing, or a
    // closed one go away.
    void chooseMenuItem(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(setup->frame());
        setup->frame()->ProcessWindowEvent(event);
        test::pumpEvents();
    }
    // A closed frame can stay in wxTopLevelWindows until wx deletes it, so only shown frames count
    // as open.
    std::vector<wxTopLevelWindow*> preferencesFrames() const {
        std::vector<wxTopLevelWindow*> frames;
        for (auto* window : wxTopLevelWindows) {
            auto* frame = dynamic_cast<wxTopLevelWindow*>(window);
            if (frame && frame->GetName() == "PreferencesWindow" && frame->IsShown())
                frames.push_back(frame);
        }
        return frames;
    }

    test::TestEnvironment env;
    WxWindowOpener opener{services};
    delegate::AppDelegate delegate;
    std::unique_ptr<install::ViewController2> installView;
    std::unique_ptr<SetupWindow> setup;
    // Not owned here: once attached with SetMenuBar, the bar belongs to the setup frame, which
    // deletes it.
    wxMenuBar* bar = nullptr;
};

TEST_F(MenuGuiTest, MenuBarTextsAndShortcuts) {
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "File");
    EXPECT_EQ(bar->GetMenuLabelText(1), "Help");
    // A key of 0 means the item must have no shortcut; its flags are then not looked at.
    struct Item {
        int id;
        const char* text;
        int flags;
        int key;
    } items[] = {
        {wxID_PREFERENCES, "Preferences…", wxACCEL_CTRL, ','},
        {wxID_EXIT, "Quit Bexomer Printer Setup", wxACCEL_CTRL, 'Q'},
        {XRCID("menuHelpUserID"), "How do I find my print user ID?", 0, 0},
        {XRCID("menuHelpCheckPrinter"), "Check the Printer…", 0, 0},
        {wxID_ABOUT, "About Bexomer Printer Setup", 0, 0},
    };
    for (const auto& item : items) {
        wxMenuItem* found = bar->FindItem(item.id);
        ASSERT_NE(found, nullptr) << item.text;
        EXPECT_EQ(found->GetItemLabelText(), wxString::FromUTF8(item.text));
        // GetAccel returns a new entry that the caller must delete, or null when the item has no
        // shortcut.
        std::unique_ptr<wxAcceleratorEntry> accel(found->GetAccel());
        if (!item.key) {
            EXPECT_EQ(accel, nullptr) << item.text;
            continue;
        }
        ASSERT_NE(accel, nullptr) << item.text;
        EXPECT_EQ(accel->GetFlags(), item.flags) << item.text;
        EXPECT_EQ(accel->GetKeyCode(), item.key) << item.text;
    }
}

TEST_F(MenuGuiTest, PreferencesOpensOneWindowAndRaisesIt) {
    chooseMenuItem(wxID_PREFERENCES);
    ASSERT_EQ(preferencesFrames().size(), 1u);
    wxTopLevelWindow* frame = preferencesFrames().front();
    auto* controller = delegate.settingWindow.get();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Preferences");
    EXPECT_EQ(test::findWidget<wxTextCtrl>(frame, "txtFldCorpName")->GetValue(), "Acme");
    EXPECT_FALSE(test::findWidget<wxButton>(frame, "btnCancel")->IsShown());

    chooseMenuItem(wxID_PREFERENCES);
    // Comparing the whole list checks two things at once: there is still one window, and it is the
    // same frame as before.
    EXPECT_EQ(preferencesFrames(), std::vector<wxTopLevelWindow*>{frame});
    EXPECT_EQ(delegate.settingWindow.get(), controller);
    // One request came from opening the window and one from choosing the item again.
    EXPECT_EQ(controller->window.orderFrontRequests(), 2);

    // Escape closes it like its close box; the next one is fresh.
    test::press(frame, WXK_ESCAPE);
    EXPECT_TRUE(preferencesFrames().empty());
    chooseMenuItem(wxID_PREFERENCES);
    ASSERT_EQ(preferencesFrames().size(), 1u);
    EXPECT_NE(delegate.settingWindow.get(), controller);

    // While an install runs the item is disabled.
    wxUpdateUIEvent enabled(wxID_PREFERENCES);
    setup->frame()->ProcessWindowEvent(enabled);
    EXPECT_TRUE(enabled.GetEnabled());
    // Its existence is enough: the callback given to connectMenu now returns a non-null
    // controller. It has no window and starts nothing here.
    installView = std::make_unique<install::ViewController2>(services);
    wxUpdateUIEvent refused(wxID_PREFERENCES);
    setup->frame()->ProcessWindowEvent(refused);
    // A new wxUpdateUIEvent already reads as not enabled, so GetEnabled alone would also be false
    // if no handler had run. GetSetEnabled shows that one did answer.
    EXPECT_TRUE(refused.GetSetEnabled());
    EXPECT_FALSE(refused.GetEnabled());
}

TEST_F(MenuGuiTest, ReturnPressesTheDefaultButtonAndEscapeCancels) {
    chooseMenuItem(wxID_PREFERENCES);
    ASSERT_EQ(preferencesFrames().size(), 1u);
    wxTopLevelWindow* frame = preferencesFrames().front();
    auto* port = test::findWidget<wxTextCtrl>(frame, "txtFldServerPort");
    port->SetFocus();
    // The empty port makes OK stop at its check, so the alert proves that Return reached the
    // button while the window stays open for the second try.
    port->SetValue("");
    test::pumpEvents();
    test::press(frame, WXK_RETURN);
    ASSERT_EQ(alerts.shown.size(), 1u) << "OK ran its checks";
    EXPECT_EQ(alerts.shown[0].messageText, "Print server port missing");
    port->SetValue("8080");
    test::press(frame, WXK_NUMPAD_ENTER);
    EXPECT_TRUE(preferencesFrames().empty()) << "saved and closed";
    // Counted after both key presses: a single run means that the refused attempt did not save.
    EXPECT_EQ(scripts.runsOf("CopyPlist.sh"), 1u);

    // The setup window: Return is Install in the installer edition, Escape its Cancel.
    int installs = 0;
    // The counter stands in for the real action, so that Return leaves a number to check rather
    // than an install under way.
    setup->controller().btnInstall.setAction([&] { ++installs; });
    setup->frame()->Raise();
    test::findWidget<wxTextCtrl>(setup->frame(), "txtPortName")->SetFocus();
    test::press(setup->frame(), WXK_RETURN);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(setup->frame()->GetDefaultItem() ==
                test::findWidget<wxButton>(setup->frame(), "btnInstall"));
    test::press(setup->frame(), WXK_ESCAPE);
    // The application is a fake that records the request to terminate, so the test process goes
    // on.
    EXPECT_TRUE(application.terminated());
}

// Every control has a name a screen reader can speak, in every window the program shows.
TEST_F(MenuGuiTest, EveryControlHasASpokenName) {
    chooseMenuItem(wxID_PREFERENCES);
    ASSERT_EQ(preferencesFrames().size(), 1u);
    InstallWindow install(services);
    ASSERT_TRUE(install.load());  // loaded but not shown: showing it would start an install
    // The help button opens its window through services.windows. With the wx opener there, the
    // help text becomes a real frame that the loop below finds.
    services.windows = &opener;
    setup->controller().btnHelp1.userClick();
    test::pumpEvents();

    std::vector<std::string> checked;
    for (auto* window : wxTopLevelWindows) {
        // Hidden frames, such as closed ones awaiting deletion, are skipped. The install window is
        // the exception, since it is loaded on purpose without being shown.
        if (!window->IsShown() && window != install.frame()) continue;
        checked.push_back(window->GetName().utf8_string());
        test::expectEveryControlNamed(window);
    }
    std::sort(checked.begin(), checked.end());
    // The exact list keeps the loop from passing without having visited a window. It is sorted
    // first, so the order in which the windows were created does not matter.
    EXPECT_EQ(checked, (std::vector<std::string>{"InstallWindow", "PreferencesWindow",
                                                 "SetupWindow", "showHelpHowToGetUID"}));

    auto* prefs = preferencesFrames()[0];
    auto spoken = [](wxWindow* root, const char* name) {
        return test::nameSpokenOnFocus(root->FindWindow(name));
    };
    EXPECT_EQ(spoken(prefs, "txtFldProxyIP2"), "Proxy address, part 2 of 4");
    EXPECT_EQ(spoken(setup->frame(), "txtFldProxyIP2"), "Proxy address, part 2 of 4");
    EXPECT_EQ(spoken(setup->frame(), "btnHelp1"), "How do I find my print user ID?");
    EXPECT_EQ(spoken(prefs, "btnChkLocalServer"), "Use the local server");
    // The two lines of who signed in, read-only: the text the focus goes to is named.
    EXPECT_EQ(spoken(prefs, "viewUserName"), "Signed-in user");
}

// Each row of the two windows' field tables is a control of its kind in the window's layout, and
// the password fields hide what is typed.
TEST_F(MenuGuiTest, EveryFieldOfTheTablesIsInItsLayout) {
    chooseMenuItem(wxID_PREFERENCES);
    ASSERT_EQ(preferencesFrames().size(), 1u);
    // A failed ASSERT leaves only this lambda, so the loops below go on to the remaining rows, and
    // the trace tells which outlet failed. For a check box, `secret` is ignored.
    auto expectControl = [](wxWindow* frame, const char* outlet, bool text, bool secret) {
        SCOPED_TRACE(outlet);
        wxWindow* control = frame->FindWindow(outlet);
        ASSERT_NE(control, nullptr);
        if (!text) {
            EXPECT_NE(dynamic_cast<wxCheckBox*>(control), nullptr);
            return;
        }
        auto* field = dynamic_cast<wxTextCtrl*>(control);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->HasFlag(wxTE_PASSWORD), secret);
    };
    // A row with a text member must be a text field, and a row without one a check box.
    for (const auto& field : preferences::SettingWindow::fields()) {
        expectControl(preferencesFrames()[0], field.outlet, field.text != nullptr,
                      field.kind == preferences::FieldKind::Secret);
    }
    for (const auto& field : setup::ViewController::fields()) {
        // This table marks its password by the setting's key, not by a field kind. The std::string
        // makes the comparison one of contents.
        expectControl(setup->frame(), field.outlet, field.text != nullptr,
                      field.settingKey == std::string("Password"));
    }
}

// Tab visits the controls in the order of the form.
TEST_F(MenuGuiTest, TabFollowsTheForm) {
    chooseMenuItem(wxID_PREFERENCES);
    ASSERT_EQ(preferencesFrames().size(), 1u);
    auto* frame = preferencesFrames()[0];
    std::vector<std::string> expected;
    for (const auto& field : delegate.settingWindow->fields()) {
        // The HTTPS box of the server follows its port; the local server's box its address.
        expected.push_back(field.outlet);
    }
    // Where the layout puts the controls that are not fields.
    auto insertAfter = [&](const char* after, const char* name) {
        // `after` must already be in the list, because the new name goes one place past the
        // position found.
        expected.insert(std::find(expected.begin(), expected.end(), after) + 1, name);
    };
    insertAfter("btnChkHttps", "btnTestServer");
    // This box is in the field table already, so it is moved, not added. The section then reads
    // txtFldLocalServerPort, btnChkHttpsForLocalServer, btnTestLocalServer; the last call needs
    // the box back in place to find its spot.
    expected.erase(std::find(expected.begin(), expected.end(), "btnChkHttpsForLocalServer"));
    insertAfter("txtFldLocalServerPort", "btnChkHttpsForLocalServer");
    insertAfter("btnChkHttpsForLocalServer", "btnTestLocalServer");
    // The QR sign-in and who it signed in, read-only but reachable.
    for (const char* name : {"btnScanQRCode", "viewUserName", "viewUserID"}) {
        expected.push_back(name);
    }
    expected.push_back("btnOK");  // btnCancel is hidden
    // From the last control Tab comes round to the first, never to an empty spot.
    expected.push_back("txtFldCorpName");

    // The length asked for includes the repeated first control, so the walk has to wrap round to
    // match.
    EXPECT_EQ(test::tabOrder(frame, "txtFldCorpName", expected.size()), expected);

    // The setup window, its proxy fields disabled with the proxy off.
    const std::vector<std::string> setupOrder = {
        "txtPortName",  "txtServerName",  "txtFldServerPort", "btnChkHttps",
        "btnChkProxy",  "txtPrintUserID", "btnHelp1",         "btnTestConnect",
        "buttonCancel", "btnInstall",     "txtPortName"};
    EXPECT_EQ(test::tabOrder(setup->frame(), "txtPortName", setupOrder.size()), setupOrder);
}

}  // namespace
}  // namespace bx::gui
