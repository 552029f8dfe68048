// Bitmap fonts on display lists, checked against FreeType itself: text drawn
// through the lists must equal the face's own mono bitmaps placed at the
// raster position, pixel for pixel.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/gpu/font_data.h"
#include "qvk/platform/font_faces.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GlContextOptions;
using test::GlContextTest;
using test::LogCapture;

// The fixture opens a window of this size and both pixel vectors are indexed as y * WIDTH + x, so
// the read-back and FreeType's picture can be compared element by element.
constexpr int WIDTH = 128, HEIGHT = 64;

// 1 where the window pixel is lit, bottom row first.
std::vector<uint8_t> lit_pixels() {
    std::vector<uint8_t> rgba(WIDTH * HEIGHT * 4);
    // With alignment 1 the rows come back without padding, which the tight buffer size relies on.
    // At 128 pixels a row is 512 bytes and would fit larger alignments too, but another WIDTH
    // might not.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> lit(WIDTH * HEIGHT);
    // The red byte alone decides, which is enough for white text on black. The result is 0 or 1,
    // so vectors can be compared, summed and ORed.
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i] = rgba[i * 4] > 127;
    return lit;
}

// FreeType's own rendering of `text` from `face_file` at `pixels_per_em`,
// pen starting on the baseline at window pixel (x, y).
std::vector<uint8_t> freetype_text(const std::string& face_file, int face_index, int pixels_per_em, const char* text,
                                   int x, int y) {
    std::vector<uint8_t> lit(WIDTH * HEIGHT);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, face_file.c_str(), face_index, &face), 0);
    // A width of 0 tells FreeType to use the height for both directions.
    FT_Set_Pixel_Sizes(face, 0, pixels_per_em);
    for (const char* c = text; *c != '\0'; ++c) {
        // The mono target picks the hinting for one-bit output as well as the bitmap format.
        // Smooth hinting could move outlines and break the exact comparison.
        EXPECT_EQ(FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot slot = face->glyph;
        for (unsigned row = 0; row < slot->bitmap.rows; ++row)
            for (unsigned col = 0; col < slot->bitmap.width; ++col) {
                // Mono bitmaps pack eight pixels to a byte with the leftmost in the high bit.
                // Column 10, for instance, is byte 1 of its row under the mask 0x80 >> 2 = 0x20.
                // Rows are stepped by pitch, since they may be padded.
                const unsigned char byte = slot->bitmap.buffer[row * slot->bitmap.pitch + col / 8];
                if (!(byte & (0x80 >> (col % 8)))) continue;
                const int px = x + slot->bitmap_left + int(col);
                // bitmap_top counts rows from the baseline up to the bitmap's top edge, and bitmap
                // rows run downwards while window rows run upwards. With y = 35 and bitmap_top =
                // 14, row 0 lands on 48 and row 13 on 35, the first row above the baseline.
                const int py = y + slot->bitmap_top - 1 - int(row);
                // Pixels off the window are dropped, as GL clips them, which also keeps the index
                // inside the vector.
                if (px >= 0 && px < WIDTH && py >= 0 && py < HEIGHT) lit[py * WIDTH + px] = 1;
            }
        // The advance is in 1/64 pixel, so 832 becomes 13 whole pixels. It moves the pen even for
        // a glyph with no bitmap, such as a space.
        x += int(slot->advance.x >> 6);
    }
    // The face goes first, because closing the library destroys the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return lit;
}

// Works as a count because the elements are only ever 0 or 1.
size_t count_lit(const std::vector<uint8_t>& lit) {
    size_t n = 0;
    for (uint8_t v : lit)
        n += v;
    return n;
}

// Gives each test a started renderer, a 20-pixel font built on it and a black window. Expected
// pictures are drawn by FreeType from the very face the renderer picked, so the tests do not
// depend on where the font is installed.
class BitmapFontTest : public test::GlRendererTest {
protected:
    GlContextOptions context_options() const override {
        GlContextOptions options;
        options.width = WIDTH;
        options.height = HEIGHT;
        return options;
    }
    void SetUp() override {
        GlRendererTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before the renderer is used.
        if (HasFatalFailure()) return;
        // Height and viewport are set before the create call, and pen_y() reads the same fields to
        // predict where text lands.
        font.height = 20;
        font.viewport_width = WIDTH;
        font.viewport_height = HEIGHT;
        ASSERT_TRUE(renderer.bitmap_font_win32_create(&font));
        // Borrowed from the font: it must not be used once the font has been killed.
        face = static_cast<platform::FontFace*>(font.gdi_font);
        ASSERT_NE(face, nullptr);
        test::gl_clear_color(0, 0, 0, 1);
    }
    void TearDown() override {
        // Runs before the base TearDown, while there is still a renderer to release the font
        // through.
        renderer.bitmap_font_win32_kill(&font);
        GlRendererTest::TearDown();
    }
    // The pen's window pixel for text at (x, y) counted from the viewport top.
    int pen_x(int x) const { return font.viewport_x + x - 1; }
    // Turns a distance from the top into a window row counted from the bottom, with the cell
    // height taken off. For a viewport at row 0, y = 8 gives 64 - 20 - 8 - 1 = 35.
    int pen_y(int y) const { return font.viewport_y + font.viewport_height - int(font.height) - y - 1; }
    FontData font;
    platform::FontFace* face = nullptr;
};

