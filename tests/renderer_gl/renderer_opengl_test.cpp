/*
 * Drives a RendererOpenGL through its life and its windows and compares its answers with what GL
 * reports. Some tests run with no context, some use the one GlContextTest makes current, and the
 * window tests let the renderer build its own with render_window_create and then
 * render_window_create_context. The order matters: start needs a current context, and stop drops
 * the entry points and limits that start filled. Extension answers depend on a window, so the same
 * limit can read -1 without one and 1 with one. Private flags, limits and the window list are
 * reached through RendererOpenGLTestAccess.
 */
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/log_capture.h"
#include "qvk/gpu/render_window.h"
#include "renderer_opengl_test_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qvk {
namespace {

using test::gl_clear_color;
using test::gl_read_pixel;
using test::GlContextTest;
using test::LogCapture;

// Describes a 24x24 window asking for GL 4.5. With core left false the context is a compatibility
// one, which the tests below recognise by the GL_ARB_compatibility name.
RenderWindowData offscreen_data(bool core = false) {
    RenderWindowData data;
    data.width = 24;
    data.height = 24;
    data.major_version = 4;
    data.minor_version = 5;
    data.core_profile = core;
    return data;
}

TEST(RendererOpenGL, ConstructorGivesThePluginIdentity) {
    RendererOpenGL renderer;
    EXPECT_STREQ(renderer.get_name(), "OpenGL");
    EXPECT_STREQ(renderer.get_api_name(), "OpenGL");
    EXPECT_EQ(renderer.get_api_type(), QVK_API3D_OPENGL);
    EXPECT_FALSE(renderer.gl_functions.loaded);
    EXPECT_EQ(RendererOpenGLTestAccess::logs(renderer).message_buffer_size, 16384u);
    // -1 means not yet known, as opposed to a plain no: it stays -1 after a start without a window
    // and turns to 1 once a window's extension names are there.
    EXPECT_EQ(RendererOpenGLTestAccess::limits(renderer).s3tc_support, -1);
    EXPECT_FALSE(RendererOpenGLTestAccess::life(renderer).started);
}

// Initialised and started are two separate flags. Undoing a step that never happened counts as
// success, so callers can shut down without tracking how far they got.
TEST(RendererOpenGL, LifecycleCallsAreIdempotent) {
    RendererOpenGL renderer;
    EXPECT_TRUE(renderer.terminate()); // never initialised
    EXPECT_TRUE(renderer.initialize());
    EXPECT_TRUE(renderer.initialize());
    EXPECT_TRUE(RendererOpenGLTestAccess::life(renderer).initialized);
    EXPECT_TRUE(renderer.stop()); // never started
    EXPECT_TRUE(renderer.terminate());
    EXPECT_FALSE(RendererOpenGLTestAccess::life(renderer).initialized);
}

// Descriptor sets, GPU clean-up, shader modules and the third API kind's
// upload belong to other graphics APIs: GL has nothing to do, so they succeed.
TEST(RendererOpenGL, OtherApisOperationsSucceedWithNothingToDo) {
    // Neither started nor given a context, so these answers must come without a GL call or a
    // loaded entry point.
    RendererOpenGL renderer;
    EXPECT_TRUE(renderer.gpu_cleanup(nullptr, 0));
    EXPECT_TRUE(renderer.descriptorset_update_texture(1, 2, nullptr, 3, 4, 0));
    EXPECT_TRUE(renderer.descriptorset_update(1));
    EXPECT_TRUE(renderer.descriptorset_bind(1));
    EXPECT_TRUE(renderer.vk_raytracing_set_ray_recursion_depth(0, 1));
    const unsigned char code[4] = {3, 2, 0x23, 7};
    EXPECT_TRUE(renderer.gpu_program_spirv_shader_module_load_from_memory(
        nullptr, nullptr, GPU_SHADER_TYPE_VERTEX, code, sizeof code, "main"));
    EXPECT_TRUE(renderer.texture_upload_v2(nullptr, nullptr, 0, false));
    EXPECT_EQ(renderer.get_max_msaa_samples(), 1);
    EXPECT_EQ(renderer.sampler_get(0), 0u);
}

TEST(RendererOpenGL, StartWithoutContextReportsFailure) {
    // EGL keeps the current context per thread, so one left over from an earlier test would let
    // start succeed. Passing null releases it first.
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    LogCapture log;
    RendererOpenGL renderer;
    EXPECT_FALSE(renderer.start());
    EXPECT_FALSE(RendererOpenGLTestAccess::life(renderer).started);
    // A start that fails must not leave a half-filled function table or a version behind, or later
    // calls would take the renderer for a working one.
    EXPECT_EQ(renderer.gl_functions.count_loaded(), 0u);
    EXPECT_EQ(renderer.get_version_major(), 0);
    EXPECT_TRUE(log.contains("OpenGL renderer - no current GL context"));
}

// With no context current GL answers nothing: every state query says so
// instead of passing GL's silence off as a value.
TEST(RendererOpenGL, StateQueriesWithoutAContextAnswerFalse) {
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    RendererOpenGL renderer;
    int value = 7;
    // The queries run while this array is being filled, before the loop. The loop only checks the
    // stored answers, and the text beside each one names the query that failed.
    const struct {
        const char* what;
        bool answer;
    } queries[] = {
        {"get_render_state_1i GL_BLEND", renderer.get_render_state_1i("GL_BLEND", &value)},
        {"get_render_state_1i GL_CURRENT_PROGRAM", renderer.get_render_state_1i("GL_CURRENT_PROGRAM", &value)},
        {"get_integer_1i", renderer.get_integer_1i(GL_BLEND, &value)},
        {"get_integer_4i", renderer.get_integer_4i(GL_VIEWPORT, &value, nullptr, nullptr, nullptr)},
    };
    for (const auto& query : queries)
        EXPECT_FALSE(query.answer) << query.what;
}

// gtest builds a new fixture for each test, so the renderer member starts out fresh and unstarted.
// Each test calls start itself, after any option or GL state it wants in place beforehand.
class RendererOpenGLTest : public GlContextTest {
protected:
    RendererOpenGL renderer;
};

TEST_F(RendererOpenGLTest, StartOnTheCurrentContextLoadsRegistersAndSetsDefaults) {
    // Both states are set to the opposite of what start should leave, so the checks further down
    // prove that start wrote them and did not merely find them that way.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    ASSERT_TRUE(renderer.start());
    EXPECT_EQ(renderer.get_version_major(), 4);
    EXPECT_EQ(renderer.get_version_minor(), 5);
    EXPECT_TRUE(RendererOpenGLTestAccess::limits(renderer).vao_support);
    EXPECT_TRUE(
        RendererOpenGLTestAccess::limits(renderer).shader_subroutines_support); // no window: from the version
    EXPECT_EQ(RendererOpenGLTestAccess::limits(renderer).s3tc_support, -1);
    EXPECT_EQ(RendererOpenGLTestAccess::limits(renderer).rgtc_support, -1);
    EXPECT_EQ(renderer.get_num_limits(), 120u);
    EXPECT_TRUE(renderer.is_instancing_supported());

    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint patch = 0, units = 0, attribs = 0;
    glGetIntegerv(GL_PATCH_VERTICES, &patch);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    EXPECT_EQ(patch, 3);
    // The expected count is GL_MAX_TEXTURE_IMAGE_UNITS, the units one fragment shader can use, and
    // not the larger combined count over all stages. Code that binds by unit is bounded by this
    // number.
    EXPECT_EQ(renderer.state_cache.num_texture_units(), static_cast<uint64_t>(units));
    EXPECT_EQ(RendererOpenGLTestAccess::limits(renderer).max_vertex_attribs, attribs);
    // GL keeps an error flag until it is read, so a bad call made anywhere in start or in the
    // queries above would still show here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererOpenGLTest, StopClearsLimitsAndEntryPointsAndStartComesBack) {
    ASSERT_TRUE(renderer.start());
    EXPECT_TRUE(renderer.start()); // second start: nothing more
    ASSERT_TRUE(renderer.stop());
    EXPECT_EQ(renderer.get_num_limits(), 0u);
    EXPECT_EQ(renderer.gl_functions.count_loaded(), 0u);
    EXPECT_FALSE(RendererOpenGLTestAccess::life(renderer).started);
    EXPECT_EQ(renderer.get_version_major(), 4); // the version stays
    ASSERT_TRUE(renderer.start());
    // 120 again and not 240: the list is emptied by stop and filled anew, so a restart adds no
    // duplicates.
    EXPECT_EQ(renderer.get_num_limits(), 120u);
    EXPECT_NE(renderer.gl_functions.glGenBuffers, nullptr);
}

TEST_F(RendererOpenGLTest, StartV2LogsEveryFetch) {
    LogCapture log;
    // Keeps the long list of fetch lines out of the test output. The count below comes from
    // LogCapture, and the captured stdout is thrown away.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(renderer.start_v2(true));
    testing::internal::GetCapturedStdout();
    // One line per fetched entry point, so adding or removing a function in the table changes this
    // number.
    EXPECT_EQ(log.count_containing("OpenGL function pointer - "), 179u);
    EXPECT_TRUE(RendererOpenGLTestAccess::life(renderer).log_function_pointers);
}

TEST_F(RendererOpenGLTest, OptionListsTheShadingLanguageVersions) {
    // Set before start, because the list is logged during start. The log capture opens after the
    // option is set and so holds just what start writes.
    ASSERT_TRUE(renderer.set_options("opengl_list_shading_language_versions "));
    LogCapture log;
    ASSERT_TRUE(renderer.start());
    EXPECT_TRUE(log.contains("[OpenGL] GL_NUM_SHADING_LANGUAGE_VERSIONS: "));
    EXPECT_TRUE(log.contains("[OpenGL] GL_SHADING_LANGUAGE_VERSION 0: "));
}

TEST_F(RendererOpenGLTest, PatchVerticesAboveTheMaximumAreClampedWithAWarning) {
    ASSERT_TRUE(renderer.start());
    GLint maximum = 0;
    // Asks the driver for its own maximum, so the test holds on any GL. With a maximum of 32 the
    // call asks for 37, one warning names both numbers, and GL must then hold 32. Passed on
    // unclamped, 37 would be a GL error and the old value would stay.
    glGetIntegerv(GL_MAX_PATCH_VERTICES, &maximum);
    LogCapture log;
    ASSERT_TRUE(renderer.set_patch_vertices(maximum + 5));
    EXPECT_EQ(log.count_containing("GL_PATCH_VERTICES value (" + std::to_string(maximum + 5) +
                                   ") set to GL_MAX_PATCH_VERTICES (" + std::to_string(maximum) + ")"),
              1u);
    GLint patch = 0;
    glGetIntegerv(GL_PATCH_VERTICES, &patch);
    EXPECT_EQ(patch, maximum);
}

TEST_F(RendererOpenGLTest, InformationAndLimitsComeThroughTheRenderer) {
    ASSERT_TRUE(renderer.start());
    int size = 0;
    ASSERT_TRUE(renderer.get_limit_4i("GL_MAX_TEXTURE_SIZE", &size, nullptr, nullptr, nullptr));
    // The same number by two routes: the registered limit list, looked up by name, and the
    // renderer's own getter. The null pointers show that a caller may leave out the components it
    // does not need.
    EXPECT_EQ(size, renderer.get_max_texture_size());
    EXPECT_FALSE(renderer.get_limit_4i("GL_NOT_A_LIMIT", &size, nullptr, nullptr, nullptr));
    EXPECT_TRUE(renderer.is_limit_registered("GL_MAX_SAMPLES"));
    EXPECT_STREQ(renderer.get_limit_name(0), "GL_MAX_SUBROUTINES");
    EXPECT_NE(renderer.get_version_string(), nullptr);
    EXPECT_NE(renderer.get_extensions_string(), nullptr);
    EXPECT_TRUE(renderer.is_version_supported(3, 3));
    EXPECT_FALSE(renderer.is_opengl_es());
    EXPECT_STREQ(renderer.get_error_name(GL_INVALID_ENUM), "GL_INVALID_ENUM");
    EXPECT_EQ(renderer.get_amd_gpu_count(), 0);
    EXPECT_EQ(renderer.get_amd_gpu_memory_size(3), 0);
    // Zero is a valid answer, since a driver may offer no program binary format at all. Only a
    // negative count would be wrong.
    EXPECT_GT(renderer.get_num_program_binary_formats(), -1);
    int value = -1;
    // This limit has one value per dimension, so it needs an index: 0 is the X direction.
    EXPECT_TRUE(renderer.get_integer_indexed_1i(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &value));
    EXPECT_GT(value, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RendererOpenGL, RendererInformationIsZeroAndEmptyAndBounded) {
    RendererOpenGL renderer;
    int value = -1;
    EXPECT_TRUE(renderer.get_renderer_info_1i(5, &value));
    EXPECT_EQ(value, 0);
    // An index past the table and a null output pointer are both refused by the return value.
    EXPECT_FALSE(renderer.get_renderer_info_1i(99, &value));
    EXPECT_FALSE(renderer.get_renderer_info_1i(5, nullptr));
    // Written into slot 0 and read back below as index 1, so the string index is one higher than
    // the array slot.
    std::strcpy(RendererOpenGLTestAccess::limits(renderer).renderer_info_strings[0], "a renderer text");
    char buffer[6] = "xxxxx";
    // Six bytes hold five characters and the terminator, so the text is cut after "a ren" and
    // still ends properly. The return value is the caller's own buffer.
    EXPECT_EQ(renderer.get_renderer_info_string(1, buffer, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "a ren"); // cut to the caller's buffer
    char untouched[4] = "abc";
    // An index past the table still returns the buffer but writes nothing, so its old text
    // survives. A caller cannot tell failure from the pointer alone.
    EXPECT_EQ(renderer.get_renderer_info_string(99, untouched, sizeof(untouched)), untouched);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(renderer.get_renderer_info_string(1, nullptr, 8), nullptr);
}

// --- render windows through the renderer -------------------------------------------------

TEST(RendererOpenGLWindows, CreatedWindowIsCurrentAndItsContextDraws) {
    RendererOpenGL renderer;
    RenderWindow* window = renderer.render_window_create();
    ASSERT_NE(window, nullptr);
    // The new window becomes the current one at creation, before it has a context.
    EXPECT_EQ(renderer.get_current_render_window(), window);
    EXPECT_NE(renderer.render_window_get_context_data(window), nullptr);
    const RenderWindowData data = offscreen_data();
    // Also makes the new context current: start and the GL calls below work without a separate
    // call for that.
    ASSERT_TRUE(renderer.render_window_create_context(window, &data, nullptr));
    EXPECT_TRUE(window->has_context);
    EXPECT_GT(renderer.get_num_extensions(), 100u);
    EXPECT_EQ(renderer.get_num_extensions(),
              renderer.get_num_gl_extensions() + renderer.get_num_wgl_extensions());
    EXPECT_EQ(renderer.get_num_extensions_other(), 0u);
    EXPECT_NE(renderer.get_extension_item(0), nullptr);
    // Valid indices run from 0 to the count less one. The count itself is the first one past the
    // end and gives null.
    EXPECT_EQ(renderer.get_extension_item(renderer.get_num_extensions()), nullptr);
    EXPECT_TRUE(renderer.is_extension_supported("GL_ARB_compatibility"));
    // A prefix of a longer extension name must not match. A plain substring search would accept
    // it.
    EXPECT_FALSE(renderer.find_extension(window, "GL_ARB_shader_subrou"));
    EXPECT_EQ(renderer.get_num_extensions_list2(), 0u);
    EXPECT_EQ(renderer.get_extension_item_list3(nullptr, 0), nullptr);

    ASSERT_TRUE(renderer.start());
    EXPECT_EQ(RendererOpenGLTestAccess::limits(renderer).s3tc_support, 1);
    EXPECT_EQ(RendererOpenGLTestAccess::limits(renderer).rgtc_support, 1);
    EXPECT_TRUE(RendererOpenGLTestAccess::limits(renderer).shader_subroutines_support);
    gl_clear_color(1.0f, 1.0f, 0.0f, 1.0f);
    const auto pixel = gl_read_pixel(5, 5);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_TRUE(renderer.render_window_swap_buffers(window));
    EXPECT_TRUE(renderer.render_window_set_vsync(nullptr, false));
    // Starts at -1 so that the 0 below must have been written by the call. The vsync setting
    // before it was made with a null window, and the reading is taken from the window itself.
    int interval = -1;
    EXPECT_TRUE(renderer.render_window_get_vsync(window, &interval));
    EXPECT_EQ(interval, 0);
    EXPECT_FALSE(renderer.render_window_delay_before_swap(window, 0.001f));
}

TEST(RendererOpenGLWindows, EachWindowAnswersForItsOwnContext) {
    RendererOpenGL renderer;
    RenderWindow* compatibility = renderer.render_window_create();
    const RenderWindowData compatibility_data = offscreen_data();
    ASSERT_TRUE(renderer.render_window_create_context(compatibility, &compatibility_data, nullptr));
    RenderWindow* core = renderer.render_window_create();
    const RenderWindowData core_data = offscreen_data(true);
    ASSERT_TRUE(renderer.render_window_create_context(core, &core_data, compatibility));
    EXPECT_TRUE(renderer.find_extension(compatibility, "GL_ARB_compatibility"));
    EXPECT_FALSE(renderer.find_extension(core, "GL_ARB_compatibility"));
    // The current window (the core one, made last) answers for the renderer.
    EXPECT_FALSE(renderer.is_extension_supported("GL_ARB_compatibility"));
    // Switches the renderer-wide question to the other window's extension names. find_extension
    // takes its window as an argument and so answered for the compatibility window even while the
    // core one was current.
    renderer.set_current_render_window(compatibility);
    EXPECT_TRUE(renderer.is_extension_supported("GL_ARB_compatibility"));
    EXPECT_TRUE(renderer.render_window_share_lists(compatibility, core));
}

TEST(RendererOpenGLWindows, KillRemovesOnlyListedWindows) {
    RendererOpenGL renderer;
    RenderWindow* a = renderer.render_window_create();
    RenderWindow* b = renderer.render_window_create();
    const RenderWindowData data = offscreen_data();
    ASSERT_TRUE(renderer.render_window_create_context(b, &data, nullptr));
    // Lives on the stack and was not made by render_window_create, so the kill must refuse it and
    // leave it alone.
    RenderWindow stranger;
    EXPECT_FALSE(renderer.render_window_kill(&stranger));
    EXPECT_FALSE(renderer.render_window_kill(nullptr));
    // b was created last, so it is the current window and its context is current too. Killing it
    // clears both, and the window left over, a, does not take its place.
    EXPECT_TRUE(renderer.render_window_kill(b));
    EXPECT_EQ(renderer.get_current_render_window(), nullptr);
    EXPECT_FALSE(platform::egl_has_current_context());
    EXPECT_EQ(RendererOpenGLTestAccess::context(renderer).render_windows.size(), 1u);
    // b is no longer in the list, so a second kill finds nothing and answers false. The pointer
    // must not be used for anything else after the first kill.
    EXPECT_FALSE(renderer.render_window_kill(b));
    EXPECT_TRUE(renderer.render_window_killall());
    EXPECT_TRUE(RendererOpenGLTestAccess::context(renderer).render_windows.empty());
    (void)a;
}

TEST(RendererOpenGLWindows, DeleteContextDropsTheExtensionNames) {
    RendererOpenGL renderer;
    RenderWindow* window = renderer.render_window_create();
    EXPECT_FALSE(renderer.render_window_delete_context(nullptr));
    EXPECT_TRUE(renderer.render_window_delete_context(window)); // no context yet
    const RenderWindowData data = offscreen_data();
    ASSERT_TRUE(renderer.render_window_create_context(window, &data, nullptr));
    ASSERT_GT(renderer.get_num_extensions(), 0u);
    // The extension names go with the context while the window stays: the count drops to 0, and a
    // new context on the same window fills it again.
    ASSERT_TRUE(renderer.render_window_delete_context(window));
    EXPECT_FALSE(window->has_context);
    EXPECT_EQ(renderer.get_num_extensions(), 0u);
    ASSERT_TRUE(renderer.render_window_create_context(window, &data, nullptr));
    EXPECT_GT(renderer.get_num_extensions(), 0u);
}

TEST(RendererOpenGLWindows, SharedEntryPointsComeFromAnOpenGLRenderer) {
    EXPECT_FALSE(gl_share_functions(nullptr));
    RendererOpenGL renderer;
    RenderWindow* window = renderer.render_window_create();
    const RenderWindowData data = offscreen_data();
    ASSERT_TRUE(renderer.render_window_create_context(window, &data, nullptr));
    // start loads the entry points, so it has to come before they are shared. The shared table is
    // read while the renderer is still alive.
    ASSERT_TRUE(renderer.start());
    EXPECT_TRUE(gl_share_functions(&renderer));
    EXPECT_NE(gl_shared_functions().glDeleteBuffers, nullptr);
}

} // namespace
} // namespace qvk
