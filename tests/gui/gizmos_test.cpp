// The three gizmos through the binding's wrappers: matrix components and the
// orientation gizmo's matrix against glm, and mouse drags over real frames
// whose results are checked against glm's projections. Where a handle lies on
// screen is read from the frame's draw-list vertices by its colour.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_gizmos.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;

// Drives the gizmo wrappers with matrices and synthetic mouse input, and compares what they return
// or write with values that glm computes independently. The component tests call the wrappers
// directly. Most of the others go through GizmoTest: a first frame shows where a handle was drawn,
// further frames hover, press, move and release on it, and the resulting matrix is checked against
// the same pixels unprojected into the world. The fixture's flags carry the gizmo's state out of
// each frame to the assertions. The refusal tests fill outputs with known values beforehand, so
// that a write would show.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Compares element by element in glm's column-major order, so a failure at element i means column
// i / 4, row i % 4; elements 12 to 14 are the translation. EXPECT rather than ASSERT lets one run
// report every wrong element.
void expect_matrix_near(const float* actual, const glm::mat4& expected, float tolerance) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], e[i], tolerance) << "element " << i;
}

// --- matrix components ---------------------------------------------------------------------

struct Components {
    // Three packed floats each, so the address of x can be passed where a wrapper takes a
    // float[3].
    glm::vec3 t, r, s; // r: degrees about x, y and z
};

// The reference for both component wrappers. Read from right to left, a point is scaled, turned
// about x, then y, then z, and moved last. eulerAngleZYX takes its angles in the order z, y, x,
// the reverse of how r stores them.
glm::mat4 composed(const Components& c) {
    return glm::translate(glm::mat4(1.0f), c.t) *
           glm::eulerAngleZYX(glm::radians(c.r.z), glm::radians(c.r.y), glm::radians(c.r.x)) *
           glm::scale(glm::mat4(1.0f), c.s);
}

// Every y angle lies strictly between -90 and 90 and the x and z angles within 180 either way, so
// each matrix has one set of angles in that range and the decompose test can compare them
// directly. A y angle beyond 90 would come back as a different but equivalent triple.
const Components COMPONENT_CASES[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {10, 20, 30}, {1, 2, 3}},
    {{-4, 0.5f, 2}, {-45, 60, 170}, {0.5f, 0.5f, 0.5f}},
    {{3, 3, 3}, {30, -89.5f, 45}, {2, 1, 1}},
    // A mirror keeps its sign in the x scale.
    {{0, 1, 0}, {10, 20, 30}, {-2, 1, 1}},
};

// Each case goes from components to matrix only, so an error here cannot be hidden by a matching
// error in the decomposition.
TEST(GizmoComponents, RecomposeEqualsGlmTranslateEulerZyxScale) {
    for (const Components& c : COMPONENT_CASES) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.r.x << " " << c.r.y << " " << c.r.z);
        float m[16];
        ASSERT_TRUE(imgui::gizmo_recompose_matrix_from_components(m, &c.t.x, &c.r.x, &c.s.x));
        expect_matrix_near(m, composed(c), 1e-5f);
    }
}

// The input matrix comes from glm and not from the recompose wrapper, so the two directions are
// checked independently of each other.
TEST(GizmoComponents, DecomposeOfGlmMatrixGivesTheComponentsBack) {
    for (const Components& c : COMPONENT_CASES) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.r.x << " " << c.r.y << " " << c.r.z);
        const glm::mat4 m = composed(c);
        float t[3], r[3], s[3];
        ASSERT_TRUE(imgui::gizmo_decompose_matrix_to_components(glm::value_ptr(m), t, r, s));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(t[i], c.t[i], 1e-5f);
            // Angles get a wider tolerance than lengths. In the case with y at -89.5 degrees, the
            // matrix entries that determine x and z are scaled by cos(89.5), about 0.0087, so a
            // rounding error there grows about 115 times in the angle.
            EXPECT_NEAR(r[i], c.r[i], 2e-3f);
            EXPECT_NEAR(s[i], c.s[i], 1e-5f);
        }
    }
}

// With y at 90 degrees the x and z turns share one axis and only their difference counts: x 25
// with z 40 gives the same matrix as x 0 with z 15. The test therefore checks y alone and then the
// recomposed matrix, and leaves x and z uncompared.
TEST(GizmoComponents, GimbalLockStillRecomposesTheSameMatrix) {
    const Components c{{1, 0, 0}, {25, 90, 40}, {1, 1, 1}};
    const glm::mat4 m = composed(c);
    float t[3], r[3], s[3], back[16];
    ASSERT_TRUE(imgui::gizmo_decompose_matrix_to_components(glm::value_ptr(m), t, r, s));
    EXPECT_NEAR(r[1], 90.0f, 1e-3f);
    ASSERT_TRUE(imgui::gizmo_recompose_matrix_from_components(back, t, r, s));
    expect_matrix_near(back, m, 1e-5f);
}

// The outputs start at 7, a value that none of the refused inputs contains, so an output still at
// 7 shows that the refusal came before anything was written.
TEST(GizmoComponents, BadArgumentsWriteNothing) {
    float m[16];
    glm::mat4 nan_matrix(1.0f);
    nan_matrix[1][2] = NaN;
    const float one[3] = {1, 1, 1}, nan3[3] = {0, NaN, 0};
    float t[3] = {7, 7, 7}, r[3] = {7, 7, 7}, s[3] = {7, 7, 7};
    EXPECT_FALSE(imgui::gizmo_decompose_matrix_to_components(nullptr, t, r, s));
    EXPECT_FALSE(imgui::gizmo_decompose_matrix_to_components(glm::value_ptr(nan_matrix), t, r, s));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(t[i] == 7 && r[i] == 7 && s[i] == 7);
    // Null outputs are skipped, a zero scale still gives finite angles.
    const glm::mat4 flat = glm::scale(glm::mat4(1.0f), glm::vec3(1, 0, 1));
    EXPECT_TRUE(imgui::gizmo_decompose_matrix_to_components(glm::value_ptr(flat), nullptr, r, nullptr));
    EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]));

    // The array is uninitialised until here; zeroing it gives the loop at the end a known state to
    // compare with after the refused calls.
    std::memset(m, 0, sizeof m);
    EXPECT_FALSE(imgui::gizmo_recompose_matrix_from_components(nullptr, one, one, one));
    EXPECT_FALSE(imgui::gizmo_recompose_matrix_from_components(m, nullptr, one, one));
    EXPECT_FALSE(imgui::gizmo_recompose_matrix_from_components(m, one, nan3, one));
    for (float v : m)
        EXPECT_EQ(v, 0.0f);
}

