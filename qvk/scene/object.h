#pragma once
// The placeable node: a local transform kept in a tripod, an absolute
// transform through its ancestors, materials, an optional GPU program, a
// bounding volume and the automatic uniforms it computes for the program that
// draws it. A plain object draws only an optional ground grid and axis
// tripod; its children are drawn by the node traversal.
//
// Ownership: each listed material and the GPU program hold one reference of
// the object. _cleanup and _kill drop exactly those references; a material
// shared with other objects survives.
//
// Forwarding: the operations that "forward" do nothing to the object itself
// and, for a non-null walk node, call the same operation on every child of
// the walk node that is an Object, with that child as its own walk node.
#include "qvk/api.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/core/node.h"
#include "qvk/core/vertex.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/math/bounding_volume.h"
#include "qvk/math/mat4.h"
#include "qvk/math/quat.h"
#include "qvk/math/vec.h"

#include <cstdint>

namespace qvk {

class GpuProgram;
class GpuProgramData;
class Material;
class Renderer;
class Tripod;

class QVK_API Object : public Node {
public:
    Object();
    // Frees the tripod and the private record; materials and the GPU program
    // are released by _cleanup or _kill, not here.
    ~Object() override;
    // Two objects sharing one private record would both free it.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- virtual operations of Node overridden here
    // As Node's; while it walks the children it asks for the memory the next
    // ones' draws will read.
    void render(Renderer* renderer, Node* walk_node = nullptr) override;
    bool _init(Renderer* renderer) override;
    bool _cleanup(Renderer* renderer) override;
    bool _build() override;
    void _render(Renderer* renderer) override;
    bool _kill(Renderer* renderer) override;

    // --- virtual operations, in this order for good (after Node's 18)
    virtual void render_geometry(Renderer* renderer);
    virtual void render_geometry_prepare(Renderer* renderer);
    virtual void render_geometry_draw(Renderer* renderer);
    virtual void render_geometry_finish(Renderer* renderer);
    virtual void set_use_generic_vertex_attribs_state(bool enabled, Node* walk_node = nullptr);
    virtual void set_opengl_2_3_rendering_states(bool gl2, Node* walk_node = nullptr);
    virtual void set_use_gl2_vertex_array_state(bool enabled, Node* walk_node = nullptr);
    virtual void set_use_fixed_mvp_matrices_state(bool enabled, Node* walk_node = nullptr);
    virtual void set_tessellation_state(bool enabled, Node* walk_node = nullptr);
    virtual void bind_gpu_program_uniforms(Renderer* renderer, GpuProgramData* program, bool fixed_function);
    virtual void _update_automatic_uniforms(Renderer* renderer, GpuProgramData* program, bool fixed_function);
    virtual void _update_automatic_uniforms_gpu_buffer(Renderer* renderer, GpuProgramData* program);
    virtual void display_tripod(Renderer* renderer, Node* walk_node = nullptr);
    virtual void render_tripod(Renderer* renderer, vec4 axis_lengths);
    virtual void set_gpu_program(GpuProgram* program, Node* walk_node = nullptr);
    virtual std::uint64_t get_num_vertices(Node* node = nullptr);
    virtual std::uint64_t get_num_faces(Node* node = nullptr);
    virtual std::uint64_t get_num_vertices_v2(Node* walk_node = nullptr);
    virtual std::uint64_t get_num_faces_v2(Node* walk_node = nullptr);
    virtual Vertex* get_vertex(std::uint64_t index);
    virtual Vertex get_vertex_v2(std::uint64_t index);
    virtual bool compute_faces_normal(Node* walk_node = nullptr);
    virtual bool compute_vertices_normal(Node* walk_node = nullptr);
    virtual bool average_vertices_normal(float tolerance, Node* walk_node = nullptr);
    virtual bool add_material(Material* material, Node* walk_node = nullptr);
    virtual bool remove_material(Material* material, Node* walk_node = nullptr);
    virtual void translate_vertices_position(vec3 t, Node* walk_node = nullptr);
    virtual void translate_vertices_position(vec4 t, Node* walk_node = nullptr);
    virtual void scale_vertices_position(vec4 s, Node* walk_node = nullptr);
    virtual void rotate_vertices_position(quat q, Node* walk_node = nullptr);
    virtual void rotate_vertices_position(float x_deg, float y_deg, float z_deg, Node* walk_node = nullptr);
    virtual void set_vertices_color(float r, float g, float b, float a, Node* walk_node = nullptr);
    virtual void set_vertices_color(vec4 color, Node* walk_node = nullptr);
    virtual void flip_faces(Node* walk_node = nullptr);
    virtual void flip_vertex_normals(Node* walk_node = nullptr);
    virtual bool bounding_volume_compute(Node* walk_node = nullptr);
    virtual bool _update_bounding_sphere();
    virtual bool _bounding_volume_compute();
    virtual void dump_all_vertices();
    virtual void dump_all_faces();

