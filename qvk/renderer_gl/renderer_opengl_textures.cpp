// RendererOpenGL: textures from TextureData records and bare GL names, their
// updates and read-back, unit and image-unit binding, sampler parameters.
//
// Every bind and unit switch goes through the doors of the renderer's
// record (state_cache), so the record of the units answers what GL would.
// Region updates read their pixels out of the whole pixel map: GL is told the
// map's row length and the region's first pixel, and the unpack state is put
// back afterwards so later uploads see rows of their own width again.
//
// Sections: creation; updates; read-back; binding; parameters; textures of render targets.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/assets/image.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qvk {

namespace {

// Indexed by texture_type. Entries 0 and 2 both give GL_TEXTURE_2D, the same target
// gl_texture_target falls back to for a type outside the table.
constexpr unsigned TEXTURE_TARGETS[] = {
    GL_TEXTURE_2D,         GL_TEXTURE_1D,        GL_TEXTURE_2D,       GL_TEXTURE_3D,
    GL_TEXTURE_CUBE_MAP,   GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D_ARRAY,
};

// Row p is PIXEL_FORMAT p; row 0 stands for every format not listed.
constexpr GlPixelFormat PIXEL_FORMATS[] = {
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0},   {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 1},
    {GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, 1},     {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 1},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 1},   {GL_RGB32F, GL_RGB, GL_FLOAT, 2},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 2},        {GL_R32F, GL_RED, GL_FLOAT, 2},
    {GL_RGB16F, GL_RGB, GL_FLOAT, 2},          {GL_RGBA16F, GL_RGBA, GL_FLOAT, 2},
    {GL_R16F, GL_RED, GL_FLOAT, 2},            {GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1},
    {GL_RG, GL_RG, GL_UNSIGNED_BYTE, 1},
};

// Bytes per pixel in client memory, row for row with PIXEL_FORMATS, so the two tables must grow
// together. These are the sizes GL reads, not the sizes it stores: row 8 is kept as GL_RGB16F but
// sent as three GL_FLOAT values, hence 12 bytes and not 6.
constexpr uint64_t PIXEL_SIZES[] = {4, 3, 3, 4, 4, 12, 16, 4, 12, 16, 4, 1, 2};

// One compression a texture can ask for by name. The needs field tells internal_format_of which
// extension has to be present before the format may be used.
struct NamedCompression {
    const char* name;
    unsigned format;
    int needs; // 0 none, 1 S3TC, 2 RGTC
};

// The generic formats carry needs 0, since the driver picks the actual encoding for them. A new
// row only has to keep its name within the 31 characters that internal_format_of compares.
constexpr NamedCompression COMPRESSIONS[] = {
    {"COMPRESSED_RED", GL_COMPRESSED_RED, 0},
    {"COMPRESSED_RG", GL_COMPRESSED_RG, 0},
    {"COMPRESSED_RGB", GL_COMPRESSED_RGB, 0},
    {"COMPRESSED_RGBA", GL_COMPRESSED_RGBA, 0},
    {"RGB_S3TC_DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1},
    {"RGBA_S3TC_DXT1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 1},
    {"RGBA_S3TC_DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 1},
    {"RGBA_S3TC_DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1},
    {"RED_RGTC1", GL_COMPRESSED_RED_RGTC1, 2},
    {"SIGNED_RED_RGTC1", GL_COMPRESSED_SIGNED_RED_RGTC1, 2},
    {"RED_GREEN_RGTC2", GL_COMPRESSED_RG_RGTC2, 2},
    {"SIGNED_RED_GREEN_RGTC2", GL_COMPRESSED_SIGNED_RG_RGTC2, 2},
};

// Every target a unit may hold, for unbinding it whole.
constexpr unsigned UNIT_TARGETS[] = {GL_TEXTURE_1D,       GL_TEXTURE_2D,       GL_TEXTURE_2D_ARRAY,
                                     GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                     GL_TEXTURE_RECTANGLE};
// The targets that are fixed-function enables (compatibility contexts only).
constexpr unsigned ENABLE_TARGETS[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                       GL_TEXTURE_RECTANGLE};

// The formats that may be compressed: 1 to 4, 11 and 12. Format 0 also has a byte row in
// PIXEL_FORMATS, but it stands for unlisted formats and is left out, as are the float formats 5 to
// 10.
bool is_8bit(PIXEL_FORMAT f) { return (f >= 1 && f <= 4) || f == 11 || f == 12; }

// Picks by channel count and ignores channel order, so formats 1 and 2 share one result. The 0 for
// other formats is no GL format; both callers test the format first, so it does not reach an
// upload.
unsigned generic_compression(PIXEL_FORMAT f) {
    switch (f) {
    case 1:
    case 2:
        return GL_COMPRESSED_RGB;
    case 3:
    case 4:
        return GL_COMPRESSED_RGBA;
    case 11:
        return GL_COMPRESSED_RED;
    case 12:
        return GL_COMPRESSED_RG;
    default:
        return 0;
    }
}

// The row's source field tells which of the two typed pointers holds the pixels: 1 for bytes, 2
// for floats. Source 0 yields null, which the creation calls turn into storage without contents
// and the update calls refuse.
const void* source_pixels(const TextureData* t) {
    const GlPixelFormat row = gl_texture_pixel_format(t->get_pixel_format());
    if (row.source == 1) return t->get_pixmap_u8_ptr();
    if (row.source == 2) return t->get_pixmap_f32_ptr();
    return nullptr;
}

// The same choice as source_pixels for a single Image. The format comes from the image itself,
// because a cube map's faces each carry their own.
const void* face_pixels(const Image& image) {
    const GlPixelFormat row = gl_texture_pixel_format(image.pixel_format);
    if (row.source == 1) return image.get_u8_ptr();
    if (row.source == 2) return image.get_f32_ptr();
    return nullptr;
}

// Takes the length of a row in bytes and returns the largest of 4, 2 and 1 that divides it, so GL
// assumes no padding after a tight row. Five pixels of 3 bytes make 15, which gives 1; eight
// pixels of 4 bytes make 32, which gives 4.
int short_alignment(uint64_t n) { return n % 4 == 0 ? 4 : (n % 2 == 0 ? 2 : 1); }

// Caps at the largest int instead of wrapping to a negative number. The results go into %d trace
// arguments and into the size limit of bare_texture_create.
int to_int(uint64_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(v); }

// The unpack state a region update changes, put back when it ends.
class UnpackState {
public:
    // Saves the three values at construction, so the object has to exist before the first
    // glPixelStorei it is meant to undo. GL_UNPACK_ALIGNMENT is not among them; the code that uses
    // this class sets it back to 1 itself.
    UnpackState() {
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length_);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows_);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip_pixels_);
    }
    // Runs on scope exit, after the upload has read its pixels. A row length left behind would
    // make the next full upload step through memory with this map's stride.
    ~UnpackState() {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length_);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, skip_rows_);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels_);
    }
    // A copy would restore the same state a second time, possibly over settings made in between.
    UnpackState(const UnpackState&) = delete;
    UnpackState& operator=(const UnpackState&) = delete;

private:
    GLint row_length_ = 0;
    GLint skip_rows_ = 0;
    GLint skip_pixels_ = 0;
};

// The sign tests come first, so the casts to 64 bits see no negative value and the sums cannot
// wrap. In a texture 128 wide, x 100 with width 28 ends at 128 and passes; width 29 ends at 129
// and fails. An empty region is refused too.
bool region_inside(const TextureData* t, int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && width > 0 && height > 0 && static_cast<uint64_t>(x) + width <= t->get_width() &&
           static_cast<uint64_t>(y) + height <= t->get_height();
}

} // namespace

