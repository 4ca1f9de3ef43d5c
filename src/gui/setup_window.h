#pragma once

#include <memory>

#include "app/services.h"
#include "gui/layout_window.h"
#include "setup/view_controller.h"

namespace bx::gui {

// The setup window: its layout from the bundle's setup.xrc, bound to a ViewController.
class SetupWindow {
  public:
    explicit SetupWindow(app::Services& services)
        : services_(services), controller_(std::make_unique<setup::ViewController>(services)) {}

    // False when the layout could not be loaded or lacks an outlet (logged).
    bool load();
    void show();

    setup::ViewController& controller() { return *controller_; }
    wxFrame* frame() const { return layout_.frame(); }

  private:
    app::Services& services_;
    std::unique_ptr<setup::ViewController> controller_;
    LayoutWindow layout_;  // goes before the controller it shows
};

}  // namespace bx::gui
