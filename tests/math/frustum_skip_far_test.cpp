// Leaving out the far plane must leave out only that plane: with skip_far a
// point, sphere or box beyond any other plane is still rejected.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "qvk/math/bounding_volume.h"
#include "qvk/math/frustum.h"

using namespace qvk;

namespace {

mat4 from_glm(const glm::mat4& g) {
    mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = (&g[0][0])[i];
    return m;
}

BoundingVolume cube_around(const vec4& c, float half) {
    BoundingVolume bv;
    bv.set_aabb_min(vec4(c.x - half, c.y - half, c.z - half));
    bv.set_aabb_max(vec4(c.x + half, c.y + half, c.z + half));
    bv.update(mat4());
    return bv;
}

} // namespace

TEST(FrustumSkipFar, EveryPlaneButTheFarOneStillRejects) {
    // Looking down -z from the origin: near at z = -1, far at z = -10, and a
    // square field of view of 90 degrees (the side planes are |x| = -z, |y| = -z).
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 10.0f);
    Frustum f;
    f.update(from_glm(projection), mat4());
    struct Case {
        const char* beyond;
        vec4 point;
        bool kept_with_skip_far;
    };
    const Case cases[] = {
        {"right", vec4(6, 0, -5), false},   {"left", vec4(-6, 0, -5), false},
        {"bottom", vec4(0, -6, -5), false}, {"top", vec4(0, 6, -5), false},
        {"near", vec4(0, 0, -0.5f), false}, {"behind", vec4(0, 0, 3), false},
        {"far", vec4(0, 0, -20), true},
    };
    ASSERT_TRUE(f.check_point(0, 0, -5, false));
    ASSERT_TRUE(f.check_point(0, 0, -5, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beyond);
        EXPECT_FALSE(f.check_point(c.point, false));
        EXPECT_EQ(f.check_point(c.point, true), c.kept_with_skip_far);
        EXPECT_FALSE(f.check_sphere(c.point, 0.2f, false));
        EXPECT_EQ(f.check_sphere(c.point, 0.2f, true), c.kept_with_skip_far);
        const BoundingVolume box = cube_around(c.point, 0.2f);
        EXPECT_FALSE(f.check_axis_aligned_box(box, false));
        EXPECT_EQ(f.check_axis_aligned_box(box, true), c.kept_with_skip_far);
    }
}
