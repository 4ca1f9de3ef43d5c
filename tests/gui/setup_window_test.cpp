/*
 * Opens the setup window on fake services and checks that its wx widgets and the controller's form
 * fields stay in step. The fixture supplies a starting configuration, and open() picks the
 * edition, loads the layout and shows the window. One test compares what the two editions show and
 * enable; the other sends events to widgets and reads the controller, then sets a controller field
 * and reads the widget.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/setup_window.h"
#include "gui_support.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

class SetupWindowGuiTest : public ::testing::Test, protected test::FakeServices {
  protected:
    SetupWindowGuiTest() {
        env.copyResource("xrc");
        env.setInitialConfiguration({{"PrinterDescription", "Office PDF"},
                                     {"UseHttps", "1"},
                                     {"ServerPort", "443"},
                                     {"UseProxy", "0"}});
        services.environment = env.environment();
    }

    // The edition must be in services before the window is built, since services is all the
    // constructor gets. A failed load() is reported without ending the test, and the window is
    // still shown and returned.
    std::unique_ptr<SetupWindow> open(app::Edition edition) {
        services.edition = edition;
        auto window = std::make_unique<SetupWindow>(services);
        EXPECT_TRUE(window->load()) << "every outlet exists in the layout";
        window->show();
        test::pumpEvents();
        return window;
    }

    test::TestEnvironment env;
};

TEST_F(SetupWindowGuiTest, ShowsTheEditionAndTheLookedUpForm) {
    auto window = open(app::Edition::Installer);
    wxFrame* frame = window->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "TitleUIIstall");
    EXPECT_TRUE(test::findWidget<wxButton>(frame, "btnInstall")->IsShown());
    EXPECT_FALSE(test::findWidget<wxButton>(frame, "buttonOkay")->IsShown());
    auto* printer = test::findWidget<wxTextCtrl>(frame, "txtPortName");
    EXPECT_EQ(printer->GetValue(), "Office PDF");
    EXPECT_TRUE(printer->IsEnabled());
    EXPECT_TRUE(test::findWidget<wxCheckBox>(frame, "btnChkHttps")->GetValue());
    EXPECT_FALSE(test::findWidget<wxTextCtrl>(frame, "txtFldServerPort")->IsEnabled());
    EXPECT_FALSE(test::findWidget<wxTextCtrl>(frame, "txtFldProxyIP1")->IsEnabled());
    EXPECT_TRUE(test::findWidget<wxTextCtrl>(frame, "txtFldPassword")->HasFlag(wxTE_PASSWORD));
    // Texts the controller leaves alone keep the layout's.
    EXPECT_EQ(test::findWidget<wxStaticText>(frame, "lblProxyPortRange")->GetLabel(),
              "(0 - 65535)");

    // The installer's window stays open beside this one, so lookups have to start from this
    // window's own frame.
    auto settings = open(app::Edition::Settings);
    EXPECT_EQ(settings->frame()->GetTitle(), "TitleUISave");
    EXPECT_FALSE(test::findWidget<wxButton>(settings->frame(), "btnInstall")->IsShown());
    EXPECT_TRUE(test::findWidget<wxButton>(settings->frame(), "buttonOkay")->IsShown());
    EXPECT_FALSE(test::findWidget<wxTextCtrl>(settings->frame(), "txtPortName")->IsEnabled());
}

TEST_F(SetupWindowGuiTest, TypingIsFilteredAndClicksReachTheController) {
    auto window = open(app::Edition::Installer);
    wxFrame* frame = window->frame();
    auto& form = window->controller();

    auto* octet = test::findWidget<wxTextCtrl>(frame, "txtFldProxyIP2");
    // Without its letter "3a00" reads 300, more than an octet can hold, so both the widget and the
    // controller's field are expected to end at 255.
    octet->SetValue("3a00");  // as if typed: sends the text event
    test::pumpEvents();
    EXPECT_EQ(octet->GetValue(), "255");
    EXPECT_EQ(form.txtFldProxyIP2.text(), "255");

    // The proxy off: its labels in the system's colour for disabled text; on: in the system's
    // label colour, none of their own.
    auto* proxyLabel = test::findWidget<wxStaticText>(frame, "lblProxyIP");
    EXPECT_EQ(proxyLabel->GetForegroundColour(),
              wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    auto* proxy = test::findWidget<wxCheckBox>(frame, "btnChkProxy");
    // SetValue() on a wxCheckBox sends no event, unlike on a text control, so the toggle is sent
    // by hand; its int of 1 is what marks the box as checked.
    proxy->SetValue(true);
    wxCommandEvent toggle(wxEVT_CHECKBOX, proxy->GetId());
    toggle.SetEventObject(proxy);
    toggle.SetInt(1);
    proxy->ProcessWindowEvent(toggle);
    test::pumpEvents();
    EXPECT_TRUE(form.btnChkProxy.isOn());
    EXPECT_TRUE(octet->IsEnabled());
    EXPECT_FALSE(proxyLabel->UseForegroundColour());

    int clicks = 0;
    form.btnTestConnect.setAction([&] { ++clicks; });
    // This pointer hides the namespace of the same name, but a name before :: is looked up only
    // among namespaces and types, so test::findWidget below still compiles.
    auto* test = test::findWidget<wxButton>(frame, "btnTestConnect");
    wxCommandEvent click(wxEVT_BUTTON, test->GetId());
    click.SetEventObject(test);
    test->ProcessWindowEvent(click);
    EXPECT_EQ(clicks, 1);

    form.txtServerName.setText("print.example.com");
    // No events are pumped first: the text must be in the widget as soon as setText() returns.
    EXPECT_EQ(test::findWidget<wxTextCtrl>(frame, "txtServerName")->GetValue(),
              "print.example.com");
}

}  // namespace
}  // namespace bx::gui
