// The glTF and 3DS loaders, and the kernel's loads through the built-in
// loaders: files Python, assimp and the tests write.
#include "loader_fixture.h"

#include <algorithm>
#include <cstring>

#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "qvk/core/kernel.h"
#include "qvk/loaders/loader3d_ccgltf.h"
#include "qvk/loaders/loader3d_lib3ds.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/scene.h"

namespace {

using namespace qvk;
using namespace qvk::test;
namespace fs = std::filesystem;

// One triangle with normalised byte colours, drawn by two nodes (the first
// under a parent without a mesh that scales by 2) and a line primitive;
// two materials of one name, the primitive using the second. Written as
// tri.gltf with tri.bin, as tri_data.gltf with a data: URI, as tri.glb.
const char* const WRITE_GLTF = R"(
import base64, json, struct, sys
d = sys.argv[1]
pos = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0)
col = bytes([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255])
idx = struct.pack('<3H', 0, 1, 2) + b'\0\0'
binary = pos + col + idx
def gltf(buffer):
    return {
        'asset': {'version': '2.0'},
        'buffers': [dict(buffer, byteLength=len(binary))],
        'bufferViews': [{'buffer': 0, 'byteOffset': 0, 'byteLength': 36},
                        {'buffer': 0, 'byteOffset': 36, 'byteLength': 12},
                        {'buffer': 0, 'byteOffset': 48, 'byteLength': 6}],
        'accessors': [{'bufferView': 0, 'componentType': 5126, 'count': 3, 'type': 'VEC3',
                       'min': [0, 0, 0], 'max': [1, 1, 0]},
                      {'bufferView': 1, 'componentType': 5121, 'normalized': True, 'count': 3, 'type': 'VEC4'},
                      {'bufferView': 2, 'componentType': 5123, 'count': 3, 'type': 'SCALAR'}],
        'images': [{'uri': 'tex%20a.png'}, {'uri': 'data:image/png;base64,iVBORw0KGgo='}],
        'textures': [{'source': 0}, {'source': 1}],
        'materials': [{'name': 'shared', 'pbrMetallicRoughness': {'baseColorTexture': {'index': 0}}},
                      {'name': 'shared', 'pbrMetallicRoughness': {'baseColorTexture': {'index': 1}}}],
        'meshes': [{'name': 'tri', 'primitives': [{'attributes': {'POSITION': 0, 'COLOR_0': 1},
                                                   'indices': 2, 'material': 1}]},
                   {'primitives': [{'attributes': {'POSITION': 0}, 'mode': 1}]}],
        'nodes': [{'scale': [2, 2, 2], 'children': [1]}, {'translation': [1, 0, 0], 'mesh': 0},
                  {'translation': [5, 0, 0], 'mesh': 0}, {'mesh': 1}],
        'scenes': [{'nodes': [0, 2, 3]}], 'scene': 0}
open(d + '/tri.bin', 'wb').write(binary)
json.dump(gltf({'uri': 'tri.bin'}), open(d + '/tri.gltf', 'w'))
json.dump(gltf({'uri': 'data:application/octet-stream;base64,' + base64.b64encode(binary).decode()}),
          open(d + '/tri_data.gltf', 'w'))
j = json.dumps(gltf({})).encode()
j += b' ' * (-len(j) % 4)
glb = struct.pack('<4sII', b'glTF', 2, 12 + 8 + len(j) + 8 + len(binary))
glb += struct.pack('<I4s', len(j), b'JSON') + j + struct.pack('<I4s', len(binary), b'BIN\0') + binary
open(d + '/tri.glb', 'wb').write(glb)
)";

// Writes the glTF files once for the whole suite; each test gets a fresh loader and log and names
// its files relative to the shared directory. Tests add files there too, so a new one must not
// overwrite tri.gltf, tri_data.gltf, tri.glb or tri.bin, which others read.
class GltfLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = make_temp_dir("gltf_loader");
        ASSERT_TRUE(python_run(WRITE_GLTF, {dir_.string()}));
        // Checked before a loader runs, so that a generator that went wrong shows up here and not
        // as a loader failure.
        ASSERT_TRUE(file_is(dir_ / "tri.gltf", FileKind::GLTF));
        ASSERT_TRUE(file_is(dir_ / "tri.glb", FileKind::GLB));
    }
    // The trailing slash is part of the setting: the file name is put straight after it.
    void SetUp() override { loader.set_model_dir((dir_.string() + "/").c_str()); }

    static fs::path dir_;
    // New for each test, so a scale factor set in one does not reach the next.
    Loader3D_CCGLTF loader;
    qvk::test::LogCapture log;
};
fs::path GltfLoaderTest::dir_;

