// The node editor through the binding, on a real frame cycle: the mouse
// drives it over several frames (press, move, release), and what it did is
// read back through the wrappers' queries, node positions and the frame's
// draw data.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_imnodes.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiInput;
using test::LogCapture;

// The editor's default node padding and the fixed contents of every test
// attribute, from which pin and node places follow.
constexpr float PAD = 8.0f;
constexpr float ATTR_W = 40.0f;
constexpr float ATTR_H = 20.0f;
// Padding on both sides of the attribute: 8 + 40 + 8 = 56 wide, and likewise 8 + 20 + 8 = 36 high.
// These hold only for a node with a single attribute and no title bar.
constexpr float NODE_W = 2 * PAD + ATTR_W;
constexpr float NODE_H = 2 * PAD + ATTR_H;
constexpr int COL_NODE_BACKGROUND = 0;
constexpr int COL_PIN = 10;

struct Point {
    float x, y;
};

// One node with one attribute of fixed size, no title bar.
struct TestNode {
    int id;
    int attr;
    bool output;
    float x, y; // grid space
};

// An output pin sits on the right edge of its node and an input pin on the left, both at half the
// attribute's height. For a node at (20, 40) the output pin is at (20 + 56, 40 + 8 + 10) = (76,
// 58). The pan is added because the mouse works in screen space while node places are in grid
// space.
Point pin_of(const TestNode& n, float pan_x = 0, float pan_y = 0) {
    return {n.x + pan_x + (n.output ? NODE_W : 0.0f), n.y + pan_y + PAD + ATTR_H / 2};
}

// The attribute's content is a Dummy of fixed size, so that the node's size and pin place do not
// depend on a font and match pin_of().
void node_submit(const TestNode& n, int shape = 1) {
    imgui::imnodes_begin_node(n.id);
    if (n.output)
        imgui::imnodes_begin_output_attribute(n.attr, shape);
    else
        imgui::imnodes_begin_input_attribute(n.attr, shape);
    ImGui::Dummy(ImVec2(ATTR_W, ATTR_H));
    // Ends output attributes as well: either end call closes whichever kind is open.
    imgui::imnodes_end_input_attribute();
    imgui::imnodes_end_node();
}

// The position is cut to whole pixels, so points with a fraction land up to one pixel left of or
// above the one computed.
GuiInput mouse(float x, float y, bool left = false, bool middle = false) {
    GuiInput in;
    in.mouse_x = static_cast<int>(x);
    in.mouse_y = static_cast<int>(y);
    in.left = left;
    in.middle = middle;
    return in;
}

// Reads a node position through one of the three space getters, passed as a function pointer. The
// -1 values show up in the failed comparison if the getter writes nothing. Callers compare the
// result exactly, which works because the tests use whole-number places and moves.
std::vector<float> pos(bool (*get)(int, float*), int id) {
    float xy[2] = {-1, -1};
    EXPECT_TRUE(get(id, xy));
    return {xy[0], xy[1]};
}

class ImnodesTest : public test::GuiFrameTest {
protected:
    // A frame with the editor over the whole display (the host window has no
    // padding, so the canvas starts at 0, 0): before() runs ahead of the
    // host window, graph() inside the editor, after() after its end.
    ImDrawData* editor_frame(const std::function<void()>& graph, const GuiInput& input = {},
                             const std::function<void()>& after = {},
                             const std::function<void()>& before = {}) {
        return run_frame(
            [&] {
                // Runs inside the frame but before the editor opens, so that colours pushed here
                // apply to the whole graph.
                if (before) before();
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
                // The binding's window calls: a window left open inside the
                // editor is closed by the frame's render, not asserted on.
                imgui::begin("nodes", 0, 0, WIDTH, HEIGHT,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings,
                             0, 0, nullptr);
                // Dear ImGui takes the window padding at the window's begin, so it can be popped
                // at once and does not reach windows opened by the graph.
                ImGui::PopStyleVar();
                imgui::imnodes_begin_node_editor();
                if (graph) graph();
                imgui::imnodes_end_node_editor();
                if (after) after();
                imgui::end();
            },
            input);
    }

    // Called before the first frame submits the nodes. A position is kept by node id, so the node
    // appears there as soon as it is first given.
    void place(const std::vector<TestNode>& nodes) {
        for (const TestNode& n : nodes)
            imgui::imnodes_set_node_grid_space_pos(n.id, n.x, n.y);
    }

    // Captures the nodes by copy, because the returned function can outlive the argument, as with
    // graph_of({SOURCE}). The order of the list is the order of submission, which decides who is
    // drawn on top until a node is clicked.
    std::function<void()> graph_of(const std::vector<TestNode>& nodes) {
        return [nodes] {
            for (const TestNode& n : nodes)
                node_submit(n);
        };
    }

    // Mouse frames along `path`, the button held from the second point to
    // the one before last and released on the last (each point one frame);
    // `after` runs after each editor end.
    void drag(const std::vector<TestNode>& nodes, const std::vector<Point>& path,
              const std::function<void()>& after = {}, bool middle = false) {
        for (size_t i = 0; i < path.size(); ++i) {
            // With five points the button is down on points 1, 2 and 3 and up on 0 and 4; with
            // three it is down for one frame only, which makes a click. Callers repeat the first
            // point, to hover before pressing, and the last, to release without moving.
            const bool down = i > 0 && i + 1 < path.size();
            editor_frame(graph_of(nodes), mouse(path[i].x, path[i].y, down && !middle, down && middle),
                         after);
        }
    }
};

