// Mesh: store sharing and letting go, allocation messages, face and vertex
// accessors, copies, dumps, the C export, and drawing with material subsets
// through a recording renderer.
#include "common/log_capture.h"
#include "common/subset_recording_renderer.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/texture.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace qvk;

namespace {

// A mesh of n vertices along x and the given triangles.
Mesh* make_mesh(std::uint64_t vertices, std::initializer_list<std::array<std::uint32_t, 3>> faces,
                bool force_32 = false) {
    // Vertex i gets the position (i, 0, 0), so an x value read back tells which vertex it came
    // from. With force_32 the indices are stored in 32 bits however few vertices there are. The
    // caller owns the mesh and must release it.
    Mesh* m = new Mesh();
    m->set_vertex_alloc_params_num_vertices(vertices);
    EXPECT_TRUE(m->alloc_vertex_data());
    EXPECT_TRUE(m->alloc_face_data(faces.size(), force_32));
    std::uint64_t f = 0;
    for (const auto& t : faces)
        m->set_face_indexes(f++, t[0], t[1], t[2]);
    for (std::uint64_t i = 0; i < vertices; ++i)
        m->set_vertex_position(i, vec4(static_cast<float>(i), 0, 0, 1));
    return m;
}

// Reads in binary mode so that line ends stay as they were written. A file that cannot be opened
// gives an empty string, which then fails the caller's checks.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The name is the same on every run. Because export_to_c appends, a test must remove what an
// earlier run left behind before it writes.
std::string temp_path(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("qvk_mesh_") + name)).string();
}

} // namespace

// --- the store -------------------------------------------------------------------------------------------

TEST(Mesh, TheLastMeshToLetGoFreesTheStoreAndItsBuffers) {
    // Follows the reference count of one store through two meshes: 1 when made, 2 once shared, and
    // the GPU buffers freed only when the second mesh lets go.
    test::RecordingRenderer r;
    Mesh* a = make_mesh(3, {{0, 1, 2}});
    Mesh* b = new Mesh(static_cast<VERTEX_FORMAT>(1));
    EXPECT_EQ(b->get_data(), nullptr) << "a format other than 0 makes no store";
    ASSERT_TRUE(b->share_mesh_data(&r, a));
    MeshData* shared = a->get_data();
    EXPECT_EQ(b->get_data(), shared);
    EXPECT_EQ(shared->get_ref(), 2);
    // Sharing a store the mesh already holds succeeds but must not count it again. A count of 3
    // for two holders would never fall to zero, and the buffers would leak.
    EXPECT_TRUE(b->share_mesh_data(&r, a)) << "sharing the held store again";
    EXPECT_EQ(shared->get_ref(), 2);
    // A null source is refused before the held store is let go, so b keeps its data.
    EXPECT_FALSE(b->share_mesh_data(&r, nullptr));
    EXPECT_EQ(b->get_data(), shared);

    a->release(&r);
    EXPECT_EQ(r.count("geometry_free_buffers"), 0u);
    EXPECT_EQ(b->get_num_vertices(), 3u) << "the store outlives the first holder";
    b->release(&r);
    ASSERT_EQ(r.count("geometry_free_buffers"), 1u);
    // Both meshes have let go of the store by now, so the pointer is only compared and must not be
    // followed.
    EXPECT_EQ(r.last("geometry_free_buffers")->ptr(0), shared);
}

// Covers both ways a mesh loses its store: init_mesh_data puts a fresh one in its place with a
// count of 1, while cleanup_mesh_data leaves none.
TEST(Mesh, InitAndCleanupReplaceTheStore) {
    Mesh* m = new Mesh();
    MeshData* first = m->get_data();
    EXPECT_TRUE(m->init_mesh_data(nullptr, VERTEX_FORMAT_DEFAULT));
    EXPECT_NE(m->get_data(), nullptr);
    // The old store has been let go, so first serves as an address to compare and nothing more.
    EXPECT_NE(m->get_data(), first);
    EXPECT_EQ(m->get_data()->get_ref(), 1);
    EXPECT_TRUE(m->cleanup_mesh_data(nullptr));
    EXPECT_EQ(m->get_data(), nullptr);
    qvk::test::LogCapture log;
    // Without a store the accessors must still answer: allocation fails and logs, the vertex count
    // is 0 and a vertex pointer is null.
    EXPECT_FALSE(m->alloc_vertex_data()) << "no store";
    EXPECT_EQ(m->get_num_vertices(), 0u);
    EXPECT_EQ(m->get_vertex(0), nullptr);
    EXPECT_FALSE(log.lines().empty());
    m->release(nullptr);
}

