// RendererOpenGL: render targets as framebuffer objects, their bind stack,
// clears, faces, layers, resizing and read-back; blits between bare
// framebuffer names.
//
// Desktop GL has depth textures (and depth cube maps from 3.0) without any
// extension name, so the depth kinds are honoured as asked. A blit of an
// integer colour buffer is made with GL_NEAREST, the only filter GL takes for
// integers.
//
// Sections: init; use; framebuffers by GL name.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/gpu_render_target.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace qvk {

namespace {

// Row p is PIXEL_FORMAT p; row 0 (RGBA 8-bit) stands for every format not listed.
constexpr GlPixelFormat TARGET_FORMATS[] = {
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1},             // other
    {GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE, 1},              // 1
    {GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE, 1},              // 2
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1},             // 3
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 1},             // 4
    {GL_RGB32F, GL_RGB, GL_FLOAT, 2},                     // 5
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 2},                   // 6
    {GL_R32F, GL_RED, GL_FLOAT, 2},                       // 7
    {GL_RGB16F, GL_RGB, GL_FLOAT, 2},                     // 8
    {GL_RGBA16F, GL_RGBA, GL_FLOAT, 2},                   // 9
    {GL_R16F, GL_RED, GL_FLOAT, 2},                       // 10
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1},             // 11
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1},             // 12
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 3},       // 13
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 3},       // 14
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 3},   // 15
    {GL_R32I, GL_RED_INTEGER, GL_INT, 3},                 // 16
    {GL_RG32I, GL_RG_INTEGER, GL_INT, 3},                 // 17
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 3},             // 18
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 3},     // 19
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 3},     // 20
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 3}, // 21
    {GL_R16I, GL_RED_INTEGER, GL_SHORT, 3},               // 22
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 3},               // 23
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 3},           // 24
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 3},       // 25
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 3},       // 26
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 3},   // 27
    {GL_R8I, GL_RED_INTEGER, GL_BYTE, 3},                 // 28
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 3},                 // 29
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 3},             // 30
};

// Holds the sized internal formats of rows 13 to 30 of TARGET_FORMATS, the rows whose last field
// is 3. A new integer row there needs its format here too, or gl_internal_format_is_integer will
// answer false for it.
constexpr unsigned INTEGER_FORMATS[] = {GL_R32UI,   GL_RG32UI, GL_RGBA32UI, GL_R32I,  GL_RG32I,  GL_RGBA32I,
                                        GL_R16UI,   GL_RG16UI, GL_RGBA16UI, GL_R16I,  GL_RG16I,  GL_RGBA16I,
                                        GL_R8UI,    GL_RG8UI,  GL_RGBA8UI,  GL_R8I,   GL_RG8I,   GL_RGBA8I};

std::atomic<bool> radeon_state{false};

