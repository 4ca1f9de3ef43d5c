// The do shell script source the script host parses, and the source the installer builds.
#include "fuzz_check.h"
#include "platform/do_shell_script.h"

using bx::fuzz::require;
using bx::platform::doShellScriptSource;
using bx::platform::parseDoShellScriptSource;
using bx::platform::ShellScriptCommand;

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

    // Any command line: the source built for it is one line and parses back to it exactly.
    if (size == 0) return 0;
    const ShellScriptCommand command{std::string(bytes.substr(1)), (data[0] & 1) != 0};
    const auto source = doShellScriptSource(command);
    require(source.find_first_of("\n\r") == std::string::npos, "the source is one line");
    const auto parsed = parseDoShellScriptSource(source);
    require(parsed && same(*parsed, command), "a built source parses back to its command");
    return 0;
}
