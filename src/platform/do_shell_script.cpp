/*
 * Builds and reads back the one-line script source that carries a shell command. On the way out,
 * each value is quoted for the shell, and the finished command line is then escaped as an
 * AppleScript literal. On the way in, parseDoShellScriptSource removes the AppleScript layer and
 * splitQuotedCommandLine the shell layer, so the order is reversed. Both readers accept a narrow
 * form and return nothing for the rest, so a change to a writer needs the matching change in its
 * reader.
 */
#include "platform/do_shell_script.h"

#include <fmt/format.h>

#include "platform/log_description.h"

namespace bx::platform {

namespace {
// Includes the literal's opening quote, so parsing starts right at the first character of the
// command line.
constexpr std::string_view kPrefix = "do shell script \"";
constexpr std::string_view kPrivileges = " with administrator privileges";
}  // namespace

std::string quotedForShell(std::string_view value) {
    std::string word = "'";
    for (char c : value) {
        if (c == '\'') {
            // Closes the quoted part, adds an escaped quote and opens a new part, as single quotes
            // cannot hold one: it's becomes 'it'\''s'.
            word += "'\\''";
        } else {
            word += c;
        }
    }
    word += '\'';
    return word;
}

std::optional<std::vector<std::string>> splitQuotedCommandLine(std::string_view line) {
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-';
    };
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        std::string word;
        const std::size_t start = i;
        // One word may join several parts. For 'it'\''s' the loop takes it, then the escaped
        // quote, then s, and gives it's. Spaces inside quotes are consumed by the quoted branch
        // and do not end the word.
        while (i < line.size() && line[i] != ' ') {
            const char c = line[i];
            if (c == '\'') {
                const std::size_t end = line.find('\'', i + 1);
                if (end == std::string_view::npos) return std::nullopt;
                word.append(line.substr(i + 1, end - i - 1));
                i = end + 1;
            } else if (c == '\\') {
                // Only the escaped quote between two quoted parts: '\''
                if (i + 1 >= line.size() || line[i + 1] != '\'') return std::nullopt;
                word += '\'';
                i += 2;
            } else if (plain(c)) {
                word += c;
                ++i;
            } else {
                return std::nullopt;
            }
        }
        // The test is on the position, not on the word: '' moves i by two and is kept as an empty
        // argument. An empty line is refused here too.
        if (i == start) return std::nullopt;  // an empty word: doubled, leading or trailing space
        if (word.find('\0') != std::string::npos) return std::nullopt;
        words.push_back(std::move(word));
        if (i == line.size()) break;
        // After a trailing space i equals the line's size, so the next round finds an empty word
        // and refuses the line.
        ++i;  // the one space between words
    }
    return words;
}

std::string appleScriptStringLiteral(std::string_view text) {
    std::string literal = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                literal += "\\\\";
                break;
            case '"':
                literal += "\\\"";
                break;
            case '\n':
                literal += "\\n";
                break;
            case '\r':
                literal += "\\r";
                break;
            case '\t':
                literal += "\\t";
                break;
            default:
                literal += c;
        }
    }
    literal += '"';
    return literal;
}

std::string doShellScriptSource(const ShellScriptCommand& command) {
    std::string source = "do shell script ";
    source += appleScriptStringLiteral(command.commandLine);
    if (command.withAdministratorPrivileges) source += kPrivileges;
    return source;
}

std::optional<ShellScriptCommand> parseDoShellScriptSource(std::string_view source) {
    // substr shortens itself to what is there, so a source shorter than the prefix simply compares
    // unequal.
    if (source.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    ShellScriptCommand command;
    std::size_t i = kPrefix.size();
    for (;; ++i) {
        if (i >= source.size()) return std::nullopt;  // the literal never ends
        char c = source[i];
        if (c == '"') break;
        if (c != '\\') {
            command.commandLine += c;
            continue;
        }
        // Steps onto the escaped character; the loop's own ++i then moves past it. A source ending
        // in a backslash is refused.
        if (++i >= source.size()) return std::nullopt;
        switch (source[i]) {
            case '\\':
                command.commandLine += '\\';
                break;
            case '"':
                command.commandLine += '"';
                break;
            case 'n':
                command.commandLine += '\n';
                break;
            case 'r':
                command.commandLine += '\r';
                break;
            case 't':
                command.commandLine += '\t';
                break;
            default:
                return std::nullopt;  // an escape the literal cannot hold
        }
    }
    // i stands on the closing quote. Only nothing or exactly the privileges suffix may follow, so
    // even a trailing space is refused.
    std::string_view rest = source.substr(i + 1);
    if (rest.empty()) return command;
    if (rest == kPrivileges) {
        command.withAdministratorPrivileges = true;
        return command;
    }
    return std::nullopt;
}

std::string describeScriptError(const ScriptError& error) {
    return describeForLog({{"ScriptErrorNumber", fmt::format("{}", error.number)},
                           {"ScriptErrorMessage", error.message}});
}

}  // namespace bx::platform
