#include "gui/printer_check_window.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

#include "gui/binding.h"
#include "gui/preferences_window.h"

namespace bx::gui {

bool PrinterCheckView::load() {
    return layout_.load(services_.environment.bundle, check::PrinterCheckWindow::kLayoutFile,
                        check::PrinterCheckWindow::kWindowLayout, controller_.outlets(),
                        controller_.window,
                        [controller = &controller_] { controller->btnCloseCheck.performAction(); },
                        {});  // no wait line: its own status line says how the check goes
}

void PrinterCheckView::show() {
    controller_.windowDidLoad();
    layout_.present();
    controller_.window.makeKeyAndOrderFront();
}

bool WxClipboard::setText(const std::string& text) {
    wxClipboardLocker locker;
    if (!locker) return false;
    // The data object belongs to the clipboard once it has it.
    return wxTheClipboard->SetData(new wxTextDataObject(toWx(text)));
}

std::unique_ptr<app::WindowView> WxWindowOpener::openPrinterCheck(
    check::PrinterCheckWindow& controller) {
    auto window = std::make_unique<PrinterCheckView>(services_, controller);
    if (!window->load() && !window->frame()) return nullptr;
    window->show();
    return window;
}

}  // namespace bx::gui
