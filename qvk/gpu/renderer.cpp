/*
 * Holds the API-independent part of a renderer: the options text, the API identity, the
 * application version and the table of render targets. A create call allocates a target, which
 * enters the table at once, then runs the matching init operation and frees the target again if
 * that fails. Kill runs the cleanup operation before the record is freed, while free on its own
 * drops just the record. All this state sits in one private block, and nothing here locks it, so
 * calls on one renderer must not overlap.
 */
#include "qvk/gpu/renderer.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/resource_mgr.h"
#include "qvk/gpu/gpu_render_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qvk {

// A null renderer gives 0, so callers need no check of their own.
int renderer_plugin_id(const Renderer* renderer) { return renderer ? renderer->get_id() : 0; }

struct Renderer::Private {
    QVK_API3D api_type = QVK_API3D_NONE;
    // The extra byte keeps room for the terminator when a name uses the full permitted length.
    char api_name[RENDERER_API_NAME_MAX_CHARS + 1] = {};
    std::vector<GpuRenderTarget*> render_targets; // owned, in creation order
    GpuRenderTarget* current_render_target = nullptr;
    std::string options;
    int app_version[4] = {0, 0, 0, 0};
};

Renderer::Renderer() : p_(new Private) {
    set_type(PLUGIN_TYPE_RENDERER);
}

// The derived renderer is already destroyed at this point, so its cleanup can't be used and just
// the records are freed. API objects behind the targets have to be released earlier, through
// gpu_render_target_killall.
Renderer::~Renderer() {
    for (GpuRenderTarget* target : p_->render_targets)
        delete target;
    delete p_;
}

// --- options text --------------------------------------------------------------

bool Renderer::set_options(const char* text) {
    if (!text) {
        tracef_warning("set_options: null options text ignored");
        return false;
    }
    // The added 1 counts the space appended below, so the stored text with its space stays within
    // the limit. A refused text leaves the old options in place.
    if (std::strlen(text) + 1 > RENDERER_OPTIONS_MAX_CHARS) {
        tracef_warning("set_options: options text over %zu characters ignored", RENDERER_OPTIONS_MAX_CHARS);
        return false;
    }
    p_->options.assign(text);
    // The trailing space separates this text from whatever add_option appends next.
    p_->options.push_back(' ');
    return true;
}

bool Renderer::add_option(const char* text) {
    if (!text) {
        tracef_warning("add_option: null option ignored");
        return false;
    }
    // The current size already includes earlier separators. With "a=1 " stored (4) and "b=2" added
    // (3), the sum is 4 + 3 + 1 = 8, the length of "a=1 b=2 ".
    if (p_->options.size() + std::strlen(text) + 1 > RENDERER_OPTIONS_MAX_CHARS) {
        tracef_warning("add_option: options text would exceed %zu characters; option ignored",
                       RENDERER_OPTIONS_MAX_CHARS);
        return false;
    }
    p_->options.append(text);
    p_->options.push_back(' ');
    return true;
}

void Renderer::clear_options() {
    p_->options.clear();
}

// The pointer refers to the live string, so it must not be kept across a call that changes the
// options.
const char* Renderer::get_options() const {
    return p_->options.c_str();
}

// This is a plain substring search, so the name may be any fragment of the options text. An empty
// name is found at position 0 and gives true, even when no options are set.
bool Renderer::find_option(const char* name) const {
    if (!name) return false;
    return p_->options.find(name) != std::string::npos;
}

// --- API identity and application version ---------------------------------------

QVK_API3D Renderer::get_api_type() const {
    return p_->api_type;
}

void Renderer::set_api_type(QVK_API3D type) {
    p_->api_type = type;
}

const char* Renderer::get_api_name() const {
    return p_->api_name;
}

void Renderer::set_api_name(const char* name) {
    // strncpy writes no terminator when the name fills the limit. Clearing the whole buffer first
    // leaves the last byte zero in that case, and makes a null name read as empty.
    std::memset(p_->api_name, 0, sizeof(p_->api_name));
    if (name) std::strncpy(p_->api_name, name, RENDERER_API_NAME_MAX_CHARS);
}

