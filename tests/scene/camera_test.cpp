// Camera: projections and views against glm, the look-at rule, cube faces,
// caches that follow every setter, view matrices taken back, the mouse orbit,
// movement and the renderer calls of bind.
#include "qvk/scene/camera.h"

#include "common/log_capture.h"
#include "common/recording_renderer.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qvk;

// Both types hold sixteen floats in column-major order, so the values are copied as they are,
// without a transpose.
glm::mat4 to_glm(const mat4& m) {
    return glm::make_mat4(m.m);
}

mat4 from_glm(const glm::mat4& m) {
    return mat4(glm::value_ptr(m));
}

::testing::AssertionResult near(const mat4& actual, const glm::mat4& expected, float tolerance = 1e-4f) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) {
        // Written as a negated <= so that NaN fails: every comparison with NaN is false, and a
        // plain > would let it through.
        if (!(std::fabs(actual.m[i] - e[i]) <= tolerance)) {
            std::string text;
            // Both matrices are printed in full, as one bad element rarely tells what went wrong.
            // Each printed line is a column.
            for (int k = 0; k < 16; ++k)
                text += std::to_string(actual.m[k]) + "/" + std::to_string(e[k]) + (k % 4 == 3 ? "\n" : " ");
            return ::testing::AssertionFailure() << "element " << i << " differs (actual/expected):\n"
                                                 << text;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const vec4& a, float x, float y, float z, float tolerance = 1e-4f) {
    // Compares x, y and z. The w is left out, so tests that care about it check it themselves. NaN
    // fails here too.
    if (std::fabs(a.x - x) <= tolerance && std::fabs(a.y - y) <= tolerance && std::fabs(a.z - z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << x << ", " << y << ", " << z << ")";
}

glm::vec3 g(const vec4& v) {
    return {v.x, v.y, v.z};
}

// --- projections ---------------------------------------------------------------------------------

TEST(Camera, NewCameraLooksDownMinusZFromTenWithTheDefaultPerspective) {
    // Nothing is set, so this fixes the defaults that the other tests start from: eye at (0, 0,
    // 10), looking down -Z, 60 degrees, 16:9, near 1 and far 1000.
    Camera camera;
    EXPECT_EQ(camera.get_type(), NODE_TYPE_CAMERA);
    EXPECT_TRUE(camera.is_type_of(NODE_TYPE_OBJECT));
    EXPECT_TRUE(near(camera.get_view_matrix(), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10))));
    EXPECT_TRUE(near(camera.get_projection_matrix(),
                     glm::perspectiveRH_NO(glm::radians(60.0f), 16.0f / 9.0f, 1.0f, 1000.0f)));
    // Half of the 60 degree field of view is 30 degrees, and its tangent is about 0.577.
    EXPECT_FLOAT_EQ(camera.get_tanfovdiv2(), std::tan(glm::radians(30.0f)));
    EXPECT_TRUE(near(camera.get_view_vector(), 0, 0, -1));
    EXPECT_TRUE(camera.is_perspective_projection());
}

TEST(Camera, ProjectionBuildersMatchGlm) {
    struct Case {
        const char* name;
        std::function<void(Camera&)> build;
        glm::mat4 expected;
        bool perspective;
    };
    const Case cases[] = {
        {"rh", [](Camera& c) { c.build_projection_persp(45, 1.5f, 0.5f, 200, true); },
         glm::perspectiveRH_NO(glm::radians(45.0f), 1.5f, 0.5f, 200.0f), true},
        {"lh", [](Camera& c) { c.build_projection_persp(45, 1.5f, 0.5f, 200, false); },
         glm::perspectiveLH_NO(glm::radians(45.0f), 1.5f, 0.5f, 200.0f), true},
        {"ortho", [](Camera& c) { c.build_projection_ortho(-4, 6, -2, 3, 0.1f, 50, true); },
         glm::orthoRH_NO(-4.0f, 6.0f, -2.0f, 3.0f, 0.1f, 50.0f), false},
    };
    for (const Case& c : cases) {
        Camera camera;
        c.build(camera);
        // False means that nothing was pending. A true here would mean that a matrix already built
        // was about to be replaced from the recorded parameters.
        EXPECT_FALSE(camera.update_projection_matrix()) << c.name << ": a built projection is not rebuilt";
        EXPECT_TRUE(near(camera.get_projection_matrix(), c.expected)) << c.name;
        // Inverting adds rounding error on both sides, so the tolerance is ten times wider.
        EXPECT_TRUE(near(camera.get_inv_projection_matrix(), glm::inverse(c.expected), 1e-3f)) << c.name;
        EXPECT_EQ(camera.is_perspective_projection(), c.perspective) << c.name;
    }
}

TEST(Camera, ParameterSettersRebuildTheRecordedProjectionAndEndOrtho) {
    Camera camera;
    // The near and far of 1 and 10 belong to this projection alone. After set_fov the expected
    // matrix has 1 and 1000 again, so an ortho build must not overwrite the recorded perspective
    // parameters.
    camera.build_projection_ortho(-1, 1, -1, 1, 1, 10, true);
    camera.set_fov(90);
    EXPECT_TRUE(camera.is_perspective_projection());
    EXPECT_TRUE(near(camera.get_projection_matrix(),
                     glm::perspectiveRH_NO(glm::radians(90.0f), 16.0f / 9.0f, 1.0f, 1000.0f)));
    // The tangent of half of 90 degrees is 1.
    EXPECT_FLOAT_EQ(camera.get_tanfovdiv2(), 1.0f);

    // A matrix given by the host stays until a parameter changes.
    const glm::mat4 given = glm::orthoRH_NO(-2.0f, 2.0f, -2.0f, 2.0f, 1.0f, 3.0f);
    camera.set_projection_matrix(from_glm(given));
    // A given matrix leaves no rebuild pending, so the next read returns it as it is.
    EXPECT_FALSE(camera.update_projection_matrix());
    EXPECT_TRUE(near(camera.get_projection_matrix(), given));
    // The new matrix is made from the recorded parameters: the fov of 90 set earlier with the new
    // aspect, near and far. Nothing of the given matrix remains.
    camera.set_aspect(2.0f);
    camera.set_znear(2.0f);
    camera.set_zfar(20.0f);
    EXPECT_TRUE(
        near(camera.get_projection_matrix(), glm::perspectiveRH_NO(glm::radians(90.0f), 2.0f, 2.0f, 20.0f)));
}

// Every setter, then every cache: the inverses and the product must follow.
TEST(Camera, DerivedCachesAreFreshAfterEverySetter) {
    struct Step {
        const char* name;
        std::function<void(Camera&)> change;
    };
    // Must be declared before the table, because the set_view_matrix step captures it by
    // reference.
    const glm::mat4 lookat = glm::lookAtRH(glm::vec3(3, 4, 5), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    const Step steps[] = {
        {"build_projection_persp", [](Camera& c) { c.build_projection_persp(30, 1, 1, 50, true); }},
        {"build_projection_persp_vk", [](Camera& c) { c.build_projection_persp_vk(50, 1.2f, 0.5f, 80); }},
        {"build_projection_ortho", [](Camera& c) { c.build_projection_ortho(-3, 3, -2, 2, 1, 9, true); }},
        {"set_projection_matrix",
         [](Camera& c) {
             c.set_projection_matrix(from_glm(glm::orthoRH_NO(-1.f, 1.f, -1.f, 1.f, 1.f, 4.f)));
         }},
        {"set_fov", [](Camera& c) { c.set_fov(75); }},
        {"set_position", [](Camera& c) { c.set_position(vec4(1, 2, 3, 1)); }},
        {"set_lookat", [](Camera& c) { c.set_lookat(vec4(5, 0, -3, 1)); }},
        {"set_view_matrix", [&](Camera& c) { c.set_view_matrix(from_glm(lookat)); }},
        {"set_reflection_matrix", [](Camera& c) { c.set_reflection_matrix(vec4(0, 1, 0, 0)); }},
        {"set_yaw", [](Camera& c) { c.set_yaw(20); }},
        {"move_along_view", [](Camera& c) { c.move_along_view(2); }},
    };
    // One camera goes through all the steps, so each change starts from the state left by the one
    // before. The reflection, for instance, is set before the yaw and movement steps run.
    Camera camera;
    for (const Step& step : steps) {
        // Fill every cache, then change one thing.
        camera.get_view_projection_matrix();
        // Reading a cache fills it. If it were empty, the step would compute it anew anyway, and a
        // setter that forgot to mark it stale would go unnoticed.
        camera.get_inv_view_matrix();
        camera.get_inv_projection_matrix();
        step.change(camera);
        // The expected results are worked out by glm from the projection and view just read, so
        // this test checks that the caches agree with them and not whether they are right.
        const glm::mat4 p = to_glm(camera.get_projection_matrix());
        const glm::mat4 v = to_glm(camera.get_view_matrix());
        // The projection stands on the left: a point goes through the view first.
        EXPECT_TRUE(near(camera.get_view_projection_matrix(), p * v, 1e-3f)) << step.name;
        EXPECT_TRUE(near(camera.get_inv_view_matrix(), glm::inverse(v), 1e-3f)) << step.name;
        EXPECT_TRUE(near(camera.get_inv_projection_matrix(), glm::inverse(p), 1e-3f)) << step.name;
    }
}

// --- views ---------------------------------------------------------------------------------------

TEST(Camera, SetLookatFollowsItsWRule) {
    struct Case {
        const char* name;
        vec4 eye, target;
        // For a target with w = 1 this is the target itself. With w = 0 it is the eye plus the
        // direction, so (0, 0, 10) with direction (1, 0, 0) gives (1, 0, 10).
        glm::vec3 look_at_point; // what glm looks at
    };
    const Case cases[] = {
        {"point at the origin", {0, 0, 10, 1}, {0, 0, 0, 1}, {0, 0, 0}},
        {"point off axis", {3, 2, 5, 1}, {-1, 0.5f, -2, 1}, {-1, 0.5f, -2}},
        {"direction +X", {0, 0, 10, 1}, {1, 0, 0, 0}, {1, 0, 10}},
        {"direction down and back", {1, 5, 1, 1}, {0, -1, -1, 0}, {1, 4, 0}},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.set_position(c.eye);
        camera.set_lookat(c.target);
        EXPECT_TRUE(
            near(camera.get_view_matrix(), glm::lookAtRH(g(c.eye), c.look_at_point, glm::vec3(0, 1, 0))))
            << c.name;
    }
    // Any other w stores the point and turns nothing.
    Camera camera;
    // A w of 0.5 is neither a point nor a direction, so the default view must remain.
    camera.set_lookat(vec4(5, 5, 5, 0.5f));
    EXPECT_EQ(camera.get_lookat().w, 0.5f);
    EXPECT_TRUE(near(camera.get_view_matrix(), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10))));
}