    // --- transform (the tripod's)
    Tripod* get_tripod();
    vec4 get_position();
    void set_position(const vec4& p);
    void set_position(float x, float y, float z);
    vec4 get_scale();
    void set_scale(const vec4& s);
    void set_scale(float x, float y, float z);
    quat get_orientation();
    void set_orientation(const quat& q);
    void set_orientation_euler_xyz(float x_deg, float y_deg, float z_deg);
    // Radians; null outputs are skipped.
    void get_orientation_euler_angles(float* x, float* y, float* z);
    void get_orientation_vectors(vec4* x_axis, vec4* y_axis, vec4* z_axis);
    void get_orientation_vectors_v2(float* x_axis, float* y_axis, float* z_axis);
    void rotate(const quat& q, int mode);
    mat4 get_transform();
    float* get_transform_float_ptr();
    mat4* get_transform_mat4_ptr();
    void set_transform(const mat4& m);
    void set_transform(const float* m16);
    void set_transform_4x4d(const double* m16);
    void set_transform_v2(const mat4& m, const vec4& position, const quat& orientation);

    // --- absolute transform
    // Modes 3 and 4 bake the ancestors into the tripod once, at the next read
    // after the mode is set; later reads answer the baked local transform.
    void absolute_transform_set_update_mode(int mode);
    int absolute_transform_get_update_mode() const;
    mat4 get_absolute_transform();
    mat4* get_absolute_transform_mat4_ptr();
    float* get_absolute_transform_float_ptr();
    vec4 get_absolute_position();
    void get_absolute_orientation(quat* q);
    void get_absolute_orientation_euler_angles(float* x, float* y, float* z);
    void get_absolute_orientation_vectors(vec4* x_axis, vec4* y_axis, vec4* z_axis);
    void get_absolute_orientation_vectors_v2(float* x_axis, float* y_axis, float* z_axis);
    void get_plane_equation(float* a, float* b, float* c, float* d);
    void get_plane_equation(float* abcd);

    // --- stored matrices (kept for the host, not used for drawing)
    void set_projection_matrix(const mat4& m, Node* walk_node = nullptr);
    void set_view_matrix(const mat4& m, Node* walk_node = nullptr);
    mat4 get_projection_matrix() const;
    mat4 get_view_matrix() const;

    // --- bounding volume
    BoundingVolume bounding_volume_get() const;
    BoundingVolume* bounding_volume_get_ptr();
    void bounding_volume_set_aabb_min(const vec4& v);
    void bounding_volume_set_aabb_max(const vec4& v);
    void bounding_volume_set_sphere_radius(float r);
    void bounding_volume_update(bool recompute);
    void bounding_volume_dirty(bool dirty);
    bool bounding_volume_is_dirty() const;
    vec4 get_bounding_box_min() const;
    vec4 get_bounding_box_max() const;
    vec4 get_bounding_box_size() const;
    vec4 get_bounding_volume_center() const;
    float get_bounding_sphere_radius() const;
    vec4 get_absolute_bounding_box_min() const;
    vec4 get_absolute_bounding_box_max() const;
    vec4 get_absolute_bounding_box_size() const;
    vec4 get_absolute_bounding_volume_center() const;
    float get_absolute_bounding_sphere_radius() const;

    // --- materials
    bool remove_all_materials(Renderer* renderer, Node* node = nullptr);
    // Frees every listed material whatever its count (the manager's kill).
    bool kill_all_materials(Renderer* renderer, Node* node = nullptr);
    Material* get_material(int id) const;
    Material* get_material_by_index(std::uint64_t index) const;
    Material* get_material_by_name(const char* name) const;
    std::uint64_t get_num_materials() const;
    void set_all_materials_texture_unit_offset(std::uint64_t offset, Node* walk_node = nullptr);

