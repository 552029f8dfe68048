#pragma once
// The CPU-side store of one piece of geometry: vertices (interleaved 64-byte
// records or separate attribute arrays), faces (16-bit, 32-bit or raw
// indices), the parameters that choose the layout, and the GPU upload state
// that the renderer reads and writes back. The store never calls a graphics
// API itself.
#include <cstdint>

#include "qvk/api.h"
#include "qvk/core/thread.h"
#include "qvk/core/vertex.h"
#include "qvk/geometry/vertex_attrib_array.h"
#include "qvk/gpu/renderer_enums.h"
#include "qvk/math/vec.h"

namespace qvk {

class GpuBufferData;
class GpuProgramData;

// One range of faces drawn with one material, first and last inclusive.
struct QVK_API MaterialSubset {
    uint32_t first_face = 0;
    uint32_t last_face = 0xFFFFFFFFu;
    int32_t material_id = 0;
};

// A group of triangles with a bounded number of distinct vertices: the mesh
// vertex of each meshlet vertex in order of first use, and per corner the
// position of its vertex in that list. The record owns its two arrays.
struct QVK_API Meshlet {
    uint64_t vertex_count = 0;
    uint64_t vertex_capacity = 0;
    uint32_t* vertices = nullptr;
    uint64_t index_count = 0;
    uint64_t index_capacity = 0;
    uint32_t* indices = nullptr;

    Meshlet() = default;
    ~Meshlet() { free_arrays(); }
    Meshlet(const Meshlet&) = delete;
    Meshlet& operator=(const Meshlet&) = delete;
    // Takes the arrays over, so that exactly one record frees them.
    Meshlet(Meshlet&& other) noexcept { *this = static_cast<Meshlet&&>(other); }
    Meshlet& operator=(Meshlet&& other) noexcept;
    void free_arrays();
};

inline constexpr int GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS = 16;

enum VERTEX_FORMAT : int32_t { VERTEX_FORMAT_DEFAULT = 0 };

// Only the strip kind changes the primitive type of raw indices.
enum MESH_FACE_TRIANGLE_TYPE : int32_t {
    MESH_FACE_TRIANGLE_TYPE_LIST = 0,
    MESH_FACE_TRIANGLE_TYPE_STRIP = 2
};

struct QVK_API GeometryCoreAllocParams {
    bool std_vertex_attribs = true;
    bool separate_arrays = false;
    bool force_face_u32 = false;
    int32_t vertex_alignment = 0;
    int32_t vertex_attrib_dims[GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS] = {4, 4, 4, 4, 4, 4, 4, 4,
                                                                     4, 4, 4, 4, 4, 4, 4, 4};
    uint64_t num_vertices = 0;
    uint64_t num_user_attribs = 0;
    bool vertex_particles = true;

    void reset() { *this = GeometryCoreAllocParams(); }
    void set_num_vertices(uint64_t n) { num_vertices = n; }
    uint64_t get_num_vertices() const { return num_vertices; }
    void set_num_user_attribs(uint64_t n) { num_user_attribs = n; }
    uint64_t get_num_user_attribs() const { return num_user_attribs; }
    void set_vertex_attrib_dim(int index, int dim) {
        if (index >= 0 && index < GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS) vertex_attrib_dims[index] = dim;
    }
};

struct QVK_API MeshDataVertexAttribsAllocParams : GeometryCoreAllocParams {
    MeshDataVertexAttribsAllocParams() = default;
    MeshDataVertexAttribsAllocParams(const GeometryCoreAllocParams& p) : GeometryCoreAllocParams(p) {}
    MeshDataVertexAttribsAllocParams& operator=(const GeometryCoreAllocParams& p) {
        GeometryCoreAllocParams::operator=(p);
        return *this;
    }
};

// Where the renderer's incremental upload writes: `bytes` bytes from `data`
// at `offset` in the vertex (or index) buffer.
class QVK_API GeometryUploadSink {
public:
    virtual ~GeometryUploadSink() = default;
    virtual void geometry_upload_write(uint64_t offset, const void* data, uint64_t bytes) = 0;
};

class QVK_API GeometryCore {
public:
    GeometryCore();
    // Frees the CPU data only: the owner frees the GPU buffers first.
    virtual ~GeometryCore();
    // Copies would share the arrays; the library copies geometry only through
    // copy_vertex_data and copy_face_data.
    GeometryCore(const GeometryCore&) = delete;
    GeometryCore& operator=(const GeometryCore&) = delete;