// --- frames --------------------------------------------------------------------------------

bool red(ImU32 c) {
    // The channels are taken out with Dear ImGui's own shift macros, so the test holds for
    // whichever byte order the library is built with. Alpha is ignored, which means that faded
    // edge vertices count as well.
    const int r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
              b = (c >> IM_COL32_B_SHIFT) & 0xFF;
    // The green limit of 120 keeps this apart from amber, which needs green above 150. A handle
    // thus stops counting as red once it is highlighted, which the hover test relies on.
    return r > 150 && g < 120 && b < 120;
}

bool green(ImU32 c) {
    const int r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
              b = (c >> IM_COL32_B_SHIFT) & 0xFF;
    return g > 150 && r < 120 && b < 120;
}

// The screen ring's light grey.
bool grey(ImU32 c) {
    const int r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
              b = (c >> IM_COL32_B_SHIFT) & 0xFF;
    // Needs all three channels bright and red close to blue, so no vertex can count both as grey
    // and as one of the axis colours, each of which limits at least one channel to below 150.
    return r > 180 && g > 180 && b > 180 && std::abs(r - b) < 10;
}

// The hovered handle's highlight.
bool amber(ImU32 c) {
    const int r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
              b = (c >> IM_COL32_B_SHIFT) & 0xFF;
    return r > 200 && g > 150 && b < 100;
}

bool blue(ImU32 c) {
    const int r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
              b = (c >> IM_COL32_B_SHIFT) & 0xFF;
    // Green may go up to 150 here, against 120 in the other axis colours, so a lighter blue still
    // matches. Red stays below 120, which keeps grey and amber out.
    return b > 150 && r < 120 && g < 150;
}

// The farthest vertex of a colour from `centre`, measured along `direction`
// (unit), among those within `band` pixels of that line.
float reach_along(const ImDrawData* data, bool (*colour)(ImU32), ImVec2 centre, ImVec2 direction,
                  float band) {
    // Stays 0 when no vertex matches or when all matches lie behind the centre, so a test can
    // assert a minimum length before it relies on the result.
    float best = 0.0f;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (!colour(v.col)) continue;
            const float dx = v.pos.x - centre.x, dy = v.pos.y - centre.y;
            // Splits the offset from the centre into a part along the direction and a distance
            // from the line. For direction (0, -1), straight up on screen, a vertex at offset (2,
            // -30) gives along = 30 and off = 2. This holds only for a unit direction; a longer
            // one would scale both values.
            const float along = dx * direction.x + dy * direction.y;
            const float off = std::fabs(-dx * direction.y + dy * direction.x);
            if (off <= band && along > best) best = along;
        }
    return best;
}

float reach_radius(const ImDrawData* data, bool (*colour)(ImU32), ImVec2 centre) {
    // Takes the largest distance in any direction, which suits a ring: its outermost vertices give
    // the radius wherever they sit on the circle.
    float best = 0.0f;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (colour(v.col)) best = std::fmax(best, std::hypot(v.pos.x - centre.x, v.pos.y - centre.y));
    return best;
}

// The mean position of a colour's vertices; (-1, -1) when there are none.
ImVec2 centroid(const ImDrawData* data, bool (*colour)(ImU32)) {
    // Sums over all draw lists, so the result is the middle of a handle only if nothing else in
    // the frame has that colour. The (-1, -1) for no match lies outside the framebuffer and cannot
    // be mistaken for a position on it.
    double x = 0.0, y = 0.0;
    int n = 0;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (colour(v.col)) x += v.pos.x, y += v.pos.y, ++n;
    return n > 0 ? ImVec2(float(x / n), float(y / n)) : ImVec2(-1.0f, -1.0f);
}

// Missing draw data counts as zero vertices, so an empty frame can serve as a baseline without a
// separate null check.
int vertex_count(const ImDrawData* data) {
    return data != nullptr ? data->TotalVtxCount : 0;
}

