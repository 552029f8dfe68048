// The text object without a GPU: charset descriptions, the text queue, both
// layouts' vertices, the TrueType bake against FreeType's advances, and the
// refusals of what cannot be laid out.
#include "common/recording_renderer.h"
#include "common/vtable_slots.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/node_type.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/scene/font.h"
#include "qvk/scene/mesh.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

using namespace qvk;

namespace {

// The bakes and the FreeType comparison both read this file, so the two sets of advances come from
// the same font tables.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, because the stream iterator then equals the end iterator at once.
std::vector<unsigned char> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An uncompressed 24-bit TGA of w x h grey pixels.
std::vector<unsigned char> tga_bytes(int w, int h) {
    // The header is 18 bytes. Starting from zeros leaves the image without an id field or a colour
    // map, so the pixels follow the header directly.
    std::vector<unsigned char> b(18, 0);
    // Type 2 is uncompressed true colour, which is why the pixel bytes can be appended without any
    // encoding.
    b[2] = 2;
    // TGA stores its sizes low byte first: a width of 4 gives the bytes 4 and 0, a width of 300
    // gives 44 and 1.
    b[12] = static_cast<unsigned char>(w), b[13] = static_cast<unsigned char>(w >> 8);
    b[14] = static_cast<unsigned char>(h), b[15] = static_cast<unsigned char>(h >> 8);
    b[16] = 24;
    // Three bytes per pixel match the 24 bits set above. A 4 x 4 image has 48 pixel bytes and 66
    // bytes in total.
    b.insert(b.end(), std::size_t(w) * std::size_t(h) * 3, 128);
    return b;
}

// A 256 x 256 charset with character 'A' at (0, 0), 16 x 32, offset (2, 3),
// advance 18, and a space of advance 5 with a spacing of 7.
const char* const kCharset = R"(<?xml version="1.0"?>
<font>
  <info face="Test" padding="1,2,3,4" spacing="7,9"/>
  <common lineHeight="40" base="30" scaleW="256" scaleH="256" pages="1"/>
  <pages><page id="0" file="first.png"/><page id="1" file="second.png"/></pages>
  <chars count="2">
    <char id="65" x="0" y="0" width="16" height="32" xoffset="2" yoffset="3" xadvance="18" page="0"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="5" page="0"/>
    <char id="66" x="20" y="40" width="8" height="10" xoffset="-2" yoffset="-3" xadvance="9" page="0"/>
  </chars>
  <kernings count="1"><kerning first="65" second="66" amount="-1"/></kernings>
</font>)";

// Both layouts write six vertices per character, so character n starts at vertex 6 * n. A
// character without a glyph has its six vertices on one point and covers no area. The compare is
// exact and looks at x and y alone, so z, colour and texture coordinates may still differ.
bool degenerate(const Vertex* v) {
    for (int i = 1; i < 6; ++i)
        if (v[i].position.x != v[0].position.x || v[i].position.y != v[0].position.y) return false;
    return true;
}

// Taking the minimum over the six vertices gives the left edge without depending on the vertex
// order, which differs between the bitmap and the TrueType layout.
float min_x(const Vertex* v) {
    float m = v[0].position.x;
    for (int i = 1; i < 6; ++i)
        m = std::min(m, v[i].position.x);
    return m;
}

// Each test gets a new font holding one reference, and a registered image codec so that the
// texture manager can decode the TGA made above. The texture manager is a shared object, so
// whatever a test leaves in it has to be cleared before the next one runs.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextureMgr::get()->set_current_image_codec_name("stb");
        stb_ = new ImageCodecStb();
        // The name chosen above and this plugin belong together: the bitmap font's texture is
        // decoded from bytes in memory, which needs a codec.
        ASSERT_TRUE(TextureMgr::get()->register_image_codec_plugin(stb_));
        font_ = new Font();
        font_->add_ref();
    }
    void TearDown() override {
        // The font goes first, while the textures it may refer to still exist. The manager's
        // resources follow, and the codecs come last.
        font_->release(&renderer_);
        TextureMgr::get()->kill_all_resources(nullptr, nullptr);
        TextureMgr::get()->unregister_all_image_codec_plugins();
    }
    // The charset above with an image the texture manager made.
    void load_bitmap_font() {
        // The image is just 4 x 4 although the description says 256 x 256. That works because the
        // layout divides by the description's scaleW and scaleH and not by the texture's size. A
        // failed ASSERT here leaves this helper but does not stop the test that called it.
        ASSERT_TRUE(font_->bm_load_charset_from_memory(kCharset));
        std::vector<unsigned char> image = tga_bytes(4, 4);
        ASSERT_TRUE(font_->bm_load_charset_texture_from_memory(&renderer_, image.data(), image.size()));
    }
    // Points into the mesh's own vertex store, so a later layout overwrites what it shows. The
    // mesh exists after a successful bm_update_vb.
    Vertex* bitmap_vertices() {
        return static_cast<Vertex*>(font_->get_bitmap_mesh()->get_data()->get_vertex_ptr());
    }
    // The TrueType counterpart, usable once stbtt_update_vb has succeeded. The two layouts have
    // separate meshes and do not overwrite each other.
    Vertex* truetype_vertices() {
        return static_cast<Vertex*>(font_->get_truetype_mesh()->get_data()->get_vertex_ptr());
    }
    // The defaults bake the codes 32 to 287, so the baked entry of a code is found at code - 32.
    // The null renderer keeps the result in memory as an image, and no texture is made until a
    // test builds one. The 512 x 512 size is what the texture coordinates are divided by.
    void bake_dejavu(float pixel_height = 32.0f, int first = 32, int count = 256) {
        ASSERT_TRUE(
            font_->stbttf_load_font_texture_v2(nullptr, kDejaVu, pixel_height, 512, 512, first, count));
    }

    // Takes the place of a GPU renderer and keeps a record of the calls, which tests count by name
    // and whose arguments they read back.
    test::RecordingRenderer renderer_;
    ImageCodecStb* stb_ = nullptr;
    // The fixture's one reference is taken in SetUp and given back in TearDown, so a test must not
    // release this font itself.
    Font* font_ = nullptr;
};

} // namespace

