#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace bx::platform {

// The system log. Every message is one line in the operating system's log (syslog on Linux,
// os_log on macOS; under the program's name) with a copy on stderr. Line breaks inside a
// message are written as the two characters "\n" there, so a message never spans lines; a
// capture sees the message exactly as it was given.
void setLogIdent(std::string ident);
void log(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
    log(fmt::format(format, std::forward<Args>(args)...));
}

// While a capture exists, messages go to it instead of syslog and stderr (tests).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    std::size_t count(std::string_view fragment) const;
    void clear();
};

}  // namespace bx::platform
