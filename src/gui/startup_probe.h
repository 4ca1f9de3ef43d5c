#pragma once

class wxTopLevelWindow;

namespace bx::gui {

// With BEXOMER_STARTUP_PROBE=1 in the environment, the process ends as soon as `window` is
// first mapped on the display, after one line on stderr with the time since the process
// started and its peak memory. Scripts time start-up with it (docs/performance.md); without
// the variable it does nothing.
void armStartupProbe(wxTopLevelWindow* window);

}  // namespace bx::gui
