/*
 * Builds the sign-in window in two stages: the layout binds the ordinary outlets, then a web view
 * is created inside a placeholder and bound to the controller. The controller's windowDidLoad()
 * comes last, after the window is presented, so the web view is already bound when it runs.
 */
#include "gui/qr_sign_in_window.h"

#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstring>

#include "app/text_keys.h"
#include "gui/binding.h"
#include "gui/preferences_window.h"
#include "gui/web_view_port.h"
#include "platform/log.h"

namespace bx::gui {

bool QRSignInWindow::load() {
    // The web view is bound once it exists, after the layout.
    auto outlets = controller_.outlets();
    std::erase_if(outlets, [](const auto& outlet) {
        return std::strcmp(outlet.first, qrsignin::SacnQRCode::kWebViewOutlet) == 0;
    });
    bool complete = layout_.load(
        services_.environment.bundle, qrsignin::SacnQRCode::kLayoutFile,
        qrsignin::SacnQRCode::kWindowLayout, outlets, controller_.window,
        [controller = &controller_] { controller->performClose(); },
        services_.text(app::text::WaitCheckingServer));
    if (!frame()) return false;
    // The web view is added even when an outlet is missing; with the operands swapped, an
    // incomplete layout would skip it.
    return addWebView() && complete;
}

bool QRSignInWindow::addWebView() {
    wxWindow* place = frame()->FindWindow("webViewPlace");
    if (!place) {
        platform::log("The window SacnQRCode has no place for its web view");
        return false;
    }
    auto web = createWebView(place, qrsignin::SacnQRCode::kWebViewOutlet);
    if (!web) return false;  // logged
    // The view takes over the placeholder's minimum size, and the sizer stretches it over the
    // whole placeholder.
    web->window()->SetMinSize(place->GetMinSize());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(web->window(), 1, wxEXPAND);
    place->SetSizer(sizer);
    bindWebView(std::move(web), controller_.myWKWebView);
    return true;
}

void QRSignInWindow::show() {
    layout_.present();
    controller_.window.makeKeyAndOrderFront();
    controller_.windowDidLoad();
}

std::unique_ptr<app::WindowView> WxWindowOpener::openQRSignIn(qrsignin::SacnQRCode& controller) {
    auto window = std::make_unique<QRSignInWindow>(services_, controller);
    // A window without its web view still opens; only a missing frame returns null.
    if (!window->load() && !window->frame()) return nullptr;
    window->show();
    return window;
}

}  // namespace bx::gui
