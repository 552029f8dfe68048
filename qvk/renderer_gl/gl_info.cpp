/*
 * Answers questions about the OpenGL context that is current on the calling thread. The GL_VERSION
 * text is parsed first, and the result decides which further enums may be asked and how extension
 * names are listed. Those names go into a list that serves a single look-up, or are copied into a
 * feature set for repeated ones. Most integer queries pass through one routine that reads into an
 * oversized, zeroed buffer, so a query GL does not answer comes back as 0. Nothing is cached
 * between calls unless the caller keeps a list or feature set.
 */
#include "qvk/renderer_gl/gl_info.h"

#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gl_function_table.h"
#include "qvk/renderer_gl/gl_log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qvk {

namespace {

// The null returned without a current context is what makes the version 0.0 and the extension
// look-ups fail further up. The text belongs to GL and must not be freed.
const char* gl_string(GLenum name) {
    if (!platform::egl_has_current_context()) return nullptr;
    return reinterpret_cast<const char*>(glGetString(name));
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// --- version --------------------------------------------------------------------

GlVersion gl_parse_version_text(const char* text) {
    GlVersion version;
    if (text == nullptr) return version;
    version.es = std::strstr(text, "OpenGL ES") != nullptr;
    // Only the major digit is taken from these texts, so "OpenGL ES 3.2" gives 3.0 here;
    // read_version then gets the 2 from GL_MINOR_VERSION.
    if (std::strstr(text, "OpenGL ES 2") != nullptr) return {2, 0, true};
    if (std::strstr(text, "OpenGL ES 3") != nullptr) return {3, 0, true};
    for (const char* p = text; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) continue;
        char* end = nullptr;
        const long major = std::strtol(p, &end, 10);
        // A number counts only with a dot and another digit right behind it. In "Build 10 - 4.6.0"
        // the 10 is followed by a space and passed over, then 4 and 6 are taken and the trailing
        // .0 is ignored.
        if (*end == '.' && std::isdigit(static_cast<unsigned char>(end[1]))) {
            version.major = static_cast<int>(major);
            version.minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
            return version;
        }
        // Steps to the last digit of the rejected number, so the loop's ++p lands on end.
        // Otherwise 10 would be tried again as 0.
        p = end - 1;
    }
    return version;
}

namespace {

// Starts from the parsed text and lets GL's integer answers replace its numbers when they are
// plausible. es stays as the text gave it, because the integers do not tell desktop GL from ES.
GlVersion read_version(bool log) {
    const char* text = gl_string(GL_VERSION);
    GlVersion version = gl_parse_version_text(text);
    if (text == nullptr) return version;
    if (version.major >= 3) {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major >= 2) {
            if (log)
                gl_trace_debug("OpenGL version - GL_MAJOR_VERSION: %d - GL_MINOR_VERSION: %d", major, minor);
            version.major = major;
            version.minor = minor;
            return version;
        }
    }
    if (log) gl_trace_debug("OpenGL version - GL_VERSION: %s", text);
    return version;
}

} // namespace

GlVersion gl_read_version() {
    return read_version(false);
}

bool gl_get_version(int* major, int* minor) {
    const GlVersion version = read_version(true);
    if (major != nullptr) *major = version.major;
    if (minor != nullptr) *minor = version.minor;
    return version.major > 0;
}

bool gl_is_compatibility_context() {
    const GlVersion version = gl_read_version();
    if (version.major == 0 || version.es) return false;
    if (version.major < 3 || (version.major == 3 && version.minor == 0)) return true;
    if (version.major == 3 && version.minor == 1) {
        GlExtensionList list;
        return list.init(nullptr) && list.find("GL_ARB_compatibility");
    }
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
}

// --- extension names -------------------------------------------------------------------

void GlExtensionList::append_words(const char* text, bool skip_known) {
    if (text == nullptr) return;
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        if (p == start) continue;
        std::string name(start, std::min<size_t>(static_cast<size_t>(p - start), 127));
        if (skip_known && lookup_.count(name) != 0) continue;
        // The set must take its copy before the next line moves name away.
        lookup_.insert(name);
        names_.push_back(std::move(name));
    }
}