// The nodes cover (20, 40) to (76, 76), (150, 40) to (206, 76) and (40, 150) to (96, 186). The
// pins of SOURCE and TARGET face each other at height 58, and OTHER lies well below both.
const TestNode SOURCE{1, 11, true, 20, 40};
const TestNode TARGET{2, 21, false, 150, 40};
const TestNode OTHER{3, 31, false, 40, 150};

// --- links ---------------------------------------------------------------------------------

struct LinkDragCase {
    const char* name;
    bool from_output;
};

class ImnodesLinkDragTest : public ImnodesTest, public ::testing::WithParamInterface<LinkDragCase> {};

// Drags between the same two pins in both directions. The start query names the pin where the drag
// began, while the created link gives the output side first either way.
TEST_P(ImnodesLinkDragTest, PinToPinDragCreatesLinkFromTheOutputSide) {
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    place(nodes);
    const Point out = pin_of(SOURCE), in = pin_of(TARGET);
    const Point from = GetParam().from_output ? out : in;
    const Point to = GetParam().from_output ? in : out;
    bool started = false, created = false, created_v2 = false, dropped = true;
    int started_at = 0, a = 0, b = 0, na = 0, pa = 0, nb = 0, pb = 0;
    // Submits the graph once with the mouse clear of both nodes, so that the press comes on a
    // window and nodes that already exist.
    editor_frame(graph_of(nodes), mouse(200, 220));
    // The queries answer for one frame, so the callback asks after each editor end and latches the
    // results. The middle point, (113, 90), leads the drag over empty canvas between the nodes.
    drag(nodes, {from, from, {(from.x + to.x) / 2, 90}, to, to}, [&] {
        if (imgui::imnodes_is_link_started(&started_at)) started = true;
        if (imgui::imnodes_is_link_created(&a, &b)) created = true;
        if (imgui::imnodes_is_link_created_v2(&na, &pa, &nb, &pb)) created_v2 = true;
        // The flag works the other way round from its neighbours: it starts true and stays so as
        // long as no frame reports a drop.
        dropped = dropped && !imgui::imnodes_is_link_dropped(nullptr, true);
    });
    EXPECT_TRUE(started);
    EXPECT_EQ(started_at, GetParam().from_output ? 11 : 21);
    ASSERT_TRUE(created);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 21);
    // The second query adds the node ids, as node and pin of the output side followed by node and
    // pin of the input side.
    ASSERT_TRUE(created_v2);
    EXPECT_EQ(na, 1);
    EXPECT_EQ(pa, 11);
    EXPECT_EQ(nb, 2);
    EXPECT_EQ(pb, 21);
    EXPECT_TRUE(dropped) << "a created link is not also dropped";
}

