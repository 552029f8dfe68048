// The node-editor wrappers: each checks what the editor would ignore (or Dear
// ImGui assert on) and says so in a line, then makes its one call. The
// editor's context lives from the binding's start to its stop.
#include "qvk/gui/imgui_imnodes.h"

#include "qvk/gui/imgui_imnodes_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imnodes/imnodes_internal.h"

#include <cmath>
#include <cstdio>

namespace qvk::imgui {

namespace {

using ImNodes::Scope;

// Returns the pointer by reference so that create and destroy can assign it. It is null before the
// first create and after each destroy.
ImNodesContext*& editor_context() {
    static ImNodesContext* context = nullptr;
    return context;
}

void warn_id(const char* caller, const char* what, int id) {
    char why[96];
    std::snprintf(why, sizeof why, "%s %d already given in this editor frame: ignored", what, id);
    detail::warn(caller, why);
}

// Expects two different scopes; scope_check asks only after finding a mismatch. The first two
// tests settle the cases with no editor on one side, so the switch can take for granted that an
// editor is open. Wanting Editor there means a node or something inside it is still open.
const char* scope_mismatch(Scope wanted, Scope current) {
    if (wanted == Scope::None) return "a node editor is already open";
    if (current == Scope::None) return "called outside a node editor";
    switch (wanted) {
    case Scope::Editor:
        return "called inside a node";
    case Scope::Node:
        return current == Scope::Editor     ? "called outside a node"
               : current == Scope::TitleBar ? "called inside a title bar"
                                            : "called inside an attribute";
    case Scope::TitleBar:
        return "no title bar begun";
    default:
        return "no attribute begun";
    }
}

// In a frame, in the scope the call belongs to.
bool scope_check(const char* caller, Scope wanted) {
    // An editor scope other than None exists only inside a frame
    // (frame_render closes an editor left open), so a match needs no frame
    // check.
    const Scope current = ImNodes::CurrentScope();
    if (current == wanted && wanted != Scope::None) return true;
    // Asked before the scope text is chosen, so a call outside a frame is logged as that and not
    // as a node-editor mistake.
    if (!detail::check_frame(caller)) return false;
    // Reached with a match only when the wanted scope is None, which by itself does not prove that
    // a frame is running.
    if (current == wanted) return true;
    detail::warn(caller, scope_mismatch(wanted, current));
    return false;
}

// The editor refuses a begin or end while a window or group begun inside
// its scope is still open (Dear ImGui would end the wrong one): the scope
// then stays where it was.
void scope_reached(const char* caller, Scope after) {
    // Called right after a begin or end with the scope it should have led to; any other scope
    // means the editor refused the call. It only logs, so the caller carries on.
    if (ImNodes::CurrentScope() != after)
        detail::warn(caller, "a window or group begun inside the node editor is still open");
}

bool pointer_check(const char* caller, const void* pointer) {
    if (pointer != nullptr) return true;
    detail::warn(caller, "null pointer");
    return false;
}

// For calls that write through a pointer: the context is checked first, and a null pointer is
// logged only when there is one.
bool query_check(const char* caller, const void* out) {
    return detail::check_context(caller) && pointer_check(caller, out);
}

// A negative shape quietly means the default, while one past the last enumerator gets the same
// default with a log line: -1 gives a filled circle silently, ImNodesPinShape_QuadFilled + 1 gives
// it with a warning.
int pin_shape_fixed(const char* caller, int shape) {
    if (shape < 0) return ImNodesPinShape_CircleFilled;
    if (shape > ImNodesPinShape_QuadFilled) {
        detail::warn(caller, "unknown pin shape: a filled circle");
        return ImNodesPinShape_CircleFilled;
    }
    return shape;
}

// Shared by input and output attributes, which differ only in the begin call. An attribute may
// start only directly in a node, not in its title bar or in another attribute.
void attribute_begin(const char* caller, int id, int shape, bool output) {
    if (!scope_check(caller, Scope::Node)) return;
    shape = pin_shape_fixed(caller, shape);
    if (output)
        ImNodes::BeginOutputAttribute(id, shape);
    else
        ImNodes::BeginInputAttribute(id, shape);
    scope_reached(caller, Scope::Attribute);
    // A repeated id is only reported. The attribute scope is expected to be open all the same, so
    // the host still owes the matching end call.
    if (ImNodes::LastSubmissionDuplicate()) warn_id(caller, "attribute", id);
}

// Ends either kind with the same call. The scope does not tell input from output, so ending an
// input attribute through the output function is accepted too.
void attribute_end(const char* caller) {
    if (!scope_check(caller, Scope::Attribute)) return;
    ImNodes::EndOutputAttribute();
    scope_reached(caller, Scope::Node);
}

using PosGet = ImVec2 (*)(int);
using PosSet = void (*)(int, const ImVec2&);

bool pos_get(const char* caller, int id, float* xy, PosGet get) {
    // The id is tested before the getter runs, because imnodes asserts on a node it does not know.
    // On false, xy is left as it was.
    if (!query_check(caller, xy) || !ImNodes::NodeKnown(id)) return false;
    const ImVec2 p = get(id);
    xy[0] = p.x;
    xy[1] = p.y;
    return true;
}

// Unlike pos_get, this does not ask whether the node is known. A NaN or infinite coordinate is
// refused before it can reach the node's stored position.
void pos_set(const char* caller, int id, float x, float y, PosSet set) {
    if (!detail::check_context(caller)) return;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        detail::warn(caller, "position not finite");
        return;
    }
    set(id, ImVec2(x, y));
}

float unit_clamped(float v) {
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; // NaN fails both tests: 0
}

// The step that frame_render runs through frame_repair. It does nothing when no editor is open;
// otherwise it abandons the editor, so the next frame starts from Scope::None.
void imnodes_frame_repair(const char* caller) {
    if (ImNodes::CurrentScope() == Scope::None) return;
    detail::warn(caller, "closed a node editor left open");
    ImNodes::AbandonNodeEditor();
}

} // namespace

