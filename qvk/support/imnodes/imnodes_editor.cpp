// The node editor's frame end: pins placed on their nodes' edges, the mouse
// resolved against the frame's pins, nodes and links (top-most first), the
// interaction under way advanced (node drag, link drag, box selection,
// panning, minimap), then everything drawn into the canvas channels and
// merged. Changes to node origins and panning show from the next frame on,
// since this frame's nodes are laid out already.
#include "qvk/support/imnodes/imnodes_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace ImNodes {

namespace {

constexpr int CIRCLE_SEGMENTS = 8;
constexpr float CONTROL_OFFSET = 0.25f; // of the link's length, horizontally

struct Hover {
    int Pin = -1; // frame indices
    int Node = -1;
    int Link = -1;
};

// Where the minimap's grid-space bounds land inside its rectangle.
struct MiniMapView {
    ImRect Rect;
    ImRect Bounds; // grid space
    ImVec2 Origin;
    float Scale = 0.0f;
};

ImU32 Col(const ImNodesContext& g, ImNodesCol item) {
    return g.Style.Colors[item];
}

void PinsPlace(ImNodesContext& g) {
    for (PinFrame& pin : g.FramePins) {
        const ImRect& rect = g.FrameNodes[static_cast<std::size_t>(pin.Node)].Rect;
        pin.Pos =
            ImVec2(pin.Output ? rect.Max.x + g.Style.PinOffset : rect.Min.x - g.Style.PinOffset, pin.CenterY);
    }
}

int PinFind(const ImNodesContext& g, int id) {
    return g.PinIndex.Find(id);
}

void LinksResolve(ImNodesContext& g) {
    for (LinkFrame& link : g.FrameLinks) {
        link.StartPin = PinFind(g, link.StartAttr);
        link.EndPin = PinFind(g, link.EndAttr);
    }
}

Bezier LinkCurve(const ImNodesContext& g, const LinkFrame& link) {
    return LinkBezier(g.FramePins[static_cast<std::size_t>(link.StartPin)].Pos,
                      g.FramePins[static_cast<std::size_t>(link.EndPin)].Pos,
                      g.Style.LinkLineSegmentsPerLength);
}

bool LinkDrawn(const LinkFrame& link) {
    return link.StartPin >= 0 && link.EndPin >= 0;
}

ImRect BezierBounds(const Bezier& c) {
    ImRect r(ImMin(ImMin(c.P0, c.P1), ImMin(c.P2, c.P3)), ImMax(ImMax(c.P0, c.P1), ImMax(c.P2, c.P3)));
    return r;
}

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

int NodeHovered(const ImNodesContext& g, const ImVec2& mouse) {
    int best = -1;
    for (std::size_t i = 0; i < g.FrameNodes.size(); ++i) {
        const NodeFrame& node = g.FrameNodes[i];
        if (node.Rect.Contains(mouse) && (best < 0 || node.Channel > g.FrameNodes[best].Channel))
            best = static_cast<int>(i);
    }
    return best;
}

int LinkHovered(const ImNodesContext& g, const ImVec2& mouse) {
    int best = -1;
    float best_d = g.Style.LinkHoverDistance;
    for (std::size_t i = 0; i < g.FrameLinks.size(); ++i) {
        if (!LinkDrawn(g.FrameLinks[i])) continue;
        const Bezier curve = LinkCurve(g, g.FrameLinks[i]);
        ImRect near = BezierBounds(curve);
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

Hover HoverResolve(const ImNodesContext& g, const ImVec2& mouse) {
    Hover h;
    h.Pin = PinHovered(g, mouse);
    if (h.Pin < 0) h.Node = NodeHovered(g, mouse);
    if (h.Pin < 0 && h.Node < 0) h.Link = LinkHovered(g, mouse);
    return h;
}

void HoverReport(ImNodesContext& g, const Hover& h) {
    if (h.Pin >= 0) g.Results.HoveredPin = {true, g.FramePins[static_cast<std::size_t>(h.Pin)].Id};
    if (h.Node >= 0) g.Results.HoveredNode = {true, g.FrameNodes[static_cast<std::size_t>(h.Node)].Id};
    if (h.Link >= 0) g.Results.HoveredLink = {true, g.FrameLinks[static_cast<std::size_t>(h.Link)].Id};
}

// --- minimap ------------------------------------------------------------------------

MiniMapView MiniMapPlace(const ImNodesContext& g) {
    MiniMapView v;
    const ImVec2 size = g.Canvas.GetSize() * g.MiniMapFraction;
    const ImVec2 off = g.Style.MiniMapOffset;
    const bool right = g.MiniMapLocation == ImNodesMiniMapLocation_BottomRight ||
                       g.MiniMapLocation == ImNodesMiniMapLocation_TopRight;
    const bool top = g.MiniMapLocation == ImNodesMiniMapLocation_TopLeft ||
                     g.MiniMapLocation == ImNodesMiniMapLocation_TopRight;
    const ImVec2 min(right ? g.Canvas.Max.x - off.x - size.x : g.Canvas.Min.x + off.x,
                     top ? g.Canvas.Min.y + off.y : g.Canvas.Max.y - off.y - size.y);
    v.Rect = ImRect(min, min + size);
    if (g.FrameNodes.empty()) return v;
    v.Bounds = ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const NodeFrame& node : g.FrameNodes) {
        const ImVec2 shift = g.Canvas.Min + g.Panning;
        v.Bounds.Add(ImRect(node.Rect.Min - shift, node.Rect.Max - shift));
    }
    ImRect inner = v.Rect;
    inner.Min += g.Style.MiniMapPadding;
    inner.Max -= g.Style.MiniMapPadding;
    const ImVec2 bounds = v.Bounds.GetSize();
    if (inner.GetWidth() <= 0.0f || inner.GetHeight() <= 0.0f || bounds.x <= 0.0f || bounds.y <= 0.0f)
        return v;
    v.Scale = ImMin(inner.GetWidth() / bounds.x, inner.GetHeight() / bounds.y);
    v.Origin = inner.Min + (inner.GetSize() - bounds * v.Scale) * 0.5f;
    return v;
}

ImVec2 MiniMapFromGrid(const MiniMapView& v, const ImVec2& p) {
    return v.Origin + (p - v.Bounds.Min) * v.Scale;
}

// Centres the view on the grid point under the mouse.
void MiniMapCentre(ImNodesContext& g, const MiniMapView& v, const ImVec2& mouse) {
    if (v.Scale <= 0.0f) return;
    const ImVec2 grid = v.Bounds.Min + (mouse - v.Origin) / v.Scale;
    g.Panning = g.Canvas.GetSize() * 0.5f - grid;
}

void MiniMapDraw(const ImNodesContext& g, const MiniMapView& v, bool hovered) {
    ImDrawList* dl = g.DrawList;
    dl->AddRectFilled(v.Rect.Min, v.Rect.Max,
                      Col(g, hovered ? ImNodesCol_MiniMapBackgroundHovered : ImNodesCol_MiniMapBackground));
    if (v.Scale > 0.0f) {
        dl->PushClipRect(v.Rect.Min, v.Rect.Max, true);
        const ImVec2 shift = g.Canvas.Min + g.Panning;
        for (const LinkFrame& link : g.FrameLinks) {
            if (!LinkDrawn(link)) continue;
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
        const ImVec2 view_a = MiniMapFromGrid(v, ImVec2(0.0f, 0.0f) - g.Panning);
        const ImVec2 view_b = MiniMapFromGrid(v, g.Canvas.GetSize() - g.Panning);
        dl->AddRectFilled(view_a, view_b, Col(g, ImNodesCol_MiniMapCanvas));
        dl->AddRect(view_a, view_b, Col(g, ImNodesCol_MiniMapCanvasOutline));
        dl->PopClipRect();
    }
    dl->AddRect(v.Rect.Min, v.Rect.Max,
                Col(g, hovered ? ImNodesCol_MiniMapOutlineHovered : ImNodesCol_MiniMapOutline));
}

// --- interaction ------------------------------------------------------------------------

void SelectionClear(ImNodesContext& g) {
    g.SelectedNodes.clear();
    g.SelectedLinks.clear();
}

void NodeDragBegin(ImNodesContext& g, const NodeFrame& node, const ImVec2& mouse) {
    if (g.SelectedNodes.count(node.Id) == 0) {
        SelectionClear(g);
        g.SelectedNodes.insert(node.Id);
    }
    g.RaiseRequested = true;
    g.RaiseNode = node.Id;
    g.Mode = Interaction::NodeDrag;
    g.ClickPos = mouse;
    g.DragOrigins.clear();
    for (int id : g.SelectedNodes) {
        const auto it = g.Nodes.find(id);
        if (it != g.Nodes.end() && it->second.Draggable) g.DragOrigins.emplace_back(id, it->second.Origin);
    }
}

void ClickBegin(ImNodesContext& g, const Hover& h, const MiniMapView* minimap, const ImVec2& mouse) {
    if (minimap != nullptr) {
        g.Mode = Interaction::MiniMapDrag;
        MiniMapCentre(g, *minimap, mouse);
    } else if (h.Pin >= 0) {
        g.Mode = Interaction::LinkDrag;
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
        const auto it = g.Nodes.find(id);
        if (it != g.Nodes.end()) it->second.Origin = origin + (mouse - g.ClickPos);
    }
}

ImRect BoxRect(const ImNodesContext& g, const ImVec2& mouse) {
    return ImRect(ImMin(g.ClickPos, mouse), ImMax(g.ClickPos, mouse));
}

void BoxSelect(ImNodesContext& g, const ImVec2& mouse) {
    const ImRect box = BoxRect(g, mouse);
    SelectionClear(g);
    for (const NodeFrame& node : g.FrameNodes)
        if (box.Overlaps(node.Rect)) g.SelectedNodes.insert(node.Id);
    for (const LinkFrame& link : g.FrameLinks)
        if (LinkDrawn(link) && BezierTouches(LinkCurve(g, link), box)) g.SelectedLinks.insert(link.Id);
}

bool LinkExists(const ImNodesContext& g, int a, int b) {
    for (const LinkFrame& link : g.FrameLinks)
        if ((link.StartAttr == a && link.EndAttr == b) || (link.StartAttr == b && link.EndAttr == a))
            return true;
    return false;
}

// An output and an input of two different nodes not yet joined.
bool PinsJoinable(const ImNodesContext& g, int start, int end) {
    if (start < 0 || end < 0 || start == end) return false;
    const PinFrame& a = g.FramePins[static_cast<std::size_t>(start)];
    const PinFrame& b = g.FramePins[static_cast<std::size_t>(end)];
    return a.Output != b.Output && a.Node != b.Node && !LinkExists(g, a.Id, b.Id);
}

void LinkRelease(ImNodesContext& g, const Hover& h) {
    const int start = PinFind(g, g.DragPin);
    if (!PinsJoinable(g, start, h.Pin)) {
        g.Results.LinkDropped = {true, g.DragPin};
        return;
    }
    const PinFrame* from = &g.FramePins[static_cast<std::size_t>(start)];
    const PinFrame* to = &g.FramePins[static_cast<std::size_t>(h.Pin)];
    if (!from->Output) ImSwap(from, to);
    FrameResults& r = g.Results;
    r.LinkCreated = true;
    r.CreatedStartPin = from->Id;
    r.CreatedEndPin = to->Id;
    r.CreatedStartNode = g.FrameNodes[static_cast<std::size_t>(from->Node)].Id;
    r.CreatedEndNode = g.FrameNodes[static_cast<std::size_t>(to->Node)].Id;
}

void InteractionUpdate(ImNodesContext& g, bool clickable, const Hover& h, const MiniMapView* minimap) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    switch (g.Mode) {
    case Interaction::None:
        if (clickable && io.MouseClicked[ImGuiMouseButton_Middle])
            g.Mode = Interaction::Panning;
        else if (clickable && io.MouseClicked[ImGuiMouseButton_Left])
            ClickBegin(g, h, minimap, mouse);
        break;
    case Interaction::NodeDrag:
        NodesDrag(g, mouse);
        if (!io.MouseDown[ImGuiMouseButton_Left]) g.Mode = Interaction::None;
        break;
    case Interaction::LinkDrag:
        if (!io.MouseDown[ImGuiMouseButton_Left]) {
            LinkRelease(g, h);
            g.Mode = Interaction::None;
        }
        break;
    case Interaction::BoxSelect:
        BoxSelect(g, mouse);
        if (!io.MouseDown[ImGuiMouseButton_Left]) g.Mode = Interaction::None;
        break;
    case Interaction::Panning:
        if (io.MouseDown[ImGuiMouseButton_Middle])
            g.Panning += io.MouseDelta;
        else
            g.Mode = Interaction::None;
        break;
    case Interaction::MiniMapDrag:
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
    default:
        dl->AddCircleFilled(p, style.PinCircleRadius, col, CIRCLE_SEGMENTS);
        break;
    }
}

void NodeDraw(const ImNodesContext& g, const NodeFrame& node, const Hover& h, int index) {
    ImDrawList* dl = g.DrawList;
    const ImNodesStyle& st = g.Style;
    const bool selected = g.SelectedNodes.count(node.Id) != 0;
    const bool hovered = h.Node == index;
    const ImNodesCol bg = selected  ? ImNodesCol_NodeBackgroundSelected
                          : hovered ? ImNodesCol_NodeBackgroundHovered
                                    : ImNodesCol_NodeBackground;
    const ImNodesCol title = selected  ? ImNodesCol_TitleBarSelected
                             : hovered ? ImNodesCol_TitleBarHovered
                                       : ImNodesCol_TitleBar;
    dl->AddRectFilled(node.Rect.Min, node.Rect.Max, Col(g, bg), st.NodeCornerRounding);
    if (node.TitleBottom > node.Rect.Min.y)
        dl->AddRectFilled(node.Rect.Min, ImVec2(node.Rect.Max.x, node.TitleBottom), Col(g, title),
                          st.NodeCornerRounding, ImDrawFlags_RoundCornersTop);
    if (st.Flags & ImNodesStyleFlags_NodeOutline)
        dl->AddRect(node.Rect.Min, node.Rect.Max, Col(g, ImNodesCol_NodeOutline), st.NodeCornerRounding, 0,
                    st.NodeBorderThickness);
    for (int i = node.PinBegin; i < node.PinEnd; ++i)
        PinDraw(dl, st, g.FramePins[static_cast<std::size_t>(i)],
                Col(g, h.Pin == i ? ImNodesCol_PinHovered : ImNodesCol_Pin));
}

void CurveDraw(const ImNodesContext& g, const Bezier& c, ImU32 col) {
    g.DrawList->AddBezierCubic(c.P0, c.P1, c.P2, c.P3, col, g.Style.LinkThickness, c.Segments);
}

void LinksDraw(const ImNodesContext& g, const Hover& h) {
    for (std::size_t i = 0; i < g.FrameLinks.size(); ++i) {
        const LinkFrame& link = g.FrameLinks[i];
        if (!LinkDrawn(link)) continue;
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
    if (start < 0) return;
    const PinFrame& pin = g.FramePins[static_cast<std::size_t>(start)];
    const ImVec2 end =
        PinsJoinable(g, start, h.Pin) ? g.FramePins[static_cast<std::size_t>(h.Pin)].Pos : mouse;
    const Bezier curve = pin.Output ? LinkBezier(pin.Pos, end, g.Style.LinkLineSegmentsPerLength)
                                    : LinkBezier(end, pin.Pos, g.Style.LinkLineSegmentsPerLength);
    CurveDraw(g, curve, Col(g, ImNodesCol_Link));
}

// --- frame clean-up ------------------------------------------------------------------------

// The frame's nodes keep their order of the frame before; nodes new to the
// editor go on top in the order they came, then a clicked node above all.
void DepthRebuild(ImNodesContext& g) {
    std::vector<int>& order = g.DepthScratch; // frame indices, bottom first
    const int count = static_cast<int>(g.FrameNodes.size());
    order.resize(g.FrameNodes.size());
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    auto key = [&](int i) {
        const int depth = g.FrameNodes[static_cast<std::size_t>(i)].Order;
        return depth >= 0 ? static_cast<long long>(depth) : static_cast<long long>(count) + i;
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    if (g.RaiseRequested) {
        const auto raised = std::find_if(order.begin(), order.end(), [&](int i) {
            return g.FrameNodes[static_cast<std::size_t>(i)].Id == g.RaiseNode;
        });
        if (raised != order.end()) std::rotate(raised, raised + 1, order.end());
    }
    for (int rank = 0; rank < count; ++rank)
        g.FrameNodes[static_cast<std::size_t>(order[static_cast<std::size_t>(rank)])].State->Depth = rank;
    g.OrderedCount = count;
}

void StatesCollect(ImNodesContext& g) {
    // Every state a node of this frame: none is stale.
    const bool all_submitted = g.Nodes.size() == g.FrameNodes.size();
    for (auto it = all_submitted ? g.Nodes.end() : g.Nodes.begin(); it != g.Nodes.end();) {
        if (it->second.LastUse < g.EditorFrame) {
            g.SelectedNodes.erase(it->first);
            it = g.Nodes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = g.SelectedLinks.begin(); it != g.SelectedLinks.end();)
        it = g.LinkIndex.Find(*it) >= 0 ? std::next(it) : g.SelectedLinks.erase(it);
}

void ChannelsMerge(ImNodesContext& g) {
    g.Splitter.SetCurrentChannel(g.DrawList, CHANNEL_BASE);
    ImDrawChannel& discard = g.Splitter._Channels[CHANNEL_DISCARD];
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
    const float segments = length * segments_per_length;
    c.Segments =
        segments >= 1.0f && segments < 512.0f ? static_cast<int>(segments) : (segments >= 512.0f ? 512 : 1);
    return c;
}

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

void DrawGrid() {
    const ImNodesContext& g = Ctx();
    const ImNodesStyle& st = g.Style;
    ImDrawList* dl = g.DrawList;
    dl->AddRectFilled(g.Canvas.Min, g.Canvas.Max, Col(g, ImNodesCol_GridBackground));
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
        if (first < 0.0) first += st.GridSpacing;
        const int lines = static_cast<int>(extent / st.GridSpacing) + 1;
        for (int i = 0; i < lines; ++i) {
            const double at = first + static_cast<double>(i) * st.GridSpacing;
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
    PinsPlace(g);
    LinksResolve(g);

    // One item over the whole canvas takes the clicks that no widget of a
    // node took, so Dear ImGui does not move the host window with them.
    bool clickable = false;
    if (g.Canvas.GetWidth() > 0.0f && g.Canvas.GetHeight() > 0.0f) {
        ImGui::SetCursorScreenPos(g.Canvas.Min);
        ImGui::InvisibleButton("##imnodes_canvas", g.Canvas.GetSize(),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
        clickable = ImGui::IsItemHovered();
    }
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
    const bool resolving = g.Mode == Interaction::None || g.Mode == Interaction::LinkDrag;
    if (in_canvas && !minimap_hovered && resolving) {
        hover = HoverResolve(g, mouse);
        HoverReport(g, hover);
    }
    InteractionUpdate(g, clickable, hover,
                      g.MiniMapShown && (minimap_hovered || g.Mode == Interaction::MiniMapDrag) ? &minimap
                                                                                                : nullptr);

    for (std::size_t i = 0; i < g.FrameNodes.size(); ++i) {
        ChannelSet(g.FrameNodes[i].Channel);
        NodeDraw(g, g.FrameNodes[i], hover, static_cast<int>(i));
    }
    ChannelSet(CHANNEL_BASE);
    LinksDraw(g, hover);
    ChannelSet(ImMax(g.ChannelCount, CHANNEL_FIRST_NODE));
    if (g.Mode == Interaction::LinkDrag) DraggedLinkDraw(g, hover, mouse);
    if (g.Mode == Interaction::BoxSelect) {
        const ImRect box = BoxRect(g, mouse);
        g.DrawList->AddRectFilled(box.Min, box.Max, Col(g, ImNodesCol_BoxSelector));
        g.DrawList->AddRect(box.Min, box.Max, Col(g, ImNodesCol_BoxSelectorOutline));
    }
    if (g.MiniMapShown) MiniMapDraw(g, minimap, minimap_hovered);
    ChannelsMerge(g);

    DepthRebuild(g);
    StatesCollect(g);
}

} // namespace ImNodes
