#pragma once

#include <string>
#include <string_view>

namespace bx::preferences {

// What a form field holds, which decides how it loads, filters and saves.
enum class FieldKind { Text, Secret, Octet, Port, Flag };

// The rewrite of a preferences field's text while the user types, by the field's kind. An
// octet is cut to 3 characters, then loses every non-digit, then goes no higher than 255; a
// port is cut to 5, cleaned, and goes no higher than 65535. Cutting comes first, so a pasted
// "1a2b" leaves "12". Leading zeros stay; the other kinds keep their text.
std::string filterFieldText(FieldKind kind, std::string_view text);

}  // namespace bx::preferences