// --- identity ---------------------------------------------------------------------------------------

TEST(FontSlots, TheFourOverridesSitInTheirSlotsAndFontAddsNone) {
    // A new virtual of a derived class takes the first slot after those of its base. If after_last
    // sits at 58, the table of Font ends at 57, and a virtual added to Font would push it further.
    struct AfterFont : Font {
        virtual int after_last() { return 0; }
    };
    // The positions are fixed numbers, so a virtual inserted, removed or reordered in one of the
    // base classes shifts the slots behind it and shows up here.
    const test::VirtualSlot slots[] = {
        QVK_VIRTUAL_SLOT(7, Font, _cleanup),
        QVK_VIRTUAL_SLOT(14, Font, get_renderer_id),
        QVK_VIRTUAL_SLOT(23, Font, set_opengl_2_3_rendering_states),
        QVK_VIRTUAL_SLOT(46, Font, scale_vertices_position),
        QVK_VIRTUAL_SLOT(58, AfterFont, after_last),
    };
    for (const test::VirtualSlot& s : slots)
        EXPECT_EQ(s.field, test::expected_slot_field(s.position)) << s.name;
}

TEST(FontSlots, IsAFontObjectThatCannotBeCopied) {
    // Checked at compile time. The font's destructor frees its meshes, so two copies holding the
    // same meshes would free them twice.
    static_assert(!std::is_copy_constructible_v<Font>);
    static_assert(!std::is_copy_assignable_v<Font>);
    Font* font = new Font();
    font->add_ref();
    EXPECT_EQ(font->get_type(), NODE_TYPE_FONT);
    EXPECT_TRUE(font->is_type_of(NODE_TYPE_OBJECT));
    // These are the values of a font nothing has been loaded into; the constructor has to set them
    // by itself.
    EXPECT_STREQ(font->get_font_data()->face_name, "Arial");
    EXPECT_EQ(font->get_text_table()->capacity, Font::TEXT_TABLE_SIZE);
    EXPECT_FLOAT_EQ(font->get_scale(), 1.0f);
    EXPECT_TRUE(font->get_dynamic_state());
    // Writing the id into the font data and reading it through get_renderer_id shows that the
    // override answers from that data.
    font->get_font_data()->renderer_id = 42;
    EXPECT_EQ(font->get_renderer_id(), 42);
    // This drops the sole reference, so the font is destroyed here. No renderer was used on it,
    // hence the null.
    font->release(nullptr);
}

// --- charset descriptions -------------------------------------------------------------------------

TEST(FontCharset, ReadsTheDescriptionsFields) {
    Font::BitmapCharset cs;
    // The parser is a static function that fills a charset given by the caller, so the fields can
    // be checked without a font or a texture.
    ASSERT_TRUE(Font::bm_parse_charset(kCharset, &cs));
    // The four numbers differ on purpose: a swapped order of the comma-separated list would show.
    EXPECT_EQ(cs.padding[0], 1);
    EXPECT_EQ(cs.padding[1], 2);
    EXPECT_EQ(cs.padding[2], 3);
    EXPECT_EQ(cs.padding[3], 4);
    EXPECT_EQ(cs.spacing[0], 7);
    EXPECT_EQ(cs.spacing[1], 9);
    EXPECT_EQ(cs.line_height, 40);
    EXPECT_EQ(cs.base, 30);
    EXPECT_EQ(cs.image_width, 256);
    EXPECT_EQ(cs.image_height, 256);
    // Two pages: the first one's file only.
    EXPECT_STREQ(cs.image_filename, "first.png");
    // The table is indexed by character code and not by the order of the elements: 'B' is the
    // third char element but is found at 66.
    EXPECT_EQ(cs.chars[65].width, 16);
    EXPECT_EQ(cs.chars[65].x_advance, 18);
    // Offsets are signed in the format.
    EXPECT_EQ(cs.chars[66].x_offset, -2);
    EXPECT_EQ(cs.chars[66].y_offset, -3);
}

TEST(FontCharset, CharElementsOutsideTheTableAndWithoutIdAndBadAttributes) {
    // Each row names the table entry to look at and the x it must hold. For id 300 that is entry
    // 300 & 255 = 44, where a code cut to one byte would land; its x has to stay 0 and not become
    // 5.
    const struct {
        const char* xml;
        int code;
        int x;
    } cases[] = {
        // An id above 255 leaves the table unchanged.
        {"<font><chars><char id=\"300\" x=\"5\"/></chars></font>", 300 & 255, 0},
        // No id: character 0.
        {"<font><chars><char x=\"5\"/></chars></font>", 0, 5},
        // A non-integer attribute leaves the field as it was.
        {"<font><chars><char id=\"3\" x=\"5\"/><char id=\"3\" x=\"abc\"/></chars></font>", 3, 5},
    };
    for (const auto& c : cases) {
        // A new charset per row, so that an x of 5 from one row cannot satisfy the next.
        Font::BitmapCharset cs;
        ASSERT_TRUE(Font::bm_parse_charset(c.xml, &cs)) << c.xml;
        EXPECT_EQ(cs.chars[c.code].x, c.x) << c.xml;
    }
}

