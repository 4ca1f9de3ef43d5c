// Stand-in: the system's sockets, plus Darwin's per-socket "no SIGPIPE" option.
#pragma once
#include_next <sys/socket.h>

#define SO_NOSIGPIPE 0x1022
