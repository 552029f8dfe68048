// The memory-editor registry and its hex view: buffers set, read and
// resized through the ids, and bytes typed into the view by synthetic mouse
// and keys.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/core/key_code.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_memory_editor.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;

class MemoryEditorTest : public GuiFrameTest {
protected:
    void TearDown() override {
        imgui::memory_editor_killall();
        GuiFrameTest::TearDown();
    }

    std::vector<std::uint8_t> contents(int id) {
        std::vector<std::uint8_t> bytes(imgui::memory_editor_get_data_size(id) + 1, 0xCD);
        EXPECT_TRUE(imgui::memory_editor_get_data(id, bytes.data(), bytes.size()));
        bytes.pop_back();
        return bytes;
    }
};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

TEST_F(MemoryEditorTest, SetGetAndResizeKeepSizesAndBytes) {
    struct Step {
        const char* name;
        std::uint64_t set_count; // bytes of pattern(·, 1) set (0: resize instead)
        std::uint64_t resize_to;
        bool result;
        std::uint64_t size_after;
        std::size_t pattern_bytes; // leading bytes equal to the pattern, the rest zero
    };
    const Step STEPS[] = {
        {"10 bytes into 100 keep the size", 10, 0, true, 100, 10},
        {"200 bytes grow the buffer to 200", 200, 0, true, 200, 200},
        {"resize to the same size is refused and keeps the bytes", 0, 200, false, 200, 200},
        {"resize drops the contents", 0, 50, true, 50, 0},
        {"100 bytes into 50 grow it, no stale bytes", 100, 0, true, 100, 100},
        {"resize to 0 empties it", 0, 0, true, 0, 0},
    };
    const int id = imgui::memory_editor_create(100);
    ASSERT_NE(id, 0);
    for (const Step& step : STEPS) {
        SCOPED_TRACE(step.name);
        if (step.set_count > 0) {
            const auto bytes = pattern(step.set_count, 1);
            EXPECT_EQ(imgui::memory_editor_set_data(id, bytes.data(), bytes.size()), step.result);
        } else {
            EXPECT_EQ(imgui::memory_editor_resize(id, step.resize_to), step.result);
        }
        ASSERT_EQ(imgui::memory_editor_get_data_size(id), step.size_after);
        const auto got = contents(id);
        const auto want = pattern(step.pattern_bytes, 1);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], i < want.size() ? want[i] : 0) << "byte " << i;
    }
}

TEST_F(MemoryEditorTest, SingleBytesAndPartialReads) {
    const int id = imgui::memory_editor_create(8);
    EXPECT_TRUE(imgui::memory_editor_set_data_1u8(id, 7, 0x42));
    EXPECT_FALSE(imgui::memory_editor_set_data_1u8(id, 8, 0x43)); // position == size
    EXPECT_EQ(imgui::memory_editor_get_data_buffer(id)[7], 0x42);
    std::uint8_t small[3] = {9, 9, 9};
    EXPECT_TRUE(imgui::memory_editor_get_data(id, small, 2));
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[2], 9); // only count bytes written
    std::uint8_t large[16];
    std::memset(large, 0xEE, sizeof large);
    EXPECT_TRUE(imgui::memory_editor_get_data(id, large, sizeof large));
    EXPECT_EQ(large[7], 0x42);
    EXPECT_EQ(large[8], 0xEE); // min(size, count)
}

// A freed buffer of the same size is what the allocator hands out next: a
// new buffer that is not cleared shows the old editor's bytes.
TEST_F(MemoryEditorTest, NewAndResizedBuffersAreZeroFilledAfterDirtyOnesWereFreed) {
    constexpr std::size_t SIZE = 4096;
    const std::vector<std::uint8_t> dirty(SIZE, 0xFF);
    const std::vector<std::uint8_t> zeros(SIZE, 0);
    for (int round = 0; round < 2; ++round) {
        const int old_id = imgui::memory_editor_create(SIZE);
        ASSERT_TRUE(imgui::memory_editor_set_data(old_id, dirty.data(), SIZE));
        ASSERT_TRUE(imgui::memory_editor_kill(old_id));
        int id = 0;
        if (round == 0) {
            id = imgui::memory_editor_create(SIZE);
        } else {
            id = imgui::memory_editor_create(16);
            ASSERT_TRUE(imgui::memory_editor_resize(id, SIZE));
        }
        EXPECT_EQ(contents(id), zeros) << (round == 0 ? "create" : "resize");
        imgui::memory_editor_kill(id);
    }
}

