// Linux: pipe2 sets close-on-exec as it makes the pipe.
#include <fcntl.h>
#include <unistd.h>

#include "platform/close_on_exec_pipe.h"

namespace bx::platform::detail {

bool makeCloseOnExecPipe(int fds[2]) {
    return pipe2(fds, O_CLOEXEC) == 0;
}

short spawnFlagsClosingOtherDescriptors() {
    return 0;
}

}  // namespace bx::platform::detail