TEST_F(GltfLoaderTest, NodesMaterialsAndColours) {
    // Both files hold the same scene and differ only in where the buffer lives, so one set of
    // expectations serves for both.
    for (const char* name : {"tri.gltf", "tri_data.gltf"}) {
        ModelHolder model;
        loader.set_scale_factor(0.5f);
        ASSERT_TRUE(loader.load_from_file(model.get(), name)) << name;
        ASSERT_EQ(model->get_num_materials(), 2u);
        Material* first = model->get_material_by_index(0);
        Material* second = model->get_material_by_index(1);
        EXPECT_EQ(queued_textures(first), std::vector<std::string>{"tex a.png"}) << "percent escapes decoded";
        EXPECT_TRUE(queued_textures(second).empty()) << "a data: image names no file";
        // Three nodes draw something, but two of them share mesh 0, hence two meshes and not
        // three.
        const std::vector<Mesh*> meshes = meshes_of(*model);
        ASSERT_EQ(meshes.size(), 2u) << name << ": the mesh of two nodes is built once, and the line mesh";
        // Parent scale 2 and translation (1, 0, 0), at scale factor 0.5.
        const mat4 m = meshes[0]->get_transform();
        // The parent doubles the child's unit axis and its offset of 1, and the factor 0.5 halves
        // both: 1 * 2 * 0.5 = 1. The other node using this mesh would give 5 * 0.5 = 2.5 in m[12],
        // so the transform is that of the first node. m[15] stays 1 because the scaling leaves the
        // homogeneous element alone.
        EXPECT_FLOAT_EQ(m.m[0], 1.0f);
        EXPECT_FLOAT_EQ(m.m[12], 1.0f);
        EXPECT_FLOAT_EQ(m.m[15], 1.0f);
        MeshData* data = meshes[0]->get_data();
        ASSERT_EQ(data->get_num_faces(), 1u);
        // Both materials are named "shared", so choosing by name could pick the wrong one;
        // comparing ids tells them apart.
        EXPECT_EQ(data->get_face_material_ids()[0], second->get_id()) << "the material made for index 1";
        EXPECT_EQ(meshes[0]->get_material_by_index(0), second);
        // Vertex 0 was written as the bytes 255, 0, 0, 255.
        const vec4 c = data->get_color(0);
        EXPECT_EQ((std::array<float, 4>{c.x, c.y, c.z, c.w}), (std::array<float, 4>{1, 0, 0, 1}))
            << "normalised bytes read as 0..1";
        EXPECT_EQ(meshes[1]->get_data()->get_num_faces(), 0u) << "a line primitive has no faces";
        // The line mesh keeps the three positions of its accessor although no face uses them.
        EXPECT_EQ(meshes[1]->get_data()->get_num_vertices(), 3u);
    }
}

TEST_F(GltfLoaderTest, MatchesAssimp) {
    for (const char* name : {"tri.gltf", "tri.glb"}) {
        ModelHolder model;
        // tri.glb is read only with the option, as BinaryFilesNeedTheOption shows; for tri.gltf
        // the plain call is there to fall back on.
        ASSERT_TRUE(loader.load_from_file_v2(model.get(), name, "cgltf_file_type_glb print_info") ||
                    loader.load_from_file(model.get(), name))
            << name;
        // assimp leaves the line primitive out.
        TriangleSet ours = model_triangles(*model, same_axes, false, false, false), theirs;
        ASSERT_TRUE(assimp_triangles(dir_ / name, &theirs));
        EXPECT_TRUE(same_triangles(ours, theirs)) << name;
    }
}

// Three vertices interleaved in one strided view (position, normal, texture
// coordinate: 32 bytes apart), float colours in a packed view of their own
// and byte indices.
const char* const WRITE_STRIDED_GLTF = R"(
import json, struct, sys
d = sys.argv[1]
rows = [((0, 0, 0), (0, 0, 1), (0.25, 0.5)), ((1, 0, 0), (0, 1, 0), (0.75, 0.5)),
        ((0, 2, 0), (1, 0, 0), (0.5, 1.0))]
