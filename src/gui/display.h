#pragma once

#include <string>

namespace bx::gui {

// Whether the program has somewhere to show its windows: on Linux a display named in the
// environment (display_linux.cpp), on macOS a user's window-server session (display_mac.cpp).
// When it has none it says so on stderr, naming `invokedAs`, and answers false.
bool canShowWindows(const std::string& programName, const char* invokedAs);

}  // namespace bx::gui
