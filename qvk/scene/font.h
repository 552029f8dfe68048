#pragma once
// The text object: three independent ways of drawing text.
//  - bitmap-font text: a character set described in BMFont XML, its image a
//    texture; queued texts are laid out as textured quads in a mesh;
//  - TrueType text: a font baked by stb_truetype into an 8-bit single-channel
//    image (a texture of its own or a layer of a 2D-array texture); the same
//    queue is laid out into a second mesh, with per-character offsets, scales
//    and colours;
//  - the renderer's bitmap fonts (bitmap_font_win32_*), drawn at window
//    positions through the font data record.
//
// Both meshes hold 64-byte interleaved vertices, six per character (two
// triangles drawn from the draw range, no faces). A character that has no
// glyph (outside the baked range, or a wide entry in the bitmap layout) still
// takes its six vertices: they are written as a degenerate quad, so the draw
// range never shows what an earlier text left there.
//
// Ownership: the font owns its font data, text table, charset, baked data and
// both meshes; each texture it holds carries one reference of the font. A font
// cannot be copied: two fonts would free the same records.
#include "qvk/api.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/gpu/font_data.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"

#include <cstdint>
#include <string>

namespace qvk {

class Mesh;
class RenderWindow;
class Renderer;
class Texture;

class QVK_API Font : public Object {
public:
    // Entries of the text table.
    static constexpr std::uint64_t TEXT_TABLE_SIZE = 512;
    // Characters of an entry that have per-character values.
    static constexpr std::uint64_t CHAR_PARAMS_SIZE = 256;
    // Wide characters an entry keeps at most, plus the terminating 0.
    static constexpr std::uint64_t WIDE_TEXT_SIZE = 256;
    // Character codes the advance table covers.
    static constexpr std::uint64_t ADVANCE_TABLE_SIZE = 65536;

    struct QVK_API TextEntry {
        TextEntry();

        float x = 0.0f, y = 0.0f, z = 0.0f;
        float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
        std::string text;
        wchar_t wide_text[WIDE_TEXT_SIZE] = {};
        // 0: the entry holds the narrow text.
        std::uint64_t wide_length = 0;
        std::uint64_t string_width = 0;
        // Off: the TrueType layout goes on from where the previous entry ended.
        bool set_position = true;
        vec4 char_offset[CHAR_PARAMS_SIZE];
        vec4 char_scale[CHAR_PARAMS_SIZE];
        vec4 char_color[CHAR_PARAMS_SIZE];
        // Set once any per-character value of the entry is set: the layout
        // reads the arrays only then (they are 12 KB an entry).
        bool char_params_set = false;

        std::uint64_t num_chars() const { return wide_length != 0 ? wide_length : text.size(); }
    };

    struct QVK_API TextTable {
        TextEntry* entries = nullptr;
        std::uint64_t capacity = 1024;
        std::uint64_t total_chars = 0;
        // Characters the TrueType mesh was last sized for (a record only: the
        // mesh's own capacity decides).
        std::uint64_t truetype_capacity = 0;
        std::uint64_t count = 0;
    };

    struct QVK_API BitmapChar {
        std::uint16_t x = 0, y = 0, width = 0, height = 0;
        // Signed: the format places glyphs left of or above the pen too.
        std::int16_t x_offset = 0, y_offset = 0;
        std::uint16_t x_advance = 0, page = 0;
    };

    struct QVK_API BitmapCharset {
        std::uint16_t line_height = 0;
        std::int32_t padding[4] = {};
        std::int32_t spacing[2] = {};
        std::uint16_t base = 0;
        std::uint16_t image_width = 0, image_height = 0;
        BitmapChar chars[256] = {};
        char image_filename[1024] = {};
    };

    // stb_truetype's baked-character record, field for field.
    struct QVK_API BakedChar {
        std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float x_offset = 0.0f, y_offset = 0.0f, x_advance = 0.0f;
    };

    Font();
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // --- virtual operations overridden, in slot order
    bool _cleanup(Renderer* renderer) override;
    int get_renderer_id() override;
    void set_opengl_2_3_rendering_states(bool gl2, Node* walk_node = nullptr) override;
    void scale_vertices_position(vec4 s, Node* walk_node = nullptr) override;

