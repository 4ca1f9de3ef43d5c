/*
 * Tests the UTF-8 validity check with sequences on both sides of each limit. One table pairs bytes
 * with the expected verdict, and a single loop runs them all.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace bx::platform {
namespace {

// The edges of each range of lead and second bytes: the last value on one side of a limit is
// taken, the first beyond it refused.
TEST(Utf8Test, AcceptsExactlyTheWellFormedSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // The limits follow from the decoded values. E0 9F BF would decode to U+07FF, which fits in
    // two bytes, so after E0 the second byte starts at A0. ED A0 80 would be U+D800, a surrogate,
    // and F4 90 80 80 would be U+110000, past the last code point. The case with a NUL gives its
    // length, since the literal would otherwise end there.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with a NUL inside", std::string("a\0b", 3), true},
        {"U+0080, the first two-byte value", "\xC2\x80", true},
        {"U+07FF", "\xDF\xBF", true},
        {"U+0800, the first three-byte value", "\xE0\xA0\x80", true},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true},
        {"U+E000, above the surrogates", "\xEE\x80\x80", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"U+10000, the first four-byte value", "\xF0\x90\x80\x80", true},
        {"U+10FFFF, the last value", "\xF4\x8F\xBF\xBF", true},
        {"Chinese between ASCII", "a\xE6\x89\x93\xE5\x8D\xB0z", true},

        {"overlong NUL", "\xC0\x80", false},
        {"overlong U+007F", "\xC1\xBF", false},
        {"overlong three-byte U+07FF", "\xE0\x9F\xBF", false},
        {"overlong four-byte U+FFFF", "\xF0\x8F\xBF\xBF", false},
        {"first surrogate", "\xED\xA0\x80", false},
        {"last surrogate", "\xED\xBF\xBF", false},
        {"U+110000", "\xF4\x90\x80\x80", false},
        {"lead byte beyond F4", "\xF5\x80\x80\x80", false},
        {"FF", "\xFF", false},
        {"a lone continuation byte", "a\x80", false},
        {"cut off at the end", "ok\xE6\x89", false},
        {"continuation replaced by ASCII", "\xE2\x28\xA1", false},
        {"third byte not a continuation", "\xE2\x82\xC0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.what;
    }
}

}  // namespace
}  // namespace bx::platform
