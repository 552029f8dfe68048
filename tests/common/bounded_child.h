#pragma once
// Runs a piece of a test in a child process so that a hang fails the test
// instead of stalling the whole run. The bound is a guard, not a measurement:
// make it generous.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qvk::test {

// The child's exit code (body's answer), or -1 when the child did not end
// within `seconds` (it is then killed) or ended by a signal.
template <typename Body> int run_in_bounded_child(Body&& body, int seconds = 20) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(body());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qvk::test