INSTANTIATE_TEST_SUITE_P(Directions, ImnodesLinkDragTest,
                         ::testing::Values(LinkDragCase{"FromOutput", true},
                                           LinkDragCase{"FromInput", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The release at (200, 200) is far below both nodes, so no pin is near enough to take the link.
// The drop reports the pin where the drag started, 11.
TEST_F(ImnodesTest, LinkReleasedOnCanvasIsDroppedNotCreated) {
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    place(nodes);
    const Point out = pin_of(SOURCE);
    bool created = false, dropped = false;
    int dropped_at = 0, a = 0, b = 0;
    editor_frame(graph_of(nodes), mouse(200, 220));
    drag(nodes, {out, out, {150, 150}, {200, 200}, {200, 200}}, [&] {
        created = created || imgui::imnodes_is_link_created(&a, &b);
        if (imgui::imnodes_is_link_dropped(&dropped_at, true)) dropped = true;
    });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(dropped_at, 11);
    EXPECT_FALSE(created);
}

TEST_F(ImnodesTest, LinkReleasedOnAPinOfTheSameKindIsDropped) {
    // Stands in TARGET's place but as an output, so its pin moves to the right edge, at (206, 58).
    const TestNode second_output{2, 21, true, 150, 40};
    const std::vector<TestNode> nodes = {SOURCE, second_output};
    place(nodes);
    const Point out = pin_of(SOURCE), other = pin_of(second_output);
    bool created = false, dropped = false;
    int a = 0, b = 0;
    editor_frame(graph_of(nodes), mouse(200, 220));
    drag(nodes, {out, out, other, other}, [&] {
        created = created || imgui::imnodes_is_link_created(&a, &b);
        // The drop is reported even when no pin id is asked for with a pointer.
        dropped = dropped || imgui::imnodes_is_link_dropped(nullptr, true);
    });
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(created);
}

TEST_F(ImnodesTest, LinkIsHoveredAlongItsCurveAndSelectedByAClick) {
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    place(nodes);
    // The link names its ends by attribute id, so it is given along with the nodes that hold pins
    // 11 and 21.
    auto graph = [&] {
        graph_of(nodes)();
        imgui::imnodes_link(7, 11, 21);
    };
    // Both pins at one height: the curve is the straight line between them.
    const Point out = pin_of(SOURCE), in = pin_of(TARGET);
    // This is (113, 58), 37 pixels from either pin, so that the hover can only be the link's.
    const Point middle{(out.x + in.x) / 2, out.y};
    int hovered = 0;
    bool is_hovered = false;
    // Dear ImGui finds the hovered window at the start of a frame from the windows of the frame
    // before. The first frame only puts the window there, and the hover is read in the second.
    editor_frame(graph, mouse(middle.x, middle.y));
    editor_frame(graph, mouse(middle.x, middle.y),
                 [&] { is_hovered = imgui::imnodes_is_link_hovered(&hovered); });
    EXPECT_TRUE(is_hovered);
    EXPECT_EQ(hovered, 7);
    // A frame with the button down and one with it up make the click. The selection lasts beyond
    // the frame, so it can be read afterwards.
    editor_frame(graph, mouse(middle.x, middle.y, true));
    editor_frame(graph, mouse(middle.x, middle.y));
    EXPECT_TRUE(imgui::imnodes_is_link_selected(7));
    // Fatal, because the getter is told no size and `selected` has room for one id.
    ASSERT_EQ(imgui::imnodes_num_selected_links(), 1);
    int selected = 0;
    imgui::imnodes_get_selected_links(&selected);
    EXPECT_EQ(selected, 7);
    // Moves 40 pixels below the straight curve. The callback overwrites the flag from before, so
    // the check sees this frame's answer.
    editor_frame(graph, mouse(middle.x, middle.y + 40),
                 [&] { is_hovered = imgui::imnodes_is_link_hovered(&hovered); });
    EXPECT_FALSE(is_hovered);
}

// --- selection and dragging
// ---------------------------------------------------------------------------------

TEST_F(ImnodesTest, BoxSelectionSelectsTheNodesInsideTheBox) {
    // The box runs from (5, 5) to (160, 50). SOURCE and TARGET reach from y 40 to 76, so the box
    // only cuts into them: touching a node is enough to select it. OTHER starts at y 150 and stays
    // out.
    const std::vector<TestNode> nodes = {SOURCE, TARGET, OTHER};
    place(nodes);
    editor_frame(graph_of(nodes), mouse(5, 5));
    drag(nodes, {{5, 5}, {5, 5}, {100, 60}, {TARGET.x + 10, SOURCE.y + 10}, {TARGET.x + 10, SOURCE.y + 10}});
    // Fatal, since `ids` has room for exactly two and the getter is told no size.
    ASSERT_EQ(imgui::imnodes_num_selected_nodes(), 2);
    int ids[2] = {};
    imgui::imnodes_get_selected_nodes(ids);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_TRUE(imgui::imnodes_is_node_selected(1));
    EXPECT_FALSE(imgui::imnodes_is_node_selected(3));
    // A click on the empty canvas clears it again.
    drag(nodes, {{240, 240}, {240, 240}, {240, 240}});
    EXPECT_EQ(imgui::imnodes_num_selected_nodes(), 0);
}

// Expected movement follows from `draggable`; the mouse path is the same in both cases.
struct NodeDragCase {
    const char* name;
    bool draggable;
};

class ImnodesNodeDragTest : public ImnodesTest, public ::testing::WithParamInterface<NodeDragCase> {};

TEST_P(ImnodesNodeDragTest, DraggingASelectedNodeMovesItByTheMouseDelta) {
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    place(nodes);
    // Set before the node is first submitted; like a position, the setting is kept by node id.
    imgui::imnodes_set_node_draggable(1, GetParam().draggable);
    const float dx = GetParam().draggable ? 30.0f : 0.0f, dy = GetParam().draggable ? 25.0f : 0.0f;
    // The centre of the node, (48, 58), is 28 pixels from its pin, so the press takes hold of the
    // node and does not start a link.
    const Point body{SOURCE.x + NODE_W / 2, SOURCE.y + NODE_H / 2};
    int hovered = 0;
    bool is_hovered = false;
    editor_frame(graph_of(nodes), mouse(body.x, body.y));
    editor_frame(graph_of(nodes), mouse(body.x, body.y),
                 [&] { is_hovered = imgui::imnodes_is_node_hovered(&hovered); });
    EXPECT_TRUE(is_hovered);
    EXPECT_EQ(hovered, 1);
    // The last held point is (30, 25) from where the press was, and that whole delta is the
    // expected move, not the sum of the steps.
    drag(nodes,
         {body, body, {body.x + 10, body.y + 5}, {body.x + 30, body.y + 25}, {body.x + 30, body.y + 25}});
    // Holds for the fixed node too: it refuses the move but not the selection.
    EXPECT_TRUE(imgui::imnodes_is_node_selected(1));
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 1),
              (std::vector<float>{SOURCE.x + dx, SOURCE.y + dy}));
    // Without panning, and with the canvas at the display's origin, screen and grid positions are
    // the same.
    EXPECT_EQ(pos(imgui::imnodes_get_node_screen_space_pos, 1),
              (std::vector<float>{SOURCE.x + dx, SOURCE.y + dy}));
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 2), (std::vector<float>{TARGET.x, TARGET.y}));
}

INSTANTIATE_TEST_SUITE_P(Draggable, ImnodesNodeDragTest,
                         ::testing::Values(NodeDragCase{"Draggable", true}, NodeDragCase{"Fixed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImnodesTest, SelectedNodesDragTogether) {
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    place(nodes);
    // Selects both nodes before any frame has submitted them. The press on node 2 must then keep
    // the selection instead of reducing it to that node.
    imgui::imnodes_select_node(1);
    imgui::imnodes_select_node(2);
    const Point body{TARGET.x + NODE_W / 2, TARGET.y + NODE_H / 2};
    editor_frame(graph_of(nodes), mouse(body.x, body.y));
    drag(nodes, {body, body, {body.x - 20, body.y + 10}, {body.x - 20, body.y + 10}});
    // The mouse only ever touches node 2; node 1 moves by the same (-20, 10) because it is
    // selected.
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 1),
              (std::vector<float>{SOURCE.x - 20, SOURCE.y + 10}));
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 2),
              (std::vector<float>{TARGET.x - 20, TARGET.y + 10}));
}

// --- spaces, panning, minimap
// ---------------------------------------------------------------------------------

