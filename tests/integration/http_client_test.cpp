/*
 * Runs HttpClient against a scripted server on the loopback interface and checks the return value,
 * the Response, the log lines and the request as the server received it. A table of callables lets
 * one loop put the operations through the same failure, with GetPartResponseCode set apart because
 * it answers an HTTP status where the others answer a libcurl result. Logs and recorded requests
 * pile up in the fixture, so tests clear them before a run they mean to count. The last status
 * lives in response_code, outside the clients, and outlasts the client that set it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "net/http_client.h"
#include "net_test_fixture.h"
#include "support/processes.h"

namespace bx::net {
namespace {

using test::NetTest;
using ::testing::ElementsAre;
using tools::RecordedRequest;
using tools::ScriptedAnswer;

// Result 6 gets the second text as well; other failures, such as 7 or 23, log the first part
// alone.
constexpr const char* kHostNotFoundLine =
    "ERROR: \n** TRANSFER INTERRUPTED - ERROR [6]\n\n** Host Not Found - Check URL or Network\n";

// Each of the seven operations, run with the proxy off.
struct Operation {
    // Labels failures, and is also what isStatusOperation compares, so renaming the
    // GetPartResponseCode entry changes the expected values.
    const char* name;
    std::function<int(HttpClient&, const std::string&, Response&)> run;
};

// The JSON lambdas capture body by value because the returned table outlives this function's
// local. The other arguments are fixed here, so that a test supplies just client, address and
// response.
std::vector<Operation> allOperations() {
    const nlohmann::json body = {{"k", "v"}};
    return {
        {"GetPart",
         [](HttpClient& c, const std::string& u, Response& r) { return c.GetPart(u, r); }},
        {"GetPartUseUISettings",
         [](HttpClient& c, const std::string& u, Response& r) {
             return c.GetPartUseUISettings(u, "0", "", "", r);
         }},
        {"GetPartResponseCode", [](HttpClient& c, const std::string& u,
                                   Response& r) { return c.GetPartResponseCode(u, r); }},
        {"PostPart", [](HttpClient& c, const std::string& u,
                        Response& r) { return c.PostPart(u, "a=1", r, false); }},
        {"PostPartWithUISetting",
         [](HttpClient& c, const std::string& u, Response& r) {
             return c.PostPartWithUISetting(u, "0", "", "", "a=1", r, false);
         }},
        {"PostJSONPart", [body](HttpClient& c, const std::string& u,
                                Response& r) { return c.PostJSONPart(u, body, r); }},
        {"PostJSONPartUseUISettings",
         [body](HttpClient& c, const std::string& u, Response& r) {
             return c.PostJSONPartUseUISettings(u, "0", "", "", body, r);
         }},
    };
}

// Tells which expectation applies: after a 500 answer this operation returns 500, while the others
// return 0 because the transfer itself succeeded.
bool isStatusOperation(const Operation& operation) {
    return std::string(operation.name) == "GetPartResponseCode";
}

// Names alone, sorted and without duplicates. Comparing the whole set makes a test fail on an
// additional header as well as on a missing one.
std::set<std::string> headerNames(const RecordedRequest& request) {
    std::set<std::string> names;
    for (const auto& [name, value] : request.headers) names.insert(name);
    return names;
}

class HttpClientTest : public NetTest {
  protected:
    // Builds a new client on each call, so that no test case inherits a transfer result from the
    // one before.
    HttpClient client() const { return HttpClient(environment()); }
};

TEST_F(HttpClientTest, EmptyUrlMakesNoRequestAndLeavesResponseUntouched) {
    // Leave a known status behind for GetPartResponseCode to hand back.
    server.setAnswer("Login", ScriptedAnswer(404, "missing"));
    Response ignored;
    ASSERT_EQ(client().GetPartResponseCode(url("Login"), ignored), 404);
    server.clearRequests();
    logs.clear();

    for (const auto& operation : allOperations()) {
        auto c = client();
        Response untouched = std::string("before");
        Response nothing;
        // 3 is libcurl's code for a malformed URL. The status operation returns the status stored
        // by the earlier request, 404, although that request was made by a different client.
        const int expected = isStatusOperation(operation) ? 404 : 3;
        // Two starting states are needed: a Response with text must keep it, and one without a
        // value must stay without.
        EXPECT_EQ(operation.run(c, "", untouched), expected) << operation.name;
        EXPECT_EQ(operation.run(c, "", nothing), expected) << operation.name;
        EXPECT_EQ(untouched, "before") << operation.name;
        EXPECT_FALSE(nothing.has_value()) << operation.name;
    }
    EXPECT_TRUE(server.requests().empty());
    // Seven operations, each run twice, give 14 lines; the second check shows that nothing else
    // was logged.
    EXPECT_EQ(logs.count("ERROR: Invalid _urlText passed."), 14u);
    EXPECT_EQ(logs.lines().size(), 14u);
}

TEST_F(HttpClientTest, UnresolvableHostGivesSixAndBothLogTexts) {
    for (const auto& operation : allOperations()) {
        logs.clear();
        auto c = client();
        Response response;
        // The .invalid top-level domain is reserved and never resolves, so the failure does not
        // depend on the network. Without an answer there is no status either, hence 0 for the
        // status operation and 6, libcurl's unresolved host, for the others.
        const int result = operation.run(c, "http://no-such-host.bexomer.invalid/Login", response);
        EXPECT_EQ(result, isStatusOperation(operation) ? 0 : 6) << operation.name;
        EXPECT_EQ(response, "") << operation.name;  // an empty buffer, not nothing
        EXPECT_THAT(logs.lines(), ElementsAre(kHostNotFoundLine)) << operation.name;
    }
}

TEST_F(HttpClientTest, RefusedConnectionLogsOnlyTheInterruptedText) {
    auto c = client();
    Response response;
    // Takes a port that was just found free, so nothing is expected to listen there and the
    // connection is refused: libcurl's result 7.
    const auto closed = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/x";
    EXPECT_EQ(c.GetPart(closed, response), 7);
    EXPECT_EQ(response, "");
    EXPECT_THAT(logs.lines(), ElementsAre("ERROR: \n** TRANSFER INTERRUPTED - ERROR [7]\n"));
}

// An HTTP error is not a transfer error: libcurl reports success for a 500, the log says OK and
// the body arrives whole. The status is visible only through GetPartResponseCode and
// response_code.
TEST_F(HttpClientTest, ServerErrorStatusStillDeliversTheBody) {
    for (const auto& endpoint : tools::PrintServerDouble::endpoints()) {
        server.setAnswer(endpoint, ScriptedAnswer(500, "{\"code\":500,\"msg\":\"boom\"}"));
    }
    for (const auto& operation : allOperations()) {
        logs.clear();
        auto c = client();
        Response response;
        const int result = operation.run(c, url("vorundUserLogin"), response);
        EXPECT_EQ(result, isStatusOperation(operation) ? 500 : 0) << operation.name;
        EXPECT_EQ(response, "{\"code\":500,\"msg\":\"boom\"}") << operation.name;
        EXPECT_THAT(logs.lines(), ElementsAre("theResult: OK")) << operation.name;
    }
    EXPECT_EQ(response_code.load(), 500);
}

// A body that is not valid UTF-8 leaves the Response without a value, yet the call still returns 0
// and logs OK. Callers therefore have to test the Response too, not just the result.
TEST_F(HttpClientTest, BodiesThatAreNotUtf8AreNotHandedBack) {
    struct Case {
        const char* what;
        std::string body;
        bool delivered;
    } cases[] = {
        {"empty", "", true},
        {"Chinese", "{\"msg\":\"\xe6\x89\x93\xe5\x8d\xb0\"}", true},
        {"four-byte form", "\xf0\x9f\x96\xa8", true},
        {"stray byte", "{\"msg\":\"\xff\"}", false},
        {"overlong slash", "\xc0\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"cut-off sequence", "ok\xe6\x89", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
    };
    for (const auto& c : cases) {
        server.setAnswer("QRCodeLogin", ScriptedAnswer(200, c.body));
        logs.clear();
        auto http = client();
        Response response;
        EXPECT_EQ(http.GetPartUseUISettings(url("QRCodeLogin"), "0", "", "", response), 0)
            << c.what;
        if (c.delivered) {
            EXPECT_EQ(response, c.body) << c.what;
        } else {
            EXPECT_FALSE(response.has_value()) << c.what;
        }
        EXPECT_THAT(logs.lines(), ElementsAre("theResult: OK")) << c.what;
    }
}

// A body larger than 1 MiB stops the transfer, announced or not: an answer without end must
// not fill memory. The transfer then fails like any other (23, libcurl's write error).
TEST_F(HttpClientTest, BodiesBeyondOneMebibyteFailTheTransfer) {
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool delivered;
    } cases[] = {
        {"exactly 1 MiB", ScriptedAnswer(200, std::string(kMiB, 'x')), true},
        {"one byte more", ScriptedAnswer(200, std::string(kMiB + 1, 'x')), false},
        {"no length, 64 MiB",
         ScriptedAnswer(200, std::string(64 * 1024, 'x')).repeatedUpTo(64 * kMiB), false},
    };
    for (const auto& c : cases) {
        for (const auto& endpoint : tools::PrintServerDouble::endpoints()) {
            server.setAnswer(endpoint, c.answer);
        }
        for (const auto& operation : allOperations()) {
            logs.clear();
            auto http = client();
            Response response;
            const int result = operation.run(http, url("getUidByCode"), response);
            const std::string context = std::string(c.what) + ", " + operation.name;
            if (c.delivered) {
                EXPECT_EQ(result, isStatusOperation(operation) ? 200 : 0) << context;
                EXPECT_EQ(response, c.answer.body) << context;
                EXPECT_EQ(http.transferResult(), 0) << context;
                continue;
            }
            // The status line came in before the body was cut off, so the status operation still
            // answers 200. For that operation transferResult is what reveals the 23.
            EXPECT_EQ(result, isStatusOperation(operation) ? 200 : 23) << context;
            EXPECT_EQ(http.transferResult(), 23) << context;
            // What had arrived before the stop is dropped, not handed over as a shortened body.
            EXPECT_EQ(response, "") << context;
            EXPECT_THAT(logs.lines(),
                        ElementsAre("ERROR: \n** TRANSFER INTERRUPTED - ERROR [23]\n"))
                << context;
        }
    }
}

// The caller gets the 302 and its own body. The count of one request proves that the target, which
// this same server would have answered, was not fetched.
TEST_F(HttpClientTest, RedirectsAreNotFollowed) {
    server.setAnswer("Login",
                     ScriptedAnswer(302, "moved").redirectingTo(url("QRCodeLogin?cname=x")));
    auto c = client();
    Response response;
    EXPECT_EQ(c.GetPartResponseCode(url("Login"), response), 302);
    EXPECT_EQ(response, "moved");
    EXPECT_EQ(server.requests().size(), 1u);
}

// Addresses are built from what servers answer: a request speaks http or https, nothing that
// reads a local file or reaches another kind of service.
TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    // The file really exists and holds a known text, so a client that did read it would be caught
    // by the search below.
    const auto file = std::filesystem::temp_directory_path() / "bexomer-http-client-file.txt";
    std::ofstream(file) << "local secret\n";
    const std::string urls[] = {"file://" + file.string(), "ftp://127.0.0.1:" + port() + "/x",
                                "gopher://127.0.0.1:" + port() + "/x",
                                "dict://127.0.0.1:" + port() + "/x"};
    for (const auto& address : urls) {
        for (const auto& operation : allOperations()) {
            SCOPED_TRACE(address + " " + operation.name);
            auto c = client();
            Response response;
            const int result = operation.run(c, address, response);
            // The status operation returns an HTTP status, which cannot be compared with a libcurl
            // code; for it the checks on the response and on the server's requests have to do.
            if (!isStatusOperation(operation)) {
                EXPECT_EQ(result, CURLE_UNSUPPORTED_PROTOCOL);
            }
            EXPECT_EQ(response.value_or("").find("local secret"), std::string::npos);
        }
    }
    EXPECT_TRUE(server.requests().empty());
    std::filesystem::remove(file);
}

// Host and Accept are what libcurl adds by itself; the exact set rules out a User-Agent or
// Content-Type slipping in.
TEST_F(HttpClientTest, GetSendsNoBodyAndNoHeaderOfItsOwn) {
    auto c = client();
    Response response;
    ASSERT_EQ(c.GetPart(url("QRCodeLogin?cname=Acme"), response), 0);
    const auto request = onlyRequestTo("QRCodeLogin");
    EXPECT_EQ(request.requestLine(), "GET /QRCodeLogin?cname=Acme HTTP/1.1");
    EXPECT_EQ(headerNames(request), (std::set<std::string>{"Host", "Accept"}));
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + port());
    EXPECT_EQ(request.body, "");
}

TEST_F(HttpClientTest, FormPostSendsTheBodyWithoutExpectEvenWhenLong) {
    const std::string shortBody = "accesskey=K&DomAliasOrName=&UserPincode=42";
    // libcurl by default adds "Expect: 100-continue" to large HTTP/1.1 posts, and 2 MiB is long
    // enough to bring that out. The exact header set below would then fail.
    const std::string longBody = "data=" + std::string(2 * 1024 * 1024, 'x');
    for (const auto& body : {shortBody, longBody}) {
        server.clearRequests();
        auto c = client();
        Response response;
        ASSERT_EQ(
            c.PostPartWithUISetting(url("vorundUserLogin?a=b"), "0", "", "", body, response, false),
            0);
        const auto request = onlyRequestTo("vorundUserLogin");
        EXPECT_EQ(request.requestLine(), "POST /vorundUserLogin?a=b HTTP/1.1");
        EXPECT_EQ(headerNames(request),
                  (std::set<std::string>{"Host", "Accept", "Content-Length", "Content-Type"}));
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(request.body, body);
    }
}

// Covers the three ways to post JSON: two take a document and serialise it, the third takes
// finished text and a flag that selects the content type.
TEST_F(HttpClientTest, JsonPostsCarryTheContentTypeEntryAsWritten) {
    const nlohmann::json document = {{"AccessKey", "K"}, {"IP", "10.0.0.7"}, {"n", 3}};
    struct Case {
        const char* name;
        std::function<int(HttpClient&, Response&)> run;
        std::string expectedBody;  // empty: the JSON document
    } cases[] = {
        {"PostJSONPart",
         [&](HttpClient& c, Response& r) {
             return c.PostJSONPart(url("getUidByCode"), document, r);
         },
         ""},
        {"PostJSONPartUseUISettings",
         [&](HttpClient& c, Response& r) {
             return c.PostJSONPartUseUISettings(url("getUidByCode"), "0", "", "", document, r);
         },
         ""},
        {"PostPart isJson",
         [&](HttpClient& c, Response& r) {
             return c.PostPart(url("getUidByCode"), "{\"a\":1}", r, true);
         },
         "{\"a\":1}"},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        auto http = client();
        Response response;
        ASSERT_EQ(c.run(http, response), 0) << c.name;
        const auto request = onlyRequestTo("getUidByCode");
        EXPECT_EQ(request.method, "POST") << c.name;
        // No blank after the colon: the entry goes out exactly as written.
        EXPECT_THAT(request.head,
                    ::testing::HasSubstr("\r\nContent-Type:application/json;charset=UTF-8\r\n"))
            << c.name;
        EXPECT_EQ(headerNames(request),
                  (std::set<std::string>{"Host", "Accept", "Content-Length", "Content-Type"}))
            << c.name;
        if (c.expectedBody.empty()) {
            // Parsing both sides makes key order and spacing irrelevant. The line break is checked
            // separately: inside JSON strings it would be escaped, so a raw one can come only from
            // the layout.
            EXPECT_EQ(nlohmann::json::parse(request.body), document) << c.name;
            EXPECT_NE(request.body.find('\n'), std::string::npos) << "pretty-printed: " << c.name;
        } else {
            EXPECT_EQ(request.body, c.expectedBody) << c.name;
        }
    }
}

// Empty data turns the post into a plain GET, without Content-Length or Content-Type, and the
// server's default page comes back.
TEST_F(HttpClientTest, PostWithoutDataGoesOutAsGet) {
    auto c = client();
    Response response;
    ASSERT_EQ(c.PostPartWithUISetting(url("QRCodeLogin"), "0", "", "", "", response, false), 0);
    const auto request = onlyRequestTo("QRCodeLogin");
    EXPECT_EQ(request.requestLine(), "GET /QRCodeLogin HTTP/1.1");
    EXPECT_EQ(headerNames(request), (std::set<std::string>{"Host", "Accept"}));
    EXPECT_THAT(response, ::testing::Optional(::testing::HasSubstr("QR sign-in")));
}

TEST_F(HttpClientTest, ClientsOnSeveralThreadsKeepTheirOwnAnswers) {
    // Echoing the body ties each answer to its request: thread 2 sends "n=2" and must find exactly
    // that in its own slot.
    server.setHandler("getUidByCode", [](const RecordedRequest& request) {
        return ScriptedAnswer(200, request.body);  // echo
    });
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vectors never reallocate and each thread writes only
    // its own element. The -1 makes a slot that was never written fail the check for 0.
    std::vector<Response> responses(kThreads);
    std::vector<int> results(kThreads, -1);
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            HttpClient c(environment());
            results[i] = c.PostPartWithUISetting(url("getUidByCode"), "0", "", "",
                                                 "n=" + std::to_string(i), responses[i], false);
            Response status;
            c.GetPartResponseCode(url("Login"), status);
        });
    }
    // The join must come before the checks: only then are the slots completely written and safe to
    // read from this thread.
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], 0);
        EXPECT_EQ(responses[i], "n=" + std::to_string(i));
    }
    // The threads share this value, but each status request gets 200, so the order in which they
    // finish does not matter.
    EXPECT_EQ(response_code.load(), 200);
}

// The one slow test: the whole transfer is limited to 10 seconds.
TEST_F(HttpClientTest, SlowServerTimesOutWith28) {
    // The 15-second delay is beyond the 10-second limit, so the client gives up first with 28,
    // libcurl's timeout, and an empty Response.
    server.setAnswer(
        "api/getServerIP",
        ScriptedAnswer(200, "{\"code\":200}").delayedBy(std::chrono::milliseconds(15000)));
    auto c = client();
    Response response;
    EXPECT_EQ(
        c.PostJSONPartUseUISettings(url("api/getServerIP"), "0", "", "", {{"IP", "1"}}, response),
        28);
    EXPECT_EQ(response, "");
    EXPECT_THAT(logs.lines(), ElementsAre("ERROR: \n** TRANSFER INTERRUPTED - ERROR [28]\n"));
}

}  // namespace
}  // namespace bx::net
