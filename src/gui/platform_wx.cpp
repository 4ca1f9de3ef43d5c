/*
 * Puts alerts, posted tasks, blocking work and program exit onto wx's event loops. Alerts run a
 * modal dialog and turn its answer into a button position. Posted tasks wait for the application's
 * loop, while blocking work goes to a thread as a nested loop keeps handling events, so posted
 * tasks can run during a wait.
 */
#include "gui/platform_wx.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "gui/binding.h"
#include "gui/layout_window.h"

namespace bx::gui {

int WxAlertPresenter::runModal(const platform::Alert& alert) {
    long style = wxCENTRE;
    switch (alert.style) {
        case platform::AlertStyle::Informational:
            style |= wxICON_INFORMATION;
            break;
        case platform::AlertStyle::Warning:
            style |= wxICON_WARNING;
            break;
        case platform::AlertStyle::Critical:
            style |= wxICON_ERROR;
            break;
    }
    const auto& buttons = alert.buttons;
    // wx offers fixed button sets, so the count picks one: three or more give Yes/No/Cancel, two
    // give Yes/No, one or none gives OK. Labels beyond the third are not shown.
    if (buttons.size() >= 3) {
        style |= wxYES_NO | wxCANCEL;
    } else if (buttons.size() == 2) {
        style |= wxYES_NO;
    } else {
        style |= wxOK;
    }
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // A hidden top window cannot serve as the parent, so the dialog then goes without one.
    if (parent && !parent->IsShown()) parent = nullptr;
    // The caption is the program's name, which reads the same in every language.
    wxMessageDialog dialog(parent, toWx(alert.messageText), "Bexomer", style);
    if (!alert.informativeText.empty()) dialog.SetExtendedMessage(toWx(alert.informativeText));
    if (buttons.size() >= 3) {
        dialog.SetYesNoCancelLabels(toWx(buttons[0]), toWx(buttons[1]), toWx(buttons[2]));
    } else if (buttons.size() == 2) {
        dialog.SetYesNoLabels(toWx(buttons[0]), toWx(buttons[1]));
    } else if (buttons.size() == 1) {
        dialog.SetOKLabel(toWx(buttons[0]));
    } else if (!defaultButtonTitle_.empty()) {
        dialog.SetOKLabel(toWx(defaultButtonTitle_));
    }
    switch (dialog.ShowModal()) {
        case wxID_YES:
        case wxID_OK:
            return platform::kAlertFirstButtonReturn;
        case wxID_NO:
            return platform::kAlertSecondButtonReturn;
        case wxID_CANCEL:
            // With three buttons Cancel is the third, hence first + 2. With fewer, a cancelled
            // dialog matches no button and returns 0.
            return buttons.size() >= 3 ? platform::kAlertFirstButtonReturn + 2 : 0;
        default:
            return 0;
    }
}

// The task is queued and does not run inside post(). Without an application object it is dropped.
void WxUiQueue::post(std::function<void()> task) {
    if (wxTheApp) wxTheApp->CallAfter([task = std::move(task)] { task(); });
}

void WxWaiter::runAndWait(platform::Window& window, const std::string& status,
                          const std::function<void()>& work) {
    LayoutWindow* layout = LayoutWindow::showing(window);
    WaitInProgress waiting;
    if (layout) layout->beginWait(status);
    {
        // Every other window takes no input either; the caller's content is disabled above.
        wxWindowDisabler others(layout ? static_cast<wxWindow*>(layout->frame()) : nullptr);
        wxBusyCursor busy;

        auto done = std::make_shared<std::atomic<bool>>(false);
        // Needs no lock: the worker writes it before setting done, and this thread reads it only
        // after join(). An exception leaving the thread function would end the program, so it is
        // carried across here.
        std::exception_ptr failure;
        std::thread worker([&work, &failure, done] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done->store(true);
            wxWakeUpIdle();
        });
        // The loop ends once the work has; a modal alert some posted task opened meanwhile
        // keeps its own loop until it is answered.
        wxGUIEventLoop loop;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // Exit() is meant for the innermost running loop. If an alert's loop is active when
            // the work ends, this tick does nothing and a later one, 10 ms apart, tries again.
            if (done->load() && wxEventLoopBase::GetActive() == &loop) loop.Exit();
        });
        poll.Start(10);
        loop.Run();
        poll.Stop();
        // The worker holds references to work and failure, so it must be finished before this
        // scope ends. The window is restored before a failure is rethrown, so the caller handles
        // it with a usable window.
        worker.join();
        if (layout) layout->endWait();
        if (failure) std::rethrow_exception(failure);
    }
}

// Hiding leaves the window list unchanged while it is walked and leaves the window objects to
// their owners.
void WxApplication::endEventLoop() {
    // Windows go with the loop; nothing may outlive the controllers they show.
    for (auto* window : wxTopLevelWindows) window->Hide();
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

}  // namespace bx::gui
