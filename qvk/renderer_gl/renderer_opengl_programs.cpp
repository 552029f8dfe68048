// RendererOpenGL: GPU program objects, their stages (GLSL text and SPIR-V),
// linking and logs, binding, vertex attribute locations and compute dispatch.
//
// A program's GL life: created at its first stage load, linked at its first
// bind, then linked once more after its vertex attribute names were bound
// (glBindAttribLocation only takes effect at the next link). Every GL object
// name lives in the GpuProgramData record; the renderer keeps only the
// program in use and the two log buffers.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cstring>
#include <memory>

namespace qvk {

namespace {

constexpr GLenum STAGE_GL_TYPES[] = {
    GL_VERTEX_SHADER,          GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER,
    GL_TESS_EVALUATION_SHADER, GL_COMPUTE_SHADER,  GL_MESH_SHADER_NV,  GL_TASK_SHADER_NV,
};
constexpr int NUM_TABLE_STAGES = static_cast<int>(sizeof STAGE_GL_TYPES / sizeof STAGE_GL_TYPES[0]);

// Stage slots whose shaders a relink attaches (the ray-tracing ones included).
constexpr int NUM_ATTACHED_STAGES = GPU_PROGRAM_NUM_SUBROUTINE_STAGES;

constexpr const char* GENERIC_ATTRIB_PREFIX = "qvn3d_Attrib";
constexpr GLsizei ATTRIB_NAME_BUFFER = 128; // 127 characters and the terminator

// The text load and the update use the table for stages 0-7 only; any other
// stage makes no shader there.
GLenum strict_gl_type(int stage) {
    return stage >= 0 && stage < NUM_TABLE_STAGES ? STAGE_GL_TYPES[stage] : 0;
}

bool stage_slot_ok(int stage) {
    return stage >= 0 && stage < GPU_PROGRAM_NUM_STAGES;
}

// Grows a renderer log buffer to hold `needed` characters with their
// terminator and clears it; answers the usable size.
template <class Capacity>
GLsizei log_buffer_fit(std::unique_ptr<char[]>& buffer, Capacity& capacity, GLint needed) {
    const auto wanted = static_cast<Capacity>(needed < 1 ? 1 : needed);
    if (!buffer || wanted > capacity) {
        buffer = std::make_unique<char[]>(static_cast<size_t>(wanted));
        capacity = wanted;
    }
    std::memset(buffer.get(), 0, static_cast<size_t>(capacity));
    return static_cast<GLsizei>(capacity);
}

// N of an attribute named "...qvn3d_AttribN" (decimal digits to the end), or -1.
int generic_attrib_number(const char* name) {
    const char* at = std::strstr(name, GENERIC_ATTRIB_PREFIX);
    if (at == nullptr) return -1;
    const char* digits = at + std::strlen(GENERIC_ATTRIB_PREFIX);
    if (*digits == '\0') return -1;
    long n = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
        if (n > INT_MAX / 10) return -1;
    }
    return static_cast<int>(n);
}

// Calls `visit` with the name of each active attribute of a linked program
// until it answers false.
template <class Visit>
void active_attribs_each(const GlFunctionTable& gl_functions, GLuint program, Visit visit) {
    if (gl_functions.glGetProgramiv == nullptr || gl_functions.glGetActiveAttrib == nullptr) return;
    GLint count = 0;
    gl_functions.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char attrib[ATTRIB_NAME_BUFFER] = {};
        GLint array_size = 0;
        GLenum attrib_type = 0;
        gl_functions.glGetActiveAttrib(program, static_cast<GLuint>(i), ATTRIB_NAME_BUFFER, nullptr,
                                       &array_size, &attrib_type, attrib);
        if (!visit(static_cast<const char*>(attrib))) return;
    }
}

