// Mesh vertex particles, attribute transfers and voxelising. Transfers run on
// a renderer that keeps buffers in host memory, so every byte of the source,
// the store and the mesh's own vertex buffer can be checked.
#include "qvk/scene/mesh.h"

#include "qvk/gpu/gpu_buffer.h"

#include "common/host_buffer_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace qvk;
using qvk::test::HostBufferRenderer;

namespace {

// Meshes are given up through release(), not delete, so unique_ptr needs this deleter. It also
// runs when a failed ASSERT leaves a test early. The null argument means that no renderer takes
// part in the release.
struct MeshDeleter {
    void operator()(Mesh* m) const { m->release(nullptr); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

// untouched_except() compares bytes with this value, so a stray write shows up only where the
// written byte differs from 0xAB.
constexpr std::uint8_t kFill = 0xAB;

// Gives each vertex a value that names it: vertex 2 is (2, 2.5, -2, 1). A copy that lands on the
// wrong vertex or swaps components therefore fails the comparison, and the small values are exact
// in float.
vec4 position_of(std::uint64_t i) {
    return vec4(float(i), float(i) + 0.5f, -float(i), 1.0f);
}

// n vertices with positions, interleaved or in separate arrays, and its own
// vertex buffer on the renderer, filled with a marker byte.
MeshPtr make_mesh(HostBufferRenderer& r, std::uint64_t n, bool separate) {
    // The checks in this helper are EXPECTs because gtest's ASSERT macros need a function that
    // returns void.
    MeshPtr m(new Mesh());
    // Starting from the mesh's current parameters changes only the count and the layout. They have
    // to be set before alloc_vertex_data(), which lays out the store from them.
    MeshDataVertexAttribsAllocParams params = m->get_vertex_alloc_params();
    params.num_vertices = n;
    params.separate_arrays = separate;
    EXPECT_TRUE(m->set_vertex_alloc_params(params));
    EXPECT_TRUE(m->alloc_vertex_data());
    for (std::uint64_t i = 0; i < n; ++i)
        m->set_vertex_position(i, position_of(i));
    EXPECT_TRUE(r.geometry_alloc_buffers(nullptr, m->get_mesh_data()));
    // The fill comes after the buffer is created, so whatever creation put there is gone. From
    // here the store holds real positions while the buffer holds only markers, and any other byte
    // found later was written by the transfer under test.
    std::vector<std::uint8_t>& vb = r.bytes(m->get_mesh_data()->vb());
    EXPECT_EQ(vb.size(), m->get_mesh_data()->get_total_vertex_buffer_size());
    std::memset(vb.data(), kFill, vb.size());
    return m;
}

// A host GPU buffer holding the values.
std::unique_ptr<GpuBuffer> source_buffer(HostBufferRenderer& r, const std::vector<float>& values) {
    // The size is in bytes, four per float, so ramp(8, 1.0f) makes a 32-byte buffer. Callers also
    // pass temporaries such as ramp(64, 0.0f), so the buffer has to hold its own copy of the
    // values when this returns.
    auto b = std::make_unique<GpuBuffer>();
    EXPECT_EQ(b->alloc(&r, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_STATIC_DRAW,
                       static_cast<std::uint32_t>(values.size() * 4), const_cast<float*>(values.data())),
              1);
    return b;
}

// Copies 16 bytes over x, y, z and w, which relies on the four lying next to each other. memcpy
// allows offsets that are not aligned for a vec4, such as 8. There is no range check: offset + 16
// has to stay within bytes.
vec4 vec4_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    vec4 v;
    std::memcpy(&v.x, bytes.data() + offset, 16);
    return v;
}

// Every byte outside [offset + i * stride, + 16) for i < n still holds the marker.
::testing::AssertionResult untouched_except(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                            std::size_t stride, std::size_t n) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // With offset 48, stride 64 and n 3, byte 112 is 64 past the offset: remainder 0, record
        // 1, so it is inside. Byte 240 gives record 3 and is outside. The k >= offset test comes
        // first because the unsigned subtraction would wrap for smaller k.
        const bool inside = k >= offset && (k - offset) % stride < 16 && (k - offset) / stride < n;
        if (!inside && bytes[k] != kFill) return ::testing::AssertionFailure() << "byte " << k << " changed";
    }
    return ::testing::AssertionSuccess();
}

