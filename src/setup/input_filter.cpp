/*
 * Rewrites a field's whole text by the field's kind: characters the kind does not take are
 * dropped, long digit strings are cut, and a number over the limit becomes the limit.
 */
#include "setup/input_filter.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace bx::setup {

namespace {

std::string digitsOnly(std::string_view text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}

// Digits only, at most `maxDigits` of them, and a value no greater than `maxValue`.
std::string boundedNumber(std::string_view text, std::size_t maxDigits, unsigned maxValue) {
    std::string digits = digitsOnly(text);
    // The cut comes before the conversion, so five digits at most are read and the value cannot
    // overflow.
    if (digits.size() > maxDigits) digits.resize(maxDigits);
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    // Empty text is a conversion error, so an empty field stays empty and does not turn into 0.
    // For an octet, "2567" is cut to "256" and becomes "255", while "007" keeps its zeros.
    if (error == std::errc() && value > maxValue) return std::to_string(maxValue);
    return digits;
}

}  // namespace

std::string filterFieldText(FilterKind kind, std::string_view text) {
    switch (kind) {
        case FilterKind::Description: {
            std::string kept;
            std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                         [](char c) { return c != '"' && c != '\'' && c != '\\'; });
            return kept;
        }
        case FilterKind::UserID: {
            std::string digits = digitsOnly(text);
            if (digits.size() > 20) digits.resize(20);
            return digits;
        }
        case FilterKind::Octet:
            return boundedNumber(text, 3, 255);
        case FilterKind::Port:
            return boundedNumber(text, 5, 65535);
        case FilterKind::None:
            break;
    }
    return std::string(text);
}

}  // namespace bx::setup