// A window over the whole framebuffer.
void window_begin() {
    // The SetNextWindow calls apply to the very next Begin only, so nothing may come between them
    // and it. Each caller must close the window with ImGui::End in the same frame.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(256, 256), ImGuiCond_Always);
    ImGui::Begin("gizmos", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
}

// Holds a fixed camera five units in front of the origin and the helpers that turn handles into
// mouse paths. At that distance a 256-pixel-high view shows about 4.14 world units, so one unit at
// the origin covers roughly 62 pixels. The three flags are overwritten by each gizmo frame, so a
// test must read them before it runs the next one.
class GizmoTest : public GuiFrameTest {
protected:
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
    // The aspect ratio of 1 goes with a square framebuffer; if WIDTH and HEIGHT differed, x and y
    // distances would no longer have the same scale on screen.
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 100.0f);
    const glm::vec4 viewport{0, 0, WIDTH, HEIGHT};

    // glm's window coordinates grow upwards and Dear ImGui's grow downwards, hence the flip by
    // HEIGHT. world_at undoes the same flip, so the two are inverses at a given depth.
    ImVec2 screen_of(const glm::vec3& p) const {
        const glm::vec3 w = glm::project(p, view, projection, viewport);
        return ImVec2(w.x, HEIGHT - w.y);
    }
    // The world point under a screen point at the depth of `at`.
    glm::vec3 world_at(ImVec2 s, const glm::vec3& at) const {
        // Window depth depends only on the distance in front of the camera, so keeping the depth
        // of `at` unprojects onto the plane through it that faces the viewer. For the origin and
        // this camera that is the plane z = 0, in which the drags are measured.
        const float depth = glm::project(at, view, projection, viewport).z;
        return glm::unProject(glm::vec3(s.x, HEIGHT - s.y, depth), view, projection, viewport);
    }

    // One frame of the transform gizmo on the whole framebuffer, outside any
    // window; records what the gizmo reports afterwards.
    std::function<void()> manipulator(glm::mat4& model, const char* operation, const char* mode,
                                      const float* snap) {
        // The model is captured by reference and the texts and snap array as bare pointers, so all
        // of them must outlive the returned function. The model keeps its changes from one frame
        // to the next, which is how a drag builds up.
        return [this, &model, operation, mode, snap] {
            imgui::gizmo_begin_frame();
            imgui::gizmo_set_rect(0, 0, WIDTH, HEIGHT);
            changed = imgui::gizmo_manipulate(glm::value_ptr(view), glm::value_ptr(projection), operation,
                                              mode, glm::value_ptr(model), snap);
            // Asked after gizmo_manipulate, so that the answers belong to this frame and not to
            // the one before.
            over = imgui::gizmo_is_over();
            using_ = imgui::gizmo_is_using();
        };
    }

    // Hover, press, move in `steps` along the points, release.
    void drag(const std::vector<ImVec2>& path, const std::function<void()>& frame) {
        // The mouse position is given in whole pixels. Callers therefore round their start point
        // or move by whole pixels, otherwise the expected distance would differ from the one the
        // gizmo sees.
        const auto input = [](ImVec2 p, bool left) {
            GuiInput in;
            in.mouse_x = int(std::lround(p.x)), in.mouse_y = int(std::lround(p.y)), in.left = left;
            return in;
        };
        // The cursor rests on the handle for a frame before the button goes down, and the press
        // itself adds no movement. The path must not be empty, since its first and last points are
        // used unconditionally.
        run_frame(frame, input(path.front(), false));
        run_frame(frame, input(path.front(), true));
        for (size_t i = 1; i < path.size(); ++i) {
            run_frame(frame, input(path[i], true));
            // Checked on each moving frame, so a handle that was missed or dropped is reported at
            // the step where it happened. The frame function must update both flags for this to
            // mean anything.
            EXPECT_TRUE(using_) << "step " << i;
            EXPECT_TRUE(over) << "step " << i;
        }
        // The release happens where the last move ended, so it adds no distance to the drag.
        run_frame(frame, input(path.back(), false));
    }

    // Gives steps + 1 points with both ends included: 5 steps over 50 pixels make six points 10
    // pixels apart. The step count must be at least 1, as it is also the divisor.
    static std::vector<ImVec2> line(ImVec2 from, ImVec2 to, int steps) {
        std::vector<ImVec2> path;
        for (int i = 0; i <= steps; ++i) {
            const float t = float(i) / steps;
            path.emplace_back(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        }
        return path;
    }

    // `using_` carries its underscore because `using` is a C++ keyword.
    bool changed = false, over = false, using_ = false;
};

// --- transform gizmo -----------------------------------------------------------------------

TEST_F(GizmoTest, XArrowDragMovesByTheUnprojectedDistanceAlongTheAxis) {
    glm::mat4 model(1.0f);
    const auto frame = manipulator(model, "translate", "local", nullptr);
    const ImVec2 o = screen_of(glm::vec3(0));
    // Run with the default input, which hovers nothing, so the arrow is still drawn in its own red
    // and can be measured. The band of 3 pixels keeps red vertices away from the axis line out of
    // the result.
    const float arrow = reach_along(run_frame(frame), red, o, ImVec2(1, 0), 3.0f);
    ASSERT_GT(arrow, 20.0f);
    // Sixty percent of the way out is clear of both the centre handle and the tip. Rounding makes
    // the point the exact pixel that drag sends.
    const ImVec2 grab(std::round(o.x + arrow * 0.6f), std::round(o.y));
    const ImVec2 release(grab.x + 50.0f, grab.y);
    drag(line(grab, release, 5), frame);
    // Both points are unprojected at the origin's depth, so their difference is the distance the
    // pointer covers in the world. For 50 pixels in a 256-pixel view that is about 0.81 units.
    const float expected = world_at(release, glm::vec3(0)).x - world_at(grab, glm::vec3(0)).x;
    EXPECT_NEAR(model[3][0], expected, std::fabs(expected) * 0.01f);
    EXPECT_NEAR(model[3][1], 0.0f, 1e-4f);
    EXPECT_NEAR(model[3][2], 0.0f, 1e-4f);
    // The expected matrix takes over the measured x, so this line tests the other elements: the
    // drag must leave rotation, scale and the remaining translation alone.
    expect_matrix_near(glm::value_ptr(model), glm::translate(glm::mat4(1.0f), glm::vec3(model[3][0], 0, 0)),
                       1e-4f);

    // Released and moved away: neither over nor in use.
    GuiInput away;
    away.mouse_x = 5, away.mouse_y = 5;
    run_frame(frame, away);
    EXPECT_FALSE(over);
    EXPECT_FALSE(using_);
    EXPECT_FALSE(changed);
}

TEST_F(GizmoTest, TranslationSnapRoundsTheMove) {
    glm::mat4 model(1.0f);
    const float snap[3] = {0.5f, 0.5f, 0.5f};
    const auto frame = manipulator(model, "translate", "world", snap);
    const ImVec2 o = screen_of(glm::vec3(0));
    const float arrow = reach_along(run_frame(frame), red, o, ImVec2(1, 0), 3.0f);
    const ImVec2 grab(std::round(o.x + arrow * 0.6f), std::round(o.y));
    const ImVec2 release(grab.x + 50.0f, grab.y);
    drag(line(grab, release, 5), frame);
    const float unsnapped = world_at(release, glm::vec3(0)).x - world_at(grab, glm::vec3(0)).x;
    // Makes sure that the free move is not already close to a multiple of the step, where the next
    // check could pass without any snapping. About 0.81 units snaps to 1.0, a gap of 0.19.
    ASSERT_GT(std::fabs(unsnapped - std::round(unsnapped / 0.5f) * 0.5f), 0.05f);
    // Exact comparison works because multiples of 0.5 have exact float values.
    EXPECT_EQ(model[3][0], std::round(unsnapped / 0.5f) * 0.5f);
    EXPECT_EQ(model[3][1], 0.0f);
}

TEST_F(GizmoTest, ArrowsShowInPixelsBehindEveryWindow) {
    glm::mat4 model(1.0f);
    const auto frame = manipulator(model, "translate", "world", nullptr);
    const ImVec2 o = screen_of(glm::vec3(0));
    const float arrow = reach_along(run_frame(frame), red, o, ImVec2(1, 0), 3.0f);
    // The pixel read takes rows counted from the bottom, whereas o.y counts from the top, hence
    // HEIGHT - 1 - y. Halfway along the arrow the sample lies on the shaft.
    const int x = int(o.x + arrow * 0.5f), y = HEIGHT - 1 - int(o.y);
    const test::Rgba shown = test::gl_read_pixel(x, y);
    EXPECT_GT(shown[0], 150) << int(shown[0]) << " " << int(shown[1]) << " " << int(shown[2]);
    EXPECT_LT(shown[1], 120);
    // The same gizmo under a window: the window's background covers it.
    run_frame([&] {
        // The window is submitted before the gizmo and must still cover it, so the layer that the
        // gizmo draws on decides, not the order of the calls.
        window_begin();
        ImGui::End();
        frame();
    });
    const test::Rgba covered = test::gl_read_pixel(x, y);
    EXPECT_LT(covered[0], 120) << int(covered[0]);
}

TEST_F(GizmoTest, PlaneHandleDragMovesInItsPlane) {
    glm::mat4 model(1.0f);
    const auto frame = manipulator(model, "translate", "world", nullptr);
    // Seen from +z only the xy handle faces the viewer; the z arrow is hidden.
    const ImVec2 grab = centroid(run_frame(frame), blue);
    // A centroid of -1 means that no blue vertex was found; without this stop the drag would start
    // outside the framebuffer.
    ASSERT_GT(grab.x, 0.0f);
    const ImVec2 release(grab.x + 30.0f, grab.y - 20.0f);
    drag(line(grab, release, 4), frame);
    // The grab point is not rounded here, but the release differs from it by whole pixels. Both
    // ends round the same way, so the distance stays right. The 20 pixels upwards on screen become
    // a positive y in the world.
    const glm::vec3 moved = world_at(release, glm::vec3(0)) - world_at(grab, glm::vec3(0));
    EXPECT_NEAR(model[3][0], moved.x, std::fabs(moved.x) * 0.01f);
    EXPECT_NEAR(model[3][1], moved.y, std::fabs(moved.y) * 0.01f);
    EXPECT_NEAR(model[3][2], 0.0f, 1e-4f);
}

TEST_F(GizmoTest, ScaleBoxDragScalesItsAxisByTheDistanceRatio) {
    glm::mat4 model(1.0f);
    const auto frame = manipulator(model, "scale", "world", nullptr);
    const ImVec2 o = screen_of(glm::vec3(0));
    const float arm = reach_along(run_frame(frame), red, o, ImVec2(1, 0), 3.0f);
    ASSERT_GT(arm, 20.0f);
    // Three pixels back from the farthest red vertex lands inside the box at the end of the arm
    // instead of on its edge.
    const ImVec2 grab(std::round(o.x + arm - 3.0f), std::round(o.y));
    const ImVec2 release(grab.x + 40.0f, grab.y);
    drag(line(grab, release, 4), frame);
    // The model sits at the origin, so x is the distance from the centre of scaling and the factor
    // is a plain ratio. A box grabbed 60 pixels out and pulled to 100 would give 100 / 60, about
    // 1.67, which the 0.25 step further down would turn into 1.75.
    const float factor = world_at(release, glm::vec3(0)).x / world_at(grab, glm::vec3(0)).x;
    EXPECT_NEAR(model[0][0], factor, factor * 0.01f);
    EXPECT_EQ(model[1][1], 1.0f);
    EXPECT_EQ(model[2][2], 1.0f);

    // Snapped, the factor is a whole number of steps.
    const float snap[3] = {0.25f, 0.0f, 0.0f};
    // Starts from a fresh identity, because the first drag has already scaled the other model and
    // its factor would be multiplied in.
    glm::mat4 snapped(1.0f);
    drag(line(grab, release, 4), manipulator(snapped, "scale", "world", snap));
    ASSERT_GT(std::fabs(factor - std::round(factor / 0.25f) * 0.25f), 0.02f);
    EXPECT_EQ(snapped[0][0], std::round(factor / 0.25f) * 0.25f);

    // The centre scales all three axes alike: up to the right, down to the left.
    for (const float dx : {20.0f, -20.0f}) {
        glm::mat4 uniform(1.0f);
        const auto centre = manipulator(uniform, "scale", "local", nullptr);
        drag(line(o, ImVec2(o.x + dx, o.y), 2), centre);
        EXPECT_EQ(uniform[0][0], uniform[1][1]);
        EXPECT_EQ(uniform[1][1], uniform[2][2]);
        // For dx = -20 this only says that the scale is not above 1, which an unchanged scale
        // would satisfy too. The next check rules that case out.
        EXPECT_EQ(uniform[0][0] > 1.0f, dx > 0.0f) << uniform[0][0];
        EXPECT_NE(uniform[0][0], 1.0f);
    }
}

TEST_F(GizmoTest, WorldModeMovesAlongWorldAxesLocalAlongTheModels) {
    // A quarter turn about z takes the model's x axis to world +y, which points up on screen. The
    // two modes therefore put the red arrow in perpendicular directions, and mixing them up cannot
    // go unnoticed.
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
    const struct {
        const char* mode;
        ImVec2 on_screen; // where the X arrow points
        glm::vec3 axis;   // the world direction it moves along
    } CASES[] = {
        {"local", ImVec2(0, -1), glm::vec3(0, 1, 0)},
        {"world", ImVec2(1, 0), glm::vec3(1, 0, 0)},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.mode);
        glm::mat4 model = turned;
        const auto frame = manipulator(model, "translate", c.mode, nullptr);
        const ImVec2 o = screen_of(glm::vec3(0));
        const float arrow = reach_along(run_frame(frame), red, o, c.on_screen, 3.0f);
        ASSERT_GT(arrow, 20.0f);
        const ImVec2 grab(std::round(o.x + c.on_screen.x * arrow * 0.6f),
                          std::round(o.y + c.on_screen.y * arrow * 0.6f));
        const ImVec2 release(grab.x + c.on_screen.x * 50.0f, grab.y + c.on_screen.y * 50.0f);
        drag(line(grab, release, 5), frame);
        const glm::vec3 moved = world_at(release, glm::vec3(0)) - world_at(grab, glm::vec3(0));
        const float expected = glm::dot(moved, c.axis);
        const glm::vec3 t(model[3]);
        EXPECT_NEAR(glm::dot(t, c.axis), expected, std::fabs(expected) * 0.01f);
        // Subtracting the part along the axis leaves the sideways movement, which must vanish
        // because an arrow moves the model on its own axis only.
        EXPECT_NEAR(glm::length(t - c.axis * glm::dot(t, c.axis)), 0.0f, 1e-4f);
        // The rotation is untouched.
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(model[col][row], turned[col][row], 1e-6f);
    }
}

