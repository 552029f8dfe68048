// The renderer's GUI back-end against Dear ImGui's own OpenGL 3 back-end: the
// same draw data drawn by both into off-screen targets must match, on a real
// context. The path tests run under simulated older drivers.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/platform/egl_context.h"
#include "renderer_opengl_test_access.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GlContextOptions;
using test::LogCapture;

// Draws one ImGui frame with the renderer and with the reference back-end, each into its own
// framebuffer, and compares the pixels; other tests check the font texture, refused input and a
// second context. The fixture keeps one renderer and one ImGui context, and the ImGui context has
// to exist before imgui_init and outlive imgui_shutdown. The path tests open a context and a
// renderer of their own through check_path. SIZE is the edge of window, display and target, so one
// GUI unit is one pixel.
constexpr int SIZE = 256;

// An RGBA8 colour target of SIZE x SIZE, bound while alive.
class ColourTarget {
public:
    // Leaves its framebuffer bound, so of two targets the one made last gets the drawing until
    // bind() is called on the other.
    ColourTarget() {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIZE, SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        bind();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, SIZE, SIZE);
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Has to run while the context that made the target is current, since framebuffers are not
    // shared between contexts.
    ~ColourTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    ColourTarget(const ColourTarget&) = delete;
    ColourTarget& operator=(const ColourTarget&) = delete;
    bool complete() const { return complete_; }
    void bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
    std::vector<uint8_t> pixels() const {
        bind();
        std::vector<uint8_t> out(SIZE * SIZE * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

private:
    GLuint texture_ = 0, framebuffer_ = 0;
    bool complete_ = false;
};

// Largest difference of a colour channel, and how many pixels differ at all.
// Alpha is left out: the reference blends alpha with its own factors
// (glBlendFuncSeparate), this back-end with the colour ones.
struct Difference {
    int largest = 0;
    size_t pixels = 0;
};

// Takes the largest of the three channel differences as a pixel's own: (10, 20, 30) against (12,
// 20, 29) gives 2 and counts one pixel. b must be at least as long as a, since a's size sets the
// loop.
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        int pixel = 0;
        for (size_t c = 0; c < 3; ++c)
            pixel = std::max(pixel, std::abs(int(a[i + c]) - int(b[i + c])));
        d.largest = std::max(d.largest, pixel);
        d.pixels += pixel > 0;
    }
    return d;
}

// A step of 2 in a channel is still alike, which absorbs the rounding of the float clear colour:
// (25, 51, 76) counts as (26, 51, 77).
size_t pixels_unlike(const std::vector<uint8_t>& image, uint8_t r, uint8_t g, uint8_t b) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < image.size(); i += 4)
        count += std::abs(image[i] - r) > 2 || std::abs(image[i + 1] - g) > 2 || std::abs(image[i + 2] - b) > 2;
    return count;
}

// A callback that wrecks the states a draw needs; the reset marker after it
// must bring them back.
void wreck_states(const ImDrawList*, const ImDrawCmd*) {
    glViewport(0, 0, 4, 4);
    glDisable(GL_BLEND);
    glUseProgram(0);
}

