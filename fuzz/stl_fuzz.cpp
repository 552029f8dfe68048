// libFuzzer target for the binary STL reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/assets/stl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    qvk::StlData stl;
    (void)qvk::stl_read_memory(bytes.data(), bytes.size(), &stl);
    return 0;
}