TEST_F(BitmapFontTest, TextEqualsFreeTypesMonoBitmapsAtTheRasterPosition) {
    EXPECT_NE(font.list_base, 0u);
    EXPECT_EQ(font.renderer_id, renderer.get_id());
    ASSERT_TRUE(renderer.bitmap_font_win32_render(&font, 10, 8, 1, 1, 1, 1, "Ag", 2));
    const std::vector<uint8_t> got = lit_pixels();
    const std::vector<uint8_t> want = freetype_text(platform::font_face_file(face), platform::font_face_index(face),
                                                    platform::font_face_pixels_per_em(face), "Ag", pen_x(10), pen_y(8));
    // Guards the comparison below: two blank pictures would also be equal.
    EXPECT_GT(count_lit(want), 40u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BitmapFontTest, EmptyNameIsBoldArialsMetricTwinAndHeightsReadAsGdiDoes) {
    // fonts-liberation: Liberation Sans stands in for Arial.
    EXPECT_NE(platform::font_face_file(face).find("LiberationSans-Bold"), std::string::npos)
        << platform::font_face_file(face);
    FontData unnamed;
    unnamed.face_name[0] = '\0';
    unnamed.height = -16; // an em height
    ASSERT_TRUE(renderer.bitmap_font_win32_create(&unnamed));
    auto* em_face = static_cast<platform::FontFace*>(unnamed.gdi_font);
    EXPECT_EQ(platform::font_face_file(em_face), platform::font_face_file(face));
    EXPECT_EQ(platform::font_face_pixels_per_em(em_face), 16);
    renderer.bitmap_font_win32_kill(&unnamed);
    EXPECT_EQ(unnamed.list_base, 0u);
    EXPECT_EQ(unnamed.gdi_font, nullptr);

    // A positive height is the cell: the face's Windows ascent plus descent.
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, platform::font_face_file(face).c_str(), 0, &ft), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Scales font units to pixels. With ascent plus descent of 2288 in an em of 2048 units, 18
    // pixels per em give a cell of about 20.1.
    const double cell = double(os2->usWinAscent + os2->usWinDescent) * platform::font_face_pixels_per_em(face) /
                        ft->units_per_EM;
    // Pixels per em are whole numbers, so the cell can only come near the 20 asked for. In the
    // example above one step changes it by about 1.12, leaving up to 0.56 of error.
    EXPECT_NEAR(cell, 20.0, 0.6);
    // The OS/2 table belongs to the face, so the face is closed only after the cell has been
    // worked out.
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

TEST_F(BitmapFontTest, LengthPastTheTextDrawsOnlyTheText) {
    const char text[] = "Ag\0WWW"; // what lies past the terminator must not be drawn
    // Length 6 covers A, g, the terminator and the three Ws, and stays inside the seven-byte
    // array.
    ASSERT_TRUE(renderer.bitmap_font_win32_render(&font, 10, 8, 1, 1, 1, 1, text, 6));
    const std::vector<uint8_t> past = lit_pixels();
    test::gl_clear_color(0, 0, 0, 1);
    ASSERT_TRUE(renderer.bitmap_font_win32_render(&font, 10, 8, 1, 1, 1, 1, "Ag", 2));
    EXPECT_EQ(past, lit_pixels());
    test::gl_clear_color(0, 0, 0, 1);
    // The 3D call takes a position in space instead of a pen pixel, so its two pictures are only
    // compared by their number of lit pixels.
    ASSERT_TRUE(renderer.bitmap_font_win32_render_3d(&font, -0.8f, 0, 0, 1, 1, 1, 1, text, 6));
    const size_t lit_3d = count_lit(lit_pixels());
    test::gl_clear_color(0, 0, 0, 1);
    ASSERT_TRUE(renderer.bitmap_font_win32_render_3d(&font, -0.8f, 0, 0, 1, 1, 1, 1, "Ag", 2));
    EXPECT_EQ(lit_3d, count_lit(lit_pixels()));
}

TEST_F(BitmapFontTest, BatchOfThreeLeavesTheAttributeStackAsFound) {
    GLint depth_before = -1, depth_after = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth_before);
    GLint viewport_before[4] = {}, viewport_after[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport_before);
    ASSERT_TRUE(renderer.bitmap_font_win32_batch_begin(&font));
    // Steps of one cell height put the baselines on rows 43, 23 and 3, so the three lines stay
    // apart.
    const int ys[] = {0, 20, 40};
    for (int y : ys)
        ASSERT_TRUE(renderer.bitmap_font_win32_batch_render(&font, 4, y, 1, 1, 1, 1, "Ag", 2));
    ASSERT_TRUE(renderer.bitmap_font_win32_batch_end());
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth_after);
    glGetIntegerv(GL_VIEWPORT, viewport_after);
    EXPECT_EQ(depth_after, depth_before);
    EXPECT_EQ(std::memcmp(viewport_after, viewport_before, sizeof viewport_after), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // All three drew, each where a lone draw puts it.
    const std::vector<uint8_t> got = lit_pixels();
    // The expected picture is the union of three separate FreeType renderings.
    std::vector<uint8_t> want(got.size());
    for (int y : ys) {
        const std::vector<uint8_t> one = freetype_text(platform::font_face_file(face), platform::font_face_index(face),
                                                       platform::font_face_pixels_per_em(face), "Ag", pen_x(4), pen_y(y));
        for (size_t i = 0; i < want.size(); ++i)
            want[i] |= one[i];
    }
    EXPECT_EQ(got, want);
}

