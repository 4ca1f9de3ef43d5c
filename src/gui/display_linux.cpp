// Linux: an X11 or Wayland display named in the environment.
#include <cstdio>
#include <cstdlib>

#include "gui/display.h"

namespace bx::gui {

bool canShowWindows(const std::string& programName, const char* invokedAs) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset, so an empty DISPLAY with
    // WAYLAND_DISPLAY=wayland-0 still answers true. Only the names are looked at; no connection is
    // tried here.
    if ((display && *display) || (wayland && *wayland)) return true;
    std::fprintf(stderr,
                 "%s: there is no display to show the window on (DISPLAY is not set).\n"
                 "Run it under a virtual display instead: xvfb-run -a %s\n",
                 programName.c_str(), invokedAs);
    return false;
}

}  // namespace bx::gui
