// The QR sign-in as the double plays it: the sign-in page with its picture, the DingTalk
// stand-in's page that sends the web view on to the callback address, and getUidByCode.

#include <cctype>
#include <cstdint>
#include <mutex>

#include "answers.h"
#include "print_server_double.h"

namespace bx::tools {

namespace {

using detail::htmlAnswer;
using detail::jsonAnswer;

// Where the double's QR sign-in page leads: an address carrying a sign-in code and a state, as
// the end of a DingTalk sign-in would.
constexpr const char* kSignedInPath = "QRCodeSignedIn";
// The DingTalk stand-in's sign-in page.
constexpr const char* kDingTalkSignInPath = "connect/qrconnect";

std::string percentEncodedComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // std::isalnum is undefined for negative values, and a negative char shifted right would
        // index before kHex, so the byte is made unsigned first.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High half first, then low: "/" is 0x2F and gives "%2F".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Fits text and double-quoted attribute values, which is how the pages here use it. A single quote
// passes through unchanged, so the result must not go into a single-quoted attribute.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A picture in the manner of a QR code, drawn from a fixed pattern: three finder squares and
// modules in between. It encodes nothing; no one scans the double's page with a phone.
std::string qrPicture() {
    // 25 modules at 8 pixels make a 200-pixel picture. The viewBox starts at -2 and spans 25 + 4 =
    // 29 units, leaving a margin of two modules on each side; the white background's literal 29
    // has to follow if kModules changes.
    constexpr int kModules = 25;
    constexpr int kScale = 8;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kModules * kScale) + "\" height=\"" +
                      std::to_string(kModules * kScale) + "\" viewBox=\"-2 -2 " +
                      std::to_string(kModules + 4) + " " + std::to_string(kModules + 4) +
                      "\" role=\"img\" aria-label=\"QR code\" shape-rendering=\"crispEdges\">"
                      "<rect x=\"-2\" y=\"-2\" width=\"29\" height=\"29\" fill=\"#fff\"/>";
    // Later SVG shapes cover earlier ones, so black 7x7, white 5x5 and black 3x3, in that order,
    // leave a black ring around a black core.
    auto finder = [&](int x, int y) {
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"7\" height=\"7\" fill=\"#000\"/>";
        svg += "<rect x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) +
               "\" width=\"5\" height=\"5\" fill=\"#fff\"/>";
        svg += "<rect x=\"" + std::to_string(x + 2) + "\" y=\"" + std::to_string(y + 2) +
               "\" width=\"3\" height=\"3\" fill=\"#000\"/>";
    };
    finder(0, 0);
    finder(kModules - 7, 0);
    finder(0, kModules - 7);
    // Tests 8 modules rather than the finder's 7, which keeps a white gap of one module around
    // each: the right-hand finder starts at x = 18, the reserved area at x = 17.
    auto inFinder = [&](int x, int y) {
        return (x < 8 && y < 8) || (x >= kModules - 8 && y < 8) || (x < 8 && y >= kModules - 8);
    };
    // The seed of a xorshift generator. It is fixed, so each call draws the same picture, and it
    // must not be zero, because zero would stay zero and draw no modules.
    std::uint32_t bits = 0x9E3779B9u;
    for (int y = 0; y < kModules; ++y) {
        for (int x = 0; x < kModules; ++x) {
            // The generator steps for each module, even one inside a finder, so the pattern
            // elsewhere does not depend on what inFinder skips.
            bits ^= bits << 13;
            bits ^= bits >> 17;
            bits ^= bits << 5;
            if (inFinder(x, y) || (bits & 1u) == 0) continue;
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                   "\" width=\"1\" height=\"1\" fill=\"#000\"/>";
        }
    }
    svg += "</svg>";
    return svg;
}

// A page that shows `text` and moves on to `next` by itself after a second.
ScriptedAnswer movingOnPage(const std::string& title, const std::string& text,
                            const std::string& next) {
    // Only next is escaped, as its "&" stands in an attribute; title and text go in as they are
    // and must already be valid HTML.
    return htmlAnswer("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                      "</title><meta http-equiv=\"refresh\" content=\"1;url=" + htmlEscaped(next) +
                      "\"></head><body style=\"font-family:sans-serif;text-align:center;"
                      "padding-top:120px\"><p>" +
                      text + "</p></body></html>");
}

}  // namespace

// The match is exact and case-sensitive: "Success" gives nothing.
std::optional<QrScenario> qrScenarioNamed(std::string_view name) {
    if (name == "success") return QrScenario::Success;
    if (name == "errcode") return QrScenario::ErrorCode;
    if (name == "missing-email") return QrScenario::MissingEmail;
    if (name == "server-error") return QrScenario::ServerError;
    return std::nullopt;
}

