// The rewrite of a field's text as the user types, for every kind of field.
#include <algorithm>
#include <array>
#include <charconv>

#include "fuzz_check.h"
#include "setup/input_filter.h"

using bx::fuzz::require;

namespace {

using Kind = bx::setup::FilterKind;

// The first input byte picks the kind by its remainder: byte 7 gives 7 % 5 = 2, Octet. Reordering
// or adding entries therefore changes which kind a stored input exercises.
constexpr std::array<Kind, 5> kKinds = {
    Kind::Description, Kind::UserID, Kind::Octet, Kind::Port, Kind::None,
};

// True for empty text, so a field the filter leaves blank passes the digit checks.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, no more of them than allowed, and a value no greater than allowed.
bool boundedNumber(std::string_view text, std::size_t maxDigits, unsigned maxValue) {
    // Checked before the conversion, whose error result is ignored: at most five digits, as the
    // callers ask, always fit the unsigned value.
    if (!allDigits(text) || text.size() > maxDigits) return false;
    unsigned value = 0;
    // Empty text leaves the value at 0 and passes; "256" passes the three-digit check but fails
    // here against 255.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value <= maxValue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Kind kind = kKinds[data[0] % kKinds.size()];
    const auto typed = bx::fuzz::text(data + 1, size - 1);
    const std::string kept = bx::setup::filterFieldText(kind, typed);

    // Text already filtered may be filtered again at the next keystroke, so a second pass must
    // change nothing.
    require(bx::setup::filterFieldText(kind, kept) == kept,
            "filtered text stays as it is when filtered again");
    switch (kind) {
        case Kind::Description:
            require(kept.find_first_of("\"'\\") == std::string::npos,
                    "a description holds no quote or backslash");
            break;
        case Kind::UserID:
            // Only the length is bounded: 20 digits can exceed what boundedNumber's unsigned
            // holds.
            require(allDigits(kept) && kept.size() <= 20, "a user ID is up to 20 digits");
            break;
        case Kind::Octet:
            require(boundedNumber(kept, 3, 255), "an octet is up to 3 digits, at most 255");
            break;
        case Kind::Port:
            require(boundedNumber(kept, 5, 65535), "a port is up to 5 digits, at most 65535");
            break;
        case Kind::None:
            require(kept == typed, "other fields keep their text");
            break;
    }
    return 0;
}
