// Texts from outside (a server's answer, a name the user typed) are shown as they are: the
// toolkit reads "&" (and GTK "_") in a label as a keyboard mnemonic. A label's colour role takes
// the system's colour, readable in the light and in the dark appearance.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/binding.h"
#include "gui_support.h"
#include "platform/control_models.h"

namespace bx::gui {
namespace {

class LiteralTextTest : public ::testing::Test {
  protected:
    LiteralTextTest() {
        frame = new wxFrame(nullptr, wxID_ANY, "Literal texts");
        auto* panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        label = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "label");
        button = new wxButton(panel, wxID_ANY, "Button", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
        check = new wxCheckBox(panel, wxID_ANY, "Check", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "check");
        box = new wxStaticBox(panel, wxID_ANY, "Box", wxDefaultPosition, wxDefaultSize, 0, "box");
        for (wxWindow* widget : std::initializer_list<wxWindow*>{label, button, check, box})
            sizer->Add(widget, 0, wxALL, 4);
        panel->SetSizer(sizer);
        EXPECT_TRUE(bindControl(frame, "label", labelModel));
        EXPECT_TRUE(bindControl(frame, "button", buttonModel));
        EXPECT_TRUE(bindControl(frame, "check", checkModel));
        EXPECT_TRUE(bindControl(frame, "box", boxModel));
        frame->Show();
        test::pumpEvents();
    }
    ~LiteralTextTest() override {
        frame->Destroy();
        test::pumpEvents();
    }

    wxFrame* frame = nullptr;
    wxStaticText* label = nullptr;
    wxButton* button = nullptr;
    wxCheckBox* check = nullptr;
    wxStaticBox* box = nullptr;
    platform::Label labelModel;
    platform::Button buttonModel;
    platform::CheckBox checkModel;
    platform::Box boxModel;
};

TEST_F(LiteralTextTest, EveryKindOfLabelShowsTheTextAsItIs) {
    const char* texts[] = {
        "R&D",
        "Signed-in user: R&D Team;\nEmail address: rd@example.invalid",
        "A&&B",
        "&",
        "Trailing &",
        "100% & more",
        "_under_score_",
        "\xe9\x98\xbf\xe5\x85\x8b &\xe7\xb1\xb3",  // 阿克 &米
    };
    for (const std::string text : texts) {
        SCOPED_TRACE(text);
        labelModel.setText(text);
        buttonModel.setTitle(text);
        checkModel.setTitle(text);
        boxModel.setTitle(text);
        test::pumpEvents();
        for (wxControl* widget : std::initializer_list<wxControl*>{label, button, check, box}) {
            const std::string name = widget->GetName().utf8_string();
            // What the toolkit draws, and what wx says it draws.
            EXPECT_EQ(test::shownText(widget), text) << name;
            EXPECT_EQ(widget->GetLabelText().utf8_string(), text) << name;
        }
        // The model keeps the text as it was set.
        EXPECT_EQ(labelModel.text(), text);
        EXPECT_EQ(buttonModel.title(), text);
    }
}

// WCAG's contrast ratio of two colours: 1 for the same, 21 for black on white.
double contrast(const wxColour& a, const wxColour& b) {
    const auto luminance = [](const wxColour& c) {
        const auto linear = [](unsigned char channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// ctest runs this suite in the toolkit's light appearance and once more in the dark one
// (GTK_THEME=Adwaita:dark, tests/CMakeLists.txt).
class LabelColourTest : public ::testing::Test {
  protected:
    LabelColourTest() {
        frame = new wxFrame(nullptr, wxID_ANY, "Label colours");
        panel = new wxPanel(frame);
        label = new wxStaticText(panel, wxID_ANY, "Proxy server", wxDefaultPosition, wxDefaultSize,
                                 0, "label");
        EXPECT_TRUE(bindControl(frame, "label", model));
        frame->Show();
        test::pumpEvents();
    }
    ~LabelColourTest() override {
        frame->Destroy();
        test::pumpEvents();
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxStaticText* label = nullptr;
    platform::Label model;
};

// The standard role is drawn in the appearance's own label colour, with the contrast of body
// text on the window; the disabled role in the system's colour for disabled text, fainter but
// there; and back to the standard role the label is the system's again.
TEST_F(LabelColourTest, EachRoleReadsOnTheWindowInTheSystemsColour) {
    const wxColour background = panel->GetBackgroundColour();
    const wxColour standard = label->GetForegroundColour();
    EXPECT_FALSE(label->UseForegroundColour()) << "the standard role sets a colour of its own";
    EXPECT_GE(contrast(standard, background), 4.5)
        << standard.GetAsString(wxC2S_HTML_SYNTAX) << " on "
        << background.GetAsString(wxC2S_HTML_SYNTAX);

    model.setTextColour(platform::TextColour::Disabled);
    test::pumpEvents();
    const wxColour disabled = label->GetForegroundColour();
    EXPECT_EQ(disabled, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    EXPECT_GT(contrast(disabled, background), 1.5) << disabled.GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_LT(contrast(disabled, background), contrast(standard, background));

    model.setTextColour(platform::TextColour::Standard);
    test::pumpEvents();
    EXPECT_FALSE(label->UseForegroundColour());
    EXPECT_EQ(label->GetForegroundColour(), standard);
}

}  // namespace
}  // namespace bx::gui
