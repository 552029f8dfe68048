/*
 * Checks the engine's start and stop calls and the logging shortcuts that work on its default log.
 * A start opens that log, enables it or leaves it disabled, and sends each line to a file, a
 * callback or both; a stop writes the closing lines and removes the log. Kernel and default log
 * are shared by the whole process, so each test has to end stopped for the next one to begin
 * clean.
 */
#include "qvk/engine/core_api.h"

#include "qvk/core/kernel.h"
#include "qvk/core/log_mgr.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string START_LINE = "Torvix Core 0.62.1.0 (codename: Tessel) initialization ok.";

struct Lines {
    std::vector<std::string> lines;
    // Static, so that it fits a plain function pointer; the object to fill arrives through the
    // user pointer. The text is copied into a string, so it does not depend on how long the
    // caller's buffer lives.
    static void on_line(const char* text, void* user) { static_cast<Lines*>(user)->lines.emplace_back(text); }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CoreApiTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Stopping comes before the directory is removed, so the log is finished with its file by
        // then. A test that has already stopped the engine is no problem, as a second stop does
        // nothing harmful.
        qvk::core::stop(nullptr);
        std::filesystem::remove_all(std::filesystem::path(log_file).parent_path());
    }
    const std::string log_file = (qvk::test::make_temp_dir("core_api_test") / "core.log").string();
    Lines received;
};

TEST_F(CoreApiTest, StartWritesInitializationLineToFileAndCallback) {
    ASSERT_TRUE(qvk::core::start(log_file.c_str(), true, &Lines::on_line, &received));
    EXPECT_TRUE(qvk::Kernel::get().is_started());
    EXPECT_EQ(received.count(START_LINE), 1);
    // The file has a level tag, padded to five characters, and a tab in front of the text, while
    // the callback receives the bare text.
    EXPECT_NE(read_file(log_file).find("[info ]\t" + START_LINE + "\n"), std::string::npos);
    EXPECT_TRUE(qvk::core::stop("closing text"));
    EXPECT_FALSE(qvk::Kernel::get().is_started());
    EXPECT_EQ(received.count("Torvix Core stopped ok."), 1);
    ASSERT_FALSE(received.lines.empty());
    // The caller's text is the very last line, after the one that reports the stop.
    EXPECT_EQ(received.lines.back(), "closing text");
    EXPECT_EQ(qvk::core::log_get_default(), nullptr);
    const std::string file = read_file(log_file);
    EXPECT_LT(file.find(START_LINE), file.find("closing text"));
}

TEST_F(CoreApiTest, SecondStartLogsNothingMore) {
    qvk::core::start(nullptr, true, &Lines::on_line, &received);
    EXPECT_TRUE(qvk::core::start(nullptr, true, &Lines::on_line, &received));
    EXPECT_EQ(received.count(START_LINE), 1);
}

TEST_F(CoreApiTest, DisabledLogInstallsCallbackForLaterLines) {
    ASSERT_TRUE(qvk::core::start(nullptr, false, &Lines::on_line, &received));
    EXPECT_TRUE(received.lines.empty());
    // The callback was installed by the disabled start, so turning the log on is enough for the
    // next line to reach it.
    qvk::core::log_enable(true);
    qvk::core::log_trace("now enabled");
    EXPECT_EQ(received.lines, std::vector<std::string>{"now enabled"});
}

TEST_F(CoreApiTest, StartAndStopTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(qvk::core::start(nullptr, true, &Lines::on_line, &received));
        ASSERT_TRUE(qvk::core::stop(nullptr));
    }
    EXPECT_EQ(received.count(START_LINE), 2);
    EXPECT_EQ(received.count("Torvix Core stopped ok."), 2);
}

TEST_F(CoreApiTest, StopWithoutStartIsHarmless) {
    EXPECT_TRUE(qvk::core::stop("nobody listens"));
    EXPECT_TRUE(qvk::core::stop(nullptr));
    EXPECT_FALSE(qvk::Kernel::get().is_started());
}

TEST_F(CoreApiTest, LogCallsWithoutDefaultLogDoNothing) {
    EXPECT_EQ(qvk::core::log_get_default(), nullptr);
    qvk::core::log_enable(true);
    qvk::core::log_set_callback(&Lines::on_line, &received);
    qvk::core::log_trace("dropped");
    EXPECT_TRUE(received.lines.empty());
}

TEST_F(CoreApiTest, LogShortcutsWriteAtTheirLevels) {
    ASSERT_TRUE(qvk::core::log_start(log_file.c_str()));
    qvk::Log* log = qvk::core::log_get_default();
    ASSERT_NE(log, nullptr);
    qvk::core::log_set_callback(&Lines::on_line, &received);
    qvk::core::log_trace("dropped while disabled");
    qvk::core::log_enable(true);
    // Set to the debug level so that the debug line passes along with the other three.
    log->set_trace_level_threshold(qvk::LOG_LEVEL_DEBUG);
    qvk::core::log_trace("i");
    qvk::core::log_trace_warning("w");
    qvk::core::log_trace_error("e");
    qvk::core::log_trace_debug("d");
    EXPECT_EQ(received.lines, (std::vector<std::string>{"i", "w", "e", "d"}));
    EXPECT_TRUE(qvk::core::log_stop());
    // Read after log_stop(), when the log has finished writing.
    const std::string file = read_file(log_file);
    for (const char* tagged : {"[info ]\ti\n", "[warn ]\tw\n", "[error]\te\n", "[debug]\td\n"})
        EXPECT_NE(file.find(tagged), std::string::npos) << tagged;
}

TEST_F(CoreApiTest, PlatformShortcuts) {
    qvk::Kernel::get().init_platform_information();
    EXPECT_STREQ(qvk::core::get_platform_name(), "Linux");
    EXPECT_EQ(qvk::core::get_platform_bitness(), 64);
    EXPECT_STREQ(qvk::core::get_engine_codename(), "Tessel");
}

} // namespace