TEST_F(ImnodesTest, MiddleButtonPanMovesNodesOnScreenNotInGridSpace) {
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    place(nodes);
    editor_frame(graph_of(nodes), mouse(200, 200));
    // The drag starts on empty canvas and ends (30, -20) away, which becomes the panning. Editor
    // and screen positions of a node are its grid position plus this.
    drag(nodes, {{200, 200}, {200, 200}, {215, 190}, {230, 180}, {230, 180}}, {}, true);
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 1), (std::vector<float>{SOURCE.x, SOURCE.y}));
    EXPECT_EQ(pos(imgui::imnodes_get_node_editor_space_pos, 1),
              (std::vector<float>{SOURCE.x + 30, SOURCE.y - 20}));
    EXPECT_EQ(pos(imgui::imnodes_get_node_screen_space_pos, 1),
              (std::vector<float>{SOURCE.x + 30, SOURCE.y - 20}));
    // The pins moved with the view: a link drag from the panned pin works.
    const Point out = pin_of(SOURCE, 30, -20), in = pin_of(TARGET, 30, -20);
    int a = 0, b = 0;
    bool created = false;
    // Panned, the pins are at (106, 38) and (180, 38). Pressing at the old places would miss them.
    drag(nodes, {out, out, in, in}, [&] { created = created || imgui::imnodes_is_link_created(&a, &b); });
    EXPECT_TRUE(created);
}

TEST_F(ImnodesTest, PositionsSetInOneSpaceReadBackInTheOthers) {
    const std::vector<TestNode> nodes = {SOURCE};
    // Node 1 has to be submitted once before its position is set and read below; here no place()
    // call gives it one.
    editor_frame(graph_of(nodes), mouse(200, 200));
    drag(nodes, {{200, 200}, {200, 200}, {210, 205}, {210, 205}}, {}, true); // panning (10, 5)
    // Going to grid space takes the panning off: (100, 60) - (10, 5) = (90, 55).
    imgui::imnodes_set_node_screen_space_pos(1, 100, 60);
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 1), (std::vector<float>{90, 55}));
    // The canvas starts at the display's origin, so editor and screen space agree at (50, 50),
    // while the grid position is (50 - 10, 50 - 5) = (40, 45).
    imgui::imnodes_set_node_editor_space_pos(1, 50, 50);
    EXPECT_EQ(pos(imgui::imnodes_get_node_screen_space_pos, 1), (std::vector<float>{50, 50}));
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 1), (std::vector<float>{40, 45}));
    // An unknown node id gives false and leaves the caller's array as it was, which the 7 shows.
    float xy[2] = {7, 7};
    EXPECT_FALSE(imgui::imnodes_get_node_grid_space_pos(99, xy));
    EXPECT_EQ(xy[0], 7);
}

struct MiniMapCase {
    // Locations 0 to 3 are bottom left, bottom right, top left and top right, as their centres
    // show; -1 gives the top left as 2 does.
    int location;
    // The centres mirror each other on the canvas: 256 - 68 = 188.
    Point centre; // of the minimap on a 256-pixel canvas at fraction 0.5
};

class ImnodesMiniMapTest : public ImnodesTest, public ::testing::WithParamInterface<MiniMapCase> {};

TEST_P(ImnodesMiniMapTest, ClickCentresTheViewOnThePointUnderIt) {
    // With the first node at the grid's origin, the bounds of all nodes run from (0, 0) to (456,
    // 336), so their middle is (228, 168).
    const TestNode far{2, 21, false, 400, 300};
    const std::vector<TestNode> nodes = {{1, 11, true, 0, 0}, far};
    place(nodes);
    auto graph = [&] {
        graph_of(nodes)();
        imgui::imnodes_minimap(0.5f, GetParam().location);
    };
    const Point c = GetParam().centre;
    editor_frame(graph, mouse(c.x, c.y));
    editor_frame(graph, mouse(c.x, c.y), [] { EXPECT_TRUE(imgui::imnodes_is_editor_hovered()); });
    // The press on the minimap moves the view; the next frame releases the button, so that the
    // state read below is after the click.
    editor_frame(graph, mouse(c.x, c.y, true));
    editor_frame(graph, mouse(c.x, c.y));
    // The minimap's centre shows the middle of the nodes' bounds.
    const float mid_x = (far.x + NODE_W) / 2, mid_y = (far.y + NODE_H) / 2;
    // Node 1 is at grid (0, 0), so its editor position is the panning itself: (128 - 228, 128 -
    // 168) = (-100, -40).
    const std::vector<float> editor = pos(imgui::imnodes_get_node_editor_space_pos, 1);
    EXPECT_NEAR(editor[0], WIDTH / 2.0f - mid_x, 0.01f);
    EXPECT_NEAR(editor[1], HEIGHT / 2.0f - mid_y, 0.01f);
    // Only the view has moved, the nodes keep their places.
    EXPECT_EQ(pos(imgui::imnodes_get_node_grid_space_pos, 1), (std::vector<float>{0, 0}));
    EXPECT_EQ(imgui::imnodes_num_selected_nodes(), 0) << "a minimap click is no box selection";
}

INSTANTIATE_TEST_SUITE_P(Corners, ImnodesMiniMapTest,
                         ::testing::Values(MiniMapCase{0, {68, 188}}, MiniMapCase{1, {188, 188}},
                                           MiniMapCase{2, {68, 68}}, MiniMapCase{3, {188, 68}},
                                           MiniMapCase{-1, {68, 68}}));

