/*
 * Keeps a registry of GL implementation limits that are looked up by name and read from the
 * context on first use. register_all fills it from a fixed table and marks the limits that must be
 * read per component; until then a look-up finds nothing. get_4i finds the entry, has read query
 * GL if no values are cached, and hands out up to four ints. Only successful reads are cached, so
 * a refused limit is asked again next time. Cached values are not tied to a context: after a
 * switch, clear and register again to get fresh ones.
 */
#include "qvk/renderer_gl/gl_limits.h"

#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gl_function_table.h"
#include "qvk/renderer_gl/gl_info.h"
#include "qvk/renderer_gl/gl_log.h"

#include <GL/glext.h>

#include <cstring>

namespace qvk {

namespace {

struct Registration {
    const char* name;
    GLenum gl_enum;
};

// Turns one token into both fields: QVK_LIMIT(GL_MAX_SAMPLES) gives the text "GL_MAX_SAMPLES" and
// the enum value. The # operator keeps the spelling, so the text stays the name even though the
// enum is itself a macro.
#define QVK_LIMIT(name)                                                                                      \
    { #name, name }
// Three names repeat an earlier registration on purpose and add nothing.
constexpr Registration REGISTRATIONS[] = {
    QVK_LIMIT(GL_MAX_SUBROUTINES),
    QVK_LIMIT(GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS),
    QVK_LIMIT(GL_MAX_VERTEX_ATTRIBS),
    QVK_LIMIT(GL_MAX_TEXTURE_SIZE),
    QVK_LIMIT(GL_MAX_RECTANGLE_TEXTURE_SIZE),
    QVK_LIMIT(GL_MAX_TEXTURE_IMAGE_UNITS),
    QVK_LIMIT(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS),
    QVK_LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS),
    QVK_LIMIT(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS),
    QVK_LIMIT(GL_MAX_ARRAY_TEXTURE_LAYERS),
    QVK_LIMIT(GL_MAX_COLOR_ATTACHMENTS),
    QVK_LIMIT(GL_MAX_DRAW_BUFFERS),
    QVK_LIMIT(GL_MAX_VIEWPORT_DIMS),
    QVK_LIMIT(GL_MAX_SAMPLES),
    QVK_LIMIT(GL_MAX_VERTEX_STREAMS),
    QVK_LIMIT(GL_MAX_GEOMETRY_SHADER_INVOCATIONS),
    QVK_LIMIT(GL_MAX_PATCH_VERTICES),
    QVK_LIMIT(GL_MAX_TESS_GEN_LEVEL),
    QVK_LIMIT(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS),
    QVK_LIMIT(GL_MAX_COMPUTE_WORK_GROUP_COUNT),
    QVK_LIMIT(GL_MAX_COMPUTE_WORK_GROUP_SIZE),
    QVK_LIMIT(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS),
    QVK_LIMIT(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE),
    QVK_LIMIT(GL_MAX_FRAMEBUFFER_WIDTH),
    QVK_LIMIT(GL_MAX_FRAMEBUFFER_HEIGHT),
    QVK_LIMIT(GL_MAX_FRAMEBUFFER_LAYERS),
    QVK_LIMIT(GL_MAX_FRAMEBUFFER_SAMPLES),
    QVK_LIMIT(GL_MAX_WIDTH),
    QVK_LIMIT(GL_MAX_HEIGHT),
    QVK_LIMIT(GL_MAX_DEPTH),
    QVK_LIMIT(GL_MAX_LAYERS),
    QVK_LIMIT(GL_MAX_COMBINED_DIMENSIONS),
    QVK_LIMIT(GL_MAX_VERTEX_ATTRIB_STRIDE),
    QVK_LIMIT(GL_MIN_MAP_BUFFER_ALIGNMENT),
    QVK_LIMIT(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT),
    QVK_LIMIT(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT),
    QVK_LIMIT(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT),
    QVK_LIMIT(GL_MAX_UNIFORM_BUFFER_BINDINGS),
    QVK_LIMIT(GL_MAX_UNIFORM_BLOCK_SIZE),
    QVK_LIMIT(GL_MAX_VERTEX_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_GEOMETRY_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_COMPUTE_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_COMBINED_UNIFORM_BLOCKS),
    QVK_LIMIT(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS),
    QVK_LIMIT(GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS),
    QVK_LIMIT(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS),
    QVK_LIMIT(GL_MAX_GEOMETRY_OUTPUT_VERTICES),
    QVK_LIMIT(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS),
    QVK_LIMIT(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS),
    QVK_LIMIT(GL_MAX_VERTEX_OUTPUT_COMPONENTS),
    QVK_LIMIT(GL_MAX_GEOMETRY_INPUT_COMPONENTS),
    QVK_LIMIT(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS),
    QVK_LIMIT(GL_MAX_FRAGMENT_INPUT_COMPONENTS),
    QVK_LIMIT(GL_MAX_COLOR_TEXTURE_SAMPLES),
    QVK_LIMIT(GL_MAX_DEPTH_TEXTURE_SAMPLES),
    QVK_LIMIT(GL_MAX_INTEGER_SAMPLES),
    QVK_LIMIT(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS),
    QVK_LIMIT(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT),
    QVK_LIMIT(GL_MAX_SHADER_STORAGE_BLOCK_SIZE),
    QVK_LIMIT(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS),
    QVK_LIMIT(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_TESS_CONTROL_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_TESS_EVALUATION_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS),
    QVK_LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE),
    QVK_LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS),
    QVK_LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS),
    QVK_LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTERS),
    QVK_LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTERS),
    QVK_LIMIT(GL_MAX_GEOMETRY_ATOMIC_COUNTERS),
    QVK_LIMIT(GL_MAX_TESS_CONTROL_ATOMIC_COUNTERS),
    QVK_LIMIT(GL_MAX_TESS_EVALUATION_ATOMIC_COUNTERS),
    QVK_LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTERS),
    QVK_LIMIT(GL_MAX_CULL_DISTANCES),
    QVK_LIMIT(GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES),
    QVK_LIMIT(GL_SAMPLE_BUFFERS),
    QVK_LIMIT(GL_SAMPLE_COVERAGE),
    QVK_LIMIT(GL_SAMPLE_COVERAGE_VALUE),
    QVK_LIMIT(GL_SAMPLES),
    QVK_LIMIT(GL_MAX_VERTEX_UNIFORM_VECTORS),
    QVK_LIMIT(GL_MAX_FRAGMENT_UNIFORM_VECTORS),
    QVK_LIMIT(GL_MAX_VARYING_VECTORS),
    QVK_LIMIT(GL_MAX_VERTEX_UNIFORM_COMPONENTS),
    QVK_LIMIT(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS),
    QVK_LIMIT(GL_MAX_VARYING_FLOATS),
    QVK_LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS),
    QVK_LIMIT(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS),
    QVK_LIMIT(GL_MAX_SHADER_COMPILER_THREADS_ARB),
    QVK_LIMIT(GL_MAX_MESH_UNIFORM_BLOCKS_NV),
    QVK_LIMIT(GL_MAX_MESH_TEXTURE_IMAGE_UNITS_NV),
    QVK_LIMIT(GL_MAX_MESH_IMAGE_UNIFORMS_NV),
    QVK_LIMIT(GL_MAX_MESH_UNIFORM_COMPONENTS_NV),
    QVK_LIMIT(GL_MAX_MESH_ATOMIC_COUNTER_BUFFERS_NV),
    QVK_LIMIT(GL_MAX_MESH_ATOMIC_COUNTERS_NV),
    QVK_LIMIT(GL_MAX_MESH_SHADER_STORAGE_BLOCKS_NV),
    QVK_LIMIT(GL_MAX_COMBINED_MESH_UNIFORM_COMPONENTS_NV),
    QVK_LIMIT(GL_MAX_TASK_UNIFORM_BLOCKS_NV),
    QVK_LIMIT(GL_MAX_TASK_TEXTURE_IMAGE_UNITS_NV),
    QVK_LIMIT(GL_MAX_TASK_IMAGE_UNIFORMS_NV),
    QVK_LIMIT(GL_MAX_TASK_UNIFORM_COMPONENTS_NV),
    QVK_LIMIT(GL_MAX_TASK_ATOMIC_COUNTER_BUFFERS_NV),
    QVK_LIMIT(GL_MAX_TASK_ATOMIC_COUNTERS_NV),
    QVK_LIMIT(GL_MAX_TASK_SHADER_STORAGE_BLOCKS_NV),
    QVK_LIMIT(GL_MAX_COMBINED_TASK_UNIFORM_COMPONENTS_NV),
    QVK_LIMIT(GL_MAX_MESH_WORK_GROUP_INVOCATIONS_NV),
    QVK_LIMIT(GL_MAX_TASK_WORK_GROUP_INVOCATIONS_NV),
    QVK_LIMIT(GL_MAX_MESH_TOTAL_MEMORY_SIZE_NV),
    QVK_LIMIT(GL_MAX_TASK_TOTAL_MEMORY_SIZE_NV),
    QVK_LIMIT(GL_MAX_MESH_OUTPUT_VERTICES_NV),
    QVK_LIMIT(GL_MAX_MESH_OUTPUT_PRIMITIVES_NV),
    QVK_LIMIT(GL_MAX_TASK_OUTPUT_COUNT_NV),
    QVK_LIMIT(GL_MAX_DRAW_MESH_TASKS_COUNT_NV),
    QVK_LIMIT(GL_MAX_MESH_VIEWS_NV),
    QVK_LIMIT(GL_MESH_OUTPUT_PER_VERTEX_GRANULARITY_NV),
    QVK_LIMIT(GL_MESH_OUTPUT_PER_PRIMITIVE_GRANULARITY_NV),
    QVK_LIMIT(GL_MAX_MESH_WORK_GROUP_SIZE_NV),
    QVK_LIMIT(GL_MAX_TASK_WORK_GROUP_SIZE_NV),
};
#undef QVK_LIMIT
// The count includes the three repeats, so an empty registry ends up with 120 entries. Adding a
// row means raising this number.
static_assert(sizeof(REGISTRATIONS) / sizeof(REGISTRATIONS[0]) == 123, "123 registrations");

