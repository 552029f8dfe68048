/*
 * Checks how GL entry points are looked up by name, loaded into a table for the current context
 * and copied into one process-wide shared set. Loading needs a current context, so most tests make
 * a GlContext first and then call load. EGL may answer a pointer even for a function the driver
 * lacks, so the tests expect entries to follow what the context really offers, by its version,
 * profile and extensions. Some tests also compare the log with the table, and the last one needs a
 * driver held to GL 2.1.
 */
#include "qvk/renderer_gl/gl_function_table.h"

#include "common/driver_override.h"
#include "common/gl_context.h"
#include "common/log_capture.h"
#include "qvk/platform/egl_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qvk {
namespace {

using test::GlContext;
using test::GlContextOptions;
using test::LogCapture;

// Counts the places where `needle` starts in `text`. The search resumes one character after each
// hit, so overlapping matches count too.
size_t count_lines(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Gives an address that differs from the driver's function. The sharing test compares the pointer
// and does not call it; GLAPIENTRY keeps its type equal to that of the table's entry.
void GLAPIENTRY fake_delete_buffers(GLsizei, const GLuint*) {}

TEST(GlFunctionTable, TableHoldsTheFixedNamesInDeclarationOrder) {
    struct Row {
        size_t index;
        const char* name;
    };
    // A sample of fixed positions. A name inserted at index 50, say, would move wglGetGPUIDsAMD
    // from 117 to 118 and fail that row and the ones after it.
    const Row rows[] = {{0, "glDrawArraysInstancedARB"},
                        {3, "glPatchParameteri"},
                        {4, "glDeleteBuffers"},
                        {117, "wglGetGPUIDsAMD"},
                        {120, "glGetStringi"},
                        {149, "glDebugMessageControlARB"},
                        {180, "glMultiDrawMeshTasksIndirectCountNV"}};
    for (const Row& row : rows) {
        ASSERT_NE(GlFunctionTable::info(row.index), nullptr) << row.index;
        EXPECT_STREQ(GlFunctionTable::info(row.index)->name, row.name) << row.index;
    }
    // SIZE is one past the last valid index and must give null instead of a read beyond the table.
    EXPECT_EQ(GlFunctionTable::info(GlFunctionTable::SIZE), nullptr);
}

TEST(GlFunctionTable, LoadWithoutCurrentContextFailsAndLeavesEveryEntryNull) {
    // A context left current by an earlier test would let the load succeed, so it is released
    // first.
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    LogCapture log;
    GlFunctionTable table;
    EXPECT_FALSE(table.load(false));
    EXPECT_FALSE(table.loaded);
    EXPECT_EQ(table.count_loaded(), 0u);
    EXPECT_TRUE(log.contains("OpenGL renderer - no current GL context"));
}

TEST(GlFunctionTable, LoadOnCompatibilityContextGivesOnlyWhatTheContextOffers) {
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    EXPECT_TRUE(table.loaded);
    // The loaded pointers are the real functions.
    ASSERT_NE(table.glGenBuffers, nullptr);
    // Starts at 0, which GL does not give out as a buffer name, so a nonzero value shows that the
    // driver wrote it.
    GLuint buffer = 0;
    table.glGenBuffers(1, &buffer);
    EXPECT_NE(buffer, 0u);
    table.glDeleteBuffers(1, &buffer);
    EXPECT_NE(table.glClientActiveTexture, nullptr);
    EXPECT_NE(table.glPatchParameteri, nullptr);
    EXPECT_NE(table.glGetStringi, nullptr);
    // The driver has no NV mesh shaders, and there is no WGL at all, even
    // though EGL answers a pointer for the names.
    EXPECT_NE(platform::egl_get_proc_address("glDrawMeshTasksNV"), nullptr);
    EXPECT_EQ(table.glDrawMeshTasksNV, nullptr);
    EXPECT_EQ(table.wglGetGPUIDsAMD, nullptr);
    EXPECT_EQ(table.wglGetGPUInfoAMD, nullptr);
    // Both bounds matter: most entries load on this context, but the mesh shader and WGL ones stay
    // null, so the count has to stay below SIZE.
    EXPECT_GT(table.count_loaded(), 150u);
    EXPECT_LT(table.count_loaded(), GlFunctionTable::SIZE);
}

// An entry outside the fixed list: loaded behind its gate with the others,
// found by name, and the real function (an empty query counts no samples).
TEST(GlFunctionTable, GatedEntryIsLoadedFoundByNameAndCallable) {
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    ASSERT_NE(table.glGetQueryObjectui64v, nullptr);
    EXPECT_EQ(table.find("glGetQueryObjectui64v"), reinterpret_cast<void*>(table.glGetQueryObjectui64v));
    ASSERT_NE(GlFunctionTable::info("glGetQueryObjectui64v"), nullptr);
    EXPECT_EQ(GlFunctionTable::info("glGetQueryObjectui64v")->major, 3);
    EXPECT_NE(gl_get_function("glGetQueryObjectui64v"), nullptr);

    GLuint query = 0;
    table.glGenQueries(1, &query);
    table.glBeginQuery(GL_SAMPLES_PASSED, query);
    table.glEndQuery(GL_SAMPLES_PASSED);
    // Starts at a value the query cannot give, since nothing is drawn between begin and end. The 0
    // expected below must therefore have been written by the driver.
    GLuint64 samples = 12345;
    table.glGetQueryObjectui64v(query, GL_QUERY_RESULT, &samples);
    table.glDeleteQueries(1, &query);
    EXPECT_EQ(samples, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    table.reset();
    // Reset has to clear the gated entries as well as those of the fixed list.
    EXPECT_EQ(table.glGetQueryObjectui64v, nullptr);
}

TEST(GlFunctionTable, CoreProfileLeavesCompatibilityOnlyEntriesNull) {
    GlContextOptions options;
    options.core = true;
    GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    // Client texture units belong to the fixed-function pipeline, which the core profile removed.
    EXPECT_EQ(table.glClientActiveTexture, nullptr);
    // Instancing is core since 3.1/3.3 even where the ARB names are not listed.
    EXPECT_NE(table.glDrawElementsInstancedARB, nullptr);
    EXPECT_NE(table.glVertexAttribDivisorARB, nullptr);
}

TEST(GlFunctionTable, ResetNullsEveryEntryAndBothFlags) {
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    // Set by hand so that the reset has a true flag to clear; load is checked for `loaded` alone.
    table.reserved = true;
    table.reset();
    EXPECT_FALSE(table.loaded);
    EXPECT_FALSE(table.reserved);
    EXPECT_EQ(table.count_loaded(), 0u);
    EXPECT_EQ(table.glGenBuffers, nullptr);
}

TEST(GlFunctionTable, LoggedLoadWritesOneLinePerNameButTheAmdOnesFirstPatchParameteri) {
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlFunctionTable table;
    LogCapture log;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(table.load(true));
    const std::string out = testing::internal::GetCapturedStdout();

    // Index 180 is a valid row, so the names number at least 181; the two wglGetGPU entries get no
    // line, which leaves 179.
    EXPECT_EQ(log.count_containing("OpenGL function pointer - "), 179u);
    // The needle begins with a newline, so even the first line on stdout must have one in front of
    // it for the count to reach 179.
    EXPECT_EQ(count_lines(out, "\nOpenGL function pointer - "), 179u);
    EXPECT_EQ(log.count_containing("wglGetGPU"), 0u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().front().find("glPatchParameteri FETCHED OK."), std::string::npos);
    EXPECT_TRUE(log.contains("OpenGL function pointer - glDrawMeshTasksNV NOT AVAILABLE!"));
    EXPECT_TRUE(log.contains("OpenGL function pointer - glGenBuffers FETCHED OK."));
    EXPECT_EQ(log.count_containing("NOT AVAILABLE!") + log.count_containing("FETCHED OK."), 179u);
    // The log and the table must tell the same story: as many lines say FETCHED OK as there are
    // entries loaded.
    EXPECT_EQ(log.count_containing("FETCHED OK."), table.count_loaded());
}

TEST(GlFunctionTable, GetFunctionAnswersOnlyForRealEntryPoints) {
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    struct Case {
        const char* name;
        bool real;
    };
    const Case cases[] = {
        {"glGenBuffers", true},       {"glInventedFunctionOfNoExtension", false}, // EGL answers a stub for it
        {"glDrawMeshTasksNV", false}, {"wglSwapIntervalEXT", false},
        {"wglGetGPUIDsAMD", false},   {"eglSwapInterval", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_get_function(c.name) != nullptr, c.real) << c.name;
    EXPECT_EQ(gl_get_function(nullptr), nullptr);
    // glGenBuffers was found a moment ago; with the context released the same name must give null,
    // because what counts as real depends on the current context.
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    EXPECT_EQ(gl_get_function("glGenBuffers"), nullptr);
}

TEST(GlFunctionTable, ShareFunctionsKeepsTheFirstLoadedCopy) {
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    EXPECT_FALSE(gl_share_functions_from_table(nullptr));

    // A table without glDeleteBuffers leaves the copy open for the next call.
    GlFunctionTable empty;
    // The shared copy outlives a single test. This step expects that no loaded table was shared
    // earlier in the process, since the first copy with a glDeleteBuffers is kept.
    ASSERT_TRUE(gl_share_functions_from_table(&empty));
    EXPECT_EQ(gl_shared_functions().glDeleteBuffers, nullptr);

    GlFunctionTable first;
    ASSERT_TRUE(first.load(false));
    ASSERT_TRUE(gl_share_functions_from_table(&first));
    EXPECT_EQ(gl_shared_functions().glDeleteBuffers, first.glDeleteBuffers);
    EXPECT_EQ(gl_shared_functions().glActiveTexture, first.glActiveTexture);
    EXPECT_EQ(gl_shared_functions().glClientActiveTexture, first.glClientActiveTexture);

    GlFunctionTable second;
    // One non-null glDeleteBuffers makes this table fit to be copied. The call still succeeds, but
    // the copy must go on holding the pointer from `first`.
    second.glDeleteBuffers = &fake_delete_buffers;
    ASSERT_TRUE(gl_share_functions_from_table(&second));
    EXPECT_EQ(gl_shared_functions().glDeleteBuffers, first.glDeleteBuffers);
}

// Run with MESA_GL_VERSION_OVERRIDE=2.1 by CTest (driver_overrides.cmake).
TEST(GlDriverOverride21, OldDriverLeavesNewerEntriesNull) {
    QVK_SKIP_UNLESS_GL_VERSION_OVERRIDE("2.1");
    GlContextOptions options;
    // Zero replaces the default version in the options, because a driver held to 2.1 could not
    // meet a request for a newer one.
    options.major = 0;
    GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlFunctionTable table;
    ASSERT_TRUE(table.load(false));
    // Buffer objects and programs were in GL by 2.0, so they load. The three entries expected null
    // came with GL 3.0.
    EXPECT_NE(table.glGenBuffers, nullptr);
    EXPECT_NE(table.glCreateProgram, nullptr);
    EXPECT_EQ(table.glGetStringi, nullptr);
    EXPECT_EQ(table.glUniform1ui, nullptr);
    EXPECT_EQ(table.glClearBufferfv, nullptr);
}

} // namespace
} // namespace qvk
