// Sections: vertices; separate arrays; standard attributes; faces; copies; GPU layout.
#include "qvk/geometry/geometry_core.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include <immintrin.h>

#include "qvk/core/aligned_alloc.h"
#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/shader_interface_names.h"

namespace qvk {

namespace {

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();

// Turns a size that does not fit 32 bits into 0, not into a wrapped smaller number, so callers of
// the size getters cannot mistake it for a valid short length.
uint32_t fit_u32(uint64_t v) {
    return v > kU32Max ? 0 : static_cast<uint32_t>(v);
}

// a x b when it fits 64 bits, else the all-ones value (which no size check passes).
uint64_t mul_sat(uint64_t a, uint64_t b) {
    // Dividing tests the product without forming it. With a = 64, any b above 2^58 - 1 saturates;
    // a zero a skips the division and gives 0.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
    return a * b;
}

// Arrays made here come from new[] and must be freed with delete[], while those from new_records
// go to delete_records. The two must not be mixed.
template <class T> T* new_zeroed(uint64_t n) {
    return new T[n]();
}

// The records of these arrays are trivially destructible, so the storage is
// taken and given back raw; `construct` says whether they get their initial
// values (skipped for a caller that writes every element first).
template <class T> T* new_records(uint64_t n, bool construct) {
    static_assert(std::is_trivially_destructible_v<T>);
    // Guards the multiplication below, which could otherwise wrap and ask for far too little
    // memory. The exception ends up in the catch blocks of the callers that allocate.
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    T* p = static_cast<T*>(::operator new[](n * sizeof(T)));
    if (construct) std::uninitialized_value_construct_n(p, n);
    return p;
}

// Runs no destructors, which is right only for the trivially destructible types new_records
// admits. Null is allowed, so the free functions call it without a test.
template <class T> void delete_records(T* p) {
    ::operator delete[](p);
}

// Arrays this large cannot stay in the caches anyway: they are written
// around them, as plain stores would first read every line back in.
constexpr uint64_t kStreamBytes = uint64_t(1) << 20;

// n vec4 of (0, 0, 0, 1) into raw storage.
void fill_unit_vec4(vec4* p, uint64_t n) {
    // The limit is 1 MiB, or 65536 vec4 of 16 bytes. The streaming store also needs a 16-byte
    // aligned address, so storage that is not aligned takes the ordinary path at any size.
    if (n * sizeof(vec4) < kStreamBytes || reinterpret_cast<uintptr_t>(p) % 16 != 0) {
        std::uninitialized_value_construct_n(p, n);
        return;
    }
    const __m128 unit = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    float* f = reinterpret_cast<float*>(p);
    for (uint64_t i = 0; i < n; ++i)
        _mm_stream_ps(f + 4 * i, unit);
    // Streaming stores are weakly ordered; the fence makes them visible before any store that
    // follows, such as one that hands the array to another thread.
    _mm_sfence();
}

vec4* new_unit_vec4(uint64_t n) {
    vec4* p = new_records<vec4>(n, false);
    fill_unit_vec4(p, n);
    return p;
}

} // namespace

// Takes over the other meshlet's arrays without copying. The self test is needed because
// free_arrays would otherwise delete the very arrays about to be taken.
Meshlet& Meshlet::operator=(Meshlet&& other) noexcept {
    if (this == &other) return *this;
    free_arrays();
    vertex_count = other.vertex_count, vertex_capacity = other.vertex_capacity;
    index_count = other.index_count, index_capacity = other.index_capacity;
    vertices = other.vertices, indices = other.indices;
    // The source must give up its pointers, or both objects would delete the same arrays.
    other.vertices = nullptr, other.indices = nullptr;
    other.vertex_count = other.vertex_capacity = other.index_count = other.index_capacity = 0;
    return *this;
}

// Leaves the counts and capacities alone. Whoever keeps using the object has to set them, as the
// move assignment does right after this call.
void Meshlet::free_arrays() {
    delete[] vertices;
    delete[] indices;
    vertices = nullptr, indices = nullptr;
}

GeometryCore::GeometryCore() : vb_own_(new GpuBufferData()), id_(GenId()) {
    vb_source_ = vb_own_;
    for (int k = 0; k < SHADER_NUM_STD_VERTEX_ATTRIBS; ++k) {
        std_attribs_[k].location = k;
        // Copies the characters without the terminating zero, so it counts on the name field
        // starting out zeroed.
        std::memcpy(std_attribs_[k].name, SHADER_STD_VERTEX_ATTRIB_NAMES[k],
                    std::strlen(SHADER_STD_VERTEX_ATTRIB_NAMES[k]));
    }
}

GeometryCore::~GeometryCore() {
    free_data();
    free_meshlets();
    // Deletes the store's own buffer data and not vb_source_, which starts out equal to it but may
    // point to an external source.
    delete vb_own_;
}

// Drops vertices, faces, quad edges and subsets but keeps the meshlets, which only free_meshlets
// and set_meshlets release.
bool GeometryCore::free_data() {
    free_vertex_data();
    free_face_data();
    free_quad_edge_data();
    free_subsets();
    return true;
}

// Zero is a valid request that just clears the list. If memory runs out, the old subsets are
// already gone and the count stays 0.
bool GeometryCore::alloc_subsets(uint64_t n) {
    free_subsets();
    if (n == 0) return true;
    subsets_ = new (std::nothrow) MaterialSubset[n];
    if (!subsets_) return false;
    num_subsets_ = n;
    return true;
}

void GeometryCore::free_subsets() {
    delete[] subsets_;
    subsets_ = nullptr;
    num_subsets_ = 0;
    // Pointed into the array just deleted, so it must not survive it.
    current_subset_ = nullptr;
}

// Takes ownership: the array must come from new[] and must not be the one already held, since that
// is deleted first.
void GeometryCore::set_meshlets(Meshlet* meshlets, uint64_t count, uint64_t capacity) {
    free_meshlets();
    meshlets_ = meshlets;
    num_meshlets_ = count;
    meshlet_capacity_ = capacity;
}

void GeometryCore::free_meshlets() {
    delete[] meshlets_;
    meshlets_ = nullptr;
    num_meshlets_ = 0;
    meshlet_capacity_ = 0;
}

// --- vertices ---------------------------------------------------------------------------

Vertex* GeometryCore::get_vertex(uint64_t i) {
    // Null when the vertices are held as separate arrays. The index is not tested, so the caller
    // keeps it below the vertex count.
    return vertices_ ? vertices_ + i : nullptr;
}

// Returns a copy that works for both layouts. An index past the end of interleaved vertices gives
// a default vertex; fields without a matching array keep their defaults.
Vertex GeometryCore::get_vertex_v2(uint64_t i) {
    Vertex v;
    if (vertices_) {
        if (i < num_vertices_) v = vertices_[i];
        return v;
    }
    // The first four separate arrays are read in this order, the same as the attribute numbers 0
    // to 3 used by field_of.
    vec4* fields[4] = {&v.position, &v.uv0, &v.normal, &v.color};
    for (uint64_t k = 0; k < 4 && k < num_arrays_; ++k)
        *fields[k] = get_vertex_attrib_element(k, i);
    return v;
}

// Builds the arrays for the layout that alloc_vertex_data has already chosen. It may throw or
// return false halfway; the caller then frees whatever was made.
bool GeometryCore::alloc_vertices_throwing(uint64_t n) {
    if (has_std_attribs_) {
        if (!has_separate_arrays_) {
            if (vertex_alignment_ < 1) {
                vertices_ = new_records<Vertex>(n, false);
                // A Vertex is four vec4 of (0, 0, 0, 1).
                if (!alloc_for_overwrite_) fill_unit_vec4(reinterpret_cast<vec4*>(vertices_), mul_sat(n, 4));
            } else {
                // A Vertex is four vec4 of (0, 0, 0, 1): the same bytes as 4n vec4.
                vec4* p =
                    AlignedNew_vec4(mul_sat(n, 4), static_cast<uint64_t>(vertex_alignment_), &raw_block_);
                // The aligned allocator reports failure with null, so it is turned into the
                // exception that the plain path would raise.
                if (!p) throw std::bad_alloc();
                vertices_ = reinterpret_cast<Vertex*>(p);
            }
        } else if (!init_standard_vertex_attrib_arrays(n)) {
            return false;
        }
    }
    // Must follow the standard arrays, because making those clears every array first. User arrays
    // thus start at slot 4 with separate standard arrays, and at slot 0 beside interleaved
    // vertices.
    if (params_.num_user_attribs > 0 && !init_user_vertex_attribs_arrays(n)) return false;
    if (params_.vertex_particles) particles_ = new_unit_vec4(n);
    return true;
}

bool GeometryCore::alloc_vertex_data() {
    // Earlier data would otherwise be lost (never freed) under the new arrays.
    free_vertex_data();
    const uint64_t n = params_.num_vertices;
    if (n == 0) {
        LogMgr::get().trace_error("Geometry core data allocation failed - num_vertices is 0");
        return false;
    }
    num_vertices_ = n;
    has_std_attribs_ = params_.std_vertex_attribs;
    // Fixed here for the life of the data: force_interleaved_ overrules the parameter, and later
    // accessors look at these members and not at params_.
    has_separate_arrays_ = params_.separate_arrays && !force_interleaved_;
    vertex_alignment_ = params_.vertex_alignment;
    first_vertex_ = 0;
    vertex_count_ = n > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(n);
    try {
        // The whole vertex buffer must be addressable with 32-bit sizes.
        if (mul_sat(n, 64) > kU32Max) throw std::length_error("vertex buffer larger than 4 GiB");
        if (!alloc_vertices_throwing(n)) {
            free_vertex_data();
            return false;
        }
        // The first test covered only the standard attributes, so the sum is checked again with
        // the user arrays included. The throw lands in the catch below and frees everything.
        uint64_t total = vertices_ ? n * 64 : 0;
        for (uint64_t k = 0; k < num_arrays_; ++k)
            total += arrays_[k]->get_size_bytes();
        if (total > kU32Max) throw std::length_error("vertex buffer larger than 4 GiB");
        // Marks interleaved vertices for upload at once; separate arrays carry their own flag.
        interleaved_update_needed_ = vertices_ != nullptr;
        return true;
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("Geometry core allocation failed - %zu vertices required - error: %s",
                                   static_cast<size_t>(n), e.what());
    } catch (...) {
        LogMgr::get().tracef_error("Geometry core allocation failed - %zu vertices required - unknown error.",
                                   static_cast<size_t>(n));
    }
    // Nothing half-made stays behind: the counts would describe data that is not there.
    free_vertex_data();
    return false;
}

void GeometryCore::free_interleaved() {
    if (raw_block_) {
        vec4* p = reinterpret_cast<vec4*>(vertices_);
        // The aligned block is released with its element count, so this must run while
        // num_vertices_ still holds the value used at allocation.
        AlignedDelete_vec4(p, num_vertices_ * 4, &raw_block_);
    } else {
        delete_records(vertices_);
    }
    vertices_ = nullptr;
}

void GeometryCore::free_vertex_data() {
    // The interleaved block goes first because it needs num_vertices_, which is reset only at the
    // end.
    free_interleaved();
    free_vertex_attrib_arrays();
    delete_records(particles_);
    particles_ = nullptr;
    num_vertices_ = 0;
}

// --- separate arrays -----------------------------------------------------------------------

VertexAttribArray* GeometryCore::alloc_new_vertex_attrib_array(uint64_t vertices) {
    const uint64_t k = num_arrays_;
    // The slots form a fixed table, so the limit is tested before anything is created.
    if (k >= GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS) {
        LogMgr::get().tracef_warning("Geometry core allocation failed for vertex attrib array %lu - max "
                                     "number of vertex attribs reached (%d)",
                                     static_cast<unsigned long>(k + 1), GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS);
        return nullptr;
    }
    VertexAttribArray* a = nullptr;
    try {
        a = new VertexAttribArray();
        char name[64];
        shader_attrib_numbered_name(SHADER_ATTRIB_PREFIX, static_cast<int>(k), name, sizeof name);
        a->set_name_and_loc(name, static_cast<int>(k));
        // The width comes from the slot number, so with separate standard arrays the first user
        // array reads vertex_attrib_dims[4].
        a->alloc_v2_throwing(params_.vertex_attrib_dims[k], vertices, params_.vertex_alignment);
        // Entered in the table only after its memory was obtained, so every slot below num_arrays_
        // holds a usable object. On failure the array is still local and is deleted below.
        arrays_[k] = a;
        num_arrays_ = k + 1;
        return a;
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error(
            "Geometry core allocation failed for vertex attrib array %lu - %lu vertices required - error: %s",
            static_cast<unsigned long>(k + 1), static_cast<unsigned long>(vertices), e.what());
    } catch (...) {
        LogMgr::get().tracef_error("Geometry core allocation failed for vertex attrib array %lu - %lu "
                                   "vertices required - unknown error",
                                   static_cast<unsigned long>(k + 1), static_cast<unsigned long>(vertices));
    }
    if (a) {
        a->free_data();
        delete a;
    }
    return nullptr;
}

// Replaces all arrays. It stops at the first one that cannot be made and keeps those before it, so
// the array count, not the result, tells how many exist.
bool GeometryCore::alloc_vertex_attrib_arrays(uint64_t count, uint64_t vertices) {
    free_vertex_attrib_arrays();
    for (uint64_t k = 0; k < count && k < GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS; ++k)
        if (!alloc_new_vertex_attrib_array(vertices)) break;
    return true;
}

bool GeometryCore::init_standard_vertex_attrib_arrays(uint64_t vertices) {
    if (!params_.std_vertex_attribs) return false;
    // Clears the table so that the standard attributes land in slots 0 to 3, where the accessors
    // expect them.
    free_vertex_attrib_arrays();
    for (int j = 0; j < SHADER_NUM_STD_VERTEX_ATTRIBS; ++j) {
        VertexAttribArray* a = alloc_new_vertex_attrib_array(vertices);
        if (!a) return false;
        // Replaces the numbered name given at creation with the standard one; slot and location
        // agree here.
        a->set_name_and_loc(SHADER_STD_VERTEX_ATTRIB_NAMES[j], j);
    }
    return true;
}

// False when not every asked array could be made (the limit of 16 or memory):
// a store without the attributes its owner asked for is not a success.
bool GeometryCore::init_user_vertex_attribs_arrays(uint64_t vertices) {
    for (uint64_t k = 0; k < params_.num_user_attribs; ++k)
        if (!alloc_new_vertex_attrib_array(vertices)) return false;
    return true;
}

void GeometryCore::free_vertex_attrib_arrays() {
    for (auto*& a : arrays_) {
        if (!a) continue;
        a->free_data();
        delete a;
        a = nullptr;
    }
    num_arrays_ = 0;
}

// Drops the arrays from index count upwards and keeps the earlier ones. A count at or above the
// present number changes nothing.
void GeometryCore::truncate_vertex_attrib_arrays(uint64_t count) {
    for (uint64_t k = count; k < num_arrays_; ++k) {
        arrays_[k]->free_data();
        delete arrays_[k];
        arrays_[k] = nullptr;
    }
    if (count < num_arrays_) num_arrays_ = count;
}

// Appends copies of the source's arrays after those already here. It returns false at once if an
// array cannot be made, while a failed copy of contents only marks the result and lets the others
// go on.
bool GeometryCore::copy_vertex_attrib_arrays(GeometryCore* src) {
    if (!src || src == this || src->num_vertices_ == 0) return false;
    bool complete = true;
    for (uint64_t k = 0; k < src->num_arrays_; ++k) {
        VertexAttribArray* a = alloc_new_vertex_attrib_array(src->num_vertices_);
        if (!a) return false;
        // The copy takes the source array's shape, not this store's parameters:
        // a per-instance stream or a narrower array has its own count and width.
        const VertexAttribArray* s = src->arrays_[k];
        if (!s->get_data_ptr()) { // mirrored as an array without data
            a->free_data();
            a->set_name_and_loc(s->get_name(), s->get_location());
            continue;
        }
        if (s->get_element_dim() != a->get_element_dim() || s->get_num_elements() != a->get_num_elements())
            a->alloc_data_v2(s->get_element_dim(), s->get_num_elements(), params_.vertex_alignment);
        // The copy stands left of && so that it still runs after an earlier array has failed.
        complete = a->copy(s) && complete;
    }
    return complete;
}

// The elements are true vec4 only when the array has four components. Narrower arrays are packed,
// so they should be read through the float form below.
vec4* GeometryCore::get_vertex_attrib_buffer(uint64_t k) const {
    const VertexAttribArray* a = get_vertex_attrib_array(k);
    return a ? static_cast<vec4*>(a->get_data_ptr()) : nullptr;
}

float* GeometryCore::get_vertex_attrib_buffer_float_ptr(uint64_t k) const {
    const VertexAttribArray* a = get_vertex_attrib_array(k);
    return a ? a->get_data_f32_ptr() : nullptr;
}

vec4 GeometryCore::get_vertex_attrib_element(uint64_t k, uint64_t i) const {
    const VertexAttribArray* a = get_vertex_attrib_array(k);
    return a ? a->get_element_vec4(i) : vec4();
}

vec3 GeometryCore::get_vertex_attrib_element_vec3(uint64_t k, uint64_t i) const {
    const VertexAttribArray* a = get_vertex_attrib_array(k);
    // Tests the data and the index itself, so a missing array, an array without data and an index
    // past the end all give a default vec3.
    if (!a || !a->get_data_ptr() || i >= a->get_num_elements()) return vec3();
    const vec4 v = a->get_element_vec4(i);
    return vec3(v.x, v.y, v.z);
}

bool GeometryCore::set_vertex_attrib_element(uint64_t k, uint64_t i, const vec4& v) {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    if (!a || !a->get_data_ptr() || i >= a->get_num_elements()) return false;
    a->set_element_vec4(i, v);
    return true;
}

bool GeometryCore::update_vertex_attrib_subbuffer(uint64_t k, const vec4* values, uint64_t first,
                                                  uint64_t count) {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    if (!a || !values || !a->get_data_ptr()) return false;
    const uint64_t n = a->get_num_elements();
    // Subtracting avoids the overflow that first + count could have. With 10 elements, first 8 and
    // count 3, it compares 3 with 2 and refuses.
    if (first >= n || count > n - first) return false;
    const int dim = a->get_element_dim();
    if (dim < 1 || dim > 4) return false;
    float* dst = a->get_data_f32_ptr() + first * static_cast<uint64_t>(dim);
    if (dim == 4) {
        std::memcpy(dst, values, count * sizeof(vec4));
    } else {
        // Narrower arrays are packed, so each vec4 is cut to its leading components: with dim 3,
        // element e lands 3e floats after the start and w is dropped.
        for (uint64_t e = 0; e < count; ++e)
            std::memcpy(dst + e * dim, &values[e], sizeof(float) * dim);
    }
    // Only flags the array. The bytes reach the GPU side when vertex_buffer_collect_updates runs,
    // and only those inside the array's update range.
    a->update_needed(true);
    return true;
}

// Limits what the next upload sends and does not itself flag the array. First may equal the
// element count, but only with a count of 0.
bool GeometryCore::set_vertex_attrib_update_range(uint64_t k, uint64_t first, uint64_t count) {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    if (!a) return false;
    const uint64_t n = a->get_num_elements();
    if (first > n || count > n - first) return false;
    a->set_update_range(first, count);
    return true;
}

bool GeometryCore::assign_vertex_attrib_name_and_location(uint64_t k, const char* name, int location) {
    if (vertices_) {
        // With interleaved vertices k means one of the four vertex fields, so separate user arrays
        // are not reached through this method.
        if (k >= 4) return false;
        std_attribs_[k].location = location;
        std_locations_[k] = location;
        if (name && *name) {
            // Clearing first keeps the name terminated, since at most size - 1 characters are
            // copied. A null or empty name changes the location and leaves the old name.
            std::memset(std_attribs_[k].name, 0, sizeof std_attribs_[k].name);
            std::memcpy(std_attribs_[k].name, name, strnlen(name, sizeof std_attribs_[k].name - 1));
        }
        return true;
    }
    VertexAttribArray* a = get_vertex_attrib_array(k);
    if (!a) return false;
    a->set_name_and_loc(name, location);
    return true;
}

// --- standard attributes ------------------------------------------------------------------------

int GeometryCore::std_array_size(int a) const {
    const VertexAttribArray* arr = std_array(a);
    return arr ? arr->get_size() : 0;
}

int GeometryCore::std_elt_size(int a) const {
    // Interleaved vertices have no array object to ask, so the size comes from the attribute
    // table.
    if (vertices_) return std_attribs_[a].element_size;
    const VertexAttribArray* arr = std_array(a);
    return arr ? arr->get_element_size() : 0;
}

void* GeometryCore::std_array_ptr(int a) const {
    const VertexAttribArray* arr = std_array(a);
    return arr ? arr->get_data_ptr() : nullptr;
}

namespace {
// Maps attribute numbers to fields: 0 position, 1 uv0, 2 normal. Any other number falls to color,
// so callers must pass 0 to 3.
vec4& field_of(Vertex& v, int a) {
    switch (a) {
    case 0:
        return v.position;
    case 1:
        return v.uv0;
    case 2:
        return v.normal;
    default:
        return v.color;
    }
}
} // namespace

// Shared by the attribute setters in both layouts. It returns false, with nothing written, when
// there is no data or the index is past the end.
bool GeometryCore::set_std_attrib(int a, uint64_t i, const vec4& v) {
    if (has_separate_arrays_ && !vertices_) return set_vertex_attrib_element(static_cast<uint64_t>(a), i, v);
    if (!vertices_ || i >= num_vertices_) return false;
    field_of(vertices_[i], a) = v;
    interleaved_update_needed_ = true;
    return true;
}

vec4 GeometryCore::get_std_attrib(int a, uint64_t i) const {
    if (has_separate_arrays_ && !vertices_) return get_vertex_attrib_element(static_cast<uint64_t>(a), i);
    if (!vertices_ || i >= num_vertices_) return vec4();
    return field_of(vertices_[i], a);
}

// Skips every test of set_std_attrib. The caller must know that the vertices are interleaved and
// that i is below the vertex count.
void GeometryCore::write_fast(uint64_t i, int a, const vec4& v) {
    field_of(vertices_[i], a) = v;
    interleaved_update_needed_ = true;
}

vec3 GeometryCore::get_position(uint64_t i) {
    const vec4 p = get_position_4f(i);
    return vec3(p.x, p.y, p.z);
}

vec3 GeometryCore::get_normal_vec3(uint64_t i) {
    const vec4 n = get_normal(i);
    return vec3(n.x, n.y, n.z);
}

// --- faces --------------------------------------------------------------------------------------

bool GeometryCore::alloc_face_data(uint64_t count, bool force_u32) {
    free_face_data();
    num_faces_ = count;
    if (count == 0) return true;
    // The width follows the vertex count, so vertices should be allocated before faces. With 65535
    // vertices the highest index is 65534 and 16 bits are used; from 65536 on, 32 bits.
    const bool wide = force_u32 || force_face_u32_ || params_.force_face_u32 || num_vertices_ >= 65536;
    try {
        // A triangle takes 12 or 6 bytes, so 357913941 faces is the most that 32-bit indices
        // allow.
        if (mul_sat(count, wide ? 12 : 6) > kU32Max)
            throw std::length_error("index buffer larger than 4 GiB");
        if (wide)
            faces32_ = new_records<FaceU32>(count, !alloc_for_overwrite_);
        else
            faces16_ = new_records<FaceU16>(count, !alloc_for_overwrite_);
        face_type_ = wide ? 32 : 16;
        face_normals_ = new_unit_vec4(count);
        face_material_ids_ = new_zeroed<int32_t>(count);
        return true;
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("Geometry core - faces memory allocation failed: %s", e.what());
    }
    // Some arrays may exist already when a later one fails; this frees them and puts the face
    // count back to 0.
    free_face_data();
    return false;
}

bool GeometryCore::alloc_face_data_v2(uint64_t count, MESH_FACE_TRIANGLE_TYPE type) {
    return alloc_face_data_v3(count, type == MESH_FACE_TRIANGLE_TYPE_STRIP ? PRIMITIVE_TYPE_TRIANGLE_STRIP
                                                                           : PRIMITIVE_TYPE_TRIANGLES);
}

// Allocates a plain index list for any primitive type. The face count here is a number of indices,
// not of triangles, and so are the sizes of the normals and material ids beside it.
bool GeometryCore::alloc_face_data_v3(uint64_t count, PRIMITIVE_TYPE type) {
    free_face_data();
    num_faces_ = count;
    if (count == 0) return true;
    try {
        if (mul_sat(count, 4) > kU32Max) throw std::length_error("index buffer larger than 4 GiB");
        raw_indices_ = new_zeroed<uint32_t>(count);
        face_type_ = 32;
        primitive_type_ = type;
        face_normals_ = new_unit_vec4(count);
        face_material_ids_ = new_zeroed<int32_t>(count);
        return true;
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("Geometry core - faces memory allocation failed: %s", e.what());
    }
    free_face_data();
    return false;
}

// Frees each array with the counterpart of its allocator: the zeroed ones with delete[], the
// records raw. Allocation calls this first, so only one of the three index forms exists at a time.
void GeometryCore::free_face_data() {
    delete_records(faces16_);
    delete_records(faces32_);
    delete[] raw_indices_;
    delete_records(face_normals_);
    delete[] face_material_ids_;
    faces16_ = nullptr;
    faces32_ = nullptr;
    raw_indices_ = nullptr;
    face_normals_ = nullptr;
    face_material_ids_ = nullptr;
    num_faces_ = 0;
}

bool GeometryCore::alloc_quad_edge_data(uint64_t count) {
    free_quad_edge_data();
    try {
        quad_edges_ = count ? new_records<uint32_t>(count, !alloc_for_overwrite_) : nullptr;
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("Geometry core - faces memory allocation failed: %s", e.what());
        return false;
    }
    // Set only after the memory was obtained; on failure the count stays at the 0 left by the free
    // above.
    num_quad_edges_ = count;
    return true;
}

void GeometryCore::free_quad_edge_data() {
    delete_records(quad_edges_);
    quad_edges_ = nullptr;
    num_quad_edges_ = 0;
    wireframe_quad_ = false;
}

bool GeometryCore::set_face_indices(uint64_t f, uint32_t a, uint32_t b, uint32_t c) {
    if (f >= num_faces_) return false;
    if (face_type_ == 32 && faces32_) {
        faces32_[f] = {a, b, c};
        return true;
    }
    if (face_type_ == 16 && faces16_) {
        // The casts keep only the low 16 bits, so 65536 would become 0. Callers must keep indices
        // within 16 bits for such a store.
        faces16_[f] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)};
        return true;
    }
    // Reached for raw index lists, which have no triangles to set.
    return false;
}

