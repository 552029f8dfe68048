/*
 * Blends the touched part of a CPU-drawn surface over the host's framebuffer. create builds a
 * small shader program, a vertex array with its buffer, and one texture; each draw then uploads
 * the touched rectangle into that texture and draws one quad over the same area. SavedState
 * brackets the GL work in both, so the host finds its bindings, enables and unpack settings as
 * they were. create must succeed before draw does anything, and create, draw and the deletes in
 * destroy need the same GL context to be current.
 */
#include "qvk/gui/nvg_gl_private.h"

#include "qvk/renderer_gl/gl_function_table.h"

#include <cstdio>

namespace qvk::nvg {

namespace {

// Newer entry points come from this shared table, while old ones such as glBindTexture are called
// directly.
const GlSharedFunctions& gl() {
    return gl_shared_functions();
}

// glBindSampler is not in this list because the code can do without it: each use tests it for
// null. An entry point added to this file needs a test here or a null test of its own.
bool functions_present() {
    const GlSharedFunctions& f = gl();
    return f.glCreateShader && f.glShaderSource && f.glCompileShader && f.glGetShaderiv && f.glDeleteShader &&
           f.glCreateProgram && f.glAttachShader && f.glBindAttribLocation && f.glLinkProgram &&
           f.glGetProgramiv && f.glDeleteProgram && f.glUseProgram && f.glGetUniformLocation &&
           f.glUniform1i && f.glGenVertexArrays && f.glBindVertexArray && f.glDeleteVertexArrays &&
           f.glGenBuffers && f.glBindBuffer && f.glBufferData && f.glDeleteBuffers &&
           f.glVertexAttribPointer && f.glEnableVertexAttribArray && f.glActiveTexture &&
           f.glBlendFuncSeparate && f.glBlendEquation;
}

// No #version line here: create picks one to suit the context and compile puts it in front.
// Positions arrive in clip space already, so there is no matrix.
const char* const VERTEX_BODY = R"(
in vec2 position;
in vec2 uv;
out vec2 v_uv;
void main() {
    v_uv = uv;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

const char* const FRAGMENT_BODY = R"(
uniform sampler2D surface;
in vec2 v_uv;
out vec4 colour;
void main() {
    colour = texture(surface, v_uv);
}
)";

// Returns 0 on failure, with the shader object already deleted. GLSL wants #version ahead of the
// code, so it goes in as the first of two strings that GL joins; the null lengths mean both are
// zero-terminated.
unsigned compile(GLenum type, const char* version, const char* body) {
    const unsigned shader = gl().glCreateShader(type);
    const char* sources[2] = {version, body};
    gl().glShaderSource(shader, 2, sources, nullptr);
    gl().glCompileShader(shader);
    GLint ok = 0;
    gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    gl().glDeleteShader(shader);
    return 0;
}

// What a draw changes, read before and put back after.
struct SavedState {
    // GL's integer queries write GLint, so object names are held signed here and converted back in
    // write.
    GLint program = 0, vao = 0, array_buffer = 0, unpack_buffer = 0, active_texture = 0, texture = 0;
    GLint row_length = 0, skip_pixels = 0, skip_rows = 0, alignment = 4;
    GLint src_rgb = 0, dst_rgb = 0, src_alpha = 0, dst_alpha = 0, equation_rgb = 0, equation_alpha = 0;
    GLboolean blend = 0, depth = 0, cull = 0, scissor = 0, stencil = 0;
    // Stays 0 when glBindSampler is missing, and write then leaves samplers alone.
    GLint sampler = 0;

