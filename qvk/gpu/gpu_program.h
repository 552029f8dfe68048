/*
 * Puts a call interface in front of one program record: short accessors go straight through data_,
 * while loading, activation and queries take the renderer that does the GPU work as an argument. A
 * program usually passes from a load call to activate, then uniform calls, then deactivate.
 * Uniforms given without a renderer wait in the record, and need_bind_uniforms marks everything
 * waiting there to be sent again. Vertex attribute names also live in the record, and changing one
 * clears its linked state, so they are best set before the program is built.
 */
#pragma once
// One GPU program as a resource: loading (the sectioned program text, single
// stages from text, SPIR-V or Direct3D sources), activation, uniforms by name
// (sent at once through a renderer, or stored and sent later), renderer
// queries, compute dispatch and the SPIR-V / SMOL-V conversions. All state a
// renderer reads or writes is in the owned GpuProgramData.
#include <cstdint>
#include <string>

#include "qvk/api.h"
#include "qvk/core/resource.h"
#include "qvk/math/vec.h"
#include "qvk/gpu/gpu_program_data.h"

namespace qvk {

// Declared only, because this header handles renderers and the manager through pointers and a
// friend declaration. A source file that calls into either one has to include its full header.
class Renderer;
class GpuProgramMgr;

class QVK_API GpuProgram : public Resource {
public:
    GpuProgram();
    ~GpuProgram() override;
    // Copying is ruled out because data_ is a plain owning pointer: two programs sharing it would
    // both try to free the same record and would overwrite each other's stage handles and uniform
    // values.
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // --- node overrides ---------------------------------------------------------
    bool _cleanup(Renderer* renderer) override;
    void set_name(const char* name) override;
    int get_renderer_id() override;

    // A const program still hands out a writable record, so const here protects the pointer and
    // not the state. Ownership stays with the program, and the pointer must not be kept after the
    // program is gone.
    GpuProgramData* get_data_ptr() const { return data_; }
    Thread& get_thread() { return data_->get_thread(); }
    Thread* get_thread_ptr() { return data_->get_thread_ptr(); }
    // Reads a stored flag and checks nothing on the GPU. The record starts with the flag off, so
    // the answer is false until something calls set_valid_state(true).
    bool is_valid() const { return data_->is_valid(); }
    void set_valid_state(bool on) { data_->set_valid_state(on); }

    // --- activation ----------------------------------------------------------------
    bool activate(Renderer* renderer);
    bool bind(Renderer* renderer) { return activate(renderer); }
    bool deactivate(Renderer* renderer);
    bool unbind(Renderer* renderer) { return deactivate(renderer); }
    bool bind_uniforms(Renderer* renderer);
    bool upload_uniforms(Renderer* renderer) { return bind_uniforms(renderer); }
    // Despite its form this is not a plain query: it marks every stored uniform as changed, so
    // that the next flush sends them all again. Call it when the values held by the GPU can no
    // longer be relied on, not as a cheap test in a loop.
    bool need_bind_uniforms() { return data_->need_bind_uniforms(); }

    // --- loading from text -------------------------------------------------------------
    bool load_from_file(Renderer* renderer, const char* filename);
    // A text with "[Vertex_Shader]", "[Pixel_Shader]", ... sections; it needs a
    // compute section or both a vertex and a pixel section. Stages a program
    // already had are unloaded first, so none of them stays attached.
    bool load_from_memory(Renderer* renderer, const char* text, uint64_t length);
    bool shader_load_from_file(Renderer* renderer, int stage, const char* filename);
    // Compiles at most `length` characters of the text (less when a zero ends it first).
    bool shader_load_from_memory(Renderer* renderer, int stage, const char* text, uint64_t length);
    // The text comes first and the stage second here, the reverse of the order in the program
    // data. An empty text removes the header, while a null text or a stage without a version
    // header returns false and changes nothing.
    bool shader_set_glsl_version(const char* text, int stage) {
        return data_->set_version_header(stage, text);
    }
    // Null for a stage that has no version header slot. Otherwise the pointer leads into the
    // stored string, so it holds only until the header of that stage is set again.
    const char* shader_get_glsl_version(int stage) const { return data_->get_version_header(stage); }
    const char* get_shader_source_code(int stage) const { return data_->get_shader_source_code(stage); }
    const char* get_shaders_info_log();

