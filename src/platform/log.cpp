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

// One message, one line: line breaks, every other C0 control character, DEL and the C1 controls
// (U+0080 to U+009F, in UTF-8 0xc2 0x80 to 0xc2 0x9f; U+009B is a terminal's CSI) become visible
// escapes, so that a text a server sent can neither start a line of its own nor reach a
// terminal's escape sequences. The bytes 0x80 to 0x9f inside other characters stay as they are.
std::string oneLine(std::string_view message) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            line += "\\u00";
            line += kHex[next >> 4];
            line += kHex[next & 0xf];
            ++i;
        } else if (c == '\n') {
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
