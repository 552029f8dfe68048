// RendererOpenGL: geometry stores on the GPU, vertex buffers by GL name and
// the direct draws.
//
// Vertex-array objects are per context: a geometry drawn in two windows with
// their own contexts needs one in each, and a name made in one context means
// something else (or nothing) in another. The renderer therefore keeps the
// VAO of each (geometry, context) pair together with a key of the attribute
// layout it recorded; a layout that changed since (a location moved, an
// array added, another vertex buffer) is recorded again instead of drawing
// with the stale setup. The geometry's own VAO field shows the one of the
// context that bound it last.
//
// Sections: allocation; uploads; binding; drawing; vertex buffers by GL name; direct draws.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/core/vertex.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/geometry/mega_geometry.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gl_info.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qvk {

namespace {

// Moves a geometry from client memory to the GPU and draws it. Allocation creates the vertex and
// index stores and flags their data as due, the update calls send what is flagged, the bind sets
// up attributes and the index buffer, and the draws read whatever is bound; so the order is
// allocate, update, bind, draw, unbind. Vertex-array objects live in a table shared by all threads
// under one lock, while each thread remembers its current context through a mark. The calls that
// take buffer names and the direct draws bypass the geometry and work on GL's current bindings.
constexpr unsigned PRIMITIVE_MODES[] = {
    GL_TRIANGLES,       GL_TRIANGLE_STRIP,       GL_LINES,   GL_LINE_STRIP, GL_LINE_LOOP,
    GL_LINES_ADJACENCY, GL_LINE_STRIP_ADJACENCY, GL_PATCHES, GL_POINTS,     GL_TRIANGLE_FAN,
    GL_QUADS,           GL_QUAD_STRIP,
};

// Indexed by usage number, so the order of the entries is fixed: inserting one would shift the
// meaning of all that follow.
constexpr unsigned BUFFER_USAGES[] = {
    GL_STATIC_DRAW,  GL_STATIC_DRAW,  GL_STATIC_READ, GL_STATIC_COPY, GL_DYNAMIC_DRAW,
    GL_DYNAMIC_READ, GL_DYNAMIC_COPY, GL_STREAM_DRAW, GL_STREAM_READ, GL_STREAM_COPY,
};

// Byte offsets of the four attributes in the 64-byte interleaved vertex: a
// fixed struct, so an attribute without location leaves its place empty.
constexpr size_t INTERLEAVED_OFFSETS[4] = {offsetof(Vertex, position), offsetof(Vertex, uv0),
                                           offsetof(Vertex, normal), offsetof(Vertex, color)};

// VAO names are per context: each geometry keeps one record for every context
// that bound it (rarely more than one or two). The records sit inline in one
// open-addressed table probed from the geometry's hash alone, so that a bind
// costs one cache line instead of a walk through map nodes and vectors, and a
// free finds all of a geometry's records on its own probe run.
struct VaoRecord {
    const GeometryCore* geometry = nullptr; // null: empty slot
    uint64_t context = 0;                   // platform::egl_current_context_id
    uint64_t layout_key = 0;
    // 0 until the first bind of this geometry in this context makes a vertex-array object.
    unsigned vao = 0;
    bool erased = false; // a slot left by a free; probes go on past it
};

// Linear probes over a power-of-two number of slots, so that `& mask` wraps the index. At least
// half the slots have not been used since the last rebuild, which is what ends each probe loop. A
// reference from of() holds only until the next call that may grow the table, so callers keep
// vao_lock while they use it.
class VaoRecords {
public:
    // The record of (geometry, context), made empty when there is none.
    VaoRecord& of(const GeometryCore* geometry, uint64_t context) {
        // Growth comes before the probe, since it moves the records. With 64 slots it happens once
        // 32 are used: (32 + 1) * 2 = 66 is more than 64. A new table has 0 slots and gets its
        // first ones here.
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        VaoRecord* free_slot = nullptr;
        for (size_t i = start_of(geometry);; i = (i + 1) & mask) {
            VaoRecord& slot = slots_[i];
            // A slot never used ends the run: the record cannot lie further on. The new one goes
            // into the first erased slot passed on the way, if there was one, which keeps runs
            // short.
            if (slot.geometry == nullptr && !slot.erased) {
                VaoRecord& made = free_slot != nullptr ? *free_slot : slot;
                // An erased slot was counted when it was first filled and stays counted, so only a
                // fresh slot raises the count.
                if (&made == &slot) ++used_;
                made = VaoRecord{geometry, context, 0, 0, false};
                return made;
            }
            if (slot.geometry == nullptr) {
                // The erased slot is only remembered at this point, because the wanted record may
                // still follow it.
                if (free_slot == nullptr) free_slot = &slot;
            } else if (slot.geometry == geometry && slot.context == context) {
                return slot;
            }
        }
    }

    // Calls `each` on every record of the geometry, then drops them.
    template <class Each> void erase(const GeometryCore* geometry, Each&& each) {
        // Without slots the mask would be 0 - 1 wrapped around, and the loop would read outside
        // the vector.
        if (slots_.empty()) return;
        const size_t mask = slots_.size() - 1;
        for (size_t i = start_of(geometry);; i = (i + 1) & mask) {
            VaoRecord& slot = slots_[i];
            // The walk does not stop at the first match, because records of other contexts for the
            // same geometry can lie anywhere before the first slot never used.
            if (slot.geometry == nullptr && !slot.erased) return;
            if (slot.geometry != geometry) continue;
            each(slot);
            // The slot is marked erased rather than empty, or a probe for another geometry whose
            // run crosses it would stop here and miss its record. It still lengthens such runs, so
            // used_ is not lowered.
            slot = VaoRecord{};
            slot.erased = true;
        }
    }

private:
    size_t start_of(const GeometryCore* geometry) const {
        // Objects are aligned, so the low bits of their addresses say little. The multiply carries
        // the differences into the high half, and the slot is taken from there.
        const uint64_t h = reinterpret_cast<uintptr_t>(geometry) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
    }

    // Doubles when live records fill a quarter, else rebuilds at the same
    // size to clear the slots frees left.
    void grow() {
        std::vector<VaoRecord> old;
        old.swap(slots_);
        size_t live = 0;
        for (const VaoRecord& slot : old)
            if (slot.geometry != nullptr) ++live;
        size_t size = old.empty() ? 64 : old.size();
        // 32 live records in 64 slots give 128 >= 64 and then 128 >= 128, so the table goes to
        // 256. With 10 live and 22 erased, 40 < 64 keeps it at 64 and only the erased slots go.
        while (live * 4 >= size)
            size *= 2;
        slots_.assign(size, VaoRecord{});
        used_ = 0;
        for (const VaoRecord& slot : old) {
            if (slot.geometry == nullptr) continue;
            const size_t mask = slots_.size() - 1;
            size_t i = start_of(slot.geometry);
            // Each pair of geometry and context is in the old table once, so nothing has to be
            // compared and the first free slot will do. The new table has no erased slots yet, so
            // a null geometry is a true end.
            while (slots_[i].geometry != nullptr)
                i = (i + 1) & mask;
            slots_[i] = slot;
            ++used_;
        }
    }

