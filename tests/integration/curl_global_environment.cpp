// libcurl's global set-up is not thread-safe: run it once, as the programs do, before any test
// starts a thread.
#include <gtest/gtest.h>

#include <optional>

#include "net/network_libraries.h"

namespace {

class CurlGlobalEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { libraries_.emplace(); }
    void TearDown() override { libraries_.reset(); }

  private:
    std::optional<bx::net::NetworkLibraries> libraries_;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new CurlGlobalEnvironment);

}  // namespace
