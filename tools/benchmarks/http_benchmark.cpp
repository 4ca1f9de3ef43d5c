// One web-API request on loopback through HttpClient, against libcurl used bare with the options
// HttpClient sets; both talk to the same print-server double. Run the two interleaved and
// repeated (docs/performance.md) and compare their medians.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/web_api.h"
#include "platform/log.h"
#include "print_server_double.h"
#include "support/test_certificates.h"
#include "support/test_environment.h"

namespace bx {
namespace {

// getServerIP's request: a JSON body posted to the address with its second "?".
const nlohmann::json kBody = {{"AccessKey", "Bx0000000000000000000000000000Ky"},
                              {"IP", "192.0.2.10"}};

// The double and a bundle holding the CA file HttpClient names (the system's store for plain
// HTTP, the test authority for HTTPS), shared by the benchmarks.
struct Loopback {
    explicit Loopback(bool https) {
        env.copyResource("InitConfig.plist");
        test::writeFile(env.resourcesPath() / "BuildConfig.plist",
                        platform::toXmlPropertyList(
                            {{"ServerAccessKey", "Bx0000000000000000000000000000Ky"},
                             {"SignInAccessKey", "0000000000000000000000000000000000000000"},
                             {"DingTalkHost", "oapi.dingtalk.invalid"}}));
        tools::PrintServerDouble::Options options;
        std::string caFile = "/etc/ssl/certs/ca-certificates.crt";
        if (https) {
            std::string error;
            auto certificates = test::makeTestCertificates(env.root() / "certificates", error);
            if (!certificates) {
                std::fprintf(stderr, "no test certificates: %s\n", error.c_str());
                std::abort();
            }
            options.certFile = certificates->serverCertificate.string();
            options.keyFile = certificates->serverKey.string();
            caFile = certificates->caCertificate.string();
        }
        test::writeFile(env.resourcesPath() / "cacert.pem", test::readFile(caFile));
        server = std::make_unique<tools::PrintServerDouble>(options);
        if (!server->start()) std::abort();
        url = server->url() +
              "/api/getServerIP?AccessKey=Bx0000000000000000000000000000Ky?IP=" + "192.0.2.10";
    }
    // The double records every request: forget them now and then so the record does not grow.
    void forgetRequests(std::size_t iteration) {
        if (iteration % 1024 == 0) server->clearRequests();
    }

    test::TestEnvironment env;
    std::unique_ptr<tools::PrintServerDouble> server;
    std::string url;
};

Loopback& loopback(bool https = false) {
    static Loopback plain(false);
    if (!https) return plain;
    static Loopback secure(true);
    return secure;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* received) {
    static_cast<std::string*>(received)->append(data, size * count);
    return size * count;
}

// What HttpClient does for PostJSONPartUseUISettings without a proxy, written out.
bool bareCurlRequest(const Loopback& net, const std::string& caFile) {
    const std::string body = kBody.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string received;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_URL, net.url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type:application/json;charset=UTF-8");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    benchmark::DoNotOptimize(received);
    return result == CURLE_OK && !received.empty();
}

bool httpClientRequest(const Loopback& net) {
    net::HttpClient client(net.env.environment());
    net::Response response;
    const int result = client.PostJSONPartUseUISettings(net.url, "0", "", "", kBody, response);
    benchmark::DoNotOptimize(response);
    return result == 0 && response && !response->empty();
}

std::string caFileOf(const Loopback& net) {
    return (net.env.resourcesPath() / "cacert.pem").string();
}

void BM_BareCurlPostJson(benchmark::State& state) {
    auto& net = loopback();
    const std::string caFile = caFileOf(net);
    std::size_t iteration = 0;
    for (auto _ : state) {
        if (!bareCurlRequest(net, caFile)) state.SkipWithError("request failed");
        net.forgetRequests(++iteration);
    }
}
BENCHMARK(BM_BareCurlPostJson)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HttpClientPostJson(benchmark::State& state) {
    auto& net = loopback();
    std::size_t iteration = 0;
    for (auto _ : state) {
        if (!httpClientRequest(net)) state.SkipWithError("request failed");
        net.forgetRequests(++iteration);
    }
}
BENCHMARK(BM_HttpClientPostJson)->UseRealTime()->Unit(benchmark::kMicrosecond);

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The ratio of the goal: each iteration makes one request each way, taking turns at going
// first, so a load that comes and goes on the machine falls on both alike. Counters: the median
// time of each way and the ratio of those medians. Arguments: HTTPS, and whether the client's
// log lines go to a capture instead of syslog and stderr.
void BM_HttpClientOverBareCurl(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const bool https = state.range(0) == 1;
    std::optional<platform::LogCapture> capture;
    if (state.range(1) == 1) capture.emplace();
    auto& net = loopback(https);
    const std::string caFile = caFileOf(net);
    std::vector<double> bare, client;
    std::size_t iteration = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool clientNow = (turn + iteration) % 2 == 0;
            const auto started = Clock::now();
            const bool ok = clientNow ? httpClientRequest(net) : bareCurlRequest(net, caFile);
            const std::chrono::duration<double, std::micro> took = Clock::now() - started;
            if (!ok) state.SkipWithError("request failed");
            (clientNow ? client : bare).push_back(took.count());
        }
        net.forgetRequests(++iteration);
        if (capture) capture->clear();
    }
    const double bareMedian = median(bare);
    const double clientMedian = median(client);
    state.counters["bare_us"] = bareMedian;
    state.counters["client_us"] = clientMedian;
    state.counters["ratio"] = bareMedian > 0 ? clientMedian / bareMedian : 0;
    state.SetLabel(std::string(https ? "https" : "http") +
                   (capture ? ", log captured" : ", log to syslog and stderr"));
}
BENCHMARK(BM_HttpClientOverBareCurl)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The whole web-API call the setup window's check makes first: the build configuration read,
// the request, and the answer's keys read and judged.
void BM_WebApiGetServerIP(benchmark::State& state) {
    auto& net = loopback();
    const std::string port = std::to_string(net.server->port());
    std::size_t iteration = 0;
    for (auto _ : state) {
        auto answer = net::getServerIP(net.env.environment(), "http", "127.0.0.1", port,
                                       "192.0.2.10", {"0", "", ""});
        if (!answer.success) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(answer);
        net.forgetRequests(++iteration);
    }
}
BENCHMARK(BM_WebApiGetServerIP)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bx