inter = b''.join(struct.pack('<8f', *p, *n, *t) for p, n, t in rows)
col = struct.pack('<12f', 1, 0, 0, 0.5, 0, 1, 0, 0.25, 0, 0, 1, 1)
binary = inter + col + bytes([2, 0, 1, 0])
doc = {'asset': {'version': '2.0'}, 'buffers': [{'uri': 'strided.bin', 'byteLength': len(binary)}],
       'bufferViews': [{'buffer': 0, 'byteOffset': 0, 'byteLength': 96, 'byteStride': 32},
                       {'buffer': 0, 'byteOffset': 96, 'byteLength': 48},
                       {'buffer': 0, 'byteOffset': 144, 'byteLength': 3}],
       'accessors': [{'bufferView': 0, 'byteOffset': 0, 'componentType': 5126, 'count': 3, 'type': 'VEC3',
                      'min': [0, 0, 0], 'max': [1, 2, 0]},
                     {'bufferView': 0, 'byteOffset': 12, 'componentType': 5126, 'count': 3, 'type': 'VEC3'},
                     {'bufferView': 0, 'byteOffset': 24, 'componentType': 5126, 'count': 3, 'type': 'VEC2'},
                     {'bufferView': 1, 'componentType': 5126, 'count': 3, 'type': 'VEC4'},
                     {'bufferView': 2, 'componentType': 5121, 'count': 3, 'type': 'SCALAR'}],
       'meshes': [{'primitives': [{'attributes': {'POSITION': 0, 'NORMAL': 1, 'TEXCOORD_0': 2,
                                                  'COLOR_0': 3}, 'indices': 4}]}],
       'nodes': [{'mesh': 0}], 'scenes': [{'nodes': [0]}], 'scene': 0}
open(d + '/strided.bin', 'wb').write(binary)
json.dump(doc, open(d + '/strided.gltf', 'w'))
)";

TEST_F(GltfLoaderTest, StridedAndPackedFloatAttributesAndByteIndicesReadPerVertex) {
    // Written by the test itself, as only this test needs the file.
    ASSERT_TRUE(python_run(WRITE_STRIDED_GLTF, {dir_.string()}));
    ModelHolder model;
    ASSERT_TRUE(loader.load_from_file(model.get(), "strided.gltf"));
    const std::vector<Mesh*> meshes = meshes_of(*model);
    ASSERT_EQ(meshes.size(), 1u);
    MeshData* data = meshes[0]->get_data();
    ASSERT_EQ(data->get_num_vertices(), 3u);
    // The file has three components for position and normal and two for the texture coordinate.
    // The expected vectors show how the rest is filled: w is 1 for a position and 0 for a normal,
    // and a texture coordinate gets z 0 and w 1. The colours carry their own alpha.
    const struct {
        vec4 position, normal, uv0, color;
    } want[] = {
        {{0, 0, 0, 1}, {0, 0, 1, 0}, {0.25f, 0.5f, 0, 1}, {1, 0, 0, 0.5f}},
        {{1, 0, 0, 1}, {0, 1, 0, 0}, {0.75f, 0.5f, 0, 1}, {0, 1, 0, 0.25f}},
        {{0, 2, 0, 1}, {1, 0, 0, 0}, {0.5f, 1.0f, 0, 1}, {0, 0, 1, 1}},
    };
    // Each vertex differs, so a wrong stride is seen. The position of vertex 1 starts at byte 32;
    // read as if packed it would start at byte 12 and give (0, 0, 1), the normal of vertex 0.
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data->get_position_4f(i), want[i].position) << "vertex " << i;
        EXPECT_EQ(data->get_normal(i), want[i].normal) << "vertex " << i;
        EXPECT_EQ(data->get_uv0(i), want[i].uv0) << "vertex " << i;
        EXPECT_EQ(data->get_color(i), want[i].color) << "vertex " << i;
    }
    ASSERT_EQ(data->get_num_faces(), 1u);
    std::uint32_t a = 0, b = 0, c = 0;
    // The file lists 2, 0, 1 and not 0, 1, 2, so a face numbered by counting vertices would not
    // pass.
    meshes[0]->get_face_indexes(0, &a, &b, &c);
    EXPECT_EQ((std::array<std::uint32_t, 3>{a, b, c}), (std::array<std::uint32_t, 3>{2, 0, 1}));
}

// Three-component colours and two-component texture coordinates in views of
// their own, the colours last in the buffer: the missing lanes take their
// defaults (colour alpha 1, texture z 0 and w 1) and nothing is read past the
// buffer's end.
const char* const WRITE_SHORT_ATTRIBUTES_GLTF = R"(
import json, struct, sys
d = sys.argv[1]
pos = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 2, 0)
uv = struct.pack('<6f', 0.25, 0.5, 0.75, 0.5, 0.5, 1.0)
col = struct.pack('<9f', 1, 0, 0, 0, 1, 0, 0, 0.5, 1)
binary = pos + uv + col
doc = {'asset': {'version': '2.0'}, 'buffers': [{'uri': 'short.bin', 'byteLength': len(binary)}],
       'bufferViews': [{'buffer': 0, 'byteOffset': 0, 'byteLength': 36},
                       {'buffer': 0, 'byteOffset': 36, 'byteLength': 24},
                       {'buffer': 0, 'byteOffset': 60, 'byteLength': 36}],
       'accessors': [{'bufferView': 0, 'componentType': 5126, 'count': 3, 'type': 'VEC3',
                      'min': [0, 0, 0], 'max': [1, 2, 0]},
                     {'bufferView': 1, 'componentType': 5126, 'count': 3, 'type': 'VEC2'},
                     {'bufferView': 2, 'componentType': 5126, 'count': 3, 'type': 'VEC3'}],
       'meshes': [{'primitives': [{'attributes': {'POSITION': 0, 'TEXCOORD_0': 1, 'COLOR_0': 2}}]}],
       'nodes': [{'mesh': 0}], 'scenes': [{'nodes': [0]}], 'scene': 0}