TEST_F(GizmoTest, RingDragWithSnap90EqualsGlmRotateForEveryRotateText) {
    // Seen from +z, the z ring and the screen ring both turn about +z.
    const struct {
        const char* operation;
        bool (*ring_colour)(ImU32);
        int to_degrees; // dragged counter-clockwise from 45 degrees
        float expected_degrees;
    } CASES[] = {
        {"rotate", blue, 125, 90}, {nullptr, blue, 125, 90},   {"translatexxxxxxxxxx", blue, 125, 90},
        {"bogus", grey, 125, 90},  {"rotate", blue, 315, 270}, {"rotate", grey, -25, -90},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message()
                     << (c.operation != nullptr ? c.operation : "null") << " to " << c.to_degrees);
        glm::mat4 model(1.0f);
        // The first entry is the step in degrees even though the turn is about z; the other two
        // stay zero.
        const float snap[3] = {90.0f, 0.0f, 0.0f};
        const auto frame = manipulator(model, c.operation, nullptr, snap);
        const ImVec2 o = screen_of(glm::vec3(0));
        // The farthest ring vertex is on the line's outer edge, so one pixel less puts the pointer
        // on the line itself.
        const float ring = reach_radius(run_frame(frame), c.ring_colour, o) - 1.0f;
        ASSERT_GT(ring, 20.0f);
        std::vector<ImVec2> path;
        const int step = c.to_degrees > 45 ? 10 : -10;
        // Walks the arc in 10-degree steps, end angle included. The end must be a multiple of 10
        // away from 45, or the loop would step past its stopping value. From 45 to 125 is 80
        // degrees, which snaps to 90; from 45 to -25 is -70, which snaps to -90.
        for (int a = 45; a != c.to_degrees + step; a += step) {
            const float r = glm::radians(float(a));
            // Sine is subtracted because screen y grows downwards; that makes a growing angle run
            // counter-clockwise as seen by the viewer.
            path.emplace_back(o.x + ring * std::cos(r), o.y - ring * std::sin(r));
        }
        drag(path, frame);
        // Compares matrices and not angles, so a turn of 270 degrees passes whether it is counted
        // as 270 or as -90.
        expect_matrix_near(glm::value_ptr(model),
                           glm::rotate(glm::mat4(1.0f), glm::radians(c.expected_degrees), glm::vec3(0, 0, 1)),
                           1e-5f);
    }
}

