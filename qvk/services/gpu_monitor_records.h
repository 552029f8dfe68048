#pragma once
// The plain records of GPU monitoring: one adapter's
// identification and sensor data (GPU) and its sensor records. The host and a
// GPU-monitor plug-in fill them and agree on what most fields mean; the
// library only constructs, copies and resets them and keeps two kinds of
// running maximum. A reading of -1 means there is no reading.
//
// The layout is shared with plug-ins built on their own: field order, widths
// and padding are fixed (the static_asserts below hold them).
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

namespace qvk {

struct QVK_API gpuTemperature {
    float current = -1.0f;
    float minimum = -1.0f;
    float maximum = -1.0f;

    void reset();
    void init_min_max_from_current();
    void update_min_max();
};

struct QVK_API gpuPower {
    float reading = -1.0f;
    float reading_max_in_test = -1.0f;
    float values[10] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    float reading2 = -1.0f;
    float reading2_max_in_test = -1.0f;

    void reset();
    void reset_min_max();
    void update_max_in_test();
};

struct QVK_API gpuFanSpeed {
    float values[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

struct QVK_API gpuPerformanceState {
    std::int32_t state = 0;
    float values[3] = {-1.0f, -1.0f, -1.0f};
    std::int32_t value = 0;
};

struct QVK_API gpuProcessUtilization {
    std::int32_t value0 = 0;
    char text0[256] = {};
    char text1[1024] = {};
    std::uint64_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
};

struct QVK_API gpuBoostv2 {
    std::int32_t values[6] = {};
};

// A 32-bit value and a 32-byte text.
struct QVK_API gpuTaggedText {
    std::int32_t value = -1;
    char text[32] = {};
};

// The fields come in the groups of the shared layout; a group's name says
// what the library knows of it, the meanings are the host's and the
// plug-in's. Copies share the boost array (only its pointer and count are
// copied).
struct QVK_API GPU {
    std::uint64_t head[6] = {};
    std::uint8_t uuid[16] = {};
    char name[128] = {};
    std::uint8_t block0[416] = {};
    std::uint8_t block1[129] = {};
    std::int32_t ids[4] = {-1, -1, -1, -1};
    std::int32_t ints0[8] = {};
    bool flags0[2] = {};
    std::int32_t int0 = 0;
    std::uint64_t u64s0[3] = {};
    std::int32_t ints1[4] = {0, 0, 2, 2};
    std::uint8_t block2[192] = {};
    std::uint64_t u64_1000 = 1000;
    std::uint8_t block3[1216] = {};
    std::uint64_t u64s1[2] = {};
    gpuTemperature temperatures[9];
    bool flags1[5] = {};
    // Readings and running maxima: [2] tracks [0], [5] tracks [3].
    float usages[12] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    float floats0[12] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    float floats1[2] = {-1.0f, -1.0f};
    gpuPerformanceState performance_state;
    std::uint8_t block4[20] = {};
    std::int32_t ints2[2] = {};
    gpuBoostv2* boost = nullptr;
    std::uint64_t num_boost = 0;
    float floats2[27] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f,  -1.0f, -1.0f, -1.0f,
                         -1.0f, -1.0f, -1.0f, 0.0f,  -1.0f, -1.0f, -1.0f, -1.0f, 0.0f,
                         -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f,  1.0f,  0.0f,  1.0f};
    std::uint64_t u64s2[2] = {};
    bool flag2 = false;
    std::int32_t ints3[2] = {};
    std::uint8_t block5[96] = {};
    bool flag3 = true;
    gpuTaggedText tagged[3];
    std::int32_t ints4[17] = {};
    std::uint64_t u64_0 = 0;
    char text0[128] = {};
    std::int64_t i64_0 = -1;
    std::uint64_t u64_1 = 0;
    std::int32_t ints5[7] = {0, -1, -1, -1, -1, -1, 0};
    bool flag4 = false;
    std::int32_t int1 = -1;
    std::int32_t ints6[5] = {};
    float float_minus_1000 = -1000.0f;
    float floats3[9] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    std::int32_t ints7[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::int64_t i64_1 = -1;
    std::uint8_t block6[160] = {};
    std::int32_t int2 = 0;
    std::uint64_t u64_2 = 0;
    char text1[256] = {};
    std::uint32_t pairs[128][2] = {};
    std::uint64_t u64_3 = 0;
    std::int32_t ints8[5] = {};
    std::uint64_t u64s3[4] = {};
    std::uint8_t block7[320] = {};
    std::int32_t ints9[3] = {};
    std::uint8_t block8[512] = {};
    std::uint64_t u64s4[3] = {};
    std::int32_t int3 = 0;
    std::uint64_t u64_4 = 0;
    bool flags5[2] = {};
    std::int32_t ints10[8] = {-1, -1, -1, -1, -1, -1, 0, 0};
    std::uint64_t tail[6] = {};

    void update_usages_max();
    void reset_sensors();
};

static_assert(sizeof(gpuTemperature) == 12);
static_assert(sizeof(gpuPower) == 56);
static_assert(sizeof(gpuFanSpeed) == 24);
static_assert(sizeof(gpuPerformanceState) == 20);
static_assert(sizeof(gpuProcessUtilization) == 1304);
static_assert(offsetof(gpuProcessUtilization, value1) == 1288);
static_assert(sizeof(gpuBoostv2) == 24);
static_assert(sizeof(gpuTaggedText) == 36);

static_assert(offsetof(GPU, uuid) == 48);
static_assert(offsetof(GPU, ids) == 740);
static_assert(offsetof(GPU, int0) == 792);
static_assert(offsetof(GPU, u64s0) == 800);
static_assert(offsetof(GPU, u64_1000) == 1032);
static_assert(offsetof(GPU, temperatures) == 2272);
static_assert(offsetof(GPU, usages) == 2388);
static_assert(offsetof(GPU, performance_state) == 2492);
static_assert(offsetof(GPU, boost) == 2544);
static_assert(offsetof(GPU, floats2) == 2560);
static_assert(offsetof(GPU, u64s2) == 2672);
static_assert(offsetof(GPU, flag3) == 2796);
static_assert(offsetof(GPU, tagged) == 2800);
static_assert(offsetof(GPU, u64_0) == 2976);
static_assert(offsetof(GPU, i64_0) == 3112);
static_assert(offsetof(GPU, ints5) == 3128);
static_assert(offsetof(GPU, int1) == 3160);
static_assert(offsetof(GPU, i64_1) == 3256);
static_assert(offsetof(GPU, text1) == 3440);
static_assert(offsetof(GPU, pairs) == 3696);
static_assert(offsetof(GPU, u64s3) == 4752);
static_assert(offsetof(GPU, u64s4) == 5632);
static_assert(offsetof(GPU, flags5) == 5672);
static_assert(offsetof(GPU, tail) == 5712);
static_assert(sizeof(GPU) == 5760);

} // namespace qvk
