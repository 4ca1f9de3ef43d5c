/*
 * Drives the setup window's form from one table whose rows tie a control to its setting key, input
 * filter and spoken name. Loading the window sets the titles, fills the controls from the
 * looked-up settings and then locks the managed ones. While the user types, the row of the edited
 * field picks the filter. The same rows later yield the entries to save and the comparison that
 * tells whether anything changed. viewDidLoad has to run before a save with a copy, because it
 * creates the installer object that the copy calls.
 */
#include "setup/view_controller.h"

#include <algorithm>
#include <string_view>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "platform/log.h"
#include "settings/setting_keys.h"

namespace bx::setup {

namespace t = app::text;
namespace key = settings::key;

namespace {

using F = FilterKind;
using VC = ViewController;

// The order of the rows is the order in which the form's entries are saved and compared. The
// controls are given as member pointers, so one constant table serves any controller through
// this->*. A new row is filled, saved, compared and locked by the loops below without further
// code; the numbers 1 to 4 tell the proxy's octets apart.
constexpr FormField kFields[] = {
    {"txtPortName", key::PrinterDescription, F::Description, &VC::txtPortName, nullptr,
     t::SpokenPrinterName},
    {"txtServerName", key::ServerName, F::None, &VC::txtServerName, nullptr, t::SpokenServerName},
    {"btnChkHttps", key::UseHttps, F::None, nullptr, &VC::btnChkHttps},
    {"txtFldServerPort", key::ServerPort, F::Port, &VC::txtFldServerPort, nullptr,
     t::SpokenServerPort},
    {"btnChkProxy", key::UseProxy, F::None, nullptr, &VC::btnChkProxy},
    {"txtFldProxyIP1", key::ProxyIP1, F::Octet, &VC::txtFldProxyIP1, nullptr,
     t::SpokenProxyAddressPart, 1},
    {"txtFldProxyIP2", key::ProxyIP2, F::Octet, &VC::txtFldProxyIP2, nullptr,
     t::SpokenProxyAddressPart, 2},
    {"txtFldProxyIP3", key::ProxyIP3, F::Octet, &VC::txtFldProxyIP3, nullptr,
     t::SpokenProxyAddressPart, 3},
    {"txtFldProxyIP4", key::ProxyIP4, F::Octet, &VC::txtFldProxyIP4, nullptr,
     t::SpokenProxyAddressPart, 4},
    {"txtFldProxyPort", key::ProxyPort, F::Port, &VC::txtFldProxyPort, nullptr, t::SpokenProxyPort},
    {"txtFldUserName", key::UserName, F::None, &VC::txtFldUserName, nullptr,
     t::SpokenProxyUserName},
    {"txtFldPassword", key::Password, F::None, &VC::txtFldPassword, nullptr,
     t::SpokenProxyPassword},
    {"txtPrintUserID", key::UID, F::UserID, &VC::txtPrintUserID, nullptr, t::SpokenPrintUserID},
};

// A row is a text field or a check box; a check box is neither filtered nor named apart.
constexpr bool wellFormed(const FormField& field) {
    if (field.flag) return !field.text && field.filter == F::None && !field.spokenKey;
    return field.text && field.spokenKey;
}
// The loops below rely on this: the constructor follows field.text for a row with a filter, and
// setSpokenNames for a row with a spoken key, without testing the pointer. A malformed row stops
// the build instead of failing at run time.
static_assert(std::ranges::all_of(kFields, wellFormed));

}  // namespace

// The span refers to a constant with static storage, so it stays valid without any controller.
std::span<const FormField> ViewController::fields() {
    return kFields;
}

// The actions capture this, so the controller must stay alive and at the same address for as long
// as its controls can call them.
ViewController::ViewController(app::Services& services)
    : services_(services), edition_(app::editionSwitch(services.edition)) {
    btnChkHttps.setAction([this] { clickChkBoxUseHttpsButton(btnChkHttps); });
    btnChkProxy.setAction([this] { clickChkboxUserProxyServer(); });
    btnTestConnect.setAction([this] { testServerConnection(); });
    btnHelp1.setAction([this] { clickbtnHelp1(); });
    btnInstall.setAction([this] { clickBtnInstall(); });
    buttonOkay.setAction([this] { clickOKButton(); });
    buttonCancel.setAction([this] { clickCancelButton(); });
    for (const auto& field : fields()) {
        if (field.filter == FilterKind::None) continue;
        (this->*field.text).setTextDidChange([this](platform::TextField& edited) {
            controlTextDidChange(edited);
        });
    }
}

// Pairs each outlet name with the address of the control. The pointers lead into this controller
// and must not be used after it is gone. Labels and buttons are listed by hand, while the form's
// fields are appended from the table.
std::vector<std::pair<const char*, platform::Control*>> ViewController::outlets() {
    std::vector<std::pair<const char*, platform::Control*>> list = {
        {"lblPrinterDesc", &lblPrinterDesc},
        {"lblServerSettingGroup", &lblServerSettingGroup},
        {"lblServerIP", &lblServerIP},
        {"lblServerPort", &lblServerPort},
        {"lblProxySettings", &lblProxySettings},
        {"lblProxyIP", &lblProxyIP},
        {"lblProxyPort", &lblProxyPort},
        {"lblProxyPortRange", &lblProxyPortRange},
        {"lblUserName", &lblUserName},
        {"lblPasswd", &lblPasswd},
        {"lblPrintUserID", &lblPrintUserID},
        {"btnHelp1", &btnHelp1},
        {"btnHelp2", &btnHelp2},
        {"btnTestConnect", &btnTestConnect},
        {"btnInstall", &btnInstall},
        {"buttonOkay", &buttonOkay},
        {"buttonCancel", &buttonCancel},
    };
    for (const auto& field : fields()) {
        list.emplace_back(field.outlet,
                          field.text ? static_cast<platform::Control*>(&(this->*field.text))
                                     : static_cast<platform::Control*>(&(this->*field.flag)));
    }
    return list;
}

// Matches by the control's address, not by its text, so two fields with equal contents are still
// told apart. Null means the control is not in the table.
const FormField* ViewController::fieldOf(const platform::TextField& text) const {
    for (const auto& field : fields()) {
        if (field.text && &(this->*field.text) == &text) return &field;
    }
    return nullptr;
}

std::string ViewController::shownValue(const FormField& field) const {
    return field.text ? (this->*field.text).text() : (this->*field.flag).flagString();
}

// Takes every row, blank or disabled ones included: the proxy's address and login are still saved
// while the proxy box is off.
platform::OrderedStringDictionary ViewController::formSettings() const {
    platform::OrderedStringDictionary entries;
    for (const auto& field : fields()) entries.emplace_back(field.settingKey, shownValue(field));
    return entries;
}

// A mode set in the services overrides the edition's own.
settings::SettingsLookup ViewController::lookup() const {
    return settings::SettingsLookup(services_.environment,
                                    services_.lookupMode.value_or(edition_.lookupMode));
}

void ViewController::viewDidLoad() {
    initWindow();
    printerInstaller =
        std::make_unique<scripts::QVPrinterInstaller>(services_.environment, *services_.scripts);
}

void ViewController::viewWillAppear() {
    window.setTitle(services_.text(edition_.windowTitleKey));
    btnInstall.setHidden(!edition_.installButtonShown);
    buttonOkay.setHidden(!edition_.okButtonShown);
    if (edition_.printerFieldDisabled) txtPortName.setEnabled(false);
    // Install is the default button wherever it is shown, even when OK is shown beside it.
    window.setDefaultButton(edition_.installButtonShown ? &btnInstall : &buttonOkay);
}

void ViewController::initWindow() {
    lblPrinterDesc.setText(services_.text(t::TitlePrinterDescriptionName));
    lblServerSettingGroup.setTitle(services_.text(t::TitleServerGroup));
    btnChkHttps.setTitle(services_.text(t::TitleServerUseHttps));
    lblServerIP.setText(services_.text(t::TitleServerIPAddress));
    lblServerPort.setText(services_.text(t::TitleServerPort));
    lblProxySettings.setTitle(services_.text(t::TitleProxyGroup));
    btnChkProxy.setTitle(services_.text(t::TitleProxyUseProxy));
    lblProxyIP.setText(services_.text(t::TitleProxyIPAddress));
    lblProxyPort.setText(services_.text(t::TitleProxyPort));
    lblUserName.setText(services_.text(t::TitleProxyUser));
    lblPasswd.setText(services_.text(t::TitleProxyPasswd));
    lblPrintUserID.setText(services_.text(t::TitleUID));
    btnHelp2.setText(services_.text(t::TitleHelp));
    btnTestConnect.setTitle(services_.text(t::TitleCheckButton));
    buttonCancel.setTitle(services_.text(t::TitleCancleButton));
    btnInstall.setTitle(services_.text(t::TitleInstallButton));
    buttonOkay.setTitle(services_.text(t::TitleSaveButton));
    // Must run before lockManagedFields, which reads these names and wraps them in its own text.
    setSpokenNames();

    // A box is on for every looked-up value but exactly "0", an empty one included.
    const auto settings = lookup();
    for (const auto& field : fields()) {
        const std::string value = settings.value(field.settingKey);
        if (field.text) {
            (this->*field.text).setText(value);
        } else {
            (this->*field.flag).setOn(value != "0");
        }
    }
    // The port's looked-up text is kept here; only a click on the box replaces it with 443 or 80.
    // This and grayProxyUI read the check boxes, so both must follow the loop that sets them.
    txtFldServerPort.setEnabled(!btnChkHttps.isOn());
    grayProxyUI();
    lockManagedFields(settings.managedSettings().values);
}

// Only the keys of the managed settings matter here, since the controls already got their values
// in initWindow. The label is built from the present one, so a second run without setSpokenNames
// in between would wrap a text field's name twice.
void ViewController::lockManagedFields(const platform::StringDictionary& managed) {
    for (const auto& field : fields()) {
        if (!managed.count(field.settingKey)) continue;
        platform::Control& control = field.text
                                         ? static_cast<platform::Control&>(this->*field.text)
                                         : static_cast<platform::Control&>(this->*field.flag);
        // A check box is spoken by its title.
        std::string name =
            field.text ? (this->*field.text).accessibilityLabel() : (this->*field.flag).title();
        // The lock is kept apart from the enabled state: clickChkBoxUseHttpsButton asks for it to
        // leave a managed port's text alone.
        control.setLocked(true);
        control.setToolTip(services_.text(t::ManagedToolTip));
        control.setAccessibilityLabel(
            app::filledText(services_.text(t::ManagedSpokenName), std::move(name)));
    }
}

void ViewController::setSpokenNames() {
    // The fields' labels sit beside them, and the octets between dots: name each one.
    for (const auto& field : fields()) {
        if (!field.spokenKey) continue;
        std::string name = services_.text(field.spokenKey);
        // The four octets share one text and differ only by the number filled in.
        if (field.part) name = app::filledText(std::move(name), std::to_string(field.part));
        (this->*field.text).setAccessibilityLabel(name);
    }
    // The help button shows only "?".
    btnHelp1.setAccessibilityLabel(services_.text(t::TitleHelp));
}

// Filters the whole text, not just the last character typed: in an octet field, "25" followed by
// "6" turns into "255" at once.
void ViewController::controlTextDidChange(platform::TextField& field) {
    const FormField* row = fieldOf(field);
    if (!row) return;
    field.setText(filterFieldText(row->filter, field.text()));
}

void ViewController::clickChkBoxUseHttpsButton(platform::CheckBox& sender) {
    // A port the organisation sets stays as it set it.
    if (txtFldServerPort.locked()) {
        txtFldServerPort.setEnabled(!sender.isOn());
        return;
    }
    // The port typed before is not remembered: 8080 becomes 443 when the box is ticked and 80 when
    // it is cleared.
    if (sender.isOn()) {
        txtFldServerPort.setEnabled(false);
        txtFldServerPort.setText("443");
    } else {
        txtFldServerPort.setEnabled(true);
        txtFldServerPort.setText("80");
    }
}

void ViewController::clickChkboxUserProxyServer() {
    grayProxyUI();
}

// Fits the proxy controls to the proxy box, both after loading and on each click. Fields are
// disabled but keep their text, so ticking the box again brings the old entries back into use.
// Labels only change colour. The result is always true.
bool ViewController::grayProxyUI() {
    const bool on = btnChkProxy.isOn();
    for (auto* field : {&txtFldProxyIP1, &txtFldProxyIP2, &txtFldProxyIP3, &txtFldProxyIP4,
                        &txtFldProxyPort, &txtFldUserName, &txtFldPassword}) {
        field->setEnabled(on);
    }
    const auto colour = on ? platform::TextColour::Standard : platform::TextColour::Disabled;
    for (auto* label : {&lblProxyIP, &lblProxyPort, &lblUserName, &lblPasswd, &lblProxyPortRange}) {
        label->setTextColour(colour);
    }
    return true;
}

void ViewController::showInformational(const char* titleKey, const char* textKey) {
    platform::Alert alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = services_.text(titleKey);
    alert.informativeText = services_.text(textKey);
    services_.alerts->runModal(alert);
}

namespace {

// Nothing but spaces: ASCII white space, the no-break space and the ideographic space that
// Chinese input methods type.
bool onlySpaces(std::string_view text) {
    // Strips one blank from the front per turn. The two wide blanks are matched as whole UTF-8
    // sequences of two and three bytes, so a character that merely shares their first byte counts
    // as text. Empty input skips the loop and counts as blank.
    while (!text.empty()) {
        if (std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos) {
            text.remove_prefix(1);
        } else if (text.starts_with("\xC2\xA0")) {
            text.remove_prefix(2);
        } else if (text.starts_with("\xE3\x80\x80")) {
            text.remove_prefix(3);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Conditions are all evaluated while the table is built; the loop then reports the first failure
// only. With server name and port both empty, the user hears of the server name alone, and of the
// port at the next try. A null log line means the alert appears without a log entry.
bool ViewController::checkUISettingIsNotEmpty() {
    struct Check {
        bool failed;
        const char* logLine;
        const char* titleKey;
        const char* textKey;
        platform::TextField* focus;
    };
    const Check checks[] = {
        // The install script takes the printer name as the print queue's: without one it refuses
        // after the administrator prompt, so the form asks for it before any request.
        {edition_.printerNameRequired && onlySpaces(txtPortName.text()),
         "[ERROR] Printer name should not be blank.", t::BlankPrinterNameTitle,
         t::BlankPrinterNameText, &txtPortName},
        {txtServerName.text().empty(), nullptr, t::WarnningTitleServerIP, t::WarnningInforServerIP,
         &txtServerName},
        {txtFldServerPort.text().empty(), "[ERROR] Server port should not be blank.",
         t::WarnningTitleServerPort, t::WarnningInforServerPort, &txtFldServerPort},
        {btnChkProxy.isOn() && txtFldProxyPort.text().empty(),
         "[ERROR] Proxy port should not be blank when \"Use Proxy\" is selected.",
         t::WarnningTitleProxyPort, t::WarnningInforProxyPort, &txtFldProxyPort},
        {txtPrintUserID.text().empty(), "[ERROR] Print UserID should not be blank.",
         t::WarnningTitleUIDPort, t::WarnningInforUIDPort, &txtPrintUserID},
    };
    for (const auto& check : checks) {
        if (!check.failed) continue;
        if (check.logLine) platform::log(check.logLine);
        showInformational(check.titleKey, check.textKey);
        // The focus moves after the modal alert has ended, so the user lands in the field to
        // correct.
        window.makeFirstResponder(*check.focus);
        return false;
    }
    return true;
}

// Compares exact strings, so "080" differs from "80", and stops at the first difference. The
// distributed address has no row in the table, so a new one alone does not count as a change.
// Cancelling uses the answer to decide whether to offer a save.
bool ViewController::IsSettingChanged() {
    // Against the settings as stored now, field by field in the form's order.
    const auto settings = lookup();
    for (const auto& field : fields()) {
        if (shownValue(field) != settings.value(field.settingKey)) return true;
    }
    return false;
}

}  // namespace bx::setup
