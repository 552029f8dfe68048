// RendererOpenGL: uniforms of GPU programs - locations and their cache, the
// setters by name and by location, the flush of deferred records (with shader
// subroutine selections) and the uniform and shader-storage block queries.
//
// The walk over the deferred records is GpuProgramData::uniforms_flush; this
// file gives it GL locations and sends what it hands back.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/gpu_program_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qvk {

namespace {

// The program's GL name when GL has a linked object to answer for it, else 0:
// uniform and block queries on an object never linked are GL errors.
GLuint linked_handle(const GlFunctionTable& gl_functions, GpuProgramData* program) {
    // A null program or a handle of 0 answers 0 before any GL call, so callers may pass a program
    // that was never created and need only test the result for 0.
    if (program == nullptr || program->get_program_handle() == 0) return 0;
    const GLuint handle = program->get_program_handle();
    // The link flag kept in the program data spares a GL query on the usual path. A false flag is
    // not taken as final: GL is asked for its own link status below.
    if (program->is_linked()) return handle;
    if (gl_functions.glGetProgramiv == nullptr) return 0;
    // Starting from GL_FALSE makes a query that fails, and so writes nothing, count as not linked.
    GLint status = GL_FALSE;
    gl_functions.glGetProgramiv(handle, GL_LINK_STATUS, &status);
    return status != GL_FALSE ? handle : 0;
}

// Gate for the location setters: a missing entry point or a negative location makes no GL call and
// gives false. Location 0 is valid, so only values below it are refused. True means the call was
// made, not that GL accepted it; GL would still raise an error for a setter whose type does not
// match the uniform.
template <class Fn, class... Args> bool send_at(Fn fn, GLint location, Args... args) {
    if (fn == nullptr || location < 0) return false;
    fn(location, args...);
    return true;
}

// `count` is in array elements, not components: a two-component setter with count 3 reads 6 values
// from `values`. The caller must guarantee that many, as only null and non-positive counts are
// caught here.
template <class Fn, class T> bool send_array_at(Fn fn, GLint location, const T* values, int count) {
    if (values == nullptr || count <= 0) return false;
    return send_at(fn, location, static_cast<GLsizei>(count), values);
}

// The matrices go to GL untransposed, so they must be stored column by column. `count` is in whole
// matrices: 9 floats each for the 3x3 setter, 16 for the 4x4 one.
template <class Fn> bool send_matrices_at(Fn fn, GLint location, const float* matrices, int count) {
    if (matrices == nullptr || count <= 0) return false;
    return send_at(fn, location, static_cast<GLsizei>(count), static_cast<GLboolean>(GL_FALSE), matrices);
}

// One to four components from `v`, through the setter of that width.
template <class T, class F1, class F2, class F3, class F4>
void send_components(GLint location, const T* v, int width, F1 f1, F2 f2, F3 f3, F4 f4) {
    // Any width other than 1, 2 or 3 takes the four-component path, so `v` must then point to at
    // least four values. The result of send_at is dropped: an unused uniform is simply skipped.
    switch (width) {
    case 1:
        send_at(f1, location, v[0]);
        break;
    case 2:
        send_at(f2, location, v[0], v[1]);
        break;
    case 3:
        send_at(f3, location, v[0], v[1], v[2]);
        break;
    default:
        send_at(f4, location, v[0], v[1], v[2], v[3]);
        break;
    }
}

// An array record's elements, never more than the record holds.
template <class T, class F1, class F2, class F3, class F4>
void send_elements(GLint location, const std::vector<T>& values, int count, int width, F1 f1, F2 f2, F3 f3,
                   F4 f4) {
    // This test has to come before the division below, which a width of 0 would break.
    if (width < 1 || values.empty()) return;
    // Whole elements only: with 10 floats and width 3, `held` is 3 and the tenth float is never
    // sent. A recorded count of 4 is then cut to 3, while a count of 2 stays 2.
    const size_t held = values.size() / static_cast<size_t>(width);
    // A negative count is turned into 0 before the cast to size_t, where it would become a huge
    // number and let min() pick everything held.
    const int n = count < 0 ? 0 : static_cast<int>(std::min<size_t>(static_cast<size_t>(count), held));
    if (n == 0) return;
    switch (width) {
    case 1:
        send_array_at(f1, location, values.data(), n);
        break;
    case 2:
        send_array_at(f2, location, values.data(), n);
        break;
    case 3:
        send_array_at(f3, location, values.data(), n);
        break;
    default:
        send_array_at(f4, location, values.data(), n);
        break;
    }
}

// The location GL gives `name` in the program, or -1 without asking when GL
// has no linked object for it.
GLint uniform_location_query(const GlFunctionTable& gl_functions, GpuProgramData* program, const char* name) {
    // Asks for the handle on each call rather than keeping it, so a program linked between two
    // lookups is picked up by the second one.
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0 || gl_functions.glGetUniformLocation == nullptr) return -1;
    return gl_functions.glGetUniformLocation(handle, name);
}

