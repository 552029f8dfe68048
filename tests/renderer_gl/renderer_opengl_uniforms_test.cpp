// Uniforms on the OpenGL renderer, on a real Mesa context: every family set by
// name and by location, and the deferred records of a program, read back from
// GL with glGetUniform* and drawn.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "qvk/gpu/gpu_program_data.h"
#include "renderer_gl/programs_fixture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvk {
namespace {

using test::FS_COLOUR;
using test::near;
using test::ProgramsTest;
using test::Rgba;
using test::VS_FULLSCREEN;

// The name has 72 characters and is pasted into the shader source below as well as passed to the
// setters, so code that cut names at 64 would look up a different string and fail to find the
// uniform.
constexpr const char* LONG_NAME = "u_a_uniform_name_that_is_well_over_sixty_four_characters_long_indeed_yes";

// One uniform of each family, all read by the shader so none is removed.
const std::string FS_FAMILIES = std::string(R"(#version 450 core
uniform int u_i1; uniform ivec2 u_i2; uniform ivec3 u_i3; uniform ivec4 u_i4;
uniform int u_ia[3]; uniform ivec2 u_i2a[2]; uniform ivec3 u_i3a[2]; uniform ivec4 u_i4a[2];
uniform uint u_u1; uniform uvec2 u_u2; uniform uvec3 u_u3; uniform uvec4 u_u4;
uniform float u_f1; uniform vec2 u_f2; uniform vec3 u_f3; uniform vec4 u_f4;
uniform float u_fa[3]; uniform vec2 u_f2a[2]; uniform vec3 u_f3a[2]; uniform vec4 u_f4a[2];
uniform double u_d1; uniform dvec2 u_d2; uniform dvec3 u_d3; uniform dvec4 u_d4;
uniform double u_da[2]; uniform dvec2 u_d2a[2]; uniform dvec3 u_d3a[2]; uniform dvec4 u_d4a[2];
uniform mat3 u_m3; uniform mat4 u_m4; uniform mat4 u_m4a[2];
uniform float )") + LONG_NAME + R"(;
out vec4 frag;
void main() {
    float s = float(u_i1 + u_i2.x + u_i3.x + u_i4.x + u_ia[2] + u_i2a[1].y + u_i3a[1].z + u_i4a[1].w);
    s += float(u_u1 + u_u2.x + u_u3.x + u_u4.x);
    s += u_f1 + u_f2.x + u_f3.x + u_f4.x + u_fa[2] + u_f2a[1].y + u_f3a[1].z + u_f4a[1].w;
    s += float(u_d1 + u_d2.x + u_d3.x + u_d4.x + u_da[1] + u_d2a[1].y + u_d3a[1].z + u_d4a[1].w);
    s += u_m3[2].z + u_m4[3].w + u_m4a[1][3].w + )" +
                                LONG_NAME + R"(;
    frag = vec4(s);
}
)";

// Builds one program from FS_FAMILIES for each test and leaves it in use. Tests write either
// through the renderer, by name or by location, or through records kept in p that a flush sends.
// They then read the values back with glGetUniform*, so what is compared is the state GL holds and
// not the renderer's own bookkeeping.
class UniformsTest : public ProgramsTest {
protected:
    void SetUp() override {
        ProgramsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the build below would run although the base fixture had not been set up.
        if (HasFatalFailure()) return;
        // On failure the shader log is printed, since the test would otherwise show nothing but
        // false.
        ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_FAMILIES.c_str())) << p.get_shader_info_log(1);
        // The bind links the program and puts it in use. Both matter to the tests: loc() needs a
        // linked program, and the setters by location, like plain glUniform*, write to the program
        // in use.
        ASSERT_TRUE(renderer.gpu_program_bind(&p));
    }
    void TearDown() override {
        // The program goes first, while the base fixture that it was built on is still up.
        renderer.gpu_program_unload(&p);
        ProgramsTest::TearDown();
    }
    // Asks GL directly and not the renderer, so the locations used in the tests do not depend on
    // the lookup being tested. GL answers -1 for a name that is not an active uniform.
    GLint loc(const char* name) { return glGetUniformLocation(p.get_program_handle(), name); }
    // The n components GL holds for the uniform, read with the getter of its type.
    template <class T> std::vector<T> read(void (*get)(GLuint, GLint, T*), const char* name, int n) {
        // GL writes as many components as the type of the uniform has and is never told n. So n
        // must be at least that number, or GL writes past the vector: 9 for a mat3, 16 for a mat4,
        // 3 for an ivec3. For an array the name picks a single element, so "u_ia[2]" needs 1 and
        // not 3.
        std::vector<T> v(static_cast<size_t>(n));
        get(p.get_program_handle(), loc(name), v.data());
        return v;
    }
    // T follows from the getter passed in. The getter must fit the base type that the test wants
    // to compare, as GL converts the stored value to the type of the getter.
    std::vector<int> ints(const char* name, int n) { return read(glGetUniformiv, name, n); }
    std::vector<unsigned> uints(const char* name, int n) { return read(glGetUniformuiv, name, n); }
    std::vector<float> floats(const char* name, int n) { return read(glGetUniformfv, name, n); }
    std::vector<double> doubles(const char* name, int n) { return read(glGetUniformdv, name, n); }
    // Fresh for each test, because gtest builds a new fixture object every time. No record or
    // cached location passes from one test to the next.
    GpuProgramData p;
};