    std::vector<VaoRecord> slots_;
    size_t used_ = 0; // live and erased slots
};

// Guards vao_records and every reference taken from it. The table is shared by the threads of all
// contexts, and a bind in one thread can move the records another is reading.
std::mutex vao_lock;
VaoRecords vao_records;

VaoRecord& vao_record_of(const GeometryCore* geometry, uint64_t context) {
    return vao_records.of(geometry, context);
}

// An id, not EGL's handle: a destroyed context's handle comes back for the
// next context made, whose names mean nothing of the old one's.
uint64_t egl_context() {
    return platform::egl_current_context_id();
}

// Asking EGL which context is current costs a system call on every query
// (the dispatch layer checks for a fork), about as much as the draw itself.
// So each context the renderer draws in gets a vertex-array object of its
// own, labelled with the context's id, and a bind reads that label back
// through GL (a few nanoseconds). Vertex-array objects are never shared
// between contexts: when another context is current (a host's own
// eglMakeCurrent included), the name is missing there or carries another
// label, and EGL is asked again.
using ObjectLabelFn = void(APIENTRYP)(GLenum, GLuint, GLsizei, const GLchar*);
using GetObjectLabelFn = void(APIENTRYP)(GLenum, GLuint, GLsizei, GLsizei*, GLchar*);

// What is known of one context: its id, and the vertex-array object that proves it is current. The
// label is kept as text with its length, so that the check is a plain byte compare.
struct ContextMark {
    uint64_t context = 0;
    unsigned name = 0; // 0: the context cannot carry a mark
    GLsizei length = 0;
    char label[32] = {};
};

// A context is current per thread, so each thread remembers its own last mark. It starts with name
// 0, which the check refuses, and the first query therefore goes to EGL.
thread_local ContextMark current_mark;
// Guards the map below, which lets a thread that returns to a context find the mark left there
// earlier instead of making another.
std::mutex marks_lock;
std::unordered_map<uint64_t, unsigned> marks; // context id -> its mark's name

// Looked up once, on first use, and kept from then on. A null result makes marks_supported refuse
// marks.
GetObjectLabelFn get_object_label() {
    static const auto fn =
        reinterpret_cast<GetObjectLabelFn>(platform::egl_get_proc_address("glGetObjectLabel"));
    return fn;
}

bool mark_is_current(const GlFunctionTable& gl_functions, const ContextMark& mark) {
    // Asking for the label of a name that is no vertex-array object here is a GL error, so
    // existence is tested first. The test for 0 also keeps the label function from being called
    // where it may be null, since a mark gets a name only after marks_supported agreed.
    if (mark.name == 0 || !gl_functions.glIsVertexArray(mark.name)) return false;
    char text[sizeof mark.label];
    GLsizei length = 0;
    get_object_label()(GL_VERTEX_ARRAY, mark.name, sizeof text, &length, text);
    // The same name can exist in two contexts, because each numbers its vertex-array objects on
    // its own. The label holds the context's id and tells them apart.
    return length == mark.length && std::memcmp(text, mark.label, static_cast<size_t>(length)) == 0;
}

// Object labels came with GL 4.3; older contexts ask EGL on every bind.
bool marks_supported(const GlFunctionTable& gl_functions) {
    // These pointers are tested up front because making a mark calls them without further checks.
    if (gl_functions.glIsVertexArray == nullptr || gl_functions.glGenVertexArrays == nullptr ||
        gl_functions.glBindVertexArray == nullptr || get_object_label() == nullptr)
        return false;
    const GlVersion version = gl_read_version();
    return version.major > 4 || (version.major == 4 && version.minor >= 3);
}

// Finds or leaves the mark of the current context `context`.
void mark_place(const GlFunctionTable& gl_functions, uint64_t context) {
    ContextMark mark;
    mark.context = context;
    // Context 7 gets the label "qvk context 7" with length 13. The length snprintf returns leaves
    // out the final null, as does the one GL reports, so the two can be compared.
    mark.length = static_cast<GLsizei>(std::snprintf(mark.label, sizeof mark.label, "qvk context %llu",
                                                     static_cast<unsigned long long>(context)));
    std::lock_guard<std::mutex> lock(marks_lock);
    if (const auto found = marks.find(context); found != marks.end()) {
        // The stored name is tried against the context itself before it is used. When it fails, or
        // is 0, a new mark is attempted below.
        mark.name = found->second;
        if (mark_is_current(gl_functions, mark)) {
            current_mark = mark;
            return;
        }
    }
    mark.name = 0;
    if (marks_supported(gl_functions)) {
        static const auto object_label =
            reinterpret_cast<ObjectLabelFn>(platform::egl_get_proc_address("glObjectLabel"));
        GLuint name = 0;
        gl_functions.glGenVertexArrays(1, &name);
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        // A name becomes an object only once bound; the caller's binding comes back.
        gl_functions.glBindVertexArray(name);
        gl_functions.glBindVertexArray(static_cast<GLuint>(bound));
        if (object_label != nullptr) object_label(GL_VERTEX_ARRAY, name, mark.length, mark.label);
        mark.name = name;
        // The mark is read back at once. If the label did not stick, later checks would fail and
        // each new attempt would leave one more object behind, so this one is deleted and the
        // context goes without.
        if (!mark_is_current(gl_functions, mark)) {
            gl_functions.glDeleteVertexArrays(1, &name);
            mark.name = 0;
        }
    }
    // Name 0 is stored as well. It stands for a context without a mark, for which current_context
    // asks EGL each time.
    marks[context] = mark.name;
    current_mark = mark;
}

// Gives the id of the current context, from the thread's mark while it still matches and from EGL
// otherwise. 0 is treated as no context: it is returned as it is and no mark is made for it.
uint64_t current_context(const GlFunctionTable& gl_functions) {
    if (mark_is_current(gl_functions, current_mark)) return current_mark.context;
    const uint64_t context = egl_context();
    if (context != 0) mark_place(gl_functions, context);
    return context;
}

// Mixes one value into the key. The multiply after the xor makes the result depend on order, so
// two attributes that swap locations give another key.
void fnv(uint64_t& h, uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
}

// What the recorded attribute setup depends on.
uint64_t layout_key_of(GeometryCore* g, int max_attribs) {
    uint64_t h = 14695981039346656037ull;
    // Buffer names are part of the key because a vertex-array object records the buffers too.
    // After a free and a new allocation the data may sit under another name.
    fnv(h, g->get_vb_source()->buffer_name);
    fnv(h, g->get_ibo());
    fnv(h, g->has_interleaved_vertices() ? 1 : 0);
    fnv(h, g->use_gl2_built_in_vertex_attribs_get_state() ? 1 : 0);
    fnv(h, static_cast<uint64_t>(max_attribs));
    // A missing attribute has location -1, and the added 1 turns it into 0 before the cast to
    // unsigned.
    fnv(h, static_cast<uint64_t>(g->get_position_attrib_location() + 1));
    fnv(h, static_cast<uint64_t>(g->get_uv0_attrib_location() + 1));
    fnv(h, static_cast<uint64_t>(g->get_normal_attrib_location() + 1));
    fnv(h, static_cast<uint64_t>(g->get_color_attrib_location() + 1));
    fnv(h, static_cast<uint64_t>(g->get_position_vector_dim()));
    fnv(h, static_cast<uint64_t>(g->get_uv0_vector_dim()));
    fnv(h, static_cast<uint64_t>(g->get_normal_vector_dim()));
    fnv(h, static_cast<uint64_t>(g->get_color_vector_dim()));
    fnv(h, g->get_num_vertex_attrib_arrays());
    for (uint64_t k = 0; k < g->get_num_vertex_attrib_arrays(); ++k) {
        const VertexAttribArray* a = g->get_vertex_attrib_array(k);
        fnv(h, static_cast<uint64_t>(a->get_location() + 1));
        fnv(h, static_cast<uint64_t>(a->get_element_dim()));
        fnv(h, static_cast<uint64_t>(a->get_instancing_divisor()));
        // Each array starts where the one before it ends, so a longer first array moves the
        // offsets of all that follow even when nothing else changed.
        fnv(h, a->get_size_bytes());
    }
    return h;
}

// Writes the flagged vertex ranges into the bound vertex buffer.
class BufferUploadSink final : public GeometryUploadSink {
public:
    BufferUploadSink(RendererOpenGL& r, GpuBufferData* b) : renderer_(r), buffer_(b) {}
    // Called back by the geometry while it collects its updates; `offset` counts in bytes from the
    // start of the vertex buffer.
    void geometry_upload_write(uint64_t offset, const void* data, uint64_t bytes) override {
        renderer_.gpu_buffer_sub_data_write(buffer_, offset, bytes, data);
    }

private:
    RendererOpenGL& renderer_;
    GpuBufferData* buffer_;
};

// Writes index data through `target` and binds nothing itself: geometry_update_ib binds the index
// buffer there before the collect and unbinds it after.
class IndexUploadSink final : public GeometryUploadSink {
public:
    IndexUploadSink(const GlFunctionTable& gl_functions, unsigned target)
        : gl_functions_(gl_functions), target_(target) {}
    void geometry_upload_write(uint64_t offset, const void* data, uint64_t bytes) override {
        gl_functions_.glBufferSubData(target_, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                                      data);
    }

private:
    const GlFunctionTable& gl_functions_;
    unsigned target_;
};

// Index data travels on the copy-write target, so that a vertex-array object
// bound by the host keeps its element-buffer binding.
unsigned index_upload_target(const GlFunctionTable& gl_functions) {
    // The copy-write target and glCopyBufferSubData came to GL together, so the presence of the
    // function stands for the target.
    return gl_functions.glCopyBufferSubData != nullptr ? GL_COPY_WRITE_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
}

// Filters locations before they are cast to unsigned, where -1 would become a huge index and a GL
// error. With a maximum of 16, locations 0 to 15 pass.
bool attrib_location_usable(int location, int max_attribs) {
    return location >= 0 && location < max_attribs;
}

uint64_t separate_array_limit(const RendererOpenGL& r, GeometryCore* g) {
    // Four attributes are set aside for interleaved vertices. With a maximum of 16, an interleaved
    // geometry may use 12 separate arrays and another one 16; bind and unbind both ignore the
    // arrays beyond that.
    int limit = r.gl_max_vertex_attribs() - (g->has_interleaved_vertices() ? 4 : 0);
    if (limit < 0) limit = 0;
    const uint64_t n = g->get_num_vertex_attrib_arrays();
    return n < static_cast<uint64_t>(limit) ? n : static_cast<uint64_t>(limit);
}

uintptr_t offset_ptr(uint64_t offset) {
    return static_cast<uintptr_t>(offset);
}

} // namespace

