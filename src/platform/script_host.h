#pragma once

#include <optional>
#include <string>

namespace bx::platform {

// Error numbers of the script host, as the AppleScript facility answers them.
inline constexpr int kScriptSourceError = -2740;    // the source is not a do shell script command
inline constexpr int kCannotStartError = -2700;     // the command could not be started
inline constexpr int kUserCanceledError = -128;     // the administrator prompt was dismissed
inline constexpr int kNotAuthorizedError = -60005;  // administrator rights were refused
// The security framework's own numbers, passed on as they come: the user cancelled the
// authorization, and no authorization prompt may be shown (rights not given).
inline constexpr int kAuthorizationCanceledError = -60006;
inline constexpr int kInteractionNotAllowedError = -60007;
// Our own: on macOS no administrator helper is installed in its folder of root's, so nothing was
// asked for (osascript.h).
inline constexpr int kHelperMissingError = -2799;

struct ScriptError {
    int number = 0;
    std::string message;
};

// An empty error means the run succeeded.
struct ScriptOutcome {
    std::optional<std::string> result;  // what the script answered, when it ran to its end
    std::optional<ScriptError> error;
    bool succeeded() const { return result.has_value() && !error.has_value(); }
};

// Compiles and runs the source of a one-line AppleScript of the form
//   do shell script "<command line>"[ with administrator privileges]
// and waits for it to end.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    virtual ScriptOutcome run(const std::string& source) = 0;
};

}  // namespace bx::platform