// Float k holds base + k, so a value read back tells which source float it came from: 105 from
// base 100 is float 5. Whole numbers of this size are exact, which allows comparisons without a
// tolerance.
std::vector<float> ramp(std::size_t floats, float base) {
    std::vector<float> v(floats);
    for (std::size_t k = 0; k < floats; ++k)
        v[k] = base + float(k);
    return v;
}

} // namespace

// --- transfers --------------------------------------------------------------------------------------

TEST(MeshTransfers, AttributeWritesLandInTheirOwnPlacesAndLeavePositionsAlone) {
    constexpr std::uint64_t n = 4;
    struct Case {
        bool separate;
        VERTEX_ATTRIB_TYPE type;
        int stride;
    };
    // Stride 0 stands for tightly packed vec4s and 32 leaves a 16-byte gap after each one. Both
    // layouts get a packed and a strided source.
    const Case cases[] = {{false, VERTEX_ATTRIB_TYPE_NORMAL, 0}, {false, VERTEX_ATTRIB_TYPE_COLOR, 32},
                          {true, VERTEX_ATTRIB_TYPE_NORMAL, 0},  {true, VERTEX_ATTRIB_TYPE_COLOR, 32},
                          {true, VERTEX_ATTRIB_TYPE_UV0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.separate ? "separate" : "interleaved") + " type " + std::to_string(c.type) +
                     " stride " + std::to_string(c.stride));
        HostBufferRenderer r;
        MeshPtr m = make_mesh(r, n, c.separate);
        // The source has to span the gaps as well: four vertices at stride 32 need 4 * 32 / 4 = 32
        // floats, at stride 0 only 16.
        const std::size_t step = c.stride ? c.stride : 16;
        const std::vector<float> values = ramp(n * step / 4, 100.0f);
        auto src = source_buffer(r, values);
        // The size argument counts the attribute bytes, 4 * 16 = 64, and not the strided span of
        // the source. Of the two flags at the end, the first asks for the copy into the store and
        // the second for the copy into the mesh's own vertex buffer.
        ASSERT_TRUE(m->vertices_attrib_from_gpu_buffer(&r, src.get(), 0, c.stride, n * 16, c.type, true, true));
        for (std::uint64_t i = 0; i < n; ++i) {
            // At stride 32 vertex 1 starts at float 1 * 32 / 4 = 8, so 108 to 111 is expected.
            // Finding 104 would mean that the stride was ignored.
            const float* e = &values[i * step / 4];
            MeshData* d = m->get_mesh_data();
            const vec4 got = c.type == VERTEX_ATTRIB_TYPE_NORMAL ? d->get_normal(i)
                             : c.type == VERTEX_ATTRIB_TYPE_COLOR ? d->get_color(i)
                                                                  : d->get_uv0(i);
            EXPECT_TRUE(got.is_equal(e[0], e[1], e[2], e[3])) << "store, vertex " << i;
            EXPECT_TRUE(m->get_vertex_position(i).is_equal(position_of(i).x, position_of(i).y, position_of(i).z, 1.0f));
        }
        // In the vertex buffer: a field of each 64-byte record, or the array's
        // block after arrays 0 .. type - 1 of n vec4s each.
        const std::vector<std::uint8_t>& vb = r.bytes(m->get_mesh_data()->vb());
        // For the normals in separate arrays this is 2 * 4 * 16 = 128; for the colours in
        // interleaved records it is 3 * 16 = 48. The enum value doubles as the position of the
        // attribute, so reordering the enum moves these offsets.
        const std::size_t offset = c.separate ? c.type * n * 16 : c.type * 16;
        const std::size_t stride = c.separate ? 16 : 64;
        // The positions' part of the buffer has to keep its markers too, although the store has
        // real positions: an attribute transfer writes its own field and does not upload the rest
        // of the store.
        EXPECT_TRUE(untouched_except(vb, offset, stride, n));
        for (std::uint64_t i = 0; i < n; ++i) {
            const float* e = &values[i * step / 4];
            EXPECT_TRUE(vec4_at(vb, offset + i * stride).is_equal(e[0], e[1], e[2], e[3])) << "buffer, vertex " << i;
        }
        // The flag has to survive a write of one attribute, because the store's positions still
        // differ from the marker bytes in the buffer.
        EXPECT_TRUE(m->get_mesh_data()->is_update_vertex_buffer_needed());
    }
}

