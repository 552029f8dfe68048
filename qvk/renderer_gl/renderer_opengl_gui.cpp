// RendererOpenGL: the OpenGL back-end of the GUI, drawing Dear ImGui's draw
// data. What is here:
//  - three paths chosen by the context version at imgui_init: GLSL 120 with
//    client arrays below GL 3; GLSL 130 (GL 3.0-3.1) and GLSL 150 (3.2 on)
//    with stream buffers and a vertex array;
//  - vertex offsets: a list past 65,535 vertices comes as commands whose
//    16-bit indices count from their own VtxOffset, so the attributes (or
//    client arrays) are pointed again at each new offset;
//  - vertex arrays per context: the program, buffers and font texture are
//    process-wide (one back-end per process, shared by every renderer), but a
//    vertex array belongs to one context, so each context gets its own, keyed
//    by the platform layer's context id;
//  - the states the draw leaves, handed to the renderer's GL state record
//    through after_foreign_gl.
//
// Sections: program; life; drawing.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace qvk {

namespace {

// This vertex shader reads the built-in gl_Vertex, gl_Color and gl_MultiTexCoord0, which the
// client arrays set in gui_vertices_point feed, so this path has no attribute locations. The
// uniform names ProjMtx and tex0 must stay the same in all three shader pairs, because
// gui_program_build looks them up by name.
constexpr const char* GLSL_120_VERTEX =
    "#version 120\nuniform mat4 ProjMtx;\nvarying vec2 v_uv;\nvarying vec4 v_color;\nvoid main()\n{\n\tv_uv = "
    "gl_MultiTexCoord0.xy;\n\tv_color = gl_Color;\n\tgl_Position = ProjMtx * vec4(gl_Vertex.xy,0,1);\n}\n";
constexpr const char* GLSL_120_FRAGMENT =
    "#version 120\nuniform sampler2D tex0;\nvarying vec2 v_uv;\nvarying vec4 v_color;\nvoid main()\n{\n\tgl_FragColor "
    "= v_color * texture2D(tex0, v_uv.st);\n}\n";
// Differs from the GLSL 150 pair only in the #version line. Position, UV and Color are found by
// name after linking, so a rename here has to be repeated in gui_program_build.
constexpr const char* GLSL_130_VERTEX =
    "#version 130\nuniform mat4 ProjMtx;\nin vec2 Position;\nin vec2 UV;\nin vec4 Color;\nout vec2 v_uv;\nout vec4 "
    "v_color;\nvoid main()\n{\n\tv_uv = UV;\n\tv_color = Color;\n\tgl_Position = ProjMtx * "
    "vec4(Position.xy,0,1);\n}\n";
constexpr const char* GLSL_130_FRAGMENT =
    "#version 130\nuniform sampler2D tex0;\nin vec2 v_uv;\nin vec4 v_color;\nout vec4 FragColor;\nvoid "
    "main()\n{\n\tFragColor = v_color * texture(tex0, v_uv.st);\n}\n";
constexpr const char* GLSL_150_VERTEX =
    "#version 150\nuniform mat4 ProjMtx;\nin vec2 Position;\nin vec2 UV;\nin vec4 Color;\nout vec2 v_uv;\nout vec4 "
    "v_color;\nvoid main()\n{\n\tv_uv = UV;\n\tv_color = Color;\n\tgl_Position = ProjMtx * "
    "vec4(Position.xy,0,1);\n}\n";
constexpr const char* GLSL_150_FRAGMENT =
    "#version 150\nuniform sampler2D tex0;\nin vec2 v_uv;\nin vec4 v_color;\nout vec4 FragColor;\nvoid "
    "main()\n{\n\tFragColor = v_color * texture(tex0, v_uv.st);\n}\n";

// Indices into the back-end's path flags.
enum GUI_FLAG { GUI_FLAG_GL2 = 0, GUI_FLAG_GLSL150 = 1, GUI_FLAG_GLSL130 = 2, GUI_FLAG_UNUSED = 3 };

constexpr GLsizei VERTEX_STRIDE = sizeof(ImDrawVert);
// The draw call passes GL_UNSIGNED_SHORT and the attribute sizes are fixed, so a Dear ImGui
// configured with 32-bit indices or another vertex layout must stop the build instead of drawing
// garbage.
static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2, "the GUI vertex layout is 20 bytes, 16-bit indices");
constexpr uintptr_t UV_OFFSET = offsetof(ImDrawVert, uv);
constexpr uintptr_t COLOR_OFFSET = offsetof(ImDrawVert, col);

