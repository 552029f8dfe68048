/*
 * Checks the kernel, a single object shared by the whole process, through its public calls, its
 * captured log lines and the state of the plug-in, texture, material and GPU program managers it
 * drives. Since the kernel and its plug-in list outlive each test, the fixture stops and empties
 * them around every case. Most tests follow one path: insert or load plug-ins, perhaps start the
 * kernel, then compare list order, reference counts and log counts before and after a stop or
 * unload. Settings the fixture does not reset are put back by the test that changes them.
 */
#include "qvk/core/kernel.h"

#include "common/recording_renderer.h"
#include "common/log_capture.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/platform/process_paths.h"
#include "qvk/platform/system_info.h"
#include "qvk/scene/material_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qvk::Kernel;
using qvk::Plugin;
using qvk::PluginMgr;

// File names are appended to this directly, so it has to end with a slash.
const std::string PLUGIN_DIR = QVK_TEST_PLUGIN_DIR;
// The version and codename here repeat what the version getters are expected to return below, so a
// version bump has to change both places.
const std::string START_LINE = "Torvix Core 0.62.1.0 (codename: Tessel) initialization ok.";
const std::string STOP_LINE = "Torvix Core stopped ok.";

// The smallest plug-in the list accepts: it has a name and nothing more. The tests create it with
// new because the list's reference can outlive the test body's scope.
class ProbePlugin : public Plugin {
public:
    explicit ProbePlugin(const char* name) { set_name(name); }
};

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stop comes first and the log is cleared last, so a stop line caused by this cleanup
        // is not counted by the test that follows.
        kernel.stop();
        kernel.plugin_search_path_clear();
        log.clear();
    }
    void TearDown() override {
        // Stopping first lets the built-in plug-ins leave by the normal route. Unloading then
        // empties the list of whatever the test inserted, which the tests that read fixed indexes
        // or exact totals depend on.
        kernel.stop();
        kernel.unload_all_plugins();
        kernel.plugin_search_path_clear();
    }

    qvk::test::LogCapture log;
    Kernel& kernel = Kernel::get();
};

TEST_F(KernelTest, GetReturnsOneKernel) {
    EXPECT_EQ(&Kernel::get(), &kernel);
}

TEST_F(KernelTest, StartLogsInitializationOnceAndSecondStartDoesNothing) {
    EXPECT_TRUE(kernel.start());
    EXPECT_TRUE(kernel.is_started());
    // Taken after the first start, when the built-ins are already listed, so a second start that
    // created them again would raise the total.
    const int listed = PluginMgr::get().get_num_plugins();
    EXPECT_TRUE(kernel.start());
    EXPECT_EQ(log.count(START_LINE), 1);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), listed);
}

TEST_F(KernelTest, StopActsOnlyWhenStarted) {
    // Stopping a kernel that is not running counts as success but logs nothing, so callers may
    // stop without asking is_started first.
    EXPECT_TRUE(kernel.stop());
    EXPECT_TRUE(log.lines().empty());
    kernel.start();
    EXPECT_TRUE(kernel.stop());
    EXPECT_TRUE(kernel.stop());
    EXPECT_FALSE(kernel.is_started());
    EXPECT_EQ(log.count(STOP_LINE), 1);
}

TEST_F(KernelTest, StartsAndStopsTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(kernel.start());
        EXPECT_TRUE(kernel.stop());
    }
    EXPECT_EQ(log.count(START_LINE), 2);
    EXPECT_EQ(log.count(STOP_LINE), 2);
}

TEST_F(KernelTest, StopReleasesResourcesNobodyElseHolds) {
    kernel.start();
    // The returned pointers are not kept or add-ref'd, which leaves the managers as the sole
    // holders. Stop then drops both resources, and a lookup by name finds nothing.
    ASSERT_NE(qvk::MaterialMgr::get()->create_material("kernel_test_material"), nullptr);
    ASSERT_NE(qvk::GpuProgramMgr::get().create_gpu_program("kernel_test_program"), nullptr);
    kernel.stop();
    EXPECT_EQ(qvk::MaterialMgr::get()->get_resource("kernel_test_material"), nullptr);
    EXPECT_EQ(qvk::GpuProgramMgr::get().get_resource("kernel_test_program"), nullptr);
}

