// The node editor's submission side: contexts, scopes, nodes, attributes and
// links as the host gives them, the queries over the last editor frame,
// selection, node placement and the style stacks. EndNodeEditor's work (mouse,
// drawing, minimap) is in imnodes_editor.cpp.
#include "qvk/support/imnodes/imnodes_internal.h"

#include <cstddef>

ImNodesStyle::ImNodesStyle() {
    // Entries are matched to ImNodesCol by position, so both orders must change together. An entry
    // left out at the end would become 0, which is fully transparent.
    static const ImU32 DEFAULTS[ImNodesCol_COUNT] = {
        IM_COL32(50, 50, 50, 255),    // NodeBackground
        IM_COL32(75, 75, 75, 255),    // NodeBackgroundHovered
        IM_COL32(75, 75, 75, 255),    // NodeBackgroundSelected
        IM_COL32(100, 100, 100, 255), // NodeOutline
        IM_COL32(41, 74, 122, 255),   // TitleBar
        IM_COL32(66, 150, 250, 255),  // TitleBarHovered
        IM_COL32(66, 150, 250, 255),  // TitleBarSelected
        IM_COL32(61, 133, 224, 200),  // Link
        IM_COL32(66, 150, 250, 255),  // LinkHovered
        IM_COL32(66, 150, 250, 255),  // LinkSelected
        IM_COL32(53, 150, 250, 180),  // Pin
        IM_COL32(53, 150, 250, 255),  // PinHovered
        IM_COL32(61, 133, 224, 30),   // BoxSelector
        IM_COL32(61, 133, 224, 150),  // BoxSelectorOutline
        IM_COL32(40, 40, 50, 200),    // GridBackground
        IM_COL32(200, 200, 200, 40),  // GridLine
        IM_COL32(240, 240, 240, 60),  // GridLinePrimary
        IM_COL32(25, 25, 25, 150),    // MiniMapBackground
        IM_COL32(25, 25, 25, 200),    // MiniMapBackgroundHovered
        IM_COL32(150, 150, 150, 100), // MiniMapOutline
        IM_COL32(150, 150, 150, 200), // MiniMapOutlineHovered
        IM_COL32(200, 200, 200, 100), // MiniMapNodeBackground
        IM_COL32(200, 200, 200, 255), // MiniMapNodeBackgroundHovered
        IM_COL32(200, 200, 240, 255), // MiniMapNodeBackgroundSelected
        IM_COL32(200, 200, 200, 100), // MiniMapNodeOutline
        IM_COL32(61, 133, 224, 200),  // MiniMapLink
        IM_COL32(66, 150, 250, 255),  // MiniMapLinkSelected
        IM_COL32(200, 200, 200, 25),  // MiniMapCanvas
        IM_COL32(200, 200, 200, 200), // MiniMapCanvasOutline
    };
    for (int i = 0; i < ImNodesCol_COUNT; ++i)
        Colors[i] = DEFAULTS[i];
}

namespace ImNodes {

namespace {

// The context that the functions here work on, null until one is created or set. Public calls test
// it for null, while the shared helpers Ctx, NodeFindOrCreate and ChannelSet dereference it
// directly.
ImNodesContext* GImNodes = nullptr;

// Style variables by index: how many floats and where they live.
struct VarInfo {
    // 1 for a plain float, 2 for an ImVec2. PushStyleVar accepts just the single floats.
    int Count;
    std::size_t Offset;
};

// Rows follow the order of ImNodesStyleVar, since the enum value is the index.
const VarInfo VAR_INFO[ImNodesStyleVar_COUNT] = {
    {1, offsetof(ImNodesStyle, GridSpacing)},       {1, offsetof(ImNodesStyle, NodeCornerRounding)},
    {2, offsetof(ImNodesStyle, NodePadding)},       {1, offsetof(ImNodesStyle, NodeBorderThickness)},
    {1, offsetof(ImNodesStyle, LinkThickness)},     {1, offsetof(ImNodesStyle, LinkLineSegmentsPerLength)},
    {1, offsetof(ImNodesStyle, LinkHoverDistance)}, {1, offsetof(ImNodesStyle, PinCircleRadius)},
    {1, offsetof(ImNodesStyle, PinQuadSideLength)}, {1, offsetof(ImNodesStyle, PinTriangleSideLength)},
    {1, offsetof(ImNodesStyle, PinLineThickness)},  {1, offsetof(ImNodesStyle, PinHoverRadius)},
    {1, offsetof(ImNodesStyle, PinOffset)},         {2, offsetof(ImNodesStyle, MiniMapPadding)},
    {2, offsetof(ImNodesStyle, MiniMapOffset)},
};

// Does no range check of its own: items come through StyleVarIsFloat before they are pushed, and
// PopStyleVar reads back what was pushed.
float* VarFloat(ImNodesStyle& style, ImNodesStyleVar item) {
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&style) + VAR_INFO[item].Offset);
}

