// AppKit: the texts the views draw and the names VoiceOver speaks. A wx control's handle is its
// NSView; a multi-line text's is the scroll view around the text view that takes the focus.
#import <AppKit/AppKit.h>
#include <wx/window.h>

#include "gui_support.h"

namespace bx::test {

namespace {

std::string utf8(NSString* text) {
    return text ? std::string([text UTF8String]) : std::string();
}

// The text `view` itself draws as its title or content; nil for a view that draws none.
NSString* ownText(NSView* view) {
    if ([view isKindOfClass:[NSButton class]]) return [(NSButton*)view title];
    if ([view isKindOfClass:[NSBox class]]) return [(NSBox*)view title];
    if ([view isKindOfClass:[NSTextField class]] && ![(NSTextField*)view isEditable])
        return [(NSTextField*)view stringValue];
    return nil;
}

// The first view inside `view` (itself included), depth first, that draws a text; nil when none.
NSView* firstTextView(NSView* view) {
    if (!view) return nil;
    if (ownText(view)) return view;
    for (NSView* child in [view subviews]) {
        if (NSView* found = firstTextView(child)) return found;
    }
    return nil;
}

// The first shown view inside `view` (itself included) that takes the keyboard focus; scroll
// bars do not, the text view inside a scroll view does. Nil when none does.
NSView* firstFocusable(NSView* view) {
    if (!view || [view isHidden]) return nil;
    if ([view acceptsFirstResponder]) return view;
    for (NSView* child in [view subviews]) {
        if (NSView* found = firstFocusable(child)) return found;
    }
    return nil;
}

// What VoiceOver speaks as the view's name: its accessibility label, else the text it draws.
std::string spokenNameOf(NSView* view) {
    NSString* label = [view accessibilityLabel];
    if ([label length] > 0) return utf8(label);
    return utf8(ownText(view));
}

}  // namespace

std::string shownText(wxWindow* widget) {
    NSView* view = firstTextView(static_cast<NSView*>(widget->GetHandle()));
    return view ? utf8(ownText(view)) : "(no label)";
}

std::string nameSpokenOnFocus(wxWindow* control) {
    auto* handle = static_cast<NSView*>(control->GetHandle());
    NSView* focusable = firstFocusable(handle);
    return spokenNameOf(focusable ? focusable : handle);
}

}  // namespace bx::test
