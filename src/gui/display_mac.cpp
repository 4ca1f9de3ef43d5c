// macOS: windows need the window server of a logged-in user's session; a program started over
// ssh without one would fail inside the toolkit instead of saying why.
#include <CoreGraphics/CoreGraphics.h>

#include <cstdio>

#include "gui/display.h"

namespace bx::gui {

bool canShowWindows(const std::string& programName, const char* invokedAs) {
    if (CFDictionaryRef session = CGSessionCopyCurrentDictionary()) {
        CFRelease(session);
        return true;
    }
    std::fprintf(stderr,
                 "%s: there is no window-server session to show the window in.\n"
                 "Run it from a user logged in at the Mac's screen: open %s\n",
                 programName.c_str(), invokedAs);
    return false;
}

}  // namespace bx::gui
