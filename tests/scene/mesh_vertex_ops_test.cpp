// Mesh vertex operations: moves, flips, normals, smoothing, bounds,
// blending and host-built geometry.
#include "common/log_capture.h"
#include "qvk/scene/mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace qvk;

namespace {

// The caller owns the mesh and ends it with release(nullptr). With an empty face list no face data
// is allocated at all, which the tests on soups, raw indices and bare meshes depend on.
Mesh* make_mesh(const std::vector<vec4>& positions, const std::vector<std::array<std::uint32_t, 3>>& faces) {
    Mesh* m = new Mesh();
    m->set_vertex_alloc_params_num_vertices(positions.size());
    EXPECT_TRUE(m->alloc_vertex_data());
    for (std::size_t i = 0; i < positions.size(); ++i)
        m->set_vertex_position(i, positions[i]);
    if (!faces.empty()) {
        EXPECT_TRUE(m->alloc_face_data(faces.size(), false));
        for (std::size_t f = 0; f < faces.size(); ++f)
            m->set_face_indexes(f, faces[f][0], faces[f][1], faces[f][2]);
    }
    return m;
}

// Leaves w out, so tests that care about it check it separately.
void expect_xyz(const vec4& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

} // namespace

TEST(MeshVertexOps, MovesChangeXyzOnlyAndReachTheChildren) {
    Mesh* m = make_mesh({vec4(1, 2, 3, 5), vec4(-1, 0, 0, 7)}, {{0, 1, 1}});
    Mesh* child = make_mesh({vec4(0, 0, 0, 1)}, {});
    m->add_child(child);
    // The vectors passed here carry a w of 5 and 9 that must have no effect: the vertices keep
    // their own 5 and 7.
    m->translate_vertices_position(vec4(1, 0, 0, 5));
    expect_xyz(m->get_vertex_position(0), 2, 2, 3);
    EXPECT_EQ(m->get_data()->get_position_4f(0).w, 5.0f);
    EXPECT_EQ(m->get_data()->get_position_4f(1).w, 7.0f);
    expect_xyz(child->get_vertex_position(0), 1, 0, 0);
    m->scale_vertices_position(vec4(2, 3, 4, 9));
    expect_xyz(m->get_vertex_position(0), 4, 6, 12);
    // The angle is in degrees about z and takes (x, y) to (-y, x), so (4, 6, 12) becomes (-6, 4,
    // 12). The wider tolerance allows for the rounding of sine and cosine.
    m->rotate_vertices_position(0.0f, 0.0f, 90.0f);
    expect_xyz(m->get_vertex_position(0), -6, 4, 12, 1e-4f);
    m->set_vertices_color(0.5f, 0.25f, 1.0f, 1.0f);
    EXPECT_EQ(m->get_vertex_color(1).y, 0.25f);
    EXPECT_NE(child->get_vertex_color(0).y, 0.25f) << "colours do not visit the children";
    m->release(nullptr);
}

TEST(MeshVertexOps, FlipFacesTwiceRestoresTheOrderAndMarksTheIndexData) {
    Mesh* m = make_mesh({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(0, 1, 0, 1)}, {{0, 1, 2}});
    // Lowered first, so that finding it raised below proves that flip_faces() did it.
    m->get_data()->ib_update_faces_list_set_state(false);
    m->flip_faces();
    std::uint32_t a, b, c;
    m->get_face_indexes(0, &a, &b, &c);
    // The flip swaps the first and third index and leaves the middle one, which is why a second
    // flip restores the face.
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(c, 0u);
    EXPECT_TRUE(m->get_data()->is_ib_update_faces_list_needed());
    m->flip_faces();
    m->get_face_indexes(0, &a, &b, &c);
    EXPECT_EQ(a, 0u);
    m->set_vertex_normal(1, vec4(0, 0, 1, 0));
    m->flip_vertex_normals();
    expect_xyz(m->get_vertex_normal(1), 0, 0, -1);
    m->release(nullptr);
}

TEST(MeshVertexOps, RawIndexStoresAreRefusedByFaceOperations) {
    Mesh* m = make_mesh({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(0, 1, 0, 1)}, {});
    ASSERT_TRUE(m->alloc_face_data_v2(3, MESH_FACE_TRIANGLE_TYPE_STRIP));
    qvk::test::LogCapture log;
    m->flip_faces();
    m->optimize_faces(16);
    EXPECT_FALSE(m->generate_meshlets(64, 126));
    EXPECT_FALSE(m->compute_faces_normal());
    // 9 is no index of this mesh, so it shows whether the refused call wrote to its output. The
    // other two outputs are null.
    std::uint32_t a = 9;
    m->face_get_vertex_indices(0, &a, nullptr, nullptr);
    EXPECT_EQ(a, 9u);
    EXPECT_GE(log.lines().size(), 4u);
    m->release(nullptr);
}

TEST(MeshVertexOps, FaceNormalsOfASoupAreMadeFromTheVertices) {
    std::vector<vec4> p;
    for (int t = 0; t < 3; ++t) {
        // Each triangle lies at its own z. All three run counter-clockwise seen from +z, hence the
        // common normal (0, 0, 1).
        const float z = static_cast<float>(t);
        p.insert(p.end(), {vec4(0, 0, z, 1), vec4(1, 0, z, 1), vec4(0, 1, z, 1)});
    }
    Mesh* m = make_mesh(p, {});
    // There are no faces yet, so the call first makes them from consecutive vertices: face f takes
    // 3f, 3f + 1 and 3f + 2.
    ASSERT_TRUE(m->compute_faces_normal());
    ASSERT_EQ(m->get_num_faces(), 3u);
    for (std::uint64_t f = 0; f < 3; ++f) {
        std::uint32_t a, b, c;
        m->get_face_indexes(f, &a, &b, &c);
        EXPECT_EQ(a, 3 * f);
        EXPECT_EQ(c, 3 * f + 2);
        expect_xyz(m->get_face_normal(f), 0, 0, 1);
        EXPECT_EQ(m->get_face_normal(f).w, 0.0f);
    }
    for (std::uint64_t i = 0; i < 9; ++i)
        expect_xyz(m->get_vertex_normal(i), 0, 0, 1);
    m->release(nullptr);
    // Ten vertices do not divide into triangles, so the call has to fail without leaving the three
    // faces it could have made.
    Mesh* ten = make_mesh(std::vector<vec4>(10, vec4(0, 0, 0, 1)), {});
    EXPECT_FALSE(ten->compute_faces_normal());
    EXPECT_EQ(ten->get_num_faces(), 0u);
    ten->release(nullptr);
}

TEST(MeshVertexOps, VertexNormalsAverageTheFacesAroundThem) {
    // Two triangles at right angles sharing the edge 0-1.
    Mesh* m =
        make_mesh({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, -1, 1), vec4(5, 5, 5, 1)},
                  {{0, 1, 2}, {0, 1, 3}});
    m->set_vertex_normal(4, vec4(1, 0, 0, 0));
    ASSERT_TRUE(m->compute_vertices_normal());
    // Vertices 0 and 1 belong to both faces: (0, 0, 1) + (0, 1, 0) scaled to length 1 is (0,
    // 0.707, 0.707). Vertex 2 lies on the first face only and takes its normal.
    const float h = std::sqrt(0.5f);
    expect_xyz(m->get_face_normal(0), 0, 0, 1);
    expect_xyz(m->get_face_normal(1), 0, 1, 0);
    expect_xyz(m->get_vertex_normal(0), 0, h, h);
    expect_xyz(m->get_vertex_normal(1), 0, h, h);
    expect_xyz(m->get_vertex_normal(2), 0, 0, 1);
    expect_xyz(m->get_vertex_normal(4), 1, 0, 0); // used by no face: kept
    m->release(nullptr);
}