// A view direction parallel to the yaw axis makes their cross product zero. Normalizing that would
// give NaN, so the camera needs another way to find its right vector.
TEST(Camera, LookingAlongTheYawAxisKeepsAnOrthonormalView) {
    for (float sign : {1.0f, -1.0f}) {
        Camera camera;
        camera.set_position(vec4(0, 0, 0, 1));
        camera.set_lookat(vec4(0, sign, 0, 0));
        const mat4 v = camera.get_view_matrix();
        const glm::mat3 r(to_glm(v));
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(v.m[i])) << "element " << i;
        // A matrix times its transpose is the identity just when its rows have unit length and
        // stand at right angles. This checks the view without fixing which right vector was
        // chosen.
        EXPECT_TRUE(near(from_glm(glm::mat4(r * glm::transpose(r))), glm::mat4(1.0f), 1e-4f)) << sign;
        EXPECT_TRUE(near(camera.get_view_vector(), 0, sign, 0)) << sign;
    }
}

// A new camera looks down -Z, and the target is exactly opposite. Infinitely many shortest
// rotations join two opposite vectors, so an axis has to be chosen. Turning about up keeps the
// camera upright.
TEST(Camera, OppositeLookatWithoutFixedYawAxisTurnsHalfAboutUp) {
    Camera camera;
    camera.set_rotate_around_fixed_yaw_axis(false);
    camera.set_position(vec4(0, 0, 0, 1));
    camera.set_lookat(vec4(0, 0, 1, 0));
    EXPECT_TRUE(near(camera.get_view_vector(), 0, 0, 1));
    EXPECT_TRUE(near(camera.get_up_vector(), 0, 1, 0));
}