// Host calls outside an editor frame count for the next one, so that a node
// placed before its first submission survives that frame's clean-up.
unsigned UseStamp(const ImNodesContext& g) {
    // BeginNodeEditor increments EditorFrame first, so with the counter at 7 a call made between
    // editors is stamped 8, the number the next frame will carry.
    return g.Scope == Scope::None ? g.EditorFrame + 1 : g.EditorFrame;
}

// Origin is in grid space. For example, origin (100, 50) with panning (10, 0) and a canvas corner
// at (200, 80) gives (310, 130) on screen. SetNodeScreenSpacePos is the inverse.
ImVec2 NodeScreenOrigin(const ImNodesContext& g, const NodeState& s) {
    return s.Origin + g.Panning + g.Canvas.Min;
}

// BeginNode opens one ImGui group and EndNode closes it. Title bars and attributes open none, so
// all three scopes inside a node expect the same depth.
int ExpectedGroupDepth(Scope scope, int editor_depth) {
    switch (scope) {
    case Scope::Node:
    case Scope::TitleBar:
    case Scope::Attribute:
        return editor_depth + 1;
    default:
        return editor_depth;
    }
}

// Where the lines laid out since `top` end. Attributes and title bars are
// measured so rather than by groups of their own: a node has many, and the
// node's group already holds them.
float LinesBottom(float top) {
    const ImGuiWindow* window = GImGui->CurrentWindow;
    // The maximum with top gives an empty title bar or attribute zero height instead of picking up
    // a line that ended above it.
    return ImMax(top, window->DC.CursorPosPrevLine.y + window->DC.PrevLineSize.y);
}

void AttributeBegin(int id, ImNodesPinShape shape, bool output) {
    ImNodesContext* g = GImNodes;
    if (g == nullptr) return;
    // Cleared ahead of the scope test, so that a refused call does not leave an earlier duplicate
    // being reported. BeginNode and Link do the same.
    g->LastDuplicate = false;
    if (g->Scope != Scope::Node || !ScopeIntact()) return;
    g->Scope = Scope::Attribute;
    // Stays -1 for a duplicate pin or a pin in a duplicate node. AttributeEnd then just closes the
    // scope and records nothing.
    g->CurrentPin = -1;
    const int index = static_cast<int>(g->FramePins.size());
    // The first pin with an id wins for the frame. Inside a duplicate node CurrentNode is -1, so
    // its pins are neither entered in the index nor reported as duplicates themselves.
    g->LastDuplicate = g->CurrentNode >= 0 && !g->PinIndex.Insert(id, index);
    if (g->CurrentNode >= 0 && !g->LastDuplicate) {
        PinFrame pin;
        pin.Id = id;
        pin.Node = g->CurrentNode;
        pin.Output = output;
        // A shape outside the enum's range, such as a value cast from an integer, falls back to a
        // filled circle.
        pin.Shape = shape >= ImNodesPinShape_Circle && shape <= ImNodesPinShape_QuadFilled
                        ? shape
                        : ImNodesPinShape_CircleFilled;
        g->CurrentPin = index;
        g->FramePins.push_back(pin);
    }
    // Pushed for duplicates too, because AttributeEnd pops without checking which kind it closes.
    ImGui::PushID(id);
    g->AttributeTop = ImGui::GetCursorScreenPos().y;
}

void AttributeEnd() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope != Scope::Attribute || !ScopeIntact()) return;
    ImGui::PopID();
    if (g->CurrentPin >= 0) {
        PinFrame& pin = g->FramePins[static_cast<std::size_t>(g->CurrentPin)];
        // The pin sits level with the middle of its contents: a top of 100 and a bottom of 120
        // give 110.
        pin.CenterY = 0.5f * (g->AttributeTop + LinesBottom(g->AttributeTop));
        // PinEnd is one past the node's last pin. Nodes cannot nest, so a node's pins are adjacent
        // in FramePins and the range from PinBegin to PinEnd describes them fully.
        g->FrameNodes[static_cast<std::size_t>(pin.Node)].PinEnd = g->CurrentPin + 1;
    }
    g->CurrentPin = -1;
    g->Scope = Scope::Node;
}

