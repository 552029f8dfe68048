// libFuzzer target for the glTF reader. The first byte picks the file type
// (even: JSON, odd: GLB); the rest runs through the three stages as memory
// data, and whatever validates is read whole: every accessor, every index
// list, every node's world matrix.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/support/gltf/gltf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvk::gltf::Options options;
    options.type = data[0] & 1 ? qvk::gltf::FileType::glb : qvk::gltf::FileType::gltf;
    // Exactly sized copy, so a read past the end is seen.
    std::vector<uint8_t> bytes(data + 1, data + size);
    qvk::gltf::Data gltf;
    if (qvk::gltf::parse(options, bytes.data(), bytes.size(), &gltf) != qvk::gltf::Result::success) return 0;
    if (qvk::gltf::load_buffers(options, &gltf, nullptr) != qvk::gltf::Result::success) return 0;
    if (qvk::gltf::validate(gltf) != qvk::gltf::Result::success) return 0;
    std::vector<float> values;
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < gltf.accessors.size(); ++i) {
        values.clear();
        indices.clear();
        qvk::gltf::accessor_read_vec4(gltf, int(i), &values);
        qvk::gltf::accessor_read_indices(gltf, int(i), &indices);
    }
    for (size_t i = 0; i < gltf.nodes.size(); ++i)
        (void)qvk::gltf::node_world_matrix(gltf, int(i));
    return 0;
}
