/*
 * Runs a small HTTP/1.1 server, plain or TLS, that records complete requests and answers them from
 * a handler set for the endpoint or from built-in defaults. start() binds the socket and launches
 * an accept thread, which gives each connection a worker; the worker reads one request, stores it,
 * sends an answer and closes. One mutex guards what callers and workers share: handlers, recorded
 * requests, QR settings, the worker list and the open descriptors. stop() raises a flag, shuts
 * open sockets down, wakes the accept thread and joins the threads before it releases the
 * descriptors. A smaller server built on this one plays the DingTalk sign-in page.
 */
#include "print_server_double.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "sockets.h"

namespace bx::tools {

namespace {

using Json = nlohmann::json;

// The sizes are compared first because std::equal takes no end for b and would read past a shorter
// one. The casts are needed since tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

ScriptedAnswer jsonAnswer(const Json& body) {
    ScriptedAnswer answer;
    answer.body = body.dump();
    return answer;
}

ScriptedAnswer htmlAnswer(std::string body) {
    ScriptedAnswer answer;
    answer.body = std::move(body);
    answer.contentType = "text/html;charset=UTF-8";
    return answer;
}

// Where the double's QR sign-in page leads: an address carrying a sign-in code and a state, as
// the end of a DingTalk sign-in would.
constexpr const char* kSignedInPath = "QRCodeSignedIn";
// The DingTalk stand-in's sign-in page.
constexpr const char* kDingTalkSignInPath = "connect/qrconnect";

std::string percentEncodedComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Makes text fit for a double-quoted attribute: "&state" becomes "&amp;state". Single quotes pass
// through unchanged, so the result must not go into a single-quoted attribute.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A picture in the manner of a QR code, drawn from a fixed pattern: three finder squares and
// modules in between. It encodes nothing; no one scans the double's page with a phone.
std::string qrPicture() {
    // The picture is 25 * 8 = 200 pixels wide, while the view box spans 29 units: 25 modules and a
    // margin of 2 on either side. The white background below has its 29 written out and must
    // change along with kModules.
    constexpr int kModules = 25;
    constexpr int kScale = 8;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kModules * kScale) + "\" height=\"" +
                      std::to_string(kModules * kScale) + "\" viewBox=\"-2 -2 " +
                      std::to_string(kModules + 4) + " " + std::to_string(kModules + 4) +
                      "\" role=\"img\" aria-label=\"QR code\" shape-rendering=\"crispEdges\">"
                      "<rect x=\"-2\" y=\"-2\" width=\"29\" height=\"29\" fill=\"#fff\"/>";
    // Three nested squares of 7, 5 and 3 modules leave a black ring, a white ring and a black
    // core, each drawn over the one before.
    auto finder = [&](int x, int y) {
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"7\" height=\"7\" fill=\"#000\"/>";
        svg += "<rect x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) +
               "\" width=\"5\" height=\"5\" fill=\"#fff\"/>";
        svg += "<rect x=\"" + std::to_string(x + 2) + "\" y=\"" + std::to_string(y + 2) +
               "\" width=\"3\" height=\"3\" fill=\"#000\"/>";
    };
    finder(0, 0);
    finder(kModules - 7, 0);
    finder(0, kModules - 7);
    // Covers 8 modules rather than 7, which keeps a white strip between a finder and the pattern.
    // On the right the finder starts at column 18 and the kept-free area at 17.
    auto inFinder = [&](int x, int y) {
        return (x < 8 && y < 8) || (x >= kModules - 8 && y < 8) || (x < 8 && y >= kModules - 8);
    };
    // A fixed seed gives the same picture on each call. It must not be 0, because the shifts and
    // exclusive-ors below would then yield 0 forever and draw no modules.
    std::uint32_t bits = 0x9E3779B9u;
    for (int y = 0; y < kModules; ++y) {
        for (int x = 0; x < kModules; ++x) {
            bits ^= bits << 13;
            bits ^= bits >> 17;
            bits ^= bits << 5;
            if (inFinder(x, y) || (bits & 1u) == 0) continue;
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                   "\" width=\"1\" height=\"1\" fill=\"#000\"/>";
        }
    }
    svg += "</svg>";
    return svg;
}

// A page that shows `text` and moves on to `next` by itself after a second.
ScriptedAnswer movingOnPage(const std::string& title, const std::string& text,
                            const std::string& next) {
    // Only next is escaped here; title and text go into the page as HTML, so they have to be
    // markup the caller has written itself.
    return htmlAnswer("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                      "</title><meta http-equiv=\"refresh\" content=\"1;url=" + htmlEscaped(next) +
                      "\"></head><body style=\"font-family:sans-serif;text-align:center;"
                      "padding-top:120px\"><p>" +
                      text + "</p></body></html>");
}

}  // namespace

