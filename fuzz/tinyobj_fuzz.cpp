// libFuzzer target for the tinyobjloader path: its parser (compiled here from
// the Debian header, so the fuzzer sees its branches) and our conversion.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>

#include "qvk/assets/obj_reader_tinyobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvk::TinyObjData obj;
    (void)qvk::tinyobj_read_memory(reinterpret_cast<const char*>(data), size, &obj);
    return 0;
}
