/*
 * Builds the address of one endpoint, sends a single request through an HttpClient made for that
 * call and turns the reply into a plain answer struct. Judgement goes in stages: first whether the
 * transfer finished with a body, then the status or the JSON keys where the endpoint's answer is
 * judged by them. A failed stage leaves the fields that depend on it at their defaults, so callers
 * should test the flags before the texts. The calls share no state here, and the ones that send an
 * access key read it anew through readBuildConfig.
 */
#include "net/web_api.h"

#include <cmath>

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "net/build_config.h"
#include "net/http_client.h"

namespace bx::net {

namespace {

using Json = nlohmann::json;

// The HTTP status is not consulted, so true means only that a reply arrived whole, not that the
// server agreed to anything.
bool answered(int result, const Response& response) {
    return result == 0 && response.has_value();
}

// The number 200, not the string "200".
bool isCode200(const std::optional<Json>& code) {
    // A float 200.0 passes too, because nlohmann::json compares integers and floats by value.
    return code && code->is_number() && *code == 200;
}

// A number whose integer value is 0. Integers are compared exactly, so a large code cannot wrap
// round to 0; a fraction counts by its integer part.
bool isIntegerZero(const Json& value) {
    // is_number_integer() is also true for unsigned values, so the unsigned case must come first
    // to be read in its own type.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() == 0;
    if (value.is_number_integer()) return value.get<std::int64_t>() == 0;
    // 0.9 and -0.5 both count as zero, since trunc gives 0.0 and -0.0, which compare equal; 1.5
    // does not.
    if (value.is_number_float()) return std::trunc(value.get<double>()) == 0.0;
    return false;
}

// Up to `digits` decimal digits without a sign, a space or a leading zero ("0" itself aside).
std::optional<unsigned> decimal(std::string_view text, std::size_t digits) {
    // The length cap also keeps the sum below from overflowing: the callers pass 3 and 5, so the
    // value never exceeds 99999.
    if (text.empty() || text.size() > digits || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

}  // namespace

// Eats the text from the front, one octet a turn. The first three turns need a dot, so "1.2.3"
// fails on the third; the fourth takes all that is left, so "1.2.3.4.5" fails on the dot inside
// "4.5".
bool isDottedIPv4(std::string_view text) {
    for (int octet = 0; octet < 4; ++octet) {
        const auto end = octet < 3 ? text.find('.') : text.size();
        if (end == std::string_view::npos) return false;
        const auto value = decimal(text.substr(0, end), 3);
        if (!value || *value > 255) return false;
        // The dot goes together with its octet. The last octet has none, and removing end + 1
        // there would run past the end of the view.
        text.remove_prefix(octet < 3 ? end + 1 : end);
    }
    return text.empty();
}

bool isPortNumber(std::string_view text) {
    const auto value = decimal(text, 5);
    // Five digits can still be too large: "65536" gets through decimal() and is stopped by the
    // range.
    return value && *value >= 1 && *value <= 65535;
}

std::string percentEncoded(std::string_view text) {
    // curl_easy_escape takes a length of 0 as a request to measure the text with strlen(), and the
    // data of an empty view may be null or unterminated.
    if (text.empty()) return {};
    // libcurl escapes every byte but the unreserved ones; it needs no handle for it.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    // The text is copied out before `escaped` goes out of scope and curl_free releases libcurl's
    // buffer.
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string valueText(const std::optional<Json>& value) {
    if (!value) return "(null)";
    if (value->is_null()) return "<null>";
    // Strings are handled ahead of dump(), which would put quotes around them.
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    // The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler
    // would throw, and a log text must not end the request's handling.
    return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

ServerIPAnswer getServerIP(const platform::Environment& env, const std::string& scheme,
                           const std::string& serverName, const std::string& port,
                           const std::string& localIP, const ProxyValues& proxy,
                           platform::StopToken stop) {
    const auto accessKey = readBuildConfig(env.bundle).serverAccessKey;
    // The two parameters are joined by a second "?": that is what the print server reads.
    const auto query = fmt::format("AccessKey={}?IP={}", accessKey, localIP);
    const auto url = fmt::format("{}://{}:{}/api/getServerIP?{}", scheme, serverName, port, query);
    const Json body = {{"AccessKey", accessKey}, {"IP", localIP}};

    HttpClient client(env, std::move(stop));
    Response response;
    ServerIPAnswer answer;
    answer.result = client.PostJSONPartUseUISettings(url, proxy.useProxy, proxy.proxyIPAndPort,
                                                     proxy.userNameAndPasswd, body, response);
    // Both statuses are copied before the early return, so a request that failed still reports how
    // far it got.
    answer.status = client.httpStatus();
    answer.proxyStatus = client.proxyStatus();
    answer.answered = answered(answer.result, response);
    if (!answer.answered) return answer;

    const auto code = HttpClient::GetValueFromJSONData(*response, "code");
    const auto msg = HttpClient::GetValueFromJSONData(*response, "msg");
    const auto serverIP = HttpClient::GetValueFromJSONData2(*response, "data", "ServerIP");
    const auto serverPort = HttpClient::GetValueFromJSONData2(*response, "data", "Port");
    answer.code = valueText(code);
    answer.msg = valueText(msg);
    answer.success = isCode200(code);
    // A reply with another code leaves both optionals empty, even if it carries a `data` object.
    if (answer.success) {
        if (serverIP) answer.serverIP = valueText(serverIP);
        // A port sent as 8080 or as "8080" ends up as the same text. Neither value is checked
        // here; isDottedIPv4 and isPortNumber are separate calls.
        if (serverPort) answer.port = valueText(serverPort);
    }
    return answer;
}

LoginAnswer vorundUserLogin(const platform::Environment& env, const std::string& scheme,
                            const std::string& distributedHost, const std::string& port,
                            const std::string& printUserID, const ProxyValues& proxy,
                            platform::StopToken stop) {
    const auto accessKey = readBuildConfig(env.bundle).serverAccessKey;
    // DomAliasOrName is always sent empty; the body repeats the query.
    const auto query =
        fmt::format("accesskey={}&DomAliasOrName={}&UserPincode={}", accessKey, "", printUserID);
    const auto url =
        fmt::format("{}://{}:{}/vorundUserLogin?{}", scheme, distributedHost, port, query);

    HttpClient client(env, std::move(stop));
    Response response;
    LoginAnswer answer;
    // `query` is the form body as well as the tail of the address, so a change to its format
    // alters both.
    answer.result = client.PostPartWithUISetting(url, proxy.useProxy, proxy.proxyIPAndPort,
                                                 proxy.userNameAndPasswd, query, response, false);
    answer.status = client.httpStatus();
    answer.proxyStatus = client.proxyStatus();
    answer.answered = answered(answer.result, response);
    if (!answer.answered) return answer;

    const auto code = HttpClient::GetValueFromJSONData(*response, "code");
    const auto msg = HttpClient::GetValueFromJSONData(*response, "msg");
    answer.code = valueText(code);
    answer.msg = valueText(msg);
    // Success rests on the JSON code alone; the HTTP status is reported but does not take part.
    answer.success = isCode200(code);
    return answer;
}

CorpInfoAnswer GetCorpInfoByDriver(const platform::Environment& env, const Octets& serverIP,
                                   const std::string& port, const std::string& corpName,
                                   const ProxyValues& proxy) {
    // The port is always appended, so an empty one would leave a trailing colon; Login drops the
    // colon in that case.
    const auto host = fmt::format("{}:{}", settings::octetAddress(serverIP), port);
    // Always http: the print server answers this one without TLS. The name is percent-encoded
    // in the query and in the form body alike: raw, "R&D" would end the field at "&", "A+B"
    // would arrive as "A B" and "100%" as a broken escape.
    const auto name = percentEncoded(corpName);
    const auto url = fmt::format("{}://{}/GetCorpInfoByDriver?corp_name={}", "http", host, name);
    const auto body = fmt::format("corp_name={}", name);

    HttpClient client(env);
    Response response;
    CorpInfoAnswer answer;
    answer.result = client.PostPartWithUISetting(url, proxy.useProxy, proxy.proxyIPAndPort,
                                                 proxy.userNameAndPasswd, body, response, false);
    answer.answered = answered(answer.result, response);
    if (!answer.answered) return answer;

    // Starts as true and can only be taken back: one missing key is enough, and no later key
    // restores it.
    answer.success = true;
    for (const char* key : {"app_id", "app_secret", "token", "corp_id", "corp_secret"}) {
        // A JSON null counts as present; the values themselves are not kept.
        if (!HttpClient::GetValueFromJSONData(*response, key)) answer.success = false;
    }
    return answer;
}

LocalLoginAnswer Login(const platform::Environment& env, const std::string& scheme,
                       const Octets& localServerIP, const std::string& port) {
    auto host = settings::octetAddress(localServerIP);
    if (!port.empty()) host = fmt::format("{}:{}", host, port);
    const auto url = fmt::format("{}://{}/Login", scheme, host);

    HttpClient client(env);
    Response response;
    LocalLoginAnswer answer;
    // This client call returns the HTTP status rather than a transfer result, which is why
    // answered() is not used and transferResult() is asked separately.
    answer.status = client.GetPartResponseCode(url, response);
    // A status line followed by a cut-off transfer is no answer, even when it said 200.
    answer.answered = client.transferResult() == 0 && response.has_value();
    // `status` may hold 200 while `answered` is false, so callers should go by `success`.
    answer.success = answer.answered && answer.status == 200;
    return answer;
}

QRCodePageAnswer QRCodeLogin(const platform::Environment& env, const std::string& scheme,
                             const std::string& serverIPAddress, const std::string& corpName,
                             const ProxyValues& proxy) {
    QRCodePageAnswer answer;
    // The address is stored before the request runs, so it is filled in after a failure too. A
    // company name "A B" appears in it as "A%20B".
    answer.url = fmt::format("{}://{}/QRCodeLogin?cname={}", scheme, serverIPAddress,
                             percentEncoded(corpName));

    HttpClient client(env);
    Response response;
    answer.result = client.GetPartUseUISettings(answer.url, proxy.useProxy, proxy.proxyIPAndPort,
                                                proxy.userNameAndPasswd, response);
    answer.answered = answered(answer.result, response);
    answer.success = answer.answered;
    return answer;
}

UidAnswer getUidByCode(const platform::Environment& env, const std::string& scheme,
                       const std::string& serverIPAddress, const std::string& corpName,
                       const std::string& dcode, const ProxyValues& proxy,
                       platform::StopToken stop) {
    const auto url = fmt::format("{}://{}/getUidByCode", scheme, serverIPAddress);
    // The company name goes in unencoded because it travels as a JSON string and not in the
    // address.
    const Json body = {{"accesskey", readBuildConfig(env.bundle).signInAccessKey},
                       {"cname", corpName},
                       {"dcode", dcode}};

    HttpClient client(env, std::move(stop));
    Response response;
    UidAnswer answer;
    answer.result = client.PostJSONPartUseUISettings(url, proxy.useProxy, proxy.proxyIPAndPort,
                                                     proxy.userNameAndPasswd, body, response);
    answer.answered = answered(answer.result, response);
    if (!answer.answered) return answer;

    // An answer that is not JSON has no errcode, so it is a successful exchange with an
    // incomplete answer. An errcode that is not a number (a string, null) fails the exchange.
    const auto errcode = HttpClient::GetValueFromJSONData(*response, "errcode");
    answer.errcode = valueText(errcode);
    // The absent case is tested first, which keeps the dereference valid. 0 and 0.0 succeed; 7 and
    // the string "0" do not.
    answer.success = !errcode || isIntegerZero(*errcode);
    if (!answer.success) return answer;

    const auto userid = HttpClient::GetValueFromJSONData2(*response, "data", "userid");
    const auto name = HttpClient::GetValueFromJSONData2(*response, "data", "name");
    const auto email = HttpClient::GetValueFromJSONData2(*response, "data", "email");
    // The identity is all or nothing: with the email missing, userid and name stay empty too, and
    // `success` remains true beside a false `complete`.
    answer.complete = userid && name && email;
    if (answer.complete) {
        answer.userid = valueText(userid);
        answer.name = valueText(name);
        answer.email = valueText(email);
    }
    return answer;
}

}  // namespace bx::net