TEST(Camera, CubeFacesLookAlongTheirAxisWithTheirUp) {
    struct Face {
        CUBEMAP_FACE face;
        glm::vec3 direction, up;
    };
    // Up is -Y for the four side faces. For the two Y faces, where the view runs along Y, it is +Z
    // and -Z.
    const Face faces[] = {
        {CUBEMAP_FACE_POSITIVE_X, {1, 0, 0}, {0, -1, 0}}, {CUBEMAP_FACE_NEGATIVE_X, {-1, 0, 0}, {0, -1, 0}},
        {CUBEMAP_FACE_POSITIVE_Y, {0, 1, 0}, {0, 0, 1}},  {CUBEMAP_FACE_NEGATIVE_Y, {0, -1, 0}, {0, 0, -1}},
        {CUBEMAP_FACE_POSITIVE_Z, {0, 0, 1}, {0, -1, 0}}, {CUBEMAP_FACE_NEGATIVE_Z, {0, 0, -1}, {0, -1, 0}},
    };
    for (const Face& f : faces) {
        Camera camera;
        camera.set_position(vec4(1, 2, 3, 1));
        ASSERT_TRUE(camera.set_orientation_cubemap(f.face));
        const glm::vec3 eye(1, 2, 3);
        EXPECT_TRUE(near(camera.get_view_matrix(), glm::lookAtRH(eye, eye + f.direction, f.up))) << f.face;
        EXPECT_TRUE(near(camera.get_up_vector(), f.up.x, f.up.y, f.up.z)) << f.face;
    }
    Camera camera;
    const mat4 before = camera.get_view_matrix();
    // Values just outside both ends of the six faces must be refused and leave the view as it was.
    EXPECT_FALSE(camera.set_orientation_cubemap(static_cast<CUBEMAP_FACE>(6)));
    EXPECT_FALSE(camera.set_orientation_cubemap(static_cast<CUBEMAP_FACE>(-1)));
    EXPECT_TRUE(near(camera.get_view_matrix(), to_glm(before)));
}

