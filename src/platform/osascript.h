#pragma once

// How the macOS shell-script host runs a command line with administrator privileges through
// osascript. Shared so that every system builds and tests it; only macOS runs it.

#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/script_host.h"

namespace bx::platform::detail {

// osascript's arguments: a fixed run handler that hands its first argument to do shell script
// with administrator privileges, and the command line as that argument, as it is; the prompt's
// text, when there is one, is the second argument, given as `with prompt`. Neither is ever part
// of the AppleScript source, so no quoting in them can change the script. The command line must
// not begin with '-', which osascript would read as an option of its own.
std::vector<std::string> osascriptArguments(const std::string& commandLine,
                                            const std::string& prompt = {});

// The outcome of osascript's run: its standard output without the trailing line break when it
// ended with 0, else the error of its "... execution error: <message> (<number>)", its number as
// osascript gave it: the security framework's -60006 (the authorization was cancelled) and -60007
// (no prompt may be shown) too, so that the log says which it was.
ScriptOutcome osascriptOutcome(ChildProcessResult& run);

}  // namespace bx::platform::detail