// --- copies -----------------------------------------------------------------------------------------

bool GeometryCore::copy_vertex_data(GeometryCore* src, bool realloc) {
    if (!src || src == this || src->num_vertices_ == 0) return false;
    const uint64_t n = src->num_vertices_;
    // Refused before anything is appended, so a failed copy changes nothing.
    if (!realloc && vertices_ && src->vertices_ && num_vertices_ < n) return false;
    if (realloc) {
        free_vertex_data();
        // Copied before the allocation, which reads the layout, the widths and the vertex count
        // from params_.
        params_ = src->params_;
        force_interleaved_ = src->force_interleaved_;
        if (!alloc_vertex_data()) return false;
    }
    // A re-allocated store takes exactly the source's arrays (the ones its
    // parameters made are replaced, not kept beside the copies); otherwise
    // the copies are appended after this store's own arrays.
    if (realloc) free_vertex_attrib_arrays();
    if (src->num_arrays_ > 0 && !copy_vertex_attrib_arrays(src)) return false;
    // A larger store is accepted; its vertices beyond n keep their values.
    if (vertices_ && src->vertices_ && num_vertices_ >= n) {
        std::memcpy(vertices_, src->vertices_, n * sizeof(Vertex));
        interleaved_update_needed_ = true;
    }
    if (particles_ && src->particles_ && num_vertices_ >= n)
        std::memcpy(particles_, src->particles_, n * sizeof(vec4));
    return true;
}

