// libcurl is not linked: it is opened with the platform's loader and its
// entry points are fetched by name. curl/curl.h only supplies the types and
// option numbers. The library and its global state are set up once, under a
// lock, and never torn down: curl_global_cleanup while another thread
// transfers would pull the ground from under it.
#define CURL_DISABLE_TYPECHECK
#include "qvk/utils/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "qvk/core/log_mgr.h"
#include "qvk/platform/clock.h"
#include "qvk/platform/dynamic_library.h"
#include "qvk/utils/file_blocks.h"

namespace qvk::utils {

namespace {

constexpr const char* default_library = "libcurl.so.4";
constexpr const char* user_agent = "qv-libcurl-agent/1.0";
constexpr const char* allowed_protocols = "http,https";
// Used in three ways: as the connect timeout, as the longest wait without a new byte in
// on_progress, and as the total limit of the header request. It is a long because libcurl reads
// numeric options as long from a variadic call, where nothing converts an int.
constexpr long time_limit_s = 5;
constexpr long max_redirects = 30;

// The entry points used here, with the signatures curl.h documents. The pointers lead into the
// loaded library, so they stay valid only while it is open.
struct CurlApi {
    char* (*version)() = nullptr;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
};

// F is deduced from the slot, so the symbol is cast to exactly the type the CurlApi field
// declares. Nothing checks that type against the library: a wrong signature in the struct would
// show only when called.
template <typename F> bool fetch(void* library, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(platform::library_symbol(library, name));
    return *slot != nullptr;
}

// Stops at the first missing symbol and leaves the later fields null, so a table for which this
// answers false must not be used.
bool fetch_all(void* library, CurlApi* api) {
    return fetch(library, "curl_version", &api->version) &&
           fetch(library, "curl_global_init", &api->global_init) &&
           fetch(library, "curl_global_cleanup", &api->global_cleanup) &&
           fetch(library, "curl_easy_init", &api->easy_init) &&
           fetch(library, "curl_easy_setopt", &api->easy_setopt) &&
           fetch(library, "curl_easy_perform", &api->easy_perform) &&
           fetch(library, "curl_easy_cleanup", &api->easy_cleanup) &&
           fetch(library, "curl_easy_getinfo", &api->easy_getinfo) &&
           fetch(library, "curl_easy_strerror", &api->easy_strerror);
}

// The mutex guards the other three fields. Once `ready` is true `api` is not written again, which
// is why curl_api can hand out a pointer to it that callers use after the lock is released.
struct Loader {
    std::mutex mutex;
    std::string fallback;
    CurlApi api;
    bool ready = false;
};

Loader& loader() {
    // Never destroyed: a transfer may still run while static objects go.
    static Loader* const instance = new Loader();
    return *instance;
}

// Fills a local table first, so `*api` changes only when every symbol was found and the global
// initialisation succeeded. The caller holds the loader's lock, which also keeps global_init from
// running twice at once.
bool try_load(const std::string& name, CurlApi* api) {
    void* library = platform::library_open(name.c_str());
    if (library == nullptr) return false;
    CurlApi candidate;
    // The order matters: global_init may be called only after fetch_all has proved its pointer
    // non-null.
    if (!fetch_all(library, &candidate) || candidate.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        platform::library_close(library);
        return false;
    }
    *api = candidate;
    // The library stays open from here on, because the copied pointers lead into it.
    return true;
}

// The loaded library, or null after logging the failure.
const CurlApi* curl_api() {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    // The lock is held through the whole load, so threads that arrive during the first call wait
    // and then find the library ready.
    if (l.ready) return &l.api;
    // The fallback is read only while nothing is loaded; a name set after a successful load has no
    // effect.
    l.ready = try_load(default_library, &l.api) || (!l.fallback.empty() && try_load(l.fallback, &l.api));
    if (!l.ready) {
        LogMgr::get().tracef_error("cURL download file - unable to load cURL library");
        return nullptr;
    }
    LogMgr::get().tracef("cURL version: %s", l.api.version());
    return &l.api;
}

// The URL as it may be logged: a user name and password become "***".
std::string url_for_log(const char* url) {
    std::string text(url);
    const std::size_t scheme = text.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    // With no '/', '?' or '#' the search gives npos, which min turns into the text's length. An
    // '@' further on belongs to the path or query and is left alone.
    const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
    // The last '@' is taken, so a password that itself contains one is hidden whole.
    const std::size_t at = text.substr(start, end - start).rfind('@');
    if (at != std::string::npos) text.replace(start, at, "***");
    return text;
}

// One easy handle and the options every transfer shares.
class Transfer {
public:
    explicit Transfer(const CurlApi& api) : api_(api), handle_(api.easy_init()) {}
    ~Transfer() {
        if (handle_ != nullptr) api_.easy_cleanup(handle_);
    }
    // A copy would clean up the same handle twice, and libcurl holds the address of this object's
    // stall_.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Must come before any other option: it is the check for a failed easy_init, and callers chain
    // the rest with && so that a null handle never reaches easy_setopt. One refused option fails
    // the whole start, so no transfer runs without its protocol and certificate limits.
    bool start(const char* url) {
        if (handle_ == nullptr) return false;
        // NOSIGNAL keeps libcurl from using signals for its timeouts; signals are process-wide and
        // do not suit transfers on several threads.
        return set(CURLOPT_URL, url) && set(CURLOPT_USERAGENT, user_agent) && set(CURLOPT_NOSIGNAL, 1L) &&
               set(CURLOPT_VERBOSE, 0L) && set(CURLOPT_NOPROGRESS, 1L) &&
               set(CURLOPT_PROTOCOLS_STR, allowed_protocols) &&
               set(CURLOPT_REDIR_PROTOCOLS_STR, allowed_protocols) && set(CURLOPT_SSL_VERIFYPEER, 1L) &&
               set(CURLOPT_SSL_VERIFYHOST, 2L);
    }