namespace {

// The plain quadratic smoothing, as a reference for the grouping.
std::vector<vec4> average_reference(const std::vector<vec4>& p, std::vector<vec4> n, float tol) {
    std::vector<bool> done(p.size(), false);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (done[i]) continue;
        std::vector<std::size_t> group;
        for (std::size_t j = i + 1; j < p.size(); ++j)
            if (!done[j] && std::fabs(p[j].x - p[i].x) <= tol && std::fabs(p[j].y - p[i].y) <= tol &&
                std::fabs(p[j].z - p[i].z) <= tol)
                group.push_back(j);
        // A vertex with no partner keeps its normal as given, without even scaling it to length 1.
        if (group.empty()) continue;
        vec3 s(n[i].x, n[i].y, n[i].z);
        for (std::size_t j : group)
            s += vec3(n[j].x, n[j].y, n[j].z);
        const float c = static_cast<float>(group.size() + 1);
        vec3 avg(s.x / c, s.y / c, s.z / c);
        const float l = avg.length();
        // Normals that cancel out give a zero vector and not a division by zero.
        avg = l > 0 ? vec3(avg.x / l, avg.y / l, avg.z / l) : vec3(0, 0, 0);
        n[i] = vec4(avg.x, avg.y, avg.z, 0);
        done[i] = true;
        for (std::size_t j : group)
            n[j] = n[i], done[j] = true;
    }
    return n;
}

} // namespace

