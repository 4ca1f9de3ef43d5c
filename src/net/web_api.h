#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/stop_flag.h"
#include "settings/octet_address.h"

// The print server's web API and the local server's login page: each call fills its endpoint's
// address pattern, runs one request through a new HttpClient on the calling thread, reads the
// answer's keys and judges it. Values go into addresses unchanged (nothing is trimmed or
// validated), except octets, written in decimal without leading zeros, and the company name
// where it stands in a query or a form body (GetCorpInfoByDriver, QRCodeLogin), which is
// percent-encoded.
// Nothing is shown to the user and nothing is retried; the caller decides.
namespace bx::net {

// The proxy as a window's form gives it: the use flag ("1" means on, anything else off),
// "host:port" and "user:password".
struct ProxyValues {
    std::string useProxy;
    std::string proxyIPAndPort;
    std::string userNameAndPasswd;
};

// Four address fields, joined by settings::octetAddress.
using Octets = settings::Octets;

// The text of an answer's value for the log: a string as itself, a number in decimal form, an
// absent key as "(null)", a JSON null as "<null>", a boolean as "1" or "0", anything else as its
// JSON text.
std::string valueText(const std::optional<nlohmann::json>& value);

// api/getServerIP: which server address and port serve this computer.
struct ServerIPAnswer {
    bool answered = false;                      // transfer ran to its end and a body came back
    bool success = false;                       // answered, and `code` is the number 200
    std::string code, msg;                      // texts for the log
    std::optional<std::string> serverIP, port;  // on success, texts of data->ServerIP, data->Port
                                                // when present
    int result = 0;                             // of the HTTP client
    long status = 0;                            // the HTTP status, 0 when no answer came
    long proxyStatus = 0;  // a proxy's answer to a tunnel request, 0 when there was none
};
// A stop requested through `stop` ends the request at once (result 42).
ServerIPAnswer getServerIP(const platform::Environment& env, const std::string& scheme,
                           const std::string& serverName, const std::string& port,
                           const std::string& localIP, const ProxyValues& proxy,
                           platform::StopToken stop = {});

// vorundUserLogin: the print user logs in at the distributed server address on the typed port.
struct LoginAnswer {
    bool answered = false;
    bool success = false;  // answered, and `code` is the number 200
    std::string code, msg;
    int result = 0;
    long status = 0;       // the HTTP status, 0 when no answer came
    long proxyStatus = 0;  // a proxy's answer to a tunnel request, 0 when there was none
};
LoginAnswer vorundUserLogin(const platform::Environment& env, const std::string& scheme,
                            const std::string& distributedHost, const std::string& port,
                            const std::string& printUserID, const ProxyValues& proxy,
                            platform::StopToken stop = {});

// Four dotted decimal octets (0 to 255, no sign, blank or leading zero), and nothing else: an
// address a server hands out becomes the host of the next request.
bool isDottedIPv4(std::string_view text);
// A decimal port number from 1 to 65535, without a sign, blank or leading zero.
bool isPortNumber(std::string_view text);

// Every byte but the unreserved ASCII letters, digits and "-._~" as %XX (UTF-8 bytes each).
std::string percentEncoded(std::string_view text);

// GetCorpInfoByDriver: always over http, whatever the caller's HTTPS setting. The company name
// goes in the query and in the application/x-www-form-urlencoded body, encoded in both.
struct CorpInfoAnswer {
    bool answered = false;
    bool success = false;  // answered, and app_id, app_secret, token, corp_id, corp_secret present
    int result = 0;
};
CorpInfoAnswer GetCorpInfoByDriver(const platform::Environment& env, const Octets& serverIP,
                                   const std::string& port, const std::string& corpName,
                                   const ProxyValues& proxy);

// Login of the local server; the proxy comes from the saved settings. An empty port leaves the
// address without one.
struct LocalLoginAnswer {
    bool answered = false;  // transfer ran to its end and a body came back
    bool success = false;   // answered with status 200
    int status = 0;         // HTTP status, 0 when no answer came
};
LocalLoginAnswer Login(const platform::Environment& env, const std::string& scheme,
                       const Octets& localServerIP, const std::string& port);

// QRCodeLogin: the QR sign-in page. `serverIPAddress` is the host part, with or without a port;
// the company name is percent-encoded in the query, so that a blank or a Chinese name makes a
// valid address, which the web view then reports as it was requested.
struct QRCodePageAnswer {
    bool answered = false;
    bool success = false;  // the same as answered: the page is not read
    int result = 0;
    std::string url;  // the address requested, which the web view loads after a success
};
QRCodePageAnswer QRCodeLogin(const platform::Environment& env, const std::string& scheme,
                             const std::string& serverIPAddress, const std::string& corpName,
                             const ProxyValues& proxy);

// getUidByCode: the DingTalk sign-in code exchanged for the user's DingTalk identity.
struct UidAnswer {
    bool answered = false;
    bool success = false;   // the exchange: answered, and `errcode` absent or the number 0
    bool complete = false;  // success, and data->userid, data->name, data->email all present
    int result = 0;
    std::string errcode;              // text for the log
    std::string userid, name, email;  // texts, when complete
};
// A stop requested through `stop` ends the request at once (result 42).
UidAnswer getUidByCode(const platform::Environment& env, const std::string& scheme,
                       const std::string& serverIPAddress, const std::string& corpName,
                       const std::string& dcode, const ProxyValues& proxy,
                       platform::StopToken stop = {});

}  // namespace bx::net