// A negative or too large type gives the 2D target rather than an error, so callers that need one
// particular type test texture_type themselves.
unsigned gl_texture_target(int type) {
    if (type < 0 || type >= static_cast<int>(std::size(TEXTURE_TARGETS))) return GL_TEXTURE_2D;
    return TEXTURE_TARGETS[type];
}

// Row 0, the fallback here, has source 0. An unlisted format therefore still gets valid GL enums,
// while source_pixels and face_pixels return null for it and no client memory is read.
GlPixelFormat gl_texture_pixel_format(PIXEL_FORMAT format) {
    if (format < 0 || format >= static_cast<int>(std::size(PIXEL_FORMATS))) return PIXEL_FORMATS[0];
    return PIXEL_FORMATS[format];
}

// The fallback is 4 bytes, matching the GL_RGBA byte layout of row 0 in PIXEL_FORMATS.
uint64_t gl_texture_pixel_size(PIXEL_FORMAT format) {
    if (format < 0 || format >= static_cast<int>(std::size(PIXEL_SIZES))) return PIXEL_SIZES[0];
    return PIXEL_SIZES[format];
}

// Callers pass the row's width in pixels, not bytes. For tight rows that is enough: a power of two
// that divides the width also divides width times pixel size. A width of 6 gives 2, and 6 pixels
// of 3 bytes are 18 bytes, a multiple of 2.
int gl_row_alignment(uint64_t n) {
    if (n % 8 == 0) return 8;
    if (n % 4 == 0) return 4;
    return n % 2 == 0 ? 2 : 1;
}

namespace {

// A null texture counts as 2D, so the parameter setters that accept null act on the 2D texture
// bound to the active unit.
unsigned texture_target_of(const TextureData* t) { return t == nullptr ? GL_TEXTURE_2D : gl_texture_target(t->texture_type); }

// Makes unit u active for a creation: the last unit when u is past the count.
void creation_unit_activate(RendererOpenGL& r, uint64_t unit) {
    // With 32 units, a request for unit 40 lands on unit 31, and a count of 0 gives unit 0.
    // Creation thus goes on where the bind functions would return false for the same number.
    const uint64_t count = r.state_cache.num_texture_units();
    const uint64_t chosen = unit < count ? unit : (count > 0 ? count - 1 : 0);
    r.state_cache.active_texture_set(chosen);
}

// Asks the renderer's list first; a context the renderer did not make (a
// host's) has no list there, so GL's own is asked then.
bool resolve_support(RendererOpenGL& r, int32_t& support, const char* extension) {
    // The support field is a three-way cache: negative means not asked yet, 0 absent, 1 present.
    // The search through the extension lists therefore runs once per field, and a changed context
    // would need the field set negative again.
    if (support >= 0) return support == 1;
    bool found = r.find_extension(nullptr, extension);
    if (!found) {
        GlExtensionList list;
        found = list.init(nullptr) && list.find(extension);
    }
    support = found ? 1 : 0;
    return found;
}

// The internal format of a 2D or array upload: named compression, generic
// compression or the format's own.
unsigned internal_format_of(RendererOpenGL& r, const TextureData* t) {
    // Three outcomes. Without the GPU compression state, or for a format that is not 8-bit, the
    // format's own row wins even if a name was given. Otherwise a usable named format wins, and
    // failing that the generic one for the channel count.
    const PIXEL_FORMAT format = t->get_pixel_format();
    const unsigned own = gl_texture_pixel_format(format).internal_format;
    unsigned named = 0;
    if (t->get_s3tc_compression_state()) {
        const bool s3tc = r.texture_s3tc_supported();
        const bool rgtc = r.texture_rgtc_supported();
        const char* name = t->get_compression_format();
        for (const NamedCompression& c : COMPRESSIONS) {
            // An empty or null name matches nothing, so named stays 0 and the generic format is
            // used. The listed names are shorter than 31 characters, so the comparison covers the
            // whole name and "RED_RGTC1" does not match "SIGNED_RED_RGTC1".
            if (name == nullptr || name[0] == 0 || std::strncmp(name, c.name, 31) != 0) continue;
            // A name whose extension is absent ends the search with named still 0. For example,
            // "RGBA_S3TC_DXT5" on format 4 without S3TC ends up as GL_COMPRESSED_RGBA.
            if ((c.needs == 1 && !s3tc) || (c.needs == 2 && !rgtc)) break;
            named = c.format;
            break;
        }
    }
    if (!t->get_gpu_compression_state() || !is_8bit(format)) return own;
    return named != 0 ? named : generic_compression(format);
}

// Acts on the texture bound to target on the active unit, and also writes the resolved range into
// the record. It has to run before texture_set_filtering_mode and texture_2d_get_gpu_memory_size,
// since both read mipmap_max_level from there.
void level_range_apply(TextureData* t, unsigned target) {
    if (t->gen_mipmaps) {
        // A negative maximum means "not chosen" and is replaced by the full chain once; a level
        // set by the caller is kept.
        if (t->mipmap_max_level < 0) t->mipmap_max_level = t->get_max_number_of_mipmaps();
    } else {
        // Without mipmaps both ends are forced to 0, so GL treats the single level as a complete
        // texture and does not wait for smaller ones.
        t->mipmap_base_level = 0;
        t->mipmap_max_level = 0;
    }
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, t->mipmap_base_level);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, t->mipmap_max_level);
}

// A loaded texture is sent again into the GL name it has (its pixels may
// have changed since); only one that shows another owner's texture (a render
// target's) or has no name is left as it is.
bool creation_skipped(const TextureData* t) {
    return t->is_loaded_in_gpu_memory() && (t->borrows_gpu_texture || t->get_opengl_texture_id() == 0);
}

// Reusing the name on a reload keeps other holders of that GL name valid, because the new image
// replaces the old one under it. A record not marked as loaded gets a fresh name, whatever id it
// holds.
GLuint creation_name(const TextureData* t) {
    GLuint name = t->is_loaded_in_gpu_memory() ? t->get_opengl_texture_id() : 0;
    if (name == 0) glGenTextures(1, &name);
    return name;
}

// Called once the pixels have been handed to GL, so the requests that led to the upload are
// cleared with it. Clearing them earlier would lose the request when an upload fails.
void loaded_mark(TextureData* t) {
    t->set_loaded_in_gpu_memory_state(true);
    t->pixels_changed = false;
    t->reload_requested = false;
}

} // namespace

// The answer is kept in limits_, so asking again for each upload costs a comparison only.
bool RendererOpenGL::texture_s3tc_supported() {
    return resolve_support(*this, limits_.s3tc_support, "GL_EXT_texture_compression_s3tc");
}

bool RendererOpenGL::texture_rgtc_supported() {
    return resolve_support(*this, limits_.rgtc_support, "GL_EXT_texture_compression_rgtc");
}

// --- creation ---------------------------------------------------------------------------------

bool RendererOpenGL::texture_upload(RendererGpu* gpu, TextureData* texture, uint64_t unit) {
    // Dispatches on the record's type. The types without a case here, such as 3D, rectangle and
    // multisample, return false and leave GL untouched.
    if (texture == nullptr) return false;
    switch (texture->texture_type) {
    case TEXTURE_TYPE_1D:
        return texture_1d_create(texture, unit);
    case TEXTURE_TYPE_2D:
        return texture_2d_create(gpu, texture, unit);
    case TEXTURE_TYPE_CUBEMAP:
        return texture_cube_create(texture, unit);
    case TEXTURE_TYPE_2D_ARRAY:
        return texture_2d_array_create(gpu, texture, unit);
    default:
        return false;
    }
}