// One record through the setter family of its kind.
[[gnu::always_inline]] inline void uniform_send_as(const GlFunctionTable& gl_functions,
                                                   const GpuProgramUniform& u,
                                                   const GpuShaderUniformKind& kind) {
    // The location must already be resolved in the record. A negative one reaches send_at, which
    // drops the value without an error.
    const GLint at = u.location;
    const int width = kind.width;
    switch (kind.family) {
    case GPU_SHADER_UNIFORM_FAMILY_INT:
        send_components(at, u.i, width, gl_functions.glUniform1i, gl_functions.glUniform2i,
                        gl_functions.glUniform3i, gl_functions.glUniform4i);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY:
        send_elements(at, u.iv, u.array_count, width, gl_functions.glUniform1iv, gl_functions.glUniform2iv,
                      gl_functions.glUniform3iv, gl_functions.glUniform4iv);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_FLOAT:
        send_components(at, u.f, width, gl_functions.glUniform1f, gl_functions.glUniform2f,
                        gl_functions.glUniform3f, gl_functions.glUniform4f);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY:
        send_elements(at, u.fv, u.array_count, width, gl_functions.glUniform1fv, gl_functions.glUniform2fv,
                      gl_functions.glUniform3fv, gl_functions.glUniform4fv);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_DOUBLE:
        send_components(at, u.d, width, gl_functions.glUniform1d, gl_functions.glUniform2d,
                        gl_functions.glUniform3d, gl_functions.glUniform4d);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY:
        send_elements(at, u.dv, u.array_count, width, gl_functions.glUniform1dv, gl_functions.glUniform2dv,
                      gl_functions.glUniform3dv, gl_functions.glUniform4dv);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_FLOAT_MATRIX: {
        // The record supplies both the matrix pointer and the count. If it has none to give, the
        // null pointer or the zero count left here makes send_matrices_at return without calling
        // GL.
        int count = 0;
        const float* matrices = u.get_matrices_f(&count);
        // Width 3 selects the 3x3 setter and any other width the 4x4 one, so a matrix kind of
        // another size would need its own branch here.
        send_matrices_at(width == 3 ? gl_functions.glUniformMatrix3fv : gl_functions.glUniformMatrix4fv, at,
                         matrices, count);
        break;
    }
    case GPU_SHADER_UNIFORM_FAMILY_UINT:
        send_components(at, u.ui, width, gl_functions.glUniform1ui, gl_functions.glUniform2ui,
                        gl_functions.glUniform3ui, gl_functions.glUniform4ui);
        break;
    case GPU_SHADER_UNIFORM_FAMILY_HANDLE:
        send_at(gl_functions.glUniformHandleui64ARB, at, static_cast<GLuint64>(u.ui64));
        break;
    case GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY: {
        // GL takes handles one per element: the wider kinds have no call.
        if (width != 1) break;
        // The recorded count is limited to the handles actually held, with a negative count taken
        // as 0. A count of 5 with 3 handles sends 3; a result of 0 is refused by send_array_at.
        const int n = static_cast<int>(
            std::min<size_t>(u.array_count < 0 ? 0 : static_cast<size_t>(u.array_count), u.ui64v.size()));
        // uint64_t and GLuint64 have the same width but may be distinct C++ types, which is why
        // the pointer needs a cast.
        send_array_at(gl_functions.glUniformHandleui64vARB, at,
                      reinterpret_cast<const GLuint64*>(u.ui64v.data()), n);
        break;
    }
    case GPU_SHADER_UNIFORM_FAMILY_DOUBLE_MATRIX:
    case GPU_SHADER_UNIFORM_FAMILY_SUBROUTINE:
        // No GL call here: double matrices are counted as handled, subroutine
        // selections go through program_subroutines_send.
        break;
    }
}

// One sender per kind code, each with its kind known when compiled: the flush
// of every draw then takes one call per record to reach the GL setter,
// instead of a branch on the family and another on the width.
using UniformSender = void (*)(const GlFunctionTable&, const GpuProgramUniform&);

