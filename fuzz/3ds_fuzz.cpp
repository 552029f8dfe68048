// libFuzzer target for the 3DS path: our chunk check, then lib3ds over an
// in-memory stream for what passes, with node evaluation, normals and
// cameras. lib3ds itself is Debian's build, not instrumented: what it does
// wrong shows as a crash or a time-out rather than as a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/assets/reader_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    qvk::Data3ds d;
    (void)qvk::read_3ds_memory(bytes.data(), bytes.size(), qvk::READ_3DS_ALL, &d);
    return 0;
}
