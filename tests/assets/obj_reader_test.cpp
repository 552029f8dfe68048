/*
 * Feeds short OBJ and MTL texts to two readers, obj_read_* and tinyobj_read_*, and compares the
 * structures they fill with values worked out by hand. A table of rows drives the small-file
 * checks: one loop writes each text into a temporary directory, reads it back and hands the result
 * to the row's lambda. Separate tests cover flat normals, count lines, log lines and missing
 * files. The last test has assimp write a cube, flattens the output of both readers into
 * TriangleSet values and compares these with each other and with assimp's own reading of the file.
 */
#include "qvk/assets/obj_reader.h"
#include "qvk/assets/obj_reader_tinyobj.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "triangle_sets.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using test::TriangleSet;

// Replaces whatever the file held, so the same model.obj can be reused row after row.
void write_text(const fs::path& file, const std::string& text) {
    // Binary mode keeps "\r\n" and "\n" as written on every platform, which the CRLF row relies
    // on. The stream is a temporary, so the file is flushed and closed before a reader opens it.
    std::ofstream(file, std::ios::binary) << text;
}

// Gives the first group with this name, or null. The pointer leads into d.groups, so it must not
// outlive d or a change to that vector.
const ObjGroup* group_named(const ObjData& d, const std::string& name) {
    for (const ObjGroup& g : d.groups)
        if (g.name == name) return &g;
    return nullptr;
}

// Works like group_named: first match or null, pointing into d.materials.
const ObjMaterialRecord* material_named(const ObjData& d, const std::string& name) {
    for (const ObjMaterialRecord& m : d.materials)
        if (m.name == name) return &m;
    return nullptr;
}

// Resolves all three corners through obj_triangle_corners and keeps one, so a check can compare
// coordinates instead of indices. k must be 0, 1 or 2.
std::array<float, 3> corner_position(const ObjData& d, const ObjTriangle& t, int k) {
    ObjCorner c[3];
    std::array<float, 3> face;
    obj_triangle_corners(d, t, c, &face);
    return c[k].position;
}

// One row of the table. The texts are C strings, so they cannot hold a zero byte, and check runs
// after the file has been read successfully.
struct ObjCase {
    const char* name;
    const char* obj;
    const char* mtl; // written as m.mtl beside the file when not null
    std::function<void(const ObjData&)> check;
};

