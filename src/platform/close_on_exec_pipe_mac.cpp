// macOS has no pipe2: the flag is set right after the pipe is made. A child that another thread
// starts in between could inherit the ends, but the programs start children only through
// runChildProcess, whose POSIX_SPAWN_CLOEXEC_DEFAULT closes everything the child is not given.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "platform/close_on_exec_pipe.h"

namespace bx::platform::detail {

bool makeCloseOnExecPipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
        const int saved = errno;
        close(fds[0]);
        close(fds[1]);
        errno = saved;
        return false;
    }
    return true;
}

short spawnFlagsClosingOtherDescriptors() {
    return POSIX_SPAWN_CLOEXEC_DEFAULT;
}

}  // namespace bx::platform::detail