TEST(MeshTransfers, HostArraysAreClampedToTheVerticesAndPlacedByAttribute) {
    HostBufferRenderer r;
    MeshPtr m = make_mesh(r, 3, false);
    std::vector<float> colours = ramp(10 * 4, 1.0f); // ten vec4 for three vertices
    // The count of 10 is cut to the mesh's 3 vertices and the call still succeeds, unlike the byte
    // sizes given for GPU buffers, which are refused when they do not fit.
    ASSERT_TRUE(m->vertices_color_from_vec4_buffer(&r, colours.data(), 10, true, true));
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_TRUE(m->get_vertex_color(i).is_equal(colours[i * 4], colours[i * 4 + 1], colours[i * 4 + 2],
                                                    colours[i * 4 + 3]));
    const std::vector<std::uint8_t>& vb = r.bytes(m->get_mesh_data()->vb());
    // Colours sit 48 bytes into each 64-byte record. A fourth one would start at 48 + 3 * 64 =
    // 240, past the 192 bytes of the buffer.
    EXPECT_TRUE(untouched_except(vb, 48, 64, 3));

    // Two positions for three vertices: the doubles are narrowed to the store's floats, exactly
    // for these values, and vertex 2 has to keep the position it had. The flags limit this
    // transfer to the store.
    std::vector<double> positions{9, 8, 7, 1, 6, 5, 4, 1};
    ASSERT_TRUE(m->vertices_position_from_vec4d_buffer(&r, positions.data(), 2, true, false));
    EXPECT_TRUE(m->get_vertex_position(1).is_equal(6, 5, 4, 1));
    EXPECT_TRUE(m->get_vertex_position(2).is_equal(position_of(2).x, position_of(2).y, position_of(2).z, 1.0f));
    EXPECT_FALSE(m->vertices_position_from_vec4_buffer(&r, nullptr, 2, true, true));
}

TEST(MeshTransfers, SizesThatDoNotFitWriteNothing) {
    HostBufferRenderer r;
    MeshPtr m = make_mesh(r, 4, true);
    const std::vector<float> values = ramp(4 * 4, 1.0f);
    auto src = source_buffer(r, values);
    // A copy, not a reference, since it is compared with the same buffer after the refused calls.
    const std::vector<std::uint8_t> before = r.bytes(m->get_mesh_data()->vb());
    // 4 vertices x 16 bytes of normals start at byte 128; a size of 80 would run into the colours.
    EXPECT_FALSE(m->vertices_normal_from_gpu_buffer(&r, src.get(), 0, 0, 80, false, true));
    // A source offset that leaves fewer bytes than the vertices need.
    EXPECT_FALSE(m->vertices_normal_from_gpu_buffer(&r, src.get(), 16, 0, 64, true, true));
    // A negative offset has to be turned down as it is, before it can become a huge unsigned
    // number or point ahead of the mapped bytes.
    EXPECT_FALSE(m->vertices_normal_from_gpu_buffer(&r, src.get(), -4, 0, 64, true, true));
    EXPECT_EQ(r.bytes(m->get_mesh_data()->vb()), before);
    // values[0] is 1, so this holds as long as the x of a normal that nobody has set is something
    // else.
    EXPECT_NE(m->get_mesh_data()->get_normal(0).x, values[0]) << "the store is unchanged";
    EXPECT_FALSE(src->get_data()->mapped_ptr) << "the source is unmapped after a refusal too";

    // Whole records: larger than the mesh's buffer or than the source.
    HostBufferRenderer r2;
    // Two interleaved vertices take 2 * 64 = 128 bytes, half of the source. That lets the two
    // refusals below fail for different reasons: the first on the destination's size, the second
    // on what the source has left after its offset.
    MeshPtr im = make_mesh(r2, 2, false);
    auto big = source_buffer(r2, ramp(64, 0.0f)); // 256 bytes
    const std::vector<std::uint8_t> vb_before = r2.bytes(im->get_mesh_data()->vb());
    EXPECT_FALSE(im->vertices_from_gpu_buffer(&r2, big.get(), 0, 256, false, true)) << "buffer holds 128";
    EXPECT_FALSE(im->vertices_from_gpu_buffer(&r2, big.get(), 200, 128, true, false)) << "source holds 56 there";
    EXPECT_EQ(r2.bytes(im->get_mesh_data()->vb()), vb_before);
    ASSERT_TRUE(im->vertices_from_gpu_buffer(&r2, big.get(), 0, 128, true, true));
    // Record 1 starts at byte 64, which is float 16 of the ramp, and its position is the first
    // field.
    EXPECT_TRUE(im->get_mesh_data()->get_position_4f(1).is_equal(16, 17, 18, 19));
    EXPECT_EQ(std::memcmp(r2.bytes(im->get_mesh_data()->vb()).data(), r2.bytes(big->get_data()).data(), 128), 0);
}