namespace detail {

// The new context must be made current before other editor calls, since they act on the current
// one. Registering the repair step at every start is harmless because frame_repair_step_add drops
// repeats.
void imnodes_context_create() {
    editor_context() = ImNodes::CreateContext();
    ImNodes::SetCurrentContext(editor_context());
    frame_repair_step_add(imnodes_frame_repair);
}

// The pointer is cleared so that no reference to the destroyed context remains. The repair step
// stays registered.
void imnodes_context_destroy() {
    ImNodes::DestroyContext(editor_context());
    editor_context() = nullptr;
}

} // namespace detail

// --- editor, nodes, attributes, links ---------------------------------------------------

void imnodes_begin_node_editor() {
    // Needs a host window and no editor already open, as editors do not nest. A full pass goes
    // begin editor, begin node, title bar begin and end, attribute begin and end, end node, links,
    // end editor; each call checks that it finds the scope the one before it left.
    if (detail::check_window("imnodes_begin_node_editor") &&
        scope_check("imnodes_begin_node_editor", Scope::None))
        ImNodes::BeginNodeEditor();
}

void imnodes_end_node_editor() {
    // Accepted only straight from the editor scope, so a node left open makes this call log and
    // return with the editor still open.
    if (!scope_check("imnodes_end_node_editor", Scope::Editor)) return;
    ImNodes::EndNodeEditor();
    scope_reached("imnodes_end_node_editor", Scope::None);
}

void imnodes_begin_node(int id) {
    if (!scope_check("imnodes_begin_node", Scope::Editor)) return;
    ImNodes::BeginNode(id);
    scope_reached("imnodes_begin_node", Scope::Node);
    // As with attributes, a repeated id is reported after the node scope was reached, so
    // imnodes_end_node must still follow.
    if (ImNodes::LastSubmissionDuplicate()) warn_id("imnodes_begin_node", "node", id);
}