TEST(Camera, SetViewParamsUsesTheGivenUp) {
    Camera camera;
    // The up vector is Z and not the usual Y, so a camera that kept its fixed Y axis would end
    // with a different roll.
    camera.set_view_params(vec4(2, 3, 4, 1), vec4(0, 0, 0, 1), vec4(0, 0, 1, 0), true);
    EXPECT_TRUE(
        near(camera.get_view_matrix(), glm::lookAtRH(glm::vec3(2, 3, 4), glm::vec3(0), glm::vec3(0, 0, 1))));
    EXPECT_TRUE(near(camera.get_position(), 2, 3, 4));
    // The qualified call reads the position kept by the base class, which has to follow the eye
    // given here.
    EXPECT_TRUE(near(camera.Object::get_position(), 2, 3, 4)) << "the tripod mirrors the eye";
}

// The view turns the world by the inverse of the orientation: taking the
// matrix back and moving the eye must not mirror the view.
TEST(Camera, ViewMatrixTakenBackRebuildsTheSameView) {
    const glm::vec3 eyes[] = {{4, 3, 6}, {-5, 1, 2}, {0.5f, -3, -7}};
    for (const glm::vec3& eye : eyes) {
        // None of the three eyes looks straight along an axis, so an orientation stored inverted
        // would give a clearly different view.
        const glm::mat4 expected = glm::lookAtRH(eye, glm::vec3(0.5f, 0, -1), glm::vec3(0, 1, 0));
        Camera camera;
        camera.set_view_matrix(from_glm(expected));
        EXPECT_TRUE(near(camera.get_position(), eye.x, eye.y, eye.z, 1e-3f));
        // Setting the same position again makes the camera build the view from its stored
        // orientation. Without this, the check below could simply be reading back the matrix it
        // was given.
        camera.set_position(vec4(eye.x, eye.y, eye.z, 1));
        EXPECT_TRUE(near(camera.get_view_matrix(), expected, 1e-4f));
        const glm::vec3 forward = glm::normalize(glm::vec3(0.5f, 0, -1) - eye);
        EXPECT_TRUE(near(camera.get_view_vector(), forward.x, forward.y, forward.z));
    }
}