TEST_F(FontTest, UnreadableDescriptionsAreRefusedAndKeepTheCharset) {
    ASSERT_TRUE(font_->bm_load_charset_from_memory(kCharset));
    // The list covers no text, an empty text, elements that are not closed, and plain words. The
    // cast gives the list one element type, which nullptr alone would not allow.
    for (const char* xml : {static_cast<const char*>(nullptr), "", "<font><chars>", "not xml at all"})
        EXPECT_FALSE(font_->bm_load_charset_from_memory(xml)) << (xml ? xml : "(null)");
    ASSERT_NE(font_->get_charset(), nullptr);
    // The width of 'A' comes from the first load, so a refused text must not have cleared or half
    // filled the charset in use.
    EXPECT_EQ(font_->get_charset()->chars[65].width, 16);
    EXPECT_FALSE(font_->bm_load_charset(nullptr));
    EXPECT_FALSE(font_->bm_load_charset("/nonexistent/charset.fnt"));
    // The image name survives the refused files as well. It is still that of the first page.
    EXPECT_STREQ(font_->bm_get_charset_image_filename(), "first.png");
}

// --- text queue -------------------------------------------------------------------------------------

TEST_F(FontTest, TheTableTakes512EntriesAndRefusesThe513th) {
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(font_->bm_draw_text_2d(i, i, 1, 1, 1, 1, "ab")) << i;
    // Narrow and wide texts share one table, so a full table refuses both kinds.
    EXPECT_FALSE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "ab"));
    EXPECT_FALSE(font_->bm_draw_wtext_2d(0, 0, 1, 1, 1, 1, L"ab"));
    EXPECT_EQ(font_->bm_get_num_strings(), 512u);
    // 512 entries of two characters make 1024. The two refused texts must not be counted.
    EXPECT_EQ(font_->bm_get_num_chars(), 1024u);
    font_->bm_draw_reset();
    EXPECT_EQ(font_->bm_get_num_strings(), 0u);
    EXPECT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "x"));
    // A null text is refused although the table has room again after the reset.
    EXPECT_FALSE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, nullptr));
}

TEST_F(FontTest, EntriesKeepPositionColourAndOneTextAtATime) {
    // This puts a wide text into slot 0 first. The narrow text that takes the slot after the reset
    // must not inherit its wide length, which is checked below.
    ASSERT_TRUE(font_->bm_draw_wtext_2d(3, 4, 0.5f, 0.25f, 1, 1, L"wide text"));
    font_->bm_draw_reset();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 0, 0, 1, "abc"));
    ASSERT_TRUE(font_->bm_draw_text_3d(1, 2, 3, 1, 1, 1, 1, "d"));
    ASSERT_TRUE(font_->bm_draw_text_2df(0, 0, 1, 1, 1, 1, "%d-%s", 42, "x"));
    const Font::TextEntry* e = font_->get_text_entry(0);
    EXPECT_EQ(e->x, 10.0f);
    // The 2D calls take y downwards and store it negated, so 20 becomes -20. The 3D call stores y
    // as given, hence the plain 2 of entry 1.
    EXPECT_EQ(e->y, -20.0f);
    EXPECT_EQ(e->text, "abc");
    EXPECT_EQ(e->wide_length, 0u);
    EXPECT_EQ(font_->get_text_entry(1)->y, 2.0f);
    EXPECT_EQ(font_->get_text_entry(1)->z, 3.0f);
    EXPECT_EQ(font_->get_text_entry(2)->text, "42-x");
    EXPECT_EQ(font_->bm_get_string_num_chars(0), 3u);
    // There are three entries, so index 3 is past the end and counts as 0 characters.
    EXPECT_EQ(font_->bm_get_string_num_chars(3), 0u);
    // The lengths are 3 for "abc", 1 for "d" and 4 for "42-x", which add up to 8.
    EXPECT_EQ(font_->bm_get_num_chars(), 8u);
    // Formats are cut to 511 characters, wide texts to 255.
    font_->bm_draw_reset();
    const std::string long_text(1000, 'x');
    ASSERT_TRUE(font_->bm_draw_text_2df(0, 0, 1, 1, 1, 1, "%s", long_text.c_str()));
    EXPECT_EQ(font_->bm_get_string_num_chars(0), 511u);
    const std::wstring long_wide(1000, L'y');
    ASSERT_TRUE(font_->bm_draw_wtext_2d(0, 0, 1, 1, 1, 1, long_wide.c_str()));
    EXPECT_EQ(font_->bm_get_string_num_chars(1), 255u);
}

// --- bitmap layout ------------------------------------------------------------------------------------

TEST_F(FontTest, BitmapQuadOfTheCharsetsMetrics) {
    load_bitmap_font();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 0.5f, 0.25f, 0.75f, 1.0f, "AA"));
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    const Vertex* v = bitmap_vertices();
    // (x0, yt), (x1, yt), (x1, yb), (x1, yb), (x0, yb), (x0, yt).
    const float expected[6][4] = {
        {12, -23, 0, 1},      {28, -23, 0.0625f, 1}, {28, -55, 0.0625f, 0.875f}, {28, -55, 0.0625f, 0.875f},
        {12, -55, 0, 0.875f}, {12, -23, 0, 1}};
    // The pen starts at (10, -20). The offset (2, 3) gives left = 10 + 2 = 12 and top = -20 - 3 =
    // -23; the size 16 x 32 gives right = 28 and bottom = -55. The right edge's u is 16 / 256 =
    // 0.0625. The v axis is flipped: the top is 1 - 0 / 256 = 1 and the bottom 1 - 32 / 256 =
    // 0.875.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].position.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].uv0.x, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].uv0.y, expected[i][3]) << i;
        EXPECT_FLOAT_EQ(v[i].color.y, 0.25f);
    }
    // The second character's pen is at 28: its left edge is 28 + 2.
    EXPECT_FLOAT_EQ(min_x(v + 6), 30.0f);
    const MeshData* store = font_->get_bitmap_mesh()->get_data();
    // The range to draw starts at the first vertex and covers the two characters of six vertices
    // each.
    EXPECT_EQ(store->get_first_vertex(), 0);
    EXPECT_EQ(store->get_vertex_count(), 12);
    // The vertices were written to memory, so the store must be marked as changed or the new text
    // would not reach the GPU's buffer.
    EXPECT_TRUE(store->is_update_interleaved_vertex_array_needed());
}

