// Linux: wx has no portable call for this; GTK publishes each widget to screen readers through
// ATK.
#include <wx/window.h>

#include <gtk/gtk.h>

#include "gui/accessibility.h"

namespace bx::gui {

namespace {
AtkObject* accessibleOf(GtkWidget* handle) {
    return handle ? gtk_widget_get_accessible(handle) : nullptr;
}

// The part of a control that takes the keyboard focus, which is what a screen reader speaks
// when it gets there: for a multi-line text its text view, not the frame that scrolls it.
GtkWidget* focusPartOf(wxWindow* widget) {
    GtkWidget* part = widget->GetConnectWidget();
    return part ? part : static_cast<GtkWidget*>(widget->GetHandle());
}
}  // namespace

void setSpokenName(wxWindow* widget, const std::string& name) {
    if (name.empty()) return;
    auto* outer = static_cast<GtkWidget*>(widget->GetHandle());
    GtkWidget* focusPart = focusPartOf(widget);
    for (GtkWidget* part : {outer, focusPart}) {
        if (AtkObject* accessible = accessibleOf(part))
            atk_object_set_name(accessible, name.c_str());
        if (outer == focusPart) break;
    }
}

std::string spokenName(wxWindow* widget) {
    AtkObject* accessible = accessibleOf(focusPartOf(widget));
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? name : "";
}

}  // namespace bx::gui
