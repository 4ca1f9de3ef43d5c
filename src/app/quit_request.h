#pragma once

// Whether a request to quit is granted while a wait (a server check, the administrator prompt)
// runs. The user's own Quit waits: the wait's caller still needs its window. A logout, restart or
// shutdown is never refused: the system cancels the whole logout for one program that refuses,
// and a restart an MDM forces with it. The wait is then abandoned: the program ends without
// tearing down what the wait's worker still uses; a root script already started runs in a session
// of its own and finishes on its own.

#include <cstdint>
#include <optional>

namespace bx::app {

enum class QuitOrigin {
    User,        // the Quit menu item, Cmd-Q, the Dock's Quit
    SessionEnd,  // logout, restart or shutdown, whoever asked for it
};

enum class QuitAnswer {
    Quit,                // nothing waits: quit as usual
    Refuse,              // the user's Quit during a wait
    QuitAbandoningWait,  // the session ends during a wait: end now, leave the wait
};

QuitAnswer answerQuit(QuitOrigin origin, bool waitInProgress);

// macOS: the reason a quit Apple event carries (its keyAEQuitReason attribute, a four-character
// code) tells a logout, restart or shutdown from the user's Quit, which carries none.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}
inline constexpr std::uint32_t kQuitReasonAttribute = fourCharCode("why?");

QuitOrigin quitOriginFromReason(std::optional<std::uint32_t> quitReason);

}  // namespace bx::app
