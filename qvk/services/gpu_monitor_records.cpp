/*
 * Resets GPU sensor records and keeps their running extremes, with -1 marking an empty slot.
 * Readings must be stored before an update method is called, since it folds in only the value
 * present at that moment.
 */
#include "qvk/services/gpu_monitor_records.h"

#include <algorithm>
#include <iterator>

namespace qvk {
namespace {

constexpr float NO_READING = -1.0f;

// An empty maximum takes whatever comes, even a lower value: -1 with reading -5 becomes -5.
void track_max(float reading, float& maximum) {
    if (maximum == NO_READING || maximum < reading) maximum = reading;
}

// Both ends are inclusive, so 7 and 9 clear three elements; the indices are not checked.
template <std::size_t N> void clear_readings(float (&values)[N], std::size_t first, std::size_t last) {
    std::fill(std::begin(values) + first, std::begin(values) + last + 1, NO_READING);
}

} // namespace

void gpuTemperature::reset() {
    current = minimum = maximum = NO_READING;
}

void gpuTemperature::init_min_max_from_current() {
    minimum = maximum = current;
}

void gpuTemperature::update_min_max() {
    // Without the marker test an empty minimum of -1 would stay, being below any positive reading.
    if (minimum == NO_READING || minimum > current) minimum = current;
    track_max(current, maximum);
}

void gpuPower::reset() {
    *this = gpuPower{};
}

void gpuPower::reset_min_max() {
    reading_max_in_test = reading2_max_in_test = NO_READING;
}

void gpuPower::update_max_in_test() {
    track_max(reading, reading_max_in_test);
    track_max(reading2, reading2_max_in_test);
}

void GPU::update_usages_max() {
    track_max(usages[0], usages[2]);
    track_max(usages[3], usages[5]);
}

void GPU::reset_sensors() {
    for (gpuTemperature& t : temperatures)
        t.reset();
    clear_readings(floats0, 0, 11);
    clear_readings(floats1, 0, 1);
    // Readings of the usage group; [7], [8], [10] and [11] are kept.
    clear_readings(usages, 0, 6);
    usages[9] = NO_READING;
    clear_readings(floats2, 0, 2);
    clear_readings(floats2, 7, 9);
    clear_readings(floats3, 0, 8);
    performance_state.state = 0;
    performance_state.values[0] = 0.0f;
    performance_state.values[1] = performance_state.values[2] = NO_READING;
    ints2[0] = 0;
    // The array itself is kept; num_boost must not exceed its length.
    if (boost)
        for (std::uint64_t i = 0; i < num_boost; ++i)
            boost[i].values[0] = boost[i].values[3] = -1;
    i64_0 = 0;
    // Here the end is exclusive: elements 2 to 5 become 0.
    std::fill(ints5 + 2, ints5 + 6, 0);
}

} // namespace qvk
