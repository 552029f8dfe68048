#pragma once
// Teardown steps of the add-on registries of qvk/gui/ (memory editors, list
// clippers, the file browser), for the binding's stop and frame render.
#include "qvk/api.h"

namespace qvk::imgui::detail {

// Every memory editor and its buffer freed.
QVK_API void memory_editor_kill_all();
// Every list clipper freed; those still begun are ended first while the
// context exists (Dear ImGui keeps a pointer to each begun one).
QVK_API void list_clipper_kill_all();
// Ends the clippers left begun, innermost first, with a line for each; for
// the frame render, before the windows they were begun in are closed.
QVK_API void list_clippers_end_open();
// The browser object deleted; the type-filter list stays.
QVK_API void file_browser_kill();

} // namespace qvk::imgui::detail