// Picks the index form that both stores have and converts between 16 and 32 bits where they
// differ. A raw list matches only a raw list. The caller must have made the face counts equal.
bool GeometryCore::copy_faces_from(const GeometryCore& src) {
    const uint64_t m = src.num_faces_;
    bool copied = false;
    if (raw_indices_ && src.raw_indices_) {
        std::memcpy(raw_indices_, src.raw_indices_, m * sizeof(uint32_t));
        copied = true;
    } else if (faces16_ && src.faces16_) {
        std::memcpy(faces16_, src.faces16_, m * sizeof(FaceU16));
        copied = true;
    } else if (faces32_ && src.faces32_) {
        std::memcpy(faces32_, src.faces32_, m * sizeof(FaceU32));
        copied = true;
    } else if (faces32_ && src.faces16_) {
        for (uint64_t f = 0; f < m; ++f)
            faces32_[f] = {src.faces16_[f].a, src.faces16_[f].b, src.faces16_[f].c};
        copied = true;
    } else if (faces16_ && src.faces32_) {
        // Checked before anything is written, so a refused copy leaves the faces as they were.
        for (uint64_t f = 0; f < m; ++f) {
            const FaceU32& s = src.faces32_[f];
            // One index above 65535 refuses the whole copy, for instance 70000, which would
            // otherwise be cut to 4464.
            if (s.a > 0xFFFF || s.b > 0xFFFF || s.c > 0xFFFF) return false; // does not fit 16 bits
        }
        for (uint64_t f = 0; f < m; ++f) {
            const FaceU32& s = src.faces32_[f];
            faces16_[f] = {static_cast<uint16_t>(s.a), static_cast<uint16_t>(s.b),
                           static_cast<uint16_t>(s.c)};
        }
        copied = true;
    }
    if (!copied) return false;
    if (face_normals_ && src.face_normals_) std::memcpy(face_normals_, src.face_normals_, m * sizeof(vec4));
    if (face_material_ids_ && src.face_material_ids_)
        std::memcpy(face_material_ids_, src.face_material_ids_, m * sizeof(int32_t));
    return true;
}