bool RendererOpenGL::texture_2d_create(RendererGpu*, TextureData* texture, uint64_t unit) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_2D) return false;
    // A skipped texture counts as success: the caller gets true although nothing was sent and the
    // unit was not changed.
    if (creation_skipped(texture)) return true;
    const uint64_t width = texture->get_width();
    const uint64_t height = texture->get_height();
    const int max = to_int(state_cache.max_texture_size());
    // The size tests come before any GL call, so a refused texture leaves the bindings, the unpack
    // state and the record as they were.
    if (width > state_cache.max_texture_size() || height > state_cache.max_texture_size()) {
        renderer_tracef_error("2D texture loading failed (texture size must be <= %dx%d)", max, max);
        return false;
    }
    if (width == 0 || height == 0) {
        renderer_tracef_error("unable to load a 2D texture with no size (%lux%lu)", width, height);
        return false;
    }
    const PIXEL_FORMAT format = texture->get_pixel_format();
    const GlPixelFormat row = gl_texture_pixel_format(format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, gl_row_alignment(width));
    // The order matters: the unit is made active first, then the name is bound there. The
    // glTexParameter and glTexImage calls below name only a target and act on whatever is bound to
    // it on the active unit.
    creation_unit_activate(*this, unit);
    const GLuint name = creation_name(texture);
    state_cache.texture_bind(GL_TEXTURE_2D, name);
    texture->set_opengl_texture_id(name);
    texture->renderer_id = get_id();
    const unsigned internal = internal_format_of(*this, texture);

    const void* pixels = source_pixels(texture);
    // With an upload buffer the pixels are first copied into GL's buffer. While a buffer is bound
    // to GL_PIXEL_UNPACK_BUFFER, GL reads the pointer argument as a byte offset into it, so the
    // null set below means "start of the buffer" and not "no pixels".
    if (texture->use_upload_buffer && gl_functions.glGenBuffers != nullptr) {
        // The buffer name stays in the record and is used again by later uploads and region
        // updates, until texture_unload deletes it.
        if (texture->upload_buffers[0] == 0) gl_functions.glGenBuffers(1, &texture->upload_buffers[0]);
        gl_functions.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, texture->upload_buffers[0]);
        gl_functions.glBufferData(GL_PIXEL_UNPACK_BUFFER,
                                  static_cast<GLsizeiptr>(width * height * gl_texture_pixel_size(format)), pixels,
                                  GL_STREAM_DRAW);
        pixels = nullptr;
    }
    texture_set_anisotropy(texture, texture->anisotropy);
    // Allocates and fills level 0. For a row with source 0 and no upload buffer, the null pointer
    // makes GL reserve storage with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, row.pixels, row.type, row.source == 0 ? nullptr : pixels);
    // Must come before the mipmap generation, which fills the levels from just above the base
    // level up to the maximum set here.
    level_range_apply(texture, GL_TEXTURE_2D);
    if (texture->gen_mipmaps) {
        gl_functions.glGenerateMipmap(GL_TEXTURE_2D);
        // Generated mipmaps override the filtering mode the caller had put in the record, and the
        // new mode is stored, so later updates apply trilinear filtering too.
        texture->filtering_mode = SAMPLER_FILTERING_MODE_TRILINEAR;
    }
    texture_set_filtering_mode(texture, texture->filtering_mode);
    texture_set_addressing_mode(texture, texture->addressing_mode);
    loaded_mark(texture);
    // Has to follow loaded_mark, because the size query returns 0 for a texture not marked as
    // loaded. The call also stores both sizes in the record, so it is needed beyond the trace
    // line.
    const uint64_t kb = texture_2d_get_gpu_memory_size(texture) / 1024;
    renderer_tracef_debug("texture loaded ok (GL id=%d, size=%dx%d, gpu mem size: %dKB)", static_cast<int>(name),
                          to_int(width), to_int(height), to_int(kb));
    // Left bound, the buffer would make later uploads from client memory read their pointers as
    // offsets into it.
    if (texture->use_upload_buffer && gl_functions.glBindBuffer != nullptr)
        gl_functions.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // The file's resting value is 1, set as a constant and not restored from a saved one. Code
    // elsewhere that wants another alignment must set it itself.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

bool RendererOpenGL::texture_1d_create(TextureData* texture, uint64_t unit) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_1D) return false;
    if (creation_skipped(texture)) return true;
    const uint64_t width = texture->get_width();
    // Width is the only dimension looked at here; the height and depth in the record play no part
    // in a 1D texture.
    if (width > state_cache.max_texture_size()) {
        renderer_tracef_error("1D texture loading failed (texture size must be <= %d)",
                              to_int(state_cache.max_texture_size()));
        return false;
    }
    if (width == 0) {
        renderer_tracef_error("unable to load a 1D texture with no size (%lu)", width);
        return false;
    }
    const PIXEL_FORMAT format = texture->get_pixel_format();
    const GlPixelFormat row = gl_texture_pixel_format(format);
    // Four 8-bit channels are stored as GL_RGBA8; the others keep their row.
    const unsigned internal = (format >= 1 && format <= 4) ? GL_RGBA8 : row.internal_format;
    creation_unit_activate(*this, unit);
    const GLuint name = creation_name(texture);
    state_cache.texture_bind(GL_TEXTURE_1D, name);
    texture->set_opengl_texture_id(name);
    texture->renderer_id = get_id();
    texture_set_anisotropy(texture, texture->anisotropy);
    // Uses the row's length in bytes, unlike the 2D path, which derives the alignment from the
    // width in pixels. Both leave a tight row without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, short_alignment(width * gl_texture_pixel_size(format)));
    glTexImage1D(GL_TEXTURE_1D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(width), 0, row.pixels,
                 row.type, row.source == 0 ? nullptr : source_pixels(texture));
    // Only level 0 exists, so the range is closed at 0 and the filters below are the kinds that do
    // not use mipmaps. The record's gen_mipmaps is not consulted.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
    // A 1D texture has a single coordinate, so wrapping is set for S alone and the record's
    // addressing mode is not used.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    const GLint filter = texture->filtering_mode == SAMPLER_FILTERING_MODE_LINEAR ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    loaded_mark(texture);
    renderer_tracef_debug("texture 1D loaded ok (GL id=%d, size=%d)", static_cast<int>(name), to_int(width));
    return true;
}

namespace {

// Sends one face to the cube map already bound on the active unit. The face number is added to
// GL_TEXTURE_CUBE_MAP_POSITIVE_X because GL numbers the faces consecutively: +X, -X, +Y, -Y, +Z,
// -Z. The cubemap_faces array must be in that order, so face 2 is +Y.
bool cube_face_upload(TextureData* t, int face) {
    if (t->get_opengl_texture_id() == 0) return false;
    const Image& image = t->cubemap_faces[face].image;
    const uint64_t size = t->get_cubemap_size();
    // GL needs six square faces of equal size for a complete cube map. The test also keeps the
    // upload from reading past the end of a smaller face image.
    if (image.width != size || image.height != size) return false;
    const PIXEL_FORMAT format = image.pixel_format;
    const GlPixelFormat row = gl_texture_pixel_format(format);
    // A face whose format has no client source still gets GL_RGBA8 storage with undefined
    // contents, so the set of six faces stays complete.
    const unsigned internal = (format >= 1 && format <= 4) || row.source == 0 ? GL_RGBA8 : row.internal_format;
    glPixelStorei(GL_UNPACK_ALIGNMENT, short_alignment(size * gl_texture_pixel_size(format)));
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(internal),
                 static_cast<GLsizei>(size), static_cast<GLsizei>(size), 0, row.pixels, row.type,
                 row.source == 0 ? nullptr : face_pixels(image));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

} // namespace

