#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/script_host.h"

namespace bx::platform {

struct ShellScriptHostOptions {
    // Runs the command line: <shell> -c <command line>.
    std::string shell = "/bin/sh";
    // Runs a program with administrator rights after asking for them: <helper> <program> <args>.
    // It answers 126 when the user dismisses its prompt and 127 when the rights are refused.
    std::string elevationHelper = "/usr/bin/pkexec";
    // A program running as root runs privileged commands directly unless this is set.
    bool useElevationHelperEvenAsRoot = false;
    // Set for every command on top of the environment it starts with. Only tests use it, to
    // point the scripts at folders and a print server of their own; the scripts take such
    // overrides from nowhere else.
    std::vector<std::pair<std::string, std::string>> environmentOverrides;
    // The installed package's helper (packagedScriptHelper). When set, a privileged command
    // "/bin/bash <script> <args>" runs as <elevation helper> <packaged helper> <script> <args>,
    // so that the administrator prompt names what is about to happen, and any other command line
    // is refused. The helper makes the environment itself, so the overrides do not apply.
    std::string packagedHelper;
    // What the administrator prompt says, in the user's language: who asks and for what. macOS
    // shows it in osascript's prompt (`with prompt`), which otherwise names osascript; pkexec's
    // prompt takes polkit's message instead. Empty: the helper's own text.
    std::string administratorPrompt;
};

// The privileged helper of the installed package, when the program runs from a bundle the
// package installed (under its install prefix) and the helper is there; otherwise empty, so that
// a build tree keeps running its scripts through a shell even where the package is installed.
std::string packagedScriptHelper(const std::filesystem::path& bundlePath);

// Runs the do shell script command of a one-line AppleScript source with /bin/sh, with
// administrator privileges through the elevation helper (polkit's pkexec; on macOS osascript,
// whose prompt the system shows, and which names nobody: there the program names its own user
// in PKEXEC_UID, as pkexec would), and waits for it.
// A plain command of an ordinary user's program inherits the program's environment. A privileged
// one, and any command of a program that runs as root, starts with a fixed minimal one whichever
// way it is started (PATH, HOME, LOGNAME, USER and SHELL of root), so that nothing of the
// caller's (BASH_ENV, SHELLOPTS, overrides of the scripts' folders) reaches a root shell;
// besides, through the helper it keeps the helper's PKEXEC_UID, and run directly by a program
// that root runs through sudo it gets SUDO_UID (sudoInvokingUser): both say whose preferences
// the scripts put in place. The overrides of the options come last.
// The run succeeded when the command exited with 0; the result is its standard output without
// the trailing line break. Otherwise the error's number is the exit status (128 + the signal for
// a command ended by a signal) and its message the command's standard error, or one of the
// numbers above with a message that says what happened.
class ShellScriptHost final : public ScriptHost {
  public:
    explicit ShellScriptHost(ShellScriptHostOptions options = {});
    ScriptOutcome run(const std::string& source) override;

  private:
    // The privileged run through the helper, per OS (shell_script_host_linux.cpp, _mac.mm).
    ScriptOutcome runElevated(const std::string& commandLine);

    ShellScriptHostOptions options_;
};

}  // namespace bx::platform
