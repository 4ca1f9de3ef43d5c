/*
 * Maps a script error's number to the key of a sentence for the user, and builds the installer's
 * failure message from that sentence. The mapping yields a key, not a text, so each caller looks
 * it up in its own string table. The save warning uses the same mapping.
 */
#include "app/script_failure.h"

#include "app/placeholder.h"
#include "app/text_keys.h"

namespace bx::app {

const char* scriptFailureKey(const platform::ScriptError& error) {
    namespace s = script_status;
    // Platform error numbers and the script's own exit statuses share this switch, so their values
    // must stay distinct: a duplicate case does not compile.
    switch (error.number) {
        case platform::kUserCanceledError:
        case platform::kAuthorizationCanceledError:
            return text::ScriptFailureCancelled;
        case platform::kNotAuthorizedError:
        case platform::kInteractionNotAllowedError:
            return text::ScriptFailureNotAuthorized;
        case platform::kCannotStartError:
        case platform::kScriptSourceError:
        // The helper's own refusals read like a script that could not start.
        case s::kHelperUsage:
        case s::kHelperRefused:
            return text::ScriptFailureCannotRun;
        case platform::kHelperMissingError:
            return text::ScriptFailureHelperMissing;
        case s::kArguments:
            return text::ScriptFailureArguments;
        case s::kNotRoot:
            return text::ScriptFailureNotRoot;
        case s::kNoFile:
            return text::ScriptFailureSettingsFileMissing;
        case s::kInTheWay:
            return text::ScriptFailureFileInTheWay;
        case s::kCopy:
            return text::ScriptFailurePreferencesCopy;
        case s::kDriverFiles:
            return text::ScriptFailureDriverFiles;
        case s::kNoCups:
            return text::ScriptFailurePrintingSystem;
        case s::kQueue:
            return text::ScriptFailureQueue;
        case s::kDriver:
            return text::ScriptFailureDriverInstall;
        // A number without a case still gets a general sentence, so the result is never null.
        default:
            return text::ScriptFailureOther;
    }
}

std::string installFailureText(const platform::StringTable& strings,
                               const platform::ScriptError& error) {
    // The general failure line comes first, then the reason on a line of its own. The reason
    // replaces the first "%@" of its template; a template without one would drop it.
    return strings.localizedString(text::InforInstallFail, "") + "\n" +
           filledText(strings.localizedString(text::InforInstallFailBecause, ""),
                      strings.localizedString(scriptFailureKey(error), ""));
}

}  // namespace bx::app