    // --- virtual operations, in slot order ---------------------------------------
    virtual Vertex* get_vertex(uint64_t i);
    virtual Vertex get_vertex_v2(uint64_t i);
    virtual int get_vertex_elt_size() { return 64; }
    virtual void* get_vertex_ptr() { return vertices_; }
    virtual bool alloc_vertex_data();
    virtual void free_vertex_data();
    virtual bool alloc_face_data(uint64_t count, bool force_u32);
    virtual bool alloc_face_data_v2(uint64_t count, MESH_FACE_TRIANGLE_TYPE type);
    virtual bool alloc_face_data_v3(uint64_t count, PRIMITIVE_TYPE type);
    virtual void free_face_data();
    virtual bool copy_vertex_data(GeometryCore* src, bool realloc);
    virtual bool copy_face_data(GeometryCore* src, bool realloc);
    virtual bool alloc_quad_edge_data(uint64_t count);
    virtual void free_quad_edge_data();

    virtual int get_position_size() { return std_array_size(0); }
    virtual int get_color_size() { return std_array_size(3); }
    virtual int get_normal_size() { return std_array_size(2); }
    virtual int get_uv0_size() { return std_array_size(1); }
    virtual int get_uv1_size() { return 0; }
    virtual int get_tangent_size() { return 0; }
    virtual int get_position_vector_dim() { return std_dim(0); }
    virtual int get_color_vector_dim() { return std_dim(3); }
    virtual int get_normal_vector_dim() { return std_dim(2); }
    virtual int get_uv0_vector_dim() { return std_dim(1); }
    virtual int get_uv1_vector_dim() { return 0; }
    virtual int get_tangent_vector_dim() { return 0; }
    virtual int get_position_elt_size() { return std_elt_size(0); }
    virtual int get_color_elt_size() { return std_elt_size(3); }
    virtual int get_normal_elt_size() { return std_elt_size(2); }
    virtual int get_uv0_elt_size() { return std_elt_size(1); }
    virtual int get_uv1_elt_size() { return 0; }
    virtual int get_tangent_elt_size() { return 0; }
    virtual void* get_position_ptr() { return std_array_ptr(0); }
    virtual void* get_color_ptr() { return std_array_ptr(3); }
    virtual void* get_normal_ptr() { return std_array_ptr(2); }
    virtual void* get_uv0_ptr() { return std_array_ptr(1); }
    virtual void* get_uv1_ptr() { return nullptr; }
    virtual void* get_tangent_ptr() { return nullptr; }

