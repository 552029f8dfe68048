#pragma once
// One separate vertex attribute array (one element per vertex, or per
// instance for instancing streams) with its shader binding and upload state,
// and the attribute description of the interleaved layout.
#include <cstdint>

#include "qvk/api.h"
#include "qvk/math/vec.h"

namespace qvk {

// One entry of a geometry store's standard attribute table.
struct QVK_API VertexAttribData {
    int32_t dimension = 4;
    int32_t element_size = 16;
    int32_t location = -1;
    char name[64] = {};

    int get_element_dim() const { return dimension; }
    int get_element_size() const { return element_size; }
    int get_location() const { return location; }
};

class QVK_API VertexAttribArray {
public:
    VertexAttribArray() = default;
    // The owner frees the data (free_data) before deleting the array.
    ~VertexAttribArray() = default;
    VertexAttribArray(const VertexAttribArray&) = delete;
    VertexAttribArray& operator=(const VertexAttribArray&) = delete;

    bool alloc_data(uint64_t n, int alignment);
    bool alloc_data_v2(int dimension, uint64_t n, int alignment);
    void free_data();
    void reset();
    bool copy(const VertexAttribArray* src);

    vec4 get_element_vec4(uint64_t i) const;
    void set_element_vec4(uint64_t i, const vec4& v);

    // Byte size; 0 when it would not fit an int.
    int get_size() const;
    uint64_t get_size_bytes() const { return static_cast<uint64_t>(element_size_) * num_elements_; }
    int get_element_size() const { return element_size_; }
    int get_element_dim() const { return dimension_; }
    uint64_t get_num_elements() const { return num_elements_; }
    int get_location() const { return location_; }
    int get_attrib_location() const { return location_; }
    void set_location(int location) { location_ = location; }
    int get_instancing_divisor() const { return divisor_; }
    void set_instancing_divisor(int divisor) { divisor_ = divisor; }
    int get_alignment() const { return alignment_; }
    const char* get_name() const { return name_; }
    void set_name(const char* name);
    void set_name_and_loc(const char* name, int location);

    bool is_update_needed() const { return update_needed_; }
    void update_needed(bool on) { update_needed_ = on; }
    // Clamped to the array: the renderer copies exactly this range.
    void set_update_range(uint64_t first, uint64_t count);
    uint64_t get_update_range_first() const { return range_first_; }
    uint64_t get_update_range_count() const { return range_count_; }

    void* get_data_ptr() const { return data_; }
    float* get_data_f32_ptr() const { return static_cast<float*>(data_); }
    vec2* get_data_vec2_ptr() const { return dimension_ == 2 ? static_cast<vec2*>(data_) : nullptr; }
    vec3* get_data_vec3_ptr() const { return dimension_ == 3 ? static_cast<vec3*>(data_) : nullptr; }
    vec4* get_data_vec4_ptr() const { return dimension_ == 4 ? static_cast<vec4*>(data_) : nullptr; }

private:
    friend class GeometryCore;
    // The allocations proper; they let allocation failures through so that the
    // geometry store can report them in its own words.
    bool alloc_data_default();
    bool alloc_default_throwing();
    bool alloc_v2_throwing(int dimension, uint64_t n, int alignment);
    void clear_fields();
    void release_for_realloc();

    uint64_t num_elements_ = 0;
    int32_t dimension_ = 0;
    int32_t element_size_ = 0;
    void* raw_block_ = nullptr;
    int32_t location_ = -1;
    int32_t divisor_ = 0;
    bool update_needed_ = false;
    int32_t alignment_ = 0;
    uint64_t range_first_ = 0;
    uint64_t range_count_ = 0;
    char name_[64] = {};
    void* data_ = nullptr;
};

// Small host records of two- and three-float arrays; the library neither
// allocates nor reads them.
struct QVK_API VertexAttribArray_2f {
    uint64_t num_elements = 0;
    vec2* data = nullptr;
    void* raw_block = nullptr;
    int32_t location = -1;
    char name[64] = {};

    int get_element_size() const { return 8; }
    void reset() { num_elements = 0, data = nullptr, raw_block = nullptr; }
};

struct QVK_API VertexAttribArray_3f {
    uint64_t num_elements = 0;
    vec3* data = nullptr;
    void* raw_block = nullptr;
    int32_t location = -1;
    char name[64] = {};

    int get_element_size() const { return 12; }
    void reset() { num_elements = 0, data = nullptr, raw_block = nullptr; }
};

} // namespace qvk
