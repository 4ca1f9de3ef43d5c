#pragma once

#include <string>

namespace bx::platform::detail {

// Writes one line, already free of line breaks, to the operating system's log under the
// program's name (log_linux.cpp: syslog; log_mac.cpp: os_log). log() calls it with its lock
// held, so implementations need no lock of their own.
void writeSystemLog(const std::string& ident, const std::string& line);

}  // namespace bx::platform::detail
