#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_host.h"

namespace bx::platform {

// The one-line script source the script host runs:
//   do shell script "<command line>"[ with administrator privileges]
struct ShellScriptCommand {
    std::string commandLine;
    bool withAdministratorPrivileges = false;
};

// A value as one word of a POSIX shell command line: enclosed in single quotes, each single quote
// written as '\''. Nothing inside can end the word or start a command; an empty value stays an
// empty word.
std::string quotedForShell(std::string_view value);

// The words of a command line made only of words that quotedForShell writes, or of plain words
// of letters, digits and "/._-" (such as /bin/bash), separated by single spaces. Nothing when the
// line holds anything else (another quoting, a variable, an operator, a NUL, doubled or trailing
// spaces): such a line is not one of ours and is refused rather than guessed at.
std::optional<std::vector<std::string>> splitQuotedCommandLine(std::string_view line);

// Text as an AppleScript string literal, quotes included: backslash and double quote escaped, and
// line breaks and tabs written as \n, \r and \t so that the source stays on one line.
std::string appleScriptStringLiteral(std::string_view text);

std::string doShellScriptSource(const ShellScriptCommand& command);

// Nothing when the source is not exactly a do shell script command of the form above.
std::optional<ShellScriptCommand> parseDoShellScriptSource(std::string_view source);

// The error information as one line for the log.
std::string describeScriptError(const ScriptError& error);

}  // namespace bx::platform
