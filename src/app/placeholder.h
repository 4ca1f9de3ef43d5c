#pragma once

#include <string>

namespace bx::app {

// A text of the string tables with its "%@" placeholder filled.
inline std::string filledText(std::string text, const std::string& value) {
    auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace bx::app
