#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "app/services.h"
#include "app/text_keys.h"
#include "platform/control_models.h"

namespace bx::help {

// One help page: the text keys of its picture's resource name, its title and what the picture
// shows (spoken by screen readers). Each language names its own pictures.
struct HelpPage {
    const char* pictureKey;
    const char* titleKey;
    const char* descriptionKey;
};

inline constexpr std::array<HelpPage, 3> kHelpPages{{
    {app::text::FileNameHelpPage1, app::text::TitleHelpPage1, app::text::DescriptionHelpPage1},
    {app::text::FileNameHelpPage2, app::text::TitleHelpPage2, app::text::DescriptionHelpPage2},
    {app::text::FileNameHelpPage3, app::text::TitleHelpPage3, app::text::DescriptionHelpPage3},
}};

// The help window: three pictures on how to find the print user ID, paged back and forth.
// It keeps no page number: the page shown is the one whose picture the picture button shows.
class showHelpHowToGetUID {
  public:
    explicit showHelpHowToGetUID(app::Services& services);
    showHelpHowToGetUID(const showHelpHowToGetUID&) = delete;
    showHelpHowToGetUID& operator=(const showHelpHowToGetUID&) = delete;

    // The window layout resource and its frame.
    static constexpr const char* kLayoutFile = "help";
    static constexpr const char* kWindowLayout = "showHelpHowToGetUID";

    // Outlets.
    platform::Window window;
    platform::ImageButton ImgHelpPage;
    platform::Label lblTitleHelpPage;
    platform::Button btnLastPage;
    platform::Button btnNextPage;
    platform::Button btnCloseWindow;

    // Every outlet by its name, for the layout binding.
    std::vector<std::pair<const char*, platform::Control*>> outlets();

    // Lifecycle: shows page 1; Return pages on.
    void windowDidLoad();

    // Actions.
    void clickLastPageButton();
    void clickNextPageButton();
    void clickCloseWindow();

    // The page (1 to 3) whose picture ImgHelpPage shows; nothing when it shows none of them.
    std::optional<int> currentPage() const;

  private:
    void showPicture(int page);
    void showTitle(int page);
    void showPage(int page);

    app::Services& services_;
};

}  // namespace bx::help
