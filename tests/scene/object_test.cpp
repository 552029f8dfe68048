// Object: defaults, absolute transforms against glm, references held on
// materials and programs, forwarding, automatic uniforms, grid and tripod
// lines, and the fixed slot order of its virtual operations.
#include "common/log_capture.h"
#include "common/recording_renderer.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/gpu_program_uniform.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/object.h"
#include "qvk/scene/tripod.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qvk;

namespace {

// Both libraries keep the 16 floats in the same column-major order, translation in elements 12 to
// 14, so the copy needs no transpose.
glm::mat4 to_glm(const mat4& m) {
    return glm::make_mat4(m.m);
}

mat4 from_glm(const glm::mat4& m) {
    return mat4(glm::value_ptr(m));
}

// Compares all 16 elements with an absolute tolerance. The check is not fatal, so one run reports
// each element that differs, with its index.
void expect_near(const mat4& actual, const glm::mat4& expected, const char* what, float tolerance = 1e-4f) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], e[i], tolerance) << what << " element " << i;
}

// For matrices handed over as a bare pointer, which must point to 16 readable floats.
void expect_near(const float* actual, const glm::mat4& expected, const char* what) {
    expect_near(mat4(actual), expected, what);
}

// Each glm call multiplies on the right, so the result is T * R * S and a point is scaled first,
// then rotated, then moved. This is the reference that the object's own tripod is compared with.
glm::mat4 trs(glm::vec3 t, float degrees, glm::vec3 axis, glm::vec3 s) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), t);
    m = glm::rotate(m, glm::radians(degrees), axis);
    return glm::scale(m, s);
}

// Places an object's tripod from a glm transform made of T, R, S.
void place(Object& o, glm::vec3 t, float degrees, glm::vec3 axis, glm::vec3 s) {
    // angleAxis expects a unit axis, while glm::rotate in trs normalises its axis itself. Without
    // the normalize, the two helpers would disagree for an axis of another length.
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    o.set_position(t.x, t.y, t.z);
    // The components are passed by name, with w last, so the result does not depend on the order
    // in which glm stores or constructs its quaternions.
    o.set_orientation(quat(q.x, q.y, q.z, q.w));
    o.set_scale(s.x, s.y, s.z);
}

// R -> A -> B, each with its own placement; the nodes are released at the end.
struct Chain {
    // The expected matrices tr, ta and tb repeat the literals that the constructor gives to place,
    // so a change to one set needs the same change in the other. The scales differ from node to
    // node, and the one of a is not uniform, so a product taken in the wrong order shows up in the
    // results.
    Object* r = new Object();
    Object* a = new Object();
    Object* b = new Object();
    glm::mat4 tr = trs({1, 2, 3}, 30, {0, 1, 0}, {2, 2, 2});
    glm::mat4 ta = trs({-4, 0, 1}, 45, {1, 0, 0}, {1, 3, 1});
    glm::mat4 tb = trs({0, 5, -2}, 60, {0, 0, 1}, {0.5f, 0.5f, 0.5f});

    Chain() {
        place(*r, {1, 2, 3}, 30, {0, 1, 0}, {2, 2, 2});
        place(*a, {-4, 0, 1}, 45, {1, 0, 0}, {1, 3, 1});
        place(*b, {0, 5, -2}, 60, {0, 0, 1}, {0.5f, 0.5f, 0.5f});
        r->add_child(a);
        a->add_child(b);
    }
    // Releasing the root is enough: a and b were attached below it and go with it.
    ~Chain() { r->release(nullptr); }
};

} // namespace

// --- defaults and transforms --------------------------------------------------------------------------