// When GL rejects the name it leaves v untouched, so a failed query reads as 0. Callers that need
// at least one of something, such as color_limit, handle that 0 themselves.
int gl_int(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Gives the GL part of the record a known start before any init function fills it. GL names held
// until then are forgotten, not deleted, so a target that is still live has to go through
// gpu_render_target_cleanup before it is initialised again.
void fbo_reset(GpuRenderTarget* t) {
    GpuRenderTargetDataGL& gl = t->gl;
    // The framebuffer name returns to its initial value here as well. The next
    // gpu_render_target_bind tests that name for 0 to decide whether to create a framebuffer.
    gl = GpuRenderTargetDataGL();
    gl.texture_target = GL_TEXTURE_2D;
    gl.color_filter = GL_NEAREST;
    gl.color_wrap = GL_CLAMP;
    gl.color_internal_format = GL_RGBA;
    gl.color_pixel_format = GL_RGBA;
    gl.color_pixel_type = GL_UNSIGNED_BYTE;
    // None of the init functions changes this field, and depth_texture_2d allocates with the same
    // constant. gpu_render_target_resize depends on that match when it allocates depth storage
    // again from the record.
    gl.depth_internal_format = GL_DEPTH_COMPONENT32;
    gl.depth_filter = GL_NEAREST;
    gl.depth_wrap = GL_CLAMP;
}

// Keeps all three parts of the format, because gpu_render_target_resize calls glTexImage2D again
// long after creation and has only the record to go by.
void formats_store(GpuRenderTarget* t, const GlPixelFormat& f) {
    t->gl.color_internal_format = f.internal_format;
    t->gl.color_pixel_format = f.pixels;
    t->gl.color_pixel_type = f.type;
}

// Colour attachments GL takes at once, never more than the record holds.
uint64_t color_limit() {
    // Each colour output needs both an attachment point and a draw buffer, so the smaller limit
    // decides. With 8 attachments and 4 draw buffers, n is 4.
    const int n = std::min(gl_int(GL_MAX_COLOR_ATTACHMENTS), gl_int(GL_MAX_DRAW_BUFFERS));
    // A failed query gives 0, which is raised to 1 so that a target can still have one colour
    // buffer. The upper bound protects the fixed arrays of the record that are indexed by
    // attachment.
    return std::min<uint64_t>(n > 0 ? static_cast<uint64_t>(n) : 1, GPU_RENDER_TARGET_MAX_COLORS);
}

// Counts the levels of a full mipmap chain by halving the longer side until it reaches 0. For 5x3
// the size goes 5, 2, 1, 0, which makes 3 levels; for 256x64 it makes 9. The result is a count,
// and a size of 0 gives 0.
int mip_levels(int width, int height) {
    int size = std::max(width, height);
    int levels = 0;
    while (size > 0) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Routes fragment output i to colour attachment i of the bound framebuffer. The count must not
// exceed GPU_RENDER_TARGET_MAX_COLORS, the length of the local array; callers keep to that by
// bounding it with color_limit first.
void draw_buffers_set(const GlFunctionTable& gl_functions, uint64_t count) {
    // Without glDrawBuffers the framebuffer keeps its initial draw buffer, which for a framebuffer
    // object is colour attachment 0.
    if (gl_functions.glDrawBuffers == nullptr || count == 0) return;
    GLenum buffers[GPU_RENDER_TARGET_MAX_COLORS];
    for (uint64_t i = 0; i < count; ++i) buffers[i] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
    gl_functions.glDrawBuffers(static_cast<GLsizei>(count), buffers);
}

// Acts on whichever texture is bound to the target, so it has to run after depth_texture_2d and
// before that texture is unbound.
void depth_texture_mode_luminance(unsigned target) {
    // A fixed-function parameter: core profiles do not know it.
    if (gl_current_context_is_compatibility()) glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
}

// A 2D depth texture with the given filter, clamped to its edge.
unsigned depth_texture_2d(GlStateCache& state_cache, unsigned target, int width, int height, GLint filter) {
    // The new texture is left bound on the active unit when the function returns.
    // fbo_create_depth_only uses this to set more parameters, while the cube and array init
    // functions unbind it themselves.
    GLuint name = 0;
    glGenTextures(1, &name);
    state_cache.texture_bind(target, name);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rectangle textures have a single level and no mipmap range. For the other targets, level 0
    // is declared the only level, so the texture counts as complete without further images.
    if (target != GL_TEXTURE_RECTANGLE) {
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    }
    // The null pointer allocates storage without uploading anything, so the depth values are
    // undefined until the first clear or draw.
    glTexImage2D(target, 0, GL_DEPTH_COMPONENT32, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    return name;
}

// Makes a depth buffer that can be attached but not sampled. The sample count must equal that of
// the colour attachments, otherwise the framebuffer is incomplete; callers therefore pass the
// count they have already clamped. The unsized GL_DEPTH_COMPONENT leaves the precision to the
// driver.
unsigned depth_renderbuffer(const GlFunctionTable& gl_functions, int width, int height, int samples) {
    GLuint name = 0;
    gl_functions.glGenRenderbuffers(1, &name);
    gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 0)
        gl_functions.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT, width,
                                                      height);
    else
        gl_functions.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
    gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Judges the framebuffer bound at the moment of the call, so it must run after the last attachment
// and before init_finish unbinds the target. The text is a format string with exactly one
// conversion, for the unsigned status value.
bool status_check(RendererOpenGL& r, const char* text) {
    const GLenum status = r.gl_functions.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    r.tracef_error(text, static_cast<unsigned>(status));
    return false;
}

// Shared gate of the init functions and of resize. A target may mix textures and renderbuffers, so
// a side must fit the smaller of the two limits: with 16384 for renderbuffers and 8192 for
// textures, 8193 is refused.
bool size_usable(RendererOpenGL& r, int width, int height) {
    const int max = gl_int(GL_MAX_RENDERBUFFER_SIZE);
    // The limit is cut to the largest int before the cast, so a large 64-bit value cannot turn
    // negative and reject every size.
    const int max_texture =
        static_cast<int>(std::min<uint64_t>(r.state_cache.max_texture_size(), 0x7FFFFFFF));
    if (width <= 0 || height <= 0 || width > std::min(max, max_texture) || height > std::min(max, max_texture)) {
        r.renderer_tracef_error("GPU render target - size %dx%d is outside 1 to %d", width, height,
                                std::min(max, max_texture));
        return false;
    }
    // A context without framebuffer objects fails here too, but with no message, since the size
    // itself was acceptable.
    return r.gl_functions.glGenFramebuffers != nullptr;
}

// Undoes the bind made during init. The unbind pops the target from the stack, so a target created
// while another one is in use gives the framebuffer back to that other one.
void init_finish(RendererOpenGL& r, GpuRenderTarget* t, unsigned target) {
    r.gpu_render_target_unbind(t);
    r.state_cache.texture_bind(target, 0);
}

// Builds 2D, rectangle and multisampled targets in a fixed order: record, colour textures, depth
// storage, then bind, attach and check. When the check fails, the GL objects stay named in the
// record, and gpu_render_target_cleanup is what releases them.
bool fbo_create_color_depth(RendererOpenGL& r, GpuRenderTarget* t, unsigned target, int width, int height,
                            PIXEL_FORMAT format, uint64_t colors, bool depth_rb, bool linear, bool clamp,
                            int samples, bool mipmaps) {
    const GlFunctionTable& gl_functions = r.gl_functions;
    fbo_reset(t);
    // Asking for more samples than the driver has is not an error: 16 on a driver with 8 becomes
    // 8, and the record shows the count really used.
    if (samples > 0) samples = std::min(samples, gl_int(GL_MAX_SAMPLES));
    if (samples > 0 && gl_functions.glTexImage2DMultisample == nullptr) return false;
    const bool rect = target == GL_TEXTURE_RECTANGLE;
    // Neither rectangle nor multisampled textures have mipmap levels. Clearing the flag before it
    // is stored also keeps gpu_render_target_unbind from trying to build levels for them.
    if (rect || samples > 0) mipmaps = false;
    t->gl.texture_target = target;
    t->gl.rectangle = rect ? 1 : 0;
    t->width = width;
    t->height = height;
    t->pixel_format = format;
    t->samples = samples;
    t->depth_as_render_buffer = depth_rb;
    t->linear_filtering = linear;
    t->clamp_to_edge = clamp;
    t->mipmaps = mipmaps;
    // Surplus colour buffers are dropped silently instead of failing the call, so a caller should
    // look at num_colors afterwards. A request for 0 is valid and gives a target with depth alone.
    colors = std::min(colors, color_limit());
    t->num_colors = colors;

    GLint mag = GL_NEAREST;
    GLint min = GL_NEAREST;
    // Multisampled textures are fetched per sample and accept no filter parameters, so they keep
    // GL_NEAREST in the record.
    if (linear && samples <= 0) {
        mag = GL_LINEAR;
        // With mipmaps, one level is chosen and filtered linearly within it. A mipmap filter is
        // valid only for minification, which is why mag and min are kept apart.
        min = mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    }
    t->gl.color_filter = static_cast<uint32_t>(min);
    // Rectangle textures take only the clamping wraps.
    t->gl.color_wrap = clamp || rect ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GlPixelFormat f = gl_render_target_format(format);
    formats_store(t, f);

    // Creates the textures only; nothing can be attached until the framebuffer is bound further
    // down.
    for (uint64_t i = 0; i < colors; ++i) {
        // Texture i is built on unit i, or on the last unit when there are fewer units than
        // colours. Whatever was bound to this target on those units is replaced.
        r.state_cache.active_texture_set(std::min<uint64_t>(i, r.state_cache.num_texture_units() - 1));
        GLuint name = 0;
        glGenTextures(1, &name);
        r.state_cache.texture_bind(target, name);
        if (samples > 0) {
            // Multisampled storage takes no pixel format, type or data, and the samples need not
            // lie at fixed positions. That suits an attachment set made of multisampled textures
            // alone.
            gl_functions.glTexImage2DMultisample(target, samples, f.internal_format, width, height, GL_FALSE);
        } else {
            if (!rect) {
                glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
                glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipmaps ? mip_levels(width, height) : 0);
            }
            // Integer textures cannot be filtered linearly.
            const bool integer = f.source == 3;
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, integer ? GL_NEAREST : mag);
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, integer ? GL_NEAREST : min);
            glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(t->gl.color_wrap));
            glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(t->gl.color_wrap));
            glTexImage2D(target, 0, static_cast<GLint>(f.internal_format), width, height, 0, f.pixels, f.type,
                         nullptr);
            // The levels are generated from an image that has no content yet, in order to allocate
            // the whole chain. Without them the mipmap filter would make the texture incomplete
            // until the first unbind.
            if (mipmaps) gl_functions.glGenerateMipmap(target);
        }
        t->gl.color_textures[i] = name;
    }
    t->gl.num_color_textures = colors;
    // For these targets this is a second name for colour texture 0, not a texture of its own, so
    // it must not be deleted separately.
    t->gl.main_color_texture = t->gl.color_textures[0];
    r.state_cache.texture_bind(target, 0);
    // The depth texture below and the unbinding in init_finish both work on unit 0, whichever unit
    // the loop ended on.
    r.state_cache.active_texture_set(0);

    if (depth_rb) {
        // The clamped sample count goes along so that colour and depth agree.
        t->gl.depth_render_buffer = depth_renderbuffer(gl_functions, width, height, samples);
    } else if (samples > 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        r.state_cache.texture_bind(target, name);
        // Samples, size and the fixed-position flag repeat those of the colour textures, because
        // GL requires them to match across attachments.
        gl_functions.glTexImage2DMultisample(target, samples, GL_DEPTH_COMPONENT32, width, height, GL_FALSE);
        t->gl.depth_texture = name;
    } else {
        // Depth has just one level, so it takes the magnification filter: the minification one
        // could be a mipmap filter, for which this texture has no levels.
        t->gl.depth_texture = depth_texture_2d(r.state_cache, target, width, height, mag);
        t->gl.depth_filter = static_cast<uint32_t>(mag);
        t->gl.depth_wrap = GL_CLAMP_TO_EDGE;
    }

    // The attach calls below change the framebuffer that is currently bound, so the target must be
    // bound first. This call also creates the framebuffer object, since the record has none yet.
    r.gpu_render_target_bind(t);
    for (uint64_t i = 0; i < colors; ++i)
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i),
                                            target, t->gl.color_textures[i], 0);
    if (colors > 0) {
        draw_buffers_set(gl_functions, colors);
    } else {
        // With no colour attachment, both buffers must be GL_NONE. Under GL's older completeness
        // rules, a draw or read buffer naming an empty attachment makes the framebuffer
        // incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (t->gl.depth_render_buffer != 0)
        gl_functions.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                               t->gl.depth_render_buffer);
    else
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, t->gl.depth_texture,
                                            0);
    const bool complete = status_check(r, "GPU render target - FBO creation error: %.4X");
    init_finish(r, t, target);
    return complete;
}