// The vertex count was never set, so allocation is asked for 0 vertices and fails. The text joins
// name and id with two colons, unlike the instancing message, which puts the id in brackets.
TEST(Mesh, AllocationFailuresLogTheirTexts) {
    qvk::test::LogCapture log;
    Mesh* m = new Mesh();
    m->set_name("crate");
    EXPECT_FALSE(m->alloc_vertex_data());
    const std::string expected = "Mesh crate::" + std::to_string(m->get_id()) +
                                 " - vertices memory allocation failed - number of vertices is 0.";
    bool found = false;
    // Looks for the text inside each line, so anything the log writes before or after it does not
    // matter.
    for (const std::string& line : log.lines())
        found = found || line.find(expected) != std::string::npos;
    EXPECT_TRUE(found) << expected;
    m->release(nullptr);
}

// The source called empty has four vertices but no face data, which is enough for a refusal. The
// target must then keep its 5 vertices and 2 faces, and only the full source brings them to 3 and
// 1.
TEST(Mesh, CopyGeometryRefusesAnEmptySourceAndCopiesAFullOne) {
    Mesh* source = make_mesh(3, {{0, 1, 2}});
    Mesh* empty = new Mesh();
    empty->set_vertex_alloc_params_num_vertices(4);
    ASSERT_TRUE(empty->alloc_vertex_data());
    Mesh* target = make_mesh(5, {{0, 1, 2}, {2, 3, 4}});
    EXPECT_FALSE(target->copy_geometry(empty)) << "no faces";
    EXPECT_EQ(target->get_num_vertices(), 5u);
    EXPECT_EQ(target->get_num_faces(), 2u);
    EXPECT_TRUE(target->copy_geometry(source));
    EXPECT_EQ(target->get_num_vertices(), 3u);
    EXPECT_EQ(target->get_num_faces(), 1u);
    EXPECT_EQ(target->get_vertex_position(2).x, 2.0f);
    for (Mesh* m : {source, empty, target})
        m->release(nullptr);
}

// --- faces and vertices ---------------------------------------------------------------------------------

TEST(Mesh, FaceAccessorsWidenAndCheckTheirIndices) {
    // Runs with the default index width and with forced 32-bit indices. The accessors hand out
    // 32-bit values in both cases, so callers need not know how the indices are stored.
    for (bool wide : {false, true}) {
        Mesh* m = make_mesh(4, {{0, 1, 2}, {3, 2, 1}}, wide);
        std::uint32_t a = 9, b = 9, c = 9;
        m->get_face_indexes(1, &a, &b, &c);
        EXPECT_EQ(a, 3u);
        EXPECT_EQ(b, 2u);
        EXPECT_EQ(c, 1u);
        // The outputs are set back to 9, a value no face here uses, so any write by the two calls
        // below would show. Face 2 is the first one past the end, and 7 is well beyond it.
        a = b = c = 9;
        m->get_face_indexes(2, &a, &b, &c);
        m->face_get_vertex_indices(7, &a, &b, &c);
        EXPECT_EQ(a, 9u) << "out of range leaves the outputs";
        EXPECT_TRUE(m->get_data()->is_ib_update_faces_list_needed())
            << "set_face_indexes marks the index data";
        // The material id comes first and the face index second. Face 2 of two faces is refused;
        // swapping the arguments would turn the accepted call into one for face 5.
        EXPECT_FALSE(m->set_face_material(5, 2));
        EXPECT_TRUE(m->set_face_material(5, 1));
        EXPECT_EQ(m->get_data()->get_face_material_ids()[1], 5);
        // A face out of range gives a normal with w = 1, so w can be used to tell it from a stored
        // direction with w = 0.
        const vec4 none = m->get_face_normal(2);
        EXPECT_EQ(none.w, 1.0f);
        m->release(nullptr);
    }
}

