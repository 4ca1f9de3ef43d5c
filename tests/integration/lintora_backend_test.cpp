// The lintora backend run as CUPS runs it, with a spool folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/child_process.h"
#include "support/test_environment.h"

extern char** environ;

namespace bx::install {
namespace {

namespace fs = std::filesystem;

class LintoraBackendTest : public ::testing::Test {
  protected:
    LintoraBackendTest() {
        fs::create_directories(spool);
        fs::create_directories(state);
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        environment.push_back("LINTORA_SPOOL_DIR=" + spool.string());
        environment.push_back("LINTORA_STATE_DIR=" + state.string());
    }

    // Runs the backend for a job; the document on standard input unless it is named.
    platform::ChildProcessResult print(const std::string& job, const std::string& content,
                                       bool fromFile = true) {
        test::writeFile(document, content);
        if (fromFile) {
            return platform::runChildProcess(
                {backend, job, "alice", "title", "1", "", document.string()},
                environment);
        }
        return platform::runChildProcess(
            {"/bin/bash", "-c", R"(doc=$1; shift; exec "$@" <"$doc")", "print", document.string(),
             backend, job, "alice", "title", "1", ""},
            environment);
    }

    // The spool folder's files, by name.
    std::map<std::string, std::string> spoolFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(spool)) {
            files[entry.path().filename().string()] = test::readFile(entry.path());
        }
        return files;
    }

    test::TestEnvironment env;
    const fs::path spool = env.root() / "spool";
    const fs::path state = env.root() / "state";
    const fs::path document = env.root() / "document";
    const std::string backend = BEXOMER_BACKEND_PATH;
    std::vector<std::string> environment;
};

// What becomes of a job, by the status CUPS reads: 0 kept, 5 cancelled (this job can never be
// kept), 6 tried again later (the spool folder can be mended). A job that is not kept leaves
// nothing in the spool folder, and its reason as an "ERROR:" line.
TEST_F(LintoraBackendTest, EachJobEndsWithTheStatusOfWhatHappened) {
    const std::string mebibyte(1 << 20, 'x');
    struct Case {
        const char* name;
        std::string content;
        bool fromFile;
        std::string limits;  // the limits file; empty: none
        int status;
        std::string error;  // in the ERROR: line
    } cases[] = {
        {"a document named", "%PDF-1.4 a page", true, "", 0, ""},
        {"a document on standard input", "%PDF-1.4 a page", false, "", 0, ""},
        {"an empty document named", "", true, "", 5, "is empty"},
        {"an empty document on standard input", "", false, "", 5, "is empty"},
        {"exactly the largest job", mebibyte, false, "SpoolMaxJobMB=1\nSpoolMinFreeMB=0\n", 0, ""},
        {"one byte over, named", mebibyte + "x", true, "SpoolMaxJobMB=1\n", 5,
         "larger than the largest job this printer keeps (1 MB)"},
        {"one byte over, on standard input", mebibyte + "x", false, "SpoolMaxJobMB=1\n", 5,
         "larger than the largest job this printer keeps (1 MB)"},
        {"no largest job", mebibyte + "x", false, "SpoolMaxJobMB=0\nSpoolMinFreeMB=0\n", 0, ""},
        {"a floor above the free space", "%PDF-1.4", false, "SpoolMinFreeMB=999999999\n", 5,
         "has less than 999999999 MB free"},
        {"a limit that is no number is the default", "%PDF-1.4", false,
         "SpoolMaxJobMB=lots\nSpoolMinFreeMB=-5\n", 0, ""},
    };
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(state / "spool-limits");
        if (!c.limits.empty()) test::writeFile(state / "spool-limits", c.limits);
        const std::string id = std::to_string(++job);
        auto before = spoolFiles();
        auto run = print(id, c.content, c.fromFile);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, c.status) << run.standardError;
        auto after = spoolFiles();
        if (c.status == 0) {
            EXPECT_EQ(after["job-" + id + ".pdf"], c.content);
            EXPECT_NE(after["job-" + id + ".info"].find("job=" + id + "\n"), std::string::npos);
            EXPECT_EQ(after.size(), before.size() + 2);
        } else {
            EXPECT_NE(run.standardError.find("ERROR: "), std::string::npos) << run.standardError;
            EXPECT_NE(run.standardError.find(c.error), std::string::npos) << run.standardError;
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(LintoraBackendTest, AMissingSpoolFolderIsTriedAgainLater) {
    fs::remove(spool);
    auto run = print("7", "%PDF-1.4 a page", false);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 6) << run.standardError;
    EXPECT_NE(run.standardError.find("ERROR: The spool folder " + spool.string() +
                                     " is missing or not writable"),
              std::string::npos)
        << run.standardError;
}

// CUPS numbers jobs from 1 again when it has lost its job cache: an earlier job of the same
// number, or only one of its two files, is never replaced.
TEST_F(LintoraBackendTest, AJobNumberUsedAgainNeverReplacesAJob) {
    ASSERT_EQ(print("3", "first").exitStatus, 0);
    ASSERT_EQ(print("3", "second").exitStatus, 0);
    test::writeFile(spool / "job-3-3.pdf", "a document without its information");
    ASSERT_EQ(print("3", "third").exitStatus, 0);

    auto files = spoolFiles();
    EXPECT_EQ(files["job-3.pdf"], "first");
    EXPECT_EQ(files["job-3-2.pdf"], "second");
    EXPECT_EQ(files["job-3-3.pdf"], "a document without its information");
    EXPECT_FALSE(files.count("job-3-3.info"));
    EXPECT_EQ(files["job-3-4.pdf"], "third");
    for (const char* info : {"job-3.info", "job-3-2.info", "job-3-4.info"}) {
        EXPECT_NE(files[info].find("job=3\n"), std::string::npos) << info;
    }
    EXPECT_EQ(files.size(), 7u);
}

}  // namespace
}  // namespace bx::install
