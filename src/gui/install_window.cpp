#include "gui/install_window.h"

namespace bx::gui {

bool InstallWindow::load() {
    // The close box finishes like Finish once the outcome is shown; not while installing.
    const bool complete = layout_.load(services_.environment.bundle, "install", "InstallWindow",
                                       controller_->outlets(), controller_->window,
                                       [this] { controller_->buttonFinish.userClick(); });
    if (frame()) controller_->viewDidLoad();
    return complete;
}

void InstallWindow::show() {
    layout_.present();
    controller_->window.show();
    controller_->viewDidAppear();
}

}  // namespace bx::gui