void imnodes_end_node() {
    // A title bar or attribute still open counts as the wrong scope here, so each must be ended
    // before its node.
    if (!scope_check("imnodes_end_node", Scope::Node)) return;
    ImNodes::EndNode();
    scope_reached("imnodes_end_node", Scope::Editor);
}

void imnodes_begin_node_title_bar() {
    if (!scope_check("imnodes_begin_node_title_bar", Scope::Node)) return;
    ImNodes::BeginNodeTitleBar();
    // While the title bar is open no attribute can begin, because attribute_begin wants the plain
    // node scope.
    scope_reached("imnodes_begin_node_title_bar", Scope::TitleBar);
}

void imnodes_end_node_title_bar() {
    if (!scope_check("imnodes_end_node_title_bar", Scope::TitleBar)) return;
    ImNodes::EndNodeTitleBar();
    scope_reached("imnodes_end_node_title_bar", Scope::Node);
}

void imnodes_begin_input_attribute(int id, int pin_shape) {
    attribute_begin("imnodes_begin_input_attribute", id, pin_shape, false);
}

void imnodes_begin_output_attribute(int id, int pin_shape) {
    attribute_begin("imnodes_begin_output_attribute", id, pin_shape, true);
}

void imnodes_end_input_attribute() {
    attribute_end("imnodes_end_input_attribute");
}

void imnodes_end_output_attribute() {
    attribute_end("imnodes_end_output_attribute");
}

void imnodes_link(int id, int start_attribute, int end_attribute) {
    // Links belong between nodes, not inside one. The two attribute ids are passed on without a
    // check here; only a repeated link id is reported.
    if (!scope_check("imnodes_link", Scope::Editor)) return;
    ImNodes::Link(id, start_attribute, end_attribute);
    if (ImNodes::LastSubmissionDuplicate()) warn_id("imnodes_link", "link", id);
}

// --- queries ---------------------------------------------------------------------------------

bool imnodes_is_link_created(int* start_attribute, int* end_attribute) {
    // The context and first pointer are checked together, then the second pointer, so the editor
    // is asked only when it can write both ids.
    if (!query_check("imnodes_is_link_created", start_attribute) ||
        !pointer_check("imnodes_is_link_created", end_attribute))
        return false;
    return ImNodes::IsLinkCreated(start_attribute, end_attribute);
}

bool imnodes_is_link_created_v2(int* start_node, int* start_attribute, int* end_node, int* end_attribute) {
    const char* caller = "imnodes_is_link_created_v2";
    // Needs all four pointers, even if the host wants only some of the ids. The checks stop at the
    // first null one, so one line is logged at most.
    if (!query_check(caller, start_node) || !pointer_check(caller, start_attribute) ||
        !pointer_check(caller, end_node) || !pointer_check(caller, end_attribute))
        return false;
    return ImNodes::IsLinkCreated(start_node, start_attribute, end_node, end_attribute);
}

bool imnodes_is_link_destroyed(int* link_id) {
    // This and the single-id queries after it share one pattern: without a context or with a null
    // pointer they return false and leave the id unwritten.
    return query_check("imnodes_is_link_destroyed", link_id) && ImNodes::IsLinkDestroyed(link_id);
}

bool imnodes_is_link_hovered(int* link_id) {
    return query_check("imnodes_is_link_hovered", link_id) && ImNodes::IsLinkHovered(link_id);
}

bool imnodes_is_link_started(int* attribute_id) {
    return query_check("imnodes_is_link_started", attribute_id) && ImNodes::IsLinkStarted(attribute_id);
}

bool imnodes_is_node_hovered(int* node_id) {
    return query_check("imnodes_is_node_hovered", node_id) && ImNodes::IsNodeHovered(node_id);
}

bool imnodes_is_pin_hovered(int* attribute_id) {
    return query_check("imnodes_is_pin_hovered", attribute_id) && ImNodes::IsPinHovered(attribute_id);
}

