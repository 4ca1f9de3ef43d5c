#pragma once

#include <string>

namespace bx::platform {

// The system's clipboard (the pasteboard on macOS), for text.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // False when the clipboard could not be opened.
    virtual bool setText(const std::string& text) = 0;
};

}  // namespace bx::platform
