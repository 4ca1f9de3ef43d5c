#pragma once

#include <functional>
#include <string>

namespace bx::install {
class ViewController2;
}

namespace bx::app {

// A segue: its identifier and the controller of the view it leads to.
struct Segue {
    std::string identifier;
    install::ViewController2* destinationController = nullptr;
};

// Performs the segues of the layout: creates the destination view, lets the source prepare the
// hand-over, then shows it.
class Navigator {
  public:
    virtual ~Navigator() = default;
    virtual void performSegue(const std::string& identifier,
                              const std::function<void(Segue&)>& prepareForSegue) = 0;
};

}  // namespace bx::app