class GuiBackendTest : public test::GlRendererTest {
protected:
    GlContextOptions context_options() const override {
        GlContextOptions options;
        options.width = SIZE;
        options.height = SIZE;
        return options;
    }
    void SetUp() override {
        GlRendererTest::SetUp();
        // A fatal failure in the base leaves only the base's SetUp, so it must be asked for here
        // before going on without a context.
        if (HasFatalFailure()) return;
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(SIZE, SIZE);
        io.IniFilename = nullptr;
    }
    // Both back-ends let go of their GL objects while the ImGui context and the GL context still
    // exist. imgui_shutdown is called even after tests that did not start the back-end or already
    // shut it down.
    void TearDown() override {
        if (reference_) ImGui_ImplOpenGL3_Shutdown();
        renderer.imgui_shutdown();
        ImGui::DestroyContext();
        GlRendererTest::TearDown();
    }
    void reference_init() {
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150"));
        reference_ = true;
        ImGui_ImplOpenGL3_NewFrame(); // makes its program and font texture
    }
    // Widgets, shapes, text, a list past 65,535 vertices, and a callback
    // followed by the reset marker.
    ImDrawData* frame() {
        // ImGui's NewFrame needs a built font atlas, so a back-end has to be started before
        // frame() is called.
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 20));
        ImGui::SetNextWindowSize(ImVec2(150, 120));
        ImGui::Begin("Shapes");
        ImGui::Text("Hello, Ag %d", 42);
        ImGui::Button("Press");
        ImGui::ColorButton("c", ImVec4(1, 0.5f, 0, 1));
        ImGui::End();

        ImDrawList* back = ImGui::GetBackgroundDrawList();
        // 20,000 one-pixel quads of 4 vertices: the later ones sit past
        // vertex 65,535, in commands with their own vertex offset.
        for (int i = 0; i < 20000; ++i) {
            // i = 12345 lands at x 45, y 123. The quads fill 100 x 200 pixels on the left, and the
            // window begins at x 100, so it hides none of them.
            const float x = float(i % 100), y = float(i / 100);
            // Neighbours differ in colour, so a quad drawn from the wrong vertices shows: i = 101
            // gives red 195, green 13, blue 154.
            back->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1),
                                IM_COL32(i * 7 % 256, i / 100 * 13 % 256, 255 - i % 256, 255));
        }
        back->AddCallback(wreck_states, nullptr);
        back->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        // The alpha of 160 lets the background through, so this shape shows whether the reset
        // brought blending back.
        back->AddCircleFilled(ImVec2(180, 200), 40, IM_COL32(0, 200, 80, 160), 48);
        back->AddTriangleFilled(ImVec2(110, 250), ImVec2(150, 210), ImVec2(190, 250), IM_COL32(250, 250, 0, 255));
        back->AddText(ImVec2(10, 220), IM_COL32_WHITE, "quarvel text");
        ImGui::Render();
        // ImGui owns the draw data; it holds until the next NewFrame, so one frame can be drawn
        // several times.
        return ImGui::GetDrawData();
    }
    bool reference_ = false;
};

TEST_F(GuiBackendTest, SameDrawDataMatchesTheReferenceBackEnd) {
    ASSERT_TRUE(renderer.imgui_init(nullptr));
    reference_init();
    ImDrawData* data = frame();
    bool offset_used = false;
    // If no command had an offset, the comparison would pass without trying such a draw. ImGui
    // makes these commands when the back-end has set its vertex-offset flag.
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer)
            offset_used |= cmd.VtxOffset != 0;
    ASSERT_TRUE(offset_used) << "the frame must hold a command past 65,535 vertices";

    ColourTarget ours, theirs;
    ASSERT_TRUE(ours.complete());
    ours.bind();
    // Switched off first, to tell a state that the draw sets from one it leaves alone.
    glDisable(GL_DEPTH_TEST);
    ASSERT_TRUE(renderer.imgui_render_draw_data(data));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)); // on after, even when off before
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // What it left behind is in the renderer's record.
    EXPECT_TRUE(renderer.state_cache.depth_test());
    EXPECT_FALSE(renderer.state_cache.blend());
    EXPECT_EQ(renderer.state_cache.blend_src_factor(), 2); // the codes of GL_SRC_ALPHA,
    EXPECT_EQ(renderer.state_cache.blend_dst_factor(), 5); // GL_ONE_MINUS_SRC_ALPHA
    EXPECT_FALSE(RendererOpenGLTestAccess::state(renderer).current_rasterizer_state.culling_enabled);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(renderer.state_cache.current_program_id(), static_cast<uint32_t>(program));

    theirs.bind();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    const std::vector<uint8_t> a = ours.pixels(), b = theirs.pixels();
    const Difference d = compare(a, b);
    EXPECT_LE(d.largest, 2) << d.pixels << " pixels differ";
    // Two blank pictures would match as well. The quads alone cover 20,000 pixels, and the window
    // and shapes come on top.
    EXPECT_GT(pixels_unlike(a, 26, 51, 77), 20000u); // drew something
}

TEST_F(GuiBackendTest, AtlasTextureHoldsTheAtlasPixels) {
    ASSERT_TRUE(renderer.imgui_init(nullptr));
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_STREQ(io.BackendRendererName, "quarvel_impl_opengl3");
    EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The atlas keeps the GL name as an integer inside a pointer-wide id, hence the way back
    // through uintptr_t.
    const auto name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(io.Fonts->TexID));
    ASSERT_NE(name, 0u);
    std::vector<uint8_t> read(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(std::memcmp(read.data(), pixels, read.size()), 0);

    // A rebuild replaces the texture; shutdown leaves the atlas without one.
    ASSERT_TRUE(renderer.imgui_create_fonts_texture());
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_NE(io.Fonts->TexID, nullptr);
    ASSERT_TRUE(renderer.imgui_shutdown());
    EXPECT_EQ(io.Fonts->TexID, nullptr);
    // A second shutdown is allowed and answers true; TearDown will make a third.
    EXPECT_TRUE(renderer.imgui_shutdown());
}

