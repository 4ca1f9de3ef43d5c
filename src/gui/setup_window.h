#pragma once

#include <memory>

#include "app/services.h"
#include "setup/view_controller.h"

class wxFrame;

namespace bx::gui {

// The setup window: its layout from the bundle's setup.xrc, bound to a ViewController.
class SetupWindow {
  public:
    explicit SetupWindow(app::Services& services);
    ~SetupWindow();

    // False when the layout could not be loaded or lacks an outlet (logged).
    bool load();
    void show();

    setup::ViewController& controller() { return *controller_; }
    wxFrame* frame() const { return frame_; }

  private:
    app::Services& services_;
    std::unique_ptr<setup::ViewController> controller_;
    wxFrame* frame_ = nullptr;
};

}  // namespace bx::gui