void Renderer::set_app_version(int major, int minor, int patch, int build) {
    p_->app_version[0] = major;
    p_->app_version[1] = minor;
    p_->app_version[2] = patch;
    p_->app_version[3] = build;
}

// The output must have room for four ints, written in the order major, minor, patch, build.
bool Renderer::get_app_version(int* out) const {
    if (!out) {
        LogMgr::get().tracef_warning("%s renderer - get_app_version: null output", get_api_name());
        return false;
    }
    std::copy(std::begin(p_->app_version), std::end(p_->app_version), out);
    return true;
}

// --- render-target table ---------------------------------------------------------
// The table owns its targets. Freeing one that is current also clears the
// current target, so that nothing keeps pointing at a freed record.

bool Renderer::render_target_listed(const GpuRenderTarget* target) const {
    // Compares addresses and never reads the target, so a pointer to an already freed record can
    // be tested here.
    const auto& table = p_->render_targets;
    return target && std::find(table.begin(), table.end(), target) != table.end();
}

GpuRenderTarget* Renderer::gpu_render_target_get_current() {
    return p_->current_render_target;
}

// Stores the pointer without taking ownership; null means that no target is current.
void Renderer::gpu_render_target_set_current(GpuRenderTarget* target) {
    p_->current_render_target = target;
}

// The table owns the returned target, so it must go back through free or kill. Deleting it
// directly would leave a dangling entry that the destructor deletes again.
GpuRenderTarget* Renderer::gpu_render_target_alloc() {
    auto* target = new GpuRenderTarget();
    p_->render_targets.push_back(target);
    return target;
}

bool Renderer::gpu_render_target_free(RendererGpu*, GpuRenderTarget* target) {
    if (!target) return false;
    auto& table = p_->render_targets;
    const auto it = std::find(table.begin(), table.end(), target);
    if (it == table.end()) {
        tracef_warning("gpu_render_target_free: render target not in this renderer's table");
        return false;
    }
    // The entry leaves the table and the current pointer is cleared before the delete, so no
    // member refers to the record once it is gone.
    table.erase(it);
    if (p_->current_render_target == target) p_->current_render_target = nullptr;
    delete target;
    return true;
}

bool Renderer::gpu_render_target_kill(RendererGpu* gpu, GpuRenderTarget* target) {
    if (!target) {
        // The cleanup operation is still called for a null target, although the kill itself
        // reports false.
        gpu_render_target_cleanup(gpu, nullptr);
        return false;
    }
    // A target that is not in the table may be freed already: read nothing of it.
    if (!render_target_listed(target)) {
        tracef_warning("gpu_render_target_kill: render target not in this renderer's table");
        return false;
    }
    tracef_debug("GPU render target %d killed", target->getid());
    // Cleanup has to come first, since it is handed the record that the next call deletes.
    gpu_render_target_cleanup(gpu, target);
    return gpu_render_target_free(gpu, target);
}

bool Renderer::gpu_render_target_killall(RendererGpu* gpu) {
    // The table is taken out first so that a cleanup that looks the table up
    // never sees a target that is half gone.
    std::vector<GpuRenderTarget*> table;
    // During the loop the member table is empty, so lookups by id or address find nothing. A base
    // free call made from within a cleanup is refused for the same reason, which leaves the delete
    // to this loop.
    table.swap(p_->render_targets);
    for (GpuRenderTarget* target : table) {
        tracef_debug("GPU render target %d killed", target->getid());
        gpu_render_target_cleanup(gpu, target);
        // Cleared after the cleanup, so a target that is current still counts as current while its
        // own cleanup runs.
        if (p_->current_render_target == target) p_->current_render_target = nullptr;
        delete target;
    }
    return true;
}

// Searches in creation order and returns a pointer that the table still owns, or null for an
// unknown id.
GpuRenderTarget* Renderer::gpu_render_target_get(int id) {
    for (GpuRenderTarget* target : p_->render_targets)
        if (target->getid() == id) return target;
    return nullptr;
}

