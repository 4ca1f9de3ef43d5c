#pragma once

#include "app/quit_request.h"

namespace bx::gui {

// Who asks the program to quit, read while the toolkit's end-of-session query is handled: on
// macOS every Quit arrives as that query, and the quit Apple event's reason tells them apart.
app::QuitOrigin currentQuitOrigin();

}  // namespace bx::gui
