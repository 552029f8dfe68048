// Font: the bitmap-font path (the charset's image as a texture, the layout of
// the queued narrow texts into the bitmap text mesh) and the vertex writing
// both layouts share.
#include "qvk/geometry/geometry_core.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/scene/font.h"
#include "qvk/scene/font_private.h"
#include "qvk/scene/mesh.h"

#include <cstdio>
#include <string>

namespace qvk {

// --- shared vertex writing --------------------------------------------------------------------------

namespace {

// Characters of room the bitmap mesh gets beyond what is asked.
constexpr std::uint64_t BITMAP_CAPACITY_STEP = 1000;

} // namespace

// With fall_back true, as the bitmap layout passes it, a GPU buffer that is absent, too small or
// will not map still leads to the CPU array. With fall_back false, as the TrueType layout passes
// it, the same cases give null and nothing is written. When map is false the array is used
// whatever fall_back says. A caller that finds *mapped true has to unmap the buffer once it has
// written its vertices.
Vertex* font_layout_target(Renderer* renderer, GeometryCore* store, bool map, bool fall_back,
                           std::uint64_t vertices, bool* mapped) {
    *mapped = false;
    const std::uint64_t bytes = vertices * sizeof(Vertex);
    if (map && renderer) {
        const GpuBufferData* vb = store->getvb();
        // The comparison is in bytes: a text of 10 characters needs 60 vertices, so the buffer
        // must hold 60 * sizeof(Vertex).
        if (vb && vb->buffer_name != 0 && vb->size >= bytes) {
            if (void* p = renderer->vertex_buffer_map(vb->buffer_name)) {
                *mapped = true;
                return static_cast<Vertex*>(p);
            }
        }
        if (!fall_back) return nullptr;
    } else if (map && !fall_back) {
        return nullptr;
    }
    // The result is written as consecutive Vertex records, which only an interleaved array can
    // take.
    if (!store->has_interleaved_vertices() || store->get_num_vertices() < vertices) return nullptr;
    return static_cast<Vertex*>(store->get_vertex_ptr());
}

// --- charset ---------------------------------------------------------------------------------------------

bool Font::bm_load_charset_from_memory(const char* xml) {
    // Parsing goes into a fresh object, so a text that fails to parse leaves the current charset
    // in use, and fields the new XML omits do not inherit values from the old one.
    BitmapCharset* charset = new BitmapCharset();
    if (!bm_parse_charset(xml, charset)) {
        delete charset;
        return false;
    }
    delete charset_;
    charset_ = charset;
    return true;
}

bool Font::bm_load_charset(const char* file) {
    if (!file) return false;
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return false;
    std::string text;
    char block[4096];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof(block), f)) > 0)
        text.append(block, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it has to be asked before the file is closed.
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) return false;
    return bm_load_charset_from_memory(text.c_str());
}

// The pointer leads into the charset object, so it dangles after the next successful charset load.
const char* Font::bm_get_charset_image_filename() const {
    return charset_ ? charset_->image_filename : "";
}

// --- charset texture ---------------------------------------------------------------------------------

bool Font::load_charset_texture(Renderer* renderer, Texture* texture, bool gpu_compression) {
    if (!texture) return false;
    // The font takes its own reference before the upload. A texture whose upload fails therefore
    // stays in charset_texture_ until the next load or release.
    texture->add_ref();
    charset_texture_ = texture;
    texture->set_gpu_compression_state(gpu_compression);
    texture->gen_mipmaps(true);
    return texture->upload(renderer, 0, false);
}

bool Font::bm_load_charset_texture(Renderer* renderer, const char* file) {
    return bm_load_charset_texture_v2(renderer, file, PIXEL_FORMAT_RGB_U8, false);
}

bool Font::bm_load_charset_texture_v2(Renderer* renderer, const char* file, PIXEL_FORMAT format,
                                      bool gpu_compression) {
    if (!file) return false;
    // The old texture is let go before the new one is created, so a failed load does not bring it
    // back.
    release_texture(renderer, &charset_texture_);
    return load_charset_texture(renderer, TextureMgr::get()->create_texture_2d_from_file(file, false, format),
                                gpu_compression);
}

bool Font::bm_load_charset_texture_from_memory(Renderer* renderer, unsigned char* data, std::uint64_t size) {
    return bm_load_charset_texture_from_memory_v2(renderer, data, size, PIXEL_FORMAT_RGB_U8, false);
}

bool Font::bm_load_charset_texture_from_memory_v2(Renderer* renderer, unsigned char* data, std::uint64_t size,
                                                  PIXEL_FORMAT format, bool gpu_compression) {
    if (!data) return false;
    release_texture(renderer, &charset_texture_);
    return load_charset_texture(renderer,
                                TextureMgr::get()->create_texture_2d_from_memory(data, size, false, format),
                                gpu_compression);
}

bool Font::bm_release_charset_texture(Renderer* renderer) {
    return release_texture(renderer, &charset_texture_);
}

// --- bitmap text mesh ----------------------------------------------------------------------------------

