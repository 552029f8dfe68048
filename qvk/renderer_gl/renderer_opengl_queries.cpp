// RendererOpenGL: query objects (pipeline statistics and elapsed time), the
// one-call GPU timer, bindless texture handles, mesh-task draws and waiting
// for the GPU.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/texture_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace qvk {

namespace {

// Resolves query target names to GL enums and runs GL queries, relying on the context instead of a
// member to know which query is active. query_begin and query_end both go through
// query_target_checked, where 0 means refused, and then ask query_target_active before touching
// GL. A general query is created, begun, ended, optionally polled, read and killed by its caller.
// The timer calls shorten that path: begin creates the name and reading the result deletes it. The
// texture handle and mesh-task methods check their extension's entry points and return false
// without them.
struct QueryTarget {
    const char* name;
    GLenum target;
};

// Names must match in full: the geometry invocations row has no _ARB suffix, so a caller who adds
// one is refused.
constexpr QueryTarget QUERY_TARGETS[] = {
    {"GL_VERTICES_SUBMITTED_ARB", GL_VERTICES_SUBMITTED_ARB},
    {"GL_PRIMITIVES_SUBMITTED_ARB", GL_PRIMITIVES_SUBMITTED_ARB},
    {"GL_VERTEX_SHADER_INVOCATIONS_ARB", GL_VERTEX_SHADER_INVOCATIONS_ARB},
    {"GL_TESS_CONTROL_SHADER_PATCHES_ARB", GL_TESS_CONTROL_SHADER_PATCHES_ARB},
    {"GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB", GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB},
    {"GL_GEOMETRY_SHADER_INVOCATIONS", GL_GEOMETRY_SHADER_INVOCATIONS},
    {"GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB", GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB},
    {"GL_FRAGMENT_SHADER_INVOCATIONS_ARB", GL_FRAGMENT_SHADER_INVOCATIONS_ARB},
    {"GL_COMPUTE_SHADER_INVOCATIONS_ARB", GL_COMPUTE_SHADER_INVOCATIONS_ARB},
    {"GL_CLIPPING_INPUT_PRIMITIVES_ARB", GL_CLIPPING_INPUT_PRIMITIVES_ARB},
    {"GL_CLIPPING_OUTPUT_PRIMITIVES_ARB", GL_CLIPPING_OUTPUT_PRIMITIVES_ARB},
    {"GL_TIME_ELAPSED", GL_TIME_ELAPSED},
};

// Must stay above the longest name in the table, 41 characters, so that strncmp reaches the
// terminator and matches whole names, not prefixes.
constexpr size_t QUERY_TARGET_NAME_MAX = 64;

// The GL enum of a target name, 0 for a name outside the table. An unknown
// name is refused rather than counted as vertices: a misspelt timer would
// otherwise answer a vertex count as nanoseconds.
GLenum query_target_find(const char* name) {
    for (const QueryTarget& row : QUERY_TARGETS)
        if (std::strncmp(row.name, name, QUERY_TARGET_NAME_MAX) == 0) return row.target;
    return 0;
}

// Any target other than elapsed time is taken for a pipeline statistic, so a table row of another
// kind needs its own branch here.
bool query_target_supported(GLenum target) {
    if (target == GL_TIME_ELAPSED) return gl_is_version_supported(3, 3) || gl_has_extension("GL_ARB_timer_query");
    return gl_is_version_supported(4, 6) || gl_has_extension("GL_ARB_pipeline_statistics_query");
}

} // namespace

// --- query objects ----------------------------------------------------------------------------

bool RendererOpenGL::query_functions_loaded() const {
    // The 64-bit result getter is left out on purpose: query_timer_get_result tests for it and can
    // do without it.
    return gl_functions.glGenQueries != nullptr && gl_functions.glDeleteQueries != nullptr &&
           gl_functions.glBeginQuery != nullptr && gl_functions.glEndQuery != nullptr &&
           gl_functions.glGetQueryObjectuiv != nullptr && gl_functions.glGetQueryiv != nullptr &&
           gl_functions.glIsQuery != nullptr;
}

unsigned RendererOpenGL::query_target_checked(const char* operation, const char* target_name) {
    if (!query_functions_loaded()) return 0;
    // Has to come before the lookup, since strncmp on a null pointer is undefined.
    if (target_name == nullptr) {
        renderer_tracef_warning("%s() - no query target", operation);
        return 0;
    }
    const GLenum target = query_target_find(target_name);
    if (target == 0) {
        renderer_tracef_warning("%s() - unknown query target \"%.64s\"", operation, target_name);
        return 0;
    }
    if (!query_target_supported(target)) {
        renderer_tracef_warning("%s() - the context cannot count \"%s\"", operation, target_name);
        return 0;
    }
    return target;
}

// GL reports the name of the query active on the target, or 0 for none. Callers check
// query_functions_loaded first, because the pointer is called untested here.
bool RendererOpenGL::query_target_active(unsigned target) {
    GLint current = 0;
    gl_functions.glGetQueryiv(target, GL_CURRENT_QUERY, &current);
    return current != 0;
}

unsigned RendererOpenGL::query_create() {
    if (!query_functions_loaded()) return 0;
    GLuint name = 0;
    // This reserves a name; the query object comes into being at its first glBeginQuery, and until
    // then glIsQuery answers false for it.
    gl_functions.glGenQueries(1, &name);
    return name;
}

bool RendererOpenGL::query_kill(unsigned id) {
    if (!query_functions_loaded() || id == 0) return false;
    gl_functions.glDeleteQueries(1, &id);
    return true;
}

