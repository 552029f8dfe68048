// Query objects, the GPU timer and GPU records of the OpenGL renderer on a
// real context: counts and times are GL's own answers around real draws.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/gpu/renderer_gpu.h"
#include "qvk/gpu/texture_data.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qvk {
namespace {

using test::LogCapture;

// The three glVertex2f calls are what the vertex count test relies on. The primitive is closed
// before returning because GL permits neither query calls nor glGetError between glBegin and
// glEnd.
void draw_triangle() {
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(0, 1);
    glEnd();
}

class RendererQueriesTest : public test::GlRendererTest {};

// The full life of one query: create, begin, draw, end, read, kill. Begin and end take the target
// by its GL name as a string, and both must name the same one.
TEST_F(RendererQueriesTest, OneTriangleSubmitsThreeVertices) {
    const unsigned query = renderer.query_create();
    ASSERT_NE(query, 0u);
    ASSERT_TRUE(renderer.query_begin(query, "GL_VERTICES_SUBMITTED_ARB"));
    draw_triangle();
    ASSERT_TRUE(renderer.query_end(query, "GL_VERTICES_SUBMITTED_ARB"));
    // The count comes from a single triangle, so 3 is exact. GL's result read waits for the draw
    // to finish, which is why the availability check after it can expect true without polling.
    EXPECT_EQ(renderer.query_get_result(query), 3u);
    EXPECT_TRUE(renderer.query_is_result_available(query));
    EXPECT_TRUE(renderer.query_kill(query));
    // GL keeps an error flag until it is read, so one check at the end covers every call above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererQueriesTest, ElapsedTimeAroundADrawIsPositive) {
    const unsigned query = renderer.query_create();
    ASSERT_TRUE(renderer.query_begin(query, "GL_TIME_ELAPSED"));
    // Fifty draws give the elapsed time query more measurable work than one triangle would.
    for (int i = 0; i < 50; ++i)
        draw_triangle();
    ASSERT_TRUE(renderer.query_end(query, "GL_TIME_ELAPSED"));
    EXPECT_GT(renderer.query_get_result(query), 0u);
    renderer.query_kill(query);

    // The timer pair needs no target, and the end call takes no name, so the renderer itself
    // remembers which timer is open.
    const unsigned timer = renderer.query_timer_begin();
    ASSERT_NE(timer, 0u);
    draw_triangle();
    ASSERT_TRUE(renderer.query_timer_end());
    EXPECT_GT(renderer.query_timer_get_result(timer), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererQueriesTest, BadTargetsAndNestingAreRefusedWithoutGlErrors) {
    // The capture has to exist before the refused call, or its message would be missed.
    LogCapture log;
    const unsigned query = renderer.query_create();
    // A misspelt name must not start a vertex count that then answers as time.
    EXPECT_FALSE(renderer.query_begin(query, "GL_TIME_ELAPSE"));
    EXPECT_TRUE(log.contains("unknown query target"));
    EXPECT_FALSE(renderer.query_begin(query, nullptr));
    EXPECT_FALSE(renderer.query_end(query, nullptr));
    // GL raises an error when a query is ended on a target with none active. The renderer has to
    // refuse first for the final glGetError check to hold.
    EXPECT_FALSE(renderer.query_end(query, "GL_PRIMITIVES_SUBMITTED_ARB")); // never begun

    const unsigned outer = renderer.query_timer_begin();
    ASSERT_NE(outer, 0u);
    // GL allows one active query per target, so a second timer cannot start inside the first. The
    // refusal must leave the outer one open: the first end below succeeds, and the next has
    // nothing left to close.
    EXPECT_EQ(renderer.query_timer_begin(), 0u); // nested
    EXPECT_TRUE(renderer.query_timer_end());
    EXPECT_FALSE(renderer.query_timer_end());
    renderer.query_timer_get_result(outer);
    renderer.query_kill(query);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Reading a timer's result also deletes its query, so a timer name is good for one read. Later
// reads through either the timer or the plain query calls get 0 or false, and GL is not asked
// about the dead name.
TEST_F(RendererQueriesTest, SecondTimerReadOfADeletedNameAnswersZeroWithoutGlError) {
    const unsigned timer = renderer.query_timer_begin();
    draw_triangle();
    renderer.query_timer_end();
    renderer.query_timer_get_result(timer);
    EXPECT_EQ(renderer.query_timer_get_result(timer), 0u);
    EXPECT_EQ(renderer.query_get_result(timer), 0u);
    EXPECT_FALSE(renderer.query_is_result_available(timer));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// GL reports elapsed time in nanoseconds, and 4,294,967,296 of them fill 32 bits. Only the
// presence of the entry point is checked; no long span is timed.
TEST_F(RendererQueriesTest, TimerIsReadWithSixtyFourBits) {
    // The 32-bit read wraps after 4.29 s; the wide entry must be there to use.
    ASSERT_NE(renderer.gl_functions.glGetQueryObjectui64v, nullptr);
}

// --- GPU records ------------------------------------------------------------------------------

TEST_F(RendererQueriesTest, StartMakesOneCurrentRecordNamedByGlRenderer) {
    ASSERT_EQ(renderer.gpu_get_count(), 1u);
    RendererGpu* gpu = renderer.gpu_get_by_index(0);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(renderer.gpu_get_current(), gpu);
    ASSERT_NE(renderer.gpu_get_name(gpu), nullptr);
    // Compared by content, since the record may hold its own copy of the string.
    EXPECT_STREQ(renderer.gpu_get_name(gpu), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(renderer.gpu_get(gpu->getid()), gpu);
}

// The pointer is taken before the first stop and compared after each restart, so the record must
// outlive stop and be found again by start. A start that added a record each time would give a
// count of 2 in round 0.
TEST_F(RendererQueriesTest, StartAfterStopKeepsTheOneRecordOfTheGpu) {
    RendererGpu* gpu = renderer.gpu_get_by_index(0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(renderer.stop());
        ASSERT_TRUE(renderer.start());
        EXPECT_EQ(renderer.gpu_get_count(), 1u) << "round " << round;
        EXPECT_EQ(renderer.gpu_get_by_index(0), gpu);
        EXPECT_EQ(renderer.gpu_get_current(), gpu);
        EXPECT_STREQ(renderer.gpu_get_name(gpu), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }
}

TEST_F(RendererQueriesTest, RecordLookupsAndKills) {
    RendererGpu* first = renderer.gpu_get_by_index(0);
    RendererGpu* second = renderer.gpu_create();
    RendererGpu stranger; // never listed: its data must not be read as a name
    // Pointing the data at the record itself makes it non-null, so a lookup that skipped the list
    // check would return a bogus name instead of null.
    stranger.setrdata(&stranger);
    const int second_id = second->getid();

    struct Row {
        const char* what;
        RendererGpu* got;
        RendererGpu* want;
    };
    // The calls run while the array is built, before any kill below. With first at index 0 and
    // second at index 1, index 2 is just past the end.
    const Row lookups[] = {
        {"new record is current", renderer.gpu_get_current(), second},
        {"by id", renderer.gpu_get(second_id), second},
        {"unknown id", renderer.gpu_get(-12345), nullptr},
        {"index 1", renderer.gpu_get_by_index(1), second},
        {"bad index", renderer.gpu_get_by_index(2), nullptr},
    };
    for (const Row& row : lookups)
        EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_EQ(renderer.gpu_get_name(second), nullptr); // not named until gpu_init
    EXPECT_TRUE(renderer.gpu_init(second, 0));
    EXPECT_NE(renderer.gpu_get_name(second), nullptr);
    EXPECT_EQ(renderer.gpu_get_name(&stranger), nullptr);
    EXPECT_EQ(renderer.gpu_get_name(nullptr), nullptr);
    EXPECT_FALSE(renderer.gpu_init(&stranger, 0));
    EXPECT_FALSE(renderer.gpu_init(nullptr, 0));

    EXPECT_FALSE(renderer.gpu_kill(nullptr));
    EXPECT_FALSE(renderer.gpu_kill(&stranger));
    // Killing the current record leaves none current; first is not promoted in its place. The id
    // was saved earlier because second must not be dereferenced from here on, only passed as a
    // value to look up.
    EXPECT_TRUE(renderer.gpu_kill(second)); // the current one
    EXPECT_EQ(renderer.gpu_get_current(), nullptr);
    EXPECT_EQ(renderer.gpu_get(second_id), nullptr);
    EXPECT_FALSE(renderer.gpu_kill(second));
    EXPECT_EQ(renderer.gpu_get_count(), 1u);
    EXPECT_EQ(renderer.gpu_get_by_index(0), first);

    // Made current again so that the null check after gpu_killall shows that the call cleared it.
    renderer.gpu_set_current(first);
    EXPECT_TRUE(renderer.gpu_killall());
    EXPECT_EQ(renderer.gpu_get_count(), 0u);
    EXPECT_EQ(renderer.gpu_get_current(), nullptr);
}

// --- what llvmpipe lacks ----------------------------------------------------------------------

TEST_F(RendererQueriesTest, BindlessHandlesAndMeshTasksAreUnavailable) {
    TextureData texture;
    GLuint name = 0;
    glGenTextures(1, &name);
    texture.set_opengl_texture_id(name);
    EXPECT_FALSE(renderer.texture_make_handle_resident(&texture));
    // A refused request must leave the handle at 0, so nothing can take it for a usable one.
    EXPECT_EQ(texture.handle, 0u);
    EXPECT_FALSE(renderer.texture_make_handle_non_resident(&texture));
    EXPECT_FALSE(renderer.draw_mesh_tasks_nv(nullptr, 0, 1));
    glDeleteTextures(1, &name);
    EXPECT_TRUE(renderer.wait_idle());
}

} // namespace
} // namespace qvk