TEST_F(GizmoTest, OverWhileHoveredAndUsingOnlyWhileDragging) {
    glm::mat4 model(1.0f);
    const auto frame = manipulator(model, "translate", "world", nullptr);
    const ImVec2 o = screen_of(glm::vec3(0));
    const ImDrawData* away = run_frame(frame);
    // An x of -1 is centroid's answer for no match: nothing is highlighted before the mouse
    // arrives.
    EXPECT_EQ(centroid(away, amber).x, -1.0f);
    EXPECT_FALSE(over);
    const float arrow = reach_along(away, red, o, ImVec2(1, 0), 3.0f);
    GuiInput hover;
    hover.mouse_x = int(o.x + arrow * 0.6f), hover.mouse_y = int(o.y);
    // The hovered arrow, and only it, is drawn in the highlight.
    const ImDrawData* lit = run_frame(frame, hover);
    EXPECT_TRUE(over);
    EXPECT_FALSE(using_);
    EXPECT_NEAR(centroid(lit, amber).y, o.y, 2.0f);
    EXPECT_GT(centroid(lit, amber).x, o.x + arrow * 0.3f);
    // The red part must shrink to under a fifth of the arrow, since the hovered shaft and tip have
    // changed to amber and no longer count as red.
    EXPECT_LT(reach_along(lit, red, o, ImVec2(1, 0), 3.0f), arrow * 0.2f);
    // Disabled: drawn, never hovered.
    run_frame(
        [&] {
            // Switched back on within the same frame, so the disabled state does not carry over
            // into later ones. The pointer has not moved, so only the switch can explain the lost
            // hover.
            imgui::gizmo_enable(false);
            frame();
            imgui::gizmo_enable(true);
        },
        hover);
    EXPECT_FALSE(over);
}

TEST_F(GizmoTest, DragEndsWhenTheGizmoIsNoLongerShown) {
    glm::mat4 model(1.0f);
    const auto frame = manipulator(model, "translate", "world", nullptr);
    const ImVec2 o = screen_of(glm::vec3(0));
    const float arrow = reach_along(run_frame(frame), red, o, ImVec2(1, 0), 3.0f);
    GuiInput held;
    held.mouse_x = int(o.x + arrow * 0.6f), held.mouse_y = int(o.y);
    run_frame(frame, held);
    held.left = true;
    // Hover and press only, with no movement, so the model is still at the origin when the gizmo
    // disappears and the final check on its x is exact.
    run_frame(frame, held);
    ASSERT_TRUE(using_);
    // The host stops calling it, the button still down.
    for (int i = 0; i < 3; ++i)
        run_frame([&] { using_ = imgui::gizmo_is_using(); }, held);
    EXPECT_FALSE(using_);
    // Shown again: a plain hover, no drag picked up.
    run_frame(frame, held);
    // The pointer is on the arrow and the button is down, but it was pressed long before. Only a
    // new press may start a drag.
    EXPECT_FALSE(using_);
    EXPECT_EQ(model[3][0], 0.0f);
}

