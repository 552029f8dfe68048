// The file browser on a small tree of its own: what the modal lists (read
// back through Dear ImGui's text log), double-click navigation and
// selection by synthetic mouse, and folders that vanish or never existed.
#include "common/gui_frame.h"
#include "common/temp_dir.h"
#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_file_browser.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvk {
namespace {

namespace fs = std::filesystem;
using test::GuiFrameTest;
using test::GuiInput;

const std::string BAD_NAME = "bad\xff.png";

class FileBrowserTest : public GuiFrameTest {
protected:
    void SetUp() override {
        GuiFrameTest::SetUp();
        if (HasFatalFailure()) return;
        root = test::make_temp_dir("file_browser");
        fs::create_directories(root / "a_dir" / "inner");
        fs::create_directories(root / "b_dir");
        for (const std::string& name : {std::string("image.png"), std::string("notes.txt"), BAD_NAME,
                                        std::string("a_dir/inner/deep.txt"), std::string("x##y.txt")})
            std::ofstream(root / name) << "x";
        fs::create_symlink(root / "missing_target", root / "dangling.png");
        imgui::file_browser_init(0);
        ASSERT_TRUE(imgui::file_browser_set_current_directory(root.c_str()));
        ASSERT_TRUE(imgui::file_browser_open());
        shown(); // the modal appears
    }

    void TearDown() override {
        imgui::detail::file_browser_kill();
        imgui::file_browser_clear_type_filters();
        std::error_code ec;
        fs::remove_all(root, ec);
        GuiFrameTest::TearDown();
    }

    void display() { ASSERT_TRUE(imgui::file_browser_display(240, 240)); }

    // Every text the browser drew in one frame, in drawing order. The End of
    // a window that is not a child ends a log, so the log goes to the
    // clipboard, caught here.
    std::string shown(const GuiInput& input = {}) {
        static std::string caught;
        caught.clear();
        run_frame(
            [&] {
                ImGuiIO& io = ImGui::GetIO();
                auto* const kept = io.SetClipboardTextFn;
                io.SetClipboardTextFn = [](void*, const char* text) { caught = text; };
                ImGui::LogToClipboard();
                display();
                if (GImGui->LogEnabled) ImGui::LogFinish();
                io.SetClipboardTextFn = kept;
            },
            input);
        return caught;
    }

    // Centre of list row `row` (0 is "..").
    GuiInput row_input(int row) {
        GuiInput input;
        run_frame([&] {
            display();
            ImGuiWindow* list = nullptr;
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string(w->Name).find("/entries_") != std::string::npos && w->Active) list = w;
            ASSERT_NE(list, nullptr);
            input.mouse_x = static_cast<int>(list->DC.CursorStartPos.x + 20.0f);
            input.mouse_y = static_cast<int>(list->DC.CursorStartPos.y +
                                             ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(row) +
                                             ImGui::GetTextLineHeight() * 0.5f);
        });
        return input;
    }

    // Two clicks on one spot within Dear ImGui's double-click time. The pause
    // first keeps a click just before from making this a triple click.
    void double_click(int row) {
        GuiInput input = row_input(row);
        input.dt = 1.0f;
        run_frame([&] { display(); }, input);
        input.dt = 1.0f / 60.0f;
        for (bool down : {true, false, true, false, false}) {
            input.left = down;
            run_frame([&] { display(); }, input);
        }
    }

    // Centre of a footer line under the list: 0 is the first.
    GuiInput footer_input(int line, float x_offset) {
        GuiInput input;
        run_frame([&] {
            display();
            ImGuiWindow* list = nullptr;
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string(w->Name).find("/entries_") != std::string::npos && w->Active) list = w;
            ASSERT_NE(list, nullptr);
            const float y = list->Pos.y + list->Size.y + ImGui::GetStyle().ItemSpacing.y +
                            ImGui::GetFrameHeightWithSpacing() * static_cast<float>(line) +
                            ImGui::GetFrameHeight() * 0.5f;
            input.mouse_x = static_cast<int>(list->Pos.x + x_offset);
            input.mouse_y = static_cast<int>(y);
        });
        return input;
    }

    void click(GuiInput input) {
        input.dt = 1.0f;
        run_frame([&] { display(); }, input);
        input.dt = 1.0f / 60.0f;
        for (bool down : {true, false, false}) {
            input.left = down;
            run_frame([&] { display(); }, input);
        }
    }

    std::string selected() {
        const char* text = imgui::file_browser_get_selected();
        return text != nullptr ? text : "(null)";
    }

    fs::path root;
};

// Positions of each text in `log`, which must all be there in that order.
void expect_in_order(const std::string& log, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (const std::string& t : texts) {
        const std::size_t found = log.find(t, at);
        ASSERT_NE(found, std::string::npos) << "\"" << t << "\" (in order) in:\n" << log;
        at = found + t.size();
    }
}

TEST_F(FileBrowserTest, ListsFoldersThenFilesByNameThroughTheTypeFilter) {
    const std::string BAD_SHOWN = "[F] bad\xEF\xBF\xBD.png";
    struct Case {
        std::vector<const char*> filters;
        std::vector<std::string> listed;
        std::vector<std::string> hidden;
    };
    const Case CASES[] = {
        {{},
         {"[D] ..", "[D] a_dir", "[D] b_dir", BAD_SHOWN, "[F] dangling.png", "[F] image.png",
          "[F] notes.txt"},
         {}},
        {{".png"}, {"[D] a_dir", "[D] b_dir", BAD_SHOWN, "[F] dangling.png", "[F] image.png"}, {"notes.txt"}},
        {{".txt"},
         {"[D] a_dir", "[D] b_dir", "[F] notes.txt", "[F] x##y.txt"},
         {"image.png", "dangling.png"}},
        {{".png", ".txt"}, {"[D] b_dir", "[F] image.png", "[F] notes.txt", ".png,.txt"}, {}},
        {{".*"}, {"[D] b_dir", "[F] image.png", "[F] notes.txt"}, {}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.filters.empty() ? "no filter" : c.filters[0]);
        imgui::file_browser_clear_type_filters();
        for (const char* f : c.filters)
            ASSERT_TRUE(imgui::file_browser_add_type_filter(f));
        const std::string log = shown();
        expect_in_order(log, c.listed);
        for (const std::string& h : c.hidden)
            EXPECT_EQ(log.find(h), std::string::npos) << h;
    }
}

