// The update notice, the demo frame and the debug windows on a real context.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_state_private.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qvk {
namespace {

namespace fs = std::filesystem;
using test::GuiFrameTest;
using test::GuiInput;

ImGuiWindow* shown(const char* title) {
    ImGuiWindow* window = ImGui::FindWindowByName(title);
    return window != nullptr && window->WasActive ? window : nullptr;
}

TEST_F(GuiFrameTest, ArmedNoticeIsShownByRenderWithItsTexts) {
    imgui::set_new_version_window_data(true, "Update ready", "Version 2 is out", "https://example.invalid/");
    imgui::set_new_version_window_data(true, nullptr, nullptr, nullptr); // keeps the texts
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    run_frames(2, nullptr);
    ImGuiWindow* window = shown("Update ready");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.x, 280.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 160.0f);
    EXPECT_FLOAT_EQ(window->Pos.x, float(WIDTH / 2 - 150));
    EXPECT_FLOAT_EQ(window->Pos.y, float(HEIGHT / 2 - 80));
    // Its colours are given back after it.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, text.x);
    imgui::set_new_version_window_data(false, nullptr, nullptr, nullptr);
    run_frames(2, nullptr);
    EXPECT_EQ(shown("Update ready"), nullptr);
}

// The download button opens the link through xdg-open on a worker thread: the
// frame does not wait for the opener.
TEST_F(GuiFrameTest, NoticeDownloadOpensTheLinkWithoutStallingTheFrame) {
    const fs::path dir = fs::temp_directory_path() / ("qvk_gui_notice_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path record = dir / "opened.txt";
    const fs::path opener = dir / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nsleep 1\necho \"$1\" > \"" << record.string() << "\"\n";
    chmod(opener.c_str(), 0700);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

    bool open = true;
    const char* link = "https://example.invalid/download?v=2";
    auto notice = [&] { imgui::show_new_version_window(&open, "Notice", "msg", link); };
    run_frames(2, notice);
    ImGuiWindow* window = shown("Notice");
    ASSERT_NE(window, nullptr);
    const ImGuiID button = window->GetID("> DOWNLOAD <##_qvn_new_version_");
    // Find the button by hovering down the window.
    GuiInput over;
    over.mouse_x = int(window->Pos.x + 60);
    for (int y = int(window->Pos.y); y < int(window->Pos.y + window->Size.y); y += 3) {
        over.mouse_y = y;
        run_frame(notice, over);
        if (GImGui->HoveredId == button) break;
    }
    ASSERT_EQ(GImGui->HoveredId, button);
    GuiInput press = over;
    press.left = true;
    run_frame(notice, press);
    run_frame(notice, over);          // the release clicks
    EXPECT_FALSE(fs::exists(record)); // the opener still sleeps
    for (int i = 0; i < 400 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(record);
    std::string opened;
    std::getline(in, opened);
    EXPECT_EQ(opened, link);
    EXPECT_TRUE(open);
    setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
}

// A fresh context holds no display size (1.86 starts it at -1, which its
// NewFrame asserts on): the first one-call frame takes the sizes given.
TEST_F(GuiFrameTest, NoticeFrameStartsTheBindingAndLeavesTheRenderToTheHost) {
    imgui::terminate(&renderer);
    bool open = true;
    for (int frame = 0; frame < 2; ++frame) {
        imgui::show_new_version_frame(&renderer, window, WIDTH, HEIGHT, 5, 5, false, false, 0, 0.1f, &open,
                                      "One call", "m", nullptr);
        ImGui::GetIO().IniFilename = nullptr; // init's settings file beside the program: not written here
        EXPECT_TRUE(imgui::is_initialized());
        EXPECT_EQ(imgui::frame_begin_counter_get(), 1);
        EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, float(WIDTH));
        EXPECT_TRUE(imgui::frame_render(&renderer));
    }
    EXPECT_NE(shown("One call"), nullptr);
}

TEST_F(GuiFrameTest, DemoFrameDrawsItsTwoWindows) {
    ImDrawData* data = run_frames(2, [] { imgui::frame_demo(0.016f); });
    ASSERT_NE(data, nullptr);
    ASSERT_NE(shown("Quarvel Window 1"), nullptr);
    ASSERT_NE(shown("Quarvel Window 2"), nullptr);
    EXPECT_FLOAT_EQ(shown("Quarvel Window 1")->Pos.x, 20.0f);
    EXPECT_FLOAT_EQ(shown("Quarvel Window 2")->Size.x, 400.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w, 0.65f);
    EXPECT_GT(data->TotalVtxCount, 1000);
}

TEST_F(GuiFrameTest, DebugWindowsShowDearImGuisOwn) {
    run_frames(2, [] {
        imgui::frame_show_test_window();
        imgui::show_stack_tool_window();
        imgui::show_debug_log_window(); // 1.86 has none
    });
    EXPECT_NE(shown("Dear ImGui Demo"), nullptr);
    EXPECT_NE(shown("Dear ImGui Metrics/Debugger"), nullptr);
    EXPECT_NE(shown("Dear ImGui Stack Tool"), nullptr);
}

} // namespace
} // namespace qvk
