#pragma once

#include <string>

class wxWindow;

namespace bx::gui {

// The name assistive technology (a screen reader) speaks for a widget. Setting an empty name
// leaves the widget's own (its label or title).
void setSpokenName(wxWindow* widget, const std::string& name);
std::string spokenName(wxWindow* widget);

}  // namespace bx::gui