bool GeometryCore::copy_face_data(GeometryCore* src, bool realloc) {
    if (!src || src == this || src->num_faces_ == 0) return false;
    const uint64_t m = src->num_faces_;
    if (realloc) {
        free_face_data();
        // For triangles the width is chosen from this store's vertex count, not taken from the
        // source, so it may change. Copying the vertices first lets the choice fit them.
        const bool ok =
            src->raw_indices_ ? alloc_face_data_v3(m, src->primitive_type_) : alloc_face_data(m, false);
        if (!ok) return false;
    }
    if (num_faces_ != m) return false;
    if (!copy_faces_from(*src)) return false;
    faces_update_needed_ = true;
    return true;
}

// --- GPU layout -------------------------------------------------------------------------------------

void* GeometryCore::get_index_buffer_data_ptr() const {
    // Tested first because a raw list also has face type 32, and faces32_ is null then. The size
    // getter below uses the same order, so pointer and length belong together.
    if (raw_indices_) return raw_indices_;
    if (face_type_ == 16) return faces16_;
    return faces32_;
}

uint32_t GeometryCore::get_interleaved_vertex_array_size() const {
    return vertices_ ? fit_u32(mul_sat(num_vertices_, 64)) : 0;
}

uint32_t GeometryCore::get_separate_vertex_arrays_size() const {
    uint64_t sum = 0;
    for (uint64_t k = 0; k < num_arrays_; ++k)
        sum += arrays_[k]->get_size_bytes();
    return fit_u32(sum);
}

