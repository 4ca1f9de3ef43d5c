#pragma once

#include <string>

#include "app/services.h"
#include "app/window_view.h"
#include "check/printer_check_window.h"
#include "gui/layout_window.h"
#include "platform/clipboard.h"

namespace bx::gui {

// The printer check's window: its layout from the bundle's printer_check.xrc, bound to the
// PrinterCheckWindow the application delegate keeps. Dropping it takes the window away.
class PrinterCheckView : public app::WindowView {
  public:
    PrinterCheckView(app::Services& services, check::PrinterCheckWindow& controller)
        : services_(services), controller_(controller) {}

    // False when the layout could not be loaded or lacks an outlet (logged).
    bool load();
    // Shown in front, then the controller loads (and starts the check).
    void show();

    wxFrame* frame() const { return layout_.frame(); }

  private:
    app::Services& services_;
    check::PrinterCheckWindow& controller_;
    LayoutWindow layout_;
};

// The system's clipboard through wx.
class WxClipboard : public platform::Clipboard {
  public:
    bool setText(const std::string& text) override;
};

}  // namespace bx::gui
