// RendererOpenGL: GPU-buffer records, shader-storage buffers by GL name and
// memory barriers.
//
// A record's size is 32 bits wide; a request of 4 GiB or more is refused
// rather than cut into a smaller buffer that later writes would overrun. A
// usage override applies to the buffers of its own kind only.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace qvk {

namespace {

// Indexed by GPU_BUFFER_TYPE value, so the order of the rows must follow that enum. A new type
// needs its row at the matching position, or every later type would bind to the wrong target.
constexpr unsigned BUFFER_TARGETS[] = {
    GL_ARRAY_BUFFER,   GL_ELEMENT_ARRAY_BUFFER,   GL_PIXEL_UNPACK_BUFFER, GL_UNIFORM_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER, GL_TEXTURE_BUFFER,
};

// One row of a lookup table. The barrier table is read both by row number and by name, the
// map-range table by name only.
struct NamedBit {
    const char* name;
    unsigned bit;
};

// In engine-flag order: engine bit i is row i.
constexpr NamedBit BARRIERS[] = {
    {"GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT", GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT},
    {"GL_ELEMENT_ARRAY_BARRIER_BIT", GL_ELEMENT_ARRAY_BARRIER_BIT},
    {"GL_UNIFORM_BARRIER_BIT", GL_UNIFORM_BARRIER_BIT},
    {"GL_TEXTURE_FETCH_BARRIER_BIT", GL_TEXTURE_FETCH_BARRIER_BIT},
    {"GL_SHADER_IMAGE_ACCESS_BARRIER_BIT", GL_SHADER_IMAGE_ACCESS_BARRIER_BIT},
    {"GL_COMMAND_BARRIER_BIT", GL_COMMAND_BARRIER_BIT},
    {"GL_PIXEL_BUFFER_BARRIER_BIT", GL_PIXEL_BUFFER_BARRIER_BIT},
    {"GL_TEXTURE_UPDATE_BARRIER_BIT", GL_TEXTURE_UPDATE_BARRIER_BIT},
    {"GL_BUFFER_UPDATE_BARRIER_BIT", GL_BUFFER_UPDATE_BARRIER_BIT},
    {"GL_FRAMEBUFFER_BARRIER_BIT", GL_FRAMEBUFFER_BARRIER_BIT},
    {"GL_TRANSFORM_FEEDBACK_BARRIER_BIT", GL_TRANSFORM_FEEDBACK_BARRIER_BIT},
    {"GL_ATOMIC_COUNTER_BARRIER_BIT", GL_ATOMIC_COUNTER_BARRIER_BIT},
    {"GL_SHADER_STORAGE_BARRIER_BIT", GL_SHADER_STORAGE_BARRIER_BIT},
};
// The first bit past the table: its 13 rows use engine bits 0 to 12. Engine bits are not GL bits.
// GL itself uses 0x2000 for the shader-storage barrier, so a value of one kind must not be passed
// where the other is expected.
constexpr unsigned ENGINE_ALL_BARRIERS = 0x2000;

// Rows are found by name alone, so unlike the barrier table their order carries no meaning.
constexpr NamedBit MAP_RANGE_BITS[] = {
    {"GL_MAP_READ_BIT", GL_MAP_READ_BIT},
    {"GL_MAP_WRITE_BIT", GL_MAP_WRITE_BIT},
    {"GL_MAP_INVALIDATE_RANGE_BIT", GL_MAP_INVALIDATE_RANGE_BIT},
    {"GL_MAP_INVALIDATE_BUFFER_BIT", GL_MAP_INVALIDATE_BUFFER_BIT},
    {"GL_MAP_FLUSH_EXPLICIT_BIT", GL_MAP_FLUSH_EXPLICIT_BIT},
    {"GL_MAP_UNSYNCHRONIZED_BIT", GL_MAP_UNSYNCHRONIZED_BIT},
    {"GL_MAP_PERSISTENT_BIT", GL_MAP_PERSISTENT_BIT},
    {"GL_MAP_COHERENT_BIT", GL_MAP_COHERENT_BIT},
};

// Looks for each row's name anywhere in the text, so names may be joined by any separator and come
// in any order. "GL_MAP_READ_BIT | GL_MAP_WRITE_BIT" gives both bits. Unknown words are ignored,
// and null or unmatched text gives 0. A new row's name must not be contained in another row's
// name, or the longer one would set both bits.
unsigned bits_of_names(const NamedBit* table, size_t count, const char* text) {
    if (text == nullptr) return 0;
    unsigned bits = 0;
    for (size_t i = 0; i < count; ++i)
        if (std::strstr(text, table[i].name) != nullptr) bits |= table[i].bit;
    return bits;
}

// Builds the flags for glBufferStorage from the record's switches, which the caller must set
// before the allocation because immutable storage keeps its flags for life. Combinations are
// passed on as they are: GL wants read or write access with the persistent bit and the persistent
// bit with the coherent one. If it refuses a set, the size check in gpu_buffer_alloc catches it.
GLbitfield storage_flags(const GpuBufferData& b) {
    GLbitfield flags = 0;
    if (b.dynamic_storage) flags |= GL_DYNAMIC_STORAGE_BIT;
    if (b.map_read) flags |= GL_MAP_READ_BIT;
    if (b.map_write) flags |= GL_MAP_WRITE_BIT;
    if (b.map_persistent) flags |= GL_MAP_PERSISTENT_BIT;
    if (b.map_coherent) flags |= GL_MAP_COHERENT_BIT;
    if (b.client_storage) flags |= GL_CLIENT_STORAGE_BIT;
    return flags;
}

// Gives the GL query name for the offset alignment, not the alignment itself; the caller passes it
// to glGetIntegerv. 0 means that the type has no such limit.
unsigned alignment_limit(int type) {
    switch (type) {
    case GPU_BUFFER_TYPE_UNIFORM_BUFFER:
        return GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT;
    case GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER:
        return GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT;
    case GPU_BUFFER_TYPE_TEXTURE_BUFFER:
        return GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT;
    default:
        return 0;
    }
}

// Subtracts rather than adding offset and size, since that sum could wrap around 64 bits and look
// small. With a total of 256, offset 200 and size 56 pass and size 57 fails. The first test must
// come first, because it keeps total - offset from going below zero. An empty range at the very
// end, offset 256 and size 0, counts as inside.
bool range_inside(uint64_t offset, uint64_t size, uint64_t total) {
    return offset <= total && size <= total - offset;
}

} // namespace