// Whether the context knows the shader type: asking GL for one it lacks is a
// GL error. Each stage's draw or dispatch entry point stands for its feature.
bool gl_type_available(const GlFunctionTable& gl_functions, GLenum type) {
    switch (type) {
    case GL_COMPUTE_SHADER:
        return gl_functions.glDispatchCompute != nullptr;
    case GL_TESS_CONTROL_SHADER:
    case GL_TESS_EVALUATION_SHADER:
        return gl_functions.glPatchParameteri != nullptr;
    case GL_MESH_SHADER_NV:
    case GL_TASK_SHADER_NV:
        return gl_functions.glDrawMeshTasksNV != nullptr;
    default:
        return true;
    }
}

// Detaches and deletes the shader of a stage slot, if any, and empties it.
void stage_shader_drop(const GlFunctionTable& gl_functions, GpuProgramData* program, int stage) {
    const GLuint shader = program->get_shader_handle(stage);
    if (shader == 0) return;
    gl_functions.glDetachShader(program->get_program_handle(), shader);
    gl_functions.glDeleteShader(shader);
    program->set_shader_handle(stage, 0);
}

} // namespace

unsigned RendererOpenGL::gl_shader_type(int stage) {
    return stage >= 0 && stage < NUM_TABLE_STAGES ? STAGE_GL_TYPES[stage] : GL_FRAGMENT_SHADER;
}

// --- logs ------------------------------------------------------------------------------

const char* RendererOpenGL::program_shader_log_read(unsigned shader) {
    if (shader == 0 || gl_functions.glGetShaderiv == nullptr || gl_functions.glGetShaderInfoLog == nullptr)
        return nullptr;
    GLint length = 0;
    gl_functions.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return nullptr;
    const GLsizei size = log_buffer_fit(logs_.shader_info_log, logs_.shader_info_log_capacity, length);
    gl_functions.glGetShaderInfoLog(shader, size, nullptr, logs_.shader_info_log.get());
    return logs_.shader_info_log.get();
}

const char* RendererOpenGL::program_log_read(unsigned program) {
    if (program == 0 || gl_functions.glGetProgramiv == nullptr || gl_functions.glGetProgramInfoLog == nullptr)
        return nullptr;
    GLint length = 0;
    gl_functions.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return nullptr;
    const GLsizei size = log_buffer_fit(logs_.program_info_log, logs_.program_info_log_capacity, length);
    gl_functions.glGetProgramInfoLog(program, size, nullptr, logs_.program_info_log.get());
    return logs_.program_info_log.get();
}

// Both log texts stay valid until the next read of the same kind.
const char* RendererOpenGL::gpu_program_get_info_log(GpuProgramData* program) {
    if (program == nullptr) return nullptr;
    return program_log_read(program->get_program_handle());
}

const char* RendererOpenGL::gpu_program_get_shader_info_log(GpuProgramData* program, GPU_SHADER_TYPE type) {
    if (program == nullptr || !stage_slot_ok(type)) return nullptr;
    if (const char* log = program_shader_log_read(program->get_shader_handle(type))) return log;
    // A stage that failed to compile has no shader left in GL (it is deleted
    // at once); its log lives on in the record.
    const char* stored = program->get_shader_info_log(type);
    if (stored == nullptr || *stored == '\0') return nullptr;
    const size_t length = std::strlen(stored);
    if (length >= static_cast<size_t>(INT_MAX)) return nullptr;
    log_buffer_fit(logs_.shader_info_log, logs_.shader_info_log_capacity, static_cast<GLint>(length + 1));
    std::memcpy(logs_.shader_info_log.get(), stored, length);
    return logs_.shader_info_log.get();
}

// --- program objects ------------------------------------------------------------------------

void RendererOpenGL::program_pending_work_reset(GpuProgramData* program) {
    program->set_linked_state(false);
    program->set_attrib_binding_pending(true);
    program->set_default_attribs_pending(true);
    program->set_instancing_attribs_pending(true);
    program->set_generic_name_scan_pending(true);
    program->set_builtin_attrib_check_pending(true);
    // Locations belong to one program object; so do the subroutine indices.
    program->_clear_all_uniform_caches();
}

