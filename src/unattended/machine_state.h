#pragma once

#include <string>
#include <vector>

namespace bx::unattended {

// What an install or a save may change on this computer, taken before and after an unattended
// run so that it can say whether it changed anything.
class MachineState {
  public:
    virtual ~MachineState() = default;
    // Equal snapshots mean nothing that matters changed in between.
    virtual std::string snapshot() const = 0;
};

// The print queues that print through our backend, the default destination (both as CUPS's
// lpstat lists them) and the bytes of the preferences files.
class PrintingSetupState : public MachineState {
  public:
    explicit PrintingSetupState(std::vector<std::string> preferencesFiles)
        : preferencesFiles_(std::move(preferencesFiles)) {}
    std::string snapshot() const override;

  private:
    std::vector<std::string> preferencesFiles_;
};

// The environment for CUPS's tools whose messages the program reads: `environment` (CUPS_SERVER
// among it) without its language settings, with CUPS's messages in English. Linux's CUPS takes
// LC_ALL; macOS's speaks the language of System Settings unless SOFTWARE is set, and then takes
// LANG. Both are set on every system, as the scripts do on macOS.
std::vector<std::string> cupsEnglishEnvironment(const char* const* environment);

}  // namespace bx::unattended
