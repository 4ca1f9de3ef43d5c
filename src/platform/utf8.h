#pragma once

#include <string_view>

namespace bx::platform {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut off.
bool isValidUtf8(std::string_view bytes);

}  // namespace bx::platform