// Turns a primitive type into its GL mode by table position. A number outside the table gives
// triangles instead of a read past its end.
unsigned gl_primitive_mode(int type) {
    if (type < 0 || type >= static_cast<int>(std::size(PRIMITIVE_MODES))) return GL_TRIANGLES;
    return PRIMITIVE_MODES[type];
}

// Quads and quad strips are the modes of the table that core profiles dropped; the draws use this
// to refuse them there.
bool gl_primitive_mode_is_core(unsigned mode) {
    return mode != GL_QUADS && mode != GL_QUAD_STRIP;
}

// Usage 4 gives GL_DYNAMIC_DRAW, for example, while 0, negative and too large numbers all give
// GL_STATIC_DRAW.
unsigned gl_buffer_usage(int usage) {
    if (usage < 1 || usage >= static_cast<int>(std::size(BUFFER_USAGES))) return GL_STATIC_DRAW;
    return BUFFER_USAGES[usage];
}

// The profile of a context does not change, so each thread keeps the answer for the last context
// id it saw and asks again only when the id differs.
bool gl_current_context_is_compatibility() {
    thread_local uint64_t context = 0;
    thread_local bool compatibility = false;
    const uint64_t now = egl_context();
    // Without an id there is nothing to file an answer under, so the question is passed on and the
    // result is not remembered.
    if (now == 0) return gl_is_compatibility_context();
    if (now != context) {
        context = now;
        compatibility = gl_is_compatibility_context();
    }
    return compatibility;
}

// --- allocation -------------------------------------------------------------------------------

bool RendererOpenGL::geometry_alloc_buffers(RendererGpu* gpu, GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    // Both are attempted even when the first fails, so a result of false can still leave one of
    // the two stores allocated.
    const bool vb = geometry_alloc_vb(gpu, geometry);
    const bool ib = geometry_alloc_ib(gpu, geometry);
    return vb && ib;
}