bool RendererOpenGL::query_begin(unsigned id, const char* target_name) {
    const GLenum target = query_target_checked("query_begin", target_name);
    if (target == 0) return false;
    // GL allows one active query per target, but different targets may overlap: vertices and
    // elapsed time can be counted together.
    if (id == 0 || query_target_active(target)) {
        renderer_tracef_warning("query_begin() - \"%s\" is already being counted or the query is 0", target_name);
        return false;
    }
    gl_functions.glBeginQuery(target, id);
    return true;
}

// The id is unused because glEndQuery takes a target and ends whichever query is active on it.
bool RendererOpenGL::query_end(unsigned, const char* target_name) {
    const GLenum target = query_target_checked("query_end", target_name);
    if (target == 0) return false;
    if (!query_target_active(target)) {
        renderer_tracef_warning("query_end() - \"%s\" is not being counted", target_name);
        return false;
    }
    gl_functions.glEndQuery(target);
    return true;
}

// Does not wait. False covers both a pending result and an id that is not a query object, such as
// one created but not yet begun.
bool RendererOpenGL::query_is_result_available(unsigned id) {
    if (!query_functions_loaded() || !gl_functions.glIsQuery(id)) return false;
    GLuint available = 0;
    gl_functions.glGetQueryObjectuiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
}

unsigned RendererOpenGL::query_get_result(unsigned id) {
    if (!query_functions_loaded() || !gl_functions.glIsQuery(id)) return 0;
    GLuint result = 0;
    // Blocks until the GPU has finished the query; poll query_is_result_available first to avoid
    // the stall. A returned 0 may be a real count or a refused id.
    gl_functions.glGetQueryObjectuiv(id, GL_QUERY_RESULT, &result);
    return result;
}

// --- the one-call timer -----------------------------------------------------------------------

unsigned RendererOpenGL::query_timer_begin() {
    if (!query_functions_loaded() || !query_target_supported(GL_TIME_ELAPSED)) return 0;
    // GL has one elapsed-time query at a time: a nested begin would only raise
    // GL_INVALID_OPERATION.
    if (query_target_active(GL_TIME_ELAPSED)) {
        renderer_tracef_warning("query_timer_begin() - a timer is already running");
        return 0;
    }
    GLuint name = 0;
    gl_functions.glGenQueries(1, &name);
    gl_functions.glBeginQuery(GL_TIME_ELAPSED, name);
    return name;
}

bool RendererOpenGL::query_timer_end() {
    if (!query_functions_loaded() || !query_target_supported(GL_TIME_ELAPSED)) return false;
    if (!query_target_active(GL_TIME_ELAPSED)) {
        renderer_tracef_warning("query_timer_end() - no timer is running");
        return false;
    }
    // Also ends an elapsed-time query started through query_begin, as both share the one target.
    gl_functions.glEndQuery(GL_TIME_ELAPSED);
    return true;
}

uint64_t RendererOpenGL::query_timer_get_result(unsigned id) {
    // The name is deleted below, so a second read of it finds nothing to ask.
    if (!query_functions_loaded() || id == 0 || !gl_functions.glIsQuery(id)) return 0;
    uint64_t elapsed = 0;
    if (gl_functions.glGetQueryObjectui64v != nullptr) {
        // 32 bits of nanoseconds wrap after 4.29 s.
        GLuint64 value = 0;
        gl_functions.glGetQueryObjectui64v(id, GL_QUERY_RESULT, &value);
        elapsed = value;
    } else {
        // Without the 64-bit getter a long measurement does not fit: 5 s is 5,000,000,000 ns, more
        // than the 4,294,967,295 that 32 bits hold.
        GLuint value = 0;
        gl_functions.glGetQueryObjectuiv(id, GL_QUERY_RESULT, &value);
        elapsed = value;
    }
    // Comes after the read, which waits for the result; the caller has no query_kill to make for a
    // timer.
    gl_functions.glDeleteQueries(1, &id);
    return elapsed;
}

// --- the GPU as a whole -----------------------------------------------------------------------

bool RendererOpenGL::wait_idle() {
    // Blocks until all GL commands issued so far on this context have completed.
    glFinish();
    return true;
}

bool RendererOpenGL::texture_make_handle_resident(TextureData* texture) {
    if (gl_functions.glMakeTextureHandleResidentARB == nullptr || gl_functions.glGetTextureHandleARB == nullptr)
        return false;
    if (texture == nullptr || texture->get_opengl_texture_id() == 0) return false;
    // Kept in the texture so that texture_make_handle_non_resident can find it. Once a handle
    // exists, GL no longer allows the texture's sampling parameters to change.
    texture->handle = gl_functions.glGetTextureHandleARB(texture->get_opengl_texture_id());
    gl_functions.glMakeTextureHandleResidentARB(texture->handle);
    return true;
}

bool RendererOpenGL::texture_make_handle_non_resident(TextureData* texture) {
    if (gl_functions.glMakeTextureHandleNonResidentARB == nullptr || texture == nullptr) return false;
    // A texture with no handle counts as success. The handle value is kept, as ending residency
    // does not destroy it.
    if (texture->handle != 0) gl_functions.glMakeTextureHandleNonResidentARB(texture->handle);
    return true;
}

bool RendererOpenGL::draw_mesh_tasks_nv(RendererGpu*, unsigned first, unsigned count) {
    if (gl_functions.glDrawMeshTasksNV == nullptr) return false;
    // Draws with whatever program and state are bound. Task workgroups are numbered from first:
    // first 2 and count 3 run 2, 3 and 4.
    gl_functions.glDrawMeshTasksNV(first, count);
    return true;
}

} // namespace qvk
