#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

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

// How the double's getUidByCode answers the code of a QR sign-in.
enum class QrScenario {
    Success,       // errcode 0 with userid, name and email
    ErrorCode,     // a non-zero errcode
    MissingEmail,  // errcode 0, but data lacks email
    ServerError,   // status 500 with an HTML error page
};
// "success", "errcode", "missing-email", "server-error"; nothing for any other name.
std::optional<QrScenario> qrScenarioNamed(std::string_view name);

// The QR sign-in as the double plays it.
struct QrSignInSettings {
    // Where the sign-in page's scan leads: the stand-in for the DingTalk open-API host
    // ("127.0.0.1:8581", a DingTalkDouble), as the build's DingTalk host value names it.
    // Empty: the page leads straight to the callback address.
    std::string dingTalkHost;
    QrScenario scenario = QrScenario::Success;
    // The page moves on by itself a second after it has loaded, as if someone had scanned it
    // (tests); otherwise only its "Simulate scan" link does.
    bool scanAutomatically = false;
};

// A print server on loopback, over HTTP or HTTPS, for tests and for trying the programs out.
// It serves api/getServerIP, vorundUserLogin, GetCorpInfoByDriver, Login, QRCodeLogin and
// getUidByCode, answers each as scripted (or with a sensible default) and records every request
// it gets, whatever its path. Scripting and reading the record are safe from any thread.
//
// It speaks just enough HTTP/1.1 itself (one request per connection, bodies by Content-Length,
// 100-continue honoured) because api/getServerIP's address carries a second "?" that the
// packaged HTTP server library refuses as a malformed request line.
class PrintServerDouble {
  public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port
        // HTTPS when both are given (PEM files).
        std::string certFile;
        std::string keyFile;
    };
    using Handler = std::function<ScriptedAnswer(const RecordedRequest&)>;

    PrintServerDouble();
    explicit PrintServerDouble(Options options);
    ~PrintServerDouble();
    PrintServerDouble(const PrintServerDouble&) = delete;
    PrintServerDouble& operator=(const PrintServerDouble&) = delete;

    // Binds and starts serving on a thread of its own. False (with the reason in error()) when
    // the certificate cannot be loaded or the port cannot be bound.
    bool start();
    // Stops serving; a delayed answer in progress is cut short. Also done by the destructor.
    void stop();

    bool https() const { return !options_.certFile.empty() && !options_.keyFile.empty(); }
    const std::string& host() const { return options_.host; }
    int port() const { return port_; }
    std::string scheme() const { return https() ? "https" : "http"; }
    std::string hostAndPort() const;  // "127.0.0.1:8580"
    std::string url() const;          // "http://127.0.0.1:8580"
    const std::string& error() const { return error_; }

    // The six endpoints, without a leading "/".
    static const std::vector<std::string>& endpoints();

    // Every later request to the endpoint gets this answer, until reset.
    void setAnswer(const std::string& endpoint, ScriptedAnswer answer);
    // Every later request to the endpoint is answered by the handler (called on a server thread).
    void setHandler(const std::string& endpoint, Handler handler);
    // Back to the default answers.
    void resetAnswers();
    // How QRCodeLogin's page and getUidByCode's default answers play the QR sign-in.
    void setQrSignIn(QrSignInSettings settings);
    // The code the sign-in's callback address carries.
    static constexpr const char* kSignInCode = "double-sign-in-code";
    // The answer an endpoint gets when nothing is scripted: getServerIP hands out 127.0.0.1 and
    // the double's own port, vorundUserLogin accepts every user, and so on. Paths that are none
    // of the six get 404.
    ScriptedAnswer defaultAnswer(const std::string& endpoint) const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& endpoint) const;
    void clearRequests();

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    class Connection;

    void acceptLoop();
    void serve(int fd);
    void respond(Connection& connection, const RecordedRequest& request);
    ScriptedAnswer answerFor(const RecordedRequest& request);
    // Waits for the delay; false when stop() cut it short.
    bool waitFor(std::chrono::milliseconds delay);
    bool stopRequested() const;
    void reapFinishedWorkers();

    Options options_;
    int port_ = 0;
    std::string error_;
    bool running_ = false;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    ssl_ctx_st* tls_ = nullptr;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopRequested_ = false;
    std::vector<Worker> workers_;
    std::set<int> openConnections_;
    std::map<std::string, Handler> handlers_;
    QrSignInSettings qr_;
    std::vector<RecordedRequest> requests_;
};

// The DingTalk open-API host as the QR sign-in meets it: a second loopback server whose
// "connect/qrconnect" page shows for a second, then sends the web view on to the address in its
// redirect_uri with "?code=...&state=..." appended, as the end of a real sign-in does.
class DingTalkDouble {
  public:
    explicit DingTalkDouble(int port = 0);
    bool start() { return server_.start(); }
    void stop() { server_.stop(); }
    const std::string& error() const { return server_.error(); }
    // "127.0.0.1:8581": the value the build's DingTalk host names it by.
    std::string hostAndPort() const { return server_.hostAndPort(); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

  private:
    PrintServerDouble server_;
};

// "%XX" sequences decoded; anything else kept as it is.
std::string percentDecoded(std::string_view text);
// Fields of a form body: split at "&", then at the first "=", each side with "+" read as a blank
// and "%XX" decoded.
std::vector<std::pair<std::string, std::string>> formDecoded(std::string_view body);

}  // namespace bx::tools