// Writes the id only when a result is set; otherwise the caller's variable keeps its value. A null
// pointer asks just for the yes or no.
bool ResultId(const IdResult& result, int* id) {
    if (!result.Set) return false;
    if (id != nullptr) *id = result.Id;
    return true;
}

} // namespace

// --- shared helpers ------------------------------------------------------------------------

ImNodesContext& Ctx() {
    // The caller must make sure that a context is current.
    return *GImNodes;
}

NodeState& NodeFindOrCreate(int node_id) {
    ImNodesContext& g = *GImNodes;
    // An unknown id gets a fresh entry here, which makes NodeKnown true for it from then on. The
    // stamp below is raised and never lowered, so a later use cannot shorten the entry's life.
    NodeState& s = g.Nodes[node_id];
    s.LastUse = ImMax(s.LastUse, UseStamp(g));
    return s;
}

void ChannelSet(int channel) {
    ImNodesContext& g = *GImNodes;
    // DrawList is set between BeginNodeEditor and EndNodeEditor; outside that span there are no
    // channels to switch.
    if (g.DrawList == nullptr) return;
    g.Splitter.SetCurrentChannel(g.DrawList, channel);
}

// --- contexts ------------------------------------------------------------------------

ImNodesContext* CreateContext() {
    ImNodesContext* ctx = new ImNodesContext();
    // The first context becomes current by itself. Further ones need SetCurrentContext.
    if (GImNodes == nullptr) GImNodes = ctx;
    return ctx;
}

void DestroyContext(ImNodesContext* ctx) {
    // Null means the current context. Destroying another one leaves the current one in place, and
    // the global is cleared before the delete so that it does not dangle.
    if (ctx == nullptr) ctx = GImNodes;
    if (ctx == nullptr) return;
    if (ctx == GImNodes) GImNodes = nullptr;
    delete ctx;
}

ImNodesContext* GetCurrentContext() {
    return GImNodes;
}

void SetCurrentContext(ImNodesContext* ctx) {
    GImNodes = ctx;
}

// --- binding queries ------------------------------------------------------------------------

Scope CurrentScope() {
    return GImNodes != nullptr ? GImNodes->Scope : Scope::None;
}

bool LastSubmissionDuplicate() {
    return GImNodes != nullptr && GImNodes->LastDuplicate;
}

int ColorStackSize() {
    return GImNodes != nullptr ? GImNodes->ColorStack.Size : 0;
}

int StyleVarStackSize() {
    return GImNodes != nullptr ? GImNodes->VarStack.Size : 0;
}

bool StyleVarIsFloat(ImNodesStyleVar item) {
    // The range test must come first, because item indexes the table. Two-float variables such as
    // NodePadding give false.
    return item >= 0 && item < ImNodesStyleVar_COUNT && VAR_INFO[item].Count == 1;
}

// Tells whether ImGui is still where the open scope left it: same window, same group depth. If the
// editor began at depth 3, an open node expects 4; a group the host left open inside it makes 5,
// and EndNode then refuses to close anything.
bool ScopeIntact() {
    const ImNodesContext* g = GImNodes;
    const ImGuiContext* ig = GImGui;
    if (g == nullptr || g->Scope == Scope::None || ig == nullptr) return false;
    if (ig->CurrentWindow == nullptr || ig->CurrentWindow != g->CanvasWindow) return false;
    return ig->GroupStack.Size == ExpectedGroupDepth(g->Scope, g->EditorGroupDepth);
}

bool NodeKnown(int node_id) {
    return GImNodes != nullptr && GImNodes->Nodes.count(node_id) != 0;
}

void AbandonNodeEditor() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope == Scope::None) return;
    // A count above 1 means the list is still split. The channels must be merged before the draw
    // list pointer is dropped, or what was drawn into them would be missing from the list.
    if (g->DrawList != nullptr && g->Splitter._Count > 1) {
        g->Splitter.SetCurrentChannel(g->DrawList, CHANNEL_BASE);
        g->Splitter.Merge(g->DrawList);
    }
    g->Scope = Scope::None;
    g->DrawList = nullptr;
    g->CanvasWindow = nullptr;
    g->CurrentNode = -1;
    g->CurrentPin = -1;
    // Ends a drag in progress and clears the results, so that the queries do not answer from an
    // abandoned frame. Node positions and the selection are kept.
    g->Mode = Interaction::None;
    g->Results = FrameResults();
}

