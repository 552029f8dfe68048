// Start and stop of the GUI binding: the one Dear ImGui context, its settings
// file, clipboard and link opener, the renderer's GUI back-end.
#include "qvk/gui/imgui_context.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_imnodes_private.h"
#include "qvk/gui/imgui_implot.h"
#include "qvk/gui/imgui_implot3d_private.h"
#include "qvk/gui/imgui_implot_private.h"
#include "qvk/gui/imgui_plot2.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_text_editor_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/gui/plot_widget_private.h"
#include "qvk/platform/x11_window.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imgui_compat/imgui_compat.h"
#include "qvk/utils/clipboard.h"
#include "qvk/utils/files.h"
#include "qvk/utils/shell.h"

#include <cstdint>
#include <string>
#include <thread>

namespace qvk::imgui {

namespace {

using detail::state;

constexpr const char* PLATFORM_NAME = "Torvix Core";

// Dear ImGui keeps the returned text until its next call.
const char* clipboard_text_get(void*) {
    static std::string text;
    std::size_t length = 0;
    char* buffer = utils::clipboard_get_text(&length);
    text.assign(buffer != nullptr ? buffer : "", buffer != nullptr ? length : 0);
    utils::clipboard_free_ptr(buffer);
    return text.c_str();
}

void clipboard_text_set(void*, const char* text) {
    utils::clipboard_set_text(text, 0);
}

void context_destroy() {
    ImGui::DestroyContext(state().context);
    state().context = nullptr;
    imgui_compat::KeyEventsClear();
}

} // namespace

namespace detail {

// open_url waits for the opener (up to seconds): a click must not stall the
// GUI thread.
void url_open_async(const char* url) {
    if (url == nullptr || url[0] == '\0') return;
    std::thread([link = std::string(url)] { utils::open_url(link.c_str()); }).detach();
}

} // namespace detail

bool init(Renderer* renderer, RenderWindow* window) {
    const char* dir = utils::get_app_directory();
    std::string path;
    if (dir != nullptr) path = std::string(dir) + "imgui.ini";
    return init_v2(renderer, window, path.empty() ? nullptr : path.c_str());
}

bool init_v2(Renderer* renderer, RenderWindow* window, const char* settings_path) {
    detail::BindingState& s = state();
    if (s.initialized) return true;
    if (renderer == nullptr || window == nullptr) {
        detail::warn("init_v2", renderer == nullptr ? "no renderer" : "no render window");
        return false;
    }
    s.context = ImGui::CreateContext(nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = PLATFORM_NAME;
    if (settings_path != nullptr && settings_path[0] != '\0') {
        s.settings_path = settings_path;
        io.IniFilename = s.settings_path.c_str();
    } else {
        io.IniFilename = nullptr;
    }
    io.GetClipboardTextFn = clipboard_text_get;
    io.SetClipboardTextFn = clipboard_text_set;
    imgui_compat::KeyMapSetup();
    imgui_compat::SetOpenUrlHandler(detail::url_open_async);
    s.fonts.clear();
    s.default_font_id = 0;
    detail::font_registry_default_add();
    ImGui::GetStyle() = ImGuiStyle();
    io.KeyRepeatDelay = 0.25f;
    io.KeyRepeatRate = 0.05f;
    s.draw_list_selector = 0;
    if (!renderer->imgui_init(window)) {
        detail::warn("init_v2", "the renderer's GUI back-end did not start");
        s.fonts.clear();
        context_destroy();
        return false;
    }
    // 1.86 keeps the window for its input-method placement in io, not in the
    // main viewport.
    io.ImeWindowHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->native_window));
    // The add-ons' contexts, each made current.
    detail::implot_context_create();
    detail::implot3d_context_create();
    detail::imnodes_context_create();
    s.initialized = true;
    return true;
}

void terminate(Renderer* renderer) {
    detail::BindingState& s = state();
    if (!s.initialized) return;
    // Also inside a frame: the context goes, so its atlas lock does not matter.
    detail::font_registry_kill();
    detail::widget_registries_clear();
    detail::plot_widget_kill_all();
    detail::text_editor_kill_all();
    detail::memory_editor_kill_all();
    detail::list_clipper_kill_all(); // while the context exists: begun ones are ended
    detail::file_browser_kill();
    imgui_plot2_killall();
    implot_killall_dataplots();
    // The add-ons' contexts, in the reverse of their making, while Dear
    // ImGui's context still exists.
    detail::imnodes_context_destroy();
    detail::implot3d_context_destroy();
    detail::implot_context_destroy();
    if (renderer != nullptr) renderer->imgui_shutdown();
    if (s.x11_display != nullptr) platform::x11_display_close(s.x11_display);
    s.x11_display = nullptr;
    s.x11_display_tried = false;
    s.in_frame = false;
    context_destroy();
    s.initialized = false;
}

bool is_initialized() {
    return state().initialized;
}

const char* get_version() {
    return ImGui::GetVersion();
}

} // namespace qvk::imgui
