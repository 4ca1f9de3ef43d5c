#include "setup/view_controller.h"

#include "app/text_keys.h"
#include "platform/log.h"
#include "setup/input_filter.h"

namespace bx::setup {

namespace t = app::text;

ViewController::ViewController(app::Services& services)
    : services_(services), edition_(app::editionSwitch(services.edition)) {
    btnChkHttps.setAction([this] { clickChkBoxUseHttpsButton(btnChkHttps); });
    btnChkProxy.setAction([this] { clickChkboxUserProxyServer(); });
    btnTestConnect.setAction([this] { testServerConnection(); });
    btnHelp1.setAction([this] { clickbtnHelp1(); });
    btnInstall.setAction([this] { clickBtnInstall(); });
    buttonOkay.setAction([this] { clickOKButton(); });
    buttonCancel.setAction([this] { clickCancelButton(); });
    for (auto* field : filteredFields()) {
        field->setTextDidChange(
            [this](platform::TextField& edited) { controlTextDidChange(edited); });
    }
}

std::vector<std::pair<const char*, platform::Control*>> ViewController::outlets() {
    return {{"lblPrinterDesc", &lblPrinterDesc},
            {"txtPortName", &txtPortName},
            {"lblServerSettingGroup", &lblServerSettingGroup},
            {"lblServerIP", &lblServerIP},
            {"txtServerName", &txtServerName},
            {"lblServerPort", &lblServerPort},
            {"txtFldServerPort", &txtFldServerPort},
            {"btnChkHttps", &btnChkHttps},
            {"lblProxySettings", &lblProxySettings},
            {"btnChkProxy", &btnChkProxy},
            {"lblProxyIP", &lblProxyIP},
            {"txtFldProxyIP1", &txtFldProxyIP1},
            {"txtFldProxyIP2", &txtFldProxyIP2},
            {"txtFldProxyIP3", &txtFldProxyIP3},
            {"txtFldProxyIP4", &txtFldProxyIP4},
            {"lblProxyPort", &lblProxyPort},
            {"txtFldProxyPort", &txtFldProxyPort},
            {"lblProxyPortRange", &lblProxyPortRange},
            {"lblUserName", &lblUserName},
            {"txtFldUserName", &txtFldUserName},
            {"lblPasswd", &lblPasswd},
            {"txtFldPassword", &txtFldPassword},
            {"lblPrintUserID", &lblPrintUserID},
            {"txtPrintUserID", &txtPrintUserID},
            {"btnHelp1", &btnHelp1},
            {"btnHelp2", &btnHelp2},
            {"btnTestConnect", &btnTestConnect},
            {"btnInstall", &btnInstall},
            {"buttonOkay", &buttonOkay},
            {"buttonCancel", &buttonCancel}};
}

std::vector<platform::TextField*> ViewController::filteredFields() {
    return {&txtPortName,    &txtPrintUserID, &txtFldProxyIP1,   &txtFldProxyIP2,
            &txtFldProxyIP3, &txtFldProxyIP4, &txtFldServerPort, &txtFldProxyPort};
}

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
    setSpokenNames();

    const auto settings = lookup();
    txtPortName.setText(settings.getPortName());
    txtServerName.setText(settings.getServerName());
    txtFldServerPort.setText(settings.getServerPort());

    const bool https = settings.getUseHttps() != "0";
    btnChkHttps.setOn(https);
    txtFldServerPort.setEnabled(!https);

    btnChkProxy.setOn(settings.getUseProxy() != "0");
    grayProxyUI();

    txtFldProxyIP1.setText(settings.getProxyIPAddress1());
    txtFldProxyIP2.setText(settings.getProxyIPAddress2());
    txtFldProxyIP3.setText(settings.getProxyIPAddress3());
    txtFldProxyIP4.setText(settings.getProxyIPAddress4());
    txtFldProxyPort.setText(settings.getProxyPort());
    txtFldUserName.setText(settings.getUserName());
    txtFldPassword.setText(settings.getPassword());
    txtPrintUserID.setText(settings.getPrintUID());
}

