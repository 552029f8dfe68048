#pragma once
// The GUI binding's process-wide state, shared by the files of qvk/gui/. The
// context, frame cycle and input files own it; the window, widget and
// draw-list files read the counters and the selector through it.
#include "qvk/api.h"
#include "qvk/core/thread_lock.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;
struct ImFont;

namespace qvk::imgui::detail {

// One registered font; the atlas object is rebuilt from it at every rebuild.
struct FontRecord {
    int id = 0;
    ImFont* font = nullptr;
    std::string path;
    // The binding's own copy of a memory font. The atlas borrows it
    // (FontDataOwnedByAtlas false), so every rebuild can hand it over again.
    std::unique_ptr<unsigned char[]> memory;
    std::uint64_t memory_size = 0;
    float size = 0.0f;
    float glyph_offset_x = 0.0f;
    float glyph_offset_y = 0.0f;
};

struct BindingState {
    // Atomic: add_input_char tests it from any thread.
    std::atomic<bool> initialized{false};
    ImGuiContext* context = nullptr;
    // frame_begin calls since the last frame_render; only the first starts a frame.
    std::int32_t begin_counter = 0;
    // Raised by frame_begin, lowered by frame_end; frame_render works only at 0.
    std::int32_t frame_counter = 0;
    // Windows begun in the current frame; gives default window titles.
    std::int32_t window_counter = 0;
    // Which draw list the draw-list calls target.
    std::int32_t draw_list_selector = 0;
    // True between the Dear ImGui frame's start and its render.
    bool in_frame = false;

    // Dear ImGui keeps a pointer to this text as its settings file name.
    std::string settings_path;
    // X display whose keymap gives Ctrl, Shift and Alt; opened at the first
    // frame of a start (null without a server, then not tried again).
    void* x11_display = nullptr;
    bool x11_display_tried = false;

    // The update notice.
    bool notice_armed = false;
    std::string notice_title;
    std::string notice_message;
    std::string notice_link;

    // Font registry, in registration order; record 0 is the default font.
    std::vector<std::unique_ptr<FontRecord>> fonts;
    // Id of the record made the default font (0: none, record 0's font).
    int default_font_id = 0;
};

// Exported for the in-tree tests only (the header is not installed).
QVK_API BindingState& state();
// The same state without the exported call's indirection, for the checks every
// widget runs.
BindingState& state_local();

// The input-character queue and its lock, apart from the state so that the
// lock exists from the library's load on.
struct CharQueue {
    ThreadLock lock;
    std::vector<std::uint32_t> units;
};
CharQueue& char_queue();

// --- checks before Dear ImGui asserts ----------------------------------------------------
// Each answers false and logs "<caller>() - <why>" when the call must not
// reach Dear ImGui.

// A context exists (the binding is initialised).
bool check_context(const char* caller);
// Inside a GUI frame (between NewFrame and Render).
bool check_frame(const char* caller);
// Inside a frame, with a window of the host's own begun (not the implicit one).
bool check_window(const char* caller);
// The font atlas may change: a context and no frame (NewFrame locks it).
bool check_atlas_unlocked(const char* caller);
// Logs "<caller>() - <why>" as a warning.
void warn(const char* caller, const char* why);

// Pops what the current window's stacks gained since its Begin that Dear
// ImGui's own recovery leaves (fonts, item flags, disabled blocks): its End
// asserts on any of them. Logs each step under `caller`.
void window_stacks_unwind(const char* caller);

} // namespace qvk::imgui::detail

namespace qvk::imgui::detail {

// Record 0, Dear ImGui's default font (no build yet).
void font_registry_default_add();
// Every record freed and the atlas cleared, without the frame check (stop).
void font_registry_kill();

// Steps of frame_render's repair owned by other files of the binding (their
// own stacks); each runs after the windows left open are closed.
using RepairStep = void (*)(const char* caller);
void frame_repair_step_add(RepairStep step);
// The binding's colour pushes forgotten once a frame is closed.
void color_pushes_forget(const char* caller);

// The add-on registries hold heap records in creation order, each found by
// the id GenId gave it. Removes the record with `id`, keeping the others'
// order; false when none has it.
template <class Records> bool record_kill(Records& records, int id) {
    const auto it = std::find_if(records.begin(), records.end(), [id](const auto& r) { return r->id == id; });
    if (it == records.end()) return false;
    records.erase(it);
    return true;
}

// utils::open_url on a worker thread (it waits for the opener); null or ""
// opens nothing.
void url_open_async(const char* url);

} // namespace qvk::imgui::detail
