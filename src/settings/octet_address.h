#pragma once

#include <array>
#include <string>
#include <string_view>

namespace bx::settings {

// Four address fields as typed, "192", "168", "001", "010".
using Octets = std::array<std::string, 4>;

// The dotted address a request, a proxy or a web view is given for four octet fields: an octet
// of digits is written as its decimal number without leading zeros ("010" -> "10", "000" ->
// "0"), since libcurl and web views read a zero-led octet as octal ("010" is 8, "08" is no
// number at all). Anything else (an empty field) goes in as it is. The fields themselves are
// stored and shown as typed.
std::string octetAddress(const Octets& octets);

// One octet as octetAddress writes it.
std::string decimalOctet(std::string_view octet);

}  // namespace bx::settings
