// libFuzzer target for our OBJ and MTL reader. The first byte picks the text
// (even: OBJ, odd: MTL); libraries named by an OBJ text are not opened. Every
// triangle read is turned into its corners, as the loader does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/assets/obj_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<char> text(data + 1, data + size);
    qvk::ObjData obj;
    if (data[0] & 1) {
        qvk::mtl_read_memory(text.data(), text.size(), &obj);
        return 0;
    }
    qvk::obj_read_memory(text.data(), text.size(), nullptr, &obj);
    for (const qvk::ObjGroup& g : obj.groups) {
        (void)qvk::obj_group_material(obj, g);
        for (const qvk::ObjTriangle& t : g.triangles) {
            qvk::ObjCorner corners[3];
            std::array<float, 3> face;
            qvk::obj_triangle_corners(obj, t, corners, &face);
        }
    }
    (void)qvk::obj_count_lines(obj);
    return 0;
}