TEST_F(ImnodesTest, ClickOutsideTheMiniMapDoesNotMoveTheView) {
    const std::vector<TestNode> nodes = {{1, 11, true, 0, 0}, {2, 21, false, 400, 300}};
    place(nodes);
    auto graph = [&] {
        graph_of(nodes)();
        imgui::imnodes_minimap(0.5f, -1); // top left
    };
    // (188, 68) is where the centre of a top right minimap would be. With the minimap at the top
    // left it is plain canvas, clear of both nodes.
    editor_frame(graph, mouse(188, 68));
    editor_frame(graph, mouse(188, 68, true));
    editor_frame(graph, mouse(188, 68));
    EXPECT_EQ(pos(imgui::imnodes_get_node_editor_space_pos, 1), (std::vector<float>{0, 0}));
}

TEST_F(ImnodesTest, ViewFarFromTheGridOriginStillDrawsItsGrid) {
    // The minimap centres the view between the two: a panning of about 5e19,
    // where a float grid step no longer changes the sum.
    const std::vector<TestNode> nodes = {{1, 11, true, 0, 0}, {2, 21, false, 1e20f, 1e20f}};
    place(nodes);
    auto graph = [&] {
        graph_of(nodes)();
        imgui::imnodes_minimap(0.5f, 2);
    };
    editor_frame(graph, mouse(68, 68));
    editor_frame(graph, mouse(68, 68, true));
    // Floats near 5e19 are about 4.4e12 apart, so adding a small step gives the same number again,
    // and a grid loop that counts by such sums would not end. Getting draw data back shows that
    // drawing finished.
    ASSERT_NE(editor_frame(graph, mouse(68, 68)), nullptr);
    EXPECT_LT(pos(imgui::imnodes_get_node_editor_space_pos, 1)[0], -1e19f);
}

// --- drawing ---------------------------------------------------------------------------------

std::vector<ImVec2> vertices_of_colour(const ImDrawData* data, ImU32 colour) {
    // Follows the indices of each draw command, not the vertex buffer itself, so the result has
    // the points in drawing order, with shared corners repeated. Null draw data gives an empty
    // list. The colour must match exactly, which leaves out the transparent fringe points of
    // anti-aliased shapes.
    std::vector<ImVec2> out;
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                // Index values count from the command's VtxOffset, and its indices begin at
                // IdxOffset; without both, later commands would read the wrong vertices.
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                if (v.col == colour) out.push_back(v.pos);
            }
    }
    return out;
}

// Wants the same points in the same order, compared exactly. Lists of different length are
// unequal, as std::equal is given both ends.
bool same_points(const std::vector<ImVec2>& a, const std::vector<ImVec2>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ImVec2& p, const ImVec2& q) { return p.x == q.x && p.y == q.y; });
}

TEST_F(ImnodesTest, PushedColourIsClampedBeforePacking) {
    const std::vector<TestNode> nodes = {SOURCE};
    place(nodes);
    // 1.5 unclamped would carry a bit into green; -0.25 would fill every
    // byte above red.
    const float rgba[4] = {1.5f, 0.5f, -0.25f, 1.0f};
    // The mouse stays off the node, because a hovered node is drawn in another colour entry. The
    // expected bytes are 1.5 clamped to 255, 0.5 * 255 = 127.5 cut to 127, and -0.25 clamped to 0.
    const ImDrawData* data = editor_frame(graph_of(nodes), mouse(240, 240), {}, [&] {
        imgui::imnodes_push_color_style(COL_NODE_BACKGROUND, rgba);
    });
    EXPECT_FALSE(vertices_of_colour(data, IM_COL32(255, 127, 0, 255)).empty());
    // The push was made inside the frame and is popped after it: the colour stack carries over
    // from frame to frame.
    imgui::imnodes_pop_color_style();
    data = editor_frame(graph_of(nodes), mouse(240, 240));
    EXPECT_TRUE(vertices_of_colour(data, IM_COL32(255, 127, 0, 255)).empty())
        << "the pop restores the colour";
}

TEST_F(ImnodesTest, PinShapeBelowZeroDrawsAsAFilledCircle) {
    const std::vector<TestNode> nodes = {SOURCE};
    place(nodes);
    const float green[4] = {0, 1, 0, 1};
    imgui::imnodes_push_color_style(COL_PIN, green);
    // Draws one frame with the given pin shape and returns the points in the pin colour. The
    // lambda leaves the push to its callers, so the colour must be on the stack whenever it runs.
    auto pin_vertices = [&](int shape) {
        const ImDrawData* data = editor_frame([&] { node_submit(SOURCE, shape); }, mouse(240, 240));
        return vertices_of_colour(data, IM_COL32(0, 255, 0, 255));
    };
    const std::vector<ImVec2> negative = pin_vertices(-3), filled = pin_vertices(1),
                              outline = pin_vertices(0);
    imgui::imnodes_pop_color_style();
    ASSERT_FALSE(filled.empty());
    EXPECT_TRUE(same_points(negative, filled));
    // Shows that the comparison can tell shapes apart; otherwise the equality above would prove
    // nothing.
    EXPECT_FALSE(same_points(outline, filled));
    // Every shape draws something of the pin colour around the pin.
    imgui::imnodes_push_color_style(COL_PIN, green);
    // 0 to 5 are all the known shapes; 6 is refused in the misuse cases below.
    for (int shape = 0; shape <= 5; ++shape) {
        const std::vector<ImVec2> points = pin_vertices(shape);
        ASSERT_FALSE(points.empty()) << shape;
        const Point pin = pin_of(SOURCE);
        for (const ImVec2& p : points)
            EXPECT_LT(std::max(std::abs(p.x - pin.x), std::abs(p.y - pin.y)), 8.0f) << shape;
    }
    imgui::imnodes_pop_color_style();
}

