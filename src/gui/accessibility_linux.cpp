// Linux: wx has no portable call for this; GTK publishes each widget to screen readers through
// ATK.
#include <wx/window.h>

#include <gtk/gtk.h>

#include "gui/accessibility.h"

namespace bx::gui {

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

}  // namespace bx::gui