// Unit square in the z = 0 plane, counterclockwise seen from +z. Corners 1 2 3 therefore have the
// flat normal (0, 0, 1).
const char* const kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// clang-format off
const ObjCase kObjCases[] = {
    {"quad_is_a_fan", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", nullptr, [](const ObjData& d) {
        // No g or usemtl line comes before the face, so it must land in the default group.
        ASSERT_EQ(d.groups.size(), 1u);
        EXPECT_EQ(d.groups[0].name, OBJ_DEFAULT_GROUP);
        ASSERT_EQ(d.groups[0].triangles.size(), 2u);
        // Stored indices start at 0. The quad 1 2 3 4 becomes (0, 1, 2) and (0, 2, 3), both
        // sharing the first corner.
        EXPECT_EQ(d.groups[0].triangles[1].position, (std::array<std::int32_t, 3>{0, 2, 3}));
    }},
    {"fan_continues_on_next_line",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
     "f 1/1/1 2/2/2 3/3/3\n4/4/4\ng next\n", nullptr, [](const ObjData& d) {
        // The f line has three corners and the line below it adds a fourth, giving 3 - 2 + 1 = 2
        // triangles.
        ASSERT_EQ(d.triangle_count, 2u);
        EXPECT_EQ(d.groups[0].triangles[1].position, (std::array<std::int32_t, 3>{0, 2, 3}));
        EXPECT_EQ(d.groups[0].triangles[1].texcoord, (std::array<std::int32_t, 3>{0, 2, 3}));
        // Looking for more corners must stop at the g line without swallowing it, or this group
        // would be lost.
        EXPECT_NE(group_named(d, "next"), nullptr);
    }},
    {"negative_indices_count_from_the_end", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 5 5 5\nf -1 1 2\n", nullptr,
     [](const ObjData& d) {
        // A negative index counts back from the vertices read so far, not from the final list.
        // With three vertices, -3 -2 -1 gives 0, 1, 2; after the fourth, -1 means index 3, the
        // vertex (5, 5, 5).
        ASSERT_EQ(d.triangle_count, 2u);
        EXPECT_EQ(d.groups[0].triangles[0].position, (std::array<std::int32_t, 3>{0, 1, 2}));
        EXPECT_EQ(corner_position(d, d.groups[0].triangles[1], 0), (std::array<float, 3>{5, 5, 5}));
    }},
    {"zero_and_past_the_end_take_the_first", "v 7 8 9\nv 1 0 0\nv 1 1 0\nf 0 2 99\nf -5 2 3\n", nullptr,
     [](const ObjData& d) {
        // With three vertices, 0, 99 and -5 all miss the list. Each falls back to index 0, and the
        // face is kept rather than dropped.
        ASSERT_EQ(d.triangle_count, 2u);
        EXPECT_EQ(d.groups[0].triangles[0].position, (std::array<std::int32_t, 3>{0, 1, 0}));
        EXPECT_EQ(d.groups[0].triangles[1].position[0], 0);
    }},
    {"faces_without_positions_are_dropped", "vn 0 0 1\nf 1 2 3\nf 1//1 2//1 3//1\n", nullptr, [](const ObjData& d) {
        // The file has no v line at all, so there is no first vertex to fall back on and both
        // faces vanish. A group may still exist, but it must be empty.
        EXPECT_EQ(d.triangle_count, 0u);
        for (const ObjGroup& g : d.groups) EXPECT_TRUE(g.triangles.empty());
    }},
    {"numbers_as_scanf_reads_them", "v +1.5 -2e1 3E-1\nv 1 0 0\nv 0 1 0\nf +1 +2 +3\n", nullptr, [](const ObjData& d) {
        // Positions are a flat list of floats: three vertices give 9 entries.
        ASSERT_EQ(d.positions.size(), 9u);
        EXPECT_FLOAT_EQ(d.positions[0], 1.5f);
        EXPECT_FLOAT_EQ(d.positions[1], -20.0f);
        EXPECT_FLOAT_EQ(d.positions[2], 0.3f);
        EXPECT_EQ(d.triangle_count, 1u);
    }},
    {"crlf_names_stop_before_the_cr", "g left side\r\nusemtl red\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n",
     "newmtl red\r\nKd 1 0 0\r\n", [](const ObjData& d) {
        // The name keeps its inner space but loses the "\r" that ends the line.
        EXPECT_NE(group_named(d, "left side"), nullptr);
        // The suffix is 1 because the g line has already made a group; in the next row, where
        // usemtl comes first, numbering starts at 0.
        const ObjGroup* g = group_named(d, "obj_group_red_1");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->materials.size(), 1u);
        // A group holds indices into d.materials, not names.
        EXPECT_EQ(d.materials[g->materials[0]].name, "red");
    }},
    {"usemtl_twice_gives_two_groups", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\nusemtl red\nf 1 2 3\n",
     "newmtl red\nKd 1 0 0\n", [](const ObjData& d) {
        const ObjGroup* a = group_named(d, "obj_group_red_0");
        const ObjGroup* b = group_named(d, "obj_group_red_1");
        ASSERT_TRUE(a && b);
        // Two groups are made, but both must refer to the one material. Its face_lines then counts
        // the f lines of both groups, 1 + 1 = 2.
        EXPECT_EQ(obj_group_material(d, *a), obj_group_material(d, *b));
        EXPECT_EQ(d.materials[obj_group_material(d, *a)].diffuse, (std::array<float, 4>{1, 0, 0, 1}));
        EXPECT_EQ(d.materials[obj_group_material(d, *a)].face_lines, 2u);
    }},
    {"same_group_name_gathers_faces", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 1 2 3\n", nullptr,
     [](const ObjData& d) {
        // Going back to "a" reopens the earlier group. The total of 2 also shows that no default
        // group is left over from the lines before the first g.
        ASSERT_NE(group_named(d, "a"), nullptr);
        EXPECT_EQ(group_named(d, "a")->triangles.size(), 2u);
        EXPECT_EQ(d.groups.size(), 2u);
    }},
    {"empty_group_name_is_numbered", "g\nv 0 0 0\ng\n", nullptr, [](const ObjData& d) {
        // Each bare g makes its own group, even though neither receives a face.
        EXPECT_NE(group_named(d, "obj_group_0"), nullptr);
        EXPECT_NE(group_named(d, "obj_group_1"), nullptr);
    }},
    {"mtl_specular_needs_illum_2_first", "mtllib m.mtl\n",
     "newmtl a\nKs 1 1 1\nillum 2\nnewmtl b\nillum 2\nKs 1 1 1\n", [](const ObjData& d) {
        // Order matters within a material: a has Ks before illum 2, so its specular stays at the
        // 0.2 default, while b has illum 2 first and takes the 1 1 1.
        EXPECT_EQ(material_named(d, "a")->specular, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 1}));
        EXPECT_EQ(material_named(d, "b")->specular, (std::array<float, 4>{1, 1, 1, 1}));
    }},
    {"mtl_tr_is_transparency", "mtllib m.mtl\n", "newmtl a\nTr 0.25\nnewmtl b\nd 0.25\n", [](const ObjData& d) {
        // Tr is turned round, 1 - 0.25 = 0.75, whereas d is taken as it stands.
        EXPECT_FLOAT_EQ(material_named(d, "a")->opacity, 0.75f);
        EXPECT_FLOAT_EQ(material_named(d, "b")->opacity, 0.25f);
    }},
    {"mtl_map_kd_without_options", "mtllib m.mtl\n",
     "newmtl a\nmap_Kd -s 1 1 1 -o 0.5 -bm 2 -clamp on wood grain.png\nmap_Kd plain.png\n", [](const ObjData& d) {
        const ObjMaterialRecord* a = material_named(d, "a");
        // Options are skipped together with their values, three numbers after -s but just one
        // after -o, and the rest of the line is the name, spaces included. A second map_Kd adds a
        // texture instead of replacing the first.
        ASSERT_EQ(a->texture_count, 2);
        EXPECT_EQ(a->textures[0], "wood grain.png");
        EXPECT_EQ(a->textures[1], "plain.png");
    }},
    {"mtl_newmtl_at_the_end_of_the_text", "mtllib m.mtl\n", "newmtl", [](const ObjData& d) {
        // The keyword is the very last thing in the text, with no name and no newline after it,
        // and still has to produce a material.
        EXPECT_NE(material_named(d, ""), nullptr);
    }},
    {"mtl_defaults_and_failed_scans", "mtllib m.mtl\nusemtl ghost\n", "newmtl a\nKd x y z\nNs 1000\n", [](const ObjData& d) {
        const ObjMaterialRecord* a = material_named(d, "a");
        // Kd finds no numbers in "x y z", so the diffuse colour a new MTL material starts with
        // remains.
        EXPECT_EQ(a->diffuse, (std::array<float, 4>{0.7f, 0.7f, 0.8f, 1}));
        EXPECT_FLOAT_EQ(a->ns, 1000.0f);
        // usemtl names a material that the library does not define. One is created for it, with a
        // different starting colour from a newmtl entry.
        const ObjMaterialRecord* ghost = material_named(d, "ghost");
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->diffuse, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1}));
        // Index 0 is reserved for the default material, so materials from a library come after it.
        EXPECT_EQ(d.materials[0].name, OBJ_DEFAULT_MATERIAL);
    }},
    {"mtllib_leaving_the_directory_is_not_read", "mtllib ../m.mtl\nmtllib /etc/m.mtl\n", nullptr, [](const ObjData& d) {
        // Refused paths are kept as written and in file order. The one remaining material is the
        // default, so nothing was loaded from either path.
        EXPECT_EQ(d.refused_libraries, (std::vector<std::string>{"../m.mtl", "/etc/m.mtl"}));
        EXPECT_EQ(d.materials.size(), 1u);
    }},
    {"unknown_lines_and_vertex_kinds_are_skipped", "# c\no obj\ns 1\nvp 1 2 3\nl 1 2\nv 0 0 0\n", nullptr,
     [](const ObjData& d) {
        // Three floats are one vertex: vp must not be taken for v, and the l line must not count
        // as a face.
        EXPECT_EQ(d.positions.size(), 3u);
        EXPECT_EQ(d.triangle_count, 0u);
    }},
};
// clang-format on