TEST(MeshTransfers, ToGpuBufferWithAStrideAndWholeData) {
    HostBufferRenderer r;
    MeshPtr m = make_mesh(r, 3, false);
    // Red differs from vertex to vertex, so colours written in the wrong order are noticed.
    for (std::uint64_t i = 0; i < 3; ++i)
        m->set_vertex_color(i, vec4(0.1f * i, 0.2f, 0.3f, 1.0f));
    GpuBuffer dst;
    ASSERT_EQ(dst.alloc(&r, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 256, nullptr), 1);
    // The reference is used until the end of the test, so dst must not be allocated again in
    // between. The buffer was created without data, hence the explicit fill.
    std::vector<std::uint8_t>& bytes = r.bytes(dst.get_data());
    std::memset(bytes.data(), kFill, bytes.size());
    // The colours go to bytes 8, 40 and 72, each 16 long. The offset of 8 is not a multiple of 16,
    // so the transfer cannot count on vec4 alignment in the destination.
    ASSERT_TRUE(m->vertices_color_to_gpu_buffer(&r, &dst, 8, 32));
    EXPECT_TRUE(untouched_except(bytes, 8, 32, 3));
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_TRUE(vec4_at(bytes, 8 + 32 * i).is_equal(0.1f * i, 0.2f, 0.3f, 1.0f));
    EXPECT_FALSE(m->vertices_color_to_gpu_buffer(&r, &dst, 200, 32)) << "the last colour would end at 280";
    // Checked after a refusal: the early return has to leave the destination unmapped as well.
    EXPECT_FALSE(dst.get_data()->mapped_ptr);

    // Stride 0 packs whole 64-byte records. From byte 16 they end at 16 + 3 * 64 = 208, within
    // 256, and the colour of vertex 1 is found at 16 + 64 + 48 = 128.
    ASSERT_TRUE(m->vertices_to_gpu_buffer(&r, &dst, 16, 0));
    EXPECT_TRUE(vec4_at(bytes, 16 + 64 + 48).is_equal(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_FALSE(m->vertices_to_gpu_buffer(&r, &dst, 96, 0)) << "192 bytes of records from 96 pass 256";
    EXPECT_TRUE(dst.free(&r));
}

TEST(MeshTransfers, MappingRulesAndBindPathsByVersion) {
    // Both flags false: the source is still mapped and unmapped, nothing changes.
    HostBufferRenderer r;
    MeshPtr m = make_mesh(r, 2, false);
    auto src = source_buffer(r, ramp(8, 1.0f));
    // Creating the mesh and the source may map buffers too, so the counts are compared with these
    // starting values and not with zero.
    const int maps = r.maps(), unmaps = r.unmaps();
    ASSERT_TRUE(m->vertices_position_from_gpu_buffer(&r, src.get(), 0, 0, 32, false, false));
    EXPECT_EQ(r.maps(), maps + 1);
    EXPECT_EQ(r.unmaps(), unmaps + 1);
    EXPECT_TRUE(m->get_vertex_position(1).is_equal(position_of(1).x, position_of(1).y, position_of(1).z, 1.0f));
    // A source mapped by the host is read where it is and stays mapped.
    ASSERT_NE(src->map(&r, "GL_READ_ONLY"), nullptr);
    ASSERT_TRUE(m->vertices_position_from_gpu_buffer(&r, src.get(), 0, 0, 32, true, false));
    EXPECT_NE(src->get_data()->mapped_ptr, nullptr);
    EXPECT_TRUE(m->get_mesh_data()->get_position_4f(1).is_equal(5, 6, 7, 8));
    // Ends the test's own mapping, so the transfers in the loop below have to map and unmap the
    // source themselves.
    src->unmap(&r);
    EXPECT_FALSE(m->vertices_position_from_gpu_buffer(&r, nullptr, 0, 0, 32, true, true));

    // The own vertex buffer is bound to be mapped before 4.5 only.
    const std::vector<std::tuple<int, int, bool>> versions{{3, 3, true}, {4, 4, true}, {4, 5, false}, {5, 0, false}};
    for (auto [major, minor, binds] : versions) {
        r.set_version(major, minor);
        // Cleared just before the transfer, so the calls counted below belong to this version
        // alone.
        r.clear_calls();
        ASSERT_TRUE(m->vertices_position_from_gpu_buffer(&r, src.get(), 0, 0, 32, false, true));
        // The source may be bound during the transfer as well, so calls are counted only when
        // their first argument is the mesh's own buffer.
        const GpuBufferData* own = m->get_mesh_data()->vb();
        std::size_t own_binds = 0, own_unbinds = 0;
        for (const auto& call : r.calls()) {
            if (call.name == "gpu_buffer_bind" && call.ptr(0) == own) ++own_binds;
            if (call.name == "gpu_buffer_unbind" && call.ptr(0) == own) ++own_unbinds;
        }
        EXPECT_EQ(own_binds, binds ? 1u : 0u) << major << "." << minor;
        // Each bind needs its unbind, otherwise the vertex buffer would stay bound for whatever
        // the renderer does next.
        EXPECT_EQ(own_unbinds, own_binds) << major << "." << minor;
        EXPECT_FALSE(own->mapped_ptr);
    }
}

TEST(MeshTransfers, AttributesWithoutAnArrayAreRefused) {
    HostBufferRenderer r;
    MeshPtr m = make_mesh(r, 2, true);
    auto src = source_buffer(r, ramp(8, 1.0f));
    std::vector<float> values = ramp(8, 1.0f);
    std::vector<vec4> v4(2);
    // The sizes fit two vertices, so the missing array is the only reason to refuse. All three
    // routes are tried: from a GPU buffer, from host memory and to a GPU buffer.
    for (VERTEX_ATTRIB_TYPE t : {VERTEX_ATTRIB_TYPE_UV1, VERTEX_ATTRIB_TYPE_TANGENT}) {
        EXPECT_FALSE(m->vertices_attrib_from_gpu_buffer(&r, src.get(), 0, 0, 32, t, true, true)) << t;
        EXPECT_FALSE(m->vertices_attrib_from_vec4_buffer(&r, values.data(), 2, t, true, true)) << t;
        EXPECT_FALSE(m->vertices_attrib_to_gpu_buffer(&r, src.get(), 0, 0, t)) << t;
    }
    EXPECT_FALSE(m->update_vertex_attrib_buffer(static_cast<VERTEX_ATTRIB_TYPE>(6), v4.data()));
    EXPECT_FALSE(m->update_vertex_attrib_sub_buffer(VERTEX_ATTRIB_TYPE_TANGENT, v4.data(), 0, 1));
    v4[1] = vec4(1, 2, 3, 4);
    // The data pointer refers to the first vertex written, not to the start of a full array:
    // vertex 1 is updated from v4[1] by passing v4.data() + 1 together with offset 1.
    ASSERT_TRUE(m->update_vertex_attrib_sub_buffer(VERTEX_ATTRIB_TYPE_COLOR, v4.data() + 1, 1, 1));
    EXPECT_TRUE(m->get_vertex_color(1).is_equal(1, 2, 3, 4));
}

// --- particles --------------------------------------------------------------------------------------

TEST(MeshParticles, BorderPinningOnAPlaneInXZ) {
    // Builds a flat 10 x 10 grid with x and z from 0 to 9, where vertex j * 10 + i lies at (i, 0,
    // j). Every particle's w is set to 1 last, so a zero found later comes from the attach call.
    auto plane = [] {
        MeshPtr m(new Mesh());
        m->set_vertex_alloc_params_num_vertices(100);
        EXPECT_TRUE(m->alloc_vertex_data());
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i)
                m->set_vertex_position(j * 10 + i, vec4(float(i), 0.0f, float(j), 1.0f));
        EXPECT_TRUE(m->update_vertex_particle_from_position());
        m->set_vertices_particle_w(1.0f);
        return m;
    };
    // Collects the (x, z) of each particle whose w is 0. No two vertices share these coordinates,
    // so the size of the set is the number of pinned particles.
    auto pinned = [](Mesh& m) {
        std::set<std::pair<int, int>> out;
        for (int k = 0; k < 100; ++k)
            if (m.get_vertex_particles()[k].w == 0.0f)
                out.insert({int(m.get_vertex_particles()[k].x), int(m.get_vertex_particles()[k].z)});
        return out;
    };
    struct Case {
        int bits;
        bool two_points;
        std::size_t count;
    };
    // Bits 1 and 2 pin opposite edges without a common corner, 10 + 10 = 20. Bit 16 pins the whole
    // plane. With two points each edge gives its end corners; edges 1 and 8 meet in one corner, so
    // 2 + 2 - 1 = 3 remain.
    for (const Case& c : {Case{1, false, 10}, Case{1 | 2, false, 20}, Case{16, false, 100}, Case{4, true, 2},
                          Case{1 | 8, true, 3}}) {
        MeshPtr m = plane();
        ASSERT_TRUE(c.two_points ? m->vertex_particle_attach_border_two_points(c.bits)
                                 : m->vertex_particle_attach_border(c.bits));
        const auto p = pinned(*m);
        EXPECT_EQ(p.size(), c.count) << c.bits << (c.two_points ? " two points" : "");
        if (c.bits == 1 && !c.two_points) {
            for (auto [x, z] : p)
                EXPECT_EQ(x, 0);
        }
        // The two points have to be the ends of the edge z = 0, not just any two of its vertices.
        if (c.bits == 4 && c.two_points) {
            EXPECT_EQ(p, (std::set<std::pair<int, int>>{{0, 0}, {9, 0}}));
        }
    }
    MeshPtr m = plane();
    m->set_vertex_particle(99, vec4(1, 2, 3, 4));
    m->set_vertex_particle(100, vec4(1, 2, 3, 4)); // out of range: ignored
    m->set_vertex_particle_w(98, 0.5f);
    EXPECT_TRUE(m->get_vertex_particles()[99].is_equal(1, 2, 3, 4));
    EXPECT_EQ(m->get_vertex_particles()[98].w, 0.5f);

    // A mesh allocated without the particle array: the getter gives null, the operations with a
    // result report failure, and the setter has to return without touching memory.
    MeshPtr none(new Mesh());
    MeshDataVertexAttribsAllocParams params = none->get_vertex_alloc_params();
    params.num_vertices = 3;
    params.vertex_particles = false;
    none->set_vertex_alloc_params(params);
    ASSERT_TRUE(none->alloc_vertex_data());
    EXPECT_EQ(none->get_vertex_particles(), nullptr);
    EXPECT_FALSE(none->update_vertex_particle_from_position());
    EXPECT_FALSE(none->vertex_particle_attach_border(1));
    none->set_vertices_particle_w(0.0f); // no array: nothing happens
}

// --- voxelising ---------------------------------------------------------------------------------------

namespace {

// A closed axis-aligned box of 8 corners and 12 triangles.
MeshPtr box_mesh(const vec4& lo, const vec4& hi) {
    MeshPtr m(new Mesh());
    m->set_vertex_alloc_params_num_vertices(8);
    EXPECT_TRUE(m->alloc_vertex_data());
    for (int k = 0; k < 8; ++k)
        m->set_vertex_position(k, vec4(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z, 1.0f));
    // Two triangles per side, in the order low z, high z, low y, high y, low x, high x. Each is
    // wound so that its cross product points out of the box; {0, 2, 1} gives -z.
    static const std::uint32_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                                {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    EXPECT_TRUE(m->alloc_face_data(12, false));
    for (int f = 0; f < 12; ++f)
        m->set_face_indexes(f, kFaces[f][0], kFaces[f][1], kFaces[f][2]);
    return m;
}

// Cells of the origin-anchored grid that the closed box's surface touches:
// the cells meeting the box minus those inside its open interior.
std::uint64_t surface_cells(const vec4& lo, const vec4& hi, float s) {
    std::uint64_t meet = 1, inner = 1;
    for (int a = 0; a < 3; ++a) {
        // floor and not a plain cast, which would round negative values towards zero: -0.45 / 0.25
        // is -1.8 and belongs to cell -2.
        const auto first = static_cast<long>(std::floor(lo[a] / s)), last = static_cast<long>(std::floor(hi[a] / s));
        meet *= static_cast<std::uint64_t>(last - first + 1);
        // Cells wholly inside (lo, hi): i * s > lo and (i + 1) * s < hi.
        long in = 0;
        for (long i = first; i <= last; ++i)
            if (i * s > lo[a] && (i + 1) * s < hi[a]) ++in;
        inner *= static_cast<std::uint64_t>(in);
    }
    return meet - inner;
}

// A cube takes 24 vertices, four for each of its six sides, because a corner needs a different
// normal on each side it belongs to. The ASSERTs return from this function only; the calling test
// goes on.
void expect_cubes(Mesh& m, std::uint64_t cells) {
    MeshData* d = m.get_mesh_data();
    ASSERT_EQ(d->get_num_vertices(), cells * 24);
    ASSERT_EQ(d->get_num_faces(), cells * 12);
    for (std::uint64_t f = 0; f < d->get_num_faces(); ++f) {
        std::uint32_t a, b, c;
        m.get_face_indexes(f, &a, &b, &c);
        const vec4 pa = m.get_vertex_position(a), pb = m.get_vertex_position(b), pc = m.get_vertex_position(c);
        // Left at its raw length, since only the sign of the dot product is used. A triangle
        // without area gives zero and fails the check too.
        const vec4 geometric = (pb - pa).cross(pc - pa);
        for (std::uint32_t v : {a, b, c}) {
            const vec4 n = m.get_vertex_normal(v);
            EXPECT_NEAR(n.length(), 1.0f, 1e-6f);
            EXPECT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f) << "an axis normal";
            EXPECT_GT(n.dot(geometric), 0.0f) << "face " << f << ": the normal points out of its own face";
            EXPECT_EQ(n.w, 0.0f);
        }
    }
}

void bounds(Mesh& m, vec4& lo, vec4& hi) {
    // Starts inside out so that the first vertex replaces both corners. A mesh without vertices
    // would leave the box inverted.
    lo = vec4(1e30f, 1e30f, 1e30f, 1), hi = vec4(-1e30f, -1e30f, -1e30f, 1);
    for (std::uint64_t i = 0; i < m.get_mesh_data()->get_num_vertices(); ++i) {
        const vec4 p = m.get_vertex_position(i);
        lo = vec4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 1);
        hi = vec4(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 1);
    }
}

} // namespace

