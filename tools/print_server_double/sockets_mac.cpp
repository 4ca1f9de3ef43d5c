// macOS has neither SOCK_CLOEXEC, accept4, pipe2 nor MSG_NOSIGNAL: close-on-exec is set right
// after each call, and a connection gets SO_NOSIGPIPE, which also covers the TLS writes.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sockets.h"

namespace bx::tools::detail {

namespace {
int closeOnExec(int fd) {
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}
}  // namespace

int makeStreamSocket() {
    return closeOnExec(::socket(AF_INET, SOCK_STREAM, 0));
}

int acceptConnection(int listenFd) {
    int fd = closeOnExec(::accept(listenFd, nullptr, nullptr));
    if (fd >= 0) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
    return fd;
}

bool makePipe(int fds[2]) {
    if (::pipe(fds) != 0) return false;
    closeOnExec(fds[0]);
    closeOnExec(fds[1]);
    return true;
}

ssize_t sendBytes(int fd, const void* data, std::size_t size) {
    return ::send(fd, data, size, 0);
}

}  // namespace bx::tools::detail
