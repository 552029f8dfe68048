// RendererOpenGL: GL strings, version, errors, debug output, integer queries,
// named limits, renderer information and video-memory figures.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/platform/egl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace qvk {

namespace {

// Codes of get_renderer_info_1i and get_renderer_info_string, in the order of
// the values they select.
constexpr int INFO_INT_CODES[] = {5, 6, 7, 8, 11, 12, 13, 14, 15, 16};
// A code's position here is its index into renderer_info_strings, so entries must not be reordered
// alone: code 9 sits at position 4 and selects renderer_info_strings[4]. Together with
// INFO_INT_CODES the codes cover 1 to 16, each in one table.
constexpr int INFO_TEXT_CODES[] = {1, 2, 3, 4, 9, 10};

// Linear search that turns a public code into an array index: 11 in INFO_INT_CODES gives 4. An
// unlisted code gives -1, which callers must test before they index with it.
template <size_t N> int code_index(const int (&codes)[N], int code) {
    for (size_t i = 0; i < N; ++i)
        if (codes[i] == code) return static_cast<int>(i);
    return -1;
}

} // namespace

// The compiler cannot check this cast: if RendererDebugOutputCallback's parameters or calling
// convention stop matching GLDEBUGPROCARB, GL would call the function with the wrong arguments.
bool RendererOpenGL::set_debug_output_callback(RendererDebugOutputCallback callback, void* user_data) {
    // The interface's callback has the GL debug callback's parameters under
    // their plain C types.
    return gl_set_debug_output_callback(gl_functions, reinterpret_cast<GLDEBUGPROCARB>(callback), user_data);
}

int RendererOpenGL::check_error(bool log, const char* label) {
    return gl_check_error(log, label);
}
const char* RendererOpenGL::get_error_name(int code) {
    return gl_get_error_name(code);
}

// The RendererGpu argument is ignored; the text comes from the GL context rather than from a
// chosen GPU.
const char* RendererOpenGL::get_renderer_string(RendererGpu*) {
    return gl_get_string(GL_RENDERER);
}
const char* RendererOpenGL::get_vendor_string() {
    return gl_get_string(GL_VENDOR);
}
const char* RendererOpenGL::get_shading_language_version_string() {
    return gl_get_string(GL_SHADING_LANGUAGE_VERSION);
}
// Core contexts refuse GL_EXTENSIONS as one text (null, no error left).
const char* RendererOpenGL::get_extensions_string() {
    if (!gl_is_compatibility_context()) return nullptr;
    return gl_get_string(GL_EXTENSIONS);
}
const char* RendererOpenGL::get_version_string() {
    return gl_get_string(GL_VERSION);
}
bool RendererOpenGL::is_opengl_es() {
    return gl_is_opengl_es();
}

bool RendererOpenGL::get_version(int* major, int* minor) {
    return gl_get_version(major, minor);
}
bool RendererOpenGL::is_version_supported(int major, int minor) {
    return gl_is_version_supported(major, minor);
}
int RendererOpenGL::get_version_major() {
    return limits_.gl_major_version;
}
int RendererOpenGL::get_version_minor() {
    return limits_.gl_minor_version;
}

bool RendererOpenGL::is_extension_supported(const char* name) {
    return find_extension(nullptr, name);
}

bool RendererOpenGL::get_render_state_1i(const char* state_name, int* out) {
    return gl_get_render_state_1i(state_name, out);
}

int RendererOpenGL::get_max_texture_units() {
    return gl_get_max_texture_units();
}

