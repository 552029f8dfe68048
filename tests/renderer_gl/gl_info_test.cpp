/*
 * Checks the queries that describe the current GL context: version, extensions, errors, integer
 * state, vendor data and debug messages. Many tests compare the library's answer with one read
 * straight from GL, then read glGetError to show that the query left no error behind. Outputs are
 * often preset to -1, so that an untouched value can be told from a written zero. Tests of a
 * missing context first release the current one, since an earlier test may have left it. The two
 * tests for old drivers run on a context held to GL 2.1.
 */
#include "qvk/renderer_gl/gl_info.h"

#include "common/driver_override.h"
#include "common/gl_context.h"
#include "common/log_capture.h"
#include "qvk/renderer_gl/gl_function_table.h"
#include "qvk/renderer_gl/gl_limits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GlContext;
using test::GlContextOptions;
using test::GlContextTest;
using test::LogCapture;

// --- version ---------------------------------------------------------------------

TEST(GlVersionText, ParsesTheFirstMajorMinorPair) {
    struct Case {
        const char* text;
        int major;
        int minor;
        bool es;
    };
    // A pair needs digits on both sides of the dot, so "4." gives 0.0 and not 4.0. Parsing stops
    // after the pair: "3.3.0" gives 3 and 3. Numbers may have several digits, as "12.34" shows,
    // and null is treated like an empty text.
    const Case cases[] = {
        {"2.1 Mesa 22.3.6", 2, 1, false},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, false},
        {"3.3.0 NVIDIA 535.1", 3, 3, false},
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, 0, true},
        {"OpenGL ES 2.0 Mesa", 2, 0, true},
        // The first character is not a digit: no digit arithmetic on letters.
        {"OpenGL ES-CM 1.1 Mesa", 1, 1, true},
        {"12.34", 12, 34, false},
        {"no version here", 0, 0, false},
        {"4.", 0, 0, false},
        {"", 0, 0, false},
        {nullptr, 0, 0, false},
    };
    for (const Case& c : cases) {
        const GlVersion version = gl_parse_version_text(c.text);
        // The failure message swaps a null text for a word, because streaming a null char pointer
        // is undefined.
        EXPECT_EQ(version.major, c.major) << (c.text ? c.text : "null");
        EXPECT_EQ(version.minor, c.minor) << (c.text ? c.text : "null");
        EXPECT_EQ(version.es, c.es) << (c.text ? c.text : "null");
    }
}

TEST(GlVersion, WithoutContextAnswersFalseAndZero) {
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    // Preset to -1 to show that the outputs are set to zero even when the call fails.
    int major = -1, minor = -1;
    EXPECT_FALSE(gl_get_version(&major, &minor));
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_FALSE(gl_is_compatibility_context());
}

// Adds nothing to the base fixture but a suite name of its own. GoogleTest does not allow TEST and
// TEST_F in one suite, so the tests that manage their own context use the name GlInfo instead.
class GlInfoTest : public GlContextTest {};

TEST_F(GlInfoTest, VersionReadsTheContextAndLeavesNoErrorQueued) {
    // The capture has to exist before the call, since the version line is logged while the version
    // is read.
    LogCapture log;
    int major = 0, minor = 0;
    ASSERT_TRUE(gl_get_version(&major, &minor));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 5);
    // Both outputs are optional; the return value still tells whether a context answered.
    EXPECT_TRUE(gl_get_version(nullptr, nullptr));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(log.contains("[OpenGL] OpenGL version - GL_MAJOR_VERSION: 4 - GL_MINOR_VERSION: 5"));
    EXPECT_TRUE(gl_is_compatibility_context());
}

TEST(GlInfo, CoreContextIsNotCompatibility) {
    GlContextOptions options;
    options.core = true;
    GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    EXPECT_FALSE(gl_is_compatibility_context());
    GlContextFeatures features;
    ASSERT_TRUE(features.read_current());
    EXPECT_FALSE(features.compatibility);
    EXPECT_FALSE(features.has("GL_ARB_compatibility"));
    EXPECT_TRUE(features.at_least(4, 5));
    // The context is 4.5, so the minor number must be compared too when the major numbers are
    // equal.
    EXPECT_FALSE(features.at_least(4, 6));
}

