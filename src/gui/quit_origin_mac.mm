// macOS: the Apple event being handled is the quit event (the Dock's Quit, a logout's, restart's
// or shutdown's); the system's own carries a reason. Cmd-Q from the menu has no event, or none
// with a reason: the user's Quit.
#import <Foundation/Foundation.h>

#include "gui/quit_origin.h"

namespace bx::gui {

app::QuitOrigin currentQuitOrigin() {
    NSAppleEventDescriptor* event =
        [[NSAppleEventManager sharedAppleEventManager] currentAppleEvent];
    NSAppleEventDescriptor* reason =
        event ? [event attributeDescriptorForKeyword:app::kQuitReasonAttribute] : nil;
    if (!reason) return app::quitOriginFromReason(std::nullopt);
    return app::quitOriginFromReason([reason enumCodeValue]);
}

}  // namespace bx::gui
