#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bx::platform {

// The application bundle: <name>.app with the executable in Contents/MacOS and the resources in
// Contents/Resources.
class Bundle {
  public:
    Bundle() = default;
    explicit Bundle(std::filesystem::path bundlePath) : path_(std::move(bundlePath)) {}

    // The bundle of the running program, found from the executable's own path (bundle_linux.cpp,
    // bundle_mac.cpp). An executable that does not sit in a bundle answers the folder it lives in.
    static Bundle main();
    // The bundle an executable at this path sits in: <name>.app for <name>.app/Contents/MacOS/x,
    // the executable's folder otherwise.
    static Bundle containing(const std::filesystem::path& executable);

    const std::filesystem::path& bundlePath() const { return path_; }
    std::filesystem::path resourcesPath() const { return path_ / "Contents" / "Resources"; }

    // The resource "<name>.<type>" in Resources (or its subdirectory), when it exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                         std::string_view type,
                                                         std::string_view subdirectory = {}) const;

    // The image resource of that name: "<name>.png" in Resources, with "<name>@2x.png" beside it
    // for high-resolution screens. A name is a plain file name, never a path.
    std::optional<std::filesystem::path> pathForImageResource(std::string_view name) const;

    // CFBundleShortVersionString of Contents/Info.plist, when the bundle has one.
    std::optional<std::string> shortVersionString() const;

  private:
    std::filesystem::path path_;
};

}  // namespace bx::platform