// Each value is set by name and read back at once. For arrays the last element is read, which is
// right only if the whole count went out and the elements were taken at the right stride.
TEST_F(UniformsTest, ByName_EveryFamilyReachesGl) {
    using VI = std::vector<int>;
    using VU = std::vector<unsigned>;
    using VF = std::vector<float>;
    using VD = std::vector<double>;
    GpuProgramData* q = &p;
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1i(q, "u_i1", 7));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2i(q, "u_i2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3i(q, "u_i3", 1, 2, 3));
    // The negative component shows that the sign survives.
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4i(q, "u_i4", 1, 2, 3, -4));
    EXPECT_EQ(ints("u_i1", 1), (VI{7}));
    EXPECT_EQ(ints("u_i2", 2), (VI{1, 2}));
    EXPECT_EQ(ints("u_i3", 3), (VI{1, 2, 3}));
    EXPECT_EQ(ints("u_i4", 4), (VI{1, 2, 3, -4}));

    // One array feeds four setters. The last argument counts elements of the uniform and not ints:
    // 1iv with 3 reads 3 ints, 2iv with 2 reads 4, 3iv with 2 reads 6 and 4iv with 2 reads all 8.
    const int iv[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1iv(q, "u_ia", iv, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2iv(q, "u_i2a", iv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3iv(q, "u_i3a", iv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4iv(q, "u_i4a", iv, 2));
    // Element 2 of an int array is iv[2], which is 7.
    EXPECT_EQ(ints("u_ia[2]", 1), (VI{7}));
    EXPECT_EQ(ints("u_i2a[1]", 2), (VI{7, 6}));
    // The ivec3 elements are packed without padding: element 1 starts at iv[3], giving 6, 5, 4. A
    // stride of four would give 5, 4, 3.
    EXPECT_EQ(ints("u_i3a[1]", 3), (VI{6, 5, 4}));
    EXPECT_EQ(ints("u_i4a[1]", 4), (VI{5, 4, 3, 2}));

    // This value is above 2147483647, the largest signed int, so it needs the full unsigned range
    // on the way in and on the way back.
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1ui(q, "u_u1", 4000000000u));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2ui(q, "u_u2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3ui(q, "u_u3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4ui(q, "u_u4", 1, 2, 3, 4));
    EXPECT_EQ(uints("u_u1", 1), (VU{4000000000u}));
    EXPECT_EQ(uints("u_u4", 4), (VU{1, 2, 3, 4}));

    EXPECT_TRUE(renderer.gpu_program_set_uniform_1f(q, "u_f1", 0.5f));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2f(q, "u_f2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3f(q, "u_f3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4f(q, "u_f4", 1, 2, 3, 4));
    EXPECT_EQ(floats("u_f1", 1), (VF{0.5f}));
    EXPECT_EQ(floats("u_f3", 3), (VF{1, 2, 3}));
    EXPECT_EQ(floats("u_f4", 4), (VF{1, 2, 3, 4}));
    // Halves have an exact binary form, so the values can be compared with == after the round
    // trip. The same holds for the quarters in dv.
    const float fv[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1fv(q, "u_fa", fv, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2fv(q, "u_f2a", fv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3fv(q, "u_f3a", fv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4fv(q, "u_f4a", fv, 2));
    EXPECT_EQ(floats("u_fa[2]", 1), (VF{2.5f}));
    EXPECT_EQ(floats("u_f2a[1]", 2), (VF{2.5f, 3.5f}));
    EXPECT_EQ(floats("u_f3a[1]", 3), (VF{3.5f, 4.5f, 5.5f}));
    EXPECT_EQ(floats("u_f4a[1]", 4), (VF{4.5f, 5.5f, 6.5f, 7.5f}));

    // One third shows a detour through float. Rounded to float and widened again it is about
    // 0.33333334, which no longer equals the double.
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1d(q, "u_d1", 1.0 / 3.0));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2d(q, "u_d2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3d(q, "u_d3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4d(q, "u_d4", 1, 2, 3, 4));
    EXPECT_EQ(doubles("u_d1", 1), (VD{1.0 / 3.0}));
    EXPECT_EQ(doubles("u_d4", 4), (VD{1, 2, 3, 4}));
    const double dv[8] = {0.25, 1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1dv(q, "u_da", dv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2dv(q, "u_d2a", dv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3dv(q, "u_d3a", dv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4dv(q, "u_d4a", dv, 2));
    EXPECT_EQ(doubles("u_da[1]", 1), (VD{1.25}));
    EXPECT_EQ(doubles("u_d3a[1]", 3), (VD{3.25, 4.25, 5.25}));
    EXPECT_EQ(doubles("u_d4a[1]", 4), (VD{4.25, 5.25, 6.25, 7.25}));

    // Room for two 4x4 matrices. Each value equals its index, so a result shows which source float
    // it came from.
    float m[32];
    for (int i = 0; i < 32; ++i)
        m[i] = static_cast<float>(i);
    // The count is in matrices: 1 reads nine floats here, and the 2 in the next call reads all 32.
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3x3fv(q, "u_m3", m, 1));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4x4fv(q, "u_m4a", m, 2));
    EXPECT_EQ(floats("u_m3", 9), (VF{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The second matrix starts at m[16], so its entry 3 is m[19]. Had the matrix been transposed,
    // m[16 + 12] = 28 would stand there.
    EXPECT_EQ(floats("u_m4a[1]", 16)[3], 19.0f); // column-major, not transposed

    EXPECT_TRUE(renderer.gpu_program_set_uniform_1f(q, LONG_NAME, 42.0f));
    EXPECT_EQ(floats(LONG_NAME, 1), (VF{42.0f}));
    // A GL error flag stays set until it is read, so one check at the end covers all the calls
    // above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The setters must report false whenever they send nothing, and must do so before GL sees the bad
// arguments. Unknown names, a null name, null data and counts below one are tried in turn.
TEST_F(UniformsTest, ByName_UnknownNamesAndEmptyArraysSendNothing) {
    const float fv[4] = {1, 2, 3, 4};
    EXPECT_FALSE(renderer.gpu_program_set_uniform_1f(&p, "u_not_there", 1.0f));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_not_there", fv, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_1f(&p, nullptr, 1.0f));
    // The name exists here and in the next two calls, so the refusal can come only from the array
    // or its count.
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_f4a", nullptr, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_f4a", fv, 0));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_f4a", fv, -3));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4x4fv(&p, "u_m4", nullptr, 1));
    EXPECT_EQ(renderer.gpu_program_get_uniform_location(&p, "u_not_there"), -1);
    // A negative count that reached glUniform4fv would have raised GL_INVALID_VALUE, so a clean
    // flag shows that the call was held back.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Bindless handles exist only with their extension.
    const bool bindless = renderer.gl_functions.glUniformHandleui64ARB != nullptr;
    // The result must match whether the entry point was loaded. This comes after the error check,
    // so what GL makes of handle 1 at location 0 is not judged.
    EXPECT_EQ(renderer.gpu_program_set_uniform_1ui64_by_location(0, 1), bindless);
}

// These setters take no program argument, so the values land in the program that SetUp left bound.
// loc() reads its locations from that same program.
TEST_F(UniformsTest, ByLocation_SendsToTheProgramInUseAndRefusesNegativeLocations) {
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1i_by_location(loc("u_i1"), 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2i_by_location(loc("u_i2"), 3, 4));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3i_by_location(loc("u_i3"), 3, 4, 5));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4i_by_location(loc("u_i4"), 3, 4, 5, 6));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1f_by_location(loc("u_f1"), 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2f_by_location(loc("u_f2"), 3, 4));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3f_by_location(loc("u_f3"), 3, 4, 5));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4f_by_location(loc("u_f4"), 3, 4, 5, 6));
    // Seventeen values are given and the rest are zero. The longest read is one 4x4 matrix,
    // sixteen floats.
    const float v[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4fv_by_location(loc("u_f4a"), v, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3x3fv_by_location(loc("u_m3"), v, 1));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4x4fv_by_location(loc("u_m4"), v, 1));
    EXPECT_EQ(ints("u_i4", 4), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(ints("u_i3", 3), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{3, 4}));
    // Element 1 of the vec4 array takes v[4] to v[7], the values 5 to 8.
    EXPECT_EQ(floats("u_f4a[1]", 4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(floats("u_m3", 9)[8], 9.0f);
    EXPECT_EQ(floats("u_m4", 16)[15], 16.0f);

    // -1 GL would take silently, any other negative one is a GL error.
    for (int bad : {-1, -2, -1000}) {
        // A scalar, a vector and a matrix setter stand for their families, since the test on the
        // location has to be made in each of them.
        EXPECT_FALSE(renderer.gpu_program_set_uniform_1i_by_location(bad, 1));
        EXPECT_FALSE(renderer.gpu_program_set_uniform_4f_by_location(bad, 1, 1, 1, 1));
        EXPECT_FALSE(renderer.gpu_program_set_uniform_4x4fv_by_location(bad, v, 1));
    }
    // The location is valid, so the null data alone must cause the refusal.
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv_by_location(loc("u_f4a"), nullptr, 1));
    // With -2 or -1000 a glUniform* call raises GL_INVALID_OPERATION. The flag therefore confirms
    // that false meant "not called" and not merely "failed".
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The set_uniform_* calls on p store a value under a name, and gpu_program_bind_uniforms sends the
// stored values that are marked as changed. The test flushes three times: with everything new,
// with nothing changed and with one record changed.
TEST_F(UniformsTest, Deferred_RecordsOfEveryKindAreSentOnceAndAgainOnlyWhenChanged) {
    const int iv[4] = {4, 3, 2, 1};
    const float fv[4] = {0.5f, 0.25f, 2, 3};
    const double dv[4] = {0.125, 8, 9, 10};
    float m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = static_cast<float>(i) + 0.5f;
    const float m3[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // From here to the flush no value is read back. The kinds are mixed on purpose, since each
    // record has to remember its type and count to be sent with the right call.
    p.set_uniform_1i("u_i1", -5);
    p.set_uniform_4i("u_i4", 1, 2, 3, 4);
    p.set_uniform_2iv("u_i2a", iv, 2);
    p.set_uniform_3ui("u_u3", 7, 8, 9);
    p.set_uniform_2f("u_f2", 6, 7);
    p.set_uniform_1fv("u_fa", fv, 3);
    // The uniform is an array of two but just one element is recorded, so the check below reads
    // element 0.
    p.set_uniform_4fv("u_f4a", fv, 1);
    p.set_uniform_3d("u_d3", 1.5, 2.5, 3.5);
    p.set_uniform_2dv("u_d2a", dv, 2);
    p.set_uniform_3x3f("u_m3", m3);
    p.set_uniform_4x4f("u_m4", m4);
    float m4s[32];
    for (int i = 0; i < 32; ++i)
        m4s[i] = static_cast<float>(i) * 2.0f;
    p.set_uniform_4x4fv("u_m4a", m4s, 2);
    p.set_uniform_1f(LONG_NAME, 64.0f);
    // The shader has no uniform of this name. Recording it is allowed, because the names are
    // matched to the program later, at the flush.
    p.set_uniform_1f("u_removed_by_the_linker", 1.0f);

    // The program must already be linked for the locations to be found. A record without a
    // location does not make the flush fail.
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(ints("u_i1", 1), (std::vector<int>{-5}));
    EXPECT_EQ(ints("u_i4", 4), (std::vector<int>{1, 2, 3, 4}));
    // Two ivec2 from iv are (4, 3) and (2, 1), so element 1 holds the latter.
    EXPECT_EQ(ints("u_i2a[1]", 2), (std::vector<int>{2, 1}));
    EXPECT_EQ(uints("u_u3", 3), (std::vector<unsigned>{7, 8, 9}));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{6, 7}));
    EXPECT_EQ(floats("u_fa[2]", 1), (std::vector<float>{2}));
    EXPECT_EQ(floats("u_f4a[0]", 4), (std::vector<float>{0.5f, 0.25f, 2, 3}));
    EXPECT_EQ(doubles("u_d3", 3), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(doubles("u_d2a[1]", 2), (std::vector<double>{9, 10}));
    EXPECT_EQ(floats("u_m3", 9), (std::vector<float>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(floats("u_m4", 16)[14], 14.5f);
    // The last float of the second matrix is m4s[31], and 31 * 2 = 62.
    EXPECT_EQ(floats("u_m4a[1]", 16)[15], 62.0f);
    EXPECT_EQ(floats(LONG_NAME, 1), (std::vector<float>{64.0f}));
    // The pointer is read again after the next flush. No record is added in between, so the set of
    // records it points into does not grow meanwhile.
    const GpuProgramUniform* removed = p.find_uniform("u_removed_by_the_linker");
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->location, -1);
    // The record counts as applied and its changed flag is cleared although it has no location. It
    // is thus settled once and not looked up again at every flush.
    EXPECT_EQ(removed->applied_count, 1);
    EXPECT_FALSE(removed->changed);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Overwritten behind the records' back: a flush with no change sends nothing.
    glUniform2f(loc("u_f2"), -1, -1);
    // Writing directly to GL makes it differ from the records, which still hold 6, 7 and -5. If
    // the flush resent a record, the old value would come back and show it.
    glUniform1i(loc("u_i1"), 99);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{-1, -1}));
    EXPECT_EQ(ints("u_i1", 1), (std::vector<int>{99}));
    // The count stays at 1, so the second flush passed over this record too.
    EXPECT_EQ(removed->applied_count, 1);
    // A changed record goes out again, alone.
    p.set_uniform_2f("u_f2", 8, 9);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{8, 9}));
    // Still 99 and not the recorded -5: changing u_f2 did not cause the unchanged u_i1 to be sent
    // with it.
    EXPECT_EQ(ints("u_i1", 1), (std::vector<int>{99}));
}

// Change detection must look at every component: a vector or matrix whose
// only change is past its first component is sent again. Each case runs the
// in-order path (same names, same order as the frame before) and the lookup
// path (the name asked out of order).
TEST_F(UniformsTest, Deferred_AChangeInAnyComponentIsSentAgain) {
    // Element 0 stays 0 and only element 15 is changed later, so comparing the first element alone
    // would miss the change.
    float m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = static_cast<float>(i);
    // Records the four uniforms in the same order on each call and then flushes. The first
    // component of every one is fixed, and the parameters reach the later ones alone.
    const auto frame = [&](float y, float z, float w, float last) {
        p.set_uniform_2f("u_f2", 1, y);
        p.set_uniform_3f("u_f3", 1, 2, z);
        p.set_uniform_4f("u_f4", 1, y, z, w);
        m4[15] = last;
        p.set_uniform_4x4f("u_m4", m4);
        // This ASSERT leaves just the lambda. The test goes on after a failed flush, and the
        // checks that follow report stale values.
        ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    };
    frame(2, 3, 4, 15);
    frame(2, 3, 4, 15); // nothing changed: nothing sent
    // Only y changes, from 2 to 20. It is the second component of both u_f2 and u_f4, so both must
    // go out.
    frame(20, 3, 4, 15);
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{1, 20}));
    EXPECT_EQ(floats("u_f4", 4), (std::vector<float>{1, 20, 3, 4}));
    // Now z changes, the last component of u_f3 and the third of u_f4.
    frame(20, 30, 4, 15);
    EXPECT_EQ(floats("u_f3", 3), (std::vector<float>{1, 2, 30}));
    EXPECT_EQ(floats("u_f4", 4)[2], 30.0f);
    // The last components change: w of u_f4 and element 15 of the matrix.
    frame(20, 30, 40, 150);
    EXPECT_EQ(floats("u_f4", 4)[3], 40.0f);
    EXPECT_EQ(floats("u_m4", 16)[15], 150.0f);

    // Out of order: the y of the vec4 alone, through the name lookup.
    p.set_uniform_4f("u_f4", 1, -2, 30, 40);
    // u_f4 was set before u_f2 here, the reverse of the order in frame(), so a record cannot be
    // found simply by stepping to the next one.
    p.set_uniform_2f("u_f2", 1, -3);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(floats("u_f4", 4), (std::vector<float>{1, -2, 30, 40}));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{1, -3}));
}

