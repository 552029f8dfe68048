/*
 * Checks plugin loading by short name and the thread helpers. The plugin test copies a ready-made
 * library into a folder of its own under a suffixed name, puts that folder on the kernel's search
 * path, and undoes both at the end. The thread tests watch effects from outside: flags read after
 * a join, and elapsed time.
 */
#include "qvk/utils/plugins.h"

#include "qvk/core/kernel.h"
#include "qvk/core/plugin.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(UtilsPlugins, LoadsShortNameWithX64SuffixAlongTheSearchPath) {
    const fs::path dir = fs::temp_directory_path() / ("qvk_plugins_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The copy carries the suffix that load_plugin is expected to add: "plugin_foo" has to find
    // plugin_foo_x64.so.
    fs::copy_file(fs::path(QVK_TEST_PLUGIN_DIR) / "test_plugin_full.so", dir / "plugin_foo_x64.so");
    qvk::Kernel& kernel = qvk::Kernel::get();
    ASSERT_TRUE(kernel.plugin_search_path_add_dir((dir.string() + "/").c_str()));

    EXPECT_EQ(qvk::utils::load_plugin(nullptr), nullptr);
    EXPECT_EQ(qvk::utils::load_plugin("plugin_bar"), nullptr);
    void* plugin = qvk::utils::load_plugin("plugin_foo");
    ASSERT_NE(plugin, nullptr);
    void* again = qvk::utils::load_plugin("plugin_foo"); // duplicates allowed
    EXPECT_NE(again, nullptr);
    // Each successful load is matched by an unload of its own.
    EXPECT_GE(qvk::utils::unload_plugin(again), 0);
    EXPECT_GE(qvk::utils::unload_plugin(plugin), 0);
    EXPECT_EQ(qvk::utils::unload_plugin(nullptr), 0);
    // The path is cleared before the folder goes, so the kernel is not left with a directory that
    // no longer exists.
    kernel.plugin_search_path_clear();
    fs::remove_all(dir);
}

TEST(UtilsThreads, ThreadExitEndsOnlyTheCallingThreadAndUnwinds) {
    std::atomic<bool> unwound{false}, after{false};
    // Its destructor runs only if thread_exit unwinds the stack; ending the thread without
    // unwinding would leave the flag false.
    struct Guard {
        std::atomic<bool>* flag;
        ~Guard() { *flag = true; }
    };
    std::thread worker([&] {
        Guard guard{&unwound};
        qvk::utils::thread_exit();
        after = true; // never reached
    });
    worker.join();
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(after);
}

TEST(UtilsThreads, MicroAndNanoSleepsWaitAtLeastTheirTime) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    qvk::utils::thread_sleep_micro(20000);
    // Only a lower bound is checked, because the scheduler may wake a thread late.
    EXPECT_GE(clock::now() - start, std::chrono::microseconds(20000));
    start = clock::now();
    qvk::utils::thread_sleep_nano(15000000);
    EXPECT_GE(clock::now() - start, std::chrono::nanoseconds(15000000));
}

} // namespace
