#include "qvk/loaders/loader3d_stl.h"

#include "qvk/assets/stl_reader.h"
#include "qvk/loaders/loader3d_builtin_private.h"
#include "qvk/scene/model.h"

namespace qvk {

using namespace loader3d_builtin;

namespace {

// The little-endian vector at `offset` of a 50-byte record as (x, -z, y)
// with the w of `w`: the file's z axis points up, the scene's y does. The
// 16 bytes are loaded from 2 bytes earlier and moved down, so the last
// vector of the file's last record is not read past the end of the file
// (before the first record lie the header and the count).
inline __m128 turned(const std::uint8_t* record, std::uint64_t offset, __m128 w) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + offset - 2));
    const __m128 v = _mm_castsi128_ps(_mm_srli_si128(bytes, 2));
    const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 xyz = _mm_and_ps(_mm_xor_ps(swapped, _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f)),
                                  _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    return _mm_or_ps(xyz, w);
}

} // namespace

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
    // Read from the file's own records: a decoded copy of them would be
    // written and read once more on the way into the store.
    const __m128 unit = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f), white = _mm_set1_ps(1.0f);
    write_vertex_lanes(mesh, [&](std::uint64_t i) {
        const std::uint8_t* record = stl.records + 50 * (i / 3);
        return RecordLanes{turned(record, 12 * (1 + i % 3), unit), unit, turned(record, 0, _mm_setzero_ps()),
                           white};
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
