/*
 * Drives the process-wide log manager from start to stop and checks what reaches its log files and
 * callbacks. The fixture stops the manager before and after a test, because the one instance
 * outlives the tests and a default log left over would make the next start keep the old file.
 * Inside a test the usual path is start, create or fetch a Log, trace, then read the file back or
 * compare the texts a Recorder collected. The last test runs traces against kill and stop from
 * several threads.
 */
#include "qvk/core/log_mgr.h"

#include "common/temp_dir.h"
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qvk::Log;
using qvk::LogMgr;

namespace {

// A missing or unreadable file gives an empty string, so a test that cares whether the file exists
// must check that separately.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The callbacks are static because the log takes a plain function and a user pointer. user must be
// the Recorder, and it must outlive the last line traced. The texts are copied, so they stay valid
// after the callback returns.
struct Recorder {
    std::vector<std::string> narrow;
    std::vector<std::wstring> wide;
    static void on_narrow(const char* text, void* user) {
        static_cast<Recorder*>(user)->narrow.push_back(text);
    }
    static void on_wide(const wchar_t* text, void* user) {
        static_cast<Recorder*>(user)->wide.push_back(text);
    }
};

// Each test starts and stops the process-wide manager itself.
class LogManager : public ::testing::Test {
protected:
    void SetUp() override {
        LogMgr::get().stop();
        dir_ = qvk::test::make_temp_dir("logmgr_test");
        path_ = dir_ / "default.log";
    }
    void TearDown() override {
        // Stop comes first so that the logs have let go of their files before the folder is
        // deleted.
        LogMgr::get().stop();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    fs::path path_;
};

} // namespace

TEST_F(LogManager, LogMgr_GetReturnsOneInstanceFromEveryThread) {
    std::vector<LogMgr*> seen(4);
    std::vector<std::thread> threads;
    // A thread writes its own element and the vector is not resized, so the references stay valid
    // and no lock is needed. The joins come before the results are read.
    for (auto& p : seen)
        threads.emplace_back([&p] { p = LogMgr::getptr(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, &LogMgr::get());
}

TEST_F(LogManager, LogMgr_TracesAtTheirLevelsAndDropsDebugByDefault) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    auto& mgr = LogMgr::get();
    mgr.trace("i");
    mgr.trace_warning("w");
    mgr.trace_error("e");
    mgr.trace_debug("d");
    mgr.tracef("if %d", 1);
    mgr.tracef_warning("wf %d", 2);
    mgr.tracef_error("ef %d", 3);
    mgr.tracef_debug("df %d", 4);
    mgr.trace_w(L"iw");
    mgr.trace_warning_w(L"ww");
    mgr.trace_error_w(L"ew");
    mgr.trace_debug_w(L"dw");
    mgr.tracef_w(L"ifw %d", 5);
    mgr.tracef_warning_w(L"wfw %d", 6);
    mgr.tracef_error_w(L"efw %d", 7);
    mgr.tracef_debug_w(L"dfw %d", 8);
    mgr.simple_trace("s");
    mgr.simple_tracef("sf %d", 9);
    mgr.simple_trace_w(L"sw");
    mgr.simple_tracef_w(L"sfw %d", 10);
    mgr.stop();
    const std::string text = read_file(path_);
    const char* expected[] = {"[info ]\ti\n",
                              "[warn ]\tw\n",
                              "[error]\te\n",
                              "[info ]\tif 1\n",
                              "[warn ]\twf 2\n",
                              "[error]\tef 3\n",
                              "[info ]\tiw\n",
                              "[warn ]\tww\n",
                              "[error]\tew\n",
                              "[info ]\tifw 5\n",
                              "[warn ]\twfw 6\n",
                              "[error]\tefw 7\n",
                              "\ns\n\nsf 9\n\nsw\n\nsfw 10\n\n"};
    // The search resumes at the start of the last match, not behind it, because neighbouring
    // pieces can share a newline: the one ending the efw 7 line is also the first character of the
    // last piece. Skipping past the match would lose it.
    std::size_t at = 0;
    for (const char* piece : expected) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " in order in:\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("[debug]"), std::string::npos);
}

TEST_F(LogManager, LogMgr_CallbackSeesOnlyTheFormattedMessage) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    Recorder rec;
    LogMgr::get().get_default_log()->set_trace_callback(Recorder::on_narrow, &rec);
    LogMgr::get().get_default_log()->set_trace_callback_w(Recorder::on_wide, &rec);
    LogMgr::get().tracef("value %d", 42);
    LogMgr::get().tracef_w(L"wide %ls", L"\u00E9");
    // The manager's formatted lines reach the callback without header or tag, unlike those of
    // Log::tracef, whose callback text carries both in header mode 0.
    EXPECT_EQ(rec.narrow, std::vector<std::string>{"value 42"});
    EXPECT_EQ(rec.wide, std::vector<std::wstring>{L"wide \u00E9"});
}

TEST_F(LogManager, LogMgr_FormatsAreCutAt8191And4095) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    Recorder rec;
    LogMgr::get().get_default_log()->set_trace_callback(Recorder::on_narrow, &rec);
    LogMgr::get().get_default_log()->set_trace_callback_w(Recorder::on_wide, &rec);
    const std::string big(10000, 'x');
    LogMgr::get().tracef("%s", big.c_str());
    LogMgr::get().simple_tracef("%s", big.c_str());
    const std::wstring wbig(6000, L'y');
    LogMgr::get().tracef_w(L"%ls", wbig.c_str());
    LogMgr::get().simple_tracef_w(L"%ls", wbig.c_str());
    ASSERT_EQ(rec.narrow.size(), 2u);
    EXPECT_EQ(rec.narrow[0], std::string(8191, 'x'));
    // The cut is made before the simple form adds its newline, so this text is 8191 + 1 characters
    // long.
    EXPECT_EQ(rec.narrow[1], std::string(8191, 'x') + "\n");
    ASSERT_EQ(rec.wide.size(), 2u);
    EXPECT_EQ(rec.wide[0], std::wstring(4095, L'y'));
    EXPECT_EQ(rec.wide[1], std::wstring(4095, L'y') + L"\n");
}