    virtual bool update_position_buffer(vec4* values) {
        return update_position_subbuffer(values, 0, num_vertices_);
    }
    virtual bool update_position_subbuffer(vec4* values, uint64_t first, uint64_t count) {
        return update_vertex_attrib_subbuffer(0, values, first, count);
    }
    virtual void set_vertex_position_fast(uint64_t i, const vec4& v) { write_fast(i, 0, v); }
    virtual bool set_position(uint64_t i, float x, float y, float z, float w) {
        return set_position(i, vec4(x, y, z, w));
    }
    virtual bool set_position(uint64_t i, const vec4& v) { return set_std_attrib(0, i, v); }
    virtual bool set_position(uint64_t i, const vec3& v) {
        return set_position(i, vec4(v.x, v.y, v.z, 1.0f));
    }
    virtual vec3 get_position(uint64_t i);
    virtual vec4 get_position_4f(uint64_t i) { return get_std_attrib(0, i); }
    virtual bool update_color_buffer(vec4* values) {
        return update_color_subbuffer(values, 0, num_vertices_);
    }
    virtual bool update_color_subbuffer(vec4* values, uint64_t first, uint64_t count) {
        return update_vertex_attrib_subbuffer(3, values, first, count);
    }
    virtual void set_vertex_color_fast(uint64_t i, const vec4& v) { write_fast(i, 3, v); }
    virtual bool set_color(uint64_t i, float r, float g, float b, float a) {
        return set_color(i, vec4(r, g, b, a));
    }
    virtual bool set_color(uint64_t i, const vec4& v) { return set_std_attrib(3, i, v); }
    virtual vec4 get_color(uint64_t i) { return get_std_attrib(3, i); }
    virtual bool update_normal_buffer(vec4* values) {
        return update_normal_subbuffer(values, 0, num_vertices_);
    }
    virtual bool update_normal_subbuffer(vec4* values, uint64_t first, uint64_t count) {
        return update_vertex_attrib_subbuffer(2, values, first, count);
    }
    virtual bool set_normal(uint64_t i, const vec4& v) { return set_std_attrib(2, i, v); }
    virtual bool set_normal(uint64_t i, const vec3& v) { return set_normal(i, vec4(v.x, v.y, v.z, 0.0f)); }
    virtual vec4 get_normal(uint64_t i) { return get_std_attrib(2, i); }
    virtual vec3 get_normal_vec3(uint64_t i);
    virtual bool update_uv0_buffer(vec4* values) { return update_uv0_subbuffer(values, 0, num_vertices_); }
    virtual bool update_uv0_subbuffer(vec4* values, uint64_t first, uint64_t count) {
        return update_vertex_attrib_subbuffer(1, values, first, count);
    }
    virtual bool set_uv0(uint64_t i, const vec4& v) { return set_std_attrib(1, i, v); }
    virtual vec4 get_uv0(uint64_t i) { return get_std_attrib(1, i); }
    virtual bool update_uv1_buffer(vec4* values) { return update_uv1_subbuffer(values, 0, num_vertices_); }
    virtual bool update_uv1_subbuffer(vec4*, uint64_t, uint64_t) { return false; }
    virtual bool set_uv1(uint64_t, const vec4&) { return false; }
    virtual vec4 get_uv1(uint64_t) { return vec4(); }
    virtual bool update_tangent_subbuffer(vec4*, uint64_t, uint64_t) { return false; }
    virtual bool update_tangent_buffer(vec4* values) {
        return update_tangent_subbuffer(values, 0, num_vertices_);
    }
    virtual bool set_tangent(uint64_t, const vec4&) { return false; }
    virtual vec4 get_tangent(uint64_t) { return vec4(); }

    // --- parameters ------------------------------------------------------------------
    GeometryCoreAllocParams& get_alloc_params() { return params_; }
    GeometryCoreAllocParams* get_alloc_params_ptr() { return &params_; }
    bool set_alloc_params(const GeometryCoreAllocParams& p) {
        params_ = p;
        return true;
    }
    void set_alloc_params_num_vertices(uint64_t n) { params_.num_vertices = n; }
    void set_alloc_params_num_user_attribs(uint64_t n) { params_.num_user_attribs = n; }
    void force_face_type_u32(bool on) { force_face_u32_ = on; }
    void force_interleaved_vertex(bool on) { force_interleaved_ = on; }
    // For a caller that writes every element before anything reads it: the
    // interleaved vertices (ordinary allocation), the triangle indices and the
    // quad edges are then allocated without their initial values. Particles,
    // face normals, material ids and raw indices keep theirs.
    void set_alloc_for_overwrite(bool on) { alloc_for_overwrite_ = on; }
    bool get_alloc_for_overwrite() const { return alloc_for_overwrite_; }
    bool free_data();

