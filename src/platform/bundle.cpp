/*
 * Finds the bundle folder from an executable's path and looks up resources and the version below
 * it. Lookups answer nullopt for what is not there, so a Bundle on a plain folder is still usable.
 */
#include "platform/bundle.h"

#include "platform/property_list.h"

#include <system_error>

namespace bx::platform {

Bundle Bundle::containing(const std::filesystem::path& executable) {
    auto macosDir = executable.parent_path();
    auto contentsDir = macosDir.parent_path();
    // Only the two folder names count, not an .app ending: /A/X.app/Contents/MacOS/x gives
    // /A/X.app, while /usr/bin/x gives /usr/bin.
    if (macosDir.filename() == "MacOS" && contentsDir.filename() == "Contents") {
        return Bundle(contentsDir.parent_path());
    }
    return Bundle(macosDir);
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name,
                                                             std::string_view type,
                                                             std::string_view subdirectory) const {
    if (path_.empty() || name.empty()) return std::nullopt;
    auto dir = resourcesPath();
    if (!subdirectory.empty()) dir /= subdirectory;
    std::string fileName(name);
    // With an empty type the name is used whole, without a trailing dot.
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    auto candidate = dir / fileName;
    std::error_code error;
    // The error_code overload turns an unreadable path into "not found" instead of an exception.
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    return candidate;
}

std::optional<std::filesystem::path> Bundle::pathForImageResource(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) return std::nullopt;
    return pathForResource(name, "png");
}

std::optional<std::string> Bundle::shortVersionString() const {
    const auto info = readStringDictionary(path_ / "Contents" / "Info.plist");
    if (!info) return std::nullopt;
    auto found = info->find("CFBundleShortVersionString");
    if (found == info->end()) return std::nullopt;
    return found->second;
}

}  // namespace bx::platform