// Makes the vertex store once and returns early while it is marked as uploaded. An external source
// is only checked, never allocated: that must have happened before this call.
bool RendererOpenGL::geometry_alloc_vb(RendererGpu* gpu, GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    if (geometry->is_vb_uploaded()) return true;
    if (geometry->is_external_vb_source()) {
        if (!geometry->get_vb_source()->is_allocated()) return false;
    } else {
        const uint32_t size = geometry->get_total_vertex_buffer_size();
        if (size == 0) return false;
        // A nonzero override replaces the geometry's own usage; 0 means that none is set.
        const int usage = state_.buffer_usage_overrides[GPU_BUFFER_TYPE_VERTEX_BUFFER] != 0
                              ? state_.buffer_usage_overrides[GPU_BUFFER_TYPE_VERTEX_BUFFER]
                              : geometry->get_vertex_buffer_usage();
        // The store is usable only when its buffer really exists.
        if (!gpu_buffer_alloc(gpu, geometry->getvb(), geometry->get_vertex_buffer_type(),
                              static_cast<BUFFER_OBJECT_USAGE>(usage), size, nullptr))
            return false;
        // A fresh buffer holds nothing: after a free, the ranges sent to the
        // old one must travel again, or the geometry draws an empty buffer.
        geometry->update_interleaved_vertex_array_set_state(true);
        for (uint64_t k = 0; k < geometry->get_num_vertex_attrib_arrays(); ++k)
            if (VertexAttribArray* a = geometry->get_vertex_attrib_array(k)) a->update_needed(true);
    }
    // Set only once the store exists, since geometry_bind refuses a geometry without this flag and
    // takes it as leave to bind.
    geometry->vb_uploaded_set_state(true);
    geometry->update_thread();
    return true;
}

// Creates an index buffer of the right size with undefined contents and flags the face list as
// due. The indices themselves travel later, through geometry_update_ib, which sends nothing
// without that flag.
bool RendererOpenGL::geometry_alloc_ib(RendererGpu*, GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    if (geometry->is_ib_uploaded()) return true;
    const uint32_t size = geometry->get_total_index_buffer_size();
    if (size == 0 || gl_functions.glGenBuffers == nullptr) return false;
    const int usage = state_.buffer_usage_overrides[GPU_BUFFER_TYPE_INDEX_BUFFER] != 0
                          ? state_.buffer_usage_overrides[GPU_BUFFER_TYPE_INDEX_BUFFER]
                          : geometry->get_index_buffer_usage();
    GLuint name = 0;
    gl_functions.glGenBuffers(1, &name);
    if (name == 0) return false;
    const unsigned target = index_upload_target(gl_functions);
    gl_functions.glBindBuffer(target, name);
    gl_functions.glBufferData(target, size, nullptr, gl_buffer_usage(usage));
    gl_functions.glBindBuffer(target, 0);
    geometry->set_ibo(name);
    geometry->ib_uploaded_set_state(true);
    geometry->ib_update_faces_list_set_state(true);
    return true;
}

// --- uploads ----------------------------------------------------------------------------------

bool RendererOpenGL::geometry_update_buffers(GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    // An external vertex buffer is not written here. For the geometry's own, the sink writes into
    // the bound buffer, so the bind must come before the collect and the unbind after it.
    if (!geometry->is_external_vb_source() && geometry->is_update_vertex_buffer_needed() &&
        geometry->getvb()->is_allocated()) {
        GpuBufferData* vb = geometry->getvb();
        gpu_buffer_bind(vb);
        BufferUploadSink sink(*this, vb);
        geometry->vertex_buffer_collect_updates(sink);
        gpu_buffer_unbind(vb);
    }
    // The result is ignored, because false also means that no index data was due, which is normal
    // here.
    geometry_update_ib(geometry);
    return true;
}

// Sends the index data when it is flagged as due and tells whether any went out. False covers a
// missing buffer, no change, an empty index list and null data alike.
bool RendererOpenGL::geometry_update_ib(GeometryCore* geometry) {
    if (geometry == nullptr || geometry->get_ibo() == 0) return false;
    if (!geometry->is_ib_update_faces_list_needed() || !geometry->is_ib_uploaded()) return false;
    if (geometry->get_total_index_buffer_size() == 0 || geometry->get_index_buffer_data_ptr() == nullptr)
        return false;
    const unsigned target = index_upload_target(gl_functions);
    gl_functions.glBindBuffer(target, geometry->get_ibo());
    IndexUploadSink sink(gl_functions, target);
    const bool sent = geometry->index_buffer_collect_update(sink);
    gl_functions.glBindBuffer(target, 0);
    return sent;
}

// --- binding ----------------------------------------------------------------------------------

namespace {

// GL_POINT_SPRITE exists only in compatibility contexts, while GL_PROGRAM_POINT_SIZE lets the
// vertex shader write the size. Both are context state that a vertex-array object does not record,
// so each successful path of geometry_bind calls this.
void point_sprites_enable(GeometryCore* geometry, bool gl2, bool compatibility) {
    if (geometry->get_primitive_type() != PRIMITIVE_TYPE_POINTS || !geometry->get_point_sprite_state())
        return;
    if (gl2 && compatibility) glEnable(GL_POINT_SPRITE);
    glEnable(GL_PROGRAM_POINT_SIZE);
}

// The attribute setup of a geometry: what a new vertex-array object records.
void record_attribs(RendererOpenGL& r, GeometryCore* geometry, bool gl2) {
    const GlFunctionTable& gl_functions = r.gl_functions;
    GpuBufferData* source = geometry->get_vb_source();
    // An external source may be typed as another kind of buffer. It is given the vertex type for
    // this one bind, and the pop afterwards brings its own type back.
    if (geometry->is_external_vb_source()) {
        source->push_buffer_type();
        source->buffer_type = GPU_BUFFER_TYPE_VERTEX_BUFFER;
        r.gpu_buffer_bind(source);
        source->pop_buffer_type();
    } else {
        r.gpu_buffer_bind(source);
    }

    if (geometry->has_interleaved_vertices()) {
        const GLsizei stride = geometry->get_vertex_elt_size();
        const int locations[4] = {geometry->get_position_attrib_location(),
                                  geometry->get_uv0_attrib_location(), geometry->get_normal_attrib_location(),
                                  geometry->get_color_attrib_location()};
        const int dims[4] = {geometry->get_position_vector_dim(), geometry->get_uv0_vector_dim(),
                             geometry->get_normal_vector_dim(), geometry->get_color_vector_dim()};
        // The built-in arrays have fixed roles, so locations play no part on this path. The
        // pointers are byte offsets into the vertex buffer bound above, which GL records with each
        // pointer call; without that bind they would be taken as client addresses.
        if (gl2) {
            const auto at = [](int a) { return reinterpret_cast<const void*>(INTERLEAVED_OFFSETS[a]); };
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(dims[0] > 0 ? dims[0] : 4, GL_FLOAT, stride, at(0));
            gl_functions.glClientActiveTexture(GL_TEXTURE0);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(dims[1] > 0 ? dims[1] : 4, GL_FLOAT, stride, at(1));
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, at(2));
            glEnableClientState(GL_COLOR_ARRAY);
            // glColorPointer accepts 3 or 4 components, so anything smaller is sent as 4.
            glColorPointer(dims[3] >= 3 ? dims[3] : 4, GL_FLOAT, stride, at(3));
        } else {
            // Each attribute has a fixed offset in the vertex, so one without a usable location is
            // skipped and does not move the others.
            for (int a = 0; a < 4; ++a) {
                if (!attrib_location_usable(locations[a], r.gl_max_vertex_attribs())) continue;
                gl_functions.glEnableVertexAttribArray(static_cast<GLuint>(locations[a]));
                gl_functions.glVertexAttribPointer(static_cast<GLuint>(locations[a]),
                                                   dims[a] > 0 ? dims[a] : 4, GL_FLOAT, GL_FALSE, stride,
                                                   reinterpret_cast<const void*>(INTERLEAVED_OFFSETS[a]));
            }
        }
    }

