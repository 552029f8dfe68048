// The font registry on a real context: fonts from a TrueType file and from
// memory, rebuilds, pushes by id and size, and fonts the atlas cannot take.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::LogCapture;

// Font sizes in these tests are chosen so that each one identifies a single atlas font, which lets
// a lookup by pixel size stand in for a lookup by id.
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the whole file in binary mode. A path that cannot be opened gives an empty vector, not an
// error, so the caller has to check the size.
std::vector<unsigned char> file_bytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The atlas font of that pixel size, or null.
ImFont* atlas_font(float size) {
    // The exact float comparison holds because the tests look up whole-number sizes, which floats
    // represent exactly. The first match wins. A rebuild replaces the font objects, so look the
    // pointer up again after each one.
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
        if (font->FontSize == size) return font;
    return nullptr;
}

class GuiFontsTest : public GuiFrameTest {
protected:
    void SetUp() override {
        GuiFrameTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the set-up would carry on over a half-made context.
        if (HasFatalFailure()) return;
        dejavu = file_bytes(DEJAVU);
        ASSERT_GT(dejavu.size(), 100000u) << "fonts-dejavu-core is not installed";
    }
    // A writable copy made afresh for each test, so a test may overwrite it without affecting the
    // next.
    std::vector<unsigned char> dejavu;
};

TEST_F(GuiFontsTest, FileAndMemoryFontsRebuiltTwiceKeepOneAtlas) {
    const int file = imgui::add_font_from_file(DEJAVU, 20.0f);
    const int memory = imgui::add_font_from_memory(dejavu.data(), dejavu.size(), 30.0f);
    ASSERT_NE(file, 0);
    ASSERT_NE(memory, 0);
    // Done before the first build, so both builds have to read from that copy.
    dejavu.assign(dejavu.size(), 0); // the binding keeps its own copy
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    int width[2] = {}, height[2] = {};
    for (int build = 0; build < 2; ++build) {
        imgui::rebuild_all_fonts(&renderer);
        // Holds after the second build too: a rebuild that added to the atlas without clearing it
        // would exceed 3 and could change the texture size compared below.
        EXPECT_EQ(atlas->Fonts.Size, 3) << "build " << build; // default, file, memory
        ASSERT_NE(atlas_font(20.0f), nullptr);
        ASSERT_NE(atlas_font(30.0f), nullptr);
        width[build] = atlas->TexWidth;
        height[build] = atlas->TexHeight;
    }
    EXPECT_EQ(width[0], width[1]);
    EXPECT_EQ(height[0], height[1]);
    // The rebuilt fonts draw text.
    ASSERT_NE(run_frame([&] {
                  imgui::push_font(memory);
                  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 30.0f);
                  // A loose lower bound: seven letters at 30 pixels need only average about 8.6
                  // pixels each to pass.
                  EXPECT_GT(ImGui::CalcTextSize("Quarvel").x, 60.0f);
                  imgui::pop_font();
              }),
              nullptr);
}

TEST_F(GuiFontsTest, DefaultFontFollowsItsRecordThroughRebuilds) {
    const int file = imgui::add_font_from_file(DEJAVU, 20.0f);
    imgui::rebuild_all_fonts(&renderer);
    // An unknown id is refused and leaves the default on the atlas's first font.
    EXPECT_FALSE(imgui::set_default_font(file + 1000));
    EXPECT_EQ(ImGui::GetIO().FontDefault, ImGui::GetIO().Fonts->Fonts[0]);
    EXPECT_TRUE(imgui::set_default_font(file));
    imgui::rebuild_all_fonts(&renderer); // the old font objects are gone
    // FontDefault is a raw pointer into the atlas, so it is right here only if the rebuild set it
    // again from the chosen record.
    EXPECT_EQ(ImGui::GetIO().FontDefault, atlas_font(20.0f));
    float size = 0.0f;
    run_frame([&] { size = ImGui::GetFontSize(); });
    EXPECT_FLOAT_EQ(size, 20.0f);
    imgui::reset_default_font();
    run_frame([&] { size = ImGui::GetFontSize(); });
    // 13 pixels is the size of Dear ImGui's built-in font. The reset shows in the next frame
    // without a rebuild.
    EXPECT_FLOAT_EQ(size, 13.0f);
}

TEST_F(GuiFontsTest, PushBySizeScalesTextAndPopRestores) {
    const int file = imgui::add_font_from_file(DEJAVU, 20.0f);
    imgui::rebuild_all_fonts(&renderer);
    run_frame([&] {
        const float base = ImGui::CalcTextSize("Hello, sizes").x;
        imgui::push_font_v2(file, -1.0f); // the font's own size
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 20.0f);
        const float own = ImGui::CalcTextSize("Hello, sizes").x;
        imgui::push_font_v2(file, 40.0f);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 40.0f);
        // CalcTextSize rounds widths up to whole pixels, so doubling is not exact: 100.3 gives
        // 101, doubled 202, while 200.6 gives 201. The 2% margin absorbs this.
        EXPECT_NEAR(ImGui::CalcTextSize("Hello, sizes").x, own * 2.0f, own * 0.02f);
        imgui::pop_font();
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 20.0f);
        EXPECT_FLOAT_EQ(ImGui::CalcTextSize("Hello, sizes").x, own);
        imgui::pop_font();
        EXPECT_FLOAT_EQ(ImGui::CalcTextSize("Hello, sizes").x, base);
        // No font: the current one at the size asked.
        imgui::push_font_v2(424242, 26.0f);
        EXPECT_EQ(ImGui::GetFont(), ImGui::GetIO().Fonts->Fonts[0]);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 26.0f);
        imgui::pop_font();
        // The push with an unknown id still made an entry on the font stack, so it needed its own
        // pop to get back to 13.
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.0f);
    });
}

