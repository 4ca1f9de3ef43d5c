#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle.h"

namespace bx::platform {

// A localized string table: an Apple ".strings" file in "<lang>.lproj/<table>.strings", read
// as the platform reads it: the old-style text (UTF-8, or UTF-16 with a byte-order mark;
// comments; backslash escapes) or an XML or binary property list.
class StringTable {
  public:
    StringTable() = default;
    StringTable(std::map<std::string, std::string> entries, std::string language)
        : entries_(std::move(entries)), language_(std::move(language)) {}

    // Nothing when the bytes are not a well-formed strings file or a property list whose top
    // level is a dictionary. Values that are not strings are left out.
    static std::optional<std::map<std::string, std::string>> parse(std::string_view bytes);

    // The table of the first preferred language that the bundle has, English when none.
    static StringTable load(const Bundle& bundle,
                            const std::vector<std::string>& preferredLanguages,
                            std::string_view table = "Localizable");

    // The entry for the key; a key the table lacks answers `value` when that is not empty, the
    // key itself otherwise.
    std::string localizedString(std::string_view key, std::string_view value = {}) const;

    const std::string& language() const { return language_; }
    std::size_t size() const { return entries_.size(); }

  private:
    std::map<std::string, std::string> entries_;
    std::string language_;
};

// The user's languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in order of preference, as
// lproj names ("zh_CN.UTF-8" becomes "zh-Hans"); "en" when none is set.
std::vector<std::string> preferredLanguagesFromEnvironment();

}  // namespace bx::platform