int RendererOpenGL::get_max_texture_size() {
    int size = 0;
    gl_get_integer_1i(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

unsigned RendererOpenGL::texture_get_bound_2d_id(int unit) {
    return static_cast<unsigned>(gl_texture_get_bound_2d_id(gl_functions, unit));
}

unsigned RendererOpenGL::get_current_gpu_program_id() {
    return static_cast<unsigned>(gl_get_current_program_id());
}

bool RendererOpenGL::is_instancing_supported() {
    // Both entry points are needed: one draws the instances, the other makes an attribute advance
    // per instance instead of per vertex. The test looks at the loaded pointers, not at a version
    // or extension name.
    return gl_functions.glDrawElementsInstancedARB != nullptr &&
           gl_functions.glVertexAttribDivisorARB != nullptr;
}

float RendererOpenGL::get_max_texture_anisotropy() {
    return gl_get_max_texture_anisotropy();
}

// --- named limits ----------------------------------------------------------------------------

uint64_t RendererOpenGL::get_num_limits() {
    return limits_.gl_limits.size();
}
const char* RendererOpenGL::get_limit_name(uint64_t index) {
    return limits_.gl_limits.name_at(index);
}
bool RendererOpenGL::is_limit_registered(const char* name) {
    return limits_.gl_limits.is_registered(name);
}

bool RendererOpenGL::get_limit_4i(const char* name, int* out0, int* out1, int* out2, int* out3) {
    return limits_.gl_limits.get_4i(gl_functions, name, out0, out1, out2, out3);
}

// --- integer queries -------------------------------------------------------------------------

bool RendererOpenGL::get_integer_1i(unsigned api_enum, int* out) {
    gl_get_integer_1i(api_enum, out);
    // True means a context is current on this thread, not that GL knew api_enum.
    return platform::egl_has_current_context();
}

bool RendererOpenGL::get_integer_4i(unsigned api_enum, int* out0, int* out1, int* out2, int* out3) {
    gl_get_integer_4i(api_enum, out0, out1, out2, out3);
    return platform::egl_has_current_context();
}

bool RendererOpenGL::get_integer_indexed_1i(unsigned api_enum, unsigned index, int* out) {
    // Success here depends on the entry point being loaded, not on the context check of the plain
    // queries; on false, out is left unwritten.
    if (gl_functions.glGetIntegeri_v == nullptr) return false;
    gl_get_integer_indexed_1i(gl_functions, api_enum, index, out);
    return true;
}

int RendererOpenGL::get_num_program_binary_formats() {
    // GL knows GL_NUM_PROGRAM_BINARY_FORMATS from 4.1 on or with the extension; asking elsewhere
    // would raise a GL error, so the answer is 0 without a query.
    if (!gl_is_version_supported(4, 1) && !find_extension(nullptr, "GL_ARB_get_program_binary")) return 0;
    int count = 0;
    gl_get_integer_1i(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    return count;
}

// --- video memory ---------------------------------------------------------------------------

int RendererOpenGL::get_gpu_memory_dedicated_nvx() {
    return gl_get_memory_info_nvx(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX);
}
int RendererOpenGL::get_gpu_memory_total_available_nvx() {
    return gl_get_memory_info_nvx(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX);
}
int RendererOpenGL::get_gpu_memory_current_available_nvx() {
    return gl_get_memory_info_nvx(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX);
}
int RendererOpenGL::get_gpu_memory_usage_nvx() {
    // Figures are in kilobytes: 8388608 in total with 6291456 available gives 2097152 in use. The
    // two values come from separate queries, so memory allocated between them shifts the result a
    // little.
    return get_gpu_memory_total_available_nvx() - get_gpu_memory_current_available_nvx();
}

int RendererOpenGL::get_amd_gpu_count() {
    if (gl_functions.wglGetGPUIDsAMD == nullptr) return 0;
    return static_cast<int>(gl_functions.wglGetGPUIDsAMD(0, nullptr));
}

int RendererOpenGL::get_amd_gpu_memory_size(int gpu_index) {
    if (gl_functions.wglGetGPUIDsAMD == nullptr || gl_functions.wglGetGPUInfoAMD == nullptr) return 0;
    unsigned ids[8] = {};
    const unsigned count = std::min(gl_functions.wglGetGPUIDsAMD(8, ids), 8u);
    if (count == 0) return 0;
    // An index outside the list falls back to the first GPU: with two GPUs, 1 selects the second,
    // while 2 or -1 select entry 0.
    const unsigned index =
        gpu_index >= 0 && static_cast<unsigned>(gpu_index) < count ? static_cast<unsigned>(gpu_index) : 0;
    unsigned ram[8] = {};
    constexpr int WGL_GPU_RAM_AMD = 0x21A3;
    gl_functions.wglGetGPUInfoAMD(ids[index], WGL_GPU_RAM_AMD, GL_UNSIGNED_INT, 8, ram);
    // The driver reports megabytes; times 1024 gives kilobytes, the unit of the free-memory
    // queries it is set against: 8192 becomes 8388608.
    return static_cast<int>(ram[0] * 1024);
}

int RendererOpenGL::get_gpu_memory_usage_ati() {
    // Compares the first GPU's whole memory with the free memory of the texture pool, both in
    // kilobytes: 8388608 less 5242880 free is 3145728.
    return get_amd_gpu_memory_size(0) - get_texture_free_memory_ati();
}
int RendererOpenGL::get_texture_free_memory_ati() {
    return gl_get_free_memory_ati(GL_TEXTURE_FREE_MEMORY_ATI);
}
int RendererOpenGL::get_vbo_free_memory_ati() {
    return gl_get_free_memory_ati(GL_VBO_FREE_MEMORY_ATI);
}
int RendererOpenGL::get_renderbuffer_free_memory_ati() {
    return gl_get_free_memory_ati(GL_RENDERBUFFER_FREE_MEMORY_ATI);
}

bool RendererOpenGL::get_shader_thread_group_info_nv(int* warp_size, int* warps_per_multiprocessor,
                                                     int* multiprocessor_count) {
    gl_get_shader_thread_group_info_nv(warp_size, warps_per_multiprocessor, multiprocessor_count);
    return true;
}

// --- renderer information ---------------------------------------------------------------------

bool RendererOpenGL::get_renderer_info_1i(int code, int* out) {
    const int index = code_index(INFO_INT_CODES, code);
    // A null out or an unknown code writes nothing. Code 12 is found at position 5 and reads
    // renderer_info_ints[5].
    if (out == nullptr || index < 0) return false;
    *out = limits_.renderer_info_ints[index];
    return true;
}

char* RendererOpenGL::get_renderer_info_string(int code, char* buffer, uint64_t buffer_size) {
    if (buffer == nullptr) return nullptr;
    const int index = code_index(INFO_TEXT_CODES, code);
    // The buffer comes back untouched here, without even a terminator, so its earlier contents
    // remain. The zero-size test must precede the subtraction below, where 0 - 1 would wrap to a
    // huge unsigned limit.
    if (index < 0 || buffer_size == 0) return buffer;
    // At most 127 characters are copied however large the buffer; a 16-byte buffer takes 15, which
    // leaves room for the terminator.
    const size_t limit = std::min<uint64_t>(buffer_size - 1, 127);
    const size_t length = std::min(std::strlen(limits_.renderer_info_strings[index]), limit);
    std::memcpy(buffer, limits_.renderer_info_strings[index], length);
    buffer[length] = '\0';
    return buffer;
}

} // namespace qvk
