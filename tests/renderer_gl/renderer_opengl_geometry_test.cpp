// Geometry stores drawn through the OpenGL renderer on a real Mesa context:
// each layout, index width and primitive type read back as pixels; uploads
// checked byte for byte in the GL buffer; vertex-array objects per context
// and per layout.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_error_guard.h"
#include "common/gl_renderer_test.h"
#include "context_reuse.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/geometry/mega_geometry.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/render_window.h"
#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qvk {
namespace {

using test::context_replace_at;
using test::gl_read_pixel;
using test::GlErrorGuard;
using test::near;
using test::Rgba;

// Locations 0, 3 and 4 are the contract with the geometries: position, colour and a per-instance
// shift. Where no array feeds location 4, GL supplies the current attribute value, (0, 0, 0, 1) by
// default, so the xyz shift is zero and positions are clip coordinates as they stand.
constexpr const char* VS = R"(#version 330 core
layout(location = 0) in vec4 pos;
layout(location = 3) in vec4 col;
layout(location = 4) in vec4 shift;
out vec4 c;
void main() {
    c = col;
    gl_Position = vec4(pos.xyz + shift.xyz, 1.0);
    gl_PointSize = 8.0;
}
)";
constexpr const char* FS = R"(#version 330 core
in vec4 c;
out vec4 frag;
void main() { frag = c; }
)";

// Compiles and links the stages given and hands the program name to the caller, who must delete
// it. A null tessellation source leaves that stage out. Failures are recorded with EXPECT, so a
// broken shader fails the test but a program name still comes back.
GLuint program_build(const char* vs, const char* fs, const char* tcs = nullptr, const char* tes = nullptr) {
    const GLuint p = glCreateProgram();
    const auto stage = [&](GLenum type, const char* text) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        EXPECT_TRUE(ok) << text;
        glAttachShader(p, s);
        // GL only flags an attached shader for deletion here. It lives as long as the program
        // does, so deleting the program later frees the shaders as well.
        glDeleteShader(s);
    };
    stage(GL_VERTEX_SHADER, vs);
    stage(GL_FRAGMENT_SHADER, fs);
    if (tcs != nullptr) stage(GL_TESS_CONTROL_SHADER, tcs);
    if (tes != nullptr) stage(GL_TESS_EVALUATION_SHADER, tes);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    return p;
}

// How the triangles are addressed: plain vertices in drawing order, faces of 16-bit or 32-bit
// indices, or a raw 32-bit index array with no faces around it.
enum class Indices { NONE, U16, U32, RAW };

const vec4 RED4(1, 0, 0, 1);
const vec4 GREEN4(0, 1, 0, 1);
const vec4 BLUE4(0, 0, 1, 1);

// A quad over the left half (x -1..0) and one over the right half, each two
// triangles, in the colours given.
void quads_build(GeometryCore& g, bool separate, Indices indices, const vec4& left, const vec4& right) {
    // The ASSERTs below return from this helper alone, so a caller carries on after a failure here
    // and the test is still marked failed.
    GeometryCoreAllocParams p;
    p.separate_arrays = separate;
    // Without indices the two corners shared by a quad's triangles must be stored twice: 2 quads x
    // 6 corners = 12 vertices, against 2 x 4 = 8 when indices can name them again.
    p.num_vertices = indices == Indices::NONE ? 12 : 8;
    ASSERT_TRUE(g.set_alloc_params(p));
    ASSERT_TRUE(g.alloc_vertex_data());
    ASSERT_EQ(g.has_interleaved_vertices(), !separate);
    const float x0[2] = {-1.0f, 0.0f};
    std::vector<uint32_t> order;
    // Gives 0,1,2,0,2,3 for the left quad and 4,5,6,4,6,7 for the right one. The same twelve
    // numbers serve as raw indices, as faces and as the drawing order of the unindexed vertices.
    for (uint32_t q = 0; q < 2; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            order.push_back(q * 4 + k);
    // Corners run counter-clockwise from the bottom left. Vertex 6, for instance, has q = 1 and k
    // = 2, so x = 0 + 1 and y = 1: the top right of the right quad.
    const auto corner = [&](uint32_t v) {
        const uint32_t q = v / 4, k = v % 4;
        const float x = x0[q] + ((k == 1 || k == 2) ? 1.0f : 0.0f);
        const float y = (k >= 2) ? 1.0f : -1.0f;
        return vec4(x, y, 0, 1);
    };
    if (indices == Indices::NONE) {
        for (uint32_t i = 0; i < 12; ++i) {
            g.set_position(i, corner(order[i]));
            // The colour follows the corner's number, not the slot: slot 5 holds corner 3 and is
            // left, slot 6 holds corner 4 and is right.
            g.set_color(i, order[i] < 4 ? left : right);
        }
        return;
    }
    for (uint32_t v = 0; v < 8; ++v) {
        g.set_position(v, corner(v));
        g.set_color(v, v < 4 ? left : right);
    }
    if (indices == Indices::RAW) {
        // Raw data is sized in indices, so 12 here, where the face path below asks for 4
        // triangles. Subset ranges later differ by the same factor of three.
        ASSERT_TRUE(g.alloc_face_data_v3(12, PRIMITIVE_TYPE_TRIANGLES));
        std::memcpy(g.get_raw_indices(), order.data(), 12 * sizeof(uint32_t));
        return;
    }
    ASSERT_TRUE(g.alloc_face_data(4, indices == Indices::U32));
    ASSERT_EQ(g.get_face_type(), indices == Indices::U32 ? 32 : 16);
    // Face f takes three consecutive entries: face 3 reads entries 9 to 11, which are 4, 6 and 7.
    // Faces 0 and 1 are the left quad, 2 and 3 the right one.
    for (uint32_t f = 0; f < 4; ++f)
        g.set_face_indices(f, order[f * 3], order[f * 3 + 1], order[f * 3 + 2]);
}

// Adds the plain colour program, a 64 x 64 viewport and upload and draw steps to the shared
// renderer fixture. Tests that switch programs have to leave `program` alone, since TearDown
// deletes it.
class GeometryTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the GL calls below would run after a failed setup.
        if (HasFatalFailure()) return;
        program = program_build(VS, FS);
        glUseProgram(program);
        glViewport(0, 0, 64, 64);
    }
    void TearDown() override {
        glUseProgram(0);
        glDeleteProgram(program);
        GlRendererTest::TearDown();
    }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Allocates the vertex buffer, then an index buffer if the geometry has faces, and copies the
    // data last, because there must be buffers to copy into. A failed vertex allocation still lets
    // the index allocation run, but the update is skipped and the result is false.
    bool upload(GeometryCore& g) {
        const bool vb = renderer.geometry_alloc_vb(nullptr, &g);
        if (g.get_num_faces() > 0 && !renderer.geometry_alloc_ib(nullptr, &g)) return false;
        return vb && renderer.geometry_update_buffers(&g);
    }
    // The result of geometry_draw is not checked: callers judge the draw by the pixels they read
    // back, and some expect that nothing was drawn. Binding and unbinding must succeed.
    void draw(GeometryCore& g) {
        ASSERT_TRUE(renderer.geometry_bind(&g));
        renderer.geometry_draw(&g);
        ASSERT_TRUE(renderer.geometry_unbind(&g));
    }
    GLuint program = 0;
};