TEST_F(ImnodesTest, NodeClickedLastIsDrawnAboveTheOthers) {
    // Node 2 comes later and covers node 1 where they overlap, until node 1
    // is clicked (its background then shows as selected, green).
    const TestNode lower{1, 11, true, 40, 40}, upper{2, 21, false, 60, 50};
    const std::vector<TestNode> nodes = {lower, upper};
    place(nodes);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // Runs before the editor in each frame, with `pops` after it, so that every frame leaves the
    // colour stack as it found it. Hovered is red like the plain background, so the mouse being
    // over a node does not change the pixel that is read.
    auto colours = [&] {
        imgui::imnodes_push_color_style(COL_NODE_BACKGROUND, red);
        imgui::imnodes_push_color_style(2, green); // selected
        imgui::imnodes_push_color_style(1, red);   // hovered
    };
    auto pops = [] {
        for (int i = 0; i < 3; ++i)
            imgui::imnodes_pop_color_style();
    };
    // Inside both, over 10 pixels from every pin.
    const Point overlap{upper.x + 20, lower.y + NODE_H - 2};
    // OpenGL counts pixel rows from the bottom, so y 74 on a display 256 high is row 181.
    const int gl_y = HEIGHT - 1 - static_cast<int>(overlap.y);
    editor_frame(graph_of(nodes), mouse(240, 240), pops, colours);
    // Both backgrounds are red at this point, so this only shows that nothing is selected yet; the
    // hover that follows tells which node is on top.
    EXPECT_TRUE(test::near(test::gl_read_pixel(static_cast<int>(overlap.x), gl_y), test::RED, 4));
    int hovered = 0;
    editor_frame(
        graph_of(nodes), mouse(overlap.x, overlap.y),
        [&] {
            // Asked after the editor's end, when the hovered node of the frame is known.
            imgui::imnodes_is_node_hovered(&hovered);
            pops();
        },
        colours);
    EXPECT_EQ(hovered, 2) << "the node drawn on top is the one hovered";
    // A click on node 1 where only it lies, then the overlap shows it.
    const Point only_lower{lower.x + 4, lower.y + 4};
    for (const GuiInput& in : {mouse(only_lower.x, only_lower.y, true), mouse(only_lower.x, only_lower.y)})
        editor_frame(graph_of(nodes), in, pops, colours);
    EXPECT_TRUE(imgui::imnodes_is_node_selected(1));
    // The green of the selected node 1 now covers the red of node 2.
    EXPECT_TRUE(test::near(test::gl_read_pixel(static_cast<int>(overlap.x), gl_y), test::GREEN, 4));
    editor_frame(
        graph_of(nodes), mouse(overlap.x, overlap.y),
        [&] {
            imgui::imnodes_is_node_hovered(&hovered);
            pops();
        },
        colours);
    // Hovering follows the new drawing order too, so the same point now belongs to node 1.
    EXPECT_EQ(hovered, 1);
}

TEST_F(ImnodesTest, NodeWithTitleBarIsSizedToItsContents) {
    const std::vector<TestNode> nodes = {SOURCE};
    place(nodes);
    const float title_colour[4] = {1, 0, 1, 1};
    // A colour that nothing else in the frame uses, so that the points found below belong to the
    // title bar.
    imgui::imnodes_push_color_style(4, title_colour); // title bar
    const ImDrawData* data = editor_frame([] {
        imgui::imnodes_begin_node(1);
        imgui::imnodes_begin_node_title_bar();
        ImGui::Dummy(ImVec2(60, 10));
        imgui::imnodes_end_node_title_bar();
        imgui::imnodes_begin_input_attribute(11, 1);
        ImGui::Dummy(ImVec2(ATTR_W, ATTR_H));
        imgui::imnodes_end_input_attribute();
        imgui::imnodes_end_node();
    });
    imgui::imnodes_pop_color_style();
    const std::vector<ImVec2> title = vertices_of_colour(data, IM_COL32(255, 0, 255, 255));
    ASSERT_FALSE(title.empty());
    // Starts the bounds inside out, so that the first point sets all four.
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const ImVec2& p : title) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    // The widest content (the 60-pixel title) sets the width; the bar holds
    // the title with padding above and below.
    EXPECT_NEAR(min_x, SOURCE.x, 1.0f);
    // 20 + 60 + 16 = 96. The 40-pixel attribute alone would end the node at 76.
    EXPECT_NEAR(max_x, SOURCE.x + 60 + 2 * PAD, 1.0f);
    EXPECT_NEAR(min_y, SOURCE.y, 1.0f);
    // 40 + 10 + 16 = 66, so the bar is 26 pixels high. The tolerance of one pixel in these checks
    // leaves room for anti-aliased edges.
    EXPECT_NEAR(max_y, SOURCE.y + 10 + 2 * PAD, 1.0f);
}

// --- bad input ---------------------------------------------------------------------------------

