// The calling thread's kernel id, which the owner checks of nodes, plug-ins
// and geometry stores compare on every draw.
#include "qvk/platform/thread.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qvk::platform {
namespace {

TEST(ThreadId, IsTheKernelIdOfEachThread) {
    EXPECT_EQ(thread_current_id(), static_cast<std::uint32_t>(gettid()));
    EXPECT_EQ(thread_current_id(), thread_current_id());
    std::uint32_t other = 0, other_kernel = 0;
    std::thread([&] {
        other = thread_current_id();
        other_kernel = static_cast<std::uint32_t>(gettid());
    }).join();
    EXPECT_EQ(other, other_kernel);
    EXPECT_NE(other, thread_current_id());
}

// A forked child runs on a new kernel thread: an id kept from the parent
// would make every owner check in the child answer for the parent's thread.
TEST(ThreadId, AForkedChildSeesItsOwnId) {
    const std::uint32_t parent = thread_current_id();
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        const std::uint32_t child = thread_current_id();
        _exit(child == static_cast<std::uint32_t>(gettid()) && child != parent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace qvk::platform