// Builds a target whose only output is a depth texture that can be sampled. The colour fields of
// the record keep the values from fbo_reset, and num_colors of 0 tells readers that no colour
// exists.
bool fbo_create_depth_only(RendererOpenGL& r, GpuRenderTarget* t, unsigned target, int width, int height,
                           bool linear, bool clamp) {
    const GlFunctionTable& gl_functions = r.gl_functions;
    fbo_reset(t);
    t->gl.texture_target = target;
    t->gl.rectangle = target == GL_TEXTURE_RECTANGLE ? 1 : 0;
    t->width = width;
    t->height = height;
    // Describes the depth as one 32-bit float channel; it plays no part in choosing the storage,
    // which depth_texture_2d fixes.
    t->pixel_format = PIXEL_FORMAT_R_F32;
    t->num_colors = 0;
    t->samples = 0;
    t->linear_filtering = linear;
    t->clamp_to_edge = clamp;
    t->depth_as_render_buffer = false;
    r.state_cache.active_texture_set(0);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    t->gl.depth_texture = depth_texture_2d(r.state_cache, target, width, height, filter);
    t->gl.depth_filter = static_cast<uint32_t>(filter);
    t->gl.depth_wrap = GL_CLAMP_TO_EDGE;
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // This call and the next still act on the texture that depth_texture_2d left bound on unit 0.
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    depth_texture_mode_luminance(target);
    r.gpu_render_target_bind(t);
    gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, t->gl.depth_texture, 0);
    // Needed because nothing is attached for colour; the setting is stored in the framebuffer
    // object, so it holds for later binds as well.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete =
        status_check(r, "GPU render target - create depth only target - FBO creation error: %.4X");
    init_finish(r, t, target);
    return complete;
}

} // namespace

// The enum value is the row index. The table has rows 0 to 30, so a negative value or 31 and above
// yields the RGBA 8-bit row instead of reading past the end.
GlPixelFormat gl_render_target_format(PIXEL_FORMAT format) {
    if (format < 0 || format >= static_cast<int>(std::size(TARGET_FORMATS))) return TARGET_FORMATS[0];
    return TARGET_FORMATS[format];
}

// Renderbuffers differ from the texture table only in the two 8-bit three-channel formats: they
// become GL_RGB8 here, while the table stores them as GL_RGBA8.
unsigned gl_render_target_renderbuffer_format(PIXEL_FORMAT format) {
    // Renderbuffers keep no pixel order: blue-first formats store as their
    // red-first sized formats.
    if (format == PIXEL_FORMAT_RGB_U8 || format == PIXEL_FORMAT_BGR_U8) return GL_RGB8;
    return gl_render_target_format(format).internal_format;
}

// Compares against sized formats only, so a pixel format such as GL_RED_INTEGER gives false.
bool gl_internal_format_is_integer(unsigned internal_format) {
    return std::find(std::begin(INTEGER_FORMATS), std::end(INTEGER_FORMATS), internal_format) !=
           std::end(INTEGER_FORMATS);
}

// --- init -------------------------------------------------------------------------------------

bool RendererOpenGL::gpu_render_target_init_2d(RendererGpu*, GpuRenderTarget* target, int width, int height,
                                               PIXEL_FORMAT format, uint64_t num_colors, bool depth_as_render_buffer,
                                               bool linear_filtering, bool clamp_to_edge, int samples,
                                               bool mipmaps) {
    if (target == nullptr || !size_usable(*this, width, height)) return false;
    return fbo_create_color_depth(*this, target, samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, width,
                                  height, format, num_colors, depth_as_render_buffer, linear_filtering,
                                  clamp_to_edge, samples, mipmaps);
}

// Shares the builder of the 2D targets, with samples fixed at 0 and mipmaps off because rectangle
// textures support neither. A caller that asks for samples still gets a target, and its record
// says 0.
bool RendererOpenGL::gpu_render_target_init_rect(RendererGpu*, GpuRenderTarget* target, int width, int height,
                                                 PIXEL_FORMAT format, uint64_t num_colors,
                                                 bool depth_as_render_buffer, bool linear_filtering,
                                                 bool clamp_to_edge, int samples) {
    if (target == nullptr || !size_usable(*this, width, height)) return false;
    // Rectangle textures have no multisampled form.
    (void)samples;
    return fbo_create_color_depth(*this, target, GL_TEXTURE_RECTANGLE, width, height, format, num_colors,
                                  depth_as_render_buffer, linear_filtering, clamp_to_edge, 0, false);
}

bool RendererOpenGL::gpu_render_target_init_depth_2d(RendererGpu*, GpuRenderTarget* target, int width, int height,
                                                     bool linear_filtering, bool clamp_to_edge) {
    if (target == nullptr || !size_usable(*this, width, height)) return false;
    return fbo_create_depth_only(*this, target, GL_TEXTURE_2D, width, height, linear_filtering, clamp_to_edge);
}

