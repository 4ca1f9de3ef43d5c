#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/services.h"
#include "app/window_view.h"
#include "platform/control_models.h"
#include "preferences/input_filter.h"
#include "qrsignin/qr_sign_in.h"
#include "scripts/printer_installer.h"
#include "settings/octet_address.h"
#include "settings/settings_lookup.h"
#include "settings/settings_writer.h"

namespace bx::preferences {

class SettingWindow;

// One field of the form: its outlet (a text field's identifier too), the setting it shows and
// saves, what it holds (which decides how it loads, filters and saves), and the name a screen
// reader speaks for it.
struct FormField {
    const char* outlet;
    const char* settingKey;
    FieldKind kind;
    platform::TextField SettingWindow::*text = nullptr;  // every kind but Flag
    platform::CheckBox SettingWindow::*flag = nullptr;   // Flag
    const char* spokenKey = nullptr;  // text key of the spoken name; none for a check box
    int part = 0;                     // an octet's place in its address, 1 to 4
};

// The preferences window: the print server, proxy and local server settings, the two
// connection tests, and the save through the preferences writer.
class SettingWindow {
  public:
    explicit SettingWindow(app::Services& services);
    SettingWindow(const SettingWindow&) = delete;
    SettingWindow& operator=(const SettingWindow&) = delete;

    // Outlets.
    platform::Window window;
    platform::Box lblServerGroup;
    platform::Label lblCorpName;
    platform::TextField txtFldCorpName{"txtFldCorpName"};
    platform::Label lblServerIP;
    platform::TextField txtFldServerIP1{"txtFldServerIP1"};
    platform::TextField txtFldServerIP2{"txtFldServerIP2"};
    platform::TextField txtFldServerIP3{"txtFldServerIP3"};
    platform::TextField txtFldServerIP4{"txtFldServerIP4"};
    platform::Label lblServerPort;
    platform::TextField txtFldServerPort{"txtFldServerPort"};
    platform::CheckBox btnChkHttps;
    platform::Button btnTestServer;
    platform::Box lblProxyGroup;
    platform::CheckBox btnChkProxy;
    platform::Label lblProxyIP;
    platform::TextField txtFldProxyIP1{"txtFldProxyIP1"};
    platform::TextField txtFldProxyIP2{"txtFldProxyIP2"};
    platform::TextField txtFldProxyIP3{"txtFldProxyIP3"};
    platform::TextField txtFldProxyIP4{"txtFldProxyIP4"};
    platform::Label lblProxyPort;
    platform::TextField txtFldProxyPort{"txtFldProxyPort"};
    platform::Label lblUserName;
    platform::TextField txtFldUserName{"txtFldUserName"};
    platform::Label lblPasswd;
    platform::TextField txtFldPassword{"txtFldPassword", /*secure=*/true};
    platform::Box lblLocalServerGroup;
    platform::CheckBox btnChkLocalServer;
    platform::Label lblLocalServerIP;
    platform::TextField txtFldLocalServerIP1{"txtFldLocalServerIP1"};
    platform::TextField txtFldLocalServerIP2{"txtFldLocalServerIP2"};
    platform::TextField txtFldLocalServerIP3{"txtFldLocalServerIP3"};
    platform::TextField txtFldLocalServerIP4{"txtFldLocalServerIP4"};
    platform::Label lblLocalServerPort;
    platform::TextField txtFldLocalServerPort{"txtFldLocalServerPort"};
    platform::CheckBox btnChkHttpsForLocalServer;
    platform::Button btnTestLocalServer;
    platform::Box lblSignInGroup;
    platform::Button btnScanQRCode;
    platform::Label lblSignedInUser;
    platform::TextField viewUserName{"viewUserName"};  // read-only, two lines
    platform::Label lblDingUID;
    platform::TextField viewUserID{"viewUserID"};  // read-only; OK saves it as DingUID
    platform::Button btnOK;
    platform::Button btnCancel;

    // The twenty-two fields in the order they are saved.
    static std::span<const FormField> fields();
    // Every outlet by its name, for the layout binding.
    std::vector<std::pair<const char*, platform::Control*>> outlets();

    // Set by whoever opens the window: true while an install run may take the temporary file
    // this window's save would overwrite.
    std::function<bool()> installRunInProgress;

    // Lifecycle and window callbacks.
    void windowDidLoad();
    bool windowShouldClose();
    // The close box and Escape: closes when windowShouldClose allows it.
    void performClose();

    // Actions.
    void controlTextDidChange(platform::TextField& field);
    void clickUseLocalServerChkBox(platform::CheckBox& sender);
    void clickCancelButton();
    void clickOKButton();
    void testServerConnection();
    void testLocalServerConnection();
    // Opens a fresh QR sign-in window for the connection the form shows now.
    void clickScanQRCodeButton();

    // The QR sign-in window this window opened, if any. It writes into this window's controls,
    // so it closes with this window and goes before them.
    std::unique_ptr<qrsignin::SacnQRCode> qrSignIn;
    void closeQRSignIn();
    // How often the QR sign-in window looks at its web view (tests make it short).
    std::chrono::milliseconds qrUrlCheckInterval{std::chrono::seconds(2)};

    // The installed-first lookup the form is filled from.
    settings::SettingsLookup lookup() const;
    // The form as the writer stores it: the twenty-two fields in their order.
    platform::OrderedStringDictionary formSettings() const;

    // Created when the window has loaded; runs the privileged copy.
    std::unique_ptr<scripts::QVPrinterInstaller> printerInstaller;

  private:
    // Every field whose key the organisation manages shows its value locked, with a tooltip and
    // a spoken name that say who sets it; a managed DingTalk user ID locks the QR sign-in too.
    void lockManagedFields(const platform::StringDictionary& managed);
    void showInformational(const char* titleKey, const char* textKey);
    std::string spokenName(const FormField& field) const;
    const FormField* fieldOf(const platform::TextField& text) const;
    // Every way the window closes: the QR sign-in window it opened closes with it.
    void closeWindow();
    // The form's print server and proxy as a request is given them (octetAddress).
    settings::Octets serverOctets() const;
    std::string proxyAddressAndPort() const;

    app::Services& services_;
    std::unique_ptr<app::WindowView> qrSignInView_;  // goes before the controller it shows
};

}  // namespace bx::preferences
