#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"
#include "print_server_double.h"
#include "support/test_environment.h"

namespace bx::test {

// The build values the test bundle carries; a real build takes them from the CMake cache.
inline constexpr const char* kTestServerAccessKey = "TestServerAccessKey0123456789abc";
inline constexpr const char* kTestSignInAccessKey = "0123456789abcdef0123456789abcdef01234567";

inline void writeTestBuildConfig(TestEnvironment& env) {
    writeFile(env.resourcesPath() / "BuildConfig.plist",
              platform::toXmlPropertyList({{"ServerAccessKey", kTestServerAccessKey},
                                           {"SignInAccessKey", kTestSignInAccessKey},
                                           {"DingTalkHost", "oapi.test.invalid"}}));
}

// A fake home and bundle, a log capture and a plain-HTTP print-server double on loopback.
class NetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeTestBuildConfig(env);
        ASSERT_TRUE(server.start()) << server.error();
    }

    const platform::Environment& environment() const { return env.environment(); }
    std::string url(const std::string& pathAndQuery) const {
        return server.url() + "/" + pathAndQuery;
    }
    std::string port() const { return std::to_string(server.port()); }

    // One request to the endpoint, and only one, was received.
    tools::RecordedRequest onlyRequestTo(const std::string& endpoint) const {
        auto received = server.requestsTo(endpoint);
        EXPECT_EQ(received.size(), 1u) << endpoint;
        return received.empty() ? tools::RecordedRequest{} : received.front();
    }

    TestEnvironment env;
    platform::LogCapture logs;
    tools::PrintServerDouble server;
};

}  // namespace bx::test
