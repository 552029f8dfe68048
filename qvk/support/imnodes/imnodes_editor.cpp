// The node editor's drawing and frame end. Each node's background goes down
// before its contents, at the size of its last layout, and is stretched to
// the laid-out size at the node's end, where its pins are drawn: the nodes
// then need no channel each. The frame end resolves the mouse against the
// frame's pins, nodes and links (top-most first), advances the interaction
// under way (node drag, link drag, box selection, panning, minimap),
// recolours what became hovered or selected, draws the links beneath and
// the overlays above, and merges the channels. Changes to node origins and
// panning show from the next frame on, since this frame's nodes are laid
// out already.
#include "qvk/support/imnodes/imnodes_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace ImNodes {

namespace {

// PinDraw passes a fixed count instead of letting Dear ImGui derive one from the radius.
constexpr int CIRCLE_SEGMENTS = 8;
// LinkBezier uses it for both control points: a link 100 long leaves its start 25 to the right and
// enters its end from 25 to the left.
constexpr float CONTROL_OFFSET = 0.25f; // of the link's length, horizontally

// What the mouse is over, with -1 for nothing. HoverResolve sets at most one of the three. The
// values index FramePins, FrameNodes and FrameLinks, so they hold for the current frame only;
// anything kept across frames stores an id instead.
struct Hover {
    int Pin = -1; // frame indices
    int Node = -1;
    int Link = -1;
};

// Where the minimap's grid-space bounds land inside its rectangle.
struct MiniMapView {
    // Scale stays 0 when there is nothing to map. Bounds and Origin are then not usable, so
    // callers test Scale before they convert points.
    ImRect Rect;
    ImRect Bounds; // grid space
    ImVec2 Origin;
    float Scale = 0.0f;
};

ImU32 Col(const ImNodesContext& g, ImNodesCol item) {
    return g.Style.Colors[item];
}

// Turns a pin id into its index in FramePins. Callers take a negative result to mean that this
// frame has no such pin.
int PinFind(const ImNodesContext& g, int id) {
    return g.PinIndex.Find(id);
}

// Must run before anything calls LinkDrawn or LinkCurve. Looking the pins up once the whole frame
// has been submitted means a link need not come after the nodes that hold its pins.
void LinksResolve(ImNodesContext& g) {
    for (LinkFrame& link : g.FrameLinks) {
        link.StartPin = PinFind(g, link.StartAttr);
        link.EndPin = PinFind(g, link.EndAttr);
    }
}

// Requires LinkDrawn(link): a pin index of -1 cast to size_t would read far outside FramePins.
Bezier LinkCurve(const ImNodesContext& g, const LinkFrame& link) {
    return LinkBezier(g.FramePins[static_cast<std::size_t>(link.StartPin)].Pos,
                      g.FramePins[static_cast<std::size_t>(link.EndPin)].Pos,
                      g.Style.LinkLineSegmentsPerLength);
}

// A link with an end whose pin was not submitted this frame is skipped by hover, box selection and
// drawing alike.
bool LinkDrawn(const LinkFrame& link) {
    return link.StartPin >= 0 && link.EndPin >= 0;
}

// A Bezier curve stays inside the hull of its four control points, so this box can be larger than
// the curve but not smaller. A link from (100, 0) back to (0, 0) has control points at x = 125 and
// x = -25, which gives a box from -25 to 125.
ImRect BezierBounds(const Bezier& c) {
    ImRect r(ImMin(ImMin(c.P0, c.P1), ImMin(c.P2, c.P3)), ImMax(ImMax(c.P0, c.P1), ImMax(c.P2, c.P3)));
    return r;
}

// The bounds test cheaply rejects most far-off curves. After it, the box counts as touched when
// one of Segments + 1 evenly stepped curve points, both ends included, lies in it. LinkBezier
// gives at least one segment, so the division is sound.
bool BezierTouches(const Bezier& c, const ImRect& box) {
    if (!box.Overlaps(BezierBounds(c))) return false;
    for (int i = 0; i <= c.Segments; ++i)
        if (box.Contains(ImBezierCubicCalc(c.P0, c.P1, c.P2, c.P3, static_cast<float>(i) / c.Segments)))
            return true;
    return false;
}

// --- hover ------------------------------------------------------------------------

int PinHovered(const ImNodesContext& g, const ImVec2& mouse) {
    int best = -1;
    // Compares squared distances, which needs no square root. The limit shrinks to the nearest pin
    // found so far, and on a tie the later pin wins.
    float best_d2 = g.Style.PinHoverRadius * g.Style.PinHoverRadius;
    for (std::size_t i = 0; i < g.FramePins.size(); ++i) {
        const float d2 = ImLengthSqr(g.FramePins[i].Pos - mouse);
        if (d2 <= best_d2) {
            best_d2 = d2;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The top-most: the raised node, else the one drawn last.
int NodeHovered(const ImNodesContext& g, const ImVec2& mouse) {
    int best = -1;
    for (std::size_t i = 0; i < g.FrameNodes.size(); ++i) {
        const NodeFrame& node = g.FrameNodes[i];
        if (!node.Rect.Contains(mouse)) continue;
        // A later hit replaces an earlier one until the raised node is found, and then nothing
        // does. With nodes 0 and 2 under the mouse, 2 wins, unless 0 is in the raised channel.
        if (best < 0 || g.FrameNodes[static_cast<std::size_t>(best)].Channel != CHANNEL_RAISED)
            best = static_cast<int>(i);
    }
    return best;
}

int LinkHovered(const ImNodesContext& g, const ImVec2& mouse) {
    int best = -1;
    float best_d = g.Style.LinkHoverDistance;
    for (std::size_t i = 0; i < g.FrameLinks.size(); ++i) {
        // LinkCurve below needs both pins resolved.
        if (!LinkDrawn(g.FrameLinks[i])) continue;
        const Bezier curve = LinkCurve(g, g.FrameLinks[i]);
        ImRect near = BezierBounds(curve);
        // Grown by the best distance so far, not the full hover distance, so each closer hit lets
        // more of the remaining links skip the costly BezierDistance.
        near.Expand(best_d);
        if (!near.Contains(mouse)) continue;
        const float d = BezierDistance(curve, mouse);
        if (d <= best_d) {
            best_d = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The order is the priority. Pins come first because they sit on a node's edge and their hover
// circle overlaps the node; links come last because they are drawn beneath the nodes.
Hover HoverResolve(const ImNodesContext& g, const ImVec2& mouse) {
    Hover h;
    h.Pin = PinHovered(g, mouse);
    if (h.Pin < 0) h.Node = NodeHovered(g, mouse);
    if (h.Pin < 0 && h.Node < 0) h.Link = LinkHovered(g, mouse);
    return h;
}

// A negative index leaves its result as it was.
void HoverReport(ImNodesContext& g, const Hover& h) {
    if (h.Pin >= 0) g.Results.HoveredPin = {true, g.FramePins[static_cast<std::size_t>(h.Pin)].Id};
    if (h.Node >= 0) g.Results.HoveredNode = {true, g.FrameNodes[static_cast<std::size_t>(h.Node)].Id};
    if (h.Link >= 0) g.Results.HoveredLink = {true, g.FrameLinks[static_cast<std::size_t>(h.Link)].Id};
}

// --- minimap ------------------------------------------------------------------------

MiniMapView MiniMapPlace(const ImNodesContext& g) {
    MiniMapView v;
    // A canvas of 800 by 600 with a fraction of 0.2 gives a map of 160 by 120, set in from the
    // chosen corner by MiniMapOffset.
    const ImVec2 size = g.Canvas.GetSize() * g.MiniMapFraction;
    const ImVec2 off = g.Style.MiniMapOffset;
    const bool right = g.MiniMapLocation == ImNodesMiniMapLocation_BottomRight ||
                       g.MiniMapLocation == ImNodesMiniMapLocation_TopRight;
    const bool top = g.MiniMapLocation == ImNodesMiniMapLocation_TopLeft ||
                     g.MiniMapLocation == ImNodesMiniMapLocation_TopRight;
    const ImVec2 min(right ? g.Canvas.Max.x - off.x - size.x : g.Canvas.Min.x + off.x,
                     top ? g.Canvas.Min.y + off.y : g.Canvas.Max.y - off.y - size.y);
    v.Rect = ImRect(min, min + size);
    // Without nodes the rectangle is still valid, so the empty map is drawn and takes the mouse,
    // while Scale 0 turns off everything inside it.
    if (g.FrameNodes.empty()) return v;
    // An inside-out rectangle, so that the first Add replaces all four sides.
    v.Bounds = ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const NodeFrame& node : g.FrameNodes) {
        // Node rectangles are in screen space; taking off the canvas corner and the panning brings
        // them back to grid space.
        const ImVec2 shift = g.Canvas.Min + g.Panning;
        v.Bounds.Add(ImRect(node.Rect.Min - shift, node.Rect.Max - shift));
    }
    ImRect inner = v.Rect;
    inner.Min += g.Style.MiniMapPadding;
    inner.Max -= g.Style.MiniMapPadding;
    const ImVec2 bounds = v.Bounds.GetSize();
    // Padding larger than the map, or nodes without extent, would give a negative scale or a
    // division by zero.
    if (inner.GetWidth() <= 0.0f || inner.GetHeight() <= 0.0f || bounds.x <= 0.0f || bounds.y <= 0.0f)
        return v;
    // The smaller ratio keeps the proportions and fits both axes, and the slack is split evenly.
    // An inner area of 144 by 104 and bounds of 720 by 260 give ratios 0.2 and 0.4, so the scale
    // is 0.2, the content is 144 by 52, and Origin lies 26 below the inner top.
    v.Scale = ImMin(inner.GetWidth() / bounds.x, inner.GetHeight() / bounds.y);
    v.Origin = inner.Min + (inner.GetSize() - bounds * v.Scale) * 0.5f;
    return v;
}

// Meaningful only for a view with Scale above 0.
ImVec2 MiniMapFromGrid(const MiniMapView& v, const ImVec2& p) {
    return v.Origin + (p - v.Bounds.Min) * v.Scale;
}

// Centres the view on the grid point under the mouse.
void MiniMapCentre(ImNodesContext& g, const MiniMapView& v, const ImVec2& mouse) {
    // An empty map has no scale to divide by.
    if (v.Scale <= 0.0f) return;
    // The inverse of MiniMapFromGrid; the two must change together.
    const ImVec2 grid = v.Bounds.Min + (mouse - v.Origin) / v.Scale;
    // A grid point appears in the editor at grid + Panning, which is here solved for the canvas
    // centre. On an 800 by 600 canvas, the point (100, 50) gives a panning of (300, 250).
    g.Panning = g.Canvas.GetSize() * 0.5f - grid;
}

void MiniMapDraw(const ImNodesContext& g, const MiniMapView& v, bool hovered) {
    ImDrawList* dl = g.DrawList;
    dl->AddRectFilled(v.Rect.Min, v.Rect.Max,
                      Col(g, hovered ? ImNodesCol_MiniMapBackgroundHovered : ImNodesCol_MiniMapBackground));
    if (v.Scale > 0.0f) {
        // The visible-area rectangle can reach far beyond the nodes' bounds, so the contents are
        // clipped to the map. Passing true also keeps the clip rectangle already in force.
        dl->PushClipRect(v.Rect.Min, v.Rect.Max, true);
        const ImVec2 shift = g.Canvas.Min + g.Panning;
        for (const LinkFrame& link : g.FrameLinks) {
            if (!LinkDrawn(link)) continue;
            // Links are straight lines here, from pin to pin, without their curve.
            const ImVec2 a =
                MiniMapFromGrid(v, g.FramePins[static_cast<std::size_t>(link.StartPin)].Pos - shift);
            const ImVec2 b =
                MiniMapFromGrid(v, g.FramePins[static_cast<std::size_t>(link.EndPin)].Pos - shift);
            const bool selected = g.SelectedLinks.count(link.Id) != 0;
            dl->AddLine(a, b, Col(g, selected ? ImNodesCol_MiniMapLinkSelected : ImNodesCol_MiniMapLink));
        }
        for (const NodeFrame& node : g.FrameNodes) {
            const ImVec2 a = MiniMapFromGrid(v, node.Rect.Min - shift);
            const ImVec2 b = MiniMapFromGrid(v, node.Rect.Max - shift);
            const bool selected = g.SelectedNodes.count(node.Id) != 0;
            dl->AddRectFilled(a, b,
                              Col(g, selected ? ImNodesCol_MiniMapNodeBackgroundSelected
                                              : ImNodesCol_MiniMapNodeBackground));
            dl->AddRect(a, b, Col(g, ImNodesCol_MiniMapNodeOutline));
        }
        // The visible part of the grid: editor space runs from (0, 0) to the canvas size, and
        // subtracting the panning turns both corners into grid points.
        const ImVec2 view_a = MiniMapFromGrid(v, ImVec2(0.0f, 0.0f) - g.Panning);
        const ImVec2 view_b = MiniMapFromGrid(v, g.Canvas.GetSize() - g.Panning);
        dl->AddRectFilled(view_a, view_b, Col(g, ImNodesCol_MiniMapCanvas));
        dl->AddRect(view_a, view_b, Col(g, ImNodesCol_MiniMapCanvasOutline));
        dl->PopClipRect();
    }
    // Drawn after the clip is popped and on top of the contents, even when the map is empty.
    dl->AddRect(v.Rect.Min, v.Rect.Max,
                Col(g, hovered ? ImNodesCol_MiniMapOutlineHovered : ImNodesCol_MiniMapOutline));
}

// --- interaction ------------------------------------------------------------------------

void SelectionClear(ImNodesContext& g) {
    g.SelectedNodes.clear();
    g.SelectedLinks.clear();
}

void NodeDragBegin(ImNodesContext& g, const NodeFrame& node, const ImVec2& mouse) {
    // Pressing on a node that is already selected keeps the selection, so the whole group can be
    // dragged; pressing on another node makes it the sole selection.
    if (g.SelectedNodes.count(node.Id) == 0) {
        SelectionClear(g);
        g.SelectedNodes.insert(node.Id);
    }
    // HasRaised tells whether RaisedNode holds an id. StatesCollect resets it once that node goes
    // away.
    g.HasRaised = true;
    g.RaisedNode = node.Id;
    g.Mode = Interaction::NodeDrag;
    g.ClickPos = mouse;
    // NodesDrag works from these starting origins and ClickPos. Nodes that are not draggable stay
    // selected but are left out, so they keep their place.
    g.DragOrigins.clear();
    for (int id : g.SelectedNodes) {
        // A selected id may have no state, so it is looked up rather than assumed.
        const auto it = g.Nodes.find(id);
        if (it != g.Nodes.end() && it->second.Draggable) g.DragOrigins.emplace_back(id, it->second.Origin);
    }
}

// Starts what a left press calls for, by what lies under it: minimap, pin, node, link, then empty
// canvas. A press on a link only selects it and leaves the mode at None, since there is nothing to
// drag.
void ClickBegin(ImNodesContext& g, const Hover& h, const MiniMapView* minimap, const ImVec2& mouse) {
    if (minimap != nullptr) {
        g.Mode = Interaction::MiniMapDrag;
        MiniMapCentre(g, *minimap, mouse);
    } else if (h.Pin >= 0) {
        g.Mode = Interaction::LinkDrag;
        // The id is kept, not the index, because the pin may have another index in the next frame.
        g.DragPin = g.FramePins[static_cast<std::size_t>(h.Pin)].Id;
        g.Results.LinkStarted = {true, g.DragPin};
    } else if (h.Node >= 0) {
        NodeDragBegin(g, g.FrameNodes[static_cast<std::size_t>(h.Node)], mouse);
    } else if (h.Link >= 0) {
        SelectionClear(g);
        g.SelectedLinks.insert(g.FrameLinks[static_cast<std::size_t>(h.Link)].Id);
    } else {
        SelectionClear(g);
        g.Mode = Interaction::BoxSelect;
        g.ClickPos = mouse;
    }
}

void NodesDrag(ImNodesContext& g, const ImVec2& mouse) {
    for (const auto& [id, origin] : g.DragOrigins) {
        // The node may have been dropped by StatesCollect during the drag. The new origin comes
        // from the start of the drag, so rounding does not build up: origin (40, 40), press at
        // (100, 100) and mouse at (130, 90) give (70, 30).
        const auto it = g.Nodes.find(id);
        if (it != g.Nodes.end()) it->second.Origin = origin + (mouse - g.ClickPos);
    }
}

// Taking the minimum and maximum gives a proper rectangle whichever way the mouse was dragged from
// ClickPos.
ImRect BoxRect(const ImNodesContext& g, const ImVec2& mouse) {
    return ImRect(ImMin(g.ClickPos, mouse), ImMax(g.ClickPos, mouse));
}

void BoxSelect(ImNodesContext& g, const ImVec2& mouse) {
    const ImRect box = BoxRect(g, mouse);
    // The selection is rebuilt on each frame of the drag, so items the box shrinks away from are
    // deselected again. A partial overlap is enough to select a node.
    SelectionClear(g);
    for (const NodeFrame& node : g.FrameNodes)
        if (box.Overlaps(node.Rect)) g.SelectedNodes.insert(node.Id);
    for (const LinkFrame& link : g.FrameLinks)
        if (LinkDrawn(link) && BezierTouches(LinkCurve(g, link), box)) g.SelectedLinks.insert(link.Id);
}

// Links have no direction for this test: 3 to 7 also rules out 7 to 3. It looks at this frame's
// links.
bool LinkExists(const ImNodesContext& g, int a, int b) {
    for (const LinkFrame& link : g.FrameLinks)
        if ((link.StartAttr == a && link.EndAttr == b) || (link.StartAttr == b && link.EndAttr == a))
            return true;
    return false;
}

// An output and an input of two different nodes not yet joined.
bool PinsJoinable(const ImNodesContext& g, int start, int end) {
    // Negative covers both a dragged pin that is gone and a mouse over no pin, so callers can pass
    // lookup results unchecked.
    if (start < 0 || end < 0 || start == end) return false;
    const PinFrame& a = g.FramePins[static_cast<std::size_t>(start)];
    const PinFrame& b = g.FramePins[static_cast<std::size_t>(end)];
    return a.Output != b.Output && a.Node != b.Node && !LinkExists(g, a.Id, b.Id);
}

// Ends a link drag with exactly one result, created or dropped. A drag whose pin was not submitted
// this frame counts as dropped too.
void LinkRelease(ImNodesContext& g, const Hover& h) {
    const int start = PinFind(g, g.DragPin);
    if (!PinsJoinable(g, start, h.Pin)) {
        g.Results.LinkDropped = {true, g.DragPin};
        return;
    }
    const PinFrame* from = &g.FramePins[static_cast<std::size_t>(start)];
    const PinFrame* to = &g.FramePins[static_cast<std::size_t>(h.Pin)];
    // Dragging from input pin 7 to output pin 3 is reported as start 3 and end 7. PinsJoinable has
    // made sure that exactly one of the two is an output.
    if (!from->Output) ImSwap(from, to);
    FrameResults& r = g.Results;
    r.LinkCreated = true;
    r.CreatedStartPin = from->Id;
    r.CreatedEndPin = to->Id;
    r.CreatedStartNode = g.FrameNodes[static_cast<std::size_t>(from->Node)].Id;
    r.CreatedEndNode = g.FrameNodes[static_cast<std::size_t>(to->Node)].Id;
}

// One step of the state machine per frame, with a single mode active at a time. `clickable`
// matters only for leaving None: a drag under way follows its button even when the mouse leaves
// the canvas.
void InteractionUpdate(ImNodesContext& g, bool clickable, const Hover& h, const MiniMapView* minimap) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    switch (g.Mode) {
    case Interaction::None:
        // The middle button wins if both are pressed in one frame. Panning starts to move the view
        // from the next frame on.
        if (clickable && io.MouseClicked[ImGuiMouseButton_Middle])
            g.Mode = Interaction::Panning;
        else if (clickable && io.MouseClicked[ImGuiMouseButton_Left])
            ClickBegin(g, h, minimap, mouse);
        break;
    case Interaction::NodeDrag:
        // Moves the nodes before testing the button, so the motion of the release frame is not
        // lost.
        NodesDrag(g, mouse);
        if (!io.MouseDown[ImGuiMouseButton_Left]) g.Mode = Interaction::None;
        break;
    case Interaction::LinkDrag:
        if (!io.MouseDown[ImGuiMouseButton_Left]) {
            // Needs the hover of this very frame, which is why EditorFinish also resolves it
            // during a link drag.
            LinkRelease(g, h);
            g.Mode = Interaction::None;
        }
        break;
    case Interaction::BoxSelect:
        BoxSelect(g, mouse);
        if (!io.MouseDown[ImGuiMouseButton_Left]) g.Mode = Interaction::None;
        break;
    case Interaction::Panning:
        // Adds the per-frame motion, unlike a node drag, which works from its starting point.
        if (io.MouseDown[ImGuiMouseButton_Middle])
            g.Panning += io.MouseDelta;
        else
            g.Mode = Interaction::None;
        break;
    case Interaction::MiniMapDrag:
        // If the map is not shown while the button is held, the mode stays and the view rests;
        // releasing the button ends the mode either way.
        if (io.MouseDown[ImGuiMouseButton_Left] && minimap != nullptr)
            MiniMapCentre(g, *minimap, mouse);
        else if (!io.MouseDown[ImGuiMouseButton_Left])
            g.Mode = Interaction::None;
        break;
    }
}

// --- drawing ------------------------------------------------------------------------

void PinDraw(ImDrawList* dl, const ImNodesStyle& style, const PinFrame& pin, ImU32 col) {
    const ImVec2 p = pin.Pos;
    const float t = style.PinLineThickness;
    switch (pin.Shape) {
    case ImNodesPinShape_Circle:
        dl->AddCircle(p, style.PinCircleRadius, col, CIRCLE_SEGMENTS, t);
        break;
    case ImNodesPinShape_Triangle:
    case ImNodesPinShape_TriangleFilled: {
        const float side = style.PinTriangleSideLength;
        // Half of that height, so the triangle's width is centred on the pin: a side of 9.5 gives
        // about 4.11 to each side of it.
        const float half_width = 0.5f * 0.866025f * side; // the height of an equilateral triangle
        const ImVec2 a(p.x - half_width, p.y - 0.5f * side), b(p.x - half_width, p.y + 0.5f * side),
            c(p.x + half_width, p.y);
        if (pin.Shape == ImNodesPinShape_Triangle)
            dl->AddTriangle(a, b, c, col, t);
        else
            dl->AddTriangleFilled(a, b, c, col);
        break;
    }
    case ImNodesPinShape_Quad:
    case ImNodesPinShape_QuadFilled: {
        const float h = 0.5f * style.PinQuadSideLength;
        const ImVec2 a(p.x - h, p.y - h), b(p.x + h, p.y - h), c(p.x + h, p.y + h), d(p.x - h, p.y + h);
        if (pin.Shape == ImNodesPinShape_Quad)
            dl->AddQuad(a, b, c, d, col, t);
        else
            dl->AddQuadFilled(a, b, c, d, col);
        break;
    }
    // CircleFilled, and also a shape value outside the enum.
    default:
        dl->AddCircleFilled(p, style.PinCircleRadius, col, CIRCLE_SEGMENTS);
        break;
    }
}

// Vertices drawn in one colour take another; the anti-aliased fringe keeps
// its zero alpha.
void Recolour(ImDrawList* dl, int begin, int end, ImU32 drawn, ImU32 col) {
    // The vertices already carry the right colour, as for a plain node that is neither hovered nor
    // selected.
    if (drawn == col) return;
    for (int i = begin; i < end; ++i) {
        ImDrawVert& v = dl->VtxBuffer.Data[i];
        // A zero alpha is what marks a fringe vertex, so the shape must have been drawn with some
        // alpha. Fringe vertices take the new red, green and blue, which keeps the edge fading to
        // the right colour.
        v.col = (v.col & IM_COL32_A_MASK) != 0 ? col : (col & ~IM_COL32_A_MASK);
    }
}

// Moves the vertices beyond `split` by `shift` on each axis: a rounded
// rectangle drawn at one size becomes the same shape at another, corners
// and fringe included, as long as its corner radius is not cut down by
// either size.
void Stretch(ImDrawList* dl, int begin, int end, const ImVec2& split, const ImVec2& shift) {
    if (shift.x == 0.0f && shift.y == 0.0f) return; // a node as large as in its last layout
    for (int i = begin; i < end; ++i) {
        ImVec2& p = dl->VtxBuffer.Data[i].pos;
        // With a split at x = 50 and a shift of 20, a right edge at 100 goes to 120 and a corner
        // vertex at 96 to 116, while the left half stays. Each corner must lie wholly on one side
        // of the split or its arc would be torn.
        if (p.x > split.x) p.x += shift.x;
        if (p.y > split.y) p.y += shift.y;
    }
}

// Drawing needs a colour with some alpha (Dear ImGui skips transparent
// shapes): a transparent one is drawn opaque and recoloured at the end.
ImU32 Drawable(ImU32 col) {
    return (col & IM_COL32_A_MASK) != 0 ? col : (col | IM_COL32_A_MASK);
}

// Gives the node's shapes, already drawn, their final colours. The vertex ranges stay valid across
// channels because the splitter separates commands and indices but leaves all vertices in one
// buffer.
void NodeColours(const ImNodesContext& g, const NodeFrame& node, const Hover& h, int index) {
    const bool selected = g.SelectedNodes.count(node.Id) != 0;
    const bool hovered = h.Node == index;
    // Selected takes precedence over hovered, for body and title alike.
    const ImNodesCol body = selected  ? ImNodesCol_NodeBackgroundSelected
                            : hovered ? ImNodesCol_NodeBackgroundHovered
                                      : ImNodesCol_NodeBackground;
    const ImNodesCol title = selected  ? ImNodesCol_TitleBarSelected
                             : hovered ? ImNodesCol_TitleBarHovered
                                       : ImNodesCol_TitleBar;
    const bool has_title = node.TitleBottom > node.Rect.Min.y;
    Recolour(g.DrawList, node.VtxBody, node.VtxTitle, node.DrawnBody, Col(g, body));
    // The title bar was drawn before it was known whether the node has one; colour 0 makes it
    // invisible when it has not.
    Recolour(g.DrawList, node.VtxTitle, node.VtxOutline, node.DrawnTitle, has_title ? Col(g, title) : 0);
    for (int i = node.PinBegin; i < node.PinEnd; ++i) {
        const PinFrame& pin = g.FramePins[static_cast<std::size_t>(i)];
        Recolour(g.DrawList, pin.VtxBegin, pin.VtxEnd, pin.Drawn,
                 Col(g, h.Pin == i ? ImNodesCol_PinHovered : ImNodesCol_Pin));
    }
}

void CurveDraw(const ImNodesContext& g, const Bezier& c, ImU32 col) {
    // The explicit segment count makes the drawn curve the same polyline that BezierDistance
    // measures.
    g.DrawList->AddBezierCubic(c.P0, c.P1, c.P2, c.P3, col, g.Style.LinkThickness, c.Segments);
}

void LinksDraw(const ImNodesContext& g, const Hover& h) {
    for (std::size_t i = 0; i < g.FrameLinks.size(); ++i) {
        const LinkFrame& link = g.FrameLinks[i];
        if (!LinkDrawn(link)) continue;
        // Selected takes precedence over hovered, as with nodes.
        const ImNodesCol col = g.SelectedLinks.count(link.Id) != 0 ? ImNodesCol_LinkSelected
                               : h.Link == static_cast<int>(i)     ? ImNodesCol_LinkHovered
                                                                   : ImNodesCol_Link;
        CurveDraw(g, LinkCurve(g, link), Col(g, col));
    }
}

// The link being dragged runs from its pin to the mouse, or to the pin it
// would join; drawn from the output side, as a finished link is.
void DraggedLinkDraw(const ImNodesContext& g, const Hover& h, const ImVec2& mouse) {
    const int start = PinFind(g, g.DragPin);
    // The node holding the pin may have gone away in mid-drag; LinkRelease then reports the drop.
    if (start < 0) return;
    const PinFrame& pin = g.FramePins[static_cast<std::size_t>(start)];
    const ImVec2 end =
        PinsJoinable(g, start, h.Pin) ? g.FramePins[static_cast<std::size_t>(h.Pin)].Pos : mouse;
    // LinkBezier leaves its start to the right and enters its end from the left, so an input pin
    // has to be passed as the end for the curve to bend properly.
    const Bezier curve = pin.Output ? LinkBezier(pin.Pos, end, g.Style.LinkLineSegmentsPerLength)
                                    : LinkBezier(end, pin.Pos, g.Style.LinkLineSegmentsPerLength);
    CurveDraw(g, curve, Col(g, ImNodesCol_Link));
}

// --- frame clean-up ------------------------------------------------------------------------

void StatesCollect(ImNodesContext& g) {
    // Every state a node of this frame: none is stale.
    const bool all_submitted = g.Nodes.size() == g.FrameNodes.size();
    // Starting at the end skips the scan altogether in the usual case.
    for (auto it = all_submitted ? g.Nodes.end() : g.Nodes.begin(); it != g.Nodes.end();) {
        if (it->second.LastUse < g.EditorFrame) {
            // The selection and the raised mark go before the state does, as they read the id out
            // of the entry about to be erased.
            g.SelectedNodes.erase(it->first);
            if (g.HasRaised && g.RaisedNode == it->first) g.HasRaised = false;
            it = g.Nodes.erase(it);
        } else {
            ++it;
        }
    }
    // A selected link that was not submitted this frame loses its selection, and would not regain
    // it by being submitted again later.
    for (auto it = g.SelectedLinks.begin(); it != g.SelectedLinks.end();)
        it = g.LinkIndex.Find(*it) >= 0 ? std::next(it) : g.SelectedLinks.erase(it);
}

void ChannelsMerge(ImNodesContext& g) {
    // Switching channels first stores the current channel's live buffers back into the splitter.
    // Emptying the discard channel while it was current would therefore miss what it holds.
    g.Splitter.SetCurrentChannel(g.DrawList, CHANNEL_BASE);
    ImDrawChannel& discard = g.Splitter._Channels[CHANNEL_DISCARD];
    // Without commands and indices nothing of this channel is rendered; its vertices stay in the
    // buffer unreferenced, so vertex positions recorded elsewhere do not shift.
    discard._CmdBuffer.resize(0);
    discard._IdxBuffer.resize(0);
    g.Splitter.Merge(g.DrawList);
}

} // namespace

// --- shared ------------------------------------------------------------------------

Bezier LinkBezier(const ImVec2& start, const ImVec2& end, float segments_per_length) {
    const float length = ImSqrt(ImLengthSqr(end - start));
    const ImVec2 offset(CONTROL_OFFSET * length, 0.0f);
    Bezier c;
    c.P0 = start;
    c.P1 = start + offset;
    c.P2 = end - offset;
    c.P3 = end;
    // At 0.1 segments per unit, a length of 300 gives 30 segments, 5 gives 1, and anything from
    // 5120 up gives 512. The range is tested before the cast because converting an oversized float
    // to int is undefined; NaN fails both tests and ends as 1.
    const float segments = length * segments_per_length;
    c.Segments =
        segments >= 1.0f && segments < 512.0f ? static_cast<int>(segments) : (segments >= 512.0f ? 512 : 1);
    return c;
}

// Measures to the nearest point on the line pieces between curve points, not just to the points
// themselves, so the result is good between them too. The root is taken once at the end.
float BezierDistance(const Bezier& c, const ImVec2& point) {
    float best = FLT_MAX;
    ImVec2 previous = c.P0;
    for (int i = 1; i <= c.Segments; ++i) {
        const ImVec2 next = ImBezierCubicCalc(c.P0, c.P1, c.P2, c.P3, static_cast<float>(i) / c.Segments);
        const ImVec2 closest = ImLineClosestPoint(previous, next, point);
        best = ImMin(best, ImLengthSqr(closest - point));
        previous = next;
    }
    return ImSqrt(best);
}

// Needs node.Rect.Min to be set. It must run before the node's contents are drawn, so that they
// land on top, and NodeBackgroundFit later corrects the guessed size.
void NodeBackgroundBegin(NodeFrame& node, const NodeState& state) {
    const ImNodesContext& g = Ctx();
    const ImNodesStyle& st = g.Style;
    ImDrawList* dl = g.DrawList;
    const ImVec2 origin = node.Rect.Min;
    // A node without an earlier layout starts at twice the padding, 16 by 16 by default.
    const ImVec2 size = state.Size.x > 0.0f ? state.Size : st.NodePadding * 2.0f;
    // A height of 0 means no title in the last layout, or no layout yet; a bar is drawn all the
    // same, in case a title is submitted this time.
    const float title =
        state.TitleHeight > 0.0f ? state.TitleHeight : 2.0f * st.NodePadding.y + ImGui::GetFontSize();
    node.GuessMax = origin + size;
    node.GuessTitleBottom = origin.y + title;
    node.DrawnBody = Drawable(Col(g, ImNodesCol_NodeBackground));
    node.DrawnTitle = Drawable(Col(g, ImNodesCol_TitleBar));
    // The four marks cut the vertices into adjoining ranges for body, title and outline. Without
    // an outline the last two are equal, so stretching that range does nothing.
    node.VtxBody = dl->VtxBuffer.Size;
    dl->AddRectFilled(origin, node.GuessMax, node.DrawnBody, st.NodeCornerRounding);
    node.VtxTitle = dl->VtxBuffer.Size;
    dl->AddRectFilled(origin, ImVec2(node.GuessMax.x, node.GuessTitleBottom), node.DrawnTitle,
                      st.NodeCornerRounding, ImDrawFlags_RoundCornersTop);
    node.VtxOutline = dl->VtxBuffer.Size;
    if (st.Flags & ImNodesStyleFlags_NodeOutline)
        dl->AddRect(origin, node.GuessMax, Col(g, ImNodesCol_NodeOutline), st.NodeCornerRounding, 0,
                    st.NodeBorderThickness);
    node.VtxEnd = dl->VtxBuffer.Size;
}

// Needs the final node.Rect, TitleBottom and pin range. A guess of 100 by 60 at (0, 0) laid out as
// 120 by 50 gives split (50, 30) and shift (20, -10), which takes the corner (100, 60) to (120,
// 50).
void NodeBackgroundFit(NodeFrame& node, NodeState& state) {
    ImNodesContext& g = Ctx();
    ImDrawList* dl = g.DrawList;
    const ImVec2 origin = node.Rect.Min;
    const ImVec2 split = origin + (node.GuessMax - origin) * 0.5f;
    const ImVec2 shift = node.Rect.Max - node.GuessMax;
    Stretch(dl, node.VtxBody, node.VtxTitle, split, shift);
    Stretch(dl, node.VtxOutline, node.VtxEnd, split, shift);
    const bool has_title = node.TitleBottom > origin.y;
    // The bar is split at its own mid-height, since its lower edge follows the title's height
    // rather than the node's. An unused bar is left alone, as NodeColours hides it.
    if (has_title)
        Stretch(dl, node.VtxTitle, node.VtxOutline,
                ImVec2(split.x, 0.5f * (origin.y + node.GuessTitleBottom)),
                ImVec2(shift.x, node.TitleBottom - node.GuessTitleBottom));
    // Next frame's guess: while the layout is unchanged, the shift is zero and Stretch returns at
    // once.
    state.Size = node.Rect.GetSize();
    state.TitleHeight = has_title ? node.TitleBottom - origin.y : 0.0f;
    const ImU32 pin_col = Drawable(Col(g, ImNodesCol_Pin));
    for (int i = node.PinBegin; i < node.PinEnd; ++i) {
        PinFrame& pin = g.FramePins[static_cast<std::size_t>(i)];
        // Set only now because output pins sit on the right edge, unknown until the contents are
        // laid out. A positive PinOffset moves pins outward on both sides.
        pin.Pos =
            ImVec2(pin.Output ? node.Rect.Max.x + g.Style.PinOffset : node.Rect.Min.x - g.Style.PinOffset,
                   pin.CenterY);
        pin.Drawn = pin_col;
        // Marks the pin's own vertices so that NodeColours can highlight it alone.
        pin.VtxBegin = dl->VtxBuffer.Size;
        PinDraw(dl, g.Style, pin, pin_col);
        pin.VtxEnd = dl->VtxBuffer.Size;
    }
}

void DrawGrid() {
    const ImNodesContext& g = Ctx();
    const ImNodesStyle& st = g.Style;
    ImDrawList* dl = g.DrawList;
    dl->AddRectFilled(g.Canvas.Min, g.Canvas.Max, Col(g, ImNodesCol_GridBackground));
    // Written as a negated comparison so that NaN is turned away as well. The lower limit of 1
    // keeps the number of lines bounded by the canvas size.
    if (!(st.Flags & ImNodesStyleFlags_GridLines) || !(st.GridSpacing >= 1.0f) ||
        !std::isfinite(st.GridSpacing))
        return;
    const ImVec2 size = g.Canvas.GetSize();
    for (int axis = 0; axis < 2; ++axis) {
        const double pan = axis == 0 ? g.Panning.x : g.Panning.y;
        const float extent = axis == 0 ? size.x : size.y;
        if (!std::isfinite(pan)) continue;
        // A line count from the canvas size, not a loop over grid steps: far
        // from the grid's origin the steps no longer add up in floats.
        double first = std::fmod(pan, st.GridSpacing);
        // fmod keeps the sign of its first argument: a panning of -30 with spacing 24 gives -6,
        // moved up to 18, the first line inside the canvas.
        if (first < 0.0) first += st.GridSpacing;
        // An extent of 100 with spacing 24 gives 5 lines, enough to reach the far edge even when
        // the first one lies at 0.
        const int lines = static_cast<int>(extent / st.GridSpacing) + 1;
        for (int i = 0; i < lines; ++i) {
            const double at = first + static_cast<double>(i) * st.GridSpacing;
            // The line through the grid's origin lies at exactly the panning value. Half a spacing
            // of tolerance absorbs rounding without also matching a neighbour.
            const bool primary =
                std::fabs(at - pan) < 0.5 * st.GridSpacing && (st.Flags & ImNodesStyleFlags_GridLinesPrimary);
            const ImU32 col = Col(g, primary ? ImNodesCol_GridLinePrimary : ImNodesCol_GridLine);
            const float line = static_cast<float>(at);
            if (axis == 0)
                dl->AddLine(ImVec2(g.Canvas.Min.x + line, g.Canvas.Min.y),
                            ImVec2(g.Canvas.Min.x + line, g.Canvas.Max.y), col);
            else
                dl->AddLine(ImVec2(g.Canvas.Min.x, g.Canvas.Min.y + line),
                            ImVec2(g.Canvas.Max.x, g.Canvas.Min.y + line), col);
        }
    }
}

void EditorFinish() {
    ImNodesContext& g = Ctx();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Hover, box selection and drawing below all rely on the resolved pin indices.
    LinksResolve(g);

    // One item over the whole canvas takes the clicks that no widget of a
    // node took, so Dear ImGui does not move the host window with them.
    bool clickable = false;
    // Dear ImGui does not accept an invisible button of zero size.
    if (g.Canvas.GetWidth() > 0.0f && g.Canvas.GetHeight() > 0.0f) {
        ImGui::SetCursorScreenPos(g.Canvas.Min);
        ImGui::InvisibleButton("##imnodes_canvas", g.Canvas.GetSize(),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
        // False while the mouse is on a widget inside a node, so using a slider there does not
        // also drag the node.
        clickable = ImGui::IsItemHovered();
    }
    // The canvas button stays active during a drag and would otherwise make the window count as
    // not hovered. Unlike `clickable`, this is also true over a node's widgets.
    const bool in_canvas =
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && g.Canvas.Contains(mouse);
    g.Results.EditorHovered = in_canvas;

    MiniMapView minimap;
    bool minimap_hovered = false;
    if (g.MiniMapShown) {
        minimap = MiniMapPlace(g);
        minimap_hovered = in_canvas && minimap.Rect.Contains(mouse);
    }
    Hover hover;
    // While nodes, the box, the view or the map are being dragged, nothing is highlighted or
    // reported as hovered. A link drag still needs the pin under the mouse.
    const bool resolving = g.Mode == Interaction::None || g.Mode == Interaction::LinkDrag;
    if (in_canvas && !minimap_hovered && resolving) {
        hover = HoverResolve(g, mouse);
        HoverReport(g, hover);
    }
    // During a minimap drag the view is passed on even when the mouse has left the map, so the
    // drag carries on outside it.
    InteractionUpdate(g, clickable, hover,
                      g.MiniMapShown && (minimap_hovered || g.Mode == Interaction::MiniMapDrag) ? &minimap
                                                                                                : nullptr);

    // Comes after the interaction, so a node selected by this frame's click already shows it.
    for (std::size_t i = 0; i < g.FrameNodes.size(); ++i)
        NodeColours(g, g.FrameNodes[i], hover, static_cast<int>(i));
    ChannelSet(CHANNEL_BASE);
    LinksDraw(g, hover);
    ChannelSet(CHANNEL_OVERLAY);
    // The mode is read after the update, so on the release frame the dragged link is no longer
    // drawn.
    if (g.Mode == Interaction::LinkDrag) DraggedLinkDraw(g, hover, mouse);
    if (g.Mode == Interaction::BoxSelect) {
        const ImRect box = BoxRect(g, mouse);
        g.DrawList->AddRectFilled(box.Min, box.Max, Col(g, ImNodesCol_BoxSelector));
        g.DrawList->AddRect(box.Min, box.Max, Col(g, ImNodesCol_BoxSelectorOutline));
    }
    if (g.MiniMapShown) MiniMapDraw(g, minimap, minimap_hovered);
    // All drawing of the frame has to be done by now, since this folds the channels back into one
    // list.
    ChannelsMerge(g);
    StatesCollect(g);
}

} // namespace ImNodes
