/*
 * Builds a table of GL function pointers from one list of rows, which the macros expand into gate
 * data, member offsets and struct members that share one index. Loading reads the current
 * context's features, passes each row through its gate and writes the pointer, or null, into the
 * member at the row's offset. Look-ups by name scan the same rows. The log switch and the shared
 * copy are process-wide, and no lock guards them here.
 */
#include "qvk/renderer_gl/gl_function_table.h"

#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gl_info.h"
#include "qvk/renderer_gl/gl_log.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qvk {

namespace {

// Fixed rows first, then the gated ones: index i < SIZE is row i of the fixed
// list, SIZE + j row j of the gated one.
constexpr size_t ALL = GlFunctionTable::SIZE + GlFunctionTable::GATED_SIZE;

constexpr GlFunctionInfo INFOS[ALL] = {
#define QVK_GL_INFO(name, type, major, minor, extension, compat) {#name, major, minor, extension, compat},
    QVK_GL_FUNCTIONS(QVK_GL_INFO) QVK_GL_GATED_FUNCTIONS(QVK_GL_INFO)
#undef QVK_GL_INFO
};

// Where each row lives inside a table. The record is standard-layout and every
// member is a function pointer, so a slot can be read and written as a plain
// pointer.
constexpr size_t OFFSETS[ALL] = {
#define QVK_GL_OFFSET(name, type, major, minor, extension, compat) offsetof(GlFunctionTable, name),
    QVK_GL_FUNCTIONS(QVK_GL_OFFSET) QVK_GL_GATED_FUNCTIONS(QVK_GL_OFFSET)
#undef QVK_GL_OFFSET
};

// The index must be below ALL, since nothing here checks it. Offsets are in bytes, hence the step
// through char*.
void** slot(GlFunctionTable& table, size_t index) {
    return reinterpret_cast<void**>(reinterpret_cast<char*>(&table) + OFFSETS[index]);
}

void* const* slot(const GlFunctionTable& table, size_t index) {
    return reinterpret_cast<void* const*>(reinterpret_cast<const char*>(&table) + OFFSETS[index]);
}

// Fetch order: glPatchParameteri (declared fourth) comes first.
constexpr size_t PATCH_PARAMETERI_INDEX = 3;
// Maps loop position to row: positions 0, 1, 2, 3, 4 give rows 3, 0, 1, 2, 4. Each row is still
// visited exactly once, so no slot is skipped or fetched twice.
size_t fetch_index(size_t position) {
    if (position == 0) return PATCH_PARAMETERI_INDEX;
    return position <= PATCH_PARAMETERI_INDEX ? position - 1 : position;
}

// Set by the latest load() of any table and read by gl_get_function, so one table's choice governs
// later look-ups by name.
bool g_log_fetches = false;
GlSharedFunctions g_shared;

bool is_window_system_name(const char* name) {
    return std::strncmp(name, "wgl", 3) == 0;
}

// The profile test must come before the version test: glClientActiveTexture (1.3) would pass on
// version alone in a 4.6 core context, yet core profiles lack it.
bool is_real(const GlFunctionInfo& info, const GlContextFeatures& features) {
    if (info.major < 0) return false;
    if (info.compatibility_only && !features.compatibility) return false;
    return features.at_least(info.major, info.minor) || features.has(info.extension);
}

void log_fetch(const char* name, const void* pointer) {
    if (pointer != nullptr) {
        gl_log("OpenGL function pointer - %s FETCHED OK.", name);
        std::printf("\nOpenGL function pointer - %s FETCHED OK.", name);
    } else {
        gl_log("OpenGL function pointer - %s NOT AVAILABLE!", name);
        std::printf("\nOpenGL function pointer - %s NOT AVAILABLE!", name);
    }
}

void* fetch(const GlFunctionInfo& info, const GlContextFeatures& features) {
    if (!is_real(info, features)) return nullptr;
    return platform::egl_get_proc_address(info.name);
}

} // namespace

const GlFunctionInfo* GlFunctionTable::info(size_t index) {
    // The limit is SIZE, not ALL: gated rows follow in the same array but can be reached only by
    // name.
    return index < SIZE ? &INFOS[index] : nullptr;
}

const GlFunctionInfo* GlFunctionTable::info(const char* name) {
    if (name == nullptr) return nullptr;
    for (const GlFunctionInfo& entry : INFOS)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

bool GlFunctionTable::load(bool log) {
    g_log_fetches = log;
    // Clearing first drops pointers from an earlier context, so the failure return below leaves an
    // empty table with loaded false.
    reset();
    GlContextFeatures features;
    if (!features.read_current()) {
        gl_renderer_error("no current GL context: entry points not loaded");
        return false;
    }
    for (size_t position = 0; position < SIZE; ++position) {
        const size_t index = fetch_index(position);
        void* pointer = fetch(INFOS[index], features);
        *slot(*this, index) = pointer;
        // Window-system rows are stored as null like any rejected row, but get no log line.
        if (log && !is_window_system_name(INFOS[index].name)) log_fetch(INFOS[index].name, pointer);
    }
    for (size_t index = SIZE; index < ALL; ++index)
        *slot(*this, index) = fetch(INFOS[index], features);
    // Each printed message starts with a newline instead of ending with one, so the last line
    // needs an explicit flush.
    if (log) std::fflush(stdout);
    loaded = true;
    return true;
}

void GlFunctionTable::reset() {
    *this = GlFunctionTable{};
}

size_t GlFunctionTable::count_loaded() const {
    size_t count = 0;
    for (size_t i = 0; i < SIZE; ++i)
        if (*slot(*this, i) != nullptr) ++count;
    return count;
}

void* GlFunctionTable::find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < ALL; ++i)
        if (std::strcmp(INFOS[i].name, name) == 0) return *slot(*this, i);
    return nullptr;
}

const GlSharedFunctions& gl_shared_functions() {
    return g_shared;
}

bool gl_share_functions_from_table(const GlFunctionTable* table) {
    if (table == nullptr) return false;
    // glDeleteBuffers marks the copy as filled. Pointers are copied by value, so a later reset()
    // of the source table leaves them in place.
    if (g_shared.glDeleteBuffers != nullptr) return true;
#define QVK_GL_COPY_SHARED(name) g_shared.name = table->name;
    QVK_GL_SHARED_FUNCTIONS(QVK_GL_COPY_SHARED)
#undef QVK_GL_COPY_SHARED
    return true;
}

void* gl_get_function(const char* name) {
    if (name == nullptr) return nullptr;
    void* pointer = nullptr;
    // EGL names skip both the row gate and the context check.
    if (std::strncmp(name, "egl", 3) == 0) {
        pointer = platform::egl_get_proc_address(name);
    } else if (!is_window_system_name(name) && platform::egl_has_current_context()) {
        const GlFunctionInfo* info = GlFunctionTable::info(name);
        GlContextFeatures features;
        // Features are read afresh on each call, so the answer follows the context current now,
        // not the one a table was loaded on.
        if (info != nullptr && features.read_current()) pointer = fetch(*info, features);
    }
    if (g_log_fetches) log_fetch(name, pointer);
    return pointer;
}

} // namespace qvk
