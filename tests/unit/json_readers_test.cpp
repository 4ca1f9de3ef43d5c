/*
 * Pins down how values are read out of server answers and turned into log text, and how a bundle's
 * build settings are read. The readers take a JSON body and one key, or an outer and an inner key,
 * and answer an optional: empty for an absent key or an unusable body, but holding a JSON null for
 * a null that is really there. valueText keeps that difference in its text. Parse errors are
 * checked through a LogCapture held around the calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/build_config.h"
#include "net/http_client.h"
#include "net/web_api.h"
#include "platform/log.h"
#include "support/test_environment.h"

namespace bx::net {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using Json = nlohmann::json;

TEST(JsonReadersTest, ValuesKeepTheirKindsAndNullIsNotAbsent) {
    const std::string body =
        R"({"code":200,"msg":"ok","ratio":0.5,"flag":true,"none":null,"list":[1],)"
        R"("data":{"ServerIP":"10.0.0.2","Port":8580,"nil":null}})";
    EXPECT_EQ(HttpClient::GetValueFromJSONData(body, "code"), Json(200));
    EXPECT_TRUE(HttpClient::GetValueFromJSONData(body, "code")->is_number_integer());
    EXPECT_EQ(HttpClient::GetValueFromJSONData(body, "msg"), Json("ok"));
    EXPECT_EQ(HttpClient::GetValueFromJSONData(body, "ratio"), Json(0.5));
    EXPECT_EQ(HttpClient::GetValueFromJSONData(body, "flag"), Json(true));
    EXPECT_EQ(HttpClient::GetValueFromJSONData(body, "list"), Json::array({1}));
    EXPECT_EQ(HttpClient::GetValueFromJSONData(body, "data")->at("Port"), Json(8580));

    // Two checks, since a present null and an absent key differ: the optional has a value, and
    // that value is null. For "absent" the optional itself is empty.
    auto none = HttpClient::GetValueFromJSONData(body, "none");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->is_null());
    EXPECT_FALSE(HttpClient::GetValueFromJSONData(body, "absent").has_value());

    EXPECT_EQ(HttpClient::GetValueFromJSONData2(body, "data", "ServerIP"), Json("10.0.0.2"));
    EXPECT_EQ(HttpClient::GetValueFromJSONData2(body, "data", "Port"), Json(8580));
    auto nestedNull = HttpClient::GetValueFromJSONData2(body, "data", "nil");
    ASSERT_TRUE(nestedNull.has_value());
    EXPECT_TRUE(nestedNull->is_null());
    EXPECT_FALSE(HttpClient::GetValueFromJSONData2(body, "data", "absent").has_value());
    EXPECT_FALSE(HttpClient::GetValueFromJSONData2(body, "absent", "ServerIP").has_value());
    // The outer value must be an object.
    EXPECT_FALSE(HttpClient::GetValueFromJSONData2(body, "msg", "ServerIP").has_value());
    EXPECT_FALSE(HttpClient::GetValueFromJSONData2(body, "list", "0").has_value());
}

TEST(JsonReadersTest, TopLevelThatIsNotAnObjectAnswersNothingQuietly) {
    platform::LogCapture logs;
    // Each of these is valid JSON, so there is no parse error to log; they give nothing because
    // keys cannot be looked up in an array, a string, a number or null.
    for (const char* body : {"[1,2]", "\"text\"", "200", "null"}) {
        EXPECT_FALSE(HttpClient::GetValueFromJSONData(body, "code").has_value()) << body;
        EXPECT_FALSE(HttpClient::GetValueFromJSONData2(body, "data", "x").has_value()) << body;
    }
    EXPECT_TRUE(logs.lines().empty());
}

TEST(JsonReadersTest, ParseErrorsAreLoggedAndAnswerNothing) {
    platform::LogCapture logs;
    const std::string html = "<html><body>502 Bad Gateway</body></html>";
    EXPECT_FALSE(HttpClient::GetValueFromJSONData(html, "code").has_value());
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_THAT(logs.lines()[0], StartsWith("dic->"));
    EXPECT_GT(logs.lines()[0].size(), 5u) << "the parse error follows";

    logs.clear();
    EXPECT_FALSE(HttpClient::GetValueFromJSONData2("", "data", "userid").has_value());
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("dic1->"));
    EXPECT_THAT(lines[1], StartsWith("dic2->"));
    // Both prefixes are six characters long, so substr(6) leaves just the error text. The two-key
    // reader writes two lines for one unreadable body.
    EXPECT_EQ(lines[0].substr(6), lines[1].substr(6)) << "the same error twice";
}

// A value is copied out of the document and printed for the log, both recursively: nesting is
// limited to 32 levels, the top-level object counting as one, so that neither can run out of
// stack however deep the answer goes.
TEST(JsonReadersTest, NestingDeeperThanThirtyTwoLevelsIsRefused) {
    auto arrays = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // Builds nested objects around a 0: objects(2) is {"a":{"a":0}}. The arrays above have no
    // innermost value, so arrays(2) is [[]].
    auto objects = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
        return text + "0" + std::string(levels, '}');
    };
    struct Case {
        const char* what;
        std::string body;
        // Whether GetValueFromJSONData finds "code" in the body as it stands. With 31 levels under
        // the top object the body has exactly 32 and is read; with 32 it has 33 and is refused.
        bool read;
    } cases[] = {
        {"31 arrays under the top level", "{\"code\":" + arrays(31) + "}", true},
        {"32 arrays under the top level", "{\"code\":" + arrays(32) + "}", false},
        {"31 objects under the top level", "{\"code\":" + objects(31) + "}", true},
        {"32 objects under the top level", "{\"code\":" + objects(32) + "}", false},
        {"deep beside the key", "{\"code\":200,\"x\":" + arrays(32) + "}", false},
        {"200 KB of brackets", "{\"code\":" + arrays(100000) + "}", false},
        {"200 KB, never closed", "{\"code\":" + std::string(200000, '['), false},
    };
    for (const auto& c : cases) {
        platform::LogCapture logs;
        const auto value = HttpClient::GetValueFromJSONData(c.body, "code");
        // Copied before the second reader runs, as that one logs to the same capture.
        const auto loggedByFirst = logs.lines();
        const auto inner =
            HttpClient::GetValueFromJSONData2("{\"data\":" + c.body + "}", "data", "code");
        if (c.read) {
            ASSERT_TRUE(value.has_value()) << c.what;
            // The opening {"code": is 8 characters and the closing brace 1, so this cuts out the
            // value's own text: for {"code":[]}, 11 characters long, substr(8, 2) gives []. The
            // printed value must match it exactly.
            EXPECT_EQ(valueText(value), c.body.substr(8, c.body.size() - 9)) << c.what;
            EXPECT_TRUE(loggedByFirst.empty()) << c.what;
            // One level more inside "data" passes the limit.
            EXPECT_FALSE(inner.has_value()) << c.what;
            continue;
        }
        EXPECT_EQ(valueText(value), "(null)") << c.what;
        EXPECT_EQ(valueText(inner), "(null)") << c.what;
        // The first line comes from the one-key reader, the other two from the two-key reader. The
        // depth of the whole document counts, so a plain 200 under "code" is refused when
        // something beside it is too deep.
        EXPECT_THAT(logs.lines(),
                    ElementsAre(StartsWith("dic->"), StartsWith("dic1->"), StartsWith("dic2->")))
            << c.what;
    }
}

TEST(ValueTextTest, TextsForTheLog) {
    struct Case {
        std::optional<Json> value;
        const char* text;
    } cases[] = {
        {std::nullopt, "(null)"},     {Json(nullptr), "<null>"},
        {Json("success"), "success"}, {Json(""), ""},
        {Json(200), "200"},           {Json(-7), "-7"},
        {Json(200.5), "200.5"},       {Json(true), "1"},
        {Json(false), "0"},           {Json::array({1, 2}), "[1,2]"},
        {Json::object(), "{}"},
    };
    // An absent value prints as (null) and a JSON null as <null>, so the log tells them apart;
    // strings lose their quotes, so an empty string prints as nothing at all.
    for (const auto& c : cases) {
        EXPECT_EQ(valueText(c.value), c.text) << (c.value ? c.value->dump() : "absent");
    }
}

TEST(BuildConfigTest, ReadsTheBundleResourceAndFallsBackToEmpty) {
    test::TestEnvironment env;
    const auto& bundle = env.environment().bundle;
    auto missing = readBuildConfig(bundle);
    EXPECT_EQ(missing.serverAccessKey, "");
    EXPECT_EQ(missing.signInAccessKey, "");
    EXPECT_EQ(missing.dingTalkHost, "");

    // Written into the same bundle's resources after the first read, so the second read must go
    // back to the file and not reuse the earlier result.
    test::writeFile(env.resourcesPath() / "BuildConfig.plist",
                    platform::toXmlPropertyList(
                        {{"ServerAccessKey", "Abc123"}, {"DingTalkHost", "oapi.example.test"}}));
    auto config = readBuildConfig(bundle);
    EXPECT_EQ(config.serverAccessKey, "Abc123");
    EXPECT_EQ(config.signInAccessKey, "");  // entry missing
    EXPECT_EQ(config.dingTalkHost, "oapi.example.test");

    test::writeFile(env.resourcesPath() / "BuildConfig.plist", "garbage");
    EXPECT_EQ(readBuildConfig(bundle).serverAccessKey, "");
}

// The unit tests are built after both bundles' resources (tests/CMakeLists.txt), in every build:
// a bundle without its BuildConfig.plist is the fault itself.
TEST(BuildConfigTest, TheBuiltBundleCarriesKeysOfTheRightForm) {
    platform::Bundle built(test::builtBundle("bexomer-installer"));
    ASSERT_TRUE(built.pathForResource("BuildConfig", "plist").has_value())
        << "the installer bundle was assembled without its BuildConfig.plist";
    auto config = readBuildConfig(built);
    ASSERT_EQ(config.serverAccessKey.size(), 32u);
    // std::isalnum and std::isdigit are undefined for negative values other than EOF, and char may
    // be signed, hence the cast.
    for (char c : config.serverAccessKey) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    ASSERT_EQ(config.signInAccessKey.size(), 40u);
    for (char c : config.signInAccessKey) {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
    }
    EXPECT_FALSE(config.dingTalkHost.empty());
}

}  // namespace
}  // namespace bx::net