struct MisuseCase {
    const char* name;
    std::function<void()> inside_editor;  // between begin and end of the editor
    std::function<void()> outside_editor; // in the host window, after the editor
    // The text that the log has to contain after the bad frame.
    const char* line;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace. It prints
// the case's name instead of the raw bytes of the struct.
void PrintTo(const MisuseCase& c, std::ostream* os) {
    *os << c.name;
}

class ImnodesMisuseTest : public ImnodesTest, public ::testing::WithParamInterface<MisuseCase> {};

void one_node() {
    node_submit(SOURCE);
}

// Runs one frame with the wrong call, looks for its log line, then repeats a plain link drag. The
// second half proves that the refusal left no open node, stuck state or moved position behind.
TEST_P(ImnodesMisuseTest, IsRefusedWithALineAndTheNextFrameWorks) {
    place({SOURCE, TARGET});
    LogCapture log;
    const MisuseCase& c = GetParam();
    editor_frame(c.inside_editor, mouse(240, 240), c.outside_editor);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
    // A sound frame after it: the link drag still works.
    const std::vector<TestNode> nodes = {SOURCE, TARGET};
    const Point out = pin_of(SOURCE), in = pin_of(TARGET);
    int a = 0, b = 0;
    bool created = false;
    // Drops the expected line, so that the last check sees only what the good frames log.
    log.clear();
    editor_frame(graph_of(nodes), mouse(240, 240));
    drag(nodes, {out, out, in, in}, [&] { created = created || imgui::imnodes_is_link_created(&a, &b); });
    EXPECT_TRUE(created);
    // The message is built only if the check fails, and then the log has at least one line for
    // front() to return.
    EXPECT_FALSE(log.contains("imnodes_")) << log.lines().front();
}

// A valid colour, so that in the cases using it the index is the only thing wrong.
const float WHITE[4] = {1, 1, 1, 1};

// An empty function is skipped by editor_frame(), so a case fills in only the place where its call
// belongs. Calls made outside the editor still have the host window open around them.
const MisuseCase MISUSE[] = {
    {"NodeOutsideEditor",
     {},
     [] { imgui::imnodes_begin_node(5); },
     "imgui::imnodes_begin_node() - called outside a node editor"},
    {"EndEditorWithoutBegin",
     {},
     [] { imgui::imnodes_end_node_editor(); },
     "imgui::imnodes_end_node_editor() - called outside a node editor"},
    {"NestedEditor",
     [] { imgui::imnodes_begin_node_editor(); },
     {},
     "imgui::imnodes_begin_node_editor() - a node editor is already open"},
    {"NodeInsideNode",
     [] {
         imgui::imnodes_begin_node(1);
         // The second begin is refused and opens nothing, so the single end below closes node 1.
         imgui::imnodes_begin_node(2);
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_begin_node() - called inside a node"},
    {"EndNodeWithoutBegin",
     [] { imgui::imnodes_end_node(); },
     {},
     "imgui::imnodes_end_node() - called outside a node"},
    {"AttributeOutsideNode",
     [] { imgui::imnodes_begin_input_attribute(11, 1); },
     {},
     "imgui::imnodes_begin_input_attribute() - called outside a node"},
    {"EndAttributeWithoutBegin",
     [] {
         // The node itself is begun and ended properly, so the attribute end is the only wrong
         // call.
         imgui::imnodes_begin_node(1);
         imgui::imnodes_end_output_attribute();
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_end_output_attribute() - no attribute begun"},
    {"EndTitleBarWithoutBegin",
     [] {
         imgui::imnodes_begin_node(1);
         imgui::imnodes_end_node_title_bar();
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_end_node_title_bar() - no title bar begun"},
    {"NodeLeftOpenRefusesTheEditorEnd",
     [] { imgui::imnodes_begin_node(1); },
     {},
     "imgui::imnodes_end_node_editor() - called inside a node"},
    {"EditorLeftOpenIsClosedAtRender",
     [] {
         // The editor end that editor_frame() calls next is refused because a node is open. The
         // editor therefore stays open until the frame is rendered, which closes it and logs the
         // line.
         imgui::imnodes_begin_node(1);
         imgui::imnodes_begin_input_attribute(11, 1);
     },
     {},
     "imgui::frame_render() - closed a node editor left open"},
    {"WindowLeftOpenInNode",
     [] {
         imgui::imnodes_begin_node(1);
         // The child window is left open on purpose: ending the node is refused while it is, and
         // the render has to clean up both.
         ImGui::BeginChild("inner", ImVec2(10, 10));
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_end_node() - a window or group begun inside the node editor is still open"},
    {"DuplicateNode",
     [] {
         // The second copy is complete, with its attribute and both end calls, so ignoring it has
         // to take in everything up to its end.
         one_node();
         one_node();
     },
     {},
     "imgui::imnodes_begin_node() - node 1 already given in this editor frame: ignored"},
    {"DuplicatePin",
     [] {
         // The same attribute id twice inside one node; the node is given once, so the line must
         // come from the attribute.
         imgui::imnodes_begin_node(1);
         imgui::imnodes_begin_output_attribute(11, 1);
         imgui::imnodes_end_output_attribute();
         imgui::imnodes_begin_output_attribute(11, 1);
         imgui::imnodes_end_output_attribute();
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_begin_output_attribute() - attribute 11 already given in this editor frame: ignored"},
    {"DuplicateLink",
     [] {
         // Pins 11 and 21 are not submitted in this frame, yet the repeated link id is still
         // noticed.
         imgui::imnodes_link(4, 11, 21);
         imgui::imnodes_link(4, 11, 21);
     },
     {},
     "imgui::imnodes_link() - link 4 already given in this editor frame: ignored"},
    {"LinkInsideNode",
     [] {
         imgui::imnodes_begin_node(1);
         imgui::imnodes_link(4, 11, 21);
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_link() - called inside a node"},
    {"MiniMapOutsideEditor",
     {},
     [] { imgui::imnodes_minimap(0.2f, 2); },
     "imgui::imnodes_minimap() - called outside a node editor"},
    {"MiniMapUnknownCorner",
     [] { imgui::imnodes_minimap(0.2f, 4); },
     {},
     "imgui::imnodes_minimap() - unknown minimap location"},
    {"MiniMapZeroFraction",
     [] { imgui::imnodes_minimap(0.0f, 2); },
     {},
     "imgui::imnodes_minimap() - size fraction outside (0, 1]"},
    {"PopColourPastStack",
     {},
     [] { imgui::imnodes_pop_color_style(); },
     "imgui::imnodes_pop_color_style() - no colour pushed"},
    {"PopStyleVarPastStack",
     {},
     [] { imgui::imnodes_pop_style_var(); },
     "imgui::imnodes_pop_style_var() - no style variable pushed"},
    {"UnknownColour",
     {},
     [] { imgui::imnodes_push_color_style(29, WHITE); },
     "imgui::imnodes_push_color_style() - unknown colour index"},
    {"NegativeColour",
     {},
     [] { imgui::imnodes_push_color_style(-1, WHITE); },
     "imgui::imnodes_push_color_style() - unknown colour index"},
    {"NullColour",
     {},
     [] { imgui::imnodes_push_color_style(0, nullptr); },
     "imgui::imnodes_push_color_style() - null pointer"},
    {"UnknownStyleVar",
     {},
     [] { imgui::imnodes_push_style_var(15, 1.0f); },
     "imgui::imnodes_push_style_var() - unknown style variable"},
    {"TwoFloatStyleVar",
     {},
     [] { imgui::imnodes_push_style_var(2, 1.0f); },
     "imgui::imnodes_push_style_var() - the style variable holds two floats"},
    {"UnknownPinShape",
     [] {
         imgui::imnodes_begin_node(1);
         // Unlike most cases this one is not dropped: the attribute opens with a substitute shape,
         // so its end call is still needed.
         imgui::imnodes_begin_output_attribute(11, 6);
         imgui::imnodes_end_output_attribute();
         imgui::imnodes_end_node();
     },
     {},
     "imgui::imnodes_begin_output_attribute() - unknown pin shape: a filled circle"},
    {"NanPosition",
     {},
     [] { imgui::imnodes_set_node_grid_space_pos(1, NAN, 0); },
     "imgui::imnodes_set_node_grid_space_pos() - position not finite"},
    {"InfiniteStyleVar",
     {},
     [] { imgui::imnodes_push_style_var(0, INFINITY); },
     "imgui::imnodes_push_style_var() - value not finite"},
    {"NullHoverPointer",
     {},
     [] { imgui::imnodes_is_node_hovered(nullptr); },
     "imgui::imnodes_is_node_hovered() - null pointer"},
    {"NullSelectionArray",
     {},
     [] { imgui::imnodes_get_selected_nodes(nullptr); },
     "imgui::imnodes_get_selected_nodes() - null pointer"},
};

// The suffix of each test is the case's name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImnodesMisuseTest, ::testing::ValuesIn(MISUSE),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImnodesTest, EditorOutsideAWindowOrFrameIsRefused) {
    LogCapture log;
    // No frame has been started yet at this point. The second call has a frame but no window of
    // its own: the debug window that Dear ImGui opens by default does not count.
    imgui::imnodes_begin_node_editor();
    EXPECT_TRUE(log.contains("imgui::imnodes_begin_node_editor() - called outside a GUI frame"));
    run_frame([] { imgui::imnodes_begin_node_editor(); });
    EXPECT_TRUE(log.contains("imgui::imnodes_begin_node_editor() - called outside a window"));
}

TEST_F(ImnodesTest, DuplicateNodeDrawsNothing) {
    place({SOURCE});
    editor_frame(graph_of({SOURCE}), mouse(240, 240));
    auto with_text = [](bool twice) {
        // Takes `twice` by value, since the returned lambda runs after with_text() has returned.
        return [twice] {
            node_submit(SOURCE);
            if (!twice) return;
            // Has the id of the node just submitted but other content, so that any text drawn for
            // it would add to the index count.
            imgui::imnodes_begin_node(1);
            ImGui::TextUnformatted("a second node 1");
            imgui::imnodes_end_node();
        };
    };
    // The count is copied at once, because the draw data belongs to Dear ImGui and is replaced by
    // the next frame.
    const int single = editor_frame(with_text(false), mouse(240, 240))->TotalIdxCount;
    const int twice = editor_frame(with_text(true), mouse(240, 240))->TotalIdxCount;
    EXPECT_EQ(twice, single);
}

TEST_F(ImnodesTest, EditorLeftOpenDoesNotBreakTerminate) {
    place({SOURCE});
    // Leaves the window, editor, node and attribute all open; the render at the end of run_frame()
    // has to close them before a new frame can begin.
    run_frame([] {
        ImGui::Begin("open", nullptr, ImGuiWindowFlags_NoSavedSettings);
        imgui::imnodes_begin_node_editor();
        imgui::imnodes_begin_node(1);
        imgui::imnodes_begin_input_attribute(11, 1);
    });
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    ImGui::Begin("open again", nullptr, ImGuiWindowFlags_NoSavedSettings);
    imgui::imnodes_begin_node_editor();
    imgui::imnodes_begin_node(1);
    // Called in the middle of a frame: this one is never rendered, so terminate() itself meets the
    // open editor and node.
    imgui::terminate(&renderer);
    EXPECT_FALSE(imgui::is_initialized());
}

TEST_F(ImnodesTest, LinkDestroyedIsNeverReported) {
    int id = 5;
    // Gives an empty editor frame first, so that the query has a finished one to answer for. It
    // returns false and leaves the id at 5.
    editor_frame([] {}, mouse(240, 240));
    EXPECT_FALSE(imgui::imnodes_is_link_destroyed(&id));
    EXPECT_EQ(id, 5);
}

} // namespace
} // namespace qvk