// The range is kept as a start and a count: 2 to 8 gives 8 - 2 = 6 vertices. From 8 to 2 the count
// would be -6, so the call is logged and the earlier range stays.
TEST(Mesh, DrawRangeRefusesAnEndBelowTheStart) {
    Mesh* m = make_mesh(10, {{0, 1, 2}});
    m->set_draw_start_end_vertex(2, 8);
    EXPECT_EQ(m->get_data()->get_first_vertex(), 2);
    EXPECT_EQ(m->get_data()->get_vertex_count(), 6);
    qvk::test::LogCapture log;
    m->set_draw_start_end_vertex(8, 2);
    EXPECT_EQ(m->get_data()->get_vertex_count(), 6);
    EXPECT_FALSE(log.lines().empty());
    m->release(nullptr);
}

TEST(Mesh, VertexAccessorsKeepTheirComponents) {
    Mesh* m = make_mesh(2, {{0, 1, 1}});
    // The w given here does not come back: get_vertex_position reports 1 even after w is set to 4,
    // and only get_position_4f shows the stored 4. Normals likewise read back with w = 0, although
    // 5 was passed.
    m->set_vertex_position(1, vec4(1, 2, 3, 7));
    m->set_vertex_position_w(1, 4);
    EXPECT_EQ(m->get_data()->get_position_4f(1).w, 4.0f);
    EXPECT_EQ(m->get_vertex_position(1).w, 1.0f);
    m->set_vertex_normal(1, vec4(0, 1, 0, 5));
    EXPECT_EQ(m->get_vertex_normal(1).w, 0.0f);
    m->set_vertex_uv(1, vec4(0.5f, 0.25f, 0, 1), 0);
    EXPECT_EQ(m->get_vertex_uv(1, 0).y, 0.25f);
    // Moves the mesh, not its vertices. The absolute position adds the two: 1 + 10 = 11 in x,
    // while the stored vertex stays at 1.
    m->set_position(10, 0, 0);
    vec4 world;
    EXPECT_TRUE(m->get_vertex_absolute_position(1, &world));
    EXPECT_EQ(world.x, 11.0f);
    // Index 2 equals the vertex count, and the next call has nowhere to write. Both return false.
    EXPECT_FALSE(m->get_vertex_absolute_position(2, &world));
    EXPECT_FALSE(m->get_vertex_absolute_position(1, nullptr));
    m->release(nullptr);
}

TEST(Mesh, BufferNamesAndRendererIdComeFromTheVertexBufferRecord) {
    Mesh* m = new Mesh();
    GpuBufferData* record = m->get_data()->vb();
    ASSERT_NE(record, nullptr);
    // Name and renderer id are written straight into the store's record, so the getters can be
    // checked without a renderer or a real buffer.
    record->buffer_name = 17;
    record->renderer_id = 3;
    EXPECT_EQ(m->get_vertex_buffer_opengl_id(), 17u);
    EXPECT_EQ(m->get_renderer_id(), 3);
    // After set_vertex_source the buffer name is read from this record instead. It lives on the
    // stack, and the mesh is released before it goes out of scope.
    GpuBufferData external;
    external.buffer_name = 99;
    EXPECT_TRUE(m->set_vertex_source(&external));
    EXPECT_EQ(m->get_vertex_buffer_opengl_id(), 99u);
    m->release(nullptr);
}

// --- dumps and export ------------------------------------------------------------------------------------

TEST(Mesh, DumpsListVerticesAndFaces) {
    Mesh* m = make_mesh(3, {{0, 1, 2}});
    m->set_name("tri");
    qvk::test::LogCapture log;
    m->dump_all_vertices();
    m->dump_all_faces();
    const std::string id = std::to_string(m->get_id());
    // Positions are printed with three decimals and face indices as whole numbers. The id differs
    // from run to run, so it is spliced into both headings.
    const std::vector<std::string> expected = {"Dump vertices - object: tri (id: " + id + ")",
                                               "# of vertices: 3",
                                               "vertex 0: <0.000 ; 0.000 ; 0.000>",
                                               "vertex 1: <1.000 ; 0.000 ; 0.000>",
                                               "vertex 2: <2.000 ; 0.000 ; 0.000>",
                                               "Dump faces - object: tri (id: " + id + ")",
                                               "# of faces: 1",
                                               "face 0: <0 ; 1 ; 2>"};
    // Simple lines: no time header, one line feed each.
    for (const std::string& line : expected)
        EXPECT_EQ(log.count(line + "\n"), 1) << line;
    m->release(nullptr);
}