TEST(Camera, ReflectionIsMultipliedIntoTheView) {
    Camera camera;
    // The plane y = 0, with its normal along +Y.
    camera.set_reflection_matrix(vec4(0, 1, 0, 0));
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1));
    // The mirror stands on the right, so it acts on world points before the view does: (0, 3, 0)
    // becomes (0, -3, 0) and then (0, -3, -10).
    EXPECT_TRUE(
        near(camera.get_view_matrix(), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10)) * mirror));
}

// Each bad input would lead to a division by zero or to normalizing a zero vector. The camera has
// to stay finite, keep its view direction and warn once.
TEST(Camera, DegenerateInputsKeepTheCameraFinite) {
    qvk::test::LogCapture log;
    struct Case {
        const char* name;
        std::function<void(Camera&)> change;
    };
    const Case cases[] = {
        {"fov 0", [](Camera& c) { c.build_projection_persp(0, 1, 1, 10, true); }},
        {"aspect 0", [](Camera& c) { c.set_aspect(0); }},
        {"near = far", [](Camera& c) { c.build_projection_persp(60, 1, 5, 5, false); }},
        {"look at the eye", [](Camera& c) { c.set_lookat(vec4(0, 0, 10, 1)); }},
        {"zero direction", [](Camera& c) { c.set_lookat(vec4(0, 0, 0, 0)); }},
    };
    for (const Case& c : cases) {
        Camera camera;
        // Clearing the log for each case keeps the count below from including the warnings of
        // earlier ones.
        log.clear();
        c.change(camera);
        // The matrix is read before the warnings are counted, so one raised while a matrix is
        // rebuilt is included as well.
        const mat4 vp = camera.get_view_projection_matrix();
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(vp.m[i])) << c.name << " element " << i;
        EXPECT_TRUE(near(camera.get_view_vector(), 0, 0, -1)) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name << ": one warning";
    }
}

// --- movement ------------------------------------------------------------------------------------

TEST(Camera, MovementFollowsTheOrientation) {
    Camera camera;
    // Four units along -Z take the eye from z = 10 to z = 6.
    camera.move_along_view(4);
    EXPECT_TRUE(near(camera.get_position(), 0, 0, 6));
    camera.strafe_h(2, false);
    EXPECT_TRUE(near(camera.get_position(), -2, 0, 6)) << "a positive distance moves towards -X";
    camera.strafe_v(1, true);
    EXPECT_TRUE(near(camera.get_position(), -2, 1, 6));
    // The flag decides whether the look-at point moves too. The sideways step passed false and
    // left its x at 0, while the upward step passed true and raised its y to 1.
    EXPECT_TRUE(near(camera.get_lookat(), 0, 1, 0));
    EXPECT_EQ(camera.get_lookat().w, 1.0f);
    EXPECT_EQ(camera.get_position().w, 1.0f);

    Camera tilted;
    tilted.set_lookat(vec4(0, -1, -1, 0));
    // The unit view direction is (0, -1, -1) / sqrt(2), so this distance would move the eye by (0,
    // -1, -1). The vertical part is dropped, which leaves z at 9 and y at 0.
    tilted.move_along_view_xz(std::sqrt(2.0f));
    EXPECT_TRUE(near(tilted.get_position(), 0, 0, 9));
    EXPECT_TRUE(near(tilted.get_view_matrix(),
                     glm::lookAtRH(glm::vec3(0, 0, 9), glm::vec3(0, -1, 8), glm::vec3(0, 1, 0))));
}

