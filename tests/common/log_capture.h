#pragma once
// Lines written to the default log while alive, debug lines included.
// Threads of the code under test (a server's clients, a saver thread) write
// while the test reads: every read is a copy taken under the lock.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qvk::test {

class LogCapture {
public:
    // Starts the log manager when nothing else has; only the capture that
    // started it stops it again.
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();
    // Lines equal to `line`.
    int count(const std::string& line) const;
    size_t count_containing(const std::string& text) const;
    bool contains(const std::string& text) const { return count_containing(text) > 0; }
    bool contains_prefix(const std::string& prefix) const;

private:
    static void on_line(const char* text, void* user);
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    bool started_manager_ = false;
};

} // namespace qvk::test