    // --- other sources ---------------------------------------------------------------------
    bool gl_spirv_shader_load_from_file(Renderer* renderer, int stage, const char* filename);
    bool gl_spirv_shader_load_from_memory(Renderer* renderer, int stage, const unsigned char* bytes,
                                          uint64_t size);
    bool spirv_shader_module_load_from_file(Renderer* renderer, int stage, const char* filename,
                                            const char* entry_point_name);
    bool spirv_shader_module_load_from_memory(Renderer* renderer, int stage, const unsigned char* bytes,
                                              uint64_t size, const char* entry_point_name);
    bool d3d_load_from_file(Renderer* renderer, int stage, const char* filename,
                            const char* entry_point_name);
    bool d3d_shader_load_from_memory(Renderer* renderer, int stage, const char* text, uint64_t length,
                                     const char* entry_point_name);

    // --- SPIR-V and SMOL-V (buffers are new[] arrays the caller delete[]s) ----------------------
    static unsigned char* smolv_file_to_spirv_memory(const char* filename, uint64_t* size_out);
    static unsigned char* smolv_to_spirv_memory(const unsigned char* bytes, uint64_t size,
                                                uint64_t* size_out);
    static bool smolv_to_spirv(const char* smolv_filename, const char* spirv_filename);
    static unsigned char* spirv_to_smolv_memory(const unsigned char* bytes, uint64_t size, uint64_t* size_out,
                                                uint32_t flags);
    static bool spirv_to_smolv(const char* spirv_filename, const char* smolv_filename, uint32_t flags);

