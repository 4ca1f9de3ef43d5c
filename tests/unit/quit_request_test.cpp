// Which Quit waits for a running wait: the user's own only, never a logout, restart or shutdown.

#include <gtest/gtest.h>

#include <optional>

#include "app/quit_request.h"

namespace bx::app {
namespace {

TEST(QuitRequestTest, OnlyTheUsersOwnQuitWaitsForAWait) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> reason;  // the quit Apple event's; none for the user's
        QuitAnswer whileWaiting;
    };
    const Case cases[] = {
        {"Cmd-Q or the Dock's Quit", std::nullopt, QuitAnswer::Refuse},
        {"logout", fourCharCode("logo"), QuitAnswer::QuitAbandoningWait},
        {"logout, confirmed", fourCharCode("rlgo"), QuitAnswer::QuitAbandoningWait},
        {"restart, asked", fourCharCode("rrst"), QuitAnswer::QuitAbandoningWait},
        {"restart", fourCharCode("rest"), QuitAnswer::QuitAbandoningWait},
        {"shutdown, asked", fourCharCode("rsdn"), QuitAnswer::QuitAbandoningWait},
        {"shutdown", fourCharCode("shut"), QuitAnswer::QuitAbandoningWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QuitOrigin origin = quitOriginFromReason(c.reason);
        EXPECT_EQ(answerQuit(origin, true), c.whileWaiting);
        // Without a wait every Quit goes through.
        EXPECT_EQ(answerQuit(origin, false), QuitAnswer::Quit);
    }
}

TEST(QuitRequestTest, ReasonsAreTheirFourCharacterCodes) {
    // The codes as the system sends them: the first character in the highest byte.
    EXPECT_EQ(fourCharCode("logo"), 0x6c6f676fu);
    EXPECT_EQ(kQuitReasonAttribute, 0x7768793fu);
}

}  // namespace
}  // namespace bx::app