bool RendererOpenGL::gpu_render_target_init_depth_rect(RendererGpu*, GpuRenderTarget* target, int width,
                                                       int height, bool linear_filtering, bool clamp_to_edge) {
    if (target == nullptr || !size_usable(*this, width, height)) return false;
    return fbo_create_depth_only(*this, target, GL_TEXTURE_RECTANGLE, width, height, linear_filtering,
                                 clamp_to_edge);
}

// The parameter depth_kind selects the depth storage: 1 a depth cube map, 2 a renderbuffer, 3 a
// plain 2D depth texture; other values leave the target without depth. Kinds 2 and 3 are shared by
// all six faces, so depth has to be cleared between faces.
bool RendererOpenGL::gpu_render_target_init_cube(RendererGpu*, GpuRenderTarget* target, int size,
                                                 PIXEL_FORMAT format, bool with_color_cube_map, int depth_kind,
                                                 bool linear_filtering, bool clamp_to_edge) {
    if (target == nullptr || !size_usable(*this, size, size)) return false;
    // Cube maps have a limit of their own, which may be lower than the one size_usable tests.
    if (gl_int(GL_MAX_CUBE_MAP_TEXTURE_SIZE) < size) return false;
    fbo_reset(target);
    target->gl.texture_target = GL_TEXTURE_CUBE_MAP;
    target->width = target->height = size;
    target->num_colors = 1;
    target->pixel_format = format;
    target->linear_filtering = linear_filtering;
    target->clamp_to_edge = clamp_to_edge;
    target->samples = 0;
    const GlPixelFormat f = gl_render_target_format(format);
    formats_store(target, f);
    // Linear filtering is invalid for integer textures, so source 3 forces GL_NEAREST. The same
    // filter also serves the depth texture, whichever kind is made.
    const GLint filter = linear_filtering && f.source != 3 ? GL_LINEAR : GL_NEAREST;
    target->gl.color_filter = static_cast<uint32_t>(filter);
    target->gl.color_wrap = GL_CLAMP_TO_EDGE;
    state_cache.active_texture_set(0);
    // Makes one cube texture for either colour or depth and leaves it bound. All six faces get the
    // same size and format, because GL treats a cube map with unequal faces as incomplete.
    const auto cube = [&](GLint internal, GLenum pixels, GLenum type) {
        GLuint name = 0;
        glGenTextures(1, &name);
        state_cache.texture_bind(GL_TEXTURE_CUBE_MAP, name);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, filter);
        // Only level 0 is allocated, so the level range is cut down to it.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, size, size, 0, pixels, type, nullptr);
        return name;
    };
    if (with_color_cube_map)
        target->gl.color_cube_texture = cube(static_cast<GLint>(f.internal_format), f.pixels, f.type);
    // Depth cube maps are core from GL 3.0; before that the renderbuffer.
    if (depth_kind == 1 && limits_.gl_major_version < 3) depth_kind = 2;
    if (depth_kind == 1) {
        target->gl.depth_cube_texture = cube(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_FLOAT);
    } else if (depth_kind == 2) {
        target->gl.depth_render_buffer = depth_renderbuffer(gl_functions, size, size, 0);
    } else if (depth_kind == 3) {
        target->gl.depth_texture = depth_texture_2d(state_cache, GL_TEXTURE_2D, size, size, filter);
        depth_texture_mode_luminance(GL_TEXTURE_2D);
        // init_finish unbinds only the cube map target, so the 2D binding is undone here.
        state_cache.texture_bind(GL_TEXTURE_2D, 0);
    }
    gpu_render_target_bind(target);
    if (target->gl.color_cube_texture != 0) {
        // Attaches face 0, the positive X side, so that the completeness check has something to
        // examine. gpu_render_target_set_cube_face replaces it before each face is drawn.
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_TEXTURE_CUBE_MAP_POSITIVE_X, target->gl.color_cube_texture, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    // At most one of the three depth names is set at this point, so the order of the tests does
    // not matter. If none is set, the framebuffer simply has no depth attachment.
    if (target->gl.depth_cube_texture != 0)
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                            GL_TEXTURE_CUBE_MAP_POSITIVE_X, target->gl.depth_cube_texture, 0);
    else if (target->gl.depth_render_buffer != 0)
        gl_functions.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                               target->gl.depth_render_buffer);
    else if (target->gl.depth_texture != 0)
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                                            target->gl.depth_texture, 0);
    const bool complete = status_check(*this, "GPU render target - FBO creation error: %.4X");
    init_finish(*this, target, GL_TEXTURE_CUBE_MAP);
    return complete;
}