// CODE is a template argument, so the kind is a constant in each instance and the two switches on
// family and width can fold away once uniform_send_as is inlined. Every instance has the same
// signature, which lets them share one table.
template <int CODE> void uniform_send_kind(const GlFunctionTable& gl_functions, const GpuProgramUniform& u) {
    uniform_send_as(gl_functions, u, GPU_SHADER_UNIFORM_KINDS[CODE]);
}

// Expands the codes 0, 1, 2 and so on into one function pointer each, in order, so the position in
// the array equals the kind code. uniform_send relies on this when it indexes the table by
// `u.code`.
template <int... CODES>
constexpr std::array<UniformSender, sizeof...(CODES)> uniform_senders(std::integer_sequence<int, CODES...>) {
    return {&uniform_send_kind<CODES>...};
}

// Built when compiled, with its size taken from the number of kinds: a kind added to
// GPU_SHADER_UNIFORM_KINDS and its count gets a sender with no edit here. A new family does need a
// case in uniform_send_as.
constexpr std::array<UniformSender, GPU_SHADER_UNIFORM_NUM_KINDS> UNIFORM_SENDERS =
    uniform_senders(std::make_integer_sequence<int, GPU_SHADER_UNIFORM_NUM_KINDS>{});

void uniform_send(const GlFunctionTable& gl_functions, const GpuProgramUniform& u) {
    // The range test protects the table index. A record whose code lies outside the known kinds is
    // dropped without a report.
    if (u.code >= 0 && u.code < GPU_SHADER_UNIFORM_NUM_KINDS) UNIFORM_SENDERS[u.code](gl_functions, u);
}

// The flush's way to GL. Locations come from GL alone: the program data
// reads and fills its own location cache around this call.
class GlUniformSink final : public GpuProgramUniformSink {
public:
    // Keeps a reference and a bare pointer and owns neither, so a sink must not outlive the
    // renderer's function table or the program. Both uses in this class build it on the stack for
    // a single call.
    GlUniformSink(const GlFunctionTable& gl_functions, GpuProgramData* program)
        : gl_functions_(gl_functions), program_(program) {}
    // May answer -1, either because the program has no active uniform of that name or because GL
    // has no linked object for it; the two cases look the same to the flush.
    int uniform_sink_get_location(const char* name) override {
        return uniform_location_query(gl_functions_, program_, name);
    }
    // Returns nothing, so the flush cannot learn from here whether a GL call was really made for
    // the record.
    void uniform_sink_send(const GpuProgramUniform& uniform) override {
        uniform_send(gl_functions_, uniform);
    }

private:
    const GlFunctionTable& gl_functions_;
    GpuProgramData* program_;
};

} // namespace

// --- locations ------------------------------------------------------------------------------

int RendererOpenGL::gpu_program_get_uniform_location(GpuProgramData* program, const char* name) {
    // Null input gives -1, the same answer as an unknown name. Callers can pass the result
    // straight to a setter, since send_at refuses it.
    if (program == nullptr || name == nullptr) return -1;
    // Only a location of 0 or more counts as a cache hit. A negative answer falls through to GL,
    // so a name the program does not use is asked for again each time it is looked up.
    const int cached = program->_get_uniform_location_from_cache(name);
    if (cached >= 0) return cached;
    const int location = uniform_location_query(gl_functions, program, name);
    // The answer is handed to the cache whatever it is, -1 included. The value returned is GL's
    // own, not one read back from the cache.
    program->_update_uniform_location_cache(name, location);
    return location;
}

bool RendererOpenGL::gpu_program_optimize_uniforms(GpuProgramData* program) {
    if (program == nullptr) return false;
    // Resolves locations ahead of the first flush through the same sink the flush uses, so both
    // get them from GL in the same way. True says only that a program was given, not that every
    // name was found.
    GlUniformSink sink(gl_functions, program);
    program->uniforms_resolve_locations(sink);
    return true;
}

// --- deferred records ----------------------------------------------------------------------------