TEST_F(KernelTest, StopEmptiesSearchPath) {
    kernel.start();
    kernel.plugin_search_path_add_dir("a/");
    kernel.stop();
    char buffer[16] = {};
    EXPECT_TRUE(kernel.plugin_search_path_get(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
}

TEST_F(KernelTest, ApplicationDirectoryIsExecutableDirectoryEndingWithSlash) {
    EXPECT_FALSE(kernel.app_directory_set(nullptr));
    // Null is refused, but an empty string is accepted and means that no directory is set.
    // Clearing it here makes the init call work out the executable's own directory.
    ASSERT_TRUE(kernel.app_directory_set(""));
    EXPECT_TRUE(kernel.app_directory_init());
    const std::string dir = kernel.app_directory_get();
    EXPECT_EQ(dir, qvk::platform::executable_dir());
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // A directory the host set is kept.
    ASSERT_TRUE(kernel.app_directory_set("/host/dir/"));
    kernel.start();
    EXPECT_STREQ(kernel.app_directory_get(), "/host/dir/");
    // The fixture leaves the directory alone, so it is emptied here; otherwise the host path would
    // stay set for later tests in this process.
    kernel.app_directory_set("");
}

TEST_F(KernelTest, ObjLoaderNameStartsAsV1AndIgnoresNull) {
    EXPECT_STREQ(kernel.get_current_3d_obj_loader_name(), "ObjLoaderV1");
    kernel.set_current_3d_obj_loader_name("ObjLoaderV2");
    kernel.set_current_3d_obj_loader_name(nullptr);
    EXPECT_STREQ(kernel.get_current_3d_obj_loader_name(), "ObjLoaderV2");
    // The name lives in the shared kernel and is not reset by the fixture. Without this line the
    // default expected at the top would fail if the test were repeated in the same process.
    kernel.set_current_3d_obj_loader_name("ObjLoaderV1");
}

TEST_F(KernelTest, VersionAndPlatformInformation) {
    EXPECT_EQ(kernel.get_version_major(), 0);
    EXPECT_EQ(kernel.get_version_minor(), 62);
    EXPECT_EQ(kernel.get_version_patch(), 1);
    EXPECT_EQ(kernel.get_version_build(), 0);
    EXPECT_STREQ(kernel.get_codename(), "Tessel");
    EXPECT_EQ(kernel.get_null_renderer(), nullptr);
    kernel.start();
    EXPECT_STREQ(kernel.get_platform_name(), "Linux");
    EXPECT_EQ(kernel.get_platform_bitness(), 64);
    EXPECT_STREQ(kernel.get_linux_sysname(), "Linux");
    EXPECT_STRNE(kernel.get_linux_release(), "");
    EXPECT_STRNE(kernel.get_linux_machine(), "");
    EXPECT_STREQ(kernel.get_osx_codename(), "");
    // Starting from -1 makes it visible if a value is not written. On Linux the three outputs
    // carry the same numbers as the general OS version getters.
    int major = -1, minor = -1, build = -1;
    kernel.get_osx_version(&major, &minor, &build);
    EXPECT_EQ(major, kernel.get_os_version_major());
    EXPECT_EQ(minor, kernel.get_os_version_minor());
    EXPECT_EQ(build, kernel.get_os_version_build());
    // Null outputs are allowed; the check is simply that the call returns without crashing.
    kernel.get_osx_version(nullptr, nullptr, nullptr);
}

// --- built-in plug-ins -------------------------------------------------------------

std::vector<Plugin*> listed_of_type(qvk::PLUGIN_TYPE type) {
    // The pointers come back in list order and are borrowed, with no reference added. They must
    // not be used after a stop or unload unless the caller took a reference first.
    std::vector<Plugin*> found;
    PluginMgr& mgr = PluginMgr::get();
    for (int i = 0; i < mgr.get_num_plugins_by_type(type); ++i)
        found.push_back(mgr.get_plugin_by_type(type, i));
    return found;
}

TEST_F(KernelTest, StartListsBuiltInCodecsAfterEarlierPluginsAndRegistersThem) {
    auto* earlier = new ProbePlugin("earlier");
    kernel.insert_core_plugin(earlier);
    kernel.start();
    PluginMgr& mgr = PluginMgr::get();
    // An assertion rather than an expectation, because the lines below read indexes 0 and 1. The
    // earlier plug-in sits at 0 and the two codecs follow at 1 and 2.
    ASSERT_GE(mgr.get_num_plugins(), 3);
    EXPECT_EQ(mgr.get_plugin_by_index(0), earlier);
    const std::vector<Plugin*> codecs = listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC);
    ASSERT_EQ(codecs.size(), 2u);
    EXPECT_EQ(mgr.get_plugin_by_index(1), codecs[0]);
    EXPECT_STREQ(codecs[0]->get_name(), "stb");
    EXPECT_STREQ(codecs[1]->get_name(), "tinyexr");
    EXPECT_EQ(qvk::TextureMgr::get()->get_num_image_codec_plugins(), 2u);
    for (Plugin* codec : codecs) {
        EXPECT_TRUE(codec->is_initialized());
        EXPECT_TRUE(codec->is_started());
        // The list's reference and the texture manager's.
        EXPECT_EQ(codec->get_ref(), 2);
        EXPECT_EQ(log.count(std::string("Core plugin (") + codec->get_name() +
                            "::" + std::to_string(codec->get_id()) + ") inserted ok."),
                  1);
    }
    // Creating them again changes nothing while they exist.
    kernel.load_core_image_codec_plugins();
    EXPECT_EQ(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).size(), 2u);
    kernel.stop();
    EXPECT_TRUE(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).empty());
    EXPECT_EQ(qvk::TextureMgr::get()->get_num_image_codec_plugins(), 0u);
    // Stop takes out the built-ins alone; a plug-in the host inserted keeps its place.
    EXPECT_EQ(mgr.get_plugin_by_index(0), earlier);
}

