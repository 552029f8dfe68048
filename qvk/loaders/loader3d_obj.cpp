/*
 * Turns an OBJ file into meshes under a Model. load_from_file has the reader fill an ObjData, then
 * finds or makes materials for the records that faces use, and last adds a mesh for each group
 * with triangles, so a mesh can take its material's id as it is built. Materials are shared by
 * name through MaterialMgr, so a second file naming a registered material gets that same one. The
 * options of load_from_file_v2 are ignored, and scene loading is refused.
 */
#include "qvk/loaders/loader3d_obj.h"

#include "qvk/assets/obj_reader.h"
#include "qvk/loaders/loader3d_builtin_private.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/model.h"

namespace qvk {

using namespace loader3d_builtin;

namespace {

vec4 to_vec4(const std::array<float, 4>& c) {
    return vec4(c[0], c[1], c[2], c[3]);
}

// A registered material of the record's name is taken as it is; otherwise
// one is made from the record.
Material* material_of(const ObjMaterialRecord& record) {
    MaterialMgr* mgr = MaterialMgr::get();
    if (Material* found = mgr->get_material(record.name.c_str())) return found;
    Material* material = mgr->create_material(record.name.c_str());
    if (material == nullptr) return nullptr;
    material->set_ambient(to_vec4(record.ambient));
    material->set_diffuse(to_vec4(record.diffuse));
    material->set_specular(to_vec4(record.specular));
    material->set_shininess(obj_shininess(record.ns));
    material->set_opacity(record.opacity);
    // At most four texture slots are queued, even if texture_count is larger.
    for (int slot = 0; slot < record.texture_count && slot < 4; ++slot)
        queue_texture(material, record.textures[slot]);
    return material;
}

Mesh* mesh_of(Model* model, const ObjData& data, const ObjGroup& group, Material* material) {
    const std::uint64_t t = group.triangles.size();
    Mesh* mesh = make_mesh(model, group.name.c_str(), 3 * t, t);
    if (mesh == nullptr) return nullptr;
    if (material) mesh->add_material(material);
    // Each triangle's corners are worked out once, at its first vertex.
    std::vector<vec4> face_normals(t);
    ObjCorner corners[3];
    // The callback relies on i rising one by one: vertex 7 is corner 1 of triangle 2 and reads the
    // corners worked out when i was 6. Visiting vertices out of order or in parallel would mix
    // triangles.
    write_vertices(mesh, [&](std::uint64_t i, Vertex& vertex) {
        if (i % 3 == 0) {
            std::array<float, 3> n{};
            obj_triangle_corners(data, group.triangles[i / 3], corners, &n);
            face_normals[i / 3] = vec4(n[0], n[1], n[2], 0.0f);
        }
        const ObjCorner& c = corners[i % 3];
        vertex.position = vec4(c.position[0], c.position[1], c.position[2], 1.0f);
        vertex.uv0 = vec4(c.uv[0], c.uv[1], 0.0f, 1.0f);
        vertex.normal = vec4(c.normal[0], c.normal[1], c.normal[2], 0.0f);
        vertex.color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    });
    // Has to follow write_vertices, whose callback fills face_normals. Without a material the
    // faces get id 0.
    write_plain_faces(mesh, material ? material->get_id() : 0, face_normals.data());
    return mesh;
}

} // namespace

Loader3D_OBJ::Loader3D_OBJ() {
    set_record(*this, "ObjLoaderV1", "OBJ 3D loader (core plugin).");
}

Loader3D_OBJ::~Loader3D_OBJ() = default;

bool Loader3D_OBJ::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return true;
}

bool Loader3D_OBJ::terminate() {
    if (is_initialized()) Plugin::terminate();
    return true;
}

bool Loader3D_OBJ::load_from_file(Model* model, const char* filename) {
    if (model == nullptr || !file_name_has_extension(filename, "OBJ")) return false;
    ObjData data;
    if (!obj_read_file(get_model_dir(), filename, &data)) return false;
    for (const std::string& line : obj_count_lines(data))
        tracef("%s", line.c_str());

    // Runs parallel to data.materials. Null means not made yet: no face line uses the record, or
    // creation failed.
    std::vector<Material*> made(data.materials.size(), nullptr);
    for (std::size_t r = 0; r < data.materials.size(); ++r) {
        if (data.materials[r].face_lines == 0) continue;
        made[r] = material_of(data.materials[r]);
        if (made[r] && model->get_material_by_name(made[r]->get_name()) == nullptr)
            model->add_material(made[r]);
    }
    for (const ObjGroup& group : data.groups) {
        if (group.triangles.empty()) continue;
        const int r = obj_group_material(data, group);
        // Taken by reference, so a material made only now is kept for later groups of the same
        // record. It is attached to the mesh but not to the model's own list.
        Material*& material = made[static_cast<std::size_t>(r)];
        if (material == nullptr) material = material_of(data.materials[static_cast<std::size_t>(r)]);
        if (Mesh* mesh = mesh_of(model, data, group, material)) model->add_child(mesh);
    }
    return true;
}

bool Loader3D_OBJ::load_from_file_v2(Model* model, const char* filename, const char*) {
    return load_from_file(model, filename);
}

bool Loader3D_OBJ::load_scene_from_file(Scene*, const char*, const char*) {
    return false;
}

bool Loader3D_OBJ::is_extension_supported(const char* extension) {
    return extension_matches(extension, "OBJ");
}

} // namespace qvk
