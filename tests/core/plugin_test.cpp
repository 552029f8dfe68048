/*
 * Exercises plug-ins through a small subclass that has no shared object behind it: the starting
 * state, the stored fields, the reference count, the trace output and the owning thread. Plug-ins
 * live on the stack, except where release() is expected to delete one. Tests that look at trace
 * output create a LogCapture before the plug-in writes anything, then compare the lines it
 * collected.
 */
#include "qvk/core/plugin.h"

#include "common/log_capture.h"
#include "qvk/core/log_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using qvk::Plugin;

// A built-in style plug-in that reports its own destruction.
class ProbePlugin : public Plugin {
public:
    explicit ProbePlugin(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    // The flag belongs to the test and must outlive the plug-in, so tests declare it first.
    // Without a flag, destruction goes unreported.
    ~ProbePlugin() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    bool* destroyed_;
};

TEST(Plugin, StartsEmptyWithFreshIdAndNoReference) {
    ProbePlugin a;
    ProbePlugin b;
    // Ids are compared instead of matched to fixed values, because the numbers depend on how many
    // plug-ins were constructed earlier in the run.
    EXPECT_GT(a.get_id(), 1);
    EXPECT_GT(b.get_id(), a.get_id());
    EXPECT_EQ(a.getid(), a.get_id());
    for (const char* text : {a.get_name(), a.get_description(), a.get_author(), a.get_build_info(),
                             a.get_filename(), a.get_full_filename(), a.get_plugin_directory()})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(a.get_type(), 0);
    EXPECT_EQ(a.get_ref(), 0);
    EXPECT_EQ(a.get_dynlib_handle(), nullptr);
    EXPECT_FALSE(a.get_core_plugin_state());
    EXPECT_TRUE(a.stop_is_enabled());
    EXPECT_FALSE(a.is_initialized());
    EXPECT_FALSE(a.is_started());
    EXPECT_EQ(a.get_version_major() + a.get_version_minor() + a.get_version_patch(), 0);
}

// One row per text property, so that a single test body can drive every setter and getter pair
// through member pointers. max_chars leaves out the terminating zero, as it is compared with
// strlen().
struct TextField {
    const char* what;
    void (Plugin::*set)(const char*);
    const char* (Plugin::*get)() const;
    std::size_t max_chars;
};

const TextField TEXT_FIELDS[] = {
    {"name", &Plugin::set_name, &Plugin::get_name, 127},
    {"description", &Plugin::set_description, &Plugin::get_description, 255},
    {"author", &Plugin::set_author, &Plugin::get_author, 127},
    {"build info", &Plugin::set_build_info, &Plugin::get_build_info, 127},
    {"file name", &Plugin::set_filename, &Plugin::get_filename, 127},
    {"full file name", &Plugin::set_full_filename, &Plugin::get_full_filename, 1023},
    {"plug-in directory", &Plugin::set_plugin_directory, &Plugin::get_plugin_directory, 1023},
};

TEST(Plugin, TextSettersTruncateKeepOnNullAndLeaveNoTail) {
    // 2000 characters exceed even the largest limit, 1023, so each field has to cut the text.
    const std::string long_text(2000, 'q');
    for (const TextField& field : TEXT_FIELDS) {
        SCOPED_TRACE(field.what);
        ProbePlugin plugin;
        (plugin.*field.set)(long_text.c_str());
        EXPECT_EQ(std::string((plugin.*field.get)()), long_text.substr(0, field.max_chars));
        (plugin.*field.set)(nullptr);
        // Null keeps the stored text: the name, for example, still has its 127 characters from the
        // call before.
        EXPECT_EQ(std::strlen((plugin.*field.get)()), field.max_chars);
        (plugin.*field.set)("ab");
        // The short text replaces a full one, so this fails if the terminator is not written right
        // after the new characters.
        EXPECT_STREQ((plugin.*field.get)(), "ab");
    }
}

TEST(Plugin, KindVersionAndFlagsAreStored) {
    ProbePlugin plugin;
    plugin.set_type(qvk::PLUGIN_TYPE_IMAGE_CODEC);
    plugin.set_version(4, 5, 6);
    plugin.set_core_plugin_state(true);
    plugin.stop_enable(false);
    EXPECT_EQ(plugin.get_type(), qvk::PLUGIN_TYPE_IMAGE_CODEC);
    EXPECT_EQ(plugin.get_version_major(), 4);
    EXPECT_EQ(plugin.get_version_minor(), 5);
    EXPECT_EQ(plugin.get_version_patch(), 6);
    EXPECT_TRUE(plugin.get_core_plugin_state());
    EXPECT_FALSE(plugin.stop_is_enabled());
    EXPECT_TRUE(plugin.start());
    EXPECT_TRUE(plugin.is_started());
    // stop() succeeds even though stop_enable(false) was called above. The flag is only stored for
    // others to query; stop() itself does not refuse because of it.
    EXPECT_TRUE(plugin.stop());
    EXPECT_FALSE(plugin.is_started());
}

TEST(Plugin, DecRefStopsAtZeroAndNeverDestroys) {
    bool destroyed = false;
    ProbePlugin plugin(&destroyed);
    EXPECT_EQ(plugin.add_ref(), 1);
    EXPECT_EQ(plugin.dec_ref(), 0);
    // A further dec_ref() at zero answers 0 again and does not go to -1. The object is on the
    // stack, so a delete here would be fatal.
    EXPECT_EQ(plugin.dec_ref(), 0);
    EXPECT_EQ(plugin.get_ref(), 0);
    EXPECT_FALSE(destroyed);
}

TEST(Plugin, ReleaseDeletesBuiltInOnlyAtLastReference) {
    bool destroyed = false;
    // On the heap because release() deletes the plug-in itself when the count goes from 2 through
    // 1 to 0.
    auto* plugin = new ProbePlugin(&destroyed);
    plugin->add_ref();
    plugin->add_ref();
    EXPECT_EQ(plugin->release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(plugin->release(), 0);
    // Only the test's own flag may be read now; the plug-in pointer is dangling.
    EXPECT_TRUE(destroyed);
}

TEST(Plugin, InitializeTracesDescriptionOnce) {
    qvk::test::LogCapture log;
    ProbePlugin plugin;
    plugin.set_name("probe");
    plugin.set_description("a probe plug-in");
    EXPECT_TRUE(plugin.initialize());
    // The repeated call still answers true but must not trace again, which is why the count below
    // is 1.
    EXPECT_TRUE(plugin.initialize());
    EXPECT_TRUE(plugin.is_initialized());
    EXPECT_EQ(log.count("[probe] a probe plug-in"), 1);
    EXPECT_TRUE(plugin.terminate());
    EXPECT_FALSE(plugin.is_initialized());
}

TEST(Plugin, TraceCutsMessageAt4095CharactersAfterName) {
    qvk::test::LogCapture log;
    ProbePlugin plugin;
    plugin.set_name("probe");
    const std::string message(5000, 'm');
    plugin.tracef("%s", message.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    // The limit applies to the message alone. The eight characters of "[probe] " come on top, so
    // the whole line is 4103 characters long.
    EXPECT_EQ(log.lines()[0], "[probe] " + message.substr(0, 4095));
}

TEST(Plugin, TraceOperationsWriteAtTheirOwnLevels) {
    qvk::test::LogCapture log;
    // With this threshold the info and debug lines are dropped, while warnings and errors, being
    // at or above it, get through.
    qvk::LogMgr::get().get_default_log()->set_trace_level_threshold(qvk::LOG_LEVEL_WARNING);
    ProbePlugin plugin;
    plugin.set_name("p");
    plugin.tracef("info %d", 3);
    plugin.tracef_warning("warning %d", 2);
    plugin.tracef_error("error %d", 1);
    plugin.tracef_debug("debug %d", 4);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[p] warning 2", "[p] error 1"}));
}

TEST(Plugin, ThreadCheckPassesOnlyOnOwnerThread) {
    ProbePlugin plugin;
    EXPECT_TRUE(plugin.check_thread());
    // Starts as true so that the later false can only have come from the check made on the other
    // thread.
    bool other_thread_passes = true;
    std::thread([&] { other_thread_passes = plugin.check_thread(); }).join();
    EXPECT_FALSE(other_thread_passes);
    // Ownership moves to whichever thread makes the call, so the thread that constructed the
    // plug-in now fails its own check.
    std::thread([&] { plugin.update_thread(); }).join();
    EXPECT_FALSE(plugin.check_thread());
    EXPECT_EQ(plugin.get_thread_ptr(), &plugin.get_thread());
}

TEST(Plugin, InstanceEntriesFailWithoutSharedObject) {
    ProbePlugin plugin;
    EXPECT_EQ(plugin.create_instance(), nullptr);
    int dummy = 0;
    EXPECT_FALSE(plugin.kill_instance(&dummy));
}

} // namespace