// Common last step of the create calls. On failure it calls free and not cleanup, so an init
// operation that fails halfway has to release its own API objects.
GpuRenderTarget* Renderer::render_target_created(RendererGpu* gpu, GpuRenderTarget* target, bool ok) {
    if (ok) return target;
    gpu_render_target_free(gpu, target);
    return nullptr;
}

// Each creation goes through the interface (alloc, init, free), so that a
// renderer's own replacements are used.

GpuRenderTarget* Renderer::gpu_render_target_create_2d(RendererGpu* gpu, int width, int height,
                                                       PIXEL_FORMAT format, uint64_t num_colors,
                                                       bool depth_as_render_buffer, bool linear_filtering,
                                                       bool clamp_to_edge, int samples, bool mipmaps) {
    // The base alloc has already listed the target when init runs, so init can find it by id or
    // address.
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok =
        gpu_render_target_init_2d(gpu, target, width, height, format, num_colors, depth_as_render_buffer,
                                  linear_filtering, clamp_to_edge, samples, mipmaps);
    return render_target_created(gpu, target, ok);
}

GpuRenderTarget* Renderer::gpu_render_target_create_rb(RendererGpu* gpu, int width, int height,
                                                       PIXEL_FORMAT format, bool with_color,
                                                       uint64_t num_colors, bool with_depth, int samples) {
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok = gpu_render_target_init_rb(gpu, target, width, height, format, with_color, num_colors,
                                              with_depth, samples);
    return render_target_created(gpu, target, ok);
}

GpuRenderTarget* Renderer::gpu_render_target_create_rect(RendererGpu* gpu, int width, int height,
                                                         PIXEL_FORMAT format, uint64_t num_colors,
                                                         bool depth_as_render_buffer, bool linear_filtering,
                                                         bool clamp_to_edge, int samples) {
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok =
        gpu_render_target_init_rect(gpu, target, width, height, format, num_colors, depth_as_render_buffer,
                                    linear_filtering, clamp_to_edge, samples);
    return render_target_created(gpu, target, ok);
}

// One size serves as both width and height, because the faces of a cube map are square.
GpuRenderTarget* Renderer::gpu_render_target_create_cube(RendererGpu* gpu, int size, PIXEL_FORMAT format,
                                                         bool with_color_cube_map, int depth_kind,
                                                         bool linear_filtering, bool clamp_to_edge) {
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok = gpu_render_target_init_cube(gpu, target, size, format, with_color_cube_map, depth_kind,
                                                linear_filtering, clamp_to_edge);
    return render_target_created(gpu, target, ok);
}

// Takes no pixel format or colour count, so the new record keeps its defaults for these unless the
// init operation sets them.
GpuRenderTarget* Renderer::gpu_render_target_create_depth_2d(RendererGpu* gpu, int width, int height,
                                                             bool linear_filtering, bool clamp_to_edge) {
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok =
        gpu_render_target_init_depth_2d(gpu, target, width, height, linear_filtering, clamp_to_edge);
    return render_target_created(gpu, target, ok);
}

GpuRenderTarget* Renderer::gpu_render_target_create_depth_rect(RendererGpu* gpu, int width, int height,
                                                               bool linear_filtering, bool clamp_to_edge) {
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok =
        gpu_render_target_init_depth_rect(gpu, target, width, height, linear_filtering, clamp_to_edge);
    return render_target_created(gpu, target, ok);
}

GpuRenderTarget* Renderer::gpu_render_target_create_2d_array(RendererGpu* gpu, uint64_t layers,
                                                             bool layers_as_color_attachments, int width,
                                                             int height, PIXEL_FORMAT format, int depth_kind,
                                                             bool linear_filtering, bool clamp_to_edge) {
    GpuRenderTarget* target = gpu_render_target_alloc();
    const bool ok =
        gpu_render_target_init_2d_array(gpu, target, layers, layers_as_color_attachments, width, height,
                                        format, depth_kind, linear_filtering, clamp_to_edge);
    // The caller gets either a target that init accepted or null; after a failure the base free
    // has taken the record out of the table again.
    return render_target_created(gpu, target, ok);
}

} // namespace qvk
