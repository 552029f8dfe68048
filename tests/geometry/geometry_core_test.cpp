// GeometryCore and its records: layouts, face widths, accessors, copies and
// the incremental upload state shared with the renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qvk/core/vertex.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/geometry/vertex_attrib_array.h"

using namespace qvk;

namespace {

// Records what an incremental upload writes into a buffer.
struct Upload {
    uint64_t offset, bytes;
    std::vector<uint8_t> data;
};
// Stands in for a GPU buffer. It copies the bytes during the call, so a test can still check what
// was sent after the store has changed.
struct RecordingSink : GeometryUploadSink {
    std::vector<Upload> writes;
    void geometry_upload_write(uint64_t offset, const void* data, uint64_t bytes) override {
        const auto* p = static_cast<const uint8_t*>(data);
        writes.push_back({offset, bytes, std::vector<uint8_t>(p, p + bytes)});
    }
};

// Asks for one array per attribute instead of one array of whole vertices. The four standard
// arrays come first and the user arrays follow, so 10 vertices with 2 user attributes give 6
// arrays.
GeometryCoreAllocParams separate_params(uint64_t vertices, uint64_t user = 0) {
    GeometryCoreAllocParams p;
    p.separate_arrays = true;
    p.num_vertices = vertices;
    p.num_user_attribs = user;
    return p;
}

// Compares exactly, which works because the tests use values that a float holds exactly and that
// are stored without arithmetic.
void expect_vec4(const vec4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

TEST(GeometryRecords, Vertex_DefaultsAndSizes) {
    const Vertex v;
    for (const vec4* f : {&v.position, &v.uv0, &v.normal, &v.color})
        expect_vec4(*f, 0, 0, 0, 1);
    // Three indices with no padding: 3 * 2 and 3 * 4 bytes. Face arrays are uploaded as index
    // buffers, so padding would shift the indices.
    EXPECT_EQ(sizeof(FaceU16), 6u);
    EXPECT_EQ(sizeof(FaceU32), 12u);
    EXPECT_EQ(Vertex_64().f[11], 1.0f);
    EXPECT_EQ(Vertex_PhysXCloth().f[12], 1.0f);
}

// An array stores 1 to 4 floats per element but is read and written as vec4. Components without
// storage are dropped on writing and come back from (0, 0, 0, 1) on reading.
TEST(GeometryRecords, VertexAttribArray_AllocationByDimension) {
    VertexAttribArray a;
    ASSERT_TRUE(a.alloc_data_v2(3, 10, 0));
    // 3 floats * 4 bytes = 12 bytes per element, and 10 elements make 120.
    EXPECT_EQ(a.get_element_size(), 12);
    EXPECT_EQ(a.get_size(), 120);
    expect_vec4(a.get_element_vec4(0), 0, 0, 0, 1);
    // The 4 has no place in a three-float element, so w reads back as the default 1.
    a.set_element_vec4(2, vec4(1, 2, 3, 4));
    expect_vec4(a.get_element_vec4(2), 1, 2, 3, 1);
    // Index 10 is one past the end; the read yields the default value instead of touching memory.
    expect_vec4(a.get_element_vec4(10), 0, 0, 0, 1);
    a.free_data();

    VertexAttribArray bad;
    // Five components are refused. The requested count stays recorded as 10 although there is no
    // storage, so the element count alone does not show that an array holds data.
    EXPECT_FALSE(bad.alloc_data_v2(5, 10, 0));
    EXPECT_EQ(bad.get_num_elements(), 10u);
    EXPECT_EQ(bad.get_size(), 0);
    EXPECT_EQ(bad.get_data_ptr(), nullptr);

    VertexAttribArray one;
    ASSERT_TRUE(one.alloc_data_v2(1, 4, 0));
    one.set_element_vec4(3, vec4(9, 8, 7, 6));
    expect_vec4(one.get_element_vec4(3), 9, 0, 0, 1);
    EXPECT_EQ(one.get_data_f32_ptr()[3], 9.0f);
    one.free_data();

    VertexAttribArray aligned;
    // The third argument is the alignment in bytes. The element size here is 8, so a 64-byte
    // boundary does not follow from the data itself.
    ASSERT_TRUE(aligned.alloc_data_v2(2, 7, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.get_data_ptr()) % 64, 0u);
    aligned.free_data();
}

TEST(GeometryRecords, VertexAttribArray_CopyNamesAndFlags) {
    VertexAttribArray v4, v3, other4;
    ASSERT_TRUE(v4.alloc_data(10, 0));
    ASSERT_TRUE(v3.alloc_data_v2(3, 10, 0));
    ASSERT_TRUE(other4.alloc_data(10, 0));
    EXPECT_FALSE(v4.copy(&v3)); // 160 against 120 bytes
    EXPECT_FALSE(v4.copy(&v4));
    EXPECT_FALSE(v4.copy(nullptr));
    other4.set_element_vec4(1, vec4(5, 6, 7, 8));
    other4.set_name_and_loc("src", 3);
    other4.set_instancing_divisor(2);
    // The copy needs equal byte sizes and takes the name, location and divisor along with the
    // values. It also flags the target for upload, since its contents have changed.
    ASSERT_TRUE(v4.copy(&other4));
    expect_vec4(v4.get_element_vec4(1), 5, 6, 7, 8);
    EXPECT_STREQ(v4.get_name(), "src");
    EXPECT_EQ(v4.get_location(), 3);
    EXPECT_EQ(v4.get_instancing_divisor(), 2);
    EXPECT_TRUE(v4.is_update_needed());

    // The flag is cleared first so that a refused write which still set it would show. Index 10 is
    // outside the 10 elements.
    v3.update_needed(false);
    v3.set_element_vec4(10, vec4(1, 1, 1, 1));
    EXPECT_FALSE(v3.is_update_needed());
    v3.set_name("keep");
    // An empty name leaves the old one in place. set_name_and_loc follows the same rule for the
    // name but still takes the location.
    v3.set_name("");
    EXPECT_STREQ(v3.get_name(), "keep");
    v3.set_name_and_loc("", 7);
    EXPECT_STREQ(v3.get_name(), "keep");
    EXPECT_EQ(v3.get_location(), 7);
    // The range is cut to the array: from element 8 of 10, just 2 of the 50 requested elements
    // remain.
    v3.set_update_range(8, 50);
    EXPECT_EQ(v3.get_update_range_first(), 8u);
    EXPECT_EQ(v3.get_update_range_count(), 2u);
    for (auto* a : {&v4, &v3, &other4})
        a->free_data();
}

// The index width is chosen when faces are allocated, from the vertex count or one of three ways
// to force 32 bits. The switch goes by count: 65536 vertices already give 32 bits, though their
// highest index, 65535, would fit in 16.
TEST(GeometryCore, FaceWidthFollowsVertexCountAndForcing) {
    struct Case {
        const char* what;
        uint64_t vertices;
        int force; // 0 none, 1 argument, 2 store flag, 3 parameter
        int face_type;
    };
    const Case cases[] = {
        {"65535 vertices", 65535, 0, 16}, {"65536 vertices", 65536, 0, 32}, {"10, argument", 10, 1, 32},
        {"10, store flag", 10, 2, 32},    {"10, parameter", 10, 3, 32},     {"10 vertices", 10, 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryCore g;
        // The count and the forcing have to be in place before alloc_face_data, which picks the
        // width.
        g.get_alloc_params().num_vertices = c.vertices;
        g.get_alloc_params().vertex_particles = false;
        if (c.force == 2) g.force_face_type_u32(true);
        if (c.force == 3) g.get_alloc_params().force_face_u32 = true;
        ASSERT_TRUE(g.alloc_vertex_data());
        ASSERT_TRUE(g.alloc_face_data(5, c.force == 1));
        EXPECT_EQ(g.get_face_type(), c.face_type);
        // 5 faces * 3 indices is 15 indices: 30 bytes at 16 bits, 60 at 32.
        EXPECT_EQ(g.get_total_index_buffer_size(), c.face_type == 16 ? 30u : 60u);
        EXPECT_EQ(g.get_index_buffer_data_ptr(), c.face_type == 16 ? static_cast<void*>(g.get_faces_u16())
                                                                   : static_cast<void*>(g.get_faces_u32()));
    }
    GeometryCore raw;
    // A strip has no separate triangles, so the store keeps a flat list of 32-bit indices instead
    // of face records: 7 * 4 = 28 bytes. The width does not follow the vertex count here.
    ASSERT_TRUE(raw.alloc_face_data_v2(7, MESH_FACE_TRIANGLE_TYPE_STRIP));
    EXPECT_EQ(raw.get_total_index_buffer_size(), 28u);
    EXPECT_EQ(raw.get_primitive_type(), PRIMITIVE_TYPE_TRIANGLE_STRIP);
    for (uint64_t k = 0; k < 7; ++k) {
        EXPECT_EQ(raw.get_raw_indices()[k], 0u);
        EXPECT_EQ(raw.get_face_material_ids()[k], 0);
    }
    ASSERT_TRUE(raw.alloc_quad_edge_data(3));
    EXPECT_EQ(raw.get_quad_edges()[2], 0u);
}

// Each allocation first lands on blocks a previous one filled with 0xAB
// bytes, so a value the store fails to set shows. The large case takes the
// store's streaming fill (arrays of a megabyte and more).
TEST(GeometryCore, OverwriteModeSkipsOnlyTheArraysTheCallerWritesWhole) {
    struct Case {
        uint64_t vertices, faces, edges;
    };
    // The small case has 300 * 64 = 19200 bytes of vertices. The large one has 4480000 bytes of
    // vertices and 1120000 each of particles and face normals, enough for the streaming fill. It
    // also switches the faces to 32 bits.
    for (const Case& size : {Case{300, 200, 64}, Case{70000, 70000, 4096}}) {
        GeometryCore g;
        g.get_alloc_params().num_vertices = size.vertices;
        // Frees first so that the allocator can hand the same blocks out again. The vertex count
        // stays in the allocation parameters through free_data, so it is set once. A failed ASSERT
        // leaves this lambda, not the whole test.
        const auto allocate = [&] {
            g.free_data();
            ASSERT_TRUE(g.alloc_vertex_data());
            ASSERT_TRUE(g.alloc_face_data(size.faces, false));
            ASSERT_TRUE(g.alloc_quad_edge_data(size.edges));
        };
        // Asks the store for its width on every call, because 300 vertices give 6-byte faces and
        // 70000 give 12-byte ones.
        const auto face_bytes = [&] { return size.faces * (g.get_face_type() == 16 ? 6u : 12u); };
        const auto scribble = [&] {
            const auto fill = [](void* p, uint64_t bytes) { std::memset(p, 0xAB, bytes); };
            fill(g.get_vertex_ptr(), size.vertices * sizeof(Vertex));
            fill(g.get_vertex_particles(), size.vertices * sizeof(vec4));
            fill(g.get_index_buffer_data_ptr(), face_bytes());
            fill(g.get_face_normals(), size.faces * sizeof(vec4));
            fill(g.get_face_material_ids(), size.faces * sizeof(int32_t));
            fill(g.get_quad_edges(), size.edges * sizeof(uint32_t));
        };
        // Four 0xAB bytes read as a float are a tiny negative number, equal to neither 0 nor 1, so
        // a leftover component fails the comparison.
        const auto expect_unit = [](const vec4& v) {
            return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 1.0f;
        };
        for (const bool overwrite : {true, false}) {
            SCOPED_TRACE(std::to_string(size.vertices) +
                         (overwrite ? " vertices, overwrite" : " vertices, defaults"));
            // The first round allocates and dirties the blocks in default mode; the mode under
            // test applies to the second allocation. The mode must be set before allocating, as
            // that is when the arrays are filled.
            g.set_alloc_for_overwrite(false);
            allocate();
            scribble();
            g.set_alloc_for_overwrite(overwrite);
            allocate();
            // Mismatches are counted and checked once, since a check per element would print tens
            // of thousands of failures.
            uint64_t wrong = 0;
            for (uint64_t i = 0; i < size.vertices; ++i)
                wrong += !expect_unit(g.get_vertex_particles()[i]);
            for (uint64_t f = 0; f < size.faces; ++f)
                wrong += !expect_unit(g.get_face_normals()[f]) + (g.get_face_material_ids()[f] != 0);
            EXPECT_EQ(wrong, 0u) << "particles, face normals and material ids keep their values";
            // In overwrite mode the contents of vertices, indices and quad edges are unspecified
            // until the caller writes them, so there is nothing to compare.
            if (overwrite) continue;
            for (uint64_t i = 0; i < size.vertices; ++i) {
                const Vertex& v = static_cast<const Vertex*>(g.get_vertex_ptr())[i];
                for (const vec4* field : {&v.position, &v.uv0, &v.normal, &v.color})
                    wrong += !expect_unit(*field);
            }
            // Going byte by byte covers both index widths with one loop.
            const auto* faces = static_cast<const unsigned char*>(g.get_index_buffer_data_ptr());
            for (uint64_t b = 0; b < face_bytes(); ++b)
                wrong += faces[b] != 0;
            for (uint64_t k = 0; k < size.edges; ++k)
                wrong += g.get_quad_edges()[k] != 0;
            EXPECT_EQ(wrong, 0u) << "vertices, indices and quad edges get their initial values";
        }
    }
}

// Without separate_arrays the four standard attributes share one array of 64-byte vertices.
// Accessors by index work as usual, while those that describe a separate position array report
// size 0 and a null pointer.
TEST(GeometryCore, DefaultLayoutIsInterleaved) {
    GeometryCore g;
    EXPECT_FALSE(g.alloc_vertex_data()); // no vertices asked
    g.set_alloc_params_num_vertices(100);
    ASSERT_TRUE(g.alloc_vertex_data());
    EXPECT_TRUE(g.has_interleaved_vertices());
    // 100 vertices * 4 attributes * 16 bytes.
    EXPECT_EQ(g.get_interleaved_vertex_array_size(), 6400u);
    EXPECT_EQ(g.get_total_vertex_buffer_size(), 6400u);
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 0u);
    ASSERT_NE(g.get_vertex_particles(), nullptr);
    expect_vec4(g.get_vertex_particles()[99], 0, 0, 0, 1);
    EXPECT_EQ(g.get_position_size(), 0);
    EXPECT_EQ(g.get_position_vector_dim(), 4);
    EXPECT_EQ(g.get_position_ptr(), nullptr);
    EXPECT_EQ(g.get_vertex_count(), 100);
    EXPECT_STREQ(g.get_std_vertex_attrib(2)->name, "qvn3d_Normal");
    EXPECT_EQ(g.get_color_attrib_location(), 3);

    // A vec3 position gets w = 1, as a point does, whereas a vec3 normal gets w = 0, as a
    // direction does.
    EXPECT_TRUE(g.set_position(5, vec3(1, 2, 3)));
    expect_vec4(g.get_position_4f(5), 1, 2, 3, 1);
    EXPECT_TRUE(g.set_normal(5, vec3(0, 1, 0)));
    expect_vec4(g.get_normal(5), 0, 1, 0, 0);
    // The last valid index is 99. Writing at 100 reports false, and reading there gives the
    // default value.
    EXPECT_FALSE(g.set_position(100, vec4(1, 1, 1, 1)));
    expect_vec4(g.get_position_4f(100), 0, 0, 0, 1);
    EXPECT_FALSE(g.update_position_subbuffer(nullptr, 0, 1)); // no separate array
}

TEST(GeometryCore, SeparateArraysCarryStandardThenNumberedNames) {
    GeometryCore g;
    g.set_alloc_params(separate_params(10, 2));
    ASSERT_TRUE(g.alloc_vertex_data());
    EXPECT_FALSE(g.has_interleaved_vertices());
    const char* names[6] = {"qvn3d_Position", "qvn3d_TexCoord0", "qvn3d_Normal",
                            "qvn3d_Color",    "qvn3d_Attrib4",   "qvn3d_Attrib5"};
    ASSERT_EQ(g.get_num_vertex_attrib_arrays(), 6u);
    // An array's index, its default shader location and the number in a generated name are the
    // same value, so user arrays start at 4 behind the standard ones.
    for (uint64_t k = 0; k < 6; ++k) {
        EXPECT_STREQ(g.get_vertex_attrib_array(k)->get_name(), names[k]);
        EXPECT_EQ(g.get_vertex_attrib_array(k)->get_location(), static_cast<int>(k));
    }
    // 10 elements * 16 bytes = 160 per array, and 6 arrays make 960.
    EXPECT_EQ(g.get_position_size(), 160);
    EXPECT_EQ(g.get_total_vertex_buffer_size(), 960u);
    EXPECT_TRUE(g.set_color(3, vec4(1, 0, 0, 1)));
    expect_vec4(g.get_color(3), 1, 0, 0, 1);

    GeometryCore user_only;
    GeometryCoreAllocParams p = separate_params(4, 1);
    // With the standard arrays left out, the first user array has index 0 and its generated name
    // follows.
    p.std_vertex_attribs = false;
    user_only.set_alloc_params(p);
    ASSERT_TRUE(user_only.alloc_vertex_data());
    EXPECT_STREQ(user_only.get_vertex_attrib_array(0)->get_name(), "qvn3d_Attrib0");
}

// A store holds at most 16 attribute arrays. Interleaved vertices do not count towards that limit,
// but the four standard arrays of a separate layout do, which leaves room for 12 user arrays.
TEST(GeometryCore, AllocationThatCannotHoldEveryArrayFails) {
    struct Case {
        const char* what;
        bool separate;
        uint64_t user;
        bool ok;
    };
    const Case cases[] = {
        {"interleaved, 16 user arrays", false, 16, true},
        {"interleaved, 17 user arrays", false, 17, false},
        {"separate, 4 + 12 arrays", true, 12, true},
        {"separate, 4 + 13 arrays", true, 13, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryCore g;
        GeometryCoreAllocParams p = separate_params(3, c.user);
        p.separate_arrays = c.separate;
        g.set_alloc_params(p);
        EXPECT_EQ(g.alloc_vertex_data(), c.ok);
        // A failed allocation leaves nothing that its counts would describe.
        EXPECT_EQ(g.get_num_vertices(), c.ok ? 3u : 0u);
        // Both accepted cases fill the limit exactly: 16 user arrays, or 4 + 12.
        EXPECT_EQ(g.get_num_vertex_attrib_arrays(), c.ok ? 16u : 0u);
        EXPECT_EQ(g.has_interleaved_vertices(), c.ok && !c.separate);
    }
}

// The same limit holds for arrays added one at a time, and a refused one leaves the existing 16
// untouched.
TEST(GeometryCore, SeventeenthArrayIsRefused) {
    GeometryCore g;
    for (int k = 0; k < 16; ++k)
        ASSERT_NE(g.alloc_new_vertex_attrib_array(4), nullptr) << k;
    EXPECT_EQ(g.alloc_new_vertex_attrib_array(4), nullptr);
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 16u);
    EXPECT_STREQ(g.get_vertex_attrib_array(15)->get_name(), "qvn3d_Attrib15");
}

TEST(GeometryCore, SubbufferUpdateStaysInsideTheArray) {
    GeometryCore g;
    GeometryCoreAllocParams p = separate_params(100);
    p.vertex_attrib_dims[1] = 2; // texture coordinates as vec2
    g.set_alloc_params(p);
    ASSERT_TRUE(g.alloc_vertex_data());
    std::vector<vec4> values(20, vec4(1, 2, 3, 4));
    // 90 + 20 = 110 passes the end at 100, so the whole update is refused rather than cut short.
    EXPECT_FALSE(g.update_position_subbuffer(values.data(), 90, 20));
    // A start at the end is refused even when the count is 0.
    EXPECT_FALSE(g.update_position_subbuffer(values.data(), 100, 0));
    // 80 + 20 = 100 fits exactly; element 99 is the last one written.
    EXPECT_TRUE(g.update_position_subbuffer(values.data(), 80, 20));
    expect_vec4(g.get_position_4f(99), 1, 2, 3, 4);

    // Two floats per element: only those two are taken from each vec4.
    ASSERT_EQ(g.get_uv0_elt_size(), 8);
    // The source is always stepped by whole vec4 values, whatever the array stores. A plain memcpy
    // of 8-byte elements would have put z and w into the next element.
    EXPECT_TRUE(g.update_uv0_subbuffer(values.data(), 80, 20));
    expect_vec4(g.get_uv0(99), 1, 2, 0, 1);
    // Element 79 lies just before the updated range and must keep its default.
    expect_vec4(g.get_uv0(79), 0, 0, 0, 1);
    EXPECT_TRUE(g.get_vertex_attrib_array(1)->is_update_needed());
    // Update ranges follow the same bounds rule as subbuffer updates; 90 + 10 is the largest that
    // fits from there.
    EXPECT_FALSE(g.set_vertex_attrib_update_range(0, 90, 20));
    EXPECT_TRUE(g.set_vertex_attrib_update_range(0, 90, 10));
}

TEST(GeometryCore, UploadSendsOnlyChangedArraysAndRanges) {
    GeometryCore g;
    g.set_alloc_params(separate_params(10, 1));
    ASSERT_TRUE(g.alloc_vertex_data());
    RecordingSink first;
    g.vertex_buffer_collect_updates(first); // fresh arrays are not flagged
    // Clears the flags by hand so that what is collected below comes from the edits alone.
    for (uint64_t k = 0; k < 5; ++k)
        g.get_vertex_attrib_array(k)->update_needed(false);
    EXPECT_FALSE(g.is_update_vertex_buffer_needed());

    // Changing one normal flags array 2 as a whole: the range still covers the full array, so all
    // 160 bytes go out.
    ASSERT_TRUE(g.set_normal(4, vec4(0, 0, 1, 0)));
    EXPECT_TRUE(g.is_update_separate_vertex_arrays_needed());
    RecordingSink sink;
    EXPECT_TRUE(g.vertex_buffer_collect_updates(sink));
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0].offset, 2u * 160u); // after arrays 0 and 1
    EXPECT_EQ(sink.writes[0].bytes, 160u);
    // Collecting the updates clears the flags, which is why a second collection without new edits
    // sends nothing.
    EXPECT_FALSE(g.is_update_vertex_buffer_needed());