// The first match wins when a header is repeated; headerCount tells whether there are more.
// nullopt means the header is absent, while a header sent without a value gives an empty string.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(),
                      [&](const auto& entry) { return equalsIgnoringCase(entry.first, name); }));
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::formFields() const {
    return formDecoded(body);
}

PrintServerDouble::PrintServerDouble() : PrintServerDouble(Options{}) {}

PrintServerDouble::PrintServerDouble(Options options) : options_(std::move(options)) {}

// Names must match exactly, case included. They are the same words the --scenario option lists, so
// a new scenario needs changes in both places.
std::optional<QrScenario> qrScenarioNamed(std::string_view name) {
    if (name == "success") return QrScenario::Success;
    if (name == "errcode") return QrScenario::ErrorCode;
    if (name == "missing-email") return QrScenario::MissingEmail;
    if (name == "server-error") return QrScenario::ServerError;
    return std::nullopt;
}

// A "%" without two hex digits after it is kept as it stands: "%41%4" gives "A%4". Checking the
// digits first also keeps std::stoi from throwing. A "+" is left alone here; formDecoded handles
// it.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at "&" and then at the first "=", so "a=1+2&b&c=%2B" gives a with "1 2", b with an empty
// value and c with "+". Order and repeated names are kept. An empty piece, as in "a&&b", becomes a
// field with an empty name.
std::vector<std::pair<std::string, std::string>> formDecoded(std::string_view body) {
    const auto decoded = [](std::string_view text) {
        std::string plus(text);
        // Has to come before the percent decoding; done afterwards it would also turn an encoded
        // "%2B" into a blank.
        std::replace(plus.begin(), plus.end(), '+', ' ');
        return percentDecoded(plus);
    };
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const auto end = body.find('&');
        const std::string_view field = body.substr(0, end);
        const auto equals = field.find('=');
        if (equals == std::string_view::npos) {
            fields.emplace_back(decoded(field), std::string());
        } else {
            fields.emplace_back(decoded(field.substr(0, equals)),
                                decoded(field.substr(equals + 1)));
        }
        // The last field has no "&" after it. Since npos + 1 wraps around to 0, leaving this case
        // out would parse the same text again without end.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return fields;
}