// Creates one array texture and attaches either all layers at once, layer i on attachment i, or
// just layer 0 for later switching. The parameter depth_kind takes 2 and 3 with the meaning they
// have for cube targets; other values give no depth.
bool RendererOpenGL::gpu_render_target_init_2d_array(RendererGpu*, GpuRenderTarget* target, uint64_t layers,
                                                     bool layers_as_color_attachments, int width, int height,
                                                     PIXEL_FORMAT format, int depth_kind, bool linear_filtering,
                                                     bool clamp_to_edge) {
    if (target == nullptr || !size_usable(*this, width, height) || layers == 0) return false;
    fbo_reset(target);
    target->gl.texture_target = GL_TEXTURE_2D_ARRAY;
    int max_layers = 0;
    get_limit_4i("GL_MAX_ARRAY_TEXTURE_LAYERS", &max_layers, nullptr, nullptr, nullptr);
    // When the named lookup gives nothing above 0, GL is asked directly.
    if (max_layers <= 0) max_layers = gl_int(GL_MAX_ARRAY_TEXTURE_LAYERS);
    if (layers > static_cast<uint64_t>(max_layers)) {
        // The call fails, but the allowed count is left in the record, so a caller can read
        // target->layers and try again with that number.
        target->layers = static_cast<uint64_t>(max_layers);
        renderer_tracef_warning("number of layers limited to %d", max_layers);
        return false;
    }
    const uint64_t colors = color_limit();
    // As attachments, layers are bound by the much smaller colour limit. With 12 layers and a
    // limit of 8, the record gets 8 and the call returns false before any GL object is made.
    if (layers_as_color_attachments && layers > colors) {
        target->layers = colors;
        renderer_tracef_warning("number of layers limited to %d", static_cast<int>(colors));
        return false;
    }
    target->layers = layers;
    target->num_colors = layers_as_color_attachments ? layers : 1;
    target->width = width;
    target->height = height;
    target->pixel_format = format;
    target->linear_filtering = linear_filtering;
    target->clamp_to_edge = clamp_to_edge;
    target->samples = 0;
    // Arrays store 8-bit colour unsized; the rest as for other targets.
    GlPixelFormat f = gl_render_target_format(format);
    // Formats 1 and 2 become RGB, 3 and 4 RGBA. The blue-first order can be ignored because no
    // pixels are uploaded here.
    if (format >= 1 && format <= 4) f = {format <= 2 ? GLenum(GL_RGB) : GLenum(GL_RGBA),
                                         format <= 2 ? GLenum(GL_RGB) : GLenum(GL_RGBA), GL_UNSIGNED_BYTE, 1};
    // The 8-bit integer formats, 25 to 30, are stored in arrays as normalised RGBA8. The source
    // field is then 1, so a linear filter stays possible, while target->pixel_format still shows
    // the format asked for.
    if (format >= 25) f = TARGET_FORMATS[0];
    formats_store(target, f);
    const GLint filter = linear_filtering && f.source != 3 ? GL_LINEAR : GL_NEAREST;
    target->gl.color_filter = static_cast<uint32_t>(filter);
    target->gl.color_wrap = clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    state_cache.active_texture_set(0);
    GLuint name = 0;
    glGenTextures(1, &name);
    state_cache.texture_bind(GL_TEXTURE_2D_ARRAY, name);
    // For an array texture the depth argument is the number of layers, which is not halved from
    // level to level as the depth of a 3D texture would be.
    gl_functions.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, static_cast<GLint>(f.internal_format), width, height,
                              static_cast<GLsizei>(layers), 0, f.pixels, f.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, static_cast<GLint>(target->gl.color_wrap));
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, static_cast<GLint>(target->gl.color_wrap));
    // The array lives only in this field and num_color_textures stays 0, so loops over the colour
    // textures pass it by. gpu_render_target_cleanup has a separate case for it.
    target->gl.main_color_texture = name;
    if (depth_kind == 2) {
        target->gl.depth_render_buffer = depth_renderbuffer(gl_functions, width, height, 0);
    } else if (depth_kind == 3) {
        target->gl.depth_texture = depth_texture_2d(state_cache, GL_TEXTURE_2D, width, height, filter);
        depth_texture_mode_luminance(GL_TEXTURE_2D);
        state_cache.texture_bind(GL_TEXTURE_2D, 0);
    }
    gpu_render_target_bind(target);
    if (layers_as_color_attachments) {
        for (uint64_t i = 0; i < layers; ++i)
            gl_functions.glFramebufferTextureLayer(GL_FRAMEBUFFER,
                                                   static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), name, 0,
                                                   static_cast<GLint>(i));
        // The number of layers was held to color_limit above, which keeps it within the local
        // array of draw_buffers_set.
        draw_buffers_set(gl_functions, layers);
    } else {
        gl_functions.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, 0, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    if (target->gl.depth_render_buffer != 0)
        gl_functions.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                               target->gl.depth_render_buffer);
    else if (target->gl.depth_texture != 0)
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                                            target->gl.depth_texture, 0);
    const bool complete = status_check(*this, "GPU render target - FBO creation error: %.4X");
    init_finish(*this, target, GL_TEXTURE_2D_ARRAY);
    return complete;
}

// Builds a target from renderbuffers alone. It can be drawn to and used in blits but not sampled,
// and color_read refuses it because main_color_texture is not set.
bool RendererOpenGL::gpu_render_target_init_rb(RendererGpu*, GpuRenderTarget* target, int width, int height,
                                               PIXEL_FORMAT format, bool with_color, uint64_t num_colors,
                                               bool with_depth, int samples) {
    if (target == nullptr || !size_usable(*this, width, height)) return false;
    fbo_reset(target);
    // Clamped on both sides: a negative count becomes 0, which selects the plain storage calls
    // below and in gpu_render_target_resize.
    samples = std::max(0, std::min(samples, gl_int(GL_MAX_SAMPLES)));
    target->width = width;
    target->height = height;
    target->pixel_format = format;
    target->samples = samples;
    const unsigned internal = gl_render_target_renderbuffer_format(format);
    // Only the internal format is needed again on resize, as renderbuffers have no pixel format or
    // type.
    target->gl.color_internal_format = internal;
    // Without colour the requested count is ignored, and the target ends up with depth alone or
    // with nothing attached, which the status check then judges.
    const uint64_t colors = with_color ? std::min(num_colors, color_limit()) : 0;
    target->num_colors = colors;
    for (uint64_t i = 0; i < colors; ++i) {
        GLuint name = 0;
        gl_functions.glGenRenderbuffers(1, &name);
        gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (samples > 0)
            gl_functions.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
        else
            gl_functions.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
        target->gl.color_render_buffers[i] = name;
    }
    gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    target->gl.num_color_render_buffers = colors;
    if (with_depth) target->gl.depth_render_buffer = depth_renderbuffer(gl_functions, width, height, samples);
    gpu_render_target_bind(target);
    for (uint64_t i = 0; i < colors; ++i)
        gl_functions.glFramebufferRenderbuffer(GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i),
                                               GL_RENDERBUFFER, target->gl.color_render_buffers[i]);
    if (colors > 0) {
        draw_buffers_set(gl_functions, colors);
    } else {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (target->gl.depth_render_buffer != 0)
        gl_functions.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                               target->gl.depth_render_buffer);
    const GLenum status = gl_functions.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        char text[96];
        std::snprintf(text, sizeof text, "GPU render target - FBO creation error: %.4X", static_cast<unsigned>(status));
        tracef_error("[OpenGL] %s", text);
    }
    gpu_render_target_unbind(target);
    return complete;
}

// --- use --------------------------------------------------------------------------------------

bool RendererOpenGL::gpu_render_target_bind(GpuRenderTarget* target) {
    // Fails before touching the stack, so a failed bind must not be followed by an unbind, which
    // would pop someone else's entry.
    if (target == nullptr || gl_functions.glBindFramebuffer == nullptr) return false;
    // The framebuffer object is created on the first bind. The init functions depend on this and
    // never generate one themselves.
    if (target->gl.framebuffer == 0) gl_functions.glGenFramebuffers(1, &target->gl.framebuffer);
    // The stack holds plain pointers, so a target must stay alive while it is on it. The same
    // target may be pushed more than once, with each bind needing its own unbind.
    state_.render_target_stack.push_back(target);
    gpu_render_target_set_current(target);
    state_cache.framebuffer_bind(GL_FRAMEBUFFER, target->gl.framebuffer);
    return true;
}

// Removes the top entry whatever target is passed, so binds and unbinds must nest strictly. After
// bind A and bind B, unbinding B makes A current again, and unbinding A returns to framebuffer 0.
// The argument matters only for rebuilding mipmaps.
bool RendererOpenGL::gpu_render_target_unbind(GpuRenderTarget* target) {
    if (gl_functions.glBindFramebuffer == nullptr) return false;
    if (!state_.render_target_stack.empty()) state_.render_target_stack.pop_back();
    if (state_.render_target_stack.empty()) {
        gpu_render_target_set_current(nullptr);
        state_cache.framebuffer_bind(GL_FRAMEBUFFER, 0);
    } else {
        GpuRenderTarget* top = state_.render_target_stack.back();
        gpu_render_target_set_current(top);
        state_cache.framebuffer_bind(GL_FRAMEBUFFER, top->gl.framebuffer);
    }
    // Drawing changed level 0 alone, so the smaller levels are out of date until they are
    // generated again. This comes after the framebuffer switch, when the textures are normally no
    // longer being drawn to.
    if (target != nullptr && target->mipmaps && target->samples <= 0) {
        const GLenum kind = target->gl.rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        if (kind == GL_TEXTURE_2D) {
            for (uint64_t i = 0; i < target->gl.num_color_textures; ++i) {
                state_cache.texture_bind(kind, target->gl.color_textures[i]);
                gl_functions.glGenerateMipmap(kind);
            }
            // Clears the binding on the active unit, so a texture the caller had bound there as 2D
            // must be bound again.
            state_cache.texture_bind(kind, 0);
        }
    }
    return true;
}