TEST(Camera, YawPitchAndRollTurnByTheAngle) {
    Camera camera;
    camera.set_yaw(90);
    // Angles are in degrees, and a positive yaw turns to the left: -Z goes to -X, and after the
    // second call to +Z.
    EXPECT_TRUE(near(camera.get_view_vector(), -1, 0, 0));
    camera.set_yaw(90);
    EXPECT_TRUE(near(camera.get_view_vector(), 0, 0, 1)) << "a second call turns again";
    // Gives the angle of the last call, 90, and not the 180 degrees turned in all.
    EXPECT_FLOAT_EQ(camera.get_yaw(), 90);
    Camera pitched;
    pitched.set_pitch(90);
    EXPECT_TRUE(near(pitched.get_view_vector(), 0, 1, 0));
    Camera rolled;
    rolled.set_roll(90);
    EXPECT_TRUE(near(rolled.get_up_vector(), -1, 0, 0));
}

// --- mouse orbit ----------------------------------------------------------------------------------

TEST(Camera, MouseOrbitKeepsTheDistanceAndFacesThePoint) {
    const vec4 point(1, 0, -2, 1);
    Camera camera;
    camera.set_position(vec4(1, 0, 3, 1));
    // Starts with both angles at 0 and the mouse at (100, 100). Later calls are measured from the
    // previous mouse position, so this must come first.
    camera.init_rotate_position_around_point(0, 0, 100, 100);
    // Three small moves and one big one that ends at the same angles.
    camera.rotate_position_around_point_by_mouse(point, 110, 120, 1.0f);
    camera.rotate_position_around_point_by_mouse(point, 120, 140, 1.0f);
    const vec4 eye = camera.get_position();
    const vec4 forward = camera.get_view_vector();
    // The eye starts at (1, 0, 3) and the point is (1, 0, -2), so the distance to keep is 5.
    const float distance = std::sqrt((eye.x - 1) * (eye.x - 1) + eye.y * eye.y + (eye.z + 2) * (eye.z + 2));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
    EXPECT_TRUE(near(camera.get_view_matrix(),
                     glm::lookAtRH(g(eye), glm::vec3(1, 0, -2),
                                   glm::vec3(camera.get_up_vector().x, camera.get_up_vector().y,
                                             camera.get_up_vector().z)),
                     1e-4f));
    // The vector from the eye to the point is 5 long, so dividing by 5 gives the unit direction
    // expected.
    EXPECT_TRUE(near(forward, (1 - eye.x) / 5, -eye.y / 5, (-2 - eye.z) / 5));

    Camera direct;
    direct.set_position(vec4(1, 0, 3, 1));
    direct.init_rotate_position_around_point(0, 0, 100, 100);
    // Goes to the same mouse position in one move. If each call turned the camera by the sum so
    // far, the two-step camera would have turned further than this one.
    direct.rotate_position_around_point_by_mouse(point, 120, 140, 1.0f);
    EXPECT_TRUE(near(direct.get_view_matrix(), to_glm(camera.get_view_matrix()), 1e-4f))
        << "the orientation comes from the accumulated angles, not from their sum re-applied";
    // At speed 1 one mouse unit is one degree. The first coordinate went from 100 to 120 and gives
    // pitch 20. The second went from 100 to 140 and gives yaw -40, with its sign reversed.
    EXPECT_FLOAT_EQ(direct.get_pitch(), 20.0f);
    EXPECT_FLOAT_EQ(direct.get_yaw(), -40.0f);
}

