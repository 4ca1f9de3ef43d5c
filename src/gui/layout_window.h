#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bundle.h"
#include "platform/control_models.h"

class wxActivityIndicator;
class wxFrame;
class wxPanel;
class wxStaticText;
class wxWindow;

namespace bx::gui {

// A top-level window from an XRC layout of the bundle, its controls bound to a controller's
// outlets by name and the frame to the controller's window model. Below the layout's content
// it keeps a status line where waits show what is going on.
class LayoutWindow {
  public:
    LayoutWindow() = default;
    ~LayoutWindow();
    LayoutWindow(const LayoutWindow&) = delete;
    LayoutWindow& operator=(const LayoutWindow&) = delete;

    // False (logged) when the layout cannot be loaded or lacks an outlet; frame() tells whether
    // there is a window at all. The close box calls `closeBox` instead of closing.
    // `statusSample` is a status text of the session's language; the empty status line keeps
    // the height it needs. A window that never waits passes none and has no status line.
    bool load(const platform::Bundle& bundle, const std::string& layout, const char* frameName,
              const std::vector<std::pair<const char*, platform::Control*>>& outlets,
              platform::Window& window, std::function<void()> closeBox,
              const std::string& statusSample);

    // Sized to its content, centred and raised; `window.show()` makes it visible.
    void present();

    wxFrame* frame() const { return frame_; }

    // The window that shows a controller's window model; null when none does (any more).
    static LayoutWindow* showing(const platform::Window& window);

    // While a wait goes on: the content takes no input, the status line shows `status` with a
    // running indicator. The line is cleared a moment after the wait ends, so two waits in a
    // row do not flicker.
    void beginWait(const std::string& status);
    void endWait();
    wxStaticText* waitStatus() const { return waitStatus_; }

  private:
    void addStatusLine(const std::string& statusSample);
    void bindKeys(platform::Window& window, std::function<void()> closeBox);

    wxFrame* frame_ = nullptr;
    wxWindow* content_ = nullptr;
    wxPanel* statusLine_ = nullptr;
    wxActivityIndicator* waitIndicator_ = nullptr;
    wxStaticText* waitStatus_ = nullptr;
    const platform::Window* model_ = nullptr;
    unsigned waitGeneration_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// True while a wait goes on: no click, key or close may reach a controller then.
bool waitInProgress();

// Counts a wait for waitInProgress() while it lives.
class WaitInProgress {
  public:
    WaitInProgress();
    ~WaitInProgress();
    WaitInProgress(const WaitInProgress&) = delete;
    WaitInProgress& operator=(const WaitInProgress&) = delete;
};

}  // namespace bx::gui
