#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/binding.h"

namespace bx::test {

// Lets the event loop handle what is pending (layout, posted calls, paint).
inline void pumpEvents() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (auto* loop = wxEventLoopBase::GetActive()) {
            while (loop->Pending()) loop->Dispatch();
        }
        wxYield();
    }
}

// A key as the window's key hook sees it (Escape, Return), as the keyboard sends it.
inline void press(wxWindow* frame, int key) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    pumpEvents();
}

// The names of the controls Tab visits from `first` on, as the keyboard sends it.
inline std::vector<std::string> tabOrder(wxWindow* frame, const char* first, std::size_t count) {
    wxUIActionSimulator keyboard;
    frame->Raise();
    frame->FindWindow(first)->SetFocus();
    pumpEvents();
    std::vector<std::string> visited;
    for (std::size_t i = 0; i < count; ++i) {
        wxWindow* focus = wxWindow::FindFocus();
        visited.push_back(focus ? focus->GetName().utf8_string() : "(none)");
        keyboard.Char(WXK_TAB);
        pumpEvents();
    }
    return visited;
}

// The window's margin below its last row of controls is the one above its first: no empty band
// is left under the buttons.
inline void expectEvenMargins(wxWindow* frame, const char* topmost, const char* bottommost) {
    wxWindow* top = frame->FindWindow(wxString::FromUTF8(topmost));
    wxWindow* bottom = frame->FindWindow(wxString::FromUTF8(bottommost));
    ASSERT_NE(top, nullptr) << topmost;
    ASSERT_NE(bottom, nullptr) << bottommost;
    const int above = frame->ScreenToClient(top->GetScreenPosition()).y;
    const int below = frame->GetClientSize().y -
                      (frame->ScreenToClient(bottom->GetScreenPosition()).y + bottom->GetSize().y);
    EXPECT_NEAR(below, above, 4) << "above " << topmost << ", below " << bottommost;
}

template <typename T>
T* findWidget(wxWindow* root, const char* name) {
    return dynamic_cast<T*>(root->FindWindow(wxString::FromUTF8(name)));
}

// A click on the button of that name, as the toolkit delivers it.
inline void click(wxWindow* root, const char* name) {
    auto* button = findWidget<wxButton>(root, name);
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    pumpEvents();
}

// The text the toolkit draws for a label, button, check box or box, as the user reads it,
// without the mnemonic marks. Per OS (gui_support_linux.cpp, gui_support_mac.mm): it is read from
// the native widget, not from wx.
std::string shownText(wxWindow* widget);

// What a screen reader speaks when the keyboard reaches `control`: the name of the part that
// takes the focus (a multi-line text's text view, not the frame that scrolls it), or of the
// control itself when no part of it does (a label, a picture). Per OS, from the native
// accessibility object.
std::string nameSpokenOnFocus(wxWindow* control);

// Every control of a window that is shown has a name a screen reader speaks: a label its text,
// every other control (fields, buttons, boxes, pictures, the web view, a running indicator) a
// name of its own that is more than a mark. A label that shows nothing is skipped.
inline void expectEveryControlNamed(wxWindow* root) {
    for (auto* child : root->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        if (dynamic_cast<wxControl*>(child)) {
            const std::string name = nameSpokenOnFocus(child);
            const std::string what = child->GetName().utf8_string() + " in " +
                                     wxGetTopLevelParent(child)->GetName().utf8_string();
            if (auto* label = dynamic_cast<wxStaticText*>(child)) {
                if (!label->GetLabelText().empty()) {
                    EXPECT_EQ(name, label->GetLabelText().utf8_string()) << what;
                }
            } else {
                EXPECT_FALSE(name.empty() || name == "." || name == "?" || name == ":")
                    << what << ": \"" << name << "\"";
            }
        }
        expectEveryControlNamed(child);
    }
}

// Every text of a shown window is shown whole: each label, button and check box is given at least
// its best size, and lies inside the window's client area.
inline void expectEveryTextShownWhole(wxWindow* root) {
    auto* top = wxGetTopLevelParent(root);
    const wxRect client(wxPoint(0, 0), top->GetClientSize());
    for (auto* child : root->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        const bool text = dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxButton*>(child) ||
                          dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxStaticBox*>(child);
        if (text && !child->GetLabel().empty()) {
            const wxSize best = child->GetBestSize();
            const wxSize given = child->GetSize();
            const std::string name = child->GetName().utf8_string();
            EXPECT_LE(best.x, given.x) << name << ": " << child->GetLabel().utf8_string();
            EXPECT_LE(best.y, given.y) << name << ": " << child->GetLabel().utf8_string();
            const wxRect where(top->ScreenToClient(child->GetScreenPosition()), given);
            EXPECT_TRUE(client.Contains(where)) << name << " lies outside its window";
        }
        expectEveryTextShownWhole(child);
    }
}

// The smallest work area the windows are made for: a 1366×768 laptop less its panel, or a
// 1920×1080 screen at 150 % scaling.
inline constexpr int kWorkAreaWidth = 1280;
inline constexpr int kWorkAreaHeight = 720;
// What a window manager's title bar adds above a window; under Xvfb there is none to count.
inline constexpr int kTitleBarHeight = 40;

// The window fits the smallest work area with its title bar, and where it is shown it lies on
// the screen's work area with every button in reach.
inline void expectFitsSmallWorkArea(wxTopLevelWindow* frame) {
    const std::string name = frame->GetName().utf8_string();
    const wxSize size = frame->GetSize();
    EXPECT_LE(size.x, kWorkAreaWidth) << name;
    EXPECT_LE(size.y + kTitleBarHeight, kWorkAreaHeight) << name;
    const wxRect area = wxDisplay(frame).GetClientArea();
    EXPECT_TRUE(area.Contains(frame->GetScreenRect()))
        << name << " at " << frame->GetScreenRect().x << "," << frame->GetScreenRect().y << " "
        << size.x << "x" << size.y << " on a work area of " << area.width << "x" << area.height;
    std::function<void(wxWindow*)> buttonsIn = [&](wxWindow* parent) {
        for (auto* child : parent->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown()) continue;
            if (dynamic_cast<wxButton*>(child)) {
                EXPECT_TRUE(area.Contains(child->GetScreenRect()))
                    << name << ": " << child->GetName().utf8_string() << " is off the screen";
            }
            buttonsIn(child);
        }
    };
    buttonsIn(frame);
}

// With BEXOMER_SCREENSHOT_DIR set, the whole screen as it is now, saved there as <name>.png.
inline void saveScreenshotIfAsked(const std::string& name) {
    const char* dir = std::getenv("BEXOMER_SCREENSHOT_DIR");
    if (!dir) return;
    for (int i = 0; i < 20; ++i) {
        pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string command = std::string("import -window root '") + dir + "/" + name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace bx::test