TEST_F(GeometryTest, EveryLayoutAndIndexWidthDrawsBothHalves) {
    struct Case {
        bool separate;
        Indices indices;
    };
    // Two vertex layouts times four index forms. The picture is the same for all eight, so a wrong
    // stride, offset or index width shows up as a wrong colour at one of two pixels.
    const Case cases[] = {{false, Indices::U16},  {false, Indices::U32}, {false, Indices::RAW},
                          {false, Indices::NONE}, {true, Indices::U16},  {true, Indices::U32},
                          {true, Indices::RAW},   {true, Indices::NONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "separate " << c.separate << " indices " << static_cast<int>(c.indices));
        GeometryCore g;
        quads_build(g, c.separate, c.indices, RED4, GREEN4);
        ASSERT_TRUE(upload(g));
        clear();
        draw(g);
        // The view is 64 pixels wide and the quads meet at x = 0, which is column 32. Columns 16
        // and 48 are the middles of the two halves, well away from the shared edge.
        EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
        EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
        EXPECT_TRUE(renderer.geometry_free_buffers(&g));
    }
}

TEST_F(GeometryTest, InterleavedAttributesKeepTheirPlacesWhenOneHasNoLocation) {
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    // Neither texture coordinates nor normals are read: colours stay at byte 48.
    ASSERT_TRUE(g.assign_vertex_attrib_name_and_location(1, nullptr, -1));
    ASSERT_TRUE(g.assign_vertex_attrib_name_and_location(2, nullptr, -1));
    // The normals are given a blue value, unlike either quad's colour. If colours were fetched
    // from the normals' place in the vertex, the red and green checks would fail.
    for (uint64_t v = 0; v < 8; ++v)
        g.set_normal(v, vec4(0, 0, 1, 0));
    ASSERT_TRUE(upload(g));
    clear();
    draw(g);
    EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
    EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, SubsetsDrawTheirOwnFacesAtTheirByteOffsets) {
    // The right half starts at the seventh index, which is byte 12 with 16-bit indices and byte 24
    // with 32-bit ones. Running all three forms catches an offset computed with the wrong width.
    for (Indices indices : {Indices::U16, Indices::U32, Indices::RAW}) {
        GeometryCore g;
        quads_build(g, false, indices, RED4, BLUE4);
        ASSERT_TRUE(upload(g));
        // Raw indices count one per corner, faces one per triangle.
        const uint32_t per_half = indices == Indices::RAW ? 6 : 2;
        // First and last are both inside the range. For faces this is 2 to 3, for raw indices 6 to
        // 11, the right quad in both cases.
        MaterialSubset right{per_half, per_half * 2 - 1, 0};
        g.set_current_subset(&right);
        clear();
        draw(g);
        EXPECT_TRUE(near(gl_read_pixel(16, 32), Rgba{0, 0, 0, 255}));
        EXPECT_TRUE(near(gl_read_pixel(48, 32), test::BLUE));
        // The last entry is one beyond the end: face 4 of 0 to 3, or index 12 of 0 to 11. The
        // whole subset is expected to be refused, not cut down to the part that exists.
        MaterialSubset past{0, per_half * 2, 0};
        g.set_current_subset(&past);
        clear();
        draw(g);
        EXPECT_TRUE(near(gl_read_pixel(48, 32), Rgba{0, 0, 0, 255}))
            << "a subset past the faces draws nothing";
        g.set_current_subset(nullptr);
        renderer.geometry_free_buffers(&g);
    }
}

