// Feeds arbitrary program texts to the L-system: parse and grow must end with
// true or false, within the step and point bounds, without touching memory
// they do not own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qvk/support/shapes/shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick slices and depth, the rest is the program.
    const int slices = data[0] % 16;
    const int depth = data[1] % 24;
    const std::string program(reinterpret_cast<const char*>(data + 2), size - 2);
    qvk::shapes::Mesh mesh;
    std::string error;
    qvk::shapes::create_lsystem(program.c_str(), slices, depth, mesh, &error);
    return 0;
}
