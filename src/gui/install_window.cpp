#include "gui/install_window.h"

#include "app/text_keys.h"

namespace bx::gui {

bool InstallWindow::load() {
    // The close box finishes like Finish once the outcome is shown; not while installing.
    const bool complete = layout_.load(
        services_.environment.bundle, "install", "InstallWindow", controller_->outlets(),
        controller_->window, [this] { controller_->buttonFinish.userClick(); },
        services_.text(app::text::WaitCheckingServer));
    if (frame()) controller_->viewDidLoad();
    return complete;
}

void InstallWindow::show() {
    layout_.present();
    controller_->window.show();
    controller_->viewDidAppear();
}

}  // namespace bx::gui
