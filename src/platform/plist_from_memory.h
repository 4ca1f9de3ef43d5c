#pragma once

#include <plist/plist.h>

#include <cstdint>

namespace bx::platform {

// plist_from_memory of the libplist at hand: 2.3 added an argument for the format it read.
inline void plistFromMemory(const char* data, uint32_t length, plist_t* node) {
#if BEXOMER_PLIST_FROM_MEMORY_HAS_FORMAT
    plist_format_t format{};
    plist_from_memory(data, length, node, &format);
#else
    plist_from_memory(data, length, node);
#endif
}

}  // namespace bx::platform
