#include "platform/string_table.h"

#include <cstdint>
#include <cstdlib>

#include "platform/file_bytes.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "platform/utf8.h"

namespace bx::platform {

namespace {

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
char32_t combineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// UTF-16 after its byte-order mark; nothing for an odd length or an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unitAt = [&](std::size_t i) -> char32_t {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        if (isHighSurrogate(unit)) {
            if (i + 2 >= bytes.size()) return std::nullopt;
            char32_t low = unitAt(i + 2);
            if (!isLowSurrogate(low)) return std::nullopt;
            appendUtf8(out, combineSurrogates(unit, low));
            i += 2;
        } else if (isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// The file's text as UTF-8, its byte-order mark removed.
std::optional<std::string> decode(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return utf16ToUtf8(bytes.substr(2), true);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnquotedCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The NeXTSTEP character set from 0x80 up, in which the old text format's octal escapes name
// their character; 0 where it has none.
constexpr char16_t kNextStepUpperHalf[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7,  // 0x80
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  //
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9,  // 0x90
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7,  //
    0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7,  // 0xA0
    0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,  //
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022,  // 0xB0
    0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF,  //
    0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,  // 0xC0
    0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7,  //
    0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2,  // 0xD0
    0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,  //
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,  // 0xE0
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,  //
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD,  // 0xF0
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0x0000, 0x0000,  //
};

// Nesting deeper than this is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxNesting = 256;

// Reads the old-style text format of a string table: `"key" = "value";` entries, with or
// without the braces of a dictionary. Values that are not strings (dictionaries, arrays, data)
// are checked and left out. Every method answers false on malformed input and never reads past
// the end.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<std::map<std::string, std::string>> table() {
        std::map<std::string, std::string> entries;
        skipSpaceAndComments();
        if (consume('{')) {
            if (!dictionaryContent(&entries, 0) || !consume('}')) return std::nullopt;
            skipSpaceAndComments();
        } else if (!dictionaryContent(&entries, 0)) {
            return std::nullopt;
        }
        if (!atEnd()) return std::nullopt;
        return entries;
    }

  private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    bool consume(char expected) {
        if (atEnd() || text_[pos_] != expected) return false;
        ++pos_;
        return true;
    }

    // A block comment left open runs to the end of the file; a line comment ends at LF or CR,
    // whichever the file's lines end with.
    void skipSpaceAndComments() {
        while (!atEnd()) {
            char c = text_[pos_];
            if (isSpace(c)) {
                ++pos_;
            } else if (c == '/' && peek(1) == '*') {
                auto end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else if (c == '/' && peek(1) == '/') {
                auto end = text_.find_first_of("\n\r", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                break;
            }
        }
    }

    // Entries up to a closing brace or the end, which are left for the caller. `entries` is
    // null for a nested dictionary, whose entries are only checked.
    bool dictionaryContent(std::map<std::string, std::string>* entries, int depth) {
        for (;;) {
            skipSpaceAndComments();
            if (atEnd() || peek() == '}') return true;
            std::string key;
            if (!readString(key)) return false;
            skipSpaceAndComments();
            std::optional<std::string> value;
            if (consume(';')) {
                value = key;  // `"key";` is short for `"key" = "key";`
            } else {
                if (!consume('=')) return false;
                skipSpaceAndComments();
                if (!readValue(value, depth)) return false;
                skipSpaceAndComments();
                if (!consume(';')) return false;
            }
            if (!entries) continue;
            // A repeated key: the later entry wins, even when it is one that is left out.
            if (value) {
                entries->insert_or_assign(std::move(key), std::move(*value));
            } else {
                entries->erase(key);
            }
        }
    }

    // A string into `out`; a dictionary, array or data value is checked and leaves it empty.
    bool readValue(std::optional<std::string>& out, int depth) {
        if (depth >= kMaxNesting) return false;
        if (consume('{')) return dictionaryContent(nullptr, depth + 1) && consume('}');
        if (consume('(')) return readArray(depth + 1);
        if (consume('<')) return readData();
        std::string text;
        if (!readString(text)) return false;
        out = std::move(text);
        return true;
    }

    // After "(": values separated by commas, a trailing comma allowed.
    bool readArray(int depth) {
        for (;;) {
            skipSpaceAndComments();
            if (consume(')')) return true;
            std::optional<std::string> ignored;
            if (!readValue(ignored, depth)) return false;
            skipSpaceAndComments();
            if (consume(')')) return true;
            if (!consume(',')) return false;
        }
    }

    // After "<": pairs of hex digits, spaces between them allowed, up to ">".
    bool readData() {
        std::size_t digits = 0;
        for (;;) {
            while (!atEnd() && isSpace(peek())) ++pos_;
            if (consume('>')) return digits % 2 == 0;
            if (atEnd() || hexValue(peek()) < 0) return false;
            ++pos_;
            ++digits;
        }
    }

    bool readString(std::string& out) {
        if (consume('"')) return readQuoted('"', out);
        if (consume('\'')) return readQuoted('\'', out);
        std::size_t start = pos_;
        while (!atEnd() && isUnquotedCharacter(text_[pos_])) ++pos_;
        if (pos_ == start) return false;
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }

    // After the opening quote, up to and including the closing one of the same kind.
    bool readQuoted(char quote, std::string& out) {
        while (!atEnd()) {
            char c = text_[pos_++];
            if (c == quote) return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) return false;
            char escape = text_[pos_++];
            switch (escape) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'U':
                case 'u':
                    if (!readUnicodeEscape(out)) return false;
                    break;
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                    readOctalEscape(escape, out);
                    break;
                default:
                    // \" \\ \' and any other character stand for themselves.
                    out += escape;
            }
        }
        return false;
    }

    // One to four hex digits; false when there is none.
    bool readHex(char32_t& unit) {
        unit = 0;
        int count = 0;
        while (count < 4 && !atEnd() && hexValue(text_[pos_]) >= 0) {
            unit = (unit << 4) | static_cast<char32_t>(hexValue(text_[pos_]));
            ++pos_;
            ++count;
        }
        return count > 0;
    }

    // After "\U": a high surrogate takes the following "\Uxxxx" low half. A surrogate without
    // its partner becomes U+FFFD rather than invalid UTF-8.
    bool readUnicodeEscape(std::string& out) {
        char32_t unit = 0;
        if (!readHex(unit)) return false;
        if (isHighSurrogate(unit) && peek() == '\\' && (peek(1) == 'U' || peek(1) == 'u')) {
            std::size_t saved = pos_;
            pos_ += 2;
            char32_t low = 0;
            if (readHex(low) && isLowSurrogate(low)) {
                appendUtf8(out, combineSurrogates(unit, low));
                return true;
            }
            pos_ = saved;
        }
        appendUtf8(out, isHighSurrogate(unit) || isLowSurrogate(unit) ? U'\uFFFD' : unit);
        return true;
    }

    // After the first digit: up to three octal digits in all, a NeXTSTEP byte; one that names
    // no character becomes U+FFFD.
    void readOctalEscape(char first, std::string& out) {
        unsigned code = static_cast<unsigned>(first - '0');
        for (int k = 0; k < 2 && !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++k) {
            code = code * 8 + static_cast<unsigned>(text_[pos_++] - '0');
        }
        char32_t character = U'\uFFFD';
        if (code < 0x80) {
            character = code;
        } else if (code <= 0xFF && kNextStepUpperHalf[code - 0x80] != 0) {
            character = kNextStepUpperHalf[code - 0x80];
        }
        appendUtf8(out, character);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Language names become folder names: letters, digits, '-' and '_' only, so that a value from
// the environment cannot lead the lookup out of the bundle's Resources.
bool isPlainLanguageName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return false;
    }
    return true;
}

std::vector<std::string> splitParts(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '-' || name[i] == '_') {
            if (i > start) parts.emplace_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string uppered(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Chinese is told apart by script, not region: "zh" alone means Simplified, and Traditional
// must never fall back to Simplified.
std::optional<std::string> chineseScript(const std::vector<std::string>& parts) {
    if (parts.empty() || lowered(parts[0]) != "zh") return std::nullopt;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto part = lowered(parts[i]);
        if (part == "hant" || part == "tw" || part == "hk" || part == "mo") return "zh-Hant";
        if (part == "hans" || part == "cn" || part == "sg") return "zh-Hans";
    }
    return parts.size() == 1 ? std::optional<std::string>("zh-Hans") : std::nullopt;
}

// The folders to try for one preferred language, the narrowest first.
std::vector<std::string> candidatesFor(std::string_view language) {
    std::vector<std::string> candidates;
    auto add = [&](std::string name) {
        for (const auto& known : candidates) {
            if (known == name) return;
        }
        candidates.push_back(std::move(name));
    };
    if (!isPlainLanguageName(language)) return candidates;
    add(std::string(language));
    auto parts = splitParts(language);
    if (parts.empty()) return candidates;
    if (auto script = chineseScript(parts)) {
        add(*script);
        if (*script == "zh-Hans") add("zh");
        return candidates;
    }
    if (lowered(parts[0]) == "zh") return candidates;  // an unknown Chinese variant: exact only
    if (parts.size() > 1) add(lowered(parts[0]) + "-" + uppered(parts.back()));
    add(lowered(parts[0]));
    return candidates;
}

// A POSIX locale name ("zh_CN.UTF-8@modifier") as lproj names, the narrowest first.
std::vector<std::string> languagesOfLocale(std::string_view locale) {
    auto cut = locale.find_first_of(".@");
    if (cut != std::string_view::npos) locale = locale.substr(0, cut);
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    if (!isPlainLanguageName(locale)) return {};
    auto parts = splitParts(locale);
    if (parts.empty()) return {};
    if (auto script = chineseScript(parts)) return {*script};
    if (lowered(parts[0]) == "zh") return {};  // a Chinese locale of unknown script
    auto language = lowered(parts[0]);
    if (parts.size() == 1) return {language};
    return {language + "-" + uppered(parts.back()), language};
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isCLocale(std::string_view locale) {
    auto cut = locale.find_first_of(".@");
    if (cut != std::string_view::npos) locale = locale.substr(0, cut);
    return locale.empty() || locale == "C" || locale == "POSIX";
}

}  // namespace

std::optional<std::map<std::string, std::string>> StringTable::parse(std::string_view bytes) {
    // A table may be any property list: binary (as Xcode can ship it), XML, or the old-style
    // text. Of a binary or XML list only the string values are texts.
    if (bytes.starts_with("bplist00")) {
        return parseStringDictionary(bytes, NonStringValues::LeftOut);
    }
    auto text = decode(bytes);
    if (!text) return std::nullopt;
    auto first = text->find_first_not_of(" \t\n\r\f\v");
    if (first != std::string::npos && (*text)[first] == '<') {
        return parseStringDictionary(*text, NonStringValues::LeftOut);
    }
    return Parser(*text).table();
}

StringTable StringTable::load(const Bundle& bundle,
                              const std::vector<std::string>& preferredLanguages,
                              std::string_view table) {
    std::vector<std::string> order;
    for (const auto& language : preferredLanguages) {
        for (auto& candidate : candidatesFor(language)) order.push_back(std::move(candidate));
    }
    order.emplace_back("en");
    order.emplace_back("Base");

    for (const auto& language : order) {
        auto path = bundle.pathForResource(table, "strings", language + ".lproj");
        if (!path) continue;
        auto bytes = readRegularFile(*path);
        auto entries = bytes ? parse(*bytes) : std::nullopt;
        if (!entries) {
            // The texts then show their keys; the log says why.
            logf("[ERROR] Cannot read the string table {}.", path->string());
            return StringTable({}, language);
        }
        return StringTable(std::move(*entries), language);
    }
    return {};
}

std::string StringTable::localizedString(std::string_view key, std::string_view value) const {
    auto found = entries_.find(std::string(key));
    if (found != entries_.end()) return found->second;
    return std::string(value.empty() ? key : value);
}

std::vector<std::string> preferredLanguagesFromEnvironment() {
    std::vector<std::string> languages;
    auto add = [&](const std::vector<std::string>& names) {
        for (const auto& name : names) {
            bool known = false;
            for (const auto& existing : languages) known = known || existing == name;
            if (!known) languages.push_back(name);
        }
    };

    // As gettext does: LANGUAGE counts only when the messages locale is not C or POSIX.
    std::string messagesLocale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messagesLocale = environmentValue(name);
        if (!messagesLocale.empty()) break;
    }
    if (!isCLocale(messagesLocale)) {
        std::string list = environmentValue("LANGUAGE");
        std::size_t start = 0;
        while (start <= list.size()) {
            auto end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            add(languagesOfLocale(std::string_view(list).substr(start, end - start)));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        add(languagesOfLocale(environmentValue(name)));
    }
    if (languages.empty()) languages.emplace_back("en");
    return languages;
}

}  // namespace bx::platform
