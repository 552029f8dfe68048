// GPU monitoring records: defaults, running extremes, the sensor reset, and a
// GPU-monitor plug-in loaded from its shared object and driven by the host.
#include "qvk/services/gpu_monitor.h"
#include "qvk/services/gpu_monitor_records.h"

#include "qvk/core/plugin.h"
#include "qvk/platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qvk {
namespace {

// The array is taken by reference so that its length is deduced and the whole of it is covered. T
// is deduced from both arguments, so the value must have exactly the element type:
// std::uint64_t(0) for head, -1.0f for the float arrays.
template <typename T, std::size_t N> bool all_equal(const T (&values)[N], T v) {
    return std::all_of(std::begin(values), std::end(values), [&](T x) { return x == v; });
}

TEST(GpuRecords, StartWithTheirDefaults) {
    const GPU gpu;
    EXPECT_TRUE(all_equal(gpu.head, std::uint64_t(0)));
    EXPECT_EQ(gpu.name[0], 0);
    EXPECT_TRUE(all_equal(gpu.ids, -1));
    EXPECT_TRUE(all_equal(gpu.ints0, 0));
    EXPECT_EQ(gpu.ints1[0], 0);
    EXPECT_EQ(gpu.ints1[2], 2);
    EXPECT_EQ(gpu.ints1[3], 2);
    EXPECT_EQ(gpu.u64_1000, 1000u);
    for (const gpuTemperature& t : gpu.temperatures) {
        EXPECT_EQ(t.current, -1.0f);
        EXPECT_EQ(t.minimum, -1.0f);
        EXPECT_EQ(t.maximum, -1.0f);
    }
    EXPECT_TRUE(all_equal(gpu.usages, -1.0f));
    EXPECT_EQ(gpu.performance_state.state, 0);
    EXPECT_EQ(gpu.performance_state.values[2], -1.0f);
    EXPECT_EQ(gpu.boost, nullptr);
    EXPECT_EQ(gpu.num_boost, 0u);
    // The start values are not uniform: entries 5, 12, 17, 23 and 25 are 0, entries 24 and 26 are
    // 1 and the rest are -1. memcmp compares bit patterns, so the order and the exact
    // representation both count.
    const float group[27] = {-1, -1, -1, -1, -1, 0,  -1, -1, -1, -1, -1, -1, 0, -1,
                             -1, -1, -1, 0,  -1, -1, -1, -1, -1, 0,  1,  0,  1};
    EXPECT_EQ(std::memcmp(gpu.floats2, group, sizeof(group)), 0);
    EXPECT_TRUE(gpu.flag3);
    for (const gpuTaggedText& t : gpu.tagged)
        EXPECT_EQ(t.value, -1);
    EXPECT_EQ(gpu.i64_0, -1);
    const std::int32_t seven[7] = {0, -1, -1, -1, -1, -1, 0};
    EXPECT_EQ(std::memcmp(gpu.ints5, seven, sizeof(seven)), 0);
    EXPECT_EQ(gpu.int1, -1);
    EXPECT_EQ(gpu.float_minus_1000, -1000.0f);
    EXPECT_TRUE(all_equal(gpu.floats3, -1.0f));
    EXPECT_TRUE(all_equal(gpu.ints7, -1));
    EXPECT_EQ(gpu.i64_1, -1);
    // The 128 pairs the plug-in fills start zeroed rather than unset.
    for (const auto& pair : gpu.pairs)
        EXPECT_TRUE(pair[0] == 0 && pair[1] == 0);
    const std::int32_t last[8] = {-1, -1, -1, -1, -1, -1, 0, 0};
    EXPECT_EQ(std::memcmp(gpu.ints10, last, sizeof(last)), 0);

    const gpuPower power;
    EXPECT_EQ(power.reading, -1.0f);
    EXPECT_EQ(power.reading2_max_in_test, -1.0f);
    const gpuProcessUtilization process;
    EXPECT_EQ(process.text1[0], 0);
    EXPECT_TRUE(all_equal(gpuBoostv2{}.values, 0));
    EXPECT_TRUE(all_equal(gpuFanSpeed{}.values, -1.0f));
}

// A minimum of -1 counts as "no reading yet". A plain comparison would keep -1 below the first
// reading of 50, but the first update sets both ends of the range to 50.
TEST(GpuRecords, TemperatureKeepsItsRange) {
    gpuTemperature t;
    t.current = 50;
    t.update_min_max();
    EXPECT_EQ(t.minimum, 50);
    EXPECT_EQ(t.maximum, 50);
    t.current = 40;
    t.update_min_max();
    EXPECT_EQ(t.minimum, 40);
    EXPECT_EQ(t.maximum, 50);
    t.current = 65;
    t.update_min_max();
    EXPECT_EQ(t.minimum, 40);
    EXPECT_EQ(t.maximum, 65);
    // The earlier range is dropped rather than widened: the minimum rises from 40 to the current
    // 65.
    t.init_min_max_from_current();
    EXPECT_EQ(t.minimum, 65);
    // Unlike init_min_max_from_current, reset clears the reading as well as the range.
    t.reset();
    EXPECT_EQ(t.current, -1);
    EXPECT_EQ(t.maximum, -1);
}

TEST(GpuRecords, PowerAndUsageMaximaRunUntilReset) {
    gpuPower p;
    p.reading = 120;
    p.reading2 = 30;
    p.update_max_in_test();
    EXPECT_EQ(p.reading_max_in_test, 120);
    EXPECT_EQ(p.reading2_max_in_test, 30);
    // A lower reading must not pull the maximum down, so 120 stays.
    p.reading = 100;
    p.update_max_in_test();
    EXPECT_EQ(p.reading_max_in_test, 120);
    // Only the running maxima go back to -1 here and the reading of 100 survives; the full reset
    // below clears the reading too.
    p.reset_min_max();
    EXPECT_EQ(p.reading_max_in_test, -1);
    EXPECT_EQ(p.reading2_max_in_test, -1);
    EXPECT_EQ(p.reading, 100);
    p.reset();
    EXPECT_EQ(p.reading, -1);

    GPU gpu;
    gpu.usages[0] = 35;
    gpu.usages[3] = 80;
    // The usages array holds readings and their maxima side by side: the maximum of entry 0 is
    // kept in entry 2 and that of entry 3 in entry 5. Entry 0 falls from 35 to 20 before the
    // second update, and entry 2 still holds 35.
    gpu.update_usages_max();
    gpu.usages[0] = 20;
    gpu.update_usages_max();
    EXPECT_EQ(gpu.usages[2], 35);
    EXPECT_EQ(gpu.usages[5], 80);
    EXPECT_EQ(gpu.usages[1], -1);
}

// Filling the record with a byte pattern that is none of the reset values makes both kinds of
// mistake visible: a field that should have been reset and was not, and a field that was reset
// although it should have been left alone.
TEST(GpuRecords, ResetSensorsSetsBackReadingsOnly) {
    gpuBoostv2 boost[2];
    GPU gpu;
    // Every byte 0x11 but the boost array, so each reset field stands out.
    std::memset(static_cast<void*>(&gpu), 0x11, sizeof(gpu));
    // The fill has also overwritten the pointer and the count. Both need real values again before
    // reset_sensors, which writes through them.
    gpu.boost = boost;
    gpu.num_boost = 2;
    std::fill(std::begin(boost[1].values), std::end(boost[1].values), 7);
    // The copy keeps the fill pattern, so fields that must survive the reset can be compared with
    // it afterwards.
    const GPU before = gpu;
    gpu.reset_sensors();

    EXPECT_EQ(gpu.temperatures[8].maximum, -1.0f);
    EXPECT_TRUE(all_equal(gpu.floats0, -1.0f));
    EXPECT_TRUE(all_equal(gpu.floats1, -1.0f));
    for (int i = 0; i < 12; ++i) {
        // Comparing the outcome with this flag checks both directions: entries 0 to 6 and 9 must
        // be -1, and the other four must not be. The fill pattern read as a float is a tiny
        // positive number, so it cannot pass for -1.
        const bool reset = i < 7 || i == 9;
        EXPECT_EQ(gpu.usages[i] == -1.0f, reset) << "usage " << i;
    }
    for (int i = 0; i < 27; ++i) {
        // Of the 27 values only 0 to 2 and 7 to 9 are readings that the reset sets back.
        const bool reset = i < 3 || (i >= 7 && i <= 9);
        EXPECT_EQ(gpu.floats2[i] == -1.0f, reset) << "float " << i;
    }
    EXPECT_TRUE(all_equal(gpu.floats3, -1.0f));
    EXPECT_EQ(gpu.performance_state.state, 0);
    EXPECT_EQ(gpu.performance_state.values[0], 0.0f);
    EXPECT_EQ(gpu.performance_state.values[1], -1.0f);
    EXPECT_EQ(gpu.performance_state.value, before.performance_state.value);
    EXPECT_EQ(gpu.ints2[0], 0);
    EXPECT_EQ(gpu.ints2[1], before.ints2[1]);
    // The second array entry is checked so that a reset which stops after the first one fails.
    // Within an entry, values 0 and 3 are reset, while value 1 keeps its 7.
    EXPECT_EQ(boost[1].values[0], -1);
    EXPECT_EQ(boost[1].values[3], -1);
    EXPECT_EQ(boost[1].values[1], 7);
    // A reset is not the same as a fresh record: this field starts at -1 but is reset to 0. The
    // same holds for entries 2 to 5 of ints5, which start at -1 and become 0 here.
    EXPECT_EQ(gpu.i64_0, 0);
    const std::int32_t seven[7] = {before.ints5[0], before.ints5[1], 0, 0, 0, 0, before.ints5[6]};
    EXPECT_EQ(std::memcmp(gpu.ints5, seven, sizeof(seven)), 0);
    // Untouched groups.
    EXPECT_EQ(std::memcmp(gpu.head, before.head, sizeof(gpu.head)), 0);
    EXPECT_EQ(gpu.int1, before.int1);
    EXPECT_EQ(gpu.float_minus_1000, before.float_minus_1000);
    EXPECT_EQ(std::memcmp(gpu.ints7, before.ints7, sizeof(gpu.ints7)), 0);
    EXPECT_EQ(std::memcmp(gpu.tail, before.tail, sizeof(gpu.tail)), 0);

    // No boost array: nothing to touch.
    GPU empty;
    empty.reset_sensors();
    EXPECT_EQ(empty.boost, nullptr);
}

// Copying and assigning a GPU take over the pointer and the count, not the array behind it. The
// array is a local of this test, so none of the three records may free it when destroyed.
TEST(GpuRecords, CopiesShareTheBoostArray) {
    gpuBoostv2 boost[3];
    GPU gpu;
    gpu.boost = boost;
    gpu.num_boost = 3;
    std::strcpy(gpu.name, "adapter");
    const GPU copy = gpu;
    EXPECT_EQ(copy.boost, boost);
    EXPECT_EQ(copy.num_boost, 3u);
    EXPECT_STREQ(copy.name, "adapter");
    GPU assigned;
    assigned = gpu;
    EXPECT_EQ(assigned.boost, boost);
}

TEST(GpuMonitorPlugin, LoadedPluginIsDrivenThroughTheInterface) {
    std::string error;
    void* library = platform::library_open(QVK_TEST_PLUGIN_DIR "test_plugin_gpu_monitor.so", &error);
    ASSERT_NE(library, nullptr) << error;
    // The plug-in is made and destroyed through its library's own two entry points, so allocation
    // and release both happen inside the plug-in.
    const auto create =
        reinterpret_cast<PluginCreateFn>(platform::library_symbol(library, PLUGIN_ENTRY_CREATE));
    const auto destroy =
        reinterpret_cast<PluginDestroyFn>(platform::library_symbol(library, PLUGIN_ENTRY_DESTROY));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    Plugin* plugin = create();
    // The entry point returns a plain Plugin. The dynamic_cast establishes which interface it
    // implements and gives null for a plug-in of another kind.
    auto* monitor = dynamic_cast<GpuMonitor*>(plugin);
    ASSERT_NE(monitor, nullptr);
    EXPECT_STREQ(monitor->get_name(), "test_gpu_monitor");
    EXPECT_EQ(monitor->get_num_gpus(), 2);
    EXPECT_STREQ(monitor->get_api_name(), "test api");
    GPU* gpu = monitor->get_gpu(1);
    ASSERT_NE(gpu, nullptr);
    // With two GPUs the valid indices are 0 and 1, and the first one past the end gives null.
    EXPECT_EQ(monitor->get_gpu(2), nullptr);
    EXPECT_TRUE(monitor->init_gpu(gpu));
    EXPECT_STREQ(gpu->name, "adapter one");
    EXPECT_TRUE(monitor->read_temperatures(gpu));
    EXPECT_TRUE(monitor->read_temperatures(gpu));
    // One reading alone would leave minimum and maximum equal. A range of 50 to 60 with 50 as the
    // current value shows that both reads reached the same record and that the range carried over
    // between them.
    EXPECT_EQ(gpu->temperatures[0].current, 50.0f);
    EXPECT_EQ(gpu->temperatures[0].minimum, 50.0f);
    EXPECT_EQ(gpu->temperatures[0].maximum, 60.0f);
    // Operations the plug-in left at their defaults, on either side of those.
    EXPECT_EQ(monitor->get_vendor_id(gpu), 0);
    EXPECT_EQ(monitor->get_last_error(), nullptr);
    EXPECT_TRUE(monitor->stop_test(gpu));
    EXPECT_FALSE(monitor->stop_test(nullptr));
    // The plug-in's code and vtable live in the library, so it has to be destroyed before the
    // library is closed. The other order would call into unmapped code.
    destroy(plugin);
    EXPECT_TRUE(platform::library_close(library));
}

} // namespace
} // namespace qvk
