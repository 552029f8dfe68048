// Font: construction, the text queue shared by both layouts, the overridden
// operations and the renderer's bitmap fonts. The bitmap layout is in
// font_bitmap.cpp, the TrueType baking and layout in font_truetype.cpp.
#include "qvk/scene/font.h"

#include "qvk/core/node_type.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/scene/mesh.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace qvk {

namespace {

// Formatted draw texts keep at most this many characters, less one.
constexpr std::size_t FORMAT_BUFFER_SIZE = 512;
// The limit for bitmap_font_win32_renderf alone: 4095 characters and the terminator.
constexpr std::size_t WIN32_FORMAT_BUFFER_SIZE = 4096;

} // namespace

// Neutral values: no offset, unit scale, white. Setting one character's value makes the layout
// read the arrays of the whole entry, so the characters nobody touched must already hold values
// that change nothing.
Font::TextEntry::TextEntry() {
    for (std::uint64_t k = 0; k < CHAR_PARAMS_SIZE; ++k) {
        char_offset[k] = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        char_scale[k] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        char_color[k] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// All entries are allocated here, once, and never moved. With 12 KB of per-character arrays in
// each, the 512 entries cost about 6 MB per font.
Font::Font() : font_data_(new FontData()), text_table_(new TextTable()) {
    set_type(NODE_TYPE_FONT);
    text_table_->entries = new TextEntry[TEXT_TABLE_SIZE];
    // Replaces the struct's default of 1024, which is larger than the array just allocated.
    text_table_->capacity = TEXT_TABLE_SIZE;
}

Font::~Font() {
    // Without a renderer only the CPU side can go: GPU buffers and the
    // textures (which the texture manager may have freed by now) are the
    // business of _cleanup.
    if (bitmap_mesh_) bitmap_mesh_->release(nullptr);
    if (truetype_mesh_) truetype_mesh_->release(nullptr);
    // _cleanup nulls charset_ and baked_chars_ after freeing them, so these deletes do nothing
    // when it ran before.
    delete charset_;
    delete[] baked_chars_;
    delete[] baked_image_;
    // The entries are reached through the table, so they go before it.
    delete[] text_table_->entries;
    delete text_table_;
    delete font_data_;
}

// --- overridden operations ----------------------------------------------------------------------

bool Font::_cleanup(Renderer* renderer) {
    // Without a renderer the GPU part is skipped and its pointers stay set; the CPU data below is
    // freed either way.
    if (renderer) {
        renderer->bitmap_font_win32_kill(font_data_);
        bm_release_charset_texture(renderer);
        free_mesh(renderer, &bitmap_mesh_, &bitmap_capacity_);
        stbttf_release_font_texture(renderer);
        free_mesh(renderer, &truetype_mesh_, &truetype_capacity_);
        text_table_->truetype_capacity = 0;
    }
    // The font outlives its cleanup, so each freed pointer is also nulled: the destructor deletes
    // them again.
    delete charset_;
    charset_ = nullptr;
    // The layout indexes the baked data by the baked range: both go together.
    delete[] baked_chars_;
    baked_chars_ = nullptr;
    // A count of 0 leaves an empty baked range, and the zeroed advances make get_advance answer 0
    // for every code.
    first_char_ = num_chars_ = 0;
    std::fill(std::begin(advances_), std::end(advances_), 0);
    return Object::_cleanup(renderer);
}

int Font::get_renderer_id() {
    return font_data_->renderer_id;
}

void Font::set_opengl_2_3_rendering_states(bool gl2, Node* walk_node) {
    if (bitmap_mesh_) bitmap_mesh_->set_opengl_2_3_rendering_states(gl2, nullptr);
    Object::set_opengl_2_3_rendering_states(gl2, walk_node);
}

void Font::scale_vertices_position(vec4 s, Node* walk_node) {
    if (bitmap_mesh_) bitmap_mesh_->scale_vertices_position(s, nullptr);
    Object::scale_vertices_position(s, walk_node);
}

// --- text queue ---------------------------------------------------------------------------------

bool Font::push_entry(float x, float y, float z, float r, float g, float b, float a, bool set_position) {
    // Fills the slot at count but does not advance count: the caller does that when it stores the
    // text. A refused push therefore leaves the queue as it was.
    TextTable& t = *text_table_;
    // The array bound holds whatever capacity says: with 512 texts queued, the next one is
    // refused.
    if (t.count >= std::min<std::uint64_t>(t.capacity, TEXT_TABLE_SIZE)) return false;
    // Slots are reused after bm_draw_reset. The per-character values and their flag are not reset
    // here, so they carry over to the next text queued at the same index.
    TextEntry& e = t.entries[t.count];
    e.x = x, e.y = y, e.z = z;
    e.r = r, e.g = g, e.b = b, e.a = a;
    e.set_position = set_position;
    return true;
}

bool Font::bm_push_text(float x, float y, float z, float r, float g, float b, float a, bool set_position,
                        const char* text) {
    if (!text || !push_entry(x, y, z, r, g, b, a, set_position)) return false;
    // The same slot push_entry has just filled; count moves past it only now.
    TextEntry& e = text_table_->entries[text_table_->count++];
    e.text.assign(text);
    e.wide_text[0] = L'\0';
    // The slot may have held a wide text. Its length must be 0 before num_chars is called below,
    // or the old wide length would be counted instead of the new text.
    e.wide_length = 0;
    text_table_->total_chars += e.num_chars();
    text_changed_ = true;
    return true;
}

bool Font::bm_push_wtext(float x, float y, float z, float r, float g, float b, float a, bool set_position,
                         const wchar_t* text) {
    if (!text || !push_entry(x, y, z, r, g, b, a, set_position)) return false;
    TextEntry& e = text_table_->entries[text_table_->count++];
    // Keeps the first 255 characters: a text of 300 is cut without notice. The bounded scan never
    // reads further into the source than that.
    const std::size_t n = wcsnlen(text, WIDE_TEXT_SIZE - 1);
    std::wmemcpy(e.wide_text, text, n);
    e.wide_text[n] = L'\0';
    e.wide_length = n;
    // An empty wide text has length 0, which marks the entry as narrow. Without this clear,
    // num_chars would then report the slot's previous narrow text.
    e.text.clear();
    text_table_->total_chars += e.num_chars();
    text_changed_ = true;
    return true;
}

// y is negated, so a text at y = 30 is queued at -30: larger values lie lower when the y axis
// points up. The 3D variants queue y as given.
bool Font::bm_draw_text_2d(int x, int y, float r, float g, float b, float a, const char* text) {
    return bm_push_text(float(x), -float(y), 0.0f, r, g, b, a, true, text);
}

// With set_position off, x and y are still stored, but the TrueType layout continues from the end
// of the previous entry.
bool Font::bm_draw_text_2d_v2(int x, int y, float r, float g, float b, float a, bool set_position,
                              const char* text) {
    return bm_push_text(float(x), -float(y), 0.0f, r, g, b, a, set_position, text);
}

bool Font::bm_draw_text_3d(float x, float y, float z, float r, float g, float b, float a, const char* text) {
    return bm_push_text(x, y, z, r, g, b, a, true, text);
}

bool Font::bm_draw_text_2df(int x, int y, float r, float g, float b, float a, const char* format, ...) {
    if (!format) return false;
    char text[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    // A longer result is cut to 511 characters and still terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return bm_draw_text_2d(x, y, r, g, b, a, text);
}

bool Font::bm_draw_text_2df_v2(int x, int y, float r, float g, float b, float a, bool set_position,
                               const char* format, ...) {
    if (!format) return false;
    char text[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return bm_draw_text_2d_v2(x, y, r, g, b, a, set_position, text);
}

bool Font::bm_draw_text_3df(float x, float y, float z, float r, float g, float b, float a, const char* format,
                            ...) {
    if (!format) return false;
    char text[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return bm_draw_text_3d(x, y, z, r, g, b, a, text);
}

bool Font::bm_draw_wtext_2d(int x, int y, float r, float g, float b, float a, const wchar_t* text) {
    return bm_push_wtext(float(x), -float(y), 0.0f, r, g, b, a, true, text);
}

bool Font::bm_draw_wtext_2d_v2(int x, int y, float r, float g, float b, float a, bool set_position,
                               const wchar_t* text) {
    return bm_push_wtext(float(x), -float(y), 0.0f, r, g, b, a, set_position, text);
}

bool Font::bm_draw_wtext_2df(int x, int y, float r, float g, float b, float a, const wchar_t* format, ...) {
    if (!format) return false;
    // Zeroed so that whatever vswprintf leaves unwritten already reads as the end of the text.
    wchar_t text[FORMAT_BUFFER_SIZE] = {};
    va_list args;
    va_start(args, format);
    // A text longer than the buffer makes vswprintf fail (-1) with the buffer
    // in no promised state: what it wrote is kept, ended by force.
    std::vswprintf(text, FORMAT_BUFFER_SIZE, format, args);
    va_end(args);
    text[FORMAT_BUFFER_SIZE - 1] = L'\0';
    // Up to 511 characters arrive here, but the queue entry keeps only the first 255.
    return bm_draw_wtext_2d(x, y, r, g, b, a, text);
}

// Only the counters go back to 0. The slots keep their strings and per-character values until
// something overwrites them.
void Font::bm_draw_reset() {
    text_table_->count = 0;
    text_table_->total_chars = 0;
}

std::uint64_t Font::bm_get_num_strings() const {
    return text_table_->count;
}

// Narrow texts count bytes, so a two-byte UTF-8 character counts as 2. An index past the queued
// texts gives 0, even if the slot still holds an old string.
std::uint64_t Font::bm_get_string_num_chars(std::uint64_t i) const {
    return i < text_table_->count ? text_table_->entries[i].num_chars() : 0;
}

std::uint64_t Font::bm_count_chars() const {
    std::uint64_t n = 0;
    for (std::uint64_t i = 0; i < text_table_->count; ++i)
        n += text_table_->entries[i].num_chars();
    return n;
}

// Recounts from the entries and stores the result, which is why it is not const. Queued "ab" and
// L"xyz" give 5.
std::uint64_t Font::bm_get_num_chars() {
    text_table_->total_chars = bm_count_chars();
    return text_table_->total_chars;
}

void Font::bm_set_string_char_position_offset(std::uint64_t i, std::uint64_t k, float x, float y, float z,
                                              float w) {
    // The bound is the table size, not the number of queued texts, so values can be set before the
    // text that will use them is pushed.
    if (i >= TEXT_TABLE_SIZE || k >= CHAR_PARAMS_SIZE) return;
    text_table_->entries[i].char_offset[k] = vec4(x, y, z, w);
    // One flag covers offsets, scales and colours alike; the setters only ever turn it on.
    text_table_->entries[i].char_params_set = true;
}

void Font::bm_set_string_char_scale(std::uint64_t i, std::uint64_t k, float x, float y, float z, float w) {
    if (i >= TEXT_TABLE_SIZE || k >= CHAR_PARAMS_SIZE) return;
    text_table_->entries[i].char_scale[k] = vec4(x, y, z, w);
    text_table_->entries[i].char_params_set = true;
}

void Font::bm_set_string_char_color(std::uint64_t i, std::uint64_t k, float r, float g, float b, float a) {
    if (i >= TEXT_TABLE_SIZE || k >= CHAR_PARAMS_SIZE) return;
    text_table_->entries[i].char_color[k] = vec4(r, g, b, a);
    text_table_->entries[i].char_params_set = true;
}

void Font::bm_set_scale(float scale) {
    scale_ = scale;
}

// Bounded by the table, not by count: an unused slot is returned too, with its default or leftover
// contents. The pointer stays valid as long as the font lives.
const Font::TextEntry* Font::get_text_entry(std::uint64_t i) const {
    return i < TEXT_TABLE_SIZE ? &text_table_->entries[i] : nullptr;
}

// --- shared resource helpers -----------------------------------------------------------------------

bool Font::release_texture(Renderer* renderer, Texture** texture) {
    // The caller's pointer is cleared before anything else, so a second call finds null and simply
    // succeeds.
    Texture* t = *texture;
    *texture = nullptr;
    if (!t) return true;
    t->remove_ref();
    // Read after the font's own reference is dropped: a count of 3 falls to 2 and the texture
    // stays for its other holders, while 2 falls to 1 and the manager releases it.
    if (t->get_ref() <= 1) TextureMgr::get()->release_texture(renderer, t, nullptr);
    return true;
}

void Font::free_mesh(Renderer* renderer, Mesh** mesh, std::uint64_t* capacity) {
    *capacity = 0;
    Mesh* m = *mesh;
    *mesh = nullptr;
    if (!m) return;
    // The buffers are reached through the mesh's data, so they are freed before the mesh itself is
    // released.
    if (renderer && m->get_data()) renderer->geometry_free_buffers(m->get_data());
    m->release(renderer);
}

// --- renderer bitmap fonts ------------------------------------------------------------------------

bool Font::bitmap_font_win32_create(Renderer* renderer, RenderWindow* window, const char* face, int height) {
    if (!renderer || !window) return false;
    // strncpy adds no terminator when the name fills its limit. Zeroing first keeps the last byte
    // 0, and leaves an empty name when face is null.
    std::memset(font_data_->face_name, 0, sizeof(font_data_->face_name));
    if (face) std::strncpy(font_data_->face_name, face, FontData::FACE_NAME_SIZE - 1);
    font_data_->height = height;
    // The record keeps 32 bits of the window's device context.
    font_data_->device_context =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window->device_context));
    // The renderer is given only the record, so name, height and device context must be filled in
    // before this call.
    return renderer->bitmap_font_win32_create(font_data_);
}

bool Font::bitmap_font_win32_render(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                    float b, float a, const char* text, std::size_t length) {
    if (!renderer || !window) return false;
    // The renderer takes an int: a length of 3,000,000,000 becomes 2,147,483,647 instead of
    // turning negative in the cast.
    const int n = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    return renderer->bitmap_font_win32_render(font_data_, x, y, r, g, b, a, text, n);
}

bool Font::bitmap_font_win32_renderf(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                     float b, float a, const char* format, ...) {
    if (!format) return false;
    char text[WIN32_FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The length is measured on the buffer, not taken from vsnprintf, which returns the uncut
    // length: for a 5000-character result it says 5000 while the buffer holds 4095.
    return bitmap_font_win32_render(renderer, window, x, y, r, g, b, a, text, std::strlen(text));
}

// Only records the rectangle in the font data; no renderer is called and the values are not
// checked.
bool Font::set_viewport_info(int x, int y, int w, int h) {
    font_data_->viewport_x = x;
    font_data_->viewport_y = y;
    font_data_->viewport_width = w;
    font_data_->viewport_height = h;
    return true;
}

} // namespace qvk