    // A body of any length, as long as it keeps coming. libcurl's own
    // low-speed limit averages over a window, so a body that stops after a
    // few bytes would run for twice the limit; the progress callback cuts
    // the transfer when no byte has come for the whole limit.
    bool expect_body(curl_write_callback write, void* user) {
        // Timing starts before the connection does, so waiting for the first byte counts as a
        // stall too.
        stall_.last_ns = platform::clock_monotonic_ns();
        // NOPROGRESS is set back to 0 here, after start set it to 1, since libcurl calls the
        // progress function only then.
        return set(CURLOPT_FOLLOWLOCATION, 1L) && set(CURLOPT_MAXREDIRS, max_redirects) &&
               set(CURLOPT_CONNECTTIMEOUT, time_limit_s) && set(CURLOPT_WRITEFUNCTION, write) &&
               set(CURLOPT_WRITEDATA, user) && set(CURLOPT_NOPROGRESS, 0L) &&
               set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress) && set(CURLOPT_XFERINFODATA, &stall_);
    }

    // The value goes through a variadic call with its type unchanged, so pass exactly what the
    // option expects: 1L rather than 1, and a plain function pointer for a callback.
    template <typename T> bool set(CURLoption option, T value) {
        return api_.easy_setopt(handle_, option, value) == CURLE_OK;
    }

    // The transfer's result, with an HTTP error status counted as a failure.
    CURLcode perform() {
        const CURLcode code = api_.easy_perform(handle_);
        // Reported as a timeout, so the log names the cause instead of an aborted callback.
        if (code == CURLE_ABORTED_BY_CALLBACK && stall_.cut) return CURLE_OPERATION_TIMEDOUT;
        if (code != CURLE_OK) return code;
        long status = 0;
        // The status is looked at only after the transfer, so the body of a 404 page has already
        // gone through the write callback. The callers have to discard it or, as curl_get_data
        // does, keep it.
        if (api_.easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400)
            return CURLE_HTTP_RETURNED_ERROR;
        return CURLE_OK;
    }

    bool info_off_t(CURLINFO info, curl_off_t* out) {
        return api_.easy_getinfo(handle_, info, out) == CURLE_OK;
    }
    const char* error_text(CURLcode code) const { return api_.easy_strerror(code); }

private:
    struct Stall {
        std::uint64_t last_ns = 0;
        curl_off_t received = 0;
        bool cut = false;
    };

    // Any change in the byte count restarts the wait. If the count last changed at 2 s, a call at
    // 6.9 s lets the transfer go on and one at 7 s cuts it; a non-zero answer makes libcurl abort.
    static int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
        auto* stall = static_cast<Stall*>(user);
        const std::uint64_t now = platform::clock_monotonic_ns();
        if (received != stall->received) {
            stall->received = received;
            stall->last_ns = now;
            return 0;
        }
        // The cast comes before the product because 5,000,000,000 does not fit in 32 bits.
        stall->cut = now - stall->last_ns >= static_cast<std::uint64_t>(time_limit_s) * 1000000000u;
        return stall->cut ? 1 : 0;
    }

