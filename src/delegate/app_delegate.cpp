#include "delegate/app_delegate.h"

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "check/printer_check_window.h"
#include "install/install_progress.h"
#include "preferences/setting_window.h"
#include "settings/settings_lookup.h"
#include "setup/view_controller.h"

namespace bx::delegate {

using app::filledText;
namespace text = app::text;

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    releaseWindows();
}

void AppDelegate::applicationWillFinishLaunching() {
    libraries_.emplace();
}

void AppDelegate::applicationWillTerminate() {
    // No transfer may be under way when libcurl is released: a QR sign-in's watcher is ended
    // and its thread joined first.
    if (settingWindow) settingWindow->closeQRSignIn();
    // Likewise a check's worker, which may be asking the print server.
    if (printerCheckWindow) printerCheckWindow->clickCloseCheck();
    libraries_.reset();
}

void AppDelegate::connectMenu(MenuTargets targets) {
    menu_ = std::move(targets);
}

bool AppDelegate::installRunInProgress() const {
    install::ViewController2* view = menu_.installView ? menu_.installView() : nullptr;
    return view && !view->installFinished();
}

bool AppDelegate::preferencesMenuEnabled() const {
    return menu_.services && menu_.windows && !installRunInProgress();
}

void AppDelegate::clickPreferencesMemu() {
    if (!preferencesMenuEnabled()) return;
    if (settingWindow && settingWindow->window.visible()) {
        settingWindow->window.makeKeyAndOrderFront();
        return;
    }
    // A closed window is not reused: the next one is filled afresh from the settings.
    settingWindowView_.reset();
    settingWindow = std::make_unique<preferences::SettingWindow>(*menu_.services);
    settingWindow->installRunInProgress = [this] { return installRunInProgress(); };
    settingWindowView_ = menu_.windows->openPreferences(*settingWindow);
}

void AppDelegate::clickHelpMenu() {
    if (menu_.setupWindow) menu_.setupWindow->btnHelp1.performAction();
}

void AppDelegate::clickCheckPrinterMenu() {
    if (!menu_.services || !menu_.windows) return;
    if (printerCheckWindow && printerCheckWindow->window.visible()) {
        printerCheckWindow->window.makeKeyAndOrderFront();
        return;
    }
    // A closed window is not reused: the next one checks afresh.
    printerCheckView_.reset();
    printerCheckWindow = std::make_unique<check::PrinterCheckWindow>(*menu_.services);
    printerCheckView_ = menu_.windows->openPrinterCheck(*printerCheckWindow);
}

void AppDelegate::clickAboutMenu() {
    if (!menu_.services) return;
    const app::Services& services = *menu_.services;
    const app::EditionSwitch edition = app::editionSwitch(services.edition);

    std::string details;
    if (const auto version = services.environment.bundle.shortVersionString()) {
        details = filledText(services.text(text::AboutVersion), *version) + "\n";
    }
    // The print server as the setup window of this program finds it.
    const settings::SettingsLookup settings(services.environment, edition.lookupMode);
    const std::string server = settings.getServerName();
    if (server.empty()) {
        details += services.text(text::AboutNoServer);
    } else {
        const std::string port = settings.getServerPort();
        details +=
            filledText(services.text(text::AboutServer), settings.getHttpString() + "://" + server +
                                                             (port.empty() ? "" : ":" + port));
    }

    platform::Alert alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = services.text(edition.aboutNameKey);
    alert.informativeText = details;
    services.alerts->runModal(alert);
}

void AppDelegate::clickQuitMenu() {
    // Once Install has opened the progress view it is the window in front: quitting finishes
    // like its close box, which is refused while the run goes on.
    if (install::ViewController2* view = menu_.installView ? menu_.installView() : nullptr) {
        view->buttonFinish.userClick();
        return;
    }
    if (menu_.setupWindow) menu_.setupWindow->buttonCancel.performAction();
}

void AppDelegate::releaseWindows() {
    printerCheckView_.reset();
    printerCheckWindow.reset();
    settingWindowView_.reset();
    settingWindow.reset();
}

}  // namespace bx::delegate
