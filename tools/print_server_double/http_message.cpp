/*
 * Turns the raw text of a request into a RecordedRequest and decodes form bodies. parseHead fills
 * the request line, path, endpoint and headers from a head that the caller has already cut off
 * before the blank line. The lookups on the request then work on that header list, ignoring case,
 * and formFields decodes the body only when asked.
 */
#include "http_message.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace bx::tools {

namespace {

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

namespace detail {

// The sizes are compared first because std::equal reads as many characters from b as a holds. The
// casts matter too: std::tolower is undefined for a negative char, which a byte above 127 can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 407:
            return "Proxy Authentication Required";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        // A scripted status outside the list still needs some phrase for its status line.
        default:
            return "Status";
    }
}

// Parses the request line and the header lines of a head (without its closing blank line).
bool parseHead(std::string_view head, RecordedRequest& request) {
    // With no header lines this is npos: substr then takes the whole head as the request line, and
    // the loop below does not run.
    auto lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // The target is everything between the first and the last blank, "?"s and all.
    auto firstBlank = line.find(' ');
    auto lastBlank = line.rfind(' ');
    // No blank at all, or a single one, cannot separate three parts. In "GET /a?x=1 HTTP/1.1" the
    // blanks are at 3 and 10, so the target is the 6 characters from 4.
    if (firstBlank == std::string_view::npos || lastBlank == firstBlank) return false;
    request.method = std::string(line.substr(0, firstBlank));
    request.target = std::string(line.substr(firstBlank + 1, lastBlank - firstBlank - 1));
    request.version = std::string(line.substr(lastBlank + 1));
    if (request.method.empty() || request.target.empty() ||
        request.version.rfind("HTTP/", 0) != 0) {
        return false;
    }
    request.path = request.target.substr(0, request.target.find('?'));
    request.endpoint =
        !request.path.empty() && request.path[0] == '/' ? request.path.substr(1) : request.path;

    // Each round drops the line just read together with its CRLF; the last header line has no CRLF
    // after it, so lineEnd becomes npos and ends the loop.
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        line = head.substr(0, lineEnd);
        if (line.empty()) continue;
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        // Appended rather than merged, so a repeated header stays visible to headerCount() while
        // header() returns the first.
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     trimmed(line.substr(colon + 1)));
    }
    return true;
}

}  // namespace detail

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (detail::equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(),
        [&](const auto& entry) { return detail::equalsIgnoringCase(entry.first, name); }));
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::formFields() const {
    return formDecoded(body);
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present, so "%41%4" gives "A%4". Decoded output is not scanned
        // again: "%2525" becomes "%25".
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> formDecoded(std::string_view body) {
    const auto decoded = [](std::string_view text) {
        std::string plus(text);
        // Done before the percent decoding, so that an encoded plus, "%2B", survives as "+".
        std::replace(plus.begin(), plus.end(), '+', ' ');
        return percentDecoded(plus);
    };
    std::vector<std::pair<std::string, std::string>> fields;
    // "a=1&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y). An empty piece between two "&" yields a
    // field with empty name and value; a trailing "&" adds nothing.
    while (!body.empty()) {
        const auto end = body.find('&');
        const std::string_view field = body.substr(0, end);
        const auto equals = field.find('=');
        if (equals == std::string_view::npos) {
            fields.emplace_back(decoded(field), std::string());
        } else {
            fields.emplace_back(decoded(field.substr(0, equals)),
                                decoded(field.substr(equals + 1)));
        }
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return fields;
}

}  // namespace bx::tools
