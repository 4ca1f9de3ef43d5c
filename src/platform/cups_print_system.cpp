// The printing system through libcups: IPP requests whose answers are attributes, never text
// meant for people, so nothing depends on the language CUPS speaks.
#include <cups/cups.h>

#include <memory>

#include "platform/print_system.h"

namespace bx::platform {

namespace {

// Lets a Connection close itself on every return path. unique_ptr skips the deleter when it holds
// null, which is how a failed connect is represented.
struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
// Used for answers only. Requests stay raw pointers because cupsDoRequest frees the request it is
// given.
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;
using Message = std::unique_ptr<ipp_t, IppDeleter>;

constexpr int kConnectMilliseconds = 5000;

// A connection to the scheduler, or nothing with `error` saying why.
Connection connect(const std::string& server, std::string& error) {
    // An empty server name means the one CUPS itself is configured for; the port and encryption
    // come from the CUPS settings either way. The 1 asks for a blocking connection, and the time
    // limit covers connecting, not the requests sent later.
    Connection http(httpConnect2(server.empty() ? cupsServer() : server.c_str(), ippPort(), nullptr,
                                 AF_UNSPEC, cupsEncryption(), 1, kConnectMilliseconds, nullptr));
    if (!http) error = cupsLastErrorString() ? cupsLastErrorString() : "no connection";
    return http;
}

// Reads the status libcups keeps from its latest operation, so it has to be called before another
// CUPS call replaces it. A null or empty message falls back to the standard text for the status
// code.
std::string lastError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

// ippGetString gives null when the attribute has no string at that index, which becomes an empty
// string here. The result is a copy, so it outlives the answer it came from.
std::string text(ipp_attribute_t* attribute, int index = 0) {
    const char* value = ippGetString(attribute, index, nullptr);
    return value ? value : "";
}

// The keywords of an attribute, "none" left out.
std::vector<std::string> keywords(ipp_attribute_t* attribute) {
    std::vector<std::string> result;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        std::string keyword = text(attribute, i);
        // A lone "none" therefore gives an empty list, so callers can test for emptiness instead
        // of comparing keywords.
        if (!keyword.empty() && keyword != "none") result.push_back(std::move(keyword));
    }
    return result;
}

// Sends a request; the answer when the scheduler accepted it.
Message send(http_t* http, ipp_t* request, const char* resource, std::string& error) {
    // The request is freed here whatever the outcome, so callers must neither use nor delete it
    // afterwards.
    Message answer(cupsDoRequest(http, request, resource));
    // IPP numbers its success codes up to this one and its errors above it. An answer can arrive
    // and still carry an error status, so a non-null message alone does not mean success.
    if (!answer || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        error = lastError();
        return nullptr;
    }
    return answer;
}

}  // namespace

// Opens a connection and drops it at once: no request is sent, so this tells only whether the
// scheduler can be reached.
std::optional<std::string> CupsPrintSystem::schedulerProblem() const {
    std::string error;
    if (!connect(server_, error)) return error;
    return std::nullopt;
}

PrintAnswer<std::vector<PrintQueue>> CupsPrintSystem::queues() const {
    std::string error;
    Connection http = connect(server_, error);
    if (!http) return {std::nullopt, error};
    // These names must match the ones compared in the loop below; a field whose attribute is not
    // requested here would keep its default.
    static const char* const kWanted[] = {"printer-name",          "device-uri",
                                          "printer-state",         "printer-is-accepting-jobs",
                                          "printer-state-message", "printer-state-reasons"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    Message answer = send(http.get(), request, "/", error);
    // No queue at all is an answer too: CUPS says "not found".
    if (!answer) {
        // The status still belongs to the request made in send, since no other CUPS call has run
        // in between. The empty list means no queues, while nullopt means the question failed.
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return {std::vector<PrintQueue>{}, ""};
        return {std::nullopt, error};
    }

    std::vector<PrintQueue> queues;
    std::optional<PrintQueue> current;
    // Stores the queue being built, if it has a name, and leaves `current` empty, so a repeated
    // call at neighbouring separators adds nothing.
    auto finish = [&] {
        if (current && !current->name.empty()) queues.push_back(std::move(*current));
        current.reset();
    };
    // The answer is one flat run of attributes, and the iteration position is kept inside the
    // message itself. With two printers the run is: operation attributes, attributes of A,
    // separator, attributes of B. A is stored at the separator and B by the finish() after the
    // loop.
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer.get()); attribute;
         attribute = ippNextAttribute(answer.get())) {
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || !ippGetName(attribute)) {
            finish();  // a separator between printers
            continue;
        }
        // Created by whichever attribute comes first, so the order of attributes within a printer
        // does not matter.
        if (!current) current.emplace();
        const std::string name = ippGetName(attribute);
        if (name == "printer-name") {
            current->name = text(attribute);
        } else if (name == "device-uri") {
            current->deviceUri = text(attribute);
        } else if (name == "printer-state") {
            const int state = ippGetInteger(attribute, 0);
            // Any value other than stopped or processing counts as Idle, including the 0 of an
            // unexpected attribute type.
            current->state = state == IPP_PSTATE_STOPPED      ? PrintQueue::State::Stopped
                             : state == IPP_PSTATE_PROCESSING ? PrintQueue::State::Processing
                                                              : PrintQueue::State::Idle;
        } else if (name == "printer-is-accepting-jobs") {
            current->accepting = ippGetBoolean(attribute, 0) != 0;
        } else if (name == "printer-state-message") {
            current->stateMessage = text(attribute);
        } else if (name == "printer-state-reasons") {
            current->stateReasons = keywords(attribute);
        }
    }
    // The last printer has no separator after it, so without this call it would be lost.
    finish();
    return {std::move(queues), ""};
}