TEST(Mesh, ExportToCWritesTheVertexLineExactlyWhateverTheLocale) {
    Mesh* m = make_mesh(1, {{0, 0, 0}});
    m->set_vertex_position(0, vec4(1, 2, 3, 1));
    m->set_vertex_normal(0, vec4(0, 1, 0, 0));
    m->set_vertex_uv(0, vec4(0.5f, 0.25f, 0, 1), 0);
    const std::string path = temp_path("locale.c");
    // The export appends, so a file left from an earlier run would break the checks on the start
    // and end of the text.
    std::filesystem::remove(path);
    // A decimal-comma locale where the machine has one; C source needs points.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // If this locale is not installed, setlocale changes nothing and the test runs with the
    // current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const bool ok = m->export_to_c(path.c_str());
    // The old locale goes back before any ASSERT, since a failing ASSERT leaves the function at
    // once and later tests would then run with decimal commas.
    std::setlocale(LC_NUMERIC, old.c_str());
    ASSERT_TRUE(ok);
    const std::string text = read_file(path);
    // The order within a line is position, normal, then u and v, each with six decimals and an f
    // suffix. With a decimal comma each number would split into two initialisers.
    EXPECT_NE(
        text.find("\n\t{1.000000f,2.000000f,3.000000f,0.000000f,1.000000f,0.000000f,0.500000f,0.250000f},"),
        std::string::npos)
        << text;
    // The closing text is three characters long, so finding it at size - 3 proves that nothing
    // follows it. The check below it pins the start: a line feed, then the struct.
    EXPECT_EQ(text.rfind("\n};"), text.size() - 3) << "no final line feed";
    EXPECT_EQ(text.find("\ntypedef struct MeshVertexStruct {"), 0u);
    EXPECT_FALSE(m->export_to_c("/nonexistent-dir/x.c"));
    std::filesystem::remove(path);
    m->release(nullptr);
}