// Sets just the port and keeps the other options at their defaults. The handler is installed here,
// so it is in place before the server can be started.
DingTalkDouble::DingTalkDouble(int port)
    : server_([port] {
          PrintServerDouble::Options options;
          options.port = port;
          return options;
      }()) {
    server_.setHandler(kDingTalkSignInPath, [](const RecordedRequest& request) {
        // The callback address is the redirect_uri of the query.
        std::string redirect;
        const auto query = request.target.find('?');
        // The views point into request.target, which outlives this call, so nothing is copied
        // until a value is decoded.
        std::string_view rest = query == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(request.target).substr(query + 1);
        while (!rest.empty()) {
            const auto end = rest.find('&');
            const std::string_view pair = rest.substr(0, end);
            // rfind with position 0 tests for a prefix, and 13 is the length of "redirect_uri=".
            // If the parameter is repeated, the last one counts.
            if (pair.rfind("redirect_uri=", 0) == 0) redirect = percentDecoded(pair.substr(13));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        if (redirect.empty()) return ScriptedAnswer(400, "no redirect_uri", "text/plain");
        // The query is appended with "?", which relies on a callback address that has none of its
        // own, as is the case for the one the QRCodeLogin page passes.
        return movingOnPage("DingTalk", "Signing in with DingTalk…",
                            redirect + "?code=" + PrintServerDouble::kSignInCode + "&state=STATE");
    });
}

// Destroying a std::thread that is still joinable ends the program, so the threads are joined
// here. After an earlier stop(), or without a start(), this does nothing.
PrintServerDouble::~PrintServerDouble() {
    stop();
}

// The names have no leading slash, the same form as RecordedRequest::endpoint. defaultAnswer has a
// reply for each of them, and the two are kept in step by hand.
const std::vector<std::string>& PrintServerDouble::endpoints() {
    static const std::vector<std::string> names = {"api/getServerIP",     "vorundUserLogin",
                                                   "GetCorpInfoByDriver", "Login",
                                                   "QRCodeLogin",         "getUidByCode"};
    return names;
}

// Uses the port actually bound, not the one asked for, so with port 0 the result is of use only
// after start() has succeeded.
std::string PrintServerDouble::hostAndPort() const {
    return options_.host + ":" + std::to_string(port_);
}

std::string PrintServerDouble::url() const {
    return scheme() + "://" + hostAndPort();
}

// One accepted connection, plain or TLS.
class PrintServerDouble::Connection {
  public:
    // Takes over the TLS session and frees it, but not the descriptor, which the worker thread
    // closes after serve() returns. A null ssl means plain HTTP.
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Connection() {
        if (ssl_) {
            // Tells the client that the TLS stream ends here on purpose. It writes to the socket,
            // so the Connection has to be gone before the descriptor is closed.
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Bytes read, 0 at the end of the stream or on an error.
    std::size_t read(char* buffer, std::size_t size) {
        if (ssl_) {
            int n = SSL_read(ssl_, buffer, static_cast<int>(size));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, size, 0);
            // A signal is no reason to give up, so the call is repeated. Running into the receive
            // timeout set by serve() is an error as well and gives 0, which makes a stalled client
            // look like one that hung up.
            if (n < 0 && errno == EINTR) continue;
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }

    // Repeats until the last byte is handed over, because one send may take just part of the data.
    // false means the connection is no longer usable; empty input counts as written.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t written = 0;
            if (ssl_) {
                int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
                if (n <= 0) return false;
                written = static_cast<std::size_t>(n);
            } else {
                ssize_t n = detail::sendBytes(fd_, bytes.data(), bytes.size());
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                written = static_cast<std::size_t>(n);
            }
            bytes.remove_prefix(written);
        }
        return true;
    }

  private:
    int fd_;
    SSL* ssl_;
};

namespace {

constexpr std::size_t kMaxHeadSize = 64 * 1024;

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// A status without an entry still gets a word, so the status line keeps its three parts for any
// number a scripted answer uses.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 407:
            return "Proxy Authentication Required";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Parses the request line and the header lines of a head (without its closing blank line).
bool parseHead(std::string_view head, RecordedRequest& request) {
    // Fills request as it goes, so after a false result its fields may be half set and must not be
    // used.
    auto lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // The target is everything between the first and the last blank, "?"s and all.
    auto firstBlank = line.find(' ');
    auto lastBlank = line.rfind(' ');
    // A line with a single blank, such as "GET /Login", lacks its version: both searches find the
    // same blank. With two or more, "GET /a b HTTP/1.1" gives the target "/a b".
    if (firstBlank == std::string_view::npos || lastBlank == firstBlank) return false;
    request.method = std::string(line.substr(0, firstBlank));
    request.target = std::string(line.substr(firstBlank + 1, lastBlank - firstBlank - 1));
    request.version = std::string(line.substr(lastBlank + 1));
    if (request.method.empty() || request.target.empty() ||
        request.version.rfind("HTTP/", 0) != 0) {
        return false;
    }
    // For "/Login?x=1" the path is "/Login" and the endpoint "Login". Without a "?" find gives
    // npos and the whole target is the path. The endpoint is the key that handlers and default
    // answers are looked up by.
    request.path = request.target.substr(0, request.target.find('?'));
    request.endpoint =
        !request.path.empty() && request.path[0] == '/' ? request.path.substr(1) : request.path;

    // lineEnd is relative to the shrinking head. The last header has no line break after it, since
    // serve() cuts the head before the blank line; its search gives npos, substr takes the rest,
    // and the loop ends after storing it.
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        line = head.substr(0, lineEnd);
        if (line.empty()) continue;
        auto colon = line.find(':');
        // A line without a colon or with an empty name spoils the whole head, which serve()
        // answers with 400.
        if (colon == std::string_view::npos || colon == 0) return false;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     trimmed(line.substr(colon + 1)));
    }
    return true;
}

}  // namespace