TEST_F(GeometryTest, PrimitiveTypesReachTheirPixels) {
    struct Case {
        PRIMITIVE_TYPE type;
        std::vector<vec4> points;
        int x, y;
    };
    // Each pixel lies where the primitive type matters. The strip and the fan are read inside
    // their second triangle, which plain triangles from four vertices would not draw. Lines at y =
    // 0.01 map to 1.01 x 32 = 32.32, so they fall clearly in row 32 instead of on a pixel border.
    // The loop is read on its bottom edge: y = -0.49 gives 16.32, row 16.
    const Case cases[] = {
        {PRIMITIVE_TYPE_TRIANGLES, {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}}, 8, 8},
        {PRIMITIVE_TYPE_TRIANGLE_STRIP, {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}}, 56, 56},
        {PRIMITIVE_TYPE_TRIANGLE_FAN, {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}}, 8, 56},
        {PRIMITIVE_TYPE_LINES, {{-1, 0.01f, 0, 1}, {1, 0.01f, 0, 1}}, 40, 32},
        {PRIMITIVE_TYPE_LINE_STRIP, {{-1, 0.01f, 0, 1}, {0, 0.01f, 0, 1}, {1, 0.01f, 0, 1}}, 50, 32},
        {PRIMITIVE_TYPE_LINE_LOOP, {{-0.5f, -0.49f, 0, 1}, {0.5f, -0.49f, 0, 1}, {0.5f, 0.5f, 0, 1}}, 30, 16},
        {PRIMITIVE_TYPE_POINTS, {{0.01f, 0.01f, 0, 1}}, 33, 33},
        {PRIMITIVE_TYPE_QUADS, {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}}, 60, 4},
        {PRIMITIVE_TYPE_QUAD_STRIP, {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}}, 4, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        GeometryCore g;
        GeometryCoreAllocParams p;
        // No faces are allocated, so upload makes no index buffer and the points are drawn in the
        // order they are listed.
        p.num_vertices = c.points.size();
        ASSERT_TRUE(g.set_alloc_params(p));
        ASSERT_TRUE(g.alloc_vertex_data());
        for (size_t i = 0; i < c.points.size(); ++i) {
            g.set_position(i, c.points[i]);
            g.set_color(i, GREEN4);
        }
        g.set_primitive_type(c.type);
        ASSERT_TRUE(upload(g));
        clear();
        draw(g);
        EXPECT_TRUE(near(gl_read_pixel(c.x, c.y), test::GREEN));
        renderer.geometry_free_buffers(&g);
    }
}

TEST_F(GeometryTest, InstancesTakeTheirShiftFromADivisorArray) {
    GeometryCore g;
    GeometryCoreAllocParams p;
    p.separate_arrays = true;
    p.num_vertices = 3;
    p.num_user_attribs = 1;
    ASSERT_TRUE(g.set_alloc_params(p));
    ASSERT_TRUE(g.alloc_vertex_data());
    // Makes room for three elements in the one user array. It has to come before the array is
    // looked up and filled below.
    ASSERT_TRUE(g.init_user_vertex_attribs_arrays(3));
    // A small triangle at the bottom left, shifted right by each instance.
    const vec4 tri[3] = {{-1, -1, 0, 1}, {-0.5f, -1, 0, 1}, {-1, -0.5f, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        g.set_position(i, tri[i]);
        g.set_color(i, GREEN4);
    }
    // User arrays come after the built-in ones, so the single user array is the last.
    const uint64_t shift = g.get_num_vertex_attrib_arrays() - 1;
    VertexAttribArray* a = g.get_vertex_attrib_array(shift);
    a->set_location(4);
    // A divisor of 1 moves to the next element once per instance instead of once per vertex.
    // Elements 0 and 1 therefore belong to the first and second instance, and the third is not
    // read when two are drawn.
    a->set_instancing_divisor(1);
    g.set_vertex_attrib_element(shift, 0, vec4(0, 0, 0, 0));
    // A shift of 1.5 takes the triangle from x -1..-0.5 to 0.5..1, which is 1.5 x 32 = 48 columns
    // to the right. Pixel 3 of the first instance becomes pixel 51 of the second.
    g.set_vertex_attrib_element(shift, 1, vec4(1.5f, 0, 0, 0));
    g.set_instance_count(2);
    g.set_instances_to_draw(2);
    ASSERT_TRUE(upload(g));
    clear();
    draw(g);
    EXPECT_TRUE(near(gl_read_pixel(3, 3), test::GREEN));
    EXPECT_TRUE(near(gl_read_pixel(51, 3), test::GREEN)) << "second instance";
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, TessellationDrawsPatchesWhateverThePrimitiveType) {
    constexpr const char* TCS = R"(#version 400 core
layout(vertices = 3) out;
in vec4 c[];
out vec4 tc[];
void main() {
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    tc[gl_InvocationID] = c[gl_InvocationID];
    gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = 2.0;
    gl_TessLevelInner[0] = 2.0;
}
)";
    // The colour coming from the vertices is dropped and blue is written instead. The vertices are
    // red, so a draw that bypassed tessellation could not pass the check.
    constexpr const char* TES = R"(#version 400 core
layout(triangles) in;
in vec4 tc[];
out vec4 c;
void main() {
    c = vec4(0.0, 0.0, 1.0, 1.0);
    gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +
                  gl_TessCoord.z * gl_in[2].gl_Position;
}
)";
    const GLuint tess = program_build(VS, FS, TCS, TES);
    glUseProgram(tess);
    // The patch size is context state, not part of the geometry. At three, the twelve indices form
    // four patches, the same four triangles as in the other tests.
    glPatchParameteri(GL_PATCH_VERTICES, 3);
    GeometryCore g;
    quads_build(g, false, Indices::U32, RED4, RED4);
    // With a tessellation evaluation stage GL accepts nothing but patches. The stored type is set
    // to lines on purpose, so the test passes only if the tessellation state overrides it.
    g.set_primitive_type(PRIMITIVE_TYPE_LINES);
    g.set_tessellation_state(true);
    ASSERT_TRUE(upload(g));
    clear();
    draw(g);
    // Blue comes from the evaluation stage alone.
    EXPECT_TRUE(near(gl_read_pixel(16, 32), test::BLUE));
    renderer.geometry_free_buffers(&g);
    // A program that is in use is merely flagged by glDeleteProgram. Switching back first lets it
    // go at once and puts the fixture's own program in place again.
    glUseProgram(program);
    glDeleteProgram(tess);
}