TEST_F(GizmoTest, DragInAWindowLeavesTheWindowWhereItWas) {
    glm::mat4 model(1.0f);
    ImVec2 window_pos;
    // Placed once only, so that a window move would show.
    const auto frame = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT), ImGuiCond_FirstUseEver);
        ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoTitleBar);
        window_pos = ImGui::GetWindowPos();
        imgui::gizmo_begin_frame();
        // Called between Begin and End, so the gizmo goes into this window's draw list and
        // competes with the window for the mouse, which is the situation under test.
        imgui::gizmo_set_draw_list();
        imgui::gizmo_set_rect(0, 0, WIDTH, HEIGHT);
        changed = imgui::gizmo_manipulate(glm::value_ptr(view), glm::value_ptr(projection), "translate",
                                          "world", glm::value_ptr(model), nullptr);
        over = imgui::gizmo_is_over();
        using_ = imgui::gizmo_is_using();
        ImGui::End();
    };
    const ImVec2 o = screen_of(glm::vec3(0));
    const float arrow = reach_along(run_frames(2, frame), red, o, ImVec2(1, 0), 3.0f);
    ASSERT_GT(arrow, 20.0f);
    const ImVec2 grab(std::round(o.x + arrow * 0.6f), std::round(o.y));
    // The path runs down as well as right. Dear ImGui moves a window when an empty part of it is
    // dragged, so a press that reached the window would shift both coordinates checked below.
    drag(line(grab, ImVec2(grab.x + 30.0f, grab.y + 20.0f), 4), frame);
    EXPECT_GT(model[3][0], 0.1f);
    EXPECT_EQ(window_pos.x, 0.0f);
    EXPECT_EQ(window_pos.y, 0.0f);
}

TEST_F(GizmoTest, BadMatricesChangeNothingAndDrawNothing) {
    const glm::mat4 good(1.0f);
    glm::mat4 nan_matrix(1.0f);
    nan_matrix[2][1] = NaN;
    const glm::mat4 zero(0.0f);
    const glm::mat4 flat = glm::scale(glm::mat4(1.0f), glm::vec3(1, 0, 1));
    // The view and projection are pointers so that a case can pass null. The model is held by
    // value, because each run needs its own copy to write to, and null_model replaces its pointer
    // instead.
    const struct {
        const char* name;
        const glm::mat4* view;
        const glm::mat4* projection;
        glm::mat4 model;
        bool null_model;
    } CASES[] = {
        {"null view", nullptr, &projection, good, false},
        {"null projection", &view, nullptr, good, false},
        {"null model", &view, &projection, good, true},
        {"singular view", &zero, &projection, good, false},
        {"NaN view", &nan_matrix, &projection, good, false},
        {"NaN projection", &view, &nan_matrix, good, false},
        {"singular projection", &view, &zero, good, false},
        {"NaN model", &view, &projection, nan_matrix, false},
        {"flat model", &view, &projection, flat, false},
    };
    // The count for a frame without a gizmo is the baseline, so the comparison does not depend on
    // an empty frame having no vertices at all.
    const int empty = vertex_count(run_frame([] {}));
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        glm::mat4 model = c.model;
        bool result = true;
        const ImDrawData* data = run_frame([&] {
            imgui::gizmo_begin_frame();
            result = imgui::gizmo_manipulate(
                c.view != nullptr ? glm::value_ptr(*c.view) : nullptr,
                c.projection != nullptr ? glm::value_ptr(*c.projection) : nullptr, "translate", "world",
                c.null_model ? nullptr : glm::value_ptr(model), nullptr);
        });
        EXPECT_FALSE(result);
        EXPECT_EQ(vertex_count(data), empty);
        // A byte comparison also works for the NaN model, where comparing floats would report a
        // difference even in an untouched matrix.
        EXPECT_EQ(std::memcmp(&model, &c.model, sizeof model), 0);
    }
    // The same frame with good matrices does draw.
    glm::mat4 model(1.0f);
    EXPECT_GT(vertex_count(run_frame(manipulator(model, "scale", "local", nullptr))), empty);
}

TEST_F(GizmoTest, CallsOutsideTheirScopeDoNothingAndSayWhy) {
    LogCapture log;
    glm::mat4 model(1.0f);
    // Runs between frames, with the GUI set up but no frame open. The refusal is therefore about
    // the scope of the call, unlike the group after terminate.
    EXPECT_FALSE(imgui::gizmo_manipulate(glm::value_ptr(view), glm::value_ptr(projection), "translate",
                                         "world", glm::value_ptr(model), nullptr));
    EXPECT_TRUE(log.contains("gizmo_manipulate() - called outside a GUI frame"));
    imgui::gizmo_begin_frame();
    EXPECT_TRUE(log.contains("gizmo_begin_frame() - called outside a GUI frame"));
    run_frame([] { imgui::gizmo_set_draw_list(); });
    EXPECT_TRUE(log.contains("gizmo_set_draw_list() - called outside a window"));

    imgui::terminate(&renderer);
    // Dropping the earlier messages makes sure that those checked below come from calls made after
    // the GUI was shut down.
    log.clear();
    imgui::gizmo_set_rect(0, 0, 10, 10);
    imgui::gizmo_enable(true);
    EXPECT_FALSE(imgui::gizmo_is_over());
    EXPECT_FALSE(imgui::gizmo_is_using());
    const float identity[4] = {0, 0, 0, 1};
    float out[4] = {7, 7, 7, 7};
    EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("turn", identity, -1.0f, 1, out, nullptr));
    EXPECT_EQ(out[0], 7.0f);
    glm::mat4 v = view;
    EXPECT_FALSE(imgui::im0guizmo_draw(glm::value_ptr(v), glm::value_ptr(projection), 1.0f));
    EXPECT_FALSE(imgui::gizmo_manipulate(glm::value_ptr(view), glm::value_ptr(projection), "translate",
                                         "world", glm::value_ptr(model), nullptr));
    for (const char* op : {"gizmo_set_rect", "gizmo_enable", "gizmo_is_over", "gizmo_is_using",
                           "imguizmoquat_gizmo3d_v1", "im0guizmo_draw", "gizmo_manipulate"})
        EXPECT_TRUE(log.contains(std::string(op) + "() - the GUI is not initialised")) << op;
    // Covers both refused manipulate calls at once, the one outside a frame and the one after
    // terminate, as they were given the same model.
    EXPECT_EQ(std::memcmp(&model, glm::value_ptr(glm::mat4(1.0f)), sizeof model), 0);
}

