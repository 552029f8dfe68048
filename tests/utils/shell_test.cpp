/*
 * Checks how URLs, documents and programs are started by putting a fake xdg-open first on PATH and
 * reading back what it was given. SetUp writes that script and points its environment variables at
 * a record file. A test then calls a function of qvk::utils and compares the result and the
 * record, which holds the working directory, the argument count and the arguments. The tests share
 * the process environment, so SetUp clears the stub's knobs and the destructor of path_ puts PATH
 * back.
 */
#include "qvk/utils/shell.h"

#include "common/log_capture.h"
#include "common/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A stand-in opener on PATH: it records its directory and arguments, one a
// line, and ends with the status in QVK_STUB_EXIT after QVK_STUB_SLEEP seconds.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directory.
        dir_ = fs::temp_directory_path() / ("qvk_shell_" + std::to_string(getpid()));
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "work");
        record_ = dir_ / "record.txt";
        write_script(
            dir_ / "bin" / "xdg-open",
            "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$QVK_STUB_OUT\"\n"
            "sleep \"${QVK_STUB_SLEEP:-0}\"\nexit \"${QVK_STUB_EXIT:-0}\"\n");
        const char* path = std::getenv("PATH");
        // The stub's directory goes first so that it wins over an installed xdg-open. The old PATH
        // stays behind it because the script itself needs sleep.
        path_.emplace("PATH", (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        setenv("QVK_STUB_OUT", record_.c_str(), 1);
        unsetenv("QVK_STUB_EXIT");
        unsetenv("QVK_STUB_SLEEP");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream is closed at the end of its statement, so the text is on file before
    // the script can be run. Mode 0700 adds the execute bit, which the notes.txt of a later test
    // lacks.
    static void write_script(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
        chmod(path.c_str(), 0700);
    }

    // The record, waiting for it when the recorder runs in the background.
    std::string record() const {
        // Gives up after about 2 s (400 times 5 ms). The extra 20 ms is there because the shell
        // creates the file before the echo lines have filled it.
        for (int i = 0; i < 400 && !fs::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(record_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    fs::path record_;
    // Also undoes what a test sets PATH to.
    std::optional<qvk::test::ScopedEnv> path_;
};

TEST_F(ShellTest, OpenUrlPassesTheTextAsOneArgument) {
    // Spaces, $(id), a semicolon and backquotes would be split or expanded by a shell. A count of
    // 1 and the unchanged text show that none handled them.
    const char* url = "https://example.invalid/a b?x=1&y=$(id);rm -rf ~ `id`";
    EXPECT_TRUE(qvk::utils::open_url(url));
    EXPECT_EQ(record(), fs::current_path().string() + "\n1\n" + url + "\n");
    EXPECT_TRUE(qvk::utils::open_url_w(L"caf\u00e9.txt"));
    EXPECT_EQ(record(), fs::current_path().string() + "\n1\ncaf\xc3\xa9.txt\n");
}

TEST_F(ShellTest, OpenUrlReportsTheOpenersStatus) {
    setenv("QVK_STUB_EXIT", "4", 1);
    EXPECT_FALSE(qvk::utils::open_url("file:///nothing/here"));
    EXPECT_FALSE(qvk::utils::open_url(""));
    EXPECT_FALSE(qvk::utils::open_url(nullptr));
    EXPECT_FALSE(qvk::utils::open_url_w(nullptr));
}

// The stub would fail, but only after 7 s, so its status 1 comes too late to count. The upper
// bound of 6.9 s proves that the call returned before the opener ended.
TEST_F(ShellTest, OpenerStillBusyAfterFiveSecondsCountsAsStarted) {
    setenv("QVK_STUB_SLEEP", "7", 1);
    setenv("QVK_STUB_EXIT", "1", 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(qvk::utils::open_url("https://example.invalid/"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(6900));
}

TEST_F(ShellTest, MissingOpenerIsFalse) {
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(qvk::utils::open_url("https://example.invalid/"));
}

// The suite's tests share one process: the stand-in's PATH, or the one a test
// sets, must be gone when the test is.
TEST(ShellFixture, PathIsAsBeforeOnceATestIsOver) {
    struct OneTest : ShellTest {
        void TestBody() override { setenv("PATH", "/nonexistent", 1); }
        void run() {
            SetUp();
            TestBody();
            TearDown();
        }
    };
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    // Copied, since a later setenv may invalidate the pointer that getenv returned.
    const std::string before = path;
    // TearDown only deletes the directory. PATH comes back when the temporary is destroyed at the
    // end of this statement, before the check below.
    OneTest().run();
    EXPECT_STREQ(std::getenv("PATH"), before.c_str());
}

TEST_F(ShellTest, ShellExeRunsExecutablesWithSplitParametersInTheDirectory) {
    write_script(
        dir_ / "work" / "tool",
        "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$QVK_STUB_OUT\"\n");
    const std::string work = (dir_ / "work").string();
    // Quotes group words and a backslash keeps a quote literal, so this text gives three
    // arguments: one, two words and a"q. The bare name "tool" is found through the directory
    // passed in.
    EXPECT_TRUE(qvk::utils::shell_exe("tool", "one \"two words\" a\\\"q", work.c_str(), 1, 0, false));
    EXPECT_EQ(record(), work + "\n3\none\ntwo words\na\"q\n");
    // Without the removal, record() would find the first run's file and return before the second
    // run had written its own.
    fs::remove(record_);
    EXPECT_TRUE(qvk::utils::shell_exe((dir_ / "work" / "tool").c_str(), nullptr, nullptr, 1, 0, false));
    EXPECT_EQ(record(), fs::current_path().string() + "\n0\n");
}

TEST_F(ShellTest, ShellExeOpensDocumentsThroughTheOpener) {
    std::ofstream(dir_ / "work" / "notes.txt") << "text\n";
    const std::string work = (dir_ / "work").string();
    EXPECT_TRUE(qvk::utils::shell_exe("notes.txt", "ignored", work.c_str(), 1, 0, false));
    EXPECT_EQ(record(), work + "\n1\nnotes.txt\n");
    EXPECT_TRUE(qvk::utils::shell_exe_w(L"notes.txt", nullptr, nullptr, 1, 0, false));
}

TEST_F(ShellTest, ShellExeRefusesElevationWithALineAndEmptyFiles) {
    qvk::test::LogCapture log;
    EXPECT_FALSE(qvk::utils::shell_exe("tool", nullptr, nullptr, 1, 0, true));
    EXPECT_TRUE(
        log.contains_prefix("qvk::utils - shell_exe (tool): running as administrator is not available."));
    // No record means that nothing was started before the refusal.
    EXPECT_FALSE(fs::exists(record_));
    EXPECT_FALSE(qvk::utils::shell_exe(nullptr, nullptr, nullptr, 1, 0, false));
    EXPECT_FALSE(qvk::utils::shell_exe("", nullptr, nullptr, 1, 0, false));
    EXPECT_FALSE(qvk::utils::shell_exe_w(L"", nullptr, nullptr, 1, 0, false));
}

} // namespace