open(d + '/short.bin', 'wb').write(binary)
json.dump(doc, open(d + '/short.gltf', 'w'))
)";

TEST_F(GltfLoaderTest, ShortFloatAttributesTakeTheDefaultsOfTheirMissingComponents) {
    ASSERT_TRUE(python_run(WRITE_SHORT_ATTRIBUTES_GLTF, {dir_.string()}));
    ModelHolder model;
    ASSERT_TRUE(loader.load_from_file(model.get(), "short.gltf"));
    const std::vector<Mesh*> meshes = meshes_of(*model);
    ASSERT_EQ(meshes.size(), 1u);
    MeshData* data = meshes[0]->get_data();
    ASSERT_EQ(data->get_num_vertices(), 3u);
    // Only x, y and z of the colours come from the file; the alpha of 1 in each row is the
    // default. The normals are left out of the table and checked apart, since the file has none.
    const struct {
        vec4 position, uv0, color;
    } want[] = {
        {{0, 0, 0, 1}, {0.25f, 0.5f, 0, 1}, {1, 0, 0, 1}},
        {{1, 0, 0, 1}, {0.75f, 0.5f, 0, 1}, {0, 1, 0, 1}},
        {{0, 2, 0, 1}, {0.5f, 1.0f, 0, 1}, {0, 0.5f, 1, 1}},
    };
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data->get_position_4f(i), want[i].position) << "vertex " << i;
        EXPECT_EQ(data->get_uv0(i), want[i].uv0) << "vertex " << i;
        // The colour of vertex 2 takes bytes 84 to 95 of a 96 byte buffer; a read of four floats
        // would run to byte 99.
        EXPECT_EQ(data->get_color(i), want[i].color) << "vertex " << i;
        // No normals in the file: the store's initial value.
        EXPECT_EQ(data->get_normal(i), vec4(0, 0, 0, 1)) << "vertex " << i;
    }
}

// One mesh of two primitives over three vertices: the first with good
// indices, the second with a face naming vertex 3 followed by a good face,
// for each index width (argv[2]: 5121, 5123 or 5125). No index past the
// vertices reaches a face store: the file fails validation whole.
const char* const WRITE_BAD_INDEX_GLTF = R"(
import json, struct, sys
d, kind = sys.argv[1], int(sys.argv[2])
code = {5121: 'B', 5123: 'H', 5125: 'I'}[kind]
pos = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0)
good = struct.pack('<3' + code, 0, 1, 2)
bad = struct.pack('<6' + code, 0, 1, 3, 0, 1, 2)
pad = lambda b: b + bytes(-len(b) % 4)
binary = pos + pad(good) + pad(bad)
doc = {'asset': {'version': '2.0'}, 'buffers': [{'uri': 'bad.bin', 'byteLength': len(binary)}],
       'bufferViews': [{'buffer': 0, 'byteOffset': 0, 'byteLength': 36},
                       {'buffer': 0, 'byteOffset': 36, 'byteLength': len(good)},
                       {'buffer': 0, 'byteOffset': 36 + len(pad(good)), 'byteLength': len(bad)}],
       'accessors': [{'bufferView': 0, 'componentType': 5126, 'count': 3, 'type': 'VEC3',
                      'min': [0, 0, 0], 'max': [1, 1, 0]},
                     {'bufferView': 1, 'componentType': kind, 'count': 3, 'type': 'SCALAR'},
                     {'bufferView': 2, 'componentType': kind, 'count': 6, 'type': 'SCALAR'}],
       'meshes': [{'primitives': [{'attributes': {'POSITION': 0}, 'indices': 1},
                                  {'attributes': {'POSITION': 0}, 'indices': 2}]}],
       'nodes': [{'mesh': 0}], 'scenes': [{'nodes': [0]}], 'scene': 0}
open(d + '/bad.bin', 'wb').write(binary)
json.dump(doc, open(d + '/bad.gltf', 'w'))
)";

