#pragma once
// What the window, layout, widget and draw-list files of the GUI binding share:
// the checks that keep a host's call from reaching one of Dear ImGui's
// assertions (1.86 aborts the process on them), and the record of what the
// binding opened in the current frame.
//
// Dear ImGui's own state is asked first (context, frame scope, current
// window, table and tab bar, stack sizes). It cannot tell which open thing is
// innermost, though (a tree node inside a tab item inside a table all push the
// ID stack, and each end pops whatever is on top), so every begin that opened
// something also records a scope here, and an end is accepted only when its
// scope is the innermost one of the current window.
#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <imgui/imgui_internal.h>

#include <cstdint>

namespace qvk::imgui::detail {

// --- refusals ----------------------------------------------------------------

// The binding's checks (imgui_state_private.h) in the form these files use:
// the context inside a running frame, or the host's current window (not the
// implicit one) inside it; otherwise null and a line.
ImGuiContext* frame_context_checked(const char* operation);
ImGuiWindow* frame_window_checked(const char* operation);

// True when check_frame would pass (no line either way).
inline bool frame_running() {
    const ImGuiContext* g = GImGui;
    const BindingState& s = state_local();
    return g != nullptr && s.in_frame && s.initialized.load(std::memory_order_relaxed) && g->WithinFrameScope;
}

// Every widget runs these: the passing case stays inline, a refusal takes the
// logging path.
inline ImGuiContext* frame_context(const char* operation) {
    return frame_running() ? GImGui : frame_context_checked(operation);
}

inline ImGuiWindow* frame_window(const char* operation) {
    return frame_running() && GImGui->CurrentWindowStack.Size > 1 ? GImGui->CurrentWindow
                                                                  : frame_window_checked(operation);
}
// False with a line when `label` would give the item the ID of the window it
// sits in (an empty label, or nothing after "###", at a window's root): Dear
// ImGui asserts on that.
bool item_id_usable(const char* operation, ImGuiWindow* window, const char* label);
// False with a line for a null pointer the operation needs.
bool required(const char* operation, const void* pointer, const char* what);
// Conditions are single bits (or 0) for Dear ImGui.
bool condition_usable(const char* operation, int condition);
// A printf format shown with floats (doubles, after promotion): at most
// `floats` conversions, each of a floating kind, with no '*' width or length
// modifier ("%s" would read a double as a pointer). Null is usable (the
// caller's default then applies).
bool float_format_usable(const char* operation, const char* format, int floats = 1);
// Input-text flags the binding can honour: no callback flags (no callback is
// ever passed) and, for single-line fields, not Dear ImGui's multi-line flag.
bool input_flags_usable(const char* operation, int flags, bool multiline);

// --- scopes ------------------------------------------------------------------

enum class Scope : std::uint8_t {
    // Kinds that made a window of their own: their owner is that window.
    Window,
    Child,
    ListBox,
    Popup,
    Menu,
    MainMenuBar,
    // Kinds inside a window: their owner is the window they were begun in
    // (for a table, the window current after its begin: a scrolling table's
    // own child window).
    Table,
    TabBar,
    TabItem,
    Tree,
    MenuBar,
    // A begin the host must end whatever happened, refused by the binding:
    // its end is taken silently, so the host's pairs stay matched.
    RefusedWindow,
    RefusedChild,
    UnopenedTabBar,
};

const char* scope_name(Scope kind);
void scope_push(Scope kind, ImGuiWindow* owner);
// True when a table the binding opened in `window` (or whose own window it
// is) is open.
bool table_open_in(const ImGuiWindow* window);
// The item widths of `window` the open tables keep: each asserts at its end
// when the window has fewer than at its begin.
int table_item_width_floor(const ImGuiWindow* window);
// True when the innermost scope of the frame is `kind`, owned by `window`.
bool scope_top_is(Scope kind, const ImGuiWindow* window);
void scope_pop();
// Number of scopes open in the frame.
int scope_depth();
// Checks that the innermost scope of the current window is `kind`, with a
// line naming what is open instead; pops nothing.
bool scope_expect(const char* operation, Scope kind, const ImGuiWindow* window);

// For the end of a scope inside a window: true when `kind` is the innermost
// scope of `window` (a line otherwise), after popping the clip rectangles
// pushed inside that scope (logged). The scope stays recorded.
bool scope_end_ready(const char* operation, Scope kind, ImGuiWindow* window);
// The kind of the scope that made `window`, when the binding made it.
bool window_scope_of(const ImGuiWindow* window, Scope* kind);
// For the end of a scope that made a window (a pop-up, menu, list box, the
// main menu bar): the current window, when it is the window of such a scope
// of `kind`, after window_recover; the scope is popped. Null with a line
// otherwise.
ImGuiWindow* window_scope_end(const char* operation, Scope kind);

// Dear ImGui's stack sizes a pop in `window` may not go below: where the
// innermost scope of the window left them (a menu bar keeps a group of its
// own open), else where the window's begin did.
const ImGuiStackSizes& scope_floor(ImGuiWindow* window);
// When the innermost scope is `window`'s: pops what Dear ImGui's stacks
// gained since that scope's begin returned (logged). A scrolling table ends
// its own child window, whose End asserts on them.
void scope_stacks_recover(const char* operation, ImGuiWindow* window);

// Before the window `window` (the current one) is ended: closes the scopes the
// binding opened inside it that are still open, the clip rectangles pushed in
// it, then what Dear ImGui's stacks gained since its begin (what 1.86's End
// asserts on). Each repair is logged.
void window_recover(const char* operation, ImGuiWindow* window);

// Before the frame's render: closes, innermost first, every scope the
// binding opened in the frame and left open (each window with its own end,
// after window_recover), each with a line. Dear ImGui 1.86's own recovery
// (ErrorCheckEndWindowRecover) must not meet them: it ends a parent window's
// tab bar from inside a child, and a scrolling table before the groups
// begun in it, and asserts either way. It stops at a window that Dear ImGui
// was asked to begin directly.
void frame_scopes_close(const char* operation);

// --- registries ----------------------------------------------------------------

// Frees the combo/list-box and plot-line records (imgui::terminate).
void widget_registries_clear();

// --- clip rectangles pushed through the binding ------------------------------

void clip_push_record(ImGuiWindow* window);
// True (and forgotten) when the window's innermost clip push was made at the
// current scope depth.
bool clip_pop_record(ImGuiWindow* window);

// Draw-list clip pushes, per draw list.
void draw_list_clip_push_record(ImDrawList* list);
bool draw_list_clip_pop_record(ImDrawList* list);

// --- packed colours ----------------------------------------------------------

// R + G*256 + B*65536 + A*16777216 of four components in 0..255, each
// truncated and clamped to that range, in unsigned 32 bits.
ImU32 pack_color(const float* rgba);

} // namespace qvk::imgui::detail
