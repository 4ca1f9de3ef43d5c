#pragma once

// The double's QR sign-in: how getUidByCode answers, the settings of the sign-in page, and the
// default answers of its endpoints (qr_sign_in_double.cpp, with the DingTalk stand-in).

#include <optional>
#include <string>
#include <string_view>

#include "http_message.h"

namespace bx::tools {

// How the double's getUidByCode answers the code of a QR sign-in.
enum class QrScenario {
    Success,       // errcode 0 with userid, name and email
    ErrorCode,     // a non-zero errcode
    MissingEmail,  // errcode 0, but data lacks email
    ServerError,   // status 500 with an HTML error page
};
// "success", "errcode", "missing-email", "server-error"; nothing for any other name.
std::optional<QrScenario> qrScenarioNamed(std::string_view name);

// The QR sign-in as the double plays it.
struct QrSignInSettings {
    // Where the sign-in page's scan leads: the stand-in for the DingTalk open-API host
    // ("127.0.0.1:8581", a DingTalkDouble), as the build's DingTalk host value names it.
    // Empty: the page leads straight to the callback address.
    std::string dingTalkHost;
    QrScenario scenario = QrScenario::Success;
    // The page moves on by itself a second after it has loaded, as if someone had scanned it
    // (tests); otherwise only its "Simulate scan" link does.
    bool scanAutomatically = false;
};

namespace detail {

// The default answer of the QR sign-in's endpoints: the sign-in page (QRCodeLogin), getUidByCode
// as the scenario has it, and the page of the callback address the scan leads to. Nothing for
// any other endpoint. `serverUrl` is the double's own address, "http://127.0.0.1:8580".
std::optional<ScriptedAnswer> qrSignInAnswer(const std::string& endpoint,
                                             const QrSignInSettings& qr,
                                             const std::string& serverUrl);

}  // namespace detail

}  // namespace bx::tools
