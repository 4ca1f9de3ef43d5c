/*
 * Loads the help layout, binds it to a controller owned elsewhere and shows it; load() must have
 * produced a frame before show() runs, since show() dereferences it.
 */
#include "gui/help_window.h"

#include <wx/frame.h>

#include "gui/preferences_window.h"
#include "gui/xrc.h"

namespace bx::gui {

bool HelpWindow::load() {
    const bool complete = layout_.load(
        services_.environment.bundle, help::showHelpHowToGetUID::kLayoutFile,
        help::showHelpHowToGetUID::kWindowLayout, controller_.outlets(), controller_.window,
        [controller = &controller_] { controller->btnCloseWindow.performAction(); },
        {});  // no wait line: pictures only, nothing to wait for
    if (frame()) controller_.windowDidLoad();
    return complete;
}

void HelpWindow::show() {
    fitFrameToContent(frame());
    frame()->CentreOnScreen();
    frame()->ShowWithoutActivating();
    controller_.window.show();
}

std::unique_ptr<app::WindowView> WxWindowOpener::openHelp(help::showHelpHowToGetUID& controller) {
    auto window = std::make_unique<HelpWindow>(services_, controller);
    // A missing outlet alone makes load() answer false but leaves a frame, so the window still
    // opens; only without a frame is the result null.
    if (!window->load() && !window->frame()) return nullptr;
    window->show();
    return window;
}

}  // namespace bx::gui
