// Font: the TrueType path. stb_truetype bakes a range of characters into an
// 8-bit single-channel image, which becomes a texture of its own or a layer of
// a 2D-array texture; the queued texts are laid out with stb's baked quads
// into the TrueType text mesh, with per-character offsets, scales and colours.
//
// Units: the baked quads are in pixels of the bake with y downwards; the
// layout turns them upwards (a text's y is its baseline) and scales them by
// the font's scale times the character's scale.
#include "qvk/assets/truetype_check.h"
#include "qvk/core/log_mgr.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/scene/font.h"
#include "qvk/scene/font_private.h"
#include "qvk/scene/mesh.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace qvk {

namespace {

// Characters of room the TrueType mesh gets beyond what is asked.
constexpr std::uint64_t TRUETYPE_CAPACITY_STEP = 512;

// The cast depends on both records having the same size and field offsets, which the
// static_asserts in font_bake.cpp check at compile time.
const stbtt_bakedchar* stb_chars(const Font::BakedChar* chars) {
    return reinterpret_cast<const stbtt_bakedchar*>(chars);
}

// Appends to *out and may leave part of the file there when it returns false. An empty file counts
// as read; font_bake then answers NO_DATA.
bool read_whole_file(const char* file, std::string* out) {
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return false;
    char block[65536];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof(block), f)) > 0)
        out->append(block, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

} // namespace

// --- baking -------------------------------------------------------------------------------------------

bool Font::stbttf_load_font_texture_from_memory_v2(Renderer*, const unsigned char* data, std::uint64_t size,
                                                   float pixel_height, int w, int h, int first, int count) {
    BakedChar* chars = nullptr;
    unsigned char* image = nullptr;
    int fitted = 0;
    // The bake fills local variables only, so every refusal below returns with the previous
    // characters, image and advances still in place.
    const FontBakeResult result =
        font_bake(data, size, pixel_height, w, h, first, count, &chars, &image, &fitted);
    LogMgr& log = LogMgr::get();
    switch (result) {
    case FontBakeResult::BAD_RANGE:
        log.tracef_error("*** Font - characters %d to %d + %d refused", first, first, count);
        return false;
    case FontBakeResult::BAD_SIZE:
        log.tracef_error("*** Font - a bake of %d x %d at pixel height %f refused", w, h,
                         static_cast<double>(pixel_height));
        return false;
    case FontBakeResult::NOT_A_FONT:
        log.trace_error("*** Font - the font data is not a TrueType font");
        return false;
    case FontBakeResult::NO_MEMORY:
        log.trace_error("*** Font - no memory for the bake");
        return false;
    case FontBakeResult::NO_DATA:
        return false;
    case FontBakeResult::OK:
        break;
    }
    // A partial fit is still a success. The characters left out have zeroed records, so they draw
    // as empty quads and do not move the pen.
    if (fitted < count)
        log.tracef_warning("Font - %d of %d characters fit in the %d x %d bake", fitted, count, w, h);
    delete[] baked_chars_;
    baked_chars_ = chars;
    first_char_ = static_cast<std::uint64_t>(first);
    num_chars_ = static_cast<std::uint64_t>(count);
    // An image that was baked earlier but not yet made into a texture or layer is dropped here.
    free_baked_image();
    baked_image_ = image;
    pixel_height_ = pixel_height;
    image_width_ = w;
    image_height_ = h;
    // This has to come last, since it reads the records, the character range and the image size
    // set above.
    stbtt_update_glyph_sizes();
    return true;
}

bool Font::stbttf_load_font_texture_from_memory(Renderer* renderer, const unsigned char* data,
                                                std::uint64_t size, float pixel_height, int w, int h) {
    // First code 32 and count 256 cover codes 32 to 287, so the control characters are left out.
    return stbttf_load_font_texture_from_memory_v2(renderer, data, size, pixel_height, w, h, 32, 256);
}

bool Font::stbttf_load_font_texture_v2(Renderer* renderer, const char* file, float pixel_height, int w, int h,
                                       int first, int count) {
    if (!file) return false;
    // The font bytes are needed during the bake only; the records and the image kept afterwards
    // are separate arrays.
    std::string bytes;
    if (!read_whole_file(file, &bytes)) return false;
    return stbttf_load_font_texture_from_memory_v2(renderer,
                                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   bytes.size(), pixel_height, w, h, first, count);
}

