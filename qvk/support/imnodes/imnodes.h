#pragma once
// A node editor drawn with Dear ImGui 1.86: a grid panned with the middle
// button, nodes laid out from the widgets the host submits between BeginNode
// and EndNode (a title bar on top, input pins on the left edge, output pins on
// the right), Bezier links between pins, link dragging from a pin, click and
// box selection, node dragging and a minimap. Only what the GUI binding calls
// is here.
//
// Three spaces: grid space is where a node's origin is kept; editor space is
// grid space moved by the panning; screen space is editor space moved to the
// editor canvas's top-left corner.
//
// Calls made outside their scope (a node outside an editor, an attribute
// outside a node, an end without its begin), duplicate node or pin ids within
// one editor frame, pops past a stack and unknown style indices are ignored
// here rather than asserted on.
#include <imgui/imgui.h>

struct ImNodesContext;

enum ImNodesCol_ {
    ImNodesCol_NodeBackground = 0,
    ImNodesCol_NodeBackgroundHovered,
    ImNodesCol_NodeBackgroundSelected,
    ImNodesCol_NodeOutline,
    ImNodesCol_TitleBar,
    ImNodesCol_TitleBarHovered,
    ImNodesCol_TitleBarSelected,
    ImNodesCol_Link,
    ImNodesCol_LinkHovered,
    ImNodesCol_LinkSelected,
    ImNodesCol_Pin,
    ImNodesCol_PinHovered,
    ImNodesCol_BoxSelector,
    ImNodesCol_BoxSelectorOutline,
    ImNodesCol_GridBackground,
    ImNodesCol_GridLine,
    ImNodesCol_GridLinePrimary,
    ImNodesCol_MiniMapBackground,
    ImNodesCol_MiniMapBackgroundHovered,
    ImNodesCol_MiniMapOutline,
    ImNodesCol_MiniMapOutlineHovered,
    ImNodesCol_MiniMapNodeBackground,
    ImNodesCol_MiniMapNodeBackgroundHovered,
    ImNodesCol_MiniMapNodeBackgroundSelected,
    ImNodesCol_MiniMapNodeOutline,
    ImNodesCol_MiniMapLink,
    ImNodesCol_MiniMapLinkSelected,
    ImNodesCol_MiniMapCanvas,
    ImNodesCol_MiniMapCanvasOutline,
    ImNodesCol_COUNT
};

// NodePadding, MiniMapPadding and MiniMapOffset are two floats; the rest one.
enum ImNodesStyleVar_ {
    ImNodesStyleVar_GridSpacing = 0,
    ImNodesStyleVar_NodeCornerRounding,
    ImNodesStyleVar_NodePadding,
    ImNodesStyleVar_NodeBorderThickness,
    ImNodesStyleVar_LinkThickness,
    ImNodesStyleVar_LinkLineSegmentsPerLength,
    ImNodesStyleVar_LinkHoverDistance,
    ImNodesStyleVar_PinCircleRadius,
    ImNodesStyleVar_PinQuadSideLength,
    ImNodesStyleVar_PinTriangleSideLength,
    ImNodesStyleVar_PinLineThickness,
    ImNodesStyleVar_PinHoverRadius,
    ImNodesStyleVar_PinOffset,
    ImNodesStyleVar_MiniMapPadding,
    ImNodesStyleVar_MiniMapOffset,
    ImNodesStyleVar_COUNT
};

enum ImNodesStyleFlags_ {
    ImNodesStyleFlags_None = 0,
    ImNodesStyleFlags_NodeOutline = 1 << 0,
    ImNodesStyleFlags_GridLines = 1 << 2,
    ImNodesStyleFlags_GridLinesPrimary = 1 << 3,
};

enum ImNodesPinShape_ {
    ImNodesPinShape_Circle = 0,
    ImNodesPinShape_CircleFilled,
    ImNodesPinShape_Triangle,
    ImNodesPinShape_TriangleFilled,
    ImNodesPinShape_Quad,
    ImNodesPinShape_QuadFilled,
};

enum ImNodesMiniMapLocation_ {
    ImNodesMiniMapLocation_BottomLeft = 0,
    ImNodesMiniMapLocation_BottomRight,
    ImNodesMiniMapLocation_TopLeft,
    ImNodesMiniMapLocation_TopRight,
};

typedef int ImNodesCol;
typedef int ImNodesStyleVar;
typedef int ImNodesStyleFlags;
typedef int ImNodesPinShape;
typedef int ImNodesMiniMapLocation;