    // --- text queue (both layouts)
    bool bm_draw_text_2d(int x, int y, float r, float g, float b, float a, const char* text);
    bool bm_draw_text_2d_v2(int x, int y, float r, float g, float b, float a, bool set_position,
                            const char* text);
    bool bm_draw_text_3d(float x, float y, float z, float r, float g, float b, float a, const char* text);
    bool bm_draw_text_2df(int x, int y, float r, float g, float b, float a, const char* format, ...)
        __attribute__((format(printf, 8, 9)));
    bool bm_draw_text_2df_v2(int x, int y, float r, float g, float b, float a, bool set_position,
                             const char* format, ...) __attribute__((format(printf, 9, 10)));
    bool bm_draw_text_3df(float x, float y, float z, float r, float g, float b, float a, const char* format,
                          ...) __attribute__((format(printf, 9, 10)));
    bool bm_draw_wtext_2d(int x, int y, float r, float g, float b, float a, const wchar_t* text);
    bool bm_draw_wtext_2d_v2(int x, int y, float r, float g, float b, float a, bool set_position,
                             const wchar_t* text);
    bool bm_draw_wtext_2df(int x, int y, float r, float g, float b, float a, const wchar_t* format, ...);
    bool bm_push_text(float x, float y, float z, float r, float g, float b, float a, bool set_position,
                      const char* text);
    bool bm_push_wtext(float x, float y, float z, float r, float g, float b, float a, bool set_position,
                       const wchar_t* text);
    void bm_draw_reset();
    std::uint64_t bm_get_num_strings() const;
    std::uint64_t bm_get_string_num_chars(std::uint64_t i) const;
    std::uint64_t bm_get_num_chars();
    std::uint64_t bm_count_chars() const;
    void bm_set_string_char_position_offset(std::uint64_t i, std::uint64_t k, float x, float y, float z,
                                            float w);
    void bm_set_string_char_scale(std::uint64_t i, std::uint64_t k, float x, float y, float z, float w);
    void bm_set_string_char_color(std::uint64_t i, std::uint64_t k, float r, float g, float b, float a);
    void bm_set_scale(float scale);

    // --- bitmap font
    bool bm_load_charset(const char* file);
    bool bm_load_charset_from_memory(const char* xml);
    // The reading of bm_load_charset_from_memory into a zeroed charset; false
    // for a null text, bad XML or no root element.
    static bool bm_parse_charset(const char* xml, BitmapCharset* out);
    bool bm_load_charset_texture(Renderer* renderer, const char* file);
    bool bm_load_charset_texture_v2(Renderer* renderer, const char* file, PIXEL_FORMAT format,
                                    bool gpu_compression);
    bool bm_load_charset_texture_from_memory(Renderer* renderer, unsigned char* data, std::uint64_t size);
    bool bm_load_charset_texture_from_memory_v2(Renderer* renderer, unsigned char* data, std::uint64_t size,
                                                PIXEL_FORMAT format, bool gpu_compression);
    bool bm_release_charset_texture(Renderer* renderer);
    Texture* bm_get_charset_texture() const { return charset_texture_; }
    const char* bm_get_charset_image_filename() const;
    bool bm_alloc_vb(Renderer* renderer, std::uint64_t n);
    bool bm_update_vb(Renderer* renderer, bool map);
    void bm_render_vb(Renderer* renderer);
    bool bm_free_vb(Renderer* renderer);

    // --- TrueType font
    bool stbttf_load_font_texture(Renderer* renderer, const char* file, float pixel_height, int w, int h);
    bool stbttf_load_font_texture_v2(Renderer* renderer, const char* file, float pixel_height, int w, int h,
                                     int first, int count);
    bool stbttf_load_font_texture_from_memory(Renderer* renderer, const unsigned char* data,
                                              std::uint64_t size, float pixel_height, int w, int h);
    bool stbttf_load_font_texture_from_memory_v2(Renderer* renderer, const unsigned char* data,
                                                 std::uint64_t size, float pixel_height, int w, int h,
                                                 int first, int count);
    bool stbttf_build_font_texture(Renderer* renderer, std::uint64_t unit);
    bool stbttf_add_layer_to_texture_2d_array(Renderer* renderer, Texture* array, std::uint64_t layer);
    bool stbttf_release_font_texture(Renderer* renderer);
    bool stbttf_alloc_vb(Renderer* renderer, std::uint64_t n);
    bool stbtt_update_vb(Renderer* renderer, bool map);
    void stbtt_render_vb(Renderer* renderer);
    bool stbttf_free_vb(Renderer* renderer);
    std::uint64_t stbttf_get_string_width_v1(const char* text) const;
    std::uint64_t stbttf_get_string_width_w1(const wchar_t* text) const;
    std::uint64_t stbttf_get_string_width_v2(std::uint64_t i);
    void stbtt_update_glyph_sizes();

