#pragma once
// The object that draws triangles from a MeshData. Several meshes may draw
// one store: each holder counts once in the store's sharing count and the
// last one to let go frees its GPU buffers, meshlets, data and the store.
//
// A mesh without a store (made with a format other than 0, or after
// cleanup_mesh_data) answers false, 0 or null to everything that needs one,
// with a log line, until it is given one.
#include "qvk/api.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/object.h"
#include "qvk/scene/tripod.h"

#include <cstdint>

namespace qvk {

class GpuBuffer;
class GpuBufferData;

// --- attribute and border selectors of the transfers (mesh_transfers.cpp)
enum VERTEX_ATTRIB_TYPE : std::int32_t {
    VERTEX_ATTRIB_TYPE_POSITION = 0,
    VERTEX_ATTRIB_TYPE_UV0 = 1,
    VERTEX_ATTRIB_TYPE_NORMAL = 2,
    VERTEX_ATTRIB_TYPE_COLOR = 3,
    VERTEX_ATTRIB_TYPE_UV1 = 4,
    VERTEX_ATTRIB_TYPE_TANGENT = 5,
};

enum MESH_PLANE_BORDER_TYPE : std::int32_t {
    MESH_PLANE_BORDER_TYPE_X_MIN = 1,
    MESH_PLANE_BORDER_TYPE_X_MAX = 2,
    MESH_PLANE_BORDER_TYPE_Z_MIN = 4,
    MESH_PLANE_BORDER_TYPE_Z_MAX = 8,
    MESH_PLANE_BORDER_TYPE_Y_MIN = 16,
    MESH_PLANE_BORDER_TYPE_Y_MAX = 32,
};
// --- end of the buffers block

struct QVK_API InstancingInitParams {
    bool position = true;
    bool rotation = true;
    bool scale = true;
    bool color = true;
    bool misc = false;
    std::uint64_t reserved_u64 = 0;
    std::uint64_t num_streams = 5;
    bool standard_names = true;
    std::int32_t reserved_i32 = -1;

    void disable_all() { position = rotation = scale = color = misc = false; }
};

class QVK_API Mesh : public Object {
public:
    Mesh();
    explicit Mesh(VERTEX_FORMAT format);
    // The Object part only: the store is let go by _cleanup or _kill.
    ~Mesh() override;
    // A copy would hold the store without counting in its sharing count.
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // --- virtual operations overridden, in slot order
    void render(Renderer* renderer, Node* node = nullptr) override;
    bool _cleanup(Renderer* renderer) override;
    bool _build() override;
    void _render(Renderer* renderer) override;
    bool _kill(Renderer* renderer) override;
    // The renderer that made the store's vertex buffer.
    int get_renderer_id() override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;
    void set_tessellation_state(bool enabled, Node* walk_node = nullptr) override;
    std::uint64_t get_num_vertices(Node* node = nullptr) override;
    std::uint64_t get_num_faces(Node* node = nullptr) override;
    Vertex* get_vertex(std::uint64_t index) override;
    Vertex get_vertex_v2(std::uint64_t index) override;
    bool compute_faces_normal(Node* walk_node = nullptr) override;
    bool compute_vertices_normal(Node* walk_node = nullptr) override;
    bool average_vertices_normal(float tolerance, Node* walk_node = nullptr) override;
    void translate_vertices_position(vec3 t, Node* walk_node = nullptr) override;
    void translate_vertices_position(vec4 t, Node* walk_node = nullptr) override;
    void scale_vertices_position(vec4 s, Node* walk_node = nullptr) override;
    void rotate_vertices_position(quat q, Node* walk_node = nullptr) override;
    void rotate_vertices_position(float x_deg, float y_deg, float z_deg, Node* walk_node = nullptr) override;
    using Object::set_vertices_color;
    void set_vertices_color(vec4 color, Node* walk_node = nullptr) override;
    void flip_faces(Node* walk_node = nullptr) override;
    void flip_vertex_normals(Node* walk_node = nullptr) override;
    bool _update_bounding_sphere() override;
    bool _bounding_volume_compute() override;
    void dump_all_vertices() override;
    void dump_all_faces() override;

    // Object's stages, plus the store and its subsets.
    void prefetch_render_blocks(int stage) const;