// State shared by every renderer in the process. imgui_init fills it, the draw methods read it,
// and imgui_shutdown deletes the GL objects and puts it back to these defaults, where 0 means no
// object and -1 means no location.
struct GuiBackend {
    bool initialized = false;
    // Indexed by GUI_FLAG. Once imgui_init has chosen a path, exactly one of the first three is
    // true.
    bool flags[4] = {};
    GLuint program = 0;
    // False after a failed build (logged once, at init): drawing with an
    // unlinked program would only raise GL errors.
    bool linked = false;
    GLuint vertex_shader = 0;
    GLuint fragment_shader = 0;
    GLint tex0 = -1;
    GLint proj_mtx = -1;
    GLint position = -1;
    GLint uv = -1;
    GLint color = -1;
    // Both buffers stay 0 on the GL 2 path, which draws straight from the draw list's own memory.
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    GLuint font_texture = 0;
    // Vertex arrays are not shared between contexts: one per context the GUI
    // was drawn in, keyed by the platform layer's context id.
    std::unordered_map<uint64_t, GLuint> vertex_arrays;
};

GuiBackend& gui() {
    static GuiBackend backend;
    return backend;
}

const GlSharedFunctions& gl() {
    return gl_shared_functions();
}

// An id, not EGL's handle: a destroyed context's handle comes back for the
// next context made.
uint64_t current_context_key() {
    return platform::egl_current_context_id();
}

// Dear ImGui carries a texture as an opaque pointer-sized id. The GL name is stored in the
// pointer's value and never dereferenced; texture_name turns it back.
void* texture_reference(GLuint name) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(name));
}

GLuint texture_name(ImTextureID id) {
    return static_cast<GLuint>(reinterpret_cast<uintptr_t>(id));
}

// Column-major orthographic projection of the display rectangle.
void projection_matrix(const ImDrawData* data, float out[16]) {
    // With DisplayPos (0, 0) and DisplaySize 800 x 600, the x scale is 2/800, the y scale is
    // -2/600 and the translation is (-1, 1). So (0, 0) lands on (-1, 1), the top left in GL, and
    // (800, 600) on (1, -1). A zero size would divide by zero; imgui_render_draw_data returns
    // before that.
    const float l = data->DisplayPos.x, t = data->DisplayPos.y;
    const float r = l + data->DisplaySize.x, b = t + data->DisplaySize.y;
    const float m[16] = {2.0f / (r - l),    0, 0, 0, 0, 2.0f / (t - b),   0, 0, 0, 0, -1.0f, 0,
                         (r + l) / (l - r), (t + b) / (b - t), 0, 1};
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
}

} // namespace

// --- program ----------------------------------------------------------------------------------

unsigned RendererOpenGL::gui_shader_compile(unsigned type, const char* source) {
    // The shader name is returned even when compiling fails. The error is logged here, the link
    // then fails too, and that is what keeps the program from being drawn with.
    const GLuint shader = gl().glCreateShader(type);
    gl().glShaderSource(shader, 1, &source, nullptr);
    gl().glCompileShader(shader);
    GLint status = GL_FALSE;
    gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        char log[1024] = {};
        gl().glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        renderer_tracef_error("imgui_init() - the GUI %s shader does not compile: %s",
                              type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    }
    return shader;
}

