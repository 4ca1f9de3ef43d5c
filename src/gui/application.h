#pragma once

#include "app/edition.h"

namespace bx::gui {

// The platform's application main routine: creates the application object, shows the setup
// window and runs the event loop until the application terminates.
int runApplication(int argc, char** argv, app::Edition edition);

}  // namespace bx::gui
