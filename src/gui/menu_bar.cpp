#include "gui/menu_bar.h"

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "app/text_keys.h"
#include "gui/binding.h"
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
    setItemText(bar, wxID_EXIT, services.text(t::MenuQuit));
    setItemText(bar, XRCID("menuHelpUserID"), services.text(t::TitleHelp));
    setItemText(bar, XRCID("menuHelpCheckPrinter"), services.text(t::MenuCheckPrinter));
    setItemText(bar, wxID_ABOUT, services.text(t::MenuAbout));
    return bar;
}

void bindMenuActions(wxEvtHandler* application, delegate::AppDelegate& delegate) {
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickPreferencesMemu(); },
        wxID_PREFERENCES);
    application->Bind(
        wxEVT_UPDATE_UI,
        [&delegate](wxUpdateUIEvent& event) { event.Enable(delegate.preferencesMenuEnabled()); },
        wxID_PREFERENCES);
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickHelpMenu(); },
        XRCID("menuHelpUserID"));
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickCheckPrinterMenu(); },
        XRCID("menuHelpCheckPrinter"));
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickAboutMenu(); }, wxID_ABOUT);
    application->Bind(
        wxEVT_MENU, [&delegate](wxCommandEvent&) { delegate.clickQuitMenu(); }, wxID_EXIT);
}

}  // namespace bx::gui
