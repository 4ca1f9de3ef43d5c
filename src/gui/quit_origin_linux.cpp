#include "gui/quit_origin.h"

namespace bx::gui {

// The end-of-session query comes from the session manager alone: the Quit menu item closes the
// windows without it.
app::QuitOrigin currentQuitOrigin() {
    return app::QuitOrigin::SessionEnd;
}

}  // namespace bx::gui