    void read() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
        // Texture and sampler bindings belong to a unit, so unit 0 is selected before they are
        // read. The host's active unit has to be read before this line, or it would be lost.
        gl().glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        if (gl().glBindSampler != nullptr) glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip_pixels);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_BLEND_SRC_RGB, &src_rgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst_rgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &src_alpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst_alpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_rgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation_alpha);
        blend = glIsEnabled(GL_BLEND);
        depth = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
    }

    static void enable(GLenum cap, GLboolean on) {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }

    // Must run with unit 0 still active, as read left it. The blend equations are read but not
    // written here; draw deals with them itself.
    void write() const {
        enable(GL_BLEND, blend);
        enable(GL_DEPTH_TEST, depth);
        enable(GL_CULL_FACE, cull);
        enable(GL_SCISSOR_TEST, scissor);
        enable(GL_STENCIL_TEST, stencil);
        gl().glBlendFuncSeparate(src_rgb, dst_rgb, src_alpha, dst_alpha);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, skip_rows);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        if (gl().glBindSampler != nullptr) gl().glBindSampler(0, sampler);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Comes after the sampler and texture are back on unit 0; switching first would bind the
        // texture to the host's unit instead.
        gl().glActiveTexture(active_texture);
        gl().glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_buffer);
        gl().glBindBuffer(GL_ARRAY_BUFFER, array_buffer);
        gl().glBindVertexArray(vao);
        gl().glUseProgram(program);
    }
};

} // namespace

int gl_current_major_version() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // sscanf gives 0 or EOF when the text does not start with a number, and both count as no
    // version. The major number alone is enough here, whereas create needs both parts.
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) < 1) return 0;
    return major;
}

NvgGlCompositor::~NvgGlCompositor() {
    destroy();
}

bool NvgGlCompositor::create() {
    if (!functions_present()) return false;
    const auto* version_text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // "3.1" passes and gets GLSL 1.30, "3.2" and "4.0" get 1.50, and "2.1" is refused. The
    // shaders' in and out variables need at least 1.30.
    if (version_text == nullptr || std::sscanf(version_text, "%d.%d", &major, &minor) != 2 || major < 3)
        return false;
    // GLSL 1.50 from GL 3.2, where core profiles begin.
    const char* version = (major > 3 || minor >= 2) ? "#version 150\n" : "#version 130\n";
    const unsigned vs = compile(GL_VERTEX_SHADER, version, VERTEX_BODY);
    const unsigned fs = compile(GL_FRAGMENT_SHADER, version, FRAGMENT_BODY);
    // Either shader may have failed alone, so the one that did compile is deleted before giving
    // up.
    if (vs == 0 || fs == 0) {
        if (vs != 0) gl().glDeleteShader(vs);
        if (fs != 0) gl().glDeleteShader(fs);
        return false;
    }
    program_ = gl().glCreateProgram();
    gl().glAttachShader(program_, vs);
    gl().glAttachShader(program_, fs);
    // Locations take effect only at link time, so they are fixed before glLinkProgram. 0 and 1
    // must match the glVertexAttribPointer calls below.
    gl().glBindAttribLocation(program_, 0, "position");
    gl().glBindAttribLocation(program_, 1, "uv");
    gl().glLinkProgram(program_);
    // Attached shaders are only marked for deletion, and go away together with the program.
    gl().glDeleteShader(vs);
    gl().glDeleteShader(fs);
    GLint linked = 0;
    gl().glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        destroy();
        return false;
    }
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    max_side_ = max_texture;

    // Host state is changed from here on, so the save comes first. The early returns above have no
    // bindings to restore.
    SavedState saved;
    saved.read();
    gl().glUseProgram(program_);
    // A uniform is set on the program in use, hence glUseProgram first. The 0 is texture unit 0,
    // where draw binds its texture.
    gl().glUniform1i(gl().glGetUniformLocation(program_, "surface"), 0);
    gl().glGenVertexArrays(1, &vao_);
    gl().glGenBuffers(1, &vbo_);
    gl().glBindVertexArray(vao_);
    gl().glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Room for four vertices of four floats, x y u v: 64 bytes in all, 16 per vertex, with uv
    // starting at byte 8. draw refills it each time.
    gl().glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 16, nullptr, GL_STREAM_DRAW);
    gl().glEnableVertexAttribArray(0);
    gl().glEnableVertexAttribArray(1);
    // The vertex array records the buffer bound at this moment, so vbo_ must be bound before these
    // two calls.
    gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 4, nullptr);
    gl().glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 4,
                               reinterpret_cast<const void*>(sizeof(float) * 2));
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. Nearest also keeps pixels sharp when the viewport has the surface's size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    saved.write();
    return true;
}

