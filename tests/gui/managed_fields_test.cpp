// Both windows with settings the organisation manages, in both languages: a managed field shows
// its value, takes no edit and says who sets it (tooltip, spoken name); the others stay open.
// With BEXOMER_SCREENSHOT_DIR set, each window is saved there as a picture to look at.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "gui/platform_wx.h"
#include "gui/preferences_window.h"
#include "gui/setup_window.h"
#include "gui_support.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

namespace t = app::text;
using Level = test::TestEnvironment::ManagedLevel;

// The parameter is the language, so each test runs once per language with the same settings.
class ManagedFieldsGuiTest : public ::testing::TestWithParam<const char*>,
                             protected test::FakeServices {
  protected:
    ManagedFieldsGuiTest() {
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        // UseHttps and ServerPort differ on purpose from the managed values below: a port field
        // showing 80 instead of 443 would mean that the managed value did not win.
        env.setInitialConfiguration({{"PrinterDescription", "Office PDF"},
                                     {"UseHttps", "0"},
                                     {"ServerPort", "80"},
                                     {"UseProxy", "0"},
                                     {"CorpName", "Acme"}});
        env.setManagedPreferences(Level::Computer, {{"ServerName", "print.corp.example"},
                                                    {"ServerIP1", "10"},
                                                    {"ServerIP2", "20"},
                                                    {"ServerIP3", "30"},
                                                    {"ServerIP4", "40"},
                                                    {"UseHttps", "1"},
                                                    {"ServerPort", "443"}});
        // The user ID is managed at the user level and the server at the computer level, so the
        // windows have to bring both levels together.
        env.setManagedPreferences(Level::User, {{"UID", "10086"}});
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {GetParam()});
        services.uiQueue = &wxQueue;
    }

    // Puts the field's own spoken name into the pattern for managed fields, both in the language
    // under test.
    std::string managedName(const char* spokenKey) const {
        return app::filledText(services.text(t::ManagedSpokenName), services.text(spokenKey));
    }

    // A managed text field: its value, read-only, its tooltip and spoken name; typing into it
    // (the toolkit's own key handling) leaves it as it was.
    void expectLockedText(wxWindow* frame, const char* name, const std::string& value,
                          const std::string& spoken) {
        SCOPED_TRACE(name);
        auto* field = test::findWidget<wxTextCtrl>(frame, name);
        // A failed ASSERT leaves only this helper; the test that called it goes on with its next
        // field.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetValue().utf8_string(), value);
        EXPECT_FALSE(field->IsEditable());
        // Checked first because a field without a tooltip has no text to compare.
        ASSERT_NE(field->GetToolTip(), nullptr);
        EXPECT_EQ(field->GetToolTipText().utf8_string(), services.text(t::ManagedToolTip));
        EXPECT_EQ(test::nameSpokenOnFocus(field), spoken);
    }
    // A check box has no read-only state, so a managed one is disabled instead. Its spoken name is
    // built from its visible label, not from a separate spoken text.
    void expectLockedBox(wxWindow* frame, const char* name, bool on) {
        SCOPED_TRACE(name);
        auto* box = test::findWidget<wxCheckBox>(frame, name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetValue(), on);
        EXPECT_FALSE(box->IsEnabled());
        EXPECT_EQ(box->GetToolTipText().utf8_string(), services.text(t::ManagedToolTip));
        EXPECT_EQ(test::nameSpokenOnFocus(box), app::filledText(services.text(t::ManagedSpokenName),
                                                                box->GetLabelText().utf8_string()));
    }
    // An open field: editable, no tooltip, and what is typed reaches the form.
    void expectOpenText(wxWindow* frame, const char* name, platform::TextField& model,
                        const char* typed) {
        SCOPED_TRACE(name);
        auto* field = test::findWidget<wxTextCtrl>(frame, name);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->IsEditable());
        EXPECT_TRUE(field->IsEnabled());
        EXPECT_EQ(field->GetToolTip(), nullptr);
        field->SetValue(typed);  // as if typed: sends the text event
        test::pumpEvents();
        // Proves the binding from widget to model. ChangeValue in place of SetValue would send no
        // text event, and the model would not hear of the new text.
        EXPECT_EQ(model.text(), typed);
    }

    test::TestEnvironment env;
    WxUiQueue wxQueue;
};

