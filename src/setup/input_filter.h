#pragma once

#include <string>
#include <string_view>

namespace bx::setup {

// How a setup field's text is rewritten while the user types.
enum class FilterKind {
    None,         // keeps its text
    Description,  // the printer description: loses quotes and backslashes
    UserID,       // the print user ID: up to 20 digits
    Octet,        // up to 3 digits, no more than 255
    Port,         // up to 5 digits, no more than 65535
};

// The rewrite of a field's text while the user types, by the field's kind.
std::string filterFieldText(FilterKind kind, std::string_view text);

}  // namespace bx::setup