TEST_F(KernelTest, TextureMgrCodecsComeAndGoWithTheBuiltIns) {
    // The kernel is not started here. This call creates and lists the codecs as well as
    // registering them, and the finalize call undoes both.
    EXPECT_TRUE(kernel.init_texture_mgr_core_image_plugins());
    EXPECT_EQ(qvk::TextureMgr::get()->get_num_image_codec_plugins(), 2u);
    EXPECT_EQ(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).size(), 2u);
    EXPECT_TRUE(kernel.finalize_texture_mgr_core_image_plugins());
    EXPECT_EQ(qvk::TextureMgr::get()->get_num_image_codec_plugins(), 0u);
    EXPECT_TRUE(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).empty());
    EXPECT_EQ(kernel.create_color_texture_from_render_target(nullptr, 0), nullptr);
    EXPECT_EQ(kernel.create_depth_texture_from_render_target(nullptr), nullptr);
}

TEST_F(KernelTest, RestartCreatesFreshBuiltInsWithNewIds) {
    kernel.start();
    // The id is kept instead of the pointer, since the codec is gone once the kernel stops.
    const int first_id = listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).at(0)->get_id();
    kernel.stop();
    EXPECT_TRUE(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).empty());
    kernel.start();
    const std::vector<Plugin*> codecs = listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC);
    ASSERT_EQ(codecs.size(), 2u);
    // Ids grow with each plug-in created, so a larger one proves a new object even if it was given
    // the old one's address.
    EXPECT_GT(codecs[0]->get_id(), first_id);
}

TEST_F(KernelTest, BuiltInStillReferencedSurvivesStopUntilLastRelease) {
    kernel.start();
    Plugin* stb = listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).at(0);
    // The count goes from 2, for the list and the texture manager, to 3. Stop gives back those
    // two, which leaves the 1 expected below.
    stb->add_ref();
    kernel.stop();
    // Stopped, terminated and out of the list, yet alive for its holder.
    EXPECT_EQ(stb->get_ref(), 1);
    EXPECT_FALSE(stb->is_started());
    EXPECT_FALSE(stb->is_initialized());
    EXPECT_STREQ(stb->get_name(), "stb");
    EXPECT_EQ(stb->release(), 0);
}

