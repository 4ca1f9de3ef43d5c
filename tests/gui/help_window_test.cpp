/*
 * Opens the help window through the setup window's own help button and checks what a user sees,
 * hears and can do with the keyboard. The fixture copies the real layouts, texts and pictures into
 * a test environment, and openSetup builds a setup window in the language asked for. The setup
 * window's controller holds the help controller, from which frameOf finds the frame on screen.
 * Every click on the help button can bring a new frame, so a test fetches the frame again after
 * it.
 */
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include "app/text_keys.h"
#include "gui/accessibility.h"
#include "gui/help_window.h"
#include "gui/preferences_window.h"
#include "gui/setup_window.h"
#include "gui_support.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::gui {
namespace {

namespace t = app::text;

class HelpWindowGuiTest : public ::testing::Test, protected test::FakeServices {
  protected:
    // The resources have to be in the environment before openSetup loads the strings and the
    // layout from it.
    HelpWindowGuiTest() {
        env.copyResource("xrc");
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        env.copyPictures();
        services.environment = env.environment();
        services.windows = &opener;
    }

    std::unique_ptr<SetupWindow> openSetup(const char* language) {
        // The table is replaced before the window is built, and text() reads the same table, so
        // expected texts follow the language opened last.
        services.strings = platform::StringTable::load(env.environment().bundle, {language});
        auto window = std::make_unique<SetupWindow>(services);
        EXPECT_TRUE(window->load());
        window->show();
        test::pumpEvents();
        return window;
    }

    // The help window's controller the setup window holds, opened by its help button.
    static help::showHelpHowToGetUID* helpOf(SetupWindow& setup) {
        // The pointer is only lent: the setup window's controller keeps the ownership, and the
        // next help click may replace the object.
        return setup.controller().showHelpWindow.get();
    }
    // Null both when there is no help controller and when its window is not showing, so callers
    // assert on the result before using it.
    static wxFrame* frameOf(SetupWindow& setup) {
        LayoutWindow* shown =
            helpOf(setup) ? LayoutWindow::showing(helpOf(setup)->window) : nullptr;
        return shown ? shown->frame() : nullptr;
    }

    std::string text(const char* key) { return services.text(key); }

    // What the window shows on `page`: picture, title, accessible name, paging buttons.
    void expectPage(wxFrame* frame, int page, bool lastEnabled, bool nextEnabled) {
        // Pages count from 1 and the table from 0: page 3 reads entry 2. A page outside the table
        // makes at() throw.
        const auto& shown = help::kHelpPages.at(static_cast<std::size_t>(page - 1));
        const std::string where = "page " + std::to_string(page);
        EXPECT_EQ(test::findWidget<wxStaticText>(frame, "lblTitleHelpPage")->GetLabel(),
                  toWx(text(shown.titleKey)))
            << where;
        auto* picture = test::findWidget<wxBitmapButton>(frame, "ImgHelpPage");
        // The picture's file name is itself a looked-up text, so the expected picture follows the
        // language as the title does.
        const auto file = env.resourcesPath() / (text(shown.pictureKey) + ".png");
        const wxImage expected(toWx(file.string()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(expected.IsOk()) << file;
        const wxBitmap bitmap = picture->GetBitmapLabel();
        ASSERT_TRUE(bitmap.IsOk()) << where;
        EXPECT_EQ(bitmap.GetSize(), expected.GetSize()) << where;
        // One pixel's red value, with the size above, stands for the whole picture; a picture must
        // be more than 100 pixels wide and high for this.
        EXPECT_EQ(bitmap.ConvertToImage().GetRed(100, 100), expected.GetRed(100, 100)) << where;
        EXPECT_EQ(spokenName(picture), text(shown.descriptionKey)) << where;
        EXPECT_EQ(test::findWidget<wxButton>(frame, "btnLastPage")->IsEnabled(), lastEnabled)
            << where;
        EXPECT_EQ(test::findWidget<wxButton>(frame, "btnNextPage")->IsEnabled(), nextEnabled)
            << where;
    }

    test::TestEnvironment env;
    // Takes a reference to services, which lies in a base class and so is built before the opener
    // and outlives it.
    WxWindowOpener opener{services};
};

TEST_F(HelpWindowGuiTest, HelpButtonOpensACentredWindowThatPagesToThreeAndBack) {
    for (const char* language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        auto setup = openSetup(language);
        auto* helpButton = test::findWidget<wxButton>(setup->frame(), "btnHelp1");
        EXPECT_EQ(spokenName(helpButton), text(t::TitleHelp));
        test::click(setup->frame(), "btnHelp1");

        wxFrame* frame = frameOf(*setup);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->IsShown());
        EXPECT_TRUE(setup->frame()->IsShown()) << "the setup window stays usable";
        EXPECT_EQ(frame->GetTitle(), toWx(text(t::TitleHelpWindow)));
        const wxRect screen = wxDisplay(frame).GetClientArea();
        // Position plus half the size: a window 600 wide at x 340 has its centre at 640, that of a
        // 1280 wide work area starting at 0. The tolerance of 2 pixels takes up the rounding.
        const wxPoint centre = frame->GetScreenRect().GetPosition() + frame->GetSize() / 2;
        const wxPoint screenCentre = screen.GetPosition() + screen.GetSize() / 2;
        EXPECT_NEAR(centre.x, screenCentre.x, 2);
        EXPECT_NEAR(centre.y, screenCentre.y, 2);
        for (const char* name : {"btnLastPage", "btnNextPage", "btnCloseWindow"}) {
            auto* button = test::findWidget<wxButton>(frame, name);
            EXPECT_FALSE(button->GetLabel().empty()) << name;
            EXPECT_EQ(spokenName(button), button->GetLabel().utf8_string()) << name;
        }

        expectPage(frame, 1, false, true);
        test::pumpEvents();
        test::expectEvenMargins(frame, "lblTitleHelpPage", "btnCloseWindow");
        // The third and the last step click a button already disabled at its end of the pages.
        // click() sends the event without asking whether the button is enabled, so these steps
        // check that the page stays at 3 and at 1.
        struct Step {
            const char* button;
            int page;
            bool lastEnabled;
            bool nextEnabled;
        } steps[] = {
            {"btnNextPage", 2, true, true},  {"btnNextPage", 3, true, false},
            {"btnNextPage", 3, true, false}, {"btnLastPage", 2, true, true},
            {"btnLastPage", 1, false, true}, {"btnLastPage", 1, false, true},
        };
        for (const auto& step : steps) {
            test::click(frame, step.button);
            expectPage(frame, step.page, step.lastEnabled, step.nextEnabled);
        }
    }
}

TEST_F(HelpWindowGuiTest, EachClickOpensAFreshWindowOnPageOne) {
    auto setup = openSetup("en");
    test::click(setup->frame(), "btnHelp1");
    wxFrame* first = frameOf(*setup);
    ASSERT_NE(first, nullptr);
    bool firstGone = false;
    first->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        // Destroy events travel up from child controls too, so only the one sent by the frame
        // itself counts.
        if (event.GetEventObject() == first) firstGone = true;
        event.Skip();
    });
    // Leaves the first window on page 3, so a window that was reused would not pass as one on page
    // 1.
    test::click(first, "btnNextPage");
    test::click(first, "btnNextPage");
    expectPage(first, 3, true, false);