bool RendererOpenGL::texture_cube_create(TextureData* texture, uint64_t unit) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_CUBEMAP) return false;
    if (creation_skipped(texture)) return true;
    const uint64_t size = texture->get_cubemap_size();
    const int max = to_int(state_cache.max_texture_size());
    if (size > state_cache.max_texture_size()) {
        renderer_tracef_error("CUBE texture loading failed (texture size must be <= %dx%d)", max, max);
        return false;
    }
    if (size == 0) {
        renderer_tracef_error("unable to load a CUBE texture with no size (%lu)", size);
        return false;
    }
    creation_unit_activate(*this, unit);
    const GLuint name = creation_name(texture);
    state_cache.texture_bind(GL_TEXTURE_CUBE_MAP, name);
    texture->set_opengl_texture_id(name);
    texture->renderer_id = get_id();
    texture_set_anisotropy(texture, texture->anisotropy);
    // Clamping on all three axes keeps filtering at a face's border from wrapping round to its
    // opposite edge. The record's own addressing mode is not used for cube maps.
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter expects mipmaps. As only level 0 is sent, leaving the default
    // would make the cube map incomplete and sampling it would not give its pixels.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The first face that fails ends the creation before loaded_mark, so the pixels_changed and
    // reload_requested flags keep their values. Faces sent before it stay in GL.
    for (int face = 0; face < 6; ++face)
        if (!cube_face_upload(texture, face)) return false;
    loaded_mark(texture);
    renderer_tracef_debug("cube texture loaded ok (GL id=%d, size=%dx%d)", static_cast<int>(name), to_int(size),
                          to_int(size));
    return true;
}

