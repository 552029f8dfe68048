// Random sequences of the add-on wrappers (plots, node editor, gizmos,
// spinners, knob, toggle, single-call plots) mixed with window begins and
// ends, in any order and any balance and with bad arguments among them: none
// may reach an assertion of Dear ImGui or of an add-on, no frame may break,
// and the binding stops cleanly with plots and editors left begun.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_gizmos.h"
#include "qvk/gui/imgui_imnodes.h"
#include "qvk/gui/imgui_implot.h"
#include "qvk/gui/imgui_implot3d.h"
#include "qvk/gui/imgui_knob_toggle.h"
#include "qvk/gui/imgui_plot2.h"
#include "qvk/gui/imgui_spinners.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;

// Stands in the lists below wherever a call is given a float that is not a number, to see that the
// wrapper deals with it before a library does.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Column-major matrices: an identity, a camera 5 units back, a perspective
// and one that is all NaN.
constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Translation sits in elements 12 to 14 of a column-major matrix, so the -5 at index 14 moves the
// world 5 units along negative z, in front of the camera.
constexpr float VIEW[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
// The -1 at index 11 puts minus z into w. A point at z = -5 gets clip z = 5.01 - 0.2 = 4.81 and w
// = 5, a depth of about 0.96, so the gizmo has a valid projection to work with.
constexpr float PROJECTION[16] = {1.8f, 0, 0, 0, 0, 1.8f, 0, 0, 0, 0, -1.002f, -1, 0, 0, -0.2f, 0};
constexpr float NAN_MATRIX[16] = {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN,
                                  NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN};

// The closures run long after this function has returned. data is a parameter by value and has to
// be copied with [=]. pie is a reference, so [&] binds to the caller's own int, which must outlive
// the returned list.
std::vector<std::function<void()>> plot_calls(int data, int& pie) {
    // Begins, ends, pushes and pops are separate entries on purpose: nothing pairs them, so a
    // setup call may come before a plot, inside one or after its end. Good and bad arguments for
    // the same function stand side by side.
    return {
        [] { imgui::implot_begin_plot_v2("plot", 200, 150, 0); },
        [] { imgui::implot_begin_plot_v2(nullptr, -1, -1, 0); },
        [] { imgui::implot_end_plot(); },
        [] { imgui::implot_setup_axis("x", 0, 0); },
        [] { imgui::implot_setup_axis("y3", 5, 0); },
        [] { imgui::implot_setup_axis("bad", 9, 0); },
        [] { imgui::implot_setup_axis_format(1, "%s"); },
        [] { imgui::implot_setup_axis_format(0, "%.1f%%"); },
        [] { imgui::implot_setup_axis_limits(1, 1, -1, 0); },
        [] { imgui::implot_setup_axis_limits(0, NaN, 1, 7); },
        [] { imgui::implot_setup_axis_scale(1, 2); },
        [] { imgui::implot_setup_axis_scale(0, 42); },
        [] { imgui::implot_setup_legend(3, 0); },
        [] { imgui::implot_setup_mouse_text(-1, 0); },
        [] { imgui::implot_setup_finish(); },
        [] { imgui::implot_set_next_plot_limits(0, 1, 0, 1, 0); },
        [=] { imgui::implot_draw_plotline(data, "line", -1, -1, -1); },
        [=] { imgui::implot_draw_plotline(data, "line", 1000000, -7, 0); },
        [=] { imgui::implot_draw_plotscatter(data, "scatter", -1, 0, 0); },
        [=] { imgui::implot_draw_plotshaded(data, "shaded", 3, 0, 0); },
        [=] { imgui::implot_draw_plotbars(data, "bars", -1, 0, 0.5f, false); },
        [&] { imgui::implot_draw_plotpiechart(pie, 0.5f, 0.5f, 0.4f, false, "%s", 90); },
        [] { imgui::implot_plottext("text", 0.5f, 0.5f, false, 0, 0); },
        [] {
            // The results go to locals of the closure and are dropped; the next entry asks for a
            // position with null outputs instead.
            float x = 0, y = 0;
            imgui::implot_get_mouse_pos(-1, &x, &y);
        },
        [] { imgui::implot_get_mouse_pos_v2(2, 5, nullptr, nullptr); },
        [] { imgui::implot_is_hovered(); },
        [] { imgui::implot_push_style_color(3, 1, 0, 0, 1); },
        [] { imgui::implot_push_style_color(99, 1, 0, 0, 1); },
        [] { imgui::implot_pop_style_color(2); },
        [] { imgui::implot_push_style_var_1f(2, 2.0f); },
        [] { imgui::implot_push_style_var_1f(10, 2.0f); },
        [] { imgui::implot_push_style_var_1i(0, 1); },
        [] { imgui::implot_pop_style_var(3); },
        [] { imgui::implot_push_colormap(4); },
        [] { imgui::implot_push_colormap(-1); },
        [] { imgui::implot_pop_colormap(1); },
        [] { imgui::implot_spec_marker_params(13, NaN, nullptr, nullptr); },
        [] { imgui::implot_show_demo_window(nullptr); },
        [] {
            // The flag starts as true in each call, so a demo window closed in one call is open
            // again in the next.
            bool open = true;
            imgui::implot3d_show_demo_window(&open);
        },
    };
}

// The entries share a few fixed ids: nodes 1 and 2, input attribute 10, output attribute 11. Link
// 20 joins 11 to 10, while link 21 names 999, which no entry begins. Since the picks are random,
// an attribute may be begun with no node, or a node with no editor.
std::vector<std::function<void()>> node_calls() {
    return {
        [] { imgui::imnodes_begin_node_editor(); },
        [] { imgui::imnodes_end_node_editor(); },
        [] { imgui::imnodes_begin_node(1); },
        [] { imgui::imnodes_begin_node(2); },
        [] { imgui::imnodes_end_node(); },
        [] { imgui::imnodes_begin_node_title_bar(); },
        [] { imgui::imnodes_end_node_title_bar(); },
        [] { imgui::imnodes_begin_input_attribute(10, -4); },
        [] { imgui::imnodes_begin_output_attribute(11, 9); },
        [] { imgui::imnodes_end_input_attribute(); },
        [] { imgui::imnodes_end_output_attribute(); },
        [] { imgui::imnodes_link(20, 11, 10); },
        [] { imgui::imnodes_link(21, 11, 999); },
        [] {
            // Fresh outputs for the plain case; the entry after this one passes null for both.
            int a = 0, b = 0;
            imgui::imnodes_is_link_created(&a, &b);
        },
        [] { imgui::imnodes_is_link_created(nullptr, nullptr); },
        [] { imgui::imnodes_is_link_dropped(nullptr, true); },
        [] { imgui::imnodes_is_editor_hovered(); },
        [] { imgui::imnodes_select_node(1); },
        [] { imgui::imnodes_clear_nodes_selection(); },
        [] {
            // The getter is given no length, so the count asked for just before it is what keeps
            // it within the 64 elements.
            int ids[64];
            if (imgui::imnodes_num_selected_nodes() <= 64) imgui::imnodes_get_selected_nodes(ids);
        },
        [] { imgui::imnodes_set_node_grid_space_pos(2, NaN, 5); },
        [] { imgui::imnodes_set_node_screen_space_pos(1, 40, 40); },
        [] { imgui::imnodes_minimap(0.2f, -1); },
        [] { imgui::imnodes_minimap(NaN, 7); },
        [] {
            // One component above 1, one below 0, one NaN and one in range, so a single call
            // covers each kind of component.
            const float rgba[4] = {1.5f, -1, NaN, 1};
            imgui::imnodes_push_color_style(3, rgba);
        },
        [] { imgui::imnodes_push_color_style(999, nullptr); },
        [] { imgui::imnodes_pop_color_style(); },
        [] { imgui::imnodes_push_style_var(1, 3); },
        [] { imgui::imnodes_push_style_var(99, 3); },
        [] { imgui::imnodes_pop_style_var(); },
    };
}

// plot2 is copied into the closures, but knob_value and toggled are the caller's variables, bound
// by reference. They keep their values from call to call and must outlive the returned list.
std::vector<std::function<void()>> widget_calls(int plot2, float& knob_value, bool& toggled) {
    // Static storage lets the closures without a capture name the array, and keeps it alive when
    // they run after this function has returned.
    static const float GREEN[4] = {0, 1, 0, 1};
    return {
        [] { imgui::gizmo_begin_frame(); },
        [] { imgui::gizmo_set_rect(0, 0, 256, 256); },
        [] { imgui::gizmo_set_draw_list(); },
        [] { imgui::gizmo_enable(true); },
        [] {
            // The matrix constants cannot be written to, so the gizmo gets a copy. Each call
            // starts again from the identity and nothing builds up over the frames.
            float model[16];
            std::copy(IDENTITY, IDENTITY + 16, model);
            imgui::gizmo_manipulate(VIEW, PROJECTION, "translate", "world", model, nullptr);
        },
        [] {
            // Nothing here but the projection is usable: the matrices are NaN, the operation and
            // mode are null, and the snap values are NaN, zero and negative.
            float model[16];
            std::copy(NAN_MATRIX, NAN_MATRIX + 16, model);
            const float snap[3] = {NaN, 0, -1};
            imgui::gizmo_manipulate(NAN_MATRIX, PROJECTION, nullptr, nullptr, model, snap);
        },
        [] {
            // The view goes in as a copy for the same reason as the model above, so a turn of the
            // camera lasts for this one call.
            float view[16];
            std::copy(VIEW, VIEW + 16, view);
            imgui::im0guizmo_draw(view, PROJECTION, 5);
        },
        [] { imgui::im0guizmo_set_rect(NaN, 0, -5); },
        [] {
            // A quaternion of length 0 stands for no rotation and cannot be normalised without
            // dividing by zero.
            const float q[4] = {0, 0, 0, 0};
            float m[16];
            imgui::imguizmoquat_gizmo3d_v1("q", q, -1, 3, nullptr, m);
        },
        [] { imgui::imspinner_SpinnerAngEclipse("s1", 10, 2, GREEN, 1, 3); },
        [] { imgui::imspinner_SpinnerBounceDots("s2", 10, 2, GREEN, 1, static_cast<std::size_t>(-1)); },
        [] { imgui::imspinner_SpinnerFadeBars("s3", NaN, GREEN, 1, 4, true); },
        [] { imgui::imspinner_SpinnerDots("s4", 10, 2, nullptr, nullptr, 1, 8); },
        [] { imgui::imspinner_demo(); },
        [&] { imgui::knob("knob", &knob_value, 0, 1, 0.01f, "%d", -3, 40, -1, 5); },
        [&] { imgui::knob("log", &knob_value, -1, 1, 0.01f, nullptr, 64, NaN, 32, 0); },
        [&] { imgui::toggle("toggle", &toggled, 40, 20, 1 | 8 | 256, 0.1f, 1, 1); },
        [] { imgui::toggle("null", nullptr, -1, NaN, 0, 0, 0, 0); },
        [=] { imgui::imgui_plot2_draw(plot2, "plot2"); },
        [=] { imgui::imgui_plot2_set_count_and_offset(plot2, 1000, -13); },
        [=] { imgui::imgui_plot2_set_scale(plot2, 1, -1, 1); },
        [=] { imgui::imgui_plot2_set_tooltip_format(plot2, "%s %n"); },
        [=] { imgui::imgui_plot2_set_value(plot2, 5, 3, NaN, NaN); },
    };
}

// Most of the check is implicit: a failed library assertion would end the process, so getting
// through the loop is itself the result. The explicit checks cover what a surviving call could
// still spoil, namely the draw data and the knob's value.
TEST_F(GuiFrameTest, RandomAddOnCallSequencesNeverReachAnAssertion) {
    LogCapture quiet; // the refusals' lines
    const int data = imgui::implot_create_dataplot(8);
    // Eleven points (i, i squared), such as (3, 9), go into a plot created with 8, and point 4 has
    // a NaN for y. The drawing calls thus meet a gap in the data as well as odd counts and
    // offsets.
    for (int i = 0; i < 11; ++i)
        imgui::implot_add_data(data, float(i), i == 4 ? NaN : float(i * i));
    // Not const, unlike the other two ids, because plot_calls() takes it by non-const reference.
    int pie = imgui::implot_create_dataplot(0);
    imgui::implot_add_pie_chart_data(pie, "a", 1);
    imgui::implot_add_pie_chart_data(pie, "b", 2);
    const int plot2 = imgui::imgui_plot2_create(16, 2);
    // Lives across the 300 frames. The "log" knob also gets a NaN argument, so the loop checks
    // after each frame that none has leaked into this value.
    float knob_value = 0.5f;
    bool toggled = false;
    // Two begins to one end, so with even odds windows are begun about twice as often as ended,
    // and frames tend to finish with several still open.
    std::vector<std::function<void()>> calls = {
        [] { imgui::begin_v2("a", 0, nullptr); },
        [] { imgui::begin_v2("b", 0, nullptr); },
        [] { imgui::end(); },
    };
    // Copies the closures, but the references in them still point at the locals above, which is
    // why those are declared before the list is run.
    const auto append = [&calls](const std::vector<std::function<void()>>& more) {
        calls.insert(calls.end(), more.begin(), more.end());
    };
    // The order of these three calls fixes the index of each entry. Changing it, or adding an
    // entry to a list, gives a different sequence for the same seed.
    append(plot_calls(data, pie));
    append(node_calls());
    append(widget_calls(plot2, knob_value, toggled));
    // A fixed seed makes a failure repeatable. The engine's numbers are set by the C++ standard
    // but the distribution's mapping is not, so another standard library may play another
    // sequence.
    std::mt19937 random(20261228u);
    // The range includes both ends, hence the - 1. It is taken once, so the list must be complete
    // by now.
    std::uniform_int_distribution<std::size_t> pick(0, calls.size() - 1);
    GuiInput input;
    for (int frame = 0; frame < 300; ++frame) {
        // The pointer wanders and presses now and then, so drags start and
        // end in the middle of anything.
        input.mouse_x = static_cast<int>(random() % WIDTH);
        input.mouse_y = static_cast<int>(random() % HEIGHT);
        // Held in about one frame in three, the middle button in one in seven, each drawn anew per
        // frame. Runs of held frames make drags, and a change between frames makes presses and
        // releases.
        input.left = random() % 3 == 0;
        input.middle = random() % 7 == 0;
        ImDrawData* drawn = run_frame(
            [&] {
                // 40 calls a frame over 300 frames make 12000 picks. Nothing is closed at the end
                // of the frame, so the binding has to settle what is open by itself.
                for (int i = 0; i < 40; ++i)
                    calls[pick(random)]();
            },
            input);
        // Fatal, so the frame named is the first that failed; with the seed it is enough to find
        // the calls again.
        ASSERT_NE(drawn, nullptr) << "frame " << frame;
        ASSERT_FALSE(std::isnan(knob_value)) << "frame " << frame;
    }
    // A stop with plots, editors and windows left begun in an unfinished frame.
    imgui::frame_begin(WIDTH, HEIGHT, 10, 10, false, false, 0, 1.0f / 60.0f);
    // This frame was begun directly and not through run_frame(), so nothing ends it and whatever
    // these calls open is still open at the reset.
    for (int i = 0; i < 40; ++i)
        calls[pick(random)]();
    test::gui_binding_reset(&renderer);
    // The stop must complete in spite of the unfinished frame, and the binding must then report
    // itself as not running.
    EXPECT_FALSE(imgui::is_initialized());
}

} // namespace
} // namespace qvk