    test::click(setup->frame(), "btnHelp1");
    // The flag is asked instead of the frame, as first must not be used once it is destroyed.
    EXPECT_TRUE(firstGone) << "the window still open is closed";
    wxFrame* second = frameOf(*setup);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->IsShown());
    expectPage(second, 1, false, true);
}

TEST_F(HelpWindowGuiTest, KeyboardPagesClosesAndKeepsTheFocus) {
    auto setup = openSetup("en");
    test::click(setup->frame(), "btnHelp1");
    wxFrame* frame = frameOf(*setup);
    ASSERT_NE(frame, nullptr);
    auto* picture = test::findWidget<wxBitmapButton>(frame, "ImgHelpPage");
    auto* last = test::findWidget<wxButton>(frame, "btnLastPage");
    auto* next = test::findWidget<wxButton>(frame, "btnNextPage");
    auto* close = test::findWidget<wxButton>(frame, "btnCloseWindow");
    EXPECT_EQ(frame->GetDefaultItem(), next);
    EXPECT_EQ(wxWindow::FindFocus(), next);

    // Enter presses the default button, from the picture too, which has nothing to do.
    picture->SetFocus();
    test::press(frame, WXK_RETURN);
    expectPage(frame, 2, true, true);
    // A focused button takes Enter itself; the window must not press another one as well.
    last->SetFocus();
    // press() sends only the key hook, so the toolkit does not press the focused button here. Page
    // 2 staying shows that the hook let the key pass; page 3 would mean it had pressed
    // btnNextPage.
    test::press(frame, WXK_RETURN);
    expectPage(frame, 2, true, true);
    picture->SetFocus();
    test::press(frame, WXK_NUMPAD_ENTER);
    expectPage(frame, 3, true, false);
    test::press(frame, WXK_RETURN);  // the default button is disabled on the last page
    expectPage(frame, 3, true, false);

    // A paging button disabled under the focus hands it on along the Tab order.
    test::click(frame, "btnLastPage");
    // The window is on page 2 here, so the next click leads to page 1 and disables the very button
    // that has the focus.
    last->SetFocus();
    test::click(frame, "btnLastPage");
    expectPage(frame, 1, false, true);
    EXPECT_EQ(wxWindow::FindFocus(), next);
    test::click(frame, "btnNextPage");
    test::click(frame, "btnNextPage");
    EXPECT_EQ(wxWindow::FindFocus(), close);

    test::press(frame, WXK_ESCAPE);
    // Closing hides the frame and does not destroy it: it is still read here after events were
    // pumped. The model's visible flag has to follow.
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(helpOf(*setup)->window.visible());

    // The close box closes it the same way, leaving the window to the next click.
    test::click(setup->frame(), "btnHelp1");
    // The click opened a new window, so the old frame pointer must not be used any longer.
    frame = frameOf(*setup);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsShown());
    frame->Close();
    test::pumpEvents();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_NE(helpOf(*setup), nullptr);
}

}  // namespace
}  // namespace bx::gui