// Optimizing looks up the locations ahead of the flush. It must not mark a value as sent, and it
// must settle names that the program does not have.
TEST_F(UniformsTest, Deferred_OptimizeResolvesEachRecordOnce) {
    p.set_uniform_4f("u_f4", 1, 2, 3, 4);
    p.set_uniform_1f("u_nowhere", 1);
    ASSERT_TRUE(renderer.gpu_program_optimize_uniforms(&p));
    EXPECT_TRUE(p._are_uniforms_optimized());
    EXPECT_EQ(p.find_uniform("u_f4")->location, loc("u_f4"));
    // Still marked as changed: the location is known, but the value has yet to be sent by a flush.
    EXPECT_TRUE(p.find_uniform("u_f4")->changed);
    EXPECT_EQ(p.find_uniform("u_nowhere")->location, -1);
    // Without a location there is nothing to send, so the record is not left pending.
    EXPECT_FALSE(p.find_uniform("u_nowhere")->changed);
    // The location is now kept under its name as well, and the renderer's lookup in the next line
    // must give the same number as GL.
    EXPECT_EQ(p._get_uniform_location_from_cache("u_f4"), loc("u_f4"));
    EXPECT_EQ(renderer.gpu_program_get_uniform_location(&p, "u_f4"), loc("u_f4"));
}