    // --- separate attribute arrays -------------------------------------------------------
    bool alloc_vertex_attrib_arrays(uint64_t count, uint64_t vertices);
    VertexAttribArray* alloc_new_vertex_attrib_array(uint64_t vertices);
    bool init_standard_vertex_attrib_arrays(uint64_t vertices);
    bool init_user_vertex_attribs_arrays(uint64_t vertices);
    void free_vertex_attrib_arrays();
    // Frees the arrays from index `count` on (undoes a partial set-up).
    void truncate_vertex_attrib_arrays(uint64_t count);
    bool copy_vertex_attrib_arrays(GeometryCore* src);
    uint64_t get_num_vertex_attrib_arrays() const { return num_arrays_; }
    VertexAttribArray* get_vertex_attrib_array(uint64_t k) const {
        return k < num_arrays_ ? arrays_[k] : nullptr;
    }
    vec4* get_vertex_attrib_buffer(uint64_t k) const;
    float* get_vertex_attrib_buffer_float_ptr(uint64_t k) const;
    vec4 get_vertex_attrib_element(uint64_t k, uint64_t i) const;
    vec3 get_vertex_attrib_element_vec3(uint64_t k, uint64_t i) const;
    bool set_vertex_attrib_element(uint64_t k, uint64_t i, const vec4& v);
    bool set_vertex_attrib_element(uint64_t k, uint64_t i, const vec3& v) {
        return set_vertex_attrib_element(k, i, vec4(v.x, v.y, v.z, 1.0f));
    }
    bool set_vertex_attrib_element(uint64_t k, uint64_t i, float x, float y, float z, float w) {
        return set_vertex_attrib_element(k, i, vec4(x, y, z, w));
    }
    bool update_vertex_attrib_buffer(uint64_t k, vec4* values) {
        return update_vertex_attrib_subbuffer(k, values, 0, num_vertices_);
    }
    // Takes one vec4 per element and keeps the components the array holds.
    bool update_vertex_attrib_subbuffer(uint64_t k, const vec4* values, uint64_t first, uint64_t count);
    // False for a range outside the array.
    bool set_vertex_attrib_update_range(uint64_t k, uint64_t first, uint64_t count);
    bool assign_vertex_attrib_name_and_location(uint64_t k, const char* name, int location);
    int get_position_attrib_location() const { return attrib_location(0); }
    int get_uv0_attrib_location() const { return attrib_location(1); }
    int get_normal_attrib_location() const { return attrib_location(2); }
    int get_color_attrib_location() const { return attrib_location(3); }
    int get_uv1_attrib_location() const { return -1; }
    int get_tangent_attrib_location() const { return -1; }
    const VertexAttribData* get_std_vertex_attrib(int k) const {
        return k >= 0 && k < 6 ? &std_attribs_[k] : nullptr;
    }

    // --- layout and drawing state ------------------------------------------------------------
    bool has_std_vertex_attribs() const { return has_std_attribs_; }
    bool has_separate_vertex_arrays() const { return has_separate_arrays_; }
    bool has_interleaved_vertices() const { return vertices_ != nullptr; }
    uint64_t get_num_vertices() const { return num_vertices_; }
    uint64_t get_num_faces() const { return num_faces_; }
    int get_face_type() const { return face_type_; }
    bool is_raw_index_mode() const { return raw_indices_ != nullptr; }
    uint32_t* get_raw_indices() const { return raw_indices_; }
    FaceU16* get_faces_u16() const { return faces16_; }
    FaceU32* get_faces_u32() const { return faces32_; }
    vec4* get_face_normals() const { return face_normals_; }
    int32_t* get_face_material_ids() const { return face_material_ids_; }
    uint32_t* get_quad_edges() const { return quad_edges_; }
    uint64_t get_num_quad_edges() const { return num_quad_edges_; }
    bool get_wireframe_quad_state() const { return wireframe_quad_; }
    void set_wireframe_quad_state(bool on) { wireframe_quad_ = on; }
    vec4* get_vertex_particles() const { return particles_; }
    void set_vertex_draw_range(int first, int count) { first_vertex_ = first, vertex_count_ = count; }
    int get_first_vertex() const { return first_vertex_; }
    int get_vertex_count() const { return vertex_count_; }
    void set_primitive_type(PRIMITIVE_TYPE t) { primitive_type_ = t; }
    PRIMITIVE_TYPE get_primitive_type() const { return primitive_type_; }
    void set_point_sprite_state(bool on) { point_sprite_ = on; }
    bool get_point_sprite_state() const { return point_sprite_; }
    void set_tessellation_state(bool on) { tessellation_ = on; }
    bool get_tessellation_state() const { return tessellation_; }
    void set_use_generic_vertex_attribs_state(bool on) { generic_attribs_ = on, gl2_builtin_ = !on; }
    bool get_use_generic_vertex_attribs_state() const { return generic_attribs_; }
    void use_gl2_built_in_vertex_attribs_set_state(bool on) { gl2_builtin_ = on; }
    bool use_gl2_built_in_vertex_attribs_get_state() const { return gl2_builtin_; }
    void set_vertex_buffer_type(GPU_BUFFER_TYPE t) { vb_type_ = t; }
    GPU_BUFFER_TYPE get_vertex_buffer_type() const { return vb_type_; }
    void set_vertex_buffer_usage(BUFFER_OBJECT_USAGE u) { vb_usage_ = u; }
    BUFFER_OBJECT_USAGE get_vertex_buffer_usage() const { return vb_usage_; }
    void set_index_buffer_usage(BUFFER_OBJECT_USAGE u) { ib_usage_ = u; }
    BUFFER_OBJECT_USAGE get_index_buffer_usage() const { return ib_usage_; }
    void set_vertex_format(VERTEX_FORMAT f) { vertex_format_ = f; }
    VERTEX_FORMAT get_vertex_format() const { return vertex_format_; }
    int get_vertex_alignment() const { return vertex_alignment_; }