// Stores GL names and then window-system names, deriving each count on the way. A failure returns
// before anything is stored, so a later call with a usable context can try again.
bool GlExtensionList::init(const char* window_system_extensions) {
    if (!names_.empty()) return true;
    const GlVersion version = gl_read_version();
    if (version.major == 0) return false;
    if (version.major >= 3) {
        // From 3.0 on names are fetched one by one, since core profiles no longer accept
        // GL_EXTENSIONS in glGetString.
        auto get_stringi =
            reinterpret_cast<PFNGLGETSTRINGIPROC>(platform::egl_get_proc_address("glGetStringi"));
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        if (get_stringi == nullptr || count <= 0) return false;
        size_t window_system_named = 0;
        for (GLint i = 0; i < count; ++i) {
            const char* name =
                reinterpret_cast<const char*>(get_stringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name == nullptr) continue;
            if (starts_with(name, "WGL")) ++window_system_named;
            lookup_.insert(name);
            names_.emplace_back(name);
        }
        // WGL names in GL's own list are credited to the window system, though they keep their
        // place. With 300 names, 2 of them WGL, num_gl_ is 298; if 5 new names are appended below,
        // the list holds 305 and num_window_system_ becomes 7.
        num_gl_ = static_cast<size_t>(count) - window_system_named;
    } else {
        const char* text = gl_string(GL_EXTENSIONS);
        if (text == nullptr) return false;
        append_words(text, false);
        num_gl_ = names_.size();
    }
    append_words(window_system_extensions, true);
    // The clamp keeps the unsigned subtraction from wrapping when skipped null names left the list
    // shorter than num_gl_.
    num_window_system_ = names_.size() - std::min(num_gl_, names_.size());
    return true;
}

// An empty names_ is what makes init read again, so call this before reusing the list for another
// context.
void GlExtensionList::clear() {
    names_.clear();
    lookup_.clear();
}

bool GlExtensionList::find(const char* name) const {
    return name != nullptr && lookup_.count(name) != 0;
}

const char* GlExtensionList::item(size_t index) const {
    return index < names_.size() ? names_[index].c_str() : nullptr;
}

// Starts from a blank value so that a failed read leaves nothing of an earlier context. The result
// of init is ignored: a context that gives no names still counts as read, with an empty set.
bool GlContextFeatures::read_current() {
    *this = GlContextFeatures{};
    version = gl_read_version();
    if (version.major == 0) return false;
    compatibility = gl_is_compatibility_context();
    GlExtensionList list;
    list.init(nullptr);
    for (size_t i = 0; i < list.size(); ++i)
        extensions.insert(list.item(i));
    return true;
}

// Major decides first: 4.0 satisfies 3.3 despite its lower minor, while 3.3 does not satisfy 4.0.
bool GlContextFeatures::at_least(int major, int minor) const {
    if (major <= 0) return false;
    return version.major > major || (version.major == major && version.minor >= minor);
}

bool GlContextFeatures::has(const char* extension) const {
    return extension != nullptr && extensions.count(extension) != 0;
}

// --- errors ----------------------------------------------------------------------------

namespace {

struct ErrorName {
    int code;
    const char* name;
};

constexpr ErrorName ERROR_NAMES[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {GL_CONTEXT_LOST, "GL_CONTEXT_LOST"},
    {GL_TABLE_TOO_LARGE, "GL_TABLE_TOO_LARGE"},
};

// Reporting no error without a context ends the drain loop in gl_check_error at its first turn.
GLenum next_error() {
    return platform::egl_has_current_context() ? glGetError() : GL_NO_ERROR;
}

} // namespace

const char* gl_get_error_name(int code) {
    if (code == GL_NO_ERROR) return "GL_NO_ERROR";
    for (const ErrorName& entry : ERROR_NAMES)
        if (entry.code == code) return entry.name;
    return "GL_UNKNOWN_ERROR";
}

// GL may hold several error flags and gives up one per glGetError. Without log the others can
// therefore stay queued for the next check.
int gl_check_error(bool log, const char* label) {
    if (!log) return static_cast<int>(next_error());
    std::string names;
    int first = 0;
    // A lost context may answer GL_CONTEXT_LOST at every call.
    for (int i = 0; i < GL_ERROR_DRAIN_LIMIT; ++i) {
        const GLenum error = next_error();
        if (error == GL_NO_ERROR) break;
        if (first == 0) first = static_cast<int>(error);
        // The length is tested before appending, so the text may overshoot once and is trimmed
        // after the loop. Sixteen times " GL_INVALID_FRAMEBUFFER_OPERATION", 33 characters each,
        // would make 528 and is cut to 511.
        if (names.size() < 511) names += std::string(" ") + gl_get_error_name(static_cast<int>(error));
        if (error == GL_CONTEXT_LOST) break;
    }
    if (names.size() > 511) names.resize(511);
    if (first == 0) {
        if (label != nullptr)
            gl_trace("GL_OK - %s", label);
        else
            gl_trace("GL_OK");
    } else if (label != nullptr) {
        gl_trace("GL_ERROR - %s - %s (%d)", label, names.c_str(), first);
    } else {
        gl_trace("GL_ERROR - %s (%d)", names.c_str(), first);
    }
    return first;
}

