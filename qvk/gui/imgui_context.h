#pragma once
// The GUI binding's start and stop, frame cycle, input feed, the
// update-notice window and the fixed demo frame. One process-wide Dear ImGui
// context, driven by the host: init once, then per frame frame_begin, widget
// calls, frame_end and frame_render, and terminate at the end. Everything
// runs on the host's GUI thread, except add_input_char (any thread).
#include "qvk/api.h"
#include "qvk/core/key_code.h"

namespace qvk {
class Renderer;
class RenderWindow;
} // namespace qvk

namespace qvk::imgui {

// --- start and stop ------------------------------------------------------------------------

// init_v2 with "<application directory>imgui.ini" (no settings file when the
// directory is unknown).
QVK_API bool init(Renderer* renderer, RenderWindow* window);
// False (and nothing kept) for a null renderer or window, or when the
// renderer's GUI back-end does not start. A null or empty path: no settings
// file. A second start while initialised returns true and changes nothing.
QVK_API bool init_v2(Renderer* renderer, RenderWindow* window, const char* settings_path);
// Frees every registry and the context; the renderer's back-end is shut down
// when renderer is non-null.
QVK_API void terminate(Renderer* renderer);
QVK_API bool is_initialized();

// --- frame cycle ---------------------------------------------------------------------------

// Only the first call since the last frame_render starts a GUI frame (display
// size, time step (dt <= 0: 1/60 s), modifiers, mouse, wheel, queued
// characters); later ones only raise the counters.
QVK_API void frame_begin(int width, int height, int mouse_x, int mouse_y, bool left, bool right, float wheel,
                         float dt);
QVK_API void frame_end();
// True when draw data was handed to the renderer; false while a frame_begin
// is unmatched by frame_end. What the frame left open is closed first, with a
// log line for each.
QVK_API bool frame_render(Renderer* renderer);
QVK_API int frame_begin_counter_get();
QVK_API int frame_counter_inc();
QVK_API int frame_counter_dec();

// --- input ---------------------------------------------------------------------------------

// One UTF-16 code unit (1..0xFFFF; surrogate pairs as two calls), from any
// thread; fed at the next frame start.
QVK_API void add_input_char(unsigned int c);
// state 1 = down, anything else = up.
QVK_API void set_key(KeyCode key, int state);
// The GUI key index of a KeyCode, 0 when it has none.
QVK_API int key_code_to_imgui_key(KeyCode key);

// --- update notice, demo and debug windows ----------------------------------------------

// Arms (or disarms) the notice shown by frame_render; a null text keeps the
// one stored before.
QVK_API void set_new_version_window_data(bool show, const char* title, const char* message, const char* link);
QVK_API void show_new_version_window(bool* open, const char* title, const char* message, const char* link);
// init, frame_begin at the display size the GUI holds (width x height while it
// holds none yet), the notice, frame_end; the host renders.
QVK_API void show_new_version_frame(Renderer* renderer, RenderWindow* window, int width, int height,
                                    int mouse_x, int mouse_y, bool left, bool right, float wheel, float dt,
                                    bool* open, const char* title, const char* message, const char* link);
QVK_API void frame_demo(float dt);
QVK_API void frame_show_test_window();
QVK_API void show_metrics_window();
// Dear ImGui 1.86 has no debug log window: nothing is shown.
QVK_API void show_debug_log_window();
QVK_API void show_stack_tool_window();
// Dear ImGui's version text ("1.86").
QVK_API const char* get_version();

} // namespace qvk::imgui
