#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace bx::app {

// The controller a segue leads to, as its source sees it: it takes the values handed over by
// key, so the source need not know the destination's class.
class KeyValueTarget {
  public:
    virtual ~KeyValueTarget() = default;
    // False for a key the target does not know.
    virtual bool setValueForKey(std::string_view key, const std::string& value) = 0;
};

// A segue: its identifier and the controller of the view it leads to.
struct Segue {
    std::string identifier;
    KeyValueTarget* destinationController = nullptr;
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
