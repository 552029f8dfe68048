/*
 * Tests the plug-in manager in two halves: first its list and reference counts with plug-in
 * objects made in the test, then loading and unloading real shared objects. The manager is a
 * single shared instance, so the fixture requires an empty list before each test and unloads what
 * is left after it. Results are checked through return values, captured log lines, destruction
 * flags and counters exported by the test libraries.
 */
#include "qvk/core/plugin_mgr.h"

#include "common/log_capture.h"
#include "qvk/platform/dynamic_library.h"
#include "qvk/platform/process_paths.h"

#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using qvk::Plugin;
using qvk::PluginMgr;

// File names are appended directly, so the configured directory has to end with a separator.
const std::string PLUGIN_DIR = QVK_TEST_PLUGIN_DIR;
const std::string FULL_PLUGIN = PLUGIN_DIR + "test_plugin_full.so";
const std::string NO_DESTROY_PLUGIN = PLUGIN_DIR + "test_plugin_no_destroy.so";

// A minimal plug-in created in the process, with no library behind it, that can report its own
// destruction.
class ProbePlugin : public Plugin {
public:
    explicit ProbePlugin(qvk::PLUGIN_TYPE type = qvk::PLUGIN_TYPE_RENDERER, bool* destroyed = nullptr)
        : destroyed_(destroyed) {
        set_name("probe");
        set_type(type);
    }
    ~ProbePlugin() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    // May be null. Otherwise the flag must outlive the plug-in: the flags in these tests are
    // locals, gone before TearDown unloads leftovers, so a plug-in with a flag has to be destroyed
    // within its test.
    bool* destroyed_;
};

// The test's own handle on a plug-in shared object keeps it mapped after the
// manager closes its handle, so the object's counters stay readable.
class LibraryProbe {
public:
    explicit LibraryProbe(const std::string& path) : handle_(qvk::platform::library_open(path.c_str())) {}
    ~LibraryProbe() { qvk::platform::library_close(handle_); }
    LibraryProbe(const LibraryProbe&) = delete;
    LibraryProbe& operator=(const LibraryProbe&) = delete;
    bool ok() const { return handle_ != nullptr; }
    // Calls an exported counter function by name. A missing symbol gives -1000, which cannot be
    // mistaken for one of the small counts the tests expect.
    int call(const char* counter) const {
        auto fn = reinterpret_cast<int (*)()>(qvk::platform::library_symbol(handle_, counter));
        return fn ? fn() : -1000;
    }

private:
    void* handle_;
};

// The reference to the manager and a new log capture are set up for each test, so log counts do
// not include lines from earlier tests.
class PluginMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Plug-ins left by another test would shift every index and count below, so the test stops
        // here instead of failing in confusing ways.
        ASSERT_EQ(mgr.get_num_plugins(), 0);
        // The directory is kept in the shared manager, so one set by an earlier test has to be
        // cleared.
        mgr.set_current_plugin_dir(nullptr);
    }
    void TearDown() override { mgr.unload_all_plugins(); }

    PluginMgr& mgr = PluginMgr::get();
    qvk::test::LogCapture log;
};

TEST_F(PluginMgrTest, GetReturnsOneManager) {
    EXPECT_EQ(&PluginMgr::get(), &mgr);
}

TEST_F(PluginMgrTest, InsertAppendsWithOneReferenceEachTime) {
    EXPECT_FALSE(mgr.insert_plugin(nullptr));
    auto* plugin = new ProbePlugin();
    EXPECT_TRUE(mgr.insert_plugin(plugin));
    // Inserting the same object again is not refused: it gets a second entry and a second
    // reference, and one removal takes back just one of each.
    EXPECT_TRUE(mgr.insert_plugin(plugin));
    EXPECT_EQ(mgr.get_num_plugins(), 2);
    EXPECT_EQ(plugin->get_ref(), 2);
    EXPECT_EQ(mgr.get_plugin_by_index(1), plugin);
    EXPECT_EQ(mgr.remove_plugin(plugin), 1);
}