// A record that was already sent must be sent again after a relink, even though its value did not
// change.
TEST_F(UniformsTest, Deferred_ValuesSurviveTheRelinkOfTheFirstBind) {
    // Linked by hand and flushed; the first bind then binds the attribute
    // names and links again, which resets every value in GL.
    GpuProgramData fresh;
    ASSERT_TRUE(build(fresh, VS_FULLSCREEN, FS_COLOUR));
    // Linking here and binding by handle puts the program in use without the attribute step of
    // gpu_program_bind, which is thus left for the later bind.
    ASSERT_TRUE(renderer.gpu_program_link(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind_by_id(fresh.get_program_handle()));
    fresh.set_uniform_4f("u_colour", 1, 0, 0, 1);
    // The first flush sends the value and leaves the record unchanged. If the relink did not mark
    // it again, the second flush would skip it.
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind(&fresh));
    // There is no set_uniform_4f between the two flushes. Linking sets uniforms back to zero, so
    // red can only come from the record being resent.
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&fresh));
    EXPECT_TRUE(near(draw(), Rgba{255, 0, 0, 255}));
    // A program local to the test is not known to TearDown, so it is unloaded by hand.
    renderer.gpu_program_unload(&fresh);
}

// Values may be recorded before the program can take them. A flush that comes too early returns
// false and must leave the records pending.
TEST_F(UniformsTest, Deferred_FlushBeforeAnyLinkKeepsTheRecordsForLater) {
    GpuProgramData fresh;
    ASSERT_TRUE(build(fresh, VS_FULLSCREEN, FS_COLOUR));
    fresh.set_uniform_4f("u_colour", 0, 0, 1, 1);
    EXPECT_FALSE(renderer.gpu_program_bind_uniforms(&fresh));
    // The bind links the program, so the next flush can find the location.
    ASSERT_TRUE(renderer.gpu_program_bind(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&fresh));
    // The colour was set once, before the failed flush. Blue shows that the record was neither
    // dropped nor marked as sent.
    EXPECT_TRUE(near(draw(), Rgba{0, 0, 255, 255}));
    renderer.gpu_program_unload(&fresh);
}

} // namespace
} // namespace qvk