TEST_F(GeometryTest, OnlyTheFlaggedRangeTravels) {
    GeometryCore g;
    GeometryCoreAllocParams p;
    p.separate_arrays = true;
    p.num_vertices = 8;
    ASSERT_TRUE(g.set_alloc_params(p));
    ASSERT_TRUE(g.alloc_vertex_data());
    ASSERT_TRUE(renderer.geometry_alloc_vb(nullptr, &g));
    const uint32_t size = g.get_total_vertex_buffer_size();
    ASSERT_GT(size, 0u);
    // Sentinels over the whole GL buffer, then nothing flagged but colours 2 and 3.
    const std::vector<uint8_t> sentinel(size, 0xA5);
    // The sentinel goes straight to GL, past the renderer and the geometry's own copy. Whatever
    // differs from 0xA5 afterwards was therefore written by geometry_update_buffers.
    glBindBuffer(GL_ARRAY_BUFFER, g.getvb()->buffer_name);
    glBufferSubData(GL_ARRAY_BUFFER, 0, size, sentinel.data());
    // The flags are cleared on all arrays first. One left set would send its whole array and
    // overwrite the sentinel outside the range under test.
    for (uint64_t k = 0; k < g.get_num_vertex_attrib_arrays(); ++k)
        g.get_vertex_attrib_array(k)->update_needed(false);
    const vec4 values[2] = {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.75f, 0.5f, 0.25f}};
    // The first call changes elements 2 and 3 in the geometry's own colours, the second marks
    // those two elements of array 3 to be sent. Both take the start and then the count.
    ASSERT_TRUE(g.update_color_subbuffer(const_cast<vec4*>(values), 2, 2));
    ASSERT_TRUE(g.set_vertex_attrib_update_range(3, 2, 2));
    ASSERT_TRUE(renderer.geometry_update_buffers(&g));

    std::vector<uint8_t> back(size);
    glBindBuffer(GL_ARRAY_BUFFER, g.getvb()->buffer_name);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, back.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    uint64_t colour_start = 0;
    // Separate arrays lie one behind the other in a single buffer, so the colours, array 3, start
    // after the sizes of arrays 0 to 2. The two changed elements begin two vec4s further on.
    for (uint64_t k = 0; k < 3; ++k)
        colour_start += g.get_vertex_attrib_array(k)->get_size_bytes();
    const uint64_t first = colour_start + 2 * sizeof(vec4);
    EXPECT_EQ(std::memcmp(back.data() + first, values, sizeof values), 0);
    // Looks at both sides of the range, since an upload that is too long or starts too early would
    // still put the right colours in place. It stops at the first wrong byte.
    for (uint64_t i = 0; i < size; ++i)
        if (i < first || i >= first + sizeof values) {
            ASSERT_EQ(back[i], 0xA5) << "byte " << i;
        }
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, AFreeFromAnotherThreadKeepsTheBuffers) {
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    ASSERT_TRUE(upload(g));
    bool freed = true;
    // A new thread has no current GL context, so nothing can be deleted from it. The join comes
    // before `freed` is read, and its initial true means that false can only have come from the
    // call.
    std::thread([&] { freed = renderer.geometry_free_buffers(&g); }).join();
    EXPECT_FALSE(freed);
    EXPECT_TRUE(glIsBuffer(g.getvb()->buffer_name));
    EXPECT_TRUE(glIsBuffer(g.get_ibo()));
    // The refused call must leave the buffer names in the geometry, or this second call on the
    // thread that owns the context would have nothing to delete.
    EXPECT_TRUE(renderer.geometry_free_buffers(&g));
    EXPECT_EQ(g.getvb()->buffer_name, 0u);
}

TEST_F(GeometryTest, AFreeDeletesOnlyItsOwnVertexArray) {
    GeometryCore a, b;
    quads_build(a, false, Indices::U16, RED4, GREEN4);
    // The colours are swapped against the first geometry, so drawing with the wrong vertex array
    // would show red where green is expected.
    quads_build(b, false, Indices::U16, GREEN4, RED4);
    ASSERT_TRUE(upload(a));
    ASSERT_TRUE(upload(b));
    draw(a);
    draw(b);
    // The names exist only after a draw, because binding is what makes the vertex arrays. They are
    // copied before the free so that GL can still be asked about them afterwards.
    const GLuint vao_a = a.get_vao(), vao_b = b.get_vao();
    ASSERT_NE(vao_a, vao_b);
    EXPECT_TRUE(renderer.geometry_free_buffers(&a));
    EXPECT_FALSE(glIsVertexArray(vao_a));
    EXPECT_TRUE(glIsVertexArray(vao_b));
    // The survivor keeps its recorded vertex array and still draws.
    clear();
    draw(b);
    EXPECT_EQ(b.get_vao(), vao_b);
    EXPECT_TRUE(near(gl_read_pixel(16, 32), test::GREEN));
    // Bound again after its free, the first one gets a fresh vertex array.
    ASSERT_TRUE(upload(a));
    clear();
    draw(a);
    EXPECT_TRUE(glIsVertexArray(a.get_vao()));
    EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
    renderer.geometry_free_buffers(&a);
    renderer.geometry_free_buffers(&b);
}