bool RendererOpenGL::gpu_program_create(GpuProgramData* program) {
    if (program == nullptr || gl_functions.glCreateProgram == nullptr || gl_functions.glIsProgram == nullptr)
        return false;
    const unsigned current = program->get_program_handle();
    if (current != 0 && gl_functions.glIsProgram(current)) return true;
    const GLuint name = gl_functions.glCreateProgram();
    if (name == 0) return false;
    program->set_program_handle(name);
    program->update_thread();
    program->set_renderer_id(get_id());
    return true;
}

bool RendererOpenGL::gpu_program_unload(GpuProgramData* program) {
    if (program == nullptr || program->get_program_handle() == 0) return false;
    if (gl_functions.glDeleteProgram == nullptr || gl_functions.glDetachShader == nullptr ||
        gl_functions.glDeleteShader == nullptr)
        return false;
    const GLuint name = program->get_program_handle();
    // GL keeps a program in use alive after glDeleteProgram; leaving it current
    // would leave the object (and the renderer's pointer to the record) behind.
    if (state_cache.current_program() == program || state_cache.current_program_id() == name)
        gpu_program_unbind_v2(program);
    for (int stage = 0; stage < GPU_PROGRAM_NUM_STAGES; ++stage) {
        const GLuint shader = program->get_shader_handle(stage);
        if (shader == 0) continue;
        gl_functions.glDetachShader(name, shader);
        gl_functions.glDeleteShader(shader);
        program->set_shader_handle(stage, 0);
    }
    gl_functions.glDeleteProgram(name);
    renderer_tracef_debug("GPU program (%s / %d / %u) unloaded from GPU memory",
                          program->get_gpu_program_name(), program->get_gpu_program_id(), name);
    program->set_program_handle(0);
    program->set_spirv_state(false);
    program->set_bound_state(false);
    program_pending_work_reset(program);
    return true;
}

bool RendererOpenGL::gpu_program_relink(GpuProgramData* program) {
    if (program == nullptr || program->get_program_handle() == 0) return false;
    if (gl_functions.glDeleteProgram == nullptr || gl_functions.glCreateProgram == nullptr ||
        gl_functions.glAttachShader == nullptr)
        return false;
    const GLuint old_name = program->get_program_handle();
    const bool was_current = state_cache.current_program_id() == old_name;
    gl_functions.glDeleteProgram(old_name);
    const GLuint name = gl_functions.glCreateProgram();
    program->set_program_handle(name);
    program->set_renderer_id(get_id());
    if (name == 0) return false;
    for (int stage = 0; stage < NUM_ATTACHED_STAGES; ++stage)
        if (const GLuint shader = program->get_shader_handle(stage))
            gl_functions.glAttachShader(name, shader);
    // The new object has none of the old one's attribute bindings.
    program_pending_work_reset(program);
    if (was_current) {
        // The old object stays in GL until it is no longer in use.
        state_cache.program_use(0, nullptr);
    }
    return true;
}

// --- stages -------------------------------------------------------------------------------------

unsigned RendererOpenGL::program_shader_compile(unsigned gl_type, const char* source, uint64_t size,
                                                GpuProgramData* program, int stage) {
    if (gl_functions.glCreateShader == nullptr || gl_functions.glShaderSource == nullptr ||
        gl_functions.glCompileShader == nullptr || gl_functions.glGetShaderiv == nullptr ||
        gl_functions.glDeleteShader == nullptr || !gl_type_available(gl_functions, gl_type))
        return 0;
    const GLuint shader = gl_functions.glCreateShader(gl_type);
    if (shader == 0) return 0;
    // The size bounds the text: a caller's text need not end with a zero there.
    const size_t length = strnlen(source, size);
    if (length > static_cast<size_t>(INT_MAX)) {
        gl_functions.glDeleteShader(shader);
        return 0;
    }
    const GLint gl_length = static_cast<GLint>(length);
    gl_functions.glShaderSource(shader, 1, &source, &gl_length);
    gl_functions.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl_functions.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // The stored log always describes the stage's latest compile: an empty one
    // clears what an earlier compile left.
    const char* log = program_shader_log_read(shader);
    program->set_shader_info_log(stage, log, log != nullptr ? std::strlen(log) : 0);
    if (compiled == GL_TRUE) return shader;
    gl_functions.glDeleteShader(shader);
    return 0;
}