bool RendererOpenGL::texture_2d_array_create(RendererGpu*, TextureData* texture, uint64_t unit) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_2D_ARRAY) return false;
    if (creation_skipped(texture)) return true;
    const uint64_t width = texture->get_width();
    const uint64_t height = texture->get_height();
    const uint64_t layers = texture->get_num_layers();
    const int max = to_int(state_cache.max_texture_size());
    if (width > state_cache.max_texture_size() || height > state_cache.max_texture_size()) {
        renderer_tracef_error("texture 2D array loading failed (texture size must be <= %dx%d)", max, max);
        return false;
    }
    if (width == 0 || height == 0) {
        renderer_tracef_error("unable to load a texture 2D array with no size (%lux%lu)", width, height);
        return false;
    }
    GLint max_layers = 0;
    // The layer limit is separate from the texture size limit and is asked from GL on each
    // creation. Zero layers are refused together with too many.
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max_layers);
    if (layers == 0 || layers > static_cast<uint64_t>(max_layers)) {
        renderer_tracef_error("unable to load a texture 2D array, number of layers does not exceed %d", max_layers);
        return false;
    }
    const PIXEL_FORMAT format = texture->get_pixel_format();
    const GlPixelFormat row = gl_texture_pixel_format(format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, gl_row_alignment(width));
    creation_unit_activate(*this, unit);
    const GLuint name = creation_name(texture);
    state_cache.texture_bind(GL_TEXTURE_2D_ARRAY, name);
    texture->set_opengl_texture_id(name);
    texture->renderer_id = get_id();
    const unsigned internal = internal_format_of(*this, texture);
    texture_set_anisotropy(texture, texture->anisotropy);
    // Resolves the highest level in the record before the uploads. The mipmap test and
    // texture_set_filtering_mode further down both depend on it, and a negative value means the
    // full chain.
    if (!texture->gen_mipmaps)
        texture->mipmap_max_level = 0;
    else if (texture->mipmap_max_level < 0)
        texture->mipmap_max_level = texture->get_max_number_of_mipmaps();
    // Reserves all layers at once with a null pointer, because the layers live in separate images
    // and cannot be read as one block. The loop below then fills them one by one.
    gl_functions.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, static_cast<GLint>(internal), static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height), static_cast<GLsizei>(layers), 0, row.pixels, row.type,
                              nullptr);
    // With source 0 there is nothing to read, so the loop does not start and the array keeps its
    // storage without contents.
    for (uint64_t i = 0; i < layers && row.source != 0; ++i) {
        const Image* layer = texture->layers.get(i);
        const void* pixels = texture->get_layer_pixmap_ptr(i);
        // A layer of another size would be read past its end.
        if (pixels == nullptr || layer == nullptr || layer->width != width || layer->height != height) continue;
        // The layer index is the z offset and the depth is 1, so a call touches one layer only. A
        // layer skipped above keeps undefined contents, and creation still reports success.
        gl_functions.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(i),
                                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1, row.pixels,
                                     row.type, pixels);
    }
    // Tests the resolved level and not gen_mipmaps, so a texture whose chain ends at level 0 does
    // not get the trilinear mode.
    if (texture->mipmap_max_level > 0) {
        gl_functions.glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
        texture->filtering_mode = SAMPLER_FILTERING_MODE_TRILINEAR;
    }
    texture_set_filtering_mode(texture, texture->filtering_mode);
    texture_set_addressing_mode(texture, texture->addressing_mode);
    loaded_mark(texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

namespace {

// Makes a texture without a TextureData record. The caller owns the returned name and can release
// it with texture_kill_id; 0 reports a failure. Unit 0 is left active with the new texture bound
// to it.
unsigned bare_texture_create(RendererOpenGL& r, unsigned target, int width, int height, PIXEL_FORMAT format,
                             bool compress, bool mipmaps, const void* pixels) {
    const int max = to_int(r.state_cache.max_texture_size());
    // The limit is compared as an int, which to_int makes possible by capping a limit too large
    // for one. Both size tests run before glGenTextures, so a failure leaves no name behind.
    if (width > max || height > max) {
        r.renderer_tracef_error("gl_texture_2d_create - 2D texture loading failed (texture size must be <= %dx%d)",
                                max, max);
        return 0;
    }
    if (width <= 0 || height <= 0) {
        r.renderer_tracef_error("gl_texture_2d_create - unable to load a 2D texture with no size (%lux%lu)",
                                static_cast<unsigned long>(width < 0 ? 0 : width),
                                static_cast<unsigned long>(height < 0 ? 0 : height));
        return 0;
    }
    const GlPixelFormat row = gl_texture_pixel_format(format);
    unsigned internal = row.internal_format;
    // Formats 3 and 4 have alpha and take DXT5, while 1 and 2 take DXT1. Without S3TC the generic
    // formats are used, which a driver may encode as it likes. Float formats ignore the request
    // and keep their own internal format.
    if (compress && format >= 1 && format <= 4) {
        const bool s3tc = r.texture_s3tc_supported();
        const bool alpha = format >= 3;
        internal = s3tc ? (alpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT)
                        : (alpha ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGB);
    } else if (compress && (format == 11 || format == 12)) {
        internal = generic_compression(format);
    }
    r.state_cache.active_texture_set(0);
    GLuint name = 0;
    glGenTextures(1, &name);
    r.state_cache.texture_bind(target, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, gl_row_alignment(static_cast<uint64_t>(width)));
    glTexImage2D(target, 0, static_cast<GLint>(internal), width, height, 0, row.pixels, row.type,
                 row.source == 0 ? nullptr : pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Rectangle textures have one level only.
    if (mipmaps && target != GL_TEXTURE_RECTANGLE) {
        // 1000 is GL's own default for the highest level. Generation stops at the 1x1 level
        // anyway: a 256x256 texture gets levels 0 to 8.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 1000);
        r.gl_functions.glGenerateMipmap(target);
    } else {
        // No filter is set in this function, and GL's default minifying filter for 2D textures
        // uses mipmaps. Closing the range at level 0 keeps a one-level texture complete under that
        // default.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    }
    return name;
}

} // namespace

unsigned RendererOpenGL::texture_2d_create_id(int width, int height, PIXEL_FORMAT format, bool compress,
                                              bool mipmaps, const void* pixels) {
    return bare_texture_create(*this, GL_TEXTURE_2D, width, height, format, compress, mipmaps, pixels);
}

unsigned RendererOpenGL::texture_rect_create_id(int width, int height, PIXEL_FORMAT format, bool compress,
                                                bool mipmaps, const void* pixels) {
    return bare_texture_create(*this, GL_TEXTURE_RECTANGLE, width, height, format, compress, mipmaps, pixels);
}

// Releases the GL side only; the pixels in the record stay, so the texture can be created again
// from them. A texture without a GL name returns false.
bool RendererOpenGL::texture_unload(TextureData* texture) {
    if (texture == nullptr || texture->get_opengl_texture_id() == 0) return false;
    for (unsigned& buffer : texture->upload_buffers) {
        // The stored names are set to 0 after the deletion, so the next upload through a buffer
        // makes a new one instead of binding a deleted name.
        if (buffer != 0 && gl_functions.glDeleteBuffers != nullptr) gl_functions.glDeleteBuffers(1, &buffer);
        buffer = 0;
    }
    const GLuint name = texture->get_opengl_texture_id();
    // A texture that shows a render target's attachment does not own it.
    if (!texture->borrows_gpu_texture) glDeleteTextures(1, &name);
    // GL may give the same number to the next texture it creates. If the unit record still held
    // it, a bind of the new texture could be taken for one already made.
    state_cache.texture_forget(name);
    tracef_debug("Texture (%s / %d / %d) unloaded from GPU memory", texture->get_texture_name(),
                 texture->get_texture_id(), static_cast<int>(name));
    texture->set_opengl_texture_id(0);
    texture->set_loaded_in_gpu_memory_state(false);
    return true;
}

// The counterpart of the functions that return a bare name. It knows nothing of TextureData
// records, so one that holds this id must go through texture_unload instead.
bool RendererOpenGL::texture_kill_id(unsigned id) {
    if (id == 0) return false;
    glDeleteTextures(1, &id);
    state_cache.texture_forget(id);
    return true;
}

// --- updates ----------------------------------------------------------------------------------

bool RendererOpenGL::texture_1d_update(TextureData* texture, int offset, int width) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_1D) return false;
    // The offset is tested for its sign before the cast, and the sum is made in 64 bits. In a
    // texture 256 wide, offset 250 with width 6 is the last range of that width that fits.
    if (offset < 0 || width <= 0 || static_cast<uint64_t>(offset) + width > texture->get_width()) return false;
    const PIXEL_FORMAT format = texture->get_pixel_format();
    const GlPixelFormat row = gl_texture_pixel_format(format);
    const auto* pixels = static_cast<const uint8_t*>(source_pixels(texture));
    if (pixels == nullptr) return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The texture must already be bound to GL_TEXTURE_1D on the active unit, as this function does
    // not bind it. The source starts at the same texel in the pixel map: offset 10 in format 4
    // begins 40 bytes in.
    glTexSubImage1D(GL_TEXTURE_1D, 0, offset, width, row.pixels, row.type,
                    pixels + static_cast<uint64_t>(offset) * gl_texture_pixel_size(format));
    texture->pixels_changed = false;
    return true;
}

namespace {

// One region of a 2D texture from memory whose rows are `row_length` pixels
// long, starting at `first`; through the unpack buffer when the texture asks.
void region_upload(RendererOpenGL& r, TextureData* t, int x, int y, int width, int height, uint64_t row_length,
                   const uint8_t* base, uint64_t first, uint64_t buffer_bytes, bool refill) {
    const PIXEL_FORMAT format = t->get_pixel_format();
    const GlPixelFormat row = gl_texture_pixel_format(format);
    const uint64_t pixel = gl_texture_pixel_size(format);
    // Declared before the first change of the unpack state, so its destructor puts back the row
    // length and skips once the upload is done.
    UnpackState saved;
    glPixelStorei(GL_UNPACK_ALIGNMENT, gl_row_alignment(static_cast<uint64_t>(width)));
    // Tells GL how far apart rows lie in the source, which lets it take a narrow region out of a
    // wide map without a copy. When row_length equals the region's width, the rows simply follow
    // each other.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row_length));
    // The skips stay 0 because first already counts the rows and pixels in front of the region;
    // setting both would move the start twice.
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const GlFunctionTable& gl_functions = r.gl_functions;
    const void* source = base + first * pixel;
    if (t->use_upload_buffer && gl_functions.glGenBuffers != nullptr) {
        // A buffer made just now has no storage yet, so refill is forced whatever the caller
        // passed. For an existing buffer a false refill sends what an earlier call put there.
        if (t->upload_buffers[0] == 0) {
            gl_functions.glGenBuffers(1, &t->upload_buffers[0]);
            refill = true;
        }
        gl_functions.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, t->upload_buffers[0]);
        // Fills the buffer with the whole block from base, not just the region, since the offset
        // computed below counts from the start of that block.
        if (refill)
            gl_functions.glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(buffer_bytes), base,
                                      GL_STREAM_DRAW);
        // With the buffer bound, GL wants a byte offset in place of an address. Pixel 522 of a
        // 4-byte format becomes offset 2088.
        source = reinterpret_cast<const void*>(static_cast<uintptr_t>(first * pixel));
    }
    // Writes level 0 of the 2D texture bound on the active unit; the binding is the caller's task.
    // Smaller levels do not follow by themselves.
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, row.pixels, row.type, source);
    if (t->use_upload_buffer && gl_functions.glBindBuffer != nullptr)
        gl_functions.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    t->pixels_changed = false;
}

} // namespace

// Note the order of the arguments: y_offset comes before x_offset. The flag asks for the upload
// buffer to be refilled from the pixel map, and has no effect on a texture that does not use one.
bool RendererOpenGL::texture_2d_update(TextureData* texture, int y_offset, int x_offset, int width, int height,
                                       bool flag) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_2D) return false;
    if (!region_inside(texture, x_offset, y_offset, width, height)) {
        renderer_tracef_error("texture_2d_update - region is outside the texture");
        return false;
    }
    const auto* pixels = static_cast<const uint8_t*>(source_pixels(texture));
    if (pixels == nullptr) return false;
    const uint64_t w = texture->get_width();
    const uint64_t bytes = w * texture->get_height() * gl_texture_pixel_size(texture->get_pixel_format());
    // The region sits at the same place in the map as in the texture. With a map 256 wide, y 2 and
    // x 10 give first pixel 2 * 256 + 10 = 522.
    region_upload(*this, texture, x_offset, y_offset, width, height, w, pixels,
                  static_cast<uint64_t>(y_offset) * w + static_cast<uint64_t>(x_offset), bytes, flag);
    return true;
}

