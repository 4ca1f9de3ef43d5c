#pragma once

#include <memory>

#include "app/services.h"
#include "install/view_controller2.h"

class wxFrame;

namespace bx::gui {

// The install progress window: its layout from the bundle's install.xrc, bound to a
// ViewController2.
class InstallWindow {
  public:
    explicit InstallWindow(app::Services& services);
    ~InstallWindow();

    bool load();
    void show();

    install::ViewController2& controller() { return *controller_; }
    wxFrame* frame() const { return frame_; }

  private:
    app::Services& services_;
    std::unique_ptr<install::ViewController2> controller_;
    wxFrame* frame_ = nullptr;
};

}  // namespace bx::gui