// Read per component: each answers one value per index 0..2.
constexpr const char* INDEXED[] = {"GL_MAX_COMPUTE_WORK_GROUP_COUNT", "GL_MAX_COMPUTE_WORK_GROUP_SIZE",
                                   "GL_MAX_MESH_WORK_GROUP_SIZE_NV", "GL_MAX_TASK_WORK_GROUP_SIZE_NV"};

// Errors already queued would be taken for a refusal of the limit's query.
void drain_pending(const char* limit_name) {
    for (int i = 0; i < GL_ERROR_DRAIN_LIMIT; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        gl_trace_warning("%s was pending before the limit %s was read",
                         gl_get_error_name(static_cast<int>(error)), limit_name);
        // A lost context can repeat this error, so further calls would only repeat the warning.
        if (error == GL_CONTEXT_LOST) return;
    }
}

} // namespace

// A name already present returns its entry unchanged, and the gl_enum passed in is then ignored;
// this is how repeated registrations add nothing. Each entry sits behind its own unique_ptr, so
// the returned pointer stays valid while further limits are added, but not after clear.
GlLimit* GlLimitRegistry::add(const char* name, GLenum gl_enum) {
    if (name == nullptr || *name == '\0') return nullptr;
    if (GlLimit* existing = find(name)) return existing;
    auto limit = std::make_unique<GlLimit>();
    limit->gl_enum = gl_enum;
    limit->name = name;
    limits_.push_back(std::move(limit));
    return limits_.back().get();
}

