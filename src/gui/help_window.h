#pragma once

#include "app/services.h"
#include "app/window_view.h"
#include "gui/layout_window.h"
#include "help/user_id_help.h"

namespace bx::gui {

// The help window: its layout from the bundle's help.xrc, bound to the
// showHelpHowToGetUID controller the setup window keeps. Dropping it takes the window away.
class HelpWindow : public app::WindowView {
  public:
    HelpWindow(app::Services& services, help::showHelpHowToGetUID& controller)
        : services_(services), controller_(controller) {}

    // False when the layout could not be loaded or lacks an outlet (logged).
    bool load();
    // Centred on the screen and in front, leaving the keyboard where the user is.
    void show();

    wxFrame* frame() const { return layout_.frame(); }

  private:
    app::Services& services_;
    help::showHelpHowToGetUID& controller_;
    LayoutWindow layout_;
};

}  // namespace bx::gui
