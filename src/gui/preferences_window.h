#pragma once

#include "app/services.h"
#include "app/window_view.h"
#include "gui/layout_window.h"
#include "preferences/setting_window.h"

namespace bx::gui {

// The preferences window: its layout from the bundle's preferences.xrc, bound to a SettingWindow
// the application delegate keeps. Dropping it takes the window away.
class PreferencesWindow : public app::WindowView {
  public:
    PreferencesWindow(app::Services& services, preferences::SettingWindow& controller)
        : services_(services), controller_(controller) {}

    // False when the layout could not be loaded or lacks an outlet (logged).
    bool load();
    void show();

    wxFrame* frame() const { return layout_.frame(); }

  private:
    app::Services& services_;
    preferences::SettingWindow& controller_;
    LayoutWindow layout_;
};

// Opens the windows the menu bar and the setup window's help button ask for.
class WxWindowOpener : public app::WindowOpener {
  public:
    explicit WxWindowOpener(app::Services& services) : services_(services) {}
    std::unique_ptr<app::WindowView> openPreferences(
        preferences::SettingWindow& controller) override;
    // In help_window.cpp.
    std::unique_ptr<app::WindowView> openHelp(help::showHelpHowToGetUID& controller) override;
    // In qr_sign_in_window.cpp.
    std::unique_ptr<app::WindowView> openQRSignIn(qrsignin::SacnQRCode& controller) override;
    // In printer_check_window.cpp.
    std::unique_ptr<app::WindowView> openPrinterCheck(
        check::PrinterCheckWindow& controller) override;

  private:
    app::Services& services_;
};

}  // namespace bx::gui