GlLimit* GlLimitRegistry::find(const char* name) {
    return const_cast<GlLimit*>(static_cast<const GlLimitRegistry*>(this)->find(name));
}

// A linear search that compares the text, not the pointer, so callers may pass a name from any
// buffer.
const GlLimit* GlLimitRegistry::find(const char* name) const {
    if (name == nullptr || *name == '\0') return nullptr;
    for (const auto& limit : limits_)
        if (limit->name == name) return limit.get();
    return nullptr;
}

// Calling this again adds no entries and keeps cached values, because add returns the existing
// ones.
void GlLimitRegistry::register_all() {
    for (const Registration& registration : REGISTRATIONS)
        add(registration.name, registration.gl_enum);
    for (const char* name : INDEXED) {
        GlLimit* limit = find(name);
        // find is not checked for null here because each name in INDEXED also has a row in
        // REGISTRATIONS. A name added to INDEXED needs such a row too.
        limit->indexed = true;
        limit->num_components = 3;
    }
}

// Destroys the entries, so pointers from add, find and name_at become invalid.
bool GlLimitRegistry::clear() {
    limits_.clear();
    return true;
}

// Indexes follow the order of first registration, and the null past the end can stop a caller's
// loop.
const char* GlLimitRegistry::name_at(size_t index) const {
    return index < limits_.size() ? limits_[index]->name.c_str() : nullptr;
}

// The order matters: check the context and entry point, drain old errors, query, check for a new
// error, and only then store. A failure leaves the entry's values and cached flag as they were.
bool GlLimitRegistry::read(const GlFunctionTable& table, GlLimit& limit) {
    if (!platform::egl_has_current_context()) return false;
    if (limit.indexed && table.glGetIntegeri_v == nullptr) return false;
    drain_pending(limit.name.c_str());
    int values[4] = {0, 0, 0, 0};
    if (limit.indexed) {
        // One call per component fills one slot: three components set values[0] to values[2], and
        // values[3] stays 0. The bound of 4 protects the local array should num_components be
        // larger.
        for (int k = 0; k < limit.num_components && k < 4; ++k)
            table.glGetIntegeri_v(limit.gl_enum, static_cast<GLuint>(k), &values[k]);
    } else {
        gl_get_integers(limit.gl_enum, values, 4);
    }
    // One check covers the whole group of calls, as GL keeps an error flag set until it is read.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        gl_trace_debug("limit %s cannot be read on this context (%s)", limit.name.c_str(),
                       gl_get_error_name(static_cast<int>(error)));
        // Removes flags still left by the refused query, so they do not surface in the caller's
        // next error check.
        drain_pending(limit.name.c_str());
        return false;
    }
    std::memcpy(limit.values, values, sizeof(values));
    limit.cached = true;
    return true;
}

// Once a limit is cached this needs no GL call and works even without a current context. On
// failure the outputs are not written. A single-valued limit of 16384 comes back as 16384, 0, 0,
// 0, and null outputs are skipped.
bool GlLimitRegistry::get_4i(const GlFunctionTable& table, const char* name, int* out0, int* out1, int* out2,
                             int* out3) {
    GlLimit* limit = find(name);
    if (limit == nullptr) return false;
    if (!limit->cached && !read(table, *limit)) return false;
    int* outs[4] = {out0, out1, out2, out3};
    for (int i = 0; i < 4; ++i)
        if (outs[i] != nullptr) *outs[i] = limit->values[i];
    return true;
}

} // namespace qvk
