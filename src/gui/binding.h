#pragma once

// Mirrors the plain control models onto real wx widgets and user edits back onto the models.

#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/control_models.h"

class wxTopLevelWindow;

namespace bx::gui {

wxString toWx(const std::string& utf8);
std::string fromWx(const wxString& text);

// Binds a model to the widget of the same name inside `root`; false when the layout lacks it or
// holds a widget of another kind.
bool bindControl(wxWindow* root, const char* name, platform::Control& model);

class WebViewPort;
// A web view the window made (createWebView) to its model: loads as the model asks, the address
// back as the user navigates.
void bindWebView(std::shared_ptr<WebViewPort> view, platform::WebView& model);

// Binds every outlet; answers the names that could not be bound.
std::vector<std::string> bindOutlets(
    wxWindow* root, const std::vector<std::pair<const char*, platform::Control*>>& outlets);

// The frame shows the window model: title, shown or not, raised on request; `widgetOf` finds
// the widget of the default button so it can look like one.
void bindWindow(wxTopLevelWindow* frame, platform::Window& model,
                std::function<wxWindow*(const platform::Control&)> widgetOf = {});

}  // namespace bx::gui
