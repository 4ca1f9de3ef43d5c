#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bx::platform {

// A print queue as the printing system reports it.
struct PrintQueue {
    enum class State { Idle, Processing, Stopped };
    std::string name;       // as the printing system spells it
    std::string deviceUri;  // "lintora:/" for ours
    State state = State::Idle;
    bool accepting = true;                  // printer-is-accepting-jobs
    std::string stateMessage;               // printer-state-message, the system's own words
    std::vector<std::string> stateReasons;  // printer-state-reasons, "none" left out
};

// A print job as the printing system reports it.
struct PrintJob {
    enum class State { Pending, Held, Processing, Stopped, Canceled, Aborted, Completed };
    State state = State::Pending;
    std::string printerStateMessage;  // job-printer-state-message: the queue's words at the end
    std::vector<std::string> stateReasons;  // job-state-reasons
};

// What a request to the printing system answered: the value, or the system's reason why not.
template <typename T>
struct PrintAnswer {
    std::optional<T> value;
    std::string error;  // when there is no value
};

// The printing system (CUPS), asked and never changed, except for the one job a test page
// prints. Every call opens its own connection, so a stopped scheduler is seen at once.
class PrintSystem {
  public:
    virtual ~PrintSystem() = default;
    // Nothing when the scheduler answers; otherwise why not.
    virtual std::optional<std::string> schedulerProblem() const = 0;
    // Every queue the scheduler knows.
    virtual PrintAnswer<std::vector<PrintQueue>> queues() const = 0;
    // The name of this user's default destination (the user's own choice when there is one,
    // else the system's); an empty name when there is none.
    virtual PrintAnswer<std::string> userDefault() const = 0;
    // Submits a PDF document, given as its bytes, to a queue; answers the job's number. The
    // document goes to the printing system from memory: no file of it is made on the way.
    virtual PrintAnswer<int> printDocument(const std::string& queue, const std::string& pdf,
                                           const std::string& title) const = 0;
    // The state of a job of a queue.
    virtual PrintAnswer<PrintJob> job(const std::string& queue, int jobId) const = 0;
};

// The printing system through libcups: the scheduler `server` names (a host or a socket's
// path), or, when it is empty, the one CUPS_SERVER or the client configuration names.
class CupsPrintSystem : public PrintSystem {
  public:
    explicit CupsPrintSystem(std::string server = {}) : server_(std::move(server)) {}
    std::optional<std::string> schedulerProblem() const override;
    PrintAnswer<std::vector<PrintQueue>> queues() const override;
    PrintAnswer<std::string> userDefault() const override;
    PrintAnswer<int> printDocument(const std::string& queue, const std::string& pdf,
                                   const std::string& title) const override;
    PrintAnswer<PrintJob> job(const std::string& queue, int jobId) const override;

  private:
    std::string server_;
};

}  // namespace bx::platform
