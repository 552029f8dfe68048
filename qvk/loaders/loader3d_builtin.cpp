// Shared pieces of the built-in model loaders.
#include "qvk/loaders/loader3d_builtin_private.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qvk/assets/image_codec.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/material.h"
#include "qvk/scene/model.h"

namespace qvk::loader3d_builtin {

// Gives the model loaders their common steps: filling in the plugin record, testing file
// extensions, joining paths, and building a Mesh. A loader starts with make_mesh, which fixes the
// vertex and face counts and allocates, then passes its vertices to write_separate and its
// triangles to write_faces or write_plain_faces. Those writers take their face count from the
// mesh, so the caller's arrays must match the counts given to make_mesh. No state is kept between
// calls.
void set_record(Plugin& plugin, const char* name, const char* description) {
    char build[128];
    // The date and time are those of this file's compilation, not of the loader calling. The text
    // takes 50 characters, well within the buffer.
    std::snprintf(build, sizeof build, "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    plugin.set_type(PLUGIN_TYPE_LOADER3D);
    plugin.set_name(name);
    plugin.set_description(description);
    plugin.set_author(IMAGE_CODEC_AUTHOR);
    plugin.set_build_info(build);
    plugin.set_version(0, 1, 0);
}

namespace {
// Reads three characters, so the caller checks the length first. Only text is raised to capitals;
// letters must already be in them. The cast is needed because toupper is undefined for negative
// char values.
bool same_letters(const char* text, const char* letters) {
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != letters[i]) return false;
    return true;
}
} // namespace

bool file_name_has_extension(const char* file_name, const char* letters) {
    if (file_name == nullptr) return false;
    const std::size_t length = std::strlen(file_name);
    // "a.obj" has 5 characters and is compared from offset 2; a bare ".obj" has 4 and fails.
    return length > 4 && same_letters(file_name + length - 3, letters);
}

bool extension_matches(const char* extension, const char* letters) {
    // Four characters guarantee the dot and the three letters read below; anything after those is
    // not compared.
    if (extension == nullptr || std::strlen(extension) < 4 || extension[0] != '.') return false;
    return same_letters(extension + 1, letters);
}

// No separator is added, so model_dir must end in one: "models/" and "a.png" give "models/a.png".
// Null counts as empty.
std::string join_path(const char* model_dir, const char* file_name) {
    std::string path = model_dir ? model_dir : "";
    path += file_name ? file_name : "";
    return path;
}

Mesh* make_mesh(Model* model, const char* name, std::uint64_t vertices, std::uint64_t faces) {
    Mesh* mesh = model->create_mesh();
    if (mesh == nullptr) return nullptr;
    if (name && *name) mesh->set_name(name);
    // Must come before alloc_vertex_data, which takes no count of its own.
    mesh->set_vertex_alloc_params_num_vertices(vertices);
    MeshData* data = mesh->get_data();
    // Only for these two allocations: a host's later ones get initial values.
    if (data) data->set_alloc_for_overwrite(true);
    const bool made =
        vertices != 0 && mesh->alloc_vertex_data() && data != nullptr && mesh->alloc_face_data(faces, false);
    // Reset before the result is looked at, so a failure clears the flag too.
    if (data) data->set_alloc_for_overwrite(false);
    // The model has already created the mesh, so a failed one must be released, not just
    // forgotten.
    if (!made) {
        drop_mesh(mesh);
        return nullptr;
    }
    return mesh;
}

void drop_mesh(Mesh* mesh) {
    if (mesh) mesh->release(nullptr);
}

void write_separate(Mesh* mesh, std::vector<Vertex>& records) {
    MeshData* data = mesh->get_data();
    // One scratch array is refilled for each attribute and is gone on return, so a write must have
    // copied it by then. The writes get no count: records must hold as many entries as the mesh
    // has vertices.
    std::vector<vec4> values(records.size());
    const auto update = [&](vec4 Vertex::*field, bool (MeshData::*write)(vec4*)) {
        for (std::size_t i = 0; i < records.size(); ++i)
            values[i] = records[i].*field;
        (data->*write)(values.data());
    };
    update(&Vertex::position, &MeshData::update_position_buffer);
    update(&Vertex::uv0, &MeshData::update_uv0_buffer);
    update(&Vertex::normal, &MeshData::update_normal_buffer);
    update(&Vertex::color, &MeshData::update_color_buffer);
}

void write_faces(Mesh* mesh, const std::uint32_t* indices, const std::int32_t* material_ids,
                 const vec4* face_normals) {
    MeshData* data = mesh->get_data();
    const std::uint64_t n = data->get_num_faces();
    // Whichever index width the mesh has is filled. The 16-bit branch keeps values only below
    // 65536.
    if (FaceU32* faces = data->get_faces_u32())
        for (std::uint64_t i = 0; i < n; ++i)
            faces[i] = {indices[3 * i], indices[3 * i + 1], indices[3 * i + 2]};
    else if (FaceU16* faces = data->get_faces_u16())
        for (std::uint64_t i = 0; i < n; ++i)
            faces[i] = {static_cast<std::uint16_t>(indices[3 * i]),
                        static_cast<std::uint16_t>(indices[3 * i + 1]),
                        static_cast<std::uint16_t>(indices[3 * i + 2])};
    if (std::int32_t* ids = data->get_face_material_ids(); ids && material_ids)
        std::memcpy(ids, material_ids, n * sizeof *ids);
    if (vec4* normals = data->get_face_normals(); normals && face_normals)
        std::memcpy(static_cast<void*>(normals), face_normals, n * sizeof *normals);
}

void fill_material_ids(Mesh* mesh, std::int32_t material_id) {
    MeshData* data = mesh->get_data();
    std::int32_t* ids = data->get_face_material_ids();
    // Four at a time: the compiler leaves a plain loop of them at one
    // 32-bit store each.
    if (ids == nullptr || material_id == 0) return;
    const std::uint64_t n = data->get_num_faces();
    const __m128i value = _mm_set1_epi32(material_id);
    std::uint64_t i = 0;
    // Written as i + 4 <= n because n - 4 would wrap for fewer than 4 faces. With 10 faces this
    // fills 0 to 7 and the loop below 8 and 9.
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ids + i), value);
    for (; i < n; ++i)
        ids[i] = material_id;
}