TEST_F(KernelTest, UnloadingBuiltInClearsItsSlot) {
    kernel.start();
    Plugin* stb = listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).at(0);
    const int stb_id = stb->get_id();
    // The texture manager still holds it; the kernel has forgotten it, so a
    // new load creates a new one and stop does not reach the old one again.
    EXPECT_EQ(kernel.unload_plugin(stb_id), 1);
    kernel.load_core_image_codec_plugins();
    const std::vector<Plugin*> codecs = listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC);
    ASSERT_EQ(codecs.size(), 2u);
    // The list was stb, tinyexr. Unloading stb leaves tinyexr in front, and the replacement is
    // appended behind it, so the order is now reversed.
    EXPECT_STREQ(codecs[0]->get_name(), "tinyexr");
    EXPECT_STREQ(codecs[1]->get_name(), "stb");
    EXPECT_GT(codecs[1]->get_id(), stb_id);
    kernel.stop();
    EXPECT_TRUE(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).empty());
}

TEST_F(KernelTest, UnloadAllPluginsForgetsBuiltIns) {
    kernel.start();
    EXPECT_TRUE(kernel.unload_all_plugins());
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
    // The kernel still counts as started although its plug-ins are gone, so this stop has to cope
    // with built-ins that were already unloaded. The next start then creates both afresh.
    kernel.stop();
    kernel.start();
    EXPECT_EQ(listed_of_type(qvk::PLUGIN_TYPE_IMAGE_CODEC).size(), 2u);
}

// --- plug-ins ---------------------------------------------------------------------

TEST_F(KernelTest, CorePluginInsertAndRemoveLogAndKeepPluginAlive) {
    EXPECT_FALSE(kernel.insert_core_plugin(nullptr));
    EXPECT_FALSE(kernel.remove_core_plugin(nullptr));
    auto* plugin = new ProbePlugin("core_probe");
    const std::string named = "core_probe::" + std::to_string(plugin->get_id());
    EXPECT_TRUE(kernel.insert_core_plugin(plugin));
    // Insertion leaves the list as the one holder and does not initialize the plug-in; that
    // remains a separate step.
    EXPECT_EQ(plugin->get_ref(), 1);
    EXPECT_FALSE(plugin->is_initialized());
    EXPECT_TRUE(kernel.remove_core_plugin(plugin));
    EXPECT_EQ(plugin->get_ref(), 0);
    EXPECT_EQ(log.count("Core plugin (" + named + ") inserted ok."), 1);
    EXPECT_EQ(log.count("Core plugin (" + named + ") removed ok."), 1);
    // Removal lowers the count to 0 without destroying the object, so the test has to free it.
    delete plugin;
}

TEST_F(KernelTest, AllPluginOperationsWalkTheListAndStopHonoursStopEnable) {
    auto* a = new ProbePlugin("a");
    auto* b = new ProbePlugin("b");
    // Only stopping looks at this switch. The later terminate call still reaches b, even though b
    // was never stopped.
    b->stop_enable(false);
    kernel.insert_core_plugin(a);
    kernel.insert_core_plugin(b);
    EXPECT_TRUE(kernel.initialize_all_plugins());
    EXPECT_TRUE(kernel.start_all_plugins());
    EXPECT_TRUE(a->is_initialized() && b->is_initialized() && a->is_started() && b->is_started());
    EXPECT_TRUE(kernel.stop_all_plugins());
    EXPECT_FALSE(a->is_started());
    EXPECT_TRUE(b->is_started());
    EXPECT_TRUE(kernel.terminate_all_plugins());
    EXPECT_FALSE(a->is_initialized() || b->is_initialized());
    // Terminating does not take a plug-in off the list, so it can still be found by id until it is
    // unloaded.
    EXPECT_EQ(kernel.get_plugin(b->get_id()), b);
    EXPECT_TRUE(kernel.unload_all_plugins());
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
}

