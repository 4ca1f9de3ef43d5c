#include "gui/binding.h"

#include <wx/activityindicator.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "gui/accessibility.h"
#include "gui/layout_window.h"
#include "gui/text_wrap.h"
#include "gui/web_view_port.h"
#include "platform/log.h"

namespace bx::gui {

wxString toWx(const std::string& utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string fromWx(const wxString& text) {
    auto buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

namespace {

// Every text below is set with SetLabelText, never SetLabel: the toolkit reads "&" in a label as
// a keyboard mnemonic, and a name from a server or from the user ("R&D Team") must show as it is.

// Sizes a window anew to what it shows, once a text in it has changed or a control in it has
// come or gone.
void refitTopLevel(wxWindow* widget) {
    auto* top = wxGetTopLevelParent(widget);
    if (!top || !top->GetSizer()) return;
    top->Layout();
    top->GetSizer()->SetSizeHints(top);
}

// The state every widget shares with its model.
void syncCommon(wxWindow* widget, const platform::Control& model) {
    // Its own state: a wait disables the content around it without changing the models. A
    // locked text field stays enabled and read-only (its text can still be selected and read);
    // any other locked control is disabled.
    const bool enabled =
        model.enabled() && (!model.locked() || dynamic_cast<wxTextCtrl*>(widget) != nullptr);
    if (widget->IsThisEnabled() != enabled) {
        // GTK leaves a window without any focus when the control holding it is disabled: the
        // focus moves on to the next control, so the keyboard keeps working.
        if (!enabled && wxWindow::FindFocus() == widget) widget->Navigate();
        widget->Enable(enabled);
    }
    if (widget->GetToolTipText() != toWx(model.toolTip())) {
        if (model.toolTip().empty()) {
            widget->UnsetToolTip();
        } else {
            widget->SetToolTip(toWx(model.toolTip()));
        }
    }
    if (widget->IsShown() == model.hidden()) {
        widget->Show(!model.hidden());
        refitTopLevel(widget);
    }
    const std::string& spoken = model.accessibilityLabel();
    if (!spoken.empty() && spokenName(widget) != spoken) setSpokenName(widget, spoken);
}

// A label's colour for its role, the system's own. For the standard role none is set: the
// toolkit draws the text in the appearance's colour for labels (dark on light, light on dark)
// and follows a switch of the appearance itself. For the disabled role, the system's colour for
// the text of controls that are off (GTK's theme's, NSColor's disabledControlTextColor).
void showTextColour(wxStaticText* widget, platform::TextColour role, bool systemChanged = false) {
    if (role == platform::TextColour::Standard) {
        if (widget->UseForegroundColour()) {
            widget->SetForegroundColour(wxNullColour);
            widget->Refresh();
        }
        return;
    }
    const wxColour disabled = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    if (systemChanged || !widget->UseForegroundColour() ||
        widget->GetForegroundColour() != disabled) {
        widget->SetForegroundColour(disabled);
        widget->Refresh();
    }
}

// Labels wider than this wrap; one the layout gives a width wraps at that width.
constexpr int kLongestLineWidth = 420;

// Shows the model now and after each change, until the widget goes away.
template <typename Sync>
void observe(wxWindow* widget, platform::Control& model, Sync sync) {
    sync();
    model.setViewObserver(sync);
    widget->Bind(wxEVT_DESTROY,
                 [widget, &model, alive = model.lifetime()](wxWindowDestroyEvent& event) {
                     if (event.GetEventObject() == widget && !alive.expired())
                         model.setViewObserver(nullptr);
                     event.Skip();
                 });
}

void bindTextField(wxTextCtrl* widget, platform::TextField& model) {
    auto lastFocusRequests = std::make_shared<int>(model.focusRequests());
    auto shownLocked = std::make_shared<bool>(false);
    const bool editableInLayout = widget->IsEditable();
    auto sync = [widget, &model, lastFocusRequests, shownLocked, editableInLayout] {
        syncCommon(widget, model);
        if (*shownLocked != model.locked()) {
            *shownLocked = model.locked();
            // A field the layout makes read-only stays so.
            widget->SetEditable(!model.locked() && editableInLayout);
            // A read-only field looks like one: the background of the window's controls.
            widget->SetBackgroundColour(
                model.locked() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE) : wxNullColour);
            widget->Refresh();
        }
        const wxString wanted = toWx(model.text());
        const wxString shown = widget->GetValue();
        if (shown != wanted) {
            // Keep the caret where the user was typing, less what the rewrite removed.
            long caret = widget->GetInsertionPoint();
            long removed = static_cast<long>(shown.length()) - static_cast<long>(wanted.length());
            widget->ChangeValue(wanted);
            long position =
                std::clamp(caret - std::max(removed, 0L), 0L, static_cast<long>(wanted.length()));
            widget->SetInsertionPoint(position);
        }
        if (model.focusRequests() != *lastFocusRequests) {
            *lastFocusRequests = model.focusRequests();
            widget->SetFocus();
        }
    };
    observe(widget, model, sync);
    widget->Bind(wxEVT_TEXT, [widget, &model, alive = model.lifetime()](wxCommandEvent&) {
        if (alive.expired()) return;
        // No edit reaches the form during a wait, nor a field the organisation manages.
        if (waitInProgress() || model.locked()) {
            widget->ChangeValue(toWx(model.text()));
            return;
        }
        model.userEditText(fromWx(widget->GetValue()));
    });
}

void bindCheckBox(wxCheckBox* widget, platform::CheckBox& model) {
    if (model.title().empty()) model.setTitle(fromWx(widget->GetLabelText()));
    auto sync = [widget, &model] {
        syncCommon(widget, model);
        if (widget->GetLabelText() != toWx(model.title())) {
            widget->SetLabelText(toWx(model.title()));
            refitTopLevel(widget);
        }
        if (widget->GetValue() != model.isOn()) widget->SetValue(model.isOn());
    };
    observe(widget, model, sync);
    widget->Bind(wxEVT_CHECKBOX, [widget, &model, alive = model.lifetime()](wxCommandEvent&) {
        if (alive.expired()) return;
        if (waitInProgress()) {
            widget->SetValue(model.isOn());
            return;
        }
        // The widget has flipped already; the model follows and the action runs.
        model.setOn(widget->GetValue());
        model.performAction();
    });
}

void bindButton(wxButton* widget, platform::Button& model) {
    if (model.title().empty()) model.setTitle(fromWx(widget->GetLabelText()));
    auto sync = [widget, &model] {
        syncCommon(widget, model);
        if (!model.title().empty() && widget->GetLabelText() != toWx(model.title())) {
            widget->SetLabelText(toWx(model.title()));
            refitTopLevel(widget);
        }
    };
    observe(widget, model, sync);
    widget->Bind(wxEVT_BUTTON, [&model, alive = model.lifetime()](wxCommandEvent&) {
        if (!alive.expired() && !waitInProgress()) model.userClick();
    });
}

void bindImageButton(wxBitmapButton* widget, platform::ImageButton& model) {
    auto shownFile = std::make_shared<std::string>();
    auto sync = [widget, &model, shownFile] {
        syncCommon(widget, model);
        if (*shownFile == model.imageFile()) return;
        *shownFile = model.imageFile();
        wxBitmapBundle picture;
        if (!shownFile->empty()) {
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
            // wx would report an unreadable file in a dialog of its own.
            wxLogNull quiet;
            // The bundle takes "<name>@2x.png" beside the file for high-resolution screens.
            picture = wxBitmapBundle::FromFiles(toWx(*shownFile));
            if (!picture.IsOk()) platform::logf("The picture {} cannot be read", *shownFile);
        }
        widget->SetBitmapLabel(picture);
        widget->InvalidateBestSize();
        if (auto* parent = widget->GetParent()) parent->Layout();
    };
    observe(widget, model, sync);
    widget->Bind(wxEVT_BUTTON, [&model, alive = model.lifetime()](wxCommandEvent&) {
        if (!alive.expired() && !waitInProgress()) model.userClick();
    });
}

void bindLabel(wxStaticText* widget, platform::Label& model) {
    // A text the controller does not set comes from the layout.
    if (model.text().empty()) model.setText(fromWx(widget->GetLabelText()));
    const int givenWidth = widget->GetMinSize().x;
    const int wrapWidth = givenWidth > 0 ? givenWidth : kLongestLineWidth;
    auto shown = std::make_shared<std::string>();
    auto sync = [widget, &model, wrapWidth, shown] {
        syncCommon(widget, model);
        if (*shown != model.text()) {
            *shown = model.text();
            widget->SetLabelText(wrapToWidth(widget, toWx(model.text()), wrapWidth));
            widget->InvalidateBestSize();
            refitTopLevel(widget);
        }
        showTextColour(widget, model.textColour());
    };
    observe(widget, model, sync);
    // A switch between the light and the dark appearance while the window is open: the disabled
    // colour is read again.
    widget->Bind(wxEVT_SYS_COLOUR_CHANGED,
                 [widget, &model, alive = model.lifetime()](wxSysColourChangedEvent& event) {
                     if (!alive.expired()) showTextColour(widget, model.textColour(), true);
                     event.Skip();
                 });
}

void bindBox(wxStaticBox* widget, platform::Box& model) {
    if (model.title().empty()) model.setTitle(fromWx(widget->GetLabelText()));
    auto sync = [widget, &model] {
        syncCommon(widget, model);
        if (widget->GetLabelText() != toWx(model.title()))
            widget->SetLabelText(toWx(model.title()));
    };
    observe(widget, model, sync);
}

void bindProgress(wxActivityIndicator* widget, platform::ProgressIndicator& model) {
    auto sync = [widget, &model] {
        syncCommon(widget, model);
        if (model.animating() && !widget->IsRunning()) widget->Start();
        if (!model.animating() && widget->IsRunning()) widget->Stop();
    };
    observe(widget, model, sync);
}

}  // namespace

void bindWebView(std::shared_ptr<WebViewPort> view, platform::WebView& model) {
    wxWindow* widget = view->window();
    // Loads happen when the controller asks for one; the page's own navigation only updates the
    // model's address.
    auto loadsShown = std::make_shared<int>(0);
    auto sync = [widget, view, &model, loadsShown] {
        syncCommon(widget, model);
        if (model.loadCount() != *loadsShown) {
            *loadsShown = model.loadCount();
            view->loadURL(model.currentAddress());
        }
    };
    observe(widget, model, sync);
    // The address as the web view reports it (normalised: no default port, the query
    // percent-encoded), once a navigation has committed and again when the page has loaded.
    // The handler lives in the control's own event table, so it holds the port only as long as
    // the control lives.
    WebViewPort* port = view.get();
    view->onNavigated([port, &model, alive = model.lifetime()] {
        if (alive.expired()) return;
        const std::string address = port->currentURL();
        // The blank page the web view starts with can report itself after the first load was
        // asked for; it is no address of the sign-in.
        if (!address.empty() && address != "about:blank") model.userNavigated(address);
    });
}

bool bindControl(wxWindow* root, const char* name, platform::Control& model) {
    wxWindow* widget = root->FindWindow(XRCID(name));
    if (!widget) widget = root->FindWindow(wxString::FromUTF8(name));
    if (!widget) return false;
    // The most derived model kinds first.
    if (auto* check = dynamic_cast<platform::CheckBox*>(&model)) {
        auto* w = dynamic_cast<wxCheckBox*>(widget);
        if (w) bindCheckBox(w, *check);
        return w != nullptr;
    }
    if (auto* image = dynamic_cast<platform::ImageButton*>(&model)) {
        auto* w = dynamic_cast<wxBitmapButton*>(widget);
        if (w) bindImageButton(w, *image);
        return w != nullptr;
    }
    if (auto* button = dynamic_cast<platform::Button*>(&model)) {
        auto* w = dynamic_cast<wxButton*>(widget);
        if (w) bindButton(w, *button);
        return w != nullptr;
    }
    if (auto* field = dynamic_cast<platform::TextField*>(&model)) {
        auto* w = dynamic_cast<wxTextCtrl*>(widget);
        if (w) bindTextField(w, *field);
        return w != nullptr;
    }
    if (auto* label = dynamic_cast<platform::Label*>(&model)) {
        auto* w = dynamic_cast<wxStaticText*>(widget);
        if (w) bindLabel(w, *label);
        return w != nullptr;
    }
    if (auto* box = dynamic_cast<platform::Box*>(&model)) {
        auto* w = dynamic_cast<wxStaticBox*>(widget);
        if (w) bindBox(w, *box);
        return w != nullptr;
    }
    // A web view is bound with bindWebView once the window has made it.
    if (auto* progress = dynamic_cast<platform::ProgressIndicator*>(&model)) {
        auto* w = dynamic_cast<wxActivityIndicator*>(widget);
        if (w) bindProgress(w, *progress);
        return w != nullptr;
    }
    return false;
}

std::vector<std::string> bindOutlets(
    wxWindow* root, const std::vector<std::pair<const char*, platform::Control*>>& outlets) {
    std::vector<std::string> missing;
    for (const auto& [name, model] : outlets) {
        if (!bindControl(root, name, *model)) missing.emplace_back(name);
    }
    return missing;
}

void bindWindow(wxTopLevelWindow* frame, platform::Window& model,
                std::function<wxWindow*(const platform::Control&)> widgetOf) {
    auto lastOrderFront = std::make_shared<int>(model.orderFrontRequests());
    auto sync = [frame, &model, lastOrderFront, widgetOf = std::move(widgetOf)] {
        if (frame->GetTitle() != toWx(model.title())) frame->SetTitle(toWx(model.title()));
        if (frame->IsShown() != model.visible()) frame->Show(model.visible());
        if (model.orderFrontRequests() != *lastOrderFront) {
            *lastOrderFront = model.orderFrontRequests();
            frame->Raise();
        }
        // The default button looks it; Return itself goes through the window (LayoutWindow).
        if (widgetOf && model.defaultButton()) {
            auto* button = dynamic_cast<wxButton*>(widgetOf(*model.defaultButton()));
            if (button && frame->GetDefaultItem() != button) button->SetDefault();
        }
    };
    observe(frame, model, sync);
}

}  // namespace bx::gui