bool imnodes_is_link_dropped(int* attribute_id_or_null, bool including_detached_links) {
    // Only the context is checked, not the pointer, because null is allowed here: the host may
    // want to know of the drop without the attribute it began from.
    return detail::check_context("imnodes_is_link_dropped") &&
           ImNodes::IsLinkDropped(attribute_id_or_null, including_detached_links);
}

bool imnodes_is_editor_hovered() {
    return detail::check_context("imnodes_is_editor_hovered") && ImNodes::IsEditorHovered();
}

bool imnodes_is_node_selected(int id) {
    return detail::check_context("imnodes_is_node_selected") && ImNodes::IsNodeSelected(id);
}

bool imnodes_is_link_selected(int id) {
    return detail::check_context("imnodes_is_link_selected") && ImNodes::IsLinkSelected(id);
}

// --- selection ---------------------------------------------------------------------------------

int imnodes_num_selected_nodes() {
    // Zero without a context, so a host that sizes its buffer from this gets an empty one.
    return detail::check_context("imnodes_num_selected_nodes") ? ImNodes::NumSelectedNodes() : 0;
}

int imnodes_num_selected_links() {
    return detail::check_context("imnodes_num_selected_links") ? ImNodes::NumSelectedLinks() : 0;
}

void imnodes_get_selected_nodes(int* node_ids) {
    // No length is passed: the array must have room for imnodes_num_selected_nodes() ids, read
    // just before with no selection change in between.
    if (query_check("imnodes_get_selected_nodes", node_ids)) ImNodes::GetSelectedNodes(node_ids);
}

void imnodes_get_selected_links(int* link_ids) {
    // The same rule as for nodes, with imnodes_num_selected_links() as the size needed.
    if (query_check("imnodes_get_selected_links", link_ids)) ImNodes::GetSelectedLinks(link_ids);
}

void imnodes_select_node(int id) {
    if (detail::check_context("imnodes_select_node")) ImNodes::SelectNode(id);
}

void imnodes_select_link(int id) {
    if (detail::check_context("imnodes_select_link")) ImNodes::SelectLink(id);
}

void imnodes_clear_node_selection(int id) {
    // Deselects this one node; imnodes_clear_nodes_selection, with the plural name, calls the
    // overload without an id and empties the whole selection. The two link functions are split the
    // same way.
    if (detail::check_context("imnodes_clear_node_selection")) ImNodes::ClearNodeSelection(id);
}

void imnodes_clear_link_selection(int id) {
    if (detail::check_context("imnodes_clear_link_selection")) ImNodes::ClearLinkSelection(id);
}

void imnodes_clear_nodes_selection() {
    if (detail::check_context("imnodes_clear_nodes_selection")) ImNodes::ClearNodeSelection();
}

void imnodes_clear_links_selection() {
    if (detail::check_context("imnodes_clear_links_selection")) ImNodes::ClearLinkSelection();
}

// --- placement ---------------------------------------------------------------------------------

void imnodes_set_node_draggable(int id, bool draggable) {
    if (detail::check_context("imnodes_set_node_draggable")) ImNodes::SetNodeDraggable(id, draggable);
}

bool imnodes_get_node_screen_space_pos(int id, float* xy) {
    // The three getters differ only in origin: screen space counts from the screen's corner,
    // editor space from the editor canvas's corner, and grid space also takes out the panning, so
    // it stays put while the user scrolls.
    return pos_get("imnodes_get_node_screen_space_pos", id, xy, ImNodes::GetNodeScreenSpacePos);
}

bool imnodes_get_node_editor_space_pos(int id, float* xy) {
    return pos_get("imnodes_get_node_editor_space_pos", id, xy, ImNodes::GetNodeEditorSpacePos);
}

bool imnodes_get_node_grid_space_pos(int id, float* xy) {
    return pos_get("imnodes_get_node_grid_space_pos", id, xy, ImNodes::GetNodeGridSpacePos);
}

