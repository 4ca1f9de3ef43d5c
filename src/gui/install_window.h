#pragma once

#include <memory>

#include "app/services.h"
#include "gui/layout_window.h"
#include "install/install_progress.h"

namespace bx::gui {

// The install progress window: its layout from the bundle's install.xrc, bound to a
// ViewController2.
class InstallWindow {
  public:
    explicit InstallWindow(app::Services& services)
        : services_(services), controller_(std::make_unique<install::ViewController2>(services)) {}

    bool load();
    void show();

    install::ViewController2& controller() { return *controller_; }
    wxFrame* frame() const { return layout_.frame(); }

  private:
    app::Services& services_;
    std::unique_ptr<install::ViewController2> controller_;
    LayoutWindow layout_;  // goes before the controller it shows
};

}  // namespace bx::gui
