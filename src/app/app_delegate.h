#pragma once

#include "platform/application.h"

namespace bx::app {

// Sets up the TLS and HTTP libraries once for the process and releases libcurl at the end.
class AppDelegate : public platform::ApplicationDelegate {
  public:
    void applicationWillFinishLaunching() override;
    void applicationWillTerminate() override;
    // The Preferences menu item: no behaviour.
    void clickPreferencesMemu() {}
};

}  // namespace bx::app
