#pragma once

#include <sys/types.h>

#include <cstddef>

namespace bx::tools::detail {

// Descriptors the double makes are close-on-exec, so that a program a test starts meanwhile
// does not hold its sockets open; a write to a client that has hung up fails with EPIPE instead
// of raising SIGPIPE. Linux sets both as it makes the descriptor (sockets_linux.cpp); macOS
// sets them right after (sockets_mac.cpp).
int makeStreamSocket();                                         // an IPv4 TCP socket
int acceptConnection(int listenFd);                             // accept(2)
bool makePipe(int fds[2]);                                      // pipe(2)
ssize_t sendBytes(int fd, const void* data, std::size_t size);  // send(2)

}  // namespace bx::tools::detail