uint32_t GeometryCore::get_total_vertex_buffer_size() const {
    uint64_t sum = vertices_ ? mul_sat(num_vertices_, 64) : 0;
    for (uint64_t k = 0; k < num_arrays_; ++k)
        sum += arrays_[k]->get_size_bytes();
    return fit_u32(sum);
}

// For 100 faces this gives 600 bytes with 16-bit and 1200 with 32-bit triangles, but 400 for a raw
// list, where each count is one index. Zero means no data or a size beyond 32 bits.
uint32_t GeometryCore::get_total_index_buffer_size() const {
    if (raw_indices_) return fit_u32(mul_sat(num_faces_, 4));
    if (face_type_ == 16) return faces16_ ? fit_u32(mul_sat(num_faces_, 6)) : 0;
    return faces32_ ? fit_u32(mul_sat(num_faces_, 12)) : 0;
}

// The source must hold 64 bytes for every vertex; its length cannot be tested here.
bool GeometryCore::interleaved_vertex_array_from_memory(const void* src) {
    if (!vertices_ || !src) return false;
    std::memcpy(vertices_, src, num_vertices_ * sizeof(Vertex));
    interleaved_update_needed_ = true;
    return true;
}

bool GeometryCore::interleaved_vertex_array_to_memory(void* dst) const {
    if (!vertices_ || !dst) return false;
    std::memcpy(dst, vertices_, num_vertices_ * sizeof(Vertex));
    return true;
}

