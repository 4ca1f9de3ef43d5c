// libcurl's global set-up is not thread-safe: run it once, through the application delegate as
// the programs do, before any test starts a thread.
#include <gtest/gtest.h>

#include "app/app_delegate.h"

namespace {

class CurlGlobalEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { delegate_.applicationWillFinishLaunching(); }
    void TearDown() override { delegate_.applicationWillTerminate(); }

  private:
    bx::app::AppDelegate delegate_;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new CurlGlobalEnvironment);

}  // namespace