TEST_F(BitmapFontTest, BadInputAnswersFalse) {
    EXPECT_FALSE(renderer.bitmap_font_win32_render(&font, 0, 0, 1, 1, 1, 1, nullptr, 3));
    EXPECT_FALSE(renderer.bitmap_font_win32_render(&font, 0, 0, 1, 1, 1, 1, "A", 0));
    EXPECT_FALSE(renderer.bitmap_font_win32_render(&font, 0, 0, 1, 1, 1, 1, "A", -4));
    EXPECT_FALSE(renderer.bitmap_font_win32_render(nullptr, 0, 0, 1, 1, 1, 1, "A", 1));
    EXPECT_FALSE(renderer.bitmap_font_win32_render_3d(nullptr, 0, 0, 0, 1, 1, 1, 1, "A", 1));
    EXPECT_FALSE(renderer.bitmap_font_win32_batch_render(&font, 0, 0, 1, 1, 1, 1, nullptr, 1));
    EXPECT_FALSE(renderer.bitmap_font_win32_batch_begin(nullptr));
    EXPECT_FALSE(renderer.bitmap_font_win32_create(nullptr));
    EXPECT_FALSE(renderer.bitmap_font_win32_kill(nullptr));
    // Checks that the refused calls also drew nothing on the window SetUp cleared.
    EXPECT_EQ(count_lit(lit_pixels()), 0u);

    // A face name in pattern syntax is one family name, not a pattern asking
    // for an italic style.
    FontData pattern;
    std::strcpy(pattern.face_name, "Liberation Sans:style=Italic:weight=0");
    ASSERT_TRUE(renderer.bitmap_font_win32_create(&pattern));
    const std::string file = platform::font_face_file(static_cast<platform::FontFace*>(pattern.gdi_font));
    EXPECT_EQ(file.find("Italic"), std::string::npos) << file;
    renderer.bitmap_font_win32_kill(&pattern);

    FontData huge;
    // The low 32 bits of this value are zero, so a height narrowed to int before the range check
    // would look like 0 instead of too large.
    huge.height = 1ll << 40;
    EXPECT_FALSE(renderer.bitmap_font_win32_create(&huge));
    EXPECT_EQ(huge.list_base, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Built on the plain context fixture, so no renderer or font is set up beforehand and the test can
// watch the create call fail by itself.
class BitmapFontCoreTest : public test::CoreProfile<GlContextTest> {};

TEST_F(BitmapFontCoreTest, CoreContextHasNoDisplayLists) {
    RendererOpenGL renderer;
    ASSERT_TRUE(renderer.start());
    // Starts after start(), so the message looked for comes from the create call.
    LogCapture log;
    FontData font;
    EXPECT_FALSE(renderer.bitmap_font_win32_create(&font));
    EXPECT_TRUE(log.contains("compatibility context"));
    EXPECT_EQ(font.list_base, 0u);
    // Display-list calls raise an error on a core profile, so a clean error state shows that the
    // refusal came before any of them.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace qvk