const char* gl_debug_source_name(GLenum source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API_ARB:
        return "GL_DEBUG_SOURCE_API_ARB";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB:
        return "GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB";
    case GL_DEBUG_SOURCE_SHADER_COMPILER_ARB:
        return "GL_DEBUG_SOURCE_SHADER_COMPILER_ARB";
    case GL_DEBUG_SOURCE_THIRD_PARTY_ARB:
        return "GL_DEBUG_SOURCE_THIRD_PARTY_ARB";
    case GL_DEBUG_SOURCE_APPLICATION_ARB:
        return "GL_DEBUG_SOURCE_APPLICATION_ARB";
    case GL_DEBUG_SOURCE_OTHER_ARB:
        return "GL_DEBUG_SOURCE_OTHER_ARB";
    default:
        return "";
    }
}

const char* gl_debug_type_name(GLenum type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR_ARB:
        return "GL_DEBUG_TYPE_ERROR_ARB";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB:
        return "GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB:
        return "GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB";
    case GL_DEBUG_TYPE_PORTABILITY_ARB:
        return "GL_DEBUG_TYPE_PORTABILITY_ARB";
    case GL_DEBUG_TYPE_PERFORMANCE_ARB:
        return "GL_DEBUG_TYPE_PERFORMANCE_ARB";
    case GL_DEBUG_TYPE_OTHER_ARB:
        return "GL_DEBUG_TYPE_OTHER_ARB";
    default:
        return "";
    }
}

void GLAPIENTRY gl_debug_message_callback(GLenum source, GLenum type, GLuint, GLenum, GLsizei,
                                          const GLchar* message, const void*) {
    gl_log("[OpenGL Debug] source: %s - type: %s - message: %s", gl_debug_source_name(source),
           gl_debug_type_name(type), message ? message : "");
}

// Passing a null callback does not switch the output off. GL hands user back with each message, so
// what it points to must live as long as the callback uses it.
bool gl_set_debug_output_callback(const GlFunctionTable& table, GLDEBUGPROCARB callback, const void* user) {
    if (table.glDebugMessageCallbackARB == nullptr) return false;
    table.glDebugMessageCallbackARB(callback ? callback : gl_debug_message_callback, user);
    return true;
}

// --- integer queries ----------------------------------------------------------------------

size_t gl_integer_query_size(GLenum name) {
    struct CountedQuery {
        GLenum name;
        GLenum count;
    };
    static constexpr CountedQuery COUNTED[] = {
        {GL_COMPRESSED_TEXTURE_FORMATS, GL_NUM_COMPRESSED_TEXTURE_FORMATS},
        {GL_PROGRAM_BINARY_FORMATS, GL_NUM_PROGRAM_BINARY_FORMATS},
        {GL_SHADER_BINARY_FORMATS, GL_NUM_SHADER_BINARY_FORMATS},
    };
    // Matrices are the largest fixed-size answers.
    constexpr size_t FIXED = 16;
    for (const CountedQuery& query : COUNTED) {
        if (query.name != name) continue;
        GLint count = 0;
        if (platform::egl_has_current_context()) glGetIntegerv(query.count, &count);
        // A negative count is raised to 0 before the cast, since as size_t it would be huge.
        // Counts of 0 and 12 both give 16, and 60 gives 60.
        return std::max(FIXED, static_cast<size_t>(std::max(count, 0)));
    }
    return FIXED;
}

void gl_get_integers(GLenum name, int* out, size_t count) {
    if (out == nullptr || count == 0) return;
    // GL writes as many ints as the enum has, whatever count says. Asking for 1 value of a
    // 60-entry format list needs room for 60; asking for 4 of a single-valued enum returns that
    // value and three zeros.
    std::vector<GLint> values(std::max(count, gl_integer_query_size(name)), 0);
    if (platform::egl_has_current_context()) glGetIntegerv(name, values.data());
    std::copy_n(values.begin(), count, out);
}

void gl_get_integer_1i(GLenum name, int* out) {
    int value = 0;
    gl_get_integers(name, &value, 1);
    if (out != nullptr) *out = value;
}

void gl_get_integer_4i(GLenum name, int* out0, int* out1, int* out2, int* out3) {
    int values[4] = {0, 0, 0, 0};
    gl_get_integers(name, values, 4);
    int* outs[4] = {out0, out1, out2, out3};
    for (int i = 0; i < 4; ++i)
        if (outs[i] != nullptr) *outs[i] = values[i];
}

int gl_get_integer_indexed_1i(const GlFunctionTable& table, GLenum name, GLuint index, int* out) {
    if (table.glGetIntegeri_v == nullptr) return 0;
    // Some indexed queries, such as a scissor box, write four ints, so a single slot would be
    // overrun.
    GLint values[4] = {0, 0, 0, 0};
    table.glGetIntegeri_v(name, index, values);
    if (out != nullptr) *out = values[0];
    return values[0];
}

