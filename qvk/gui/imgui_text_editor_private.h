#pragma once
// The text-editor registry's teardown for imgui::terminate.
namespace qvk::imgui::detail {

// Frees every text editor (as color_text_editor_killall).
void text_editor_kill_all();

} // namespace qvk::imgui::detail