TEST(ObjReader, TinyFilesReadAsTheirRowSays) {
    const fs::path dir = test::make_temp_dir("obj_reader");
    for (const ObjCase& c : kObjCases) {
        // Names the row in any failure message, since all rows share the same lines of code.
        SCOPED_TRACE(c.name);
        write_text(dir / "model.obj", c.obj);
        if (c.mtl) write_text(dir / "m.mtl", c.mtl);
        std::string text = std::string(c.obj);
        // A row with an MTL text but no mtllib line, such as the CRLF one, gets the line put in
        // front here, and model.obj is written again.
        if (c.mtl && text.find("mtllib") == std::string::npos) {
            text = "mtllib m.mtl\n" + text;
            write_text(dir / "model.obj", text);
        }
        ObjData d;
        ASSERT_TRUE(obj_read_file((dir.string() + "/").c_str(), "model.obj", &d));
        // An ASSERT that fails inside the lambda leaves only the lambda, so the loop still cleans
        // up and goes on to the next row.
        c.check(d);
        // Without this, a later row with no MTL text would find the library of an earlier one.
        // Removing a file that does not exist is no error.
        fs::remove(dir / "m.mtl");
    }
    fs::remove_all(dir);
}

// The file does have a normal, but the first face does not refer to it. That face must use its
// geometry: (1, 0, 0) x (1, 1, 0) = (0, 0, 1).
TEST(ObjReader, FacesWithoutNormalIndicesGetFlatNormals) {
    ObjData d;
    const std::string text = std::string(kSquare) + "vn 1 0 0\nf 1 2 3\nf 1//1 2//1 3//1\n";
    obj_read_memory(text.data(), text.size(), nullptr, &d);
    ASSERT_EQ(d.triangle_count, 2u);
    ObjCorner c[3];
    std::array<float, 3> face;
    obj_triangle_corners(d, d.groups[0].triangles[0], c, &face);
    EXPECT_EQ(face, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(c[2].normal, (std::array<float, 3>{0, 0, 1}));
    obj_triangle_corners(d, d.groups[0].triangles[1], c, &face);
    EXPECT_EQ(c[0].normal, (std::array<float, 3>{1, 0, 0}));
    // The second face lies in the same plane, yet its face normal points along x. It therefore
    // follows the corner normals given in the file.
    EXPECT_FLOAT_EQ(face[0], 1.0f);
}

TEST(ObjReader, CountLinesKeepTheirTexts) {
    ObjData d;
    const std::string text = std::string(kSquare) + "vt 0 0\nf 1 2 3 4\n";
    obj_read_memory(text.data(), text.size(), nullptr, &d);
    // Whole strings are compared, spelling included. Positions are counted as vertices (4, not 12
    // floats), faces as triangles (the quad gives 2), and the single material is the default one.
    EXPECT_EQ(obj_count_lines(d),
              (std::vector<std::string>{"# of positions: 4", "# of texccords: 1", "# of normals: 0",
                                        "# of faces: 2", "# of meshes: 1", "# of materials: 1"}));
}

// Null arguments must be reported as a failed read, just like a path that does not exist.
TEST(ObjReader, MissingFileFails) {
    ObjData d;
    EXPECT_FALSE(obj_read_file("/nonexistent/", "model.obj", &d));
    EXPECT_FALSE(obj_read_file(nullptr, nullptr, &d));
}

// --- tinyobjloader path ---------------------------------------------------------------

TEST(TinyObjReader, IndicesOutsideTheirListsAreAbsent) {
    TinyObjData d;
    // There is no vn line, so the normal index in 1/1/1 points into an empty list. The second face
    // also mixes three corner forms.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\nf 1/1/1 2/1 3\n";
    ASSERT_TRUE(tinyobj_read_memory(text.data(), text.size(), &d));
    ASSERT_EQ(d.shapes.size(), 1u);
    const TinyObjShape& s = d.shapes[0];
    ASSERT_EQ(s.corners.size() % 3, 0u);
    for (const TinyObjCorner& c : s.corners) {
        EXPECT_TRUE(c.has_position);
        EXPECT_FALSE(c.has_normal);
    }
    // One entry per triangle, with -1 where no usemtl applies.
    EXPECT_EQ(s.face_materials, std::vector<int>(s.corners.size() / 3, -1));
}

// The second mtllib leaves the directory: reading must still succeed, with a warning in the log.
TEST(TinyObjReader, LogsCountsMaterialsAndFailures) {
    const fs::path dir = test::make_temp_dir("tinyobj_reader");
    write_text(dir / "m.mtl", "newmtl red\nKd 1 0 0\nmap_Kd red.png\nd 0.5\nNs 10\n");
    write_text(dir / "model.obj",
               "mtllib m.mtl\nmtllib ../escape.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
    TinyObjData d;
    ASSERT_TRUE(tinyobj_read_file((dir.string() + "/").c_str(), "model.obj", &d));
    ASSERT_EQ(d.materials.size(), 1u);
    EXPECT_EQ(d.materials[0].diffuse_texture, "red.png");
    EXPECT_FLOAT_EQ(d.materials[0].dissolve, 0.5f);
    // Material 0 is red here, as this reader puts no default entry in front.
    EXPECT_EQ(d.shapes[0].face_materials, std::vector<int>{0});
    // Captures d by reference, so the same lambda sees the log of the failed read further down.
    auto has = [&](const std::string& line) {
        return std::find(d.log_lines.begin(), d.log_lines.end(), line) != d.log_lines.end();
    };
    // This count is of floats, not vertices: 3 x 3 = 9.
    EXPECT_TRUE(has("# of vertices: 9"));
    EXPECT_TRUE(has("# of materials: 1"));
    EXPECT_TRUE(has("  material.Kd = (1.000000, 0.000000 ,0.000000)"));
    EXPECT_TRUE(has("  material.map_Kd = red.png"));
    ASSERT_FALSE(d.log_lines.empty());
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(d.log_lines[0].rfind("error: ", 0),
              0u); // the refused library is reported by tinyobjloader's warning

    EXPECT_FALSE(tinyobj_read_file((dir.string() + "/").c_str(), "missing.obj", &d));
    EXPECT_TRUE(has("failed to load / parse " + dir.string() + "/missing.obj"));
    fs::remove_all(dir);
}

// --- against assimp -------------------------------------------------------------------------

TriangleSet v1_triangles(const ObjData& d) {
    TriangleSet set;
    // The flags describe the whole file here: one vt or vn line is enough to set them.
    set.uv = !d.texcoords.empty();
    set.normals = !d.normals.empty();
    for (const ObjGroup& g : d.groups)
        for (const ObjTriangle& t : g.triangles) {
            ObjCorner c[3];
            std::array<float, 3> face;
            obj_triangle_corners(d, t, c, &face);
            test::Triangle tri;
            for (int k = 0; k < 3; ++k)
                tri[k] = {c[k].position, c[k].uv, c[k].normal};
            set.triangles.push_back(tri);
        }
    return set;
}

TriangleSet v2_triangles(const TinyObjData& d) {
    TriangleSet set;
    // Starts from true and is cleared by the first corner lacking the attribute, so this is
    // stricter than the flags in v1_triangles. With no corners at all both flags stay true.
    set.uv = set.normals = true;
    for (const TinyObjShape& s : d.shapes)
        for (std::size_t i = 0; i + 2 < s.corners.size(); i += 3) {
            test::Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const TinyObjCorner& c = s.corners[i + k];
                set.uv = set.uv && c.has_uv;
                set.normals = set.normals && c.has_normal;
                tri[k] = {c.position, c.uv, c.normal};
            }
            set.triangles.push_back(tri);
        }
    return set;
}

TEST(ObjReader, AssimpWrittenFilesAgreeWithBothReadersAndAssimp) {
    const fs::path dir = test::make_temp_dir("obj_reference");
    // A cube with texture coordinates and normals, in two groups with two
    // materials; assimp writes it again as OBJ + MTL. Triangles only: the
    // readers split quads along different diagonals.
    write_text(dir / "src.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nmap_Kd blue.png\n");
    write_text(dir / "src.obj",
               "mtllib src.mtl\n"
               "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
               "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
               "g front\nusemtl red\n"
               "f 1/1/1 4/4/1 3/3/1\nf 1/1/1 3/3/1 2/2/1\nf 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n"
               "f 1/1/3 2/2/3 6/3/3\nf 1/1/3 6/3/3 5/4/3\n"
               "g back\nusemtl blue\n"
               "f 4/1/4 8/2/4 7/3/4\nf 4/1/4 7/3/4 3/4/4\nf 1/1/5 5/2/5 8/3/5\nf 1/1/5 8/3/5 4/4/5\n"
               "f 2/1/6 3/2/6 7/3/6\nf 2/1/6 7/3/6 6/4/6\n");
    ASSERT_TRUE(test::assimp_export(dir / "src.obj", dir / "cube.obj", "obj", test::FileKind::OBJ));
    // Without the material file, the texture check at the end would fail for a reason that has
    // nothing to do with the reader.
    ASSERT_TRUE(fs::exists(dir / "cube.mtl"));

    ObjData v1;
    ASSERT_TRUE(obj_read_file((dir.string() + "/").c_str(), "cube.obj", &v1));
    TinyObjData v2;
    ASSERT_TRUE(tinyobj_read_file((dir.string() + "/").c_str(), "cube.obj", &v2));
    TriangleSet reference;
    ASSERT_TRUE(test::assimp_triangles(dir / "cube.obj", &reference));

    const TriangleSet a = v1_triangles(v1), b = v2_triangles(v2);
    // Six sides of two triangles each. The fixed count keeps the comparisons below from passing on
    // empty sets.
    ASSERT_EQ(a.triangles.size(), 12u);
    EXPECT_TRUE(a.uv && a.normals && b.uv && b.normals && reference.uv && reference.normals);
    EXPECT_TRUE(test::same_triangles(a, b));
    EXPECT_TRUE(test::same_triangles(a, reference));
    EXPECT_TRUE(test::same_triangles(b, reference));
    bool blue_texture = false;
    // texture_count is tested first because a material, such as the default, may have no texture.
    // Finding the name shows that the library written by assimp was read too.
    for (const ObjMaterialRecord& m : v1.materials)
        blue_texture = blue_texture || (m.texture_count > 0 && m.textures[0] == "blue.png");
    EXPECT_TRUE(blue_texture);
    fs::remove_all(dir);
}

} // namespace
} // namespace qvk
