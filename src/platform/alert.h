#pragma once

#include <string>
#include <vector>

namespace bx::platform {

enum class AlertStyle { Warning, Informational, Critical };

struct Alert {
    AlertStyle style = AlertStyle::Warning;  // the platform's default style
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // titles, first button first; none means a single "OK"
};

// The answer of a modal alert: the first button answers 1000, the second 1001, and so on.
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;

// Shows an alert modally and answers which button ended it.
class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    virtual int runModal(const Alert& alert) = 0;
};

}  // namespace bx::platform