TEST_F(LogManager, LogMgr_NullFileNameGivesCallbackOnlyDefaultLog) {
    ASSERT_TRUE(LogMgr::get().start(nullptr, true));
    Log* log = LogMgr::get().get_default_log();
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->get_filename(), "");
    Recorder rec;
    log->set_trace_callback(Recorder::on_narrow, &rec);
    LogMgr::get().trace("hello");
    EXPECT_EQ(rec.narrow, std::vector<std::string>{"hello"});
    // Asking for a log with a null name finds the default log started with a null name, so no
    // second one is made.
    EXPECT_EQ(LogMgr::get().create_log(nullptr, false), log);
}

TEST_F(LogManager, LogMgr_SecondStartKeepsTheFirstDefaultLog) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    Log* first = LogMgr::get().get_default_log();
    const fs::path other = dir_ / "other.log";
    EXPECT_TRUE(LogMgr::get().start(other.c_str(), true));
    EXPECT_EQ(LogMgr::get().get_default_log(), first);
    // The trace must come before the exists check: a file is opened by its first line, so without
    // one the other file would be absent in either case.
    LogMgr::get().trace("to first");
    EXPECT_NE(read_file(path_).find("to first"), std::string::npos);
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(LogManager, LogMgr_TracesWithoutDefaultLogAreDropped) {
    // The fixture has stopped the manager and nothing started it again, so the calls here must
    // cope with having no default log; create_log then gives null and stop still reports success.
    EXPECT_EQ(LogMgr::get().get_default_log(), nullptr);
    LogMgr::get().trace("nobody");
    LogMgr::get().tracef("nobody %d", 1);
    LogMgr::get().tracef_w(L"nobody %d", 1);
    LogMgr::get().trace(nullptr);
    EXPECT_TRUE(LogMgr::get().stop());
    EXPECT_EQ(LogMgr::get().create_log(nullptr, true), nullptr);
}

