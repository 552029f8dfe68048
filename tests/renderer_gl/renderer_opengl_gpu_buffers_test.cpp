// GPU buffers on the OpenGL renderer: what GL made of each record (sizes,
// storage flags, contents read back), a compute program writing a storage
// buffer and an atomic counter, and the barrier and map-bit translations.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qvk {
namespace {

// Allocates buffer records through the fixture's renderer and asks GL directly about the objects
// behind them, so that the record, the renderer's answers and the driver's state can be compared.
// A record starts empty, gets its GL name on allocation and is freed by the test that made it. The
// mapping test at the end opens no context, since it compares translated values with GL constants.
class GpuBuffersTest : public test::GlRendererTest {
protected:
    // Binds the record's object to the target of its type to ask for one value. The target is left
    // at 0, whatever it held before, so a test that needs the buffer bound must bind it again
    // afterwards.
    GLint parameter(const GpuBufferData& b, GLenum name) {
        const GLenum target = gl_buffer_target(b.buffer_type);
        GLint value = 0;
        glBindBuffer(target, b.buffer_name);
        glGetBufferParameteriv(target, name, &value);
        glBindBuffer(target, 0);
        return value;
    }
};

// A 4-byte request grows to the context's offset alignment, in the record and in GL. With an
// alignment of 256, b.size becomes 256 and the caller's word fills bytes 0 to 3.
TEST_F(GpuBuffersTest, SmallBlockBuffersAreRaisedToTheOffsetAlignment) {
    struct Case {
        GPU_BUFFER_TYPE type;
        GLenum alignment;
    };
    for (const Case& c : {Case{GPU_BUFFER_TYPE_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT},
                          Case{GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER, GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT},
                          Case{GPU_BUFFER_TYPE_TEXTURE_BUFFER, GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT}}) {
        GLint alignment = 0;
        glGetIntegerv(c.alignment, &alignment);
        // With an alignment of 4 or less the request would not need raising and the checks below
        // would prove nothing, so the test stops here.
        ASSERT_GT(alignment, 4);
        GpuBufferData b;
        const uint32_t word = 0x11223344;
        // The source holds just these 4 bytes: an upload that copied the raised size from it would
        // read past the variable.
        ASSERT_TRUE(renderer.gpu_buffer_alloc(nullptr, &b, c.type, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 4, &word));
        EXPECT_EQ(b.size, static_cast<uint32_t>(alignment));
        EXPECT_EQ(b.offset_alignment, alignment);
        EXPECT_EQ(parameter(b, GL_BUFFER_SIZE), alignment);
        uint32_t back = 0;
        renderer.gpu_buffer_bind(&b);
        EXPECT_TRUE(renderer.gpu_buffer_sub_data_read(&b, 0, 4, &back));
        renderer.gpu_buffer_unbind(&b);
        EXPECT_EQ(back, word) << "the caller's bytes start the raised buffer";
        // A second allocation changes nothing.
        const uint32_t name = b.buffer_name;
        EXPECT_TRUE(renderer.gpu_buffer_alloc(nullptr, &b, c.type, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 999, nullptr));
        EXPECT_EQ(b.buffer_name, name);
        EXPECT_TRUE(renderer.gpu_buffer_free(&b));
        EXPECT_FALSE(renderer.gpu_buffer_free(&b));
    }
}

TEST_F(GpuBuffersTest, ImmutableStorageGetsTheFlagsByName) {
    GpuBufferData b;
    // One call switches on the whole list of names. GL takes the persistent bit only along with
    // read or write, and the coherent bit only along with persistent, so the names must stay
    // together.
    ASSERT_TRUE(b.set_state("immutable_storage map_read map_write map_persistent map_coherent", true));
    // The flags are compared for equality below, so a dynamic-storage bit left on would fail the
    // test.
    ASSERT_TRUE(b.set_state("dynamic_storage", false));
    ASSERT_TRUE(renderer.gpu_buffer_alloc(nullptr, &b, GPU_BUFFER_TYPE_VERTEX_BUFFER,
                                          BUFFER_OBJECT_USAGE_STATIC_DRAW, 256, nullptr));
    EXPECT_EQ(parameter(b, GL_BUFFER_IMMUTABLE_STORAGE), GL_TRUE);
    EXPECT_EQ(parameter(b, GL_BUFFER_STORAGE_FLAGS),
              GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT);
    renderer.gpu_buffer_free(&b);
}

TEST_F(GpuBuffersTest, MappedWritesReadBackAndRangesStayInside) {
    GpuBufferData b;
    ASSERT_TRUE(renderer.gpu_buffer_alloc(nullptr, &b, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER,
                                          BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 64, nullptr));
    auto* p = static_cast<uint8_t*>(renderer.gpu_buffer_map(&b, "GL_WRITE_ONLY"));
    ASSERT_NE(p, nullptr) << "mapped by name, bound or not";
    // GL refuses to map a buffer that is already mapped, so this call has to be answered from the
    // record, even though it asks for another access.
    EXPECT_EQ(renderer.gpu_buffer_map(&b, "GL_READ_ONLY"), p) << "a mapped buffer answers its pointer";
    // The values run from 0 to 189, so none wraps in a byte and none equals the 0xEE (238) written
    // later.
    for (int i = 0; i < 64; ++i) p[i] = static_cast<uint8_t>(i * 3);
    EXPECT_TRUE(renderer.gpu_buffer_unmap(&b));
    EXPECT_EQ(b.mapped_ptr, nullptr);

    renderer.gpu_buffer_bind(&b);
    auto* range = static_cast<uint8_t*>(
        renderer.gpu_buffer_map_range(&b, 16, 16, "GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT"));
    ASSERT_NE(range, nullptr);
    std::memset(range, 0xEE, 16);
    // The flush offset counts from the start of the mapped range, so 0 and 16 cover bytes 16 to 31
    // of the buffer. Under the explicit-flush bit, bytes that are not flushed may be lost at the
    // unmap.
    EXPECT_TRUE(renderer.gpu_buffer_flush_mapped_range(&b, 0, 16));
    EXPECT_TRUE(renderer.gpu_buffer_unmap(&b));
    std::vector<uint8_t> back(64);
    ASSERT_TRUE(renderer.gpu_buffer_sub_data_read(&b, 0, 64, back.data()));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(back[i], (i >= 16 && i < 32) ? 0xEE : static_cast<uint8_t>(i * 3)) << i;

    // Ranges past the record are refused before GL sees them.
    EXPECT_EQ(renderer.gpu_buffer_map_range(&b, 60, 8, "GL_MAP_WRITE_BIT"), nullptr);
    EXPECT_FALSE(renderer.gpu_buffer_sub_data_write(&b, 63, 2, back.data()));
    // UINT64_MAX + 2 wraps round to 1, so a check on the plain sum would let this offset through.
    EXPECT_FALSE(renderer.gpu_buffer_sub_data_read(&b, UINT64_MAX, 2, back.data()));
    EXPECT_FALSE(renderer.gpu_buffer_atomic_counter_set_value(&b, 16, 1));
    renderer.gpu_buffer_unbind(&b);
    renderer.gpu_buffer_free(&b);
}

TEST_F(GpuBuffersTest, SizesOfFourGibibytesAreRefused) {
    GpuBufferData b;
    // The size is 4,294,967,296, which cut to 32 bits would be 0. The refusal leaves the record
    // with no name and no size.
    EXPECT_FALSE(renderer.gpu_buffer_alloc(nullptr, &b, GPU_BUFFER_TYPE_VERTEX_BUFFER,
                                           BUFFER_OBJECT_USAGE_STATIC_DRAW, uint64_t(1) << 32, nullptr));
    EXPECT_EQ(b.buffer_name, 0u);
    EXPECT_EQ(b.size, 0u);
}

// Four groups of 16 invocations make 64, so the buffer must hold 1, 3, 5 up to 127 and the counter
// must go from 5 to 69.
TEST_F(GpuBuffersTest, AComputeProgramFillsTheStorageBufferAndBumpsTheCounter) {
    // The binding numbers in the text, 1 for the storage buffer and 0 for the counter, must match
    // the gpu_buffer_bind_base calls below.
    constexpr const char* CS = R"(#version 430
layout(local_size_x = 16) in;
layout(std430, binding = 1) buffer Out { uint values[]; };
layout(binding = 0, offset = 0) uniform atomic_uint counter;
void main() {
    values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 2u + 1u;
    atomicCounterIncrement(counter);
}
)";
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &CS, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);

    GpuBufferData storage;
    GpuBufferData counter;
    ASSERT_TRUE(renderer.gpu_buffer_alloc_shader_storage_buffer(&storage, BUFFER_OBJECT_USAGE_DYNAMIC_COPY,
                                                                64 * 4, nullptr));
    ASSERT_TRUE(renderer.gpu_buffer_alloc(nullptr, &counter, GPU_BUFFER_TYPE_ATOMIC_COUNTER_BUFFER,
                                          BUFFER_OBJECT_USAGE_DYNAMIC_COPY, 4, nullptr));
    renderer.gpu_buffer_bind(&counter);
    ASSERT_TRUE(renderer.gpu_buffer_atomic_counter_set_value(&counter, 0, 5));
    ASSERT_TRUE(renderer.gpu_buffer_bind_base(&storage, 1));
    ASSERT_TRUE(renderer.gpu_buffer_bind_base(&counter, 0));
    glUseProgram(program);
    glDispatchCompute(4, 1, 1);
    // Without a barrier, shader writes need not be visible to later buffer reads. The mapping test
    // below gives engine flag 0x2000 as GL_ALL_BARRIER_BITS.
    ASSERT_TRUE(renderer.memory_barrier(0x2000));
    glUseProgram(0);

    renderer.gpu_buffer_bind(&counter);
    unsigned value = 0;
    ASSERT_TRUE(renderer.gpu_buffer_atomic_counter_get_value(&counter, 0, &value));
    EXPECT_EQ(value, 5u + 64u);
    renderer.gpu_buffer_bind(&storage);
    std::vector<uint32_t> values(64);
    ASSERT_TRUE(renderer.gpu_buffer_sub_data_read(&storage, 0, 64 * 4, values.data()));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(values[i], i * 2 + 1) << i;
    renderer.gpu_buffer_unbind(&storage);
    renderer.gpu_buffer_free(&storage);
    renderer.gpu_buffer_free(&counter);
    glDeleteProgram(program);
}

