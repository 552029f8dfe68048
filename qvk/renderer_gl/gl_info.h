#pragma once
// What the current GL context is: version, profile, extension names, errors,
// debug output and single integer queries. Every function works on the
// calling thread's current context and answers 0, false or null without one.
#include "qvk/api.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace qvk {

struct GlFunctionTable;

// --- version ------------------------------------------------------------------

struct GlVersion {
    int major = 0;
    int minor = 0;
    bool es = false;
};

// The version without logging. GL_MAJOR_VERSION is asked only of contexts
// whose version text says 3.0 or later, because older ones answer it with a
// GL_INVALID_ENUM that would stay queued for the next error check.
QVK_API GlVersion gl_read_version();
// The renderer's version query: as gl_read_version, with its debug log line,
// the two values to the non-null outputs; true when the major version is > 0.
QVK_API bool gl_get_version(int* major, int* minor);
// Parses the first "<major>.<minor>" of a GL_VERSION text ("OpenGL ES 3" and
// "OpenGL ES 2" texts give 3.0 and 2.0). {0, 0} when there is none.
QVK_API GlVersion gl_parse_version_text(const char* text);
// True when fixed-function GL is there: below 3.1, a 3.1 context that lists
// GL_ARB_compatibility, or a 3.2+ context with the compatibility profile.
QVK_API bool gl_is_compatibility_context();

// --- extension names -----------------------------------------------------------------

// Extension names of one context, GL names first, then the window system's
// (EGL's here) that are not already listed.
class QVK_API GlExtensionList {
public:
    // Reads the names of the current context once; a second call while names
    // are held answers true and reads nothing. False without GL names.
    bool init(const char* window_system_extensions);
    void clear();
    bool find(const char* name) const; // exact, case-sensitive
    const char* item(size_t index) const;
    size_t size() const { return names_.size(); }
    size_t num_gl() const { return num_gl_; }
    size_t num_window_system() const { return num_window_system_; }

private:
    void append_words(const char* text, bool skip_known);

    std::vector<std::string> names_;
    std::unordered_set<std::string> lookup_;
    size_t num_gl_ = 0;
    size_t num_window_system_ = 0;
};

// Version, profile and extension set of the current context, read once; what
// the entry-point loader and gated look-ups decide on.
struct QVK_API GlContextFeatures {
    GlVersion version;
    bool compatibility = false;
    std::unordered_set<std::string> extensions;

    bool read_current(); // false without a current context
    bool at_least(int major, int minor) const;
    bool has(const char* extension) const;
};

// --- errors and debug output ----------------------------------------------------------------

QVK_API const char* gl_get_error_name(int code);
// Without log: one glGetError. With log: drains the error flags (bounded, so a
// lost context cannot spin it forever), logs "GL_OK..." or "GL_ERROR..." and
// returns the first error.
QVK_API int gl_check_error(bool log, const char* label);
inline constexpr int GL_ERROR_DRAIN_LIMIT = 16;

QVK_API const char* gl_debug_source_name(GLenum source);
QVK_API const char* gl_debug_type_name(GLenum type);
QVK_API void GLAPIENTRY gl_debug_message_callback(GLenum source, GLenum type, GLuint id, GLenum severity,
                                                  GLsizei length, const GLchar* message, const void* user);
// Installs `callback` (the built-in logger when null); false when the table
// has no glDebugMessageCallbackARB.
QVK_API bool gl_set_debug_output_callback(const GlFunctionTable& table, GLDEBUGPROCARB callback,
                                          const void* user);

// --- integer queries -------------------------------------------------------------------

// glGetIntegerv into a buffer sized for the enum (queries such as
// GL_COMPRESSED_TEXTURE_FORMATS return a count that GL decides), then the
// first `count` values to `out`. Without a context every value is 0.
QVK_API void gl_get_integers(GLenum name, int* out, size_t count);
// The number of ints glGetIntegerv writes for `name` on the current context.
QVK_API size_t gl_integer_query_size(GLenum name);
QVK_API void gl_get_integer_1i(GLenum name, int* out);
QVK_API void gl_get_integer_4i(GLenum name, int* out0, int* out1, int* out2, int* out3);
// glGetIntegeri_v; 0 and nothing written when the table lacks it.
QVK_API int gl_get_integer_indexed_1i(const GlFunctionTable& table, GLenum name, GLuint index, int* out);

// Render-state names that get_render_state_1i knows; 0 for any other name.
QVK_API GLenum gl_render_state_enum(const char* name);
// The state named (table above) into `out`. False for a null name or output
// and for a name outside the table, which is not sent to GL: it would only
// answer 0 and queue GL_INVALID_ENUM.
QVK_API bool gl_get_render_state_1i(const char* name, int* out);

// --- renderer information ----------------------------------------------------------------

// glGetString of the current context; null without one.
QVK_API const char* gl_get_string(GLenum name);
QVK_API bool gl_is_opengl_es();
QVK_API bool gl_is_version_supported(int major, int minor);
// Whether the current context lists the extension (exact name).
QVK_API bool gl_has_extension(const char* name);
QVK_API int gl_get_current_program_id();
// The 2D texture bound on `unit`, leaving the active unit as it was; 0 without
// glActiveTexture.
QVK_API int gl_texture_get_bound_2d_id(const GlFunctionTable& table, int unit);
// Vendor queries answer 0 when the context lacks their extension instead of
// leaving GL_INVALID_ENUM behind (max anisotropy: GL 4.6 or
// GL_EXT/ARB_texture_filter_anisotropic; fixed-function units: compatibility
// contexts only).
QVK_API float gl_get_max_texture_anisotropy();
QVK_API int gl_get_max_texture_units();
QVK_API int gl_get_memory_info_nvx(GLenum name); // GL_NVX_gpu_memory_info, KB
QVK_API int gl_get_free_memory_ati(GLenum name); // GL_ATI_meminfo, first value, KB
// GL_NV_shader_thread_group: warp size, warps per SM, SM count (0 when absent).
QVK_API void gl_get_shader_thread_group_info_nv(int* warp_size, int* warps_per_sm, int* sm_count);

} // namespace qvk
