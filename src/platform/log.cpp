#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/system_log.h"

namespace bx::platform {

namespace {

struct LogState {
    std::mutex mutex;
    std::string ident = "bexomer";
    int captures = 0;
    std::vector<std::string> captured;
};

LogState& state() {
    static LogState instance;
    return instance;
}

// One message, one line: line breaks, every other C0 control character and DEL become visible
// escapes, so that a text a server sent can neither start a line of its own nor reach a
// terminal's escape sequences.
std::string oneLine(std::string_view message) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(message.size());
    for (char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xf];
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

void setLogIdent(std::string ident) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ident = std::move(ident);
}

void log(std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.captures > 0) {
        s.captured.emplace_back(message);
        return;
    }
    auto line = oneLine(message);
    detail::writeSystemLog(s.ident, line);
    std::fprintf(stderr, "%s: %s\n", s.ident.c_str(), line.c_str());
}

LogCapture::LogCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.captures++ == 0) s.captured.clear();
}

LogCapture::~LogCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (--s.captures == 0) s.captured.clear();
}

std::vector<std::string> LogCapture::lines() const {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.captured;
}

bool LogCapture::contains(std::string_view fragment) const {
    return count(fragment) > 0;
}

std::size_t LogCapture::count(std::string_view fragment) const {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<std::size_t>(std::count_if(
        s.captured.begin(), s.captured.end(),
        [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

void LogCapture::clear() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.clear();
}

}  // namespace bx::platform