    // --- instancing and subsets (read by the renderer's draw) --------------------------------
    uint64_t get_instance_count() const { return instance_count_; }
    void set_instance_count(uint64_t n) { instance_count_ = n; }
    uint64_t get_instances_to_draw() const { return instances_to_draw_; }
    void set_instances_to_draw(uint64_t n) { instances_to_draw_ = n; }
    int get_first_instance_array() const { return first_instance_array_; }
    void set_first_instance_array(int k) { first_instance_array_ = k; }
    MaterialSubset* get_current_subset() const { return current_subset_; }
    void set_current_subset(MaterialSubset* s) { current_subset_ = s; }
    MaterialSubset* get_subsets() const { return subsets_; }
    uint64_t get_num_subsets() const { return num_subsets_; }
    // n default subsets in place of the current ones (none for 0).
    bool alloc_subsets(uint64_t n);
    void free_subsets();

    // --- meshlets (owned by the store) -------------------------------------------------------
    Meshlet* get_meshlets() const { return meshlets_; }
    uint64_t get_num_meshlets() const { return num_meshlets_; }
    uint64_t get_meshlet_capacity() const { return meshlet_capacity_; }
    // Takes over an array of `capacity` records made with new[]; the earlier ones are freed.
    void set_meshlets(Meshlet* meshlets, uint64_t count, uint64_t capacity);
    void free_meshlets();

    // --- buffers ----------------------------------------------------------------------------
    // The store's own vertex-buffer record; get_vb_source is the one drawn from.
    GpuBufferData* vb() const { return vb_own_; }
    GpuBufferData* getvb() const { return vb_own_; }
    void set_vb_source(GpuBufferData* src) { vb_source_ = src ? src : vb_own_; }
    GpuBufferData* get_vb_source() const { return vb_source_; }
    bool is_external_vb_source() const { return vb_source_ != vb_own_; }
    uint32_t get_ibo() const { return ibo_; }
    void set_ibo(uint32_t name) { ibo_ = name; }
    uint32_t get_vao() const { return vao_; }
    void set_vao(uint32_t name) { vao_ = name; }
    // The renderer's last vertex-array record of this geometry: the context
    // it belongs to and the layout it recorded, so that a bind in the same
    // context with the same layout skips the renderer's shared table.
    struct VaoHint {
        uint64_t context = 0; // 0: none
        uint64_t layout_key = 0;
        uint32_t vao = 0;
    };
    VaoHint& vao_hint() { return vao_hint_; }
    uint32_t get_vertex_buffer_name() const { return vb_name_; }
    void set_vertex_buffer_name(uint32_t name) { vb_name_ = name; }
    void* get_mapped_vertex_ptr() const { return mapped_ptr_; }
    void set_mapped_vertex_ptr(void* p) { mapped_ptr_ = p; }
    void* get_index_buffer_data_ptr() const;
    // Byte sizes of the GPU layout; 0 when a size does not fit 32 bits.
    uint32_t get_interleaved_vertex_array_size() const;
    uint32_t get_separate_vertex_arrays_size() const;
    uint32_t get_total_vertex_buffer_size() const;
    uint32_t get_total_index_buffer_size() const;
    bool set_face_indices(uint64_t f, uint32_t a, uint32_t b, uint32_t c);

