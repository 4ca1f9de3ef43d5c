/*
 * Runs the web API calls over real loopback HTTP against a scripted print server double and checks
 * both ends: the answer struct a call returns and the request the double recorded. A test scripts
 * a body with setAnswer, makes the call, then reads the recorded request back. Scripted answers
 * and recorded requests stay in the double for the rest of a test, so loops and second halves
 * clear or reset them before looking at a single request. The answers are judged in stages:
 * answered means a usable body arrived, success means it was accepted, and complete, for
 * getUidByCode, means its user fields were there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/web_api.h"
#include "net_test_fixture.h"
#include "support/processes.h"

namespace bx::net {
namespace {

using test::kTestServerAccessKey;
using test::kTestSignInAccessKey;
using test::NetTest;
using ::testing::Optional;
using tools::ScriptedAnswer;
using Json = nlohmann::json;

// The first value is "0" while the address and the user are still filled in. Requests that reach
// the double directly therefore also show that those two are left unused.
const ProxyValues kNoProxy{"0", "127.0.0.1:1", "user:password"};
const Octets kLoopback{"127", "0", "0", "1"};

// Puts the body first and defaults the status to 200. The body is passed on unchecked, and some
// tests hand in text that is not JSON.
ScriptedAnswer json(const std::string& body, int status = 200) {
    return ScriptedAnswer(status, body);
}

// Adds nothing to NetTest except a suite name; googletest builds a new fixture object for each
// test.
class WebApiTest : public NetTest {};

TEST_F(WebApiTest, GetServerIPAddressCarriesTheSecondQuestionMark) {
    auto answer = getServerIP(environment(), "http", "127.0.0.1", port(), "10.1.2.3", kNoProxy);
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(answer.success);

    const auto request = onlyRequestTo("api/getServerIP");
    EXPECT_EQ(request.requestLine(), std::string("POST /api/getServerIP?AccessKey=") +
                                         kTestServerAccessKey + "?IP=10.1.2.3 HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + port());
    // Comparing parsed JSON keeps the check independent of key order and spacing.
    EXPECT_EQ(Json::parse(request.body),
              (Json{{"AccessKey", kTestServerAccessKey}, {"IP", "10.1.2.3"}}));
    // The raw head is searched because the exact spelling counts here: no blank after the colon,
    // and a line break on both sides so that nothing else stands on the line.
    EXPECT_THAT(request.head,
                ::testing::HasSubstr("\r\nContent-Type:application/json;charset=UTF-8\r\n"));
    // The double's default answer hands out itself.
    EXPECT_EQ(answer.serverIP, "127.0.0.1");
    EXPECT_EQ(answer.port, port());
    EXPECT_EQ(answer.code, "200");
    EXPECT_EQ(answer.msg, "success");
}

// Success needs code to be the number 200. The string "200" gives the same code text but fails,
// and then serverIP and port stay empty although the body holds both. In the texts a missing key
// reads "(null)" and a JSON null reads "<null>". A numeric port such as 9443 comes back as the
// text "9443".
TEST_F(WebApiTest, GetServerIPJudgesTheCodeByKindAndValue) {
    struct Case {
        ScriptedAnswer answer;
        bool success;
        const char* code;
        const char* msg;
        std::optional<std::string> serverIP, port;
    } cases[] = {
        {json(R"({"code":200,"msg":"ok","data":{"ServerIP":"10.9.8.7","Port":"9443"}})"), true,
         "200", "ok", "10.9.8.7", "9443"},
        // The status is not looked at: the body alone decides.
        {json(R"({"code":200,"msg":"ok","data":{"ServerIP":"h","Port":9443}})", 500), true, "200",
         "ok", "h", "9443"},
        {json(R"({"code":"200","msg":"ok","data":{"ServerIP":"h","Port":"1"}})"), false, "200",
         "ok", std::nullopt, std::nullopt},
        {json(R"({"code":401,"msg":"bad key"})"), false, "401", "bad key", std::nullopt,
         std::nullopt},
        {json(R"({"code":200,"msg":null,"data":{"Port":"1"}})"), true, "200", "<null>",
         std::nullopt, "1"},
        {json(R"({"msg":"no code"})"), false, "(null)", "no code", std::nullopt, std::nullopt},
        {json(R"({"code":null})"), false, "<null>", "(null)", std::nullopt, std::nullopt},
        {json(R"({"code":200,"data":"10.0.0.1"})"), true, "200", "(null)", std::nullopt,
         std::nullopt},
        {ScriptedAnswer(502, "<html>Bad Gateway</html>", "text/html"), false, "(null)", "(null)",
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        server.setAnswer("api/getServerIP", c.answer);
        auto answer = getServerIP(environment(), "http", "127.0.0.1", port(), "10.1.2.3", kNoProxy);
        // Holds for the HTML error page as well: answered does not depend on the body being JSON.
        EXPECT_TRUE(answer.answered) << c.answer.body;
        EXPECT_EQ(answer.success, c.success) << c.answer.body;
        EXPECT_EQ(answer.code, c.code) << c.answer.body;
        EXPECT_EQ(answer.msg, c.msg) << c.answer.body;
        EXPECT_EQ(answer.serverIP, c.serverIP) << c.answer.body;
        EXPECT_EQ(answer.port, c.port) << c.answer.body;
    }
}

TEST_F(WebApiTest, EndpointsFailWithoutAUsableAnswer) {
    // A body that is not UTF-8 is no answer, whatever it holds.
    for (const auto& endpoint : tools::PrintServerDouble::endpoints()) {
        // The byte 0xff occurs nowhere in valid UTF-8. Code 200 and errcode 0 would otherwise
        // satisfy the calls that judge those keys, so the bad byte alone has to make them fail.
        // The hex escape ends at the backslash after it; a hex digit there would be read as part
        // of it.
        server.setAnswer(endpoint, json("{\"code\":200,\"errcode\":0,\"x\":\"\xff\"}"));
    }
    auto ip = getServerIP(environment(), "http", "127.0.0.1", port(), "10.1.2.3", kNoProxy);
    auto login = vorundUserLogin(environment(), "http", "127.0.0.1", port(), "42", kNoProxy);
    auto corp = GetCorpInfoByDriver(environment(), kLoopback, port(), "Acme", kNoProxy);
    auto local = Login(environment(), "http", kLoopback, port());
    auto page = QRCodeLogin(environment(), "http", server.hostAndPort(), "Acme", kNoProxy);
    auto uid = getUidByCode(environment(), "http", server.hostAndPort(), "Acme", "c", kNoProxy);
    EXPECT_FALSE(ip.answered || ip.success);
    EXPECT_FALSE(login.answered || login.success);
    EXPECT_FALSE(corp.answered || corp.success);
    EXPECT_FALSE(local.answered || local.success);
    // The status is kept although the body was rejected, so status 200 alone does not mean
    // success.
    EXPECT_EQ(local.status, 200);
    EXPECT_FALSE(page.answered || page.success);
    EXPECT_FALSE(uid.answered || uid.success || uid.complete);

    // Nobody listening: the transfer does not run to its end.
    const auto closed = std::to_string(test::freeLoopbackPort());
    auto refused = getServerIP(environment(), "http", "127.0.0.1", closed, "10.1.2.3", kNoProxy);
    EXPECT_FALSE(refused.answered || refused.success);
    EXPECT_EQ(refused.result, 7);
    // With no body to judge, code stays empty, unlike the "(null)" of a body that arrived without
    // the key.
    EXPECT_EQ(refused.code, "");
    auto noLocal = Login(environment(), "http", kLoopback, closed);
    EXPECT_FALSE(noLocal.success);
    // Status 0 means that no status line came back.
    EXPECT_EQ(noLocal.status, 0);
}

// What anyone on the path of a plain-HTTP request could send back: the exchange fails, the
// program goes on.
TEST_F(WebApiTest, HostileAnswersFailTheExchangeWithoutHarm) {
    // Depth counts more than size: code that walks a JSON value recursively uses stack for each
    // level. The brackets stand under keys that the calls read, so turning code or msg into text
    // has to cope with them too.
    const std::size_t deep = 100 * 1000;  // 200 KB of brackets
    const std::string nested = std::string(deep, '[') + std::string(deep, ']');
    // The second body is 64 KB of blanks repeated up to 256 MB. JSON allows blanks before a value,
    // so a parser alone would find nothing to reject; the call has to end the transfer itself,
    // which shows as answered false with result 23.
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool answered;
        int result;
    } cases[] = {
        {"nested brackets",
         json("{\"code\":" + nested + ",\"msg\":" + nested + ",\"app_id\":" + nested +
              ",\"data\":{\"ServerIP\":" + nested + "}}"),
         true, 0},
        {"endless body", json(std::string(64 * 1024, ' ')).repeatedUpTo(std::size_t{256} << 20),
         false, 23},
    };
    for (const auto& c : cases) {
        for (const auto& endpoint : tools::PrintServerDouble::endpoints()) {
            server.setAnswer(endpoint, c.answer);
        }
        auto ip = getServerIP(environment(), "http", "127.0.0.1", port(), "10.1.2.3", kNoProxy);
        EXPECT_EQ(ip.answered, c.answered) << c.what;
        EXPECT_EQ(ip.result, c.result) << c.what;
        // In the first row the body does arrive, but code is an array and not the number 200, so
        // the answer is refused and serverIP stays empty.
        EXPECT_FALSE(ip.success) << c.what;
        EXPECT_FALSE(ip.serverIP.has_value()) << c.what;
        auto corp = GetCorpInfoByDriver(environment(), kLoopback, port(), "Acme", kNoProxy);
        EXPECT_EQ(corp.answered, c.answered) << c.what;
        EXPECT_EQ(corp.result, c.result) << c.what;
        EXPECT_FALSE(corp.success) << c.what;
        auto uid = getUidByCode(environment(), "http", server.hostAndPort(), "Acme", "c", kNoProxy);
        EXPECT_EQ(uid.answered, c.answered) << c.what;
        // Success is left out on purpose: a body without errcode counts as success in
        // getUidByCode, so complete is the flag that tells.
        EXPECT_FALSE(uid.complete) << c.what;
        auto local = Login(environment(), "http", kLoopback, port());
        // Only answered is compared, because Login does not judge the content: status 200 with the
        // nested brackets is a success to it.
        EXPECT_EQ(local.answered, c.answered) << c.what;
    }
}

TEST_F(WebApiTest, VorundUserLoginGoesToTheHandedOutHostOnTheTypedPort) {
    // The handed-out host is a name here so that it shows in the Host header.
    auto answer = vorundUserLogin(environment(), "http", "localhost", port(), "1234567", kNoProxy);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.code, "200");

    const auto request = onlyRequestTo("vorundUserLogin");
    // The same string is expected as query and as body. DomAliasOrName is sent with an empty
    // value, not left out.
    const std::string query =
        std::string("accesskey=") + kTestServerAccessKey + "&DomAliasOrName=&UserPincode=1234567";
    EXPECT_EQ(request.requestLine(), "POST /vorundUserLogin?" + query + " HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "localhost:" + port());
    EXPECT_EQ(request.body, query);
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // A client that sends Expect: 100-continue may hold back the body until the server reacts;
    // here it goes out at once.
    EXPECT_FALSE(request.header("Expect").has_value());

    // As with getServerIP, the code must be a number: the string "200" arrives and is refused, yet
    // msg is still filled.
    server.setAnswer("vorundUserLogin", json(R"({"code":"200","msg":"string code"})"));
    auto refused = vorundUserLogin(environment(), "http", "localhost", port(), "1", kNoProxy);
    EXPECT_TRUE(refused.answered);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.msg, "string code");
}

// The five keys must be present at the top level, whatever their values: null, false and empty
// containers pass. A missing token fails, and so do all five when wrapped in data.
TEST_F(WebApiTest, GetCorpInfoByDriverNeedsAllFiveKeys) {
    struct Case {
        const char* body;
        bool success;
    } cases[] = {
        {R"({"app_id":"a","app_secret":"b","token":"c","corp_id":"d","corp_secret":"e"})", true},
        {R"({"app_id":1,"app_secret":[],"token":null,"corp_id":{},"corp_secret":false})", true},
        {R"({"app_id":"a","app_secret":"b","corp_id":"d","corp_secret":"e"})", false},
        {R"({"data":{"app_id":"a","app_secret":"b","token":"c","corp_id":"d","corp_secret":"e"}})",
         false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        server.setAnswer("GetCorpInfoByDriver", json(c.body));
        auto answer = GetCorpInfoByDriver(environment(), kLoopback, port(), "Acme", kNoProxy);
        EXPECT_TRUE(answer.answered) << c.body;
        // A refused body still leaves result at 0, since result reports the transfer and not the
        // content.
        EXPECT_EQ(answer.result, 0) << c.body;
        EXPECT_EQ(answer.success, c.success) << c.body;
    }
    // Each round of the loop sent the same request, so the first one stands for all of them.
    const auto request = server.requestsTo("GetCorpInfoByDriver").front();
    EXPECT_EQ(request.requestLine(), "POST /GetCorpInfoByDriver?corp_name=Acme HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + port());
    EXPECT_EQ(request.body, "corp_name=Acme");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
}

// What users name their companies: the form body and the query each carry exactly one field,
// which the print server decodes to the name as typed.
TEST_F(WebApiTest, GetCorpInfoByDriverSendsTheCompanyNameAsTyped) {
    // Each name holds something that form encoding must escape: a bare & would split the field, +
    // would decode to a blank, % would start an escape, and = separates key from value. The last
    // one mixes multi-byte characters with a blank.
    for (const std::string name : {"R&D", "A+B", "100%", "a=b", "阿克 米"}) {
        SCOPED_TRACE(name);
        server.clearRequests();
        EXPECT_TRUE(GetCorpInfoByDriver(environment(), kLoopback, port(), name, kNoProxy).success);
        const auto request = onlyRequestTo("GetCorpInfoByDriver");
        using Fields = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(request.formFields(), (Fields{{"corp_name", name}}));
        // Takes everything after the first question mark. Without one, npos + 1 wraps to 0 and the
        // whole target is decoded, which then fails the comparison.
        const auto query = request.target.substr(request.target.find('?') + 1);
        EXPECT_EQ(tools::formDecoded(query), (Fields{{"corp_name", name}}));
    }
}

// An empty body is enough as long as it arrived whole. The redirect is reported as 302 and not
// followed, and a body cut after 6 bytes fails although its status is 200.
TEST_F(WebApiTest, LocalLoginNeedsStatus200AndABody) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool success;
        int status;
    } cases[] = {
        {"page", ScriptedAnswer(200, "<html>login</html>", "text/html"), true, 200},
        {"empty body", ScriptedAnswer(200, ""), true, 200},
        {"redirect", ScriptedAnswer(302).redirectingTo("/Login/"), false, 302},
        {"server error", ScriptedAnswer(500, "oops"), false, 500},
        // The status line said 200 but the body was cut off.
        {"cut off", ScriptedAnswer(200, "<html>login page</html>").cutOffAfter(6), false, 200},
    };
    for (const auto& c : cases) {
        // The double keeps requests from earlier rounds, so they are dropped before the single
        // request is looked up.
        server.clearRequests();
        server.setAnswer("Login", c.answer);
        auto answer = Login(environment(), "http", kLoopback, port());
        EXPECT_EQ(answer.success, c.success) << c.what;
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(onlyRequestTo("Login").requestLine(), "GET /Login HTTP/1.1") << c.what;
    }
}

TEST_F(WebApiTest, QRCodeLoginAnswersTheAddressItRequested) {
    // The company name is percent-encoded in the query, so a blank makes no broken request line.
    auto answer = QRCodeLogin(environment(), "http", server.hostAndPort(),
                              "\xe5\x85\xac\xe5\x8f\xb8 A&B", kNoProxy);
    EXPECT_TRUE(answer.success);
    // The URL is returned in its encoded form, exactly as requested. The blank becomes %20 and not
    // +, and & becomes %26, so A&B stays inside cname.
    EXPECT_EQ(answer.url, server.url() + "/QRCodeLogin?cname=%E5%85%AC%E5%8F%B8%20A%26B");
    EXPECT_EQ(onlyRequestTo("QRCodeLogin").target, "/QRCodeLogin?cname=%E5%85%AC%E5%8F%B8%20A%26B");

    // The page is not read: an error page is still a page.
    server.setAnswer("QRCodeLogin", ScriptedAnswer(404, "gone", "text/plain"));
    EXPECT_TRUE(QRCodeLogin(environment(), "http", server.hostAndPort(), "Acme", kNoProxy).success);
}

// A missing errcode or a number equal to zero, 0.0 included, is success; any other kind fails,
// even false, whose text is also "0". 4294967296 is 2 to the power of 32, which would turn into 0
// if cut to 32 bits. Complete also needs userid, name and email to be present, where null counts
// as present. An HTML page has no errcode and so gives success without complete: check complete
// before using the user fields.
TEST_F(WebApiTest, GetUidByCodeJudgesErrcode) {
    const std::string data = R"("data":{"userid":"u-1","name":"Li Lei","email":"li@example.test"})";
    struct Case {
        std::string body;
        bool success;
        bool complete;
        const char* errcode;
    } cases[] = {
        {"{\"errcode\":0," + data + "}", true, true, "0"},
        {"{" + data + "}", true, true, "(null)"},
        {"{\"errcode\":0.0," + data + "}", true, true, "0.0"},
        {"{\"errcode\":40078," + data + "}", false, false, "40078"},
        {"{\"errcode\":-1," + data + "}", false, false, "-1"},
        {"{\"errcode\":4294967296," + data + "}", false, false, "4294967296"},
        {"{\"errcode\":\"0\"," + data + "}", false, false, "0"},
        {"{\"errcode\":null," + data + "}", false, false, "<null>"},
        {"{\"errcode\":false," + data + "}", false, false, "0"},
        {R"({"errcode":0,"data":{"userid":"u-1","name":"Li Lei"}})", true, false, "0"},
        {R"({"errcode":0,"data":{"userid":null,"name":"n","email":"e"}})", true, true, "0"},
        {"<html><body>Internal Server Error</body></html>", true, false, "(null)"},
    };
    for (const auto& c : cases) {
        server.setAnswer("getUidByCode", json(c.body));
        auto answer =
            getUidByCode(environment(), "http", server.hostAndPort(), "Acme", "code-1", kNoProxy);
        EXPECT_TRUE(answer.answered) << c.body;
        EXPECT_EQ(answer.success, c.success) << c.body;
        EXPECT_EQ(answer.complete, c.complete) << c.body;
        EXPECT_EQ(answer.errcode, c.errcode) << c.body;
    }

    // Brings back the double's default answer and drops the requests of the loop, so that the next
    // call is the only one recorded.
    server.resetAnswers();
    server.clearRequests();
    auto answer =
        getUidByCode(environment(), "http", server.hostAndPort(), "Acme", "code-1", kNoProxy);
    // Stops the test here if it fails, because the fields below mean something only in a complete
    // answer.
    ASSERT_TRUE(answer.complete);
    EXPECT_EQ(answer.userid, "double-user");
    EXPECT_EQ(answer.name, "Double User");
    EXPECT_EQ(answer.email, "double.user@example.invalid");
    const auto request = onlyRequestTo("getUidByCode");
    EXPECT_EQ(request.requestLine(), "POST /getUidByCode HTTP/1.1");
    // This call sends the sign-in key, not the server key that getServerIP and vorundUserLogin
    // use.
    EXPECT_EQ(Json::parse(request.body),
              (Json{{"accesskey", kTestSignInAccessKey}, {"cname", "Acme"}, {"dcode", "code-1"}}));
}

TEST_F(WebApiTest, AddressValuesGoInUnchanged) {
    // Encoded text stays encoded once, never twice.
    getServerIP(environment(), "http", "127.0.0.1", port(), "10.0.0.1%2F", kNoProxy);
    // A second round of encoding would turn %2F into %252F.
    EXPECT_THAT(onlyRequestTo("api/getServerIP").target, ::testing::EndsWith("?IP=10.0.0.1%2F"));
    vorundUserLogin(environment(), "http", "127.0.0.1", port(), "1&x=2", kNoProxy);
    // The value is not encoded, unlike a company name: the & stays as it is, so form decoding
    // gives UserPincode=1 and a separate x=2.
    EXPECT_THAT(onlyRequestTo("vorundUserLogin").body, ::testing::EndsWith("UserPincode=1&x=2"));
}

}  // namespace
}  // namespace bx::net