TEST_F(FileBrowserTest, DoubleClicksEnterFoldersAndChooseFiles) {
    EXPECT_EQ(selected(), root.string()); // nothing selected: the folder
    double_click(1);                      // a_dir
    EXPECT_EQ(selected(), (root / "a_dir").string());
    double_click(1); // inner
    EXPECT_EQ(selected(), (root / "a_dir" / "inner").string());
    double_click(0); // ..
    double_click(0); // ..
    EXPECT_EQ(selected(), root.string());
    EXPECT_FALSE(imgui::file_browser_has_selected());

    ASSERT_TRUE(imgui::file_browser_add_type_filter(".png"));
    double_click(3); // the non-UTF-8 name, after the two folders
    EXPECT_TRUE(imgui::file_browser_has_selected());
    EXPECT_FALSE(imgui::file_browser_is_opened());
    EXPECT_EQ(selected(), root.string() + "/" + BAD_NAME); // the bytes, not the marks shown
    EXPECT_FALSE(imgui::file_browser_has_selected());
    EXPECT_EQ(selected(), root.string()); // the selection went with the first get
}

TEST_F(FileBrowserTest, MissingOrVanishedFoldersKeepTheLastGoodOneWithAStatusLine) {
    EXPECT_FALSE(imgui::file_browser_set_current_directory((root / "no_such_dir").c_str()));
    EXPECT_FALSE(imgui::file_browser_set_current_directory((root / "image.png").c_str()));
    EXPECT_EQ(selected(), root.string());
    EXPECT_NE(shown().find("cannot open"), std::string::npos);

    double_click(1); // a_dir, then it goes while shown
    ASSERT_EQ(selected(), (root / "a_dir").string());
    fs::remove_all(root / "a_dir");
    double_click(1);                                            // inner, no longer there
    EXPECT_EQ(selected(), (root / "a_dir" / "inner").string()); // still the entry clicked
    EXPECT_EQ(selected(), (root / "a_dir").string());           // and still in a_dir
    const std::string log = shown();
    EXPECT_NE(log.find("cannot open"), std::string::npos) << log;
    expect_in_order(log, {"[D] inner"}); // the last listing still shown
    double_click(0);
    EXPECT_EQ(selected(), root.string());
}

TEST_F(FileBrowserTest, NewFileNameFlagTakesTheTypedNameOrTheClickedFile) {
    // Without the flag OK needs a chosen file: nothing happens.
    click(footer_input(0, 12.0f));
    EXPECT_TRUE(imgui::file_browser_is_opened());
    EXPECT_FALSE(imgui::file_browser_has_selected());

    imgui::file_browser_init(2);
    ASSERT_TRUE(imgui::file_browser_set_current_directory(root.c_str()));
    ASSERT_TRUE(imgui::file_browser_open());
    shown();
    click(footer_input(0, 60.0f)); // the name field
    for (char c : std::string("new.txt"))
        imgui::add_input_char(static_cast<unsigned char>(c));
    run_frames(2, [&] { display(); });
    click(footer_input(1, 12.0f)); // OK
    EXPECT_TRUE(imgui::file_browser_has_selected());
    EXPECT_EQ(selected(), (root / "new.txt").string());

    ASSERT_TRUE(imgui::file_browser_open()); // the field starts empty again
    shown();
    click(row_input(5)); // image.png: into the field
    click(footer_input(1, 12.0f));
    EXPECT_EQ(selected(), (root / "image.png").string());
}

TEST_F(FileBrowserTest, OpenCloseAndCallsWithoutABrowser) {
    EXPECT_TRUE(imgui::file_browser_is_opened());
    EXPECT_TRUE(imgui::file_browser_close());
    EXPECT_FALSE(imgui::file_browser_is_opened());
    EXPECT_EQ(shown().find("[D] a_dir"), std::string::npos); // the modal is gone
    EXPECT_FALSE(imgui::file_browser_add_type_filter(nullptr));
    EXPECT_FALSE(imgui::file_browser_set_current_directory(nullptr));

    imgui::detail::file_browser_kill();
    bool displayed = true;
    run_frame([&] { displayed = imgui::file_browser_display(100, 100); });
    EXPECT_FALSE(displayed);
    EXPECT_FALSE(imgui::file_browser_open());
    EXPECT_FALSE(imgui::file_browser_close());
    EXPECT_FALSE(imgui::file_browser_set_title("t"));
    EXPECT_FALSE(imgui::file_browser_set_current_directory(root.c_str()));
    EXPECT_FALSE(imgui::file_browser_add_type_filter(".png"));
    EXPECT_FALSE(imgui::file_browser_clear_type_filters());
    EXPECT_FALSE(imgui::file_browser_is_opened());
    EXPECT_FALSE(imgui::file_browser_has_selected());
    EXPECT_EQ(imgui::file_browser_get_selected(), nullptr);

    imgui::file_browser_init(-5); // flags <= 0: 0
    EXPECT_EQ(selected(), fs::current_path().string());
}

} // namespace
} // namespace qvk