TEST_F(FontTest, BitmapSpaceAddsTheSpacingAndNegativeOffsetsMoveLeftAndUp) {
    load_bitmap_font();
    // The horizontal spacing of 7 is added after a space but not after a glyph: here the pen moves
    // 5 + 7 = 12, while in the test above 'A' moves it by its advance of 18 alone.
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, " B"));
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    // The space has no area but still takes six vertices, so 'B' begins at vertex 6.
    const Vertex* b = bitmap_vertices() + 6;
    // Pen after the space: 5 + 7; the glyph starts 2 left of it, 3 above.
    EXPECT_FLOAT_EQ(min_x(b), 10.0f);
    EXPECT_FLOAT_EQ(b[0].position.y, 3.0f);
}

TEST_F(FontTest, WideEntriesAndUnsizedCharsetsWriteEmptyQuadsNotStaleOnes) {
    load_bitmap_font();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1, "AA"));
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    // This makes sure that real quads are in the store first; otherwise the empty ones expected
    // below would prove nothing.
    ASSERT_FALSE(degenerate(bitmap_vertices()));
    font_->bm_draw_reset();
    // 'A' is in the charset, so the quads come out empty because the entry is wide and not because
    // a glyph is absent. The same two characters cover the same twelve vertices as before, and
    // quads that were skipped would still show the old text.
    ASSERT_TRUE(font_->bm_draw_wtext_2d(10, 20, 1, 1, 1, 1, L"AA"));
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    EXPECT_TRUE(degenerate(bitmap_vertices()));
    EXPECT_TRUE(degenerate(bitmap_vertices() + 6));

    // A wide entry, then after a reset a narrow one in the same slot: the
    // narrow text is what is counted and drawn.
    font_->bm_draw_reset();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1, "A"));
    EXPECT_EQ(font_->bm_get_num_chars(), 1u);
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    // The pen at 10 plus the x offset 2 of 'A' gives 12.
    EXPECT_FLOAT_EQ(min_x(bitmap_vertices()), 12.0f);

    // No image size: nothing to divide by, no glyph.
    ASSERT_TRUE(font_->bm_load_charset_from_memory(
        "<font><chars><char id=\"65\" width=\"16\" height=\"32\" xadvance=\"18\"/></chars></font>"));
    // The text "A" is still queued and the texture still loaded. The new description has no common
    // element, so the image's width and height are 0 while the glyph has a size.
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    const Vertex* v = bitmap_vertices();
    EXPECT_TRUE(degenerate(v));
    // Dividing by the zero image size would give infinities or NaN, which must not reach the
    // texture coordinates even of an empty quad.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::isfinite(v[i].uv0.x) && std::isfinite(v[i].uv0.y));
    }
}

TEST_F(FontTest, BitmapLayoutNeedsARendererACharsetAndItsTexture) {
    // The text stays queued through the whole test, so each answer below depends on the renderer,
    // the charset and the texture. They are supplied one after the other, and the layout succeeds
    // when all three are there.
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "A"));
    EXPECT_FALSE(font_->bm_update_vb(nullptr, false));
    EXPECT_FALSE(font_->bm_update_vb(&renderer_, false));
    ASSERT_TRUE(font_->bm_load_charset_from_memory(kCharset));
    EXPECT_FALSE(font_->bm_update_vb(&renderer_, false));
    load_bitmap_font();
    EXPECT_TRUE(font_->bm_update_vb(&renderer_, false));
    // One character is queued, yet the mesh gets room for 1000, so short texts can change without
    // a new mesh.
    EXPECT_EQ(font_->get_bitmap_capacity(), 1000u);
    EXPECT_TRUE(font_->bm_free_vb(&renderer_));
    // The capacity has to fall to 0 with the mesh. The next layout goes by it to decide that a
    // mesh must be made; a stale 1000 would make it look as if there were room.
    EXPECT_EQ(font_->get_bitmap_capacity(), 0u);
    EXPECT_TRUE(font_->bm_update_vb(&renderer_, false));
    EXPECT_EQ(font_->get_bitmap_capacity(), 1000u);
}

// --- TrueType bake ------------------------------------------------------------------------------------

TEST_F(FontTest, TheAdvanceTableCoversTheBakedRangeOnly) {
    bake_dejavu();
    // 256 characters from 32 end at 287, so 31 and 288 are the nearest codes on either side
    // without an entry. They answer 0.
    EXPECT_EQ(font_->get_advance(31), 0u);
    EXPECT_GT(font_->get_advance(32), 0u);
    EXPECT_GT(font_->get_advance('A'), 0u);
    EXPECT_GT(font_->get_advance(287), 0u);
    EXPECT_EQ(font_->get_advance(288), 0u);
    // The width is the plain sum of the advances, without kerning between the letters.
    EXPECT_EQ(font_->stbttf_get_string_width_v1("AB"), font_->get_advance('A') + font_->get_advance('B'));
    EXPECT_EQ(font_->stbttf_get_string_width_w1(L"AB"), font_->stbttf_get_string_width_v1("AB"));
    EXPECT_EQ(font_->stbttf_get_string_width_v1(nullptr), 0u);
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "AB"));
    // This variant takes the index of a queued entry in place of a text; an index without an entry
    // gives 0, as checked below.
    EXPECT_EQ(font_->stbttf_get_string_width_v2(0), font_->stbttf_get_string_width_v1("AB"));
    EXPECT_EQ(font_->get_text_entry(0)->string_width, font_->stbttf_get_string_width_v1("AB"));
    EXPECT_EQ(font_->stbttf_get_string_width_v2(1), 0u);
    // With no renderer at the bake, the image waits in memory for a later call that turns it into
    // a texture.
    ASSERT_NE(font_->get_baked_image(), nullptr);
    EXPECT_EQ(font_->get_baked_image_width(), 512);
}

