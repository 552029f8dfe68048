// Mesh instancing (streams, names, refusals, transforms against glm) and
// meshlets (limits, coverage, meshoptimizer's count).
#include "common/log_capture.h"
#include "qvk/scene/mesh.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

using namespace qvk;

namespace {

// A mesh whose store keeps the four standard attributes as separate arrays.
Mesh* separate_mesh(std::uint64_t vertices) {
    // The caller owns the mesh and ends it with release(nullptr). The four arrays checked here are
    // the base the instancing tests count from, so the first instance stream lands at array index
    // 4.
    Mesh* m = new Mesh();
    MeshDataVertexAttribsAllocParams p;
    p.separate_arrays = true;
    p.vertex_particles = false;
    p.num_vertices = vertices;
    m->set_vertex_alloc_params(p);
    EXPECT_TRUE(m->alloc_vertex_data());
    EXPECT_EQ(m->get_data()->get_num_vertex_attrib_arrays(), 4u);
    return m;
}

// Compares one component at a time, so a failure tells which one is off. EXPECT_FLOAT_EQ allows
// for a few units of rounding in the last place.
void expect_vec(const vec4& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

} // namespace

// Both naming schemes must give the same layout: 4 arrays of the store plus the 5 streams of the
// default params make 9. The mesh is built anew on each pass, because a second init on the same
// mesh reuses its streams.
TEST(MeshInstancing, InitMakesNamedPerInstanceStreamsAfterTheStoresArrays) {
    for (bool standard : {true, false}) {
        Mesh* m = separate_mesh(3);
        InstancingInitParams params;
        params.standard_names = standard;
        ASSERT_TRUE(m->instancing_init(100, params));
        MeshData* d = m->get_data();
        ASSERT_EQ(d->get_num_vertex_attrib_arrays(), 9u);
        const char* names[] = {"qvn3d_Instance_Position", "qvn3d_Instance_Rotation", "qvn3d_Instance_Scale",
                               "qvn3d_Instance_Color", "qvn3d_Instance_Misc"};
        // Stream k sits in array 4 + k, and its shader location equals that array index. For k = 3
        // this is array 7 at location 7, named qvn3d_Instance_Color or, without standard names,
        // qvn3d_Instance_Attrib7. A divisor of 1 moves the stream on by one element per instance.
        for (std::uint64_t k = 0; k < 5; ++k) {
            const VertexAttribArray* a = d->get_vertex_attrib_array(4 + k);
            const std::string expected =
                standard ? names[k] : "qvn3d_Instance_Attrib" + std::to_string(4 + k);
            EXPECT_EQ(a->get_name(), expected);
            EXPECT_EQ(a->get_location(), static_cast<int>(4 + k));
            EXPECT_EQ(a->get_num_elements(), 100u);
            EXPECT_EQ(a->get_instancing_divisor(), 1);
        }
        // Color is the fourth stream, so its array index is 4 + 3 = 7. The index counts from the
        // start of the store's arrays, not from the first stream.
        EXPECT_EQ(m->get_instance_color_va_index(), 7);
        EXPECT_EQ(m->get_num_instances(), 100u);
        EXPECT_EQ(d->get_instances_to_draw(), 100u);
        m->release(nullptr);
    }
}

// A second init has to resize the streams in place. Appending new ones would give 14 arrays
// instead of 9 and would move the position stream away from index 4.
TEST(MeshInstancing, ASecondInitReusesTheStreams) {
    Mesh* m = separate_mesh(3);
    InstancingInitParams params;
    ASSERT_TRUE(m->instancing_init(10, params));
    ASSERT_TRUE(m->instancing_init(20, params));
    EXPECT_EQ(m->get_data()->get_num_vertex_attrib_arrays(), 9u);
    EXPECT_EQ(m->get_instance_pos_va_index(), 4);
    EXPECT_EQ(m->get_data()->get_vertex_attrib_array(4)->get_num_elements(), 20u);
    // Index 19 is valid only under the second count of 20. With the first count of 10 the setter
    // would ignore it, so reading the value back shows that the arrays really grew.
    m->set_instance_position(19, vec4(1, 2, 3, 1));
    expect_vec(m->get_instance_position(19), 1, 2, 3, 1);
    m->release(nullptr);
}

// Covers three grounds for refusal: interleaved attributes, zero instances and too many streams.
// After each the instance count must still be 0, so that a failed init cannot leave the mesh
// drawing as instanced.
TEST(MeshInstancing, RefusalsLeaveTheStoreAsItWas) {
    qvk::test::LogCapture log;
    Mesh* interleaved = new Mesh();
    interleaved->set_name("solid");
    // Setting only the vertex count leaves the attributes interleaved in one array, which gives
    // the streams no separate arrays to be added beside.
    interleaved->set_vertex_alloc_params_num_vertices(3);
    ASSERT_TRUE(interleaved->alloc_vertex_data());
    InstancingInitParams params;
    EXPECT_FALSE(interleaved->instancing_init(10, params));
    // The message carries the id the mesh got at run time, so the expected text has to be put
    // together here.
    const std::string line = "Mesh solid(" + std::to_string(interleaved->get_id()) +
                             ") - instancing requires separate vertex arrays. Instancing init failed.";
    EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_EQ(interleaved->get_num_instances(), 0u);
    interleaved->release(nullptr);

    Mesh* m = separate_mesh(3);
    EXPECT_FALSE(m->instancing_init(0, params));
    params.num_streams = 13; // 4 + 13 > 16 arrays
    EXPECT_FALSE(m->instancing_init(10, params));
    // The limit must be checked before any stream is added. Otherwise some of the 13 would stay
    // behind and the count would be above 4. An index of -1 means the store has no instance array.
    EXPECT_EQ(m->get_data()->get_num_vertex_attrib_arrays(), 4u);
    EXPECT_EQ(m->get_data()->get_first_instance_array(), -1);
    EXPECT_EQ(m->get_num_instances(), 0u);
    m->release(nullptr);
}

// Before init the streams have no arrays. A setter that fell back to some valid index, such as
// array 0, would overwrite vertex positions, so known values are put there first and checked
// afterwards.
TEST(MeshInstancing, StreamsBeforeInitTouchNoOtherArray) {
    Mesh* m = separate_mesh(3);
    m->set_vertex_position(2, vec4(7, 8, 9, 1));
    m->set_instance_position(0, vec4(1, 1, 1, 1));
    m->set_instance_rotation(0, vec4(1, 1, 1, 1));
    std::vector<vec4> values(3, vec4(5, 5, 5, 5));
    EXPECT_FALSE(m->set_instance_positions(values.data()));
    EXPECT_FALSE(m->set_instance_rotations(values.data()));
    // Without a stream the getter answers (0, 0, 0, 1), the same value it gives for an index out
    // of range.
    expect_vec(m->get_instance_position(0), 0, 0, 0, 1);
    expect_vec(m->get_vertex_position(2), 7, 8, 9, 1);
    // Element 0 of the position array was never written by this test. A stray single write would
    // have left ones here, and a stray bulk copy fives.
    expect_vec(m->get_data()->get_vertex_attrib_element(0, 0), 0, 0, 0, 1);
    EXPECT_EQ(m->get_instance_positions_vec4_ptr(), nullptr);
    m->release(nullptr);
}

// The vertex count and the instance count are far apart on purpose, so a bound taken from the
// wrong one shows up at once.
TEST(MeshInstancing, StreamSettersTakeOneElementPerInstanceAndCheckIndices) {
    Mesh* m = separate_mesh(1000); // far more vertices than instances
    InstancingInitParams params;
    ASSERT_TRUE(m->instancing_init(3, params));
    // Exactly three elements: copying the vertex count would read past them.
    std::vector<vec4> positions = {vec4(1, 0, 0, 1), vec4(2, 0, 0, 1), vec4(3, 0, 0, 1)};
    EXPECT_TRUE(m->set_instance_positions(positions.data()));
    expect_vec(m->get_instance_position(2), 3, 0, 0, 1);
    std::vector<vec4> one = {vec4(9, 9, 9, 1)};
    // The arguments are source, first element and count. Elements 2 to 2 fit in three instances,
    // while starting at 3 would end at 4, one past the stream, and is refused as a whole.
    EXPECT_TRUE(m->set_instance_scales_sub(one.data(), 2, 1));
    EXPECT_FALSE(m->set_instance_scales_sub(one.data(), 3, 1));
    expect_vec(m->get_instance_scale(2), 9, 9, 9, 1);
    expect_vec(m->get_instance_position(3), 0, 0, 0, 1);                      // an index equal to the count
    m->set_instance_position_rotation(3, vec4(4, 4, 4, 1), vec4(0, 0, 0, 1)); // ignored
    m->set_instance_position_rotation(1, vec4(4, 4, 4, 1), vec4(0, 1, 0, 0));
    expect_vec(m->get_instance_position(1), 4, 4, 4, 1);
    expect_vec(m->get_instance_rotation(1), 0, 1, 0, 0);
    // The first argument counts streams from 0, not arrays of the store: stream 4 is the misc
    // stream, which lies in array 8. Stream 9 does not exist, so its pointer is null.
    m->set_instance_user_vertex_stream_value(4, 0, vec4(6, 6, 6, 6));
    expect_vec(m->get_instance_misc(0), 6, 6, 6, 6);
    EXPECT_EQ(m->get_instance_user_vertex_stream(9), nullptr);
    // The number to draw is held to the number of instances: 5 becomes 3, while 2 is taken as it
    // is. Drawing more would read past the per-instance arrays.
    m->instancing_set_num_instances_to_render(5);
    EXPECT_EQ(m->get_data()->get_instances_to_draw(), 3u);
    m->instancing_set_num_instances_to_render(2);
    EXPECT_EQ(m->get_data()->get_instances_to_draw(), 2u);
    m->release(nullptr);
}

// Checks the mesh's own matrix code against glm for the four orders. Rotation about a skewed axis
// and a different scale on each axis keep the four products apart, so mixing up two orders cannot
// pass.
TEST(MeshInstancing, InstanceTransformsAndNormalsMatchGlm) {
    Mesh* m = separate_mesh(3);
    InstancingInitParams params;
    ASSERT_TRUE(m->instancing_init(2, params));
    const glm::quat q = glm::angleAxis(glm::radians(40.0f), glm::normalize(glm::vec3(1, 2, 3)));
    m->set_instance_position(1, vec4(1, 2, 3, 1));
    // The rotation stream holds a quaternion as x, y, z, w. The scalar part goes last, unlike in
    // glm's constructor, which takes w first.
    m->set_instance_rotation(1, vec4(q.x, q.y, q.z, q.w));
    m->set_instance_scale(1, vec4(2, 3, 4, 1));
    const glm::mat4 t = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)), r = glm::mat4_cast(q),
                    s = glm::scale(glm::mat4(1), glm::vec3(2, 3, 4));
    // The position in this table is the numeric value of the TRANSFORM_ORDER passed below, so the
    // two must stay in step. With column vectors the rightmost factor acts first: t * r * s
    // scales, then turns, then moves.
    const glm::mat4 expected[4] = {t * r * s, r * t * s, t * s * r, r * s * t};
    for (int order = 0; order < 4; ++order) {
        // The 16 values are compared index by index with glm's column-major storage, so the
        // translation has to be in m[12] to m[14].
        const mat4 got = m->get_instance_transform(1, static_cast<TRANSFORM_ORDER>(order));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got.m[i], glm::value_ptr(expected[order])[i], 1e-5f) << "order " << order;
        // A normal (w = 0) is turned, not moved.
        const vec4 n = got * vec4(0, 1, 0, 0);
        const glm::vec4 e = expected[order] * glm::vec4(0, 1, 0, 0);
        EXPECT_NEAR(n.x, e.x, 1e-5f);
        EXPECT_NEAR(n.y, e.y, 1e-5f);
        EXPECT_NEAR(n.z, e.z, 1e-5f);
        // This can be compared exactly: the bottom row is 0, 0, 0, 1, so w = 0 comes out as 0 with
        // no rounding.
        EXPECT_EQ(n.w, 0.0f);
    }
    // Diagonal 2, 2, 2, 1 and translation (1, 2, 3) with no rotation.
    m->set_instance_rotation(0, vec4(0, 0, 0, 1));
    m->set_instance_scale(0, vec4(2, 2, 2, 1));
    m->set_instance_position(0, vec4(1, 2, 3, 1));
    const mat4 plain = m->get_instance_transform(0, TRANSFORM_ORDER_TRS);
    // Exact comparison is fine here, since an identity rotation and small whole numbers bring in
    // no rounding. Indices 0 and 10 are diagonal entries, and 14 is the z translation.
    EXPECT_EQ(plain.m[0], 2.0f);
    EXPECT_EQ(plain.m[10], 2.0f);
    EXPECT_EQ(plain.m[14], 3.0f);
    // With two instances, index 2 is the first one out of range. It yields a default mat4, as does
    // an order outside the four.
    EXPECT_EQ(m->get_instance_transform(2, TRANSFORM_ORDER_TRS), mat4()) << "out of range";
    EXPECT_EQ(m->get_instance_transform(0, static_cast<TRANSFORM_ORDER>(7)), mat4());
    m->release(nullptr);
}

