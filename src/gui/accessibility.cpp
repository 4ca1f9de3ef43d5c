#include "gui/accessibility.h"

#include <wx/window.h>

#if defined(__WXGTK__)
#include <gtk/gtk.h>
#endif

namespace bx::gui {

// wx has no portable call for this; GTK publishes each widget to screen readers through ATK.
#if defined(__WXGTK__)

namespace {
AtkObject* accessibleOf(wxWindow* widget) {
    auto* handle = static_cast<GtkWidget*>(widget->GetHandle());
    return handle ? gtk_widget_get_accessible(handle) : nullptr;
}
}  // namespace

void setSpokenName(wxWindow* widget, const std::string& name) {
    if (name.empty()) return;
    if (AtkObject* accessible = accessibleOf(widget)) atk_object_set_name(accessible, name.c_str());
}

std::string spokenName(wxWindow* widget) {
    AtkObject* accessible = accessibleOf(widget);
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? name : "";
}

#else

// On macOS the binding would set the view's accessibilityLabel; the controls' own titles are
// spoken until then.
void setSpokenName(wxWindow*, const std::string&) {}
std::string spokenName(wxWindow* widget) {
    return widget->GetLabel().utf8_string();
}

#endif

}  // namespace bx::gui