// Returns 0 for a type outside the table, which callers use as the sign of an invalid type.
unsigned gl_buffer_target(int type) {
    if (type < 0 || type >= static_cast<int>(std::size(BUFFER_TARGETS))) return 0;
    return BUFFER_TARGETS[type];
}

unsigned gl_barrier_bits_from_engine_flags(unsigned flags) {
    // Tested before the loop, which covers only the table's rows and would turn 0x2000 into no
    // barrier at all.
    if (flags == ENGINE_ALL_BARRIERS) return GL_ALL_BARRIER_BITS;
    unsigned bits = 0;
    // Translates position by position, since the two numberings differ: engine bit 4 (0x10)
    // becomes GL's image-access bit, which is 0x20.
    for (size_t i = 0; i < std::size(BARRIERS); ++i)
        if (flags & (1u << i)) bits |= BARRIERS[i].bit;
    return bits;
}

unsigned gl_barrier_bits_from_names(const char* text) {
    if (text == nullptr) return 0;
    // The all-barriers name has no row in the table, so it needs its own test. It wins over any
    // other names in the text.
    if (std::strstr(text, "GL_ALL_BARRIER_BITS") != nullptr) return GL_ALL_BARRIER_BITS;
    return bits_of_names(BARRIERS, std::size(BARRIERS), text);
}

unsigned gl_map_range_bits_from_names(const char* text) {
    return bits_of_names(MAP_RANGE_BITS, std::size(MAP_RANGE_BITS), text);
}

