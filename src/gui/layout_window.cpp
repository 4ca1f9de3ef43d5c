#include "gui/layout_window.h"

#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "gui/binding.h"
#include "gui/xrc.h"
#include "platform/log.h"

namespace bx::gui {

LayoutWindow::~LayoutWindow() {
    if (frame_) frame_->Destroy();
}

bool LayoutWindow::load(const platform::Bundle& bundle, const std::string& layout,
                        const char* frameName,
                        const std::vector<std::pair<const char*, platform::Control*>>& outlets,
                        platform::Window& window, std::function<void()> closeBox) {
    if (!loadLayout(bundle, layout)) return false;
    frame_ = wxXmlResource::Get()->LoadFrame(nullptr, frameName);
    if (!frame_) {
        platform::logf("The window {} is missing from {}.xrc", frameName, layout);
        return false;
    }
    auto missing = bindOutlets(frame_, outlets);
    for (const auto& name : missing)
        platform::logf("The window {} has no control {}", frameName, name);
    bindWindow(frame_, window);
    frame_->Bind(wxEVT_CLOSE_WINDOW, [&window, closeBox = std::move(closeBox),
                                      alive = window.lifetime()](wxCloseEvent& event) {
        if (event.CanVeto() && !alive.expired() && window.visible()) {
            event.Veto();
            closeBox();
            return;
        }
        event.Skip();
    });
    return missing.empty();
}

void LayoutWindow::present() {
    fitFrameToContent(frame_);
    frame_->Centre();
    frame_->Raise();
}

}  // namespace bx::gui