TEST_F(GpuBuffersTest, BuffersByNameMapAndKill) {
    const unsigned ssbo = renderer.shader_storage_buffer_create(32, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, nullptr);
    ASSERT_NE(ssbo, 0u);
    auto* p = static_cast<uint32_t*>(renderer.shader_storage_buffer_map(ssbo));
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < 8; ++i) p[i] = i + 100;
    EXPECT_TRUE(renderer.shader_storage_buffer_unmap());
    EXPECT_FALSE(renderer.shader_storage_buffer_unmap()) << "nothing mapped";
    uint32_t back[8] = {};
    // No bind comes before this read: it relies on the map and unmap calls leaving ssbo bound to
    // the target.
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof back, back);
    EXPECT_EQ(back[7], 107u);
    EXPECT_EQ(renderer.shader_storage_buffer_map_range(ssbo, 16, 32), nullptr) << "past the buffer";
    EXPECT_TRUE(renderer.shader_storage_buffer_kill(ssbo));
    EXPECT_FALSE(glIsBuffer(ssbo));
    EXPECT_FALSE(renderer.vertex_buffer_kill(0));

    const unsigned vb = renderer.vertex_buffer_create(48, BUFFER_OBJECT_USAGE_STREAM_DRAW);
    ASSERT_NE(vb, 0u);
    void* v = renderer.vertex_buffer_map_range(vb, 0, 48);
    ASSERT_NE(v, nullptr);
    std::memset(v, 7, 48);
    EXPECT_TRUE(renderer.vertex_buffer_unmap());
    // The name stays the same while its storage grows from 48 to 96 bytes; the size is then asked
    // of GL by that name.
    EXPECT_TRUE(renderer.vertex_buffer_realloc(vb, 96, BUFFER_OBJECT_USAGE_STATIC_DRAW));
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, vb);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(size, 96);
    renderer.vertex_buffer_kill(vb);
}