// Does nothing when already running. On failure error() has the reason, and the socket and the TLS
// context are released again, so another attempt starts afresh.
bool PrintServerDouble::start() {
    if (running_) return true;
    error_.clear();
    if (https()) {
        tls_ = SSL_CTX_new(TLS_server_method());
        // The files are loaded before a socket exists, so a bad certificate never occupies the
        // port. The last check catches a key that belongs to another certificate.
        if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, options_.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, options_.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(tls_) != 1) {
            error_ = "cannot load the certificate " + options_.certFile + " or the key " +
                     options_.keyFile;
            SSL_CTX_free(tls_);
            tls_ = nullptr;
            return false;
        }
    }

    auto fail = [this](std::string message) {
        // The message is put together before close(), which may overwrite errno. Freeing a null
        // TLS context does nothing, so plain HTTP can share this path.
        error_ = std::move(message) + ": " + std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        SSL_CTX_free(tls_);
        tls_ = nullptr;
        return false;
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    if (::inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) {
        // inet_pton reports malformed text without setting errno, so a value is set for the
        // message. Host names such as "localhost" end up here too, as no lookup is done.
        errno = EINVAL;
        return fail("not an IPv4 address: " + options_.host);
    }
    listenFd_ = detail::makeStreamSocket();
    if (listenFd_ < 0) return fail("socket");
    // Lets a restarted server bind the same port at once, while connections of the previous run
    // are still in their closing wait.
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("cannot bind to " + options_.host + ":" + std::to_string(options_.port));
    }
    if (::listen(listenFd_, 64) != 0) return fail("listen");
    // Reads the address back, because with port 0 the system chose the number during bind.
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The accept thread waits without a time limit; a byte in this pipe is how stop() wakes it.
    if (!detail::makePipe(wakeFds_)) return fail("pipe");

    {
        // Clears what an earlier stop() left behind; otherwise the new accept thread would end on
        // its first connection.
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void PrintServerDouble::stop() {
    if (!running_) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex because waitFor tests it under the same one: a delayed answer either
        // sees the flag or is already waiting when notify_all comes, so the wake-up can't be
        // missed.
        stopRequested_ = true;
        // Unblocks reads of connections that are still talking.
        for (int fd : openConnections_) ::shutdown(fd, SHUT_RDWR);
    }
    stopping_.notify_all();
    char wake = 1;
    [[maybe_unused]] auto ignored = ::write(wakeFds_[1], &wake, 1);
    // Joined before the worker list is taken, since this thread is the one that adds to it.
    acceptThread_.join();

    // The list is moved out and joined without the lock. A finishing worker needs the mutex to
    // remove its descriptor, so joining while holding it would deadlock.
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // From here on no thread uses the listening socket, the pipe or the TLS context, which is why
    // they are released only afterwards.
    for (auto& worker : workers) worker.thread.join();

    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    SSL_CTX_free(tls_);
    tls_ = nullptr;
    running_ = false;
}

// Takes the mutex itself, so code that already holds it has to read stopRequested_ directly, as
// acceptLoop and waitFor do.
bool PrintServerDouble::stopRequested() const {
    std::lock_guard lock(mutex_);
    return stopRequested_;
}

