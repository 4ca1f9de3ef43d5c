#include "gui/setup_window.h"

#include "app/text_keys.h"

namespace bx::gui {

bool SetupWindow::load() {
    // The close box acts as Cancel: in the settings edition it offers to save a changed form.
    const bool complete = layout_.load(
        services_.environment.bundle, "setup", "SetupWindow", controller_->outlets(),
        controller_->window, [this] { controller_->buttonCancel.performAction(); },
        services_.text(app::text::WaitCheckingServer));
    if (frame()) controller_->viewDidLoad();
    return complete;
}

void SetupWindow::show() {
    controller_->viewWillAppear();
    layout_.present();
    controller_->window.show();
}

}  // namespace bx::gui