TEST(Object, NewObjectHasItsDefaults) {
    Object* o = new Object();
    EXPECT_EQ(o->get_type(), NODE_TYPE_OBJECT);
    EXPECT_TRUE(o->is_type_of(NODE_TYPE_NODE));
    EXPECT_TRUE(o->get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(o->get_use_fixed_mvp_matrices_state());
    EXPECT_FALSE(o->get_display_grid_state());
    EXPECT_FALSE(o->get_display_tripod_state());
    const vec4 size = o->get_tripod_size();
    EXPECT_EQ(size.x, 2.0f);
    EXPECT_EQ(size.y, 2.0f);
    EXPECT_EQ(size.z, 2.0f);
    EXPECT_EQ(size.w, 1.0f);
    EXPECT_TRUE(o->get_automatic_uniform_send_camera_matrices());
    EXPECT_TRUE(o->get_build_state());
    EXPECT_EQ(o->absolute_transform_get_update_mode(), 0);
    EXPECT_EQ(o->get_gpu_program(), nullptr);
    EXPECT_EQ(o->get_num_materials(), 0u);
    EXPECT_EQ(o->get_num_instances(), 0u);
    EXPECT_TRUE(o->bounding_volume_is_dirty());
    // Walks the parameter record as an array, from its first matrix to its last inclusive. This
    // works because the record is six matrices with nothing between them, which the static_assert
    // in TheMatrixRecordFollowsItsUploadOrder checks by size.
    for (const mat4* m = &o->get_model_view_params().model_view_projection;
         m <= &o->get_model_view_params().view_projection; ++m)
        EXPECT_EQ(*m, mat4());
    o->release(nullptr);
}

TEST(Object, AbsoluteTransformModes0To2MatchTheProductsOfAThreeLevelChain) {
    Chain c;
    // Compared exactly, without a tolerance: with no parent there is no product to round.
    EXPECT_EQ(c.r->get_absolute_transform(), c.r->get_transform()) << "no parent: the local transform";
    // Mode 0 multiplies from the root down, the usual order for column vectors. Mode 1 takes the
    // same three factors in reverse. Mode 2 leaves out the node itself and its parent and gives
    // the topmost ancestor's transform alone.
    const struct {
        int mode;
        glm::mat4 expected;
    } cases[] = {
        {0, c.tr * c.ta * c.tb},
        {1, c.tb * c.ta * c.tr},
        {2, c.tr},
    };
    // One chain serves the three modes because reading in these modes leaves the tripods as they
    // were. Modes 3 and 4 change the tripod and need fresh nodes, as in the next test.
    for (const auto& k : cases) {
        c.b->absolute_transform_set_update_mode(k.mode);
        expect_near(c.b->get_absolute_transform(), k.expected, "mode");
        expect_near(*c.b->get_absolute_transform_mat4_ptr(), k.expected, "pointer form");
    }
    // The loop ended in mode 2, where the position would be that of the root, (1, 2, 3).
    c.b->absolute_transform_set_update_mode(0);
    const vec4 p = c.b->get_absolute_position();
    // The origin with w = 1 picks up the translations. By hand: b puts it at (0, 5, -2), a takes
    // that to about (-4, 12.02, 10.19), and r to about (4.26, 26.04, 24.65).
    const glm::vec4 e = c.tr * c.ta * c.tb * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(p.x, e.x, 1e-4f);
    EXPECT_NEAR(p.y, e.y, 1e-4f);
    EXPECT_NEAR(p.z, e.z, 1e-4f);
}

TEST(Object, Modes3And4BakeTheAncestorsIntoTheTripodOncePerModeChange) {
    // New nodes for each mode, since a bake overwrites the child's own placement.
    for (int mode : {3, 4}) {
        Object* parent = new Object();
        Object* child = new Object();
        place(*parent, {1, 2, 3}, 90, {0, 1, 0}, {1, 1, 1});
        child->set_position(5, 0, 0);
        parent->add_child(child);
        // Both matrices are copied before the first read, because afterwards the child's local
        // transform already contains the parent's.
        const glm::mat4 t = to_glm(parent->get_transform());
        const glm::mat4 old_local = to_glm(child->get_transform());
        // Mode 4 puts the parent's transform in front and mode 3 its inverse. The child at (5, 0,
        // 0) under a parent at (1, 2, 3) turned 90 degrees about y ends at (1, 2, -2) in mode 4
        // and at (3, -2, 4) in mode 3.
        const glm::mat4 baked = mode == 4 ? t * old_local : glm::inverse(t) * old_local;

        child->absolute_transform_set_update_mode(mode);
        expect_near(child->get_absolute_transform(), baked, "first read");
        // The local transform now equals the absolute one: the parent's part has moved into the
        // child's tripod instead of being multiplied in at each read.
        expect_near(child->get_transform(), baked, "tripod after the bake");
        // A second read must not apply the parent again.
        expect_near(child->get_absolute_transform(), baked, "second read");
        expect_near(child->get_transform(), baked, "tripod after the second read");

        // Setting the same mode again still counts as a change and allows one more bake, on top of
        // the first. In mode 4 the position goes from (1, 2, -2) to (-1, 4, 2).
        child->absolute_transform_set_update_mode(mode);
        const glm::mat4 twice = mode == 4 ? t * baked : glm::inverse(t) * baked;
        expect_near(child->get_absolute_transform(), twice, "after the mode is set again");
        parent->release(nullptr);
    }
}

TEST(Object, ANonObjectAncestorPlacesNothing) {
    // A plain Node has no transform, so it must act as the identity in the chain: the leaf's z is
    // 3 + 7 = 10, with nothing added by the root.
    Node* root = new Node();
    Object* middle = new Object();
    Object* leaf = new Object();
    middle->set_position(1, 2, 3);
    leaf->set_position(0, 0, 7);
    root->add_child(middle);
    middle->add_child(leaf);
    const mat4 a = leaf->get_absolute_transform();
    EXPECT_FLOAT_EQ(a.m[12], 1.0f);
    EXPECT_FLOAT_EQ(a.m[13], 2.0f);
    EXPECT_FLOAT_EQ(a.m[14], 10.0f);
    // Mode 2 asks for the topmost ancestor even when that is not an Object. It does not fall back
    // to middle, the highest node that has a placement.
    leaf->absolute_transform_set_update_mode(2);
    EXPECT_EQ(leaf->get_absolute_transform(), mat4()) << "the topmost ancestor is a plain node";
    root->release(nullptr);
}

TEST(Object, PlaneEquationIsTheRotatedUpAxisThroughTheAbsolutePosition) {
    Object* o = new Object();
    // Turning the up axis (0, 1, 0) by 90 degrees about x gives the normal (0, 0, 1). The plane
    // through (0, 3, 0) with that normal contains the origin, so the fourth term is 0; with the
    // unrotated axis it would have magnitude 3.
    place(*o, {0, 3, 0}, 90, {1, 0, 0}, {1, 1, 1});
    float abcd[4];
    o->get_plane_equation(abcd);
    EXPECT_NEAR(abcd[0], 0.0f, 1e-5f);
    EXPECT_NEAR(abcd[1], 0.0f, 1e-5f);
    EXPECT_NEAR(abcd[2], 1.0f, 1e-5f);
    EXPECT_NEAR(abcd[3], 0.0f, 1e-5f);
    // The overload with four separate outputs must accept null for each of them. There is nothing
    // to compare, so getting past the call is the check.
    o->get_plane_equation(nullptr, nullptr, nullptr, nullptr);
    o->release(nullptr);
}

// --- references -----------------------------------------------------------------------------------------

TEST(Object, AddMaterialTwiceKeepsOneEntryAndOneReference) {
    Object* o = new Object();
    Material* m = new Material();
    // This reference keeps the material alive after remove_material, so that its count can still
    // be read below.
    m->add_ref(); // the test's
    const int before = m->get_ref();
    EXPECT_TRUE(o->add_material(m));
    // A repeated add reports success, yet it must not take a second reference: a single
    // remove_material has to bring the count back to where it started.
    EXPECT_TRUE(o->add_material(m));
    EXPECT_EQ(o->get_num_materials(), 1u);
    EXPECT_EQ(m->get_ref(), before + 1);
    EXPECT_FALSE(o->add_material(nullptr));
    Material* other = new Material();
    EXPECT_FALSE(o->remove_material(other)) << "not listed";
    EXPECT_EQ(o->get_material(m->get_id()), m);
    // Index 1 is one past the single entry and gives null, as does a lookup with a null name.
    EXPECT_EQ(o->get_material_by_index(1), nullptr);
    m->set_name("brick");
    EXPECT_EQ(o->get_material_by_name("brick"), m);
    EXPECT_EQ(o->get_material_by_name(nullptr), nullptr);
    EXPECT_TRUE(o->remove_material(m));
    EXPECT_EQ(m->get_ref(), before);
    m->release(nullptr);
    // Refused by remove_material and listed nowhere, this material is still the test's to free.
    other->release(nullptr);
    o->release(nullptr);
}

TEST(Object, KillDropsOnlyItsOwnMaterialReferences) {
    Material* shared = new Material();
    shared->add_ref(); // the test's reference: another holder
    Object* a = new Object();
    Object* b = new Object();
    a->add_material(shared);
    b->add_material(shared);
    // Three references at this point: the test's and one for each of the two objects.
    const int held = shared->get_ref();
    a->kill(nullptr);
    // Freed here, the material would be read after free below (ASan).
    EXPECT_EQ(shared->get_ref(), held - 1) << "a shared material must survive one holder's kill";
    EXPECT_EQ(b->get_material_by_index(0), shared);
    b->release(nullptr);
    EXPECT_EQ(shared->get_ref(), held - 2);
    // A result of 0 shows that the test's reference was the last, so neither object kept one or
    // gave back too many.
    EXPECT_EQ(shared->release(nullptr), 0);
}

TEST(Object, TheSameProgramSetTwiceHoldsOneReferenceWhichCleanupGivesBack) {
    GpuProgram* program = new GpuProgram();
    program->add_ref(); // the test's
    const int before = program->get_ref();
    Object* o = new Object();
    o->set_gpu_program(program);
    // Setting the program it already holds must leave the count unchanged. A second reference
    // would outlive the object, because its cleanup gives back just one.
    o->set_gpu_program(program);
    EXPECT_EQ(program->get_ref(), before + 1);
    EXPECT_EQ(o->get_gpu_program(), program);
    o->release(nullptr);
    EXPECT_EQ(program->get_ref(), before);
    program->release(nullptr);
}

TEST(Object, ReplacingTheProgramReleasesTheOldOne) {
    GpuProgram* first = new GpuProgram();
    GpuProgram* second = new GpuProgram();
    // A new program starts with a count of 0, so these calls make it 1 and keep both programs
    // readable after the object has let them go.
    first->add_ref(), second->add_ref();
    Object* o = new Object();
    o->set_gpu_program(first);
    o->set_gpu_program(second);
    // The first program is back to the test's reference alone, while the second has the test's and
    // the object's.
    EXPECT_EQ(first->get_ref(), 1);
    EXPECT_EQ(second->get_ref(), 2);
    // Null is the way to clear the program: the old one is released and nothing takes its place.
    o->set_gpu_program(nullptr);
    EXPECT_EQ(second->get_ref(), 1);
    o->release(nullptr);
    first->release(nullptr);
    second->release(nullptr);
}

// --- forwarding -------------------------------------------------------------------------------------------

TEST(Object, ForwardingReachesEveryObjectOfTheWalkNodesSubtreeAndOnlyThen) {
    Chain c;
    // Placed beside b under a, so the walk meets a node without these settings in the middle of
    // the subtree it has to cover.
    Node* plain = new Node();
    c.a->add_child(plain); // not an Object: skipped, no crash
    // The second argument chooses where the walk starts. With null the call sets the receiver and
    // stops there.
    c.r->set_display_grid_state(true, nullptr);
    EXPECT_TRUE(c.r->get_display_grid_state());
    EXPECT_FALSE(c.a->get_display_grid_state()) << "a null walk node forwards to nobody";
    c.r->set_display_grid_state(true, c.r);
    EXPECT_TRUE(c.a->get_display_grid_state());
    EXPECT_TRUE(c.b->get_display_grid_state());
    // One call switches two flags in opposite directions: generic vertex attributes go off and the
    // fixed matrices go on. The checks look at b, two levels down, to show that the walk goes
    // beyond direct children.
    c.r->set_opengl_2_3_rendering_states(true, c.r);
    EXPECT_FALSE(c.b->get_use_generic_vertex_attribs_state());
    EXPECT_TRUE(c.b->get_use_fixed_mvp_matrices_state());
    // Passing false here undoes both flags set by the call above.
    c.r->set_use_gl2_vertex_array_state(false, c.r);
    EXPECT_TRUE(c.b->get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(c.b->get_use_fixed_mvp_matrices_state());
    c.r->set_tripod_size(1, 2, 3, c.r);
    EXPECT_EQ(c.b->get_tripod_size().y, 2.0f);
}

TEST(Object, VertexCountsOfAPlainObjectAreThoseOfItsMeshChildren) {
    Object* group = new Object();
    // The meshes have 3 and 5 vertices and one face apiece, which gives the totals 8 and 2 below.
    for (int n : {3, 5}) {
        Mesh* mesh = new Mesh();
        mesh->set_vertex_alloc_params_num_vertices(static_cast<std::uint64_t>(n));
        ASSERT_TRUE(mesh->alloc_vertex_data());
        ASSERT_TRUE(mesh->alloc_face_data(1, false));
        group->add_child(mesh);
    }
    EXPECT_EQ(group->get_num_vertices_v2(nullptr), 8u);
    EXPECT_EQ(group->get_num_faces_v2(nullptr), 2u);
    // The call without the v2 suffix does not add up the children: a plain object has no vertices
    // of its own and answers 0.
    EXPECT_EQ(group->get_num_vertices(nullptr), 0u);
    group->release(nullptr);
}

// --- deferred texture loading
// --------------------------------------------------------------------------------

TEST(Object, TexturesLeftCounterWalksTheMaterialsAndNeverWraps) {
    Object* o = new Object();
    Material* two = new Material();
    Material* one = new Material();
    ASSERT_TRUE(two->async_loading_add_texture_filename("missing_a.png"));
    ASSERT_TRUE(two->async_loading_add_texture_filename("missing_b.png"));
    ASSERT_TRUE(one->async_loading_add_texture_filename("missing_c.png"));
    o->add_material(two);
    o->add_material(one);
    qvk::test::LogCapture log; // the failing loads log
    // Two file names in the first material and one in the second make 3.
    EXPECT_EQ(o->async_texture_loading_reset_counters(), 3u);
    std::vector<std::uint64_t> left;
    // Five calls for three textures. The counter goes down although each load fails, so a missing
    // file cannot hold the loop up. The last two calls must stay at 0, since an unsigned counter
    // taken below zero would wrap to a huge number.
    for (int i = 0; i < 5; ++i)
        left.push_back(
            o->async_texture_loading_process_next_texture(nullptr, "/nonexistent/", PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(left, (std::vector<std::uint64_t>{2, 1, 0, 0, 0}));
    o->release(nullptr); // frees the materials: the object held their only references
}

// --- automatic uniforms -----------------------------------------------------------------------------------

namespace {

// Keeps the fixed-function matrices it is given (the caller's arrays are temporaries).
struct FixedMatricesRenderer : test::RecordingRenderer {
    mat4 projection, view;
    bool fixed_pipeline_set_matrices(const float* p, const float* v, const float* m,
                                     const float* t) override {
        // The base version is called by name so that the call is still recorded. Without it, the
        // count and last checks on this function would find nothing.
        RecordingRendererBase::fixed_pipeline_set_matrices(p, v, m, t);
        // A null argument means that the matrix is not being set, so the copy from an earlier call
        // is kept.
        if (p) projection = mat4(p);
        if (v) view = mat4(v);
        return true;
    }
};

// gtest builds a new fixture for each test, so the call counts start from nothing and the program
// holds no stored uniform until the code under test adds one.
struct UniformsFixture : ::testing::Test {
    FixedMatricesRenderer renderer;
    GpuProgramData program;
    Chain chain;
    glm::mat4 p = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.5f, 100.0f);
    glm::mat4 v = glm::lookAt(glm::vec3(3, 4, 10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));

    void SetUp() override {
        renderer.set_projection_matrix(from_glm(p), false);
        renderer.set_view_matrix(from_glm(v), false);
        // Four different numbers, so that swapped viewport components would be noticed.
        renderer.set_viewport(nullptr, 10, 20, 640, 480);
    }
    // The same product as absolute transform mode 0, the default mode, in which chain.b is left.
    glm::mat4 model() const { return chain.tr * chain.ta * chain.tb; }
    // Gives null both for a null name and for a uniform that was not stored, so a test can use it
    // to check absence. Otherwise the pointer leads into the uniform itself and shows its current
    // value.
    const float* stored(const char* name) {
        GpuProgramUniform* u = name ? program.find_uniform(name) : nullptr;
        return u ? u->m44f : nullptr;
    }
};

} // namespace

TEST_F(UniformsFixture, StoresTheMatricesOfAThreeLevelChainUnderTheBuiltInNames) {
    chain.b->_update_automatic_uniforms(&renderer, &program, false);
    // The declaration order matters: mv is computed from the m declared just before it.
    const glm::mat4 m = model(), mv = v * m;
    // The names are asked of the program, not written out, so the test follows whatever built-in
    // names it has.
    const struct {
        const char* name;
        glm::mat4 expected;
    } cases[] = {
        {program.get_model_view_projection_matrix_uniform_name(), p * mv},
        {program.get_model_matrix_uniform_name(), m},
        {program.get_model_view_matrix_uniform_name(), mv},
        {program.get_view_matrix_uniform_name(), v},
        {program.get_projection_matrix_uniform_name(), p},
        {program.get_view_projection_matrix_uniform_name(), p * v},
    };
    for (const auto& k : cases) {
        // Fatal on purpose: the next line reads 16 floats through this pointer.
        ASSERT_NE(stored(k.name), nullptr) << k.name;
        expect_near(stored(k.name), k.expected, k.name);
    }
    // The viewport is four floats, not a matrix, so it is looked up directly and read from f as x,
    // y, width and height.
    GpuProgramUniform* viewport = program.find_uniform(program.get_viewport_uniform_name());
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->f[0], 10.0f);
    EXPECT_EQ(viewport->f[1], 20.0f);
    EXPECT_EQ(viewport->f[2], 640.0f);
    EXPECT_EQ(viewport->f[3], 480.0f);
    EXPECT_EQ(renderer.count("fixed_pipeline_set_matrices"), 0u) << "a program without the fixed flag";
}

TEST_F(UniformsFixture, WithoutCameraMatricesOnlyTheObjectsOwnAreStored) {
    // This switch drops what is the same for each object in a view: view, projection, their
    // product and the viewport. The matrices that involve the model are still stored, though two
    // of them need the camera to be computed.
    chain.b->automatic_uniform_send_camera_matrices(false);
    chain.b->_update_automatic_uniforms(&renderer, &program, false);
    EXPECT_NE(stored(program.get_model_view_projection_matrix_uniform_name()), nullptr);
    EXPECT_NE(stored(program.get_model_matrix_uniform_name()), nullptr);
    EXPECT_NE(stored(program.get_model_view_matrix_uniform_name()), nullptr);
    EXPECT_EQ(stored(program.get_view_matrix_uniform_name()), nullptr);
    EXPECT_EQ(stored(program.get_projection_matrix_uniform_name()), nullptr);
    EXPECT_EQ(stored(program.get_view_projection_matrix_uniform_name()), nullptr);
    EXPECT_EQ(program.find_uniform(program.get_viewport_uniform_name()), nullptr);
}

TEST_F(UniformsFixture, AProgramWithoutAViewportNameGetsNoViewport) {
    // Copied into a string because the pointer returned may not stay valid once the name is
    // cleared on the next line.
    const std::string name = program.get_viewport_uniform_name();
    program.set_viewport_uniform_name(nullptr);
    chain.b->_update_automatic_uniforms(&renderer, &program, false);
    EXPECT_EQ(program.find_uniform(name.c_str()), nullptr);
    // The missing name affects the viewport alone; the other camera uniforms are still stored.
    EXPECT_NE(stored(program.get_view_matrix_uniform_name()), nullptr);
}

// The viewport is read back from GL: a program that cannot take it must not
// pay a query per drawn object.
TEST_F(UniformsFixture, TheViewportIsReadBackOnlyForAProgramThatTakesIt) {
    chain.b->_update_automatic_uniforms(&renderer, &program, false);
    EXPECT_EQ(renderer.count("get_viewport_ptr"), 1u);
    program.set_viewport_uniform_name(nullptr);
    chain.b->_update_automatic_uniforms(&renderer, &program, false);
    EXPECT_EQ(renderer.count("get_viewport_ptr"), 1u);
    // The name is given back below while the camera matrices are off, so this last update tests
    // the other condition by itself. The count stays at 1 through both: the read-back needs a
    // viewport name and the camera switch together.
    chain.b->automatic_uniform_send_camera_matrices(false);
    program.set_viewport_uniform_name("viewport");
    chain.b->_update_automatic_uniforms(&renderer, &program, false);
    EXPECT_EQ(renderer.count("get_viewport_ptr"), 1u);
}

TEST_F(UniformsFixture, WithoutProgramDataTheFixedMatricesAreLoadedAndNothingIsStored) {
    // The last argument is false, yet the fixed matrices are loaded: without program data there is
    // nowhere else to put them.
    chain.b->_update_automatic_uniforms(&renderer, nullptr, false);
    const test::RecordedCall* call = renderer.last("fixed_pipeline_set_matrices");
    ASSERT_NE(call, nullptr);
    expect_near(renderer.projection, p, "projection");
    // The fixed pipeline has one model-view matrix, so the object's transform is multiplied into
    // the view argument. The model and texture arguments stay null, as the next two checks show.
    expect_near(renderer.view, v * model(), "model-view");
    EXPECT_EQ(call->ptr(2), nullptr);
    EXPECT_EQ(call->ptr(3), nullptr);
    // With both program data and the flag, the two paths run together: the fixed load count rises
    // to 2 and the uniforms are stored as well.
    chain.b->_update_automatic_uniforms(&renderer, &program, true);
    EXPECT_EQ(renderer.count("fixed_pipeline_set_matrices"), 2u);
    EXPECT_NE(stored(program.get_model_matrix_uniform_name()), nullptr);
    chain.b->_update_automatic_uniforms(nullptr, &program, true); // no renderer: nothing, no crash
}

TEST_F(UniformsFixture, BindSendsTheUniformsOnlyOnOpenGL) {
    chain.b->bind_gpu_program_uniforms(&renderer, &program, false);
    ASSERT_EQ(renderer.count("gpu_program_bind_uniforms"), 1u);
    EXPECT_EQ(renderer.last("gpu_program_bind_uniforms")->ptr(0), &program);
    // After the switch of API the count has to stay at 1, so the second bind call sends nothing
    // through this function.
    renderer.set_api_type(QVK_API3D_VULKAN);
    chain.b->bind_gpu_program_uniforms(&renderer, &program, false);
    EXPECT_EQ(renderer.count("gpu_program_bind_uniforms"), 1u);
}

TEST_F(UniformsFixture, TheMatrixRecordFollowsItsUploadOrder) {
    Object& o = *chain.b;
    o._update_automatic_uniforms_gpu_buffer(&renderer, nullptr);
    const glm::mat4 mv = v * model();
    const GpuProgramModelViewParams& r = o.get_model_view_params();
    // Six matrices of 16 four-byte floats and no padding. The slot pointer below depends on it,
    // and so does anything that copies the record as one block.
    static_assert(sizeof(GpuProgramModelViewParams) == 6 * 64);
    const mat4* slots = &r.model_view_projection;
    // Slots 1 and 2 both hold the model-view product; view, projection and view-projection follow
    // in slots 3 to 5.
    const glm::mat4 expected[6] = {p * mv, mv, mv, v, p, p * v};
    for (int i = 0; i < 6; ++i)
        expect_near(slots[i], expected[i], "record slot");
    // Camera matrices off: 3 to 5 keep what they held.
    o.automatic_uniform_send_camera_matrices(false);
    // An identity view reduces the new MVP to projection times model, which tells it apart from
    // the earlier one. Slot 3 still shows the old view, so the camera slots were skipped, not
    // cleared.
    renderer.set_view_matrix(mat4(), false);
    o._update_automatic_uniforms_gpu_buffer(&renderer, nullptr);
    expect_near(slots[0], p * model(), "MVP with the new view");
    expect_near(slots[3], v, "view kept");
}

// --- grid and tripod --------------------------------------------------------------------------------------

namespace {

// Flattens each recorded line into 12 floats: 0 to 3 are the start, 4 to 7 the colour and 8 to 11
// the end. Other calls are skipped and the drawing order is kept, which the index checks in the
// tests below rely on.
std::vector<std::vector<float>> lines_of(const test::RecordingRenderer& r) {
    std::vector<std::vector<float>> lines;
    for (const test::RecordedCall& call : r.calls()) {
        if (call.name != "render_line_gl2") continue;
        std::vector<float> l = call.floats(0);
        l.insert(l.end(), call.floats(1).begin(), call.floats(1).end());
        l.insert(l.end(), call.floats(2).begin(), call.floats(2).end());
        lines.push_back(l); // start, colour, end
    }
    return lines;
}

} // namespace

TEST(ObjectGrid, LinesAndFrameAreDrawnAsTheirFlagsSay) {
    const struct {
        bool lines, frame;
        // Ten divisions need 11 lines, so two directions make 22. The frame is 6 lines, four edges
        // and two centre lines, and both together give 28.
        std::size_t count;
    } cases[] = {{true, false, 22}, {false, true, 6}, {true, true, 28}, {false, false, 0}};
    for (const auto& k : cases) {
        test::RecordingRenderer r;
        Object o;
        // Sizes of 10 and 20 centred on the origin: x runs from -5 to 5 and z from -10 to 10.
        o.render_grid(&r, 10, 20, 10, 10, k.lines, k.frame);
        const auto lines = lines_of(r);
        ASSERT_EQ(lines.size(), k.count) << k.lines << k.frame;
        for (const auto& l : lines) {
            EXPECT_EQ(l[1], 0.0f);
            EXPECT_EQ(l[9], 0.0f); // the plane y = 0
            for (float f : l)
                EXPECT_TRUE(std::isfinite(f));
        }
        if (k.lines) {
            EXPECT_EQ(lines[0][0], -5.0f);
            EXPECT_EQ(lines[0][2], -10.0f);
            EXPECT_EQ(lines[0][10], 10.0f);
            EXPECT_EQ(lines[10][0], 5.0f);
            EXPECT_EQ(lines[11][2], -10.0f);
            EXPECT_EQ(lines[21][2], 10.0f);
            EXPECT_FLOAT_EQ(lines[0][4], 0.7f);
        }
        if (k.frame) {
            // The centre lines come last, and the one along x is the last but one: index 26 of 28
            // with the grid lines, 4 of 6 without. It runs from -5 to 5 at z = 0 in yellow.
            const auto& centre_x = lines[lines.size() - 2];
            EXPECT_EQ(centre_x[0], -5.0f);
            EXPECT_EQ(centre_x[8], 5.0f);
            EXPECT_EQ(centre_x[2], 0.0f);
            EXPECT_EQ(centre_x[4], 1.0f);
            EXPECT_EQ(centre_x[5], 1.0f);
            EXPECT_EQ(centre_x[6], 0.0f);
            // The width must end at 1, or later lines would inherit the one used for the frame.
            EXPECT_EQ(r.last("set_line_width")->real(0), 1.0);
        }
    }
}

TEST(ObjectGrid, DivisionsBelowOneDrawNoGridLinesButTheFrame) {
    test::RecordingRenderer r;
    Object o;
    qvk::test::LogCapture log;
    // A spacing of 10 / 0 has no usable value. One bad count is enough to drop the grid lines of
    // both directions, although the other count is 10; the six lines left are the frame, and a
    // message is logged.
    o.render_grid(&r, 10, 10, 0, 10, true, true);
    EXPECT_EQ(lines_of(r).size(), 6u);
    EXPECT_FALSE(log.lines().empty());
}

TEST(ObjectGrid, TripodDrawsThreeColouredAxesOfTheGivenLengths) {
    test::RecordingRenderer r;
    Object o;
    // Three different lengths, so an axis drawn with another's length would fail.
    o.render_tripod(&r, vec4(2, 3, 4, 1));
    const auto lines = lines_of(r);
    ASSERT_EQ(lines.size(), 3u);
    for (int axis = 0; axis < 3; ++axis) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(lines[axis][k], 0.0f);
            // The end point has one component that is not zero: 2 for x, 3 for y, 4 for z. The
            // colour follows the same pattern, with red for x, green for y and blue for z.
            EXPECT_EQ(lines[axis][8 + k], k == axis ? 2.0f + static_cast<float>(axis) : 0.0f);
            EXPECT_EQ(lines[axis][4 + k], k == axis ? 1.0f : 0.0f);
        }
    }
    // The axes are drawn with width 2 and the width is then set back to 1.
    EXPECT_EQ(r.find("set_line_width", 0)->real(0), 2.0);
    EXPECT_EQ(r.last("set_line_width")->real(0), 1.0);
}