// Compares the whole name, unlike the bit lookups, because the access is one value and not a set.
// Null and unrecognised names fall back to write-only, so a caller that wants to read must spell
// the name exactly.
unsigned gl_map_access_from_name(const char* name) {
    if (name != nullptr && std::strcmp(name, "GL_READ_WRITE") == 0) return GL_READ_WRITE;
    if (name != nullptr && std::strcmp(name, "GL_READ_ONLY") == 0) return GL_READ_ONLY;
    return GL_WRITE_ONLY;
}

// --- records ----------------------------------------------------------------------------------

bool RendererOpenGL::gpu_buffer_alloc(RendererGpu*, GpuBufferData* buffer, GPU_BUFFER_TYPE type,
                                      BUFFER_OBJECT_USAGE usage, uint64_t size, const void* data) {
    if (buffer == nullptr) return false;
    // A record that already has a buffer counts as success and is left alone: the new size, usage
    // and data are not applied. To resize, free it first.
    if (buffer->is_allocated()) return true;
    const unsigned target = gl_buffer_target(type);
    if (target == 0 || gl_functions.glGenBuffers == nullptr) return false;
    uint64_t wanted = size;
    GLint alignment = 0;
    // Raises a small request to one alignment unit, but does not round larger ones up to a
    // multiple. With an alignment of 256, a request of 100 bytes becomes 256 while 300 stays 300.
    if (alignment_limit(type) != 0) {
        glGetIntegerv(alignment_limit(type), &alignment);
        if (alignment > 0 && wanted < static_cast<uint64_t>(alignment)) wanted = static_cast<uint64_t>(alignment);
    }
    if (wanted > UINT32_MAX) {
        renderer_tracef_error("gpu_buffer_alloc - %llu bytes do not fit a buffer record (at most %u)",
                              static_cast<unsigned long long>(wanted), UINT32_MAX);
        return false;
    }
    GLuint name = 0;
    gl_functions.glGenBuffers(1, &name);
    if (name == 0) return false;
    gl_functions.glBindBuffer(target, name);
    // The target test above has already limited type to the rows of the target table, so it can
    // serve as an index here. An override of 0 means none, and the caller's usage is used.
    // Immutable storage takes no usage hint, so the override has no effect on it.
    const int override_usage = state_.buffer_usage_overrides[type];
    // The caller's data holds only size bytes. When the size was raised, GL gets null here,
    // because it would otherwise read wanted bytes and run past the end of the caller's memory.
    if (buffer->immutable_storage && gl_functions.glBufferStorage != nullptr)
        gl_functions.glBufferStorage(target, static_cast<GLsizeiptr>(wanted), wanted == size ? data : nullptr,
                                     storage_flags(*buffer));
    else
        gl_functions.glBufferData(target, static_cast<GLsizeiptr>(wanted), wanted == size ? data : nullptr,
                                  gl_buffer_usage(override_usage != 0 ? override_usage : usage));
    // A raised size gets the caller's bytes at its start.
    if (wanted != size && data != nullptr && size > 0)
        gl_functions.glBufferSubData(target, 0, static_cast<GLsizeiptr>(size), data);
    // Reads the size back from GL to learn whether the allocation worked: after a refusal, such as
    // out of memory, the new buffer does not have the wanted size. This must happen while the
    // buffer is still bound to the target.
    GLint made = 0;
    gl_functions.glGetBufferParameteriv(target, GL_BUFFER_SIZE, &made);
    gl_functions.glBindBuffer(target, 0);
    // Goes through 32 unsigned bits before widening. A size above the signed range that comes back
    // as a negative number, such as 3 GiB, would otherwise be sign-extended and never equal
    // wanted.
    if (static_cast<uint64_t>(static_cast<uint32_t>(made)) != wanted) {
        gl_functions.glDeleteBuffers(1, &name);
        renderer_tracef_error("gpu_buffer_alloc - GL refused a buffer of %llu bytes",
                              static_cast<unsigned long long>(wanted));
        return false;
    }
    // The record is filled in only after GL has accepted the buffer, so a failed allocation leaves
    // these fields as they were. The stored size is the raised one, and later range checks test
    // against it.
    buffer->buffer_name = name;
    buffer->renderer_id = get_id();
    buffer->usage = usage;
    buffer->size = static_cast<uint32_t>(wanted);
    buffer->buffer_type = type;
    if (alignment_limit(type) != 0) buffer->offset_alignment = alignment;
    return true;
}

