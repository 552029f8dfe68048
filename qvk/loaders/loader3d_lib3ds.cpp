/*
 * Turns the records of a 3DS file into engine materials, meshes and cameras, for a single model or
 * for a whole scene. The file is first read into a Data3ds; materials are then made before meshes,
 * because faces refer to them by their index in the file. MeshMaker converts one mesh record at a
 * time, turns its axes and attaches the result to the model. A model load needs at least one mesh
 * to succeed, while a scene load succeeds once the file has been read.
 */
#include "qvk/loaders/loader3d_lib3ds.h"

#include <cstring>
#include <vector>

#include "qvk/assets/reader_3ds.h"
#include "qvk/loaders/loader3d_builtin_private.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/model.h"
#include "qvk/scene/scene.h"

namespace qvk {

using namespace loader3d_builtin;

namespace {

vec4 colour(const std::array<float, 3>& c) {
    return vec4(c[0], c[1], c[2], 1.0f);
}
// The file's z-up axes turned to y up.
vec4 turned(const std::array<float, 3>& v, float w) {
    // (1, 2, 3) becomes (1, 3, -2). This is a pure rotation, so the winding of the triangles is
    // kept. `w` is 1 for positions and 0 for normals.
    return vec4(v[0], v[2], -v[1], w);
}

// A registered material of the record's name serves again; without a model
// every record is made anew.
Material* material_of(const Material3ds& record, Model* model) {
    MaterialMgr* mgr = MaterialMgr::get();
    Material* found = model ? mgr->get_material(record.name.c_str()) : nullptr;
    if (found) {
        // A reused material keeps its own colours and textures, and the record's values are not
        // applied. The model is asked first so that it does not get the same name twice.
        if (model->get_material_by_name(record.name.c_str()) == nullptr) model->add_material(found);
        return found;
    }
    Material* material = mgr->create_material(record.name.c_str());
    if (material == nullptr) return nullptr;
    if (model) model->add_material(material);
    material->set_ambient(colour(record.ambient));
    material->set_diffuse(colour(record.diffuse));
    material->set_specular(colour(record.specular));
    // A shininess of 0 is raised to 1; other values pass unchanged.
    material->set_shininess(record.shininess == 0.0f ? 1.0f : record.shininess);
    material->set_opacity(record.opacity);
    queue_texture(material, record.texture);
    return material;
}

// Serves all meshes of one load. It keeps a reference to the material list, which has to outlive
// it.
class MeshMaker {
public:
    MeshMaker(Model* model, const std::vector<Material*>& materials) : model_(model), materials_(materials) {}

    // True when the mesh was made and attached.
    bool make(const Mesh3ds& record) {
        const std::uint64_t nv = record.positions.size(), nf = record.faces.size();
        // A mesh needs at least three vertices and one face; smaller records are passed over
        // before any allocation.
        if (nv <= 2 || nf == 0) return false;
        Mesh* mesh = make_mesh(model_, record.name.c_str(), nv, nf);
        if (mesh == nullptr) return false;
        // Texture coordinates and normals are used only when there is exactly one per vertex.
        // Otherwise the field keeps the record's initial (0, 0, 0, 1).
        const bool has_uv = record.texcoords.size() == nv;
        const bool has_normals = record.normals.size() == nv;
        write_vertices(mesh, [&](std::uint64_t i, Vertex& vertex) {
            vertex.position = turned(record.positions[i], 1.0f);
            if (has_uv) vertex.uv0 = vec4(record.texcoords[i][0], record.texcoords[i][1], 0.0f, 1.0f);
            if (has_normals) vertex.normal = turned(record.normals[i], 0.0f);
            vertex.color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        });
        std::vector<std::uint32_t> indices(3 * nf);
        std::vector<std::int32_t> ids(nf);
        std::vector<vec4> normals(nf);
        for (std::uint64_t f = 0; f < nf; ++f) {
            for (int k = 0; k < 3; ++k)
                indices[3 * f + k] = record.faces[f][std::size_t(k)];
            if (record.face_normals.size() == nf) normals[f] = turned(record.face_normals[f], 0.0f);
            // Also adds the material to the mesh when it is new there, so the ids written below
            // refer to materials the mesh has.
            Material* material = face_material(record, f, mesh);
            ids[f] = material ? material->get_id() : 0;
        }
        write_faces(mesh, indices.data(), ids.data(), normals.data());
        // Attached only after vertices and faces are written, since make_mesh leaves both without
        // initial values.
        model_->add_child(mesh);
        return true;
    }

private:
    // A face without a material of its own takes the file's first one; only
    // when the file has none does the mesh get a default material.
    Material* face_material(const Mesh3ds& record, std::uint64_t f, Mesh* mesh) {
        // A missing or negative entry ends up as 0, the file's first material. A null entry or an
        // index past the list leads to the default material below.
        int index = f < record.face_materials.size() ? record.face_materials[f] : -1;
        if (index < 0) index = 0;
        Material* material =
            std::size_t(index) < materials_.size() ? materials_[std::size_t(index)] : nullptr;
        if (material == nullptr) {
            // One default serves all such faces of a mesh, and the next mesh gets a new one.
            if (default_ == nullptr || default_mesh_ != mesh) {
                default_ = MaterialMgr::get()->create_material(nullptr);
                default_mesh_ = mesh;
            }
            material = default_;
        }
        // Looked up by id first, so many faces sharing a material add it to the mesh once.
        if (material && mesh->get_material(material->get_id()) == nullptr) mesh->add_material(material);
        return material;
    }