TEST_F(GuiBackendTest, EmptyInvertedAndOutsideClipRectanglesDrawNothing) {
    ASSERT_TRUE(renderer.imgui_init(nullptr));
    ImGui::GetIO().Fonts->Build();
    ImGui::NewFrame();
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    const ImVec4 clips[] = {{50, 50, 10, 10},   // inverted
                            {30, 30, 30, 90},   // empty
                            {-80, 0, -10, 256}, // left of the framebuffer
                            {0, 300, 256, 400}};
    // The rectangle is written into the finished command, past ImGui's own clip stack, so the
    // back-end meets the unusable values as they stand.
    for (const ImVec4& clip : clips) {
        back->PushClipRectFullScreen();
        back->AddRectFilled(ImVec2(0, 0), ImVec2(SIZE, SIZE), IM_COL32_WHITE);
        back->PopClipRect();
        back->CmdBuffer.back().ClipRect = clip; // the command just filled
    }
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    // A command with a usable rectangle would paint the target and fail the pixel check. (0, 0,
    // 256, 256) passes the four tests and is replaced; (-80, 0, -10, 256) has a negative x and
    // keeps its own.
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer)
            if (cmd.ClipRect.z - cmd.ClipRect.x > 0 && cmd.ClipRect.w - cmd.ClipRect.y > 0 &&
                cmd.ClipRect.x >= 0 && cmd.ClipRect.y < SIZE)
                cmd.ClipRect = clips[0]; // every command left over gets an unusable rectangle

    ColourTarget target;
    glGetError();
    ASSERT_TRUE(renderer.imgui_render_draw_data(data));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pixels_unlike(target.pixels(), 26, 51, 77), 0u);
}

