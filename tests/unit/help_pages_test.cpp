/*
 * Tests the help window that leads through three pictures, the button that opens it, and the
 * pictures that ship with the programs. The fixture writes a string table and picture files into a
 * temporary bundle; open() then loads them into a new controller, whose page, title and buttons
 * are compared with expected states. A fake window opener logs the coming and going of windows, to
 * show that a second click replaces the first window. The final test leaves the temporary bundle
 * aside and reads the built programs, so those have to be built before it runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/text_keys.h"
#include "app/window_view.h"
#include "help/user_id_help.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::help {
namespace {

namespace t = app::text;

// A bundle whose string table names the pictures "Picture1".."Picture3", each present unless a
// test removes it.
class HelpPagesTest : public ::testing::Test, protected test::FakeServices {
  protected:
    // Sets up the complete case: a text for each key and a picture for each page. Tests then take
    // something away before they call open().
    HelpPagesTest() {
        writeTable(R"("FileNameHelpPage1" = "Picture1";
"FileNameHelpPage2" = "Picture2";
"FileNameHelpPage3" = "Picture3";
"TitleHelpPage1" = "Title 1";
"TitleHelpPage2" = "Title 2";
"TitleHelpPage3" = "Title 3";
"DescriptionHelpPage1" = "Shows 1";
"DescriptionHelpPage2" = "Shows 2";
"DescriptionHelpPage3" = "Shows 3";
"TitleHelpWindow" = "Help";
"TitleLastPageButton" = "Previous";
"TitleNextPageButton" = "Next";
"TitleCloseHelpButton" = "Close";
)");
        for (const char* name : {"Picture1", "Picture2", "Picture3"}) addPicture(name);
    }

    // Replaces the whole table and not single entries; a key missing from the new text has no text
    // at all afterwards.
    void writeTable(const std::string& entries) {
        test::writeFile(env.resourcesPath() / "en.lproj" / "Localizable.strings", entries);
    }
    void addPicture(const std::string& name) {
        // The content is no real image: these tests look at the names, paths and page state the
        // controller sets, and nothing decodes the file.
        test::writeFile(env.resourcesPath() / (name + ".png"), "png");
    }
    void removePicture(const std::string& name) {
        std::filesystem::remove(env.resourcesPath() / (name + ".png"));
    }

    // Reads the string table from disk at the time of the call, so changes to table or pictures
    // belong before it. A further call destroys the previous controller, and references returned
    // earlier must no longer be used.
    showHelpHowToGetUID& open() {
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
        help = std::make_unique<showHelpHowToGetUID>(services);
        help->windowDidLoad();
        return *help;
    }

    test::TestEnvironment env;
    std::unique_ptr<showHelpHowToGetUID> help;
};

// What the window shows: the page, its title, and whether each paging button is enabled.
struct Shown {
    // Empty when the page's picture is missing; the title still names the page that was asked for.
    std::optional<int> page;
    std::string title;
    bool lastEnabled;
    bool nextEnabled;
};

void expectShown(const showHelpHowToGetUID& help, const Shown& expected, const std::string& step) {
    EXPECT_EQ(help.currentPage(), expected.page) << step;
    EXPECT_EQ(help.lblTitleHelpPage.text(), expected.title) << step;
    EXPECT_EQ(help.btnLastPage.enabled(), expected.lastEnabled) << step;
    EXPECT_EQ(help.btnNextPage.enabled(), expected.nextEnabled) << step;
}

// Walks the pages 1, 2, 3, 3, 2, 1, 1, 2: the repeated 3 and 1 show that Next on the last page and
// Last on the first page change nothing.
TEST_F(HelpPagesTest, PagingFollowsTheStateTable) {
    auto& help = open();
    EXPECT_EQ(help.window.title(), "Help");
    EXPECT_EQ(help.btnLastPage.title(), "Previous");
    EXPECT_EQ(help.btnNextPage.title(), "Next");
    EXPECT_EQ(help.btnCloseWindow.title(), "Close");
    expectShown(help, {1, "Title 1", false, true}, "after load");
    EXPECT_EQ(help.ImgHelpPage.imageName(), "Picture1");
    EXPECT_EQ(help.ImgHelpPage.imageFile(), (env.resourcesPath() / "Picture1.png").string());
    EXPECT_EQ(help.ImgHelpPage.accessibilityLabel(), "Shows 1");

    // The actions as the platform sends them, so the ends are checked without the buttons'
    // own enabled state standing in the way.
    enum Click { Last, Next };
    struct Step {
        Click click;
        Shown shown;
    } steps[] = {
        {Next, {2, "Title 2", true, true}},  {Next, {3, "Title 3", true, false}},
        {Next, {3, "Title 3", true, false}}, {Last, {2, "Title 2", true, true}},
        {Last, {1, "Title 1", false, true}}, {Last, {1, "Title 1", false, true}},
        {Next, {2, "Title 2", true, true}},
    };
    int number = 0;
    for (const auto& step : steps) {
        (step.click == Next ? help.btnNextPage : help.btnLastPage).performAction();
        const std::string name =
            "step " + std::to_string(++number) + (step.click == Next ? " (next)" : " (last)");
        expectShown(help, step.shown, name);
        // Each step in the table has a page, so the optional can be read here without a check.
        EXPECT_EQ(help.ImgHelpPage.imageName(), "Picture" + std::to_string(*step.shown.page))
            << name;
        EXPECT_EQ(help.ImgHelpPage.accessibilityLabel(),
                  "Shows " + std::to_string(*step.shown.page))
            << name;
    }
}

// Takes away one picture at a time. The window then has no current page, but the title and buttons
// still belong to the page that was reached, and neither paging action leads away from it.
TEST_F(HelpPagesTest, AMissingPictureShowsNoPageAndStopsThePaging) {
    struct Case {
        const char* missing;
        int nextClicks;  // before the missing page is reached
        Shown reached;
    } cases[] = {
        {"Picture1", 0, {std::nullopt, "Title 1", false, true}},
        {"Picture2", 1, {std::nullopt, "Title 2", true, true}},
        {"Picture3", 2, {std::nullopt, "Title 3", true, false}},
    };
    for (const auto& c : cases) {
        removePicture(c.missing);
        auto& help = open();
        // These clicks go through pages whose pictures exist: for Picture3 the first click shows
        // page 2 and the second runs into the missing one.
        for (int i = 0; i < c.nextClicks; ++i) help.btnNextPage.userClick();
        expectShown(help, c.reached, c.missing);
        EXPECT_EQ(help.ImgHelpPage.imageName(), "") << c.missing;
        EXPECT_EQ(help.ImgHelpPage.imageFile(), "") << c.missing;
        // performAction is sent whatever the button's state, so it is the paging itself that has
        // to stand still, in both directions.
        help.btnNextPage.performAction();
        help.btnLastPage.performAction();
        expectShown(help, c.reached, std::string(c.missing) + " after paging");
        // Puts the picture back because the next case pages through it: Picture2 can only be
        // reached from a page 1 that is complete.
        addPicture(c.missing);
    }
}

// A key without an entry stands for itself. Page 2 therefore looks for a picture called
// "FileNameHelpPage2", which is why a file of that name is added, and shows its title key as the
// title.
TEST_F(HelpPagesTest, AKeyWithoutATextNamesItsOwnPicture) {
    writeTable(R"("FileNameHelpPage1" = "Picture1";)");
    addPicture("FileNameHelpPage2");
    auto& help = open();
    help.btnNextPage.userClick();
    EXPECT_EQ(help.currentPage(), 2);
    EXPECT_EQ(help.ImgHelpPage.imageName(), "FileNameHelpPage2");
    EXPECT_EQ(help.lblTitleHelpPage.text(), "TitleHelpPage2");
}

TEST_F(HelpPagesTest, CloseHidesTheWindow) {
    auto& help = open();
    help.window.show();
    help.btnCloseWindow.userClick();
    EXPECT_FALSE(help.window.visible());
}

// Opens help windows as the GUI would, without a toolkit: the controller loads and shows;
// records when each window comes and goes.
class FakeHelpWindows : public app::WindowOpener {
  public:
    class View : public app::WindowView {
      public:
        // Keeps a reference to the opener's list, so the opener has to outlive its views: the
        // destructor still writes to that list.
        View(std::vector<std::string>& events, int number) : events_(events), number_(number) {
            events_.push_back("open " + std::to_string(number_));
        }
        ~View() override { events_.push_back("close " + std::to_string(number_)); }

      private:
        std::vector<std::string>& events_;
        int number_;
    };

    std::unique_ptr<app::WindowView> openPreferences(preferences::SettingWindow&) override {
        return nullptr;
    }
    std::unique_ptr<app::WindowView> openQRSignIn(qrsignin::SacnQRCode&) override {
        return nullptr;
    }
    std::unique_ptr<app::WindowView> openPrinterCheck(check::PrinterCheckWindow&) override {
        return nullptr;
    }
    std::unique_ptr<app::WindowView> openHelp(showHelpHowToGetUID& controller) override {
        controller.windowDidLoad();
        controller.window.show();
        // Counts before use, so the first window is number 1 in the events.
        return std::make_unique<View>(events, ++opened_);
    }

    std::vector<std::string> events;

  private:
    int opened_ = 0;
};

TEST_F(HelpPagesTest, EachClickOfTheHelpButtonOpensAFreshWindowOnPageOne) {
    services.environment = env.environment();
    services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
    // Declared before setupWindow and so destroyed after it, which keeps the event list alive for
    // views that close along with the setup window.
    FakeHelpWindows windows;
    services.windows = &windows;
    setup::ViewController setupWindow(services);
    setupWindow.viewDidLoad();

    setupWindow.btnHelp1.userClick();
    ASSERT_NE(setupWindow.showHelpWindow, nullptr);
    showHelpHowToGetUID* help = setupWindow.showHelpWindow.get();
    EXPECT_EQ(help->currentPage(), 1);
    EXPECT_EQ(help->window.defaultButton(), &help->btnNextPage);
    help->btnNextPage.userClick();
    help->btnNextPage.userClick();
    EXPECT_EQ(help->currentPage(), 3);

    // The menu's Help sends the button's action.
    setupWindow.btnHelp1.performAction();
    ASSERT_NE(setupWindow.showHelpWindow, nullptr);
    // Fetched again because the click put a new controller in place; the earlier pointer belongs
    // to the window that was replaced.
    help = setupWindow.showHelpWindow.get();
    expectShown(*help, {1, "Title 1", false, true}, "second window");
    // The order matters here: the old window goes away before the new one opens, so two help
    // windows never stand side by side.
    EXPECT_EQ(windows.events, (std::vector<std::string>{"open 1", "close 1", "open 2"}));

    // A closed window stays until the next click replaces it.
    help->btnCloseWindow.userClick();
    EXPECT_FALSE(help->window.visible());
    EXPECT_EQ(setupWindow.showHelpWindow.get(), help);
    EXPECT_EQ(windows.events.back(), "open 2");
    setupWindow.btnHelp1.userClick();
    EXPECT_EQ(windows.events,
              (std::vector<std::string>{"open 1", "close 1", "open 2", "close 2", "open 3"}));
}

// PNG files carry their size in the header chunk.
std::optional<std::array<std::uint32_t, 2>> pngSize(const std::filesystem::path& path) {
    const std::string bytes = test::readFile(path);
    // The 24 bytes are the 8-byte signature, a 4-byte chunk length, the name IHDR at offset 12,
    // then width at 16 and height at 20. Checking the size first keeps the reads below within the
    // text.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    // Reads four bytes with the most significant first, as PNG stores them: 00 00 02 80 gives 2 *
    // 256 + 128 = 640.
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // The cast matters where char is signed: a byte of 0x80 would otherwise widen to
            // 0xFFFFFF80 and overwrite the bits already collected.
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    return std::array<std::uint32_t, 2>{word(16), word(20)};
}

// Every picture both shipped string tables name is in both programs' bundles, at 1x and 2x.
TEST(ShippedHelpPictures, EveryPictureNamedInTheTablesIsInTheBundles) {
    for (const char* program : {"bexomer-installer", "bexomer-settings"}) {
        const platform::Bundle bundle(std::filesystem::path(BEXOMER_BUILD_DIR) /
                                      (std::string(program) + ".app"));
        for (const char* language : {"en", "zh-Hans"}) {
            const auto table = platform::StringTable::load(bundle, {language});
            // Stops if another language was loaded, since the pictures would then be checked
            // against the wrong table.
            ASSERT_EQ(table.language(), language) << program;
            for (const auto& page : kHelpPages) {
                // A key missing from the table gives an empty name, for which the bundle finds no
                // picture, so the assertion below reports it.
                const std::string name = table.localizedString(page.pictureKey, "");
                const std::string where = std::string(program) + " " + language + " " + name;
                const auto picture = bundle.pathForImageResource(name);
                ASSERT_TRUE(picture.has_value()) << where;
                const auto size = pngSize(*picture);
                // The larger picture is found by its file name: "@2x" goes between the name and
                // the extension. Its sides must be exactly double, so a 400 by 300 picture needs
                // one of 800 by 600.
                const auto size2x = pngSize(bundle.resourcesPath() / (name + "@2x.png"));
                ASSERT_TRUE(size.has_value()) << where;
                ASSERT_TRUE(size2x.has_value()) << where << "@2x";
                EXPECT_EQ((*size2x)[0], 2 * (*size)[0]) << where;
                EXPECT_EQ((*size2x)[1], 2 * (*size)[1]) << where;
            }
        }
    }
}

}  // namespace
}  // namespace bx::help
