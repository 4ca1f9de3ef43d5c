#include "gui/layout_window.h"

#include <wx/activityindicator.h>
#include <wx/anybutton.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <map>

#include "gui/accessibility.h"
#include "gui/binding.h"
#include "gui/text_wrap.h"
#include "gui/xrc.h"
#include "platform/log.h"

namespace bx::gui {

namespace {

// Only the user-interface thread touches these.
std::map<const platform::Window*, LayoutWindow*>& windowsShowing() {
    static std::map<const platform::Window*, LayoutWindow*> windows;
    return windows;
}
int waitDepth = 0;

// The wait line only shows what happens: with nothing in it to focus, a plain panel would take
// the focus itself and Tab would stop on an empty, nameless spot below the buttons.
class StatusLine final : public wxPanel {
  public:
    explicit StatusLine(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusRecursively() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

void enableMenus(wxFrame* frame, bool enable) {
    if (auto* bar = frame->GetMenuBar()) {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) bar->EnableTop(i, enable);
    }
}

// The application icon at every size the build renders, for the window manager's title bar,
// task switcher and dock. Loaded once; a bundle without them leaves the toolkit's default.
const wxIconBundle& applicationIcons(const platform::Bundle& bundle) {
    static const wxIconBundle icons = [&bundle] {
        wxIconBundle bundleOfIcons;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            auto path = bundle.pathForResource("AppIcon-" + std::to_string(size), "png");
            if (!path) continue;
            wxImage image;
            if (image.LoadFile(wxString::FromUTF8(path->string()), wxBITMAP_TYPE_PNG)) {
                wxIcon icon;
                icon.CopyFromBitmap(wxBitmap(image));
                bundleOfIcons.AddIcon(icon);
            }
        }
        return bundleOfIcons;
    }();
    return icons;
}

}  // namespace

bool waitInProgress() {
    return waitDepth > 0;
}
WaitInProgress::WaitInProgress() {
    ++waitDepth;
}
WaitInProgress::~WaitInProgress() {
    --waitDepth;
}

LayoutWindow::~LayoutWindow() {
    if (model_) windowsShowing().erase(model_);
    if (frame_) frame_->Destroy();
}

LayoutWindow* LayoutWindow::showing(const platform::Window& window) {
    auto found = windowsShowing().find(&window);
    return found == windowsShowing().end() ? nullptr : found->second;
}

bool LayoutWindow::load(const platform::Bundle& bundle, const std::string& layout,
                        const char* frameName,
                        const std::vector<std::pair<const char*, platform::Control*>>& outlets,
                        platform::Window& window, std::function<void()> closeBox,
                        const std::string& statusSample) {
    if (!loadLayout(bundle, layout)) return false;
    frame_ = wxXmlResource::Get()->LoadFrame(nullptr, frameName);
    if (!frame_) {
        platform::logf("The window {} is missing from {}.xrc", frameName, layout);
        return false;
    }
    if (const auto& icons = applicationIcons(bundle); !icons.IsEmpty()) frame_->SetIcons(icons);
    auto missing = bindOutlets(frame_, outlets);
    for (const auto& name : missing)
        platform::logf("The window {} has no control {}", frameName, name);
    wxFrame* frame = frame_;
    bindWindow(frame_, window, [frame, outlets](const platform::Control& control) -> wxWindow* {
        for (const auto& [name, model] : outlets) {
            if (model == &control) return frame->FindWindow(wxString::FromUTF8(name));
        }
        return nullptr;
    });
    model_ = &window;
    windowsShowing()[model_] = this;
    addStatusLine(statusSample);
    frame_->Bind(wxEVT_CLOSE_WINDOW,
                 [&window, closeBox, alive = window.lifetime()](wxCloseEvent& event) {
                     // Nothing closes while a wait goes on: its caller still needs the window.
                     if (event.CanVeto() && waitInProgress()) {
                         event.Veto();
                         return;
                     }
                     if (event.CanVeto() && !alive.expired() && window.visible()) {
                         event.Veto();
                         closeBox();
                         return;
                     }
                     event.Skip();
                 });
    bindKeys(window, std::move(closeBox));
    return missing.empty();
}

void LayoutWindow::bindKeys(platform::Window& window, std::function<void()> closeBox) {
    // Escape acts as the close box does, Return presses the default button; a focused button or
    // check box keeps Return for itself, but a picture (an image button) has no use for it.
    frame_->Bind(wxEVT_CHAR_HOOK, [frame = frame_, &window, closeBox = std::move(closeBox),
                                   alive = window.lifetime()](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool escape = key == WXK_ESCAPE;
        const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
        if ((!escape && !enter) || event.HasAnyModifiers() || alive.expired()) {
            event.Skip();
            return;
        }
        if (waitInProgress() || !window.visible()) return;
        if (escape) {
            closeBox();
            return;
        }
        wxWindow* focus = wxWindow::FindFocus();
        const bool focusInFrame = focus && wxGetTopLevelParent(focus) == frame;
        if (focusInFrame &&
            ((dynamic_cast<wxAnyButton*>(focus) && !dynamic_cast<wxBitmapButton*>(focus)) ||
             dynamic_cast<wxCheckBox*>(focus))) {
            event.Skip();
            return;
        }
        // A window without a default button (the web view's) leaves Return to the control.
        platform::Button* button = window.defaultButton();
        if (!button) {
            event.Skip();
            return;
        }
        button->userClick();
    });
}

void LayoutWindow::addStatusLine(const std::string& statusSample) {
    for (auto* child : frame_->GetChildren()) {
        if (!child->IsTopLevel()) {
            content_ = child;
            break;
        }
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (content_) sizer->Add(content_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    if (statusSample.empty()) return;

    statusLine_ = new StatusLine(frame_);
    statusLine_->SetName("waitStatusLine");
    waitIndicator_ =
        new wxActivityIndicator(statusLine_, wxID_ANY, wxDefaultPosition, wxSize(16, 16));
    waitIndicator_->SetName("waitIndicator");
    waitIndicator_->Hide();
    waitStatus_ = new wxStaticText(statusLine_, wxID_ANY, wxEmptyString);
    waitStatus_->SetName("waitStatus");
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(waitIndicator_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    line->Add(waitStatus_, 1, wxALIGN_CENTER_VERTICAL);
    auto* padded = new wxBoxSizer(wxVERTICAL);
    padded->Add(line, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    statusLine_->SetSizer(padded);
    // The line keeps the height of one line of text when empty, so the window does not jump
    // when a wait starts. Measured on a text of the session's own language: a script it never
    // shows would load a font for nothing (the CJK font alone is 3.5 MB); the Latin "Ag" adds
    // the ascent and descent of the Latin font that texts of any language may mix in.
    waitStatus_->SetLabelText(toWx(statusSample) + "Ag");
    waitStatus_->SetMinSize(wxSize(-1, std::max(16, waitStatus_->GetBestSize().y)));
    waitStatus_->SetLabel(wxEmptyString);
    sizer->Add(statusLine_, 0, wxEXPAND);
}

void LayoutWindow::present() {
    fitFrameToContent(frame_);
    frame_->Centre();
    frame_->Raise();
}

void LayoutWindow::beginWait(const std::string& status) {
    ++waitGeneration_;
    if (content_) content_->Disable();
    enableMenus(frame_, false);
    if (!statusLine_) return;
    // A long status wraps within the window rather than widening it.
    waitStatus_->SetLabelText(
        wrapToWidth(waitStatus_, toWx(status), std::max(200, frame_->GetClientSize().x - 60)));
    setSpokenName(waitIndicator_, status);
    if (!waitIndicator_->IsShown()) waitIndicator_->Show();
    waitIndicator_->Start();
    statusLine_->Layout();
    // A longer status than the window was sized for makes it grow rather than be cut.
    const wxSize needed = frame_->GetSizer()->ComputeFittingWindowSize(frame_);
    const wxSize now = frame_->GetSize();
    if (needed.x > now.x || needed.y > now.y) {
        frame_->SetSize(std::max(needed.x, now.x), std::max(needed.y, now.y));
    }
    frame_->Layout();
    frame_->Refresh();
}

void LayoutWindow::endWait() {
    if (content_) content_->Enable();
    enableMenus(frame_, true);
    const unsigned generation = waitGeneration_;
    std::weak_ptr<char> alive = alive_;
    frame_->CallAfter([this, alive, generation] {
        if (alive.expired() || generation != waitGeneration_ || waitInProgress() || !statusLine_) {
            return;
        }
        waitIndicator_->Stop();
        waitIndicator_->Hide();
        waitStatus_->SetLabel(wxEmptyString);
        statusLine_->Layout();
    });
}

}  // namespace bx::gui
