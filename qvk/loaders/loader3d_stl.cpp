#include "qvk/loaders/loader3d_stl.h"

#include "qvk/assets/stl_reader.h"
#include "qvk/loaders/loader3d_builtin_private.h"
#include "qvk/scene/model.h"

namespace qvk {

using namespace loader3d_builtin;

Loader3D_STL::Loader3D_STL() {
    set_record(*this, "STL", "STL (StereoLithography) 3D loader (core plugin).");
}

Loader3D_STL::~Loader3D_STL() = default;

bool Loader3D_STL::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return true;
}

bool Loader3D_STL::terminate() {
    if (is_initialized()) Plugin::terminate();
    return true;
}

bool Loader3D_STL::load_from_file(Model* model, const char* filename) {
    if (model == nullptr || !file_name_has_extension(filename, "STL")) return false;
    const std::string path = join_path(get_model_dir(), filename);
    StlFile stl;
    // A file too short for its count (an empty one included) is refused, not
    // taken as a model without triangles.
    if (const StlResult result = stl_open_file(path.c_str(), &stl); result != StlResult::ok) {
        tracef_error("%s", stl_result_message(result, path.c_str()).c_str());
        return false;
    }
    const std::uint64_t n = stl.count;
    if (n == 0) return true; // a well-formed file without triangles: an empty model
    Mesh* mesh = make_mesh(model, nullptr, 3 * n, 0);
    if (mesh == nullptr) return false; // the allocation logged why
    const auto turn = [](const std::array<float, 3>& v, float w) { return vec4(v[0], -v[2], v[1], w); };
    // Read from the file's own records: a decoded copy of them would be
    // written and read once more on the way into the store.
    write_vertices(mesh, [&](std::uint64_t i, Vertex& vertex) {
        const std::uint8_t* record = stl.records + 50 * (i / 3);
        vertex.position = turn(stl_read_vec3(record + 12 * (1 + i % 3)), 1.0f);
        vertex.normal = turn(stl_read_vec3(record), 0.0f);
        vertex.color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    });
    model->add_child(mesh);
    return true;
}

bool Loader3D_STL::load_from_file_v2(Model* model, const char* filename, const char*) {
    return load_from_file(model, filename);
}

bool Loader3D_STL::load_scene_from_file(Scene*, const char*, const char*) {
    return false;
}

} // namespace qvk
