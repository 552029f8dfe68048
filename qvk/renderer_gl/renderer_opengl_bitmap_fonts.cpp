// RendererOpenGL: bitmap fonts drawn with display lists. List base + c holds
// one glBitmap of code point c, rendered by the platform's font faces, and
// text is drawn by calling the lists of its bytes.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/font_data.h"
#include "qvk/platform/font_faces.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvk {

namespace {

constexpr GLsizei FONT_LISTS = 256;
constexpr uint32_t FONT_GLYPHS = 255; // code points 0 to 254

platform::FontFace* font_face(const FontData* font) {
    return static_cast<platform::FontFace*>(font->gdi_font);
}

// glBitmap reads rows bottom first; FreeType gives them top first.
void glyph_list_compile(GLuint list, const platform::MonoGlyph& glyph) {
    std::vector<GLubyte> flipped(glyph.bits.size());
    for (int row = 0; row < glyph.rows; ++row)
        std::memcpy(flipped.data() + static_cast<size_t>(glyph.rows - 1 - row) * glyph.pitch,
                    glyph.bits.data() + static_cast<size_t>(row) * glyph.pitch, static_cast<size_t>(glyph.pitch));
    glNewList(list, GL_COMPILE);
    // The origin is the pen on the baseline: the bitmap's lower left lies
    // `left` right of it and `rows - top` below it.
    glBitmap(glyph.width, glyph.rows, static_cast<GLfloat>(-glyph.left), static_cast<GLfloat>(glyph.rows - glyph.top),
             static_cast<GLfloat>(glyph.advance), 0.0f, flipped.empty() ? nullptr : flipped.data());
    glEndList();
}

// How many bytes of `text` to draw: never past its end, whatever the length.
GLsizei text_length(const char* text, int length) {
    return static_cast<GLsizei>(strnlen(text, static_cast<size_t>(length)));
}

// The window pixel of step "x, y from the top of the stored viewport": a
// zero-size viewport there makes the raster position land on it.
void raster_position_place(const FontData* font, int x, int y) {
    const auto height = static_cast<int>(std::llabs(font->height));
    glViewport(font->viewport_x + x - 1, font->viewport_y + font->viewport_height - height - y - 1, 0, 0);
    glRasterPos4f(0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace

bool RendererOpenGL::bitmap_font_usable(const char* operation, const FontData* font, const char* text, int length) {
    if (font == nullptr || text == nullptr || length <= 0) return false;
    if (font->list_base == 0) return false;
    if (!compatibility_context()) {
        renderer_tracef_warning("%s() - display lists need a compatibility context", operation);
        return false;
    }
    return true;
}

bool RendererOpenGL::bitmap_font_win32_create(FontData* font) {
    if (font == nullptr) return false;
    if (!compatibility_context()) {
        renderer_tracef_warning("bitmap_font_win32_create() - display lists need a compatibility context");
        return false;
    }
    // A record made again drops what it held first.
    bitmap_font_win32_kill(font);
    char family[FontData::FACE_NAME_SIZE] = {};
    std::memcpy(family, font->face_name, sizeof family - 1);
    const GLuint base = glGenLists(FONT_LISTS);
    if (base == 0) return false;
    font->list_base = base;
    font->renderer_id = get_id();
    platform::FontFace* face = platform::font_face_open(family[0] != '\0' ? family : "Arial", font->height, true);
    if (face == nullptr) {
        glDeleteLists(base, FONT_LISTS);
        font->list_base = 0;
        return false;
    }
    font->gdi_font = face;
    font->gdi_previous_object = nullptr;

    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    platform::MonoGlyph glyph;
    for (uint32_t c = 0; c < FONT_GLYPHS; ++c) {
        // A code point the face lacks keeps an empty list: it draws nothing
        // and moves nothing, as a missing glyph in the lists did before.
        if (platform::font_face_render_glyph(face, c, &glyph)) glyph_list_compile(base + c, glyph);
    }
    glPopClientAttrib();
    return true;
}

bool RendererOpenGL::bitmap_font_win32_kill(FontData* font) {
    if (font == nullptr) return false;
    if (font->list_base != 0 && compatibility_context()) glDeleteLists(font->list_base, FONT_LISTS);
    font->list_base = 0;
    platform::font_face_close(font_face(font));
    font->gdi_font = nullptr;
    return true;
}

bool RendererOpenGL::bitmap_font_win32_render(FontData* font, int x, int y, float r, float g, float b, float a,
                                              const char* text, int length) {
    if (!bitmap_font_usable("bitmap_font_win32_render", font, text, length)) return false;
    bitmap_font_states_set();
    glColor4f(r, g, b, a);
    glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    raster_position_place(font, x, y);
    glPopAttrib();
    glListBase(font->list_base);
    glCallLists(text_length(text, length), GL_UNSIGNED_BYTE, text);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

bool RendererOpenGL::bitmap_font_win32_render_3d(FontData* font, float x, float y, float z, float r, float g, float b,
                                                 float a, const char* text, int length) {
    if (!bitmap_font_usable("bitmap_font_win32_render_3d", font, text, length)) return false;
    bitmap_font_states_set();
    glColor4f(r, g, b, a);
    glRasterPos4f(x, y, z, 1.0f);
    glListBase(font->list_base);
    glCallLists(text_length(text, length), GL_UNSIGNED_BYTE, text);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

bool RendererOpenGL::bitmap_font_win32_batch_begin(FontData* font) {
    if (font == nullptr || !compatibility_context()) return false;
    if (bitmap_font_batch_open_) bitmap_font_win32_batch_end();
    bitmap_font_states_set();
    glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glListBase(font->list_base);
    bitmap_font_batch_open_ = true;
    return true;
}

bool RendererOpenGL::bitmap_font_win32_batch_render(FontData* font, int x, int y, float r, float g, float b, float a,
                                                    const char* text, int length) {
    if (!bitmap_font_usable("bitmap_font_win32_batch_render", font, text, length)) return false;
    glColor4f(r, g, b, a);
    // Each draw saves and restores the viewport and matrix mode itself, so a
    // batch holds any number of draws; the batch's own save ends at batch_end.
    glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    raster_position_place(font, x, y);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    glCallLists(text_length(text, length), GL_UNSIGNED_BYTE, text);
    return true;
}

bool RendererOpenGL::bitmap_font_win32_batch_end() {
    if (bitmap_font_batch_open_) {
        glPopAttrib();
        bitmap_font_batch_open_ = false;
    }
    if (compatibility_context()) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

// Bitmaps are drawn without blending or depth test.
void RendererOpenGL::bitmap_font_states_set() {
    state_cache.blend_set(false);
    state_cache.depth_test_set(false);
}

} // namespace qvk
