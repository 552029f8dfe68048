/*
 * Manages the memory of one vertex attribute array whose elements hold one to four floats,
 * optionally aligned. The public allocators first release the old block, then run a throwing
 * helper inside guarded(), which turns exceptions into a logged false. The helpers record
 * dimension_ and raw_block_, and free_data() relies on both to pick the release that matches the
 * allocation. Element writes and copies set update_needed_, while the update range tells which
 * elements are concerned.
 */
#include "qvk/geometry/vertex_attrib_array.h"

#include <cstring>
#include <exception>
#include <new>

#include "qvk/core/aligned_alloc.h"
#include "qvk/core/log_mgr.h"

namespace qvk {

namespace {

// Copies at most 63 bytes; the zero fill beforehand supplies the terminator, even for a longer
// name.
void copy_name(char (&dst)[64], const char* src) {
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, src, strnlen(src, sizeof dst - 1));
}

template <class F> bool guarded(uint64_t n, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("Vertex attrib array allocation failed - %llu elements - error: %s",
                                   static_cast<unsigned long long>(n), e.what());
    } catch (...) {
        LogMgr::get().tracef_error("Vertex attrib array allocation failed - %llu elements - unknown error",
                                   static_cast<unsigned long long>(n));
    }
    return false;
}

} // namespace

// Forgets the block without freeing it, so free_data() calls it last. Name, location and divisor
// are left alone.
void VertexAttribArray::clear_fields() {
    num_elements_ = 0;
    dimension_ = element_size_ = alignment_ = 0;
    raw_block_ = nullptr;
    data_ = nullptr;
    update_needed_ = false;
    range_first_ = range_count_ = 0;
}

bool VertexAttribArray::alloc_default_throwing() {
    if (num_elements_ == 0) return false;
    vec4* p = nullptr;
    // Below 1 means no alignment request: plain new[] is used and raw_block_ stays null, which is
    // how free_data() later tells the two cases apart.
    if (alignment_ < 1) {
        p = new vec4[num_elements_];
    } else {
        p = AlignedNew_vec4(num_elements_, static_cast<uint64_t>(alignment_), &raw_block_);
        // The aligned allocator can report failure by null; throwing lets guarded() log it like a
        // failed new[].
        if (!p) throw std::bad_alloc();
    }
    data_ = p;
    dimension_ = 4;
    element_size_ = 16;
    return true;
}

bool VertexAttribArray::alloc_v2_throwing(int dimension, uint64_t n, int alignment) {
    // A count of 0 reuses the held count and alignment and takes the vec4 path, without looking at
    // dimension.
    if (n == 0) return alloc_default_throwing();
    num_elements_ = n;
    range_first_ = 0;
    range_count_ = n;
    alignment_ = alignment;
    const bool aligned = alignment >= 1;
    const uint64_t a = static_cast<uint64_t>(alignment);
    switch (dimension) {
    case 1:
        // Zeroed although the layout does not ask for it: the GPU receives the
        // whole array at the first upload.
        data_ = new float[n]();
        element_size_ = 4;
        break;
    case 2:
        data_ = aligned ? static_cast<void*>(AlignedNew_vec2(n, a, &raw_block_)) : new vec2[n];
        element_size_ = 8;
        break;
    case 3:
        data_ = aligned ? static_cast<void*>(AlignedNew_vec3(n, a, &raw_block_)) : new vec3[n];
        element_size_ = 12;
        break;
    case 4:
        // The count, range and alignment set above are what the vec4 helper reads.
        return alloc_default_throwing();
    default:
        return false;
    }
    if (!data_) throw std::bad_alloc();
    dimension_ = dimension;
    return true;
}

bool VertexAttribArray::alloc_data(uint64_t n, int alignment) {
    release_for_realloc();
    // With n at 0 the count and alignment kept by release_for_realloc() apply; if no count was
    // ever held, the allocation returns false.
    if (n > 0) {
        num_elements_ = n;
        range_first_ = 0;
        range_count_ = n;
        alignment_ = alignment;
    }
    return alloc_data_default();
}

bool VertexAttribArray::alloc_data_default() {
    return guarded(num_elements_, [&] { return alloc_default_throwing(); });
}

bool VertexAttribArray::alloc_data_v2(int dimension, uint64_t n, int alignment) {
    release_for_realloc();
    return guarded(n, [&] { return alloc_v2_throwing(dimension, n, alignment); });
}