// Enough geometries that the record store grows several times, then frees
// in between: every survivor keeps its own vertex array, and a freed one that
// comes back is recorded afresh, whatever records sat beside it.
TEST_F(GeometryTest, RecordsSurviveGrowthAndFreesOfTheirNeighbours) {
    constexpr int kCount = 300;
    // The renderer is handed plain pointers to the geometries. Holding each one through a
    // unique_ptr keeps its address fixed while this vector grows.
    std::vector<std::unique_ptr<GeometryCore>> all;
    std::vector<GLuint> vaos;
    for (int i = 0; i < kCount; ++i) {
        all.push_back(std::make_unique<GeometryCore>());
        quads_build(*all.back(), false, Indices::U16, RED4, GREEN4);
        ASSERT_TRUE(upload(*all.back()));
        draw(*all.back());
        vaos.push_back(all.back()->get_vao());
    }
    // Frees every second geometry, so each survivor has lost its neighbours. The 150 that remain
    // must still find their own records.
    for (int i = 0; i < kCount; i += 2)
        ASSERT_TRUE(renderer.geometry_free_buffers(all[i].get()));
    // The second round repeats the lookup after the first has gone through all survivors, so a
    // record that was replaced or moved on the way would show as a changed name.
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i < kCount; i += 2) {
            SCOPED_TRACE(i);
            draw(*all[i]);
            EXPECT_EQ(all[i]->get_vao(), vaos[i]);
        }
    }
    for (int i = 0; i < kCount; i += 2) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(upload(*all[i]));
        clear();
        draw(*all[i]);
        EXPECT_TRUE(glIsVertexArray(all[i]->get_vao()));
        EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
    }
    for (auto& g : all)
        renderer.geometry_free_buffers(g.get());
}

TEST_F(GeometryTest, AllocationFailsWhenTheBufferCannotBeMade) {
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    // The bad kind makes the allocation fail. The geometry must then count as not uploaded and
    // refuse to be bound, instead of being drawn from a buffer that does not exist.
    g.set_vertex_buffer_type(static_cast<GPU_BUFFER_TYPE>(42));
    EXPECT_FALSE(renderer.geometry_alloc_vb(nullptr, &g));
    EXPECT_FALSE(g.is_vb_uploaded());
    EXPECT_FALSE(renderer.geometry_bind(&g));
    EXPECT_FALSE(renderer.geometry_alloc_buffers(nullptr, nullptr));
}

