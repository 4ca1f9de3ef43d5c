/*
 * Runs blocking HTTP requests over libcurl and picks values out of JSON answers. The GET and POST
 * operations choose a proxy, a body and a header, then go through perform, which sets up a fresh
 * handle for each transfer. While it runs, libcurl calls write_data, which hands each piece to
 * receivedData on the same client; perform then copies that buffer to the caller's Response. The
 * buffer and the result fields belong to the client, so its requests must not overlap. The JSON
 * readers are static and use none of that state.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/utf8.h"
#include "settings/settings_lookup.h"

namespace bx::net {

// Clients running at once overwrite each other here; for a non-empty URL, the value
// GetPartResponseCode returns is the one that belongs to the request.
std::atomic<long> response_code{0};

namespace {

// Limits both the connecting and the whole transfer. The whole includes the connecting, so 8
// seconds spent connecting leave about 2 for the answer.
constexpr long kTimeLimitSeconds = 10;
constexpr const char* kJsonContentType = "Content-Type:application/json;charset=UTF-8";
// An entry without a value removes the header, so a form body follows the request head at once
// instead of waiting for a 100-continue.
constexpr const char* kNoExpect = "Expect:";

// With this and SlistDeleter, unique_ptr frees libcurl's objects on every way out of perform.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool startsWithPlainHttp(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i])
            return false;
    }
    return true;
}

// Expects a failed transfer's code. The log gets the number rather than libcurl's text; an
// unresolved host, code 6, adds a second line.
void logTransferFailure(int result) {
    std::string text = fmt::format("\n** TRANSFER INTERRUPTED - ERROR [{}]\n", result);
    if (result == CURLE_COULDNT_RESOLVE_HOST) {
        text += "\n** Host Not Found - Check URL or Network\n";
    }
    platform::log("ERROR: " + text);
}

// Sets error only when it returns nothing, which happens for a syntax error (empty text included)
// or for nesting beyond the limit.
std::optional<nlohmann::json> parseJson(std::string_view data, std::string& error) {
    using Json = nlohmann::json;
    // The parser itself does not recurse. Its callback hears of each container as it starts,
    // with the number of containers around it; one too deep is not built, and the text refused.
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&tooDeep](int depth, Json::parse_event_t event,
                                                          Json&) {
        const bool starts =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost container arrives with depth 0, so depth 31 is level 32 and still passes,
        // while depth 32 would be level 33 and is refused.
        if (starts && depth >= HttpClient::kMaxJsonDepth) tooDeep = true;
        // Once the flag is set, everything that follows is discarded too, so the rest of a refused
        // text builds nothing more.
        return !tooDeep;
    };
    try {
        auto document = Json::parse(data, limitDepth);
        // A refusal by the callback does not throw, so parse returns normally and only the flag
        // tells a refused text from a good one.
        if (!tooDeep) return document;
        error = fmt::format("JSON nested deeper than {} levels", HttpClient::kMaxJsonDepth);
    } catch (const Json::exception& e) {
        error = e.what();
    }
    return std::nullopt;
}

}  // namespace

// The bytes carry no terminating NUL, hence the view with an explicit length. An empty piece
// returns 0, which equals total, and so does not count as a failure.
std::size_t write_data(void* ptr, std::size_t size, std::size_t nmemb, void* userp) {
    const std::size_t total = size * nmemb;
    auto* client = static_cast<HttpClient*>(userp);
    return client->receivedData(std::string_view(static_cast<const char*>(ptr), total)) ? total : 0;
}

HttpClient::HttpClient(platform::Environment environment) : environment_(std::move(environment)) {}

HttpClient::HttpClient(platform::Environment environment, platform::StopToken stop)
    : environment_(std::move(environment)), stop_(std::move(stop)) {}

namespace {
// Ends the transfer once the client's stop is requested, so a window that closes does not wait
// out the time limit of a request it no longer needs.
int transferProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Called inside curl_easy_perform, on the thread that runs the transfer; a nonzero answer
    // makes libcurl abort it.
    return static_cast<const HttpClient*>(clientp)->stopRequested() ? 1 : 0;
}
}  // namespace

bool HttpClient::receivedData(std::string_view bytes) {
    // The buffer never exceeds the limit, so the subtraction cannot wrap, whereas adding the two
    // sizes might. With 1,048,000 bytes held, 576 more reach the limit of 1,048,576 and are kept;
    // 577 are refused.
    if (bytes.size() > kMaxBodyBytes - dataReceived_.size()) return false;
    dataReceived_.append(bytes);
    return true;
}

// Makes a new lookup for each request. Only the exact text "1" turns the proxy on; otherwise both
// strings stay empty and perform ignores them.
HttpClient::Proxy HttpClient::savedProxy() const {
    settings::SettingsLookup lookup(environment_, settings::LookupMode::InstalledFirst);
    Proxy proxy;
    proxy.use = lookup.getUseProxy() == "1";
    if (proxy.use) {
        proxy.ipAndPort = fmt::format("{}:{}", lookup.getProxyIPAddress(), lookup.getProxyPort());
        // libcurl splits this at the first colon, so a password may hold one: "ann" and "a:b" give
        // "ann:a:b", read back as user ann with password a:b.
        proxy.userNameAndPasswd = fmt::format("{}:{}", lookup.getUserName(), lookup.getPassword());
    }
    return proxy;
}

// Reads no saved settings: the caller passes both pairs already joined with a colon, and they are
// dropped unless isUseProxy is "1".
HttpClient::Proxy HttpClient::argumentProxy(const std::string& isUseProxy,
                                            const std::string& ipAndPort,
                                            const std::string& userNameAndPasswd) {
    Proxy proxy;
    proxy.use = isUseProxy == "1";
    if (proxy.use) {
        proxy.ipAndPort = ipAndPort;
        proxy.userNameAndPasswd = userNameAndPasswd;
    }
    return proxy;
}

// Does the work of every request operation. headerEntry matters to Post alone; the GET operations
// pass null. The early returns leave transferResult_, httpStatus_ and proxyStatus_ as the previous
// transfer set them.
int HttpClient::perform(Flavour flavour, const std::string& url, const Proxy& proxy,
                        const std::optional<std::string>& body, const char* headerEntry,
                        Response& response) {
    if (url.empty()) {
        platform::log("ERROR: Invalid _urlText passed.");
        if (flavour == Flavour::GetWithStatus) return static_cast<int>(response_code.load());
        return CURLE_URL_MALFORMAT;
    }
    response = std::string();

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        platform::log("failed to init curl_easy_init");
        return CURLE_FAILED_INIT;
    }
    CURL* curl = handle.get();
    // Without this, a second request on the same client would append to the first body and count
    // it against the size limit.
    dataReceived_.clear();

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // Addresses come from servers' answers: only the web, never file:, ftp: and the like.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Nothing here turns redirects on, so a 302 comes back as a finished transfer with that
    // status. This limit would matter if they were turned on.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl calls the progress function only with NOPROGRESS at 0; a client that can't be
    // stopped does without it.
    if (stop_.stopPossible()) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &transferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    // Only TLS reads the CA file, and with redirects off a plain-http address stays one: no
    // need to look for the file then.
    const auto caFile = startsWithPlainHttp(url)
                            ? std::nullopt
                            : environment_.bundle.pathForResource("cacert", "pem");
    const std::string caPath = caFile ? caFile->string() : std::string();
    auto applyProxy = [&] {
        if (proxy.use) {
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy.ipAndPort.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxy.userNameAndPasswd.c_str());
            // Ask first: the password goes out only once the proxy asks for it, in the
            // strongest form it offers, rather than as Basic to whatever answers at the address.
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        } else {
            // "No proxy" means none: without this, libcurl would take one from the
            // environment's http_proxy variables.
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        }
    };

    // libcurl copies neither the header list nor the post body, so both must last until
    // curl_easy_perform returns. That is why the list is owned here and not inside the Post
    // branch.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (flavour == Flavour::Post) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeLimitSeconds);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kTimeLimitSeconds);
        // Without the bundled file libcurl falls back on its default CA certificates; the
        // certificate and the host name are checked either way.
        if (caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caPath.c_str());
        applyProxy();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Without post fields the request goes out as a GET.
        if (body && !body->empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
        headers.reset(curl_slist_append(nullptr, headerEntry));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    } else {
        applyProxy();
        curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeLimitSeconds);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kTimeLimitSeconds);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caPath.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    }

    const int result = curl_easy_perform(curl);
    transferResult_ = result;
    // The status can be set although the transfer failed: a 200 answer whose body outgrows the
    // limit leaves 200 here and 23 in transferResult_.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus_);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &proxyStatus_);
    // After a failure response stays the empty string set above, even if part of the body arrived;
    // those bytes remain readable through dataReceived().
    if (result != CURLE_OK) {
        logTransferFailure(result);
    } else {
        if (platform::isValidUtf8(dataReceived_)) {
            response = dataReceived_;
        } else {
            // The return value does not show this case: the transfer still counts as done, and
            // only the empty optional tells the caller that the body was unusable.
            response.reset();
        }
        platform::log("theResult: OK");
    }

    // Returns the HTTP status in place of libcurl's code. A host that can't be resolved stores 0,
    // replacing the status of an earlier request.
    if (flavour == Flavour::GetWithStatus) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response_code.store(status);
        return static_cast<int>(status);
    }
    return result;
}

int HttpClient::GetPart(const std::string& url, Response& response) {
    return perform(Flavour::Get, url, savedProxy(), std::nullopt, nullptr, response);
}

int HttpClient::GetPartUseUISettings(const std::string& url, const std::string& IsUseProxy,
                                     const std::string& ProxyIPAndPort,
                                     const std::string& UserNameAndPasswd, Response& response) {
    return perform(Flavour::Get, url, argumentProxy(IsUseProxy, ProxyIPAndPort, UserNameAndPasswd),
                   std::nullopt, nullptr, response);
}

int HttpClient::GetPartResponseCode(const std::string& url, Response& response) {
    return perform(Flavour::GetWithStatus, url, savedProxy(), std::nullopt, nullptr, response);
}

int HttpClient::PostPart(const std::string& url, const std::string& PostData, Response& response,
                         bool isJson) {
    // isJson picks the header only; PostData goes out as given, unchecked. Without the JSON header
    // libcurl labels the body as a URL-encoded form.
    return perform(Flavour::Post, url, savedProxy(), PostData,
                   isJson ? kJsonContentType : kNoExpect, response);
}

int HttpClient::PostPartWithUISetting(const std::string& url, const std::string& IsUseProxy,
                                      const std::string& ProxyIPAndPort,
                                      const std::string& UserNameAndPasswd,
                                      const std::string& PostData, Response& response,
                                      bool isJson) {
    return perform(Flavour::Post, url, argumentProxy(IsUseProxy, ProxyIPAndPort, UserNameAndPasswd),
                   PostData, isJson ? kJsonContentType : kNoExpect, response);
}

namespace {
// Pretty-printed; a string that is not valid UTF-8 is mended rather than failing the request.
std::string jsonBody(const nlohmann::json& value) {
    // Non-ASCII text stays as UTF-8, and invalid bytes become U+FFFD; the library's default
    // handler would throw. Even a JSON null prints as "null", so the body is never empty and the
    // request stays a POST.
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

int HttpClient::PostJSONPart(const std::string& url, const nlohmann::json& PostJSON,
                             Response& response) {
    // The temporary body lives until perform returns, as libcurl needs.
    return perform(Flavour::Post, url, savedProxy(), jsonBody(PostJSON), kJsonContentType,
                   response);
}

int HttpClient::PostJSONPartUseUISettings(const std::string& url, const std::string& IsUseProxy,
                                          const std::string& ProxyIPAndPort,
                                          const std::string& UserNameAndPasswd,
                                          const nlohmann::json& PostJSON, Response& response) {
    return perform(Flavour::Post, url, argumentProxy(IsUseProxy, ProxyIPAndPort, UserNameAndPasswd),
                   jsonBody(PostJSON), kJsonContentType, response);
}

std::optional<nlohmann::json> HttpClient::GetValueFromJSONData(std::string_view data,
                                                               const std::string& sKey) {
    std::string error;
    auto document = parseJson(data, error);
    if (!document) {
        platform::log("dic->" + error);
        return std::nullopt;
    }
    if (!document->is_object()) return std::nullopt;
    auto found = document->find(sKey);
    if (found == document->end()) return std::nullopt;
    // A copy, since the parsed document ends with this function.
    return *found;
}

std::optional<nlohmann::json> HttpClient::GetValueFromJSONData2(std::string_view data,
                                                                const std::string& sKey1,
                                                                const std::string& sKey2) {
    std::string error;
    auto document = parseJson(data, error);
    if (!document) {
        platform::log("dic1->" + error);
        platform::log("dic2->" + error);
        return std::nullopt;
    }
    if (!document->is_object()) return std::nullopt;
    auto outer = document->find(sKey1);
    // For "data" and "ip", {"data":{"ip":"x"}} gives "x", while {"data":["x"]} gives nothing and,
    // unlike a parse error, logs nothing.
    if (outer == document->end() || !outer->is_object()) return std::nullopt;
    auto inner = outer->find(sKey2);
    if (inner == outer->end()) return std::nullopt;
    return *inner;
}

}  // namespace bx::net