    // --- deferred texture loading
    std::uint64_t async_texture_loading_process_all_materials(Renderer* renderer, const char* directory,
                                                              PIXEL_FORMAT format, bool unused,
                                                              Node* walk_node = nullptr);
    std::uint64_t async_texture_loading_process_all_materials_v2(Renderer* renderer, const char* zip_filename,
                                                                 const char* prefix, PIXEL_FORMAT format,
                                                                 bool unused, Node* walk_node = nullptr);
    std::uint64_t async_texture_loading_process_all_materials_v3(Renderer* renderer,
                                                                 const unsigned char* zip_bytes,
                                                                 std::uint64_t zip_size, const char* prefix,
                                                                 PIXEL_FORMAT format, bool unused,
                                                                 Node* walk_node = nullptr);
    std::uint64_t async_texture_loading_reset_counters();
    // The textures left, never below 0.
    std::uint64_t async_texture_loading_process_next_texture(Renderer* renderer, const char* prefix,
                                                             PIXEL_FORMAT format);

    // --- GPU program and rendering path
    GpuProgram* get_gpu_program() const;
    bool get_use_generic_vertex_attribs_state() const { return use_generic_vertex_attribs_; }
    bool get_use_gl2_vertex_array_state() const { return !use_generic_vertex_attribs_; }
    bool get_use_fixed_mvp_matrices_state() const;
    void automatic_uniform_send_camera_matrices(bool enabled) { send_camera_matrices_ = enabled; }
    bool get_automatic_uniform_send_camera_matrices() const { return send_camera_matrices_; }
    const GpuProgramModelViewParams& get_model_view_params() const { return matrix_record_; }

    // Asks, without waiting, for the memory a draw of this object reads:
    // stage 0 the object's own lines holding its records' addresses, stage 1
    // those records, stage 2 the blocks they point at. Each stage reads only
    // what the one before asked for.
    void prefetch_render_blocks(int stage) const;

    // --- grid and tripod
    void set_display_grid_state(bool enabled, Node* walk_node = nullptr);
    bool get_display_grid_state() const { return display_grid_; }
    bool set_grid_params(float size_x, float size_z, int divisions_x, int divisions_z, bool lines,
                         bool frame);
    void display_grid(Renderer* renderer, Node* walk_node = nullptr);
    // Divisions below 1 draw no grid lines (and log why); the frame is drawn.
    void render_grid(Renderer* renderer, float size_x, float size_z, int divisions_x, int divisions_z,
                     bool lines, bool frame);
    void set_display_tripod_state(bool enabled, Node* walk_node = nullptr);
    bool get_display_tripod_state() const;
    void set_tripod_size(float x, float y, float z, Node* walk_node = nullptr);
    vec4 get_tripod_size() const;

    // --- other
    bool get_build_state() const;
    void update_build_state(bool enabled);
    std::uint64_t get_num_instances() const { return num_instances_; }
    void set_num_instances(std::uint64_t n) { num_instances_ = n; }

protected:
    // Each Object child of the walk node (none for null).
    template <class F> void for_each_object_child(Node* walk_node, F&& f);
    // Each Object child of the walk node, or of this object when it is null.
    template <class F> void for_each_object_child_or_own(Node* walk_node, F&& f) {
        for_each_object_child(walk_node ? walk_node : this, static_cast<F&&>(f));
    }

private:
    struct Private;
    void draw_with_fixed_matrices(Renderer* renderer, bool grid);
    bool release_material(Renderer* renderer, Material* material, bool kill);

    GpuProgramModelViewParams matrix_record_{};
    std::uint64_t num_instances_ = 0;
    bool use_generic_vertex_attribs_ = true;
    float grid_size_[2] = {10.0f, 10.0f};
    std::int32_t grid_divisions_[2] = {10, 10};
    bool grid_lines_ = true;
    bool grid_frame_ = true;
    bool display_grid_ = false;
    bool send_camera_matrices_ = true;
    Private* p_;
};

template <class F> void Object::for_each_object_child(Node* walk_node, F&& f) {
    if (!walk_node) return;
    for (std::uint64_t i = 0; i < walk_node->get_num_children(); ++i) {
        Node* child = walk_node->get_child(i);
        if (child && child->is_type_of(NODE_TYPE_OBJECT)) f(static_cast<Object*>(child));
    }
}

} // namespace qvk
