/*
 * Runs the preferences form: it loads the looked-up settings into the controls, filters typing,
 * tests the two servers, starts the QR sign-in and saves. The kFields table ties a setting key to
 * its control, and loading, locking, filtering, saving and the outlet list all loop over it, so a
 * row added there reaches those paths together. The constructor wires the handlers; windowDidLoad
 * then fills the form and creates the installer the save calls, so it has to run before OK is
 * clicked. The sign-in is lent this window's user controls, and OK saves the ID from one of them.
 */
#include "preferences/setting_window.h"

#include <algorithm>

#include "app/placeholder.h"

#include "app/save_failure_alert.h"
#include "app/text_keys.h"
#include "app/window_view.h"
#include "net/web_api.h"
#include "platform/log.h"
#include "preferences/input_filter.h"
#include "settings/setting_keys.h"

namespace bx::preferences {

namespace t = app::text;
namespace key = settings::key;

namespace {

using K = FieldKind;
using SW = SettingWindow;

// One line per field: everything the load, the filter, the save and the spoken names need.
constexpr FormField kFields[] = {
    {"txtFldCorpName", key::CorpName, K::Text, &SW::txtFldCorpName, nullptr, t::SpokenCorpName},
    {"txtFldServerIP1", key::ServerIP1, K::Octet, &SW::txtFldServerIP1, nullptr,
     t::SpokenServerAddressPart, 1},
    {"txtFldServerIP2", key::ServerIP2, K::Octet, &SW::txtFldServerIP2, nullptr,
     t::SpokenServerAddressPart, 2},
    {"txtFldServerIP3", key::ServerIP3, K::Octet, &SW::txtFldServerIP3, nullptr,
     t::SpokenServerAddressPart, 3},
    {"txtFldServerIP4", key::ServerIP4, K::Octet, &SW::txtFldServerIP4, nullptr,
     t::SpokenServerAddressPart, 4},
    {"txtFldServerPort", key::ServerPort, K::Port, &SW::txtFldServerPort, nullptr,
     t::SpokenServerPort},
    {"btnChkHttps", key::UseHttps, K::Flag, nullptr, &SW::btnChkHttps},
    {"btnChkProxy", key::UseProxy, K::Flag, nullptr, &SW::btnChkProxy},
    {"txtFldProxyIP1", key::ProxyIP1, K::Octet, &SW::txtFldProxyIP1, nullptr,
     t::SpokenProxyAddressPart, 1},
    {"txtFldProxyIP2", key::ProxyIP2, K::Octet, &SW::txtFldProxyIP2, nullptr,
     t::SpokenProxyAddressPart, 2},
    {"txtFldProxyIP3", key::ProxyIP3, K::Octet, &SW::txtFldProxyIP3, nullptr,
     t::SpokenProxyAddressPart, 3},
    {"txtFldProxyIP4", key::ProxyIP4, K::Octet, &SW::txtFldProxyIP4, nullptr,
     t::SpokenProxyAddressPart, 4},
    {"txtFldProxyPort", key::ProxyPort, K::Port, &SW::txtFldProxyPort, nullptr, t::SpokenProxyPort},
    {"txtFldUserName", key::UserName, K::Text, &SW::txtFldUserName, nullptr,
     t::SpokenProxyUserName},
    {"txtFldPassword", key::Password, K::Secret, &SW::txtFldPassword, nullptr,
     t::SpokenProxyPassword},
    {"btnChkLocalServer", key::UseLocalServer, K::Flag, nullptr, &SW::btnChkLocalServer},
    {"btnChkHttpsForLocalServer", key::UseHttpsForLocalServer, K::Flag, nullptr,
     &SW::btnChkHttpsForLocalServer},
    {"txtFldLocalServerIP1", key::LocalServerIP1, K::Octet, &SW::txtFldLocalServerIP1, nullptr,
     t::SpokenLocalServerAddressPart, 1},
    {"txtFldLocalServerIP2", key::LocalServerIP2, K::Octet, &SW::txtFldLocalServerIP2, nullptr,
     t::SpokenLocalServerAddressPart, 2},
    {"txtFldLocalServerIP3", key::LocalServerIP3, K::Octet, &SW::txtFldLocalServerIP3, nullptr,
     t::SpokenLocalServerAddressPart, 3},
    {"txtFldLocalServerIP4", key::LocalServerIP4, K::Octet, &SW::txtFldLocalServerIP4, nullptr,
     t::SpokenLocalServerAddressPart, 4},
    {"txtFldLocalServerPort", key::LocalServerPort, K::Port, &SW::txtFldLocalServerPort, nullptr,
     t::SpokenLocalServerPort},
};

// A check box is a Flag and nothing else is; every text field has its spoken name.
constexpr bool wellFormed(const FormField& field) {
    // Exactly one of the two member pointers is set in a row, and the kind tells which one. A
    // check box has no spoken key because its visible title is what gets spoken.
    if (field.kind == K::Flag) return field.flag && !field.text && !field.spokenKey;
    return field.text && !field.flag && field.spokenKey;
}
// Checked at compile time because the loops below choose field.text or field.flag by the kind
// alone and dereference it without a null test. A row with the wrong pointer stops the build
// instead of failing when the window opens.
static_assert(std::ranges::all_of(kFields, wellFormed));

}  // namespace

std::span<const FormField> SettingWindow::fields() {
    return kFields;
}

// Text fields share one change handler, which finds its row again from the control it is given.
// The handlers capture this, so they are valid only while this object lives at the same address.
SettingWindow::SettingWindow(app::Services& services) : services_(services) {
    for (const auto& field : fields()) {
        if (field.kind == FieldKind::Flag) continue;
        (this->*field.text).setTextDidChange([this](platform::TextField& edited) {
            controlTextDidChange(edited);
        });
    }
    // The handler is named for the local server box, but the box wired to it is the local server's
    // HTTPS box, since HTTPS is what fixes the port. The other check boxes get no action here;
    // their state is read when a test, a sign-in or a save needs it.
    btnChkHttpsForLocalServer.setAction(
        [this] { clickUseLocalServerChkBox(btnChkHttpsForLocalServer); });
    btnTestServer.setAction([this] { testServerConnection(); });
    btnTestLocalServer.setAction([this] { testLocalServerConnection(); });
    btnScanQRCode.setAction([this] { clickScanQRCodeButton(); });
    btnOK.setAction([this] { clickOKButton(); });
    btnCancel.setAction([this] { clickCancelButton(); });
    window.setDefaultButton(&btnOK);
}

// Pairs outlet names with this window's own controls: the labels, buttons and user views by hand,
// then the form fields from the table. The pointers are borrowed and last no longer than the
// window object.
std::vector<std::pair<const char*, platform::Control*>> SettingWindow::outlets() {
    std::vector<std::pair<const char*, platform::Control*>> list = {
        {"lblServerGroup", &lblServerGroup},
        {"lblCorpName", &lblCorpName},
        {"lblServerIP", &lblServerIP},
        {"lblServerPort", &lblServerPort},
        {"btnTestServer", &btnTestServer},
        {"lblProxyGroup", &lblProxyGroup},
        {"lblProxyIP", &lblProxyIP},
        {"lblProxyPort", &lblProxyPort},
        {"lblUserName", &lblUserName},
        {"lblPasswd", &lblPasswd},
        {"lblLocalServerGroup", &lblLocalServerGroup},
        {"lblLocalServerIP", &lblLocalServerIP},
        {"lblLocalServerPort", &lblLocalServerPort},
        {"btnTestLocalServer", &btnTestLocalServer},
        {"lblSignInGroup", &lblSignInGroup},
        {"btnScanQRCode", &btnScanQRCode},
        {"lblSignedInUser", &lblSignedInUser},
        {"viewUserName", &viewUserName},
        {"lblDingUID", &lblDingUID},
        {"viewUserID", &viewUserID},
        {"btnOK", &btnOK},
        {"btnCancel", &btnCancel},
    };
    for (const auto& field : fields()) {
        // Both branches are cast to Control* because a conditional expression needs one common
        // type, and a text field and a check box are different classes.
        list.emplace_back(field.outlet,
                          field.text ? static_cast<platform::Control*>(&(this->*field.text))
                                     : static_cast<platform::Control*>(&(this->*field.flag)));
    }
    return list;
}

// Loading and saving both get their lookup here, so the form is compared and stored under the same
// lookup mode it was filled with.
settings::SettingsLookup SettingWindow::lookup() const {
    return settings::SettingsLookup(services_.environment, settings::LookupMode::InstalledFirst);
}

// The four boxes of an address share one text key and differ by the part number filled into it, so
// the third box gets "3". A part of zero means the name is used as it stands.
std::string SettingWindow::spokenName(const FormField& field) const {
    std::string name = services_.text(field.spokenKey);
    return field.part ? app::filledText(std::move(name), std::to_string(field.part)) : name;
}

// The order matters. Check box titles are set first because locking speaks a managed box by its
// title, the fields are loaded next, and locking comes after them because it replaces the
// accessibility labels the loop sets.
void SettingWindow::windowDidLoad() {
    window.setTitle(services_.text(t::PrefsWindowTitle));
    lblServerGroup.setTitle(services_.text(t::PrefsServerGroup));
    lblCorpName.setText(services_.text(t::PrefsCorpName));
    lblServerIP.setText(services_.text(t::PrefsIPAddress));
    lblServerPort.setText(services_.text(t::PrefsPort));
    btnChkHttps.setTitle(services_.text(t::PrefsUseHttps));
    btnTestServer.setTitle(services_.text(t::PrefsTestServer));
    lblProxyGroup.setTitle(services_.text(t::PrefsProxyGroup));
    btnChkProxy.setTitle(services_.text(t::PrefsUseProxy));
    lblProxyIP.setText(services_.text(t::PrefsIPAddress));
    lblProxyPort.setText(services_.text(t::PrefsPort));
    lblUserName.setText(services_.text(t::PrefsProxyUser));
    lblPasswd.setText(services_.text(t::PrefsProxyPassword));
    lblLocalServerGroup.setTitle(services_.text(t::PrefsLocalServerGroup));
    btnChkLocalServer.setTitle(services_.text(t::PrefsUseLocalServer));
    lblLocalServerIP.setText(services_.text(t::PrefsIPAddress));
    lblLocalServerPort.setText(services_.text(t::PrefsPort));
    btnChkHttpsForLocalServer.setTitle(services_.text(t::PrefsUseHttps));
    btnTestLocalServer.setTitle(services_.text(t::PrefsTestLocalServer));
    lblSignInGroup.setTitle(services_.text(t::PrefsSignInGroup));
    btnScanQRCode.setTitle(services_.text(t::PrefsScanQRCode));
    lblSignedInUser.setText(services_.text(t::PrefsSignedInUser));
    lblDingUID.setText(services_.text(t::PrefsDingUID));
    viewUserName.setAccessibilityLabel(services_.text(t::SpokenSignedInUser));
    viewUserID.setAccessibilityLabel(services_.text(t::SpokenDingUID));
    btnOK.setTitle(services_.text(t::TitleSaveButton));
    btnCancel.setTitle(services_.text(t::TitleCancleButton));

    // The fields in their saved order, which is also the order the form loads them in. A box is
    // on for every looked-up value but exactly "0", an empty one included. Nothing is greyed
    // but the local server port while HTTPS fixes it.
    btnCancel.setHidden(true);
    // One lookup serves the fields, the port state, the user ID and the managed values below.
    const auto settings = lookup();
    for (const auto& field : fields()) {
        const std::string value = settings.value(field.settingKey);
        if (field.kind == FieldKind::Flag) {
            (this->*field.flag).setOn(value != "0");
        } else {
            (this->*field.text).setText(value);
            (this->*field.text).setAccessibilityLabel(spokenName(field));
        }
    }
    // This is the same test that decides the check box: "0" means HTTPS is off and the port can be
    // edited, while anything else, an empty value included, disables it. Only the enabled state is
    // set here; the port text stays as loaded, even when it is not 443.
    txtFldLocalServerPort.setEnabled(settings.getUseHttpsForLocalServer() == "0");
    // OK saves what this field holds: the saved ID until someone signs in with a QR scan.
    viewUserID.setText(settings.getDingUID());
    // Has to follow the loop above, which would otherwise overwrite the spoken names that mark a
    // field as managed.
    lockManagedFields(settings.managedSettings().values);

    // The save calls through this pointer without testing it, so it must exist before OK can be
    // clicked.
    printerInstaller =
        std::make_unique<scripts::QVPrinterInstaller>(services_.environment, *services_.scripts);
}

// Locks the controls whose setting keys appear in the managed dictionary, whatever value they hold
// there. Being locked is separate from being enabled: the local server port can be both locked and
// enabled, and clickUseLocalServerChkBox relies on telling the two apart.
void SettingWindow::lockManagedFields(const platform::StringDictionary& managed) {
    const std::string toolTip = services_.text(t::ManagedToolTip);
    // Gives a control its lock, its tooltip and a spoken name that wraps the usual one, so that
    // someone using a screen reader also learns the field is managed.
    auto lock = [&](platform::Control& control, std::string name) {
        control.setLocked(true);
        control.setToolTip(toolTip);
        control.setAccessibilityLabel(
            app::filledText(services_.text(t::ManagedSpokenName), std::move(name)));
    };
    for (const auto& field : fields()) {
        // Only the presence of the key counts, so a managed value that is empty still locks its
        // field.
        if (!managed.count(field.settingKey)) continue;
        if (field.kind == FieldKind::Flag) {
            lock(this->*field.flag, (this->*field.flag).title());  // spoken by its title
        } else {
            lock(this->*field.text, spokenName(field));
        }
    }
    // The DingTalk user ID the organisation sets is what OK saves: a sign-in would replace it.
    if (managed.count(key::DingUID)) {
        // The user ID has no row in the table, so the loop above cannot reach it.
        lock(viewUserID, services_.text(t::SpokenDingUID));
        // The button is locked directly rather than through the lambda, which keeps its spoken
        // name and gives it a tooltip about signing in. The click handler tests this lock itself.
        btnScanQRCode.setLocked(true);
        btnScanQRCode.setToolTip(services_.text(t::ManagedSignInToolTip));
    }
}

bool SettingWindow::windowShouldClose() {
    // The window always closes, saving nothing and asking nothing.
    return true;
}

void SettingWindow::performClose() {
    if (windowShouldClose()) closeWindow();
}

// Cancel, a successful save and performClose all end here, so an open sign-in is dropped on each
// of those paths before the window goes.
void SettingWindow::closeWindow() {
    closeQRSignIn();
    window.close();
}

// The view was opened on a reference to the sign-in object, so it is released first; the reverse
// order would leave it referring to a destroyed object. With no sign-in open, both resets do
// nothing.
void SettingWindow::closeQRSignIn() {
    qrSignInView_.reset();
    qrSignIn.reset();
}

settings::Octets SettingWindow::serverOctets() const {
    return {txtFldServerIP1.text(), txtFldServerIP2.text(), txtFldServerIP3.text(),
            txtFldServerIP4.text()};
}

// The colon is written whether or not a port is present, so "8080" gives the address followed by
// ":8080". The sign-in and the server test both take the proxy in this form.
std::string SettingWindow::proxyAddressAndPort() const {
    return settings::octetAddress({txtFldProxyIP1.text(), txtFldProxyIP2.text(),
                                   txtFldProxyIP3.text(), txtFldProxyIP4.text()}) +
           ":" + txtFldProxyPort.text();
}

void SettingWindow::clickScanQRCodeButton() {
    // The organisation sets the DingTalk user ID (lockManagedFields).
    if (btnScanQRCode.locked()) return;
    // Ends any earlier sign-in before a new one is built, so no more than one exists at a time.
    closeQRSignIn();
    auto signIn = std::make_unique<qrsignin::SacnQRCode>(services_);
    // The connection as the form shows it now, saved or not.
    signIn->strHttp = btnChkHttps.isOn() ? "https" : "http";
    signIn->strServerIPAddress = settings::octetAddress(serverOctets());
    // The colon goes in only together with a port; with a blank port the address is passed bare.
    if (!txtFldServerPort.text().empty()) {
        signIn->strServerIPAddress += ":" + txtFldServerPort.text();
    }
    signIn->strCorpName = txtFldCorpName.text();
    signIn->strUseProxy = btnChkProxy.flagString();
    signIn->strProxyIPAddressAndPort = proxyAddressAndPort();
    signIn->strUserNameAndPassword = txtFldUserName.text() + ":" + txtFldPassword.text();
    // These are pointers to this window's own controls, so the sign-in must not outlive the
    // window. clickOKButton later reads the ID to save from viewUserID.
    signIn->viewUserName = &viewUserName;
    signIn->viewUserID = &viewUserID;
    signIn->btnScanQRCode = &btnScanQRCode;
    signIn->urlCheckInterval = qrUrlCheckInterval;
    // Ownership moves to the member before the view opens, because the view is handed a reference
    // to that object and closeQRSignIn must be able to release both. Without a windows service the
    // sign-in object still exists, just with no view.
    qrSignIn = std::move(signIn);
    if (services_.windows) qrSignInView_ = services_.windows->openQRSignIn(*qrSignIn);
}

// Matches by address, not by name or content, so it works only for a control that belongs to this
// window. Check box rows have a null text pointer and are skipped before the dereference; an
// unknown control answers null.
const FormField* SettingWindow::fieldOf(const platform::TextField& text) const {
    for (const auto& field : fields()) {
        if (field.text && &(this->*field.text) == &text) return &field;
    }
    return nullptr;
}

void SettingWindow::controlTextDidChange(platform::TextField& field) {
    const FormField* row = fieldOf(field);
    if (!row) return;
    // Filtering its own result changes nothing, so a repeated pass is harmless: "300" in an octet
    // becomes "255", and "255" stays "255".
    field.setText(filterFieldText(row->kind, field.text()));
}

// Keeps the local server port in step with the HTTPS box, which is the sender. Turning the box on
// replaces whatever was typed with 443, and turning it off leaves the port blank rather than
// restoring the old one: 8080 becomes 443, then empty.
void SettingWindow::clickUseLocalServerChkBox(platform::CheckBox& sender) {
    // A port the organisation sets stays as it set it.
    if (txtFldLocalServerPort.locked()) {
        // Only the enabled state follows the box here; the text is left alone.
        txtFldLocalServerPort.setEnabled(!sender.isOn());
        return;
    }
    if (sender.isOn()) {
        txtFldLocalServerPort.setText("443");
        txtFldLocalServerPort.setEnabled(false);
    } else {
        txtFldLocalServerPort.setText("");
        txtFldLocalServerPort.setEnabled(true);
    }
}

void SettingWindow::clickCancelButton() {
    closeWindow();
}

void SettingWindow::showInformational(const char* titleKey, const char* textKey) {
    platform::Alert alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = services_.text(titleKey);
    alert.informativeText = services_.text(textKey);
    services_.alerts->runModal(alert);
}

// Collects the fields in table order, locked ones included, with check boxes as their flag
// strings. The user ID is not among them, so clickOKButton passes it to the save separately.
platform::OrderedStringDictionary SettingWindow::formSettings() const {
    platform::OrderedStringDictionary entries;
    for (const auto& field : fields()) {
        entries.emplace_back(field.settingKey, field.kind == FieldKind::Flag
                                                   ? (this->*field.flag).flagString()
                                                   : (this->*field.text).text());
    }
    return entries;
}

// Saves in stages, each of which can stop the rest: the port checks, the test for a running
// install, then the save itself. The window closes only after a save that succeeded.
void SettingWindow::clickOKButton() {
    struct Check {
        bool failed;
        const char* logLine;
        const char* titleKey;
        const char* textKey;
    };
    // The conditions are all evaluated while the array is built, before an alert is shown, and
    // only the first failure is reported. Order therefore decides the message: with both local
    // boxes on and no port, the user hears that the port is blank, not that it should be 443.
    const Check checks[] = {
        {txtFldServerPort.text().empty(), "[ERROR] Server port should not be blank.",
         t::PrefsServerPortTitle, t::PrefsServerPortBlank},
        {btnChkProxy.isOn() && txtFldProxyPort.text().empty(),
         "[ERROR] Proxy port should not be blank when \"Use Proxy\" is selected.",
         t::PrefsProxyPortTitle, t::PrefsProxyPortBlank},
        {btnChkLocalServer.isOn() && txtFldLocalServerPort.text().empty(),
         "[ERROR] Local server port should not be blank when \"Use Local Server\" is selected.",
         t::PrefsLocalPortTitle, t::PrefsLocalPortBlank},
        // Whether or not the local server is in use.
        {btnChkHttpsForLocalServer.isOn() && txtFldLocalServerPort.text() != "443",
         "[ERROR] Local server port should be 443 when \"Use Https\" is selected.",
         t::PrefsLocalPortTitle, t::PrefsLocalPortNot443},
    };
    for (const auto& check : checks) {
        if (!check.failed) continue;
        platform::log(check.logLine);
        showInformational(check.titleKey, check.textKey);
        return;
    }

    // The install script takes the temporary file the setup window wrote; writing it now would
    // install these settings instead.
    if (installRunInProgress && installRunInProgress()) {
        platform::log("The preferences were not saved: the printer is being installed.");
        showInformational(t::PrefsInstallRunningTitle, t::PrefsInstallRunning);
        return;
    }

    // The form is read into its own list before the save starts. The save is given a copy step
    // that waits with this window as its owner and has the installer run the copy on the file that
    // was written.
    const settings::StoreOutcome outcome = settings::savePreferencesSettings(
        formSettings(), viewUserID.text(), lookup(),
        app::copyWhileWaiting(services_, window, [this](const std::string& writtenFile) {
            return printerInstaller->runCopyPlist(writtenFile);
        }));
    if (!outcome.saved()) {
        // The window stays open with the form as the user left it, to try again or close.
        services_.alerts->runModal(app::saveFailureAlert(services_, outcome));
        return;
    }
    closeWindow();
}

// Tries the connection with the values now in the form, saved or not, and stores nothing. Only the
// server port is required; the proxy values are passed on as they stand, together with the flag
// that says whether to use them.
void SettingWindow::testServerConnection() {
    if (txtFldServerPort.text().empty()) {
        platform::log("[ERROR] Server port should not be blank.");
        showInformational(t::PrefsServerPortTitle, t::PrefsServerPortBlank);
        return;
    }
    // Everything the request needs is read from the form before the wait.
    const net::Octets serverIP = serverOctets();
    const std::string port = txtFldServerPort.text();
    const std::string corpName = txtFldCorpName.text();
    const net::ProxyValues proxy{btnChkProxy.flagString(), proxyAddressAndPort(),
                                 txtFldUserName.text() + ":" + txtFldPassword.text()};
    // A copy, so the work reads this local value and not the shared services while it runs off the
    // user-interface thread.
    const platform::Environment environment = services_.environment;

    // Capturing the locals by reference is sound because wait returns only once the work has
    // ended, so they outlive it. The lambda touches no control, as the waiter requires.
    const net::CorpInfoAnswer answer = platform::wait(
        *services_.waiter, window, services_.text(t::WaitCheckingServer),
        [&] { return net::GetCorpInfoByDriver(environment, serverIP, port, corpName, proxy); });
    if (answer.success) {
        platform::log("[SUCCEED] Connected to server successfully.");
        showInformational(t::PrefsConnectedTitle, t::PrefsServerConnected);
        return;
    }
    platform::logf("[ERROR] res_code={} when testing server connection", answer.result);
    platform::log("[FAIL] Connected to server unsuccessfully.");
    showInformational(t::PrefsNotConnectedTitle, t::PrefsServerNotConnected);
}

// Mirrors testServerConnection for the local server, but signs in with net::Login instead of
// asking for company details. A blank port is refused only while the local server box is on, the
// same condition clickOKButton applies.
void SettingWindow::testLocalServerConnection() {
    if (btnChkLocalServer.isOn() && txtFldLocalServerPort.text().empty()) {
        platform::log(
            "[ERROR] Local server port should not be blank when \"Use Local Server\" is "
            "selected.");
        showInformational(t::PrefsLocalPortTitle, t::PrefsLocalPortBlank);
        return;
    }
    // The scheme, address and port are taken from the form before the wait, so the work needs no
    // control.
    const std::string scheme = btnChkHttpsForLocalServer.isOn() ? "https" : "http";
    const net::Octets localServerIP = {txtFldLocalServerIP1.text(), txtFldLocalServerIP2.text(),
                                       txtFldLocalServerIP3.text(), txtFldLocalServerIP4.text()};
    const std::string port = txtFldLocalServerPort.text();
    const platform::Environment environment = services_.environment;

    // The request takes the proxy of the saved settings, not the form's.
    const net::LocalLoginAnswer answer =
        platform::wait(*services_.waiter, window, services_.text(t::WaitCheckingLocalServer),
                       [&] { return net::Login(environment, scheme, localServerIP, port); });
    if (answer.success) {
        platform::log("[SUCCEED] Connected to local server successfully.");
        showInformational(t::PrefsConnectedTitle, t::PrefsLocalServerConnected);
        return;
    }
    // The code goes to the log only; the alert shows the same general message for every failure.
    platform::logf("[ERROR] res_code={} when testing local server connection", answer.status);
    platform::log("[FAIL] Connected to local server unsuccessfully.");
    showInformational(t::PrefsNotConnectedTitle, t::PrefsLocalServerNotConnected);
}

}  // namespace bx::preferences
