/*
 * Turns an OBJ file into meshes under a Model, with a material id for each face rather than one
 * per mesh. load_from_file reads the file into a TinyObjData, registers its materials with
 * MaterialMgr, then builds a mesh from each usable shape. mesh_of finds those materials again by
 * name, so the material pass has to run first. The options of load_from_file_v2 are ignored, and
 * scene loading is refused.
 */
#include "qvk/loaders/loader3d_obj_v2.h"

#include <algorithm>

#include "qvk/assets/obj_reader_tinyobj.h"
#include "qvk/loaders/loader3d_builtin_private.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/model.h"

namespace qvk {

using namespace loader3d_builtin;

namespace {

vec4 to_vec4(const std::array<float, 3>& c) {
    return vec4(c[0], c[1], c[2], 1.0f);
}

Material* material_of(const TinyObjMaterial& source) {
    MaterialMgr* mgr = MaterialMgr::get();
    // A material already registered under this name wins, and the colours and textures of the
    // file's record are then not applied to it.
    if (Material* found = mgr->get_material(source.name.c_str())) return found;
    Material* material = mgr->create_material(source.name.c_str());
    if (material == nullptr) return nullptr;
    material->set_ambient(to_vec4(source.ambient));
    material->set_diffuse(to_vec4(source.diffuse));
    material->set_specular(to_vec4(source.specular));
    material->set_shininess(obj_shininess(source.shininess));
    material->set_opacity(source.dissolve);
    queue_texture(material, source.ambient_texture);
    queue_texture(material, source.diffuse_texture);
    queue_texture(material, source.specular_texture);
    return material;
}

Mesh* mesh_of(Model* model, const TinyObjShape& shape, const std::vector<TinyObjMaterial>& materials) {
    const std::uint64_t faces = shape.face_materials.size();
    // The vertex callback reads corners up to 3 * faces - 1 unchecked, so a shape with fewer is
    // refused here: 2 faces need at least 6 corners.
    if (faces == 0 || shape.corners.size() < 3 * faces) return nullptr;
    Mesh* mesh = make_mesh(model, shape.name.c_str(), 3 * faces, faces);
    if (mesh == nullptr) return nullptr;
    write_vertices(mesh, [&](std::uint64_t i, Vertex& vertex) {
        const TinyObjCorner& c = shape.corners[i];
        // An attribute the corner lacks is not written, so the vertex keeps the value it had when
        // write_vertices passed it in.
        if (c.has_position) vertex.position = vec4(c.position[0], c.position[1], c.position[2], 1.0f);
        if (c.has_uv) vertex.uv0 = vec4(c.uv[0], c.uv[1], 1.0f, 1.0f);
        if (c.has_normal) vertex.normal = vec4(c.normal[0], c.normal[1], c.normal[2], 0.0f);
        vertex.color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    });
    // Faces without a registered material keep id 0, the face store's zeros.
    std::vector<std::int32_t> ids(faces, 0);
    for (std::uint64_t f = 0; f < faces; ++f) {
        const int m = shape.face_materials[f];
        // A face without a material has a negative index; that and an index past the list both
        // leave id 0.
        if (m < 0 || static_cast<std::size_t>(m) >= materials.size()) continue;
        Material* material =
            MaterialMgr::get()->get_material(materials[static_cast<std::size_t>(m)].name.c_str());
        if (material == nullptr) continue;
        ids[f] = material->get_id();
        // Many faces can share a material, so it is attached to the mesh only the first time its
        // id turns up.
        if (mesh->get_material(material->get_id()) == nullptr) mesh->add_material(material);
    }
    write_plain_faces(mesh, 0, nullptr);
    // Copied after write_plain_faces, which is given id 0 for the whole mesh; in the other order
    // it could overwrite the per-face ids.
    std::copy(ids.begin(), ids.end(), mesh->get_data()->get_face_material_ids());
    return mesh;
}

} // namespace

Loader3D_OBJ_V2::Loader3D_OBJ_V2() {
    set_record(*this, "ObjLoaderV2", "OBJ loader based on Tiny OBJ Loader (core plugin).");
}

Loader3D_OBJ_V2::~Loader3D_OBJ_V2() = default;

bool Loader3D_OBJ_V2::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return true;
}

bool Loader3D_OBJ_V2::terminate() {
    if (is_initialized()) Plugin::terminate();
    return true;
}

bool Loader3D_OBJ_V2::load_from_file(Model* model, const char* filename) {
    if (model == nullptr || !file_name_has_extension(filename, "OBJ")) return false;
    TinyObjData data;
    const bool read = tinyobj_read_file(get_model_dir(), filename, &data);
    // Logged before the result is checked, so that the reader's messages also appear when reading
    // fails.
    for (const std::string& line : data.log_lines)
        tracef("%s", line.c_str());
    if (!read) return false;

    for (const TinyObjMaterial& source : data.materials) {
        Material* material = material_of(source);
        if (material && model->get_material_by_name(material->get_name()) == nullptr)
            model->add_material(material);
    }
    // Without positions there is nothing to build, but the load still succeeds and the model keeps
    // the materials added above.
    if (!data.has_positions) return true;
    for (const TinyObjShape& shape : data.shapes)
        if (Mesh* mesh = mesh_of(model, shape, data.materials)) model->add_child(mesh);
    return true;
}

bool Loader3D_OBJ_V2::load_from_file_v2(Model* model, const char* filename, const char*) {
    return load_from_file(model, filename);
}

bool Loader3D_OBJ_V2::load_scene_from_file(Scene*, const char*, const char*) {
    return false;
}

bool Loader3D_OBJ_V2::is_extension_supported(const char* extension) {
    return extension_matches(extension, "OBJ");
}

} // namespace qvk