// --- orientation gizmo ---------------------------------------------------------------------

TEST_F(GizmoTest, Gizmo3dMatrixIsGlmMat4CastOfItsQuaternion) {
    const glm::quat CASES[] = {
        glm::quat(1, 0, 0, 0), // identity (w first)
        glm::angleAxis(glm::radians(30.0f), glm::normalize(glm::vec3(1, 2, 3))),
        glm::angleAxis(glm::radians(-170.0f), glm::vec3(0, 1, 0)),
        glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)),
    };
    for (const glm::quat& g : CASES) {
        // The wrapper takes x, y, z, w, while glm's constructor takes w first. The same reordering
        // appears in reverse where out_q is turned back into a glm quaternion.
        const float in[4] = {g.x, g.y, g.z, g.w};
        float out_q[4] = {}, out_m[16] = {};
        run_frame([&] {
            window_begin();
            // Without mouse movement the call reports no change, but it still fills both outputs.
            // The quaternion must come back exactly, with no rounding from a normalisation.
            EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("turn", in, -1.0f, 1, out_q, out_m));
            ImGui::End();
        });
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out_q[i], in[i]);
        expect_matrix_near(out_m, glm::mat4_cast(glm::quat(out_q[3], out_q[0], out_q[1], out_q[2])), 1e-6f);
    }
    // The identity gives exactly the identity.
    const float identity[4] = {0, 0, 0, 1};
    float m[16];
    run_frame([&] {
        window_begin();
        imgui::imguizmoquat_gizmo3d_v1("turn", identity, 120.0f, 2, nullptr, m);
        ImGui::End();
    });
    // A bytewise match is stricter than ==, since a zero with a negative sign would also fail. The
    // call also shows that a null quaternion output is accepted.
    EXPECT_EQ(std::memcmp(m, glm::value_ptr(glm::mat4(1.0f)), sizeof m), 0);
}

TEST_F(GizmoTest, Gizmo3dDefaultSizeAndHorizontalDragTurnsAboutScreenUp) {
    const float identity[4] = {0, 0, 0, 1};
    float q[4] = {0, 0, 0, 1}, m[16];
    ImVec2 min, max;
    bool turned = false;
    const auto frame = [&] {
        window_begin();
        // The call stands to the left of || so that it runs in every frame. The other way round,
        // it would be skipped once `turned` was true and the gizmo would vanish from the frame.
        turned = imgui::imguizmoquat_gizmo3d_v1("turn", identity, -1.0f, 1, q, m) || turned;
        // The item rectangle refers to the item submitted last, so it has to be read directly
        // after the gizmo and before End.
        min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImGui::End();
    };
    run_frame(frame);
    // The height of four framed lines with their spacing, less two spacings. With a frame height
    // of 19 and a spacing of 4 that is 4 * 23 - 8 = 84 pixels.
    const float expected = 4.0f * ImGui::GetFrameHeightWithSpacing() - 2.0f * ImGui::GetStyle().ItemSpacing.y;
    EXPECT_FLOAT_EQ(max.x - min.x, expected);
    EXPECT_FLOAT_EQ(max.y - min.y, expected);

    // Every call starts from the host's quaternion, so only the last frame's
    // movement shows: one frame of movement.
    const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    GuiInput in;
    in.mouse_x = int(c.x), in.mouse_y = int(c.y);
    run_frame(frame, in);
    in.left = true;
    run_frame(frame, in);
    // The only frame that moves with the button down. A further frame without movement would start
    // from the identity again and overwrite q with no turn.
    in.mouse_x += 10;
    run_frame(frame, in);
    EXPECT_TRUE(turned);
    EXPECT_GT(q[1], 0.01f); // +x turns towards the viewer: a positive turn about +y
    EXPECT_NEAR(q[0], 0.0f, 1e-3f);
    EXPECT_NEAR(q[2], 0.0f, 1e-3f);
    expect_matrix_near(m, glm::mat4_cast(glm::quat(q[3], q[0], q[1], q[2])), 1e-6f);
}

TEST_F(GizmoTest, Gizmo3dRefusesWhatItCannotShow) {
    LogCapture log;
    const float nan_q[4] = {0, NaN, 0, 1}, zero_q[4] = {0, 0, 0, 0}, identity[4] = {0, 0, 0, 1};
    float out_q[4] = {7, 7, 7, 7}, out_m[16] = {};
    run_frame([&] {
        // Inside a frame but before any window is open, which is the one call here that leads to
        // the message checked at the end.
        EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("turn", identity, -1.0f, 1, out_q, out_m));
        window_begin();
        EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("turn", nan_q, -1.0f, 1, out_q, out_m));
        EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("turn", zero_q, -1.0f, 1, out_q, out_m));
        EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("turn", nullptr, -1.0f, 1, out_q, out_m));
        EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1(nullptr, identity, -1.0f, 1, out_q, out_m));
        EXPECT_FALSE(imgui::imguizmoquat_gizmo3d_v1("", identity, -1.0f, 1, out_q, out_m));
        ImGui::End();
    });
    // The quaternion is compared with 7 and the matrix with 0. A rotation matrix has no all-zero
    // column, so a write to either output would show.
    for (float v : out_q)
        EXPECT_EQ(v, 7.0f);
    for (float v : out_m)
        EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(log.contains("imguizmoquat_gizmo3d_v1() - called outside a window"));
}

