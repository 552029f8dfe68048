// Mega-geometry: slabs handed out front to back, indices moved by the slab's
// first vertex, uploads that reach the buffer, and the sources it refuses.
#include "qvk/geometry/mega_geometry.h"

#include "qvk/geometry/geometry_core.h"

#include "common/recording_renderer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qvk;

namespace {

// An interleaved source of n vertices (position x = its index) and one face (0, 1, 2).
std::unique_ptr<GeometryCore> source(std::uint64_t n, bool faces = true, bool wide = true) {
    auto g = std::make_unique<GeometryCore>();
    g->set_alloc_params_num_vertices(n);
    EXPECT_TRUE(g->alloc_vertex_data());
    for (std::uint64_t i = 0; i < n; ++i)
        g->set_position(i, vec4(static_cast<float>(i), 1.0f, 2.0f, 1.0f));
    if (faces) {
        EXPECT_TRUE(g->alloc_face_data(1, wide));
        g->set_face_indices(0, 0, 1, 2);
    }
    return g;
}

} // namespace

TEST(MegaGeometry, SlabsFillTheCapacityFrontToBack) {
    test::RecordingRenderer r;
    MegaGeometry mega;
    ASSERT_TRUE(mega.alloc_vb(&r, 1000, false));
    ASSERT_TRUE(mega.alloc_ib(&r, 10));
    auto a = source(600), b = source(400), c = source(3);
    GeometrySlab* sa = mega.alloc_slab(a.get());
    GeometrySlab* sb = mega.alloc_slab(b.get());
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sa->first_vertex, 0u);
    EXPECT_EQ(sb->first_vertex, 600u);
    EXPECT_EQ(sb->first_face, 1u);
    EXPECT_EQ(mega.alloc_slab(c.get()), nullptr) << "no vertex left";
    EXPECT_EQ(mega.get_free_vertices(), 0u);
    EXPECT_EQ(mega.get_slab(sb->id), sb);

    mega.upload_slab(sa);
    mega.upload_slab(sb);
    GeometryCore* store = mega.get_store();
    const FaceU32& f = store->get_faces_u32()[1];
    EXPECT_EQ(f.a, 600u);
    EXPECT_EQ(f.b, 601u);
    EXPECT_EQ(f.c, 602u);
    EXPECT_EQ(store->get_position_4f(600 + 399).x, 399.0f);

    // Killing the first slab gives nothing back.
    EXPECT_TRUE(mega.kill_slab(sa));
    EXPECT_FALSE(mega.kill_slab(sa));
    EXPECT_EQ(sb->first_vertex, 600u);
    EXPECT_EQ(mega.get_free_vertices(), 0u);
    EXPECT_EQ(mega.get_num_slabs(), 1u);
    // The destructor frees the slab still listed (leak-checked under ASan).
}

TEST(MegaGeometry, SlabsCopiedAfterTheFirstUploadReachTheBuffer) {
    test::RecordingRenderer r;
    MegaGeometry mega;
    ASSERT_TRUE(mega.alloc_vb(&r, 100, false));
    ASSERT_TRUE(mega.alloc_ib(&r, 4));
    auto a = source(10), b = source(10);
    mega.upload_slab(mega.alloc_slab(a.get()));
    GeometryCore* store = mega.get_store();
    // What the renderer's upload does to the marks.
    store->update_interleaved_vertex_array_set_state(false);
    store->ib_update_faces_list_set_state(false);
    mega.upload_slab(mega.alloc_slab(b.get()));
    EXPECT_TRUE(store->is_update_interleaved_vertex_array_needed());
    EXPECT_TRUE(store->is_ib_update_faces_list_needed());
    mega.upload(&r);
    EXPECT_EQ(r.count("geometry_update_buffers"), 1u);
    mega.killall_slabs();
}

TEST(MegaGeometry, RefusedSourcesAndAllocations) {
    test::RecordingRenderer r;
    MegaGeometry mega;
    ASSERT_TRUE(mega.alloc_vb(&r, 100, false));
    ASSERT_TRUE(mega.alloc_ib(&r, 4));
    EXPECT_EQ(mega.alloc_slab(nullptr), nullptr);
    auto narrow = source(10, true, false);
    EXPECT_EQ(narrow->get_face_type(), 16);
    EXPECT_EQ(mega.alloc_slab(narrow.get()), nullptr) << "16-bit faces";
    auto raw = source(10, false);
    ASSERT_TRUE(raw->alloc_face_data_v2(3, MESH_FACE_TRIANGLE_TYPE_STRIP));
    EXPECT_EQ(mega.alloc_slab(raw.get()), nullptr) << "a raw index list";
    auto forced = std::make_unique<GeometryCore>();
    forced->set_alloc_params_num_vertices(10);
    ASSERT_TRUE(forced->alloc_vertex_data());
    forced->force_face_type_u32(true);
    ASSERT_TRUE(forced->alloc_face_data(1, false));
    EXPECT_NE(mega.alloc_slab(forced.get()), nullptr) << "forced 32-bit faces are accepted";
    auto no_faces = source(5, false);
    GeometrySlab* points = mega.alloc_slab(no_faces.get());
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->num_faces, 0u);

    // Live slabs keep their capacities: a second allocation is refused.
    EXPECT_FALSE(mega.alloc_vb(&r, 50, false));
    EXPECT_FALSE(mega.alloc_ib(&r, 50));
    EXPECT_EQ(mega.get_vertex_capacity(), 100u);
    mega.killall_slabs();

    // A failed index buffer leaves no faces to hand out.
    MegaGeometry failing;
    r.set_answer("geometry_alloc_ib", false);
    EXPECT_FALSE(failing.alloc_ib(&r, 8));
    EXPECT_EQ(failing.get_face_capacity(), 0u);
    EXPECT_EQ(failing.get_free_faces(), 0u);
    failing.cleanup(&r);
}
