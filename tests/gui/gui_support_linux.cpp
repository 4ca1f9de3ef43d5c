// GTK: the texts GTK draws and the names ATK gives screen readers.
#include <wx/window.h>

#include <gtk/gtk.h>

#include "gui_support.h"

namespace bx::test {

namespace {

// The first label GTK draws inside `widget` (itself included), depth first; null when none.
GtkLabel* firstGtkLabel(GtkWidget* widget) {
    if (!widget) return nullptr;
    if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
    if (GTK_IS_FRAME(widget)) return firstGtkLabel(gtk_frame_get_label_widget(GTK_FRAME(widget)));
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkLabel* found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* result = static_cast<GtkLabel**>(data);
            if (!*result) *result = firstGtkLabel(child);
        },
        &found);
    return found;
}

// The name GTK's accessibility object gives `widget`, as a screen reader reads it.
std::string atkName(GtkWidget* widget) {
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? name : "";
}

// The first widget inside `widget` (itself included, internal parts such as scroll bars not)
// that takes the keyboard focus; null when none does.
GtkWidget* firstFocusable(GtkWidget* widget) {
    if (!widget || !gtk_widget_get_visible(widget)) return nullptr;
    if (gtk_widget_get_can_focus(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    gtk_container_foreach(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* result = static_cast<GtkWidget**>(data);
            if (!*result) *result = firstFocusable(child);
        },
        &found);
    return found;
}

}  // namespace

std::string shownText(wxWindow* widget) {
    GtkLabel* label = firstGtkLabel(static_cast<GtkWidget*>(widget->GetHandle()));
    return label ? gtk_label_get_text(label) : "(no label)";
}

std::string nameSpokenOnFocus(wxWindow* control) {
    auto* handle = static_cast<GtkWidget*>(control->GetHandle());
    GtkWidget* focusable = firstFocusable(handle);
    return atkName(focusable ? focusable : handle);
}

}  // namespace bx::test