// stb scales by the ascender minus the descender (hhea); FreeType's unscaled
// advances times that scale must round to stb's advances.
TEST_F(FontTest, AdvancesMatchFreeTypesAtTheSameScale) {
    const float pixel_height = 24.0f;
    bake_dejavu(pixel_height);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
    // The descender is negative in the usual font, so subtracting it adds the part below the
    // baseline to the height.
    const double scale = pixel_height / double(face->ascender - face->descender);
    for (unsigned code = 33; code < 127; ++code) {
        // FT_LOAD_NO_SCALE gives the advance in font units, without hinting or rounding to a pixel
        // size, so that the scale above can be applied to it directly.
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_SCALE), 0);
        const double expected = face->glyph->advance.x * scale;
        // get_advance returns whole pixels, so a difference of up to one pixel comes from the
        // rounding.
        EXPECT_NEAR(double(font_->get_advance(code)), expected, 1.0) << char(code);
    }
    // The face goes before its library, because FT_Done_FreeType also destroys the faces still
    // open and a later FT_Done_Face would use freed memory.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FontTest, RefusedBakesLeaveTheEarlierOneInPlace) {
    bake_dejavu();
    // Taken from the bake at 32 pixels. Nearly all refused calls ask for 20 pixels, so a table
    // replaced by one of them would show another advance.
    const std::uint64_t a = font_->get_advance('A');
    std::vector<unsigned char> dejavu = read_file(kDejaVu);
    // The first 4096 bytes keep the start of the font with its table directory, while tables it
    // points to lie past the end.
    std::vector<unsigned char> cut(dejavu.begin(), dejavu.begin() + 4096);
    const unsigned char text[] = "this is not a font at all";
    // Apart from the last four rows, which spoil the data, each row takes the whole font and
    // spoils one argument. 65500 + 100 passes the limit of 65536 codes, and 2^20 x 2^20 is 2^40
    // bytes, more than a 32-bit int can hold.
    const struct {
        const char* why;
        const unsigned char* data;
        std::size_t size;
        float pixel_height;
        int w, h, first, count;
    } cases[] = {
        {"count 0", dejavu.data(), dejavu.size(), 20, 64, 64, 32, 0},
        {"count below 0", dejavu.data(), dejavu.size(), 20, 64, 64, 32, -5},
        {"past 65536", dejavu.data(), dejavu.size(), 20, 64, 64, 65500, 100},
        {"first below 0", dejavu.data(), dejavu.size(), 20, 64, 64, -1, 10},
        {"no width", dejavu.data(), dejavu.size(), 20, 0, 64, 32, 10},
        {"height below 0", dejavu.data(), dejavu.size(), 20, 64, -4, 32, 10},
        {"overflowing size", dejavu.data(), dejavu.size(), 20, 1 << 20, 1 << 20, 32, 10},
        {"pixel height 0", dejavu.data(), dejavu.size(), 0, 64, 64, 32, 10},
        {"pixel height NaN", dejavu.data(), dejavu.size(), std::nanf(""), 64, 64, 32, 10},
        {"not a font", text, sizeof(text), 20, 64, 64, 32, 10},
        {"cut short", cut.data(), cut.size(), 20, 64, 64, 32, 10},
        {"null data", nullptr, 100, 20, 64, 64, 32, 10},
        {"no bytes", dejavu.data(), 0, 20, 64, 64, 32, 10},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(font_->stbttf_load_font_texture_from_memory_v2(nullptr, c.data, c.size, c.pixel_height,
                                                                    c.w, c.h, c.first, c.count))
            << c.why;
        EXPECT_EQ(font_->get_advance('A'), a) << c.why;
        // The count must stay 256 and not become the 10 that most rows ask for, so the refusal has
        // to come before the table is replaced.
        EXPECT_EQ(font_->get_num_baked_chars(), 256u) << c.why;
    }
    EXPECT_FALSE(font_->stbttf_load_font_texture(nullptr, "/nonexistent/font.ttf", 20, 64, 64));
    // The last code of the table is allowed.
    EXPECT_TRUE(font_->stbttf_load_font_texture_from_memory_v2(nullptr, dejavu.data(), dejavu.size(), 20, 64,
                                                               64, 65535, 1));
}

