// macOS has no pipe2: the flag is set right after the pipe is made. A child that another thread
// starts in between can inherit the ends; its copy of a write end only delays the end of our
// read until that child exits. The programs start children only through runChildProcess.
#include <fcntl.h>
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

}  // namespace bx::platform::detail
