#pragma once

#include <string>
#include <string_view>

namespace bx::setup {

// The rewrite of a field's text while the user types, chosen by the field's identifier: the
// printer description loses quotes and backslashes, the print user ID keeps up to 20 digits,
// octets up to 3 digits no more than 255, ports up to 5 digits no more than 65535. A field
// with another identifier keeps its text.
std::string filterFieldText(std::string_view identifier, std::string_view text);

}  // namespace bx::setup
