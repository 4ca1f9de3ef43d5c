#pragma once

#include <memory>

namespace bx::check {
class PrinterCheckWindow;
}
namespace bx::help {
class showHelpHowToGetUID;
}
namespace bx::preferences {
class SettingWindow;
}
namespace bx::qrsignin {
class SacnQRCode;
}

namespace bx::app {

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
    // Loads the printer check's layout bound to the controller, shows it, then lets it load
    // (which starts the check while the window shows each step as it ends).
    virtual std::unique_ptr<WindowView> openPrinterCheck(check::PrinterCheckWindow& controller) = 0;
};

}  // namespace bx::app
