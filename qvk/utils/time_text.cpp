#include "qvk/utils/time_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qvk::utils {

namespace {

// Casting a NaN or an out-of-range float to an integer is undefined: NaN
// counts as 0 and the rest is held to the range whose parts still fit an int.
std::int64_t whole_seconds(double seconds, double limit) {
    if (std::isnan(seconds)) return 0;
    return static_cast<std::int64_t>(std::clamp(seconds, -limit, limit));
}

} // namespace

float cpu_clock_get_msec() {
    return static_cast<float>(platform::clock_process_cpu_ms());
}

float cpu_clock_get_sec() {
    return cpu_clock_get_msec() / 1000.0f;
}

void date_to_str_at(const platform::ClockLocalTime& t, char* out, int format) {
    if (out == nullptr) return;
    if (format == 0) {
        std::snprintf(out, date_text_v1_capacity, "%.4i%.2i%.2i.%.2i%.2i%.2i", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    } else if (format == 1) {
        std::snprintf(out, date_text_v2_capacity, "%.4i.%.2i.%.2i@%.2i:%.2i:%.2i", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
    }
}

void date_to_str_v1(char* out) {
    date_to_str_v2(out, 0);
}

void date_to_str_v2(char* out, int format) {
    if (out == nullptr || (format != 0 && format != 1)) return;
    date_to_str_at(platform::clock_local_time(), out, format);
}

void time_to_day_hour_min_sec(double seconds, int* out) {
    if (out == nullptr) return;
    const std::int64_t t = whole_seconds(seconds, static_cast<double>(INT_MAX) * 86400.0);
    out[0] = static_cast<int>(t / 86400);
    out[1] = static_cast<int>((t % 86400) / 3600);
    out[2] = static_cast<int>((t % 3600) / 60);
    out[3] = static_cast<int>(t % 60);
}

void time_to_hour_min_sec(float seconds, int* out) {
    if (out == nullptr) return;
    // INT_MAX itself is not a float; the float just below 2^31 is.
    const std::int64_t t = whole_seconds(seconds, 2147483520.0);
    out[0] = static_cast<int>(t / 3600);
    out[1] = static_cast<int>((t % 3600) / 60);
    out[2] = static_cast<int>(t % 60);
}

} // namespace qvk::utils