    // --- uniforms by name: at once with a renderer, else stored ----------------------------------
    void set_uniform_1i(Renderer* r, const char* name, int x);
    // A stored uniform keeps the kind it was first given. Setting "size" with 2i and later with 2f
    // logs a warning and leaves the two integers in place, so one name has to be used with one
    // setter family.
    void set_uniform_2i(Renderer* r, const char* name, int x, int y);
    void set_uniform_3i(Renderer* r, const char* name, int x, int y, int z);
    void set_uniform_4i(Renderer* r, const char* name, int x, int y, int z, int w);
    void set_uniform_1iv(Renderer* r, const char* name, const int* v, int count);
    void set_uniform_2iv(Renderer* r, const char* name, const int* v, int count);
    void set_uniform_3iv(Renderer* r, const char* name, const int* v, int count);
    void set_uniform_4iv(Renderer* r, const char* name, const int* v, int count);
    void set_uniform_1ui(Renderer* r, const char* name, uint32_t x);
    void set_uniform_2ui(Renderer* r, const char* name, uint32_t x, uint32_t y);
    void set_uniform_3ui(Renderer* r, const char* name, uint32_t x, uint32_t y, uint32_t z);
    void set_uniform_4ui(Renderer* r, const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
    void set_uniform_1f(Renderer* r, const char* name, float x);
    void set_uniform_2f(Renderer* r, const char* name, float x, float y);
    void set_uniform_3f(Renderer* r, const char* name, float x, float y, float z);
    void set_uniform_4f(Renderer* r, const char* name, float x, float y, float z, float w);
    void set_uniform_4f_v2(Renderer* r, const char* name, const vec4& v);
    void set_uniform_1fv(Renderer* r, const char* name, const float* v, int count);
    void set_uniform_2fv(Renderer* r, const char* name, const vec2* v, int count);
    void set_uniform_3fv(Renderer* r, const char* name, const vec3* v, int count);
    void set_uniform_4fv(Renderer* r, const char* name, const vec4* v, int count);
    void set_uniform_1d(Renderer* r, const char* name, double x);
    void set_uniform_2d(Renderer* r, const char* name, double x, double y);
    void set_uniform_3d(Renderer* r, const char* name, double x, double y, double z);
    void set_uniform_4d(Renderer* r, const char* name, double x, double y, double z, double w);
    void set_uniform_1dv(Renderer* r, const char* name, const double* v, int count);
    void set_uniform_2dv(Renderer* r, const char* name, const double* v, int count);
    void set_uniform_3dv(Renderer* r, const char* name, const double* v, int count);
    void set_uniform_4dv(Renderer* r, const char* name, const double* v, int count);
    void set_uniform_1ui64(Renderer* r, const char* name, uint64_t x);
    void set_uniform_1ui64v(Renderer* r, const char* name, const uint64_t* v, int count);
    // Without a renderer every matrix is stored, to be sent as one array.
    void set_uniform_3x3fv(Renderer* r, const char* name, const float* m, int count);
    // For stored values the count is in matrices, not floats: 3 matrices mean 48 consecutive
    // floats behind m. A count below 1 is refused by the program data.
    void set_uniform_4x4fv(Renderer* r, const char* name, const float* m, int count);
    void set_uniform_subroutine(Renderer* r, int stage, const char* uniform_name,
                                const char* subroutine_name);

    // --- queries and bindings -------------------------------------------------------------------------
    int get_uniform_location(Renderer* r, const char* name);
    int get_vertex_attrib_location(Renderer* r, const char* name);
    uint32_t get_interface_block_index(Renderer* r, const char* interface_name, const char* block_name);
    int get_uniform_block_size(Renderer* r, const char* block_name, int block_index);
    bool set_uniform_block_binding(Renderer* r, int block_index, uint32_t binding_point);
    bool set_shader_storage_block_binding(Renderer* r, int block_index, uint32_t binding_point);
    bool get_uniform_size_and_offset(Renderer* r, const char* name, int* size, int* offset);
    bool get_uniform_array_stride(Renderer* r, const char* name, int* stride);
    bool run_compute(Renderer* r, uint32_t x, uint32_t y, uint32_t z);
    bool run_compute_group_size(Renderer* r, uint32_t x, uint32_t y, uint32_t z, uint32_t size_x,
                                uint32_t size_y, uint32_t size_z);

    // --- names kept in the program data ---------------------------------------------------------------
    const char* get_model_matrix_uniform_name() const { return data_->get_model_matrix_uniform_name(); }
    // The matrix names are filled with built-in defaults when the program data is initialised, so
    // they are usable before any of the setters below is called. Initialising the data again
    // brings the defaults back.
    const char* get_model_view_matrix_uniform_name() const {
        return data_->get_model_view_matrix_uniform_name();
    }
    const char* get_model_view_projection_matrix_uniform_name() const {
        return data_->get_model_view_projection_matrix_uniform_name();
    }
    const char* get_projection_matrix_uniform_name() const {
        return data_->get_projection_matrix_uniform_name();
    }
    const char* get_view_matrix_uniform_name() const { return data_->get_view_matrix_uniform_name(); }
    void set_model_matrix_uniform_name(const char* n) { data_->set_model_matrix_uniform_name(n); }
    void set_model_view_matrix_uniform_name(const char* n) { data_->set_model_view_matrix_uniform_name(n); }
    void set_model_view_projection_matrix_uniform_name(const char* n) {
        data_->set_model_view_projection_matrix_uniform_name(n);
    }
    void set_projection_matrix_uniform_name(const char* n) { data_->set_projection_matrix_uniform_name(n); }
    void set_view_matrix_uniform_name(const char* n) { data_->set_view_matrix_uniform_name(n); }
    // Null for a slot outside the attribute table. The pointer leads into the table itself, so a
    // later rename of the slot changes the text it points at.
    const char* get_vertex_attrib_name(int slot) const { return data_->get_vertex_attrib_name(slot); }
    // Refuses a null or empty name and a slot out of range. A successful rename keeps the location
    // of the slot but clears the linked flag, since a new name has no effect on a program that is
    // already linked.
    bool set_vertex_attrib_name(int slot, const char* name) {
        return data_->set_vertex_attrib_name(slot, name);
    }
    bool get_use_generic_vertex_attribs_state() const {
        return data_->get_use_generic_vertex_attribs_state();
    }
    void set_use_generic_vertex_attribs_state(bool on) { data_->set_use_generic_vertex_attribs_state(on); }

private:
    // Lets the manager reach the private stage helpers and data_ directly, so a change to either
    // has to be checked against the manager as well as this class.
    friend class GpuProgramMgr;
    // Drops every stage the program has (GPU objects, flags, sources), so that
    // a new build does not link old stages along with the new ones.
    void reset_stages(Renderer* renderer);
    bool has_stages() const;
    void report_stage_log(int stage, const char* heading);

    // The inline methods above dereference this without a test, so it has to point at a live
    // record from construction until the destructor has finished. The same pointer is handed out
    // by get_data_ptr, so replacing the record in mid-life would leave outside holders with a dead
    // one.
    GpuProgramData* data_;
    std::string info_text_;
};

} // namespace qvk