// The names the current context gives, read from GL here rather than
// through the library: one by one from GL 3.0 on, else the one string.
std::set<std::string> extensions_from_gl() {
    std::set<std::string> names;
    int major = 0, minor = 0;
    if (!gl_get_version(&major, &minor)) return names;
    // The core profile rejects glGetString(GL_EXTENSIONS) and returns null, so the single string
    // is read only below 3.0, where glGetStringi does not exist yet.
    if (major >= 3) {
        GlFunctionTable table;
        // Returns the empty set on failure, which the caller reports through its check that names
        // were found.
        if (!table.load(false) || table.glGetStringi == nullptr) return names;
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            names.insert(
                reinterpret_cast<const char*>(table.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    } else {
        std::istringstream words(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
        // Extraction splits at any run of spaces, so a trailing space in the driver's string adds
        // no empty name.
        for (std::string word; words >> word;)
            names.insert(word);
    }
    return names;
}

// The one-name check answers as the driver's own names do, for each of them
// and for near misses.
void expect_extension_check_agrees_with_the_driver() {
    const std::set<std::string> names = extensions_from_gl();
    // A fatal assertion leaves only this helper, not the test that called it. Without this check
    // an empty set would let the loop below pass without testing anything.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_TRUE(gl_has_extension(name.c_str())) << name;
        // For "GL_ARB_sync" the misses are "GL_ARB_syn", "GL_ARB_sync_" and " GL_ARB_sync". A
        // plain substring search would accept the first. A shortened or extended name can itself
        // be an extension, so the expected answer comes from the set and is not simply false.
        for (const std::string& miss : {name.substr(0, name.size() - 1), name + "_", " " + name})
            EXPECT_EQ(gl_has_extension(miss.c_str()), names.count(miss) != 0) << miss;
    }
    // The empty name and a lone space both occur inside a space-separated list, so they too would
    // fool a substring search.
    for (const char* absent : {"", " ", "GL_QVK_no_such_extension"})
        EXPECT_FALSE(gl_has_extension(absent)) << absent;
    EXPECT_FALSE(gl_has_extension(nullptr));
}

// Run with MESA_GL_VERSION_OVERRIDE=2.1 by CTest (driver_overrides.cmake).
TEST(GlDriverOverride21, OldContextVersionComesFromTheTextWithoutAnError) {
    QVK_SKIP_UNLESS_GL_VERSION_OVERRIDE("2.1");
    GlContextOptions options;
    // Zero replaces the default version, so that the context comes out as the 2.1 the driver is
    // held to.
    options.major = 0;
    GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    LogCapture log;
    int major = 0, minor = 0;
    ASSERT_TRUE(gl_get_version(&major, &minor));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 1);
    // Asking a 2.1 context for GL_MAJOR_VERSION would queue GL_INVALID_ENUM.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The line names GL_VERSION and not GL_MAJOR_VERSION, which shows that the numbers came from
    // the text.
    EXPECT_TRUE(log.contains("OpenGL version - GL_VERSION: 2.1"));
    EXPECT_TRUE(gl_is_compatibility_context());
    GlExtensionList list;
    ASSERT_TRUE(list.init(nullptr));
    // No window-system names were passed in, so the GL names have to make up the whole list.
    EXPECT_EQ(list.num_gl(), list.size());
    EXPECT_GT(list.size(), 10u);
}

// A 2.1 context lists its extensions in one string.
TEST(GlDriverOverride21, ExtensionCheckAgreesWithTheDriversOneString) {
    QVK_SKIP_UNLESS_GL_VERSION_OVERRIDE("2.1");
    GlContextOptions options;
    options.major = 0;
    GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    expect_extension_check_agrees_with_the_driver();
    // GL_NUM_EXTENSIONS and glGetStringi are unknown to a 2.1 context; a check that tried them
    // here would leave an error queued.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- errors -------------------------------------------------------------------------

TEST(GlErrorNames, EveryCodeHasItsNameAndOthersAreUnknown) {
    struct Case {
        int code;
        const char* name;
    };
    // The last two rows are codes that GL does not define. They must give the fallback name and
    // not null, so that the result can be printed as it is.
    const Case cases[] = {
        {0, "GL_NO_ERROR"},
        {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
        {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
        {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
        {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
        {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
        {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {GL_CONTEXT_LOST, "GL_CONTEXT_LOST"},
        {GL_TABLE_TOO_LARGE, "GL_TABLE_TOO_LARGE"},
        {12345, "GL_UNKNOWN_ERROR"},
        {-1, "GL_UNKNOWN_ERROR"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(gl_get_error_name(c.code), c.name) << c.code;
}

// Mesa keeps only the first error until it is read, so a second mistake adds
// nothing; the drain still ends with the flags clear.
TEST_F(GlInfoTest, LoggedCheckDrainsTheErrorsAndReturnsTheFirst) {
    glEnable(0xFFFF);         // GL_INVALID_ENUM
    glViewport(0, 0, -1, -1); // GL_INVALID_VALUE, dropped by Mesa
    LogCapture log;
    EXPECT_EQ(gl_check_error(true, "after two mistakes"), GL_INVALID_ENUM);
    EXPECT_TRUE(log.contains("[OpenGL] GL_ERROR - after two mistakes -  GL_INVALID_ENUM"))
        << (log.lines().empty() ? "" : log.lines().back());
    // GL_INVALID_ENUM is 0x0500, which is 1280 in decimal, the form the log uses.
    EXPECT_TRUE(log.contains("(1280)"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(gl_check_error(true, "clean"), 0);
    EXPECT_TRUE(log.contains("[OpenGL] GL_OK - clean"));
    // Cleared so that the next check can expect exactly one line.
    log.clear();
    EXPECT_EQ(gl_check_error(true, nullptr), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines().front(), "[OpenGL] GL_OK");
    glViewport(0, 0, -1, -1);
    EXPECT_EQ(gl_check_error(true, nullptr), GL_INVALID_VALUE);
    // Without a caller's text that part of the line drops out, but the two spaces before the error
    // name stay.
    EXPECT_TRUE(log.contains("[OpenGL] GL_ERROR -  GL_INVALID_VALUE (1281)"));
}

TEST_F(GlInfoTest, UnloggedCheckTakesOneErrorPerCallAndLogsNothing) {
    glEnable(0xFFFF);
    LogCapture log;
    EXPECT_EQ(gl_check_error(false, "x"), GL_INVALID_ENUM);
    // Nothing is drained in this mode: a call returns what one glGetError gives. The first call
    // took the single queued error, so the second finds none.
    EXPECT_EQ(gl_check_error(false, "x"), 0);
    glViewport(0, 0, -1, -1);
    EXPECT_EQ(gl_check_error(false, nullptr), GL_INVALID_VALUE);
    EXPECT_TRUE(log.lines().empty());
}

TEST(GlInfo, CheckWithoutContextAnswersNoErrorAtOnce) {
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    // glGetError has no defined result without a current context, so a loop that waits for
    // GL_NO_ERROR could not rely on it. The expected answer is 0 in both modes.
    EXPECT_EQ(gl_check_error(true, "nothing current"), 0);
    EXPECT_EQ(gl_check_error(false, nullptr), 0);
}

TEST(GlDebugNames, SourcesAndTypesPrintUnderTheirNames) {
    EXPECT_STREQ(gl_debug_source_name(GL_DEBUG_SOURCE_API_ARB), "GL_DEBUG_SOURCE_API_ARB");
    EXPECT_STREQ(gl_debug_source_name(GL_DEBUG_SOURCE_OTHER_ARB), "GL_DEBUG_SOURCE_OTHER_ARB");
    // Codes without a name give an empty string and not null, so they can go into a log line
    // unchecked.
    EXPECT_STREQ(gl_debug_source_name(0), "");
    EXPECT_STREQ(gl_debug_type_name(GL_DEBUG_TYPE_PERFORMANCE_ARB), "GL_DEBUG_TYPE_PERFORMANCE_ARB");
    EXPECT_STREQ(gl_debug_type_name(GL_DEBUG_TYPE_ERROR_ARB), "GL_DEBUG_TYPE_ERROR_ARB");
    EXPECT_STREQ(gl_debug_type_name(1), "");
}

// Runs its test on a debug context, because GL allows a context made without the debug flag to
// produce no messages at all.
class GlDebugContextTest : public GlContextTest {
protected:
    GlContextOptions context_options() const override {
        GlContextOptions options;
        options.debug = true;
        return options;
    }
};

TEST_F(GlDebugContextTest, BuiltInCallbackLogsInsertedMessages) {
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    ASSERT_NE(table.glDebugMessageInsertARB, nullptr);
    LogCapture log;
    // With no callback given, the library's own is installed, and it writes to the log captured
    // here.
    ASSERT_TRUE(gl_set_debug_output_callback(table, nullptr, nullptr));
    // Makes the driver call back inside the call that raises the message, on the same thread.
    // Without it the message could arrive after the log is checked.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
    const char* text = "marker from the test";
    // The length of -1 tells GL that the text ends at its null character.
    table.glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_OTHER_ARB, 1,
                                  GL_DEBUG_SEVERITY_HIGH_ARB, -1, text);
    EXPECT_TRUE(log.contains("[OpenGL Debug] source: GL_DEBUG_SOURCE_APPLICATION_ARB - type: "
                             "GL_DEBUG_TYPE_OTHER_ARB - message: marker from the test"));
    // Unhooks the callback, so that later messages from this context do not reach it.
    table.glDebugMessageCallbackARB(nullptr, nullptr);
}

TEST(GlInfo, DebugCallbackNeedsTheEntryPoint) {
    // The table was never loaded, so its entry point is null and the call has to refuse; no
    // context is needed to find that out.
    GlFunctionTable empty;
    EXPECT_FALSE(gl_set_debug_output_callback(empty, nullptr, nullptr));
}

// --- integer queries ------------------------------------------------------------------

TEST_F(GlInfoTest, QueriesThatAnswerManyValuesDoNotOverrunTheBuffer) {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formats);
    // With more than four formats a four-int buffer would overflow (ASan
    // catches it).
    ASSERT_GT(formats, 4);
    EXPECT_GE(gl_integer_query_size(GL_COMPRESSED_TEXTURE_FORMATS), static_cast<size_t>(formats));
    // Sized for the full answer, since glGetIntegerv writes all the formats whatever the caller
    // has room for.
    std::vector<GLint> expected(static_cast<size_t>(formats));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, expected.data());
    int a = 0, b = 0, c = 0, d = 0;
    // The library has to take the whole answer into a buffer of its own and hand out the first
    // four; the first and last of them are compared with GL's.
    gl_get_integer_4i(GL_COMPRESSED_TEXTURE_FORMATS, &a, &b, &c, &d);
    EXPECT_EQ(a, expected[0]);
    EXPECT_EQ(d, expected[3]);

    // A matrix query writes 16 values (the identity's 1.0 comes back mapped to
    // the integer range).
    int m[4] = {-1, -1, -1, -1};
    gl_get_integer_4i(GL_MODELVIEW_MATRIX, &m[0], &m[1], &m[2], &m[3]);
    EXPECT_GT(m[0], 0);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlInfoTest, IntegerQueriesFillOnlyNonNullOutputs) {
    int size = 0;
    gl_get_integer_1i(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_GE(size, 1024);
    gl_get_integer_1i(GL_MAX_TEXTURE_SIZE, nullptr);
    int x = -1, w = -1;
    // GL_VIEWPORT answers x, y, width and height. With y and height left out, the others must
    // still come from their own places: x is 0 and the width is 64.
    gl_get_integer_4i(GL_VIEWPORT, &x, nullptr, &w, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 64);

    GlFunctionTable table;
    int out = -1;
    // The table is not loaded yet, so there is no function to ask. The call returns 0 and leaves
    // the output at -1.
    EXPECT_EQ(gl_get_integer_indexed_1i(table, GL_MAX_COMPUTE_WORK_GROUP_SIZE, 0, &out), 0);
    EXPECT_EQ(out, -1);
    ASSERT_TRUE(table.load(false));
    // Once the table is loaded, the value comes back both as the result and through the pointer.
    // GL 4.3 and later promise at least 1024 for the first dimension.
    EXPECT_GE(gl_get_integer_indexed_1i(table, GL_MAX_COMPUTE_WORK_GROUP_SIZE, 0, &out), 1024);
    EXPECT_GE(out, 1024);
}

TEST(GlRenderState, NamesMapExactlyAndUnknownNamesGiveZero) {
    EXPECT_EQ(gl_render_state_enum("GL_CULL_FACE"), static_cast<GLenum>(GL_CULL_FACE));
    EXPECT_EQ(gl_render_state_enum("GL_CURRENT_PROGRAM"), static_cast<GLenum>(GL_CURRENT_PROGRAM));
    // The lookup folds no case and trims no space. Zero marks an unknown name, and since this is a
    // lookup of names alone, the test makes no context.
    EXPECT_EQ(gl_render_state_enum("gl_cull_face"), 0u);
    EXPECT_EQ(gl_render_state_enum("GL_CULL_FACE "), 0u);
    EXPECT_EQ(gl_render_state_enum(nullptr), 0u);
}

TEST_F(GlInfoTest, RenderStateQueryReadsKnownNamesAndRefusesOthers) {
    glEnable(GL_CULL_FACE);
    int value = -1;
    ASSERT_TRUE(gl_get_render_state_1i("GL_CULL_FACE", &value));
    EXPECT_EQ(value, 1);
    glDisable(GL_CULL_FACE);
    ASSERT_TRUE(gl_get_render_state_1i("GL_CULL_FACE", &value));
    EXPECT_EQ(value, 0);
    // Reset to -1 so that the refused names below can be seen to leave the output alone.
    value = -1;
    EXPECT_FALSE(gl_get_render_state_1i("GL_NOT_A_STATE", &value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(gl_get_render_state_1i(nullptr, &value));
    EXPECT_FALSE(gl_get_render_state_1i("GL_BLEND", nullptr));
    // An unknown name must be refused before GL is asked; passing 0 to glGetIntegerv would have
    // queued GL_INVALID_ENUM.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlInfoTest, StringsAndVersionSupportDescribeTheContext) {
    EXPECT_NE(gl_get_string(GL_VERSION), nullptr);
    // Ties the suite to Mesa's software renderer; on another driver this line fails.
    EXPECT_NE(std::strstr(gl_get_string(GL_RENDERER), "llvmpipe"), nullptr);
    EXPECT_FALSE(gl_is_opengl_es());
    EXPECT_TRUE(gl_is_version_supported(2, 1));
    EXPECT_TRUE(gl_is_version_supported(4, 5));
    EXPECT_FALSE(gl_is_version_supported(4, 6));
    // The context is 4.5. Version 5.0 has a smaller minor number but must be refused, while 2.1 is
    // accepted, so the major number decides first.
    EXPECT_FALSE(gl_is_version_supported(5, 0));
    EXPECT_TRUE(gl_has_extension("GL_ARB_compatibility"));
    // This is the beginning of a name that the context does list, and only whole names may match.
    EXPECT_FALSE(gl_has_extension("GL_ARB_compat"));
}

TEST(GlInfo, StringsWithoutContextAreNull) {
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    EXPECT_EQ(gl_get_string(GL_VERSION), nullptr);
    EXPECT_FALSE(gl_is_version_supported(1, 0));
    EXPECT_FALSE(gl_is_opengl_es());
    EXPECT_EQ(gl_get_current_program_id(), 0);
}

TEST_F(GlInfoTest, ExtensionCheckAgreesWithTheDriverForEveryName) {
    expect_extension_check_agrees_with_the_driver();
}

TEST_F(GlInfoTest, BoundTextureQueryKeepsTheActiveUnit) {
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    table.glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture is bound on unit 3 and unit 1 is then made active. To read unit 3 the query has
    // to switch to it, and it must switch back, or the caller's next bind would land on the wrong
    // unit.
    table.glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(gl_texture_get_bound_2d_id(table, 3), static_cast<int>(texture));
    EXPECT_EQ(gl_texture_get_bound_2d_id(table, 0), 0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    // An unloaded table has no glActiveTexture to switch units with, so the answer is 0 even
    // though unit 3 has a texture.
    EXPECT_EQ(gl_texture_get_bound_2d_id(GlFunctionTable{}, 3), 0);
    glDeleteTextures(1, &texture);
}

TEST_F(GlInfoTest, VendorQueriesWithoutTheirExtensionAnswerZeroAndLeaveNoError) {
    // Asking GL for a vendor's value without its extension queues GL_INVALID_ENUM. The clean error
    // state at the end shows that such errors do not reach the caller.
    EXPECT_EQ(gl_get_memory_info_nvx(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX), 0);
    EXPECT_EQ(gl_get_free_memory_ati(GL_TEXTURE_FREE_MEMORY_ATI), 0);
    // Preset to -1, so the zeros checked below must have been written although the extension is
    // missing.
    int warp = -1, per_sm = -1, sms = -1;
    gl_get_shader_thread_group_info_nv(&warp, &per_sm, &sms);
    EXPECT_EQ(warp, 0);
    EXPECT_EQ(sms, 0);
    // An anisotropy of 1.0 means no anisotropic filtering, so it is the lowest value that makes
    // sense.
    EXPECT_GE(gl_get_max_texture_anisotropy(), 1.0f);
    EXPECT_GE(gl_get_max_texture_units(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlInfo, FixedFunctionUnitsAreZeroOnCore) {
    GlContextOptions options;
    options.core = true;
    GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // The number of fixed-function units cannot be asked on a core context without an error, so
    // the answer has to be 0 with nothing queued.
    EXPECT_EQ(gl_get_max_texture_units(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- extension names -------------------------------------------------------------------

TEST_F(GlInfoTest, ExtensionListMatchesTheContextAndAppendsWindowSystemNames) {
    GlExtensionList list;
    const std::string egl = platform::egl_context_display_extensions(gl()->handle());
    ASSERT_TRUE(list.init(egl.c_str()));
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    EXPECT_EQ(list.num_gl(), static_cast<size_t>(count));
    EXPECT_GT(list.num_window_system(), 0u);
    // The two counts must add up to the whole list, with no name lost or counted twice.
    EXPECT_EQ(list.size(), list.num_gl() + list.num_window_system());
    EXPECT_TRUE(list.find("GL_ARB_compatibility"));
    EXPECT_TRUE(list.find("EGL_KHR_create_context"));
    // Exact, case-sensitive match only.
    EXPECT_TRUE(list.find("GL_ARB_shader_subroutine"));
    EXPECT_FALSE(list.find("GL_ARB_shade"));
    EXPECT_FALSE(list.find("gl_arb_shader_subroutine"));
    EXPECT_FALSE(list.find(nullptr));
    // The size is one past the last index and gives null, so a loop may run until it meets null.
    EXPECT_EQ(list.item(list.size()), nullptr);
    // Item 0 must be the driver's own name at index 0: the GL names come first and in the driver's
    // order.
    EXPECT_STREQ(list.item(0), reinterpret_cast<const char*>(reinterpret_cast<PFNGLGETSTRINGIPROC>(
                                   platform::egl_get_proc_address("glGetStringi"))(GL_EXTENSIONS, 0)));

    // A second init reads nothing; clear empties; init fills again.
    const size_t size = list.size();
    // The list is already filled, so null here does not drop the window-system names taken the
    // first time.
    EXPECT_TRUE(list.init(nullptr));
    EXPECT_EQ(list.size(), size);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    ASSERT_TRUE(list.init(nullptr));
    // After the clear, null does count: the list holds the GL names alone and is shorter than
    // before.
    EXPECT_EQ(list.size(), static_cast<size_t>(count));
}

TEST(GlInfo, ExtensionListWithoutContextFails) {
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    GlExtensionList list;
    // Window-system names are passed in, yet without a context the call fails and the list stays
    // empty instead of half filled.
    EXPECT_FALSE(list.init("EGL_KHR_create_context"));
    EXPECT_EQ(list.size(), 0u);
    GlContextFeatures features;
    EXPECT_FALSE(features.read_current());
}

} // namespace
} // namespace qvk