TEST_F(MemoryEditorTest, SizesTooBigToAllocateAreRefusedWithALine) {
    LogCapture log;
    const std::uint64_t HUGE_SIZES[] = {UINT64_MAX, std::uint64_t{1} << 63};
    const int id = imgui::memory_editor_create(4);
    for (std::uint64_t size : HUGE_SIZES) {
        log.clear();
        EXPECT_EQ(imgui::memory_editor_create(size), 0);
        EXPECT_FALSE(imgui::memory_editor_resize(id, size));
        EXPECT_TRUE(log.contains("memory_editor_resize() - the buffer size cannot be allocated"));
        EXPECT_TRUE(log.contains("memory_editor_create() - the buffer size cannot be allocated"));
    }
    EXPECT_EQ(imgui::memory_editor_get_data_size(id), 4u); // the old buffer kept
    EXPECT_NE(imgui::memory_editor_get_data_buffer(id), nullptr);
}

TEST_F(MemoryEditorTest, UnknownIdsNullPointersAndKillsAnswerFalse) {
    const int first = imgui::memory_editor_create(4);
    const int second = imgui::memory_editor_create(4);
    EXPECT_LT(first, second);
    std::uint8_t byte = 1;
    EXPECT_FALSE(imgui::memory_editor_set_data(first, nullptr, 1));
    EXPECT_FALSE(imgui::memory_editor_get_data(first, nullptr, 1));
    EXPECT_TRUE(imgui::memory_editor_kill(first));
    EXPECT_FALSE(imgui::memory_editor_kill(first));
    EXPECT_FALSE(imgui::memory_editor_set_data(first, &byte, 1));
    EXPECT_FALSE(imgui::memory_editor_get_data(first, &byte, 1));
    EXPECT_FALSE(imgui::memory_editor_set_data_1u8(first, 0, 1));
    EXPECT_FALSE(imgui::memory_editor_resize(first, 8));
    EXPECT_EQ(imgui::memory_editor_get_data_buffer(first), nullptr);
    EXPECT_EQ(imgui::memory_editor_get_data_size(first), 0u);
    EXPECT_TRUE(imgui::memory_editor_set_data_1u8(second, 3, 7)); // later records still found
    imgui::memory_editor_killall();
    EXPECT_EQ(imgui::memory_editor_get_data_size(second), 0u);
}

TEST_F(MemoryEditorTest, DrawingOutsideAWindowOrWithoutTitleIsRefused) {
    LogCapture log;
    const int id = imgui::memory_editor_create(32);
    bool contents = true, no_title = true, empty_title = true, unknown = true;
    ASSERT_NE(run_frame([&] {
                  contents = imgui::memory_editor_draw_contents(id);
                  no_title = imgui::memory_editor_draw_window(id, nullptr);
                  empty_title = imgui::memory_editor_draw_window(id, "");
                  unknown = imgui::memory_editor_draw_window(id + 1000, "mem");
              }),
              nullptr);
    EXPECT_FALSE(contents);
    EXPECT_FALSE(no_title);
    EXPECT_FALSE(empty_title);
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(log.contains("memory_editor_draw_contents() - called outside a window"));
    EXPECT_FALSE(imgui::memory_editor_draw_window(id, "mem")); // outside a frame
}

// Each editor drawn into one host window gets a hex view (a child window)
// of its own: shared, the second would draw into the first's and answer its
// clicks.
TEST_F(MemoryEditorTest, TwoEditorsInOneWindowKeepSeparateViews) {
    const int first = imgui::memory_editor_create(16);
    const int second = imgui::memory_editor_create(16);
    int views = 0;
    ASSERT_NE(run_frames(2,
                         [&] {
                             ImGui::Begin("host");
                             EXPECT_TRUE(imgui::memory_editor_draw_contents(first));
                             EXPECT_TRUE(imgui::memory_editor_draw_contents(second));
                             ImGui::End();
                             views = 0;
                             for (ImGuiWindow* w : GImGui->Windows)
                                 if (std::string(w->Name).rfind("host/", 0) == 0 && w->Active) ++views;
                         }),
              nullptr);
    EXPECT_EQ(views, 2);
}

