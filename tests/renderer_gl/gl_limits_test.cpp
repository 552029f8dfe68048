/*
 * Checks a registry of named GL limits in two stages: registration, which records names and enums
 * without touching GL, and reading, which asks GL once and keeps the answer. The fixture gives its
 * tests a context, a loaded function table and a filled registry, so they call get_4i and then
 * look at the record's cached flag through find. Plain and indexed limits go through different GL
 * queries. A read that fails must leave both the outputs and the cached flag as they were.
 */
#include "qvk/renderer_gl/gl_limits.h"

#include "common/gl_context.h"
#include "qvk/renderer_gl/gl_function_table.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qvk {
namespace {

using test::GlContextTest;

TEST(GlLimitRegistry, RegistersTheFixedNamesOnceEachWithoutReading) {
    GlLimitRegistry registry;
    registry.register_all();
    EXPECT_EQ(registry.size(), 120u);
    EXPECT_STREQ(registry.name_at(0), "GL_MAX_SUBROUTINES");
    EXPECT_STREQ(registry.name_at(119), "GL_MAX_TASK_WORK_GROUP_SIZE_NV");
    // Valid positions run from 0 to 119; one past the end gives null instead of a read outside the
    // records.
    EXPECT_EQ(registry.name_at(120), nullptr);
    std::set<std::string> names;
    for (size_t i = 0; i < registry.size(); ++i)
        names.insert(registry.name_at(i));
    // The set drops repeats, so 120 names left from 120 entries shows that no name is held twice.
    EXPECT_EQ(names.size(), 120u);

    const GlLimit* size = registry.find("GL_MAX_COMPUTE_WORK_GROUP_SIZE");
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->indexed);
    EXPECT_EQ(size->num_components, 3);
    EXPECT_FALSE(size->cached);
    EXPECT_EQ(registry.find("GL_MAX_TEXTURE_SIZE")->gl_enum, static_cast<GLenum>(GL_MAX_TEXTURE_SIZE));
    EXPECT_FALSE(registry.find("GL_MAX_TEXTURE_SIZE")->indexed);

    // A second registration keeps the first record and its enum.
    EXPECT_EQ(registry.add("GL_MAX_TEXTURE_SIZE", 1), registry.find("GL_MAX_TEXTURE_SIZE"));
    EXPECT_EQ(registry.find("GL_MAX_TEXTURE_SIZE")->gl_enum, static_cast<GLenum>(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(registry.add("", 1), nullptr);
    EXPECT_EQ(registry.add(nullptr, 1), nullptr);
    EXPECT_FALSE(registry.is_registered("gl_max_texture_size"));
    EXPECT_TRUE(registry.clear());
    EXPECT_EQ(registry.size(), 0u);
}

class GlLimitsTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        // The base SetUp comes first because entry points are looked up for a context. If the load
        // fails, the fatal assertion keeps the test body from running.
        ASSERT_TRUE(table_.load(false));
        registry_.register_all();
    }
    GlFunctionTable table_;
    GlLimitRegistry registry_;
};

TEST_F(GlLimitsTest, ReadsOnceFromGlAndThenAnswersFromTheCache) {
    GLint expected = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &expected);
    int v0 = -1, v1 = -1;
    ASSERT_TRUE(registry_.get_4i(table_, "GL_MAX_TEXTURE_SIZE", &v0, &v1, nullptr, nullptr));
    EXPECT_EQ(v0, expected);
    // A limit with a single value writes 0 to a second output that was asked for, so the -1 must
    // go; null outputs are skipped.
    EXPECT_EQ(v1, 0);
    EXPECT_TRUE(registry_.find("GL_MAX_TEXTURE_SIZE")->cached);

    // No context any more: only the cache can answer.
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    int again = -1;
    EXPECT_TRUE(registry_.get_4i(table_, "GL_MAX_TEXTURE_SIZE", &again, nullptr, nullptr, nullptr));
    EXPECT_EQ(again, expected);
    // This name was not read while a context was current, so no cached value exists and the read
    // has to fail.
    EXPECT_FALSE(registry_.get_4i(table_, "GL_MAX_DRAW_BUFFERS", &again, nullptr, nullptr, nullptr));
    EXPECT_FALSE(registry_.find("GL_MAX_DRAW_BUFFERS")->cached);
}