TEST(MeshVoxelize, OffsetUnitCubeGivesTheSurfaceCellsAsCubes) {
    // A box with sides of 1 whose bounds miss the grid lines at all three sizes, as
    // surface_cells() needs, and whose y range crosses zero to cover negative cells. At size 1 it
    // meets 2 x 2 x 2 cells with none inside, so 8 cubes are expected.
    const vec4 lo(0.3f, -0.45f, 1.1f, 1), hi(1.3f, 0.55f, 2.1f, 1);
    for (float s : {0.25f, 0.4f, 1.0f}) {
        SCOPED_TRACE("size " + std::to_string(s));
        MeshPtr m = box_mesh(lo, hi);
        ASSERT_TRUE(m->voxelize(s, s, s, 0.0f));
        expect_cubes(*m, surface_cells(lo, hi, s));
        vec4 vlo, vhi;
        bounds(*m, vlo, vhi);
        EXPECT_LE(vlo.x, lo.x);
        EXPECT_LE(vlo.y, lo.y);
        EXPECT_LE(vlo.z, lo.z);
        EXPECT_GE(vhi.x, hi.x);
        EXPECT_GE(vhi.y, hi.y);
        EXPECT_GE(vhi.z, hi.z);
        // The cubes reach beyond the box, so bounds kept from before the call would fail:
        // voxelize() has to compute them anew.
        EXPECT_TRUE(m->get_bounding_box_min().is_equal(vlo, 1e-5f));
        EXPECT_TRUE(m->get_bounding_box_max().is_equal(vhi, 1e-5f));
    }
}

