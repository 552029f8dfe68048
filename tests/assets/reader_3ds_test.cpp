/*
 * Builds 3DS files in memory and checks which of them are refused and what the reader returns for
 * the others. The small writers return finished bytes with their lengths filled in, so a file is
 * nested from the inside out: points and faces go into object, and objects into file. Each row of
 * the refusal table goes through both chunk_check_3ds and read_3ds_memory, which must agree. Later
 * tests read valid files and inspect meshes, materials and cameras, and one compares a file
 * written by assimp with assimp's own reading.
 */
#include "qvk/assets/chunk_check_3ds.h"
#include "qvk/assets/reader_3ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "triangle_sets.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// --- a small 3DS writer --------------------------------------------------------------------

Bytes u16(unsigned v) {
    // Low byte first, so 0x4110 is written as 10 41. Bits above the sixteenth are dropped.
    return Bytes{char(v & 0xFF), char(v >> 8 & 0xFF)};
}
Bytes u32(std::uint32_t v) {
    return u16(v & 0xFFFF) + u16(v >> 16);
}
// Copies the bit pattern, as a cast would convert the value instead. This needs a 4-byte float.
Bytes f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
}
Bytes floats(std::initializer_list<float> fs) {
    Bytes b;
    for (float f : fs)
        b += f32(f);
    return b;
}
Bytes name(const std::string& s) {
    // The zero ends the name in the file. std::string counts it as a character, so it is also part
    // of the chunk length.
    return s + '\0';
}
// The length covers the 6 bytes of id and length as well as the data, so a chunk with 2 bytes of
// data says 8. Nested chunks are simply part of the data.
Bytes chunk(unsigned id, const Bytes& data) {
    return u16(id) + u32(std::uint32_t(data.size() + 6)) + data;
}