bool RendererOpenGL::gpu_program_shader_load_from_memory(GpuProgramData* program, GPU_SHADER_TYPE type,
                                                         const char* source, uint64_t size) {
    if (program == nullptr || source == nullptr || size == 0 || !stage_slot_ok(type)) return false;
    if (gl_functions.glAttachShader == nullptr || gl_functions.glDetachShader == nullptr) return false;
    if (!gpu_program_create(program)) return false;
    const GLuint name = program->get_program_handle();
    // A stage loaded again replaces the old shader instead of linking both.
    stage_shader_drop(gl_functions, program, type);
    const GLuint shader = program_shader_compile(gl_shader_type(type), source, size, program, type);
    if (shader == 0) return false;
    program->set_shader_handle(type, shader);
    gl_functions.glAttachShader(name, shader);
    if (type == GPU_SHADER_TYPE_VERTEX) program->set_spirv_state(false);
    // A stage added to a linked program only counts after the next link.
    program->set_linked_state(false);
    return true;
}

bool RendererOpenGL::gpu_program_shader_load_from_memory_v2(GpuProgramData* program, GPU_SHADER_TYPE type,
                                                            const char* source, uint64_t size, const char*) {
    return gpu_program_shader_load_from_memory(program, type, source, size);
}

bool RendererOpenGL::gpu_program_gl_spirv_shader_load_from_memory(GpuProgramData* program,
                                                                  GPU_SHADER_TYPE type, const void* code,
                                                                  uint64_t size) {
    if (program == nullptr || code == nullptr || size == 0 || !stage_slot_ok(type)) return false;
    if (gl_functions.glShaderBinary == nullptr || gl_functions.glSpecializeShader == nullptr) {
        renderer_tracef_warning(
            "Load shader from SPIR-V: glShaderBinary or glSpecializeShader NOT supported.");
        return false;
    }
    if (size > static_cast<uint64_t>(INT_MAX) || gl_functions.glCreateShader == nullptr ||
        gl_functions.glGetShaderiv == nullptr || gl_functions.glAttachShader == nullptr ||
        gl_functions.glDetachShader == nullptr || gl_functions.glDeleteShader == nullptr ||
        !gl_type_available(gl_functions, gl_shader_type(type)))
        return false;
    if (!gpu_program_create(program)) return false;
    const GLuint name = program->get_program_handle();
    stage_shader_drop(gl_functions, program, type);
    const GLuint shader = gl_functions.glCreateShader(gl_shader_type(type));
    if (shader == 0) return false;
    gl_functions.glShaderBinary(1, &shader, GL_SHADER_BINARY_FORMAT_SPIR_V_ARB, code,
                                static_cast<GLsizei>(size));
    gl_functions.glSpecializeShader(shader, "main", 0, nullptr, nullptr);
    GLint compiled = GL_FALSE;
    gl_functions.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    const char* log = program_shader_log_read(shader);
    program->set_shader_info_log(type, log, log != nullptr ? std::strlen(log) : 0);
    if (compiled != GL_TRUE) {
        gl_functions.glDeleteShader(shader);
        return false;
    }
    program->set_shader_handle(type, shader);
    gl_functions.glAttachShader(name, shader);
    if (type == GPU_SHADER_TYPE_VERTEX) program->set_spirv_state(true);
    program->set_linked_state(false);
    return true;
}