TEST(MeshVoxelize, SphereCubesCoverEveryVertexAndHugTheShell) {
    // A UV sphere of radius 1 around (0.1, 0.2, -0.3).
    const int rings = 12, segments = 16;
    const vec4 c(0.1f, 0.2f, -0.3f, 1);
    MeshPtr m(new Mesh());
    // One extra row and column: the seam and the poles are stored as repeated vertices, 13 * 17 =
    // 221 in all.
    m->set_vertex_alloc_params_num_vertices((rings + 1) * (segments + 1));
    ASSERT_TRUE(m->alloc_vertex_data());
    std::vector<vec4> points;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= segments; ++i) {
            const float th = 3.14159265f * j / rings, ph = 2.0f * 3.14159265f * i / segments;
            const vec4 p(c.x + std::sin(th) * std::cos(ph), c.y + std::cos(th), c.z + std::sin(th) * std::sin(ph), 1);
            m->set_vertex_position(j * (segments + 1) + i, p);
            points.push_back(p);
        }
    ASSERT_TRUE(m->alloc_face_data(rings * segments * 2, false));
    std::uint64_t f = 0;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            // The corners of one quad: for j 1 and i 2 they are a 19, b 20, d 36 and e 37. In the
            // first and last rings two corners fall on a pole, so the voxeliser also meets
            // triangles with practically no area.
            const std::uint32_t a = j * (segments + 1) + i, b = a + 1, d = a + segments + 1, e = d + 1;
            m->set_face_indexes(f++, a, d, b);
            m->set_face_indexes(f++, b, d, e);
        }
    for (float s : {0.2f, 0.35f}) {
        // voxelize() replaces the geometry it works on, so each size starts from a fresh copy of
        // the sphere.
        MeshPtr copy(new Mesh());
        ASSERT_TRUE(copy->copy_geometry(m.get()));
        ASSERT_TRUE(copy->voxelize(s, s, s, 0.0f));
        MeshData* d = copy->get_mesh_data();
        ASSERT_EQ(d->get_num_vertices() % 24, 0u);
        std::set<std::array<long, 3>> cells;
        // Takes the vertices in runs of 24, which relies on each cube being written as one block,
        // and finds the block's lowest corner.
        for (std::uint64_t k = 0; k < d->get_num_vertices(); k += 24) {
            vec4 lo(1e30f, 1e30f, 1e30f, 1);
            for (std::uint64_t v = k; v < k + 24; ++v) {
                const vec4 p = copy->get_vertex_position(v);
                lo = vec4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 1);
            }
            // The corner lies on a grid line, so the division may land a hair below a whole
            // number. Rounding recovers the cell where floor could give the one before it.
            const std::array<long, 3> cell{std::lround(lo.x / s), std::lround(lo.y / s), std::lround(lo.z / s)};
            cells.insert(cell);
            // The cell's nearest point lies inside the sphere, its farthest outside the
            // polygon's inner radius (cos of half the largest angular step).
            float near2 = 0, far2 = 0;
            // Per axis, dn is the distance from the centre to the cell, zero when the centre lies
            // within its range, and df the distance to the farther side. On x with s 0.2, cell 5
            // spans 1.0 to 1.2 and the centre is 0.1, so dn is 0.9 and df 1.1.
            for (int a = 0; a < 3; ++a) {
                const float l = cell[a] * s, h = l + s, q = c[a];
                const float dn = q < l ? l - q : (q > h ? q - h : 0.0f);
                const float df = std::max(std::fabs(q - l), std::fabs(q - h));
                near2 += dn * dn, far2 += df * df;
            }
            EXPECT_LE(std::sqrt(near2), 1.0f + 1e-4f);
            EXPECT_GE(std::sqrt(far2), std::cos(3.14159265f / rings) - 1e-4f);
        }
        EXPECT_EQ(cells.size() * 24, d->get_num_vertices()) << "one cube per cell";
        for (const vec4& p : points) {
            const std::array<long, 3> cell{long(std::floor(p.x / s)), long(std::floor(p.y / s)), long(std::floor(p.z / s))};
            EXPECT_TRUE(cells.count(cell)) << "the cell of a vertex on the surface is occupied";
        }
        expect_cubes(*copy, cells.size());
    }
}