// --- axis gizmo ----------------------------------------------------------------------------

TEST_F(GizmoTest, AxisGizmoClickLooksAlongTheAxisAtThePivot) {
    const glm::vec3 eye(3, 2, 5);
    // The distance from the eye to the origin, sqrt(9 + 4 + 25), about 6.16. A click keeps it, so
    // each expected eye lies that far out on its axis.
    const float pivot = glm::length(eye); // the pivot is the origin
    const struct {
        int axis;
        bool (*colour)(ImU32);
        // For the y axis, `up` cannot be +y, because it would be parallel to the viewing direction
        // and lookAt would have no defined sideways axis.
        glm::vec3 from, up;
    } CASES[] = {
        {0, red, {pivot, 0, 0}, {0, 1, 0}},
        {1, green, {0, pivot, 0}, {0, 0, -1}}, // from the top, -z is up on screen
        {2, blue, {0, 0, pivot}, {0, 1, 0}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.axis);
        glm::mat4 v = glm::lookAt(eye, glm::vec3(0), glm::vec3(0, 1, 0));
        bool turned = false;
        const auto frame = [&] {
            window_begin();
            turned = imgui::im0guizmo_draw(glm::value_ptr(v), glm::value_ptr(projection), pivot);
            ImGui::End();
        };
        // A square of 120 pixels with its corner at (40, 40), so its centre is at 40 + 60 = 100
        // both ways.
        imgui::im0guizmo_set_rect(40, 40, 120);
        const ImVec2 centre(100, 100);
        // Column `axis` of the view matrix is that world axis as the camera sees it, with y
        // flipped for the screen. From this eye, x gives about (0.86, 0.17), to the right and
        // slightly down. Dividing by the length gives reach_along the unit vector it needs.
        ImVec2 dir(v[c.axis][0], -v[c.axis][1]);
        const float len = std::hypot(dir.x, dir.y);
        dir = ImVec2(dir.x / len, dir.y / len);
        // The band is wider than for the arrows so that the marker at the end of the axis counts
        // too, and not just the thin line.
        const float reach = reach_along(run_frame(frame), c.colour, centre, dir, 12.0f);
        ASSERT_GT(reach, 20.0f);
        GuiInput in;
        // Four pixels back from the outermost vertex puts the pointer inside the end marker.
        in.mouse_x = int(std::lround(centre.x + dir.x * (reach - 4)));
        in.mouse_y = int(std::lround(centre.y + dir.y * (reach - 4)));
        run_frame(frame, in);
        EXPECT_FALSE(turned);
        in.left = true;
        run_frame(frame, in);
        EXPECT_TRUE(turned);
        // The view is rewritten in place by the frame with the press. The next frame passes the
        // new matrix in with the button still down, and this must not count as a second click.
        expect_matrix_near(glm::value_ptr(v), glm::lookAt(c.from, glm::vec3(0), c.up), 1e-4f);
        // Held on the same end: nothing more changes.
        run_frame(frame, in);
        EXPECT_FALSE(turned);
    }
}

TEST_F(GizmoTest, AxisGizmoPlacementOutlivesTerminate) {
    // Set before terminate and not repeated after init_v2, so the position found below can only
    // come from a placement that was kept.
    imgui::im0guizmo_set_rect(10, 150, 80);
    imgui::terminate(&renderer);
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
    glm::mat4 v = view;
    ImDrawData* data = run_frame([&] {
        window_begin();
        imgui::im0guizmo_draw(glm::value_ptr(v), glm::value_ptr(projection), 5.0f);
        ImGui::End();
    });
    // The +x end of the front view lies right of the square's centre (50, 190).
    const float reach = reach_along(data, red, ImVec2(50, 190), ImVec2(1, 0), 6.0f);
    EXPECT_GT(reach, 15.0f);
    // Half the side is 40 pixels, so the limit shows that the size was kept and not only the
    // corner.
    EXPECT_LT(reach, 40.0f);
}

TEST_F(GizmoTest, AxisGizmoBadInputChangesNothing) {
    LogCapture log;
    glm::mat4 nan_matrix(1.0f);
    nan_matrix[0][0] = NaN;
    const glm::mat4 zero(0.0f);
    imgui::im0guizmo_set_rect(0, 0, 100);
    const struct {
        const char* name;
        glm::mat4 view;
        const glm::mat4* projection;
    } CASES[] = {
        {"NaN view", nan_matrix, &projection}, {"singular view", zero, &projection},
        {"NaN projection", view, &nan_matrix}, {"singular projection", view, &zero},
        {"null projection", view, nullptr},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        glm::mat4 v = c.view;
        GuiInput click;
        // Presses 38 pixels right of the centre of the 100-pixel square, the side on which the +x
        // end lies in the front view. Bad input is thus met together with a click and not only
        // with an idle mouse.
        click.mouse_x = 50 + 38, click.mouse_y = 50, click.left = true;
        run_frame(
            [&] {
                window_begin();
                EXPECT_FALSE(imgui::im0guizmo_draw(
                    glm::value_ptr(v), c.projection != nullptr ? glm::value_ptr(*c.projection) : nullptr, 5));
                ImGui::End();
            },
            click);
        // Compares bytes, as the NaN view would never equal itself as floats.
        EXPECT_EQ(std::memcmp(&v, &c.view, sizeof v), 0);
    }
    glm::mat4 v = view;
    // A good view and projection inside a frame but with no window open, so the missing window
    // alone is the reason for the refusal.
    run_frame([&] { EXPECT_FALSE(imgui::im0guizmo_draw(glm::value_ptr(v), glm::value_ptr(projection), 5)); });
    EXPECT_TRUE(log.contains("im0guizmo_draw() - called outside a window"));
    run_frame([&] {
        window_begin();
        EXPECT_FALSE(imgui::im0guizmo_draw(nullptr, glm::value_ptr(projection), 5));
        ImGui::End();
    });
}

} // namespace
} // namespace qvk
