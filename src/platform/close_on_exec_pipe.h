#pragma once

namespace bx::platform::detail {

// pipe(2) with both ends close-on-exec, so that a child another thread starts does not keep
// them open (close_on_exec_pipe_linux.cpp, close_on_exec_pipe_mac.cpp). False with errno set
// when it fails.
bool makeCloseOnExecPipe(int fds[2]);

// Flags for posix_spawnattr_setflags that leave a child only the descriptors its file actions
// name, where the system has them: macOS's POSIX_SPAWN_CLOEXEC_DEFAULT, which also covers the
// window above between pipe() and its close-on-exec flag, and descriptors that libraries open
// without the flag. Linux has none (0): there every descriptor is made close-on-exec.
short spawnFlagsClosingOtherDescriptors();

}  // namespace bx::platform::detail
