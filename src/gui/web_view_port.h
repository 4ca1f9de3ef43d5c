#pragma once

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace bx::gui {

// A web view as the windows use it. The toolkit's web view and the engine under it (WebKitGTK
// here) live in a module of their own that is opened only when a window first needs a web
// view: linked into the programs, the engine alone made every start about 200 ms slower and
// 33 MB larger, for a window most users never open.
class WebViewPort {
  public:
    virtual ~WebViewPort() = default;
    // The control itself, a child of the parent it was made in.
    virtual wxWindow* window() = 0;
    virtual void loadURL(const std::string& address) = 0;
    // The address as the web view reports it: normalised (no default port, the query
    // percent-encoded).
    virtual std::string currentURL() = 0;
    // Called on the user-interface thread once a navigation has committed and again when the
    // page has loaded.
    virtual void onNavigated(std::function<void()> handler) = 0;
};

// What the module exports, under C linkage so that it can be looked up by name.
using CreateWebViewFunction = WebViewPort* (*)(wxWindow* parent, const char* name);
inline constexpr const char* kCreateWebViewSymbol = "bexomerCreateWebView";
inline constexpr const char* kWebViewModuleName = "libbexomer_webview.so";

// Opens the module (once; it stays open) and makes a web view in `parent`. Nothing, with the
// reason logged, when the module cannot be opened or the engine is not available. The module is
// looked up in the running bundle's Contents/PlugIns, or where setWebViewModulePath pointed.
std::shared_ptr<WebViewPort> createWebView(wxWindow* parent, const char* name);

// Tests run from the build tree, outside any bundle: they name the module's file.
void setWebViewModulePath(std::string path);

}  // namespace bx::gui
