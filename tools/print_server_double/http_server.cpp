// The double's listener: it accepts connections, plain or TLS, reads one request from each and
// writes the answer the routes give it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "print_server_double.h"
#include "sockets.h"

namespace bx::tools {

namespace {

using detail::equalsIgnoringCase;
using detail::parseHead;
using detail::reasonPhrase;

// Checked before each further read, so a head that has not ended may grow past this by one buffer,
// to 80 KiB at most, before the connection is dropped.
constexpr std::size_t kMaxHeadSize = 64 * 1024;

}  // namespace

PrintServerDouble::PrintServerDouble() : PrintServerDouble(Options{}) {}

PrintServerDouble::PrintServerDouble(Options options) : options_(std::move(options)) {}

// The threads use this object's members, and a std::thread destroyed while joinable ends the
// program, so they are joined here.
PrintServerDouble::~PrintServerDouble() {
    stop();
}

// port_ is the port start() read back from the bound socket, which differs from the option when
// that is 0.
std::string PrintServerDouble::hostAndPort() const {
    return options_.host + ":" + std::to_string(port_);
}

std::string PrintServerDouble::url() const {
    return scheme() + "://" + hostAndPort();
}

// One accepted connection, plain or TLS.
class PrintServerDouble::Connection {
  public:
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    // Ends the TLS session but leaves the descriptor open: the worker thread closes it after
    // serve() has returned, so the shutdown message still has a socket to go out on.
    ~Connection() {
        if (ssl_) {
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
            // Errors count as the end of the stream here as well, so callers need only one test
            // for giving up.
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n < 0 && errno == EINTR) continue;
            // A receive timeout, set in serve(), also arrives here as a negative result and ends
            // the connection.
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }

    // Sends everything or returns false. One call may take only part of the bytes, so the loop
    // continues with what is left; an empty view succeeds at once.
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

bool PrintServerDouble::start() {
    // Starting twice is harmless: the second call keeps the listener and its port.
    if (running_) return true;
    error_.clear();
    if (https()) {
        tls_ = SSL_CTX_new(TLS_server_method());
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

    // Undoes what start() has set up so far and reports errno. Without HTTPS tls_ is null, which
    // SSL_CTX_free accepts.
    auto fail = [this](std::string message) {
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
        // inet_pton does not set errno for malformed text, and fail() would otherwise print the
        // reason of some earlier error.
        errno = EINVAL;
        return fail("not an IPv4 address: " + options_.host);
    }
    listenFd_ = detail::makeStreamSocket();
    if (listenFd_ < 0) return fail("socket");
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("cannot bind to " + options_.host + ":" + std::to_string(options_.port));
    }
    if (::listen(listenFd_, 64) != 0) return fail("listen");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the system picks a free port at bind, so the actual number has to be read back
    // from the socket.
    port_ = ntohs(address.sin_port);
    if (!detail::makePipe(wakeFds_)) return fail("pipe");

    {
        std::lock_guard lock(mutex_);
        // An earlier stop() leaves this set, and the new accept loop would return at once. It must
        // be cleared before the thread starts.
        stopRequested_ = false;
    }
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// Shuts down in a fixed order: set the flag, wake whoever is blocked, join the accept thread so
// that no new workers can appear, join the workers, and only then close the descriptors and free
// the TLS context they were using.
void PrintServerDouble::stop() {
    if (!running_) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock that acceptLoop() holds while it registers a connection: a
        // connection is either in openConnections_ by now and gets shut down, or the loop sees the
        // flag and closes it.
        stopRequested_ = true;
        // Unblocks reads of connections that are still talking.
        for (int fd : openConnections_) ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes the workers that are sleeping out an answer's delay in waitFor().
    stopping_.notify_all();
    char wake = 1;
    // The accept thread polls without a timeout; a byte in the pipe makes that poll return.
    [[maybe_unused]] auto ignored = ::write(wakeFds_[1], &wake, 1);
    acceptThread_.join();

    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        // Taken out so the joins run without the mutex: each worker needs it to remove its
        // descriptor before it can finish.
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.thread.join();

    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    SSL_CTX_free(tls_);
    tls_ = nullptr;
    running_ = false;
}

bool PrintServerDouble::stopRequested() const {
    std::lock_guard lock(mutex_);
    return stopRequested_;
}

// Joins workers that have set their done flag, so finished threads do not pile up until stop().
// The flag is the last thing a worker sets, so these joins are short, and they happen outside the
// lock.
void PrintServerDouble::reapFinishedWorkers() {
    std::vector<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        // Running workers move to the front, finished ones to the back; split is the first
        // finished one.
        auto split = std::partition(workers_.begin(), workers_.end(),
                                    [](const Worker& worker) { return !worker.done->load(); });
        std::move(split, workers_.end(), std::back_inserter(finished));
        workers_.erase(split, workers_.end());
    }
    for (auto& worker : finished) worker.thread.join();
}

void PrintServerDouble::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The pipe is looked at first, so a stop wins over a client that connects at the same
        // moment.
        if (fds[1].revents != 0 || stopRequested()) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int fd = detail::acceptConnection(listenFd_);
        if (fd < 0) continue;
        // Must come before the lock below, since it takes the same mutex itself.
        reapFinishedWorkers();

