#include "gui/menu_bar.h"

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "gui/binding.h"
#include "gui/layout_window.h"
#include "gui/xrc.h"
#include "platform/log.h"

namespace bx::gui {

namespace {

namespace t = app::text;

// The item keeps the shortcut the layout gives it.
void setItemText(wxMenuBar* bar, int id, const std::string& text) {
    wxMenuItem* item = bar->FindItem(id);
    if (!item) return;
    const wxString accel = item->GetItemLabel().AfterFirst('\t');
    item->SetItemLabel(accel.empty() ? toWx(text) : toWx(text) + "\t" + accel);
}

}  // namespace

wxMenuBar* loadMenuBar(const app::Services& services) {
    if (!loadLayout(services.environment.bundle, "menu")) return nullptr;
    wxMenuBar* bar = wxXmlResource::Get()->LoadMenuBar("MainMenuBar");
    if (!bar) {
        platform::log("The menu bar MainMenuBar is missing from menu.xrc");
        return nullptr;
    }
    const char* menuKeys[] = {t::MenuFile, t::MenuHelp};
    for (size_t i = 0; i < bar->GetMenuCount() && i < std::size(menuKeys); ++i)
        bar->SetMenuLabel(i, toWx(services.text(menuKeys[i])));
    setItemText(bar, wxID_PREFERENCES, services.text(t::MenuPreferences));
    // "Quit <program>" and "About <program>", as macOS's application menu reads (wx moves both
    // items there) and GTK's menus allow.
    const std::string program = services.text(app::editionSwitch(services.edition).aboutNameKey);
    setItemText(bar, wxID_EXIT, app::filledText(services.text(t::MenuQuit), program));
    setItemText(bar, XRCID("menuHelpUserID"), services.text(t::TitleHelp));
    setItemText(bar, XRCID("menuHelpCheckPrinter"), services.text(t::MenuCheckPrinter));
    setItemText(bar, wxID_ABOUT, app::filledText(services.text(t::MenuAbout), program));
    return bar;
}

void bindMenuActions(wxEvtHandler* application, delegate::AppDelegate& delegate) {
    // While a wait runs (the server check, the privileged copy) its window's caller still needs
    // the window and the libraries: Preferences and Quit are refused, and shown off where the
    // toolkit lets a menu item be turned off (macOS keeps Quit in the application menu on, and
    // Cmd-Q reaches the program whatever a modal session says).
    application->Bind(
        wxEVT_MENU,
        [&delegate](wxCommandEvent&) {
            if (!waitInProgress()) delegate.clickPreferencesMemu();
        },
        wxID_PREFERENCES);
    application->Bind(
        wxEVT_UPDATE_UI,
        [&delegate](wxUpdateUIEvent& event) {
            event.Enable(!waitInProgress() && delegate.preferencesMenuEnabled());
        },
        wxID_PREFERENCES);
    application->Bind(
        wxEVT_MENU,
        [&delegate](wxCommandEvent&) {
            if (!waitInProgress()) delegate.clickQuitMenu();
        },
        wxID_EXIT);
    application->Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(!waitInProgress()); },
        wxID_EXIT);
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickHelpMenu(); },
        XRCID("menuHelpUserID"));
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickCheckPrinterMenu(); },
        XRCID("menuHelpCheckPrinter"));
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickAboutMenu(); }, wxID_ABOUT);
}

}  // namespace bx::gui