    // Separate arrays follow the interleaved block, each right after the one before. With 100
    // interleaved vertices of 64 bytes the first array starts at 6400, and if it holds 1200 bytes
    // the second starts at 7600.
    uint64_t offset = geometry->get_interleaved_vertex_array_size();
    const uint64_t arrays = separate_array_limit(r, geometry);
    for (uint64_t k = 0; k < arrays; ++k) {
        const VertexAttribArray* a = geometry->get_vertex_attrib_array(k);
        const void* at = reinterpret_cast<const void*>(offset_ptr(offset));
        // The offset moves on before the array can be skipped. An array without data or without a
        // usable location still takes up its bytes, and the arrays after it would otherwise start
        // at the wrong place.
        offset += a->get_size_bytes();
        if (a->get_data_ptr() == nullptr) continue;
        const int dim = a->get_element_dim();
        // On the built-in path the first four arrays are position, texture coordinate, normal and
        // colour by their order alone. From the fifth on they are generic attributes with
        // locations of their own.
        if (gl2 && k < 4) {
            switch (k) {
            case 0:
                glEnableClientState(GL_VERTEX_ARRAY);
                glVertexPointer(dim, GL_FLOAT, a->get_element_size(), at);
                break;
            case 1:
                gl_functions.glClientActiveTexture(GL_TEXTURE0);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(dim, GL_FLOAT, a->get_element_size(), at);
                break;
            case 2:
                glEnableClientState(GL_NORMAL_ARRAY);
                // glNormalPointer has no component count and reads three floats. Packed triples
                // can use stride 0, but wider normals need their element size as the stride, 16
                // bytes for four floats, to step over the rest.
                glNormalPointer(GL_FLOAT, dim == 3 ? 0 : a->get_element_size(), at);
                break;
            default:
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(dim >= 3 ? dim : 4, GL_FLOAT, a->get_element_size(), at);
                break;
            }
            continue;
        }
        const int location = a->get_location();
        if (!attrib_location_usable(location, r.gl_max_vertex_attribs())) continue;
        gl_functions.glEnableVertexAttribArray(static_cast<GLuint>(location));
        // Stride 0 means tightly packed: with a dimension of 3 GL steps 12 bytes from one element
        // to the next.
        gl_functions.glVertexAttribPointer(static_cast<GLuint>(location), dim, GL_FLOAT, GL_FALSE, 0, at);
        // Divisor 0 is GL's default of one value per vertex and needs no call. A divisor of 1
        // moves to the next value once per instance.
        if (gl_functions.glVertexAttribDivisorARB != nullptr && a->get_instancing_divisor() > 0)
            gl_functions.glVertexAttribDivisorARB(static_cast<GLuint>(location),
                                                  static_cast<GLuint>(a->get_instancing_divisor()));
    }
    // The index buffer binding is part of the vertex-array object, so it is recorded here and
    // comes back with each later bind of that object.
    if (geometry->get_ibo() != 0) gl_functions.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry->get_ibo());
}

} // namespace

// Tries the cheapest route first: the hint kept in the geometry, then the shared table, then a new
// vertex-array object filled by record_attribs. Without vertex-array support the attributes are
// set up again on every bind. On false nothing was bound, and a draw would use whatever was bound
// before.
bool RendererOpenGL::geometry_bind(GeometryCore* geometry) {
    if (geometry == nullptr || !geometry->is_vb_uploaded()) return false;
    GpuBufferData* source = geometry->get_vb_source();
    if (!source->is_allocated()) return false;
    const bool gl2 = geometry->use_gl2_built_in_vertex_attribs_get_state();
    const bool points = geometry->get_primitive_type() == PRIMITIVE_TYPE_POINTS;
    // Asked only when it matters: a context answers once, but the asking
    // still costs a look at EGL's current state.
    const bool compatibility = (gl2 || points) && gl_current_context_is_compatibility();
    // Tested before any GL state changes, since core profiles have no built-in arrays.
    if (gl2 && !compatibility) {
        renderer_tracef_error("geometry_bind - built-in vertex arrays need a compatibility context");
        return false;
    }

    if (limits_.vao_support) {
        const uint64_t key = layout_key_of(geometry, limits_.max_vertex_attribs);
        const uint64_t context = current_context(gl_functions);
        GeometryCore::VaoHint& hint = geometry->vao_hint();
        // All parts must match, as a name from another context or an older layout would set up the
        // wrong arrays. This route reads the geometry and not the shared table, so it takes no
        // lock.
        if (context != 0 && hint.context == context && hint.layout_key == key && hint.vao != 0) {
            gl_functions.glBindVertexArray(hint.vao);
            geometry->set_vao(hint.vao);
            // Binding a vertex-array object does not go through gpu_buffer_bind, so the source's
            // flag is set by hand.
            source->bound = true;
            point_sprites_enable(geometry, gl2, compatibility);
            return true;
        }
        std::unique_lock<std::mutex> lock(vao_lock);
        VaoRecord& record = vao_record_of(geometry, context);
        if (record.vao != 0 && record.layout_key == key) {
            // The name is copied because the record may move once the lock is released.
            const unsigned vao = record.vao;
            hint = GeometryCore::VaoHint{context, key, vao};
            lock.unlock();
            gl_functions.glBindVertexArray(vao);
            geometry->set_vao(vao);
            source->bound = true;
            point_sprites_enable(geometry, gl2, compatibility);
            return true;
        }
        // A changed layout gets a new object instead of a rewrite of the old one. A fresh object
        // starts with all its arrays disabled, so an attribute dropped from the layout cannot stay
        // enabled.
        if (record.vao != 0) gl_functions.glDeleteVertexArrays(1, &record.vao);
        record.vao = 0;
        gl_functions.glGenVertexArrays(1, &record.vao);
        record.layout_key = key;
        hint = GeometryCore::VaoHint{context, key, record.vao};
        geometry->set_vao(record.vao);
        lock.unlock();
        // The name is read from the geometry, since `record` must not be touched after the unlock.
        // This bind has to come before record_attribs, whose calls would otherwise be written into
        // the object bound earlier.
        gl_functions.glBindVertexArray(geometry->get_vao());
    }

    record_attribs(*this, geometry, gl2);
    point_sprites_enable(geometry, gl2, compatibility);
    return true;
}

