/*
 * Tests how dates and durations are turned into text and numbers. The date layouts are checked
 * exactly through date_to_str_at with a made-up time, and only loosely through the functions that
 * read the real clock. Durations are split into an array the caller provides, with days first or
 * with hours that may pass 24. Unknown layouts and null outputs must change nothing.
 */
#include "qvk/utils/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

using namespace qvk;

namespace {

// Month, day, hour, minute and second have one digit, so a missing leading zero would show: month
// 3 must print as 03. The milliseconds appear in neither layout.
platform::ClockLocalTime fixed_time() {
    platform::ClockLocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 4;
    t.millisecond = 321;
    return t;
}

} // namespace

TEST(TimeText, DateToStrAt_WritesBothLayoutsOfFixedTime) {
    char out[32];
    utils::date_to_str_at(fixed_time(), out, 0);
    EXPECT_STREQ(out, "20260307.090504");
    utils::date_to_str_at(fixed_time(), out, 1);
    EXPECT_STREQ(out, "2026.03.07@09:05:04");
    // Known text goes in first, so the check can tell an ignored layout 2 from one that writes an
    // empty string.
    std::strcpy(out, "untouched");
    utils::date_to_str_at(fixed_time(), out, 2);
    EXPECT_STREQ(out, "untouched");
    utils::date_to_str_at(fixed_time(), nullptr, 0);
}

TEST(TimeText, DateToStr_StaysInsideDocumentedSizesForWideYears) {
    platform::ClockLocalTime t = fixed_time();
    // A six-digit year makes the first layout 17 characters long instead of 15, so the text has to
    // be cut to fit.
    t.year = 123456;
    char out[32];
    std::memset(out, 'X', sizeof out);
    utils::date_to_str_at(t, out, 0);
    // The text must fill the documented size up to its terminator. The 32-byte buffer is larger
    // than that, so a write beyond the size hits an 'X' and not foreign memory.
    EXPECT_EQ(std::strlen(out), utils::date_text_v1_capacity - 1);
    EXPECT_EQ(out[utils::date_text_v1_capacity], 'X');
    std::memset(out, 'X', sizeof out);
    utils::date_to_str_at(t, out, 1);
    EXPECT_EQ(std::strlen(out), utils::date_text_v2_capacity - 1);
    EXPECT_EQ(out[utils::date_text_v2_capacity], 'X');
}

TEST(TimeText, DateToStr_WritesTodaysLocalDate) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char want_day[16];
    std::strftime(want_day, sizeof want_day, "%Y%m%d", &local);

    char v1[utils::date_text_v1_capacity] = {};
    utils::date_to_str_v1(v1);
    // 8 digits of date, a dot and 6 of time. The assertion stops the test before a shorter text is
    // indexed.
    ASSERT_EQ(std::strlen(v1), 15u);
    EXPECT_EQ(v1[8], '.');
    // Only the day is compared: the second may tick between the two reads.
    EXPECT_EQ(std::string(v1, 8), want_day);

    char v2[utils::date_text_v2_capacity] = {};
    utils::date_to_str_v2(v2, 1);
    EXPECT_EQ(std::strlen(v2), 19u);
    EXPECT_EQ(v2[10], '@');
    char v2_day[16];
    std::strftime(v2_day, sizeof v2_day, "%Y.%m.%d", &local);
    EXPECT_EQ(std::string(v2, 10), v2_day);

    char other[8] = "keep";
    utils::date_to_str_v2(other, 7);
    EXPECT_STREQ(other, "keep");
    utils::date_to_str_v1(nullptr);
    utils::date_to_str_v2(nullptr, 1);
}

TEST(TimeText, TimeToDayHourMinSec_SplitsTruncatedSeconds) {
    int parts[4];
    // The sum is 90061.9 s: one day, one hour, one minute and 1.9 s, whose fraction is cut and not
    // rounded.
    utils::time_to_day_hour_min_sec(86400 + 3600 + 60 + 1.9, parts);
    EXPECT_EQ(parts[0], 1);
    EXPECT_EQ(parts[1], 1);
    EXPECT_EQ(parts[2], 1);
    EXPECT_EQ(parts[3], 1);
    // 950399 s, one second short of 11 days, puts the smaller parts at their highest values.
    utils::time_to_day_hour_min_sec(10 * 86400.0 + 23 * 3600 + 59 * 60 + 59, parts);
    EXPECT_EQ(parts[0], 10);
    EXPECT_EQ(parts[1], 23);
    EXPECT_EQ(parts[2], 59);
    EXPECT_EQ(parts[3], 59);
}

TEST(TimeText, TimeToHourMinSec_LetsHoursPass24) {
    int parts[3];
    // 90061 s lies far below 2^24, so float holds it exactly. There is no day part, so the day
    // adds 24 to the one hour.
    utils::time_to_hour_min_sec(86400.0f + 3600 + 60 + 1, parts);
    EXPECT_EQ(parts[0], 25);
    EXPECT_EQ(parts[1], 1);
    EXPECT_EQ(parts[2], 1);
    utils::time_to_hour_min_sec(59.99f, parts);
    EXPECT_EQ(parts[0], 0);
    EXPECT_EQ(parts[1], 0);
    EXPECT_EQ(parts[2], 59);
}

TEST(TimeText, DurationSplits_SurviveNanInfinityAndNull) {
    const double inf = std::numeric_limits<double>::infinity();
    int parts[4] = {-1, -1, -1, -1};
    // Converting NaN or an out-of-range value to an integer is undefined in C++, so such input
    // needs handling before the conversion. NaN must give 0.
    utils::time_to_day_hour_min_sec(std::nan(""), parts);
    EXPECT_EQ(parts[0], 0);
    EXPECT_EQ(parts[3], 0);
    utils::time_to_day_hour_min_sec(inf, parts);
    // For infinite and huge input only the sign of the largest part is fixed, not its value, but
    // the hours must still stay within 0 to 23.
    EXPECT_GT(parts[0], 0);
    EXPECT_GE(parts[1], 0);
    EXPECT_LT(parts[1], 24);
    utils::time_to_hour_min_sec(static_cast<float>(-inf), parts);
    EXPECT_LT(parts[0], 0);
    utils::time_to_hour_min_sec(1e30f, parts);
    EXPECT_GT(parts[0], 0);
    utils::time_to_day_hour_min_sec(1.0, nullptr);
    utils::time_to_hour_min_sec(1.0f, nullptr);
}

TEST(TimeText, CpuClock_GrowsWithWorkAndSecondsAreMilliseconds) {
    const float start = utils::cpu_clock_get_msec();
    volatile double sink = 0;
    // Spins for 30 ms instead of sleeping, as a sleeping thread uses hardly any processor time.
    // The volatile sink keeps the work from being optimised away.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (std::chrono::steady_clock::now() < until)
        sink = sink + std::sqrt(sink + 1.0);
    const float end = utils::cpu_clock_get_msec();
    EXPECT_GT(end, start);
    const float sec = utils::cpu_clock_get_sec();
    // The two clocks are read one after the other, so they can't match exactly. The 50 ms of slack
    // covers the gap and float rounding.
    EXPECT_NEAR(sec * 1000.0f, utils::cpu_clock_get_msec(), 50.0f);
}