bool GeometryCore::separate_vertex_arrays_from_memory(const void* src) {
    if (!src) return false;
    // The pointer is the start of the whole vertex buffer, so the interleaved part is stepped
    // over. With 100 interleaved vertices the first array begins at byte 6400; without them, at 0.
    const auto* p = static_cast<const uint8_t*>(src) + get_interleaved_vertex_array_size();
    for (uint64_t k = 0; k < num_arrays_; ++k) {
        VertexAttribArray* a = arrays_[k];
        // An array without data takes no bytes in the block. The writing counterpart skips it as
        // well, so both walk the same offsets.
        if (!a->get_data_ptr()) continue;
        std::memcpy(a->get_data_ptr(), p, a->get_size_bytes());
        a->update_needed(true);
        p += a->get_size_bytes();
    }
    return true;
}

bool GeometryCore::separate_vertex_arrays_to_memory(void* dst) const {
    if (!dst) return false;
    auto* p = static_cast<uint8_t*>(dst) + get_interleaved_vertex_array_size();
    for (uint64_t k = 0; k < num_arrays_; ++k) {
        const VertexAttribArray* a = arrays_[k];
        if (!a->get_data_ptr()) continue;
        std::memcpy(p, a->get_data_ptr(), a->get_size_bytes());
        p += a->get_size_bytes();
    }
    return true;
}

