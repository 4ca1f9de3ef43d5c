/*
 * Loads the preferences layout into the outlets of a controller owned elsewhere, tells that
 * controller once a frame exists, then presents the window. The opener hands the view to its
 * caller, whose pointer keeps the window alive.
 */
#include "gui/preferences_window.h"

#include <wx/frame.h>

#include "app/text_keys.h"

namespace bx::gui {

bool PreferencesWindow::load() {
    // The close box closes without saving, as windowShouldClose allows.
    const bool complete = layout_.load(
        services_.environment.bundle, "preferences", "PreferencesWindow", controller_.outlets(),
        controller_.window, [controller = &controller_] { controller->performClose(); },
        services_.text(app::text::WaitCheckingServer));
    if (frame()) controller_.windowDidLoad();
    return complete;
}

void PreferencesWindow::show() {
    layout_.present();
    controller_.window.makeKeyAndOrderFront();
}

std::unique_ptr<app::WindowView> WxWindowOpener::openPreferences(
    preferences::SettingWindow& controller) {
    auto window = std::make_unique<PreferencesWindow>(services_, controller);
    // An incomplete layout still opens as long as it has a frame; null means there is none.
    if (!window->load() && !window->frame()) return nullptr;
    window->show();
    return window;
}

}  // namespace bx::gui