TEST(ObjectGrid, RenderStepsTheCurrentProgramAsideAndBringsItBack) {
    for (bool with_program : {true, false}) {
        test::RecordingRenderer r;
        GpuProgramData program;
        if (with_program) r.gpu_program_bind(&program);
        // Drops the set-up bind from the record, which would otherwise stand first in the list of
        // names. The program itself stays bound.
        r.clear_calls();
        Object* o = new Object();
        o->set_display_grid_state(true);
        o->set_display_tripod_state(true);
        o->_render(&r);
        const std::vector<std::string> names = r.names("gpu_program_");
        // Grid and tripod each go through the same steps: ask for the current program, unbind it,
        // send the uniforms for fixed drawing, then bind the old program again. With no program at
        // the start the final bind is missing, so four calls become three.
        const std::vector<std::string> expected =
            with_program ? std::vector<std::string>{"gpu_program_get_current",   "gpu_program_unbind",
                                                    "gpu_program_bind_uniforms", "gpu_program_bind",
                                                    "gpu_program_get_current",   "gpu_program_unbind",
                                                    "gpu_program_bind_uniforms", "gpu_program_bind"}
                         : std::vector<std::string>{"gpu_program_get_current",   "gpu_program_unbind",
                                                    "gpu_program_bind_uniforms", "gpu_program_get_current",
                                                    "gpu_program_unbind",        "gpu_program_bind_uniforms"};
        EXPECT_EQ(names, expected);
        EXPECT_EQ(r.gpu_program_get_current(), with_program ? &program : nullptr);
        // An unchanged object draws its grid with lines and frame, 28 in all, plus the three axes.
        EXPECT_EQ(lines_of(r).size(), 28u + 3u);
        EXPECT_EQ(r.count("fixed_pipeline_set_matrices"), 2u);
        // A null renderer must be accepted even with both displays switched on.
        o->_render(nullptr);
        o->release(nullptr);
    }
}