bool Font::bm_alloc_vb(Renderer* renderer, std::uint64_t n) {
    if (bitmap_mesh_ && n <= bitmap_capacity_) return true;
    if (!renderer || !charset_texture_ || !charset_) return false;
    // Spare room keeps a growing text from reallocating at each update: 300 characters give a
    // capacity of 1000, and 1500 give 2500.
    const std::uint64_t capacity = n > BITMAP_CAPACITY_STEP ? n + BITMAP_CAPACITY_STEP : BITMAP_CAPACITY_STEP;
    // Zero until everything below has succeeded, so that after a failure the next call allocates
    // again instead of trusting a size that is not there.
    bitmap_capacity_ = 0;
    if (bitmap_mesh_) {
        // The GPU buffers are freed through the mesh data, so this comes before that data is
        // freed.
        if (bitmap_mesh_->get_data()) renderer->geometry_free_buffers(bitmap_mesh_->get_data());
        bitmap_mesh_->free_mesh_data();
    } else {
        bitmap_mesh_ = new Mesh();
        bitmap_mesh_->add_ref();
    }
    MeshData* store = bitmap_mesh_->get_data();
    if (!store) return false;
    // font_layout_target refuses a store without interleaved vertices.
    store->get_alloc_params_ptr()->separate_arrays = false;
    store->set_alloc_params_num_vertices(capacity * 6);
    if (!bitmap_mesh_->alloc_vertex_data()) return false;
    bitmap_capacity_ = capacity;
    return true;
}

bool Font::bm_update_vb(Renderer* renderer, bool map) {
    if (!renderer) return false;
    if (text_table_->count == 0) return true;
    const std::uint64_t n = bm_get_num_chars();
    if (!bm_alloc_vb(renderer, n) || !bitmap_mesh_ || !bitmap_mesh_->get_data() || !charset_) return false;
    MeshData* store = bitmap_mesh_->get_data();
    if (store->get_vertex_elt_size() != static_cast<int>(sizeof(Vertex))) return false;
    bool mapped = false;
    // Asking for a map is only a preference here, because the CPU array serves as fallback.
    Vertex* v = font_layout_target(renderer, store, map, true, 6 * n, &mapped);
    if (!v) return false;
    // The mesh usually has more room than the text needs; the range keeps vertices left from a
    // longer text out of the drawing.
    store->set_vertex_draw_range(0, static_cast<int>(6 * n));

    const BitmapCharset& cs = *charset_;
    const float s = scale_;
    // A charset without an image size has no texture window to cut glyphs from.
    const bool sized = cs.image_width != 0 && cs.image_height != 0;
    const float w = sized ? float(cs.image_width) : 1.0f;
    const float h = sized ? float(cs.image_height) : 1.0f;
    for (std::uint64_t i = 0; i < text_table_->count; ++i) {
        const TextEntry& e = text_table_->entries[i];
        const vec4 color(e.r, e.g, e.b, e.a);
        // Each entry starts again at its own x, unlike in the TrueType layout, where an entry can
        // continue the one before.
        float pen_x = e.x;
        // Wide entries have no narrow text to draw here, but their characters
        // are counted in the draw range.
        if (e.wide_length != 0) {
            for (std::uint64_t k = 0; k < e.wide_length; ++k, v += 6)
                font_write_quad<FONT_CORNERS_BITMAP>(v, FontQuad::empty_at(e.x, e.y, e.z), vec4(0, 0, 0, 0),
                                                     color);
            continue;
        }
        for (const char ch : e.text) {
            // Plain char may be signed: byte 0xE9 would index at -23 rather than 233. All 256
            // values have a record.
            const unsigned char code = static_cast<unsigned char>(ch);
            const BitmapChar& c = cs.chars[code];
            FontQuad q = FontQuad::empty_at(pen_x, e.y, e.z);
            if (sized) {
                // The entry's y is the top of the line and offsets go down from it. With y 100,
                // scale 0.5, y_offset 4 and height 20, top is 98 and bottom is 88.
                q.left = pen_x + float(c.x_offset) * s;
                q.right = q.left + float(c.width) * s;
                q.top = e.y - float(c.y_offset) * s;
                q.bottom = q.top - float(c.height) * s;
                q.u_left = float(c.x) / w;
                q.u_right = q.u_left + float(c.width) / w;
                // The charset counts rows from the top of the image while v grows upwards. In an
                // image 256 high, a glyph at y 64 with height 32 runs from v 0.75 down to 0.625.
                q.v_top = 1.0f - float(c.y) / h;
                q.v_bottom = 1.0f - float(c.y + c.height) / h;
            }
            font_write_quad<FONT_CORNERS_BITMAP>(v, q, vec4(0, 0, 0, 0), color);
            v += 6;
            pen_x += float(c.x_advance) * s;
            // The charset's horizontal spacing widens spaces alone; other characters move the pen
            // by their advance only.
            if (code == 32) pen_x += float(cs.spacing[0]) * s;
        }
    }
    // Mapped vertices are already in the GPU buffer and only need the unmap; those in the CPU
    // array have to be flagged as changed.
    if (mapped)
        renderer->vertex_buffer_unmap();
    else
        store->update_interleaved_vertex_array_set_state(true);
    return true;
}

void Font::bm_render_vb(Renderer* renderer) {
    if (!renderer || text_table_->count == 0 || !bitmap_mesh_) return;
    // The transform is handed over at each draw, so moving the font node needs no new layout.
    bitmap_mesh_->set_transform(get_transform());
    bitmap_mesh_->render(renderer, nullptr);
}

bool Font::bm_free_vb(Renderer* renderer) {
    // A capacity of zero makes the next bm_alloc_vb rebuild the storage even for a short text. The
    // Mesh object itself is kept for that.
    bitmap_capacity_ = 0;
    if (renderer && bitmap_mesh_ && bitmap_mesh_->get_data())
        renderer->geometry_free_buffers(bitmap_mesh_->get_data());
    return true;
}

} // namespace qvk
