#pragma once

// The wx implementations of the platform's modal alerts, user-interface queue and application.

#include "platform/alert.h"
#include "platform/application.h"
#include "platform/ui_queue.h"

namespace bx::gui {

class WxAlertPresenter : public platform::AlertPresenter {
  public:
    int runModal(const platform::Alert& alert) override;
};

// Posts to the wx event loop; safe from any thread.
class WxUiQueue : public platform::UiQueue {
  public:
    void post(std::function<void()> task) override;
};

class WxApplication : public platform::Application {
  protected:
    void endEventLoop() override;
};

}  // namespace bx::gui