// Keeps finished threads from piling up over a long run. It is called for each new connection, so
// the last few stay unjoined until the next client or stop().
void PrintServerDouble::reapFinishedWorkers() {
    std::vector<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        // Moves workers that are still busy to the front and the finished ones to the back, where
        // they can be cut off as one range.
        auto split = std::partition(workers_.begin(), workers_.end(),
                                    [](const Worker& worker) { return !worker.done->load(); });
        std::move(split, workers_.end(), std::back_inserter(finished));
        workers_.erase(split, workers_.end());
    }
    // Joined outside the lock, and quickly, because a worker sets done as its last step.
    for (auto& worker : finished) worker.thread.join();
}

void PrintServerDouble::acceptLoop() {
    for (;;) {
        // Waits for a client or for the byte from stop(), whichever comes first.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0 || stopRequested()) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int fd = detail::acceptConnection(listenFd_);
        // The client may have gone between poll and accept; that concerns one connection and not
        // the loop.
        if (fd < 0) continue;
        // Locks the mutex itself, so it must run before the lock below is taken.
        reapFinishedWorkers();

        std::lock_guard lock(mutex_);
        // stop() may have run since the check above. It has then already gone through
        // openConnections_ and would not shut this descriptor down, so the connection is dropped
        // here.
        if (stopRequested_) {
            ::close(fd);
            return;
        }
        openConnections_.insert(fd);
        // Shared between the worker's thread and its list entry, because entries move when the
        // vector grows or is partitioned and the flag must stay where it is.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                serve(fd);
                                {
                                    std::lock_guard lock(mutex_);
                                    // Removed before the close: once closed, the number can be
                                    // given to a new connection, and this line would then erase
                                    // that connection's entry.
                                    openConnections_.erase(fd);
                                }
                                ::close(fd);
                                done->store(true);
                            }),
                            done});
    }
}

