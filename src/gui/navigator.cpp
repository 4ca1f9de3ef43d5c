/*
 * Answers a segue by building and loading the install window, letting the caller prepare its
 * controller, and only then showing it. The navigator owns the window from then on and lends out
 * its controller.
 */
#include "gui/navigator.h"

#include <wx/app.h>
#include <wx/frame.h>

#include "gui/install_window.h"
#include "platform/log.h"

namespace bx::gui {

WxNavigator::WxNavigator(app::Services& services) : services_(services) {}

WxNavigator::~WxNavigator() = default;

void WxNavigator::performSegue(const std::string& identifier,
                               const std::function<void(app::Segue&)>& prepareForSegue) {
    if (identifier != "segue1to2") {
        platform::logf("No segue named {}", identifier);
        return;
    }
    auto window = std::make_unique<InstallWindow>(services_);
    // A failed load that still produced a frame goes on and is shown; only a missing frame ends
    // the program.
    if (!window->load() && !window->frame()) {
        // Nothing else is on screen: running on would leave a program nobody can reach.
        platform::log("The install window cannot be shown: its layout did not load. Ending.");
        if (services_.application) services_.application->terminate();
        return;
    }
    app::Segue segue{identifier, &window->controller()};
    prepareForSegue(segue);
    wxTheApp->SetTopWindow(window->frame());
    window->show();
    installWindow_ = std::move(window);
}

void WxNavigator::closeAll() {
    installWindow_.reset();
}

// Null until a segue has succeeded and again after closeAll(), which destroys the controller along
// with its window.
install::ViewController2* WxNavigator::installView() const {
    return installWindow_ ? &installWindow_->controller() : nullptr;
}

}  // namespace bx::gui