TEST_F(GltfLoaderTest, AnIndexPastTheVerticesFailsTheFile) {
    // The glTF component types for unsigned 8, 16 and 32 bit indices, handed to the script, which
    // picks the matching pack code for each.
    for (const char* kind : {"5121", "5123", "5125"}) {
        SCOPED_TRACE(kind);
        // Each round overwrites bad.gltf and bad.bin with the next index width.
        ASSERT_TRUE(python_run(WRITE_BAD_INDEX_GLTF, {dir_.string(), kind}));
        // Without this, the message of an earlier width would satisfy the check below.
        log.clear();
        ModelHolder model;
        EXPECT_FALSE(loader.load_from_file(model.get(), "bad.gltf"));
        EXPECT_TRUE(log.contains_prefix("[glTF] unable to validate data for file "));
        // The first primitive has good indices, yet it leaves no mesh either, because validation
        // comes before anything is built.
        EXPECT_TRUE(meshes_of(*model).empty());
    }
}

TEST_F(GltfLoaderTest, BinaryFilesNeedTheOption) {
    ModelHolder model;
    // Without the option the container is refused at the parsing stage, even though the name ends
    // in .glb.
    EXPECT_FALSE(loader.load_from_file(model.get(), "tri.glb"));
    const std::string path = (dir_ / "tri.glb").string();
    EXPECT_TRUE(log.contains_prefix("[glTF] unable to parse file " + path + " - error code: "));
    // The counts below are exact, so they must see only the second load.
    log.clear();
    EXPECT_TRUE(loader.load_from_file_v2(model.get(), "tri.glb", "cgltf_file_type_glb print_info"));
    // print_info lists both materials with their index, so the line for number 1 appears once
    // although the two share a name.
    EXPECT_EQ(log.count("[glTF] material 1 - name: shared"), 1);
    // The listing shows the address as the file spells it, with %20; only the queued texture name
    // is decoded.
    EXPECT_EQ(log.count("[glTF] - pbr_metallic_roughness base color texture: tex%20a.png"), 1);
    // Two meshes with one primitive each give the line twice.
    EXPECT_EQ(log.count("[glTF]   - primitives count: 1"), 2);
}

TEST_F(GltfLoaderTest, MemoryLoads) {
    // These strings own the bytes that the pointers below refer to, so they must outlive the
    // loads.
    const std::string json = read_bytes(dir_ / "tri.gltf"), glb = read_bytes(dir_ / "tri.glb");
    const auto* json_bytes = reinterpret_cast<const unsigned char*>(json.data());
    const auto* glb_bytes = reinterpret_cast<const unsigned char*>(glb.data());
    ModelHolder model;
    // The text itself parses, but its buffer is the separate tri.bin, which this call gives no way
    // to reach.
    EXPECT_FALSE(loader.load_from_memory_v2(model.get(), json_bytes, json.size(), nullptr));
    EXPECT_EQ(log.count("[glTF] unable to load the .bin file in memory"), 1);
    EXPECT_FALSE(loader.load_from_memory_v2(model.get(), glb_bytes, glb.size(), nullptr));
    EXPECT_TRUE(log.contains_prefix("[glTF] unable to parse memory - error code: "));
    // A length of zero is refused even with a valid pointer and the right option.
    EXPECT_FALSE(loader.load_from_memory_v2(model.get(), glb_bytes, 0, "cgltf_file_type_glb"));
    EXPECT_TRUE(loader.load_from_memory_v2(model.get(), glb_bytes, glb.size(), "cgltf_file_type_glb"));
    // The triangle's mesh and the line's, from the one load that succeeded after three refusals on
    // the same model.
    EXPECT_EQ(meshes_of(*model).size(), 2u);
}

TEST_F(GltfLoaderTest, DamagedFilesFailAtTheirStage) {
    // One damaged file per row, with the start of the message that tells at which stage the load
    // stopped; a null message means only the refusal is checked.
    struct Row {
        const char* name;
        std::string text;
        const char* message;
    } rows[] = {
        {"broken.gltf", "{\"asset\": ", "[glTF] unable to parse file "},
        {"nobin.gltf", R"({"asset":{"version":"2.0"},"buffers":[{"uri":"gone.bin","byteLength":4}]})",
         "[glTF] unable to load data buffers for file "},
        {"climb.gltf", R"({"asset":{"version":"2.0"},"buffers":[{"uri":"../tri.bin","byteLength":4}]})",
         "[glTF] unable to load data buffers for file "},
        {"nothing.gltf", R"({"asset":{"version":"2.0"},"nodes":[{}]})", nullptr},
        {"x.xyz", "not a model", "[glTF] unable to parse file "},
    };
    // The rows go from text that does not parse, through buffers that cannot be loaded (one
    // missing, one named through ".."), to a document that is sound but has nothing to draw. The
    // last row shows that an unfamiliar extension still gets as far as parsing.
    for (const Row& row : rows) {
        write_file(dir_ / row.name, row.text);
        // Cleared per row, because two rows expect the same message and the first would otherwise
        // answer for both.
        log.clear();
        ModelHolder model;
        EXPECT_FALSE(loader.load_from_file(model.get(), row.name)) << row.name;
        if (row.message) {
            EXPECT_TRUE(log.contains_prefix(row.message)) << row.name;
        }
    }
}