// The format argument is unnamed and unused: the caller's pixels are read in the texture's own
// format, so they must already have that layout. The memory holds just the region, with rows of
// width pixels.
bool RendererOpenGL::texture_2d_update_from_memory(TextureData* texture, int y_offset, int x_offset, int width,
                                                   int height, PIXEL_FORMAT, const void* pixels) {
    if (texture == nullptr || pixels == nullptr || texture->texture_type != TEXTURE_TYPE_2D) return false;
    if (!region_inside(texture, x_offset, y_offset, width, height)) {
        renderer_tracef_error("texture_2d_update_from_memory - region is outside the texture");
        return false;
    }
    // These three calls change the texture bound on the active unit, as does the upload below, so
    // the texture must be bound before the call. The level range goes before the filter, which
    // depends on it.
    texture_set_anisotropy(texture, texture->anisotropy);
    level_range_apply(texture, GL_TEXTURE_2D);
    texture_set_filtering_mode(texture, texture->filtering_mode);
    const uint64_t bytes =
        static_cast<uint64_t>(width) * height * gl_texture_pixel_size(texture->get_pixel_format());
    // First pixel 0 and a row length equal to the width describe a tight block, for example 100 x
    // 50 pixels of 4 bytes, 20000 in all. Refill is true because the buffer may still hold other
    // pixels.
    region_upload(*this, texture, x_offset, y_offset, width, height, static_cast<uint64_t>(width),
                  static_cast<const uint8_t*>(pixels), 0, bytes, true);
    // The region changed level 0 only, so the smaller levels are made again from it; otherwise
    // distant views would show the old pixels.
    if (texture->gen_mipmaps) gl_functions.glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

// Here x comes before y, unlike in the two updates above. The whole source map is sent, so its
// size must equal the region's, and only the 8-bit formats 1 to 4 are taken as destination.
bool RendererOpenGL::texture_2d_update_region_from_pixmap(TextureData* dst, TextureData* src, int x, int y,
                                                          int width, int height) {
    if (dst == nullptr || src == nullptr || dst->texture_type != TEXTURE_TYPE_2D) return false;
    const PIXEL_FORMAT format = dst->get_pixel_format();
    if (format < 1 || format > 4) return false;
    // The source is the caller's: one of another size or without pixels is
    // refused, never emptied.
    if (src->get_pixmap_u8_ptr() == nullptr || src->get_width() != static_cast<uint64_t>(width) ||
        src->get_height() != static_cast<uint64_t>(height) ||
        gl_texture_pixel_size(src->get_pixel_format()) != gl_texture_pixel_size(format))
        return false;
    if (!region_inside(dst, x, y, width, height)) return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, gl_row_alignment(static_cast<uint64_t>(width)));
    // Binds the destination itself on whichever unit is active, and leaves it bound there.
    state_cache.texture_bind(GL_TEXTURE_2D, dst->get_opengl_texture_id());
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format >= 3 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                    src->get_pixmap_u8_ptr());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

// Overwrites the faces in the storage that creation made, so the cube map must exist and be bound
// on the active unit.
bool RendererOpenGL::texture_cube_update(TextureData* texture) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_CUBEMAP) return false;
    const uint64_t size = texture->get_cubemap_size();
    for (int face = 0; face < 6; ++face) {
        const Image& image = texture->cubemap_faces[face].image;
        const GlPixelFormat row = gl_texture_pixel_format(image.pixel_format);
        // A face of the wrong size or without client pixels is passed over and keeps its old
        // contents. Unlike in creation this does not fail the call: the result is true even if
        // some faces were skipped.
        if (image.width != size || image.height != size || row.source == 0) continue;
        glPixelStorei(GL_UNPACK_ALIGNMENT, short_alignment(size * gl_texture_pixel_size(image.pixel_format)));
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, static_cast<GLsizei>(size),
                        static_cast<GLsizei>(size), row.pixels, row.type, face_pixels(image));
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture->pixels_changed = false;
    return true;
}

// --- read-back --------------------------------------------------------------------------------

namespace {

// Copies level 0 of the GL texture into the record's pixel map, making the map first if there is
// none. The callers pair gl_format with the pixel format, so the bytes per pixel GL writes match
// the map's.
bool pixmap_read(RendererOpenGL& r, TextureData* t, unsigned gl_format) {
    GLint gl_width = 0;
    GLint gl_height = 0;
    r.state_cache.texture_bind(GL_TEXTURE_2D, t->get_opengl_texture_id());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gl_width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gl_height);
    if (t->get_pixmap_u8_ptr() == nullptr &&
        !t->image.create(t->get_width(), t->get_height(), 1, t->get_pixel_format(), false, true))
        return false;
    // The map must hold what GL writes: a texture grown behind the record
    // would be written past the map's end.
    if (static_cast<uint64_t>(gl_width) != t->get_width() || static_cast<uint64_t>(gl_height) != t->get_height()) {
        r.renderer_tracef_error("texture read-back - the pixel map is %lux%lu, the GL texture %dx%d",
                                t->get_width(), t->get_height(), gl_width, gl_height);
        return false;
    }
    // Starts at 4, GL's default pack alignment, in case the query fails to write a value.
    GLint saved = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &saved);
    // Here the alignment governs how GL writes. Rows of 3-byte pixels may have odd lengths, so
    // they use 1; with 4-byte pixels a divisor of the width also divides the row, and GL adds no
    // padding that would overrun the map.
    glPixelStorei(GL_PACK_ALIGNMENT, gl_format == GL_RGB ? 1 : gl_row_alignment(t->get_width()));
    glGetTexImage(GL_TEXTURE_2D, 0, gl_format, GL_UNSIGNED_BYTE, t->get_pixmap_u8_ptr());
    glPixelStorei(GL_PACK_ALIGNMENT, saved);
    return true;
}

} // namespace

bool RendererOpenGL::texture_2d_update_pixmap_rgb_u8(TextureData* texture) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_2D) return false;
    const PIXEL_FORMAT f = texture->get_pixel_format();
    // Limits the read to the two formats with 3 bytes per pixel, since GL_RGB writes three bytes
    // for each pixel into the map.
    if (f != 1 && f != 2) return false;
    return pixmap_read(*this, texture, GL_RGB);
}

bool RendererOpenGL::texture_2d_update_pixmap_rgba_u8(TextureData* texture) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_2D) return false;
    const PIXEL_FORMAT f = texture->get_pixel_format();
    // The matching test for 4 bytes per pixel; a smaller pixel map would be overrun by GL_RGBA
    // data.
    if (f != 3 && f != 4) return false;
    return pixmap_read(*this, texture, GL_RGBA);
}