// Reads the combined block: interleaved vertices first, then each array. Both halves get the same
// start address, as the second one skips the interleaved bytes itself.
bool GeometryCore::vertex_arrays_from_memory(const void* src) {
    if (!src) return false;
    if (vertices_) interleaved_vertex_array_from_memory(src);
    return separate_vertex_arrays_from_memory(src);
}

bool GeometryCore::vertex_arrays_to_memory(void* dst) const {
    if (!dst) return false;
    if (vertices_) interleaved_vertex_array_to_memory(dst);
    return separate_vertex_arrays_to_memory(dst);
}

bool GeometryCore::is_update_separate_vertex_arrays_needed() const {
    for (uint64_t k = 0; k < num_arrays_; ++k)
        if (arrays_[k]->is_update_needed()) return true;
    return false;
}

// Hands the sink only what changed, at its offset in the combined buffer, and clears the flags.
// The result tells whether anything was written. An external source returns early and leaves the
// flags set.
bool GeometryCore::vertex_buffer_collect_updates(GeometryUploadSink& sink) {
    if (is_external_vb_source()) return false;
    bool wrote = false;
    uint64_t offset = 0;
    if (vertices_) {
        const uint64_t bytes = num_vertices_ * sizeof(Vertex);
        if (interleaved_update_needed_) {
            sink.geometry_upload_write(0, vertices_, bytes);
            interleaved_update_needed_ = false;
            wrote = true;
        }
        offset = bytes;
    }
    for (uint64_t k = 0; k < num_arrays_; ++k) {
        VertexAttribArray* a = arrays_[k];
        const uint64_t es = static_cast<uint64_t>(a->get_element_size());
        if (a->is_update_needed() && a->get_data_ptr()) {
            // The range is held inside the array whatever the host set.
            const uint64_t n = a->get_num_elements();
            // First is clamped before count, so n - first cannot go below zero.
            const uint64_t first = a->get_update_range_first() < n ? a->get_update_range_first() : n;
            const uint64_t count =
                a->get_update_range_count() < n - first ? a->get_update_range_count() : n - first;
            if (count > 0) {
                // With 100 interleaved vertices and an array of 12-byte elements, a range of 5
                // from element 10 goes to byte 6400 + 120 = 6520 and is 60 bytes long.
                sink.geometry_upload_write(offset + first * es,
                                           static_cast<const uint8_t*>(a->get_data_ptr()) + first * es,
                                           count * es);
                wrote = true;
            }
            // Cleared for an empty range too, so such an array is not looked at again on every
            // call.
            a->update_needed(false);
        }
        // Added for unchanged arrays as well, since the later ones keep their place in the buffer.
        offset += a->get_size_bytes();
    }
    return wrote;
}

bool GeometryCore::index_buffer_collect_update(GeometryUploadSink& sink) {
    // Only refreshes an index buffer that has been uploaded before. Until then the flag stays set,
    // so the change is not lost.
    if (!faces_update_needed_ || !ib_uploaded_) return false;
    const void* data = get_index_buffer_data_ptr();
    const uint32_t bytes = get_total_index_buffer_size();
    if (!data || bytes == 0) return false;
    sink.geometry_upload_write(0, data, bytes);
    faces_update_needed_ = false;
    return true;
}

// Sets the two attribute modes as opposites, so exactly one is on. Without a program the built-in
// attributes are used.
void prepare_vertex_attribs(GeometryCore& store, const GpuProgramData* program) {
    const bool generic = program && program->get_use_generic_vertex_attribs_state();
    store.set_use_generic_vertex_attribs_state(generic);
    store.use_gl2_built_in_vertex_attribs_set_state(!generic);
}

} // namespace qvk