void ViewController::setSpokenNames() {
    // The fields' labels sit beside them, and the octets between dots: name each one.
    txtPortName.setAccessibilityLabel(services_.text(t::SpokenPrinterName));
    txtServerName.setAccessibilityLabel(services_.text(t::SpokenServerName));
    txtFldServerPort.setAccessibilityLabel(services_.text(t::SpokenServerPort));
    int part = 0;
    for (auto* octet : {&txtFldProxyIP1, &txtFldProxyIP2, &txtFldProxyIP3, &txtFldProxyIP4}) {
        std::string name = services_.text(t::SpokenProxyAddressPart);
        if (auto at = name.find("%@"); at != std::string::npos)
            name.replace(at, 2, std::to_string(++part));
        octet->setAccessibilityLabel(name);
    }
    txtFldProxyPort.setAccessibilityLabel(services_.text(t::SpokenProxyPort));
    txtFldUserName.setAccessibilityLabel(services_.text(t::SpokenProxyUserName));
    txtFldPassword.setAccessibilityLabel(services_.text(t::SpokenProxyPassword));
    txtPrintUserID.setAccessibilityLabel(services_.text(t::SpokenPrintUserID));
    // The help button shows only "?".
    btnHelp1.setAccessibilityLabel(services_.text(t::TitleHelp));
}

void ViewController::controlTextDidChange(platform::TextField& field) {
    field.setText(filterFieldText(field.identifier(), field.text()));
}

void ViewController::clickChkBoxUseHttpsButton(platform::CheckBox& sender) {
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

bool ViewController::grayProxyUI() {
    const bool on = btnChkProxy.isOn();
    for (auto* field : {&txtFldProxyIP1, &txtFldProxyIP2, &txtFldProxyIP3, &txtFldProxyIP4,
                        &txtFldProxyPort, &txtFldUserName, &txtFldPassword}) {
        field->setEnabled(on);
    }
    const auto colour = on ? platform::TextColour::Black : platform::TextColour::LightGray;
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

bool ViewController::checkUISettingIsNotEmpty() {
    struct Check {
        bool failed;
        const char* logLine;
        const char* titleKey;
        const char* textKey;
        platform::TextField* focus;
    };
    const Check checks[] = {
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
        window.makeFirstResponder(*check.focus);
        return false;
    }
    return true;
}

bool ViewController::IsSettingChanged() {
    const auto settings = lookup();
    const std::pair<std::string, std::function<std::string()>> comparisons[] = {
        {txtPortName.text(), [&] { return settings.getPortName(); }},
        {txtServerName.text(), [&] { return settings.getServerName(); }},
        {btnChkHttps.flagString(), [&] { return settings.getUseHttps(); }},
        {txtFldServerPort.text(), [&] { return settings.getServerPort(); }},
        {btnChkProxy.flagString(), [&] { return settings.getUseProxy(); }},
        {txtFldProxyIP1.text(), [&] { return settings.getProxyIPAddress1(); }},
        {txtFldProxyIP2.text(), [&] { return settings.getProxyIPAddress2(); }},
        {txtFldProxyIP3.text(), [&] { return settings.getProxyIPAddress3(); }},
        {txtFldProxyIP4.text(), [&] { return settings.getProxyIPAddress4(); }},
        {txtFldProxyPort.text(), [&] { return settings.getProxyPort(); }},
        {txtFldUserName.text(), [&] { return settings.getUserName(); }},
        {txtFldPassword.text(), [&] { return settings.getPassword(); }},
        {txtPrintUserID.text(), [&] { return settings.getPrintUID(); }},
    };
    for (const auto& [shown, stored] : comparisons) {
        if (shown != stored()) return true;
    }
    return false;
}

}  // namespace bx::setup
