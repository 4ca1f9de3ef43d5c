#include "platform/property_list.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "platform/file_bytes.h"
#include "platform/plist_from_memory.h"

namespace bx::platform {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// An integer whose 64 bits read above 2^63-1 is either negative (two's complement) or one that
// a binary list stored in 16 bytes. libplist 2.2 keeps that width but has no call that answers
// it; its XML writer prints the first signed and the second unsigned, so that text decides.
std::string largeIntegerText(plist_t node, uint64_t bits) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::string_view text(xml ? xml : "", xml ? length : 0);
    std::string digits;
    constexpr std::string_view open = "<integer>";
    auto start = text.find(open);
    auto end = start == std::string_view::npos ? start : text.find("</integer>", start);
    if (end != std::string_view::npos) {
        digits = text.substr(start + open.size(), end - start - open.size());
    }
    if (xml) plist_to_xml_free(xml);
    if (digits == fmt::format("{}", bits)) return digits;
    return fmt::format("{}", static_cast<int64_t>(bits));
}

// A value as text, or nothing for kinds that have no natural text.
std::optional<std::string> valueText(plist_t node, NonStringValues others) {
    auto type = plist_get_node_type(node);
    if (others == NonStringValues::LeftOut && type != PLIST_STRING) return std::nullopt;
    switch (type) {
        case PLIST_STRING: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            if (!text) return std::string();
            std::string value(text);
            std::free(text);
            return value;
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag ? "1" : "0";
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            if (number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return fmt::format("{}", number);
            }
            return largeIntegerText(node, number);
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return fmt::format("{}", number);
        }
        default:
            return std::nullopt;
    }
}

// libplist aborts on an assertion when asked for the text of a key or string holding a NUL
// character, which a binary list (UTF-16 text) or an XML list (a raw NUL byte) can carry. Its XML
// writer writes each text whole, so a NUL in the written text gives such a list away before
// anything is read from it.
bool holdsNulCharacter(plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (!xml) return true;
    const bool found = std::memchr(xml, '\0', length) != nullptr;
    plist_to_xml_free(xml);
    return found;
}

std::string errnoText(const char* what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

}  // namespace

std::optional<StringDictionary> parseStringDictionary(std::string_view bytes,
                                                      NonStringValues others) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t raw = nullptr;
    plistFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    if (!raw) return std::nullopt;
    PlistPtr root(raw);
    if (plist_get_node_type(raw) != PLIST_DICT || holdsNulCharacter(raw)) return std::nullopt;

    StringDictionary dictionary;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(raw, &iter);
    if (!iter) return dictionary;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(raw, iter, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        if (key) {
            if (auto text = valueText(value, others)) dictionary.emplace(key, std::move(*text));
            std::free(key);
        }
    }
    std::free(iter);
    return dictionary;
}

std::optional<StringDictionary> readStringDictionary(const std::filesystem::path& path) {
    auto bytes = readRegularFile(path);
    if (!bytes) return std::nullopt;
    return parseStringDictionary(*bytes);
}

std::optional<StringDictionary> readUsersStringDictionary(const std::filesystem::path& path) {
    auto bytes = readFileInOwnersFolder(path);
    if (!bytes) return std::nullopt;
    return parseStringDictionary(*bytes);
}

std::string toXmlPropertyList(const OrderedStringDictionary& entries) {
    PlistPtr dict(plist_new_dict());
    for (const auto& [key, value] : entries) {
        plist_dict_set_item(dict.get(), key.c_str(), plist_new_string(value.c_str()));
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    std::string text(xml ? xml : "", length);
    if (xml) plist_to_xml_free(xml);
    return text;
}

WriteResult writeXmlPropertyListAtomically(const std::filesystem::path& path,
                                           const OrderedStringDictionary& entries, unsigned mode) {
    auto refuseTarget = [&]() -> std::optional<std::string> {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) return std::nullopt;
            return errnoText("cannot inspect the target");
        }
        if (S_ISLNK(info.st_mode)) return std::string("the target is a symbolic link");
        if (!S_ISREG(info.st_mode)) return std::string("the target is not a regular file");
        if (info.st_uid != geteuid()) return std::string("the target belongs to another user");
        return std::nullopt;
    };
    if (auto why = refuseTarget()) return {false, *why, true};

    const std::string xml = toXmlPropertyList(entries);
    std::string temporary = path.string() + ".XXXXXX";
    // Close-on-exec: a script started by another thread meanwhile must not inherit the file.
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return {false, errnoText("cannot create a file beside the target")};
    auto fail = [&](std::string why) {
        close(fd);
        unlink(temporary.c_str());
        return WriteResult{false, std::move(why)};
    };
    if (fchmod(fd, mode) != 0) return fail(errnoText("cannot set the file mode"));
    const char* data = xml.data();
    std::size_t left = xml.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errnoText("cannot write"));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (fsync(fd) != 0) return fail(errnoText("cannot flush"));
    if (close(fd) != 0) {
        unlink(temporary.c_str());
        return {false, errnoText("cannot close")};
    }
    // Looked at again just before the rename, which replaces the name and never follows it.
    if (auto why = refuseTarget()) {
        unlink(temporary.c_str());
        return {false, *why, true};
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        auto why = errnoText("cannot replace the target");
        unlink(temporary.c_str());
        return {false, why};
    }
    return {true, {}};
}

}  // namespace bx::platform
