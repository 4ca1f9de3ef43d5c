#pragma once

#include "app/services.h"
#include "delegate/app_delegate.h"

class wxEvtHandler;
class wxMenuBar;

namespace bx::gui {

// The menu bar of both programs from the bundle's menu.xrc, its texts from the string tables.
// On macOS wx moves Preferences, About and Quit into the application menu. Null (logged) when
// the layout cannot be loaded.
wxMenuBar* loadMenuBar(const app::Services& services);

// Sends the menu's commands, from whichever window they come, to the delegate; keeps
// Preferences… disabled while the delegate refuses it.
void bindMenuActions(wxEvtHandler* application, delegate::AppDelegate& delegate);

}  // namespace bx::gui
