#pragma once
// Floor: gui. The node editor of the GUI binding. Per frame, inside a window
// of the host's own: begin_node_editor, then nodes (each with an optional
// title bar and input or output attributes, whose pins links join), links and
// an optional minimap, then end_node_editor; the is_* queries answer for the
// editor frame last ended. The grid pans with the middle button; a drag from a
// pin makes a link (released on a pin of another node) or drops it; a click
// or a drag over the empty canvas selects; selected nodes drag together.
//
// Calls outside their scope (a node outside an editor or inside another node,
// an end without its begin), a second node, pin or link with an id already
// given in the same editor frame, pops past a stack and unknown style or
// colour indices do nothing (false or 0) and log a line. An editor left open
// is closed by frame_render. Ids unknown to the editor: false or 0, no line.
#include "qvk/api.h"

namespace qvk::imgui {

QVK_API void imnodes_begin_node_editor();
QVK_API void imnodes_end_node_editor();
QVK_API void imnodes_begin_node(int id);
QVK_API void imnodes_end_node();
QVK_API void imnodes_begin_node_title_bar();
QVK_API void imnodes_end_node_title_bar();
// Pin shapes: 0 circle, 1 filled circle, 2 triangle, 3 filled triangle, 4
// quad, 5 filled quad; below 0 is 1.
QVK_API void imnodes_begin_input_attribute(int id, int pin_shape);
QVK_API void imnodes_begin_output_attribute(int id, int pin_shape);
// Either ends the attribute begun, input or output.
QVK_API void imnodes_end_input_attribute();
QVK_API void imnodes_end_output_attribute();
QVK_API void imnodes_link(int id, int start_attribute, int end_attribute);

// A link made by a drag from one pin to another: the output side's attribute
// (and node) first. The pointers are required.
QVK_API bool imnodes_is_link_created(int* start_attribute, int* end_attribute);
QVK_API bool imnodes_is_link_created_v2(int* start_node, int* start_attribute, int* end_node,
                                        int* end_attribute);
// Links are never detached by a drag here: always false.
QVK_API bool imnodes_is_link_destroyed(int* link_id);
// Each writes the id when true; the pointer is required.
QVK_API bool imnodes_is_link_hovered(int* link_id);
QVK_API bool imnodes_is_link_started(int* attribute_id);
QVK_API bool imnodes_is_node_hovered(int* node_id);
QVK_API bool imnodes_is_pin_hovered(int* attribute_id);
// A link drag released where no link can be made; the pin it started at, if
// the pointer is given.
QVK_API bool imnodes_is_link_dropped(int* attribute_id_or_null, bool including_detached_links);
QVK_API bool imnodes_is_editor_hovered();
QVK_API bool imnodes_is_node_selected(int id);
QVK_API bool imnodes_is_link_selected(int id);

QVK_API int imnodes_num_selected_nodes();
QVK_API int imnodes_num_selected_links();
// Ascending ids; the array must hold the number of selected items.
QVK_API void imnodes_get_selected_nodes(int* node_ids);
QVK_API void imnodes_get_selected_links(int* link_ids);
QVK_API void imnodes_select_node(int id);
QVK_API void imnodes_select_link(int id);
QVK_API void imnodes_clear_node_selection(int id);
QVK_API void imnodes_clear_link_selection(int id);
QVK_API void imnodes_clear_nodes_selection();
QVK_API void imnodes_clear_links_selection();

QVK_API void imnodes_set_node_draggable(int id, bool draggable);
// Write x and y of the node's top-left corner; false for a node the editor
// does not know (or a null pointer).
QVK_API bool imnodes_get_node_screen_space_pos(int id, float* xy);
QVK_API bool imnodes_get_node_editor_space_pos(int id, float* xy);
QVK_API bool imnodes_get_node_grid_space_pos(int id, float* xy);
// A node not seen yet keeps the position for its first submission.
QVK_API void imnodes_set_node_screen_space_pos(int id, float x, float y);
QVK_API void imnodes_set_node_editor_space_pos(int id, float x, float y);
QVK_API void imnodes_set_node_grid_space_pos(int id, float x, float y);

// Inside the editor, after the nodes: a minimap of `size_fraction` (0, 1] of
// the canvas in corner `location` (0 bottom left, 1 bottom right, 2 top
// left, 3 top right; -1 is 2). A click or drag in it centres the view there.
QVK_API void imnodes_minimap(float size_fraction, int location);
// Colour `index` (0-28) from four floats r, g, b, a, each clamped to 0..1.
QVK_API void imnodes_push_color_style(int index, const float* rgba);
QVK_API void imnodes_pop_color_style();
// Style variables holding one float (0-14 save 2, 13 and 14, which hold two).
QVK_API void imnodes_push_style_var(int index, float value);
// Removes one entry.
QVK_API void imnodes_pop_style_var();

} // namespace qvk::imgui