bool RendererOpenGL::gpu_program_shader_update_from_memory(GpuProgramData* program, GPU_SHADER_TYPE type,
                                                           const char* source, uint64_t size) {
    if (program == nullptr || source == nullptr || size == 0) return false;
    const GLenum gl_type = strict_gl_type(type);
    if (gl_type == 0 || gl_functions.glDetachShader == nullptr) return false;
    // Without a program object the relink below could not attach the new stage.
    if (!gpu_program_create(program)) return false;
    // On failure the old stage stays in place and keeps working.
    const GLuint shader = program_shader_compile(gl_type, source, size, program, type);
    if (shader == 0) return false;
    stage_shader_drop(gl_functions, program, type);
    program->set_shader_handle(type, shader);
    if (type == GPU_SHADER_TYPE_VERTEX) program->set_spirv_state(false);
    return gpu_program_relink(program);
}

bool RendererOpenGL::gpu_program_shader_compile_check(GPU_SHADER_TYPE type, const char* source, char* log,
                                                      int log_size) {
    if (source == nullptr) return false;
    const GLenum gl_type = strict_gl_type(type);
    if (gl_type == 0 || gl_functions.glCreateShader == nullptr || gl_functions.glShaderSource == nullptr ||
        gl_functions.glCompileShader == nullptr || gl_functions.glGetShaderiv == nullptr ||
        gl_functions.glDeleteShader == nullptr || !gl_type_available(gl_functions, gl_type))
        return false;
    const GLuint shader = gl_functions.glCreateShader(gl_type);
    if (shader == 0) return false;
    gl_functions.glShaderSource(shader, 1, &source, nullptr);
    gl_functions.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl_functions.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE && log != nullptr && log_size > 0) {
        log[0] = '\0';
        if (gl_functions.glGetShaderInfoLog != nullptr)
            gl_functions.glGetShaderInfoLog(shader, log_size, nullptr, log);
        log[log_size - 1] = '\0';
    }
    gl_functions.glDeleteShader(shader);
    return compiled == GL_TRUE;
}

// --- linking and validation ------------------------------------------------------------------------

bool RendererOpenGL::gpu_program_link(GpuProgramData* program) {
    if (program == nullptr) return false;
    if (program->is_linked()) return true;
    const GLuint name = program->get_program_handle();
    if (name == 0 || gl_functions.glLinkProgram == nullptr || gl_functions.glGetProgramiv == nullptr)
        return false;
    gl_functions.glLinkProgram(name);
    GLint status = GL_FALSE;
    gl_functions.glGetProgramiv(name, GL_LINK_STATUS, &status);
    // A link gives every uniform a fresh location and value: the records are
    // resolved and sent again at the next flush.
    program->_clear_all_uniform_caches();
    if (status != GL_FALSE) program->set_linked_state(true);
    const char* log = program_log_read(name);
    const char* stored = program->get_info_log();
    if (log != nullptr && *log != '\0' && (stored == nullptr || std::strcmp(stored, log) != 0)) {
        program->set_info_log(log, std::strlen(log));
        static const char* const STARS = "***************************************";
        LogMgr& lm = LogMgr::get();
        // A failed link is an error; a log that comes with a working program is
        // the driver's warning.
        auto line = [&lm, status](const char* text) {
            if (status != GL_FALSE)
                lm.trace_warning(text);
            else
                lm.trace_error(text);
        };
        line(STARS);
        if (status != GL_FALSE)
            lm.tracef_warning("GPU program (%s) linking info log:", program->get_gpu_program_name());
        else
            lm.tracef_error("GPU program (%s) linking info log:", program->get_gpu_program_name());
        line(log);
        line(STARS);
    }
    return program->is_linked();
}

bool RendererOpenGL::gpu_program_validate(GpuProgramData* program) {
    if (program == nullptr || program->get_program_handle() == 0) return false;
    if (gl_functions.glValidateProgram == nullptr || gl_functions.glGetProgramiv == nullptr) return false;
    gl_functions.glValidateProgram(program->get_program_handle());
    GLint status = GL_FALSE;
    gl_functions.glGetProgramiv(program->get_program_handle(), GL_VALIDATE_STATUS, &status);
    return status == 1;
}