// Needs the path flags set and the entry points loaded. When linking fails, the program and shader
// names stay in the record so that imgui_shutdown can delete them, while linked stays false and no
// buffers are made.
bool RendererOpenGL::gui_program_build() {
    GuiBackend& b = gui();
    const char* vertex = GLSL_120_VERTEX;
    const char* fragment = GLSL_120_FRAGMENT;
    if (b.flags[GUI_FLAG_GLSL150]) {
        vertex = GLSL_150_VERTEX;
        fragment = GLSL_150_FRAGMENT;
    } else if (b.flags[GUI_FLAG_GLSL130]) {
        vertex = GLSL_130_VERTEX;
        fragment = GLSL_130_FRAGMENT;
    }
    b.program = gl().glCreateProgram();
    b.vertex_shader = gui_shader_compile(GL_VERTEX_SHADER, vertex);
    b.fragment_shader = gui_shader_compile(GL_FRAGMENT_SHADER, fragment);
    gl().glAttachShader(b.program, b.vertex_shader);
    gl().glAttachShader(b.program, b.fragment_shader);
    gl().glLinkProgram(b.program);
    GLint status = GL_FALSE;
    gl().glGetProgramiv(b.program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char log[1024] = {};
        gl().glGetProgramInfoLog(b.program, sizeof log, nullptr, log);
        renderer_tracef_error("imgui_init() - the GUI program does not link: %s", log);
        return false;
    }
    b.linked = true;
    // Locations are only defined for a linked program, so they are read after the link check. A
    // name the GLSL compiler dropped gives -1, which glUniform ignores and the attribute code
    // skips.
    b.tex0 = gl().glGetUniformLocation(b.program, "tex0");
    b.proj_mtx = gl().glGetUniformLocation(b.program, "ProjMtx");
    if (!b.flags[GUI_FLAG_GL2]) {
        b.position = gl().glGetAttribLocation(b.program, "Position");
        b.uv = gl().glGetAttribLocation(b.program, "UV");
        b.color = gl().glGetAttribLocation(b.program, "Color");
        gl().glGenBuffers(1, &b.vertex_buffer);
        gl().glGenBuffers(1, &b.index_buffer);
    }
    return true;
}

namespace {

// What a drawn frame leaves behind (gui_render_state_set, then the end of
// imgui_render_draw_data), for the renderer's record: its later reads and
// binds then start from what GL really holds.
GlForeignChanges gui_states_left(unsigned texture) {
    GlForeignChanges left;
    left.blend = false;
    left.blend_source = GL_SRC_ALPHA;
    left.blend_destination = GL_ONE_MINUS_SRC_ALPHA;
    left.depth_test = true;
    left.scissor_test = false;
    left.program = gui().program;
    left.active_texture_unit = 0;
    left.texture = texture;
    left.cull_face = false;
    return left;
}

} // namespace

// --- life -------------------------------------------------------------------------------------

bool RendererOpenGL::imgui_init(RenderWindow*) {
    GuiBackend& b = gui();
    if (ImGui::GetCurrentContext() == nullptr) {
        renderer_tracef_warning("imgui_init() - no current Dear ImGui context");
        return false;
    }
    // The back-end's path was chosen by the first renderer; another one
    // draws with the same program.
    if (b.initialized) return true;
    // Everything below calls through the shared function table, so it has to be filled first. The
    // early returns leave initialized false, so a later call tries again.
    if (!gl_share_functions(this) || gl().glCreateProgram == nullptr) {
        renderer_tracef_warning("imgui_init() - the GL entry points are not loaded");
        return false;
    }
    // Examples: 2.1 takes the GL 2 path, 3.1 takes GLSL 130, and 3.2 takes GLSL 150. 4.0 also
    // takes GLSL 150, because the minor version only counts when the major is 3.
    const bool gl2 = limits_.gl_major_version < 3;
    const bool glsl150 = !gl2 && (limits_.gl_major_version > 3 || limits_.gl_minor_version >= 2);
    b.flags[GUI_FLAG_GL2] = gl2;
    b.flags[GUI_FLAG_GLSL150] = glsl150;
    b.flags[GUI_FLAG_GLSL130] = !gl2 && !glsl150;
    b.flags[GUI_FLAG_UNUSED] = false;
    if (!gl2 && (gl().glGenVertexArrays == nullptr || gl().glBindVertexArray == nullptr)) {
        renderer_tracef_warning("imgui_init() - the context has no vertex arrays");
        return false;
    }

    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = gl2 ? "quarvel_impl_opengl2" : "quarvel_impl_opengl3";
    // Dear ImGui gives commands a nonzero VtxOffset only when the back-end sets this flag, so on
    // the other two paths the offset normally stays 0.
    if (glsl150) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;

    // The result is not tested: after a failed build the back-end still counts as initialized, and
    // imgui_render_draw_data refuses to draw because linked is false.
    gui_program_build();
    imgui_create_fonts_texture();
    b.initialized = true;
    return true;
}