void RendererOpenGL::program_subroutines_send(GpuProgramData* program) {
    // Subroutine selections are optional: without the support flag or any one of these four entry
    // points nothing is sent, and the caller is not told. `program` is used below without a null
    // test, so it must be checked before the call, as gpu_program_bind_uniforms does.
    if (!limits_.shader_subroutines_support || gl_functions.glUniformSubroutinesuiv == nullptr ||
        gl_functions.glGetSubroutineUniformLocation == nullptr ||
        gl_functions.glGetSubroutineIndex == nullptr || gl_functions.glGetProgramStageiv == nullptr)
        return;
    const GLuint handle = program->get_program_handle();
    GpuProgramUniform** records = program->get_uniforms_list();
    // This is the number of slots in the list, not of records: some slots may be null, hence the
    // null test in the loop below.
    const uint64_t num_slots = program->get_num_uniforms();
    for (int stage = 0; stage < GPU_PROGRAM_NUM_SUBROUTINE_STAGES; ++stage) {
        // The recorded count only tells whether the stage has selections at all. The size of the
        // array sent comes from GL further down.
        if (program->get_subroutine_count(stage) == 0) continue;
        const GLenum type = gl_shader_type(stage);
        // GL takes exactly one index per active subroutine uniform location of
        // the stage, whatever number of selections was recorded.
        GLint active = 0;
        gl_functions.glGetProgramStageiv(handle, type, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &active);
        if (active <= 0) continue;
        // The array is indexed by subroutine uniform location and not by record order. Entries for
        // which no selection is found keep the value this call gave them and are sent along with
        // the rest.
        uint32_t* indices = program->get_subroutine_indices(stage, static_cast<uint64_t>(active));
        if (indices == nullptr) continue;
        for (uint64_t k = 0; k < num_slots; ++k) {
            const GpuProgramUniform* u = records[k];
            // The list mixes ordinary uniforms with the selections of all stages, so each pass
            // picks out the selections of its own stage and leaves the others to their pass or to
            // the flush.
            if (u == nullptr || u->code != GPU_SHADER_UNIFORM_SUBROUTINE || u->subroutine_stage != stage)
                continue;
            int location = program->_get_uniform_subroutine_location_from_cache(u->get_name());
            if (location < 0) {
                location = gl_functions.glGetSubroutineUniformLocation(handle, type, u->get_name());
                if (location < 0) continue;
                program->_update_uniform_subroutine_location_cache(u->get_name(), location);
            }
            // Keeps the write below inside the array: with 3 active locations the valid ones are 0
            // to 2, and a location of 3 is skipped.
            if (location >= active) continue;
            GLuint index = program->_get_subroutine_index_from_cache(u->subroutine_name.c_str());
            if (index == GL_INVALID_INDEX) {
                // Subroutine indices are unsigned, so a missing one is GL_INVALID_INDEX rather
                // than a negative number. An unknown subroutine leaves its entry in the array as
                // it was.
                index = gl_functions.glGetSubroutineIndex(handle, type, u->subroutine_name.c_str());
                if (index == GL_INVALID_INDEX) continue;
                program->_update_subroutine_index_cache(u->subroutine_name.c_str(), index);
            }
            // Two records that resolve to the same location write the same entry, so the later
            // slot in the list wins.
            indices[location] = index;
        }
        // One call sets every location of the stage together. It acts on the program in use, and
        // GL drops subroutine selections whenever glUseProgram is called, so they have to be sent
        // again after each bind.
        gl_functions.glUniformSubroutinesuiv(type, active, indices);
    }
}

bool RendererOpenGL::gpu_program_bind_uniforms(GpuProgramData* program) {
    if (program == nullptr) return false;
    // Nothing to send counts as success, even for a program that has no GL object yet. This is why
    // the test stands before the link check.
    if (program->get_num_uniform_records() == 0) return true;
    // Without a GL object every record would be resolved to "not used" and
    // never sent again.
    if (linked_handle(gl_functions, program) == 0) return false;
    // Subroutine selections need this separate step because uniform_send has no GL call for them.
    // Both steps write to the program in use, so `program` must already be bound when this method
    // is called.
    program_subroutines_send(program);
    GlUniformSink sink(gl_functions, program);
    // The walk asks the sink for locations and hands it the records to send; its answer is passed
    // on unchanged.
    return program->uniforms_flush_to(sink);
}

// --- setters by name -----------------------------------------------------------------------------

// They send to the program in use (they do not bind it) and answer whether a
// value was sent: false for a name the program does not use, a null or empty
// array, or a missing entry point.

#define QVK_GL_UNIFORM_BY_NAME(suffix, fn, params, ...)                                                      \
    bool RendererOpenGL::gpu_program_set_uniform_##suffix params {                                           \
        return send_at(gl_functions.fn, gpu_program_get_uniform_location(program, name), __VA_ARGS__);       \
    }
