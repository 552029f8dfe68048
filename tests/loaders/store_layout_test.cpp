// What the built-in loaders leave in the geometry store besides the values
// they read: every byte they do not take from the file is the one a store
// allocated with its initial values holds. The loaders allocate without
// initial values and write each vertex record whole, so a field they forget
// would hold whatever the heap had.
#include "loader_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/reference_tools.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/loaders/loader3d_ccgltf.h"
#include "qvk/loaders/loader3d_lib3ds.h"
#include "qvk/loaders/loader3d_obj.h"
#include "qvk/loaders/loader3d_obj_v2.h"
#include "qvk/loaders/loader3d_stl.h"

namespace {

using namespace qvk;
using namespace qvk::test;
namespace fs = std::filesystem;

// A height field of `grid` x `grid` vertices with texture coordinates and
// normals: 128 makes vertex arrays above a mebibyte, 4 small ones.
void write_grid_obj(const fs::path& file, int grid) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x)
            std::fprintf(f, "v %.4f %.4f %.4f\nvt %.4f %.4f\nvn 0 1 0\n", x * 0.1f,
                         0.2f * std::sin(x * 0.3f) * std::cos(y * 0.2f), y * 0.1f, x / float(grid - 1),
                         y / float(grid - 1));
    for (int y = 0; y + 1 < grid; ++y)
        for (int x = 0; x + 1 < grid; ++x) {
            const int a = y * grid + x + 1, b = a + 1, c = a + grid, d = c + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b,
                         d, d, d, a, a, a, d, d, d, c, c, c);
        }
    std::fclose(f);
}

enum Field : unsigned { POSITION = 1, UV0 = 2, NORMAL = 4, COLOR = 8 };

bool same_bytes(const void* a, const void* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Compares one loaded mesh with a store of the same parameters and counts
// allocated with initial values: the vertex fields outside `from_file`, the
// particles and (unless the file gives them) the face normals must match.
// Colour without one in the file is white, whatever the store starts with.
void expect_initial_values_kept(MeshData& loaded, unsigned from_file, bool file_face_normals,
                                const std::string& what) {
    ASSERT_TRUE(loaded.has_interleaved_vertices()) << what;
    MeshData fresh;
    fresh.set_alloc_params(loaded.get_alloc_params());
    ASSERT_FALSE(fresh.get_alloc_for_overwrite());
    ASSERT_TRUE(fresh.alloc_vertex_data()) << what;
    ASSERT_TRUE(fresh.alloc_face_data(loaded.get_num_faces(), loaded.get_face_type() == 32)) << what;
    ASSERT_EQ(fresh.get_num_vertices(), loaded.get_num_vertices());
    EXPECT_FALSE(loaded.get_alloc_for_overwrite()) << what << ": the mode outlived the load";

    const vec4 Vertex::*fields[] = {&Vertex::position, &Vertex::uv0, &Vertex::normal};
    const char* names[] = {"position", "uv0", "normal"};
    const auto* got = static_cast<const Vertex*>(loaded.get_vertex_ptr());
    const auto* want = static_cast<const Vertex*>(fresh.get_vertex_ptr());
    for (int k = 0; k < 3; ++k) {
        if (from_file & (1u << k)) continue;
        std::uint64_t differing = 0;
        for (std::uint64_t i = 0; i < loaded.get_num_vertices(); ++i)
            differing += !same_bytes(&(got[i].*fields[k]), &(want[i].*fields[k]), sizeof(vec4));
        EXPECT_EQ(differing, 0u) << what << ": " << names[k] << " of vertices not from the file";
    }
    // Colour is the loaders' own where the file has none: white.
    if (!(from_file & COLOR)) {
        std::uint64_t other = 0;
        for (std::uint64_t i = 0; i < loaded.get_num_vertices(); ++i)
            other += got[i].color != vec4(1.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(other, 0u) << what << ": colours not white";
    }

    ASSERT_NE(loaded.get_vertex_particles(), nullptr) << what;
    EXPECT_TRUE(same_bytes(loaded.get_vertex_particles(), fresh.get_vertex_particles(),
                           loaded.get_num_vertices() * sizeof(vec4)))
        << what << ": particles";
    if (loaded.get_num_faces() > 0 && !file_face_normals) {
        EXPECT_TRUE(same_bytes(loaded.get_face_normals(), fresh.get_face_normals(),
                               loaded.get_num_faces() * sizeof(vec4)))
            << what << ": face normals";
    }
}

template <class Loader> Model* load(const fs::path& dir, const char* file, const char* options) {
    Loader loader;
    const std::string prefix = dir.string() + "/";
    loader.set_model_dir(prefix.c_str());
    auto* model = new Model();
    if (!loader.load_from_file_v2(model, file, options)) {
        model->release(nullptr);
        return nullptr;
    }
    return model;
}

TEST(LoaderStoreLayout, FieldsNotReadFromTheFileHoldTheStoreInitialValues) {
    const fs::path dir = make_temp_dir("loader_store_layout");
    for (int grid : {4, 128}) {
        const std::string base = "grid" + std::to_string(grid);
        write_grid_obj(dir / (base + ".obj"), grid);
        ASSERT_TRUE(
            assimp_export(dir / (base + ".obj"), dir / (base + ".stl"), "stlb", FileKind::STL_BINARY));
        ASSERT_TRUE(assimp_export(dir / (base + ".obj"), dir / (base + ".glb"), "glb2", FileKind::GLB));
        ASSERT_TRUE(assimp_export(dir / (base + ".obj"), dir / (base + ".3ds"), "3ds", FileKind::TDS));
        struct Case {
            std::string file;
            Model* (*load)(const fs::path&, const char*, const char*);
            const char* options;
            const char* loader;
            unsigned from_file;
            bool face_normals;
        };
        const Case cases[] = {
            // STL has no texture coordinates.
            {base + ".stl", load<Loader3D_STL>, nullptr, "STL", POSITION | NORMAL, false},
            {base + ".glb", load<Loader3D_CCGLTF>, "cgltf_file_type_glb", "glTF", POSITION | UV0 | NORMAL,
             false},
            {base + ".3ds", load<Loader3D_Lib3ds>, nullptr, "3DS", POSITION | UV0 | NORMAL, true},
            {base + ".obj", load<Loader3D_OBJ>, nullptr, "OBJ V1", POSITION | UV0 | NORMAL, true},
            {base + ".obj", load<Loader3D_OBJ_V2>, nullptr, "OBJ V2", POSITION | UV0 | NORMAL, false},
        };
        for (const Case& c : cases) {
            const std::string what = std::string(c.loader) + " " + c.file;
            Model* model = c.load(dir, c.file.c_str(), c.options);
            ASSERT_NE(model, nullptr) << what;
            const std::vector<Mesh*> meshes = meshes_of(*model);
            EXPECT_FALSE(meshes.empty()) << what;
            for (Mesh* mesh : meshes)
                expect_initial_values_kept(*mesh->get_data(), c.from_file, c.face_normals, what);
            model->release(nullptr);
        }
    }
}

} // namespace