TEST_F(GlLimitsTest, IndexedLimitReadsThreeComponentsAndZeroForTheFourth) {
    int x = -1, y = -1, z = -1, w = -1;
    ASSERT_TRUE(registry_.get_4i(table_, "GL_MAX_COMPUTE_WORK_GROUP_SIZE", &x, &y, &z, &w));
    GLint expected[3] = {0, 0, 0};
    for (GLuint k = 0; k < 3; ++k)
        table_.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, k, &expected[k]);
    EXPECT_EQ(x, expected[0]);
    EXPECT_EQ(y, expected[1]);
    EXPECT_EQ(z, expected[2]);
    // Guards the comparisons above: if both ways of reading had failed, 0 would equal 0 and they
    // would still pass.
    EXPECT_GT(z, 0);
    EXPECT_EQ(w, 0);
    // Two values of GL_MAX_VIEWPORT_DIMS through the plain query.
    int width = 0, height = 0;
    ASSERT_TRUE(registry_.get_4i(table_, "GL_MAX_VIEWPORT_DIMS", &width, &height, nullptr, nullptr));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

TEST_F(GlLimitsTest, IndexedLimitWithoutTheEntryPointFails) {
    GlFunctionTable empty;
    int x = -1;
    // The context is still current here; what is absent is a loaded glGetIntegeri_v, without which
    // an indexed limit cannot be read.
    EXPECT_FALSE(registry_.get_4i(empty, "GL_MAX_COMPUTE_WORK_GROUP_COUNT", &x, nullptr, nullptr, nullptr));
    EXPECT_EQ(x, -1);
    EXPECT_FALSE(registry_.find("GL_MAX_COMPUTE_WORK_GROUP_COUNT")->cached);
}

TEST_F(GlLimitsTest, UnknownNamesFailAndLeaveTheOutputsUntouched) {
    int outs[4] = {7, 7, 7, 7};
    EXPECT_FALSE(registry_.get_4i(table_, "GL_MAX_NOT_A_LIMIT", &outs[0], &outs[1], &outs[2], &outs[3]));
    EXPECT_FALSE(registry_.get_4i(table_, nullptr, &outs[0], &outs[1], &outs[2], &outs[3]));
    EXPECT_FALSE(registry_.get_4i(table_, "", &outs[0], &outs[1], &outs[2], &outs[3]));
    for (int v : outs)
        EXPECT_EQ(v, 7);
}

// Limits that the context does not know (an extension it lacks) or that
// glGetIntegerv cannot read (internal-format queries) are refused by GL; they
// must not be cached as a valid 0, and must leave no error behind.
TEST_F(GlLimitsTest, LimitsGlRefusesAreNotCachedAsZero) {
    for (const char* name :
         {"GL_MAX_MESH_OUTPUT_VERTICES_NV", "GL_MAX_WIDTH", "GL_MAX_COMBINED_DIMENSIONS"}) {
        int value = 7;
        EXPECT_FALSE(registry_.get_4i(table_, name, &value, nullptr, nullptr, nullptr)) << name;
        EXPECT_EQ(value, 7) << name;
        EXPECT_FALSE(registry_.find(name)->cached) << name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
    }
}

TEST_F(GlLimitsTest, ErrorQueuedBeforeTheReadIsNotTakenForARefusal) {
    glEnable(0xFFFF); // GL_INVALID_ENUM left by someone else
    int value = 0;
    // The queued GL_INVALID_ENUM must be drained before the query, or the error check after it
    // would see the old error and reject a good answer.
    EXPECT_TRUE(registry_.get_4i(table_, "GL_MAX_VERTEX_ATTRIBS", &value, nullptr, nullptr, nullptr));
    EXPECT_GE(value, 16);
}

} // namespace
} // namespace qvk
