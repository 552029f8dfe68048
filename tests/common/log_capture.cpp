/*
 * Hooks a callback into the default log and stores the lines it hands over, so that a test can
 * search them. The constructor finds or starts the log, and the destructor unhooks the callback
 * before it stops the manager. lock_ guards lines_ between the logging threads in on_line and the
 * test that reads.
 */
#include "common/log_capture.h"

#include "qvk/core/log.h"
#include "qvk/core/log_mgr.h"

#include <algorithm>

namespace qvk::test {

LogCapture::LogCapture() {
    LogMgr& manager = LogMgr::get();
    if (manager.get_default_log() == nullptr) started_manager_ = manager.start(nullptr, true);
    Log* log = manager.get_default_log();
    // Without a default log the capture can still be used; it just receives no lines.
    if (log == nullptr) return;
    log->enable();
    log->set_trace_level_threshold(LOG_LEVEL_DEBUG);
    log->set_trace_callback(&LogCapture::on_line, this);
}

LogCapture::~LogCapture() {
    LogMgr& manager = LogMgr::get();
    if (Log* log = manager.get_default_log()) {
        // Unhooked under the log's own lock: a line in progress on another
        // thread finishes before the capture goes.
        log->set_trace_callback(nullptr, nullptr);
        log->set_trace_level_threshold(LOG_LEVEL_INFO);
    }
    if (started_manager_) manager.stop();
}

void LogCapture::on_line(const char* text, void* user) {
    if (text == nullptr) return;
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->lines_.emplace_back(text);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
}

int LogCapture::count(const std::string& line) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

// Counts lines, not occurrences: searching for "a", the line "a a" counts once. An empty text
// matches every line.
size_t LogCapture::count_containing(const std::string& text) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

bool LogCapture::contains_prefix(const std::string& prefix) const {
    std::lock_guard<std::mutex> hold(lock_);
    // rfind from position 0 can match only at the start of the line, so the rest is not scanned.
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

} // namespace qvk::test
