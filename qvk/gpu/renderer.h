#pragma once
// The renderer plug-in interface. Everything outside a renderer reaches the
// graphics API through these virtual operations, passing its own records and
// letting the renderer store GPU names and upload states back into them.
//
// The operations, their order and their base answers are the rows of
// renderer_operations.h; the base class adds the options text, the API
// identity, the application version, the current render window and the table
// of off-screen render targets.

#include "qvk/api.h"
#include "qvk/math/math_fwd.h"
#include "qvk/core/plugin.h"
#include "qvk/gpu/gpu_shader_type.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/gpu/renderer_enums.h"
#include "qvk/gpu/renderer_macros.h"

#include <cstddef>
#include <cstdint>

struct ImDrawData;

namespace qvk {

class RenderWindow;
struct RenderWindowData;
class RendererGpu;
class GpuRenderTarget;
class GeometryCore;
struct GeometrySlab;
class GpuBufferData;
class GpuProgramData;
class TextureData;
struct FontData;

// The API's debug-message callback (source, type, id, severity, length,
// message, user data).
using RendererDebugOutputCallback = void (*)(unsigned source, unsigned type, unsigned id, unsigned severity,
                                             int length, const char* message, const void* user_data);

// Longest API name kept, in characters.
inline constexpr std::size_t RENDERER_API_NAME_MAX_CHARS = 127;
// Longest options text accepted, in characters: the text is searched on every
// lookup, so an unbounded one is refused rather than kept.
inline constexpr std::size_t RENDERER_OPTIONS_MAX_CHARS = 65535;
// Longest renderer-information text, in characters.
inline constexpr std::size_t RENDERER_INFO_STRING_MAX_CHARS = 127;

class QVK_API Renderer : public Plugin {
public:
    Renderer();
    // Frees the render targets still in the table (their GPU objects are the
    // renderer's to delete first, in its stop).
    ~Renderer() override;

#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    virtual result name(QVK_RENDERER_DECL_PARAMS_##body(__VA_ARGS__)) QVK_RENDERER_BODY_##body
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP

    // --- options text: words each followed by one space
    // False (text unchanged) for null or for a text over the limit.
    bool set_options(const char* text);
    bool add_option(const char* text);
    void clear_options();
    const char* get_options() const;
    // A plain substring test ("quality" is found in "quality_90 "); an empty
    // name is always found, a null one never.
    bool find_option(const char* name) const;

    // --- API identity (set by renderer implementations)
    QVK_API3D get_api_type() const;
    void set_api_type(QVK_API3D type);
    const char* get_api_name() const;
    // At most 127 characters kept; null leaves the name empty.
    void set_api_name(const char* name);

    // --- host application version
    void set_app_version(int major, int minor, int patch, int build);
    // Writes major, minor, patch, build to out[0..3]; false for null.
    bool get_app_version(int* out) const;

    // --- current render window (not owned)
    void set_current_render_window(RenderWindow* window) {
        current_render_window_ = window;
    }
    RenderWindow* get_current_render_window() const {
        return current_render_window_;
    }

    // Requests of the host to log detailed information while starting.
    void enable_init_detailed_info(bool enabled) {
        init_detailed_info_ = enabled;
    }
    void enable_gpu_features_info(bool enabled) {
        gpu_features_info_ = enabled;
    }

protected:
    RenderWindow* current_render_window_ = nullptr;
    bool init_detailed_info_ = false;
    bool gpu_features_info_ = false;

private:
    struct Private;
    Private* p_;

    bool render_target_listed(const GpuRenderTarget* target) const;
    GpuRenderTarget* render_target_created(RendererGpu* gpu, GpuRenderTarget* target, bool ok);
};

} // namespace qvk