// --- the editor ------------------------------------------------------------------------

void BeginNodeEditor() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope != Scope::None || GImGui == nullptr || GImGui->CurrentWindow == nullptr)
        return;
    // Advancing the counter makes the Submitted stamps of earlier frames out of date, which lets
    // BeginNode tell a node's first submission from a repeat without resetting each entry.
    ++g->EditorFrame;
    g->Results = FrameResults();
    // Both resets take the previous frame's counts, so they have to run before the lists are
    // cleared.
    g->PinIndex.Reset(g->FramePins.size());
    g->LinkIndex.Reset(g->FrameLinks.size());
    g->FrameNodes.clear();
    g->FramePins.clear();
    g->FrameLinks.clear();
    g->CurrentNode = -1;
    g->CurrentPin = -1;
    // The minimap is requested anew each frame; without a MiniMap call it stays off.
    g->MiniMapShown = false;

    ImGui::BeginChild("##imnodes_editor", ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoScrollWithMouse);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    g->Scope = Scope::Editor;
    g->CanvasWindow = window;
    g->DrawList = window->DrawList;
    // Taken after BeginChild, so groups the host already had open are part of the baseline
    // ScopeIntact compares with.
    g->EditorGroupDepth = GImGui->GroupStack.Size;
    // Kept after the editor ends, so that screen positions asked for or set between frames use the
    // last known canvas corner.
    g->Canvas = window->Rect();
    // Merged at every editor end (or when an editor left open is closed), so
    // the splitter is whole again here, as Split requires.
    g->Splitter.Split(g->DrawList, CHANNEL_COUNT);
    DrawGrid();
}

void EndNodeEditor() {
    ImNodesContext* g = GImNodes;
    // An open node, title bar or attribute makes this return with the editor still open, since the
    // scope is then not Editor.
    if (g == nullptr || g->Scope != Scope::Editor || !ScopeIntact()) return;
    // Runs while the scope, draw list and canvas window are still set. EndChild comes last because
    // the canvas must stay the current window until then.
    EditorFinish();
    g->Scope = Scope::None;
    g->DrawList = nullptr;
    g->CanvasWindow = nullptr;
    ImGui::EndChild();
}

void MiniMap(float minimap_size_fraction, ImNodesMiniMapLocation location) {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope != Scope::Editor) return;
    // Accepts fractions above 0 up to and including 1, and the form of the test refuses NaN. A
    // refused call leaves an earlier request of this frame standing.
    if (!(minimap_size_fraction > 0.0f && minimap_size_fraction <= 1.0f)) return;
    if (location < ImNodesMiniMapLocation_BottomLeft || location > ImNodesMiniMapLocation_TopRight) return;
    g->MiniMapShown = true;
    g->MiniMapFraction = minimap_size_fraction;
    g->MiniMapLocation = location;
}

// --- nodes, attributes, links ------------------------------------------------------------------------

