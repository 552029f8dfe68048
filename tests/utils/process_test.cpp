/*
 * Starts real child processes and follows them through running, ended, reaped and closed. A child
 * that has ended stays a zombie until the library reaps it, which happens inside calls such as
 * process_is_running or a later process_create. The library's own entry for a child is separate
 * from that and lasts until process_close. The tests therefore look at /proc as well as at the
 * library's answers.
 */
#include "qvk/utils/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A zombie still has its /proc entry, in state Z; a reaped child has none.
bool has_proc_entry(std::uint32_t pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

// Polls up to 2000 times with 5 ms between, about ten seconds, and gives false if the child is
// still running then. Asking the library is also what gets the child reaped.
bool wait_until_ended(std::uint32_t pid) {
    for (int i = 0; i < 2000; ++i) {
        if (!qvk::utils::process_is_running(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(Process, RunningThenEndedAndReapedNoZombie) {
    std::uint32_t pid = 0;
    ASSERT_TRUE(qvk::utils::process_create("sleep 0.2", &pid));
    EXPECT_TRUE(qvk::utils::process_is_running(pid));
    ASSERT_TRUE(wait_until_ended(pid));
    EXPECT_FALSE(has_proc_entry(pid));
    EXPECT_FALSE(qvk::utils::process_is_running(pid)); // the entry still exists
    EXPECT_TRUE(qvk::utils::process_close(pid));
    // The first close removed the entry, so the pid is unknown now.
    EXPECT_FALSE(qvk::utils::process_close(pid));
    EXPECT_FALSE(qvk::utils::process_is_running(pid));
}

TEST(Process, ClosedRunningChildIsReapedByLaterCalls) {
    std::uint32_t pid = 0;
    ASSERT_TRUE(qvk::utils::process_create("sleep 0.1", &pid));
    EXPECT_TRUE(qvk::utils::process_close(pid)); // goes on running
    EXPECT_TRUE(has_proc_entry(pid));
    // No library call may stand between the close and the next check, since it could reap the
    // child. 400 ms leave ample time for a sleep of 0.1 s to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(has_proc_entry(pid)); // ended but unreaped until the library is called again
    std::uint32_t other = 0;
    // Starting another process is the later call that collects the closed child.
    ASSERT_TRUE(qvk::utils::process_create("true", &other));
    EXPECT_FALSE(has_proc_entry(pid));
    ASSERT_TRUE(wait_until_ended(other));
    qvk::utils::process_close(other);
}

TEST(Process, BadCommandLinesWriteNothing) {
    // A recognisable value that must survive all the failed calls.
    std::uint32_t pid = 12345;
    EXPECT_FALSE(qvk::utils::process_create(nullptr, &pid));
    EXPECT_FALSE(qvk::utils::process_create("", &pid));
    EXPECT_FALSE(qvk::utils::process_create("   ", &pid));
    EXPECT_FALSE(qvk::utils::process_create("qvk-no-such-program-here --flag", &pid));
    EXPECT_FALSE(qvk::utils::process_create("true", nullptr));
    EXPECT_FALSE(qvk::utils::process_create_w(nullptr, &pid));
    EXPECT_EQ(pid, 12345u);
    // Process 1 exists on the system but was not started through the library, so it is treated as
    // unknown.
    EXPECT_FALSE(qvk::utils::process_is_running(1));
    EXPECT_FALSE(qvk::utils::process_close(1));
}

TEST(Process, ShellCharactersReachTheProgramAsText) {
    // Through a shell this would create the file; split and run directly it is
    // only an argument of echo.
    const std::filesystem::path marker =
        std::filesystem::temp_directory_path() /
        ("qvk_injected_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Removes a leftover from an earlier run, which would look like a failure below.
    std::filesystem::remove(marker);
    std::uint32_t pid = 0;
    // Two separate traps: a shell would run the touch behind the semicolon as a second command,
    // and the one in $( ) while building echo's arguments.
    const std::string line = "echo x; touch " + marker.string() + " $(touch " + marker.string() + ")";
    ASSERT_TRUE(qvk::utils::process_create(line.c_str(), &pid));
    // The check for the file makes sense only after the child has ended, as an earlier look could
    // miss it.
    ASSERT_TRUE(wait_until_ended(pid));
    qvk::utils::process_close(pid);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, WideCommandLineStartsTheSameWay) {
    std::uint32_t pid = 0;
    ASSERT_TRUE(qvk::utils::process_create_w(L"sleep 0.05", &pid));
    EXPECT_TRUE(wait_until_ended(pid));
    EXPECT_TRUE(qvk::utils::process_close(pid));
}

} // namespace