struct ImNodesStyle {
    float GridSpacing = 24.0f;
    float NodeCornerRounding = 4.0f;
    ImVec2 NodePadding = ImVec2(8.0f, 8.0f);
    float NodeBorderThickness = 1.0f;
    float LinkThickness = 3.0f;
    float LinkLineSegmentsPerLength = 0.1f;
    float LinkHoverDistance = 10.0f;
    float PinCircleRadius = 4.0f;
    float PinQuadSideLength = 7.0f;
    float PinTriangleSideLength = 9.5f;
    float PinLineThickness = 1.0f;
    float PinHoverRadius = 10.0f;
    float PinOffset = 0.0f;
    ImVec2 MiniMapPadding = ImVec2(8.0f, 8.0f);
    ImVec2 MiniMapOffset = ImVec2(4.0f, 4.0f);
    ImNodesStyleFlags Flags = ImNodesStyleFlags_NodeOutline | ImNodesStyleFlags_GridLines;
    unsigned int Colors[ImNodesCol_COUNT];

    ImNodesStyle();
};

namespace ImNodes {

// --- contexts ------------------------------------------------------------------------
ImNodesContext* CreateContext();
// Null destroys the current context.
void DestroyContext(ImNodesContext* ctx = nullptr);
ImNodesContext* GetCurrentContext();
void SetCurrentContext(ImNodesContext* ctx);

// --- the editor ------------------------------------------------------------------------
// The editor fills the rest of the current window as a child window.
void BeginNodeEditor();
void EndNodeEditor();
// The minimap of the nodes in one corner of the canvas, `minimap_size_fraction`
// (0, 1] of the canvas size; a click or drag in it centres the view there.
// Called inside the editor, outside any node.
void MiniMap(float minimap_size_fraction = 0.2f,
             ImNodesMiniMapLocation location = ImNodesMiniMapLocation_TopLeft);

// --- nodes, attributes, links ------------------------------------------------------------------------
void BeginNode(int id);
void EndNode();
void BeginNodeTitleBar();
void EndNodeTitleBar();
void BeginInputAttribute(int id, ImNodesPinShape shape = ImNodesPinShape_CircleFilled);
void EndInputAttribute();
void BeginOutputAttribute(int id, ImNodesPinShape shape = ImNodesPinShape_CircleFilled);
void EndOutputAttribute();
void Link(int id, int start_attribute_id, int end_attribute_id);

// --- what the last editor frame saw (call after EndNodeEditor) ------------------------------------------
bool IsEditorHovered();
bool IsNodeHovered(int* node_id);
bool IsLinkHovered(int* link_id);
bool IsPinHovered(int* attribute_id);
bool IsLinkStarted(int* started_at_attribute_id);
// A link dragged from a pin and released where no link can be made.
bool IsLinkDropped(int* started_at_attribute_id = nullptr, bool including_detached_links = true);
// A link dragged from a pin and released on a pin it may join. The start is
// the output pin's side whichever end the drag began at. Links are never made
// by snapping here, so *created_from_snap is always false.
bool IsLinkCreated(int* started_at_attribute_id, int* ended_at_attribute_id,
                   bool* created_from_snap = nullptr);
bool IsLinkCreated(int* started_at_node_id, int* started_at_attribute_id, int* ended_at_node_id,
                   int* ended_at_attribute_id, bool* created_from_snap = nullptr);
// Links are never detached here: always false.
bool IsLinkDestroyed(int* link_id);

// --- selection ------------------------------------------------------------------------
int NumSelectedNodes();
int NumSelectedLinks();
// Ascending ids; the array holds NumSelectedNodes() / NumSelectedLinks() ints.
void GetSelectedNodes(int* node_ids);
void GetSelectedLinks(int* link_ids);
void ClearNodeSelection();
void ClearLinkSelection();
void SelectNode(int node_id);
void ClearNodeSelection(int node_id);
bool IsNodeSelected(int node_id);
void SelectLink(int link_id);
void ClearLinkSelection(int link_id);
bool IsLinkSelected(int link_id);

// --- node placement ------------------------------------------------------------------------
void SetNodeDraggable(int node_id, bool draggable);
void SetNodeScreenSpacePos(int node_id, const ImVec2& screen_space_pos);
void SetNodeEditorSpacePos(int node_id, const ImVec2& editor_space_pos);
void SetNodeGridSpacePos(int node_id, const ImVec2& grid_pos);
// (0, 0) for a node the editor does not know.
ImVec2 GetNodeScreenSpacePos(int node_id);
ImVec2 GetNodeEditorSpacePos(int node_id);
ImVec2 GetNodeGridSpacePos(int node_id);

// --- style ------------------------------------------------------------------------
void PushColorStyle(ImNodesCol item, unsigned int color);
void PopColorStyle();
// Float variables only; a two-float variable is ignored.
void PushStyleVar(ImNodesStyleVar style_item, float value);
void PopStyleVar(int count = 1);

} // namespace ImNodes