bool RendererOpenGL::gpu_render_target_clear_color_buffer(GpuRenderTarget*, int draw_buffer, float r, float g,
                                                          float b, float a) {
    // The index counts draw buffers, not attachment names, and starts at 0. Since the target
    // argument is unused, the clear hits whatever framebuffer is bound, so the caller binds the
    // target first. The float call fits normalised and floating-point buffers; GL leaves its
    // result undefined for integer ones.
    if (gl_functions.glClearBufferfv == nullptr || draw_buffer < 0 ||
        draw_buffer >= gl_int(GL_MAX_DRAW_BUFFERS))
        return false;
    const float values[4] = {r, g, b, a};
    gl_functions.glClearBufferfv(GL_COLOR, draw_buffer, values);
    return true;
}

bool RendererOpenGL::gpu_render_target_clear_depth_buffer(GpuRenderTarget*, float depth) {
    // Also acts on the bound framebuffer. For GL_DEPTH the draw buffer index must be 0, and as
    // with glClear, the depth mask and the scissor test apply.
    if (gl_functions.glClearBufferfv == nullptr) return false;
    gl_functions.glClearBufferfv(GL_DEPTH, 0, &depth);
    return true;
}

// Swaps the attached face on the bound framebuffer, so the target must be bound before. Faces run
// 0 to 5 in GL order: positive X, negative X, positive Y, negative Y, positive Z, negative Z.
// Depth follows along only if it is a cube map; other depth storage stays attached and keeps its
// contents from the previous face.
bool RendererOpenGL::gpu_render_target_set_cube_face(GpuRenderTarget* target, unsigned face) {
    if (target == nullptr || face > 5) return false;
    if (target->gl.color_cube_texture != 0)
        gl_functions.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, target->gl.color_cube_texture, 0);
    // For attaching, GL takes GL_FRAMEBUFFER to mean the draw framebuffer, so colour and depth
    // change on the same object.
    if (target->gl.depth_cube_texture != 0)
        gl_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                            target->gl.depth_cube_texture, 0);
    return true;
}

// Puts one layer on attachment 0 of the bound framebuffer. Targets that are not arrays, or have no
// texture, are refused before GL is called.
bool RendererOpenGL::gpu_render_target_set_array_layer(GpuRenderTarget* target, uint64_t layer) {
    if (target == nullptr || target->gl.texture_target != GL_TEXTURE_2D_ARRAY || target->gl.main_color_texture == 0)
        return false;
    int max_layers = 0;
    get_limit_4i("GL_MAX_ARRAY_TEXTURE_LAYERS", &max_layers, nullptr, nullptr, nullptr);
    if (max_layers <= 0) max_layers = gl_int(GL_MAX_ARRAY_TEXTURE_LAYERS);
    // Layers count from 0, so for a target with 4 layers the last valid value is 3.
    if (layer >= static_cast<uint64_t>(max_layers) || layer >= target->layers) return false;
    gl_functions.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target->gl.main_color_texture, 0,
                                           static_cast<GLint>(layer));
    return true;
}

// Gives the existing objects new storage under their old names, so the framebuffer keeps its
// attachments and nothing has to be attached again. The old contents are lost, and the caller has
// to redraw.
bool RendererOpenGL::gpu_render_target_resize(GpuRenderTarget* target, int width, int height) {
    if (target == nullptr || !size_usable(*this, width, height)) return false;
    target->width = width;
    target->height = height;
    for (uint64_t i = 0; i < target->gl.num_color_render_buffers; ++i) {
        gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, target->gl.color_render_buffers[i]);
        // Sample count and format come from the record as they were at creation, so the
        // attachments still match one another after the change.
        if (target->samples > 0)
            gl_functions.glRenderbufferStorageMultisample(GL_RENDERBUFFER, target->samples,
                                                          target->gl.color_internal_format, width, height);
        else
            gl_functions.glRenderbufferStorage(GL_RENDERBUFFER, target->gl.color_internal_format, width,
                                               height);
    }
    if (target->gl.depth_render_buffer != 0) {
        gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, target->gl.depth_render_buffer);
        if (target->samples > 0)
            gl_functions.glRenderbufferStorageMultisample(GL_RENDERBUFFER, target->samples,
                                                          GL_DEPTH_COMPONENT, width, height);
        else
            gl_functions.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
    }
    gl_functions.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Targets made of renderbuffers carry GL_TEXTURE_2D from fbo_reset; with no colour textures
    // and no depth texture, the branch for that kind then finds nothing to do.
    const unsigned kind = target->gl.texture_target;
    if (kind == GL_TEXTURE_2D_MULTISAMPLE) {
        for (uint64_t i = 0; i < target->gl.num_color_textures; ++i) {
            state_cache.texture_bind(kind, target->gl.color_textures[i]);
            gl_functions.glTexImage2DMultisample(kind, target->samples, target->gl.color_internal_format,
                                                 width, height, GL_FALSE);
        }
        if (target->gl.depth_texture != 0) {
            state_cache.texture_bind(kind, target->gl.depth_texture);
            gl_functions.glTexImage2DMultisample(kind, target->samples, target->gl.depth_internal_format,
                                                 width, height, GL_FALSE);
        }
    } else if (kind == GL_TEXTURE_2D || kind == GL_TEXTURE_RECTANGLE) {
        // Filter and wrap settings belong to the texture object and survive the new image, so only
        // the storage is specified again.
        for (uint64_t i = 0; i < target->gl.num_color_textures; ++i) {
            state_cache.texture_bind(kind, target->gl.color_textures[i]);
            glTexImage2D(kind, 0, static_cast<GLint>(target->gl.color_internal_format), width, height, 0,
                         target->gl.color_pixel_format, target->gl.color_pixel_type, nullptr);
            if (target->mipmaps && kind == GL_TEXTURE_2D) {
                // The length of the chain depends on the size: going from 256x256 to 1024x1024
                // raises the count from 9 to 11. The levels are then allocated at once, as at
                // creation.
                glTexParameteri(kind, GL_TEXTURE_MAX_LEVEL, mip_levels(width, height));
                gl_functions.glGenerateMipmap(kind);
            }
        }
        if (target->gl.depth_texture != 0) {
            state_cache.texture_bind(kind, target->gl.depth_texture);
            glTexImage2D(kind, 0, static_cast<GLint>(target->gl.depth_internal_format), width, height, 0,
                         GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        }
    }
    if (kind == GL_TEXTURE_2D || kind == GL_TEXTURE_RECTANGLE || kind == GL_TEXTURE_2D_MULTISAMPLE) {
        state_cache.texture_bind(kind, 0);
    }
    return true;
}

