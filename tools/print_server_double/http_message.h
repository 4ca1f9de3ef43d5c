#pragma once

// What the double reads and writes over HTTP: a request as received, an answer as scripted, and
// the reading of a request's head and of form bodies.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bx::tools {

// One request as the double received it.
struct RecordedRequest {
    std::string method;
    std::string target;    // the request target exactly as sent, path and query
    std::string version;   // "HTTP/1.1"
    std::string path;      // the target's path, "/api/getServerIP"
    std::string endpoint;  // the path without its leading "/", "api/getServerIP"
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;
    std::string head;  // the request line and header lines exactly as sent, without the blank line

    std::string requestLine() const { return method + " " + target + " " + version; }
    // The value of the first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
    std::size_t headerCount(std::string_view name) const;
    // The body read as an HTML form (application/x-www-form-urlencoded): its fields in order,
    // names and values decoded.
    std::vector<std::pair<std::string, std::string>> formFields() const;
};

// How the double answers a request.
struct ScriptedAnswer {
    ScriptedAnswer() = default;
    explicit ScriptedAnswer(int status, std::string body = {},
                            std::string contentType = "application/json;charset=UTF-8")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

    int status = 200;
    std::string body;  // bytes, sent as they are (they need not be UTF-8)
    std::string contentType = "application/json;charset=UTF-8";
    std::chrono::milliseconds delay{0};  // waited before answering; cut short by stop()
    std::string location;                // a Location header when not empty (redirects)
    std::vector<std::pair<std::string, std::string>> headers;  // further header lines
    // Announce the whole body's length but send only its first bytes, then close the
    // connection: a transfer cut off after the status line.
    std::optional<std::size_t> truncateAfter;
    // Announce no length and send the body over and over until this many bytes have gone, then
    // close the connection (or stop early when the client hangs up): an answer without end, as
    // far as a client with a size limit can tell.
    std::optional<std::size_t> repeatUpTo;

    ScriptedAnswer delayedBy(std::chrono::milliseconds wait) const {
        auto copy = *this;
        copy.delay = wait;
        return copy;
    }
    ScriptedAnswer redirectingTo(std::string target) const {
        auto copy = *this;
        copy.location = std::move(target);
        return copy;
    }
    ScriptedAnswer cutOffAfter(std::size_t bytes) const {
        auto copy = *this;
        copy.truncateAfter = bytes;
        return copy;
    }
    ScriptedAnswer repeatedUpTo(std::size_t bytes) const {
        auto copy = *this;
        copy.repeatUpTo = bytes;
        return copy;
    }
    ScriptedAnswer withHeader(std::string name, std::string value) const {
        auto copy = *this;
        copy.headers.emplace_back(std::move(name), std::move(value));
        return copy;
    }
};

// "%XX" sequences decoded; anything else kept as it is.
std::string percentDecoded(std::string_view text);
// Fields of a form body: split at "&", then at the first "=", each side with "+" read as a blank
// and "%XX" decoded.
std::vector<std::pair<std::string, std::string>> formDecoded(std::string_view body);

namespace detail {

bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Parses the request line and the header lines of a head (without its closing blank line).
bool parseHead(std::string_view head, RecordedRequest& request);
const char* reasonPhrase(int status);

}  // namespace detail

}  // namespace bx::tools