TEST(MeshVertexOps, AverageNormalsGroupsAsThePlainScanDoes) {
    // The fixed seed repeats the same points on each run with a given standard library.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> cell(0, 6);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f), unit(-1, 1);
    std::vector<vec4> p, n;
    for (int i = 0; i < 600; ++i) {
        p.emplace_back(cell(rng) * 0.1f + jitter(rng), cell(rng) * 0.1f, cell(rng) * 0.1f + jitter(rng),
                       1.0f);
        n.emplace_back(unit(rng), unit(rng), unit(rng), 0.0f);
    }
    // Points sit 0.1 apart with up to 0.02 of jitter on x and z. So 0.03 joins only some points of
    // the same cell, which can differ by 0.04, while 0.15 also reaches neighbouring cells, at most
    // 0.14 away, but not the next ones.
    for (float tolerance : {0.0f, 0.03f, 0.15f}) {
        Mesh* m = make_mesh(p, {{0, 1, 2}});
        // Smoothing overwrites the normals, so every tolerance gets a new mesh with the same
        // random input.
        for (std::size_t i = 0; i < n.size(); ++i)
            m->set_vertex_normal(i, n[i]);
        ASSERT_TRUE(m->average_vertices_normal(tolerance));
        const std::vector<vec4> expected = average_reference(p, n, tolerance);
        for (std::size_t i = 0; i < n.size(); ++i)
            expect_xyz(m->get_vertex_normal(i), expected[i].x, expected[i].y, expected[i].z, 1e-5f);
        m->release(nullptr);
    }
}

TEST(MeshVertexOps, BoundingVolumeFitsThePositions) {
    Mesh* m = make_mesh({vec4(-1, 0, 2, 1), vec4(3, 4, 2, 1), vec4(1, 2, -2, 1)}, {{0, 1, 2}});
    ASSERT_TRUE(m->_bounding_volume_compute());
    expect_xyz(m->get_bounding_box_min(), -1, 0, -2);
    expect_xyz(m->get_bounding_box_max(), 3, 4, 2);
    // Centre (1, 2, 0): the farthest position is (-1, 0, 2), sqrt(12) away.
    EXPECT_NEAR(m->get_bounding_sphere_radius(), std::sqrt(12.0f), 1e-5f);
    Mesh* empty = new Mesh();
    // Without vertices there is nothing to bound, and the call reports failure.
    EXPECT_FALSE(empty->_bounding_volume_compute());
    empty->release(nullptr);
    m->release(nullptr);
}

