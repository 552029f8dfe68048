#pragma once
// Process clock, date texts and the splitting of durations.
#include "qvk/api.h"
#include "qvk/platform/clock.h"

#include <cstddef>

namespace qvk::utils {

// CPU time of the process.
QVK_API float cpu_clock_get_msec();
QVK_API float cpu_clock_get_sec();

// Buffer sizes, terminator included, of the two date layouts.
inline constexpr std::size_t date_text_v1_capacity = 16; // 20261227.153005
inline constexpr std::size_t date_text_v2_capacity = 20; // 2026.12.27@15:30:05

// Local date and time as "YYYYMMDD.hhmmss"; `out` holds date_text_v1_capacity.
QVK_API void date_to_str_v1(char* out);
// Format 0 as date_to_str_v1; format 1 "YYYY.MM.DD@hh:mm:ss" (`out` holds
// date_text_v2_capacity); any other format writes nothing.
QVK_API void date_to_str_v2(char* out, int format);
// The same layouts for a given time (the two above pass the local time).
QVK_API void date_to_str_at(const platform::ClockLocalTime& time, char* out, int format);

// Whole seconds (truncated) into days, hours 0..23, minutes, seconds.
QVK_API void time_to_day_hour_min_sec(double seconds, int* out);
// Whole seconds into hours (not limited to 24), minutes, seconds.
QVK_API void time_to_hour_min_sec(float seconds, int* out);

} // namespace qvk::utils