namespace {

// Copies level 0 of the main colour texture to client memory as bytes. The buffer must hold width
// * height * 3 bytes for GL_RGB, or times 4 for GL_RGBA. No pixel pack buffer may be bound, as GL
// would then take dst for an offset into it.
bool color_read(RendererOpenGL& r, GpuRenderTarget* target, void* dst, GLenum format) {
    if (target == nullptr || dst == nullptr || target->samples > 0 || target->gl.main_color_texture == 0)
        return false;
    const GLenum kind = target->gl.rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    // Turns away cube, array and multisampled targets, whose texture kind glGetTexImage could not
    // read with the value chosen above.
    if (target->gl.texture_target != kind) return false;
    GLint saved = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &saved);
    // Makes the rows tightly packed. A row of 5 RGB pixels is 15 bytes, but with GL's default
    // alignment of 4 each row would start 16 bytes after the last and the copy would overrun a
    // tight buffer. The old value is put back after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    r.state_cache.texture_bind(kind, target->gl.main_color_texture);
    glGetTexImage(kind, 0, format, GL_UNSIGNED_BYTE, dst);
    glPixelStorei(GL_PACK_ALIGNMENT, saved);
    return true;
}

} // namespace

bool RendererOpenGL::gpu_render_target_read_color_rgb_u8(GpuRenderTarget* target, void* dst) {
    return color_read(*this, target, dst, GL_RGB);
}

bool RendererOpenGL::gpu_render_target_read_color_rgba_u8(GpuRenderTarget* target, void* dst) {
    return color_read(*this, target, dst, GL_RGBA);
}

// Deletes the GL objects named in the record and sets the names to 0, so a second call deletes
// nothing. This also works for a target whose init failed halfway. The GpuRenderTarget itself
// stays with the caller.
bool RendererOpenGL::gpu_render_target_cleanup(RendererGpu*, GpuRenderTarget* target) {
    if (target == nullptr) return false;
    GpuRenderTargetDataGL& d = target->gl;
    // Goes through every slot instead of trusting the counts, so names stored before a failure are
    // found as well.
    for (uint64_t i = 0; i < GPU_RENDER_TARGET_MAX_COLORS; ++i) {
        if (d.color_render_buffers[i] != 0) gl_functions.glDeleteRenderbuffers(1, &d.color_render_buffers[i]);
        if (d.color_textures[i] != 0) glDeleteTextures(1, &d.color_textures[i]);
        d.color_render_buffers[i] = 0;
        d.color_textures[i] = 0;
    }
    if (d.depth_render_buffer != 0) gl_functions.glDeleteRenderbuffers(1, &d.depth_render_buffer);
    // The array texture is the main colour texture and no colour texture.
    if (d.texture_target == GL_TEXTURE_2D_ARRAY && d.main_color_texture != 0) glDeleteTextures(1, &d.main_color_texture);
    for (uint32_t* name : {&d.color_cube_texture, &d.depth_cube_texture, &d.depth_texture}) {
        if (*name != 0) glDeleteTextures(1, name);
        *name = 0;
    }
    if (d.framebuffer != 0) gl_functions.glDeleteFramebuffers(1, &d.framebuffer);
    d.depth_render_buffer = 0;
    // For 2D and rectangle targets this name equalled colour texture 0, which the loop has already
    // deleted, so it only needs to be cleared.
    d.main_color_texture = 0;
    d.framebuffer = 0;
    d.num_color_render_buffers = 0;
    d.num_color_textures = 0;
    // Removes every occurrence, since a target can be on the stack several times. Otherwise a
    // later unbind could make this target current again after its framebuffer is gone, or read
    // through a dangling pointer.
    state_.render_target_stack.erase(
        std::remove(state_.render_target_stack.begin(), state_.render_target_stack.end(), target),
        state_.render_target_stack.end());
    return true;
}

bool RendererOpenGL::gpu_render_target_bind_color_texture(GpuRenderTarget* target, int attachment, int unit) {
    if (target == nullptr || unit < 0) return false;
    // An array target has a single texture, so the attachment number plays no part.
    if (target->gl.texture_target == GL_TEXTURE_2D_ARRAY)
        return texture_bind_2d_array_id(target->gl.main_color_texture, static_cast<uint64_t>(unit));
    // An attachment outside 0 to 7 falls back to 0 and does not fail: both -1 and 8 bind the first
    // colour texture.
    const unsigned name = target->gl_get_color_texture(attachment < 0 || attachment > 7 ? 0 : attachment);
    // The binding call must match the kind the texture was created with, as GL does not let a name
    // change its target. Rectangle is tested first because such targets also have 0 samples.
    if (target->gl.rectangle) return texture_bind_rect_id(name, static_cast<uint64_t>(unit));
    if (target->samples <= 0) return texture_bind_2d_id(name, static_cast<uint64_t>(unit));
    return texture_bind_2d_multisample_id(name, static_cast<uint64_t>(unit));
}

bool RendererOpenGL::gpu_render_target_bind_depth_texture(GpuRenderTarget* target, int unit) {
    if (target == nullptr || unit < 0) return false;
    // Covers only depth kept as a plain texture. Depth held in a cube map goes through
    // gpu_render_target_bind_depth_cube_texture, and depth in a renderbuffer cannot be sampled.
    const unsigned name = target->gl.depth_texture;
    if (target->gl.rectangle) return texture_bind_rect_id(name, static_cast<uint64_t>(unit));
    if (target->samples <= 0) return texture_bind_2d_id(name, static_cast<uint64_t>(unit));
    return texture_bind_2d_multisample_id(name, static_cast<uint64_t>(unit));
}

bool RendererOpenGL::gpu_render_target_bind_color_cube_texture(GpuRenderTarget* target, int unit) {
    if (target == nullptr || unit < 0) return false;
    return texture_bind_cube_id(target->gl.color_cube_texture, static_cast<uint64_t>(unit));
}

bool RendererOpenGL::gpu_render_target_bind_depth_cube_texture(GpuRenderTarget* target, int unit) {
    if (target == nullptr || unit < 0) return false;
    return texture_bind_cube_id(target->gl.depth_cube_texture, static_cast<uint64_t>(unit));
}

// --- framebuffers by GL name ------------------------------------------------------------------

bool RendererOpenGL::framebuffer_bind(unsigned id) {
    // Bypasses the render target stack, which stays as it was. The next gpu_render_target_unbind
    // therefore binds whatever the stack says, not the framebuffer set here.
    if (gl_functions.glBindFramebuffer == nullptr) return false;
    state_cache.framebuffer_bind(GL_FRAMEBUFFER, id);
    return true;
}

