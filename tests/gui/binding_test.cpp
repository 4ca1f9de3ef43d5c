// Texts from outside (a server's answer, a name the user typed) are shown as they are: the
// toolkit reads "&" (and GTK "_") in a label as a keyboard mnemonic.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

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

}  // namespace
}  // namespace bx::gui