PrintAnswer<std::string> CupsPrintSystem::userDefault() const {
    std::string error;
    Connection http = connect(server_, error);
    if (!http) return {std::nullopt, error};
    // The user's own default (lpoptions, LPDEST, PRINTER) before the scheduler's.
    cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
    if (!dest) {
        // A null destination can mean a failure or simply no default. Only an error status other
        // than "not found" is reported as a failure; otherwise the answer is an empty name.
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            return {std::nullopt, lastError()};
        }
        return {std::string(), ""};
    }
    // Copied before cupsFreeDests releases the destination and its strings.
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    return {std::move(name), ""};
}

PrintAnswer<int> CupsPrintSystem::printDocument(const std::string& queue, const std::string& pdf,
                                                const std::string& title) const {
    std::string error;
    Connection http = connect(server_, error);
    if (!http) return {std::nullopt, error};
    // The document streamed in the job's request: a file handed over by its path could be
    // swapped between writing and sending by whoever may write where it stands.
    const int job = cupsCreateJob(http.get(), queue.c_str(), title.c_str(), 0, nullptr);
    // CUPS job ids are positive; 0 reports that no job was created, so there is nothing to cancel
    // yet.
    if (job <= 0) return {std::nullopt, lastError()};
    // The && chain stops at the first refusal, so no data is written when the document could not
    // be started. "Continue" is the interim status meaning that more data may follow, and the
    // final 1 marks this as the job's last document.
    const bool sent =
        cupsStartDocument(http.get(), queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) ==
            HTTP_STATUS_CONTINUE &&
        cupsWriteRequestData(http.get(), pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE;
    // Taken before cupsFinishDocument, which would replace the last error with its own.
    if (!sent) error = lastError();
    // Finishing reads the scheduler's answer, so the document's request is ended either way.
    const ipp_status_t finished = cupsFinishDocument(http.get(), queue.c_str());
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // When sending already failed, its earlier reason is kept rather than the one from
        // finishing.
        if (sent) error = lastError();
        // A job with no document would wait in the queue for ever.
        std::string ignored;
        // A fresh connection, because the first may have been left unusable by the failed
        // transfer. Its own error goes to `ignored` so that the caller still gets the reason
        // printing failed.
        if (Connection again = connect(server_, ignored)) {
            cupsCancelJob2(again.get(), queue.c_str(), job, 0);
        }
        return {std::nullopt, error};
    }
    return {job, ""};
}

// The queue name is not needed: the scheduler finds the job by its number alone.
PrintAnswer<PrintJob> CupsPrintSystem::job(const std::string&, int jobId) const {
    std::string error;
    Connection http = connect(server_, error);
    if (!http) return {std::nullopt, error};
    static const char* const kWanted[] = {"job-state", "job-state-reasons",
                                          "job-printer-state-message"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    Message answer = send(http.get(), request, "/", error);
    if (!answer) return {std::nullopt, error};

    PrintJob result;
    // An answer without this attribute leaves the state at PrintJob's default.
    if (ipp_attribute_t* state = ippFindAttribute(answer.get(), "job-state", IPP_TAG_ENUM)) {
        switch (ippGetInteger(state, 0)) {
            case IPP_JSTATE_HELD:
                result.state = PrintJob::State::Held;
                break;
            case IPP_JSTATE_PROCESSING:
                result.state = PrintJob::State::Processing;
                break;
            case IPP_JSTATE_STOPPED:
                result.state = PrintJob::State::Stopped;
                break;
            case IPP_JSTATE_CANCELED:
                result.state = PrintJob::State::Canceled;
                break;
            case IPP_JSTATE_ABORTED:
                result.state = PrintJob::State::Aborted;
                break;
            case IPP_JSTATE_COMPLETED:
                result.state = PrintJob::State::Completed;
                break;
            // Takes in the pending state itself and any value not listed above.
            default:
                result.state = PrintJob::State::Pending;
                break;
        }
    }
    if (ipp_attribute_t* reasons =
            ippFindAttribute(answer.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        result.stateReasons = keywords(reasons);
    }
    if (ipp_attribute_t* message =
            ippFindAttribute(answer.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
        result.printerStateMessage = text(message);
    }
    return {std::move(result), ""};
}

}  // namespace bx::platform
