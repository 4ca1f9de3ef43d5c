#pragma once

#include <array>
#include <string_view>

namespace bx::app {

// Every key of the localized string table that the program looks up: app/text_keys.def lists
// them, and both the constants and kAllTextKeys are made from that one list.
namespace text {
#define BX_TEXT_KEY(name) inline constexpr const char* name = #name;
#include "app/text_keys.def"
#undef BX_TEXT_KEY
}  // namespace text

inline constexpr auto kAllTextKeys = std::to_array<std::string_view>({
#define BX_TEXT_KEY(name) text::name,
#include "app/text_keys.def"
#undef BX_TEXT_KEY
});

}  // namespace bx::app