    const CurlApi& api_;
    CURL* handle_;
    Stall stall_;
};

// `first` needs one %s for the masked URL and `second` one %s for the error text.
void log_failure(const char* first, const char* second, const char* url, const char* error) {
    LogMgr& log = LogMgr::get();
    log.tracef_error(first, url_for_log(url).c_str());
    log.tracef_error(second, error);
}

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// --- Write callbacks -----------------------------------------------------------
// Answering fewer bytes than offered makes libcurl abort the transfer.

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) == count ? size * count : 0;
}

// Owns its buffer until curl_download_file_in_memory hands it over. It comes from realloc, so that
// curl_free_memory can release it with free.
struct MemoryBody {
    unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    std::uint64_t capacity = 0;
    ~MemoryBody() { std::free(bytes); }
};

std::size_t write_to_memory(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<MemoryBody*>(user);
    const std::size_t n = size * count;
    // One byte more than the body, for the zero that follows it.
    if (body->size + n + 1 > body->capacity) {
        // Doubling keeps the number of copies low. A first chunk of 5000 bytes needs 5001, so 4096
        // becomes 8192.
        std::uint64_t capacity = body->capacity < 4096 ? 4096 : body->capacity;
        while (capacity < body->size + n + 1)
            capacity *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(body->bytes, capacity));
        // A failed realloc leaves the old block in place; the body still owns it and frees it in
        // its destructor.
        if (grown == nullptr) return 0;
        body->bytes = grown;
        body->capacity = capacity;
    }
    std::memcpy(body->bytes + body->size, data, n);
    body->size += n;
    body->bytes[body->size] = 0;
    return n;
}

// `size` counts the whole body and may exceed `capacity`; only the smaller of the two is the
// number of bytes stored.
struct CallerBuffer {
    unsigned char* bytes = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t size = 0;
};

// With a capacity of 10 and two chunks of 8, the first is copied whole, the second gives 2 bytes,
// and `size` ends at 16. The full count is answered even when nothing fits, so the transfer runs
// on and the size comes out complete.
std::size_t write_to_caller(char* data, std::size_t size, std::size_t count, void* user) {
    auto* out = static_cast<CallerBuffer*>(user);
    const std::size_t n = size * count;
    if (out->size < out->capacity) {
        const std::uint64_t room = out->capacity - out->size;
        std::memcpy(out->bytes + out->size, data, n < room ? n : room);
    }
    out->size += n;
    return n;
}

std::size_t drop_header(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void format_time_text(std::int64_t seconds, char* out) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    platform::ClockLocalTime t;
    if (!platform::clock_local_time_at(seconds, &t)) {
        out[0] = '\0';
        return;
    }
    // The tables keep the names English whatever the locale. Month 1 gives (1 + 11) % 12 = 0,
    // "Jan", and month 12 gives 11, "Dec".
    std::snprintf(out, curl_time_text_capacity, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[t.day_of_week % 7],
                  months[(t.month + 11) % 12], t.day, t.hour, t.minute, t.second, t.year);
}

} // namespace

void curl_set_lib_full_filename(const char* filename) {
    if (filename == nullptr) return;
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.fallback = filename;
}

bool curl_download_file(const char* url, const char* filename) {
    if (is_empty(url) || is_empty(filename)) return false;
    std::string temp_path;
    // Created before the library is loaded, so an unwritable place fails without any network
    // traffic. From here each path must reach file_temp_commit once, as it closes the stream and
    // removes or renames the file.
    std::FILE* file = file_temp_create(filename, &temp_path);
    if (file == nullptr) {
        LogMgr::get().tracef_error("cURL download file - unable to open %s", filename);
        return false;
    }
    const CurlApi* api = curl_api();
    // Stays the result when an option is refused and perform never runs.
    CURLcode code = CURLE_FAILED_INIT;
    if (api != nullptr) {
        Transfer transfer(*api);
        if (transfer.start(url) && transfer.expect_body(write_to_file, file)) code = transfer.perform();
        // Called after a failed transfer too, to remove the temporary file. A failed close or
        // rename after a good transfer becomes a write error, so it is logged like the others.
        if (!file_temp_commit(file, temp_path, filename, code == CURLE_OK) && code == CURLE_OK)
            code = CURLE_WRITE_ERROR;
        if (code != CURLE_OK)
            log_failure("cURL download file - downloading file failed (%s)", "cURL download file - error: %s",
                        url, transfer.error_text(code));
        return code == CURLE_OK;
    }
    file_temp_commit(file, temp_path, filename, false);
    return false;
}

