// macOS: a wx control's handle is its NSView, whose accessibility label is what VoiceOver speaks
// in place of the control's own title.
#import <AppKit/AppKit.h>
#include <wx/window.h>

#include "gui/accessibility.h"

namespace bx::gui {

namespace {
NSView* viewOf(wxWindow* widget) {
    return static_cast<NSView*>(widget->GetHandle());
}
}  // namespace

void setSpokenName(wxWindow* widget, const std::string& name) {
    if (name.empty()) return;
    if (NSView* view = viewOf(widget)) {
        [view setAccessibilityLabel:[NSString stringWithUTF8String:name.c_str()]];
    }
}

std::string spokenName(wxWindow* widget) {
    NSView* view = viewOf(widget);
    NSString* label = view ? [view accessibilityLabel] : nil;
    if (label) return [label UTF8String];
    return widget->GetLabel().utf8_string();
}

}  // namespace bx::gui