TEST(Camera, MouseOrbitClampsThePitchWithoutTurning) {
    Camera camera;
    camera.init_rotate_position_around_point(70, 0, 0, 0);
    const mat4 before = camera.get_view_matrix();
    // The pitch would go from 70 to 90, past the default limit. The move must leave the view
    // alone, not turn it part of the way.
    camera.rotate_position_around_point_by_mouse(vec4(0, 0, 0, 1), 20, 0, 1.0f);
    EXPECT_TRUE(near(camera.get_view_matrix(), to_glm(before)));
    // The upper limit comes first. From 0, the move of -15 below would pass the lower limit of
    // -10.
    camera.set_pitch_angle_limits(10, -10);
    camera.init_rotate_position_around_point(0, 0, 0, 0);
    camera.rotate_position_around_point_by_mouse(vec4(0, 0, 0, 1), -15, 0, 1.0f);
    EXPECT_TRUE(near(camera.get_view_matrix(), to_glm(before)));
}

// --- renderer state and frustum ---------------------------------------------------------------------

TEST(Camera, BindSendsViewportScissorAndMatricesInOrder) {
    test::RecordingRenderer renderer;
    Camera camera;
    camera.set_viewport(Viewport(4, 5, 60, 40));
    camera.set_position(vec4(0, 2, 8, 1));
    // With all flags set, the order of the calls is checked as well as their presence.
    camera.bind(&renderer, true, true, true, true, true);
    EXPECT_EQ(renderer.names(), (std::vector<std::string>{"set_viewport", "set_scissor",
                                                          "set_projection_matrix", "set_view_matrix"}));
    const test::RecordedCall* viewport = renderer.find("set_viewport");
    EXPECT_EQ(viewport->integer(1), 4);
    EXPECT_EQ(viewport->integer(4), 40);
    // The scissor gets the rectangle of the viewport, here its width of 60.
    EXPECT_EQ(renderer.find("set_scissor")->integer(3), 60);
    EXPECT_TRUE(
        near(mat4(renderer.get_view_matrix()), glm::translate(glm::mat4(1.0f), glm::vec3(0, -2, -8))));
    EXPECT_TRUE(renderer.find("set_view_matrix")->flag(1));

    renderer.clear_calls();
    // The third flag alone sends the projection, so the flags do not stand in the order in which
    // the calls are made.
    camera.bind(&renderer, false, false, true, false, false);
    EXPECT_EQ(renderer.names(), (std::vector<std::string>{"set_projection_matrix"}));
    // There is nothing to check afterwards: with no renderer the call just has to return.
    camera.bind(nullptr, true, true, true, true, true);
}

TEST(Camera, FrustumFollowsTheCamera) {
    Camera camera;
    // Both arguments are null, and the checks below expect the planes to come from the camera's
    // own view and projection.
    camera.frustum_update(nullptr, nullptr);
    EXPECT_TRUE(camera.frustum_check_point(0, 0, 0));
    EXPECT_FALSE(camera.frustum_check_point(vec4(0, 0, 20, 1))) << "behind the eye";
    // The eye is at z = 10, so this point is 2010 away while the far plane is at 1000.
    EXPECT_FALSE(camera.frustum_check_point(vec3(0, 0, -2000))) << "beyond the far plane";
    // The centre is the point refused above, but with radius 15 the sphere reaches from z = 35
    // down to z = 5 and crosses the near plane at z = 9.
    EXPECT_TRUE(camera.frustum_check_sphere(vec4(0, 0, 20, 1), 15));
    camera.set_lookat(vec4(0, 0, 1, 0));
    // The planes are updated again after the turn. The point at z = 20, behind the eye before, is
    // now 10 units in front of it.
    camera.frustum_update(nullptr, nullptr);
    EXPECT_TRUE(camera.frustum_check_point(0, 0, 20));
}

} // namespace