    // --- the store
    MeshData* get_data() const { return data_; }
    MeshData* get_mesh_data() const { return data_; }
    bool init_mesh_data(Renderer* renderer, VERTEX_FORMAT format);
    bool _set_mesh_data(Renderer* renderer, MeshData* data);
    bool share_mesh_data(Renderer* renderer, Mesh* other);
    bool cleanup_mesh_data(Renderer* renderer);
    bool clear_cpu_gpu_data(Renderer* renderer, bool cpu, bool gpu);
    void free_mesh_data();
    bool copy_geometry(Mesh* other);
    // Appends the mesh as C declarations to the file; false when it cannot be opened.
    bool export_to_c(const char* filename);

    // --- allocation
    MeshDataVertexAttribsAllocParams& get_vertex_alloc_params();
    bool set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);
    void set_vertex_alloc_params_num_vertices(std::uint64_t n);
    void set_vertex_alloc_params_num_user_attribs(std::uint64_t n);
    bool alloc_vertex_data();
    bool alloc_face_data(std::uint64_t n, bool force_32_bit);
    bool alloc_face_data_v2(std::uint64_t n, MESH_FACE_TRIANGLE_TYPE type);
    void free_vertex_attrib_array(VertexAttribArray& array);

    // --- faces (triangle stores only: a plain index list has no faces to name)
    void get_face_indexes(std::uint64_t i, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
    void set_face_indexes(std::uint64_t i, std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Checked like get_face_indexes; outputs are left alone when i is out of range.
    void face_get_vertex_indices(std::uint32_t i, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
    bool set_face_material(int material_id, std::uint64_t face);
    bool set_material_to_all_faces(int material_id);
    vec4 get_face_normal(std::uint64_t i);
    // Refused (with a line) when end is below start.
    void set_draw_start_end_vertex(std::uint64_t start, std::uint64_t end);
    bool get_render_wireframe_quad_state();
    void set_render_wireframe_quad_state(bool enabled);

    // --- vertices
    vec4 get_vertex_position(std::uint64_t i);
    vec4 get_vertex_normal(std::uint64_t i);
    vec4 get_vertex_color(std::uint64_t i);
    vec4 get_vertex_uv(std::uint64_t i, std::uint64_t set);
    vec4 get_vertex_tangent(std::uint64_t i);
    void set_vertex_position(std::uint64_t i, const vec4& v);
    void set_vertex_position_w(std::uint64_t i, float w);
    void set_vertex_normal(std::uint64_t i, const vec4& v);
    void set_vertex_color(std::uint64_t i, const vec4& v);
    void set_vertex_uv(std::uint64_t i, const vec4& v, std::uint64_t set);
    void set_vertex_tangent(std::uint64_t i, const vec4& v);
    vec4 get_vertex_attrib_element(std::uint64_t array, std::uint64_t i);
    void set_vertex_attrib_element(std::uint64_t array, std::uint64_t i, const vec4& v);
    bool get_vertex_absolute_position(std::uint64_t i, vec4* out);
    bool get_vertex_absolute_normal(std::uint64_t i, vec4* out);
    bool set_vertex_source(GpuBufferData* source);
    std::uint32_t get_vertex_buffer_opengl_id();
    std::uint32_t get_index_buffer_opengl_id();

    // --- drawing and material subsets
    void render_prepare_vertex_attribs(Renderer* renderer);
    void init_subsets();
    bool _init_material_subset(std::uint64_t material_index, MaterialSubset* subset);
    std::uint64_t get_num_subsets() const;
    void render_subset(Renderer* renderer, std::uint64_t i);
    void render_subset_geometry(Renderer* renderer, std::uint64_t i);
    void render_subset_geometry_draw(Renderer* renderer, std::uint64_t i);
    Vertex* map_vertex_buffer(Renderer* renderer);
    vec4* map_vertex_buffer_vec4(Renderer* renderer);
    Vertex* get_map_vertex_buffer() const;
    vec4* get_mapped_vertex_buffer_vec4() const;
    bool unmap_vertex_buffer(Renderer* renderer);

    // --- instancing
    bool instancing_init(std::uint64_t n, InstancingInitParams& params);
    void instancing_set_num_instances_to_render(std::uint64_t n);
    int get_instance_pos_va_index() const;
    int get_instance_rot_va_index() const;
    int get_instance_scale_va_index() const;
    int get_instance_color_va_index() const;
    int get_instance_misc_va_index() const;
    vec4 get_instance_position(std::uint64_t i);
    vec4 get_instance_rotation(std::uint64_t i);
    vec4 get_instance_scale(std::uint64_t i);
    vec4 get_instance_color(std::uint64_t i);
    vec4 get_instance_misc(std::uint64_t i);
    void set_instance_position(std::uint64_t i, const vec4& v);
    void set_instance_rotation(std::uint64_t i, const vec4& v);
    void set_instance_scale(std::uint64_t i, const vec4& v);
    void set_instance_color(std::uint64_t i, const vec4& v);
    void set_instance_misc(std::uint64_t i, const vec4& v);
    void set_instance_position_rotation(std::uint64_t i, const vec4& position, const vec4& rotation);
    bool set_instance_positions(vec4* values);
    bool set_instance_rotations(vec4* values);
    bool set_instance_scales(vec4* values);
    bool set_instance_colors(vec4* values);
    bool set_instance_miscs(vec4* values);
    bool set_instance_positions_sub(vec4* values, std::uint64_t first, std::uint64_t count);
    bool set_instance_rotations_sub(vec4* values, std::uint64_t first, std::uint64_t count);
    bool set_instance_scales_sub(vec4* values, std::uint64_t first, std::uint64_t count);
    bool set_instance_colors_sub(vec4* values, std::uint64_t first, std::uint64_t count);
    bool set_instance_miscs_sub(vec4* values, std::uint64_t first, std::uint64_t count);
    void set_instance_position_update_range(std::uint64_t first, std::uint64_t count);
    void set_instance_rotation_update_range(std::uint64_t first, std::uint64_t count);
    void set_instance_scale_update_range(std::uint64_t first, std::uint64_t count);
    void set_instance_color_update_range(std::uint64_t first, std::uint64_t count);
    void set_instance_misc_update_range(std::uint64_t first, std::uint64_t count);
    float* get_instance_positions_float_ptr();
    vec4* get_instance_positions_vec4_ptr();
    float* get_instance_rotations_float_ptr();
    vec4* get_instance_rotations_vec4_ptr();
    float* get_instance_scales_float_ptr();
    vec4* get_instance_scales_vec4_ptr();
    float* get_instance_colors_float_ptr();
    vec4* get_instance_colors_vec4_ptr();
    float* get_instance_miscs_float_ptr();
    vec4* get_instance_miscs_vec4_ptr();
    vec4* get_instance_user_vertex_stream(std::uint64_t k);
    vec4 get_instance_user_vertex_stream_value(std::uint64_t k, std::uint64_t i);
    void set_instance_user_vertex_stream_value(std::uint64_t k, std::uint64_t i, const vec4& v);
    bool set_instance_user_vertex_stream(std::uint64_t k, vec4* values);
    bool set_instance_user_vertex_stream_sub(std::uint64_t k, vec4* values, std::uint64_t first,
                                             std::uint64_t count);
    mat4 get_instance_transform(std::uint64_t i, TRANSFORM_ORDER order);

    // --- meshlets
    bool generate_meshlets(std::uint32_t max_vertices, std::uint32_t max_indices);
    void free_meshlets();
    std::uint64_t meshlet_get_count();
    // Out-of-range indices answer 0.
    std::uint64_t meshlet_get_vertex_count(std::uint64_t m);
    std::uint64_t meshlet_get_index_count(std::uint64_t m);
    std::uint32_t meshlet_get_vertex(std::uint64_t m, std::uint64_t k);
    std::uint32_t meshlet_get_index(std::uint64_t m, std::uint64_t k);

    // --- vertex operations
    bool do_linear_tweening(Mesh* a, Mesh* b, float t);
    std::uint64_t user_geometry_add_vertex(const vec4& position);
    bool user_geometry_add_face32(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    bool user_geometry_set_vertex_position(std::uint64_t i, const vec4& v);
    bool user_geometry_set_vertex_uv0(std::uint64_t i, const vec4& v);
    bool user_geometry_set_vertex_normal(std::uint64_t i, const vec4& v);
    bool user_geometry_set_vertex_color(std::uint64_t i, const vec4& v);
    bool user_geometry_cleanup();
    bool _user_geometry_build();
    void optimize_faces(int cache_size);

    // --- vertex particles, transfers and voxelising (bodies in mesh_transfers.cpp)
    vec4* get_vertex_particles();
    void set_vertex_particle(std::uint64_t i, const vec4& v);
    void set_vertex_particle_w(std::uint64_t i, float w);
    void set_vertices_particle_w(float w);
    bool update_vertex_particle_from_position();
    // Bits of MESH_PLANE_BORDER_TYPE; the two-point form pins the two x-z
    // corners of each named border (bits 1 to 8).
    bool vertex_particle_attach_border(int borders);
    bool vertex_particle_attach_border_two_points(int borders);

    // Attribute updates from host arrays (copied into the store and marked for upload).
    bool update_vertex_attrib_buffer(VERTEX_ATTRIB_TYPE type, vec4* data);
    bool update_vertex_attrib_sub_buffer(VERTEX_ATTRIB_TYPE type, vec4* data, std::uint64_t first,
                                         std::uint64_t count);

    // Transfers between a GpuBuffer, host arrays, the store (to_cpu) and the
    // mesh's own vertex buffer (to_gpu), placed as the renderer lays that
    // buffer out: the interleaved records (position, uv0, normal, colour at
    // bytes 0, 16, 32, 48), then the separate arrays in index order. A stride
    // of 0 reads packed vec4s. Sizes that do not fit the source or the
    // destination are refused whole; attributes 4 and 5 have no array here.
    bool vertices_attrib_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                         std::uint64_t size, VERTEX_ATTRIB_TYPE type, bool to_cpu, bool to_gpu);
    bool vertices_position_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                           std::uint64_t size, bool to_cpu, bool to_gpu);
    bool vertices_uv0_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                      std::uint64_t size, bool to_cpu, bool to_gpu);
    bool vertices_normal_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                         std::uint64_t size, bool to_cpu, bool to_gpu);
    bool vertices_color_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                        std::uint64_t size, bool to_cpu, bool to_gpu);
    bool vertices_attrib_from_vec4_buffer(Renderer* renderer, float* data, int count, VERTEX_ATTRIB_TYPE type,
                                          bool to_cpu, bool to_gpu);
    bool vertices_position_from_vec4_buffer(Renderer* renderer, float* data, int count, bool to_cpu, bool to_gpu);
    bool vertices_color_from_vec4_buffer(Renderer* renderer, float* data, int count, bool to_cpu, bool to_gpu);
    bool vertices_attrib_from_vec4d_buffer(Renderer* renderer, double* data, int count, VERTEX_ATTRIB_TYPE type,
                                           bool to_cpu, bool to_gpu);
    bool vertices_position_from_vec4d_buffer(Renderer* renderer, double* data, int count, bool to_cpu,
                                             bool to_gpu);
    bool vertices_attrib_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                       VERTEX_ATTRIB_TYPE type);
    bool vertices_position_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride);
    bool vertices_uv0_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride);
    bool vertices_normal_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride);
    bool vertices_color_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride);
    bool vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, std::uint64_t size,
                                  bool to_cpu, bool to_gpu);
    bool vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, std::uint64_t unused);
    // Replaces the mesh by one cube of 24 vertices per occupied grid cell;
    // false (mesh unchanged) for sizes <= 0 or NaN, a store without faces or
    // with a raw index list, or a mesh that touches no cell.
    bool voxelize(float size_x, float size_y, float size_z, float precision);
    // --- end of the buffers block

private:
    struct UserGeometry;
    // The store, or null with a line naming the operation.
    MeshData* store(const char* operation) const;
    void take_store(MeshData* data);
    void let_go_of_store(Renderer* renderer);
    VertexAttribArray* instance_stream(std::uint64_t k) const;
    vec4 instance_value(std::uint64_t k, std::uint64_t i);
    void set_instance_value(std::uint64_t k, std::uint64_t i, const vec4& v);
    bool set_instance_stream(std::uint64_t k, const vec4* values);
    bool set_instance_stream_sub(std::uint64_t k, const vec4* values, std::uint64_t first,
                                 std::uint64_t count);
    void set_instance_stream_update_range(std::uint64_t k, std::uint64_t first, std::uint64_t count);
    vec4* instance_stream_data(std::uint64_t k);
    bool user_geometry_set_member(std::uint64_t i, int member, const vec4& v);
    bool faces_usable(const char* operation) const;

    MeshData* data_ = nullptr;
    UserGeometry* user_geometry_ = nullptr;
};

} // namespace qvk
