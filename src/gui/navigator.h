#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/navigation.h"
#include "app/services.h"

namespace bx::install {
class ViewController2;
}

namespace bx::gui {

class InstallWindow;

// Opens the windows that segues lead to; they live until the program ends. The setup window has
// closed by the time its segue runs, so a window that cannot be shown ends the program.
class WxNavigator : public app::Navigator {
  public:
    explicit WxNavigator(app::Services& services);
    ~WxNavigator() override;

    void performSegue(const std::string& identifier,
                      const std::function<void(app::Segue&)>& prepareForSegue) override;

    void closeAll();
    install::ViewController2* installView() const;

  private:
    app::Services& services_;
    std::unique_ptr<InstallWindow> installWindow_;
};

}  // namespace bx::gui