bool RendererOpenGL::geometry_unbind(GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    GpuBufferData* source = geometry->get_vb_source();
    const bool gl2 = geometry->use_gl2_built_in_vertex_attribs_get_state();
    const bool points = geometry->get_primitive_type() == PRIMITIVE_TYPE_POINTS;
    const bool compatibility = (gl2 || points) && gl_current_context_is_compatibility();
    // Mirrors point_sprites_enable. This state stays on when a vertex-array object is unbound, so
    // it is reset before the two ways of unbinding part.
    if (points && geometry->get_point_sprite_state()) {
        if (gl2 && compatibility) glDisable(GL_POINT_SPRITE);
        glDisable(GL_PROGRAM_POINT_SIZE);
    }
    // Unbinding the object takes the whole attribute setup with it. The steps below are for
    // contexts without such objects, where arrays left enabled would leak into the next draw.
    if (limits_.vao_support) {
        gl_functions.glBindVertexArray(0);
        source->bound = false;
        return true;
    }
    if (geometry->get_ibo() != 0) gl_functions.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gpu_buffer_unbind(source);
    if (gl2 && compatibility) {
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        gl_functions.glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    } else if (!gl2 && gl_functions.glDisableVertexAttribArray != nullptr &&
               geometry->has_interleaved_vertices()) {
        const int locations[4] = {geometry->get_position_attrib_location(),
                                  geometry->get_uv0_attrib_location(), geometry->get_normal_attrib_location(),
                                  geometry->get_color_attrib_location()};
        for (int location : locations)
            if (attrib_location_usable(location, limits_.max_vertex_attribs))
                gl_functions.glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
    if (gl_functions.glDisableVertexAttribArray == nullptr) return true;
    const uint64_t arrays = separate_array_limit(*this, geometry);
    // The first four arrays of the built-in path were client arrays, switched off above, so the
    // generic ones start at 4.
    for (uint64_t k = gl2 ? 4 : 0; k < arrays; ++k) {
        const int location = geometry->get_vertex_attrib_array(k)->get_location();
        if (attrib_location_usable(location, limits_.max_vertex_attribs))
            gl_functions.glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
    return true;
}

// --- drawing ----------------------------------------------------------------------------------

namespace {

// The mode a geometry draws with; false (no draw) when the context lacks it.
// GL_POINTS is 0, so the mode cannot double as the answer.
bool geometry_draw_mode(RendererOpenGL& r, GeometryCore* g, unsigned* mode) {
    *mode = g->get_tessellation_state() ? GL_PATCHES : gl_primitive_mode(g->get_primitive_type());
    // The first test is a plain compare, so only quad modes pay for the question about the
    // context.
    if (!gl_primitive_mode_is_core(*mode) && !gl_current_context_is_compatibility()) {
        r.renderer_tracef_error("geometry_draw - quads need a compatibility context");
        return false;
    }
    return true;
}

// One instance or fewer is drawn by the plain call. The same happens when the instanced function
// is missing, and then a single instance appears.
bool instanced(const GlFunctionTable& gl_functions, const GeometryCore* g, bool elements) {
    if (g->get_instance_count() <= 1) return false;
    return elements ? gl_functions.glDrawElementsInstancedARB != nullptr
                    : gl_functions.glDrawArraysInstancedARB != nullptr;
}

GLsizei instances_of(const GeometryCore* g) {
    const uint64_t n = g->get_instances_to_draw();
    // GL takes the count as a signed 32-bit int, where a larger value would turn negative, so it
    // is clamped to the largest one.
    return static_cast<GLsizei>(n > 0x7FFFFFFFu ? 0x7FFFFFFFu : n);
}

} // namespace

bool RendererOpenGL::geometry_draw(GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    unsigned mode = GL_TRIANGLES;
    if (!geometry_draw_mode(*this, geometry, &mode)) return false;
    const uint64_t faces = geometry->get_num_faces();
    if (faces == 0) {
        const int first = geometry->get_first_vertex();
        const int count = geometry->get_vertex_count();
        // Without faces the geometry is drawn straight from its vertices. Both numbers are widened
        // before the sum so that it cannot overflow: 90 + 20 with 100 vertices gives 110 and is
        // refused. The upper limit is not applied to an external source.
        if (first < 0 || count < 0 ||
            (!geometry->is_external_vb_source() &&
             static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > geometry->get_num_vertices())) {
            renderer_tracef_error("geometry_draw - vertex range %d + %d is past the %llu vertices", first,
                                  count, static_cast<unsigned long long>(geometry->get_num_vertices()));
            return false;
        }
        if (instanced(gl_functions, geometry, false))
            gl_functions.glDrawArraysInstancedARB(mode, first, count, instances_of(geometry));
        else
            glDrawArrays(mode, first, count);
        return true;
    }
    // The draws below pass offsets into the element buffer that geometry_bind attached. Without a
    // buffer those offsets would mean nothing.
    if (geometry->get_ibo() == 0) return false;
    const bool raw = geometry->is_raw_index_mode();
    const bool u16 = !raw && geometry->get_face_type() == 16;
    const unsigned type = u16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // In raw mode a face stands for one index, and indices are 32-bit whatever the face type says.
    // Otherwise a face is three indices, so 10 faces of type 16 are 30 indices of 2 bytes each.
    const uint64_t per_face = raw ? 1 : 3;
    const uint64_t index_size = u16 ? 2 : 4;
    // GL takes the index count as a signed int, so larger counts are refused before the casts
    // below.
    if (faces * per_face > 0x7FFFFFFFu) return false;
    const MaterialSubset* subset = geometry->get_current_subset();
    if (subset != nullptr) {
        const uint64_t f = subset->first_face;
        const uint64_t l = subset->last_face;
        // The last face belongs to the subset, so it must lie below the face count. A reversed
        // range is refused as well, because l - f + 1 would wrap around in unsigned arithmetic.
        if (f > l || l >= faces) {
            renderer_tracef_error("geometry_draw - subset faces %llu to %llu are past the %llu faces",
                                  static_cast<unsigned long long>(f), static_cast<unsigned long long>(l),
                                  static_cast<unsigned long long>(faces));
            return false;
        }
        const uint64_t vertices = geometry->get_num_vertices();
        // Faces 4 to 6 with 16-bit indices give (6 - 4 + 1) * 3 = 9 indices from byte 4 * 3 * 2 =
        // 24. The range from 0 to vertices - 1 is a promise to GL about the index values. A subset
        // is drawn once, whatever the instance count.
        gl_functions.glDrawRangeElements(
            mode, 0, vertices > 0 ? static_cast<GLuint>(vertices - 1) : 0,
            static_cast<GLsizei>((l - f + 1) * per_face), type,
            reinterpret_cast<const void*>(offset_ptr(f * per_face * index_size)));
        return true;
    }
    const GLsizei count = static_cast<GLsizei>(faces * per_face);
    // The null pointer is byte offset 0 in the bound index buffer, so the draw starts with the
    // first face.
    if (instanced(gl_functions, geometry, true))
        gl_functions.glDrawElementsInstancedARB(mode, count, type, nullptr, instances_of(geometry));
    else
        glDrawElements(mode, count, type, nullptr);
    return true;
}

// Draws from the shared buffers of the mega geometry bound by the caller; the
// slab's indices already include its first vertex.
bool RendererOpenGL::geometry_draw_slab(GeometrySlab* slab) {
    if (slab == nullptr || slab->source == nullptr) return false;
    GeometryCore* source = slab->source;
    unsigned mode = GL_TRIANGLES;
    if (!geometry_draw_mode(*this, source, &mode)) return false;
    // The smaller count wins, so a source with more faces than its slab does not draw past the
    // slab's own part of the shared buffer.
    const uint64_t faces = std::min(source->get_num_faces(), slab->num_faces);
    if (faces > 0) {
        // The shared store keeps 32-bit faces whatever the source's width:
        // its indices are the source's moved by the slab's first vertex.
        const uint64_t count = faces * 3;
        if (count > 0x7FFFFFFFu) return false;
        // A slab that starts at face 100 begins at byte 100 * 3 * 4 = 1200 of the shared index
        // buffer.
        const void* offset = reinterpret_cast<const void*>(offset_ptr(slab->first_face * 3 * 4));
        const unsigned type = GL_UNSIGNED_INT;
        if (instanced(gl_functions, source, true))
            gl_functions.glDrawElementsInstancedARB(mode, static_cast<GLsizei>(count), type, offset,
                                                    instances_of(source));
        else
            glDrawElements(mode, static_cast<GLsizei>(count), type, offset);
        return true;
    }
    // A negative first vertex counts as 0. The sum is made in 64 bits and tested afterwards, since
    // GL takes the start as a signed int.
    const uint64_t first =
        static_cast<uint64_t>(std::max(0, source->get_first_vertex())) + slab->first_vertex;
    const int count = source->get_vertex_count();
    if (first > 0x7FFFFFFFu || count < 0) return false;
    if (instanced(gl_functions, source, false))
        gl_functions.glDrawArraysInstancedARB(mode, static_cast<GLint>(first), count, instances_of(source));
    else
        glDrawArrays(mode, static_cast<GLint>(first), count);
    return true;
}

bool RendererOpenGL::geometry_free_buffers(GeometryCore* geometry) {
    // When the geometry's thread check fails, nothing is freed and the geometry keeps its buffers
    // and flags.
    if (geometry == nullptr || !geometry->check_thread()) return false;
    if (limits_.vao_support) {
        const uint64_t context = current_context(gl_functions);
        std::lock_guard<std::mutex> lock(vao_lock);
        // A name of another context cannot be deleted from here; it goes
        // with that context.
        vao_records.erase(geometry, [&](VaoRecord& record) {
            if (record.context == context && record.vao != 0)
                gl_functions.glDeleteVertexArrays(1, &record.vao);
        });
        // The records are gone, so the copies in the geometry are cleared too. A hint left
        // standing could match the next bind and bring back a deleted name.
        geometry->set_vao(0);
        geometry->vao_hint() = GeometryCore::VaoHint{};
    }
    gpu_buffer_free(geometry->getvb());
    // With the flag down, the next geometry_alloc_vb does not return early; for the geometry's own
    // buffer it makes a new store and marks the ranges as due again.
    geometry->vb_uploaded_set_state(false);
    if (geometry->get_ibo() != 0) {
        const GLuint name = geometry->get_ibo();
        gl_functions.glDeleteBuffers(1, &name);
        geometry->set_ibo(0);
        geometry->ib_uploaded_set_state(false);
    }
    return true;
}

// --- vertex buffers by GL name ----------------------------------------------------------------

bool RendererOpenGL::vertex_buffer_set_usage_override(int vertex_usage, int index_usage) {
    // Takes effect on later allocations, while buffers that exist keep their usage. Passing 0
    // removes an override.
    state_.buffer_usage_overrides[GPU_BUFFER_TYPE_VERTEX_BUFFER] = vertex_usage;
    state_.buffer_usage_overrides[GPU_BUFFER_TYPE_INDEX_BUFFER] = index_usage;
    return true;
}

// Returns the name of a buffer whose contents are undefined until written, or 0 when buffer
// functions are missing. The array-buffer binding is 0 afterwards, whatever it was before.
unsigned RendererOpenGL::vertex_buffer_create(uint64_t size, BUFFER_OBJECT_USAGE usage) {
    if (gl_functions.glGenBuffers == nullptr) return 0;
    const int chosen = state_.buffer_usage_overrides[0] != 0 ? state_.buffer_usage_overrides[0] : usage;
    GLuint name = 0;
    gl_functions.glGenBuffers(1, &name);
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, name);
    gl_functions.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr,
                              gl_buffer_usage(chosen));
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return name;
}

