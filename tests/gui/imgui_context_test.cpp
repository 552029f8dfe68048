// Start and stop of the GUI binding, on a real context and on the recording
// renderer.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "common/recording_renderer.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_fonts.h"
#include "qvk/gui/imgui_list_clipper.h"
#include "qvk/gui/imgui_memory_editor.h"
#include "qvk/gui/imgui_text_editor.h"
#include "qvk/gui/imgui_widgets_lists.h"
#include "qvk/gui/plot_widget_registry.h"
#include "qvk/utils/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::LogCapture;
using test::RecordingRenderer;

TEST_F(GuiFrameTest, InitTwiceKeepsTheFirstStartAndItsContext) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(imgui::is_initialized());
    EXPECT_TRUE(imgui::init_v2(&renderer, window, "/tmp/other.ini"));
    EXPECT_EQ(ImGui::GetCurrentContext(), context);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_STREQ(ImGui::GetIO().BackendPlatformName, "Torvix Core");
    EXPECT_FLOAT_EQ(ImGui::GetIO().KeyRepeatDelay, 0.25f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().KeyRepeatRate, 0.05f);
    EXPECT_STREQ(imgui::get_version(), "1.86");
}

TEST_F(GuiFrameTest, TerminateDestroysTheContextAndFramesThenDoNothing) {
    imgui::terminate(&renderer);
    EXPECT_FALSE(imgui::is_initialized());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    const int begun = imgui::frame_begin_counter_get();
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    EXPECT_EQ(imgui::frame_begin_counter_get(), begun);
    EXPECT_FALSE(imgui::frame_render(&renderer));
    imgui::add_input_char('a');
    imgui::set_key(KEYCODE_A, 1);
    // A second start works again and draws.
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
    EXPECT_NE(run_frame([] { ImGui::Text("again"); }), nullptr);
}

TEST_F(GuiFrameTest, TerminateInsideAFrameFreesEverything) {
    const int font = imgui::add_font_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 18.0f);
    imgui::rebuild_all_fonts(&renderer);
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    ImGui::Begin("open at the stop");
    imgui::push_font(font);
    imgui::terminate(&renderer);
    EXPECT_FALSE(imgui::is_initialized());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    // Start and stop leave the counters: the frame begun before the stop is
    // still counted, so the next start's first render only closes it.
    while (imgui::frame_counter_dec() > 0) {
    }
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
    EXPECT_EQ(run_frame(nullptr), nullptr);
    EXPECT_NE(run_frame([] { ImGui::Text("after"); }), nullptr);
}

// Every registry of the binding is emptied by the stop: what a host made
// before it is gone after the next start, and freed (the leak check sees it).
TEST_F(GuiFrameTest, TerminateFreesTheRegistriesOfEveryFamily) {
    const int editor = imgui::color_text_editor_create();
    ASSERT_TRUE(imgui::color_text_editor_set_text(editor, "int x;"));
    const int plot = imgui::imgui_plot_create("plot");
    ASSERT_TRUE(imgui::imgui_plot_set_title(plot, "kept"));
    const std::size_t combo = imgui::combo_box_create("combo");
    const int memory = imgui::memory_editor_create(64);
    ASSERT_EQ(imgui::memory_editor_get_data_size(memory), 64u);
    int clipper = 0;
    ASSERT_TRUE(imgui::list_clipper_create(&clipper));
    const std::size_t line = imgui::plotline_create("line", 8);
    imgui::plotline_set_value1f(line, 3, 2.5f);
    ASSERT_EQ(imgui::plotline_get_value1f(line, 3), 2.5f);

    imgui::terminate(&renderer);
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
    EXPECT_FALSE(imgui::color_text_editor_set_text(editor, "int y;"));
    EXPECT_FALSE(imgui::imgui_plot_set_title(plot, "gone"));
    EXPECT_EQ(imgui::plotline_get_value1f(line, 3), 0.0f);
    EXPECT_EQ(imgui::memory_editor_get_data_size(memory), 0u);
    EXPECT_FALSE(imgui::list_clipper_kill(clipper));
    EXPECT_EQ(imgui::combo_box_create("again"), combo); // the first record of an empty registry
}

TEST(GuiStart, SettingsPathIsKeptByTheBindingAndGivenToDearImGui) {
    RecordingRenderer renderer;
    RenderWindow window;
    std::string path = "/tmp/qvk_gui_settings_test.ini";
    ASSERT_TRUE(imgui::init_v2(&renderer, &window, path.c_str()));
    path.assign(path.size(), 'x'); // the caller's text may change or go
    EXPECT_STREQ(ImGui::GetIO().IniFilename, "/tmp/qvk_gui_settings_test.ini");
    EXPECT_EQ(renderer.count("imgui_init"), 1u);
    imgui::terminate(nullptr);
    EXPECT_EQ(renderer.count("imgui_shutdown"), 0u);
    std::remove("/tmp/qvk_gui_settings_test.ini");
}

TEST(GuiStart, InitFindsTheSettingsBesideTheProgram) {
    RecordingRenderer renderer;
    RenderWindow window;
    ASSERT_TRUE(imgui::init(&renderer, &window));
    const std::string expected = std::string(utils::get_app_directory()) + "imgui.ini";
    EXPECT_STREQ(ImGui::GetIO().IniFilename, expected.c_str());
    ImGui::GetIO().IniFilename = nullptr; // nothing written by this test
    imgui::terminate(&renderer);
    EXPECT_EQ(renderer.count("imgui_shutdown"), 1u);
}

// A start that cannot finish leaves nothing behind: no context, not
// initialised, and a later start works.
TEST(GuiStart, FailedStartsDestroyTheContext) {
    RecordingRenderer renderer;
    RenderWindow window;
    LogCapture log;
    const struct {
        Renderer* renderer;
        RenderWindow* window;
        bool back_end_starts;
        const char* line;
    } CASES[] = {{nullptr, &window, true, "no renderer"},
                 {&renderer, nullptr, true, "no render window"},
                 {&renderer, &window, false, "GUI back-end did not start"}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.line);
        renderer.set_answer("imgui_init", c.back_end_starts);
        EXPECT_FALSE(imgui::init_v2(c.renderer, c.window, nullptr));
        EXPECT_FALSE(imgui::is_initialized());
        EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
        EXPECT_TRUE(log.contains(c.line));
    }
    renderer.clear_answer("imgui_init");
    EXPECT_TRUE(imgui::init_v2(&renderer, &window, nullptr));
    imgui::terminate(&renderer);
}

} // namespace
} // namespace qvk