// For vertices that are not shared: face 2 uses 6, 7 and 8, so the mesh needs three vertices per
// face. 16-bit indices reach 21845 faces.
void write_plain_faces(Mesh* mesh, std::int32_t material_id, const vec4* face_normals) {
    MeshData* data = mesh->get_data();
    const std::uint64_t n = data->get_num_faces();
    if (FaceU32* faces = data->get_faces_u32())
        for (std::uint64_t i = 0; i < n; ++i)
            faces[i] = {std::uint32_t(3 * i), std::uint32_t(3 * i + 1), std::uint32_t(3 * i + 2)};
    else if (FaceU16* faces = data->get_faces_u16())
        for (std::uint64_t i = 0; i < n; ++i)
            faces[i] = {std::uint16_t(3 * i), std::uint16_t(3 * i + 1), std::uint16_t(3 * i + 2)};
    fill_material_ids(mesh, material_id);
    if (vec4* normals = data->get_face_normals(); normals && face_normals)
        std::memcpy(static_cast<void*>(normals), face_normals, n * sizeof *normals);
}

void queue_texture(Material* material, const std::string& name) {
    // A "data:" name carries the image itself, so there is no file to queue.
    if (material == nullptr || name.empty() || name.compare(0, 5, "data:") == 0) return;
    material->async_loading_add_texture_filename(name.c_str());
}

float obj_shininess(float ns) {
    // Maps 0 to 1000 onto 0 to 128, so 250 gives 32. Only an exact 0 becomes 1; an ns of 1 stays
    // 0.128.
    const float shininess = ns / 1000.0f * 128.0f;
    return shininess == 0.0f ? 1.0f : shininess;
}

} // namespace qvk::loader3d_builtin
