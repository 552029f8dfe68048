// Under a virtual X server: the text editor's copy, cut and paste reach the
// X clipboard, read and written by xclip, another X client.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_text_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace qvk::test {
namespace {

namespace fs = std::filesystem;

std::string xclip_get() {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen("xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null", "r"), pclose);
    if (!pipe) return "<no pipe>";
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
        output.append(chunk.data(), got);
    return output;
}

// Our clipboard serves from a thread: the text may show a moment later.
std::string xclip_get_when(const std::string& expected) {
    std::string got = xclip_get();
    for (int i = 0; i < 100 && got != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = xclip_get();
    }
    return got;
}

void xclip_put(const std::string& text) {
    const fs::path file = fs::temp_directory_path() / ("qvk_editor_xclip_" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = "xclip -selection clipboard -i " + file.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::remove(file);
    for (int i = 0; i < 100 && xclip_get() != text; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

using TextEditorClipboardX11 = GuiFrameTest;

TEST_F(TextEditorClipboardX11, CopyCutAndPasteGoThroughTheXClipboard) {
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
    const int id = imgui::color_text_editor_create();
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "first line \xE2\x82\xAC\nsecond"));

    // Nothing selected: copy takes the cursor's line.
    ASSERT_TRUE(imgui::color_text_editor_copy_paste_cut(id, "copy"));
    EXPECT_EQ(xclip_get_when("first line \xE2\x82\xAC"), "first line \xE2\x82\xAC");

    xclip_put("pasted\t\xC3\xA9 ");
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "start"));
    ASSERT_TRUE(imgui::color_text_editor_copy_paste_cut(id, "paste"));
    EXPECT_STREQ(imgui::color_text_editor_get_text(id), "pasted\t\xC3\xA9 first line \xE2\x82\xAC\nsecond");

    // The paste left the cursor after the pasted text: select it and cut it.
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "end"));
    EXPECT_STREQ(imgui::color_text_editor_get_selected_text(id), "pasted\t\xC3\xA9 ");
    ASSERT_TRUE(imgui::color_text_editor_copy_paste_cut(id, "cut"));
    EXPECT_EQ(xclip_get_when("pasted\t\xC3\xA9 "), "pasted\t\xC3\xA9 ");
    EXPECT_STREQ(imgui::color_text_editor_get_text(id), "first line \xE2\x82\xAC\nsecond");

    // Read-only: paste changes nothing.
    ASSERT_TRUE(imgui::color_text_editor_set_property_bool(id, "readonly", true));
    ASSERT_TRUE(imgui::color_text_editor_copy_paste_cut(id, "paste"));
    EXPECT_STREQ(imgui::color_text_editor_get_text(id), "first line \xE2\x82\xAC\nsecond");
    imgui::color_text_editor_kill(id);
}

} // namespace
} // namespace qvk::test
