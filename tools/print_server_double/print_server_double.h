#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http_message.h"
#include "qr_sign_in_double.h"

struct ssl_ctx_st;

namespace bx::tools {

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

}  // namespace bx::tools