// Gives the buffer a new store under the same name, so names held elsewhere stay valid, but the
// old contents are gone and must be written again.
bool RendererOpenGL::vertex_buffer_realloc(unsigned id, uint64_t size, BUFFER_OBJECT_USAGE usage) {
    if (id == 0 || gl_functions.glBindBuffer == nullptr) return false;
    const int chosen = state_.buffer_usage_overrides[0] != 0 ? state_.buffer_usage_overrides[0] : usage;
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, id);
    gl_functions.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr,
                              gl_buffer_usage(chosen));
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

bool RendererOpenGL::vertex_buffer_kill(unsigned id) {
    if (id == 0 || gl_functions.glDeleteBuffers == nullptr) return false;
    gl_functions.glDeleteBuffers(1, &id);
    return true;
}

void* RendererOpenGL::vertex_buffer_map(unsigned id) {
    if (id == 0 || gl_functions.glMapBuffer == nullptr) return nullptr;
    // The buffer stays bound after the map, because vertex_buffer_unmap finds it through the
    // array-buffer binding. Binding another one in between would make that call miss this buffer.
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, id);
    return gl_functions.glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
}

void* RendererOpenGL::vertex_buffer_map_range(unsigned id, uint64_t offset, uint64_t length) {
    if (id == 0 || gl_functions.glMapBufferRange == nullptr) return nullptr;
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, id);
    GLint64 size = 0;
    GLint size32 = 0;
    gl_functions.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size32);
    size = size32;
    // The length is compared with the room left instead of being added to the offset, where the
    // sum could wrap. In a buffer of 1000 bytes offset 800 leaves 200, so a length of 300 is
    // refused.
    if (length == 0 || offset > static_cast<uint64_t>(size) ||
        length > static_cast<uint64_t>(size) - offset) {
        renderer_tracef_error("vertex_buffer_map_range - range %llu + %llu is past the buffer",
                              static_cast<unsigned long long>(offset),
                              static_cast<unsigned long long>(length));
        return nullptr;
    }
    // An unsynchronized map does not wait for draws that still read the buffer, so the caller must
    // write only to parts the GPU has finished with. As with the full map, the buffer stays bound
    // for the unmap.
    return gl_functions.glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                                         static_cast<GLsizeiptr>(length),
                                         GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
}