    // A narrowed range sends only that range, at its place.
    ASSERT_TRUE(g.set_vertex_attrib_update_range(4, 3, 2));
    // Writing element 3 flags the array but does not widen the range set just before. Elements 3
    // and 4 are sent: 32 bytes at 4 * 160 + 3 * 16 = 688.
    ASSERT_TRUE(g.set_vertex_attrib_element(4, 3, vec4(7, 7, 7, 7)));
    RecordingSink narrow;
    g.vertex_buffer_collect_updates(narrow);
    ASSERT_EQ(narrow.writes.size(), 1u);
    EXPECT_EQ(narrow.writes[0].offset, 4u * 160u + 3u * 16u);
    EXPECT_EQ(narrow.writes[0].bytes, 32u);
    float got[4];
    // Copied out because the recorded bytes carry no alignment promise for floats.
    std::memcpy(got, narrow.writes[0].data.data(), sizeof got);
    EXPECT_EQ(got[0], 7.0f);

    RecordingSink none;
    EXPECT_FALSE(g.vertex_buffer_collect_updates(none));
    EXPECT_TRUE(none.writes.empty());
}

TEST(GeometryCore, InterleavedUploadAndIndexUpload) {
    GeometryCore g;
    g.set_alloc_params_num_vertices(4);
    ASSERT_TRUE(g.alloc_vertex_data());
    ASSERT_TRUE(g.alloc_face_data(2, false));
    ASSERT_TRUE(g.set_face_indices(1, 1, 2, 3));
    // Faces 0 and 1 exist, so 2 is out of range.
    EXPECT_FALSE(g.set_face_indices(2, 1, 2, 3));
    RecordingSink sink;
    // Nothing has set a vertex yet, so allocating interleaved vertices flags them by itself. The
    // whole array is sent as one write of 4 * 64 = 256 bytes.
    EXPECT_TRUE(g.vertex_buffer_collect_updates(sink));
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0].offset, 0u);
    EXPECT_EQ(sink.writes[0].bytes, 256u);
    EXPECT_FALSE(g.is_update_interleaved_vertex_array_needed());
    // The fast setter flags the array too, so its edits reach the next upload.
    g.set_vertex_position_fast(0, vec4(1, 1, 1, 1));
    EXPECT_TRUE(g.is_update_interleaved_vertex_array_needed());

    RecordingSink ib;
    EXPECT_FALSE(g.index_buffer_collect_update(ib)); // no index buffer yet
    // An index update needs both states: a buffer that was uploaded before, and faces that changed
    // since.
    g.ib_uploaded_set_state(true);
    g.ib_update_faces_list_set_state(true);
    EXPECT_TRUE(g.index_buffer_collect_update(ib));
    ASSERT_EQ(ib.writes.size(), 1u);
    // Two 16-bit faces take 12 bytes. Face 1 starts at byte 6, whose value is the low byte of its
    // first index, 1, on a little-endian machine.
    EXPECT_EQ(ib.writes[0].bytes, 12u);
    EXPECT_EQ(ib.writes[0].data[6], 1u);
    EXPECT_FALSE(g.is_ib_update_faces_list_needed());
}