bool Font::stbttf_load_font_texture(Renderer* renderer, const char* file, float pixel_height, int w, int h) {
    return stbttf_load_font_texture_v2(renderer, file, pixel_height, w, h, 32, 256);
}

// Rebuilds the table behind the string widths. Codes outside the baked range, and characters that
// did not fit, have an advance of 0.
void Font::stbtt_update_glyph_sizes() {
    std::fill(std::begin(advances_), std::end(advances_), 0);
    if (!baked_chars_ || image_width_ <= 0 || image_height_ <= 0) return;
    for (std::uint64_t i = 0; i < num_chars_ && first_char_ + i < ADVANCE_TABLE_SIZE; ++i) {
        float x = 0.0f, y = 0.0f;
        stbtt_aligned_quad q;
        // The pen starts at 0 for each character, so x comes back as that character's advance
        // alone; the quad is not used. An advance of 7.6 is stored as 8.
        stbtt_GetBakedQuad(stb_chars(baked_chars_), image_width_, image_height_, static_cast<int>(i), &x, &y,
                           &q, 1);
        advances_[first_char_ + i] = x > 0.0f ? static_cast<std::uint64_t>(x + 0.5f) : 0;
    }
}

// The null pointer also marks the bake as used up: building a texture or a layer is refused until
// the next bake.
void Font::free_baked_image() {
    delete[] baked_image_;
    baked_image_ = nullptr;
}

// --- textures ---------------------------------------------------------------------------------------------

bool Font::stbttf_build_font_texture(Renderer* renderer, std::uint64_t unit) {
    if (!baked_image_ || !renderer) return false;
    Texture* texture = TextureMgr::get()->create_texture_2d_from_raw_memory(
        baked_image_, std::uint64_t(image_width_), std::uint64_t(image_height_), PIXEL_FORMAT_R_U8);
    // The image goes whether or not a texture came of it, so one bake serves one call, and a retry
    // needs a new bake.
    free_baked_image();
    if (!texture) return false;
    texture->gen_mipmaps(false);
    texture->set_gpu_compression_state(false);
    // The new texture is uploaded before the old one is released, so a failure here leaves the
    // font with the texture it had.
    if (!texture->upload(renderer, unit, true)) {
        TextureMgr::get()->release_texture(renderer, texture, nullptr);
        return false;
    }
    release_texture(renderer, &truetype_texture_);
    // The font's own reference, given back when the texture is replaced or released.
    texture->add_ref();
    truetype_texture_ = texture;
    return true;
}

bool Font::stbttf_add_layer_to_texture_2d_array(Renderer* renderer, Texture* array, std::uint64_t layer) {
    // The image is consumed on refusal as well, just as after an attempt to load the layer, so the
    // caller has to bake again before each call.
    if (!array || !baked_image_ || !renderer) {
        free_baked_image();
        return false;
    }
    const bool ok =
        TextureMgr::get()->load_texture_2d_array_layer_from_raw_memory(array, layer, baked_image_);
    free_baked_image();
    return ok;
}

bool Font::stbttf_release_font_texture(Renderer* renderer) {
    return release_texture(renderer, &truetype_texture_);
}

// --- TrueType text mesh --------------------------------------------------------------------------------