void VertexAttribArray::free_data() {
    if (data_) {
        if (raw_block_) {
            // The aligned releases only need the raw block.
            vec4* p = static_cast<vec4*>(data_);
            AlignedDelete_vec4(p, num_elements_, &raw_block_);
        } else {
            // delete[] must see the same element type that new[] created, and dimension_ is the
            // only record of it.
            switch (dimension_) {
            case 1:
                delete[] static_cast<float*>(data_);
                break;
            case 2:
                delete[] static_cast<vec2*>(data_);
                break;
            case 3:
                delete[] static_cast<vec3*>(data_);
                break;
            default:
                delete[] static_cast<vec4*>(data_);
                break;
            }
        }
    }
    clear_fields();
}

void VertexAttribArray::reset() {
    clear_fields();
}

// A second allocation frees the first instead of leaking it, and keeps the
// element count so that a count of 0 still means "the count already held".
void VertexAttribArray::release_for_realloc() {
    if (!data_) return;
    // free_data() zeroes these fields, so they are saved first. The range start stays 0, making
    // the range cover the whole array again.
    const uint64_t n = num_elements_;
    const int32_t a = alignment_;
    free_data();
    num_elements_ = n;
    range_count_ = n;
    alignment_ = a;
}

bool VertexAttribArray::copy(const VertexAttribArray* src) {
    if (!src || src == this || !data_ || !src->data_) return false;
    // Nothing is reallocated here: the destination must already be allocated with exactly the
    // source's byte size. An unnamed source leaves the current name in place.
    if (get_size_bytes() != src->get_size_bytes()) return false;
    std::memcpy(data_, src->data_, get_size_bytes());
    location_ = src->location_;
    divisor_ = src->divisor_;
    update_needed_ = true;
    if (src->name_[0]) copy_name(name_, src->name_);
    return true;
}

vec4 VertexAttribArray::get_element_vec4(uint64_t i) const {
    if (!data_ || i >= num_elements_) return vec4();
    // Elements are tightly packed floats, so element 3 of a two-float array starts at float 6.
    // Components the array lacks read as 0, except w, which reads as 1.
    const float* e = static_cast<const float*>(data_) + i * static_cast<uint64_t>(dimension_);
    switch (dimension_) {
    case 1:
        return vec4(e[0], 0, 0, 1);
    case 2:
        return vec4(e[0], e[1], 0, 1);
    case 3:
        return vec4(e[0], e[1], e[2], 1);
    case 4:
        return vec4(e[0], e[1], e[2], e[3]);
    default:
        return vec4();
    }
}

void VertexAttribArray::set_element_vec4(uint64_t i, const vec4& v) {
    if (!data_ || i >= num_elements_ || dimension_ < 1 || dimension_ > 4) return;
    float* e = static_cast<float*>(data_) + i * static_cast<uint64_t>(dimension_);
    const float c[4] = {v.x, v.y, v.z, v.w};
    // Only the stored components are written: for dimension 3 that is x, y and z, 12 bytes, and w
    // is dropped.
    std::memcpy(e, c, sizeof(float) * static_cast<size_t>(dimension_));
    update_needed_ = true;
}

int VertexAttribArray::get_size() const {
    const uint64_t bytes = get_size_bytes();
    // A size beyond the int range gives 0 instead of a wrapped value, so 0 does not prove the
    // array is empty.
    return bytes > 0x7FFFFFFFull ? 0 : static_cast<int>(bytes);
}

void VertexAttribArray::set_name(const char* name) {
    if (name && *name) copy_name(name_, name);
}

void VertexAttribArray::set_name_and_loc(const char* name, int location) {
    // A null or empty name keeps the old one, but the location changes regardless.
    set_name(name);
    location_ = location;
}

void VertexAttribArray::set_update_range(uint64_t first, uint64_t count) {
    // Clamping first keeps the subtraction below from wrapping, and comparing against the
    // remainder avoids overflow in first + count. With 100 elements, 90 and 20 become 90 and 10,
    // while a first of 150 becomes 100 with count 0.
    if (first > num_elements_) first = num_elements_;
    if (count > num_elements_ - first) count = num_elements_ - first;
    range_first_ = first;
    range_count_ = count;
}

} // namespace qvk