bool RendererOpenGL::gpu_buffer_alloc_shader_storage_buffer(GpuBufferData* buffer, BUFFER_OBJECT_USAGE usage,
                                                            uint64_t size, const void* data) {
    return gpu_buffer_alloc(nullptr, buffer, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER, usage, size, data);
}

// Sizes the buffer from the program's uniform block, as GL reports it, so the caller passes no
// size. Data, when given, must hold at least that many bytes.
bool RendererOpenGL::gpu_buffer_alloc_uniform_buffer_v2(GpuBufferData* buffer, BUFFER_OBJECT_USAGE usage,
                                                        GpuProgramData* program, int block_index,
                                                        const void* data) {
    if (buffer == nullptr || program == nullptr || block_index < 0) return false;
    if (gl_functions.glGetActiveUniformBlockiv == nullptr) return false;
    const GLuint handle = program->get_program_handle();
    GLint blocks = 0;
    gl_functions.glGetProgramiv(handle, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    // Checked against the number of active blocks because GL would raise an error for a bad index
    // and leave size at 0.
    if (block_index >= blocks) return false;
    GLint size = 0;
    gl_functions.glGetActiveUniformBlockiv(handle, static_cast<GLuint>(block_index), GL_UNIFORM_BLOCK_DATA_SIZE,
                                           &size);
    // Set before the allocation, so the record keeps this index even if the allocation fails or
    // the buffer already existed.
    buffer->uniform_block_index = block_index;
    return gpu_buffer_alloc(nullptr, buffer, GPU_BUFFER_TYPE_UNIFORM_BUFFER, usage, static_cast<uint64_t>(size),
                            data);
}

// Resolves the block name to an index and leaves the rest to the variant that takes an index.
bool RendererOpenGL::gpu_buffer_alloc_uniform_buffer(GpuBufferData* buffer, BUFFER_OBJECT_USAGE usage,
                                                     GpuProgramData* program, const char* block_name,
                                                     const void* data) {
    if (buffer == nullptr || program == nullptr || block_name == nullptr) return false;
    if (gl_functions.glGetUniformBlockIndex == nullptr) return false;
    const GLuint index = gl_functions.glGetUniformBlockIndex(program->get_program_handle(), block_name);
    // GL reports an unknown or inactive block name with this value rather than an error. It must
    // be caught before the cast to int.
    if (index == GL_INVALID_INDEX) return false;
    return gpu_buffer_alloc_uniform_buffer_v2(buffer, usage, program, static_cast<int>(index), data);
}

// Deletes the GL buffer and resets what depended on it. Deleting a mapped buffer also unmaps it,
// so pointers handed out earlier are dead after this call. Size, type and usage stay in the
// record. A second call returns false, because the name is already 0.
bool RendererOpenGL::gpu_buffer_free(GpuBufferData* buffer) {
    if (buffer == nullptr || !buffer->is_allocated()) return false;
    gl_functions.glDeleteBuffers(1, &buffer->buffer_name);
    buffer->buffer_name = 0;
    buffer->mapped_ptr = nullptr;
    buffer->bound = false;
    if (buffer->vao_name != 0 && gl_functions.glDeleteVertexArrays != nullptr) {
        gl_functions.glDeleteVertexArrays(1, &buffer->vao_name);
        buffer->vao_name = 0;
    }
    return true;
}

// Puts the buffer on the target of its type. The sub-data, map-range and flush calls act on
// whatever that target holds, so this has to come before them.
bool RendererOpenGL::gpu_buffer_bind(GpuBufferData* buffer) {
    if (buffer == nullptr || !buffer->is_allocated()) return false;
    const unsigned target = gl_buffer_target(buffer->buffer_type);
    if (target == 0) return false;
    gl_functions.glBindBuffer(target, buffer->buffer_name);
    // The flag belongs to this record only: binding another buffer of the same type replaces this
    // one in GL without clearing it.
    buffer->bound = true;
    return true;
}

// Clears the whole target, whichever buffer is on it. An unallocated record is accepted as well.
bool RendererOpenGL::gpu_buffer_unbind(GpuBufferData* buffer) {
    if (buffer == nullptr) return false;
    buffer->bound = false;
    const unsigned target = gl_buffer_target(buffer->buffer_type);
    if (target == 0) return false;
    gl_functions.glBindBuffer(target, 0);
    return true;
}

bool RendererOpenGL::gpu_buffer_bind_base(GpuBufferData* buffer, int binding_index) {
    if (buffer == nullptr || binding_index < 0) return false;
    // Remembered before the remaining checks, so the record holds the requested index even when
    // the call returns false.
    buffer->binding_index = binding_index;
    if (!buffer->is_allocated() || gl_functions.glBindBufferBase == nullptr) return false;
    gl_functions.glBindBufferBase(gl_buffer_target(buffer->buffer_type), static_cast<GLuint>(binding_index),
                                  buffer->buffer_name);
    // Binding to an indexed point also sets the general binding of the same target, so the flag
    // holds here too.
    buffer->bound = true;
    return true;
}

bool RendererOpenGL::gpu_buffer_bind_range(GpuBufferData* buffer, int binding_index, uint64_t offset,
                                           uint64_t size) {
    if (buffer == nullptr || binding_index < 0) return false;
    buffer->binding_index = binding_index;
    if (!buffer->is_allocated() || gl_functions.glBindBufferRange == nullptr) return false;
    // Only the range is tested here. For uniform and shader-storage buffers GL also requires the
    // offset to be a multiple of the alignment, which the allocation stored in offset_alignment.
    if (!range_inside(offset, size, buffer->size)) {
        renderer_tracef_error("gpu_buffer_bind_range - range %llu + %llu is past the %u bytes",
                              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
                              buffer->size);
        return false;
    }
    gl_functions.glBindBufferRange(gl_buffer_target(buffer->buffer_type), static_cast<GLuint>(binding_index),
                                   buffer->buffer_name, static_cast<GLintptr>(offset),
                                   static_cast<GLsizeiptr>(size));
    buffer->bound = true;
    return true;
}

bool RendererOpenGL::gpu_buffer_bind_vertex_array(GpuBufferData* buffer) {
    if (buffer == nullptr || !limits_.vao_support) return false;
    // The vertex array is created on the first bind and kept in the record for later binds;
    // gpu_buffer_free deletes it together with the buffer.
    if (buffer->vao_name == 0) gl_functions.glGenVertexArrays(1, &buffer->vao_name);
    gl_functions.glBindVertexArray(buffer->vao_name);
    return true;
}

bool RendererOpenGL::gpu_buffer_unbind_vertex_array() {
    if (!limits_.vao_support) return false;
    gl_functions.glBindVertexArray(0);
    return true;
}

// Writes through the target, not through the buffer's name, so the buffer must be bound first. A
// range that does not fit is refused as a whole and nothing is written.
bool RendererOpenGL::gpu_buffer_sub_data_write(GpuBufferData* buffer, uint64_t offset, uint64_t size,
                                               const void* data) {
    if (buffer == nullptr || !buffer->is_allocated() || data == nullptr) return false;
    if (!range_inside(offset, size, buffer->size)) {
        renderer_tracef_error("gpu_buffer_sub_data_write - range %llu + %llu is past the %u bytes",
                              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
                              buffer->size);
        return false;
    }
    gl_functions.glBufferSubData(gl_buffer_target(buffer->buffer_type), static_cast<GLintptr>(offset),
                                 static_cast<GLsizeiptr>(size), data);
    return true;
}

// The mirror of the write call, with the same need for a bound buffer. On failure the caller's
// memory is left untouched.
bool RendererOpenGL::gpu_buffer_sub_data_read(GpuBufferData* buffer, uint64_t offset, uint64_t size, void* data) {
    if (buffer == nullptr || !buffer->is_allocated() || data == nullptr) return false;
    if (!range_inside(offset, size, buffer->size)) {
        renderer_tracef_error("gpu_buffer_sub_data_read - range %llu + %llu is past the %u bytes",
                              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
                              buffer->size);
        return false;
    }
    gl_functions.glGetBufferSubData(gl_buffer_target(buffer->buffer_type), static_cast<GLintptr>(offset),
                                    static_cast<GLsizeiptr>(size), data);
    return true;
}

bool RendererOpenGL::gpu_buffer_atomic_counter_set_value(GpuBufferData* buffer, unsigned counter_index,
                                                         unsigned value) {
    // Each counter takes 4 bytes, so counter 3 is at byte 12. The index is widened before the
    // multiplication: in 32 bits, index 0x40000000 would wrap to offset 0 and overwrite the first
    // counter, while in 64 bits it fails the range check.
    return gpu_buffer_sub_data_write(buffer, uint64_t(counter_index) * 4, 4, &value);
}

bool RendererOpenGL::gpu_buffer_atomic_counter_get_value(GpuBufferData* buffer, unsigned counter_index,
                                                         unsigned* out) {
    return out != nullptr && gpu_buffer_sub_data_read(buffer, uint64_t(counter_index) * 4, 4, out);
}

bool RendererOpenGL::gpu_buffer_copy(GpuBufferData* src, GpuBufferData* dst, uint64_t read_offset,
                                     uint64_t write_offset, uint64_t size) {
    if (src == nullptr || dst == nullptr || !src->is_allocated() || !dst->is_allocated()) return false;
    if (gl_functions.glCopyBufferSubData == nullptr) return false;
    // The same size must fit at both ends. Copying 64 bytes to offset 200 of a 256-byte
    // destination is refused, since it would end at 264.
    if (!range_inside(read_offset, size, src->size) || !range_inside(write_offset, size, dst->size)) {
        renderer_tracef_error("gpu_buffer_copy - %llu bytes do not fit the buffers",
                              static_cast<unsigned long long>(size));
        return false;
    }
    gl_functions.glCopyBufferSubData(gl_buffer_target(src->buffer_type), gl_buffer_target(dst->buffer_type),
                                     static_cast<GLintptr>(read_offset), static_cast<GLintptr>(write_offset),
                                     static_cast<GLsizeiptr>(size));
    return true;
}

void* RendererOpenGL::gpu_buffer_map(GpuBufferData* buffer, const char* access) {
    if (buffer == nullptr || !buffer->is_allocated()) return nullptr;
    // An already mapped buffer gives back its existing pointer, and the access asked for this time
    // is ignored. To change the access, unmap first.
    if (buffer->mapped_ptr != nullptr) return buffer->mapped_ptr;
    const unsigned gl_access = gl_map_access_from_name(access);
    // Mapping by name works without a binding. The older call maps whatever is on the target, so
    // it is tried only when the record is marked as bound.
    if (gl_functions.glMapNamedBuffer != nullptr)
        buffer->mapped_ptr = gl_functions.glMapNamedBuffer(buffer->buffer_name, gl_access);
    else if (buffer->bound && gl_functions.glMapBuffer != nullptr)
        buffer->mapped_ptr = gl_functions.glMapBuffer(gl_buffer_target(buffer->buffer_type), gl_access);
    // Null when neither call was possible or GL refused. The record then still counts as unmapped,
    // so a later call tries again.
    return buffer->mapped_ptr;
}

void* RendererOpenGL::gpu_buffer_map_range(GpuBufferData* buffer, uint64_t offset, uint64_t length,
                                           const char* access_bits) {
    if (buffer == nullptr || !buffer->is_allocated() || gl_functions.glMapBufferRange == nullptr) return nullptr;
    // GL treats a mapping of zero length as an error, so it is refused here although an empty
    // range passes the range test.
    if (length == 0 || !range_inside(offset, length, buffer->size)) {
        renderer_tracef_error("gpu_buffer_map_range - range %llu + %llu is past the %u bytes",
                              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(length),
                              buffer->size);
        return nullptr;
    }
    // Maps through the target, so the buffer must be bound. The pointer stands for byte offset of
    // the buffer, not for its start.
    buffer->mapped_ptr = gl_functions.glMapBufferRange(gl_buffer_target(buffer->buffer_type),
                                                       static_cast<GLintptr>(offset),
                                                       static_cast<GLsizeiptr>(length),
                                                       gl_map_range_bits_from_names(access_bits));
    return buffer->mapped_ptr;
}

// Meant for a mapping made with GL_MAP_FLUSH_EXPLICIT_BIT; GL rejects a flush without it. The
// buffer must be on its target, and GL counts the offset from the start of the mapped range.
bool RendererOpenGL::gpu_buffer_flush_mapped_range(GpuBufferData* buffer, uint64_t offset, uint64_t length) {
    if (buffer == nullptr || buffer->mapped_ptr == nullptr || gl_functions.glFlushMappedBufferRange == nullptr)
        return false;
    if (!range_inside(offset, length, buffer->size)) return false;
    gl_functions.glFlushMappedBufferRange(gl_buffer_target(buffer->buffer_type), static_cast<GLintptr>(offset),
                                          static_cast<GLsizeiptr>(length));
    return true;
}

// The stored pointer tells whether there is a mapping to end, which also makes a second call
// return false. Without the by-name call, the buffer must still be bound to its target.
bool RendererOpenGL::gpu_buffer_unmap(GpuBufferData* buffer) {
    if (buffer == nullptr || buffer->mapped_ptr == nullptr) return false;
    if (gl_functions.glUnmapNamedBuffer != nullptr)
        gl_functions.glUnmapNamedBuffer(buffer->buffer_name);
    else
        gl_functions.glUnmapBuffer(gl_buffer_target(buffer->buffer_type));
    buffer->mapped_ptr = nullptr;
    return true;
}

// Replaces the usage hint of later allocations of this kind; existing buffers keep theirs. Setting
// 0 restores the callers' own usage.
bool RendererOpenGL::gpu_buffer_set_usage_override(int kind, int usage) {
    if (kind < 0 || kind >= static_cast<int>(std::size(state_.buffer_usage_overrides))) return false;
    state_.buffer_usage_overrides[kind] = usage;
    return true;
}

int RendererOpenGL::gpu_buffer_get_usage_override(int kind) {
    // An invalid kind gives 0, the same answer as a kind without an override.
    if (kind < 0 || kind >= static_cast<int>(std::size(state_.buffer_usage_overrides))) return 0;
    return state_.buffer_usage_overrides[kind];
}

// --- shader storage buffers by GL name --------------------------------------------------------

bool RendererOpenGL::shader_storage_buffer_set_usage_override(int usage) {
    state_.buffer_usage_overrides[GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER] = usage;
    return true;
}

// Works without a record: the caller gets the bare GL name and has to keep it for the other calls
// in this group. Shares the shader-storage override with gpu_buffer_alloc, but does not raise the
// size to the alignment.
unsigned RendererOpenGL::shader_storage_buffer_create(uint64_t size, BUFFER_OBJECT_USAGE usage, const void* data) {
    if (gl_functions.glGenBuffers == nullptr) return 0;
    const int override_usage = state_.buffer_usage_overrides[GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER];
    GLuint name = 0;
    gl_functions.glGenBuffers(1, &name);
    gl_functions.glBindBuffer(GL_SHADER_STORAGE_BUFFER, name);
    gl_functions.glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(size), data,
                              gl_buffer_usage(override_usage != 0 ? override_usage : usage));
    // Leaves the target empty, so the new buffer must be bound before use.
    gl_functions.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return name;
}