bool Font::stbttf_alloc_vb(Renderer* renderer, std::uint64_t n) {
    // This early return does not look at baked_chars_, which is why the layout tests for a null
    // table itself.
    if (truetype_mesh_ && n <= truetype_capacity_) return true;
    if (!baked_chars_) return false;
    // 100 characters give a capacity of 512, and 600 give 1112, so a slowly growing text does not
    // reallocate each time.
    const std::uint64_t capacity =
        n > TRUETYPE_CAPACITY_STEP ? n + TRUETYPE_CAPACITY_STEP : TRUETYPE_CAPACITY_STEP;
    // Stays zero if a step below fails, so the next call tries the allocation again.
    truetype_capacity_ = 0;
    if (truetype_mesh_) {
        if (renderer && truetype_mesh_->get_data())
            renderer->geometry_free_buffers(truetype_mesh_->get_data());
        truetype_mesh_->free_mesh_data();
    } else {
        truetype_mesh_ = new Mesh();
        truetype_mesh_->add_ref();
    }
    MeshData* store = truetype_mesh_->get_data();
    if (!store) return false;
    // The vertices are rewritten whenever the texts are laid out anew, hence the dynamic usage.
    store->set_vertex_buffer_usage(BUFFER_OBJECT_USAGE_DYNAMIC_DRAW);
    store->get_alloc_params_ptr()->separate_arrays = false;
    store->set_alloc_params_num_vertices(capacity * 6);
    if (!truetype_mesh_->alloc_vertex_data()) return false;
    truetype_capacity_ = capacity;
    // A mapped update has no fallback to the CPU array, so the GPU buffers have to be there before
    // the first layout. OpenGL goes through a prepare and finish pair with no draw between them;
    // Vulkan asks for the buffers directly. Without a renderer only the CPU arrays exist.
    if (renderer && renderer->get_api_type() == QVK_API3D_OPENGL) {
        truetype_mesh_->render_geometry_prepare(renderer);
        truetype_mesh_->render_geometry_finish(renderer);
    } else if (renderer && renderer->get_api_type() == QVK_API3D_VULKAN) {
        renderer->geometry_alloc_buffers(nullptr, store);
    }
    return true;
}

bool Font::stbtt_update_vb(Renderer* renderer, bool map) {
    const std::uint64_t n = bm_get_num_chars();
    if (n == 0) return true;
    // The mesh's own capacity decides: the table's copy is not told when an
    // allocation fails or the mesh is freed.
    if (!stbttf_alloc_vb(renderer, n)) return false;
    text_table_->truetype_capacity = truetype_capacity_;
    if (!truetype_mesh_ || !truetype_mesh_->get_data()) return false;
    MeshData* store = truetype_mesh_->get_data();
    // The quads are written as Vertex records, so a store with another element size would be
    // filled with misplaced fields.
    if (store->get_vertex_elt_size() != static_cast<int>(sizeof(Vertex))) return false;
    bool mapped = false;
    // With map set, a buffer that cannot be mapped ends the update with false; the array is used
    // only when map is false.
    Vertex* v = font_layout_target(renderer, store, map, false, 6 * n, &mapped);
    if (!v) return false;
    store->set_vertex_draw_range(0, static_cast<int>(6 * n));

    const stbtt_bakedchar* baked = stb_chars(baked_chars_);
    const float s = scale_;
    // Base position and pen live outside the loop on purpose: an entry without set_position goes
    // on where the previous one stopped. This lets one line be made of several entries with
    // different colours.
    float bx = -1.0f, by = -1.0f, bz = -1.0f;
    float px = -1.0f, py = -1.0f;
    for (std::uint64_t i = 0; i < text_table_->count; ++i) {
        const TextEntry& e = text_table_->entries[i];
        if (e.set_position) {
            bx = e.x, by = e.y, bz = e.z;
            // The pen is relative to the base and counts unscaled bake pixels, so a newly
            // positioned entry starts it at zero.
            px = py = 0.0f;
        }
        const vec4 entry_color(e.r, e.g, e.b, e.a);
        const std::uint64_t chars = e.num_chars();
        for (std::uint64_t k = 0; k < chars; ++k, v += 6) {
            const std::uint64_t c = e.wide_length != 0 ? static_cast<std::uint32_t>(e.wide_text[k])
                                                       : static_cast<unsigned char>(e.text[k]);
            // Characters past the parameter arrays get neutral values: no offset, scale 1 and the
            // plain entry colour.
            const bool has_params = e.char_params_set && k < CHAR_PARAMS_SIZE;
            const vec4 offset = has_params ? e.char_offset[k] : vec4(0.0f, 0.0f, 0.0f, 0.0f);
            const vec4 cs = has_params ? e.char_scale[k] : vec4(1.0f, 1.0f, 1.0f, 1.0f);
            const vec4 cc = has_params ? e.char_color[k] : vec4(1.0f, 1.0f, 1.0f, 1.0f);
            // The two colours multiply by component, alpha included: an entry alpha of 0.5 with a
            // character alpha of 0.5 gives 0.25.
            const vec4 color(entry_color.x * cc.x, entry_color.y * cc.y, entry_color.z * cc.z,
                             entry_color.w * cc.w);
            // The draw range counts six vertices for each character, so one without a baked record
            // still has to fill its place; skipping it would leave old vertices visible. The pen
            // stays where it is.
            if (c < first_char_ || c >= first_char_ + num_chars_ || !baked) {
                font_write_quad<FONT_CORNERS_TRUETYPE>(v, FontQuad::empty_at(px * s + bx, by - py * s, bz),
                                                       offset, color);
                continue;
            }
            stbtt_aligned_quad q;
            // The call also moves px on by the character's advance. The index is relative to the
            // baked range: with first_char_ 32, code 65 reads record 33.
            stbtt_GetBakedQuad(baked, image_width_, image_height_, static_cast<int>(c - first_char_), &px,
                               &py, &q, 1);
            FontQuad quad;
            quad.left = q.x0 * s * cs.x + bx;
            quad.right = q.x1 * s * cs.x + bx;
            // Bake rows grow downwards, so subtracting flips them. With by 100, s 0.5, character
            // scale 1, y0 -20 and y1 4, top is 110 and bottom is 98, two units under the baseline.
            quad.bottom = by - q.y1 * s * cs.y;
            quad.top = by - q.y0 * s * cs.y;
            quad.z = bz;
            quad.u_left = q.s0, quad.u_right = q.s1;
            quad.v_top = q.t0, quad.v_bottom = q.t1;
            font_write_quad<FONT_CORNERS_TRUETYPE>(v, quad, offset, color);
        }
    }
    // The vertices are already in the GPU buffer, so neither the array state nor a buffer update
    // is needed.
    if (mapped) {
        renderer->vertex_buffer_unmap();
        return true;
    }
    store->update_interleaved_vertex_array_set_state(true);
    if (!renderer) return true;
    // The Vulkan buffers are updated from the store explicitly here; for other APIs the state set
    // above is all this method does.
    if (renderer->get_api_type() == QVK_API3D_VULKAN) renderer->geometry_update_buffers(store);
    return true;
}

