// Every seed of the model readers' fuzz targets, read as its target reads it:
// any answer will do but a fault (the sanitizer preset runs this too). Seeds
// named valid_* must read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "qvk/assets/obj_reader.h"
#include "qvk/assets/obj_reader_tinyobj.h"
#include "qvk/assets/reader_3ds.h"
#include "qvk/assets/stl_reader.h"
#include "qvk/support/gltf/gltf.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool read_gltf(const Bytes& b) {
    if (b.empty()) return false;
    gltf::Options options;
    options.type = b[0] & 1 ? gltf::FileType::glb : gltf::FileType::gltf;
    gltf::Data data;
    if (gltf::parse(options, b.data() + 1, b.size() - 1, &data) != gltf::Result::success ||
        gltf::load_buffers(options, &data, nullptr) != gltf::Result::success ||
        gltf::validate(data) != gltf::Result::success)
        return false;
    std::vector<float> values;
    for (std::size_t i = 0; i < data.accessors.size(); ++i)
        gltf::accessor_read_vec4(data, int(i), &values);
    return true;
}

bool read_obj(const Bytes& b) {
    if (b.empty()) return false;
    ObjData obj;
    const char* text = reinterpret_cast<const char*>(b.data()) + 1;
    if (b[0] & 1) {
        mtl_read_memory(text, b.size() - 1, &obj);
        return obj.materials.size() > 1;
    }
    obj_read_memory(text, b.size() - 1, nullptr, &obj);
    for (const ObjGroup& g : obj.groups)
        for (const ObjTriangle& t : g.triangles) {
            ObjCorner c[3];
            std::array<float, 3> face;
            obj_triangle_corners(obj, t, c, &face);
        }
    return obj.triangle_count > 0;
}

bool read_tinyobj(const Bytes& b) {
    TinyObjData obj;
    return tinyobj_read_memory(reinterpret_cast<const char*>(b.data()), b.size(), &obj) &&
           !obj.shapes.empty();
}

bool read_stl(const Bytes& b) {
    StlData stl;
    return stl_read_memory(b.data(), b.size(), &stl) == StlResult::ok;
}

bool read_3ds(const Bytes& b) {
    Data3ds d;
    return read_3ds_memory(b.data(), b.size(), READ_3DS_ALL, &d);
}

TEST(ReaderCorpus, EverySeedReadsWithoutAFault) {
    const std::pair<const char*, std::function<bool(const Bytes&)>> targets[] = {
        {"gltf_fuzz", read_gltf}, {"obj_fuzz", read_obj}, {"tinyobj_fuzz", read_tinyobj},
        {"stl_fuzz", read_stl},   {"3ds_fuzz", read_3ds},
    };
    for (const auto& [target, read] : targets) {
        const fs::path dir = fs::path(QVK_FUZZ_CORPUS_DIR) / target;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        int files = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            SCOPED_TRACE(e.path().string());
            std::ifstream in(e.path(), std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const bool ok = read(bytes);
            EXPECT_TRUE(ok || !e.path().filename().string().starts_with("valid"));
            ++files;
        }
        EXPECT_GT(files, 0) << target;
    }
}

} // namespace
} // namespace qvk