// The array is tested before send_array_at repeats the test, because the arguments of that call
// are evaluated first: an empty array would otherwise cost a cache lookup and perhaps a GL query.
// `count` is in elements, so 3fv with count 2 reads 6 floats.
#define QVK_GL_UNIFORM_ARRAY_BY_NAME(suffix, fn, type)                                                       \
    bool RendererOpenGL::gpu_program_set_uniform_##suffix(GpuProgramData* program, const char* name,         \
                                                          const type* values, int count) {                   \
        if (values == nullptr || count <= 0) return false;                                                   \
        return send_array_at(gl_functions.fn, gpu_program_get_uniform_location(program, name), values,       \
                             count);                                                                         \
    }

// The macro body uses the names `program` and `name`, so each parameter list must declare exactly
// these. The list is passed in its own parentheses to keep its commas from splitting it into
// several macro arguments, and the values to send follow it in GL order.
QVK_GL_UNIFORM_BY_NAME(1i, glUniform1i, (GpuProgramData * program, const char* name, int v0), v0)
QVK_GL_UNIFORM_BY_NAME(2i, glUniform2i, (GpuProgramData * program, const char* name, int v0, int v1), v0, v1)
QVK_GL_UNIFORM_BY_NAME(3i, glUniform3i, (GpuProgramData * program, const char* name, int v0, int v1, int v2),
                       v0, v1, v2)
QVK_GL_UNIFORM_BY_NAME(4i, glUniform4i,
                       (GpuProgramData * program, const char* name, int v0, int v1, int v2, int v3), v0, v1,
                       v2, v3)
QVK_GL_UNIFORM_BY_NAME(1ui, glUniform1ui, (GpuProgramData * program, const char* name, unsigned v0), v0)
QVK_GL_UNIFORM_BY_NAME(2ui, glUniform2ui,
                       (GpuProgramData * program, const char* name, unsigned v0, unsigned v1), v0, v1)
QVK_GL_UNIFORM_BY_NAME(3ui, glUniform3ui,
                       (GpuProgramData * program, const char* name, unsigned v0, unsigned v1, unsigned v2),
                       v0, v1, v2)
QVK_GL_UNIFORM_BY_NAME(4ui, glUniform4ui,
                       (GpuProgramData * program, const char* name, unsigned v0, unsigned v1, unsigned v2,
                        unsigned v3),
                       v0, v1, v2, v3)
QVK_GL_UNIFORM_BY_NAME(1f, glUniform1f, (GpuProgramData * program, const char* name, float v0), v0)
QVK_GL_UNIFORM_BY_NAME(2f, glUniform2f, (GpuProgramData * program, const char* name, float v0, float v1), v0,
                       v1)
QVK_GL_UNIFORM_BY_NAME(3f, glUniform3f,
                       (GpuProgramData * program, const char* name, float v0, float v1, float v2), v0, v1, v2)
QVK_GL_UNIFORM_BY_NAME(4f, glUniform4f,
                       (GpuProgramData * program, const char* name, float v0, float v1, float v2, float v3),
                       v0, v1, v2, v3)
QVK_GL_UNIFORM_BY_NAME(1d, glUniform1d, (GpuProgramData * program, const char* name, double v0), v0)
QVK_GL_UNIFORM_BY_NAME(2d, glUniform2d, (GpuProgramData * program, const char* name, double v0, double v1),
                       v0, v1)
QVK_GL_UNIFORM_BY_NAME(3d, glUniform3d,
                       (GpuProgramData * program, const char* name, double v0, double v1, double v2), v0, v1,
                       v2)
QVK_GL_UNIFORM_BY_NAME(4d, glUniform4d,
                       (GpuProgramData * program, const char* name, double v0, double v1, double v2,
                        double v3),
                       v0, v1, v2, v3)
QVK_GL_UNIFORM_BY_NAME(1ui64, glUniformHandleui64ARB,
                       (GpuProgramData * program, const char* name, uint64_t handle),
                       static_cast<GLuint64>(handle))

QVK_GL_UNIFORM_ARRAY_BY_NAME(1iv, glUniform1iv, int)
QVK_GL_UNIFORM_ARRAY_BY_NAME(2iv, glUniform2iv, int)
QVK_GL_UNIFORM_ARRAY_BY_NAME(3iv, glUniform3iv, int)
QVK_GL_UNIFORM_ARRAY_BY_NAME(4iv, glUniform4iv, int)
QVK_GL_UNIFORM_ARRAY_BY_NAME(1fv, glUniform1fv, float)
QVK_GL_UNIFORM_ARRAY_BY_NAME(2fv, glUniform2fv, float)
QVK_GL_UNIFORM_ARRAY_BY_NAME(3fv, glUniform3fv, float)
QVK_GL_UNIFORM_ARRAY_BY_NAME(4fv, glUniform4fv, float)
QVK_GL_UNIFORM_ARRAY_BY_NAME(1dv, glUniform1dv, double)
QVK_GL_UNIFORM_ARRAY_BY_NAME(2dv, glUniform2dv, double)
QVK_GL_UNIFORM_ARRAY_BY_NAME(3dv, glUniform3dv, double)
QVK_GL_UNIFORM_ARRAY_BY_NAME(4dv, glUniform4dv, double)