// GL buffer names carry no kind, so the delete used for vertex buffers serves here as well.
bool RendererOpenGL::shader_storage_buffer_kill(unsigned id) { return vertex_buffer_kill(id); }

bool RendererOpenGL::shader_storage_buffer_bind(unsigned id) {
    if (gl_functions.glBindBuffer == nullptr) return false;
    gl_functions.glBindBuffer(GL_SHADER_STORAGE_BUFFER, id);
    return true;
}

bool RendererOpenGL::shader_storage_buffer_bind_base(unsigned id, unsigned binding_index) {
    if (gl_functions.glBindBufferBase == nullptr) return false;
    gl_functions.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding_index, id);
    return true;
}

void* RendererOpenGL::shader_storage_buffer_map(unsigned id) {
    if (id == 0 || gl_functions.glMapBuffer == nullptr) return nullptr;
    // The buffer stays bound after this call, because shader_storage_buffer_unmap takes no name
    // and acts on the current binding.
    gl_functions.glBindBuffer(GL_SHADER_STORAGE_BUFFER, id);
    return gl_functions.glMapBuffer(GL_SHADER_STORAGE_BUFFER, GL_READ_WRITE);
}

void* RendererOpenGL::shader_storage_buffer_map_range(unsigned id, uint64_t offset, uint64_t length) {
    if (id == 0 || gl_functions.glMapBufferRange == nullptr) return nullptr;
    gl_functions.glBindBuffer(GL_SHADER_STORAGE_BUFFER, id);
    GLint size = 0;
    // There is no record to hold the size, so it is asked from GL, which needs the buffer bound
    // first.
    gl_functions.glGetBufferParameteriv(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &size);
    if (length == 0 || !range_inside(offset, length, static_cast<uint64_t>(size))) return nullptr;
    // The mapping is for writing only, and the invalidate bit discards the content of the whole
    // buffer, not just of the mapped part. Bytes outside the range are undefined afterwards and
    // must be written again if they are needed.
    return gl_functions.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(offset),
                                         static_cast<GLsizeiptr>(length),
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

// Ends the mapping of the buffer now on the shader-storage target, so nothing else may be bound
// there between map and unmap.
bool RendererOpenGL::shader_storage_buffer_unmap() {
    if (gl_functions.glUnmapBuffer == nullptr) return false;
    GLint mapped = 0;
    gl_functions.glGetBufferParameteriv(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_MAPPED, &mapped);
    // Asking first avoids a GL error when nothing is mapped. GL can also answer false for a real
    // unmap, which means that the content was lost while mapped and must be written again.
    return mapped != 0 && gl_functions.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER) == GL_TRUE;
}

// --- barriers ---------------------------------------------------------------------------------

bool RendererOpenGL::memory_barrier(unsigned flags) {
    return memory_barrier_gl(gl_barrier_bits_from_engine_flags(flags));
}

// Takes GL's own bits, such as those from memory_barrier_bits_from_names, and passes them on
// unchanged. Returns false where the context has no barrier call.
bool RendererOpenGL::memory_barrier_gl(unsigned bits) {
    if (gl_functions.glMemoryBarrier == nullptr) return false;
    gl_functions.glMemoryBarrier(bits);
    return true;
}

unsigned RendererOpenGL::memory_barrier_bits_from_names(const char* text) { return gl_barrier_bits_from_names(text); }

// 0x1001 is engine bits 0 and 12, the vertex-attribute and shader-storage rows. It makes shader
// writes visible to later vertex fetches and storage-buffer accesses.
bool RendererOpenGL::memory_barrier_vertex_attrib_storage() { return memory_barrier(0x1001); }

} // namespace qvk