TEST_F(GeometryTest, UsageOverridesApplyToTheirOwnKind) {
    // Asks GL itself which usage the buffer was made with, then leaves the target unbound.
    const auto usage_of = [](GLuint name, GLenum target) {
        GLint usage = 0;
        glBindBuffer(target, name);
        glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
        glBindBuffer(target, 0);
        return usage;
    };
    // Overrides are set before the allocations because the usage is given to GL when the storage
    // is made. The allocations below ask for static draw, so any other value read back comes from
    // an override.
    ASSERT_TRUE(renderer.gpu_buffer_set_usage_override(3, BUFFER_OBJECT_USAGE_STREAM_DRAW));
    ASSERT_TRUE(renderer.shader_storage_buffer_set_usage_override(BUFFER_OBJECT_USAGE_DYNAMIC_COPY));
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    ASSERT_TRUE(upload(g));
    EXPECT_EQ(usage_of(g.getvb()->buffer_name, GL_ARRAY_BUFFER), GL_STATIC_DRAW)
        << "kind 3 is not a vertex buffer";
    GpuBufferData ssbo;
    ASSERT_TRUE(
        renderer.gpu_buffer_alloc_shader_storage_buffer(&ssbo, BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, nullptr));
    EXPECT_EQ(usage_of(ssbo.buffer_name, GL_SHADER_STORAGE_BUFFER), GL_DYNAMIC_COPY);
    GpuBufferData ubo;
    ASSERT_TRUE(renderer.gpu_buffer_alloc(nullptr, &ubo, GPU_BUFFER_TYPE_UNIFORM_BUFFER,
                                          BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, nullptr));
    // Kind 3 is the uniform buffer: its override wins over the static draw passed in, while the
    // vertex buffer above keeps its own usage.
    EXPECT_EQ(usage_of(ubo.buffer_name, GL_UNIFORM_BUFFER), GL_STREAM_DRAW);
    renderer.gpu_buffer_free(&ssbo);
    renderer.gpu_buffer_free(&ubo);
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, ALocationMovedAfterTheFirstBindDrawsTheNewLayout) {
    GeometryCore g;
    quads_build(g, true, Indices::U16, RED4, GREEN4);
    ASSERT_TRUE(upload(g));
    clear();
    // This first draw records the layout in a vertex array. The second one must notice that the
    // location has changed and not reuse the old attribute pointers.
    draw(g);
    ASSERT_TRUE(near(gl_read_pixel(16, 32), test::RED));
    // The colours now feed the shift input: both quads move out of the view.
    g.get_vertex_attrib_array(3)->set_location(4);
    clear();
    draw(g);
    // Read as a shift, red (1, 0, 0) moves the left quad one unit to the right and green (0, 1, 0)
    // lifts the right quad by one. Neither covers the left half any more, so the clear colour
    // remains there.
    EXPECT_TRUE(near(gl_read_pixel(16, 32), Rgba{0, 0, 0, 255}));
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, BuiltInArraysDrawWithoutAProgram) {
    // With no program GL uses its fixed pipeline, which takes positions and colours from the
    // built-in arrays. This exists only in a compatibility context.
    glUseProgram(0);
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    g.use_gl2_built_in_vertex_attribs_set_state(true);
    ASSERT_TRUE(upload(g));
    clear();
    draw(g);
    EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
    EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, DirectDrawsTakeTheCountFirst) {
    GeometryCore g;
    quads_build(g, false, Indices::NONE, RED4, GREEN4);
    ASSERT_TRUE(upload(g));
    ASSERT_TRUE(renderer.geometry_bind(&g));
    clear();
    // Six vertices from the sixth: the right quad alone.
    EXPECT_TRUE(renderer.draw_triangles(6, 6));
    EXPECT_TRUE(near(gl_read_pixel(16, 32), Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
    clear();
    // Vertices 0 to 5 are the left quad. The last argument is zero and the quad is still expected
    // to appear.
    EXPECT_TRUE(renderer.draw_primitives_instanced(PRIMITIVE_TYPE_TRIANGLES, 0, 6, 0));
    EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
    // A negative count is turned down by the renderer with a false result.
    EXPECT_FALSE(renderer.draw_triangles(-1, 0));
    renderer.geometry_unbind(&g);
    renderer.geometry_free_buffers(&g);
}

TEST_F(GeometryTest, ASlabDrawsOnlyItsOwnFacesFromTheSharedStore) {
    // Two sources, each over the whole view; the second one starts at face 4.
    GeometryCore left;
    GeometryCore right;
    quads_build(left, false, Indices::U32, RED4, RED4);
    quads_build(right, false, Indices::U32, GREEN4, GREEN4);
    MegaGeometry mega;
    // The shared store is sized exactly: 2 x 8 = 16 vertices here and 2 x 4 = 8 faces below. The
    // second slab thus fills it to the end.
    ASSERT_TRUE(mega.alloc_vb(&renderer, 16, false));
    ASSERT_TRUE(mega.alloc_ib(&renderer, 8));
    GeometrySlab* a = mega.alloc_slab(&left);
    GeometrySlab* b = mega.alloc_slab(&right);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->first_face, 4u);
    // Slabs are placed first, then filled from their sources, and the shared store goes to GL once
    // at the end. The draws below read what that last step sent.
    mega.upload_slab(a);
    mega.upload_slab(b);
    mega.upload(&renderer);
    for (GeometrySlab* slab : {a, b}) {
        // Clearing before each slab removes the other's colour. The indices of both sources run
        // from 0 to 7, so green appears only if the second slab's are resolved against its own
        // vertices.
        clear();
        mega.bind(&renderer);
        EXPECT_TRUE(renderer.geometry_draw_slab(slab));
        mega.unbind(&renderer);
        // Each source covers both halves, in its own colour.
        EXPECT_TRUE(near(gl_read_pixel(16, 32), slab == a ? test::RED : test::GREEN));
        EXPECT_TRUE(near(gl_read_pixel(48, 32), slab == a ? test::RED : test::GREEN));
    }
    EXPECT_FALSE(renderer.geometry_draw_slab(nullptr));
    mega.cleanup(&renderer);
}

TEST(GlMappings, PrimitiveAndUsageTables) {
    const unsigned modes[] = {GL_TRIANGLES,
                              GL_TRIANGLE_STRIP,
                              GL_LINES,
                              GL_LINE_STRIP,
                              GL_LINE_LOOP,
                              GL_LINES_ADJACENCY,
                              GL_LINE_STRIP_ADJACENCY,
                              GL_PATCHES,
                              GL_POINTS,
                              GL_TRIANGLE_FAN,
                              GL_QUADS,
                              GL_QUAD_STRIP};
    // The table is indexed by the numeric value of the primitive type. Values just outside it, 12
    // and -1, fall back to triangles.
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(gl_primitive_mode(t), modes[t]) << t;
    EXPECT_EQ(gl_primitive_mode(12), static_cast<unsigned>(GL_TRIANGLES));
    EXPECT_EQ(gl_primitive_mode(-1), static_cast<unsigned>(GL_TRIANGLES));
    const unsigned usages[] = {GL_STATIC_DRAW,  GL_STATIC_DRAW,  GL_STATIC_READ,  GL_STATIC_COPY,
                               GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY, GL_STREAM_DRAW,
                               GL_STREAM_READ,  GL_STREAM_COPY,  GL_STATIC_DRAW};
    // Usages 0 and 10, at the two ends, both give static draw, as does 1.
    for (int u = 0; u < 11; ++u)
        EXPECT_EQ(gl_buffer_usage(u), usages[u]) << u;
}

// --- core profile ---------------------------------------------------------------------------

class CoreGeometryTest : public test::CoreProfile<GeometryTest> {};

TEST_F(CoreGeometryTest, CompatibilityOnlyDrawsAreRefusedWithoutAGlError) {
    GeometryCore g;
    quads_build(g, false, Indices::NONE, RED4, GREEN4);
    ASSERT_TRUE(upload(g));
    g.set_primitive_type(PRIMITIVE_TYPE_QUADS);
    ASSERT_TRUE(renderer.geometry_bind(&g));
    // Binding works with quads as the type; the refusal comes at the draw, as a false result and
    // before GL is asked for a mode that the core profile lacks.
    EXPECT_FALSE(renderer.geometry_draw(&g));
    EXPECT_FALSE(renderer.draw_primitives(PRIMITIVE_TYPE_QUAD_STRIP, 0, 4));
    renderer.geometry_unbind(&g);
    // Points are allowed in core, so the failed bind below can be put down to the built-in arrays
    // alone. Switching those off again makes the same geometry bindable.
    g.set_primitive_type(PRIMITIVE_TYPE_POINTS);
    g.use_gl2_built_in_vertex_attribs_set_state(true);
    EXPECT_FALSE(renderer.geometry_bind(&g));
    g.use_gl2_built_in_vertex_attribs_set_state(false);
    ASSERT_TRUE(renderer.geometry_bind(&g));
    renderer.geometry_unbind(&g);
    EXPECT_FALSE(renderer.draw_triangles(3, 0)) << "no vertex-array object bound";
    renderer.geometry_free_buffers(&g);
}

// --- two windows ------------------------------------------------------------------------------

TEST(GeometryTwoContexts, EachContextDrawsTheGeometryWithItsOwnVertexArray) {
    RendererOpenGL renderer;
    RenderWindow* windows[2] = {renderer.render_window_create(), renderer.render_window_create()};
    RenderWindowData data;
    data.width = 64;
    data.height = 64;
    data.major_version = 4;
    data.minor_version = 5;
    ASSERT_TRUE(renderer.render_window_create_context(windows[0], &data, nullptr));
    // The second window shares objects with the first. Buffers are then visible in both, but
    // vertex arrays are never shared between contexts, so each window needs its own.
    ASSERT_TRUE(renderer.render_window_create_context(windows[1], &data, windows[0]));
    ASSERT_TRUE(renderer.start());
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    GLuint programs[2] = {};
    // The first pass makes a vertex array in each context, the second returns to both and must
    // find the right one again.
    for (int pass = 0; pass < 2; ++pass) {
        for (int w = 0; w < 2; ++w) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " window " << w);
            ASSERT_TRUE(renderer.render_window_make_current(windows[w], true));
            GlErrorGuard guard;
            if (programs[w] == 0) programs[w] = program_build(VS, FS);
            glUseProgram(programs[w]);
            glViewport(0, 0, 64, 64);
            // True for the first window of the first pass alone. The second window draws from the
            // shared buffers without a new upload.
            if (!g.is_vb_uploaded()) {
                ASSERT_TRUE(renderer.geometry_alloc_buffers(nullptr, &g));
                ASSERT_TRUE(renderer.geometry_update_buffers(&g));
            }
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            ASSERT_TRUE(renderer.geometry_bind(&g));
            renderer.geometry_draw(&g);
            renderer.geometry_unbind(&g);
            EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
            EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
        }
    }
    // The loop ends with the second window current. Deleting buffers needs a current context, and
    // it must come before the renderer stops and the windows go.
    ASSERT_TRUE(renderer.render_window_make_current(windows[0], true));
    renderer.geometry_free_buffers(&g);
    renderer.stop();
    renderer.render_window_killall();
}

