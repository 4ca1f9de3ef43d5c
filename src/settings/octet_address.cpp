#include "settings/octet_address.h"

#include <algorithm>
#include <cctype>

namespace bx::settings {

std::string decimalOctet(std::string_view octet) {
    const bool digits = !octet.empty() && std::all_of(octet.begin(), octet.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits) return std::string(octet);
    // Only the zeros go; the number is not parsed, so no length of digits can overflow.
    const auto first = octet.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(octet.substr(first));
}

std::string octetAddress(const Octets& octets) {
    return decimalOctet(octets[0]) + "." + decimalOctet(octets[1]) + "." + decimalOctet(octets[2]) +
           "." + decimalOctet(octets[3]);
}

}  // namespace bx::settings
