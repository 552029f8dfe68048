#pragma once
// The node editor's context: what persists between frames (node origins,
// selection, the node drawn on top, the interaction under way, style stacks) and what
// one editor frame collects (node rectangles, pins, links) before
// EndNodeEditor resolves the mouse against it and draws. Also the few
// read-only queries a binding needs to refuse calls before they reach the
// editor, and the reset of an editor left open at the end of a frame.
// ImVec2's operators come with Dear ImGui's internal header only when asked
// for before its first inclusion.
#ifndef IMGUI_DEFINE_MATH_OPERATORS
#define IMGUI_DEFINE_MATH_OPERATORS
#endif
#include "qvk/support/imnodes/imnodes.h"

#include <imgui/imgui_internal.h>

#include <cstddef>
#include <set>
#include <unordered_map>
#include <vector>

namespace ImNodes {

enum class Scope { None, Editor, Node, TitleBar, Attribute };

enum class Interaction { None, NodeDrag, LinkDrag, BoxSelect, Panning, MiniMapDrag };

struct NodeState {
    ImVec2 Origin = ImVec2(0.0f, 0.0f); // grid space
    bool Draggable = true;
    // Editor frame of the last submission or host call; older states are
    // dropped at EndNodeEditor.
    unsigned LastUse = 0;
    // Editor frame of the last submission: a second BeginNode with the id in
    // the same frame is ignored.
    unsigned Submitted = 0;
    // Size and title bar height of the last layout (0: none yet), from which
    // the next frame draws the background before the contents are known.
    ImVec2 Size = ImVec2(0.0f, 0.0f);
    float TitleHeight = 0.0f;
};

struct NodeFrame {
    int Id = 0;
    NodeState* State = nullptr;
    ImRect Rect;           // screen space
    float TitleBottom = 0; // screen y; equal to Rect.Min.y without a title bar
    int Channel = 0;       // CHANNEL_NODES, or CHANNEL_RAISED for the node clicked last
    int PinBegin = 0;      // the node's pins in the frame's pin list
    int PinEnd = 0;
    // The background drawn ahead of the contents at the size guessed from
    // the last layout, then fitted: vertex ranges of the body, the title
    // bar and the outline in the canvas list, and the colours they carry.
    ImVec2 GuessMax;
    float GuessTitleBottom = 0.0f;
    int VtxBody = 0, VtxTitle = 0, VtxOutline = 0, VtxEnd = 0;
    ImU32 DrawnBody = 0, DrawnTitle = 0;
};

struct PinFrame {
    int Id = 0;
    int Node = 0; // index into the frame's nodes
    bool Output = false;
    ImNodesPinShape Shape = ImNodesPinShape_CircleFilled;
    float CenterY = 0.0f;
    ImVec2 Pos;
    int VtxBegin = 0, VtxEnd = 0; // drawn at its node's end
    ImU32 Drawn = 0;
};

struct LinkFrame {
    int Id = 0;
    int StartAttr = 0;
    int EndAttr = 0;
    int StartPin = -1; // indices into the frame's pins once resolved
    int EndPin = -1;
};

struct Bezier {
    ImVec2 P0, P1, P2, P3;
    int Segments = 1;
};

// One query result of the last editor frame.
struct IdResult {
    bool Set = false;
    int Id = 0;
};

struct FrameResults {
    bool EditorHovered = false;
    IdResult HoveredNode, HoveredLink, HoveredPin, LinkStarted, LinkDropped;
    bool LinkCreated = false;
    int CreatedStartPin = 0, CreatedEndPin = 0, CreatedStartNode = 0, CreatedEndNode = 0;
};

// Ids of one editor frame to their index in its lists: open addressing over
// a power-of-two table emptied at each editor frame's begin, sized from the
// frame before, so a steady graph neither allocates nor chains.
class FrameIndex {
public:
    void Reset(std::size_t expected) {
        std::size_t capacity = 64;
        while (capacity < 2 * expected)
            capacity <<= 1;
        Slots.assign(capacity, Slot());
        Count = 0;
    }
    int Find(int id) const {
        if (Slots.empty()) return -1;
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
            if (Slots[i].Index < 0) return -1;
            if (Slots[i].Id == id) return Slots[i].Index;
        }
    }
    // False (and nothing changed) when the id is in the table already.
    bool Insert(int id, int index) {
        if (2 * (Count + 1) > Slots.size()) Grow();
        const std::size_t mask = Slots.size() - 1;
        std::size_t i = Hash(id) & mask;
        for (; Slots[i].Index >= 0; i = (i + 1) & mask)
            if (Slots[i].Id == id) return false;
        Slots[i] = {id, index};
        ++Count;
        return true;
    }

private:
    struct Slot {
        int Id = 0;
        int Index = -1; // -1: empty
    };
    std::vector<Slot> Slots;
    std::size_t Count = 0;

