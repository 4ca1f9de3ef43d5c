#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/navigation.h"
#include "app/services.h"
#include "app/window_view.h"
#include "help/user_id_help.h"
#include "net/web_api.h"
#include "platform/control_models.h"
#include "scripts/printer_installer.h"
#include "settings/settings_lookup.h"
#include "settings/settings_writer.h"
#include "setup/input_filter.h"

namespace bx::setup {

// How far Install or OK got. The window has shown why it stopped; an unattended run turns it
// into its exit status.
struct ActionResult {
    enum class Stop { None, BlankField, ServerCheck, Save };
    Stop stoppedAt = Stop::None;
    std::optional<settings::StoreOutcome> store;  // the save's outcome, once it ran
    bool completed() const { return stoppedAt == Stop::None; }
};

class ViewController;

// One field of the form: its outlet, the setting it loads from and saves to, how typing is
// filtered, and the text key of the name a screen reader speaks (none for a check box, whose
// title is spoken). Exactly one of `text` and `flag` is set.
struct FormField {
    const char* outlet;
    const char* settingKey;
    FilterKind filter = FilterKind::None;
    platform::TextField ViewController::*text = nullptr;
    platform::CheckBox ViewController::*flag = nullptr;
    const char* spokenKey = nullptr;
    int part = 0;  // an octet's place in its address, 1 to 4; its spoken name shows it
};

// The setup window: the printer, server, proxy and print-user form, its checks against the
// print server, and the actions that save or install.
class ViewController {
  public:
    explicit ViewController(app::Services& services);
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view's identifier in the layout.
    static constexpr const char* kViewIdentifier = "firstView";

    // Outlets.
    platform::Window window;
    platform::Label lblPrinterDesc;
    platform::TextField txtPortName{"txtPortName"};
    platform::Box lblServerSettingGroup;
    platform::Label lblServerIP;
    platform::TextField txtServerName{"txtServerName"};
    platform::Label lblServerPort;
    platform::TextField txtFldServerPort{"txtFldServerPort"};
    platform::CheckBox btnChkHttps;
    platform::Box lblProxySettings;
    platform::CheckBox btnChkProxy;
    platform::Label lblProxyIP;
    platform::TextField txtFldProxyIP1{"txtFldProxyIP1"};
    platform::TextField txtFldProxyIP2{"txtFldProxyIP2"};
    platform::TextField txtFldProxyIP3{"txtFldProxyIP3"};
    platform::TextField txtFldProxyIP4{"txtFldProxyIP4"};
    platform::Label lblProxyPort;
    platform::TextField txtFldProxyPort{"txtFldProxyPort"};
    platform::Label lblProxyPortRange;
    platform::Label lblUserName;
    platform::TextField txtFldUserName{"txtFldUserName"};
    platform::Label lblPasswd;
    platform::TextField txtFldPassword{"txtFldPassword", /*secure=*/true};
    platform::Label lblPrintUserID;
    platform::TextField txtPrintUserID{"txtUserID"};
    platform::Button btnHelp1;
    platform::Label btnHelp2;
    platform::Button btnTestConnect;
    platform::Button btnInstall;
    platform::Button buttonOkay;
    platform::Button buttonCancel;

    // The thirteen fields in the order they are saved: everything the load, the filter, the
    // change check, the save and the spoken names need.
    static std::span<const FormField> fields();
    // Every outlet by its name, for the layout binding.
    std::vector<std::pair<const char*, platform::Control*>> outlets();
    // The form as the writer stores it: the thirteen fields in their order.
    platform::OrderedStringDictionary formSettings() const;

    // Lifecycle.
    void viewDidLoad();
    void viewWillAppear();  // applies the edition each time the view is shown

    // The form.
    void initWindow();
    void setSpokenNames();
    // Every field whose key the organisation manages shows its value locked, with a tooltip and
    // a spoken name that say who sets it.
    void lockManagedFields(const platform::StringDictionary& managed);
    void controlTextDidChange(platform::TextField& field);
    void clickChkBoxUseHttpsButton(platform::CheckBox& sender);
    void clickChkboxUserProxyServer();
    bool grayProxyUI();
    bool checkUISettingIsNotEmpty();
    bool IsSettingChanged();

    // Server verification: this computer's address, the print server's answer for it, and the
    // print user's login at the address handed out.
    std::string getIPAddress();
    bool isServerIPAddressAccesible();
    bool testDistributeIP(const std::string& distributedIP);
    void testServerConnection();

    // Actions.
    ActionResult clickBtnInstall();
    void prepareForSegue(app::Segue& segue);
    ActionResult clickOKButton();
    void clickCancelButton();
    void showSaveAlert();
    void clickFinishButton();
    // Opens a fresh help window; one still open is closed first.
    void clickbtnHelp1();
    // Writes the form's settings to the write directory; with `copy`, has them put in place.
    settings::StoreOutcome saveDingUIDToConfigPlist(bool copy);

    // The setup window's own lookup: installed-first or initial-only by edition.
    settings::SettingsLookup lookup() const;

    // Set by the server check when the print user's login at the address handed out succeeded.
    std::optional<std::string> DistributedIP;
    std::optional<std::string> DistributedIPPort;
    // The printer name handed to the install progress view.
    std::string PrinterName;
    // The file Install's save wrote, in its own folder, handed to the install progress view.
    std::string WrittenPreferences;
    // Created when the view loads; runs the privileged copy.
    std::unique_ptr<scripts::QVPrinterInstaller> printerInstaller;
    // The help window's controller last opened, kept (closed or not) until the next click
    // replaces it.
    std::unique_ptr<help::showHelpHowToGetUID> showHelpWindow;

  private:
    // Saves; when that fails, warns why and answers NO. The outcome goes into `result`.
    bool saveOrWarn(bool copy, ActionResult& result);
    void showInformational(const char* titleKey, const char* textKey);
    void showVerificationFailure();
    const FormField* fieldOf(const platform::TextField& text) const;
    std::string shownValue(const FormField& field) const;
    std::string scheme() const;
    net::ProxyValues proxyValues() const;

    // The help window on screen; it goes before the controller it shows.
    std::unique_ptr<app::WindowView> helpWindowView_;
    app::Services& services_;
    app::EditionSwitch edition_;
};

}  // namespace bx::setup
