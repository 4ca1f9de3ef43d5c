/*
 * Recognises the address that ends a QR sign-in. signInCode cuts the code out by plain text
 * search, while sameAddress compares two addresses after normalisedAddress has rewritten both. The
 * rewriting splits an address into scheme, credentials, host, port, path, query and fragment and
 * builds the result from left to right. Nothing is kept between calls.
 */
#include "qrsignin/sign_in_address.h"

#include <cctype>

namespace bx::qrsignin {

namespace {

constexpr std::string_view kCodeMarker = "?code=";
constexpr std::string_view kStateMarker = "&state=";

enum class Part { Path, Query, Fragment };

// The bytes a web view percent-encodes in each part of an address.
bool encodedIn(Part part, unsigned char byte) {
    // Each byte of a UTF-8 sequence is 0x80 or above, so "é" (C3 A9) becomes "%C3%A9".
    if (byte < 0x21 || byte >= 0x7F) return true;  // controls, the blank, beyond ASCII
    switch (byte) {
        case '"':
        case '<':
        case '>':
            return true;
        // A path "/{a}" becomes "/%7Ba%7D", while "{a}" in a query stays as it is.
        case '`':
        case '{':
        case '}':
            return part == Part::Path;
        case '\'':
            return part == Part::Query;
        // "%" ends up here too, which keeps an existing "%20" from turning into "%2520".
        default:
            return false;
    }
}

void appendEncoded(std::string& out, std::string_view text, Part part) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would give a wrong index into
        // kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (encodedIn(part, byte)) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// True for empty text as well, so the caller tests for an empty port first.
bool allDigits(std::string_view text) {
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> signInCode(std::string_view address) {
    const auto code = address.find(kCodeMarker);
    const auto state = address.find(kStateMarker);
    if (code == std::string_view::npos || state == std::string_view::npos) return std::nullopt;
    const auto codeStart = code + kCodeMarker.size();
    // Without this test the unsigned subtraction below would wrap round and return the rest of the
    // address. Equal positions pass and give an empty code, not nothing.
    if (state < codeStart) return std::nullopt;
    return std::string(address.substr(codeStart, state - codeStart));
}

std::string normalisedAddress(std::string_view address) {
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) return std::string(address);
    const std::string scheme = lowered(address.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return std::string(address);

    std::string_view rest = address.substr(schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    // substr throws when its start lies past the end, so an address that ends with its authority
    // needs its own case.
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    // Credentials stay as they are; the host is compared without regard to case.
    std::string out = scheme + "://";
    // The last "@" counts, so one inside a password stays with the credentials.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        out += authority.substr(0, at + 1);
        authority = authority.substr(at + 1);
    }
    // The port follows the ":" after an IPv6 address's closing bracket, or the only ":" of any
    // other host. An authority of another shape (a ":" too many, a bracket never closed) is kept
    // whole: splitting it at a guess would give a form that reads differently the second time.
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        if (const auto close = authority.find(']'); close != std::string_view::npos &&
                                                    close + 1 < authority.size() &&
                                                    authority[close + 1] == ':') {
            // "[::1]:8080" gives the host "[::1]" and the port "8080"; the colons inside the
            // brackets are not taken for the separator.
            host = authority.substr(0, close + 1);
            port = authority.substr(close + 2);
        }
    } else if (const auto colon = authority.find(':');
               colon != std::string_view::npos &&
               authority.find(':', colon + 1) == std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    out += lowered(host);
    if (!port.empty() && allDigits(port)) {
        // Leading zeros go, so "0080" is 80 and is dropped for http, and "000" becomes "0". The
        // number stays text, so a long one cannot overflow. A ":" with nothing after it
        // disappears.
        const auto digits = port.find_first_not_of('0');
        const std::string number =
            digits == std::string_view::npos ? "0" : std::string(port.substr(digits));
        const bool defaultPort =
            (scheme == "http" && number == "80") || (scheme == "https" && number == "443");
        if (!defaultPort) out += ":" + number;
    } else if (!port.empty()) {
        out += ":";
        out += port;
    }

    // The fragment is cut off before the query is looked for, since a "?" after "#" belongs to the
    // fragment.
    const auto fragmentStart = rest.find('#');
    std::string_view fragment;
    if (fragmentStart != std::string_view::npos) {
        fragment = rest.substr(fragmentStart + 1);
        rest = rest.substr(0, fragmentStart);
    }
    const auto queryStart = rest.find('?');
    const std::string_view path = rest.substr(0, queryStart);
    if (path.empty()) {
        out += '/';
    } else {
        appendEncoded(out, path, Part::Path);
    }
    // The position is tested, not the length, so "/a?" keeps its bare "?" and differs from "/a".
    if (queryStart != std::string_view::npos) {
        out += '?';
        appendEncoded(out, rest.substr(queryStart + 1), Part::Query);
    }
    if (fragmentStart != std::string_view::npos) {
        out += '#';
        appendEncoded(out, fragment, Part::Fragment);
    }
    return out;
}

bool sameAddress(std::string_view a, std::string_view b) {
    return normalisedAddress(a) == normalisedAddress(b);
}

}  // namespace bx::qrsignin
