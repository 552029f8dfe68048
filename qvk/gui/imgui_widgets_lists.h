#pragma once
// Combo boxes, list boxes and plot lines of the GUI binding: records kept by
// the binding, addressed by their position in their registry (positions are
// never reused while the binding runs; imgui::terminate frees them all).
// Drawing needs a window the host began inside a running frame.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::imgui {

// The position given for "no record".
inline constexpr std::size_t ITEM_LIST_NONE = 4294967295u;

// --- combo and list boxes (one registry) ----------------------------------------
// ITEM_LIST_NONE when not initialised or the label is null.
QVK_API std::size_t combo_box_create(const char* label);
QVK_API bool combo_box_add_item(std::size_t position, const char* item);
// Items are shown cut to their first 127 characters. The index after the
// widget (the host passes it back next frame); -1 when not initialised or no
// record has the position.
QVK_API int combo_box_draw(std::size_t position, int current, int popup_max_height_in_items);
QVK_API int list_box_draw_v2(std::size_t position, int current, int height_in_items);
QVK_API int list_box_draw(std::size_t position, int current);
// With the record's label; list_box_end follows only a true answer.
QVK_API bool list_box_begin(std::size_t position, float width, float height);
QVK_API void list_box_end();

// --- plot lines -------------------------------------------------------------------
// Values start at 0. ITEM_LIST_NONE for a null label or a count of 0.
QVK_API std::size_t plotline_create(const char* label, std::size_t count);
// Indices and ranges must lie inside the record's count; others do nothing.
QVK_API void plotline_set_value1f(std::size_t position, int index, float value);
QVK_API void plotline_set_value1fv(std::size_t position, int count, int first, const float* values);
// 0 when no record has the position or the index is outside it.
QVK_API float plotline_get_value1f(std::size_t position, int index);
// Kind 0: lines, other: histogram. The values offset wraps around the count
// (negative offsets too).
QVK_API void plotline_draw(std::size_t position, int kind, const char* overlay, int values_offset,
                           float scale_min, float scale_max, float width, float height);
// Draws the first min(count, record's count) values; count -1: all.
QVK_API void plotline_draw_v2(std::size_t position, int kind, const char* overlay, int count,
                              int values_offset, float scale_min, float scale_max, float width, float height);

} // namespace qvk::imgui