    bool interleaved_vertex_array_from_memory(const void* src);
    bool interleaved_vertex_array_to_memory(void* dst) const;
    bool separate_vertex_arrays_from_memory(const void* src);
    bool separate_vertex_arrays_to_memory(void* dst) const;
    bool vertex_arrays_from_memory(const void* src);
    bool vertex_arrays_to_memory(void* dst) const;

    // The CPU half of the renderer's incremental upload: writes the flagged
    // interleaved array and the upload range of each flagged separate array at
    // their places in the vertex buffer, clearing each flag. Nothing for an
    // external vertex source (false). Returns whether anything was written.
    bool vertex_buffer_collect_updates(GeometryUploadSink& sink);
    // The whole index data when the face list is marked and the index buffer
    // exists; clears the mark.
    bool index_buffer_collect_update(GeometryUploadSink& sink);

    // --- upload state -----------------------------------------------------------------------------
    bool is_vb_uploaded() const { return vb_uploaded_; }
    void vb_uploaded_set_state(bool on) { vb_uploaded_ = on; }
    bool is_ib_uploaded() const { return ib_uploaded_; }
    void ib_uploaded_set_state(bool on) { ib_uploaded_ = on; }
    bool is_ib_update_faces_list_needed() const { return faces_update_needed_; }
    void ib_update_faces_list_set_state(bool on) { faces_update_needed_ = on; }
    void update_interleaved_vertex_array_set_state(bool on) { interleaved_update_needed_ = on; }
    bool is_update_interleaved_vertex_array_needed() const { return vertices_ && interleaved_update_needed_; }
    bool is_update_separate_vertex_arrays_needed() const;
    bool is_update_vertex_buffer_needed() const {
        return is_update_interleaved_vertex_array_needed() || is_update_separate_vertex_arrays_needed();
    }