// --- 3DS --------------------------------------------------------------------------------------------

const char* const BOX_OBJ = R"(mtllib box.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
usemtl box3ds_paint
f 1 4 3
f 1 3 2
f 5 6 7
f 5 7 8
f 1 2 6
f 1 6 5
f 4 8 7
f 4 7 3
f 1 5 8
f 1 8 4
f 2 3 7
f 2 7 6
)";

// Packs one 3DS chunk: a 2 byte id, a 4 byte length, then the body. The length counts the 6 byte
// header too, so a body of 4 bytes is stored as 10. Nested chunks are made by passing finished
// chunks as the body, innermost first. The integers are copied as they lie in memory, which gives
// the format's byte order on a little-endian host.
std::string chunk(std::uint16_t id, const std::string& body) {
    const std::uint32_t length = std::uint32_t(6 + body.size());
    return std::string(reinterpret_cast<const char*>(&id), 2) +
           std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

// Copies the host's own bytes, so the result is little-endian only where the host is; le16(3) is
// then the bytes 3, 0.
std::string le16(std::uint16_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 2);
}
// The same for a 4 byte float, as the point list stores its coordinates.
std::string lef(float v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Prepares three files for the suite: a box that assimp converts from OBJ, and two small ones put
// together chunk by chunk, because they need shapes an exporter would not readily give: a mesh
// without a material and a material without a mesh.
class Lib3dsLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = make_temp_dir("lib3ds_loader");
        write_file(dir_ / "box.obj", BOX_OBJ);
        // Must exist before the export, since the OBJ refers to it. Its texture name is what later
        // tells this material from the one assimp adds.
        write_file(dir_ / "box.mtl", "newmtl box3ds_paint\nKd 0.5 0.5 0.5\nmap_Kd paint.png\n");
        ASSERT_TRUE(assimp_export(dir_ / "box.obj", dir_ / "box.3ds", "3ds", FileKind::TDS));
        // One mesh of one triangle, without materials.
        std::string points = le16(3), faces = le16(1) + le16(0) + le16(1) + le16(2) + le16(0);
        // After the count of 3 come the points (1, 2, 3), (4, 2, 3) and (1, 5, 3). The first has
        // three different coordinates, so a swapped or negated axis can be told.
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 3.0f, 1.0f, 5.0f, 3.0f})
            points += lef(v);
        // Points and faces are sibling chunks inside the mesh chunk; each face is three indices
        // and a 16 bit flag word.
        const std::string mesh = chunk(0x4100, chunk(0x4110, points) + chunk(0x4120, faces));
        // Strings with zero bytes are built with an explicit length: "tri" needs its terminator in
        // the body, and without the 4 the text would stop before it.
        write_file(dir_ / "bare.3ds",
                   chunk(0x4D4D, chunk(0x0002, std::string("\3\0\0\0", 4)) +
                                     chunk(0x3D3D, chunk(0x4000, std::string("tri\0", 4) + mesh))));
        // A material and nothing else.
        const std::string version = std::string("\3\0\0\0", 4);
        // The material's name is 9 characters and its terminator, hence the length of 10.
        write_file(
            dir_ / "material.3ds",
            chunk(0x4D4D, chunk(0x0002, version) +
                              chunk(0x3D3D, chunk(0xAFFF, chunk(0xA000, std::string("lonely3ds\0", 10))))));
    }
    // Names in the tests are relative to this directory, and the trailing slash is needed because
    // the name is appended to it.
    void SetUp() override { loader.set_model_dir((dir_.string() + "/").c_str()); }

    static fs::path dir_;
    Loader3D_Lib3ds loader;
};
fs::path Lib3dsLoaderTest::dir_;

