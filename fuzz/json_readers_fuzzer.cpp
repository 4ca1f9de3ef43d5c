// The JSON readers of the HTTP client on any answer body, and the log texts made of their values.
#include "fuzz_check.h"
#include "net/http_client.h"
#include "net/web_api.h"
#include "platform/log.h"

using bx::net::HttpClient;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bx::platform::LogCapture quiet;  // parse errors are logged; keep them off stderr
    const auto body = bx::fuzz::text(data, size);
    (void)bx::net::valueText(HttpClient::GetValueFromJSONData(body, "code"));
    const auto outer = HttpClient::GetValueFromJSONData(body, "data");
    (void)bx::net::valueText(outer);
    const auto inner = HttpClient::GetValueFromJSONData2(body, "data", "userid");
    (void)bx::net::valueText(inner);
    // The two readers agree: the inner value is the one inside the outer.
    if (inner) {
        bx::fuzz::require(outer && outer->is_object() && outer->contains("userid") &&
                              outer->at("userid") == *inner,
                          "GetValueFromJSONData2 reads inside GetValueFromJSONData");
    }
    return 0;
}