bool RendererOpenGL::imgui_create_fonts_texture() {
    GuiBackend& b = gui();
    if (ImGui::GetCurrentContext() == nullptr) {
        renderer_tracef_warning("imgui_create_fonts_texture() - no current Dear ImGui context");
        return false;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Making the texture again, for example after fonts were added, drops the old one first. The
    // atlas id is cleared as well, so it does not keep naming a deleted texture if the steps below
    // return early.
    if (b.font_texture != 0) {
        glDeleteTextures(1, &b.font_texture);
        b.font_texture = 0;
        io.Fonts->SetTexID(nullptr);
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Builds the atlas if that has not happened yet. The pixels belong to the atlas and are not
    // freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (pixels == nullptr) return false;
    glGenTextures(1, &b.font_texture);
    if (gl().glClientActiveTexture != nullptr) gl().glClientActiveTexture(GL_TEXTURE0);
    if (gl().glActiveTexture != nullptr) gl().glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, b.font_texture);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete, so the filter has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    io.Fonts->SetTexID(texture_reference(b.font_texture));
    // The bind above bypassed the renderer's state record, so the unit and texture now bound are
    // reported to it.
    GlForeignChanges left;
    left.active_texture_unit = 0;
    left.texture = b.font_texture;
    after_foreign_gl(left);
    return true;
}

bool RendererOpenGL::imgui_shutdown() {
    GuiBackend& b = gui();
    if (!b.initialized) return true;
    if (gl().glBindVertexArray != nullptr) {
        // Only the current context's vertex array can be deleted here; the
        // others go with their contexts.
        const auto found = b.vertex_arrays.find(current_context_key());
        if (found != b.vertex_arrays.end()) {
            gl().glBindVertexArray(0);
            gl().glDeleteVertexArrays(1, &found->second);
        }
    }
    b.vertex_arrays.clear();
    if (b.vertex_buffer != 0) gl().glDeleteBuffers(1, &b.vertex_buffer);
    if (b.index_buffer != 0) gl().glDeleteBuffers(1, &b.index_buffer);
    if (b.program != 0) {
        // A shader that is still attached is only marked for deletion, so both are detached before
        // being deleted.
        gl().glDetachShader(b.program, b.vertex_shader);
        gl().glDetachShader(b.program, b.fragment_shader);
    }
    if (b.vertex_shader != 0) gl().glDeleteShader(b.vertex_shader);
    if (b.fragment_shader != 0) gl().glDeleteShader(b.fragment_shader);
    if (b.program != 0) gl().glDeleteProgram(b.program);
    if (b.font_texture != 0) {
        glDeleteTextures(1, &b.font_texture);
        if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().Fonts->SetTexID(nullptr);
    }
    if (state_cache.current_program_id() == b.program) {
        GlForeignChanges left;
        left.program = 0;
        after_foreign_gl(left);
    }
    // Back to the defaults, path flags included, so the next imgui_init chooses its path and
    // builds everything afresh.
    b = GuiBackend{};
    return true;
}

// --- drawing ----------------------------------------------------------------------------------

void RendererOpenGL::gui_render_state_set(ImDrawData* data, int fb_width, int fb_height) {
    // Called at the start of a frame and again on a reset marker, so it sets every state in full
    // and assumes nothing about what was there.
    GuiBackend& b = gui();
    glEnable(GL_BLEND);
    if (gl().glBlendEquation != nullptr) gl().glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_width, fb_height);
    float projection[16];
    projection_matrix(data, projection);
    // glUniform writes to the program in use, so the program has to be bound before its uniforms
    // are set.
    gl().glUseProgram(b.program);
    gl().glUniform1i(b.tex0, 0);
    gl().glUniformMatrix4fv(b.proj_mtx, 1, GL_FALSE, projection);
    if (b.flags[GUI_FLAG_GL2]) {
        if (gl().glActiveTexture != nullptr) gl().glActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        if (gl().glClientActiveTexture != nullptr) gl().glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        return;
    }
    // The first draw in a context inserts 0 here, which marks the entry as fresh. The reference
    // lets glGenVertexArrays write the new name straight into the map.
    GLuint& vertex_array = b.vertex_arrays[current_context_key()];
    const bool fresh = vertex_array == 0;
    if (fresh) gl().glGenVertexArrays(1, &vertex_array);
    // Bound before the buffers because the element buffer binding is part of the vertex array's
    // state; bound later, it would go into whichever array was current.
    gl().glBindVertexArray(vertex_array);
    // A sampler object left on unit 0 would override the filters set on the texture itself.
    if (gl().glBindSampler != nullptr) gl().glBindSampler(0, 0);
    if (gl().glActiveTexture != nullptr) gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindBuffer(GL_ARRAY_BUFFER, b.vertex_buffer);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.index_buffer);
    // Enabled attributes are remembered by the vertex array, so this is needed once per context.
    // The pointers are set again for each list.
    if (fresh) {
        for (GLint location : {b.position, b.uv, b.color})
            if (location >= 0) gl().glEnableVertexAttribArray(static_cast<GLuint>(location));
    }
}