TEST(GeometryCore, CopyWithReallocKeepsOneSetOfArrays) {
    GeometryCore src;
    src.set_alloc_params(separate_params(8, 1));
    ASSERT_TRUE(src.alloc_vertex_data());
    src.set_position(2, vec4(4, 5, 6, 1));
    src.set_vertex_attrib_element(4, 7, vec4(9, 9, 9, 9));

    GeometryCore dst;
    // The second argument lets the target allocate itself after the source. The arrays made by
    // that allocation receive the data; appending copies to them would leave 10 arrays instead of
    // 5.
    ASSERT_TRUE(dst.copy_vertex_data(&src, true));
    EXPECT_EQ(dst.get_num_vertex_attrib_arrays(), 5u);
    expect_vec4(dst.get_position_4f(2), 4, 5, 6, 1);
    expect_vec4(dst.get_vertex_attrib_element(4, 7), 9, 9, 9, 9);
    // A null source and a source without vertices are both refused.
    EXPECT_FALSE(dst.copy_vertex_data(nullptr, true));
    GeometryCore empty;
    EXPECT_FALSE(dst.copy_vertex_data(&empty, true));

    GeometryCore isrc, idst, small;
    isrc.set_alloc_params_num_vertices(6);
    ASSERT_TRUE(isrc.alloc_vertex_data());
    isrc.set_color(5, vec4(1, 0, 1, 1));
    ASSERT_TRUE(idst.copy_vertex_data(&isrc, true));
    expect_vec4(idst.get_color(5), 1, 0, 1, 1);
    small.set_alloc_params_num_vertices(3);
    ASSERT_TRUE(small.alloc_vertex_data());
    // Without re-allocation the target keeps its 3 vertices, and 6 do not fit.
    EXPECT_FALSE(small.copy_vertex_data(&isrc, false)); // would not fit
}