TEST_F(KernelTest, CoreRendererLookupFindsFirstRendererTheHostMarked) {
    auto* first = new qvk::test::RecordingRenderer();
    auto* second = new qvk::test::RecordingRenderer();
    kernel.insert_core_plugin(first);
    kernel.insert_core_plugin(second);
    // False means search only: with no renderer marked as core the result is null, and nothing is
    // created.
    EXPECT_EQ(kernel.load_core_opengl_renderer_plugin(false), nullptr);
    second->set_core_plugin_state(true);
    EXPECT_EQ(kernel.load_core_opengl_renderer_plugin(false), second);
    first->set_core_plugin_state(true);
    // With both marked, list order decides, so the one inserted first wins although it was marked
    // last.
    EXPECT_EQ(kernel.load_core_opengl_renderer_plugin(false), first);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 2);
}

TEST_F(KernelTest, EachCreatedOpenGlRendererIsListedButNotStarted) {
    // True creates a new renderer on every call, even when one is already listed. The list holds
    // its single reference, so the caller gets a borrowed pointer.
    qvk::Renderer* first = kernel.load_core_opengl_renderer_plugin(true);
    qvk::Renderer* second = kernel.load_core_opengl_renderer_plugin(true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->get_id(), second->get_id());
    EXPECT_EQ(PluginMgr::get().get_num_plugins_by_type(qvk::PLUGIN_TYPE_RENDERER), 2);
    EXPECT_EQ(first->get_ref(), 1);
    EXPECT_FALSE(first->is_initialized());
    EXPECT_FALSE(first->is_started());
    EXPECT_EQ(log.count(std::string("Core plugin (") + first->get_name() +
                        "::" + std::to_string(first->get_id()) + ") inserted ok."),
              1);
    // Neither is marked by the host, so the lookup finds none.
    EXPECT_EQ(kernel.load_core_opengl_renderer_plugin(false), nullptr);
}

TEST_F(KernelTest, UnloadPluginByIdAndByPointer) {
    auto* plugin = new ProbePlugin("p");
    kernel.insert_core_plugin(plugin);
    // An id that matches nothing gives -1, while a null pointer gives 0, the same result as a
    // plug-in whose last reference was dropped.
    EXPECT_EQ(kernel.unload_plugin(-7), -1);
    EXPECT_EQ(kernel.unload_plugin(static_cast<Plugin*>(nullptr)), 0);
    EXPECT_EQ(kernel.unload_plugin(plugin), 0);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
}