// Points the vertex attributes (or client arrays) at the command's first
// vertex: a list past 65,535 vertices is split into commands whose 16-bit
// indices count from their own vertex offset.
void RendererOpenGL::gui_vertices_point(const ImDrawList* list, unsigned vertex_offset) {
    const GuiBackend& b = gui();
    if (b.flags[GUI_FLAG_GL2]) {
        // These are addresses in client memory, read when glDrawElements runs, so the list must
        // stay alive and unchanged until then.
        const auto* base = reinterpret_cast<const char*>(list->VtxBuffer.Data + vertex_offset);
        glVertexPointer(2, GL_FLOAT, VERTEX_STRIDE, base);
        glTexCoordPointer(2, GL_FLOAT, VERTEX_STRIDE, base + UV_OFFSET);
        glColorPointer(4, GL_UNSIGNED_BYTE, VERTEX_STRIDE, base + COLOR_OFFSET);
        return;
    }
    // A byte offset into the bound vertex buffer. With vertex_offset 70000 the base is 1,400,000,
    // so index 5 reads from byte 1,400,100, which is vertex 70005. glVertexAttribPointer captures
    // the buffer bound at the call, so gui_render_state_set must have run first.
    const uintptr_t base = static_cast<uintptr_t>(vertex_offset) * VERTEX_STRIDE;
    // Colour bytes are normalised, so 255 reaches the shader as 1.0; positions and texture
    // coordinates are floats and pass unchanged.
    const struct {
        GLint location;
        GLint size;
        GLenum type;
        GLboolean normalised;
        uintptr_t offset;
    } attributes[] = {{b.position, 2, GL_FLOAT, GL_FALSE, 0},
                      {b.uv, 2, GL_FLOAT, GL_FALSE, UV_OFFSET},
                      {b.color, 4, GL_UNSIGNED_BYTE, GL_TRUE, COLOR_OFFSET}};
    for (const auto& a : attributes)
        if (a.location >= 0)
            gl().glVertexAttribPointer(static_cast<GLuint>(a.location), a.size, a.type, a.normalised, VERTEX_STRIDE,
                                       reinterpret_cast<const void*>(base + a.offset));
}

