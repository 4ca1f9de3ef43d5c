#pragma once

// How the macOS shell-script host runs a command line with administrator privileges through
// osascript. Shared so that every system builds and tests it; only macOS runs it.

#include <sys/types.h>

#include <string>
#include <variant>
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
// The helper's own start line (helper/main.cpp), which leads its standard error, is left out of
// the message.
ScriptOutcome osascriptOutcome(ChildProcessResult& run);

// The installed helper the privileged runs go through on macOS (src/helper): it and the scripts
// it runs lie in a folder of root's outside /Applications (the build's BEXOMER_MAC_HELPER_FOLDER,
// "/Library/PrivilegedHelperTools/com.selbo.Bexomer"), and the scripts run from there, never from
// the bundle, which the user who dragged it into /Applications owns.
inline constexpr const char* kMacHelperName = "bexomer-run-script";

// Where the helper is looked for: `folder` under `root`, which stands for "/" (tests point it at
// a tree of their own), owned by `owner` (root; in tests their own user).
struct MacHelperPlace {
    std::string root = "/";
    std::string folder;
    uid_t owner = 0;
};

// The helper's path when it is a plain file (no link) and it and every folder from it up to the
// root belong to the owner and may be written by no one else; empty otherwise. The helper itself
// checks the scripts beside it before it runs one.
std::string soundMacHelper(const MacHelperPlace& place);

// What osascript runs with administrator privileges for a privileged command line
// "/bin/bash <script> <arguments...>": "<helper> --user <user> <script's name> <arguments...>",
// every word quoted for the shell, where an argument that names the script's own folder (the
// install's resources folder) names the helper's instead, since the scripts run from there. The
// helper's path is fixed, so the prompt is for the helper and for nothing the user owns. When
// there is no sound helper (kHelperMissingError) or the line is not a script run
// (kScriptSourceError): the failure, given without asking for anything.
std::variant<std::string, ScriptOutcome> macHelperCommandLine(const std::string& commandLine,
                                                              const MacHelperPlace& place,
                                                              uid_t user);

}  // namespace bx::platform::detail