bool RendererOpenGL::vertex_buffer_unmap() {
    if (gl_functions.glUnmapBuffer == nullptr) return false;
    GLint mapped = 0;
    gl_functions.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
    // Unmapping a buffer that is not mapped is a GL error, so the state is asked first. GL also
    // answers false when the contents were lost while mapped, and the data must then be written
    // again.
    const bool ok = mapped != 0 && gl_functions.glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return ok;
}

bool RendererOpenGL::vertex_buffer_enable_attribs(const int* records, int count) {
    if (records == nullptr || count < 0 || gl_functions.glEnableVertexAttribArray == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        // A record is six ints: location, components, kind (1 for float, 2 for unsigned int),
        // stride, byte offset and divisor. {0, 3, 1, 32, 12, 0} gives location 0 three floats,
        // found 12 bytes into each 32-byte vertex. The vertex buffer must be bound beforehand,
        // since the pointer calls record it.
        const int* r = records + i * 6;
        const int location = r[0];
        // A record with an unusable location or a component count outside 1 to 4 is skipped, and
        // the others still apply.
        if (!attrib_location_usable(location, limits_.max_vertex_attribs) || r[1] < 1 || r[1] > 4) continue;
        const GLuint at = static_cast<GLuint>(location);
        const void* offset =
            reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(r[4])));
        gl_functions.glEnableVertexAttribArray(at);
        if (r[2] == 1)
            gl_functions.glVertexAttribPointer(at, r[1], GL_FLOAT, GL_FALSE, r[3], offset);
        else if (r[2] == 2)
            gl_functions.glVertexAttribIPointer(at, r[1], GL_UNSIGNED_INT, r[3], offset);
        if (gl_functions.glVertexAttribDivisorARB != nullptr && r[5] > 0)
            gl_functions.glVertexAttribDivisorARB(at, static_cast<GLuint>(r[5]));
    }
    return true;
}

// Takes the same six-int records as the enable call but reads just the location of each, so one
// array can serve both.
bool RendererOpenGL::vertex_buffer_disable_attribs(const int* records, int count) {
    if (records == nullptr || count < 0 || gl_functions.glDisableVertexAttribArray == nullptr) return false;
    for (int i = 0; i < count; ++i)
        if (attrib_location_usable(records[i * 6], limits_.max_vertex_attribs))
            gl_functions.glDisableVertexAttribArray(static_cast<GLuint>(records[i * 6]));
    return true;
}

// The binding stays until changed, and later attribute pointer calls take their data from this
// buffer. Id 0 unbinds.
bool RendererOpenGL::bind_vertex_buffer_id(unsigned id) {
    if (gl_functions.glBindBuffer == nullptr) return false;
    gl_functions.glBindBuffer(GL_ARRAY_BUFFER, id);
    return true;
}

// The element-buffer binding belongs to the bound vertex-array object, so bind that object first.
// In the other order the index buffer lands in the object bound before.
bool RendererOpenGL::bind_index_buffer_id(unsigned id) {
    if (gl_functions.glBindBuffer == nullptr) return false;
    gl_functions.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
    return true;
}

// The name must come from the current context, as vertex-array objects are not shared. Id 0
// unbinds.
bool RendererOpenGL::bind_vertex_array_id(unsigned id) {
    if (gl_functions.glBindVertexArray == nullptr) return false;
    gl_functions.glBindVertexArray(id);
    return true;
}

// --- direct draws -----------------------------------------------------------------------------

namespace {

// Core profiles draw only from a bound vertex-array object.
bool direct_draw_allowed(RendererOpenGL& r, unsigned mode, int first, int count) {
    // A count of 0 passes, and GL then draws nothing.
    if (first < 0 || count < 0) return false;
    // A compatibility context has a usable default vertex-array object and still knows quads, so
    // neither check below applies to it.
    if (gl_current_context_is_compatibility()) return true;
    if (!gl_primitive_mode_is_core(mode)) {
        r.renderer_tracef_error("draw_primitives - quads need a compatibility context");
        return false;
    }
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    return vao != 0;
}

// Common end of the direct draws. Only the mode, the range and the vertex-array binding are
// checked, so the caller must have set up attributes that cover the range.
bool draw_arrays(RendererOpenGL& r, unsigned mode, int first, int count) {
    if (!direct_draw_allowed(r, mode, first, count)) return false;
    glDrawArrays(mode, first, count);
    return true;
}

} // namespace

bool RendererOpenGL::draw_points(int count, int first) {
    return draw_arrays(*this, GL_POINTS, first, count);
}
bool RendererOpenGL::draw_lines(int count, int first) {
    return draw_arrays(*this, GL_LINES, first, count);
}
bool RendererOpenGL::draw_line_strip(int count, int first) {
    return draw_arrays(*this, GL_LINE_STRIP, first, count);
}
bool RendererOpenGL::draw_line_loop(int count, int first) {
    return draw_arrays(*this, GL_LINE_LOOP, first, count);
}
bool RendererOpenGL::draw_triangles(int count, int first) {
    return draw_arrays(*this, GL_TRIANGLES, first, count);
}
bool RendererOpenGL::draw_triangle_strip(int count, int first) {
    return draw_arrays(*this, GL_TRIANGLE_STRIP, first, count);
}
bool RendererOpenGL::draw_triangle_fan(int count, int first) {
    return draw_arrays(*this, GL_TRIANGLE_FAN, first, count);
}

// A type outside the mode table is drawn as triangles, as gl_primitive_mode decides.
bool RendererOpenGL::draw_primitives(PRIMITIVE_TYPE type, int first, int count) {
    return draw_arrays(*this, gl_primitive_mode(type), first, count);
}

bool RendererOpenGL::draw_primitives_instanced(PRIMITIVE_TYPE type, int first, int count, int instances) {
    const unsigned mode = gl_primitive_mode(type);
    // Without the instanced function, or with a count of 0 or less, the range is drawn once rather
    // than not at all.
    if (instances <= 0 || gl_functions.glDrawArraysInstancedARB == nullptr)
        return draw_arrays(*this, mode, first, count);
    if (!direct_draw_allowed(*this, mode, first, count)) return false;
    gl_functions.glDrawArraysInstancedARB(mode, first, count, instances);
    return true;
}

} // namespace qvk
