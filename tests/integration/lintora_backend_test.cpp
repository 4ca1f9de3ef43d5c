// The bundle's lintora backend run as CUPS runs it, with a spool folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/child_process.h"
#include "support/test_environment.h"

extern char** environ;

namespace bx::install {
namespace {

namespace fs = std::filesystem;

TEST(LintoraBackendTest, KeepsADocumentAndRefusesAnEmptyOne) {
    test::TestEnvironment env;
    const fs::path spool = env.root() / "spool";
    fs::create_directories(spool);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back("LINTORA_SPOOL_DIR=" + spool.string());
    const std::string backend = std::string(BEXOMER_RESOURCES_DIR) + "/lintora";
    const fs::path document = env.root() / "document";

    struct Case {
        const char* name;
        std::string content;
        bool fromFile;  // otherwise on standard input, which is /dev/null here
        int status;
    } cases[] = {
        {"a document named", "%PDF-1.4 a page", true, 0},
        {"an empty document named", "", true, 5},
        {"an empty document on standard input", "", false, 5},
    };
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++job);
        test::writeFile(document, c.content);
        std::vector<std::string> argv = {"/bin/bash", backend, id, "alice", "title", "1", ""};
        if (c.fromFile) argv.push_back(document.string());
        auto run = platform::runChildProcess(argv, environment);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, c.status) << run.standardError;
        const fs::path kept = spool / ("job-" + id + ".pdf");
        if (c.status == 0) {
            EXPECT_EQ(test::readFile(kept), c.content);
            EXPECT_TRUE(fs::exists(spool / ("job-" + id + ".info")));
        } else {
            EXPECT_NE(run.standardError.find("ERROR: "), std::string::npos) << run.standardError;
            // Nothing of the job is left in the spool folder.
            std::vector<fs::path> left;
            for (const auto& entry : fs::directory_iterator(spool)) {
                if (entry.path().filename().string().find("job-" + id) != std::string::npos) {
                    left.push_back(entry.path());
                }
            }
            EXPECT_EQ(left, std::vector<fs::path>{});
        }
    }
}

}  // namespace
}  // namespace bx::install