    static std::size_t Hash(int id) {
        unsigned h = static_cast<unsigned>(id);
        h ^= h >> 16;
        h *= 0x45d9f3bu;
        h ^= h >> 16;
        return h;
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(Slots);
        Reset(old.size());
        for (const Slot& slot : old)
            if (slot.Index >= 0) Insert(slot.Id, slot.Index);
    }
};

struct ColorPush {
    ImNodesCol Item;
    unsigned int Previous;
};

struct VarPush {
    ImNodesStyleVar Item;
    float Previous;
};

} // namespace ImNodes

struct ImNodesContext {
    ImNodesStyle Style;
    ImVector<ImNodes::ColorPush> ColorStack;
    ImVector<ImNodes::VarPush> VarStack;

    ImNodes::Scope Scope = ImNodes::Scope::None;
    unsigned EditorFrame = 0;
    ImGuiWindow* CanvasWindow = nullptr; // the canvas child, while an editor is open
    ImDrawList* DrawList = nullptr;
    ImDrawListSplitter Splitter;
    ImRect Canvas = ImRect(0.0f, 0.0f, 0.0f, 0.0f);
    ImVec2 Panning = ImVec2(0.0f, 0.0f);
    // Dear ImGui's group stack depth inside the canvas, before any node.
    int EditorGroupDepth = 0;
    // The current node's content column, and where its open title bar or
    // attribute began (screen space).
    float ContentX = 0.0f;
    float AttributeTop = 0.0f;

    std::unordered_map<int, ImNodes::NodeState> Nodes;
    std::set<int> SelectedNodes;
    std::set<int> SelectedLinks;

    // --- this editor frame ---
    std::vector<ImNodes::NodeFrame> FrameNodes;
    std::vector<ImNodes::PinFrame> FramePins;
    std::vector<ImNodes::LinkFrame> FrameLinks;
    ImNodes::FrameIndex PinIndex;
    ImNodes::FrameIndex LinkIndex;
    int CurrentNode = -1; // frame index, -1 for an ignored duplicate
    int CurrentPin = -1;  // frame index, -1 for an ignored duplicate
    bool LastDuplicate = false;
    bool MiniMapShown = false;
    float MiniMapFraction = 0.2f;
    ImNodesMiniMapLocation MiniMapLocation = ImNodesMiniMapLocation_TopLeft;

    // --- the interaction under way ---
    ImNodes::Interaction Mode = ImNodes::Interaction::None;
    ImVec2 ClickPos;
    int DragPin = 0; // id of the pin a link drag started at
    std::vector<std::pair<int, ImVec2>> DragOrigins;
    // The node clicked last, drawn above the others (which keep the order
    // the host gives them).
    int RaisedNode = 0;
    bool HasRaised = false;

    ImNodes::FrameResults Results;
};

namespace ImNodes {

// Channels of the canvas draw list: the grid and links; the contents of
// ignored duplicate nodes (dropped before the merge); the nodes in the order
// they come; the node clicked last; what is drawn over everything.
constexpr int CHANNEL_BASE = 0;
constexpr int CHANNEL_DISCARD = 1;
constexpr int CHANNEL_NODES = 2;
constexpr int CHANNEL_RAISED = 3;
constexpr int CHANNEL_OVERLAY = 4;
constexpr int CHANNEL_COUNT = 5;

// --- queries for a binding's checks ---------------------------------------------------
Scope CurrentScope();
// Whether the last BeginNode, Begin*Attribute or Link was ignored because
// its id was given before in the same editor frame.
bool LastSubmissionDuplicate();
int ColorStackSize();
int StyleVarStackSize();
// Whether the variable holds one float (false for two-float and unknown ones).
bool StyleVarIsFloat(ImNodesStyleVar item);
// Whether the current window is the open editor's canvas and Dear ImGui's
// group stack is as the current scope left it.
bool ScopeIntact();
// Whether a node's state exists (ids given to the placement calls).
bool NodeKnown(int node_id);

// Closes an editor left open after Dear ImGui's windows were closed around
// it: its channels merged into the canvas list, every scope forgotten.
void AbandonNodeEditor();

// --- shared between the editor's files ---------------------------------------------------
ImNodesContext& Ctx();
NodeState& NodeFindOrCreate(int node_id);
void ChannelSet(int channel);
// A node's background at its guessed size, drawn before its contents.
void NodeBackgroundBegin(NodeFrame& node, const NodeState& state);
// The background fitted to the laid-out node, and its pins drawn.
void NodeBackgroundFit(NodeFrame& node, NodeState& state);
Bezier LinkBezier(const ImVec2& start, const ImVec2& end, float segments_per_length);
float BezierDistance(const Bezier& curve, const ImVec2& point);
void DrawGrid();
void EditorFinish();

} // namespace ImNodes
