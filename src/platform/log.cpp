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

// One message, one line: line breaks and other control characters become visible escapes.
std::string oneLine(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    for (char c : message) {
        switch (c) {
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            default:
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