// Asks GL about the texture bound to GL_TEXTURE_2D on the active unit, so the texture must be
// bound there first. Besides returning a size it stores both sums in the record.
uint64_t RendererOpenGL::texture_2d_get_gpu_memory_size(TextureData* texture) {
    if (texture == nullptr || texture->texture_type != TEXTURE_TYPE_2D || !texture->is_loaded_in_gpu_memory())
        return 0;
    const uint64_t pixel = gl_texture_pixel_size(texture->get_pixel_format());
    uint64_t size = 0;
    uint64_t compressed = 0;
    // A maximum still at its unset negative value is raised to 0, so level 0 is counted. The upper
    // bound keeps a huge value from driving the loop.
    const int last = std::max(0, std::min(texture->mipmap_max_level, 1000));
    for (int level = 0; level <= last; ++level) {
        GLint w = 0;
        GLint h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        // GL reports size 0 for a level that does not exist, which marks the end of the chain
        // before last is reached.
        if (w <= 0 || h <= 0) break;
        // Computed with the client pixel size, so it is an estimate of the stored size. For
        // 256x256 in format 4, level 0 adds 262144 bytes and level 1 adds 65536.
        size += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * pixel;
        GLint is_compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &is_compressed);
        if (is_compressed == 1) {
            GLint bytes = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
            compressed += static_cast<uint64_t>(bytes);
        }
    }
    texture->gpu_memory_size = size;
    texture->gpu_memory_size_compressed = compressed;
    // When GL reports compressed levels, the sum of their real sizes is returned in place of the
    // estimate.
    return compressed != 0 ? compressed : size;
}

// --- binding ----------------------------------------------------------------------------------

namespace {

// The range test sits in front of the record's door, so a unit past the count is reported as false
// and changes no binding.
bool unit_bind(RendererOpenGL& r, unsigned target, unsigned name, uint64_t unit) {
    if (unit >= r.state_cache.num_texture_units()) return false;
    r.state_cache.texture_bind_unit(unit, target, name);
    return true;
}

} // namespace

// A null texture means "empty this unit", whereas a texture without a GL name is an error and
// leaves the unit's bindings alone.
bool RendererOpenGL::texture_bind(TextureData* texture, uint64_t unit) {
    if (unit >= state_cache.num_texture_units()) return false;
    if (texture != nullptr) {
        if (texture->get_opengl_texture_id() == 0) return false;
        return unit_bind(*this, texture_target_of(texture), texture->get_opengl_texture_id(), unit);
    }
    // Clears the whole list of targets because a unit holds one binding per target, and a texture
    // left on another target would still be there. The given unit stays active afterwards.
    state_cache.active_texture_set(unit);
    for (unsigned target : UNIT_TARGETS)
        state_cache.texture_bind(target, 0);
    return true;
}

bool RendererOpenGL::texture_bind_v2(TextureData* texture, uint64_t unit) { return texture_bind(texture, unit); }

// This and the other texture_bind_..._id functions refuse id 0, so they cannot be used to unbind.
// For that, texture_2d_bind_id and texture_rect_bind_id accept 0.
bool RendererOpenGL::texture_bind_2d_id(unsigned id, uint64_t unit) {
    return id != 0 && unit_bind(*this, GL_TEXTURE_2D, id, unit);
}
bool RendererOpenGL::texture_bind_rect_id(unsigned id, uint64_t unit) {
    return id != 0 && unit_bind(*this, GL_TEXTURE_RECTANGLE, id, unit);
}
bool RendererOpenGL::texture_bind_cube_id(unsigned id, uint64_t unit) {
    return id != 0 && unit_bind(*this, GL_TEXTURE_CUBE_MAP, id, unit);
}
bool RendererOpenGL::texture_bind_2d_array_id(unsigned id, uint64_t unit) {
    return id != 0 && unit_bind(*this, GL_TEXTURE_2D_ARRAY, id, unit);
}
bool RendererOpenGL::texture_bind_2d_multisample_id(unsigned id, uint64_t unit) {
    return id != 0 && unit_bind(*this, GL_TEXTURE_2D_MULTISAMPLE, id, unit);
}

bool RendererOpenGL::texture_2d_bind_id(unsigned id, uint64_t unit) {
    if (unit >= state_cache.num_texture_units()) return false;
    // An id of 0 is passed on and clears the 2D binding of the unit, the difference from
    // texture_bind_2d_id.
    state_cache.texture_bind_unit(unit, GL_TEXTURE_2D, id);
    return true;
}

bool RendererOpenGL::texture_rect_bind_id(unsigned id, uint64_t unit) {
    if (unit >= state_cache.num_texture_units()) return false;
    state_cache.texture_bind_unit(unit, GL_TEXTURE_RECTANGLE, id);
    return true;
}

bool RendererOpenGL::texture_2d_bind_id_current_unit(unsigned id) {
    // There is no unit to check here; the bind goes to the unit that is active at the time, and 0
    // unbinds.
    state_cache.texture_bind(GL_TEXTURE_2D, id);
    return true;
}

bool RendererOpenGL::texture_unbind_unit(unsigned unit) {
    if (unit >= state_cache.num_texture_units()) return false;
    state_cache.active_texture_set(unit);
    for (unsigned target : UNIT_TARGETS)
        state_cache.texture_bind(target, 0);
    // Fixed-function enables and coordinate arrays exist on compatibility
    // contexts only, and only on the first GL_MAX_TEXTURE_UNITS and
    // GL_MAX_TEXTURE_COORDS units, fewer than the sampler units.
    const bool compatibility = gl_current_context_is_compatibility();
    // Both counts stay 0 outside a compatibility context. The comparisons with unit further down
    // are then false, which skips the fixed-function steps without a second test.
    GLint fixed_units = 0;
    GLint coord_units = 0;
    if (compatibility) {
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixed_units);
        glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coord_units);
    }
    // glDisable for a texture target acts on the active unit, so this has to happen before the
    // switch back to unit 0.
    if (unit < static_cast<unsigned>(fixed_units))
        for (unsigned target : ENABLE_TARGETS) glDisable(target);
    // Image units are a separate set with their own count, though the same number is used here.
    // Name 0 detaches the image; GL still checks the format argument, so a valid image format is
    // given.
    if (gl_functions.glBindImageTexture != nullptr) {
        GLint image_units = 0;
        glGetIntegerv(GL_MAX_IMAGE_UNITS, &image_units);
        if (unit < static_cast<unsigned>(image_units))
            gl_functions.glBindImageTexture(unit, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    }
    state_cache.active_texture_set(0);
    if (unit < static_cast<unsigned>(coord_units) && gl_functions.glClientActiveTexture != nullptr) {
        // The client-side unit is a selector of its own, apart from the active texture unit. It is
        // set for the one call and put back to unit 0, since later coordinate array calls would
        // otherwise address this unit.
        gl_functions.glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_functions.glClientActiveTexture(GL_TEXTURE0);
    }
    return true;
}

// Walks the sampler units only, so an image unit numbered beyond their count is not cleared.
bool RendererOpenGL::texture_unbind_all() {
    for (uint64_t unit = 0; unit < state_cache.num_texture_units(); ++unit)
        texture_unbind_unit(static_cast<unsigned>(unit));
    state_cache.active_texture_set(0);
    return true;
}