void PrintServerDouble::serve(int fd) {
    // A client that stalls must not keep the double from stopping.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // A client that hangs up early makes a TLS write raise SIGPIPE; keep it on this thread.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    SSL* ssl = nullptr;
    // The handshake runs on the worker, under the timeout set above, so a slow client doesn't hold
    // up the accept thread.
    if (tls_) {
        ssl = SSL_new(tls_);
        if (!ssl) return;
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // No Connection exists yet to free the session, and a handshake that failed has
            // nothing to shut down.
            SSL_free(ssl);
            return;
        }
    }
    Connection connection(fd, ssl);

    std::string received;
    char buffer[16 * 1024];
    std::size_t headEnd = std::string::npos;
    // Searches from the start each time, so a blank line split over two reads, "\r\n" in one and
    // "\r\n" in the next, is still found.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each read, so the text can exceed the limit by up to one buffer. The
        // client gets no answer and nothing is recorded.
        if (received.size() > kMaxHeadSize) return;
        std::size_t n = connection.read(buffer, sizeof buffer);
        if (n == 0) return;
        received.append(buffer, n);
    }

    RecordedRequest request;
    request.head = received.substr(0, headEnd);
    if (!parseHead(std::string_view(received).substr(0, headEnd), request)) {
        connection.write(
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    std::size_t bodyLength = 0;
    // Content-Length goes first if both headers are present. With neither the body counts as
    // empty, and a value that isn't a number reads as 0.
    if (auto value = request.header("Content-Length")) {
        bodyLength = static_cast<std::size_t>(std::strtoull(value->c_str(), nullptr, 10));
    } else if (request.header("Transfer-Encoding")) {
        connection.write(
            "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // The 4 skips the blank line. The reads above may have brought part of the body along, or the
    // whole of it.
    std::string body = received.substr(headEnd + 4);
    if (body.size() < bodyLength) {
        auto expect = request.header("Expect");
        // Such a client holds its body back until it is told to go on, so without this line both
        // sides would wait. When the body has arrived already, there is nothing to ask for.
        if (expect && equalsIgnoringCase(*expect, "100-continue")) {
            connection.write("HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    while (body.size() < bodyLength) {
        std::size_t n = connection.read(buffer, sizeof buffer);
        // The client left before sending what it announced; such a request is neither recorded nor
        // answered.
        if (n == 0) return;
        body.append(buffer, n);
    }
    // Drops anything after the announced length, as a connection serves a single request.
    body.resize(bodyLength);
    request.body = std::move(body);

    {
        // Recorded before the answer goes out, so whoever has received the answer will find the
        // request in requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    respond(connection, request);
}

void PrintServerDouble::respond(Connection& connection, const RecordedRequest& request) {
    auto answer = answerFor(request);
    // A delay cut short by stop() ends in a hang-up without an answer.
    if (answer.delay.count() > 0 && !waitFor(answer.delay)) return;

    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    if (!answer.repeatUpTo) {
        head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    if (!answer.location.empty()) head += "Location: " + answer.location + "\r\n";
    // Added after the fixed headers and not in place of them: a Content-Type in this list is sent
    // as a second one.
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    // HEAD gets the same headers, the length of the body included, but no body.
    if (!connection.write(head) || request.method == "HEAD") return;
    if (answer.repeatUpTo) {
        // Without a length the end of the connection ends the body. stop() shuts the socket
        // down, which ends the loop too.
        if (answer.body.empty()) return;
        // Sends the body over and over, cutting the last piece to fit: a 4-byte body with a limit
        // of 10 goes out as 4, 4 and 2. An empty body would never add to sent, hence the check
        // above.
        for (std::size_t sent = 0; sent < *answer.repeatUpTo;) {
            const auto piece = std::string_view(answer.body).substr(0, *answer.repeatUpTo - sent);
            if (!connection.write(piece)) return;
            sent += piece.size();
        }
        return;
    }
    std::string_view body = answer.body;
    // A cut-off answer announces the whole length and then hangs up.
    if (answer.truncateAfter) body = body.substr(0, *answer.truncateAfter);
    // With a 100-byte body cut after 10, the client was told 100 and receives 10. A cut beyond the
    // end sends the whole body.
    connection.write(body);
}

// Returns true when the full delay has passed and false when the server is stopping. wait_for
// gives the predicate's value, hence the negation, and releases the mutex while it waits, so other
// workers carry on.
bool PrintServerDouble::waitFor(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !stopping_.wait_for(lock, delay, [this] { return stopRequested_; });
}

// The handler keeps its own copy and returns it for each request, so the answer stays the same
// until it is replaced.
void PrintServerDouble::setAnswer(const std::string& endpoint, ScriptedAnswer answer) {
    setHandler(endpoint, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

// Replaces an earlier handler for the endpoint, which is written without its leading slash. It may
// be called while the server runs and holds from the next lookup on.
void PrintServerDouble::setHandler(const std::string& endpoint, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[endpoint] = std::move(handler);
}

// Brings the default answers back; the QR settings and the recorded requests stay.
void PrintServerDouble::resetAnswers() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
}

void PrintServerDouble::setQrSignIn(QrSignInSettings settings) {
    std::lock_guard lock(mutex_);
    qr_ = std::move(settings);
}

// The handler is copied and then called without the lock, so it may itself call setAnswer or
// requests(), and replacing it meanwhile does no harm to a running call. Several workers can be in
// the same handler at once, so any state it captures needs its own protection.
ScriptedAnswer PrintServerDouble::answerFor(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto found = handlers_.find(request.endpoint);
        if (found != handlers_.end()) handler = found->second;
    }
    return handler ? handler(request) : defaultAnswer(request.endpoint);
}

ScriptedAnswer PrintServerDouble::defaultAnswer(const std::string& endpoint) const {
    if (endpoint == "api/getServerIP") {
        // nlohmann makes an object out of a list of pairs that each begin with a string, and does
        // so again for the inner list. The port is sent as a string, not as a number.
        return jsonAnswer(
            {{"code", 200},
             {"msg", "success"},
             {"data", {{"ServerIP", options_.host}, {"Port", std::to_string(port_)}}}});
    }
    if (endpoint == "vorundUserLogin") return jsonAnswer({{"code", 200}, {"msg", "success"}});
    if (endpoint == "GetCorpInfoByDriver") {
        return jsonAnswer({{"app_id", "double-app"},
                           {"app_secret", "double-app-secret"},
                           {"token", "double-token"},
                           {"corp_id", "double-corp"},
                           {"corp_secret", "double-corp-secret"}});
    }
    if (endpoint == "Login") {
        return htmlAnswer(
            "<!DOCTYPE html><html><head><title>Login</title></head>"
            "<body><h1>Local server</h1></body></html>");
    }
    // Copied under the lock, so one page is built from one consistent set even if setQrSignIn is
    // called meanwhile.
    QrSignInSettings qr;
    {
        std::lock_guard lock(mutex_);
        qr = qr_;
    }
    if (endpoint == "QRCodeLogin") {
        // The scan leads through the DingTalk stand-in to the callback address, or straight
        // there when there is none.
        const std::string callback = url() + "/" + kSignedInPath;
        const std::string scan =
            qr.dingTalkHost.empty()
                ? callback + "?code=" + kSignInCode + "&state=STATE"
                : "http://" + qr.dingTalkHost + "/" + kDingTalkSignInPath +
                      "?appid=double&response_type=code&scope=snsapi_login&state=STATE"
                      "&redirect_uri=" +
                      percentEncodedComponent(callback);
        std::string head = "<meta charset=\"utf-8\"><title>QR sign-in</title>";
        if (qr.scanAutomatically) {
            // Follows the address of the "Simulate scan" link after one second, so both ways of
            // signing in take the same route.
            head += "<meta http-equiv=\"refresh\" content=\"1;url=" + htmlEscaped(scan) + "\">";
        }
        return htmlAnswer(
            "<!DOCTYPE html><html><head>" + head +
            "</head><body style=\"font-family:sans-serif;text-align:center;margin:16px\">"
            "<p style=\"margin:0 0 8px;color:#555\">Print server double</p>" +
            qrPicture() +
            "<p style=\"margin:8px 0\">Scan with DingTalk to sign in<br>请使用钉钉扫描二维码</p>"
            "<p><a id=\"scan\" href=\"" +
            htmlEscaped(scan) + "\">Simulate scan</a></p></body></html>");
    }
    if (endpoint == "getUidByCode") {
        // ErrorCode and MissingEmail keep the default HTTP status and differ from a success in
        // their JSON alone. ServerError changes the status and sends HTML, so a client that parses
        // the body without looking at the status meets something that isn't JSON.
        switch (qr.scenario) {
            case QrScenario::ErrorCode:
                return jsonAnswer({{"errcode", 40078}, {"errmsg", "no such temporary code"}});
            case QrScenario::MissingEmail:
                return jsonAnswer({{"errcode", 0},
                                   {"errmsg", "ok"},
                                   {"data", {{"userid", "double-user"}, {"name", "Double User"}}}});
            case QrScenario::ServerError: {
                auto answer = htmlAnswer(
                    "<!DOCTYPE html><html><body><h1>500 Internal Server Error</h1></body></html>");
                answer.status = 500;
                return answer;
            }
            case QrScenario::Success:
                break;
        }
        return jsonAnswer({{"errcode", 0},
                           {"errmsg", "ok"},
                           {"data",
                            {{"userid", "double-user"},
                             {"name", "Double User"},
                             {"email", "double.user@example.invalid"}}}});
    }
    // The endpoint leaves the query out, so this page appears whatever code and state arrive with
    // it.
    if (endpoint == kSignedInPath) {
        return htmlAnswer("<!DOCTYPE html><html><body><p>Signed in.</p></body></html>");
    }
    ScriptedAnswer notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain";
    notFound.body = "not found";
    return notFound;
}

// Returns a copy, which later requests don't change. The order is the one in which workers
// finished reading, which can differ from the order of connecting.
std::vector<RecordedRequest> PrintServerDouble::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Compares the endpoint without leading slash or query, so "Login" also finds a request for
// "/Login?x=1".
std::vector<RecordedRequest> PrintServerDouble::requestsTo(const std::string& endpoint) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    for (const auto& request : requests_) {
        if (request.endpoint == endpoint) matching.push_back(request);
    }
    return matching;
}

// A request still being read at this moment is recorded afterwards and shows up in the emptied
// list.
void PrintServerDouble::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace bx::tools
