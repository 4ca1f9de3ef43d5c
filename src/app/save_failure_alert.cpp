/*
 * Turns a failed save into a warning and wraps the privileged copy so that a window waits while it
 * runs. A failed write names the path, missing rights get one fixed text, and other copy errors
 * are worded through scriptFailureKey. The copy wrapper hands back what the copy returned.
 */
#include "app/save_failure_alert.h"

#include "app/placeholder.h"
#include "app/script_failure.h"
#include "app/text_keys.h"

namespace bx::app {

platform::Alert saveFailureAlert(const Services& services, const settings::StoreOutcome& outcome) {
    platform::Alert alert;
    alert.style = platform::AlertStyle::Warning;
    alert.messageText = services.text(text::SaveFailedTitle);
    if (outcome.result == settings::StoreResult::WriteFailed) {
        alert.informativeText = filledText(
            services.text(outcome.inTheWay ? text::SaveFailedFileInTheWay : text::SaveFailedWrite),
            outcome.path);
        return alert;
    }
    // With no copyError recorded, a default ScriptError takes its place, so the alert still gets a
    // text.
    const platform::ScriptError error = outcome.copyError.value_or(platform::ScriptError{});
    // A cancelled prompt and a refusal share one text: in either case the rights were not given.
    if (error.number == platform::kUserCanceledError ||
        error.number == platform::kAuthorizationCanceledError ||
        error.number == platform::kNotAuthorizedError ||
        error.number == platform::kInteractionNotAllowedError) {
        alert.informativeText = services.text(text::SaveFailedNoRights);
    } else {
        // The script's own words are in the log already; the user reads why in their language.
        alert.informativeText = filledText(services.text(text::SaveFailedScript),
                                           services.text(scriptFailureKey(error)));
    }
    return alert;
}

settings::CopyIntoPlace copyWhileWaiting(Services& services, platform::Window& window,
                                         settings::CopyIntoPlace runCopy) {
    // The services and the window are held by reference and must outlive the returned function;
    // runCopy is moved in, so the function owns it.
    return [&services, &window, runCopy = std::move(runCopy)](const std::string& writtenFile) {
        return platform::wait(*services.waiter, window,
                              services.text(text::WaitAdministratorRights),
                              [&] { return runCopy(writtenFile); });
    };
}

}  // namespace bx::app