platform::EglGlRequest gl45(platform::EGL_GL_PROFILE profile) {
    platform::EglGlRequest request;
    request.major = 4;
    request.minor = 5;
    request.profile = profile;
    return request;
}

// Opens a 64 x 64 drawable without a GL context; the caller adds one and later closes the
// drawable. The tests check the result for null first.
platform::EglContext* drawable_open() {
    platform::EglSurfaceRequest request;
    request.width = 64;
    request.height = 64;
    return platform::egl_context_open(request, nullptr);
}

// EGL's own types for what the layer saved as opaque handles.
struct EglCurrentStateHandles {
    explicit EglCurrentStateHandles(const platform::EglCurrentState& s)
        : display(static_cast<EGLDisplay>(s.display)), draw(static_cast<EGLSurface>(s.draw)),
          read(static_cast<EGLSurface>(s.read)), context(static_cast<EGLContext>(s.context)) {}
    EGLDisplay display;
    EGLSurface draw;
    EGLSurface read;
    EGLContext context;
};

// The host switches contexts with its own eglMakeCurrent between two binds.
// The geometries are first drawn in opposite orders, so that one's
// vertex-array name in the first context is the other's in the second: a
// bind that kept the previous context's record draws the wrong colours.
TEST(GeometryHostSwitch, ABindAfterTheHostsOwnMakeCurrentUsesThatContextsVertexArray) {
    platform::EglContext* drawables[2] = {drawable_open(), drawable_open()};
    ASSERT_NE(drawables[0], nullptr);
    ASSERT_NE(drawables[1], nullptr);
    const platform::EglGlRequest request = gl45(platform::EGL_GL_PROFILE_COMPATIBILITY);
    ASSERT_TRUE(platform::egl_context_create_gl(drawables[0], request, nullptr, nullptr));
    ASSERT_TRUE(platform::egl_context_create_gl(drawables[1], request, drawables[0], nullptr));
    platform::EglCurrentState states[2];
    for (int w = 0; w < 2; ++w) {
        // Each context is made current through the platform layer once, to learn its handles. In
        // the drawing loop those handles go directly to eglMakeCurrent, so the layer is not told
        // about the switches.
        ASSERT_TRUE(platform::egl_context_make_current(drawables[w], true));
        states[w] = platform::egl_current_state_save();
    }
    RendererOpenGL renderer;
    ASSERT_TRUE(renderer.start());
    GeometryCore geometries[2];
    quads_build(geometries[0], false, Indices::U16, RED4, GREEN4);
    quads_build(geometries[1], false, Indices::U16, BLUE4, GREEN4);
    // The right half is green in both geometries, so the left pixel is the one that tells them
    // apart.
    const Rgba left[2] = {test::RED, test::BLUE};
    for (GeometryCore& g : geometries) {
        ASSERT_TRUE(renderer.geometry_alloc_buffers(nullptr, &g));
        ASSERT_TRUE(renderer.geometry_update_buffers(&g));
    }
    GLuint programs[2] = {};
    for (int pass = 0; pass < 3; ++pass) {
        for (int w = 0; w < 2; ++w) {
            const EglCurrentStateHandles h(states[w]);
            ASSERT_EQ(eglMakeCurrent(h.display, h.draw, h.read, h.context), EGL_TRUE);
            GlErrorGuard guard;
            if (programs[w] == 0) programs[w] = program_build(VS, FS);
            glUseProgram(programs[w]);
            glViewport(0, 0, 64, 64);
            for (int k = 0; k < 2; ++k) {
                // The first context draws 0 then 1, the second 1 then 0.
                const int which = w == 0 ? k : 1 - k;
                SCOPED_TRACE(testing::Message()
                             << "pass " << pass << " context " << w << " geometry " << which);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                ASSERT_TRUE(renderer.geometry_bind(&geometries[which]));
                renderer.geometry_draw(&geometries[which]);
                renderer.geometry_unbind(&geometries[which]);
                EXPECT_TRUE(near(gl_read_pixel(16, 32), left[which]));
                EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
            }
        }
    }
    // Counts down so that each program is deleted with its own context current and the first
    // context is the one left current for the frees and the stop that follow.
    for (int w = 1; w >= 0; --w) {
        ASSERT_TRUE(platform::egl_context_make_current(drawables[w], true));
        glUseProgram(0);
        glDeleteProgram(programs[w]);
    }
    for (GeometryCore& g : geometries)
        renderer.geometry_free_buffers(&g);
    renderer.stop();
    platform::egl_context_close(drawables[1]);
    platform::egl_context_close(drawables[0]);
}