#undef QVK_GL_UNIFORM_BY_NAME
#undef QVK_GL_UNIFORM_ARRAY_BY_NAME

bool RendererOpenGL::gpu_program_set_uniform_1ui64v(GpuProgramData* program, const char* name,
                                                    const uint64_t* handles, int count) {
    // Stops an empty request before the name is looked up, as the array macro does.
    if (handles == nullptr || count <= 0) return false;
    return send_array_at(gl_functions.glUniformHandleui64vARB,
                         gpu_program_get_uniform_location(program, name),
                         reinterpret_cast<const GLuint64*>(handles), count);
}

bool RendererOpenGL::gpu_program_set_uniform_3x3fv(GpuProgramData* program, const char* name,
                                                   const float* matrices, int count) {
    // Checked here so that the lookup, an argument of the call below, does not run for nothing.
    // Each matrix takes 9 floats, so count 2 reads 18.
    if (matrices == nullptr || count <= 0) return false;
    return send_matrices_at(gl_functions.glUniformMatrix3fv, gpu_program_get_uniform_location(program, name),
                            matrices, count);
}

bool RendererOpenGL::gpu_program_set_uniform_4x4fv(GpuProgramData* program, const char* name,
                                                   const float* matrices, int count) {
    // Same early test as for 3x3 matrices; here each matrix takes 16 floats, so count 2 reads 32.
    if (matrices == nullptr || count <= 0) return false;
    return send_matrices_at(gl_functions.glUniformMatrix4fv, gpu_program_get_uniform_location(program, name),
                            matrices, count);
}

// --- setters by location ------------------------------------------------------------------------------

// A negative location is refused, since GL takes only -1 silently and reports
// the others as errors.

bool RendererOpenGL::gpu_program_set_uniform_1i_by_location(int location, int v0) {
    // No program is named in this family: the location is meaningful only for the program in use,
    // and one taken from another program could set an unrelated uniform. No cache is consulted
    // either, which saves the name lookup on frequent calls.
    return send_at(gl_functions.glUniform1i, location, v0);
}
bool RendererOpenGL::gpu_program_set_uniform_2i_by_location(int location, int v0, int v1) {
    return send_at(gl_functions.glUniform2i, location, v0, v1);
}
bool RendererOpenGL::gpu_program_set_uniform_3i_by_location(int location, int v0, int v1, int v2) {
    return send_at(gl_functions.glUniform3i, location, v0, v1, v2);
}
bool RendererOpenGL::gpu_program_set_uniform_4i_by_location(int location, int v0, int v1, int v2, int v3) {
    return send_at(gl_functions.glUniform4i, location, v0, v1, v2, v3);
}
bool RendererOpenGL::gpu_program_set_uniform_1f_by_location(int location, float v0) {
    return send_at(gl_functions.glUniform1f, location, v0);
}
bool RendererOpenGL::gpu_program_set_uniform_2f_by_location(int location, float v0, float v1) {
    return send_at(gl_functions.glUniform2f, location, v0, v1);
}
bool RendererOpenGL::gpu_program_set_uniform_3f_by_location(int location, float v0, float v1, float v2) {
    return send_at(gl_functions.glUniform3f, location, v0, v1, v2);
}
bool RendererOpenGL::gpu_program_set_uniform_4f_by_location(int location, float v0, float v1, float v2,
                                                            float v3) {
    return send_at(gl_functions.glUniform4f, location, v0, v1, v2, v3);
}
// Null and empty arrays are refused by send_array_at; with no name to look up, no earlier test is
// needed. Each element is 4 floats.
bool RendererOpenGL::gpu_program_set_uniform_4fv_by_location(int location, const float* values, int count) {
    return send_array_at(gl_functions.glUniform4fv, location, values, count);
}
bool RendererOpenGL::gpu_program_set_uniform_3x3fv_by_location(int location, const float* values, int count) {
    return send_matrices_at(gl_functions.glUniformMatrix3fv, location, values, count);
}
bool RendererOpenGL::gpu_program_set_uniform_4x4fv_by_location(int location, const float* values, int count) {
    return send_matrices_at(gl_functions.glUniformMatrix4fv, location, values, count);
}
bool RendererOpenGL::gpu_program_set_uniform_1ui64_by_location(int location, uint64_t handle) {
    return send_at(gl_functions.glUniformHandleui64ARB, location, static_cast<GLuint64>(handle));
}
// `count` comes before the handles here, unlike in the other array setters by location and in the
// setter by name.
bool RendererOpenGL::gpu_program_set_uniform_1ui64v_by_location(int location, int count,
                                                                const uint64_t* handles) {
    return send_array_at(gl_functions.glUniformHandleui64vARB, location,
                         reinterpret_cast<const GLuint64*>(handles), count);
}

