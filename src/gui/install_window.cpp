#include "gui/install_window.h"

#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "gui/binding.h"
#include "gui/xrc.h"
#include "platform/log.h"

namespace bx::gui {

InstallWindow::InstallWindow(app::Services& services)
    : services_(services), controller_(std::make_unique<install::ViewController2>(services)) {}

InstallWindow::~InstallWindow() {
    if (frame_) frame_->Destroy();
}

bool InstallWindow::load() {
    if (!loadLayout(services_.environment.bundle, "install")) return false;
    frame_ = wxXmlResource::Get()->LoadFrame(nullptr, "InstallWindow");
    if (!frame_) {
        platform::log("The install window is missing from install.xrc");
        return false;
    }
    auto missing = bindOutlets(frame_, controller_->outlets());
    for (const auto& name : missing) platform::logf("The install window has no control {}", name);
    bindWindow(frame_, controller_->window);
    // The close box finishes like Finish once the outcome is shown; not while installing.
    frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto() && controller_->window.visible()) {
            event.Veto();
            controller_->buttonFinish.userClick();
            return;
        }
        event.Skip();
    });
    controller_->viewDidLoad();
    return missing.empty();
}

void InstallWindow::show() {
    fitFrameToContent(frame_);
    frame_->Centre();
    controller_->window.show();
    frame_->Raise();
    controller_->viewDidAppear();
}

}  // namespace bx::gui
