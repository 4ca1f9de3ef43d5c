// The property-list reader (XML and binary, through libplist) on any bytes.
#include "fuzz_check.h"
#include "platform/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto dictionary = bx::platform::parseStringDictionary(bx::fuzz::text(data, size));
    if (!dictionary) return 0;
    // What was read can be written and read back unchanged: the writers store what the lookup
    // found.
    const bx::platform::OrderedStringDictionary entries(dictionary->begin(), dictionary->end());
    const auto again =
        bx::platform::parseStringDictionary(bx::platform::toXmlPropertyList(entries));
    bx::fuzz::require(again == dictionary, "a read dictionary survives writing and reading");
    return 0;
}
