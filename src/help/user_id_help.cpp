/*
 * Runs a three-page picture guide whose position is read back from the picture on display. Loading
 * the window puts up page 1; each click then works out the current page, shows the neighbouring
 * one and switches the paging buttons to suit. Picture, title and spoken description come from the
 * same table row, so they change together.
 */
#include "help/user_id_help.h"

namespace bx::help {

namespace t = app::text;

showHelpHowToGetUID::showHelpHowToGetUID(app::Services& services) : services_(services) {
    btnLastPage.setAction([this] { clickLastPageButton(); });
    btnNextPage.setAction([this] { clickNextPageButton(); });
    btnCloseWindow.setAction([this] { clickCloseWindow(); });
}

std::vector<std::pair<const char*, platform::Control*>> showHelpHowToGetUID::outlets() {
    return {{"ImgHelpPage", &ImgHelpPage},
            {"lblTitleHelpPage", &lblTitleHelpPage},
            {"btnLastPage", &btnLastPage},
            {"btnNextPage", &btnNextPage},
            {"btnCloseWindow", &btnCloseWindow}};
}

void showHelpHowToGetUID::windowDidLoad() {
    window.setTitle(services_.text(t::TitleHelpWindow));
    btnLastPage.setTitle(services_.text(t::TitleLastPageButton));
    btnNextPage.setTitle(services_.text(t::TitleNextPageButton));
    btnCloseWindow.setTitle(services_.text(t::TitleCloseHelpButton));
    window.setDefaultButton(&btnNextPage);

    showPicture(1);
    // Page 1 has nothing before it; clickNextPageButton enables this button again on the way to
    // page 2.
    btnLastPage.setEnabled(false);
    showTitle(1);
}

// Leaving page 3 makes the next button usable again, and reaching page 1 disables this one. When
// currentPage finds no page, neither branch runs and the click changes nothing.
void showHelpHowToGetUID::clickLastPageButton() {
    const auto page = currentPage();
    if (page == 3) {
        showPage(2);
        btnNextPage.setEnabled(true);
    } else if (page == 2) {
        showPage(1);
        btnLastPage.setEnabled(false);
    }
}

void showHelpHowToGetUID::clickNextPageButton() {
    const auto page = currentPage();
    if (page == 1) {
        showPage(2);
        btnLastPage.setEnabled(true);
    } else if (page == 2) {
        showPage(3);
        btnNextPage.setEnabled(false);
    }
}

void showHelpHowToGetUID::clickCloseWindow() {
    window.close();
}

// Compares the picture's name with the name each page has in the current texts; a match at index 1
// gives page 2. The three names must differ, since the first match wins.
std::optional<int> showHelpHowToGetUID::currentPage() const {
    if (ImgHelpPage.imageName().empty()) return std::nullopt;
    for (std::size_t i = 0; i < kHelpPages.size(); ++i) {
        if (services_.text(kHelpPages[i].pictureKey) == ImgHelpPage.imageName()) {
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

void showHelpHowToGetUID::showPicture(int page) {
    // Pages count from 1 and the table from 0. A page outside 1 to 3 makes at() throw; page 0
    // wraps to a huge index and throws too.
    const HelpPage& shown = kHelpPages.at(static_cast<std::size_t>(page - 1));
    const std::string name = services_.text(shown.pictureKey);
    // A picture the bundle lacks leaves the button empty, and then no page is shown.
    if (auto file = services_.environment.bundle.pathForImageResource(name)) {
        ImgHelpPage.setImage(name, file->string());
    } else {
        ImgHelpPage.clearImage();
    }
    ImgHelpPage.setAccessibilityLabel(services_.text(shown.descriptionKey));
}

void showHelpHowToGetUID::showTitle(int page) {
    lblTitleHelpPage.setText(
        services_.text(kHelpPages.at(static_cast<std::size_t>(page - 1)).titleKey));
}

void showHelpHowToGetUID::showPage(int page) {
    showPicture(page);
    showTitle(page);
}

}  // namespace bx::help