// Asks GL itself and not the state cache. GL_FRAMEBUFFER_BINDING is the draw binding, which can
// differ from the read one.
unsigned RendererOpenGL::framebuffer_get_current() { return static_cast<unsigned>(gl_int(GL_FRAMEBUFFER_BINDING)); }

namespace {

// Whether the read buffer of the bound read framebuffer holds integers.
bool read_buffer_is_integer(const GlFunctionTable& gl_functions, unsigned framebuffer, int attachment) {
    // The default framebuffer has no numbered colour attachments to ask about and counts as not
    // integer. For other names, the framebuffer must already be bound for reading, because the
    // queries go to GL_READ_FRAMEBUFFER.
    if (framebuffer == 0 || gl_functions.glGetFramebufferAttachmentParameteriv == nullptr) return false;
    GLint type = GL_NONE;
    gl_functions.glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER,
                                                       static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment),
                                                       GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // With nothing attached, asking for the component type would raise a GL error, so the function
    // stops here.
    if (type == GL_NONE) return false;
    GLint component = GL_NONE;
    gl_functions.glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER,
                                                       static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment),
                                                       GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &component);
    return component == GL_INT || component == GL_UNSIGNED_INT;
}

// All blit functions end up here. It binds both framebuffers, picks one colour buffer on each
// side, chooses the filter and copies. A true result means the blit was issued; GL errors are not
// checked.
bool blit(RendererOpenGL& r, unsigned src, int sx0, int sy0, int sx1, int sy1, unsigned dst, int dx0, int dy0,
          int dx1, int dy1, bool color, bool depth, int read_attachment, int draw_attachment, bool nearest_ends) {
    const GlFunctionTable& gl_functions = r.gl_functions;
    // Copying a framebuffer onto itself is refused, including 0 to 0.
    if (gl_functions.glBlitFramebuffer == nullptr || src == dst) return false;
    if (read_attachment < 0 || read_attachment > 7 || draw_attachment < 0 || draw_attachment > 7) return false;
    r.state_cache.framebuffer_bind(GL_READ_FRAMEBUFFER, src);
    // The read buffer is part of the framebuffer's own state, so it is set after binding and stays
    // set afterwards. The default framebuffer has no numbered attachments and uses its back
    // buffer.
    glReadBuffer(src == 0 ? GL_BACK : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + read_attachment));
    r.state_cache.framebuffer_bind(GL_DRAW_FRAMEBUFFER, dst);
    // Narrows dst to one draw buffer, and that choice also remains in the framebuffer object after
    // the copy.
    glDrawBuffer(dst == 0 ? GL_BACK : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + draw_attachment));
    GLbitfield mask = 0;
    if (color) mask |= GL_COLOR_BUFFER_BIT;
    if (depth) mask |= GL_DEPTH_BUFFER_BIT;
    GLenum filter = GL_LINEAR;
    // GL accepts depth blits only with GL_NEAREST. With nearest_ends, equal end corners select it
    // as well: 640x480 onto 640x480 is copied with nearest, 640x480 onto 1280x720 with linear
    // filtering.
    if (depth || (nearest_ends && sx1 == dx1 && sy1 == dy1)) filter = GL_NEAREST;
    // Must come after src is bound for reading, which the query depends on.
    if (color && read_buffer_is_integer(gl_functions, src, read_attachment)) filter = GL_NEAREST;
    gl_functions.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    // Leaves framebuffer 0 bound for both reading and drawing, whatever was bound before. A caller
    // that goes on drawing into a target has to bind it again.
    r.state_cache.framebuffer_bind(GL_FRAMEBUFFER, 0);
    return true;
}

} // namespace

// The general form behind the rect and size variants, which fill in defaults and pass on to it. It
// allows nearest filtering when source and destination end at the same corner.
bool RendererOpenGL::framebuffer_blit_rect_attachments(unsigned src, int sx0, int sy0, int sx1, int sy1,
                                                       unsigned dst, int dx0, int dy0, int dx1, int dy1, bool color,
                                                       bool depth, int read_attachment, int draw_attachment) {
    return blit(*this, src, sx0, sy0, sx1, sy1, dst, dx0, dy0, dx1, dy1, color, depth, read_attachment,
                draw_attachment, true);
}

bool RendererOpenGL::framebuffer_blit_rect(unsigned src, int sx0, int sy0, int sx1, int sy1, unsigned dst, int dx0,
                                           int dy0, int dx1, int dy1, bool color, bool depth) {
    return framebuffer_blit_rect_attachments(src, sx0, sy0, sx1, sy1, dst, dx0, dy0, dx1, dy1, color, depth, 0, 0);
}

// Takes both rectangles from the origin, so a width and height become the end corner directly.
bool RendererOpenGL::framebuffer_blit_size_attachments(unsigned src, int src_width, int src_height, unsigned dst,
                                                       int dst_width, int dst_height, bool color, bool depth,
                                                       int read_attachment, int draw_attachment) {
    return framebuffer_blit_rect_attachments(src, 0, 0, src_width, src_height, dst, 0, 0, dst_width, dst_height,
                                             color, depth, read_attachment, draw_attachment);
}

bool RendererOpenGL::framebuffer_blit_size(unsigned src, int src_width, int src_height, unsigned dst, int dst_width,
                                           int dst_height, bool color, bool depth) {
    return framebuffer_blit_size_attachments(src, src_width, src_height, dst, dst_width, dst_height, color, depth,
                                             0, 0);
}

bool RendererOpenGL::framebuffer_blit_color_depth(unsigned src, int src_width, int src_height, unsigned dst,
                                                  int dst_width, int dst_height) {
    return framebuffer_blit_size(src, src_width, src_height, dst, dst_width, dst_height, true, true);
}

bool RendererOpenGL::framebuffer_blit(unsigned src, unsigned dst, int width, int height) {
    // Copies colour only and one to one. It passes false for nearest_ends, so the filter stays
    // linear unless the source holds integers.
    return blit(*this, src, 0, 0, width, height, dst, 0, 0, width, height, true, false, 0, 0, false);
}

bool RendererOpenGL::framebuffer_blit_to_current(unsigned src, int width, int height) {
    // The current framebuffer is looked up before the blit changes any binding. If src is already
    // the current one, both names are equal and the call returns false.
    return framebuffer_blit(src, framebuffer_get_current(), width, height);
}

bool RendererOpenGL::framebuffer_apply_cmaa_intel() {
    // The function pointer exists only where the driver offers the extension, so false means
    // unsupported. The effect is applied in place to the current draw framebuffer.
    if (gl_functions.glApplyFramebufferAttachmentCMAAINTEL == nullptr) return false;
    gl_functions.glApplyFramebufferAttachmentCMAAINTEL();
    return true;
}

bool RendererOpenGL::set_radeon_state(const char* name, bool enabled) {
    // Accepts any name containing "radeon" in lower case, and all such names switch the same flag.
    // Other names return false and change nothing.
    if (name == nullptr || std::strstr(name, "radeon") == nullptr) return false;
    radeon_state = enabled;
    return true;
}

} // namespace qvk
