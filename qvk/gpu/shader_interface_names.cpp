/*
 * Builds attribute names in the caller's buffer, from the standard tables where the index falls
 * inside them and otherwise from a prefix and a number. False means a refused argument or a buffer
 * too small.
 */
#include "qvk/gpu/shader_interface_names.h"

#include <cstdio>
#include <cstring>

namespace qvk {

namespace {

bool copy_name(const char* name, char* out, size_t out_size) {
    const size_t n = std::strlen(name);
    // The terminator needs room too; on failure out stays untouched.
    if (n + 1 > out_size) return false;
    std::memcpy(out, name, n + 1);
    return true;
}

} // namespace

bool shader_attrib_numbered_name(const char* prefix, int location, char* out, size_t out_size) {
    if (!prefix || !out || out_size == 0) return false;
    const int n = std::snprintf(out, out_size, "%s%d", prefix, location);
    // A cut-off name also gives false, though its start is already in out: "a" with 12 needs 4
    // bytes.
    return n >= 0 && static_cast<size_t>(n) < out_size;
}

bool shader_default_program_attrib_name(int location, char* out, size_t out_size) {
    if (location < 0 || location >= SHADER_NUM_VERTEX_ATTRIBS || !out) return false;
    if (location < SHADER_NUM_STD_VERTEX_ATTRIBS)
        return copy_name(SHADER_STD_VERTEX_ATTRIB_NAMES[location], out, out_size);
    const int instance = location - SHADER_NUM_STD_VERTEX_ATTRIBS;
    if (instance < SHADER_NUM_STD_INSTANCE_ATTRIBS)
        return copy_name(SHADER_STD_INSTANCE_ATTRIB_NAMES[instance], out, out_size);
    // The number is the full location, not the one rebased for the instance table.
    return shader_attrib_numbered_name(SHADER_ATTRIB_PREFIX, location, out, out_size);
}

bool shader_instance_attrib_name(int stream, int location, bool standard_names, char* out, size_t out_size) {
    if (!out || out_size == 0 || stream < 0) return false;
    if (!standard_names)
        return shader_attrib_numbered_name(SHADER_INSTANCE_ATTRIB_PREFIX, location, out, out_size);
    if (stream < SHADER_NUM_STD_INSTANCE_ATTRIBS)
        return copy_name(SHADER_STD_INSTANCE_ATTRIB_NAMES[stream], out, out_size);
    // Streams beyond the standard names succeed with an empty name.
    out[0] = '\0';
    return true;
}

} // namespace qvk