namespace detail {

// Works from its arguments alone and takes no lock, which lets defaultAnswer pass a copy of the
// settings after releasing the mutex.
std::optional<ScriptedAnswer> qrSignInAnswer(const std::string& endpoint,
                                             const QrSignInSettings& qr,
                                             const std::string& serverUrl) {
    if (endpoint == "QRCodeLogin") {
        // The scan leads through the DingTalk stand-in to the callback address, or straight
        // there when there is none.
        const std::string callback = serverUrl + "/" + kSignedInPath;
        const std::string scan =
            qr.dingTalkHost.empty()
                ? callback + "?code=" + PrintServerDouble::kSignInCode + "&state=STATE"
                : "http://" + qr.dingTalkHost + "/" + kDingTalkSignInPath +
                      "?appid=double&response_type=code&scope=snsapi_login&state=STATE"
                      "&redirect_uri=" +
                      percentEncodedComponent(callback);
        std::string head = "<meta charset=\"utf-8\"><title>QR sign-in</title>";
        // The refresh goes to the same address as the "Simulate scan" link, which stays on the
        // page either way.
        if (qr.scanAutomatically) {
            head += "<meta http-equiv=\"refresh\" content=\"1;url=" + htmlEscaped(scan) + "\">";
        }
        return htmlAnswer(
            "<!DOCTYPE html><html><head>" + head +
            "</head><body style=\"font-family:sans-serif;text-align:center;margin:16px\">"
            "<p style=\"margin:0 0 8px;color:#555\">Print server double</p>" +
            qrPicture() +
            "<p style=\"margin:8px 0\">Scan with DingTalk to sign in<br>请使用钉钉扫描二维码</p>"
            "<p><a id=\"scan\" href=\"" +
            htmlEscaped(scan) + "\">Simulate scan</a></p></body></html>");
    }
    if (endpoint == "getUidByCode") {
        // The scenario alone decides; the code the request carries is not looked at. Every case
        // but Success returns from inside the switch.
        switch (qr.scenario) {
            case QrScenario::ErrorCode:
                return jsonAnswer({{"errcode", 40078}, {"errmsg", "no such temporary code"}});
            case QrScenario::MissingEmail:
                return jsonAnswer({{"errcode", 0},
                                   {"errmsg", "ok"},
                                   {"data", {{"userid", "double-user"}, {"name", "Double User"}}}});
            case QrScenario::ServerError: {
                auto answer = htmlAnswer(
                    "<!DOCTYPE html><html><body><h1>500 Internal Server Error</h1></body></html>");
                // htmlAnswer is given only the body, so the status is set on its result.
                answer.status = 500;
                return answer;
            }
            // Leaves the switch for the full answer below, the one with an email.
            case QrScenario::Success:
                break;
        }
        return jsonAnswer({{"errcode", 0},
                           {"errmsg", "ok"},
                           {"data",
                            {{"userid", "double-user"},
                             {"name", "Double User"},
                             {"email", "double.user@example.invalid"}}}});
    }
    // This path is not in endpoints(), yet it is served, because defaultAnswer hands on every
    // endpoint it has no branch for.
    if (endpoint == kSignedInPath) {
        return htmlAnswer("<!DOCTYPE html><html><body><p>Signed in.</p></body></html>");
    }
    // defaultAnswer turns this into a 404.
    return std::nullopt;
}

}  // namespace detail

// Wraps a whole PrintServerDouble with only the port set, so it stays on the default host and
// speaks HTTP. The sign-in page is registered here, before start() can let a request in; other
// paths still get the default answers.
DingTalkDouble::DingTalkDouble(int port)
    : server_([port] {
          PrintServerDouble::Options options;
          options.port = port;
          return options;
      }()) {
    server_.setHandler(kDingTalkSignInPath, [](const RecordedRequest& request) {
        // The callback address is the redirect_uri of the query.
        std::string redirect;
        const auto query = request.target.find('?');
        // A view into request.target, which outlives the loop, so nothing is copied until the
        // value is decoded.
        std::string_view rest = query == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(request.target).substr(query + 1);
        // Takes one "name=value" pair per turn; the last pair has no "&" and empties rest, which
        // ends the loop. If redirect_uri occurs twice, the later one wins.
        while (!rest.empty()) {
            const auto end = rest.find('&');
            const std::string_view pair = rest.substr(0, end);
            // 13 is the length of "redirect_uri=". Decoding comes after the split, so an encoded
            // "%26" in the address is not mistaken for a separator.
            if (pair.rfind("redirect_uri=", 0) == 0) redirect = percentDecoded(pair.substr(13));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        // Reached when the parameter is missing and also when its value is empty.
        if (redirect.empty()) return ScriptedAnswer(400, "no redirect_uri", "text/plain");
        return movingOnPage("DingTalk", "Signing in with DingTalk…",
                            redirect + "?code=" + PrintServerDouble::kSignInCode + "&state=STATE");
    });
}

// Replaces the settings as a whole under the mutex defaultAnswer copies them with, so a request
// sees either the old set or the new one, not a mixture. An endpoint with a scripted answer does
// not consult them.
void PrintServerDouble::setQrSignIn(QrSignInSettings settings) {
    std::lock_guard lock(mutex_);
    qr_ = std::move(settings);
}

}  // namespace bx::tools
