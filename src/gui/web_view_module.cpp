// The web view module (libbexomer_webview.so): the toolkit's web view behind WebViewPort. Built
// as a module of its own and opened with dlopen by createWebView, so that the web engine is
// loaded only when a window needs it.
#include <wx/webview.h>

#include "gui/web_view_port.h"

namespace {

class ToolkitWebView final : public bx::gui::WebViewPort {
  public:
    explicit ToolkitWebView(wxWebView* view) : view_(view) {}
    wxWindow* window() override { return view_; }
    void loadURL(const std::string& address) override {
        view_->LoadURL(wxString::FromUTF8(address));
    }
    std::string currentURL() override { return view_->GetCurrentURL().utf8_string(); }
    void onNavigated(std::function<void()> handler) override {
        auto call = [handler](wxWebViewEvent& event) {
            event.Skip();
            handler();
        };
        view_->Bind(wxEVT_WEBVIEW_NAVIGATED, call);
        view_->Bind(wxEVT_WEBVIEW_LOADED, call);
    }

  private:
    wxWebView* view_;  // owned by its parent window
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bx::gui::WebViewPort* bexomerCreateWebView(
    wxWindow* parent, const char* name) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return nullptr;
    wxWebView* view =
        wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition,
                       parent->GetSize(), wxWebViewBackendDefault, 0, wxString::FromUTF8(name));
    if (!view) return nullptr;
    // The sign-in pages are the print server's and DingTalk's: no context menu of our own.
    view->EnableContextMenu(false);
    return new ToolkitWebView(view);
}
