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

namespace bx::platform {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A value as text, or nothing for kinds that have no natural text.
std::optional<std::string> valueText(plist_t node) {
    switch (plist_get_node_type(node)) {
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
            // Negative integers are stored as their two's complement.
            if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return fmt::format("{}", static_cast<int64_t>(number));
            }
            return fmt::format("{}", number);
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

std::string errnoText(const char* what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

}  // namespace

std::optional<StringDictionary> parseStringDictionary(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    if (!raw) return std::nullopt;
    PlistPtr root(raw);
    if (plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;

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
            if (auto text = valueText(value)) dictionary.emplace(key, std::move(*text));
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
    if (auto why = refuseTarget()) return {false, *why};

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
        return {false, *why};
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        auto why = errnoText("cannot replace the target");
        unlink(temporary.c_str());
        return {false, why};
    }
    return {true, {}};
}

}  // namespace bx::platform
