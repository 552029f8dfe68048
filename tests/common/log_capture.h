#pragma once
// Captures the default log's lines (debug level included) through its callback.
#include "qvk/core/log_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qvk::testing {

class LogCapture {
public:
    LogCapture() {
        LogMgr::get().start(nullptr, true);
        Log* log = LogMgr::get().get_default_log();
        log->set_trace_level_threshold(LOG_LEVEL_DEBUG);
        log->set_trace_callback(&LogCapture::on_line, this);
    }
    ~LogCapture() { LogMgr::get().stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }
    bool contains_prefix(const std::string& prefix) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

private:
    static void on_line(const char* text, void* user) {
        static_cast<LogCapture*>(user)->lines_.emplace_back(text);
    }
    std::vector<std::string> lines_;
};

} // namespace qvk::testing