// --- slot order -------------------------------------------------------------------------------------------

namespace {

// Under the Itanium C++ ABI a pointer to a virtual member function holds
// 1 + the byte offset of its slot (the approach of the renderer's slot test).
template <typename F> std::ptrdiff_t virtual_slot_field(F member) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "not an Itanium member pointer");
    std::ptrdiff_t raw[2];
    // A member pointer cannot be cast to an integer, so its bytes are copied out. The first word
    // describes the slot; the second is an adjustment of the object pointer and is not needed
    // here.
    std::memcpy(raw, &member, sizeof(raw));
    return raw[0];
}

// Position 0 is the destructor, which takes two slots.
constexpr std::ptrdiff_t expected_slot_field(int position) {
    // With 8-byte pointers, position 1 gives 1 + 2 * 8 = 17 and position 58 gives 1 + 59 * 8 =
    // 473. The extra 1 in the bracket makes room for the destructor's second slot.
    return 1 + (position + 1) * static_cast<std::ptrdiff_t>(sizeof(void*));
}

// A virtual function declared first in a subclass goes directly behind the last slot of Object.
// Its position therefore reveals the length of the table, even if an operation was appended at the
// end without being added to the list below.
struct AfterLast : Object {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(ObjectSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    // Code compiled against the class calls by slot number, so inserting, removing or reordering a
    // virtual function shifts those after it. Positions missing from the list are still guarded in
    // part, since a shift among them moves the later ones. The casts choose one overload where a
    // name has several.
    const struct {
        int position;
        const char* name;
        std::ptrdiff_t field;
    } slots[] = {
        {1, "init", virtual_slot_field(&Object::init)},
        {10, "_render", virtual_slot_field(&Object::_render)},
        {17, "set_children_render_state", virtual_slot_field(&Object::set_children_render_state)},
        {18, "render_geometry", virtual_slot_field(&Object::render_geometry)},
        {19, "render_geometry_prepare", virtual_slot_field(&Object::render_geometry_prepare)},
        {20, "render_geometry_draw", virtual_slot_field(&Object::render_geometry_draw)},
        {21, "render_geometry_finish", virtual_slot_field(&Object::render_geometry_finish)},
        {22, "set_use_generic_vertex_attribs_state",
         virtual_slot_field(&Object::set_use_generic_vertex_attribs_state)},
        {23, "set_opengl_2_3_rendering_states", virtual_slot_field(&Object::set_opengl_2_3_rendering_states)},
        {24, "set_use_gl2_vertex_array_state", virtual_slot_field(&Object::set_use_gl2_vertex_array_state)},
        {25, "set_use_fixed_mvp_matrices_state",
         virtual_slot_field(&Object::set_use_fixed_mvp_matrices_state)},
        {26, "set_tessellation_state", virtual_slot_field(&Object::set_tessellation_state)},
        {27, "bind_gpu_program_uniforms", virtual_slot_field(&Object::bind_gpu_program_uniforms)},
        {28, "_update_automatic_uniforms", virtual_slot_field(&Object::_update_automatic_uniforms)},
        {29, "_update_automatic_uniforms_gpu_buffer",
         virtual_slot_field(&Object::_update_automatic_uniforms_gpu_buffer)},
        {30, "display_tripod", virtual_slot_field(&Object::display_tripod)},
        {31, "render_tripod", virtual_slot_field(&Object::render_tripod)},
        {32, "set_gpu_program", virtual_slot_field(&Object::set_gpu_program)},
        {33, "get_num_vertices", virtual_slot_field(&Object::get_num_vertices)},
        {34, "get_num_faces", virtual_slot_field(&Object::get_num_faces)},
        {35, "get_num_vertices_v2", virtual_slot_field(&Object::get_num_vertices_v2)},
        {36, "get_num_faces_v2", virtual_slot_field(&Object::get_num_faces_v2)},
        {37, "get_vertex", virtual_slot_field(&Object::get_vertex)},
        {38, "get_vertex_v2", virtual_slot_field(&Object::get_vertex_v2)},
        {39, "compute_faces_normal", virtual_slot_field(&Object::compute_faces_normal)},
        {40, "compute_vertices_normal", virtual_slot_field(&Object::compute_vertices_normal)},
        {41, "average_vertices_normal", virtual_slot_field(&Object::average_vertices_normal)},
        {42, "add_material", virtual_slot_field(&Object::add_material)},
        {43, "remove_material", virtual_slot_field(&Object::remove_material)},
        {44, "translate_vertices_position(vec3)",
         virtual_slot_field(
             static_cast<void (Object::*)(vec3, Node*)>(&Object::translate_vertices_position))},
        {45, "translate_vertices_position(vec4)",
         virtual_slot_field(
             static_cast<void (Object::*)(vec4, Node*)>(&Object::translate_vertices_position))},
        {46, "scale_vertices_position", virtual_slot_field(&Object::scale_vertices_position)},
        {47, "rotate_vertices_position(quat)",
         virtual_slot_field(static_cast<void (Object::*)(quat, Node*)>(&Object::rotate_vertices_position))},
        {48, "rotate_vertices_position(3 floats)",
         virtual_slot_field(
             static_cast<void (Object::*)(float, float, float, Node*)>(&Object::rotate_vertices_position))},
        {49, "set_vertices_color(4 floats)",
         virtual_slot_field(
             static_cast<void (Object::*)(float, float, float, float, Node*)>(&Object::set_vertices_color))},
        {50, "set_vertices_color(vec4)",
         virtual_slot_field(static_cast<void (Object::*)(vec4, Node*)>(&Object::set_vertices_color))},
        {51, "flip_faces", virtual_slot_field(&Object::flip_faces)},
        {52, "flip_vertex_normals", virtual_slot_field(&Object::flip_vertex_normals)},
        {53, "bounding_volume_compute", virtual_slot_field(&Object::bounding_volume_compute)},
        {54, "_update_bounding_sphere", virtual_slot_field(&Object::_update_bounding_sphere)},
        {55, "_bounding_volume_compute", virtual_slot_field(&Object::_bounding_volume_compute)},
        {56, "dump_all_vertices", virtual_slot_field(&Object::dump_all_vertices)},
        {57, "dump_all_faces", virtual_slot_field(&Object::dump_all_faces)},
        {58, "(a subclass's first own operation)", virtual_slot_field(&AfterLast::after_last)},
    };
    // Not fatal, so one run lists each operation that moved. The first name reported is the
    // closest to the change.
    for (const auto& s : slots)
        EXPECT_EQ(s.field, expected_slot_field(s.position)) << s.name << " (position " << s.position << ")";
}

TEST(ObjectSlots, MeshAddsNoOperationOfItsOwn) {
    struct AfterMesh : Mesh {
        virtual int after_last() { return 0; }
    };
    // 58 is also the first free position after Object. A new virtual function in Mesh would take
    // it and push after_last to 59.
    EXPECT_EQ(virtual_slot_field(&AfterMesh::after_last), expected_slot_field(58));
    // An override keeps the slot of the function it replaces, so a call through an Object pointer
    // reaches the mesh version at the same position 20.
    EXPECT_EQ(virtual_slot_field(&Mesh::render_geometry_draw), expected_slot_field(20));
}
