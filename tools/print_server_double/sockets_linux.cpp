// Linux: the flags go with the calls that make the descriptors, and send takes MSG_NOSIGNAL.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sockets.h"

namespace bx::tools::detail {

int makeStreamSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int acceptConnection(int listenFd) {
    return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

bool makePipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

ssize_t sendBytes(int fd, const void* data, std::size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL);
}

}  // namespace bx::tools::detail
