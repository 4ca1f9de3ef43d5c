#include "app/quit_request.h"

namespace bx::app {

QuitAnswer answerQuit(QuitOrigin origin, bool waitInProgress) {
    if (!waitInProgress) return QuitAnswer::Quit;
    return origin == QuitOrigin::User ? QuitAnswer::Refuse : QuitAnswer::QuitAbandoningWait;
}

QuitOrigin quitOriginFromReason(std::optional<std::uint32_t> quitReason) {
    if (!quitReason) return QuitOrigin::User;
    // The reasons the system gives: a logout ('logo', and 'rlgo' once confirmed), a restart
    // ('rrst', 'rest') and a shutdown ('rsdn', 'shut'). Any reason at all means the system asks,
    // not the user's Quit, so a reason this list lacks is not refused either.
    return QuitOrigin::SessionEnd;
}

}  // namespace bx::app