TEST_F(PluginMgrTest, RemoveTakesOutOneEntryAndOneReferenceOnly) {
    auto* a = new ProbePlugin();
    auto* b = new ProbePlugin();
    auto* c = new ProbePlugin();
    for (Plugin* plugin : {a, b, c})
        mgr.insert_plugin(plugin);
    ProbePlugin unlisted;
    // Gives the stack object a count of 1, so a reference wrongly taken from an unlisted plug-in
    // would show as 0.
    unlisted.add_ref();
    EXPECT_EQ(mgr.remove_plugin(nullptr), -1);
    EXPECT_EQ(mgr.remove_plugin(&unlisted), 0);
    EXPECT_EQ(unlisted.get_ref(), 1);
    // The 1 means an entry was found and removed; it is not the remaining count, which is 0 on the
    // next line.
    EXPECT_EQ(mgr.remove_plugin(b), 1);
    EXPECT_EQ(b->get_ref(), 0);
    EXPECT_FALSE(b->is_started());
    ASSERT_EQ(mgr.get_num_plugins(), 2);
    EXPECT_EQ(mgr.get_plugin_by_index(0), a);
    EXPECT_EQ(mgr.get_plugin_by_index(1), c);
    // Removal gives up the manager's reference without destroying the object, even at count 0, so
    // the test has to delete it.
    delete b;
}

TEST_F(PluginMgrTest, LookupsByIdIndexAndKind) {
    using qvk::PLUGIN_TYPE_LOADER3D;
    Plugin* listed[7];
    for (int i = 0; i < 7; ++i) {
        // Entries 0 and 1 are codecs and 2 to 6 are loaders, which makes five loaders.
        listed[i] = new ProbePlugin(i >= 2 ? PLUGIN_TYPE_LOADER3D : qvk::PLUGIN_TYPE_IMAGE_CODEC);
        mgr.insert_plugin(listed[i]);
    }
    EXPECT_EQ(mgr.get_plugin(listed[3]->get_id()), listed[3]);
    EXPECT_EQ(mgr.get_plugin(-5), nullptr);
    EXPECT_EQ(mgr.get_plugin_by_index(7), nullptr);
    EXPECT_EQ(mgr.get_plugin_by_index(-1), nullptr);
    EXPECT_EQ(mgr.get_num_plugins_by_type(PLUGIN_TYPE_LOADER3D), 5);
    EXPECT_EQ(mgr.get_num_plugins_by_type(qvk::PLUGIN_TYPE_RENDERER), 0);
    // The index counts only plug-ins of the given kind: loaders 0, 1 and 2 are entries 2, 3 and 4.
    EXPECT_EQ(mgr.get_plugin_by_type(PLUGIN_TYPE_LOADER3D, 2), listed[4]);
    EXPECT_EQ(mgr.get_plugin_by_type(PLUGIN_TYPE_LOADER3D, 5), nullptr);
    EXPECT_EQ(mgr.get_plugin_by_type(PLUGIN_TYPE_LOADER3D, -1), nullptr);
}