// tests/data/tiny_composite.ttf: a TrueType font of four glyphs (0 empty,
// 1 a square, 2 a triangle with an off-curve point, 3 a composite of 1 and 2)
// with 'A', 'B' and 'C' mapped to glyphs 1 to 3 (cmap format 4, long loca).
// Each case spoils one thing stb_truetype would read without a bound.
TEST_F(FontTest, FontsStbWouldReadPastOrLoopOnAreRefused) {
    const std::vector<unsigned char> good = read_file(QVK_TEST_DATA_DIR "tiny_composite.ttf");
    // The cases below write at fixed distances inside the tables, so they depend on exactly this
    // file.
    ASSERT_EQ(good.size(), 400u);
    // Finds a table's offset in the font's directory: the records start at byte 12 and take 16
    // bytes each, with the tag at 0 and the offset at 8, high byte first. A tag that is not among
    // the seven gives 0.
    auto table = [&](const char* tag) {
        for (std::size_t i = 0; i < 7; ++i) {
            const unsigned char* r = good.data() + 12 + 16 * i;
            if (std::memcmp(r, tag, 4) == 0) return std::size_t(r[8]) << 24 | r[9] << 16 | r[10] << 8 | r[11];
        }
        return std::size_t(0);
    };
    // TrueType numbers are stored high byte first, so 0x4000 is written as 0x40, 0x00.
    auto put16 = [](std::vector<unsigned char>& b, std::size_t at, unsigned v) {
        b[at] = static_cast<unsigned char>(v >> 8), b[at + 1] = static_cast<unsigned char>(v);
    };
    // Gives where a glyph's data starts in the file. The long loca table has four bytes per glyph,
    // counted from the start of glyf. It reads the unspoiled font, so the address stays right
    // whatever a case has changed in its copy.
    auto glyph = [&](int g) {
        const std::size_t loca = table("loca") + 4 * std::size_t(g);
        return table("glyf") +
               (std::size_t(good[loca]) << 24 | good[loca + 1] << 16 | good[loca + 2] << 8 | good[loca + 3]);
    };
    // The unchanged font must bake first. Otherwise the refusals below could have a cause other
    // than the spoiled bytes.
    ASSERT_TRUE(font_->stbttf_load_font_texture_from_memory_v2(nullptr, good.data(), good.size(), 20, 64, 64,
                                                               32, 96));
    EXPECT_GT(font_->get_advance('C'), 0u);
    // The distances follow the TrueType layout. A glyph's header is 10 bytes, with xMin at 2. In
    // the composite, flags at 10 come before the component's glyph index at 12, so writing 3 there
    // makes glyph 3 contain itself. In the square with its single contour, 10 holds the last
    // point's index and 12 the instruction length. In the triangle, a last index of 0x4000 claims
    // 16385 points. Byte 8 of loca is the upper half of glyph 2's offset, and hhea has the
    // descender at 6.
    const struct {
        const char* why;
        std::function<void(std::vector<unsigned char>&)> spoil;
    } cases[] = {
        {"a composite made of itself", [&](auto& b) { put16(b, glyph(3) + 12, 3); }},
        {"a glyph offset past the end", [&](auto& b) { put16(b, table("loca") + 8, 0xFFFF); }},
        {"more cmap encodings than the table holds", [&](auto& b) { put16(b, table("cmap") + 2, 0xFFFF); }},
        {"no height between ascender and descender", [&](auto& b) { put16(b, table("hhea") + 6, 800); }},
        {"an inverted glyph box", [&](auto& b) { put16(b, glyph(1) + 2, 600); }},
        {"instructions past the end", [&](auto& b) { put16(b, glyph(1) + 12, 0xFFFF); }},
        {"more points than the glyph holds", [&](auto& b) { put16(b, glyph(2) + 10, 0x4000); }},
        // The second record of the directory is "glyf".
        {"outlines that are not TrueType's", [&](auto& b) { b[12 + 16 * 1 + 3] = 'X'; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one change per font, so a refusal belongs to the case
        // named in the message.
        std::vector<unsigned char> bad = good;
        c.spoil(bad);
        EXPECT_FALSE(font_->stbttf_load_font_texture_from_memory_v2(nullptr, bad.data(), bad.size(), 20, 64,
                                                                    64, 32, 96))
            << c.why;
    }
}

TEST_F(FontTest, GlyphsWiderThanTheBakeAreLeftOutInsteadOfAborting) {
    // A tall, narrow bake: at 30 pixels 'W' is wider than 24 columns (stb
    // asserts on it); the characters before the first such glyph are baked.
    ASSERT_TRUE(font_->stbttf_load_font_texture_v2(nullptr, kDejaVu, 30.0f, 24, 8192, 32, 96));
    // The codes are baked in ascending order and '!' is the second one, long before the first
    // glyph that is too wide.
    EXPECT_GT(font_->get_advance('!'), 0u);
    // 'W' has no entry and so answers 0, whether it is itself the first glyph that does not fit or
    // comes after it.
    EXPECT_EQ(font_->get_advance('W'), 0u);
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "W"));
    // A text whose character was left out still lays out successfully; the character just becomes
    // an empty quad.
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    EXPECT_TRUE(degenerate(truetype_vertices()));
}

// --- TrueType layout ----------------------------------------------------------------------------------

TEST_F(FontTest, TrueTypeQuadsAreStbsBakedQuadsScaledAndOffset) {
    bake_dejavu();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 0.5f, 1, 1, "AB"));
    // The first two arguments choose the entry and the character in it, here the 'B' of the first
    // text. 'A' keeps the plain values and serves as the comparison.
    font_->bm_set_string_char_position_offset(0, 1, 100, 200, 0, 0);
    font_->bm_set_string_char_color(0, 1, 0.5f, 1, 1, 0.25f);
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    const Vertex* v = truetype_vertices();
    // The baked table starts at the first baked code, so 'A' (65) is entry 33.
    const Font::BakedChar& a = font_->get_baked_chars()['A' - 32];
    // (left, bottom), (left, top), (right, bottom), (right, bottom), (left, top), (right, top).
    const float left = 10.0f + std::floor(a.x_offset + 0.5f);
    // The baked offset counts downwards from the baseline while y in the mesh grows upwards, so it
    // is subtracted. floor(v + 0.5) rounds to whole pixels as stb does: an offset of -22.6 becomes
    // -23, and the top is -20 + 23 = 3.
    const float top = -20.0f - std::floor(a.y_offset + 0.5f);
    EXPECT_FLOAT_EQ(v[1].position.x, left);
    EXPECT_FLOAT_EQ(v[1].position.y, top);
    // The box in the bake has the glyph's size in pixels, so the bottom lies y1 - y0 below the
    // top.
    EXPECT_FLOAT_EQ(v[0].position.y, top - float(a.y1 - a.y0));
    EXPECT_FLOAT_EQ(v[5].position.x, left + float(a.x1 - a.x0));
    EXPECT_FLOAT_EQ(v[1].uv0.x, a.x0 / 512.0f);
    // The top edge takes y0 / 512 as it is. Unlike the bitmap layout, this one does not flip v.
    EXPECT_FLOAT_EQ(v[1].uv0.y, a.y0 / 512.0f);
    EXPECT_FLOAT_EQ(v[0].color.y, 0.5f);
    // The second character: its offset and colour.
    const float b_left = 10.0f + std::floor(a.x_advance + font_->get_baked_chars()['B' - 32].x_offset + 0.5f);
    // The second character has the vertices 6 to 11, and 7 is its upper left corner.
    EXPECT_FLOAT_EQ(v[7].position.x, b_left + 100.0f);
    EXPECT_FLOAT_EQ(v[6].color.x, 0.5f);
    EXPECT_FLOAT_EQ(v[6].color.w, 0.25f);

    // An offset alone is applied too (entry 1 has no other value set).
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1, "A"));
    font_->bm_set_string_char_position_offset(1, 0, 0, 7, 0, 0);
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    // Entry 0 fills twelve vertices with its two characters, so the single character of entry 1
    // starts at 12, and 12 + 1 is its upper left corner.
    EXPECT_FLOAT_EQ(v[12 + 1].position.y, top + 7.0f);
    font_->bm_draw_reset();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 0.5f, 1, 1, "AB"));

    // Twice the scale: twice the size, from the same base.
    font_->bm_set_scale(2.0f);
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    // Vertices 5 and 1 are the right and left top corners, so their distance is the drawn width,
    // which has to double with the scale.
    EXPECT_FLOAT_EQ(v[5].position.x - v[1].position.x, 2.0f * float(a.x1 - a.x0));
    // Back to two characters after the layout of three: the count follows the text in the queue
    // and not the most that was ever written.
    EXPECT_EQ(font_->get_truetype_mesh()->get_data()->get_vertex_count(), 12);
}

