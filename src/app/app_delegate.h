#pragma once

#include <functional>
#include <memory>

#include "platform/application.h"

namespace bx::help {
class showHelpHowToGetUID;
}
namespace bx::install {
class ViewController2;
}
namespace bx::preferences {
class SettingWindow;
}
namespace bx::qrsignin {
class SacnQRCode;
}
namespace bx::setup {
class ViewController;
}

namespace bx::app {

struct Services;

// A controller's window on screen; dropping it takes the window away.
class WindowView {
  public:
    virtual ~WindowView() = default;
};

// Puts the windows the menu and the setup window's help button open on screen; the GUI
// implements it.
class WindowOpener {
  public:
    virtual ~WindowOpener() = default;
    // Loads the preferences layout bound to the controller, lets it load and shows it.
    virtual std::unique_ptr<WindowView> openPreferences(preferences::SettingWindow& controller) = 0;
    // Loads the help layout bound to the controller, lets it load, centres it on the screen and
    // brings it to the front without taking the keyboard from the window the user is in.
    virtual std::unique_ptr<WindowView> openHelp(help::showHelpHowToGetUID& controller) = 0;
    // Loads the QR sign-in layout bound to the controller, shows it, then lets it load (which
    // starts the first scan while the window shows that it waits).
    virtual std::unique_ptr<WindowView> openQRSignIn(qrsignin::SacnQRCode& controller) = 0;
};

// What the menu bar reaches, filled in by the application shell once the setup window exists.
struct MenuTargets {
    Services* services = nullptr;
    WindowOpener* windows = nullptr;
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

  private:
    MenuTargets menu_;
    std::unique_ptr<WindowView> settingWindowView_;  // goes before the controller it shows
};

}  // namespace bx::app
