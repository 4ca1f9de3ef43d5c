// macOS: a wx control's handle is its NSView, whose accessibility label is what VoiceOver speaks
// in place of the control's own title. A multi-line text's handle is the scroll view around the
// text view that takes the keyboard focus: VoiceOver speaks the text view's label when the focus
// arrives, so the name goes on both.
#import <AppKit/AppKit.h>
#include <wx/window.h>

#include "gui/accessibility.h"

namespace bx::gui {

namespace {
NSView* viewOf(wxWindow* widget) {
    return static_cast<NSView*>(widget->GetHandle());
}

// The part of a control that takes the keyboard focus: the document view of a scroll view (a
// multi-line text's NSTextView), else the control's own view.
NSView* focusPartOf(NSView* view) {
    if ([view isKindOfClass:[NSScrollView class]]) {
        if (NSView* document = [(NSScrollView*)view documentView]) return document;
    }
    return view;
}
}  // namespace

void setSpokenName(wxWindow* widget, const std::string& name) {
    if (name.empty()) return;
    NSView* view = viewOf(widget);
    if (!view) return;
    NSString* label = [NSString stringWithUTF8String:name.c_str()];
    [view setAccessibilityLabel:label];
    NSView* focusPart = focusPartOf(view);
    if (focusPart != view) [focusPart setAccessibilityLabel:label];
}

std::string spokenName(wxWindow* widget) {
    NSView* view = viewOf(widget);
    NSString* label = view ? [focusPartOf(view) accessibilityLabel] : nil;
    if (label) return [label UTF8String];
    return widget->GetLabel().utf8_string();
}

}  // namespace bx::gui