// Hex typing through the window: a click on a byte starts editing it, two
// digits write it and move on, Enter writes what was typed, arrows and Tab
// move the cell under edit.
class MemoryEditorTypingTest : public MemoryEditorTest {
protected:
    static constexpr int COLS = 16;

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        // Its first size, (w, 0.6 w), puts the footer below a 256-pixel display.
        if (ImGui::FindWindowByName("mem") != nullptr) ImGui::SetWindowSize("mem", ImVec2(250.0f, 250.0f));
        ASSERT_TRUE(imgui::memory_editor_draw_window(id, "mem"));
    }

    // Left edge and vertical centre of byte `addr`'s hex cell (first lines,
    // 16 columns), and the width of one glyph.
    ImVec2 cell_left(int addr, float* glyph_width = nullptr) {
        ImVec2 at;
        run_frame([&] {
            draw();
            ImGuiWindow* child = nullptr;
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string(w->Name).rfind("mem/##scrolling", 0) == 0) child = w;
            ASSERT_NE(child, nullptr);
            const float glyph = ImGui::CalcTextSize("F").x + 1.0f;
            const float cell = static_cast<float>(static_cast<int>(glyph * 2.5f));
            const float mid = static_cast<float>(static_cast<int>(cell * 0.25f));
            const int col = addr % COLS;
            // Addresses of a 64-byte buffer take two digits, then ": ".
            at.x = child->Pos.x + 4.0f * glyph + cell * static_cast<float>(col) +
                   static_cast<float>(col / 8) * mid;
            at.y = child->Pos.y + ImGui::GetTextLineHeight() * (static_cast<float>(addr / COLS) + 0.5f);
            if (glyph_width != nullptr) *glyph_width = glyph;
        });
        return at;
    }

    ImVec2 cell_centre(int addr) {
        float glyph = 0.0f;
        const ImVec2 left = cell_left(addr, &glyph);
        return ImVec2(left.x + glyph, left.y);
    }

    void click_at(ImVec2 at) {
        GuiInput input;
        input.mouse_x = static_cast<int>(at.x);
        input.mouse_y = static_cast<int>(at.y);
        run_frame([&] { draw(); }, input);
        input.left = true;
        run_frame([&] { draw(); }, input);
        input.left = false;
        run_frames(
            2, [&] { draw(); }, input);
    }

    // The options button, then the pop-up's data-preview check box.
    void preview_on() {
        ImVec2 options;
        run_frame([&] {
            draw();
            ImGuiWindow* mem = ImGui::FindWindowByName("mem");
            options = ImVec2(mem->DC.CursorStartPos.x + 5.0f,
                             mem->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f);
        });
        click_at(options);
        ImVec2 preview_box;
        run_frame([&] {
            draw();
            ImGuiWindow* popup = nullptr;
            for (ImGuiWindow* w : GImGui->Windows)
                if ((w->Flags & ImGuiWindowFlags_Popup) != 0 && w->Active) popup = w;
            ASSERT_NE(popup, nullptr) << "the options pop-up is open";
            // Row 0 is the column count, row 1 the preview check box.
            preview_box = ImVec2(popup->DC.CursorStartPos.x + 5.0f, popup->DC.CursorStartPos.y +
                                                                        ImGui::GetFrameHeightWithSpacing() +
                                                                        ImGui::GetFrameHeight() * 0.5f);
        });
        click_at(preview_box);
        click(0); // closes the pop-up
        click(0);
    }

    void click(int addr) {
        const ImVec2 at = cell_centre(addr);
        GuiInput input;
        input.mouse_x = static_cast<int>(at.x);
        input.mouse_y = static_cast<int>(at.y);
        run_frame([&] { draw(); }, input);
        input.left = true;
        run_frame([&] { draw(); }, input);
        input.left = false;
        // The cell's field takes the keyboard focus one frame after it shows.
        run_frames(
            3, [&] { draw(); }, input);
    }

    void type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c)
            imgui::add_input_char(static_cast<unsigned char>(*c));
        run_frames(2, [&] { draw(); });
    }

    void press(KeyCode key) {
        imgui::set_key(key, 1);
        imgui::set_key(key, 0);
        run_frames(3, [&] { draw(); });
    }

    void SetUp() override {
        MemoryEditorTest::SetUp();
        if (HasFatalFailure()) return;
        id = imgui::memory_editor_create(64);
        ASSERT_NE(id, 0);
        run_frames(2, [&] { draw(); }); // the window exists, at its test size
    }

    int id = 0;
};