// --- a context made where a destroyed one was ----------------------------------------------
// EGL gives a destroyed context's handle to the next context it makes. What
// was learnt of the old context (its profile, its vertex-array names) must
// not answer for the new one.

TEST(GeometryContextReuse, TheProfileIsAskedAgainOfANewContextUnderAnOldHandle) {
    platform::EglContext* drawable = drawable_open();
    ASSERT_NE(drawable, nullptr);
    ASSERT_TRUE(platform::egl_context_create_gl(drawable, gl45(platform::EGL_GL_PROFILE_COMPATIBILITY),
                                                nullptr, nullptr));
    ASSERT_TRUE(platform::egl_context_make_current(drawable, true));
    // Asking once while the old context lives gives the renderer an answer it could keep. The
    // later check fails if that answer is repeated for the new context.
    EXPECT_TRUE(gl_current_context_is_compatibility());
    // Taken before the context is destroyed; afterwards it serves only as a value to compare the
    // new context's handle with.
    void* handle = platform::egl_current_context_handle();
    platform::egl_context_destroy_gl(drawable);
    const bool reused = context_replace_at(drawable, gl45(platform::EGL_GL_PROFILE_CORE), nullptr, handle);
    ASSERT_TRUE(platform::egl_context_has_gl(drawable));
    EXPECT_FALSE(gl_current_context_is_compatibility());
    platform::egl_context_close(drawable);
    // The skip comes last because it returns from the test: the drawable is closed by then, and
    // the profile check has run whichever handle was given.
    if (!reused) GTEST_SKIP() << "EGL gave the new context another handle";
}

// The buffers live on in a keeper that shares them; the vertex-array object
// of the destroyed context does not, and its name means nothing in the new one.
TEST(GeometryContextReuse, ANewContextUnderAnOldHandleRecordsItsOwnVertexArray) {
    platform::EglContext* keeper = drawable_open();
    platform::EglContext* drawable = drawable_open();
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(drawable, nullptr);
    const platform::EglGlRequest request = gl45(platform::EGL_GL_PROFILE_COMPATIBILITY);
    ASSERT_TRUE(platform::egl_context_create_gl(keeper, request, nullptr, nullptr));
    ASSERT_TRUE(platform::egl_context_create_gl(drawable, request, keeper, nullptr));
    ASSERT_TRUE(platform::egl_context_make_current(drawable, true));
    void* handle = platform::egl_current_context_handle();
    RendererOpenGL renderer;
    ASSERT_TRUE(renderer.start());
    GeometryCore g;
    quads_build(g, false, Indices::U16, RED4, GREEN4);
    // Programs are shared objects like buffers. The keeper's share group holds this one, so the
    // same name still works after the drawable's context has been replaced.
    const GLuint program = program_build(VS, FS);
    bool reused = false;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 1) {
            platform::egl_context_destroy_gl(drawable);
            reused = context_replace_at(drawable, request, keeper, handle);
        }
        ASSERT_TRUE(platform::egl_context_has_gl(drawable));
        GlErrorGuard guard;
        glUseProgram(program);
        glViewport(0, 0, 64, 64);
        // In the second pass the geometry still counts as uploaded and its buffers are still
        // valid. What has to be made again is the vertex array, and that happens in the bind.
        if (!g.is_vb_uploaded()) {
            ASSERT_TRUE(renderer.geometry_alloc_buffers(nullptr, &g));
            ASSERT_TRUE(renderer.geometry_update_buffers(&g));
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_TRUE(renderer.geometry_bind(&g));
        renderer.geometry_draw(&g);
        renderer.geometry_unbind(&g);
        EXPECT_TRUE(near(gl_read_pixel(16, 32), test::RED));
        EXPECT_TRUE(near(gl_read_pixel(48, 32), test::GREEN));
    }
    renderer.geometry_free_buffers(&g);
    glUseProgram(0);
    glDeleteProgram(program);
    renderer.stop();
    // The keeper goes last, since its context is what kept the shared objects alive when the other
    // was destroyed.
    platform::egl_context_close(drawable);
    platform::egl_context_close(keeper);
    if (!reused) GTEST_SKIP() << "EGL gave the new context another handle";
}

} // namespace
} // namespace qvk