// --- binding -------------------------------------------------------------------------------------------

void RendererOpenGL::program_builtin_attribs_check(GpuProgramData* program) {
    if (!program->is_builtin_attrib_check_pending()) return;
    program->set_use_generic_vertex_attribs_state(true);
    active_attribs_each(gl_functions, program->get_program_handle(), [program](const char* attrib) {
        if (std::strncmp(attrib, "gl_Vertex", 63) != 0) return true;
        program->set_use_generic_vertex_attribs_state(false);
        return false;
    });
    program->set_builtin_attrib_check_pending(false);
}

void RendererOpenGL::program_generic_attribs_bind(GpuProgramData* program) {
    if (!program->is_generic_name_scan_pending()) return;
    active_attribs_each(gl_functions, program->get_program_handle(), [this, program](const char* attrib) {
        const int location = generic_attrib_number(attrib);
        // GL refuses a location past its attribute count.
        if (location >= 0 && (limits_.max_vertex_attribs <= 0 || location < limits_.max_vertex_attribs))
            gpu_program_bind_vertex_attrib_location(program, attrib, static_cast<unsigned>(location));
        return true;
    });
    program->set_generic_name_scan_pending(false);
}

void RendererOpenGL::program_make_current(GpuProgramData* program) {
    state_cache.program_use(program->get_program_handle(), program);
}

bool RendererOpenGL::gpu_program_bind(GpuProgramData* program) {
    if (program == nullptr) return gpu_program_unbind(nullptr);
    if (gl_functions.glUseProgram == nullptr || !gpu_program_link(program)) return false;
    const GLuint name = program->get_program_handle();
    if (program->is_attrib_binding_pending()) state_cache.program_use(name, program);
    program_builtin_attribs_check(program);
    if (program->is_attrib_binding_pending()) {
        // A SPIR-V vertex stage carries its locations; names mean nothing there.
        if (!program->is_spirv()) {
            if (gl_functions.glBindAttribLocation != nullptr) {
                for (int slot = 0; slot < GPU_PROGRAM_NUM_VERTEX_ATTRIBS; ++slot) {
                    const char* attrib = program->get_vertex_attrib_name(slot);
                    const int location = program->get_vertex_attrib_location(slot);
                    // GL reserves the "gl_" names and refuses to place them.
                    if (attrib == nullptr || *attrib == '\0' || location < 0 ||
                        std::strncmp(attrib, "gl_", 3) == 0)
                        continue;
                    gl_functions.glBindAttribLocation(name, static_cast<GLuint>(location), attrib);
                }
            }
            program->set_linked_state(false);
        }
        program->set_attrib_binding_pending(false);
    }
    if (!gpu_program_link(program)) return false;
    program_make_current(program);
    return true;
}

bool RendererOpenGL::gpu_program_bind_v2(GpuProgramData* program) {
    if (program == nullptr) return gpu_program_unbind_v2(nullptr);
    if (gl_functions.glUseProgram == nullptr || !gpu_program_link(program)) return false;
    program_builtin_attribs_check(program);
    program_generic_attribs_bind(program);
    if (!gpu_program_link(program)) return false;
    program_make_current(program);
    program->set_bound_state(true);
    return true;
}

bool RendererOpenGL::gpu_program_unbind(GpuProgramData* program) {
    return gpu_program_unbind_v2(program);
}

bool RendererOpenGL::gpu_program_unbind_v2(GpuProgramData* program) {
    // Without a record the one in use is the one that stops being bound.
    if (program == nullptr) program = state_cache.current_program();
    if (program != nullptr) program->set_bound_state(false);
    state_cache.program_use(0, nullptr);
    return true;
}

GpuProgramData* RendererOpenGL::gpu_program_get_current() {
    return state_cache.current_program();
}