void BeginNode(int id) {
    ImNodesContext* g = GImNodes;
    if (g == nullptr) return;
    g->LastDuplicate = false;
    if (g->Scope != Scope::Editor || !ScopeIntact()) return;
    NodeState& s = NodeFindOrCreate(id);
    g->Scope = Scope::Node;
    // -1 marks a duplicate node until the other branch assigns a real index. The calls up to
    // EndNode use it to skip recording.
    g->CurrentNode = -1;
    const ImVec2 origin = NodeScreenOrigin(*g, s);
    // The first node with an id in a frame stamps Submitted below; a second one finds the stamp
    // equal to EditorFrame.
    g->LastDuplicate = s.Submitted == g->EditorFrame;
    if (g->LastDuplicate) {
        // The contents of a second node with the id are drawn nowhere.
        ChannelSet(CHANNEL_DISCARD);
        // A separate id scope keeps the widgets of the second node from clashing with those of the
        // first. Both branches push exactly one id, which EndNode pops.
        ImGui::PushID("##imnodes_duplicate");
    } else {
        s.Submitted = g->EditorFrame;
        NodeFrame frame;
        frame.Id = id;
        // Used again in EndNode, so the entry in Nodes has to stay at this address until the node
        // is closed.
        frame.State = &s;
        // Starts as a single point at the origin; EndNode extends Max once the contents are
        // measured.
        frame.Rect = ImRect(origin, origin);
        frame.TitleBottom = origin.y;
        // The raised node has a channel of its own, so its place in the drawing order does not
        // depend on when the host submits it.
        frame.Channel = g->HasRaised && g->RaisedNode == id ? CHANNEL_RAISED : CHANNEL_NODES;
        // An empty pin range, starting where the next pin will be stored. AttributeEnd moves
        // PinEnd on.
        frame.PinBegin = frame.PinEnd = static_cast<int>(g->FramePins.size());
        g->CurrentNode = static_cast<int>(g->FrameNodes.size());
        ChannelSet(frame.Channel);
        // Called before the contents are laid out, when their size is still unknown. EndNode calls
        // NodeBackgroundFit with the final rect.
        NodeBackgroundBegin(frame, s);
        g->FrameNodes.push_back(frame);
        ImGui::PushID(id);
    }
    // Remembered as the left edge to which EndNodeTitleBar returns the cursor.
    g->ContentX = origin.x + g->Style.NodePadding.x;
    // The cursor must be placed before BeginGroup, which takes its starting corner from it.
    ImGui::SetCursorScreenPos(origin + g->Style.NodePadding);
    ImGui::BeginGroup();
}

void EndNode() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope != Scope::Node || !ScopeIntact()) return;
    // EndGroup turns the whole content into the last item, and GetItemRectMax below reads its
    // corner. No other item may be submitted in between.
    ImGui::EndGroup();
    ImGui::PopID();
    if (g->CurrentNode >= 0) {
        NodeFrame& frame = g->FrameNodes[static_cast<std::size_t>(g->CurrentNode)];
        // An empty node still gets padding on both sides: with a padding of (8, 8) it measures at
        // least 16 by 16.
        const ImVec2 content_max = ImMax(ImGui::GetItemRectMax(), frame.Rect.Min + g->Style.NodePadding);
        frame.Rect.Max = ImMax(content_max + g->Style.NodePadding, frame.Rect.Max);
        NodeBackgroundFit(frame, *frame.State);
    } else {
        ChannelSet(CHANNEL_NODES); // out of the channel that is dropped
    }
    g->CurrentNode = -1;
    g->Scope = Scope::Editor;
}

void BeginNodeTitleBar() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope != Scope::Node || !ScopeIntact()) return;
    g->Scope = Scope::TitleBar;
    // Shares this field with attributes, which is possible because a title bar and an attribute
    // cannot be open together.
    g->AttributeTop = ImGui::GetCursorScreenPos().y;
}

void EndNodeTitleBar() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->Scope != Scope::TitleBar || !ScopeIntact()) return;
    g->Scope = Scope::Node;
    // One padding closes the title bar and a second separates it from the body: lines ending at y
    // 130 with padding 8 put TitleBottom at 138 and the next content at 146.
    const float bottom = LinesBottom(g->AttributeTop) + g->Style.NodePadding.y;
    if (g->CurrentNode >= 0) g->FrameNodes[static_cast<std::size_t>(g->CurrentNode)].TitleBottom = bottom;
    // Done for duplicate nodes as well, so that their layout proceeds normally although nothing is
    // recorded.
    ImGui::SetCursorScreenPos(ImVec2(g->ContentX, bottom + g->Style.NodePadding.y));
}

void BeginInputAttribute(int id, ImNodesPinShape shape) {
    AttributeBegin(id, shape, false);
}

void EndInputAttribute() {
    AttributeEnd();
}

void BeginOutputAttribute(int id, ImNodesPinShape shape) {
    AttributeBegin(id, shape, true);
}

void EndOutputAttribute() {
    AttributeEnd();
}

void Link(int id, int start_attribute_id, int end_attribute_id) {
    ImNodesContext* g = GImNodes;
    if (g == nullptr) return;
    g->LastDuplicate = false;
    // A link lays out no ImGui items, so the scope alone is checked and not the window or group
    // depth.
    if (g->Scope != Scope::Editor) return;
    // The first link with an id wins. The attribute ids are stored as given, without a check that
    // such pins were submitted, so links may come before their nodes.
    g->LastDuplicate = !g->LinkIndex.Insert(id, static_cast<int>(g->FrameLinks.size()));
    if (g->LastDuplicate) return;
    LinkFrame link;
    link.Id = id;
    link.StartAttr = start_attribute_id;
    link.EndAttr = end_attribute_id;
    g->FrameLinks.push_back(link);
}

