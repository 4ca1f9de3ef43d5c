#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/services.h"
#include "app/window_view.h"
#include "net/network_libraries.h"
#include "platform/application.h"

namespace bx::check {
class PrinterCheckWindow;
}
namespace bx::install {
class ViewController2;
}
namespace bx::preferences {
class SettingWindow;
}
namespace bx::setup {
class ViewController;
}

namespace bx::delegate {

// What the menu bar reaches, filled in by the application shell once the setup window exists.
struct MenuTargets {
    app::Services* services = nullptr;
    app::WindowOpener* windows = nullptr;
    setup::ViewController* setupWindow = nullptr;
    // The install progress view once Install has opened it, else null.
    std::function<install::ViewController2*()> installView;
};

// Sets up the TLS and HTTP libraries once for the process and releases libcurl at the end; keeps
// the preferences window and answers the menu bar.
class AppDelegate : public platform::ApplicationDelegate {
  public:
    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationWillFinishLaunching() override;
    void applicationWillTerminate() override;

    void connectMenu(MenuTargets targets);

    // Preferences…: the one preferences window, raised when it is open, else a fresh one filled
    // afresh from the settings. Refused while an install run is in progress.
    void clickPreferencesMemu();
    bool preferencesMenuEnabled() const;
    // Help: what the setup window's help button does.
    void clickHelpMenu();
    // Check the Printer…: the one check window, raised when it is open, else a fresh one that
    // starts its check.
    void clickCheckPrinterMenu();
    // About: the program's name, version and the print server it is set up for.
    void clickAboutMenu();
    // Quit: the way out the window in front offers through its close box.
    void clickQuitMenu();

    // The install script takes the temporary file the setup window wrote; no other save may
    // write it until the run has ended.
    bool installRunInProgress() const;

    // Takes the preferences window away for good (the program ends).
    void releaseWindows();

    std::unique_ptr<preferences::SettingWindow> settingWindow;
    std::unique_ptr<check::PrinterCheckWindow> printerCheckWindow;

  private:
    MenuTargets menu_;
    std::optional<net::NetworkLibraries> libraries_;
    std::unique_ptr<app::WindowView> settingWindowView_;  // goes before the controller it shows
    std::unique_ptr<app::WindowView> printerCheckView_;   // likewise
};

}  // namespace bx::delegate
