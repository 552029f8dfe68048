/*
 * Starts real child processes and checks their streams, directory, exit codes and states, then the
 * search for executables. Most checks run a small sh script that tests a condition from inside the
 * child and reports it as its exit status, so 0 means that the condition held.
 */
#include "qvk/platform/process_spawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using qvk::platform::PROCESS_STATE_ENDED;
using qvk::platform::PROCESS_STATE_RUNNING;

// Exit status of a sh script run through process_spawn, -1 when it did not end.
int exit_status(const std::string& script, const char* directory = nullptr) {
    std::uint32_t pid = 0;
    // A failed start gives -2, which keeps it apart from a child that did not end within the 10
    // seconds below.
    if (!qvk::platform::process_spawn({"sh", "-c", script}, directory, &pid)) return -2;
    int status = -1;
    if (qvk::platform::process_wait(pid, 10000, &status) != PROCESS_STATE_ENDED) return -1;
    return status;
}

TEST(ProcessSpawn, ChildGetsDevNullStreamsAndNoOtherDescriptor) {
    // Opened without close-on-exec, as a careless host might.
    const int inherited = open("/dev/zero", O_RDONLY);
    // A descriptor below 3 would be a standard stream, which the child has anyway, and the check
    // for its absence would fail.
    ASSERT_GE(inherited, 3);
    for (int fd : {0, 1, 2})
        EXPECT_EQ(exit_status("[ \"$(readlink /proc/$$/fd/" + std::to_string(fd) + ")\" = /dev/null ]"), 0)
            << fd;
    // $$ is the sh process itself, so the listing is that of the spawned child.
    EXPECT_EQ(exit_status("[ ! -e /proc/$$/fd/" + std::to_string(inherited) + " ]"), 0);
    close(inherited);
}

TEST(ProcessSpawn, RunsInTheGivenDirectoryAndReportsExitCodes) {
    EXPECT_EQ(exit_status("[ \"$(pwd)\" = /tmp ]", "/tmp"), 0);
    EXPECT_EQ(exit_status("exit 3"), 3);
    // The shell kills itself, so the library turns the signal into a status: 128 + 9 = 137.
    EXPECT_EQ(exit_status("kill -9 $$"), 128 + 9);
}

TEST(ProcessSpawn, RefusesEmptyVectorsAndMissingPrograms) {
    // A marker value that shows a failed start leaves the output untouched.
    std::uint32_t pid = 77;
    EXPECT_FALSE(qvk::platform::process_spawn({}, nullptr, &pid));
    EXPECT_FALSE(qvk::platform::process_spawn({""}, nullptr, &pid));
    EXPECT_FALSE(qvk::platform::process_spawn({"qvk-no-such-program-here"}, nullptr, &pid));
    EXPECT_EQ(pid, 77u);
}

TEST(ProcessSpawn, PollSaysRunningThenEndedAndEndedForStrangers) {
    std::uint32_t pid = 0;
    ASSERT_TRUE(qvk::platform::process_spawn({"sleep", "0.3"}, nullptr, &pid));
    EXPECT_EQ(qvk::platform::process_poll(pid, nullptr), PROCESS_STATE_RUNNING);
    EXPECT_EQ(qvk::platform::process_wait(pid, 10000, nullptr), PROCESS_STATE_ENDED);
    // Reaped: no longer our child.
    EXPECT_EQ(qvk::platform::process_poll(pid, nullptr), PROCESS_STATE_ENDED);
    // Process 1 is alive but is not a child of the test, and so counts as ended.
    EXPECT_EQ(qvk::platform::process_poll(1, nullptr), PROCESS_STATE_ENDED);
}

TEST(ProcessSpawn, FindsExecutablesByPathDirectoryAndSearchPath) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qvk_find_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tool") << "#!/bin/sh\n";
    std::ofstream(dir / "plain.txt") << "text\n";
    // The execute bit is what sets this file apart from plain.txt in the lookups below.
    chmod((dir / "tool").c_str(), 0700);

    EXPECT_EQ(qvk::platform::process_find_executable("tool", dir.c_str()), (dir / "tool").string());
    // The name is joined to the directory as given, so "./" stays in the result.
    EXPECT_EQ(qvk::platform::process_find_executable("./tool", dir.c_str()), (dir / "./tool").string());
    EXPECT_EQ(qvk::platform::process_find_executable("plain.txt", dir.c_str()), "");
    // Where sh lives differs between systems, so just the last letter is compared.
    EXPECT_EQ(qvk::platform::process_find_executable("sh", nullptr).back(), 'h');
    EXPECT_EQ(qvk::platform::process_find_executable("qvk-no-such-program-here", nullptr), "");
    EXPECT_EQ(qvk::platform::process_find_executable("", nullptr), "");
    EXPECT_EQ(qvk::platform::process_find_executable(dir.c_str(), nullptr), ""); // a directory
    std::filesystem::remove_all(dir);
}

} // namespace
