#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bx::platform {

// A property list whose top level is a dictionary of strings. Values of other kinds are read as
// text where that is natural: an integer or real as its decimal form, a boolean as "1" or "0"
// (the flag strings of the settings); a date, data, array or dictionary value is left out, as if
// the key were absent.
using StringDictionary = std::map<std::string, std::string>;

// Entries in the order they are to be written.
using OrderedStringDictionary = std::vector<std::pair<std::string, std::string>>;

// What becomes of values that are not strings.
enum class NonStringValues {
    AsText,   // integers, reals and booleans as text, as described above
    LeftOut,  // every value that is not a string left out (string tables)
};

// XML or binary. Nothing when the bytes are not a property list whose top level is a dictionary.
std::optional<StringDictionary> parseStringDictionary(
    std::string_view bytes, NonStringValues others = NonStringValues::AsText);
// Nothing for a missing, unreadable, empty, truncated or garbage file.
std::optional<StringDictionary> readStringDictionary(const std::filesystem::path& path);
// The same for a file in a user's folders (the installed preferences), read through
// readFileInOwnersFolder (file_bytes.h).
std::optional<StringDictionary> readUsersStringDictionary(const std::filesystem::path& path);

std::string toXmlPropertyList(const OrderedStringDictionary& entries);

struct WriteResult {
    bool ok = false;
    std::string error;  // why it failed, for the log
    // Something that is not ours stands at the target (a link, not a regular file, another
    // user's file): the user has to have it removed; trying again will not help.
    bool inTheWay = false;
};

// Writes an XML property list atomically: a new file beside the target, then a rename over it.
// The file gets the given mode. A target that is a symbolic link or that belongs to another
// user is refused, never followed or reused.
WriteResult writeXmlPropertyListAtomically(const std::filesystem::path& path,
                                           const OrderedStringDictionary& entries,
                                           unsigned mode = 0600);

}  // namespace bx::platform
