#include "gui/setup_window.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "gui/binding.h"
#include "gui/xrc.h"
#include "platform/log.h"

namespace bx::gui {

SetupWindow::SetupWindow(app::Services& services)
    : services_(services), controller_(std::make_unique<setup::ViewController>(services)) {}

SetupWindow::~SetupWindow() {
    if (frame_) frame_->Destroy();
}

bool SetupWindow::load() {
    if (!loadLayout(services_.environment.bundle, "setup")) return false;
    frame_ = wxXmlResource::Get()->LoadFrame(nullptr, "SetupWindow");
    if (!frame_) {
        platform::log("The setup window is missing from setup.xrc");
        return false;
    }
    auto missing = bindOutlets(frame_, controller_->outlets());
    for (const auto& name : missing) platform::logf("The setup window has no control {}", name);
    bindWindow(frame_, controller_->window);
    // The close box acts as Cancel: in the settings edition it offers to save a changed form.
    frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto() && controller_->window.visible()) {
            event.Veto();
            controller_->buttonCancel.performAction();
            return;
        }
        event.Skip();
    });
    controller_->viewDidLoad();
    return missing.empty();
}

void SetupWindow::show() {
    controller_->viewWillAppear();
    fitFrameToContent(frame_);
    frame_->Centre();
    controller_->window.show();
    frame_->Raise();
}

}  // namespace bx::gui