bool RendererOpenGL::texture_image_bind(TextureData* texture, uint64_t unit, DATA_ACCESS_TYPE access) {
    if (gl_functions.glBindImageTexture == nullptr) return false;
    GLint image_units = 0;
    glGetIntegerv(GL_MAX_IMAGE_UNITS, &image_units);
    // Image units are counted separately from sampler units, and there may be far fewer of them. A
    // texture must pass both this limit and the one for sampler units below; unbinding with null
    // needs only this one.
    if (unit >= static_cast<uint64_t>(image_units)) return false;
    if (texture == nullptr) {
        gl_functions.glBindImageTexture(static_cast<GLuint>(unit), 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        return true;
    }
    if (unit >= state_cache.num_texture_units() || texture->get_opengl_texture_id() == 0) return false;
    // An access value other than the two tested becomes read and write, the widest choice.
    const GLenum gl_access = access == DATA_ACCESS_TYPE_WRITE_ONLY  ? GL_WRITE_ONLY
                             : access == DATA_ACCESS_TYPE_READ_ONLY ? GL_READ_ONLY
                                                                     : GL_READ_WRITE;
    // Chooses the format in which shaders see the image. It must be one of GL's sized image
    // formats, so the generic internal formats of PIXEL_FORMATS, such as GL_RGBA, cannot be passed
    // here.
    GLenum format = GL_RGBA;
    switch (texture->get_pixel_format()) {
    case 3:
    case 4:
        format = GL_RGBA8;
        break;
    case 6:
        format = GL_RGBA32F;
        break;
    case 7:
        format = GL_R32F;
        break;
    case 11:
        format = GL_R8;
        break;
    case 12:
        format = GL_RG8;
        break;
    default:
        // GL_RGBA is no image format; the closest one that is.
        format = GL_RGBA8;
        break;
    }
    // Attaches the single level named by image_bind_mip_level. GL_FALSE with layer 0 means that of
    // a layered texture only the first layer is reachable.
    gl_functions.glBindImageTexture(static_cast<GLuint>(unit), texture->get_opengl_texture_id(),
                                    texture->image_bind_mip_level, GL_FALSE, 0, gl_access, format);
    return true;
}

// --- parameters -------------------------------------------------------------------------------

bool RendererOpenGL::texture_set_addressing_mode(TextureData* texture, SAMPLER_ADDRESSING_MODE mode) {
    // Changes the texture bound to this target on the active unit; the record supplies only the
    // target, and the mode is not stored in it. A mode not tested below clamps to the edge.
    const unsigned target = texture_target_of(texture);
    GLint wrap = GL_CLAMP_TO_EDGE;
    if (mode == SAMPLER_ADDRESSING_MODE_REPEAT) wrap = GL_REPEAT;
    if (mode == SAMPLER_ADDRESSING_MODE_MIRRORED_REPEAT) wrap = GL_MIRRORED_REPEAT;
    if (mode == SAMPLER_ADDRESSING_MODE_CLAMP_TO_BORDER) wrap = GL_CLAMP_TO_BORDER;
    // Rectangle textures take only the clamping modes.
    if (target == GL_TEXTURE_RECTANGLE && (wrap == GL_REPEAT || wrap == GL_MIRRORED_REPEAT)) wrap = GL_CLAMP_TO_EDGE;
    // The R axis is set for 2D textures as well, where sampling does not use it.
    for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) glTexParameteri(target, p, wrap);
    return true;
}

bool RendererOpenGL::texture_set_filtering_mode(TextureData* texture, SAMPLER_FILTERING_MODE mode) {
    // Null is refused here, unlike in texture_set_addressing_mode, because the choice needs the
    // record's highest level.
    if (texture == nullptr) return false;
    const unsigned target = texture_target_of(texture);
    // Mipmap filters are used only when the record has levels above 0. On a one-level texture the
    // trilinear mode becomes plain GL_LINEAR, and a rectangle texture does not accept mipmap
    // filters at all.
    const bool levels = texture->mipmap_max_level > 0 && target != GL_TEXTURE_RECTANGLE;
    GLint mag = GL_LINEAR;
    GLint min = levels ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    if (mode == SAMPLER_FILTERING_MODE_NEAREST) {
        mag = GL_NEAREST;
        min = levels ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else if (mode == SAMPLER_FILTERING_MODE_TRILINEAR) {
        min = levels ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    // Magnification has no mipmap variants, so mag only tells nearest from linear while min
    // carries the level choice.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    return true;
}

bool RendererOpenGL::texture_set_anisotropy(TextureData* texture, float anisotropy) {
    // Written as a negated comparison so that NaN is refused along with values below 1, the
    // smallest degree GL accepts.
    if (!(anisotropy >= 1.0f)) return false;
    const float max = get_max_texture_anisotropy();
    // A limit below 1 leaves the parameter alone. The creation functions ignore the false result
    // and go on without anisotropy.
    if (!(max >= 1.0f)) return false;
    // Lowers the request to the context's limit: 16 on a context that offers 8 sets 8. The record
    // keeps the value it had.
    glTexParameterf(texture_target_of(texture), GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, max));
    return true;
}

namespace {

// The false result tells the caller that the context has no such switch, not that a GL call
// failed. The enable applies to the active unit only.
bool target_state_set(unsigned target, bool enabled) {
    // Fixed-function texture enables exist on compatibility contexts only.
    if (!gl_current_context_is_compatibility()) return false;
    if (enabled)
        glEnable(target);
    else
        glDisable(target);
    return true;
}

} // namespace

bool RendererOpenGL::texture_set_state(TextureData* texture, bool enabled) {
    const unsigned target = texture_target_of(texture);
    // 2D array and multisample textures have no fixed-function enable, and glEnable would raise
    // GL_INVALID_ENUM for them. A null texture counts as 2D and passes.
    if (std::find(std::begin(ENABLE_TARGETS), std::end(ENABLE_TARGETS), target) == std::end(ENABLE_TARGETS))
        return false;
    return target_state_set(target, enabled);
}
bool RendererOpenGL::texture_1d_set_state(bool enabled) { return target_state_set(GL_TEXTURE_1D, enabled); }
bool RendererOpenGL::texture_2d_set_state(bool enabled) { return target_state_set(GL_TEXTURE_2D, enabled); }
bool RendererOpenGL::texture_3d_set_state(bool enabled) { return target_state_set(GL_TEXTURE_3D, enabled); }
bool RendererOpenGL::texture_cube_set_state(bool enabled) { return target_state_set(GL_TEXTURE_CUBE_MAP, enabled); }

// --- textures of render targets ---------------------------------------------------------------

namespace {

// Makes the record describe an attachment without copying pixels: the name, size and format are
// taken from the target. The texture is valid only as long as the attachment exists, and has to be
// initialised again if the target gets new textures.
bool texture_show(TextureData* texture, GpuRenderTarget* target, unsigned name) {
    if (texture == nullptr || target == nullptr) return false;
    texture->set_opengl_texture_id(name);
    texture->texture_type = TEXTURE_TYPE_2D;
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    texture->image.width = static_cast<uint64_t>(target->width < 0 ? 0 : target->width);
    texture->image.height = static_cast<uint64_t>(target->height < 0 ? 0 : target->height);
    texture->image.depth = 1;
    texture->image.pixel_format = target->pixel_format;
    // Together with the loaded state set below, this makes creation_skipped leave the name alone,
    // and it stops texture_unload from deleting a texture that belongs to the render target.
    texture->borrows_gpu_texture = true;
    texture->set_loaded_in_gpu_memory_state(true);
    return true;
}

} // namespace

bool RendererOpenGL::texture_init_color_from_render_target(RendererGpu*, TextureData* texture,
                                                           GpuRenderTarget* target, uint64_t attachment) {
    if (target == nullptr) return false;
    // Attachments are numbered 0 to 7, and a larger number shows the first one instead of failing.
    return texture_show(texture, target, target->gl_get_color_texture(attachment > 7 ? 0 : attachment));
}

bool RendererOpenGL::texture_init_depth_from_render_target(RendererGpu*, TextureData* texture,
                                                           GpuRenderTarget* target) {
    // Tested here as well as in texture_show, because the depth texture is asked from the target
    // before that function is entered.
    if (target == nullptr) return false;
    return texture_show(texture, target, target->gl_get_depth_texture());
}

} // namespace qvk
