#pragma once

#include "app/services.h"
#include "app/window_view.h"
#include "gui/layout_window.h"
#include "qrsignin/qr_sign_in.h"

namespace bx::gui {

// The QR sign-in window: its layout from the bundle's qr_sign_in.xrc, with a real web view
// (WebKitGTK here) created in the layout's place for it, bound to the SacnQRCode controller the
// preferences window keeps. Dropping it takes the window away.
class QRSignInWindow : public app::WindowView {
  public:
    QRSignInWindow(app::Services& services, qrsignin::SacnQRCode& controller)
        : services_(services), controller_(controller) {}

    // False when the layout could not be loaded, lacks an outlet or no web view could be made
    // (logged).
    bool load();
    // Centred and in front; then the controller loads, which starts the first scan.
    void show();

    wxFrame* frame() const { return layout_.frame(); }

  private:
    bool addWebView();

    app::Services& services_;
    qrsignin::SacnQRCode& controller_;
    LayoutWindow layout_;
};

}  // namespace bx::gui
