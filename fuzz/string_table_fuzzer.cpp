// The string-table reader on any bytes, through its public interface only: no crash, leak or
// undefined behaviour, whatever a .strings file holds.
#include "fuzz_check.h"
#include "platform/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)bx::platform::StringTable::parse(bx::fuzz::text(data, size));
    return 0;
}