TEST(GlBufferMappings, BarrierFlagsAndNames) {
    struct Case {
        unsigned engine;
        unsigned gl;
    };
    // Engine bits and GL bits differ in value, as 0x10 and GL_SHADER_IMAGE_ACCESS_BARRIER_BIT
    // (0x20) show. 0x2000 means all barriers when it stands alone; in 0x2001 it adds nothing.
    // 0x1FFF sets the 13 low bits, which become the 13 GL bits of 0x3FEF, where 0x10 is skipped.
    const Case flags[] = {
        {0x1, GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT},
        {0x8, GL_TEXTURE_FETCH_BARRIER_BIT},
        {0x10, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT},
        {0x1000, GL_SHADER_STORAGE_BARRIER_BIT},
        {0x1001, GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT},
        {0x800, GL_ATOMIC_COUNTER_BARRIER_BIT},
        {0x2000, GL_ALL_BARRIER_BITS},
        {0x2001, GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT},
        {0x1FFF, 0x3FEF},
    };
    for (const Case& c : flags) EXPECT_EQ(gl_barrier_bits_from_engine_flags(c.engine), c.gl) << std::hex << c.engine;

    struct Named {
        const char* text;
        unsigned gl;
    };
    // A name is found wherever it stands in the text, so the stray x does no harm. 0x44 joins the
    // uniform bit 0x4 and the command bit 0x40; empty and null text give no bits.
    const Named names[] = {
        {"GL_UNIFORM_BARRIER_BIT | GL_COMMAND_BARRIER_BIT", 0x44},
        {"GL_SHADER_STORAGE_BARRIER_BIT", 0x2000},
        {"x GL_ALL_BARRIER_BITS", GL_ALL_BARRIER_BITS},
        {"", 0},
        {nullptr, 0},
    };
    for (const Named& n : names) EXPECT_EQ(gl_barrier_bits_from_names(n.text), n.gl) << (n.text ? n.text : "null");
    EXPECT_EQ(gl_map_range_bits_from_names("GL_MAP_READ_BIT GL_MAP_UNSYNCHRONIZED_BIT"),
              static_cast<unsigned>(GL_MAP_READ_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
    EXPECT_EQ(gl_map_range_bits_from_names(nullptr), 0u);
    EXPECT_EQ(gl_map_access_from_name("GL_READ_WRITE"), static_cast<unsigned>(GL_READ_WRITE));
    EXPECT_EQ(gl_map_access_from_name("GL_READ_ONLY"), static_cast<unsigned>(GL_READ_ONLY));
    // A null access name falls back to write-only, unlike the null range text above, which gives
    // 0.
    EXPECT_EQ(gl_map_access_from_name(nullptr), static_cast<unsigned>(GL_WRITE_ONLY));
    const unsigned targets[] = {GL_ARRAY_BUFFER,          GL_ELEMENT_ARRAY_BUFFER,    GL_PIXEL_UNPACK_BUFFER,
                                GL_UNIFORM_BUFFER,        GL_SHADER_STORAGE_BUFFER,   GL_ATOMIC_COUNTER_BUFFER,
                                GL_TEXTURE_BUFFER};
    for (int t = 0; t < 7; ++t) EXPECT_EQ(gl_buffer_target(t), targets[t]);
    EXPECT_EQ(gl_buffer_target(7), 0u);
}

} // namespace
} // namespace qvk
