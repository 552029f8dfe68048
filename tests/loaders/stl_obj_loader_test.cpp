// The built-in loaders' records, the STL loader and the two OBJ loaders: tiny
// files the tests write, and files other tools write checked against
// assimp's importer.
#include "loader_fixture.h"

#include <cstring>
#include <memory>

#include "common/reference_tools.h"
#include "common/log_capture.h"
#include "qvk/loaders/loader3d_ccgltf.h"
#include "qvk/loaders/loader3d_lib3ds.h"
#include "qvk/loaders/loader3d_obj.h"
#include "qvk/loaders/loader3d_obj_v2.h"
#include "qvk/loaders/loader3d_stl.h"
#include "qvk/scene/material_mgr.h"

namespace {

using namespace qvk;
using namespace qvk::test;
namespace fs = std::filesystem;

// --- records ---------------------------------------------------------------------------------------

TEST(BuiltInLoaders, RecordsAndExtensions) {
    // Each row owns its loader through the base class, so one loop can put the same questions to
    // five different types.
    struct Row {
        std::unique_ptr<Loader3D> loader;
        const char* name;
        const char* description;
        const char* accepted; // extension answered true, null for none
    };
    // The extensions come in mixed case because matching must ignore case. ".OBJx" expects the
    // second OBJ loader to accept a text that runs on after ".obj".
    Row rows[] = {
        {std::make_unique<Loader3D_Lib3ds>(), "lib3ds", "Lib3ds loader (core plugin).", ".3dS"},
        {std::make_unique<Loader3D_OBJ>(), "ObjLoaderV1", "OBJ 3D loader (core plugin).", ".oBj"},
        {std::make_unique<Loader3D_OBJ_V2>(), "ObjLoaderV2",
         "OBJ loader based on Tiny OBJ Loader (core plugin).", ".OBJx"},
        {std::make_unique<Loader3D_STL>(), "STL", "STL (StereoLithography) 3D loader (core plugin).",
         nullptr},
        {std::make_unique<Loader3D_CCGLTF>(), "glTF", "glTF 3D loader (core plugin).", nullptr},
    };
    for (Row& row : rows) {
        Loader3D& l = *row.loader;
        EXPECT_STREQ(l.get_name(), row.name);
        EXPECT_STREQ(l.get_description(), row.description);
        EXPECT_EQ(l.get_type(), PLUGIN_TYPE_LOADER3D) << row.name;
        EXPECT_STREQ(l.get_loader_name(), "") << "the plug-in record names it";
        EXPECT_EQ(l.get_scale_factor(), 1.0f);
        // Only the 13 characters up to the opening bracket are compared; what follows them is left
        // open.
        EXPECT_EQ(std::strncmp(l.get_build_info(), "BUILD_DATE: [", 13), 0) << row.name;
        EXPECT_TRUE(l.initialize());
        EXPECT_TRUE(l.initialize()) << "a second initialize is harmless";
        EXPECT_TRUE(l.terminate());
        // A row with a null extension gets only the refusals below.
        if (row.accepted) {
            EXPECT_TRUE(l.is_extension_supported(row.accepted)) << row.name;
        }
        // Near misses: "obj" lacks the dot, ".3d" is cut short and ".3xs" differs in one letter.
        // ".stl" and ".gltf" are refused by every row, the STL and glTF loaders included.
        for (const char* other : {".stl", "obj", ".3d", "", ".3xs", ".gltf"})
            EXPECT_FALSE(l.is_extension_supported(other)) << row.name << " " << other;
        EXPECT_FALSE(l.is_extension_supported(nullptr));
    }
}

// --- STL -----------------------------------------------------------------------------------------------

std::string le32(std::uint32_t v) {
    // Copies the value as it lies in memory, so the bytes are little-endian on a little-endian
    // host. The explicit length keeps zero bytes: 3 becomes 03 00 00 00, which a C string would
    // cut after the first byte.
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string lef(float v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Builds a binary STL: 80 header bytes, a 4-byte count, then 50 bytes for each triangle. The count
// and the number of records are separate arguments so that a test can make them disagree: (4, 3)
// gives 234 bytes where four triangles need 284.
std::string stl_bytes(std::uint32_t claimed, std::uint32_t written) {
    std::string s(80, ' ');
    s.replace(0, 5, "solid"); // binary headers may start so: the size decides
    s += le32(claimed);
    for (std::uint32_t i = 0; i < written; ++i) {
        // One normal (0, 0, 1), then the corners (1, 2, 3), (4, 5, 6) and (7, 8, 9 + i). The last
        // value differs from record to record, so no two triangles are equal.
        for (float v : {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f + float(i)})
            s += lef(v);
        // The two attribute bytes that end a record, bringing the 48 bytes of floats to 50.
        // Without them each later record would be read from the wrong offset.
        s += std::string(2, '\0');
    }
    return s;
}

TEST(StlLoader, TinyFiles) {
    const fs::path dir = make_temp_dir("stl_loader");
    // A successful load and a mesh are separate expectations: a count of zero loads but yields no
    // mesh. "absurd.stl" guards the size check against wrapping: 0xFFFFFFFF * 50 + 84 is 34 in
    // 32-bit arithmetic, less than the file's 134 bytes. "three.stx" has good contents and fails
    // on its extension alone.
    struct Row {
        const char* name;
        std::string bytes;
        bool loads;
        std::uint64_t vertices; // of the one mesh; 0: no mesh
    } rows[] = {
        {"three.stl", stl_bytes(3, 3), true, 9},
        {"mixed.Stl", stl_bytes(1, 1), true, 3},
        {"none.STL", stl_bytes(0, 0), true, 0},
        {"empty.stl", "", false, 0},
        {"header.stl", std::string(80, 'x'), false, 0},
        {"short.stl", stl_bytes(4, 3), false, 0},
        {"absurd.stl", stl_bytes(0xFFFFFFFFu, 1), false, 0},
        {"ascii.stl", "solid x\nfacet normal 0 0 1\nendsolid x\n", false, 0},
        {"three.stx", stl_bytes(3, 3), false, 0},
    };
    Loader3D_STL loader;
    // The directory is passed with its trailing slash, and the rows then load by bare file name.
    loader.set_model_dir((dir.string() + "/").c_str());
    for (Row& row : rows) {
        write_file(dir / row.name, row.bytes);
        ModelHolder model;
        EXPECT_EQ(loader.load_from_file_v2(model.get(), row.name, "ignored"), row.loads) << row.name;
        const std::vector<Mesh*> meshes = meshes_of(*model);
        // Must be an ASSERT, since meshes[0] is read below. It also checks that a refused file
        // leaves no mesh behind in the model.
        ASSERT_EQ(meshes.size(), row.vertices ? 1u : 0u) << row.name;
        if (!row.vertices) continue;
        MeshData* data = meshes[0]->get_data();
        EXPECT_EQ(data->get_num_vertices(), row.vertices);
        EXPECT_EQ(data->get_num_faces(), 0u) << "a plain triangle list";
        const vec4 p = data->get_position_4f(0), n = data->get_normal(0), c = data->get_color(1);
        // The loader turns file axes (x, y, z) into (x, -z, y): the first corner (1, 2, 3) arrives
        // as (1, -3, 2), and the normal (0, 0, 1) as (0, -1, 0). Positions get w = 1 and normals w
        // = 0.
        EXPECT_EQ((std::array<float, 4>{p.x, p.y, p.z, p.w}), (std::array<float, 4>{1, -3, 2, 1}));
        EXPECT_EQ((std::array<float, 4>{n.x, n.y, n.z, n.w}), (std::array<float, 4>{0, -1, 0, 0}));
        // The records written above hold no colour, so white is what the loader must fill in.
        EXPECT_EQ((std::array<float, 4>{c.x, c.y, c.z, c.w}), (std::array<float, 4>{1, 1, 1, 1}));
    }
}

TEST(StlLoader, ShortAndMissingFilesAreLogged) {
    const fs::path dir = make_temp_dir("stl_loader_log");
    write_file(dir / "short.stl", stl_bytes(2, 1));
    // Has to exist before the loads whose messages it is to catch.
    qvk::test::LogCapture log;
    Loader3D_STL loader;
    ModelHolder model;
    // Kept in a variable because the expected message repeats the path exactly as it was passed
    // in.
    const std::string missing = (dir / "missing.stl").string();
    EXPECT_FALSE(loader.load_from_file(model.get(), missing.c_str()));
    EXPECT_EQ(log.count("[STL] unable to load file: " + missing), 1);
    EXPECT_FALSE(loader.load_from_file(model.get(), (dir / "short.stl").string().c_str()));
    EXPECT_TRUE(log.contains_prefix("[STL] file ")) << "a short file says so";
}

// Inverse of the STL loader's turn (x, y, z) to (x, -z, y): a loaded (1, -3, 2) goes back to (1,
// 2, 3). Passed to model_triangles so that the result can be compared in file axes.
std::array<float, 3> stl_undo(const vec4& v) {
    return {v.x, v.z, -v.y};
}

// Twelve triangles, two to a side: four under red, then eight under blue. The tests rely on these
// counts and on that order. Face corners are position/texture/normal indices counted from 1.
const char* const CUBE_OBJ = R"(# a unit box with texture coordinates and normals
mtllib box.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn 0 -1 0
vn 0 1 0
vn -1 0 0
vn 1 0 0
g box
usemtl red
f 1/1/1 4/4/1 3/3/1
f 1/1/1 3/3/1 2/2/1
f 5/1/2 6/2/2 7/3/2
f 5/1/2 7/3/2 8/4/2
usemtl blue
f 1/1/3 2/2/3 6/3/3
f 1/1/3 6/3/3 5/4/3
f 4/1/4 8/2/4 7/3/4
f 4/1/4 7/3/4 3/4/4
f 1/1/5 5/2/5 8/3/5
f 1/1/5 8/3/5 4/4/5
f 2/1/6 3/2/6 7/3/6
f 2/1/6 7/3/6 6/4/6
)";

// Values chosen for their edge cases: an Ns above and one at the bottom of the range the loader
// keeps, a Tr in place of an opacity, a map_Kd with options before the name, and one that climbs
// out of the directory.
const char* const BOX_MTL = R"(newmtl red
Kd 1 0 0
Ns 1000
Tr 0.25
map_Kd -s 1 1 1 red.png
newmtl blue
Kd 0 0 1
Ns 0
map_Kd ../outside.png
)";

// Both files go into one directory because the mtllib line names box.mtl without a path.
fs::path write_box(const std::string& tag) {
    const fs::path dir = make_temp_dir(tag);
    write_file(dir / "box.obj", CUBE_OBJ);
    write_file(dir / "box.mtl", BOX_MTL);
    return dir;
}

TEST(StlLoader, FilesOfAdmeshAndAssimpMatchAssimp) {
    const fs::path dir = write_box("stl_loader_tools");
    ASSERT_TRUE(assimp_export(dir / "box.obj", dir / "assimp.stl", "stlb", FileKind::STL_BINARY));
    ASSERT_TRUE(assimp_export(dir / "box.obj", dir / "ascii.stl", "stl", FileKind::STL_ASCII));
    // Converts the ASCII file written just before, so the order of these steps matters. The loader
    // is then tried on binary files from two independent writers.
    ASSERT_TRUE(admesh_write_binary_stl(dir / "ascii.stl", dir / "admesh.stl"));
    for (const char* name : {"assimp.stl", "admesh.stl"}) {
        Loader3D_STL loader;
        ModelHolder model;
        ASSERT_TRUE(loader.load_from_file(model.get(), (dir / name).string().c_str())) << name;
        // Only positions are collected here: texture coordinates and normals are both switched
        // off.
        TriangleSet ours = model_triangles(*model, stl_undo, false, false), theirs;
        ASSERT_TRUE(assimp_triangles(dir / name, &theirs));
        // Checked apart from the comparison, which two equally incomplete sets could still pass.
        EXPECT_EQ(ours.triangles.size(), 12u) << name;
        EXPECT_TRUE(same_triangles(ours, theirs)) << name;
    }
}

// --- OBJ -------------------------------------------------------------------------------------------------

template <class Loader> bool load_obj(Model* model, const fs::path& dir, const char* name) {
    // A fresh loader for each call, so no directory or other state carries over from one load to
    // the next. The name is relative to `dir`.
    Loader loader;
    loader.set_model_dir((dir.string() + "/").c_str());
    return loader.load_from_file(model, name);
}

TEST(ObjLoaders, BothAgreeWithAssimpOnTheSameFile) {
    const fs::path dir = write_box("obj_loaders_box");
    ModelHolder v1, v2;
    ASSERT_TRUE(load_obj<Loader3D_OBJ>(v1.get(), dir, "box.obj"));
    ASSERT_TRUE(load_obj<Loader3D_OBJ_V2>(v2.get(), dir, "box.obj"));
    TriangleSet theirs;
    ASSERT_TRUE(assimp_triangles(dir / "box.obj", &theirs));
    // The default same_axes is right here, since the OBJ loaders keep the file's axes, unlike the
    // STL loader.
    const TriangleSet one = model_triangles(*v1), two = model_triangles(*v2);
    EXPECT_EQ(one.triangles.size(), 12u);
    EXPECT_TRUE(same_triangles(one, theirs));
    EXPECT_TRUE(same_triangles(two, theirs));
    EXPECT_TRUE(same_triangles(one, two));
    // The second gives texture coordinates (u, v, 1, 1), the first (u, v, 0, 1).
    EXPECT_EQ(meshes_of(*v1)[0]->get_data()->get_uv0(0).z, 0.0f);
    EXPECT_EQ(meshes_of(*v2)[0]->get_data()->get_uv0(0).z, 1.0f);
}

TEST(ObjLoaders, ObjAndMtlFilesOfAssimpMatchAssimp) {
    const fs::path dir = write_box("obj_loaders_assimp");
    ASSERT_TRUE(assimp_export(dir / "box.obj", dir / "out.obj", "obj", FileKind::OBJ));
    ModelHolder v1, v2;
    ASSERT_TRUE(load_obj<Loader3D_OBJ>(v1.get(), dir, "out.obj"));
    ASSERT_TRUE(load_obj<Loader3D_OBJ_V2>(v2.get(), dir, "out.obj"));
    TriangleSet theirs;
    // The reference is read from the exported out.obj, not from box.obj, so anything the export
    // itself changed affects both sides alike.
    ASSERT_TRUE(assimp_triangles(dir / "out.obj", &theirs));
    EXPECT_TRUE(same_triangles(model_triangles(*v1), theirs));
    EXPECT_TRUE(same_triangles(model_triangles(*v2), theirs));
}

TEST(ObjLoaders, MaterialsAndTextureNames) {
    const fs::path dir = write_box("obj_loaders_materials");
    // Materials are registered by name once: give this test's its own names.
    std::string obj = CUBE_OBJ, mtl = BOX_MTL;
    // "mtl red\n" matches both "usemtl red" in the OBJ and "newmtl red" in the MTL, so the two
    // files stay in step. Inserting after the four characters "mtl " gives "mtl mat_v1_red\n",
    // which no longer matches, and so the search ends.
    for (std::string* text : {&obj, &mtl})
        for (const char* keyword : {"mtl red\n", "mtl blue\n"})
            for (std::size_t at; (at = text->find(keyword)) != std::string::npos;)
                text->insert(at + 4, "mat_v1_");
    write_file(dir / "box.obj", obj);
    write_file(dir / "box.mtl", mtl);
    ModelHolder model;
    ASSERT_TRUE(load_obj<Loader3D_OBJ>(model.get(), dir, "box.obj"));
    Material* red = model->get_material_by_name("mat_v1_red");
    Material* blue = model->get_material_by_name("mat_v1_blue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    // The file says Ns 1000; the loader caps the shininess at 128.
    EXPECT_FLOAT_EQ(red->get_shininess(), 128.0f);
    EXPECT_FLOAT_EQ(blue->get_shininess(), 1.0f) << "an Ns of 0 gives 1";
    // 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(red->get_opacity(), 0.75f) << "Tr is the transparency";
    EXPECT_EQ(queued_textures(red), std::vector<std::string>{"red.png"}) << "map_Kd options are no file name";
    EXPECT_TRUE(queued_textures(blue).empty()) << "a name leaving the model directory is refused";
    // Two usemtl blocks: two groups, each mesh with its material on every face.
    const std::vector<Mesh*> meshes = meshes_of(*model);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_STREQ(meshes[0]->get_name(), "obj_group_mat_v1_red_1");
    EXPECT_EQ(meshes[0]->get_data()->get_face_material_ids()[0], red->get_id());
    // Blue has eight triangles, so index 7 is its last face; a loader that set only the first id
    // would fail here.
    EXPECT_EQ(meshes[1]->get_data()->get_face_material_ids()[7], blue->get_id());
}

TEST(ObjLoaders, TinyFiles) {
    const fs::path dir = make_temp_dir("obj_loaders_tiny");
    struct Row {
        const char* name;
        // Null means that no file is written, which makes the missing-file row. Empty text still
        // writes a file, and that one must load with no triangles.
        const char* text;
        bool loads;
        std::uint64_t triangles; // over all meshes, both loaders
    } rows[] = {
        {"quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", true, 2},
        {"negative.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\n", true, 1},
        {"crlf.obj", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", true, 1},
        {"nopositions.obj", "f 1 2 3\n", true, 0},
        {"empty.obj", "", true, 0},
        {"upper.OBJ", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", true, 1},
        {"wrong.ob", "v 0 0 0\n", false, 0},
        {"missing.obj", nullptr, false, 0},
    };
    for (const Row& row : rows) {
        if (row.text) write_file(dir / row.name, row.text);
        ModelHolder v1, v2;
        EXPECT_EQ(load_obj<Loader3D_OBJ>(v1.get(), dir, row.name), row.loads) << row.name;
        EXPECT_EQ(load_obj<Loader3D_OBJ_V2>(v2.get(), dir, row.name), row.loads) << row.name;
        // These texts hold no texture coordinates or normals, so positions alone are compared.
        const TriangleSet one = model_triangles(*v1, same_axes, false, false);
        const TriangleSet two = model_triangles(*v2, same_axes, false, false);
        EXPECT_EQ(one.triangles.size(), row.triangles) << row.name;
        EXPECT_EQ(two.triangles.size(), row.triangles) << row.name;
        // The quad is left out because it may be split along either diagonal: both results have
        // two correct triangles, yet the sets differ.
        if (row.triangles == 1) {
            EXPECT_TRUE(same_triangles(one, two)) << row.name;
        }
    }
}

TEST(ObjLoaders, NegativeIndicesCountFromTheEndAndFacesWithoutNormalsAreFlat) {
    const fs::path dir = make_temp_dir("obj_loaders_negative");
    // Four positions, so -3 means 4 - 3 + 1 = 2, the second one, at the origin. The first, at 9 9
    // 9, is a decoy that would show up as x = 9. The vn line is another: it must neither shift the
    // position count nor be used as the face's normal.
    write_file(dir / "n.obj", "v 9 9 9\nvn 0 1 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n");
    ModelHolder model;
    ASSERT_TRUE(load_obj<Loader3D_OBJ>(model.get(), dir, "n.obj"));
    MeshData* data = meshes_of(*model).at(0)->get_data();
    EXPECT_EQ(data->get_position_4f(0).x, 0.0f) << "-3 is the third position from the end";
    const vec4 n = data->get_normal(1);
    // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), clearly different from
    // the file's unused normal (0, 1, 0).
    EXPECT_EQ((std::array<float, 3>{n.x, n.y, n.z}), (std::array<float, 3>{0, 0, 1}))
        << "a face without normal indices takes its own flat normal";
}

TEST(ObjLoaders, VerticesGoIntoSeparateArraysWhenTheModelAsks) {
    const fs::path dir = write_box("obj_loaders_separate");
    ModelHolder interleaved, separate;
    MeshDataVertexAttribsAllocParams params;
    params.separate_arrays = true;
    // Set before the load, because the vertex arrays are allocated while loading.
    separate->set_mesh_vertex_alloc_params(params);
    ASSERT_TRUE(load_obj<Loader3D_OBJ>(interleaved.get(), dir, "box.obj"));
    ASSERT_TRUE(load_obj<Loader3D_OBJ>(separate.get(), dir, "box.obj"));
    // Proves that the setting took effect; otherwise the comparison below could be between two
    // interleaved models and show nothing.
    ASSERT_FALSE(meshes_of(*separate).at(0)->get_data()->has_interleaved_vertices());
    EXPECT_TRUE(same_triangles(model_triangles(*separate), model_triangles(*interleaved), 0.0f));
}

} // namespace