// Arrays may differ from the store's vertex count and usual width, so a copy has to take the shape
// from each source array, not from the allocation parameters alone.
TEST(GeometryCore, CopyKeepsEachSourceArrayShape) {
    GeometryCore src;
    src.set_alloc_params(separate_params(4));
    ASSERT_TRUE(src.alloc_vertex_data());
    // A per-instance stream added after allocation: 3 elements of 2 floats.
    src.get_alloc_params().vertex_attrib_dims[4] = 2;
    // The new array gets index 4 and reads its width from that entry of vertex_attrib_dims, so the
    // entry must be set before this call.
    VertexAttribArray* stream = src.alloc_new_vertex_attrib_array(3);
    ASSERT_NE(stream, nullptr);
    stream->set_instancing_divisor(1);
    ASSERT_TRUE(src.set_vertex_attrib_element(4, 2, vec4(5, 6, 7, 8)));

    GeometryCore dst;
    ASSERT_TRUE(dst.copy_vertex_data(&src, true));
    ASSERT_EQ(dst.get_num_vertex_attrib_arrays(), 5u);
    const VertexAttribArray* copied = dst.get_vertex_attrib_array(4);
    EXPECT_EQ(copied->get_element_dim(), 2);
    EXPECT_EQ(copied->get_num_elements(), 3u);
    EXPECT_EQ(copied->get_instancing_divisor(), 1);
    expect_vec4(dst.get_vertex_attrib_element(4, 2), 5, 6, 0, 1);
    // Both hold 4 * 64 + 3 * 8 = 280 bytes.
    EXPECT_EQ(dst.get_total_vertex_buffer_size(), src.get_total_vertex_buffer_size());

    // Appending where only two of the five arrays fit reports the loss.
    GeometryCore full;
    for (int k = 0; k < 14; ++k)
        ASSERT_NE(full.alloc_new_vertex_attrib_array(4), nullptr);
    full.set_alloc_params_num_vertices(4);
    // 14 arrays leave room for 2 of the 5. Those two stay in the store although the call returns
    // false, so a failure here does not mean that nothing changed.
    EXPECT_FALSE(full.copy_vertex_attrib_arrays(&src));
    EXPECT_EQ(full.get_num_vertex_attrib_arrays(), 16u);
}

