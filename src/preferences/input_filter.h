#pragma once

#include <string>
#include <string_view>

namespace bx::preferences {

// The rewrite of a preferences field's text while the user types, chosen by the field's
// identifier. Octets (identifiers beginning "txtFldServerIP", "txtFldLocalServerIP",
// "txtFldProxyIP") are cut to 3 characters, then lose every non-digit, then go no higher than
// 255; the three port fields are cut to 5, cleaned, and go no higher than 65535. Cutting comes
// first, so a pasted "1a2b" leaves "12". Leading zeros stay; other fields keep their text.
std::string filterFieldText(std::string_view identifier, std::string_view text);

}  // namespace bx::preferences
