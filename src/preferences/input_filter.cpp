/*
 * Rewrites a field's text in a fixed order for the numeric kinds, cutting to length, stripping to
 * digits and capping at a maximum, and returns the other kinds untouched.
 */
#include "preferences/input_filter.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace bx::preferences {

namespace {

// The first `count` characters of UTF-8 text (a pasted letter may take several bytes).
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes look like 10xxxxxx, so any other byte starts a character, and
        // cutting just before one never splits a letter.
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == count) return text.substr(0, i);
    }
    return text;
}

std::string cutCleanAndBound(std::string_view text, std::size_t maxLength, unsigned maxValue) {
    text = firstCharacters(text, maxLength);
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    // No digits makes from_chars report an error, so an empty field stays empty instead of turning
    // into 0. For an octet "300" becomes "255", while "007" passes as typed.
    if (error == std::errc() && value > maxValue) return std::to_string(maxValue);
    return digits;
}

}  // namespace

std::string filterFieldText(FieldKind kind, std::string_view text) {
    switch (kind) {
        case FieldKind::Octet:
            return cutCleanAndBound(text, 3, 255);
        case FieldKind::Port:
            return cutCleanAndBound(text, 5, 65535);
        case FieldKind::Text:
        case FieldKind::Secret:
        case FieldKind::Flag:
            break;
    }
    return std::string(text);
}

}  // namespace bx::preferences