// --- meshlets --------------------------------------------------------------------------------------------

namespace {

// Takes a flat list with three indices per face and asks for 32-bit indices. Positions are not
// filled in, since the expected meshlet counts follow from the indices alone. The caller releases
// the mesh.
Mesh* indexed_mesh(const std::vector<std::uint32_t>& idx, std::uint64_t vertices) {
    Mesh* m = new Mesh();
    m->set_vertex_alloc_params_num_vertices(vertices);
    EXPECT_TRUE(m->alloc_vertex_data());
    EXPECT_TRUE(m->alloc_face_data(idx.size() / 3, true));
    for (std::uint64_t f = 0; f < idx.size() / 3; ++f)
        m->set_face_indexes(f, idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
    return m;
}

// Gives the triangles of an n by n grid of cells with (n + 1) * (n + 1) shared vertices. For n = 5
// that is 36 vertices and 2 * 25 = 50 triangles.
std::vector<std::uint32_t> grid(std::uint32_t n) {
    std::vector<std::uint32_t> idx;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // The corners a and b lie on one row, c and d on the next, n + 1 vertices further on.
            // For n = 2 the first cell has corners 0, 1, 3, 4 and gives the triangles 0 1 3 and 1
            // 4 3.
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    return idx;
}

std::size_t reference_count(const std::vector<std::uint32_t>& idx, std::size_t vertices, std::size_t max_v,
                            std::size_t max_t) {
    // Every meshlet holds a triangle at least (meshoptimizer's own bound asks
    // for a triangle limit that is a multiple of 4).
    const std::size_t bound = idx.size() / 3 + 1;
    // The buffers are sized for the worst case, one triangle per meshlet, with room for max_v
    // vertices and max_t triangles in each. Only the returned count is used.
    std::vector<meshopt_Meshlet> meshlets(bound);
    std::vector<unsigned> mv(bound * max_v);
    std::vector<unsigned char> mt(bound * max_t * 3);
    return meshopt_buildMeshletsScan(meshlets.data(), mv.data(), mt.data(), idx.data(), idx.size(), vertices,
                                     max_v, max_t);
}

} // namespace

TEST(MeshMeshlets, EveryFaceIsInExactlyOneMeshletWithinTheLimits) {
    // No two triangles of the soup share a vertex, so the vertex limit fills up as fast as it can:
    // each triangle costs three vertices.
    std::vector<std::uint32_t> soup(300 * 3);
    for (std::uint32_t i = 0; i < soup.size(); ++i)
        soup[i] = i;
    // meshoptimizer takes triangle limits that are multiples of 4 only; at
    // (64, 126) the soup's count is worked out by hand: 21 triangles (63
    // vertices) per meshlet, 300 triangles, 15 meshlets.
    const struct {
        // The limit max_i counts indices, not triangles: 120 stands for 40 triangles. In the last
        // case 3 indices allow one triangle per meshlet, so the 50 triangles of grid(5) must give
        // 50 meshlets.
        std::vector<std::uint32_t> idx;
        std::uint64_t vertices;
        std::uint32_t max_v, max_i;
        std::size_t expected; // 0: meshoptimizer's count
    } cases[] = {{soup, soup.size(), 64, 126, 15}, {soup, soup.size(), 64, 120, 0},
                 {grid(20), 21 * 21, 64, 120, 0},  {grid(20), 21 * 21, 10, 36, 0},
                 {grid(5), 36, 255, 12, 0},        {grid(5), 36, 255, 3, 50}};
    for (const auto& k : cases) {
        Mesh* m = indexed_mesh(k.idx, k.vertices);
        ASSERT_TRUE(m->generate_meshlets(k.max_v, k.max_i));
        // A multiset catches a triangle that is stored twice as well as one that is lost. The
        // arrays keep the corner order, so a changed winding would fail too.
        std::multiset<std::array<std::uint32_t, 3>> seen;
        for (std::uint64_t i = 0; i < m->meshlet_get_count(); ++i) {
            const std::uint64_t nv = m->meshlet_get_vertex_count(i), ni = m->meshlet_get_index_count(i);
            EXPECT_LE(nv, k.max_v);
            EXPECT_LE(ni, k.max_i);
            EXPECT_EQ(ni % 3, 0u);
            for (std::uint64_t t = 0; t < ni; t += 3) {
                std::array<std::uint32_t, 3> tri;
                for (int c = 0; c < 3; ++c) {
                    // Meshlet indices point into the meshlet's own vertex list, and that list
                    // holds the mesh's vertex numbers. The local index must be checked against nv
                    // before it is used for the second lookup.
                    const std::uint32_t local = m->meshlet_get_index(i, t + static_cast<std::uint64_t>(c));
                    ASSERT_LT(local, nv);
                    tri[static_cast<std::size_t>(c)] = m->meshlet_get_vertex(i, local);
                }
                seen.insert(tri);
            }
        }
        std::multiset<std::array<std::uint32_t, 3>> all;
        for (std::size_t f = 0; f < k.idx.size(); f += 3)
            all.insert({k.idx[f], k.idx[f + 1], k.idx[f + 2]});
        EXPECT_EQ(seen, all) << k.max_v << " / " << k.max_i;
        // The reference takes a limit in triangles, hence the division by 3.
        const std::size_t expected =
            k.expected ? k.expected : reference_count(k.idx, k.vertices, k.max_v, k.max_i / 3);
        EXPECT_EQ(m->meshlet_get_count(), expected) << k.max_v << " / " << k.max_i;
        m->release(nullptr);
    }
}

TEST(MeshMeshlets, ASecondCallKeepsTheMeshletsAndBadLimitsAreRefused) {
    Mesh* m = indexed_mesh(grid(10), 121);
    qvk::test::LogCapture log;
    // A vertex limit of 256 is refused, though 255 is accepted in the test above. An index limit
    // of 2 cannot hold even one triangle.
    EXPECT_FALSE(m->generate_meshlets(256, 126));
    EXPECT_FALSE(m->generate_meshlets(64, 2));
    EXPECT_EQ(m->meshlet_get_count(), 0u);
    ASSERT_TRUE(m->generate_meshlets(64, 126));
    const std::uint64_t count = m->meshlet_get_count();
    // While meshlets are held, a further call succeeds without building, even with other limits.
    // To get new limits, call free_meshlets first.
    EXPECT_TRUE(m->generate_meshlets(10, 30));
    EXPECT_EQ(m->meshlet_get_count(), count);
    EXPECT_EQ(m->meshlet_get_vertex_count(count), 0u) << "an index beyond the meshlets";
    EXPECT_EQ(m->meshlet_get_vertex(0, 1000), 0u);
    m->free_meshlets();
    EXPECT_EQ(m->meshlet_get_count(), 0u);
    // The old meshlets were freed above, so this call has to build and meets the bad index. Face 0
    // now names vertex 500 of a mesh with 121.
    m->set_face_indexes(0, 0, 1, 500); // a vertex beyond the 121
    EXPECT_FALSE(m->generate_meshlets(64, 126));
    m->release(nullptr);
    Mesh* empty = new Mesh();
    EXPECT_FALSE(empty->generate_meshlets(64, 126));
    empty->release(nullptr);
}

// The target takes over the pointers and the source is left with null ones, so that each array has
// one owner and is not deleted twice.
TEST(MeshMeshlets, MovingAMeshletHandsItsArraysOver) {
    Meshlet a;
    a.vertices = new std::uint32_t[4]{1, 2, 3, 4};
    a.indices = new std::uint32_t[3]{0, 1, 2};
    a.vertex_count = 4;
    a.index_count = 3;
    Meshlet b;
    b = std::move(a);
    EXPECT_EQ(a.vertices, nullptr);
    EXPECT_EQ(a.indices, nullptr);
    EXPECT_EQ(b.vertices[3], 4u);
    EXPECT_EQ(b.index_count, 3u);
    // Pins the layout at 48 bytes while compiling, so a new field or changed padding cannot slip
    // in unnoticed.
    static_assert(sizeof(Meshlet) == 6 * 8);
}