// Instead of comparing text, this compiles the exported lists with a C compiler and prints them,
// which shows that the output is valid C and holds the right numbers.
TEST(Mesh, ExportToCAppendedTwiceCompilesIntoAProgramPrintingTheLists) {
    Mesh* m = make_mesh(4, {{0, 1, 2}, {2, 3, 0}});
    const std::string dir = temp_path("export");
    std::filesystem::create_directories(dir);
    const std::string header = dir + "/mesh.h";
    // Clears a leftover file, so that the first export is the whole content and can be compared
    // with the doubled one.
    std::filesystem::remove(header);
    ASSERT_TRUE(m->export_to_c(header.c_str()));
    const std::string once = read_file(header);
    ASSERT_TRUE(m->export_to_c(header.c_str()));
    EXPECT_EQ(read_file(header), once + once) << "appended, not truncated";
    // Two copies of the declarations in one translation unit would clash:
    // each copy is compiled in its own file.
    std::ofstream(dir + "/one.h", std::ios::binary) << once;
    std::ofstream(dir + "/main.c")
        << "#include <stdio.h>\n#include \"one.h\"\n"
           "int main(void) {\n"
           "  for (unsigned i = 0; i < sizeof vertices_list / sizeof *vertices_list; ++i)\n"
           "    printf(\"v %g %g %g\\n\", vertices_list[i].x, vertices_list[i].y,"
           " vertices_list[i].z);\n"
           "  for (unsigned i = 0; i < sizeof faces_list / sizeof *faces_list; ++i)\n"
           "    printf(\"f %ld %ld %ld %d\\n\", faces_list[i].a, faces_list[i].b,"
           " faces_list[i].c, faces_list[i].material_index);\n"
           "  return 0;\n}\n";
    const std::string program = dir + "/print";
    // QVK_SYSTEM_CC has to come from the build. With -Wall and -Werror the compiler also checks
    // the printf formats, so %ld and %d tie the exported face indices to long and the material
    // index to int.
    const std::string compile =
        std::string(QVK_SYSTEM_CC) + " -std=c99 -Wall -Werror -o '" + program + "' '" + dir + "/main.c'";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    std::FILE* out = popen(program.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        printed += buffer;
    // pclose waits for the program and returns its exit status, so a crash after the output was
    // written still fails the test.
    EXPECT_EQ(pclose(out), 0);
    // Vertex i prints as v i 0 0, because make_mesh lays the vertices along x. The last number of
    // each face is its material index, 0 here since the mesh has no materials.
    EXPECT_EQ(printed, "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf 0 1 2 0\nf 2 3 0 0\n");
    std::filesystem::remove_all(dir);
    m->release(nullptr);
}

// --- drawing and subsets ---------------------------------------------------------------------------------

namespace {

// A mesh of `faces` triangles with per-face material ids, and one untextured
// material per colour, the red channel telling them apart when bound.
struct SubsetFixture {
    // The fixture holds the one reference to the mesh and drops it in its destructor.
    Mesh* mesh;
    // These pointers are borrowed: the materials belong to the mesh and must not be used after it
    // is released.
    std::vector<Material*> materials;

    SubsetFixture(std::uint64_t faces, int num_materials) {
        mesh = new Mesh();
        mesh->set_vertex_alloc_params_num_vertices(3);
        EXPECT_TRUE(mesh->alloc_vertex_data());
        EXPECT_TRUE(mesh->alloc_face_data(faces, false));
        // Every face is the same triangle, because these tests follow face numbers and materials,
        // not shapes.
        for (std::uint64_t f = 0; f < faces; ++f)
            mesh->set_face_indexes(f, 0, 1, 2);
        for (int i = 0; i < num_materials; ++i) {
            Material* m = new Material();
            // Material i gets a red value of 0.1 * (i + 1), that is 0.1, 0.2, 0.3, so the recorded
            // diffuse color tells which material was bound at a draw.
            m->set_diffuse(0.1f * static_cast<float>(i + 1), 0, 0, 1);
            m->set_use_fixed_material_colors_state(true);
            mesh->add_material(m); // the mesh's reference is the only one
            materials.push_back(m);
        }
    }
    ~SubsetFixture() { mesh->release(nullptr); }
    // The n-th entry gives the material of face n as an index into materials, but the face stores
    // that material's id. The list must not be longer than the number of faces, and faces beyond
    // it keep what they had.
    void assign(std::initializer_list<int> material_of_face) {
        std::uint64_t f = 0;
        for (int k : material_of_face)
            mesh->set_face_material(materials[static_cast<std::size_t>(k)]->get_id(), f++);
    }
};

} // namespace

// The faces are already grouped, so each material covers one run. Runs are inclusive at both ends:
// material 1 has faces 2, 3 and 4, hence the range 2 to 4.
TEST(MeshDrawing, GroupedSubsetsDrawOneRangePerMaterialBetweenItsBindAndUnbind) {
    SubsetFixture s(6, 3);
    s.assign({0, 0, 1, 1, 1, 2});
    s.mesh->init_subsets();
    ASSERT_EQ(s.mesh->get_num_subsets(), 3u);
    test::SubsetRecordingRenderer r;
    s.mesh->render(&r);
    ASSERT_EQ(r.draws.size(), 3u);
    const std::uint32_t ranges[3][2] = {{0, 1}, {2, 4}, {5, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(r.draws[i].subset);
        EXPECT_EQ(r.draws[i].first_face, ranges[i][0]) << i;
        EXPECT_EQ(r.draws[i].last_face, ranges[i][1]) << i;
        EXPECT_EQ(r.draws[i].material_id, s.materials[i]->get_id());
        EXPECT_FLOAT_EQ(r.draws[i].bound_diffuse_r, 0.1f * static_cast<float>(i + 1));
    }
    // Every subset goes through the full round of five geometry calls, 15 in all. Each bind is
    // matched by an unbind before the next material's turn.
    EXPECT_EQ(r.names("geometry_"),
              (std::vector<std::string>{
                  "geometry_alloc_buffers", "geometry_update_buffers", "geometry_bind", "geometry_draw",
                  "geometry_unbind", "geometry_alloc_buffers", "geometry_update_buffers", "geometry_bind",
                  "geometry_draw", "geometry_unbind", "geometry_alloc_buffers", "geometry_update_buffers",
                  "geometry_bind", "geometry_draw", "geometry_unbind"}));
    // The current subset must be cleared after the last draw, or a later draw of the whole mesh
    // would still be limited to that subset's range.
    EXPECT_EQ(s.mesh->get_data()->get_current_subset(), nullptr);
}

TEST(MeshDrawing, UngroupedFacesAreSortedByMaterialSoRangesDoNotOverlap) {
    SubsetFixture s(5, 2);
    // Normals tag the faces, to follow them through the sort.
    for (std::uint64_t f = 0; f < 5; ++f)
        s.mesh->get_data()->get_face_normals()[f] = vec4(static_cast<float>(f), 0, 0, 0);
    // Face 3 is given reversed corners, so its indices can be recognised after the sort has moved
    // it.
    s.mesh->set_face_indexes(3, 2, 1, 0);
    s.assign({1, 0, 1, 0, 1});
    // set_face_indexes has just raised this flag. It is cleared here so that the check at the end
    // shows that the sort itself raised it: the faces have moved, and the index buffer needs
    // uploading again.
    s.mesh->get_data()->ib_update_faces_list_set_state(false);
    s.mesh->init_subsets();
    const MaterialSubset* subsets = s.mesh->get_data()->get_subsets();
    // Material 0 is on two faces and material 1 on three, so after sorting they take 0 to 1 and 2
    // to 4. Unsorted, their ranges would have been 1 to 3 and 0 to 4, each drawing faces of the
    // other.
    EXPECT_EQ(subsets[0].first_face, 0u);
    EXPECT_EQ(subsets[0].last_face, 1u);
    EXPECT_EQ(subsets[1].first_face, 2u);
    EXPECT_EQ(subsets[1].last_face, 4u);
    // Stable: faces 1, 3 then 0, 2, 4.
    const float order[5] = {1, 3, 0, 2, 4};
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(s.mesh->get_face_normal(static_cast<std::uint64_t>(f)).x, order[f]);
    std::uint32_t a = 0, b = 0, c = 0;
    // Face 3 is the second face with material 0, so it ends up at position 1. Its indices, normal
    // and material have to move together.
    s.mesh->get_face_indexes(1, &a, &b, &c);
    EXPECT_EQ(a, 2u) << "the indices moved with their face";
    EXPECT_TRUE(s.mesh->get_data()->is_ib_update_faces_list_needed());
}

TEST(MeshDrawing, OneFaceAndNoFaceSubsets) {
    SubsetFixture s(4, 3);
    s.assign({0, 0, 1, 0});
    // Material 2 is on no face.
    s.mesh->init_subsets();
    const MaterialSubset* subsets = s.mesh->get_data()->get_subsets();
    // Sorting puts the three faces of material 0 first, which leaves material 1 alone at face 3.
    // With inclusive ends, one face means first equals last.
    EXPECT_EQ(subsets[1].first_face, subsets[1].last_face);
    // An empty subset is written as 0 to 0xFFFFFFFF. In 32-bit arithmetic last - first + 1 wraps
    // to 0, so the usual length formula still holds. A last of 0 would instead mean one face.
    EXPECT_EQ(subsets[2].first_face, 0u);
    EXPECT_EQ(subsets[2].last_face, 0xFFFFFFFFu);
    EXPECT_EQ(subsets[2].material_id, s.materials[2]->get_id());
    test::SubsetRecordingRenderer r;
    s.mesh->render_subset(&r, 3);
    EXPECT_TRUE(r.draws.empty()) << "an index equal to the count does nothing";
    // A subset without faces is still passed on to the renderer with its material bound, so a
    // recorded draw does not mean that triangles were drawn.
    s.mesh->render_subset(&r, 2);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_FLOAT_EQ(r.draws[0].bound_diffuse_r, 0.3f) << "the material is still bound";
}

// When init_subsets was not called, the second material is ignored: there is one draw, not marked
// as a subset, with the first material's red of 0.1.
TEST(MeshDrawing, WithoutSubsetsTheFirstMaterialDrawsTheWholeMesh) {
    SubsetFixture s(2, 2);
    test::SubsetRecordingRenderer r;
    s.mesh->render(&r);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_FALSE(r.draws[0].subset);
    EXPECT_FLOAT_EQ(r.draws[0].bound_diffuse_r, 0.1f);

    // With no material at all the mesh is still drawn once, and no material call reaches the
    // renderer.
    SubsetFixture bare(1, 0);
    test::SubsetRecordingRenderer r2;
    bare.mesh->render(&r2);
    EXPECT_EQ(r2.draws.size(), 1u);
    EXPECT_EQ(r2.count("fixed_pipeline_set_material"), 0u);
}

// The expected number of toggles is 2 or 0: texturing is switched on before the draw and off after
// it, or left alone. A bound program does its own texturing, so the fixed state stays untouched.
TEST(MeshDrawing, FixedTexturingIsToggledOnlyForATexturedMaterialWithoutProgram) {
    const struct {
        bool textured, program;
        std::size_t toggles;
    } cases[] = {{true, false, 2}, {false, false, 0}, {true, true, 0}};
    for (const auto& k : cases) {
        SubsetFixture s(1, 1);
        if (k.textured) s.materials[0]->add_texture(new Texture()); // the material's to free
        test::SubsetRecordingRenderer r;
        GpuProgramData program;
        // The program is bound on the renderer, not set on the mesh. The mesh has to ask the
        // renderer what is bound when it draws.
        if (k.program) r.gpu_program_bind(&program);
        s.mesh->render(&r);
        ASSERT_EQ(r.count("texture_2d_set_state"), k.toggles);
        if (k.toggles) {
            EXPECT_TRUE(r.find("texture_2d_set_state", 0)->flag(0));
            EXPECT_FALSE(r.find("texture_2d_set_state", 1)->flag(0));
        }
    }
}

// Rendering copies the bound program's generic attribute flag to both the mesh and its store,
// which must agree. Only the non-generic path loads the matrices through the fixed pipeline, hence
// one call or none.
TEST(MeshDrawing, AProgramChoosesTheRenderingPathFromItsGenericState) {
    for (bool generic : {true, false}) {
        SubsetFixture s(1, 0);
        test::SubsetRecordingRenderer r;
        GpuProgramData program;
        program.set_use_generic_vertex_attribs_state(generic);
        r.gpu_program_bind(&program);
        s.mesh->render(&r);
        EXPECT_EQ(s.mesh->get_use_generic_vertex_attribs_state(), generic);
        EXPECT_EQ(s.mesh->get_data()->get_use_generic_vertex_attribs_state(), generic);
        EXPECT_EQ(r.count("fixed_pipeline_set_matrices"), generic ? 0u : 1u);
    }
}

// The render flag covers a mesh's own geometry but not its children. The single recorded draw must
// name the child's store, which shows that the parent was skipped and the walk went on.
TEST(MeshDrawing, ChildrenAreDrawnWithTheOwnRenderFlagOff) {
    SubsetFixture parent(1, 0);
    Mesh* child = new Mesh();
    child->set_vertex_alloc_params_num_vertices(3);
    ASSERT_TRUE(child->alloc_vertex_data());
    parent.mesh->add_child(child);
    parent.mesh->set_render_state(false);
    test::SubsetRecordingRenderer r;
    parent.mesh->render(&r);
    ASSERT_EQ(r.count("geometry_draw"), 1u);
    EXPECT_EQ(r.last("geometry_draw")->ptr(0), child->get_data());
}

// --- an object's children walk ----------------------------------------------------------------------------

namespace {

// A mesh that, when drawn, destroys another node of the tree once.
struct KillingMesh : Mesh {
    Node* victim = nullptr;
    // The victim is killed before this mesh draws itself, while the parent is in the middle of its
    // walk over the children. Clearing the pointer keeps a second render from touching the
    // destroyed node.
    void _render(Renderer* renderer) override {
        if (victim) victim->kill(renderer);
        victim = nullptr;
        Mesh::_render(renderer);
    }
};

// Lists the store passed to each geometry_draw in call order. The addresses are only for
// comparing, since a store may be gone by then.
std::vector<const void*> drawn_stores(const test::RecordingRenderer& r) {
    std::vector<const void*> out;
    for (const auto& call : r.calls())
        if (call.name == "geometry_draw") out.push_back(call.ptr(0));
    return out;
}

} // namespace

// More children than the walk looks ahead, of every class it tells apart:
// each mesh is drawn once, in list order, and a mesh under a plain object or
// a plain node is drawn where its parent stands.
TEST(ObjectDrawing, ChildrenOfMixedClassesAreDrawnInListOrder) {
    Object* root = new Object();
    std::vector<const void*> expected;
    // Adds a mesh under the given parent and notes its store as the next expected draw. Calls must
    // therefore be made in the order in which the tree is walked.
    auto add_mesh = [&](Node* parent) {
        Mesh* m = make_mesh(3, {{0, 1, 2}});
        parent->add_child(m);
        expected.push_back(m->get_data());
        return m;
    };
    // Twelve rounds go through the four cases three times. One case in four is not drawn, so 9
    // stores are expected.
    for (int k = 0; k < 12; ++k) {
        switch (k % 4) {
        case 0:
            add_mesh(root);
            break;
        case 1: {
            auto* plain = new Object();
            // The plain object draws nothing itself, but the walk must go down into it before
            // moving on to the next child of root.
            root->add_child(plain);
            add_mesh(plain);
            break;
        }
        case 2:
            // A bare node with no children takes a place in the list without a draw, and the mesh
            // after it must still be reached.
            root->add_child(new Node());
            add_mesh(root);
            break;
        default:
            // This mesh stays in the tree with rendering off, so the store that add_mesh has just
            // noted is taken back out.
            add_mesh(root)->set_render_state(false);
            expected.pop_back();
            break;
        }
    }
    test::RecordingRenderer r;
    root->render(&r);
    EXPECT_EQ(drawn_stores(r), expected);
    root->release(nullptr);
}

// The walk asks for the memory of the next children before each draw; a
// draw that destroys one of them must stop that, or the next look reads a
// freed node (the address sanitizer build catches it).
TEST(ObjectDrawing, ADrawThatDestroysALaterSiblingSkipsItSafely) {
    // The gap is the distance from the killer to its victim: 1 is the very next sibling, 5 the
    // last but one of the six that follow. Trying each distance covers victims at several depths
    // of the look-ahead.
    for (int gap = 1; gap <= 5; ++gap) {
        Object* root = new Object();
        auto* killer = new KillingMesh();
        killer->set_vertex_alloc_params_num_vertices(3);
        ASSERT_TRUE(killer->alloc_vertex_data());
        root->add_child(killer);
        std::vector<Mesh*> after;
        for (int k = 0; k < 6; ++k) {
            after.push_back(make_mesh(3, {{0, 1, 2}}));
            root->add_child(after.back());
        }
        killer->victim = after[static_cast<std::size_t>(gap - 1)];
        // The expected stores are gathered before rendering, while all meshes are alive. The
        // killer still draws itself, and only the victim is left out.
        std::vector<const void*> expected{killer->get_data()};
        for (int k = 0; k < 6; ++k)
            if (k != gap - 1) expected.push_back(after[static_cast<std::size_t>(k)]->get_data());
        test::RecordingRenderer r;
        root->render(&r);
        EXPECT_EQ(drawn_stores(r), expected) << "victim " << gap << " places after the killer";
        // The root began with seven children, the killer and six others. One fewer after the
        // render shows that the kill also took the victim out of the list.
        EXPECT_EQ(root->get_num_children(), 6u);
        root->release(nullptr);
    }
}

TEST(MeshDrawing, MappingGoesThroughTheVertexBufferRecord) {
    Mesh* m = make_mesh(3, {{0, 1, 2}});
    test::RecordingRenderer r;
    // Interleaved vertices cannot be seen as a plain vec4 array, so the call gives null before the
    // renderer is asked to map anything.
    EXPECT_EQ(m->map_vertex_buffer_vec4(&r), nullptr) << "interleaved vertices";
    EXPECT_EQ(r.count("gpu_buffer_map"), 0u);
    static Vertex mapped[3];
    // The recording renderer has no real buffer, so it is told to answer with this array. The mesh
    // must hand the same pointer on and remember it until the unmap.
    r.set_answer("gpu_buffer_map", static_cast<const void*>(mapped));
    EXPECT_EQ(m->map_vertex_buffer(&r), mapped);
    EXPECT_EQ(r.last("gpu_buffer_map")->ptr(0), m->get_data()->get_vb_source());
    EXPECT_EQ(r.last("gpu_buffer_map")->text(1), "GL_WRITE_ONLY");
    EXPECT_EQ(m->get_map_vertex_buffer(), mapped);
    // Unmapping without a renderer fails and leaves the buffer mapped, so the next call can still
    // succeed. Only that one clears the remembered pointer.
    EXPECT_FALSE(m->unmap_vertex_buffer(nullptr));
    EXPECT_TRUE(m->unmap_vertex_buffer(&r));
    EXPECT_EQ(m->get_map_vertex_buffer(), nullptr);
    EXPECT_EQ(m->map_vertex_buffer(nullptr), nullptr);
    m->release(nullptr);
}
