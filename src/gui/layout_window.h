#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bundle.h"
#include "platform/control_models.h"

class wxFrame;

namespace bx::gui {

// A top-level window from an XRC layout of the bundle, its controls bound to a controller's
// outlets by name and the frame to the controller's window model.
class LayoutWindow {
  public:
    LayoutWindow() = default;
    ~LayoutWindow();
    LayoutWindow(const LayoutWindow&) = delete;
    LayoutWindow& operator=(const LayoutWindow&) = delete;

    // False (logged) when the layout cannot be loaded or lacks an outlet; frame() tells whether
    // there is a window at all. The close box calls `closeBox` instead of closing.
    bool load(const platform::Bundle& bundle, const std::string& layout, const char* frameName,
              const std::vector<std::pair<const char*, platform::Control*>>& outlets,
              platform::Window& window, std::function<void()> closeBox);

    // Sized to its content, centred and raised; `window.show()` makes it visible.
    void present();

    wxFrame* frame() const { return frame_; }

  private:
    wxFrame* frame_ = nullptr;
};

}  // namespace bx::gui