// Fonts the atlas would assert on stay null, each with a line; the rest
// builds and frames draw.
TEST_F(GuiFontsTest, UnloadableFontsStayNullAndTheRestBuilds) {
    std::vector<unsigned char> noise(4096);
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    for (unsigned char& b : noise)
        b = static_cast<unsigned char>(random());
    // A TrueType file starts with a 12-byte header and 16-byte table records, so 64 bytes hold
    // three whole records and none of the tables they point to.
    std::vector<unsigned char> truncated(dejavu.begin(), dejavu.begin() + 64);
    LogCapture log;
    const int missing = imgui::add_font_from_file("/nonexistent/qvk/font.ttf", 18.0f);
    const int random_bytes = imgui::add_font_from_memory(noise.data(), noise.size(), 18.0f);
    const int cut = imgui::add_font_from_memory(truncated.data(), truncated.size(), 18.0f);
    const int not_a_font = imgui::add_font_from_file("/etc/hostname", 18.0f);
    const int zero_size = imgui::add_font_from_memory(dejavu.data(), dejavu.size(), 0.0f);
    const int good = imgui::add_font_from_file(DEJAVU, 22.0f);
    // Registration accepts all six and hands out ids; the bad ones are only found out by the
    // rebuild.
    for (int id : {missing, random_bytes, cut, not_a_font, zero_size, good})
        ASSERT_NE(id, 0);
    imgui::rebuild_all_fonts(&renderer);
    // One line each for missing, random_bytes, cut, not_a_font and zero_size, the last failing on
    // its size although its bytes are good.
    EXPECT_EQ(log.count_containing("not loaded"), 5u);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2); // the default and the good one
    // The record exists but has no font object behind it, so it cannot become the default.
    EXPECT_FALSE(imgui::set_default_font(missing));
    ImDrawData* data = run_frames(2, [&] {
        imgui::push_font(random_bytes); // the current font, balanced
        EXPECT_EQ(ImGui::GetFont(), ImGui::GetIO().Fonts->Fonts[0]);
        ImGui::Begin("still draws");
        ImGui::Text("text");
        ImGui::End();
        imgui::pop_font();
        imgui::push_font(good);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 22.0f);
        imgui::pop_font();
    });
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->TotalVtxCount, 0);
}

TEST_F(GuiFontsTest, SizesAndRecordsAsRegistered) {
    // Id 0 means nothing was registered, here for a null or empty path, null data or a zero
    // length.
    EXPECT_EQ(imgui::add_font_from_file(nullptr, 10), 0);
    EXPECT_EQ(imgui::add_font_from_file("", 10), 0);
    EXPECT_EQ(imgui::add_font_from_memory(nullptr, 10, 10), 0);
    EXPECT_EQ(imgui::add_font_from_memory(dejavu.data(), 0, 10), 0);
    const int negative = imgui::add_font_from_file(DEJAVU, -5.0f);
    // Set between the add and the rebuild because the offset is part of the configuration the
    // atlas is built from.
    EXPECT_TRUE(imgui::set_font_glyph_offset(negative, 0, 3));
    EXPECT_FALSE(imgui::set_font_glyph_offset(negative + 1000, 0, 3));
    imgui::rebuild_all_fonts(&renderer);
    // The size of -5 was registered as 12, so the font is found under that size.
    ImFont* twelve = atlas_font(12.0f);
    ASSERT_NE(twelve, nullptr);
    EXPECT_FLOAT_EQ(twelve->ConfigData->GlyphOffset.y, 3.0f);
    // After a kill the next add registers a fresh default record first.
    imgui::kill_all_fonts();
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 0);
    imgui::add_font_from_file(DEJAVU, 16.0f);
    imgui::rebuild_all_fonts(&renderer);
    ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 13.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[1]->FontSize, 16.0f);
}

TEST_F(GuiFontsTest, GlobalScaleScalesEveryFont) {
    imgui::set_font_global_scale(2.0f);
    float size = 0.0f;
    run_frame([&] { size = ImGui::GetFontSize(); });
    // The default 13 times 2; the scale applies without a rebuild.
    EXPECT_FLOAT_EQ(size, 26.0f);
    imgui::set_font_global_scale(1.0f);
    // Two distinct non-zero values, so that a write to either one would show.
    float x = 5.0f, y = 6.0f;
    imgui::get_cur_font_display_offset(&x, &y); // does nothing
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, 6.0f);
}

TEST_F(GuiFontsTest, AtlasChangesWaitForTheFrameToEnd) {
    LogCapture log;
    imgui::kill_all_fonts();
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    EXPECT_EQ(imgui::frame_begin_counter_get(), 0); // no built font: no frame
    EXPECT_TRUE(log.contains("no built font"));
    // With every record killed, the rebuild brings back the default font alone, which is the
    // single font counted inside the frame below.
    imgui::rebuild_all_fonts(&renderer);
    // Dear ImGui locks the atlas while a frame is open, so both adds return 0 and the rebuild and
    // kill leave it as it was.
    run_frame([&] {
        EXPECT_EQ(imgui::add_font_from_file(DEJAVU, 20), 0);
        EXPECT_EQ(imgui::add_font_from_memory(dejavu.data(), dejavu.size(), 20), 0);
        imgui::rebuild_all_fonts(&renderer);
        imgui::kill_all_fonts();
        EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    });
    // One line for each of the four refused calls: two adds, one rebuild, one kill.
    EXPECT_EQ(log.count_containing("font atlas is locked"), 4u);
}

} // namespace
} // namespace qvk