    // --- sharing, threads, identity ---------------------------------------------------------------
    void inc_ref() { ++ref_count_; }
    void dec_ref() {
        if (ref_count_ > 0) --ref_count_;
    }
    int get_ref() const { return ref_count_; }
    int get_renderer_id() const { return renderer_id_; }
    void set_renderer_id(int id) { renderer_id_ = id; }
    int get_owner_id() const { return owner_id_; }
    void set_owner_id(int id) { owner_id_ = id; }
    Thread& get_thread() { return thread_; }
    Thread* get_thread_ptr() { return &thread_; }
    void update_thread() { thread_.update(); }
    bool check_thread() const { return Thread() == thread_; }
    int getid() const { return id_; }

private:
    // Read by every bind, upload check and draw: kept together at the front
    // so that a draw of a small mesh touches three cache lines of the store
    // instead of a dozen spread over its kilobyte.
    GpuBufferData* vb_source_ = nullptr;
    Vertex* vertices_ = nullptr;
    uint64_t num_faces_ = 0;
    MaterialSubset* current_subset_ = nullptr;
    uint32_t* raw_indices_ = nullptr;
    uint64_t instance_count_ = 0;
    uint64_t instances_to_draw_ = 0;
    VaoHint vao_hint_;
    uint64_t num_arrays_ = 0;
    GpuBufferData* vb_own_;
    MaterialSubset* subsets_ = nullptr;
    uint64_t num_vertices_ = 0;
    uint32_t ibo_ = 0;
    uint32_t vao_ = 0;
    PRIMITIVE_TYPE primitive_type_ = PRIMITIVE_TYPE_TRIANGLES;
    int32_t face_type_ = 32;
    int32_t first_vertex_ = 0;
    int32_t vertex_count_ = 0;
    // The dimension and location of the four interleaved attributes, the
    // ones of std_attribs_: written together with them.
    int32_t std_dims_[4] = {4, 4, 4, 4};
    int32_t std_locations_[4] = {0, 1, 2, 3};
    bool vb_uploaded_ = false;
    bool ib_uploaded_ = false;
    bool gl2_builtin_ = false;
    bool generic_attribs_ = true;
    bool point_sprite_ = true;
    bool tessellation_ = false;
    bool interleaved_update_needed_ = true;
    bool faces_update_needed_ = false;
    uint64_t num_subsets_ = 0;

protected:
    GeometryCoreAllocParams params_;

private:
    VertexAttribArray* std_array(int a) const { return get_vertex_attrib_array(static_cast<uint64_t>(a)); }
    int std_array_size(int a) const;
    // Inline: a bind reads the layout of all four on every draw.
    int std_dim(int a) const {
        if (vertices_) return std_dims_[a];
        const VertexAttribArray* arr = std_array(a);
        return arr ? arr->get_element_dim() : 0;
    }
    int std_elt_size(int a) const;
    void* std_array_ptr(int a) const;
    int attrib_location(int a) const {
        if (vertices_) return std_locations_[a];
        const VertexAttribArray* arr = std_array(a);
        return arr ? arr->get_location() : -1;
    }
    bool set_std_attrib(int a, uint64_t i, const vec4& v);
    vec4 get_std_attrib(int a, uint64_t i) const;
    void write_fast(uint64_t i, int a, const vec4& v);
    bool alloc_vertices_throwing(uint64_t n);
    void free_interleaved();
    bool copy_faces_from(const GeometryCore& src);

    GPU_BUFFER_TYPE vb_type_ = GPU_BUFFER_TYPE_VERTEX_BUFFER;
    BUFFER_OBJECT_USAGE vb_usage_ = BUFFER_OBJECT_USAGE_STATIC_DRAW;
    BUFFER_OBJECT_USAGE ib_usage_ = BUFFER_OBJECT_USAGE_STATIC_DRAW;
    uint32_t vb_name_ = 0;
    void* mapped_ptr_ = nullptr;
    bool has_std_attribs_ = false;
    bool has_separate_arrays_ = false;
    bool force_face_u32_ = false;
    bool wireframe_quad_ = false;
    bool force_interleaved_ = false;
    bool alloc_for_overwrite_ = false;
    int32_t vertex_alignment_ = 0;
    vec4* particles_ = nullptr;
    FaceU16* faces16_ = nullptr;
    FaceU32* faces32_ = nullptr;
    vec4* face_normals_ = nullptr;
    int32_t* face_material_ids_ = nullptr;
    uint32_t* quad_edges_ = nullptr;
    uint64_t num_quad_edges_ = 0;
    int32_t renderer_id_ = 0;
    int32_t owner_id_ = 0;
    int32_t ref_count_ = 0;
    VERTEX_FORMAT vertex_format_ = VERTEX_FORMAT_DEFAULT;
    int32_t first_instance_array_ = -1;
    Thread thread_;
    VertexAttribArray* arrays_[GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS] = {};
    void* raw_block_ = nullptr;
    VertexAttribData std_attribs_[6];
    Meshlet* meshlets_ = nullptr;
    uint64_t num_meshlets_ = 0;
    uint64_t meshlet_capacity_ = 0;
    int32_t id_;
};

// The attribute mode a draw of the store needs: generic numbered attributes
// for a program that takes them, else the GL2 built-in arrays. Both flags are
// written on every draw, so the mode of the last program never outlives it.
void prepare_vertex_attribs(GeometryCore& store, const GpuProgramData* program);

} // namespace qvk