// --- queries ------------------------------------------------------------------------

bool IsEditorHovered() {
    // BeginNodeEditor resets Results, so this and the following queries belong after
    // EndNodeEditor.
    return GImNodes != nullptr && GImNodes->Results.EditorHovered;
}

bool IsNodeHovered(int* node_id) {
    return GImNodes != nullptr && ResultId(GImNodes->Results.HoveredNode, node_id);
}

bool IsLinkHovered(int* link_id) {
    return GImNodes != nullptr && ResultId(GImNodes->Results.HoveredLink, link_id);
}

bool IsPinHovered(int* attribute_id) {
    return GImNodes != nullptr && ResultId(GImNodes->Results.HoveredPin, attribute_id);
}

bool IsLinkStarted(int* started_at_attribute_id) {
    return GImNodes != nullptr && ResultId(GImNodes->Results.LinkStarted, started_at_attribute_id);
}

// The unnamed flag has no effect on the answer.
bool IsLinkDropped(int* started_at_attribute_id, bool) {
    return GImNodes != nullptr && ResultId(GImNodes->Results.LinkDropped, started_at_attribute_id);
}

bool IsLinkCreated(int* started_at_attribute_id, int* ended_at_attribute_id, bool* created_from_snap) {
    return IsLinkCreated(nullptr, started_at_attribute_id, nullptr, ended_at_attribute_id, created_from_snap);
}

bool IsLinkCreated(int* started_at_node_id, int* started_at_attribute_id, int* ended_at_node_id,
                   int* ended_at_attribute_id, bool* created_from_snap) {
    // When no link was created the outputs are left untouched, so callers must test the return
    // value before reading them.
    if (GImNodes == nullptr || !GImNodes->Results.LinkCreated) return false;
    const FrameResults& r = GImNodes->Results;
    if (started_at_node_id != nullptr) *started_at_node_id = r.CreatedStartNode;
    if (started_at_attribute_id != nullptr) *started_at_attribute_id = r.CreatedStartPin;
    if (ended_at_node_id != nullptr) *ended_at_node_id = r.CreatedEndNode;
    if (ended_at_attribute_id != nullptr) *ended_at_attribute_id = r.CreatedEndPin;
    // Snapping is not reported: this output is false for each created link.
    if (created_from_snap != nullptr) *created_from_snap = false;
    return true;
}

bool IsLinkDestroyed(int*) {
    // Constant answer; the id is not written.
    return false;
}

// --- selection ------------------------------------------------------------------------

int NumSelectedNodes() {
    return GImNodes != nullptr ? static_cast<int>(GImNodes->SelectedNodes.size()) : 0;
}

int NumSelectedLinks() {
    return GImNodes != nullptr ? static_cast<int>(GImNodes->SelectedLinks.size()) : 0;
}

void GetSelectedNodes(int* node_ids) {
    if (GImNodes == nullptr || node_ids == nullptr) return;
    // The array must have room for NumSelectedNodes() ids, as no size is passed to check against.
    // The ids come in the container's own order. GetSelectedLinks works the same way with
    // NumSelectedLinks().
    for (int id : GImNodes->SelectedNodes)
        *node_ids++ = id;
}

void GetSelectedLinks(int* link_ids) {
    if (GImNodes == nullptr || link_ids == nullptr) return;
    for (int id : GImNodes->SelectedLinks)
        *link_ids++ = id;
}

void ClearNodeSelection() {
    if (GImNodes != nullptr) GImNodes->SelectedNodes.clear();
}

void ClearLinkSelection() {
    if (GImNodes != nullptr) GImNodes->SelectedLinks.clear();
}

void SelectNode(int node_id) {
    if (GImNodes == nullptr) return;
    // Creates the state of a node not yet submitted and renews its stamp, so a node can be
    // selected ahead of its first frame. SelectLink has no such state and stores just the id.
    NodeFindOrCreate(node_id);
    GImNodes->SelectedNodes.insert(node_id);
}

void ClearNodeSelection(int node_id) {
    if (GImNodes != nullptr) GImNodes->SelectedNodes.erase(node_id);
}

