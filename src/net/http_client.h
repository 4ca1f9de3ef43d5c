#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/stop_flag.h"

namespace bx::net {

// The answer buffer of a request: nothing, or the body of the answer.
using Response = std::optional<std::string>;

// The HTTP status of the last transfer run by GetPartResponseCode, in any client. Starts at 0
// and is never reset. Atomic because clients may run on more than one thread.
extern std::atomic<long> response_code;

// Synchronous HTTP(S) over libcurl. A client serves one request at a time; callers make a new
// client for every request. libcurl's global set-up must have run before the first request.
//
// Results of the request operations: 0 when the transfer ran to its end, whatever the HTTP
// status; libcurl's code when it failed; 3 for an empty URL; 2 when no handle could be made.
// `Response` is left untouched for an empty URL, empty after a failed transfer, and otherwise
// holds the body when it is valid UTF-8 and nothing when it is not.
//
// Answers are outside input, and plain HTTP lets anyone on the path write them: a body larger
// than kMaxBodyBytes fails the transfer (23, libcurl's write error) instead of filling memory,
// and the JSON readers refuse a text nested deeper than kMaxJsonDepth, since copying and
// printing a value recurse once per level.
class HttpClient {
  public:
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxJsonDepth = 32;  // the top-level object or array is level 1

    // The environment gives the bundle (for cacert.pem) and the home directory (for the saved
    // proxy settings the plain operations use).
    explicit HttpClient(platform::Environment environment);
    // A client whose transfer ends as soon as a stop is requested (libcurl's progress callback
    // looks at the token; it runs at least once a second), failing with 42 (aborted).
    HttpClient(platform::Environment environment, platform::StopToken stop);

    int GetPart(const std::string& url, Response& response);
    int GetPartUseUISettings(const std::string& url, const std::string& IsUseProxy,
                             const std::string& ProxyIPAndPort,
                             const std::string& UserNameAndPasswd, Response& response);
    // Answers the HTTP status (0 when no answer came), or response_code unchanged for an empty
    // URL.
    int GetPartResponseCode(const std::string& url, Response& response);

    int PostPart(const std::string& url, const std::string& PostData, Response& response,
                 bool isJson);
    int PostPartWithUISetting(const std::string& url, const std::string& IsUseProxy,
                              const std::string& ProxyIPAndPort,
                              const std::string& UserNameAndPasswd, const std::string& PostData,
                              Response& response, bool isJson);
    int PostJSONPart(const std::string& url, const nlohmann::json& PostJSON, Response& response);
    int PostJSONPartUseUISettings(const std::string& url, const std::string& IsUseProxy,
                                  const std::string& ProxyIPAndPort,
                                  const std::string& UserNameAndPasswd,
                                  const nlohmann::json& PostJSON, Response& response);

    // The value under sKey in the top-level object of a JSON text; nothing when the text does
    // not parse or is nested too deeply (both logged), the top level is not an object or the
    // key is absent. A JSON null is a value.
    static std::optional<nlohmann::json> GetValueFromJSONData(std::string_view data,
                                                              const std::string& sKey);
    // The same one level deeper: the value under sKey2 in the object under sKey1.
    static std::optional<nlohmann::json> GetValueFromJSONData2(std::string_view data,
                                                               const std::string& sKey1,
                                                               const std::string& sKey2);

    // Called by write_data with each piece of the body. False, keeping nothing of the piece,
    // when the body would grow beyond kMaxBodyBytes.
    bool receivedData(std::string_view bytes);
    const std::string& dataReceived() const { return dataReceived_; }
    // True once the transfer in progress is to end (its stop was requested).
    bool stopRequested() const { return stop_.stopRequested(); }

    // libcurl's code of the last transfer this client ran; nothing when none ran. Lets a caller
    // of GetPartResponseCode tell a status that came with a cut-off answer from a complete one.
    std::optional<int> transferResult() const { return transferResult_; }
    // The HTTP status of the last transfer's answer (0 when none came), and the status a proxy
    // answered a tunnel request with (0 when there was none): where a failure happened.
    long httpStatus() const { return httpStatus_; }
    long proxyStatus() const { return proxyStatus_; }

  private:
    struct Proxy {
        bool use = false;
        std::string ipAndPort;
        std::string userNameAndPasswd;
    };
    enum class Flavour { Get, GetWithStatus, Post };

    Proxy savedProxy() const;
    static Proxy argumentProxy(const std::string& isUseProxy, const std::string& ipAndPort,
                               const std::string& userNameAndPasswd);
    int perform(Flavour flavour, const std::string& url, const Proxy& proxy,
                const std::optional<std::string>& body, const char* headerEntry,
                Response& response);

    platform::Environment environment_;
    platform::StopToken stop_;
    std::string dataReceived_;
    std::optional<int> transferResult_;
    long httpStatus_ = 0;
    long proxyStatus_ = 0;
};

// libcurl's write callback; userp is the HttpClient. Takes every byte it is given, unless the
// body grows beyond the limit: then it takes none, which ends the transfer with 23.
std::size_t write_data(void* ptr, std::size_t size, std::size_t nmemb, void* userp);

}  // namespace bx::net