TEST_F(KernelTest, SearchPathAddRemoveAndGet) {
    EXPECT_FALSE(kernel.plugin_search_path_add_dir(nullptr));
    EXPECT_TRUE(kernel.plugin_search_path_add_dir("a"));
    EXPECT_TRUE(kernel.plugin_search_path_add_dir("b"));
    EXPECT_FALSE(kernel.plugin_search_path_get(nullptr, 4));
    char unused[1];
    // A size of 0 is refused because there is no room even for the terminator.
    EXPECT_FALSE(kernel.plugin_search_path_get(unused, 0));
    char four[4] = {};
    // Each directory is written with a semicolon after it, so the full text is "a;b;". Four bytes
    // hold three characters and the terminator, which cuts it to "a;b"; three bytes give "a;".
    EXPECT_TRUE(kernel.plugin_search_path_get(four, sizeof(four)));
    EXPECT_STREQ(four, "a;b");
    char three[3] = {};
    EXPECT_TRUE(kernel.plugin_search_path_get(three, sizeof(three)));
    // Comparing all three bytes, not just a C string, checks that the terminator is in the last
    // one.
    EXPECT_EQ(std::string(three, 3), std::string("a;\0", 3));
    // A buffer full of garbage still comes back terminated.
    char dirty[3];
    std::memset(dirty, 'Z', sizeof(dirty));
    kernel.plugin_search_path_get(dirty, sizeof(dirty));
    EXPECT_STREQ(dirty, "a;");

    // Duplicates are kept, so the path is now a, b, a. Removing "a" takes out the first match
    // only, which leaves "b;a;".
    kernel.plugin_search_path_add_dir("a");
    EXPECT_FALSE(kernel.plugin_search_path_remove_dir(nullptr));
    EXPECT_FALSE(kernel.plugin_search_path_remove_dir("c"));
    EXPECT_TRUE(kernel.plugin_search_path_remove_dir("a"));
    char buffer[16] = {};
    kernel.plugin_search_path_get(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "b;a;");
    EXPECT_TRUE(kernel.plugin_search_path_clear());
    std::memset(buffer, 0, sizeof(buffer));
    kernel.plugin_search_path_get(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
}

TEST_F(KernelTest, LoadPluginAlongSearchPathTriesDirectoriesInOrder) {
    const std::string missing_dir = qvk::platform::temp_dir() + "qvk_no_such_dir/";
    // The missing directory is added first so that the load has to fail there once before it
    // reaches the real one.
    kernel.plugin_search_path_add_dir(missing_dir.c_str());
    kernel.plugin_search_path_add_dir(PLUGIN_DIR.c_str());
    // The last argument selects the search: true tries the name in each directory, false takes it
    // as a path.
    Plugin* plugin = kernel.load_plugin("test_plugin_full.so", false, true);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->get_name(), "test_full");
    EXPECT_EQ(plugin->get_full_filename(), PLUGIN_DIR + "test_plugin_full.so");
    EXPECT_FALSE(plugin->get_core_plugin_state());
    EXPECT_FALSE(plugin->is_initialized());
    // The manager remembers the directory tried last, which after a success is the one that held
    // the file.
    EXPECT_STREQ(PluginMgr::get().get_current_plugin_dir(), PLUGIN_DIR.c_str());
    EXPECT_TRUE(log.contains_prefix("[Plugin manager] unable to load the plugin: " + missing_dir));
    EXPECT_EQ(kernel.unload_plugin(plugin), 0);
}

TEST_F(KernelTest, LoadPluginAlongSearchPathFailsQuietlyWhenNoDirectoryHasIt) {
    // With an empty search path there is nothing to try, so not even the plug-in manager logs a
    // line.
    EXPECT_EQ(kernel.load_plugin("test_plugin_full.so", false, true), nullptr);
    EXPECT_TRUE(log.lines().empty());
    kernel.plugin_search_path_add_dir("a/");
    kernel.plugin_search_path_add_dir("b/");
    EXPECT_EQ(kernel.load_plugin("x.so", false, true), nullptr);
    EXPECT_STREQ(PluginMgr::get().get_current_plugin_dir(), "b/");
    // A failed search adds no line from the kernel itself, unlike a failed direct load, which logs
    // one after the manager's.
    EXPECT_FALSE(log.contains_prefix("qvk::Kernel"));
    EXPECT_EQ(kernel.load_plugin(nullptr, false, true), nullptr);
}

TEST_F(KernelTest, DirectLoadOfMissingFileLogsKernelLine) {
    const std::string file = PLUGIN_DIR + "no_such_plugin.so";
    EXPECT_EQ(kernel.load_plugin(file.c_str(), false, false), nullptr);
    EXPECT_TRUE(log.contains_prefix("[Plugin manager] unable to load the plugin: " + file));
    EXPECT_EQ(log.count("qvk::Kernel - Plugin (" + file + ") not loaded."), 1);
}

TEST_F(KernelTest, DirectLoadClearsCoreFlagOfAlreadyListedPlugin) {
    const std::string file = PLUGIN_DIR + "test_plugin_full.so";
    Plugin* plugin = kernel.load_plugin(file.c_str(), false, false);
    ASSERT_NE(plugin, nullptr);
    plugin->set_core_plugin_state(true);
    // Loading a file that is already listed returns the existing plug-in, not a second copy, and
    // still resets its core mark.
    EXPECT_EQ(kernel.load_plugin(file.c_str(), false, false), plugin);
    EXPECT_FALSE(plugin->get_core_plugin_state());
}

} // namespace
