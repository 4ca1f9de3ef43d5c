/*
 * Checks the setup form from the typed character up to the blank and change checks. One table test
 * runs the text filter alone; the others build a whole ViewController on fake services, act on its
 * controls and read back their state. Stored settings go into the test environment before load()
 * builds the form, since loading fills the controls from them. Several tests walk the
 * ViewController::fields() table, whose rows point to either a text control or a check box. Alerts
 * collect in one shared list, so a test that looks at its first entry clears it between steps.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/log.h"
#include "setup/input_filter.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::setup {
namespace {

// Digits are cut to length before the value is capped: "1234" as an octet becomes "123", where
// capping first would give "255". Leading zeros survive, so "007" is not rewritten as a number.
TEST(InputFilter, RewritesTypedTextByFieldKind) {
    using K = FilterKind;
    struct Case {
        FilterKind kind;
        const char* typed;
        const char* shown;
    } cases[] = {
        {K::Octet, "12a3", "123"},
        {K::Octet, "1234", "123"},
        {K::Octet, "300", "255"},
        {K::Octet, "256", "255"},
        {K::Octet, "255", "255"},
        {K::Octet, "007", "007"},
        {K::Octet, "", ""},
        {K::Octet, "9x9", "99"},
        {K::Octet, "2561", "255"},
        {K::Port, "99999", "65535"},
        {K::Port, "65535", "65535"},
        {K::Port, "070", "070"},
        {K::Port, "8a0", "80"},
        {K::Port, "1234567", "12345"},
        {K::Port, "65536", "65535"},
        {K::Description, "My \"Office\" 'PDF' \\ printer", "My Office PDF  printer"},
        {K::UserID, "12ab34", "1234"},
        {K::UserID, "1234567890123456789012345", "12345678901234567890"},
        {K::None, "any \"text\" 12a", "any \"text\" 12a"},
    };
    for (const auto& c : cases) {
        // The kind is printed as its number beside the typed text, which together point to the
        // failing row. EXPECT lets the remaining rows run.
        EXPECT_EQ(filterFieldText(c.kind, c.typed), c.shown)
            << static_cast<int>(c.kind) << " typed " << c.typed;
    }
}

// GoogleTest builds a new fixture for each test, so settings, services and recorded alerts do not
// carry over from one test to the next.
class SetupFormTest : public ::testing::Test, protected test::FakeServices {
  protected:
    // The environment has to be in the services before load() hands them to a controller.
    SetupFormTest() { services.environment = env.environment(); }

    // A second call destroys the earlier controller, so a reference returned before it must not be
    // used afterwards. The edition is set first, so that the new controller finds it from its
    // construction on.
    ViewController& load(app::Edition edition) {
        services.edition = edition;
        controller = std::make_unique<ViewController>(services);
        controller->viewDidLoad();
        controller->viewWillAppear();
        return *controller;
    }

    // Declared before the controller and therefore destroyed after it: the environment outlives
    // the form that was built on it.
    test::TestEnvironment env;
    std::unique_ptr<ViewController> controller;
};

// The two stores hold different descriptions, so the text in the printer field tells which one the
// edition read.
TEST_F(SetupFormTest, EditionDecidesTitleButtonsPrinterFieldAndSource) {
    env.setInitialConfiguration({{"PrinterDescription", "Initial PDF"}});
    env.setInstalledPreferences({{"PrinterDescription", "Installed PDF"}});

    auto& installer = load(app::Edition::Installer);
    EXPECT_EQ(installer.window.title(), "TitleUIIstall");  // no table: the key shows
    EXPECT_FALSE(installer.btnInstall.hidden());
    EXPECT_TRUE(installer.buttonOkay.hidden());
    EXPECT_TRUE(installer.txtPortName.enabled());
    EXPECT_EQ(installer.txtPortName.text(), "Initial PDF");

    // From here on the installer reference is dangling, because load() has replaced its
    // controller.
    auto& settings = load(app::Edition::Settings);
    EXPECT_EQ(settings.window.title(), "TitleUISave");
    EXPECT_TRUE(settings.btnInstall.hidden());
    EXPECT_FALSE(settings.buttonOkay.hidden());
    EXPECT_FALSE(settings.txtPortName.enabled());
    EXPECT_EQ(settings.txtPortName.text(), "Installed PDF");

    // A title changed in between is put back when the view appears again, so the title cannot be
    // set in viewDidLoad alone.
    settings.window.setTitle("changed");
    settings.viewWillAppear();
    EXPECT_EQ(settings.window.title(), "TitleUISave");
}

TEST_F(SetupFormTest, TypingIsFilteredInPlace) {
    auto& form = load(app::Edition::Installer);
    // The letter goes first, leaving "300", which is then capped to "255".
    form.txtFldProxyIP1.userEditText("3a00");
    form.txtPrintUserID.userEditText("12x");
    form.txtPortName.userEditText("A'B");
    form.txtServerName.userEditText("print.example.com'");
    EXPECT_EQ(form.txtFldProxyIP1.text(), "255");
    EXPECT_EQ(form.txtPrintUserID.text(), "12");
    EXPECT_EQ(form.txtPortName.text(), "AB");
    EXPECT_EQ(form.txtServerName.text(), "print.example.com'");

    // Every field of the form, typed into alike.
    const std::string typed = "1'2a3456789012345678901234";
    // The typed text holds an apostrophe, a letter and 24 digits, so the filters give different
    // results: the printer name loses just the apostrophe, an octet keeps 3 digits, a port 5 and
    // the user ID 20. Server name, user name and password keep everything.
    const std::map<std::string, std::string> shown = {
        {"txtPortName", "12a3456789012345678901234"},
        {"txtServerName", typed},
        {"txtFldServerPort", "12345"},
        {"txtFldProxyIP1", "123"},
        {"txtFldProxyIP2", "123"},
        {"txtFldProxyIP3", "123"},
        {"txtFldProxyIP4", "123"},
        {"txtFldProxyPort", "12345"},
        {"txtFldUserName", typed},
        {"txtFldPassword", typed},
        {"txtPrintUserID", "12345678901234567890"},
    };
    std::size_t textFields = 0;
    for (const auto& field : ViewController::fields()) {
        if (!field.text) continue;
        ++textFields;
        auto& control = form.*field.text;
        control.userEditText(typed);
        // ASSERT, because at() on the next line would throw for an outlet the map does not list.
        ASSERT_TRUE(shown.count(field.outlet)) << field.outlet;
        EXPECT_EQ(control.text(), shown.at(field.outlet)) << field.outlet;
    }
    // The loop finds a table row without an expected text; the count finds an expected text whose
    // row is gone.
    EXPECT_EQ(textFields, shown.size());
}

TEST_F(SetupFormTest, HttpsBoxCouplesThePort) {
    // A stored port that is not 443 shows that loading keeps the stored value: the port is
    // rewritten when the user toggles the box, not when the form is filled.
    env.setInitialConfiguration({{"UseHttps", "1"}, {"ServerPort", "8443"}});
    auto& form = load(app::Edition::Installer);
    EXPECT_TRUE(form.btnChkHttps.isOn());
    EXPECT_EQ(form.txtFldServerPort.text(), "8443");
    EXPECT_FALSE(form.txtFldServerPort.enabled());

    form.btnChkHttps.userToggle();
    EXPECT_EQ(form.txtFldServerPort.text(), "80");
    EXPECT_TRUE(form.txtFldServerPort.enabled());
    form.txtFldServerPort.userEditText("8080");
    form.btnChkHttps.userToggle();
    // The toggle overwrites even a port typed by hand: 8080 is lost and 443 takes its place.
    EXPECT_EQ(form.txtFldServerPort.text(), "443");
    EXPECT_FALSE(form.txtFldServerPort.enabled());
}

TEST_F(SetupFormTest, ProxyBoxGreysTheProxyControls) {
    env.setInitialConfiguration({{"UseProxy", "0"}, {"ProxyIP1", "10"}});
    auto& form = load(app::Edition::Installer);
    EXPECT_FALSE(form.btnChkProxy.isOn());
    EXPECT_FALSE(form.txtFldProxyIP1.enabled());
    EXPECT_FALSE(form.txtFldPassword.enabled());
    EXPECT_EQ(form.lblProxyPortRange.textColour(), platform::TextColour::Disabled);
    // Disabling a control leaves its text alone, so the stored address is still there when the
    // proxy is switched on again.
    EXPECT_EQ(form.txtFldProxyIP1.text(), "10");

    form.btnChkProxy.userToggle();
    EXPECT_TRUE(form.txtFldProxyIP1.enabled());
    EXPECT_TRUE(form.txtFldUserName.enabled());
    EXPECT_EQ(form.lblProxyIP.textColour(), platform::TextColour::Standard);
    EXPECT_EQ(form.txtFldProxyIP1.text(), "10");
    EXPECT_TRUE(form.txtServerName.enabled());  // not a proxy control
}

TEST_F(SetupFormTest, FlagsOtherThanZeroShowOnAndCountAsChanged) {
    env.setInitialConfiguration({});
    // An empty flag is not "0", so its box shows on. What is stored still differs from what the
    // form holds, so the form counts as changed before anyone touches it.
    env.setInstalledPreferences({{"UseProxy", ""}, {"UseHttps", "1"}});
    auto& form = load(app::Edition::Settings);
    EXPECT_TRUE(form.btnChkProxy.isOn());
    EXPECT_TRUE(form.IsSettingChanged());
}

TEST_F(SetupFormTest, UntouchedFormIsUnchangedAndEditsAreSeen) {
    env.setInitialConfiguration({{"ServerName", "s"}, {"UseHttps", "0"}, {"UID", "42"}});
    auto& form = load(app::Edition::Settings);
    EXPECT_FALSE(form.IsSettingChanged());
    form.txtFldPassword.userEditText("secret");
    EXPECT_TRUE(form.IsSettingChanged());
    // No password is stored, so emptying the field brings the form back to the stored state.
    form.txtFldPassword.userEditText("");
    EXPECT_FALSE(form.IsSettingChanged());
    // Compared against the settings as stored now, not as loaded.
    env.setInstalledPreferences({{"UID", "43"}});
    // Nobody has edited the form since: it still holds 42 while the store now says 43.
    EXPECT_TRUE(form.IsSettingChanged());
}

// Any one field edited counts as a change, and put back it no longer does.
TEST_F(SetupFormTest, EveryFieldCountsForTheChangeCheck) {
    env.setInitialConfiguration({});
    env.setInstalledPreferences({{"UseHttps", "0"}, {"UseProxy", "1"}, {"ProxyIP2", "10"}});
    auto& form = load(app::Edition::Settings);
    EXPECT_FALSE(form.IsSettingChanged());
    // The thirteen fields the writer stores: a row missing from the table would leave its field
    // out of the change check.
    const std::vector<std::string> expected = {
        "txtPortName",    "txtServerName",  "btnChkHttps",    "txtFldServerPort", "btnChkProxy",
        "txtFldProxyIP1", "txtFldProxyIP2", "txtFldProxyIP3", "txtFldProxyIP4",   "txtFldProxyPort",
        "txtFldUserName", "txtFldPassword", "txtPrintUserID"};
    std::vector<std::string> visited;
    for (const auto& field : ViewController::fields()) {
        // Names the field in each failure below, as the same expectations run for all rows.
        SCOPED_TRACE(field.outlet);
        visited.push_back(field.outlet);
        if (field.text) {
            auto& control = form.*field.text;
            const std::string before = control.text();
            control.setText(before + "1");
            EXPECT_TRUE(form.IsSettingChanged());
            // Each row is put back before the next one, or its leftover edit would make the
            // following check pass by itself.
            control.setText(before);
        } else {
            auto& box = form.*field.flag;
            // setOn() rather than userToggle(), which would also write 443 or 80 into the server
            // port, so flipping the box twice might not restore the form.
            box.setOn(!box.isOn());
            EXPECT_TRUE(form.IsSettingChanged());
            box.setOn(!box.isOn());
        }
        EXPECT_FALSE(form.IsSettingChanged());
    }
    // Compared as a list, so the order of the rows and any repeated row matter too, not just which
    // fields are present.
    EXPECT_EQ(visited, expected);
}

TEST_F(SetupFormTest, EveryFieldHasASpokenName) {
    env.copyResource("en.lproj");
    // The resource must be copied into the bundle before the table is read from it, and the table
    // must be in the services before load() builds the form.
    services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
    auto& form = load(app::Edition::Installer);
    const std::map<std::string, std::string> spoken = {
        {"txtPortName", "Printer name"},
        {"txtServerName", "Server address"},
        {"txtFldServerPort", "Server port"},
        {"txtFldProxyIP1", "Proxy address, part 1 of 4"},
        {"txtFldProxyIP2", "Proxy address, part 2 of 4"},
        {"txtFldProxyIP3", "Proxy address, part 3 of 4"},
        {"txtFldProxyIP4", "Proxy address, part 4 of 4"},
        {"txtFldProxyPort", "Proxy port"},
        {"txtFldUserName", "Proxy user name"},
        {"txtFldPassword", "Proxy password"},
        {"txtPrintUserID", "Print user ID"},
    };
    std::set<std::string> textFieldsVisited;
    std::set<std::string> boxesVisited;
    for (const auto& field : ViewController::fields()) {
        if (field.text) {
            ASSERT_TRUE(spoken.count(field.outlet)) << field.outlet;
            EXPECT_EQ((form.*field.text).accessibilityLabel(), spoken.at(field.outlet));
            textFieldsVisited.insert(field.outlet);
        } else {
            // A check box speaks its title.
            EXPECT_FALSE((form.*field.flag).title().empty()) << field.outlet;
            boxesVisited.insert(field.outlet);
        }
    }
    // Every field above is a row of the table: a missing row would go unspoken unnoticed.
    std::set<std::string> textFields;
    for (const auto& [outlet, name] : spoken) textFields.insert(outlet);
    EXPECT_EQ(textFieldsVisited, textFields);
    EXPECT_EQ(boxesVisited, (std::set<std::string>{"btnChkHttps", "btnChkProxy"}));
    // The help button is no row of the field table, so the loop does not reach it.
    EXPECT_EQ(form.btnHelp1.accessibilityLabel(), "How do I find my print user ID?");
}

TEST_F(SetupFormTest, BlankChecksStopAtTheFirstBlankField) {
    env.setInitialConfiguration({{"UseProxy", "0"}, {"ProxyPort", ""}});
    auto& form = load(app::Edition::Installer);
    platform::LogCapture log;

    form.txtServerName.setText("");
    form.txtFldServerPort.setText("");
    form.txtPrintUserID.setText("");
    // The printer name, first in the form, and a text of spaces is as blank as none.
    form.txtPortName.setText(" \xE3\x80\x80");
    EXPECT_FALSE(form.checkUISettingIsNotEmpty());
    // ASSERT, because the lines below index the first alert, which does not exist in an empty
    // list.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].style, platform::AlertStyle::Informational);
    EXPECT_EQ(alerts.shown[0].messageText, "BlankPrinterNameTitle");
    EXPECT_EQ(alerts.shown[0].informativeText, "BlankPrinterNameText");
    // Besides the alert, the check moves the focus to the field that stopped it.
    EXPECT_EQ(form.window.firstResponder(), &form.txtPortName);
    EXPECT_TRUE(log.contains("[ERROR] Printer name should not be blank."));
    form.txtPortName.setText("Office PDF");
    // Cleared so that index 0 and the log speak of the next check alone.
    alerts.shown.clear();
    log.clear();

    EXPECT_FALSE(form.checkUISettingIsNotEmpty());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].style, platform::AlertStyle::Informational);
    EXPECT_EQ(alerts.shown[0].messageText, "WarnningTitleServerIP");
    EXPECT_EQ(alerts.shown[0].informativeText, "WarnningInforServerIP");
    EXPECT_EQ(form.window.firstResponder(), &form.txtServerName);
    // A blank server address raises an alert but writes no log line, unlike the other blank fields
    // tested here.
    EXPECT_TRUE(log.lines().empty());

    form.txtServerName.setText(" ");  // spaces are not blank
    EXPECT_FALSE(form.checkUISettingIsNotEmpty());
    // The list is no longer cleared between steps, so the newest alert is read from its end.
    EXPECT_EQ(alerts.shown.back().messageText, "WarnningTitleServerPort");
    EXPECT_TRUE(log.contains("[ERROR] Server port should not be blank."));
    EXPECT_EQ(form.window.firstResponder(), &form.txtFldServerPort);

    form.txtFldServerPort.setText("443");  // proxy off: its blank port does not stop the check
    EXPECT_FALSE(form.checkUISettingIsNotEmpty());
    EXPECT_EQ(alerts.shown.back().messageText, "WarnningTitleUIDPort");
    EXPECT_TRUE(log.contains("[ERROR] Print UserID should not be blank."));
    EXPECT_EQ(form.window.firstResponder(), &form.txtPrintUserID);

    // With the proxy on, its blank port is reported although the user ID is still blank as well:
    // the proxy port is checked before the user ID.
    form.btnChkProxy.userToggle();
    EXPECT_FALSE(form.checkUISettingIsNotEmpty());
    EXPECT_EQ(alerts.shown.back().informativeText, "WarnningInforProxyPort");
    EXPECT_TRUE(
        log.contains("[ERROR] Proxy port should not be blank when \"Use Proxy\" is selected."));
    EXPECT_EQ(form.window.firstResponder(), &form.txtFldProxyPort);

    form.txtFldProxyPort.setText("3128");
    form.txtPrintUserID.setText("1");
    alerts.shown.clear();
    // With the proxy still on and its port filled, no check stops: the result is true and no alert
    // appears.
    EXPECT_TRUE(form.checkUISettingIsNotEmpty());
    EXPECT_TRUE(alerts.shown.empty());
}

}  // namespace
}  // namespace bx::setup
