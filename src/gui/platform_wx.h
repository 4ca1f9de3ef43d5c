#pragma once

// The wx implementations of the platform's modal alerts, user-interface queue and application.

#include <string>
#include <utility>

#include "platform/alert.h"
#include "platform/application.h"
#include "platform/ui_queue.h"
#include "platform/waiter.h"

namespace bx::gui {

class WxAlertPresenter : public platform::AlertPresenter {
  public:
    int runModal(const platform::Alert& alert) override;
    // The title of the one button of an alert that names none, in the user's language.
    void setDefaultButtonTitle(std::string title) { defaultButtonTitle_ = std::move(title); }

  private:
    std::string defaultButtonTitle_;
};

// Posts to the wx event loop; safe from any thread.
class WxUiQueue : public platform::UiQueue {
  public:
    void post(std::function<void()> task) override;
};

// Runs the work on a thread of its own and keeps handling events in a nested loop until it
// ends: every window takes no input, the caller's window shows the status and a busy cursor.
class WxWaiter : public platform::Waiter {
  public:
    void runAndWait(platform::Window& window, const std::string& status,
                    const std::function<void()>& work) override;
};

class WxApplication : public platform::Application {
  protected:
    void endEventLoop() override;
};

}  // namespace bx::gui