TEST_F(FontTest, AnEntryWithoutSetPositionContinuesTheLine) {
    bake_dejavu();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1, "AB"));
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    // A copy is needed because the next layout writes over the same store.
    std::vector<Vertex> joined(truetype_vertices(), truetype_vertices() + 12);
    font_->bm_draw_reset();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1, "A"));
    // With false as the position flag the 500, 500 is ignored and the pen goes on where "A" ended.
    // The two entries must give the same vertices as the single text "AB".
    ASSERT_TRUE(font_->bm_draw_text_2d_v2(500, 500, 1, 1, 1, 1, false, "B"));
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(truetype_vertices()[i].position.x, joined[std::size_t(i)].position.x) << i;
        EXPECT_FLOAT_EQ(truetype_vertices()[i].position.y, joined[std::size_t(i)].position.y) << i;
    }
}

TEST_F(FontTest, GlyphlessCharactersWriteEmptyQuadsNotStaleOnes) {
    bake_dejavu();
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1, "ABC"));
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    // Vertices 6 to 11 now hold the real quad of 'B', which the next layout has to overwrite with
    // an empty one.
    ASSERT_FALSE(degenerate(truetype_vertices() + 6));
    // The literal below is in two pieces because a hex escape takes all hex digits that follow it:
    // "\x01C" would be the single character 0x1C.
    font_->bm_draw_reset();
    // Code 1 is below the baked range, U+4E00 above it.
    ASSERT_TRUE(font_->bm_draw_text_2d(10, 20, 1, 1, 1, 1,
                                       "A\x01"
                                       "C"));
    // The first text has three characters, so this one begins at vertex 18.
    ASSERT_TRUE(font_->bm_draw_wtext_2d(10, 60, 1, 1, 1, 1, L"\x4e00"));
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    EXPECT_FALSE(degenerate(truetype_vertices()));
    EXPECT_TRUE(degenerate(truetype_vertices() + 6));
    // 'C' still gets its quad, so a character without a glyph does not end the text.
    EXPECT_FALSE(degenerate(truetype_vertices() + 12));
    EXPECT_TRUE(degenerate(truetype_vertices() + 18));
}

TEST_F(FontTest, TheTrueTypeMeshIsSizedByItsOwnCapacity) {
    // Without a bake the mesh cannot be sized; once baked, the same text must
    // get a mesh, whatever the table recorded for the failed try.
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, std::string(600, 'A').c_str()));
    // The failed try must not leave a capacity behind, or the layout after the bake would take the
    // mesh for already made.
    EXPECT_FALSE(font_->stbtt_update_vb(nullptr, false));
    bake_dejavu();
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    // The capacity counts characters and not vertices. It is 512 above the 600 that are queued,
    // which leaves room for more text.
    EXPECT_EQ(font_->get_truetype_capacity(), 1112u);
    EXPECT_GE(font_->get_truetype_mesh()->get_data()->get_num_vertices(), 6u * 600u);
    // A freed mesh is sized again at the next layout.
    EXPECT_TRUE(font_->stbttf_free_vb(&renderer_));
    EXPECT_EQ(font_->get_truetype_capacity(), 0u);
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    EXPECT_EQ(font_->get_truetype_capacity(), 1112u);
    // Growing past the capacity makes room for the new total.
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, std::string(600, 'B').c_str()));
    // 600 + 600 characters exceed the 1112 there is room for, so the mesh must be made larger, to
    // at least 6 * 1200 = 7200 vertices.
    ASSERT_TRUE(font_->stbtt_update_vb(nullptr, false));
    EXPECT_GE(font_->get_truetype_mesh()->get_data()->get_num_vertices(), 6u * 1200u);
    // Mapping needs a renderer.
    EXPECT_FALSE(font_->stbtt_update_vb(nullptr, true));
}

TEST_F(FontTest, BuildingTheTextureUsesTheBakedImageOnce) {
    bake_dejavu();
    // The refusal for lack of a renderer must leave the baked image alone, since the next call
    // still needs it.
    EXPECT_FALSE(font_->stbttf_build_font_texture(nullptr, 0));
    ASSERT_TRUE(font_->stbttf_build_font_texture(&renderer_, 0));
    Texture* texture = font_->get_truetype_texture();
    ASSERT_NE(texture, nullptr);
    // The bake has one byte of coverage per pixel, which fits a format with a single 8-bit
    // channel.
    EXPECT_EQ(texture->get_pixel_format(), PIXEL_FORMAT_R_U8);
    EXPECT_EQ(texture->get_width(), 512u);
    EXPECT_EQ(texture->get_ref(), 2);
    // The image is given up once the texture exists. A second build then has nothing to work from
    // and is refused.
    EXPECT_EQ(font_->get_baked_image(), nullptr);
    EXPECT_FALSE(font_->stbttf_build_font_texture(&renderer_, 0));
    // The layer path frees the image whatever the answer.
    bake_dejavu();
    // There is no texture array to add to, so the call fails, but the image is freed all the same.
    // Trying again takes a new bake.
    EXPECT_FALSE(font_->stbttf_add_layer_to_texture_2d_array(&renderer_, nullptr, 0));
    EXPECT_EQ(font_->get_baked_image(), nullptr);
    EXPECT_TRUE(font_->stbttf_release_font_texture(&renderer_));
    EXPECT_EQ(font_->get_truetype_texture(), nullptr);
}

