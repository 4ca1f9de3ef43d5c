// The double's routes: the print server's web API endpoints, their default answers, the answers
// a test scripts in their place, and the record of every request.

#include <mutex>

#include "answers.h"
#include "print_server_double.h"

namespace bx::tools {

using detail::htmlAnswer;
using detail::jsonAnswer;

// Built once on first use, so the reference stays valid. The list does not drive the routing: a
// new endpoint also needs its branch in defaultAnswer.
const std::vector<std::string>& PrintServerDouble::endpoints() {
    static const std::vector<std::string> names = {"api/getServerIP",     "vorundUserLogin",
                                                   "GetCorpInfoByDriver", "Login",
                                                   "QRCodeLogin",         "getUidByCode"};
    return names;
}

// Shares handlers_ with setHandler, so the later call of either wins. The handler returns a copy
// each time, leaving the stored answer intact for the next request.
void PrintServerDouble::setAnswer(const std::string& endpoint, ScriptedAnswer answer) {
    setHandler(endpoint, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

// The name is not checked against endpoints(); DingTalkDouble relies on that for its own page. An
// empty handler brings the default answer back.
void PrintServerDouble::setHandler(const std::string& endpoint, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[endpoint] = std::move(handler);
}

// The QR sign-in settings and the recorded requests are kept.
void PrintServerDouble::resetAnswers() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
}

ScriptedAnswer PrintServerDouble::answerFor(const RecordedRequest& request) {
    // The handler is copied under the lock but called without it, so it may itself call setAnswer
    // or requests(); the mutex is not recursive, and holding it would deadlock.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto found = handlers_.find(request.endpoint);
        if (found != handlers_.end()) handler = found->second;
    }
    return handler ? handler(request) : defaultAnswer(request.endpoint);
}

ScriptedAnswer PrintServerDouble::defaultAnswer(const std::string& endpoint) const {
    if (endpoint == "api/getServerIP") {
        // Port goes out as a JSON string, "8580" rather than 8580.
        return jsonAnswer(
            {{"code", 200},
             {"msg", "success"},
             {"data", {{"ServerIP", options_.host}, {"Port", std::to_string(port_)}}}});
    }
    if (endpoint == "vorundUserLogin") return jsonAnswer({{"code", 200}, {"msg", "success"}});
    if (endpoint == "GetCorpInfoByDriver") {
        return jsonAnswer({{"app_id", "double-app"},
                           {"app_secret", "double-app-secret"},
                           {"token", "double-token"},
                           {"corp_id", "double-corp"},
                           {"corp_secret", "double-corp-secret"}});
    }
    if (endpoint == "Login") {
        return htmlAnswer(
            "<!DOCTYPE html><html><head><title>Login</title></head>"
            "<body><h1>Local server</h1></body></html>");
    }
    // Locks the mutex, so callers must not hold it; answerFor has released it by then.
    QrSignInSettings qr;
    {
        std::lock_guard lock(mutex_);
        qr = qr_;
    }
    if (auto answer = detail::qrSignInAnswer(endpoint, qr, url())) return *answer;
    ScriptedAnswer notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain";
    notFound.body = "not found";
    return notFound;
}

// Returns a copy, which the caller can walk while the server goes on recording.
std::vector<RecordedRequest> PrintServerDouble::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Matches the endpoint exactly and keeps the recorded order.
std::vector<RecordedRequest> PrintServerDouble::requestsTo(const std::string& endpoint) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    for (const auto& request : requests_) {
        if (request.endpoint == endpoint) matching.push_back(request);
    }
    return matching;
}

void PrintServerDouble::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace bx::tools