bool RendererOpenGL::gpu_program_bind_by_id(unsigned id) {
    if (gl_functions.glUseProgram == nullptr) return false;
    // The record stays current only while its own object is the one in use.
    GpuProgramData* kept = state_cache.current_program();
    if (kept != nullptr && kept->get_program_handle() != id) kept = nullptr;
    state_cache.program_use(id, kept);
    return true;
}

unsigned RendererOpenGL::gpu_program_get_current_id() {
    return get_current_gpu_program_id();
}

// --- vertex attributes ----------------------------------------------------------------------------------

int RendererOpenGL::gpu_program_get_vertex_attrib_location(GpuProgramData* program, const char* name) {
    if (program == nullptr || name == nullptr || gl_functions.glGetAttribLocation == nullptr) return -1;
    const GLuint handle = program->get_program_handle();
    if (handle == 0 || gl_functions.glGetProgramiv == nullptr) return -1;
    // An object never linked has no attributes to answer for (GL would report
    // an error).
    GLint linked = GL_FALSE;
    gl_functions.glGetProgramiv(handle, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) return -1;
    return gl_functions.glGetAttribLocation(handle, name);
}

bool RendererOpenGL::gpu_program_bind_vertex_attrib_location(GpuProgramData* program, const char* name,
                                                             unsigned index) {
    if (program == nullptr || name == nullptr || gl_functions.glBindAttribLocation == nullptr) return false;
    if (gpu_program_get_vertex_attrib_location(program, name) < 0) return false;
    gl_functions.glBindAttribLocation(program->get_program_handle(), index, name);
    program->set_linked_state(false);
    return true;
}

namespace {

// Binds the names of table entries first..last at their entry numbers, for the
// names the program uses.
void attrib_entries_bind(RendererOpenGL& renderer, GpuProgramData* program, int first, int last) {
    for (int slot = first; slot <= last; ++slot) {
        const char* attrib = program->get_vertex_attrib_name(slot);
        if (attrib != nullptr && renderer.gpu_program_get_vertex_attrib_location(program, attrib) >= 0)
            renderer.gpu_program_bind_vertex_attrib_location(program, attrib, static_cast<unsigned>(slot));
    }
}

} // namespace

bool RendererOpenGL::gpu_program_bind_default_vertex_attribs(GpuProgramData* program) {
    if (program == nullptr) return false;
    if (!program->is_default_attribs_pending()) return true;
    attrib_entries_bind(*this, program, 0, 5);
    program->set_default_attribs_pending(false);
    return true;
}

bool RendererOpenGL::gpu_program_bind_instancing_vertex_attribs(GpuProgramData* program) {
    if (program == nullptr) return false;
    if (!program->is_instancing_attribs_pending()) return true;
    attrib_entries_bind(*this, program, 4, 8);
    program->set_instancing_attribs_pending(false);
    return true;
}

// --- compiler and compute
// ------------------------------------------------------------------------------------

bool RendererOpenGL::set_max_shader_compiler_threads(unsigned count) {
    if (gl_functions.glMaxShaderCompilerThreadsARB == nullptr) return false;
    gl_functions.glMaxShaderCompilerThreadsARB(count);
    return true;
}

bool RendererOpenGL::gpu_program_run_compute(GpuProgramData* program, unsigned x, unsigned y, unsigned z) {
    if (program == nullptr || gl_functions.glDispatchCompute == nullptr) return false;
    gpu_program_bind_uniforms(program);
    gl_functions.glDispatchCompute(x, y, z);
    return true;
}

bool RendererOpenGL::gpu_program_run_compute_group_size(GpuProgramData* program, unsigned groups_x,
                                                        unsigned groups_y, unsigned groups_z, unsigned size_x,
                                                        unsigned size_y, unsigned size_z) {
    if (program == nullptr || gl_functions.glDispatchComputeGroupSizeARB == nullptr) return false;
    gpu_program_bind_uniforms(program);
    gl_functions.glDispatchComputeGroupSizeARB(groups_x, groups_y, groups_z, size_x, size_y, size_z);
    return true;
}

} // namespace qvk