TEST_F(LogManager, LogMgr_KeepsLogsByNameAndKillsOnlyItsOwn) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    const fs::path a = dir_ / "a.log";
    Log* log_a = LogMgr::get().create_log(a.c_str(), true);
    ASSERT_NE(log_a, nullptr);
    EXPECT_EQ(LogMgr::get().create_log(a.c_str(), false), log_a) << "one file, one log";
    EXPECT_NE(LogMgr::get().create_log((dir_ / "b.log").c_str(), true), log_a);
    EXPECT_FALSE(fs::exists(a)) << "opened by the first line only";

    // kill_log needs an entry under the log's current name, and that entry must be this very
    // object. The stranger fails the second condition, the renamed log the first.
    Log stranger;
    stranger.set_filename(a.c_str());
    EXPECT_FALSE(LogMgr::get().kill_log(&stranger)) << "same name, not the manager's log";
    Log* renamed = LogMgr::get().create_log((dir_ / "c.log").c_str(), true);
    renamed->set_filename((dir_ / "d.log").c_str());
    EXPECT_FALSE(LogMgr::get().kill_log(renamed)) << "no entry under its current name";
    EXPECT_FALSE(LogMgr::get().kill_log(nullptr));

    log_a->trace(qvk::LOG_LEVEL_INFO, "in a");
    EXPECT_TRUE(LogMgr::get().kill_log(log_a));
    EXPECT_NE(read_file(a).find("in a\n"), std::string::npos);
    // log_a no longer points to a live log, so the manager has to refuse it by address, without
    // asking it for its file name.
    EXPECT_FALSE(LogMgr::get().kill_log(log_a)) << "a killed log is not read again";
    EXPECT_NE(LogMgr::get().create_log(a.c_str(), true), nullptr);
}

TEST_F(LogManager, LogMgr_KillingTheDefaultLogDropsLaterTraces) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    LogMgr::get().trace("before");
    // Killing the default log also clears the manager's pointer to it; otherwise the next trace
    // would use a dead log.
    EXPECT_TRUE(LogMgr::get().kill_log(LogMgr::get().get_default_log()));
    EXPECT_EQ(LogMgr::get().get_default_log(), nullptr);
    LogMgr::get().trace("after");
    const std::string text = read_file(path_);
    EXPECT_NE(text.find("before"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST_F(LogManager, LogMgr_StopClosesEveryLogAndAllowsAFreshStart) {
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    LogMgr::get().trace("one");
    EXPECT_TRUE(LogMgr::get().stop());
    EXPECT_EQ(LogMgr::get().get_default_log(), nullptr);
    LogMgr::get().trace("dropped");
    ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
    LogMgr::get().trace("two");
    const std::string text = read_file(path_);
    EXPECT_EQ(text.find("one"), std::string::npos) << "the new default log truncates";
    // Counter 0000001 shows that the restart made a new Log: closing and reusing the same object
    // would carry the count on.
    EXPECT_NE(text.find("(0000001)\t[info ]\ttwo"), std::string::npos) << text;
}

// Traces from other threads while the manager lets go of its logs: under the
// sanitizers a use of a deleted log fails this test, and a line that still
// held the log must not reopen (and so truncate) the closed file.
TEST_F(LogManager, LogMgr_TracesRacingStopAndKillLogUseNoDeletedLog) {
    for (int round = 0; round < 20; ++round) {
        // This ASSERT stands before the threads start: returning early with joinable threads would
        // end the process in std::terminate.
        ASSERT_TRUE(LogMgr::get().start(path_.c_str(), true));
        std::atomic<bool> done{false};
        std::vector<std::thread> tracers;
        for (int t = 0; t < 3; ++t) {
            tracers.emplace_back([&] {
                while (!done) {
                    LogMgr::get().tracef("round %d", round);
                    LogMgr::get().trace_w(L"wide");
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Odd rounds kill the default log before stopping and even rounds go straight to stop, so
        // both ways of retiring a log meet running traces.
        if (round % 2) LogMgr::get().kill_log(LogMgr::get().get_default_log());
        // The comma operator makes stop finish before the file is read, which gives the content as
        // it was at closing.
        const std::string at_stop = (LogMgr::get().stop(), read_file(path_));
        // The tracers keep running after stop, so a late writer has time to change the file before
        // the second reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done = true;
        for (auto& t : tracers)
            t.join();
        EXPECT_EQ(read_file(path_), at_stop) << "a retired log wrote after stop";
    }
}