TEST(GeometryCore, OutOfRangeIndicesAreRefused) {
    GeometryCore g;
    g.set_alloc_params(separate_params(4));
    ASSERT_TRUE(g.alloc_vertex_data()); // arrays 0-3, 4 elements each
    vec4 values[4];
    struct Case {
        const char* what;
        bool result;
    };
    // The calls run while this table is built, one after another, so the reads after the loop see
    // what they left behind together. UINT64_MAX is there because start + count wraps: 1 +
    // UINT64_MAX is 0, which a bound check on the sum would accept.
    const Case cases[] = {
        {"element of array 4", g.set_vertex_attrib_element(4, 0, vec4(1, 1, 1, 1))},
        {"element 4 of array 0", g.set_vertex_attrib_element(0, 4, vec4(1, 1, 1, 1))},
        {"array index past 16", g.set_vertex_attrib_element(99, 0, vec4(1, 1, 1, 1))},
        {"subbuffer of array 4", g.update_vertex_attrib_subbuffer(4, values, 0, 1)},
        {"subbuffer count overflow", g.update_vertex_attrib_subbuffer(0, values, 1, UINT64_MAX)},
        {"subbuffer without values", g.update_vertex_attrib_subbuffer(0, nullptr, 0, 1)},
        {"range of array 4", g.set_vertex_attrib_update_range(4, 0, 1)},
        {"range count overflow", g.set_vertex_attrib_update_range(0, 2, UINT64_MAX)},
        {"name of array 4", g.assign_vertex_attrib_name_and_location(4, "x", 9)},
        {"face of a store without faces", g.set_face_indices(0, 1, 2, 3)},
        {"uv1 is not stored", g.set_uv1(0, vec4(1, 1, 1, 1))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.result) << c.what;
    // Reads past the arrays or elements yield the default value, and pointer getters yield null.
    expect_vec4(g.get_vertex_attrib_element(4, 0), 0, 0, 0, 1);
    expect_vec4(g.get_vertex_attrib_element(0, 4), 0, 0, 0, 1);
    EXPECT_EQ(g.get_vertex_attrib_array(4), nullptr);
    EXPECT_EQ(g.get_vertex_attrib_buffer(16), nullptr);
    EXPECT_EQ(g.get_std_vertex_attrib(6), nullptr);
    // No refused call may have changed element 0 of an array that does exist.
    expect_vec4(g.get_position_4f(0), 0, 0, 0, 1);

    // Interleaved stores name only the four standard entries.
    GeometryCore inter;
    inter.set_alloc_params_num_vertices(2);
    ASSERT_TRUE(inter.alloc_vertex_data());
    EXPECT_TRUE(inter.assign_vertex_attrib_name_and_location(3, "tint", 7));
    EXPECT_EQ(inter.get_color_attrib_location(), 7);
    EXPECT_FALSE(inter.assign_vertex_attrib_name_and_location(4, "x", 8));
}

TEST(GeometryCore, CopyFacesReportsWhatWasCopied) {
    GeometryCore src;
    ASSERT_TRUE(src.alloc_face_data(2, true)); // 32-bit
    src.set_face_indices(0, 1, 2, 3);
    src.get_face_material_ids()[1] = 4;

    GeometryCore narrow; // fewer than 65536 vertices: 16-bit faces
    // The target's own vertex count decides its width, not the source's. 32-bit indices are
    // narrowed as long as their values fit.
    ASSERT_TRUE(narrow.copy_face_data(&src, true));
    EXPECT_EQ(narrow.get_face_type(), 16);
    EXPECT_EQ(narrow.get_faces_u16()[0].c, 3u);
    EXPECT_EQ(narrow.get_face_material_ids()[1], 4);

    // 70000 is above 65535. Cutting it to 16 bits would give 4464, a different vertex, so the copy
    // is refused as a whole.
    src.set_face_indices(1, 70000, 0, 0);
    GeometryCore too_wide;
    EXPECT_FALSE(too_wide.copy_face_data(&src, true));
    // Without re-allocation a refused copy leaves the faces as they were.
    ASSERT_TRUE(too_wide.alloc_face_data(2, false));
    ASSERT_TRUE(too_wide.set_face_indices(0, 7, 8, 9));
    EXPECT_FALSE(too_wide.copy_face_data(&src, false));
    EXPECT_EQ(too_wide.get_faces_u16()[0].a, 7u);

    GeometryCore raw_src, raw_dst, mismatch;
    // Lines are stored as a flat index list like strips, and the primitive type travels with the
    // copy.
    ASSERT_TRUE(raw_src.alloc_face_data_v3(5, PRIMITIVE_TYPE_LINES));
    raw_src.get_raw_indices()[4] = 42;
    ASSERT_TRUE(raw_dst.copy_face_data(&raw_src, true));
    EXPECT_EQ(raw_dst.get_raw_indices()[4], 42u);
    EXPECT_EQ(raw_dst.get_primitive_type(), PRIMITIVE_TYPE_LINES);
    // The counts match at 5, but this store has face records and no flat list.
    ASSERT_TRUE(mismatch.alloc_face_data(5, false));
    EXPECT_FALSE(mismatch.copy_face_data(&raw_src, false)); // nothing to copy into
}

TEST(GeometryCore, CopiedFacesReachAnUploadedIndexBuffer) {
    GeometryCore src;
    ASSERT_TRUE(src.alloc_face_data(2, false));
    ASSERT_TRUE(src.set_face_indices(0, 4, 5, 6));
    ASSERT_TRUE(src.set_face_indices(1, 7, 8, 9));
    // Both ways of copying must mark the faces as changed. Re-allocating must also keep the record
    // that an index buffer exists, or the collection would refuse to send anything.
    for (const bool realloc : {false, true}) {
        SCOPED_TRACE(realloc ? "re-allocated" : "in place");
        GeometryCore dst;
        ASSERT_TRUE(dst.alloc_face_data(2, false));
        ASSERT_TRUE(dst.set_face_indices(0, 1, 2, 3));
        // The renderer uploaded the index buffer and nothing changed since.
        dst.ib_uploaded_set_state(true);
        dst.ib_update_faces_list_set_state(false);
        RecordingSink none;
        // Shows that nothing is pending, so the write collected below can come only from the copy.
        ASSERT_FALSE(dst.index_buffer_collect_update(none));

        ASSERT_TRUE(dst.copy_face_data(&src, realloc));
        RecordingSink next;
        ASSERT_TRUE(dst.index_buffer_collect_update(next));
        ASSERT_EQ(next.writes.size(), 1u);
        // Neither store has vertices, so faces are 16 bits wide: 6 indices, 12 bytes, in face
        // order.
        const std::vector<uint16_t> expected = {4, 5, 6, 7, 8, 9};
        ASSERT_EQ(next.writes[0].bytes, expected.size() * sizeof(uint16_t));
        std::vector<uint16_t> got(expected.size());
        std::memcpy(got.data(), next.writes[0].data.data(), next.writes[0].bytes);
        EXPECT_EQ(got, expected);
    }
}

// One memory block holds the interleaved vertices first and the extra arrays tightly packed after
// them, as in the vertex buffer.
TEST(GeometryCore, MemoryBlocksFollowTheGpuLayout) {
    GeometryCore g;
    GeometryCoreAllocParams p;
    p.num_vertices = 2;
    p.num_user_attribs = 1;
    // In an interleaved store the user arrays are numbered from 0, so entry 0 sets the width of
    // the user array, not that of the position.
    p.vertex_attrib_dims[0] = 3;
    g.set_alloc_params(p);
    ASSERT_TRUE(g.alloc_vertex_data());
    ASSERT_EQ(g.get_total_vertex_buffer_size(), 2u * 64u + 2u * 12u);
    std::vector<float> block(g.get_total_vertex_buffer_size() / 4);
    // Each float holds its own position in the block, so a value read back tells where it came
    // from.
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<float>(k);
    EXPECT_FALSE(g.vertex_arrays_from_memory(nullptr));
    ASSERT_TRUE(g.vertex_arrays_from_memory(block.data()));
    // A vertex is 16 floats, so vertex 1 starts at float 16.
    expect_vec4(g.get_position_4f(1), 16, 17, 18, 19);
    // The user array starts after 2 * 16 = 32 floats, and its element 1 three floats later, at 35.
    // The final 1 is filled in on reading.
    expect_vec4(g.get_vertex_attrib_element(0, 1), 35, 36, 37, 1);
    std::vector<float> out(block.size());
    ASSERT_TRUE(g.vertex_arrays_to_memory(out.data()));
    // Writing out must reproduce the block exactly, without the filled-in w of the three-float
    // array.
    EXPECT_EQ(out, block);
}

TEST(GeometryCore, HugeAllocationFailsCleanly) {
    GeometryCore g;
    // 2^40 vertices of 64 bytes are 2^46 bytes, or 64 TiB. The failure has to come back as false
    // with the counts at 0, not as an exception.
    g.set_alloc_params_num_vertices(uint64_t(1) << 40);
    EXPECT_FALSE(g.alloc_vertex_data());
    EXPECT_EQ(g.get_num_vertices(), 0u);
    EXPECT_EQ(g.get_total_vertex_buffer_size(), 0u);
    // 2^62 faces * 12 bytes is 3 * 2^64, which wraps to 0 in 64 bits. An unchecked product would
    // ask for an empty block and succeed.
    EXPECT_FALSE(g.alloc_face_data(uint64_t(1) << 62, true));
    EXPECT_EQ(g.get_num_faces(), 0u);
}

TEST(GeometryCore, AlignedVerticesAndOwnerThread) {
    GeometryCore g;
    // The alignment is read when vertices are allocated, so it has to be set before that.
    g.get_alloc_params().vertex_alignment = 128;
    g.set_alloc_params_num_vertices(5);
    ASSERT_TRUE(g.alloc_vertex_data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g.get_vertex_ptr()) % 128, 0u);
    expect_vec4(g.get_vertex(4)->color, 0, 0, 0, 1);
    EXPECT_TRUE(g.check_thread());
    // Starts as true so that the check passes only if the other thread really ran and was told no.
    // The join makes its write visible here.
    bool other = true;
    std::thread([&] { other = g.check_thread(); }).join();
    EXPECT_FALSE(other);
    // Dropping the last reference only changes the count. The store lives on the stack and is
    // still read afterwards, so dec_ref must not delete it.
    g.dec_ref();
    EXPECT_EQ(g.get_ref(), 0);
}

TEST(GeometryCore, GeometryKinds_DefaultsAndMeshParams) {
    EXPECT_EQ(VertexPoolData().get_primitive_type(), PRIMITIVE_TYPE_LINE_STRIP);
    EXPECT_EQ(PolylineData().get_primitive_type(), PRIMITIVE_TYPE_LINE_STRIP);
    MeshData m;
    EXPECT_EQ(m.get_primitive_type(), PRIMITIVE_TYPE_TRIANGLES);
    MeshDataVertexAttribsAllocParams p = separate_params(3);
    ASSERT_TRUE(m.set_vertex_alloc_params(p));
    // Replaces the count of 3 and leaves the other parameters, such as separate_arrays, as they
    // were set.
    m.set_vertex_alloc_params_num_vertices(12);
    EXPECT_EQ(m.get_vertex_alloc_params().num_vertices, 12u);
    EXPECT_TRUE(m.get_vertex_alloc_params().separate_arrays);
}

} // namespace
