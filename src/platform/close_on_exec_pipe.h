#pragma once

namespace bx::platform::detail {

// pipe(2) with both ends close-on-exec, so that a child another thread starts does not keep
// them open (close_on_exec_pipe_linux.cpp, close_on_exec_pipe_mac.cpp). False with errno set
// when it fails.
bool makeCloseOnExecPipe(int fds[2]);

}  // namespace bx::platform::detail