TEST(MeshVoxelize, BadInputLeavesTheMeshAlone) {
    MeshPtr m = box_mesh(vec4(0, 0, 0, 1), vec4(1, 1, 1, 1));
    // Every axis gets a bad size at least once while the others stay valid, so a check that skips
    // one of them is caught. The comparison with NaN is false either way, which makes it a case of
    // its own.
    for (auto [x, y, z] : std::vector<std::array<float, 3>>{{0, 1, 1}, {1, -1, 1}, {1, 1, NAN}, {INFINITY, 1, 1}}) {
        EXPECT_FALSE(m->voxelize(x, y, z, 0.0f));
        EXPECT_EQ(m->get_mesh_data()->get_num_vertices(), 8u);
    }
    EXPECT_FALSE(m->voxelize(0.5f, 0.5f, 0.5f, -1.0f)) << "negative precision";
    EXPECT_EQ(m->get_mesh_data()->get_num_faces(), 12u);
    MeshPtr no_faces(new Mesh());
    no_faces->set_vertex_alloc_params_num_vertices(3);
    ASSERT_TRUE(no_faces->alloc_vertex_data());
    EXPECT_FALSE(no_faces->voxelize(1, 1, 1, 0));
    EXPECT_EQ(no_faces->get_mesh_data()->get_num_vertices(), 3u);
    MeshPtr strip(new Mesh());
    strip->set_vertex_alloc_params_num_vertices(4);
    ASSERT_TRUE(strip->alloc_vertex_data());
    ASSERT_TRUE(strip->alloc_face_data_v2(4, MESH_FACE_TRIANGLE_TYPE_STRIP));
    // Makes sure that the refusal below is about raw index mode. In this mode the indices are not
    // kept as a list of triangles for the voxeliser to walk.
    ASSERT_TRUE(strip->get_mesh_data()->is_raw_index_mode());
    EXPECT_FALSE(strip->voxelize(1, 1, 1, 0));
    EXPECT_EQ(strip->get_mesh_data()->get_num_vertices(), 4u);
}