TEST_F(GuiBackendTest, BadInputAnswersFalseWithALine) {
    LogCapture log;
    EXPECT_FALSE(renderer.imgui_render_draw_data(nullptr));
    EXPECT_TRUE(log.contains("no draw data"));
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    EXPECT_FALSE(renderer.imgui_init(nullptr));
    EXPECT_TRUE(log.contains("no current Dear ImGui context"));
    ImGui::SetCurrentContext(context);
    // No back-end has started here, so the atlas is built by hand. The draw data is then valid,
    // and the missing start is the reason left for the refusal.
    ImGui::GetIO().Fonts->Build();
    ImGui::NewFrame();
    ImGui::Render();
    EXPECT_FALSE(renderer.imgui_render_draw_data(ImGui::GetDrawData())); // not initialised
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Two windows, each with its own context (sharing lists, as render windows
// do): vertex arrays are per context, so the second must not use the first's.
TEST_F(GuiBackendTest, TwoContextsEachDrawTheGui) {
    ASSERT_TRUE(renderer.imgui_init(nullptr));
    ImDrawData* data = frame();
    ColourTarget first;
    ASSERT_TRUE(renderer.imgui_render_draw_data(data));
    const std::vector<uint8_t> want = first.pixels();

    platform::EglSurfaceRequest surface;
    surface.width = SIZE;
    surface.height = SIZE;
    platform::EglContext* second = platform::egl_context_open(surface);
    ASSERT_NE(second, nullptr);
    platform::EglGlRequest request;
    request.major = 4;
    request.minor = 5;
    request.profile = platform::EGL_GL_PROFILE_COMPATIBILITY;
    // The first context's handle makes the two share textures, buffers and programs, so what
    // imgui_init made can be used here as well.
    ASSERT_TRUE(platform::egl_context_create_gl(second, request, gl()->handle()));
    ASSERT_TRUE(platform::egl_context_make_current(second, true));
    {
        // The inner block ends the target's life while the second context is current and still
        // open.
        ColourTarget target;
        ASSERT_TRUE(renderer.imgui_render_draw_data(data));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const Difference d = compare(target.pixels(), want);
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    }
    platform::egl_context_close(second);
    // The objects of first and of the renderer belong to this context and are deleted after this
    // line, so it must be current again.
    ASSERT_TRUE(gl()->make_current());
}

// --- paths by context version, under simulated drivers ----------------------------------------

struct PathCase {
    int major, minor;
    const char* name;
    bool vertex_offset;
    // Compared with the start of both shader sources. The newline counts: "#version 150 core"
    // would not match.
    const char* version_line;
};

// Runs the whole path once for a simulated driver. The context options are the same for all
// callers, so the version has to come from the driver; a run under another one stops at the limits
// check. context is declared before renderer and so outlives it.
void check_path(const PathCase& want) {
    test::GlContext context(GlContextOptions{0, 0, false, false, SIZE, SIZE, 0});
    ASSERT_TRUE(context.ok()) << context.error();
    RendererOpenGL renderer;
    ASSERT_TRUE(renderer.start());
    ASSERT_EQ(RendererOpenGLTestAccess::limits(renderer).gl_major_version, want.major);
    ASSERT_EQ(RendererOpenGLTestAccess::limits(renderer).gl_minor_version, want.minor);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(SIZE, SIZE);
    ASSERT_TRUE(renderer.imgui_init(nullptr));
    EXPECT_STREQ(io.BackendRendererName, want.name);
    EXPECT_EQ((io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0, want.vertex_offset);

    ImGui::NewFrame();
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(SIZE, SIZE), IM_COL32(255, 0, 0, 255));
    ImGui::Render();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(renderer.imgui_render_draw_data(ImGui::GetDrawData()));
    EXPECT_TRUE(test::near(test::gl_read_pixel(SIZE / 2, SIZE / 2), test::RED));

    GLint program = 0;
    // Works because the draw leaves its program current, with both shaders still attached and
    // their sources kept.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 2, &count, shaders);
    ASSERT_EQ(count, 2);
    for (GLuint shader : shaders) {
        char source[1024] = {};
        glGetShaderSource(shader, sizeof source, nullptr, source);
        EXPECT_EQ(std::string(source).rfind(want.version_line, 0), 0u) << source;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderer.imgui_shutdown();
    ImGui::DestroyContext();
}

TEST(GlDriverOverride21, GuiUsesClientArraysAndGlsl120) {
    check_path({2, 1, "quarvel_impl_opengl2", false, "#version 120\n"});
}

// Drawing with a base vertex is core from GL 3.2 on, so a 3.1 context is expected to report no
// vertex offsets, while 3.3 does.
TEST(GlDriverOverride31, GuiUsesBuffersAndGlsl130WithoutVertexOffsets) {
    check_path({3, 1, "quarvel_impl_opengl3", false, "#version 130\n"});
}

TEST(GlDriverOverride33, GuiUsesBuffersAndGlsl150WithVertexOffsets) {
    check_path({3, 3, "quarvel_impl_opengl3", true, "#version 150\n"});
}

// A context whose shading language is older than the path's: the build
// failure is logged once and the GUI draws nothing, without GL errors.
TEST(GlDriverOverrideGlsl120, GuiProgramThatDoesNotBuildIsLoggedAndDrawsNothing) {
    test::GlContext context(GlContextOptions{0, 0, false, false, SIZE, SIZE, 0});
    ASSERT_TRUE(context.ok()) << context.error();
    RendererOpenGL renderer;
    ASSERT_TRUE(renderer.start());
    ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(SIZE, SIZE);
    LogCapture log;
    // Starting answers true although the program could not be built; the failure comes back from
    // the draws.
    ASSERT_TRUE(renderer.imgui_init(nullptr));
    // Mesa may accept the stages and refuse only the link.
    EXPECT_EQ(log.count_containing("does not link"), 1u);
    ImGui::NewFrame();
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(SIZE, SIZE), IM_COL32(255, 0, 0, 255));
    ImGui::Render();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_FALSE(renderer.imgui_render_draw_data(ImGui::GetDrawData()));
    // The second draw shows that the failure is remembered: the log count below stays at 1.
    EXPECT_FALSE(renderer.imgui_render_draw_data(ImGui::GetDrawData()));
    EXPECT_EQ(log.count_containing("does not link"), 1u);
    EXPECT_TRUE(test::near(test::gl_read_pixel(SIZE / 2, SIZE / 2), test::BLUE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderer.imgui_shutdown();
    ImGui::DestroyContext();
}

} // namespace
} // namespace qvk