    Model* model_;
    const std::vector<Material*>& materials_;
    Material* default_ = nullptr;
    // Only compared with the current mesh to notice a change, never read through.
    const Mesh* default_mesh_ = nullptr;
};

// Substring search, so "meshes" and "materials" match too, in any order. Null or unknown text
// gives 0, which asks for nothing.
unsigned parts_of(const char* text) {
    unsigned parts = 0;
    if (text == nullptr) return parts;
    if (std::strstr(text, "material")) parts |= READ_3DS_MATERIALS;
    if (std::strstr(text, "mesh")) parts |= READ_3DS_MESHES;
    if (std::strstr(text, "camera")) parts |= READ_3DS_CAMERAS;
    return parts;
}

// Failed materials stay in the list as null, which keeps its positions equal to the file's
// material indices.
std::vector<Material*> make_materials(const Data3ds& data, Model* model) {
    std::vector<Material*> made;
    for (const Material3ds& record : data.materials)
        made.push_back(material_of(record, model));
    return made;
}

// Returns how many meshes were attached; records that MeshMaker turns down are not counted.
std::uint64_t make_meshes(const Data3ds& data, Model* model, const std::vector<Material*>& materials) {
    MeshMaker maker(model, materials);
    std::uint64_t made = 0;
    for (const Mesh3ds& record : data.meshes)
        made += maker.make(record) ? 1 : 0;
    return made;
}

void make_cameras(const Data3ds& data, Scene* scene) {
    for (const Camera3ds& record : data.cameras) {
        Camera* camera = scene->camera_create();
        if (camera == nullptr) continue;
        camera->build_projection_persp(record.fov, 1.333f, record.near_range, record.far_range, true);
        const auto& p = record.position;
        const auto& t = record.target;
        camera->set_position(vec4(p[0], p[1], p[2], p[3]));
        camera->set_lookat(vec4(t[0], t[1], t[2], 1.0f));
    }
}

} // namespace

Loader3D_Lib3ds::Loader3D_Lib3ds() {
    set_record(*this, "lib3ds", "Lib3ds loader (core plugin).");
}

Loader3D_Lib3ds::~Loader3D_Lib3ds() = default;

// Repeated calls do nothing more, and the result is true either way.
bool Loader3D_Lib3ds::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return true;
}

bool Loader3D_Lib3ds::terminate() {
    if (is_initialized()) Plugin::terminate();
    return true;
}

bool Loader3D_Lib3ds::load_from_file(Model* model, const char* filename) {
    if (model == nullptr || !file_name_has_extension(filename, "3DS")) return false;
    Data3ds data;
    if (!read_3ds_file(join_path(get_model_dir(), filename).c_str(), READ_3DS_MATERIALS | READ_3DS_MESHES,
                       &data))
        return false;
    const std::vector<Material*> materials = make_materials(data, model);
    // A model is loaded only when it got a mesh: an empty one would stop the
    // kernel from offering the file to the loaders after this one.
    return make_meshes(data, model, materials) > 0;
}

bool Loader3D_Lib3ds::load_from_file_v2(Model* model, const char* filename, const char*) {
    return load_from_file(model, filename);
}

// True once the file has been read, even if it gave no mesh, unlike load_from_file. Only the
// requested parts are made.
bool Loader3D_Lib3ds::load_scene_from_file(Scene* scene, const char* filename, const char* parts_text) {
    if (scene == nullptr || !file_name_has_extension(filename, "3DS")) return false;
    const unsigned parts = parts_of(parts_text);
    Data3ds data;
    if (!read_3ds_file(join_path(get_model_dir(), filename).c_str(), parts, &data)) return false;
    // Without meshes there is no model, and material_of then makes new materials that are attached
    // to nothing here.
    Model* model = (parts & READ_3DS_MESHES) ? scene->model_create() : nullptr;
    std::vector<Material*> materials;
    if (parts & READ_3DS_MATERIALS) materials = make_materials(data, model);
    // When materials were not requested the list is empty, so every face falls back to its mesh's
    // default material.
    if (model) make_meshes(data, model, materials);
    if (parts & READ_3DS_CAMERAS) make_cameras(data, scene);
    return true;
}

bool Loader3D_Lib3ds::is_extension_supported(const char* extension) {
    return extension_matches(extension, "3DS");
}

} // namespace qvk