GLenum gl_render_state_enum(const char* name) {
    struct StateName {
        const char* name;
        GLenum value;
    };
    static constexpr StateName STATES[] = {
        {"GL_CULL_FACE", GL_CULL_FACE},
        {"GL_BLEND", GL_BLEND},
        {"GL_DEPTH_TEST", GL_DEPTH_TEST},
        {"GL_SCISSOR_TEST", GL_SCISSOR_TEST},
        {"GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING},
        {"GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING},
        {"GL_VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING},
        {"GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D},
        {"GL_PROGRAM_PIPELINE_BINDING", GL_PROGRAM_PIPELINE_BINDING},
        {"GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM},
    };
    if (name == nullptr) return 0;
    for (const StateName& state : STATES)
        if (std::strcmp(state.name, name) == 0) return state.value;
    return 0;
}

bool gl_get_render_state_1i(const char* name, int* out) {
    if (name == nullptr || out == nullptr) return false;
    const GLenum state = gl_render_state_enum(name);
    if (state == 0) return false;
    gl_get_integer_1i(state, out);
    // Without a context GL answers nothing, and the 0 written is not a state.
    return platform::egl_has_current_context();
}

// --- renderer information ----------------------------------------------------------------

const char* gl_get_string(GLenum name) {
    return gl_string(name);
}

bool gl_is_opengl_es() {
    const char* text = gl_string(GL_VERSION);
    return text != nullptr && std::strstr(text, "OpenGL ES") != nullptr;
}

// Compares numbers only: an ES 3.2 context passes a test for 3.1, so a desktop-only feature needs
// gl_is_opengl_es as well.
bool gl_is_version_supported(int major, int minor) {
    const GlVersion version = gl_read_version();
    if (version.major <= 0) return false;
    return version.major > major || (version.major == major && version.minor >= minor);
}

// Builds and discards a whole list per call; repeated tests on one context are cheaper through
// GlContextFeatures.
bool gl_has_extension(const char* name) {
    if (name == nullptr) return false;
    GlExtensionList list;
    return list.init(nullptr) && list.find(name);
}

int gl_get_current_program_id() {
    int id = 0;
    gl_get_integer_1i(GL_CURRENT_PROGRAM, &id);
    return id;
}

// GL_TEXTURE_BINDING_2D answers for the active unit only, so the old unit is saved, the wanted one
// selected for the query, and the old one put back.
int gl_texture_get_bound_2d_id(const GlFunctionTable& table, int unit) {
    if (table.glActiveTexture == nullptr || unit < 0 || !platform::egl_has_current_context()) return 0;
    int active = GL_TEXTURE0;
    gl_get_integer_1i(GL_ACTIVE_TEXTURE, &active);
    table.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    int bound = 0;
    gl_get_integer_1i(GL_TEXTURE_BINDING_2D, &bound);
    table.glActiveTexture(static_cast<GLenum>(active));
    return bound;
}

float gl_get_max_texture_anisotropy() {
    // These tests also guard the direct glGetFloatv below: without a context all three are false
    // and 0 is returned first.
    if (!gl_is_version_supported(4, 6) && !gl_has_extension("GL_EXT_texture_filter_anisotropic") &&
        !gl_has_extension("GL_ARB_texture_filter_anisotropic"))
        return 0.0f;
    GLfloat value = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    return value;
}

int gl_get_max_texture_units() {
    if (!gl_is_compatibility_context()) return 0;
    int units = 0;
    gl_get_integer_1i(GL_MAX_TEXTURE_UNITS, &units);
    return units;
}

int gl_get_memory_info_nvx(GLenum name) {
    if (!gl_has_extension("GL_NVX_gpu_memory_info")) return 0;
    int value = 0;
    gl_get_integer_1i(name, &value);
    return value;
}

// GL answers these enums with four ints; the scratch buffer in gl_get_integers takes them all and
// the first is kept.
int gl_get_free_memory_ati(GLenum name) {
    if (!gl_has_extension("GL_ATI_meminfo")) return 0;
    int value = 0;
    gl_get_integer_1i(name, &value);
    return value;
}

// The extension is looked up once for the three queries, and null outputs are skipped.
void gl_get_shader_thread_group_info_nv(int* warp_size, int* warps_per_sm, int* sm_count) {
    const bool present = gl_has_extension("GL_NV_shader_thread_group");
    struct Query {
        int* out;
        GLenum name;
    };
    const Query queries[] = {
        {warp_size, GL_WARP_SIZE_NV}, {warps_per_sm, GL_WARPS_PER_SM_NV}, {sm_count, GL_SM_COUNT_NV}};
    for (const Query& query : queries) {
        if (query.out == nullptr) continue;
        *query.out = 0;
        if (present) gl_get_integer_1i(query.name, query.out);
    }
}

} // namespace qvk