// --- uniform blocks ------------------------------------------------------------------------------------

int RendererOpenGL::gpu_program_get_uniform_block_index(GpuProgramData* program, const char* name) {
    // The absence of the block, of a linked program or of the entry point all give -1, so the
    // answer alone does not tell them apart.
    if (name == nullptr || gl_functions.glGetUniformBlockIndex == nullptr) return -1;
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0) return -1;
    const GLuint index = gl_functions.glGetUniformBlockIndex(handle, name);
    // GL reports a missing block as the largest unsigned value; it is mapped to -1 explicitly so
    // that callers can test for a negative index.
    return index == GL_INVALID_INDEX ? -1 : static_cast<int>(index);
}

int RendererOpenGL::gpu_program_get_uniform_block_size(GpuProgramData* program, const char* block_name,
                                                       int block_index) {
    // Every failure gives 0, so a caller sizing a buffer must treat 0 as no answer.
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0 || gl_functions.glGetActiveUniformBlockiv == nullptr ||
        gl_functions.glGetProgramiv == nullptr)
        return 0;
    // A block that is not found has no size (block 0 would answer for it).
    if (block_index == -1 && block_name != nullptr)
        block_index = gpu_program_get_uniform_block_index(program, block_name);
    // Catches a name that was not found, a -1 given without a name, and other negative indices,
    // none of which may reach the unsigned cast below.
    if (block_index < 0) return 0;
    GLint active = 0;
    gl_functions.glGetProgramiv(handle, GL_ACTIVE_UNIFORM_BLOCKS, &active);
    // Block indices run from 0 to active - 1: in a program with 2 blocks, index 2 gives 0 here
    // instead of a GL error.
    if (block_index >= active) return 0;
    GLint size = 0;
    gl_functions.glGetActiveUniformBlockiv(handle, static_cast<GLuint>(block_index),
                                           GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // Size in bytes of the storage the block needs as GL laid it out, padding included, which can
    // be more than the sum of its members.
    return size;
}

bool RendererOpenGL::gpu_program_set_uniform_block_binding(GpuProgramData* program, int block_index,
                                                           unsigned binding_point) {
    // Tested before the cast to GLuint, where a -1 from a failed block lookup would turn into a
    // huge index.
    if (block_index < 0 || gl_functions.glUniformBlockBinding == nullptr ||
        gl_functions.glGetProgramiv == nullptr)
        return false;
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0) return false;
    GLint active = 0;
    gl_functions.glGetProgramiv(handle, GL_ACTIVE_UNIFORM_BLOCKS, &active);
    // Stays 0 if the limit cannot be read, and then every binding point is refused.
    GLint bindings = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &bindings);
    // Both ranges exclude their upper end: with 2 active blocks and 36 binding points, block 1 and
    // point 35 pass, while block 2 or point 36 is refused. GL would report these as errors, which
    // the caller would not see in the answer.
    if (block_index >= active || binding_point >= static_cast<unsigned>(bindings)) return false;
    // The binding is stored in the program object named by `handle`, so the program need not be in
    // use, unlike for the uniform setters above. Linking the program again resets it.
    gl_functions.glUniformBlockBinding(handle, static_cast<GLuint>(block_index), binding_point);
    return true;
}