bool curl_download_file_in_memory(const char* url, unsigned char** out_buffer, std::uint64_t* out_size) {
    if (is_empty(url)) return false;
    const CurlApi* api = curl_api();
    if (api == nullptr) return false;
    Transfer transfer(*api);
    MemoryBody body;
    CURLcode code = CURLE_FAILED_INIT;
    if (transfer.start(url) && transfer.expect_body(write_to_memory, &body)) code = transfer.perform();
    if (code != CURLE_OK) {
        log_failure("cURL download file in memory failed (%s)", "cURL error: %s", url,
                    transfer.error_text(code));
        return false;
    }
    if (out_size != nullptr) *out_size = body.size;
    if (out_buffer != nullptr) {
        *out_buffer = nullptr;
        if (body.size != 0) {
            // Handed over trimmed to the body and its zero.
            auto* trimmed = static_cast<unsigned char*>(std::realloc(body.bytes, body.size + 1));
            *out_buffer = trimmed != nullptr ? trimmed : body.bytes;
            // The caller owns the buffer now; without this the destructor would free it as well.
            body.bytes = nullptr;
        }
    }
    return true;
}

bool curl_free_memory(void* buffer) {
    if (buffer == nullptr) return false;
    std::free(buffer);
    return true;
}

bool curl_get_data(const char* url, void* out_bytes, std::uint64_t capacity, std::uint64_t* out_size) {
    if (is_empty(url) || out_bytes == nullptr) return false;
    const CurlApi* api = curl_api();
    if (api == nullptr) return false;
    Transfer transfer(*api);
    CallerBuffer out{static_cast<unsigned char*>(out_bytes), capacity, 0};
    CURLcode code = CURLE_FAILED_INIT;
    if (transfer.start(url) && transfer.expect_body(write_to_caller, &out)) code = transfer.perform();
    if (code != CURLE_OK)
        log_failure("cURL get data - downloading data failed (%s)", "cURL get data - error: %s", url,
                    transfer.error_text(code));
    if (out_size != nullptr) *out_size = out.size;
    return code == CURLE_OK;
}

bool curl_get_file_time_and_size(const char* url, double* out_time, char* out_time_text, long* out_size) {
    if (is_empty(url) || out_time == nullptr || out_time_text == nullptr || out_size == nullptr) return false;
    const CurlApi* api = curl_api();
    if (api == nullptr) return false;
    Transfer transfer(*api);
    CURLcode code = CURLE_FAILED_INIT;
    // NOBODY asks for the headers alone, and libcurl records the file's time only when FILETIME is
    // set. TIMEOUT limits the whole request because expect_body, with its stall check, is not used
    // here.
    if (transfer.start(url) && transfer.set(CURLOPT_NOBODY, 1L) && transfer.set(CURLOPT_FILETIME, 1L) &&
        transfer.set(CURLOPT_HEADERFUNCTION, drop_header) && transfer.set(CURLOPT_HEADER, 0L) &&
        transfer.set(CURLOPT_TIMEOUT, time_limit_s))
        code = transfer.perform();
    if (code != CURLE_OK) {
        log_failure("cURL get file time and size failed (%s)", "cURL error: %s", url,
                    transfer.error_text(code));
        return false;
    }
    bool result = true;
    curl_off_t time = -1;
    // libcurl answers -1 for a time or length it does not know. The two are judged separately, so
    // one is still written when the other is missing.
    if (transfer.info_off_t(CURLINFO_FILETIME_T, &time) && time >= 0) {
        *out_time = static_cast<double>(time);
        format_time_text(time, out_time_text);
    } else {
        result = false;
    }
    curl_off_t length = -1;
    if (transfer.info_off_t(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) && length >= 0)
        *out_size = static_cast<long>(length);
    else
        result = false;
    return result;
}

} // namespace qvk::utils
