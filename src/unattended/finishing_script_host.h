#pragma once

#include <string>

#include "platform/script_host.h"

namespace bx::unattended {

// The unattended runs' scripts change the machine: once one has started, losing the terminal
// (hang-up, a closed pipe), Ctrl-C or a plain kill must not end the program, whose end would
// close the pipes the script writes to and leave the machine half changed. While a script runs,
// this host holds SIGHUP, SIGINT, SIGTERM and SIGPIPE off, keeps reading the script's output, and
// says once on standard error that it is finishing; the signals' earlier handling comes back when
// the script has ended. SIGKILL cannot be held off: the scripts themselves are made to be run
// again after one.
class FinishingScriptHost : public platform::ScriptHost {
  public:
    // `notice`: what is said on standard error when the first such signal comes.
    FinishingScriptHost(platform::ScriptHost& scripts, std::string notice);
    platform::ScriptOutcome run(const std::string& source) override;

  private:
    platform::ScriptHost& scripts_;
    std::string notice_;
};

}  // namespace bx::unattended