// Shared by the size, offset and stride queries, which differ only in `pname`. `out` may be null,
// in which case the call only checks that the names exist; otherwise it must have room for `count`
// values.
bool RendererOpenGL::program_uniforms_query(GpuProgramData* program, const char** names, int count,
                                            unsigned pname, int* out) {
    if (names == nullptr || count <= 0 || gl_functions.glGetUniformIndices == nullptr ||
        gl_functions.glGetActiveUniformsiv == nullptr)
        return false;
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0) return false;
    // All names are checked before GL reads any of them, so one null name fails the whole request
    // and leaves `out` untouched.
    for (int i = 0; i < count; ++i)
        if (names[i] == nullptr) return false;
    // Prefilled with the not-found mark, so if GL rejects the lookup and writes nothing, every
    // name counts as unknown.
    std::vector<GLuint> indices(static_cast<size_t>(count), GL_INVALID_INDEX);
    gl_functions.glGetUniformIndices(handle, count, names, indices.data());
    bool all_found = true;
    for (int i = 0; i < count; ++i) {
        // GL refuses the whole query for one unknown index, so each is asked
        // on its own.
        if (indices[i] == GL_INVALID_INDEX) {
            // The loop goes on after an unknown name so the others still get their values. For
            // three names of which the second is unknown, `out` holds a value, -1 and a value, and
            // the answer is false.
            all_found = false;
            if (out != nullptr) out[i] = -1;
            continue;
        }
        // Asks for one index at a time and writes its single result straight into the matching
        // slot, so `out` keeps the order of `names`.
        if (out != nullptr) gl_functions.glGetActiveUniformsiv(handle, 1, &indices[i], pname, &out[i]);
    }
    return all_found;
}

// Every name must be a uniform of the program: an unknown one gets -1 in the
// arrays given and makes the answer false.
bool RendererOpenGL::gpu_program_get_uniform_size_and_offset(GpuProgramData* program, const char** names,
                                                             int count, int* sizes, int* offsets) {
    if (program == nullptr || names == nullptr) return false;
    // With no array to fill this is a plain existence check. The property passed does not matter,
    // since it is only read when there is somewhere to write.
    if (sizes == nullptr && offsets == nullptr)
        return program_uniforms_query(program, names, count, GL_UNIFORM_SIZE, nullptr);
    // The query stands to the left of `&& ok` in both steps, so it runs even when an earlier one
    // failed and both arrays get filled. Swapping the operands would skip the sizes after a failed
    // offset query.
    bool ok = true;
    if (offsets != nullptr)
        ok = program_uniforms_query(program, names, count, GL_UNIFORM_OFFSET, offsets) && ok;
    // Sizes are in array elements, not bytes: a plain uniform gives 1 and an array of 8 gives 8.
    if (sizes != nullptr) ok = program_uniforms_query(program, names, count, GL_UNIFORM_SIZE, sizes) && ok;
    return ok;
}

bool RendererOpenGL::gpu_program_get_uniform_array_stride(GpuProgramData* program, const char** names,
                                                          int count, int* strides) {
    if (program == nullptr || names == nullptr) return false;
    // A null `strides` is accepted and turns the call into an existence check. Where filled, the
    // stride is the distance in bytes between neighbouring elements, and 0 for a block member that
    // is not an array.
    return program_uniforms_query(program, names, count, GL_UNIFORM_ARRAY_STRIDE, strides);
}

// --- shader storage blocks ----------------------------------------------------------------------------

int RendererOpenGL::gpu_program_get_shader_storage_block_index(GpuProgramData* program, const char* name) {
    // Storage blocks have no lookup call of their own in GL, so the general program resource query
    // is used, and its entry point is the one that must be present.
    if (name == nullptr || gl_functions.glGetProgramResourceIndex == nullptr) return -1;
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0) return -1;
    // Storage blocks are numbered apart from uniform blocks: an index from here belongs with
    // gpu_program_set_shader_storage_block_binding and not with the uniform block calls.
    const GLuint index = gl_functions.glGetProgramResourceIndex(handle, GL_SHADER_STORAGE_BLOCK, name);
    return index == GL_INVALID_INDEX ? -1 : static_cast<int>(index);
}

bool RendererOpenGL::gpu_program_set_shader_storage_block_binding(GpuProgramData* program, int block_index,
                                                                  unsigned binding_point) {
    if (block_index < 0 || gl_functions.glShaderStorageBlockBinding == nullptr) return false;
    const GLuint handle = linked_handle(gl_functions, program);
    if (handle == 0) return false;
    // As with uniform blocks, a limit that cannot be read stays 0 and refuses every binding point.
    // Storage buffers have a limit of their own, so a point accepted for one sort of block may be
    // refused for the other.
    GLint bindings = 0;
    glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &bindings);
    if (binding_point >= static_cast<unsigned>(bindings)) return false;
    gl_functions.glShaderStorageBlockBinding(handle, static_cast<GLuint>(block_index), binding_point);
    return true;
}

} // namespace qvk
