// Shell quoting round-trips any byte string through a real /bin/sh: the installer's arguments
// are quoted into a command line, written into a do shell script source, parsed by the script
// host and run by the shell, which must see exactly the bytes that were quoted. About a
// millisecond a run, since every run starts a shell.
#include <algorithm>

#include "fuzz_check.h"
#include "platform/do_shell_script.h"
#include "platform/shell_script_host.h"

using namespace bx::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A command line is a C string: it cannot carry NUL.
    std::string value(bx::fuzz::text(data, size));
    value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());

    // The host drops trailing line breaks from the output: the bar keeps them.
    const ShellScriptCommand command{"printf '%s|' " + quotedForShell(value), false};
    const auto outcome = ShellScriptHost().run(doShellScriptSource(command));
    if (!outcome.succeeded() && outcome.error) {
        std::fprintf(stderr, "the shell failed: %d %s\n", outcome.error->number,
                     outcome.error->message.c_str());
    }
    bx::fuzz::require(outcome.succeeded() && *outcome.result == value + "|",
                      "the shell sees the quoted bytes exactly");
    return 0;
}