TEST_F(MemoryEditorTypingTest, TypingA5OnByte3WritesIt) {
    click(3);
    type("A5");
    const auto bytes = contents(id);
    EXPECT_EQ(bytes[3], 0xA5);
    for (int i = 0; i < 64; ++i)
        if (i != 3) {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    // Two digits moved the edit to byte 4 (its field takes the focus in the
    // next frame).
    run_frame([&] { draw(); });
    type("7f");
    EXPECT_EQ(contents(id)[4], 0x7F);
}

TEST_F(MemoryEditorTypingTest, EnterArrowsAndTabMoveTheCellUnderEdit) {
    struct Case {
        const char* name;
        KeyCode move;     // pressed after the click on byte 20
        bool enter_after; // one digit, then Enter
        int written;
        std::uint8_t value;
    };
    const Case CASES[] = {
        {"right", KEYCODE_RIGHT, false, 21, 0x3C}, {"left", KEYCODE_LEFT, false, 19, 0x3C},
        {"down", KEYCODE_DOWN, false, 36, 0x3C},   {"up", KEYCODE_UP, false, 4, 0x3C},
        {"tab", KEYCODE_TAB, false, 21, 0x3C},     {"enter after one digit", KEYCODE_ESCAPE, true, 20, 0x0C},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(imgui::memory_editor_resize(id, 1));
        ASSERT_TRUE(imgui::memory_editor_resize(id, 64));
        click(20);
        if (!c.enter_after) {
            press(c.move);
            type("3C");
        } else {
            type("C");
            press(KEYCODE_ENTER);
        }
        const auto bytes = contents(id);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(bytes[i], i == c.written ? c.value : 0) << "byte " << i;
    }
}

// The footer's go-to field: an address typed there and Enter move the cell
// under edit, so the next two digits land on that byte.
TEST_F(MemoryEditorTypingTest, GoToFieldMovesTheEditToTheAddressTyped) {
    GuiInput input;
    run_frame([&] {
        draw();
        ImGuiWindow* mem = ImGui::FindWindowByName("mem");
        ASSERT_NE(mem, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float x = mem->DC.CursorStartPos.x + ImGui::CalcTextSize("Options").x +
                        style.FramePadding.x * 2.0f + style.ItemSpacing.x * 2.0f +
                        ImGui::CalcTextSize("Range 00..3F").x + 6.0f;
        input.mouse_x = static_cast<int>(x);
        input.mouse_y = static_cast<int>(mem->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f);
    });
    run_frame([&] { draw(); }, input);
    input.left = true;
    run_frame([&] { draw(); }, input);
    input.left = false;
    run_frame([&] { draw(); }, input);
    type("25");
    press(KEYCODE_ENTER);
    run_frames(2, [&] { draw(); });
    type("99");
    const auto bytes = contents(id);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], i == 0x25 ? 0x99 : 0) << "byte " << i;
}

// The options pop-up turns the data preview on; it reads the bytes at the
// clicked cell as the default type, a little-endian 32-bit signed integer.
TEST_F(MemoryEditorTypingTest, OptionsPopupShowsThePreviewOfTheClickedBytes) {
    const std::uint8_t VALUE[] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_TRUE(imgui::memory_editor_set_data(id, VALUE, sizeof VALUE));
    preview_on();
    static std::string caught;
    caught.clear();
    run_frame([&] {
        ImGuiIO& io = ImGui::GetIO();
        auto* const kept = io.SetClipboardTextFn;
        io.SetClipboardTextFn = [](void*, const char* text) { caught = text; };
        ImGui::LogToClipboard();
        draw(); // its End ends the log
        io.SetClipboardTextFn = kept;
    });
    EXPECT_NE(caught.find("305419896"), std::string::npos) << caught;
    EXPECT_NE(caught.find("0x12345678"), std::string::npos) << caught;
    EXPECT_NE(caught.find("00010010 00110100 01010110 01111000"), std::string::npos) << caught;
}

// The previewed bytes are drawn over the highlight colour (white at alpha
// 50): the gap after a highlighted cell's digits is lighter than after a
// plain one.
TEST_F(MemoryEditorTypingTest, PreviewedBytesAreHighlighted) {
    const std::vector<std::uint8_t> bytes(16, 0x11);
    ASSERT_TRUE(imgui::memory_editor_set_data(id, bytes.data(), bytes.size()));
    preview_on(); // previews bytes 0..3 as a 32-bit integer
    float glyph = 0.0f;
    const ImVec2 highlighted = cell_left(1, &glyph);
    const ImVec2 plain = cell_left(9);
    ASSERT_NE(run_frame([&] { draw(); }), nullptr);
    const auto pixel = [&](ImVec2 at) {
        return test::gl_read_pixel(static_cast<int>(at.x + glyph * 2.0f + 2.0f),
                                   HEIGHT - 1 - static_cast<int>(at.y));
    };
    const test::Rgba lit = pixel(highlighted);
    const test::Rgba dark = pixel(plain);
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(lit[c], dark[c] + 25) << "channel " << c;
}

TEST_F(MemoryEditorTypingTest, BuffersOfAnySizeDrawTheirSizeUnchanged) {
    const std::uint64_t SIZES[] = {0, 1, 15, 17, 4096};
    for (std::uint64_t size : SIZES) {
        SCOPED_TRACE(size);
        imgui::memory_editor_resize(id, size);
        ASSERT_NE(run_frames(2, [&] { draw(); }), nullptr);
        EXPECT_EQ(imgui::memory_editor_get_data_size(id), size);
    }
}

} // namespace
} // namespace qvk