TEST_F(PluginMgrTest, UnloadDestroysAtLastReferenceAndLogsIt) {
    bool destroyed = false;
    auto* plugin = new ProbePlugin(qvk::PLUGIN_TYPE_RENDERER, &destroyed);
    mgr.insert_plugin(plugin);
    // Read before unloading, since the object no longer exists when the id is needed for the log
    // line.
    const int id = plugin->get_id();
    EXPECT_EQ(mgr.unload_plugin(id), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(mgr.get_num_plugins(), 0);
    EXPECT_EQ(log.count("[Plugin manager] plugin probe (" + std::to_string(id) + ") unloaded."), 1);
    EXPECT_EQ(mgr.unload_plugin(id), -1);
    // The cast selects the overload that takes a pointer instead of the one that takes an id.
    EXPECT_EQ(mgr.unload_plugin(static_cast<Plugin*>(nullptr)), -1);
}

TEST_F(PluginMgrTest, UnloadOfStillReferencedPluginStopsButKeepsIt) {
    bool destroyed = false;
    auto* plugin = new ProbePlugin(qvk::PLUGIN_TYPE_RENDERER, &destroyed);
    mgr.insert_plugin(plugin);
    // With the manager's own reference the count is now 2, so unloading returns 1 and must not
    // destroy the object.
    plugin->add_ref();
    plugin->initialize();
    plugin->start();
    const int id = plugin->get_id();
    EXPECT_EQ(mgr.unload_plugin(plugin), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(mgr.get_plugin(id), nullptr);
    // Unloading stops and shuts down the plug-in even though someone still holds it; just the
    // object itself survives.
    EXPECT_FALSE(plugin->is_started());
    EXPECT_FALSE(plugin->is_initialized());
    EXPECT_EQ(log.count("[Plugin manager] plugin probe (" + std::to_string(id) +
                        ") not unloaded: still referenced (1)."),
              1);
    // The test holds the last reference, so this release destroys the plug-in while the flag is
    // still in scope.
    EXPECT_EQ(plugin->release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST_F(PluginMgrTest, UnloadAllHandlesEveryPluginAndEmptiesList) {
    EXPECT_EQ(mgr.unload_all_plugins(), 0);
    bool destroyed[3] = {};
    Plugin* plugins[3];
    for (int i = 0; i < 3; ++i) {
        plugins[i] = new ProbePlugin(qvk::PLUGIN_TYPE_RENDERER, &destroyed[i]);
        mgr.insert_plugin(plugins[i]);
    }
    plugins[1]->add_ref();
    // The result counts the plug-ins handled, not those destroyed: the middle one survives with
    // count 1 and is still included.
    EXPECT_EQ(mgr.unload_all_plugins(), 3);
    EXPECT_EQ(mgr.get_num_plugins(), 0);
    EXPECT_TRUE(destroyed[0]);
    EXPECT_FALSE(destroyed[1]);
    EXPECT_TRUE(destroyed[2]);
    plugins[1]->release();
    EXPECT_TRUE(destroyed[1]);
}

TEST_F(PluginMgrTest, UnloadByTypeLeavesOtherKinds) {
    auto* renderer = new ProbePlugin(qvk::PLUGIN_TYPE_RENDERER);
    // No pointer is kept because the manager has the only reference and destroys the object when
    // it unloads it.
    mgr.insert_plugin(new ProbePlugin(qvk::PLUGIN_TYPE_IMAGE_CODEC));
    mgr.insert_plugin(renderer);
    mgr.insert_plugin(new ProbePlugin(qvk::PLUGIN_TYPE_IMAGE_CODEC));
    // The two codecs stand on either side of the renderer, so removing the first shifts the others
    // and the last must still be found.
    EXPECT_EQ(mgr.unload_plugins_by_type(qvk::PLUGIN_TYPE_IMAGE_CODEC), 2);
    ASSERT_EQ(mgr.get_num_plugins(), 1);
    EXPECT_EQ(mgr.get_plugin_by_index(0), renderer);
}

TEST_F(PluginMgrTest, CurrentPluginDirIsCopiedAndNullClearsIt) {
    std::string dir = "/some/dir/";
    mgr.set_current_plugin_dir(dir.c_str());
    // Changing the caller's string afterwards shows that the manager does not merely keep the
    // pointer.
    dir[1] = 'X';
    EXPECT_STREQ(mgr.get_current_plugin_dir(), "/some/dir/");
    mgr.set_current_plugin_dir(nullptr);
    EXPECT_STREQ(mgr.get_current_plugin_dir(), "");
}

// --- shared objects ---------------------------------------------------------------

TEST_F(PluginMgrTest, LoadListsPluginFromSharedObject) {
    mgr.set_current_plugin_dir(PLUGIN_DIR.c_str());
    const int id = mgr.load_plugin(FULL_PLUGIN.c_str(), false);
    // A failed load returns -1, so this also stops the test before the id is used.
    ASSERT_GT(id, 1);
    Plugin* plugin = mgr.get_plugin(id);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->get_name(), "test_full");
    EXPECT_EQ(plugin->get_type(), qvk::PLUGIN_TYPE_LOADER3D);
    EXPECT_EQ(plugin->get_version_minor(), 2);
    // The one reference belongs to the manager; looking a plug-in up by id does not add another.
    EXPECT_EQ(plugin->get_ref(), 1);
    EXPECT_FALSE(plugin->get_core_plugin_state());
    EXPECT_NE(plugin->get_dynlib_handle(), nullptr);
    EXPECT_EQ(plugin->get_full_filename(), FULL_PLUGIN);
    EXPECT_EQ(plugin->get_plugin_directory(), PLUGIN_DIR);
    // Loading only creates and lists the plug-in; initializing it is a separate step.
    EXPECT_FALSE(plugin->is_initialized());
    EXPECT_EQ(log.count("[Plugin manager] plugin (test_full::" + std::to_string(id) +
                        ") loaded ok. Plugin filename: " + FULL_PLUGIN),
              1);
}

TEST_F(PluginMgrTest, LoadTwiceGivesSameIdUnlessDuplicatesAllowed) {
    const int first = mgr.load_plugin(FULL_PLUGIN.c_str(), false);
    ASSERT_GT(first, 1);
    EXPECT_EQ(mgr.load_plugin(FULL_PLUGIN.c_str(), false), first);
    EXPECT_EQ(mgr.get_num_plugins(), 1);
    // Asking again for a file already loaded returns the listed plug-in without taking a
    // reference, so one unload is still enough.
    EXPECT_EQ(mgr.get_plugin(first)->get_ref(), 1);
    const int second = mgr.load_plugin(FULL_PLUGIN.c_str(), true);
    EXPECT_GT(second, first);
    EXPECT_EQ(mgr.get_num_plugins(), 2);
}

TEST_F(PluginMgrTest, UnloadCallsDestroyEntryAtLastReferenceOnly) {
    // Opened before the load so that the library stays mapped and its counters can be read after
    // the plug-in is gone.
    LibraryProbe probe(FULL_PLUGIN);
    ASSERT_TRUE(probe.ok());
    const int id = mgr.load_plugin(FULL_PLUGIN.c_str(), false);
    ASSERT_GT(id, 1);
    Plugin* plugin = mgr.get_plugin(id);
    plugin->add_ref();
    EXPECT_EQ(mgr.unload_plugin(id), 1);
    // Unloading took the count from 2 to 1, so the object is alive and the library's destroy
    // function must not have run yet.
    EXPECT_EQ(probe.call("test_plugin_destroy_entry_calls"), 0);
    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(probe.call("test_plugin_destroy_entry_calls"), 1);
    EXPECT_EQ(probe.call("test_plugin_destroyed"), probe.call("test_plugin_constructed"));
}

TEST_F(PluginMgrTest, LibraryWithoutDestroyEntryDeletesObjectOnce) {
    LibraryProbe probe(NO_DESTROY_PLUGIN);
    ASSERT_TRUE(probe.ok());
    // The starting values are read first, so the checks below compare differences and do not
    // depend on the counters beginning at zero.
    const int constructed = probe.call("test_plugin_constructed");
    const int destroyed = probe.call("test_plugin_destroyed");
    const int id = mgr.load_plugin(NO_DESTROY_PLUGIN.c_str(), false);
    ASSERT_GT(id, 1);
    EXPECT_EQ(probe.call("test_plugin_constructed"), constructed + 1);
    EXPECT_EQ(probe.call("test_plugin_destroyed"), destroyed);
    EXPECT_EQ(mgr.unload_plugin(id), 0);
    // Exactly one more destruction shows that the object is deleted even without a destroy
    // function in the library, and not twice.
    EXPECT_EQ(probe.call("test_plugin_destroyed"), destroyed + 1);
    EXPECT_EQ(mgr.get_num_plugins(), 0);
}

TEST_F(PluginMgrTest, InstanceEntriesOfSharedObject) {
    LibraryProbe probe(FULL_PLUGIN);
    // A failed load passes -1 on to the lookup, which finds nothing, so the null check below
    // covers both steps.
    Plugin* plugin = mgr.get_plugin(mgr.load_plugin(FULL_PLUGIN.c_str(), false));
    ASSERT_NE(plugin, nullptr);
    void* instance = plugin->create_instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(probe.call("test_plugin_live_instances"), 1);
    EXPECT_TRUE(plugin->kill_instance(instance));
    // A null instance is refused and leaves the live count alone, so the single instance created
    // above brings it back to 0.
    EXPECT_FALSE(plugin->kill_instance(nullptr));
    EXPECT_EQ(probe.call("test_plugin_live_instances"), 0);
}

TEST_F(PluginMgrTest, BareNameIsFoundInCurrentPluginDir) {
    mgr.set_current_plugin_dir(PLUGIN_DIR.c_str());
    const int id = mgr.load_plugin("test_plugin_full.so", false);
    ASSERT_GT(id, 1);
    // The name is kept as the caller gave it, not as the path at which the library was found.
    EXPECT_STREQ(mgr.get_plugin(id)->get_full_filename(), "test_plugin_full.so");
}

TEST_F(PluginMgrTest, FailedLoadsGiveMinusOneAndTheirLine) {
    const std::string fake = (qvk::test::make_temp_dir("plugin_mgr_test") / "fake.so").string();
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before anyone tries to load it.
    std::ofstream(fake) << "not a shared object";
    struct Case {
        std::string file;
        std::string line_prefix;
    };
    // The cases fail at different stages: a library without the creation function, one whose
    // creation function yields no plug-in, a missing file and a file that is no library. Only a
    // prefix is compared because the text after "error: " comes from the system.
    const Case cases[] = {
        {PLUGIN_DIR + "test_plugin_not_plugin.so",
         "[Plugin manager] unable to call the creation function of plugin: " + PLUGIN_DIR +
             "test_plugin_not_plugin.so"},
        {PLUGIN_DIR + "test_plugin_null.so",
         "[Plugin manager] plugin creation failed for plugin: " + PLUGIN_DIR + "test_plugin_null.so"},
        {PLUGIN_DIR + "no_such_plugin.so",
         "[Plugin manager] unable to load the plugin: " + PLUGIN_DIR + "no_such_plugin.so - error: "},
        {fake, "[Plugin manager] unable to load the plugin: " + fake + " - error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this, a line logged for the previous case could satisfy the check for this one.
        log.clear();
        EXPECT_EQ(mgr.load_plugin(c.file.c_str(), false), -1);
        EXPECT_TRUE(log.contains_prefix(c.line_prefix));
        EXPECT_EQ(mgr.get_num_plugins(), 0);
    }
    EXPECT_EQ(mgr.load_plugin(nullptr, false), -1);
    std::remove(fake.c_str());
}

TEST_F(PluginMgrTest, EmptyFileNameIsNoDuplicateOfBuiltIn) {
    // This plug-in was never given a file name. If an empty name matched it, the load would return
    // its id instead of failing.
    mgr.insert_plugin(new ProbePlugin());
    EXPECT_EQ(mgr.load_plugin("", false), -1);
    EXPECT_EQ(mgr.get_num_plugins(), 1);
}

TEST_F(PluginMgrTest, OverlongFileNameIsCutAndMatchedOver1023Characters) {
    // "./" steps keep the path valid while making it longer than the field.
    std::string path = PLUGIN_DIR;
    // Each step adds two characters without changing the directory meant, until the path has at
    // least 1100.
    while (path.size() < 1100)
        path += "./";
    path += "test_plugin_full.so";
    const int id = mgr.load_plugin(path.c_str(), false);
    ASSERT_GT(id, 1);
    // The library is opened by its full path, but only the first 1023 characters are stored.
    EXPECT_EQ(std::string(mgr.get_plugin(id)->get_full_filename()), path.substr(0, 1023));
    std::string other = path;
    // The changed character lies beyond the stored 1023, so the names compare equal and the listed
    // id comes back, although this path ends in a different file name.
    other.back() = 'X';
    EXPECT_EQ(mgr.load_plugin(other.c_str(), false), id);
}

} // namespace