TEST_F(Lib3dsLoaderTest, AMeshWithoutMaterialsGetsADefaultOneAndTurnedAxes) {
    ModelHolder model;
    ASSERT_TRUE(loader.load_from_file(model.get(), "bare.3ds"));
    const std::vector<Mesh*> meshes = meshes_of(*model);
    ASSERT_EQ(meshes.size(), 1u);
    // The file has (1, 2, 3) for this point. The loader keeps x, moves z into y and stores the
    // negated y in z, which gives (1, 3, -2).
    const vec4 p = meshes[0]->get_data()->get_position_4f(0);
    EXPECT_EQ((std::array<float, 4>{p.x, p.y, p.z, p.w}), (std::array<float, 4>{1, 3, -2, 1}));
    ASSERT_EQ(meshes[0]->get_num_materials(), 1u) << "its face needs one";
    // The face refers to its material by id, so the default one must be known both to the mesh and
    // to the face store.
    EXPECT_EQ(meshes[0]->get_data()->get_face_material_ids()[0],
              meshes[0]->get_material_by_index(0)->get_id());
}

// Reverses the loader's turn of the axes, so that results can be compared in the file's own
// coordinates: (1, 3, -2) becomes (1, 2, 3) again.
std::array<float, 3> lib3ds_undo(const vec4& v) {
    return {v.x, -v.z, v.y};
}

TEST_F(Lib3dsLoaderTest, AssimpsFileByCountsBoundsAndMaterials) {
    ModelHolder model;
    ASSERT_TRUE(loader.load_from_file(model.get(), "box.3ds"));
    const TriangleSet ours = model_triangles(*model, lib3ds_undo, false, false);
    // Six sides of two triangles each.
    EXPECT_EQ(ours.triangles.size(), 12u);
    // Starts far outside the box with the bounds the wrong way round, so the first corner replaces
    // both.
    std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Triangle& t : ours.triangles)
        for (const Corner& c : t)
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], c.p[k]), hi[k] = std::max(hi[k], c.p[k]);
    // Only the extent along each axis is compared, not the place of the box, with a small
    // tolerance for the trip through the exporter.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(hi[k] - lo[k], 1.0f, 1e-5f) << "axis " << k;
    }
    // assimp writes a default material of its own beside ours: find ours by its texture.
    Material* paint = nullptr;
    for (std::uint64_t i = 0; i < model->get_num_materials(); ++i)
        if (queued_textures(model->get_material_by_index(i)) == std::vector<std::string>{"paint.png"})
            paint = model->get_material_by_index(i);
    // Fatal, because the checks below dereference it.
    ASSERT_NE(paint, nullptr);
    for (Mesh* mesh : meshes_of(*model)) {
        // Holds for each mesh, since every face of the box uses the one paint material.
        EXPECT_EQ(mesh->get_num_materials(), 1u) << "no default material where every face has one";
        EXPECT_EQ(mesh->get_data()->get_face_material_ids()[0], paint->get_id());
    }
    // A second load takes the registered material again.
    ModelHolder again;
    // The first model is still held here, so its material is alive when the second load looks for
    // it.
    ASSERT_TRUE(loader.load_from_file(again.get(), "box.3ds"));
    // Compares addresses: an equal copy under the same name would not pass.
    EXPECT_EQ(again->get_material_by_name(paint->get_name()), paint);
}

TEST_F(Lib3dsLoaderTest, FilesWithoutMeshesOrOfOtherNames) {
    // Each row gives a file name and whether the load should succeed.
    struct Row {
        const char* name;
        bool loads;
    } rows[] = {{"material.3ds", false}, {"box.3XS", false}, {"missing.3ds", false}, {"box.3dS", true}};
    // Both copies have the bytes of box.3ds, so the name alone decides: "3dS" is accepted in mixed
    // case and "3XS" is refused despite good contents. material.3ds has the right name but no
    // mesh.
    fs::copy_file(dir_ / "box.3ds", dir_ / "box.3dS", fs::copy_options::overwrite_existing);
    fs::copy_file(dir_ / "box.3ds", dir_ / "box.3XS", fs::copy_options::overwrite_existing);
    for (const Row& row : rows) {
        ModelHolder model;
        EXPECT_EQ(loader.load_from_file(model.get(), row.name), row.loads) << row.name;
    }
}

TEST_F(Lib3dsLoaderTest, SceneLoadsTakeTheNamedParts) {
    Scene scene;
    // The same file that load_from_file refuses for want of a mesh succeeds here, because only the
    // camera part is asked for.
    EXPECT_TRUE(loader.load_scene_from_file(&scene, "material.3ds", "camera"));
    EXPECT_EQ(scene.model_get_num(), 0u) << "no model without \"mesh\"";
    // The parts are words within one string, and the text between them does no harm.
    EXPECT_TRUE(loader.load_scene_from_file(&scene, "box.3ds", "material + mesh + camera"));
    ASSERT_EQ(scene.model_get_num(), 1u);
    EXPECT_EQ(meshes_of(*scene.model_get_by_index(0)).size(), 1u);
    // A null scene is refused even though the file itself is good.
    EXPECT_FALSE(loader.load_scene_from_file(nullptr, "box.3ds", "mesh"));
    // Frees the models the scene took on before the scene goes out of scope.
    scene.model_kill_all(nullptr);
}