bool IsNodeSelected(int node_id) {
    return GImNodes != nullptr && GImNodes->SelectedNodes.count(node_id) != 0;
}

void SelectLink(int link_id) {
    if (GImNodes != nullptr) GImNodes->SelectedLinks.insert(link_id);
}

void ClearLinkSelection(int link_id) {
    if (GImNodes != nullptr) GImNodes->SelectedLinks.erase(link_id);
}

bool IsLinkSelected(int link_id) {
    return GImNodes != nullptr && GImNodes->SelectedLinks.count(link_id) != 0;
}

// --- node placement ------------------------------------------------------------------------

void SetNodeDraggable(int node_id, bool draggable) {
    // Creates the node if needed, so the setting can precede the first BeginNode. The position
    // setters below do likewise.
    if (GImNodes != nullptr) NodeFindOrCreate(node_id).Draggable = draggable;
}

void SetNodeScreenSpacePos(int node_id, const ImVec2& screen_space_pos) {
    if (GImNodes == nullptr) return;
    // Undoes NodeScreenOrigin: screen (310, 130) less the corner (200, 80) and panning (10, 0)
    // stores (100, 50). Later panning then moves the node with the grid.
    NodeFindOrCreate(node_id).Origin = screen_space_pos - GImNodes->Canvas.Min - GImNodes->Panning;
}

void SetNodeEditorSpacePos(int node_id, const ImVec2& editor_space_pos) {
    if (GImNodes == nullptr) return;
    // Editor space is measured from the canvas corner, so only panning is taken off.
    NodeFindOrCreate(node_id).Origin = editor_space_pos - GImNodes->Panning;
}

void SetNodeGridSpacePos(int node_id, const ImVec2& grid_pos) {
    if (GImNodes != nullptr) NodeFindOrCreate(node_id).Origin = grid_pos;
}

ImVec2 GetNodeScreenSpacePos(int node_id) {
    // An unknown node has editor position (0, 0) and therefore yields the canvas corner.
    return GetNodeEditorSpacePos(node_id) + (GImNodes != nullptr ? GImNodes->Canvas.Min : ImVec2());
}

ImVec2 GetNodeEditorSpacePos(int node_id) {
    // This test handles a missing context and also keeps the lookup below from creating an entry.
    // Reading a position does not renew the node's stamp.
    if (!NodeKnown(node_id)) return ImVec2(0.0f, 0.0f);
    return GImNodes->Nodes[node_id].Origin + GImNodes->Panning;
}

ImVec2 GetNodeGridSpacePos(int node_id) {
    if (!NodeKnown(node_id)) return ImVec2(0.0f, 0.0f);
    return GImNodes->Nodes[node_id].Origin;
}

// --- style ------------------------------------------------------------------------

void PushColorStyle(ImNodesCol item, unsigned int color) {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || item < 0 || item >= ImNodesCol_COUNT) return;
    // The old value is saved with its index, so nested pushes of one colour unwind correctly in
    // reverse order.
    g->ColorStack.push_back({item, g->Style.Colors[item]});
    g->Style.Colors[item] = color;
}

void PopColorStyle() {
    ImNodesContext* g = GImNodes;
    if (g == nullptr || g->ColorStack.Size == 0) return;
    // A reference into the stack, so the value must be written back before pop_back.
    const ColorPush& top = g->ColorStack.back();
    g->Style.Colors[top.Item] = top.Previous;
    g->ColorStack.pop_back();
}

void PushStyleVar(ImNodesStyleVar style_item, float value) {
    ImNodesContext* g = GImNodes;
    // A refused variable pushes nothing, so the host must not count it when popping.
    if (g == nullptr || !StyleVarIsFloat(style_item)) return;
    float* target = VarFloat(g->Style, style_item);
    g->VarStack.push_back({style_item, *target});
    *target = value;
}

void PopStyleVar(int count) {
    ImNodesContext* g = GImNodes;
    if (g == nullptr) return;
    // Stops at an empty stack, and a count of 0 or less does nothing. If a value of 3 was pushed
    // to 5 and then to 7, popping two restores 5 and then 3.
    for (; count > 0 && g->VarStack.Size > 0; --count) {
        const VarPush& top = g->VarStack.back();
        *VarFloat(g->Style, top.Item) = top.Previous;
        g->VarStack.pop_back();
    }
}

} // namespace ImNodes