TEST_P(ManagedFieldsGuiTest, SetupWindow) {
    for (auto edition : {app::Edition::Installer, app::Edition::Settings}) {
        // The edition is set before the window is built, and each pass builds a window of its own.
        services.edition = edition;
        SetupWindow window(services);
        ASSERT_TRUE(window.load());
        window.show();
        test::pumpEvents();
        wxFrame* frame = window.frame();
        auto& form = window.controller();

        expectLockedText(frame, "txtServerName", "print.corp.example",
                         managedName(t::SpokenServerName));
        expectLockedText(frame, "txtPrintUserID", "10086", managedName(t::SpokenPrintUserID));
        expectLockedBox(frame, "btnChkHttps", true);
        // The user's key presses do not reach a read-only field.
        auto* server = test::findWidget<wxTextCtrl>(frame, "txtServerName");
        frame->Raise();
        // The simulator sends keys to whatever has the focus, not to a widget it is given, so the
        // window is raised and the field focused first.
        server->SetFocus();
        // With the cursor at the end, a key that got through would give "print.corp.examplex".
        server->SetInsertionPointEnd();
        test::pumpEvents();
        wxUIActionSimulator keyboard;
        keyboard.Char('x');
        test::pumpEvents();
        EXPECT_EQ(server->GetValue(), "print.corp.example");
        // The widget and the model are checked separately, since a change could reach one without
        // the other.
        EXPECT_EQ(form.txtServerName.text(), "print.corp.example");

        // The proxy box is open: clicked, it opens the proxy fields, which take typing.
        auto* proxy = test::findWidget<wxCheckBox>(frame, "btnChkProxy");
        EXPECT_TRUE(proxy->IsEnabled());
        EXPECT_TRUE(proxy->GetToolTipText().empty());
        // SetValue on a check box sends no event, so the click's event is made by hand below.
        proxy->SetValue(true);
        wxCommandEvent toggle(wxEVT_CHECKBOX, proxy->GetId());
        toggle.SetEventObject(proxy);
        // The event carries the new state itself: 1 for checked, which is what IsChecked reads.
        toggle.SetInt(1);
        proxy->ProcessWindowEvent(toggle);
        test::pumpEvents();
        EXPECT_TRUE(form.btnChkProxy.isOn());
        // UseProxy starts as 0, so this field is tried only after the proxy box has been switched
        // on.
        expectOpenText(frame, "txtFldUserName", form.txtFldUserName, "proxy-user");
        if (edition == app::Edition::Installer) {
            expectOpenText(frame, "txtPortName", form.txtPortName, "Floor 3 PDF");
        }
        test::expectEveryControlNamed(frame);
        // The name carries edition and language, so the four pictures do not overwrite one
        // another: managed-setup-installer-en.png, for example.
        test::saveScreenshotIfAsked(
            std::string("managed-setup-") +
            (edition == app::Edition::Installer ? "installer-" : "settings-") + GetParam());
    }
}

TEST_P(ManagedFieldsGuiTest, PreferencesWindow) {
    // Has to come before the controller is built, so that it starts with DingUID managed as well.
    env.setManagedPreferences(Level::User, {{"UID", "10086"}, {"DingUID", "ding-corp-7"}});
    // This window is handed its controller instead of holding one, so the controller is declared
    // first and outlives it.
    preferences::SettingWindow controller(services);
    PreferencesWindow window(services, controller);
    ASSERT_TRUE(window.load());
    window.show();
    test::pumpEvents();
    wxFrame* frame = window.frame();

    // The first and the last of the four address parts stand for all of them.
    for (auto [name, value, part] :
         {std::tuple{"txtFldServerIP1", "10", "1"}, std::tuple{"txtFldServerIP4", "40", "4"}}) {
        // The name is filled twice: the part's number goes into the address text, and the result
        // into the pattern for managed fields.
        expectLockedText(
            frame, name, value,
            app::filledText(services.text(t::ManagedSpokenName),
                            app::filledText(services.text(t::SpokenServerAddressPart), part)));
    }
    expectLockedText(frame, "txtFldServerPort", "443", managedName(t::SpokenServerPort));
    // With both IDs managed, the field shows and speaks of DingUID, ding-corp-7, and not of UID,
    // 10086.
    expectLockedText(frame, "viewUserID", "ding-corp-7", managedName(t::SpokenDingUID));
    expectLockedBox(frame, "btnChkHttps", true);
    auto* scan = test::findWidget<wxButton>(frame, "btnScanQRCode");
    EXPECT_FALSE(scan->IsEnabled());
    // The scan button has a tooltip text of its own, not the one the managed fields share.
    EXPECT_EQ(scan->GetToolTipText().utf8_string(), services.text(t::ManagedSignInToolTip));

    // CorpName has a value in the initial configuration but is not managed, so its field must stay
    // open. The typed text differs from "Acme", so a model left unchanged would be noticed.
    expectOpenText(frame, "txtFldCorpName", controller.txtFldCorpName, "Acme Asia");
    expectOpenText(frame, "txtFldLocalServerPort", controller.txtFldLocalServerPort, "8080");
    EXPECT_TRUE(test::findWidget<wxCheckBox>(frame, "btnChkProxy")->IsEnabled());
    test::expectEveryControlNamed(frame);
    test::saveScreenshotIfAsked(std::string("managed-preferences-") + GetParam());
}

// The last argument names the runs, because a test name may not contain the hyphen of "zh-Hans".
INSTANTIATE_TEST_SUITE_P(BothLanguages, ManagedFieldsGuiTest, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) {
                             // The parameter is a const char*, so it is made a std::string first:
                             // == on the bare pointer would compare addresses, not letters.
                             return std::string(info.param) == "en" ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace bx::gui
