#include "qvk/core/log.h"

#include "qvk/core/log_format.h"
#include "qvk/core/log_private.h"
#include "qvk/platform/clock.h"
#include "qvk/core/text_encoding.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qvk {

namespace {

constexpr std::size_t HEADER_CAPACITY = 128;

const char* level_tag(int level) {
    static constexpr const char* tags[] = {"[error]\t", "[warn ]\t", "[info ]\t", "[debug]\t"};
    return level >= 1 && level <= 4 ? tags[level - 1] : "";
}

// Header and tag of one line; modes 1 and unknown modes carry no tag.
std::string make_header(int mode, int level, int counter, const platform::ClockLocalTime& t) {
    char header[HEADER_CAPACITY] = {};
    switch (mode) {
    case 0:
        std::snprintf(header, sizeof header, "%i/%i/%i@%.2i:%.2i:%.2i:%.3i(%07d)\t", t.year, t.month, t.day,
                      t.hour, t.minute, t.second, t.millisecond, counter);
        break;
    case 1:
        std::snprintf(header, sizeof header, "(%.2i:%.2i:%.2i:%.3i)\t", t.hour, t.minute, t.second,
                      t.millisecond);
        break;
    case 2:
        std::snprintf(header, sizeof header, "%.2i:%.2i:%.2i:%.3i(%07d)\t", t.hour, t.minute, t.second,
                      t.millisecond, counter);
        break;
    default:
        return {};
    }
    std::string out = header;
    if (mode == 0 || mode == 2) out += level_tag(level);
    return out;
}

// The header is plain ASCII, so widening it byte by byte is exact.
std::wstring widen_ascii(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace

// --- private record -----------------------------------------------------------

// Holds the log's lock (when it is in use) for one line; the gate that needs
// the log's state runs inside it so a concurrent close or retire is seen.
class Log::Private::LineScope {
public:
    explicit LineScope(Private& p) : p_(p), locked_(p.use_lock.load()) {
        if (locked_) p_.lock.acquire();
    }
    ~LineScope() {
        if (locked_) p_.lock.release();
    }
    LineScope(const LineScope&) = delete;
    LineScope& operator=(const LineScope&) = delete;

private:
    Private& p_;
    bool locked_;
};

bool Log::Private::passes(int level, const void* text) const {
    return text && level <= threshold.load() && enabled.load() && !retired.load();
}

// The cheap part of the gate runs before the lock; it is tested again under
// the lock, together with opening the file, so a concurrent close, disable or
// retire is always seen.
template <typename Write> void Log::Private::gated(int level, const void* text, Write&& write) {
    if (!passes(level, text)) return;
    LineScope scope(*this);
    if (!passes(level, text)) return;
    open_stream();
    write();
}

void Log::Private::open_stream() {
    if (open_attempted) return;
    if (!filename.empty() && !retired.load()) {
        stream = std::fopen(filename.c_str(), append.load() ? "a" : "w");
        file_open = stream != nullptr;
    }
    open_attempted = true;
}

void Log::Private::close_stream() {
    if (stream) std::fclose(stream);
    stream = nullptr;
    file_open = false;
    open_attempted = false;
}

void Log::Private::write_file(const char* data, std::size_t size) {
    if (!file_open || !to_file.load()) return;
    std::fwrite(data, 1, size, stream);
    std::fflush(stream);
}

void Log::Private::write_file_wide(const std::wstring& line, const char* tail) {
    if (!file_open || !to_file.load()) return;
    char utf8[LOG_WIDE_FILE_MAX_BYTES + 1];
    utils::widechar_to_utf8(line.c_str(), utf8, sizeof utf8);
    std::string out = utf8;
    out += tail;
    write_file(out.data(), out.size());
}

void Log::Private::header_line(int level, const char* text, bool formatted) {
    ++counter;
    const platform::ClockLocalTime t = platform::clock_local_time();
    const std::string line = make_header(header_mode.load(), level, static_cast<int>(counter), t) + text;
    if (callback) callback(formatted ? line.c_str() : text, user);
    const std::string file_line = line + "\n";
    write_file(file_line.data(), file_line.size());
    if (!terminal.load()) return;
    if (formatted)
        std::printf("\n[%.2i:%.2i:%.2i] %s", t.hour, t.minute, t.second, text);
    else
        std::printf("\n(%.2i:%.2i:%.2i:%.3i) %s", t.hour, t.minute, t.second, t.millisecond, text);
}

void Log::Private::header_line_w(int level, const wchar_t* text, bool formatted) {
    ++counter;
    const platform::ClockLocalTime t = platform::clock_local_time();
    const std::wstring line =
        widen_ascii(make_header(header_mode.load(), level, static_cast<int>(counter), t)) + text;
    if (callback_w) callback_w(formatted ? line.c_str() : text, user);
    write_file_wide(line, "\n");
    if (!terminal.load()) return;
    // Standard output is a byte stream: print wide text as UTF-8.
    const std::string utf8 = log_format::to_utf8(text);
    if (formatted)
        std::printf("\n[%.2i:%.2i:%.2i] %s", t.hour, t.minute, t.second, utf8.c_str());
    else
        std::printf("\n(%.2i:%.2i:%.2i:%.3i) %s", t.hour, t.minute, t.second, t.millisecond, utf8.c_str());
}

void Log::Private::simple_line(const char* text) {
    const std::string line = std::string(text) + "\n";
    if (callback) callback(line.c_str(), user);
    // The extra line end leaves an empty line after each simple line.
    const std::string file_line = line + "\n";
    write_file(file_line.data(), file_line.size());
    if (terminal.load()) std::printf("\n%s", text);
}

void Log::Private::simple_line_w(const wchar_t* text) {
    const std::wstring line = std::wstring(text) + L"\n";
    if (callback_w) callback_w(line.c_str(), user);
    write_file_wide(line, "\n");
    if (terminal.load()) std::printf("\n%s", log_format::to_utf8(text).c_str());
}

// --- Log ----------------------------------------------------------------------

Log::Log() : p_(std::make_unique<Private>()) {}

// The manager always closes a log before deleting it; closing here as well
// keeps a log that the host made itself from leaking its stream.
Log::~Log() {
    p_->close_stream();
}

void Log::set_filename(const char* filename) {
    if (!filename) return;
    ThreadLockScope scope(p_->lock);
    p_->filename = filename;
}

const char* Log::get_filename() const {
    return p_->filename.c_str();
}

void Log::set_append_mode(bool append) {
    p_->append = append;
}

bool Log::open(const char* filename, bool append) {
    // Both are stored even when a stream is open: they take effect at the
    // next opening, after close.
    ThreadLockScope scope(p_->lock);
    if (filename) p_->filename = filename;
    p_->append = append;
    p_->open_stream();
    return true;
}

bool Log::_open() {
    ThreadLockScope scope(p_->lock);
    p_->open_stream();
    return true;
}

bool Log::close() {
    // Always locked: a line being written must not see its stream vanish.
    ThreadLockScope scope(p_->lock);
    p_->close_stream();
    return true;
}

void Log::enable() {
    p_->enabled = true;
}
void Log::disable() {
    p_->enabled = false;
}
void Log::send_to_terminal(bool on) {
    p_->terminal = on;
}
void Log::write_to_file(bool on) {
    p_->to_file = on;
}
void Log::use_thread_lock(bool on) {
    p_->use_lock = on;
}
void Log::set_trace_level_threshold(LOG_LEVEL level) {
    p_->threshold = level;
}
void Log::set_trace_header_mode(int mode) {
    p_->header_mode = mode;
}

void Log::set_trace_callback(LogTraceCallback callback, void* user) {
    ThreadLockScope scope(p_->lock);
    p_->callback = callback;
    p_->user = user;
}

void Log::set_trace_callback_w(LogTraceCallbackW callback, void* user) {
    ThreadLockScope scope(p_->lock);
    p_->callback_w = callback;
    p_->user = user;
}

void Log::trace(LOG_LEVEL level, const char* text) {
    p_->gated(level, text, [&] { p_->header_line(level, text, false); });
}

void Log::trace_w(LOG_LEVEL level, const wchar_t* text) {
    p_->gated(level, text, [&] { p_->header_line_w(level, text, false); });
}

void Log::simple_trace(LOG_LEVEL level, const char* text) {
    p_->gated(level, text, [&] { p_->simple_line(text); });
}

void Log::simple_trace_w(LOG_LEVEL level, const wchar_t* text) {
    p_->gated(level, text, [&] { p_->simple_line_w(text); });
}

// The formatting forms format inside the gate: a dropped line costs nothing.
void Log::tracef(LOG_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    p_->gated(level, format, [&] {
        char message[LOG_FORMAT_MAX_CHARS + 1];
        log_format::format_narrow(message, sizeof message, format, args);
        p_->header_line(level, message, true);
    });
    va_end(args);
}

void Log::tracef_w(LOG_LEVEL level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    p_->gated(level, format, [&] {
        wchar_t message[LOG_FORMAT_MAX_WCHARS + 1];
        log_format::format_wide(message, LOG_FORMAT_MAX_WCHARS + 1, format, args);
        p_->header_line_w(level, message, true);
    });
    va_end(args);
}

void Log::simple_tracef(LOG_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    p_->gated(level, format, [&] {
        char message[LOG_FORMAT_MAX_CHARS + 1];
        log_format::format_narrow(message, sizeof message, format, args);
        p_->simple_line(message);
    });
    va_end(args);
}

void Log::simple_tracef_w(LOG_LEVEL level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    p_->gated(level, format, [&] {
        wchar_t message[LOG_FORMAT_MAX_WCHARS + 1];
        log_format::format_wide(message, LOG_FORMAT_MAX_WCHARS + 1, format, args);
        p_->simple_line_w(message);
    });
    va_end(args);
}

} // namespace qvk
