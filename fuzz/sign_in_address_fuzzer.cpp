// The sign-in code in an address the web view lands on, and the form addresses are compared in.
#include <string>

#include "fuzz_check.h"
#include "qrsignin/sign_in_address.h"

using bx::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto address = bx::fuzz::text(data, size);

    if (const auto code = bx::qrsignin::signInCode(address)) {
        // The code lies between the first markers, in that order, and holds no "&state=".
        const auto start = address.find("?code=") + 6;
        require(address.substr(start, code->size()) == *code, "the code is part of the address");
        require(address.substr(start + code->size(), 7) == "&state=", "the code ends at &state=");
        require(code->find("&state=") == std::string::npos, "the code ends at the first &state=");
    } else {
        const auto codeAt = address.find("?code=");
        const auto stateAt = address.find("&state=");
        require(codeAt == std::string::npos || stateAt == std::string::npos || stateAt < codeAt + 6,
                "an address with both markers in order has a code");
    }

    const std::string once = bx::qrsignin::normalisedAddress(address);
    require(bx::qrsignin::normalisedAddress(once) == once, "the form of an address is stable");
    require(bx::qrsignin::sameAddress(address, once), "an address is the same as its form");
    return 0;
}