bool RendererOpenGL::imgui_render_draw_data(ImDrawData* data) {
    GuiBackend& b = gui();
    if (data == nullptr) {
        renderer_tracef_warning("imgui_render_draw_data() - no draw data");
        return false;
    }
    if (!b.initialized || !b.linked) return false;
    // Display units become pixels: 800 units at a scale of 2 give 1600. A display without area,
    // such as a minimised window, returns true below before any GL state is touched.
    const int fb_width = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int fb_height = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    if (fb_width <= 0 || fb_height <= 0) return true;
    const bool gl2 = b.flags[GUI_FLAG_GL2];

    gui_render_state_set(data, fb_width, fb_height);
    const ImVec2 clip_offset = data->DisplayPos;
    const ImVec2 clip_scale = data->FramebufferScale;
    GLuint bound_texture = 0;
    // Tells "nothing bound by this draw yet" apart from texture 0, so the first command always
    // binds.
    bool texture_known = false;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        if (!gl2) {
            // Each list replaces the whole contents of both buffers, so the offsets in its
            // commands count from the start of that list.
            gl().glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * VERTEX_STRIDE,
                              list->VtxBuffer.Data, GL_STREAM_DRAW);
            gl().glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                              static_cast<GLsizeiptr>(list->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                              list->IdxBuffer.Data, GL_STREAM_DRAW);
        }
        // The offset the attributes point at now. It restarts with each list, because the vertices
        // of the previous one are no longer the source.
        unsigned pointed_offset = 0;
        gui_vertices_point(list, 0);
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                // A marker, not a function: the GUI asks for the back-end's
                // states again after a callback of its own changed them.
                gui_render_state_set(data, fb_width, fb_height);
                // Points at the offset in use before the marker, which keeps pointed_offset true
                // for the next command.
                gui_vertices_point(list, pointed_offset);
                texture_known = false;
                continue;
            }
            if (cmd.UserCallback != nullptr) {
                // The remembered texture and vertex offset are kept across the call, so a callback
                // that changes GL state has to be followed by a reset marker.
                cmd.UserCallback(list, &cmd);
                continue;
            }
            // The clip rectangle is in display units and loses the display origin before scaling:
            // x = 150 with DisplayPos.x = 100 and scale 2 becomes pixel 100.
            const float min_x = (cmd.ClipRect.x - clip_offset.x) * clip_scale.x;
            const float min_y = (cmd.ClipRect.y - clip_offset.y) * clip_scale.y;
            const float max_x = (cmd.ClipRect.z - clip_offset.x) * clip_scale.x;
            const float max_y = (cmd.ClipRect.w - clip_offset.y) * clip_scale.y;
            // Outside the framebuffer, empty or inverted: nothing to draw, and
            // a negative scissor size would only raise GL_INVALID_VALUE.
            if (min_x >= fb_width || min_y >= fb_height || max_x < 0 || max_y < 0) continue;
            if (max_x <= min_x || max_y <= min_y) continue;
            if (cmd.ElemCount == 0) continue;
            if (cmd.VtxOffset != pointed_offset) {
                gui_vertices_point(list, cmd.VtxOffset);
                pointed_offset = cmd.VtxOffset;
            }
            const GLuint texture = texture_name(cmd.GetTexID());
            if (!texture_known || texture != bound_texture) {
                glBindTexture(GL_TEXTURE_2D, texture);
                bound_texture = texture;
                texture_known = true;
            }
            // GL measures the scissor box from the bottom, the GUI from the top. In a framebuffer
            // 600 high, a clip from y 100 to 200 starts at 600 - 200 = 400 and is 100 high.
            glScissor(static_cast<GLint>(min_x), static_cast<GLint>(fb_height - max_y),
                      static_cast<GLsizei>(max_x - min_x), static_cast<GLsizei>(max_y - min_y));
            // IdxOffset counts indices. The GL 2 path needs a real address, the others a byte
            // offset into the bound index buffer: 300 becomes 600.
            const ImDrawIdx* first = gl2 ? list->IdxBuffer.Data + cmd.IdxOffset
                                         : reinterpret_cast<const ImDrawIdx*>(static_cast<uintptr_t>(cmd.IdxOffset) *
                                                                               sizeof(ImDrawIdx));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT, first);
        }
    }

    if (gl2) {
        if (gl().glClientActiveTexture != nullptr) gl().glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        // Unbound so that later buffer and attribute calls elsewhere do not alter the GUI's vertex
        // array.
        gl().glBindVertexArray(0);
    }
    // These three calls leave the blend, depth and scissor values that gui_states_left reports
    // just below.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    after_foreign_gl(gui_states_left(texture_known ? bound_texture : 0));
    return true;
}

} // namespace qvk