TEST_F(FontTest, CleanupFreesBothMeshesAndForgetsTheBake) {
    load_bitmap_font();
    bake_dejavu();
    ASSERT_TRUE(font_->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "AB"));
    ASSERT_TRUE(font_->bm_update_vb(&renderer_, false));
    // The earlier tests pass no renderer here. With false as the second argument both ways work,
    // because the vertices go to the mesh's memory.
    ASSERT_TRUE(font_->stbtt_update_vb(&renderer_, false));
    // Forgets the calls made while loading and laying out, so the counts below belong to _cleanup
    // alone.
    renderer_.clear_calls();
    // TearDown releases the font after this direct call, so _cleanup has to leave the font in a
    // state in which it can be released again.
    font_->_cleanup(&renderer_);
    EXPECT_EQ(renderer_.count("bitmap_font_win32_kill"), 1u);
    // There are two meshes, each with buffers to free, so fewer than two calls would mean that one
    // was forgotten.
    EXPECT_GE(renderer_.count("geometry_free_buffers"), 2u);
    EXPECT_EQ(font_->get_bitmap_mesh(), nullptr);
    EXPECT_EQ(font_->get_truetype_mesh(), nullptr);
    EXPECT_EQ(font_->get_charset(), nullptr);
    EXPECT_EQ(font_->bm_get_charset_texture(), nullptr);
    EXPECT_EQ(font_->get_num_baked_chars(), 0u);
    EXPECT_EQ(font_->get_advance('A'), 0u);
    // The queue survives; without a bake it lays out nothing.
    EXPECT_FALSE(font_->stbtt_update_vb(nullptr, false));
}

TEST_F(FontTest, DestroyingAFontFreesBothMeshes) {
    // The test deletes this font itself, which it could not do with the fixture's one because
    // TearDown releases that.
    Font* font = new Font();
    font->add_ref();
    ASSERT_TRUE(font->bm_load_charset_from_memory(kCharset));
    std::vector<unsigned char> image = tga_bytes(4, 4);
    ASSERT_TRUE(font->bm_load_charset_texture_from_memory(&renderer_, image.data(), image.size()));
    ASSERT_TRUE(font->stbttf_load_font_texture(nullptr, kDejaVu, 20, 256, 256));
    ASSERT_TRUE(font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "A"));
    ASSERT_TRUE(font->bm_update_vb(&renderer_, false));
    ASSERT_TRUE(font->stbtt_update_vb(nullptr, false));
    // A child of each mesh tells when its mesh lets go of it.
    struct Probe : Node {
        explicit Probe(bool* gone) : gone_(gone) {}
        // The flag lies outside the object, so it can still be read after the probe is destroyed.
        ~Probe() override { *gone_ = true; }
        bool* gone_;
    };
    bool gone[2] = {false, false};
    Mesh* meshes[] = {font->get_bitmap_mesh(), font->get_truetype_mesh()};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(meshes[i], nullptr);
        // The test takes no reference of its own, so the probe lives as long as the mesh it is
        // added to.
        ASSERT_TRUE(meshes[i]->add_child(new Probe(&gone[i])));
    }
    // A plain delete in place of release: no renderer is passed and no cleanup was called before,
    // so the destructor has to let go of the meshes by itself.
    delete font;
    EXPECT_TRUE(gone[0]) << "bitmap mesh";
    EXPECT_TRUE(gone[1]) << "TrueType mesh";
}

TEST_F(FontTest, RendererBitmapFontsNeedARendererAndAWindow) {
    RenderWindow window;
    EXPECT_FALSE(font_->bitmap_font_win32_create(nullptr, &window, "DejaVu Sans", 12));
    EXPECT_FALSE(font_->bitmap_font_win32_create(&renderer_, nullptr, "DejaVu Sans", 12));
    const std::string long_face(300, 'f');
    // The 300 characters of the name are cut to 127 in the font data without the call failing, and
    // the negative height is kept with its sign.
    EXPECT_TRUE(font_->bitmap_font_win32_create(&renderer_, &window, long_face.c_str(), -16));
    EXPECT_EQ(std::string(font_->get_font_data()->face_name), std::string(127, 'f'));
    EXPECT_EQ(font_->get_font_data()->height, -16);
    // The two refused calls must not have reached the renderer, so one call is recorded and not
    // three.
    EXPECT_EQ(renderer_.count("bitmap_font_win32_create"), 1u);
    EXPECT_FALSE(font_->bitmap_font_win32_render(&renderer_, nullptr, 0, 0, 1, 1, 1, 1, "x", 1));
    EXPECT_TRUE(font_->bitmap_font_win32_renderf(&renderer_, &window, 1, 2, 1, 1, 1, 1, "%d", 1234));
    // The renderer receives the finished text and not the format. Argument 7 is the text and
    // argument 8 its length, 4 for "1234".
    EXPECT_EQ(renderer_.last("bitmap_font_win32_render")->text(7), "1234");
    EXPECT_EQ(renderer_.last("bitmap_font_win32_render")->integer(8), 4);
    EXPECT_TRUE(font_->set_viewport_info(1, 2, 3, 4));
    // The four arguments differ, so finding the fourth one here also checks that they were not
    // stored in another order.
    EXPECT_EQ(font_->get_font_data()->viewport_height, 4);
}