void Font::stbtt_render_vb(Renderer* renderer) {
    if (!renderer || text_table_->count == 0 || !truetype_mesh_) return;
    // Taken from the font node at each draw, so the texts follow it without a new layout.
    truetype_mesh_->set_transform(get_transform());
    truetype_mesh_->render(renderer, nullptr);
}

bool Font::stbttf_free_vb(Renderer* renderer) {
    // The next stbttf_alloc_vb then has to allocate again, whatever the text length; the Mesh
    // object is kept and reused.
    truetype_capacity_ = 0;
    if (renderer && truetype_mesh_ && truetype_mesh_->get_data())
        renderer->geometry_free_buffers(truetype_mesh_->get_data());
    return true;
}

// --- string widths ----------------------------------------------------------------------------------

std::uint64_t Font::stbttf_get_string_width_v1(const char* text) const {
    if (!text) return 0;
    // The sum is in whole bake pixels, each advance rounded by itself, and the font's scale is not
    // applied. Bytes are read as unsigned to index from 0 to 255, and each counts as one
    // character, so multibyte encodings are not decoded.
    std::uint64_t width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        width += advances_[*p];
    return width;
}

std::uint64_t Font::stbttf_get_string_width_w1(const wchar_t* text) const {
    if (!text) return 0;
    std::uint64_t width = 0;
    // Wide codes can exceed the advance table, so they go through get_advance instead of indexing
    // it directly.
    for (const wchar_t* p = text; *p; ++p)
        width += get_advance(static_cast<std::uint32_t>(*p));
    return width;
}

std::uint64_t Font::stbttf_get_string_width_v2(std::uint64_t i) {
    if (i >= text_table_->count) return 0;
    TextEntry& e = text_table_->entries[i];
    // The width is computed anew at each call and also left in the entry. The wide text is
    // measured when there is one, the same choice the layout makes.
    e.string_width = e.wide_length != 0 ? stbttf_get_string_width_w1(e.wide_text)
                                        : stbttf_get_string_width_v1(e.text.c_str());
    return e.string_width;
}

} // namespace qvk