TEST(MeshVertexOps, TweeningBlendsPositionsAndRefusesMismatchedMeshes) {
    Mesh* a = make_mesh({vec4(0, 0, 0, 1), vec4(2, 0, 0, 1)}, {{0, 1, 1}});
    Mesh* b = make_mesh({vec4(4, 2, 0, 1), vec4(2, 8, 0, 1)}, {{0, 1, 1}});
    Mesh* target = new Mesh();
    ASSERT_TRUE(target->do_linear_tweening(a, b, 0.5f));
    expect_xyz(target->get_vertex_position(0), 2, 1, 0);
    // The factor is held at 1, so the result is b's vertex. Carried on to 1.5 it would be (2, 12,
    // 0).
    ASSERT_TRUE(target->do_linear_tweening(a, b, 1.5f));
    expect_xyz(target->get_vertex_position(1), 2, 8, 0);
    Mesh* three = make_mesh({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(2, 0, 0, 1)}, {{0, 1, 2}});
    EXPECT_FALSE(target->do_linear_tweening(a, three, 0.5f));
    // a without faces cannot be copied: the blend must not read past a and b.
    Mesh* bare_a = make_mesh({vec4(0, 0, 0, 1)}, {});
    Mesh* bare_b = make_mesh({vec4(1, 0, 0, 1)}, {});
    qvk::test::LogCapture log;
    EXPECT_FALSE(three->do_linear_tweening(bare_a, bare_b, 0.5f));
    expect_xyz(three->get_vertex_position(2), 2, 0, 0);
    for (Mesh* m : {a, b, target, three, bare_a, bare_b})
        m->release(nullptr);
}

TEST(MeshVertexOps, UserGeometryBuildsOnceItHasAFace) {
    Mesh* m = new Mesh();
    // Adding returns the index of the new vertex, which the colour and face calls below refer to.
    EXPECT_EQ(m->user_geometry_add_vertex(vec4(0, 0, 0, 1)), 0u);
    EXPECT_EQ(m->user_geometry_add_vertex(vec4(1, 0, 0, 1)), 1u);
    EXPECT_EQ(m->user_geometry_add_vertex(vec4(0, 1, 0, 1)), 2u);
    EXPECT_TRUE(m->user_geometry_set_vertex_color(2, vec4(1, 0, 0, 1)));
    // Index 3 is one past the last vertex added.
    EXPECT_FALSE(m->user_geometry_set_vertex_color(3, vec4(1, 0, 0, 1)));
    EXPECT_FALSE(m->_build()) << "no face yet";
    EXPECT_TRUE(m->get_build_state()) << "kept for the next attempt";
    EXPECT_TRUE(m->user_geometry_add_face32(0, 1, 2));
    EXPECT_TRUE(m->_build());
    EXPECT_FALSE(m->get_build_state());
    EXPECT_EQ(m->get_num_vertices(), 3u);
    EXPECT_EQ(m->get_num_faces(), 1u);
    EXPECT_EQ(m->get_vertex_color(2).y, 0.0f);
    EXPECT_FALSE(m->user_geometry_cleanup()) << "freed by the build";
    // The build frees the added geometry, so a second one has nothing to use. It has to succeed
    // and keep the store, not replace it with an empty one.
    EXPECT_TRUE(m->_build()) << "nothing added since: the store stays";
    m->release(nullptr);
}

TEST(MeshVertexOps, UserGeometryWithAFaceBeyondItsVerticesKeepsTheMesh) {
    Mesh* m = make_mesh({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(0, 1, 0, 1)}, {{0, 1, 2}});
    m->user_geometry_add_vertex(vec4(5, 5, 5, 1));
    // Index 7 is checked against the one vertex added here, not against the mesh's three. The
    // check has to come before the old store is given up, since the mesh must still have its 3
    // vertices and 1 face after the failed build.
    m->user_geometry_add_face32(0, 0, 7);
    qvk::test::LogCapture log;
    EXPECT_FALSE(m->_build());
    EXPECT_EQ(m->get_num_vertices(), 3u);
    EXPECT_EQ(m->get_num_faces(), 1u);
    EXPECT_FALSE(log.lines().empty());
    m->release(nullptr);
}