// --- through the kernel ------------------------------------------------------------------------------

class KernelBuiltInLoadsTest : public ::testing::Test {
protected:
    // The kernel is one shared instance, so each test starts it and stops it again to leave
    // nothing running for the next.
    void SetUp() override { ASSERT_TRUE(kernel.start()); }
    void TearDown() override { kernel.stop(); }
    // A reference to the shared instance, not a kernel of the test's own.
    Kernel& kernel = Kernel::get();
    MeshDataVertexAttribsAllocParams params;
    qvk::test::LogCapture log;
};

TEST_F(KernelBuiltInLoadsTest, FilesFindTheirLoaders) {
    const fs::path dir = make_temp_dir("kernel_builtin_loads");
    write_file(dir / "box.obj", BOX_OBJ);
    ASSERT_TRUE(assimp_export(dir / "box.obj", dir / "box.3ds", "3ds", FileKind::TDS));
    ASSERT_TRUE(assimp_export(dir / "box.obj", dir / "box.stl", "stlb", FileKind::STL_BINARY));
    write_file(dir / "x.xyz", "not a model");
    const std::string prefix = dir.string() + "/";
    // The kernel is given no format here; it has to find the loader that takes each file. All
    // three hold the same box, so the triangle count is the same.
    for (const char* name : {"box.3ds", "box.obj", "box.stl"}) {
        Model* model = kernel.load_model_from_file(params, name, prefix.c_str(), nullptr, 1.0f);
        ASSERT_NE(model, nullptr) << name;
        EXPECT_EQ(model_triangles(*model, same_axes, false, false).triangles.size(), 12u) << name;
        // The caller holds the returned model and has to release it, here before the kernel stops.
        model->release(nullptr);
    }
    // Drops what the successful loads wrote, so that the lines counted below belong to the refused
    // file alone.
    log.clear();
    EXPECT_EQ(kernel.load_model_from_file(params, "x.xyz", prefix.c_str(), nullptr, 1.0f), nullptr);
    // The glTF loader is the one that speaks up for an unknown extension, since it tries to parse
    // the file whatever its name.
    EXPECT_TRUE(log.contains_prefix("[glTF] unable to parse file " + prefix + "x.xyz - error code: 3"));
    // Every loader before the glTF one refused the name without a word.
    const std::vector<std::string> lines = log.lines();
    // Loader messages start with a tag in square brackets. Lines with such a tag other than [glTF]
    // are counted and there must be none; lines without a bracket are left out of the count.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.rfind("[", 0) == 0 && l.rfind("[glTF]", 0) != 0; }),
        0);
}

TEST_F(KernelBuiltInLoadsTest, BuiltInFormsAndAZippedBuffer) {
    const fs::path dir = make_temp_dir("kernel_builtin_zip");
    ASSERT_TRUE(python_run(WRITE_GLTF, {dir.string()}));
    // The entry is named tri.bin, just as the JSON names its buffer; under another name it would
    // not be found.
    ASSERT_TRUE(python_zip(dir / "buffers.zip", {{"tri.bin", dir / "tri.bin"}}));
    const std::string json = read_bytes(dir / "tri.gltf"), zip = read_bytes(dir / "buffers.zip");
    // Never created, so the path given to the load cannot be opened.
    const std::string missing_zip = (dir / "gone.zip").string();
    // The archive's bytes serve when its file cannot be read.
    Model* model = kernel.load_model_from_memory_v2(
        "glTF", params, reinterpret_cast<const unsigned char*>(json.data()), json.size(), nullptr, nullptr,
        nullptr, reinterpret_cast<const unsigned char*>(zip.data()), zip.size(), missing_zip.c_str(), 1.0f);
    ASSERT_NE(model, nullptr);
    // Both the triangle and the line mesh need the positions in tri.bin, so their presence shows
    // that the zipped buffer was used.
    EXPECT_EQ(meshes_of(*model).size(), 2u);
    model->release(nullptr);
    const std::string prefix = dir.string() + "/";
    // This form names the format itself and passes the option through, which a .glb file needs.
    model = kernel.load_model_from_file_gltf(params, "tri.glb", prefix.c_str(), nullptr,
                                             "cgltf_file_type_glb", 1.0f);
    ASSERT_NE(model, nullptr);
    model->release(nullptr);
}

} // namespace
