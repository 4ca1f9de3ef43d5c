#pragma once

#include <initializer_list>
#include <string>

namespace bx::app {

// A text of the string tables with its "%@" placeholder filled.
inline std::string filledText(std::string text, const std::string& value) {
    auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The same with one value for each "%@" in turn; a value is never searched for placeholders.
inline std::string filledText(std::string text, std::initializer_list<std::string> values) {
    std::string::size_type from = 0;
    for (const auto& value : values) {
        auto at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

}  // namespace bx::app
