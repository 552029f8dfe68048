#pragma once
// The private record of a Log, shared with the log manager (which retires a
// log before closing it). Internal: not exported.
#include "qvk/core/log.h"
#include "qvk/core/thread_lock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qvk {

struct Log::Private {
    class LineScope;

    // Guarded by `lock`.
    std::string filename;
    std::FILE* stream = nullptr;
    bool file_open = false;
    bool open_attempted = false;
    // Unsigned so that counting past 2^31 - 1 wraps instead of overflowing.
    std::uint32_t counter = 0;
    LogTraceCallback callback = nullptr;
    LogTraceCallbackW callback_w = nullptr;
    void* user = nullptr;

    // Switches that any thread may flip while others trace.
    std::atomic<bool> enabled{false};
    std::atomic<bool> append{false};
    std::atomic<bool> terminal{false};
    std::atomic<bool> to_file{true};
    std::atomic<bool> use_lock{true};
    std::atomic<int> threshold{LOG_LEVEL_INFO};
    std::atomic<int> header_mode{0};
    // Set by the manager when it lets go of the log: a line that still holds
    // the log then writes nothing and never reopens (and so truncates) the file.
    std::atomic<bool> retired{false};

    ThreadLock lock;

    bool passes(int level, const void* text) const;
    // Runs `write` for one line when the line passes the log's gate.
    template <typename Write> void gated(int level, const void* text, Write&& write);
    void open_stream();
    void close_stream();
    void write_file(const char* data, std::size_t size);
    void write_file_wide(const std::wstring& line, const char* tail);
    void header_line(int level, const char* text, bool formatted);
    void header_line_w(int level, const wchar_t* text, bool formatted);
    void simple_line(const char* text);
    void simple_line_w(const wchar_t* text);
};

} // namespace qvk
