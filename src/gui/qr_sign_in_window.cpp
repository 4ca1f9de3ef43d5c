#include "gui/qr_sign_in_window.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cstring>

#include "app/text_keys.h"
#include "gui/binding.h"
#include "gui/preferences_window.h"
#include "platform/log.h"

namespace bx::gui {

bool QRSignInWindow::load() {
    // The web view is bound once it exists, after the layout.
    auto outlets = controller_.outlets();
    std::erase_if(outlets, [](const auto& outlet) {
        return std::strcmp(outlet.first, qrsignin::SacnQRCode::kWebViewOutlet) == 0;
    });
    bool complete = layout_.load(
        services_.environment.bundle, qrsignin::SacnQRCode::kWindowLayout,
        qrsignin::SacnQRCode::kWindowLayout, outlets, controller_.window,
        [controller = &controller_] { controller->performClose(); },
        services_.text(app::text::WaitCheckingServer));
    if (!frame()) return false;
    return addWebView() && complete;
}

bool QRSignInWindow::addWebView() {
    wxWindow* place = frame()->FindWindow("webViewPlace");
    if (!place) {
        platform::log("The window SacnQRCode has no place for its web view");
        return false;
    }
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
        platform::log("No web view is available: the sign-in page cannot be shown");
        return false;
    }
    wxWebView* web =
        wxWebView::New(place, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, place->GetSize(),
                       wxWebViewBackendDefault, 0, qrsignin::SacnQRCode::kWebViewOutlet);
    if (!web) {
        platform::log("No web view could be made: the sign-in page cannot be shown");
        return false;
    }
    // The sign-in pages are the print server's and DingTalk's: no context menu of our own.
    web->EnableContextMenu(false);
    web->SetMinSize(place->GetMinSize());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(web, 1, wxEXPAND);
    place->SetSizer(sizer);
    return bindControl(frame(), qrsignin::SacnQRCode::kWebViewOutlet, controller_.myWKWebView);
}

void QRSignInWindow::show() {
    layout_.present();
    controller_.window.makeKeyAndOrderFront();
    controller_.windowDidLoad();
}

std::unique_ptr<app::WindowView> WxWindowOpener::openQRSignIn(qrsignin::SacnQRCode& controller) {
    auto window = std::make_unique<QRSignInWindow>(services_, controller);
    if (!window->load() && !window->frame()) return nullptr;
    window->show();
    return window;
}

}  // namespace bx::gui
