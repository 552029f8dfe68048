#pragma once
// URLs fetched over HTTP(S) with libcurl into a file, into memory or into the
// caller's buffer, and a server's time and size of a file.
//
// libcurl is loaded at run time ("libcurl.so.4", else the file named with
// curl_set_lib_full_filename; tried again on the next call after a failure),
// initialised once and kept for the life of the process, so transfers may
// run on several threads at once.
//
// Every transfer speaks http and https only, redirects included (at most 30;
// a redirect to file:// or any other scheme fails), verifies HTTPS servers,
// and sends the user agent "qv-libcurl-agent/1.0". A connection must be made
// within 5 seconds and a transfer during which no byte arrives for 5 seconds
// is cut, however long it runs in all; curl_get_file_time_and_size has a 5-second limit in all. An HTTP
// status of 400 or more is a failure. Failures are logged at error level;
// the user name and password of a URL never reach the log.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// Keeps a copy of the name of the library tried when "libcurl.so.4" does not
// load; null is ignored.
QVK_API void curl_set_lib_full_filename(const char* filename);

// The body into the file. It is written beside its final name and renamed
// over it only when the whole body arrived, so a failure leaves no partial
// file and an existing file untouched.
QVK_API bool curl_download_file(const char* url, const char* filename);

// On success `out_size` (may be null) gets the body's size and, when
// `out_buffer` is given, a new buffer with the body (released with
// curl_free_memory; one zero byte follows the body, not counted) or null for
// an empty body. Nothing is written on failure.
QVK_API bool curl_download_file_in_memory(const char* url, unsigned char** out_buffer,
                                          std::uint64_t* out_size);
// False for null; otherwise frees a buffer of curl_download_file_in_memory.
QVK_API bool curl_free_memory(void* buffer);

// The first `capacity` bytes of the body into `out_bytes` (no terminator is
// added) and the body's full size into `out_size` (may be null), also when
// the transfer fails part way or the server answers with an error status.
QVK_API bool curl_get_data(const char* url, void* out_bytes, std::uint64_t capacity, std::uint64_t* out_size);

// Size of the buffer curl_get_file_time_and_size writes its time text to.
inline constexpr std::uint64_t curl_time_text_capacity = 128;
// Asks for the headers only (redirects are not followed). `out_time` gets
// the file's time in seconds since 1970 and `out_time_text` its local time
// as "Www Mmm dd hh:mm:ss yyyy\n"; `out_size` gets the content length. A
// value the server does not report stays unwritten and makes the result
// false. All three pointers are required.
QVK_API bool curl_get_file_time_and_size(const char* url, double* out_time, char* out_time_text,
                                         long* out_size);

} // namespace qvk::utils