    // --- renderer bitmap fonts
    bool bitmap_font_win32_create(Renderer* renderer, RenderWindow* window, const char* face, int height);
    bool bitmap_font_win32_render(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                  float b, float a, const char* text, std::size_t length);
    bool bitmap_font_win32_renderf(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                   float b, float a, const char* format, ...)
        __attribute__((format(printf, 10, 11)));
    bool set_viewport_info(int x, int y, int w, int h);

    // --- other
    void* get_ftgl_data() const { return ftgl_data_; }
    void set_ftgl_data(void* data) { ftgl_data_ = data; }
    void set_dynamic_state(bool on) { dynamic_ = on; }
    void map_gpu_memory_for_update(bool on) { map_gpu_memory_ = on; }

    // --- reads for hosts and tests
    FontData* get_font_data() const { return font_data_; }
    const TextTable* get_text_table() const { return text_table_; }
    const TextEntry* get_text_entry(std::uint64_t i) const;
    const BitmapCharset* get_charset() const { return charset_; }
    Mesh* get_bitmap_mesh() const { return bitmap_mesh_; }
    Mesh* get_truetype_mesh() const { return truetype_mesh_; }
    Texture* get_truetype_texture() const { return truetype_texture_; }
    std::uint64_t get_bitmap_capacity() const { return bitmap_capacity_; }
    std::uint64_t get_truetype_capacity() const { return truetype_capacity_; }
    float get_scale() const { return scale_; }
    bool get_dynamic_state() const { return dynamic_; }
    bool get_text_changed() const { return text_changed_; }
    const BakedChar* get_baked_chars() const { return baked_chars_; }
    std::uint64_t get_first_baked_char() const { return first_char_; }
    std::uint64_t get_num_baked_chars() const { return num_chars_; }
    // The rounded advance of a baked character, 0 for other codes.
    std::uint64_t get_advance(std::uint64_t code) const {
        return code < ADVANCE_TABLE_SIZE ? advances_[code] : 0;
    }
    const unsigned char* get_baked_image() const { return baked_image_; }
    int get_baked_image_width() const { return image_width_; }
    int get_baked_image_height() const { return image_height_; }
    float get_pixel_height() const { return pixel_height_; }

private:
    bool push_entry(float x, float y, float z, float r, float g, float b, float a, bool set_position);
    bool load_charset_texture(Renderer* renderer, Texture* texture, bool gpu_compression);
    static bool release_texture(Renderer* renderer, Texture** texture);
    static void free_mesh(Renderer* renderer, Mesh** mesh, std::uint64_t* capacity);
    void free_baked_image();

    FontData* font_data_;
    TextTable* text_table_;
    BitmapCharset* charset_ = nullptr;
    Texture* charset_texture_ = nullptr;
    Mesh* bitmap_mesh_ = nullptr;
    std::uint64_t bitmap_capacity_ = 0;
    float scale_ = 1.0f;
    void* ftgl_data_ = nullptr;
    bool text_changed_ = true;
    bool map_gpu_memory_ = false;
    bool dynamic_ = true;
    Mesh* truetype_mesh_ = nullptr;
    Texture* truetype_texture_ = nullptr;
    std::uint64_t truetype_capacity_ = 0;
    BakedChar* baked_chars_ = nullptr;
    std::uint64_t first_char_ = 0;
    std::uint64_t num_chars_ = 0;
    std::uint64_t advances_[ADVANCE_TABLE_SIZE] = {};
    unsigned char* baked_image_ = nullptr;
    float pixel_height_ = 0.0f;
    std::int32_t image_width_ = 0;
    std::int32_t image_height_ = 0;
};

} // namespace qvk