void imnodes_set_node_screen_space_pos(int id, float x, float y) {
    // The setters use the same three spaces, so a position read in one space should be written
    // back through the setter of that space.
    pos_set("imnodes_set_node_screen_space_pos", id, x, y, ImNodes::SetNodeScreenSpacePos);
}

void imnodes_set_node_editor_space_pos(int id, float x, float y) {
    pos_set("imnodes_set_node_editor_space_pos", id, x, y, ImNodes::SetNodeEditorSpacePos);
}

void imnodes_set_node_grid_space_pos(int id, float x, float y) {
    pos_set("imnodes_set_node_grid_space_pos", id, x, y, ImNodes::SetNodeGridSpacePos);
}

// --- minimap and style ---------------------------------------------------------------------------------

void imnodes_minimap(float size_fraction, int location) {
    const char* caller = "imnodes_minimap";
    if (!scope_check(caller, Scope::Editor)) return;
    // -1 stands for the default corner and must be replaced before the range test below, which
    // would refuse it.
    if (location == -1) location = ImNodesMiniMapLocation_TopLeft;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well. 0
    // is refused and 1 accepted.
    if (!(size_fraction > 0.0f && size_fraction <= 1.0f)) {
        detail::warn(caller, "size fraction outside (0, 1]");
        return;
    }
    if (location < ImNodesMiniMapLocation_BottomLeft || location > ImNodesMiniMapLocation_TopRight) {
        detail::warn(caller, "unknown minimap location");
        return;
    }
    ImNodes::MiniMap(size_fraction, location);
}

void imnodes_push_color_style(int index, const float* rgba) {
    const char* caller = "imnodes_push_color_style";
    if (!query_check(caller, rgba)) return;
    if (index < 0 || index >= ImNodesCol_COUNT) {
        detail::warn(caller, "unknown colour index");
        return;
    }
    // A component past 1 would carry into the next channel's byte.
    auto byte = [&](int i) { return static_cast<unsigned>(unit_clamped(rgba[i]) * 255.0f); };
    // The cast drops the fraction, so 0.5 becomes 127.5 and then 127. Out-of-range input is
    // clamped first: 1.7 gives 255, while -0.2 and NaN give 0.
    ImNodes::PushColorStyle(index, IM_COL32(byte(0), byte(1), byte(2), byte(3)));
}

void imnodes_pop_color_style() {
    if (!detail::check_context("imnodes_pop_color_style")) return;
    // Checked here because imnodes asserts on popping an empty stack.
    if (ImNodes::ColorStackSize() == 0) {
        detail::warn("imnodes_pop_color_style", "no colour pushed");
        return;
    }
    ImNodes::PopColorStyle();
}

void imnodes_push_style_var(int index, float value) {
    const char* caller = "imnodes_push_style_var";
    if (!detail::check_context(caller)) return;
    // The range test has to precede StyleVarIsFloat, which needs a valid index to look up.
    if (index < 0 || index >= ImNodesStyleVar_COUNT) {
        detail::warn(caller, "unknown style variable");
        return;
    }
    // This function carries one float, so variables that hold a pair, such as the node padding,
    // are refused and not half set.
    if (!ImNodes::StyleVarIsFloat(index)) {
        detail::warn(caller, "the style variable holds two floats");
        return;
    }
    if (!std::isfinite(value)) {
        detail::warn(caller, "value not finite");
        return;
    }
    ImNodes::PushStyleVar(index, value);
}

void imnodes_pop_style_var() {
    if (!detail::check_context("imnodes_pop_style_var")) return;
    if (ImNodes::StyleVarStackSize() == 0) {
        detail::warn("imnodes_pop_style_var", "no style variable pushed");
        return;
    }
    // Pops exactly one entry, the counterpart of one successful imnodes_push_style_var. A push
    // that was refused added nothing, so popping for it would undo an earlier one.
    ImNodes::PopStyleVar(1);
}

} // namespace qvk::imgui