void NvgGlCompositor::destroy() {
    // With nothing made there is nothing to delete, so destroying twice, or without a create, does
    // no GL work.
    if (program_ == 0 && vao_ == 0 && vbo_ == 0 && texture_ == 0) return;
    if (functions_present()) {
        if (texture_ != 0) glDeleteTextures(1, &texture_);
        if (vbo_ != 0) gl().glDeleteBuffers(1, &vbo_);
        if (vao_ != 0) gl().glDeleteVertexArrays(1, &vao_);
        if (program_ != 0) gl().glDeleteProgram(program_);
    }
    // The zeroed program_ makes draw return early, and the zeroed size makes the first draw after
    // a new create allocate the texture again.
    program_ = vao_ = vbo_ = texture_ = 0;
    texture_width_ = texture_height_ = 0;
}

void NvgGlCompositor::draw(const vg::Context& context) {
    const vg::PixelRect r = context.touched();
    const int sw = context.surface_width(), sh = context.surface_height();
    // Tested before any state is read or changed, so an untouched surface costs no GL calls.
    if (program_ == 0 || r.empty() || context.pixels() == nullptr) return;
    SavedState saved;
    saved.read(); // leaves unit 0 active
    // A sampler object left by the host on unit 0 would override the texture's own filter and wrap
    // settings.
    if (gl().glBindSampler != nullptr) gl().glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // While an unpack buffer is bound, GL takes the pixel pointer as an offset into that buffer
    // rather than as an address.
    gl().glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (texture_width_ != sw || texture_height_ != sh) {
        // The unsized format lets the driver store the texture as the BGRA
        // bytes it is given: with GL_RGBA8 Mesa's software drivers keep RGBA
        // and reorder every pixel of every upload.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sw, sh, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        texture_width_ = sw;
        texture_height_ = sh;
    }
    // Stride is in bytes and GL counts row length in pixels of 4 bytes. With the two skips GL
    // finds the rectangle itself, so the upload is given the address of the surface's first pixel.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, context.stride() / 4);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.x);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, r.y);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Cairo's ARGB32 words are B, G, R, A bytes in memory on this machine.
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE, context.pixels());

    // Surface rows run top down; the quad's texture rows follow them.
    const float x0 = 2.0f * r.x / sw - 1, x1 = 2.0f * (r.x + r.w) / sw - 1;
    // For a 200 by 100 surface touched at (50, 25) with size 100 by 50, x runs from -0.5 to 0.5
    // and y from 0.5 down to -0.5, while u and v both run from 0.25 to 0.75. Only texels uploaded
    // in this draw are sampled, so stale ones outside the rectangle do not show.
    const float y0 = 1 - 2.0f * r.y / sh, y1 = 1 - 2.0f * (r.y + r.h) / sh;
    const float u0 = static_cast<float>(r.x) / sw, u1 = static_cast<float>(r.x + r.w) / sw;
    const float v0 = static_cast<float>(r.y) / sh, v1 = static_cast<float>(r.y + r.h) / sh;
    // Strip order is top left, top right, bottom left, bottom right. The first triangle runs
    // clockwise, a back face by GL's default, which is one reason culling is turned off below.
    const float quad[16] = {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1, x1, y1, u1, v1};
    gl().glBindVertexArray(vao_);
    // The array buffer binding is not part of the vertex array, so it has to be bound again for
    // glBufferData.
    gl().glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl().glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    gl().glUseProgram(program_);
    glEnable(GL_BLEND);
    gl().glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Without glBlendEquationSeparate a host's split equations could not be
    // put back, so they are only changed when not already additive.
    const bool additive = saved.equation_rgb == GL_FUNC_ADD && saved.equation_alpha == GL_FUNC_ADD;
    if (!additive) gl().glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (!additive) gl().glBlendEquation(saved.equation_rgb);
    saved.write();
}

} // namespace qvk::nvg