// A 16-bit count, then three floats per point. Four points take 6 + 2 + 48 = 56 bytes.
Bytes points(const std::vector<std::array<float, 3>>& p) {
    Bytes b = u16(unsigned(p.size()));
    for (const auto& v : p)
        b += floats({v[0], v[1], v[2]});
    return chunk(0x4110, b);
}
// Each face is three point indices starting at 0, plus a fourth 16-bit value. sub is placed after
// the list but inside the same chunk, which is where material and smoothing chunks belong.
Bytes faces(const std::vector<std::array<unsigned, 3>>& f, const Bytes& sub = "") {
    Bytes b = u16(unsigned(f.size()));
    for (const auto& t : f)
        b += u16(t[0]) + u16(t[1]) + u16(t[2]) + u16(7);
    return chunk(0x4120, b + sub);
}
// The list holds indices of faces in the enclosing face chunk, not of points.
Bytes face_material(const std::string& material, std::initializer_list<unsigned> list) {
    Bytes b = name(material) + u16(unsigned(list.size()));
    for (unsigned i : list)
        b += u16(i);
    return chunk(0x4130, b);
}
// There is no count in this chunk: the number of faces in the enclosing chunk decides how many
// groups must be present.
Bytes smoothing(std::initializer_list<std::uint32_t> groups) {
    Bytes b;
    for (std::uint32_t g : groups)
        b += u32(g);
    return chunk(0x4150, b);
}
// Twelve floats: three axes, then an origin of zero.
Bytes identity_matrix() {
    return chunk(0x4160, floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}
// The name comes first, directly in the object chunk, and the mesh chunk follows its ending zero.
Bytes object(const std::string& n, const Bytes& tri) {
    return chunk(0x4000, name(n) + chunk(0x4100, tri));
}
// The two percentages, 50 and 25, come back in the reader test as shininess and as opacity 1 -
// 0.25. The texture is named after the material.
Bytes material(const std::string& n, unsigned char r, unsigned char g, unsigned char b) {
    return chunk(0xAFFF, chunk(0xA000, name(n)) +
                             chunk(0xA020, chunk(0x0011, Bytes{char(r), char(g), char(b)})) +
                             chunk(0xA040, chunk(0x0030, u16(50))) + chunk(0xA050, chunk(0x0030, u16(25))) +
                             chunk(0xA200, chunk(0xA300, name(n + ".png"))));
}
// Keyframe data is a sibling of the mesh section, not a child of it. Left empty, it adds no bytes.
Bytes file(const Bytes& mdata, const Bytes& kfdata = "") {
    return chunk(0x4D4D, chunk(0x0002, u32(3)) + chunk(0x3D3D, mdata) + kfdata);
}
// A key of a track with no spline flags.
Bytes track(unsigned id, const Bytes& value) {
    // The fourth number is the key count, 1. The key itself follows: frame 0, no flags, then the
    // value, whose size depends on the track.
    return chunk(id, u16(0) + u32(0) + u32(0) + u32(1) + u32(0) + u16(0) + value);
}
// n is the name of the object the node places, and 65535 as parent marks a node at the root. Only
// the x translation varies; rotation and scale leave the mesh as it is.
Bytes object_node(unsigned id, unsigned parent, const std::string& n, float tx,
                  const std::string& instance = "") {
    Bytes b = chunk(0xB030, u16(id)) + chunk(0xB010, name(n) + u16(0) + u16(0) + u16(parent));
    // Without an instance name the chunk is left out altogether, instead of being written with an
    // empty name.
    if (!instance.empty()) b += chunk(0xB011, name(instance));
    b += chunk(0xB013, floats({0, 0, 0})) + track(0xB020, floats({tx, 0, 0})) +
         track(0xB021, floats({0, 0, 0, 1})) + track(0xB022, floats({1, 1, 1}));
    return chunk(0xB002, b);
}
// The header chunk goes before the nodes.
Bytes keyframes(const Bytes& nodes) {
    return chunk(0xB000, chunk(0xB00A, u16(5) + name("MAXSCENE") + u32(100)) + nodes);
}

const std::vector<std::array<float, 3>> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Both triangles share the diagonal from point 0 to point 2 and face +z.
const std::vector<std::array<unsigned, 3>> kSquareFaces = {{0, 1, 2}, {0, 2, 3}};

Bytes square_object(const std::string& n = "box", const Bytes& face_sub = "") {
    return object(n, points(kSquare) + identity_matrix() + faces(kSquareFaces, face_sub));
}

// --- the chunk check ------------------------------------------------------------------------------

struct CheckCase {
    // ok is the verdict expected from the checker and from the reader alike. The bytes are a
    // std::string because the files contain zeros.
    const char* name;
    Bytes bytes;
    bool ok;
};

TEST(ChunkCheck3ds, RefusesWhatTheLibraryWouldMisread) {
    const Bytes good = file(material("red", 255, 0, 0) + square_object("box", face_material("red", {0, 1})));
    Bytes zero_length = good;
    // The length field starts 2 bytes into a chunk, after the id, so this overwrites the length of
    // the outermost chunk.
    zero_length.replace(2, 4, u32(0));
    Bytes long_child = good;
    long_child.replace(6 + 2, 4, u32(0x7FFF)); // the version chunk runs past the file
    // Several rows sit right at a limit. The square has points 0 to 3, so face index 4 is refused
    // while 3 passes; it has two faces, so material index 2 is refused, and one smoothing group is
    // too few where two pass. Bytes after the outermost chunk are allowed. Node rows cover parents
    // that form a loop, repeated ids and missing headers. The nesting rows wrap a chunk 40 times
    // in a loop.
    const CheckCase cases[] = {
        {"valid", good, true},
        {"valid_with_trailing_bytes", good + "junk", true},
        {"empty", "", false},
        {"not_3ds", Bytes("PK\x03\x04zip file", 12), false},
        {"truncated", good.substr(0, good.size() - 5), false},
        {"zero_length_chunk", zero_length, false},
        {"child_past_its_parent", long_child, false},
        {"point_count_past_its_chunk",
         file(object("o", chunk(0x4110, u16(1000) + floats({0, 0, 0})))), false},
        {"texel_count_past_its_chunk", file(object("o", points(kSquare) + chunk(0x4140, u16(9) + floats({0, 0})))), false},
        {"face_index_past_the_points", file(object("o", points(kSquare) + faces({{0, 1, 4}}))), false},
        {"face_list_nested_in_a_face_list_hides_nothing",
         file(object("o", points(kSquare) + faces({{0, 1, 9}}, faces({{0, 1, 2}})))), false},
        {"faces_before_points_still_checked", file(object("o", faces({{0, 1, 3}}) + points(kSquare))), true},
        {"face_material_index_past_the_faces", file(square_object("o", face_material("m", {0, 2}))), false},
        {"smoothing_short", file(square_object("o", smoothing({1}))), false},
        {"smoothing_whole", file(square_object("o", smoothing({1, 1}))), true},
        {"name_not_ended", file(chunk(0x4000, "abc")), false},
        {"name_too_long", file(chunk(0x4000, name(std::string(64, 'n')))), false},
        {"node_cycle", file(square_object(), keyframes(object_node(1, 2, "box", 0) + object_node(2, 1, "box", 0))), false},
        {"node_own_parent", file(square_object(), keyframes(object_node(3, 3, "box", 0))), false},
        {"node_ids_repeat", file(square_object(), keyframes(object_node(1, 65535, "box", 0) + object_node(1, 65535, "box", 0))), false},
        {"node_without_id_or_header", file(square_object(), keyframes(chunk(0xB002, track(0xB020, floats({0, 0, 0}))))), false},
        {"node_numbered_as_its_own_parent",
         file(square_object(), keyframes(object_node(0, 65535, "box", 0) +
                                         chunk(0xB002, chunk(0xB002, "") + chunk(0xB010, name("box") + u16(0) + u16(0) + u16(1))))),
         false},
        {"node_chunks_outside_a_node_are_not_its_own",
         file(square_object(), keyframes(chunk(0xB002, "") + chunk(0xB010, name("box") + u16(0) + u16(0) + u16(65535)))), false},
        {"node_header_after_an_end_chunk_is_not_read",
         file(square_object(), keyframes(chunk(0xB002, chunk(0, u16(0)) + chunk(0xB010, name("box") + u16(0) + u16(0) + u16(65535))))),
         false},
        {"scene_name_too_long", file(square_object(), chunk(0xB000, chunk(0xB00A, u16(5) + name("ThirteenChars") + u32(100)))), false},
        {"nested_keyframe_section_does_not_renumber",
         file(square_object(), keyframes(chunk(0xB002, chunk(0xB030, u16(9))) + chunk(0xB000, "") +
                                         chunk(0xB002, chunk(0xB010, name("box") + u16(0) + u16(0) + u16(1))))),
         false},
        {"morph_track_twice_in_a_node",
         file(square_object(), keyframes(chunk(0xB002, chunk(0xB010, name("box") + u16(0) + u16(0) + u16(65535)) +
                                                           track(0xB026, name("a")) + track(0xB026, name("a"))))),
         false},
        {"mesh_nested_in_a_face_list_hides_nothing",
         file(object("o", points(kSquare) + faces({{0, 1, 9}}, chunk(0x3D3D, object("p", points(kSquare)))))), false},
        {"node_tree", file(square_object(), keyframes(object_node(0, 65535, "box", 0) + object_node(1, 0, "box", 1))), true},
        {"key_count_absurd", file(square_object(), keyframes(chunk(0xB002, chunk(0xB020, u16(0) + u32(0) + u32(0) + u32(0x7FFFFFFF))))), false},
        {"camera_data_short", file(chunk(0x4000, name("cam") + chunk(0x4700, floats({1, 2, 3})))), false},
        {"deep_nesting", [] { Bytes b = chunk(0xA010, ""); for (int i = 0; i < 40; ++i) b = chunk(0xA010, b); return file(chunk(0xAFFF, b)); }(), false},
        {"nested_data_section", [] { Bytes b = chunk(0x3D3D, ""); for (int i = 0; i < 40; ++i) b = chunk(0x3D3D, b); return chunk(0x4D4D, b); }(), false},
        {"default_view_with_a_bad_child", file(chunk(0x3000, chunk(0x3010, floats({0, 0, 0, 1})) + u16(0x3020) + u32(0))), false},
        {"keyframes_in_a_project_file_checked", chunk(0xC23D, chunk(0xB000, chunk(0xB002, chunk(0xB020, u16(0) + u32(0) + u32(0) + u32(0x7FFFFFFF))))), false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(chunk_check_3ds(c.bytes.data(), c.bytes.size(), &why), c.ok) << why;
        if (!c.ok) {
            // A refusal has to come with a reason.
            EXPECT_FALSE(why.empty());
        }
        Data3ds d;
        // The reader is called without a place for the reason and must still reach the same
        // verdict, so a refused file is never reported as read.
        EXPECT_EQ(read_3ds_memory(c.bytes.data(), c.bytes.size(), READ_3DS_ALL, &d), c.ok);
    }
}

// --- reading through the library ----------------------------------------------------------------

Data3ds read(const Bytes& bytes, unsigned parts = READ_3DS_ALL) {
    Data3ds d;
    std::string why;
    // This has to be EXPECT, as ASSERT cannot be used in a function that returns a value. After a
    // failure d is still returned, so callers assert sizes before they index.
    EXPECT_TRUE(read_3ds_memory(bytes.data(), bytes.size(), parts, &d, &why)) << why;
    return d;
}

TEST(Reader3ds, MeshWithoutNodesKeepsItsVerticesAndGetsUnitNormals) {
    // Both triangles are wound to face +z, so the normal of each point must be (0, 0, 1), shared
    // or not. Only face 1 is in the material list.
    const Data3ds d = read(file(
        material("red", 255, 0, 0) +
        object("tri", points({{1, 2, 3}, {2, 2, 3}, {1, 3, 3}, {2, 3, 3}}) + identity_matrix() +
                          faces({{0, 1, 2}, {1, 3, 2}}, face_material("red", {1}) + smoothing({1, 1})))));
    ASSERT_EQ(d.meshes.size(), 1u);
    const Mesh3ds& m = d.meshes[0];
    EXPECT_EQ(m.name, "tri");
    EXPECT_EQ(m.positions[0], (std::array<float, 3>{1, 2, 3}));
    ASSERT_EQ(m.faces.size(), 2u);
    // A face that no material chunk lists gets -1; the other holds an index into d.materials.
    EXPECT_EQ(m.face_materials, (std::vector<int>{-1, 0}));
    // One normal per point, 4, not one per face corner, which would be 6.
    ASSERT_EQ(m.normals.size(), 4u);
    for (const auto& n : m.normals) {
        EXPECT_NEAR(n[2], 1.0f, 1e-5f);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
    }
    ASSERT_EQ(d.materials.size(), 1u);
    EXPECT_EQ(d.materials[0].name, "red");
    EXPECT_FLOAT_EQ(d.materials[0].diffuse[0], 1.0f);
    EXPECT_EQ(d.materials[0].texture, "red.png");
    EXPECT_NEAR(d.materials[0].opacity, 0.75f, 1e-3f);
    // The stored 50 percent gives 2^(10 x 0.5 + 1) = 64.
    EXPECT_NEAR(d.materials[0].shininess, std::pow(2.0f, 10 * 0.5f + 1), 1e-2f);
}

// With no nodes to set the order, the mesh written last comes out first.
TEST(Reader3ds, NodeLessMeshesComeInReverseOrder) {
    const Data3ds d = read(file(square_object("first") + square_object("second")));
    ASSERT_EQ(d.meshes.size(), 2u);
    EXPECT_EQ(d.meshes[0].name, "second");
    EXPECT_EQ(d.meshes[1].name, "first");
}

TEST(Reader3ds, EachInstanceTransformsItsOwnCopy) {
    // Two root nodes place the same object, with different offsets and instance names.
    const Data3ds d = read(file(square_object("box"), keyframes(object_node(0, 65535, "box", 10, "left") +
                                                                object_node(1, 65535, "box", 20, "right"))));
    ASSERT_EQ(d.meshes.size(), 2u);
    float xs[2] = {d.meshes[0].positions[1][0], d.meshes[1].positions[1][0]};
    // The order of the two instances is left open, so the values are sorted first and the names
    // are accepted either way round.
    std::sort(xs, xs + 2);
    EXPECT_FLOAT_EQ(xs[0], 11.0f); // vertex (1, 0, 0) moved by 10, not by 10 + 20
    EXPECT_FLOAT_EQ(xs[1], 21.0f);
    EXPECT_TRUE((d.meshes[0].name == "left" && d.meshes[1].name == "right") ||
                (d.meshes[0].name == "right" && d.meshes[1].name == "left"));
}

TEST(Reader3ds, MaterialsNamedAlikeAreNumberedAndCamerasTurned) {
    // The eight floats are position, target, roll and lens.
    const Bytes cam = chunk(0x4000, name("cam") + chunk(0x4700, floats({1, 2, 3, 4, 5, 6, 0, 45})));
    const Data3ds d =
        read(file(material("same", 1, 2, 3) + material("Same", 1, 2, 3) + material("same", 1, 2, 3) + cam));
    ASSERT_EQ(d.materials.size(), 3u);
    // One repeated name is enough for numbering by index, and the first holder of the name is
    // renamed too.
    EXPECT_EQ(d.materials[0].name, "QVK_mat_0");
    EXPECT_EQ(d.materials[2].name, "QVK_mat_2");
    ASSERT_EQ(d.cameras.size(), 1u);
    // The axes are turned from (x, y, z) to (x, z, -y), so (1, 2, 3) becomes (1, 3, -2), with 1 as
    // the fourth component.
    EXPECT_EQ(d.cameras[0].position, (std::array<float, 4>{1, 3, -2, 1}));
    EXPECT_EQ(d.cameras[0].target, (std::array<float, 4>{4, 6, -5, 1}));
    EXPECT_FLOAT_EQ(d.cameras[0].fov, 2400.0f / 45.0f); // the file stores the lens, the library gives degrees

    // The file holds all three kinds, so the empty lists come from the part flag and not from the
    // input.
    const Data3ds only_cameras = read(file(material("a", 1, 2, 3) + square_object() + cam), READ_3DS_CAMERAS);
    EXPECT_TRUE(only_cameras.materials.empty());
    EXPECT_TRUE(only_cameras.meshes.empty());
    EXPECT_EQ(only_cameras.cameras.size(), 1u);
}

TEST(Reader3ds, AssimpWrittenFileAgreesInCountsAndBounds) {
    const fs::path dir = test::make_temp_dir("reader_3ds_reference");
    // The temporary stream is closed at the end of this statement, so assimp finds a complete
    // file. The shape is a quad and a triangle, 2 x 3 x 4 in size.
    std::ofstream(dir / "src.obj") << "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\nv 0 0 4\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                      "f 1/1 2/2 3/3 4/1\nf 1/1 2/2 5/3\n";
    ASSERT_TRUE(test::assimp_export(dir / "src.obj", dir / "model.3ds", "3ds", test::FileKind::TDS));
    Data3ds d;
    std::string why;
    ASSERT_TRUE(read_3ds_file((dir / "model.3ds").c_str(), READ_3DS_ALL, &d, &why)) << why;
    test::TriangleSet reference;
    ASSERT_TRUE(test::assimp_triangles(dir / "model.3ds", &reference));
    std::size_t faces = 0;
    // Starts with the bounds inside out, so the first point replaces them on every axis.
    std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Mesh3ds& m : d.meshes) {
        faces += m.faces.size();
        for (const auto& p : m.positions)
            for (int i = 0; i < 3; ++i)
                lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
    }
    std::array<float, 3> rlo{1e9f, 1e9f, 1e9f}, rhi{-1e9f, -1e9f, -1e9f};
    for (const auto& t : reference.triangles)
        for (const auto& c : t)
            for (int i = 0; i < 3; ++i)
                rlo[i] = std::min(rlo[i], c.p[i]), rhi[i] = std::max(rhi[i], c.p[i]);
    EXPECT_EQ(faces, reference.triangles.size());
    // The quad gives 2 triangles and the other face 1. The fixed number catches a face lost in the
    // export, which both readings would miss alike.
    EXPECT_EQ(faces, 3u);
    for (int i = 0; i < 3; ++i) {
        // Compares sizes along each axis, not the bounds themselves, so a mere offset between the
        // two readings would not fail here.
        EXPECT_NEAR(hi[i] - lo[i], rhi[i] - rlo[i], 1e-4f) << "axis " << i;
    }
    fs::remove_all(dir);
}

TEST(Reader3ds, MissingFileFails) {
    Data3ds d;
    EXPECT_FALSE(read_3ds_file("/nonexistent/a.3ds", READ_3DS_ALL, &d));
}

} // namespace
} // namespace qvk
