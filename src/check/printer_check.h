#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/interface_list.h"
#include "platform/print_system.h"
#include "platform/property_list.h"
#include "platform/stop_flag.h"
#include "platform/string_table.h"

// The printer check: every link between a print dialog and the print server, one small step
// each, in order. The command line (--check, --check --json), the check window and the support
// report all print from the one table of steps below, so they always agree. No step changes
// anything on the computer.
namespace bx::check {

enum class StepId { PrintSystem, Queue, Backend, Spool, Preferences, PrintServer, DefaultPrinter };

struct StepDefinition {
    StepId id;
    const char* name;      // the id fleet tools read: "print-system", "queue", ...
    const char* titleKey;  // the step's name in the user's language
};

// Every step, in the order they run. All of them are always reported.
extern const std::array<StepDefinition, 7> kSteps;
const StepDefinition& definition(StepId id);

enum class Outcome { Passed, Failed, NotRun };

// Where a print-server check stopped.
enum class ServerStage {
    None,        // it passed
    NoAddress,   // this computer has no IPv4 address on a wired or wireless interface
    NameLookup,  // the server's name was not found
    Proxy,       // the proxy cannot be reached, or refused the request
    Tls,         // the secure connection failed: certificate, handshake
    Connect,     // the server cannot be reached, or did not answer in time
    HttpStatus,  // an answer with an HTTP status other than 2xx
    Answer,      // api/getServerIP answered, but not with a server address
    Login,       // the print user's login was refused
};

struct StepResult {
    StepId id = StepId::PrintSystem;
    Outcome outcome = Outcome::NotRun;
    std::string detail;  // one sentence or two in the user's language: what passed, or what
                         // failed and what to do; never the print user ID
    ServerStage stage = ServerStage::None;  // the print-server step's stage
};

// Where the check looks. The programs take this computer's (forThisComputer); tests their own.
struct Places {
    std::string backendFolder;      // CUPS's backend folder
    std::string spoolFolder;        // the backend's spool
    std::string stateFolder;        // what the install recorded: "last-queue", "spool-limits"
    std::string userPreferences;    // the user's copy of the preferences
    std::string systemPreferences;  // the computer's copy
    std::string backendUser;        // the user CUPS runs an unprivileged backend as

    static Places forThisComputer(const platform::Environment& environment);
};

// What a check needs from around it.
struct CheckContext {
    platform::Environment environment;  // the bundle (its CA file) and the home
    platform::StringTable strings;
    const platform::PrintSystem* printSystem = nullptr;
    const platform::InterfaceList* interfaces = nullptr;
    Places places;
    // A window closing stops its check: the print server's requests end at once.
    platform::StopToken stop;
};

// Runs the steps in order. A step that needs what an earlier one failed to give is not run and
// says which step failed first.
class PrinterCheck {
  public:
    explicit PrinterCheck(CheckContext context);

    // Every step in order; `finished` hears of each as it ends (a worker passes them on to the
    // window).
    std::vector<StepResult> runAll(const std::function<void(const StepResult&)>& finished = {});

    // The queue the queue step found as ours (stopped or not), once it has run.
    const std::optional<std::string>& ourQueue() const { return ourQueue_; }

  private:
    StepResult run(StepId id);
    StepResult printSystem();
    StepResult queue();
    StepResult backend();
    StepResult spool();
    StepResult preferences();
    StepResult printServer();
    StepResult defaultPrinter();
    StepResult notRun(StepId id, StepId failedFirst) const;
    std::string text(const char* key) const;

    CheckContext context_;
    std::vector<StepResult> done_;
    std::optional<std::string> ourQueue_;
    // The installed settings the print-server step uses: the user's copy, else the computer's.
    std::optional<platform::StringDictionary> settings_;
};

// Our queue among the printing system's: the one the install recorded last (in
// `stateFolder`/last-queue) when it still prints through our backend, else the first that does.
std::optional<platform::PrintQueue> findOurQueue(const std::vector<platform::PrintQueue>& queues,
                                                 const std::string& stateFolder);

// The free space the spool's disk keeps, in bytes, as the backend reads it: SpoolMinFreeMB (MiB)
// from `stateFolder`/spool-limits, the default when the file or the line is missing or not
// decimal digits (at most 9); 0 is no floor.
std::uint64_t spoolFreeSpaceFloor(const std::string& stateFolder);

// The stage a failed transfer of the print-server check names, from libcurl's result and the
// statuses the server and a proxy answered (`status` 0: none came).
ServerStage stageOfTransfer(int curlResult, bool proxyInUse, long status, long proxyStatus);

// The text of a run: one line per step in the user's language, then a summary line.
std::string textReport(const std::vector<StepResult>& results,
                       const platform::StringTable& strings);
std::string reportLine(const StepResult& result, const platform::StringTable& strings);

// {"ok": ..., "steps": [{"id": ..., "ok": ..., "detail": ...}, ...]}: every step, in order.
std::string jsonReport(const std::vector<StepResult>& results);

bool allPassed(const std::vector<StepResult>& results);

// The settings as a support ticket may show them: every secret (settings/secret_keys.h) that is
// set masked, every other key as it is; one "Key = value" line each, in the order of the keys.
std::string maskedSettings(const platform::StringDictionary& settings,
                           const platform::StringTable& strings);

}  // namespace bx::check
