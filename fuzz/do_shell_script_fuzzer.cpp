// The do shell script source the script host parses, the source the installer builds, and the
// command line the packaged helper's caller splits back into words.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/do_shell_script.h"

using bx::fuzz::require;
using bx::platform::doShellScriptSource;
using bx::platform::parseDoShellScriptSource;
using bx::platform::quotedForShell;
using bx::platform::ShellScriptCommand;
using bx::platform::splitQuotedCommandLine;

namespace {

bool same(const ShellScriptCommand& a, const ShellScriptCommand& b) {
    return a.commandLine == b.commandLine &&
           a.withAdministratorPrivileges == b.withAdministratorPrivileges;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = bx::fuzz::text(data, size);

    // Any source: parsed or refused; what parses is built back into a source meaning the same.
    if (const auto parsed = parseDoShellScriptSource(bytes)) {
        const auto again = parseDoShellScriptSource(doShellScriptSource(*parsed));
        require(again && same(*again, *parsed), "a parsed command builds a source of itself");
    }

    // Any line: split or refused; what splits holds no NUL and, quoted again, splits the same.
    if (const auto words = splitQuotedCommandLine(bytes)) {
        require(!words->empty(), "a split line has a word");
        std::string line;
        for (const auto& word : *words) {
            require(word.find('\0') == std::string::npos, "no word holds a NUL");
            line += (line.empty() ? "" : " ") + quotedForShell(word);
        }
        require(splitQuotedCommandLine(line) == words, "split words quoted again split the same");
    }

    // Any bytes as words (cut at each NUL): quoted and joined, they split back exactly.
    {
        std::vector<std::string> words;
        std::string line;
        for (std::size_t start = 0; start <= bytes.size();) {
            const auto end = std::min(bytes.find('\0', start), bytes.size());
            words.emplace_back(bytes.substr(start, end - start));
            line += (line.empty() ? "" : " ") + quotedForShell(words.back());
            start = end + 1;
        }
        require(splitQuotedCommandLine(line) == words, "quoted words split back exactly");
    }

    // Any command line: the source built for it is one line and parses back to it exactly.
    if (size == 0) return 0;
    const ShellScriptCommand command{std::string(bytes.substr(1)), (data[0] & 1) != 0};
    const auto source = doShellScriptSource(command);
    require(source.find_first_of("\n\r") == std::string::npos, "the source is one line");
    const auto parsed = parseDoShellScriptSource(source);
    require(parsed && same(*parsed, command), "a built source parses back to its command");
    return 0;
}
