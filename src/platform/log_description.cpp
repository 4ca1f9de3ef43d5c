/*
 * Builds log text from a dictionary or a secret: describeForLog passes each value through
 * appendQuoted, while maskedForLog shows only whether a secret is set.
 */
#include "platform/log_description.h"

#include <fmt/format.h>

namespace bx::platform {

namespace {
void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast keeps bytes of 0x80 and above out of this branch where char is signed,
                // so UTF-8 text passes unchanged; byte 0x1b becomes \x1b.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}
}  // namespace

std::string describeForLog(const OrderedStringDictionary& entries) {
    std::string out = "{";
    for (const auto& [key, value] : entries) {
        out += key;
        out += " = ";
        appendQuoted(out, value);
        out += ';';
        // Compares addresses, not texts, so an earlier value equal to the last one still gets its
        // space.
        if (&value != &entries.back().second) out += ' ';
    }
    out += '}';
    return out;
}

// The mask has a fixed length, so the log doesn't tell how long the secret is.
std::string maskedForLog(const std::string& secret) {
    return secret.empty() ? std::string() : std::string("********");
}

}  // namespace bx::platform