        std::lock_guard lock(mutex_);
        // stop() may have run since the check after poll; a connection registered now would miss
        // its shutdown pass.
        if (stopRequested_) {
            ::close(fd);
            return;
        }
        openConnections_.insert(fd);
        // Shared between the thread and its Worker entry, so the flag outlives whichever lets go
        // of it first.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                serve(fd);
                                {
                                    std::lock_guard lock(mutex_);
                                    // Removed before the close: once closed, the number can be
                                    // reused by another socket, and stop() would shut down that
                                    // one.
                                    openConnections_.erase(fd);
                                }
                                ::close(fd);
                                done->store(true);
                            }),
                            done});
    }
}

// Handles one request per connection. Every early return simply ends the exchange; the calling
// thread then closes the descriptor.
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
    if (tls_) {
        ssl = SSL_new(tls_);
        if (!ssl) return;
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // No Connection exists yet to free the session, so a failed handshake has to do it
            // here.
            SSL_free(ssl);
            return;
        }
    }
    Connection connection(fd, ssl);

    std::string received;
    char buffer[16 * 1024];
    std::size_t headEnd = std::string::npos;
    // The whole buffer is searched each time, so a blank line split between two reads is still
    // found.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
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
    if (auto value = request.header("Content-Length")) {
        // Without this header the length stays 0 and the request is recorded with an empty body.
        bodyLength = static_cast<std::size_t>(std::strtoull(value->c_str(), nullptr, 10));
    } else if (request.header("Transfer-Encoding")) {
        connection.write(
            "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // Skips the four bytes of the blank line. The last read may already have brought part of the
    // body: with a length of 10 and 4 bytes here, the loop below waits for 6 more.
    std::string body = received.substr(headEnd + 4);
    if (body.size() < bodyLength) {
        auto expect = request.header("Expect");
        // Such a client holds its body back until it is told to go on, so the interim answer has
        // to precede the reads.
        if (expect && equalsIgnoringCase(*expect, "100-continue")) {
            connection.write("HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    while (body.size() < bodyLength) {
        std::size_t n = connection.read(buffer, sizeof buffer);
        if (n == 0) return;
        body.append(buffer, n);
    }
    // Drops bytes that came in beyond the announced length.
    body.resize(bodyLength);
    request.body = std::move(body);

    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer, so a request shows up even while its answer is delayed or if
        // it is never sent. One whose body broke off does not get this far.
        requests_.push_back(request);
    }
    respond(connection, request);
}

void PrintServerDouble::respond(Connection& connection, const RecordedRequest& request) {
    auto answer = answerFor(request);
    // False means stop() cut the wait short; the client then sees the connection close without an
    // answer.
    if (answer.delay.count() > 0 && !waitFor(answer.delay)) return;

    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    if (!answer.repeatUpTo) {
        head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    if (!answer.location.empty()) head += "Location: " + answer.location + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    // HEAD gets the same header lines, including the length of the body it is not sent.
    if (!connection.write(head) || request.method == "HEAD") return;
    if (answer.repeatUpTo) {
        // Without a length the end of the connection ends the body. stop() shuts the socket
        // down, which ends the loop too.
        if (answer.body.empty()) return;
        // A 4-byte body repeated up to 10 goes out as 4, 4 and 2 bytes. An empty one is turned
        // away above because sent would never grow.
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
    connection.write(body);
}

bool PrintServerDouble::waitFor(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // True when the full delay has passed, false when stopping. The mutex is released during the
    // wait, so other connections carry on, and the predicate absorbs spurious wake-ups.
    return !stopping_.wait_for(lock, delay, [this] { return stopRequested_; });
}

}  // namespace bx::tools
