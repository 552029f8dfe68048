#pragma once
// The state of one GPU program that the engine and the renderer share: names,
// owner thread, the renderer's handles and flags, stage sources and logs, the
// vertex-attribute table, the automatic uniform names and the deferred uniform
// records with their change detection and name caches.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/core/thread.h"
#include "qvk/gpu/gpu_program_uniform.h"

namespace qvk {

inline constexpr int GPU_PROGRAM_NUM_STAGES = 15;
inline constexpr int GPU_PROGRAM_NUM_SUBROUTINE_STAGES = 13;
inline constexpr int GPU_PROGRAM_NUM_VERSION_STAGES = 8;
inline constexpr int GPU_PROGRAM_NUM_VERTEX_ATTRIBS = 16;
inline constexpr int GPU_PROGRAM_MAX_VULKAN_MODULES = 128;

struct QVK_API GpuProgramVertexAttrib {
    int location = -1;
    char name[64] = {};
};

struct QVK_API GpuProgramVkShaderModule {
    int tag = -1;
    uint64_t module = 0;
    char entry_point_name[128] = "main";

    void reset();
};

struct QVK_API GpuProgramConstantBuffer {
    int id;
    int num_blocks = 0;
    int block_size = 0;
    int current_block_index = 0;
    uint64_t reserved[4] = {};

    GpuProgramConstantBuffer();
    int get_block_size() const { return block_size; }
    int get_current_block_index() const { return current_block_index; }
    int get_block_offset_in_bytes() const { return current_block_index * block_size; }
    void set_block_index(int index);
    void inc_block_index();
};

struct QVK_API GpuProgramModelViewParams {
    // Uploaded byte for byte as one uniform block: the order is the block's.
    mat4 model_view_projection, model_view, model_view_2, view, projection, view_projection;
};

// What the renderer's flush needs from its API: a location for a name (-1
// when the program has no such uniform) and the sending of one record.
class QVK_API GpuProgramUniformSink {
public:
    virtual ~GpuProgramUniformSink() = default;
    virtual int uniform_sink_get_location(const char* name) = 0;
    virtual void uniform_sink_send(const GpuProgramUniform& uniform) = 0;
};

class QVK_API GpuProgramData {
public:
    GpuProgramData();
    ~GpuProgramData();
    GpuProgramData(const GpuProgramData&) = delete;
    GpuProgramData& operator=(const GpuProgramData&) = delete;

    // --- life --------------------------------------------------------------
    void init_uniforms();
    void init_data();
    void free_data();
    void kill_uniforms();

    // --- identity ----------------------------------------------------------
    const char* get_gpu_program_name() const { return program_name_.c_str(); }
    void set_gpu_program_name(const char* name);
    int get_gpu_program_id() const { return program_id_; }
    void set_gpu_program_id(int id) { program_id_ = id; }
    Thread& get_thread() { return thread_; }
    Thread* get_thread_ptr() { return &thread_; }
    void update_thread();
    bool check_thread() const;
    static const char* shader_type_to_string(int stage);

    // --- renderer state ----------------------------------------------------
    bool is_bound() const { return bound_; }
    void set_bound_state(bool on) { bound_ = on; }
    uint32_t get_program_handle() const { return program_handle_; }
    void set_program_handle(uint32_t h) { program_handle_ = h; }
    bool get_use_generic_vertex_attribs_state() const { return generic_attribs_; }
    void set_use_generic_vertex_attribs_state(bool on) { generic_attribs_ = on; }
    bool is_builtin_attrib_check_pending() const { return builtin_check_pending_; }
    void set_builtin_attrib_check_pending(bool on) { builtin_check_pending_ = on; }
    bool is_generic_name_scan_pending() const { return generic_scan_pending_; }
    void set_generic_name_scan_pending(bool on) { generic_scan_pending_ = on; }
    bool is_linked() const { return linked_; }
    void set_linked_state(bool on) { linked_ = on; }
    bool is_linking_needed() const { return !linked_; }
    bool is_attrib_binding_pending() const { return attrib_binding_pending_; }
    void set_attrib_binding_pending(bool on) { attrib_binding_pending_ = on; }
    bool is_default_attribs_pending() const { return default_attribs_pending_; }
    void set_default_attribs_pending(bool on) { default_attribs_pending_ = on; }
    bool is_instancing_attribs_pending() const { return instancing_attribs_pending_; }
    void set_instancing_attribs_pending(bool on) { instancing_attribs_pending_ = on; }
    bool is_valid() const { return valid_; }
    void set_valid_state(bool on) { valid_ = on; }
    int get_renderer_id() const { return renderer_id_; }
    void set_renderer_id(int id) { renderer_id_ = id; }
    bool is_spirv() const { return spirv_; }
    void set_spirv_state(bool on) { spirv_ = on; }

    // --- stages (0-14; another stage gives false/null/0) -------------------
    bool is_shader_loaded(int stage) const;
    bool set_shader_loaded_state(int stage, bool on);
    uint32_t get_shader_handle(int stage) const;
    bool set_shader_handle(int stage, uint32_t handle);
    const char* get_shader_source_code(int stage) const;
    // Keeps a copy of at most `length` characters of the text (stops at a zero).
    bool set_shader_source_code(int stage, const char* text, size_t length);
    const char* get_shader_info_log(int stage) const;
    size_t get_shader_info_log_capacity(int stage) const;
    bool set_shader_info_log(int stage, const char* text, size_t length);
    const char* get_info_log() const { return link_log_.text(); }
    size_t get_info_log_capacity() const { return link_log_.capacity; }
    bool set_info_log(const char* text, size_t length);
    const char* get_entry_point_name(int stage) const;
    bool set_entry_point_name(int stage, const char* name);
    bool d3d11_set_entry_point_name(int stage, const char* name) { return set_entry_point_name(stage, name); }
    const char* d3d11_get_entry_point_name(int stage) const;
    void* d3d11_get_shader_ptr(int stage) const;

    // --- version headers (stages 0-7) ------------------------------------------
    // Held whole: a cut directive ("#version 330 co") no longer compiles.
    const char* get_version_header(int stage) const;
    bool set_version_header(int stage, const char* text);

    // --- Vulkan modules -----------------------------------------------------------
    uint32_t add_vulkan_module(int tag, uint64_t module, const char* entry_point_name);
    bool is_vulkan_module_valid(uint32_t index) const;
    const GpuProgramVkShaderModule* get_vulkan_module(uint32_t index) const;
    uint64_t get_num_vulkan_modules() const { return num_vk_modules_; }

    // --- vertex attributes (slots 0-15) ----------------------------------------
    bool init_default_vertex_attribs(bool standard_names);
    bool clear_vertex_attribs();
    bool set_vertex_attrib(const char* name, int slot);
    bool set_vertex_attrib_location(int slot, int location);
    bool set_vertex_attrib_name(int slot, const char* name);
    int get_vertex_attrib_location(int slot) const;
    const char* get_vertex_attrib_name(int slot) const;

    // --- automatic uniform names (null switches one off) ---------------------
    const char* get_model_matrix_uniform_name() const { return auto_names_[0].text(); }
    const char* get_view_matrix_uniform_name() const { return auto_names_[1].text(); }
    const char* get_projection_matrix_uniform_name() const { return auto_names_[2].text(); }
    const char* get_model_view_matrix_uniform_name() const { return auto_names_[3].text(); }
    const char* get_view_projection_matrix_uniform_name() const { return auto_names_[4].text(); }
    const char* get_model_view_projection_matrix_uniform_name() const { return auto_names_[5].text(); }
    const char* get_viewport_uniform_name() const { return auto_names_[6].text(); }
    void set_model_matrix_uniform_name(const char* name) { set_automatic_name(0, name); }
    void set_view_matrix_uniform_name(const char* name) { set_automatic_name(1, name); }
    void set_projection_matrix_uniform_name(const char* name) { set_automatic_name(2, name); }
    void set_model_view_matrix_uniform_name(const char* name) { set_automatic_name(3, name); }
    void set_view_projection_matrix_uniform_name(const char* name) { set_automatic_name(4, name); }
    void set_model_view_projection_matrix_uniform_name(const char* name) { set_automatic_name(5, name); }
    void set_viewport_uniform_name(const char* name) { set_automatic_name(6, name); }

    // --- automatic uniforms by index ---------------------------------------------
    // Objects fill the automatic uniforms on every draw: through these calls
    // each goes straight to its record, found once by name and kept until the
    // records or that name change. Indices are those of the names above.
    enum AutomaticUniform : int {
        AUTOMATIC_MODEL_MATRIX,
        AUTOMATIC_VIEW_MATRIX,
        AUTOMATIC_PROJECTION_MATRIX,
        AUTOMATIC_MODEL_VIEW_MATRIX,
        AUTOMATIC_VIEW_PROJECTION_MATRIX,
        AUTOMATIC_MODEL_VIEW_PROJECTION_MATRIX,
        AUTOMATIC_VIEWPORT,
        AUTOMATIC_UNIFORM_COUNT
    };
    // False when nothing would reach the program: the name is switched off,
    // or the renderer has resolved the record since the last link and the
    // program has no such uniform. The caller may then skip computing it.
    bool automatic_uniform_is_used(int which) const {
        if (which < 0 || which >= AUTOMATIC_UNIFORM_COUNT || !auto_names_[which].present) return false;
        const uint64_t slot = automatic_slots_[which];
        return !(slot != 0 && uniforms_optimized_ && slots_[slot - 1]->location == -1);
    }
    // As set_uniform_4x4f / set_uniform_4f under the automatic name.
    bool set_automatic_uniform_4x4f(int which, const float* m) {
        GpuProgramUniform* u = automatic_record(which, GPU_SHADER_UNIFORM_4X4F);
        if (!u || !m || u->array_count > 1) return set_automatic_by_name(which, m, nullptr);
        if (u->applied_count > 0 && same_m44(u->m44f, m)) return true;
        std::memcpy(u->m44f, m, sizeof u->m44f);
        u->changed = true;
        return true;
    }
    bool set_automatic_uniform_4f(int which, const float* v) {
        GpuProgramUniform* u = automatic_record(which, GPU_SHADER_UNIFORM_4F);
        if (!u || !v) return set_automatic_by_name(which, nullptr, v);
        if (u->applied_count > 0 && same_f(u->f, v, 4)) return true;
        std::memcpy(u->f, v, sizeof(float) * 4);
        u->changed = true;
        return true;
    }

    // --- deferred uniforms by name ---------------------------------------------
    // A found record keeps its kind: a setter of another kind is refused
    // (false, one warning) instead of writing a field the flush never reads.
    // Ints are set per draw as often as floats (texture units, flags), so they
    // take the same in-order path; they have no change detection.
    bool set_uniform_1i(const char* name, int x) {
        const int v[1] = {x};
        return hint_store_i(name, GPU_SHADER_UNIFORM_1I, v, 1) ||
               set_uniform_i_slow(name, GPU_SHADER_UNIFORM_1I, v, 1);
    }
    bool set_uniform_2i(const char* name, int x, int y) {
        const int v[2] = {x, y};
        return hint_store_i(name, GPU_SHADER_UNIFORM_2I, v, 2) ||
               set_uniform_i_slow(name, GPU_SHADER_UNIFORM_2I, v, 2);
    }
    bool set_uniform_3i(const char* name, int x, int y, int z) {
        const int v[3] = {x, y, z};
        return hint_store_i(name, GPU_SHADER_UNIFORM_3I, v, 3) ||
               set_uniform_i_slow(name, GPU_SHADER_UNIFORM_3I, v, 3);
    }
    bool set_uniform_4i(const char* name, int x, int y, int z, int w) {
        const int v[4] = {x, y, z, w};
        return hint_store_i(name, GPU_SHADER_UNIFORM_4I, v, 4) ||
               set_uniform_i_slow(name, GPU_SHADER_UNIFORM_4I, v, 4);
    }
    // The float setters and set_uniform_4x4f run every frame for every drawn
    // object; their common case (same name as last frame, at the same place)
    // is handled inline.
    bool set_uniform_1f(const char* name, float x) {
        const float v[1] = {x};
        return hint_store_f(name, GPU_SHADER_UNIFORM_1F, v, 1) ||
               set_uniform_f_slow(name, GPU_SHADER_UNIFORM_1F, v, 1);
    }
    bool set_uniform_2f(const char* name, float x, float y) {
        const float v[2] = {x, y};
        return hint_store_f(name, GPU_SHADER_UNIFORM_2F, v, 2) ||
               set_uniform_f_slow(name, GPU_SHADER_UNIFORM_2F, v, 2);
    }
    bool set_uniform_3f(const char* name, float x, float y, float z) {
        const float v[3] = {x, y, z};
        return hint_store_f(name, GPU_SHADER_UNIFORM_3F, v, 3) ||
               set_uniform_f_slow(name, GPU_SHADER_UNIFORM_3F, v, 3);
    }
    bool set_uniform_4f(const char* name, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        return hint_store_f(name, GPU_SHADER_UNIFORM_4F, v, 4) ||
               set_uniform_f_slow(name, GPU_SHADER_UNIFORM_4F, v, 4);
    }
    bool set_uniform_1d(const char* name, double x);
    bool set_uniform_2d(const char* name, double x, double y);
    bool set_uniform_3d(const char* name, double x, double y, double z);
    bool set_uniform_4d(const char* name, double x, double y, double z, double w);
    bool set_uniform_1ui(const char* name, uint32_t x);
    bool set_uniform_2ui(const char* name, uint32_t x, uint32_t y);
    bool set_uniform_3ui(const char* name, uint32_t x, uint32_t y, uint32_t z);
    bool set_uniform_4ui(const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
    bool set_uniform_1ui64(const char* name, uint64_t x);
    bool _set_uniform_ui(int code, const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w);

    bool set_uniform_1iv(const char* name, const int* v, int count) {
        return _set_uniform_iv(name, v, count, 1);
    }
    bool set_uniform_2iv(const char* name, const int* v, int count) {
        return _set_uniform_iv(name, v, count, 2);
    }
    bool set_uniform_3iv(const char* name, const int* v, int count) {
        return _set_uniform_iv(name, v, count, 3);
    }
    bool set_uniform_4iv(const char* name, const int* v, int count) {
        return _set_uniform_iv(name, v, count, 4);
    }
    bool set_uniform_1fv(const char* name, const float* v, int count) {
        return _set_uniform_fv(name, v, count, 1);
    }
    bool set_uniform_2fv(const char* name, const float* v, int count) {
        return _set_uniform_fv(name, v, count, 2);
    }
    bool set_uniform_3fv(const char* name, const float* v, int count) {
        return _set_uniform_fv(name, v, count, 3);
    }
    bool set_uniform_4fv(const char* name, const float* v, int count) {
        return _set_uniform_fv(name, v, count, 4);
    }
    bool set_uniform_1dv(const char* name, const double* v, int count) {
        return _set_uniform_dv(name, v, count, 1);
    }
    bool set_uniform_2dv(const char* name, const double* v, int count) {
        return _set_uniform_dv(name, v, count, 2);
    }
    bool set_uniform_3dv(const char* name, const double* v, int count) {
        return _set_uniform_dv(name, v, count, 3);
    }
    bool set_uniform_4dv(const char* name, const double* v, int count) {
        return _set_uniform_dv(name, v, count, 4);
    }
    bool set_uniform_1ui64v(const char* name, const uint64_t* v, int count) {
        return _set_uniform_ui64v(name, v, count, 1);
    }
    bool _set_uniform_iv(const char* name, const int* values, int count, int width);
    bool _set_uniform_fv(const char* name, const float* values, int count, int width);
    bool _set_uniform_dv(const char* name, const double* values, int count, int width);
    bool _set_uniform_ui64v(const char* name, const uint64_t* values, int count, int width);

    bool set_uniform_3x3f(const char* name, const float* m);
    bool set_uniform_4x4f(const char* name, const float* m) {
        return hint_store_m44(name, m) || set_matrices_f(name, GPU_SHADER_UNIFORM_4X4F, m, 1);
    }
    bool set_uniform_3x3d(const char* name, const double* m);
    bool set_uniform_4x4d(const char* name, const double* m);
    // Several float matrices under one name (codes 24 and 25): every matrix is
    // kept, so a later flush sends the whole array.
    bool set_uniform_3x3fv(const char* name, const float* m, int count);
    bool set_uniform_4x4fv(const char* name, const float* m, int count);
    bool set_uniform_subroutine(int stage, const char* uniform_name, const char* subroutine_name);

    // --- records addressed by a key -------------------------------------------
    bool gpu_buffer_set_uniform_1f(uint64_t key, float x);
    bool gpu_buffer_set_uniform_1i(uint64_t key, int x);
    bool gpu_buffer_set_uniform_4f(uint64_t key, float x, float y, float z, float w);
    bool gpu_buffer_set_uniform_4x4f(uint64_t key, const float* m);

    // --- records and flush ------------------------------------------------------
    GpuProgramUniform* find_uniform(const char* name);
    GpuProgramUniform* find_uniform_v2(uint64_t key);
    GpuProgramUniform* get_new_uniform();
    GpuProgramUniform** get_uniforms_list() { return slots_.data(); }
    uint64_t get_num_uniforms() const { return slots_.size(); }
    uint64_t get_num_uniform_records() const { return num_records_; }
    bool need_bind_uniforms();
    // The CPU half of the renderer's flush: resolves locations once (through
    // the location cache, then the sink), then sends each changed record in
    // slot order and clears its mark. Subroutine selections are the renderer's.
    bool uniforms_flush(GpuProgramUniformSink& sink) { return uniforms_flush_to(sink); }
    // The same walk for a sink whose own type the caller names: a final sink
    // then takes each record by a direct call, not a virtual one.
    template <class Sink> bool uniforms_flush_to(Sink& sink) {
        if (slots_.empty()) return true;
        uniforms_resolve_locations(sink);
        // Held in locals: the sends are calls the compiler cannot see into.
        GpuProgramUniform* const* slots = slots_.data();
        const uint64_t count = num_records_;
        for (uint64_t k = 0; k < count; ++k) {
            GpuProgramUniform* u = slots[k];
            if (u->location == -1) {
                u->applied_count = 1;
                u->changed = false;
                continue;
            }
            if (!u->changed) continue;
            sink.uniform_sink_send(*u);
            ++u->applied_count;
            u->changed = false;
        }
        return true;
    }
    // The first half of the flush on its own: unless done since the records
    // last changed, gives every record its location (cache first, then the
    // sink); a record whose name the program does not know is marked unused.
    void uniforms_resolve_locations(GpuProgramUniformSink& sink);

    uint64_t get_subroutine_count(int stage) const {
        return stage >= 0 && stage < GPU_PROGRAM_NUM_SUBROUTINE_STAGES ? subroutine_counts_[stage] : 0;
    }
    // The stage's index array, allocated once with `count` entries.
    uint32_t* get_subroutine_indices(int stage, uint64_t count);

    int _get_uniform_location_from_cache(const char* name) const;
    void _update_uniform_location_cache(const char* name, int location);
    int _get_uniform_subroutine_location_from_cache(const char* name) const;
    void _update_uniform_subroutine_location_cache(const char* name, int location);
    uint32_t _get_subroutine_index_from_cache(const char* name) const;
    void _update_subroutine_index_cache(const char* name, uint32_t index);
    void _clear_uniform_location_cache();
    void _clear_uniform_subroutine_location_cache();
    void _clear_subroutine_index_cache();
    void _clear_all_uniform_caches();
    bool _are_uniforms_optimized() const { return uniforms_optimized_; }
    void _uniforms_optimization_ok() { uniforms_optimized_ = true; }
    void _uniforms_optimization_dirty() { uniforms_optimized_ = false; }
    bool _check_uniforms_optimization();

private:
    // An owned text that may be absent (null), unlike an empty one.
    struct Text {
        std::string s;
        bool present = false;
        const char* text() const { return present ? s.c_str() : nullptr; }
        void set(const char* t) {
            present = t != nullptr;
            s = t ? t : "";
        }
        void clear() { s.clear(), present = false; }
    };
    // A log buffer with the capacity the renderer sees; it grows whenever the
    // new text and its terminator do not fit.
    struct LogBuffer {
        std::unique_ptr<char[]> buf;
        size_t capacity = 0;
        const char* text() const { return buf.get(); }
        bool store(const char* t, size_t length);
        void clear() { buf.reset(), capacity = 0; }
    };
    struct NameCaches;

    // A record name (never empty here, no zero inside) against a caller's
    // text. One test per character: the caller's terminator differs from
    // every character of the record name, so the loop never reads past it.
    static bool same_name(const std::string& record_name, const char* name) {
        const char* a = record_name.data();
        const size_t n = record_name.size();
        if (n == 0) return false;
        for (size_t i = 0; i < n; ++i)
            if (a[i] != name[i]) return false;
        return name[n] == '\0';
    }
    // The record at the in-order hint when it has this name and kind. After
    // the last record the hint wraps to the first: the next frame starts over.
    GpuProgramUniform* hint_match(const char* name, int code) {
        if (!name || num_records_ == 0) return nullptr;
        const uint64_t h = next_hint_ < num_records_ ? next_hint_ : 0;
        if (!same_name(names_[h], name)) return nullptr;
        GpuProgramUniform* u = slots_[h];
        if (u->code != code) return nullptr;
        next_hint_ = h + 1;
        return u;
    }
    // Exact float equality, so a NaN never equals anything (and -0 equals +0,
    // which a byte compare would miss). Matrices, compared on every draw of
    // every object, go four lanes at a time where SSE2 is there; the vector
    // setters keep the scalar compare, as their values were just stored one by
    // one and a wide load of them would stall on store forwarding.
    static bool same_f4(const float* a, const float* b) {
#if defined(__SSE2__)
        return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), _mm_loadu_ps(b))) == 0xF;
#else
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
#endif
    }
    static bool same_m44(const float* a, const float* b) {
        return same_f4(a, b) && same_f4(a + 4, b + 4) && same_f4(a + 8, b + 8) && same_f4(a + 12, b + 12);
    }
    static bool same_f(const float* a, const float* b, int n) {
        for (int k = 0; k < n; ++k)
            if (!(a[k] == b[k])) return false;
        return true;
    }
    bool hint_store_f(const char* name, int code, const float* v, int n) {
        GpuProgramUniform* u = hint_match(name, code);
        if (!u) return false;
        if (u->applied_count > 0 && same_f(u->f, v, n)) return true;
        std::memcpy(u->f, v, sizeof(float) * static_cast<size_t>(n));
        u->changed = true;
        return true;
    }
    bool hint_store_i(const char* name, int code, const int* v, int n) {
        GpuProgramUniform* u = hint_match(name, code);
        if (!u) return false;
        std::memcpy(u->i, v, sizeof(int) * static_cast<size_t>(n));
        u->changed = true;
        return true;
    }
    bool hint_store_m44(const char* name, const float* m) {
        if (!m) return false;
        GpuProgramUniform* u = hint_match(name, GPU_SHADER_UNIFORM_4X4F);
        if (!u) return false;
        if (u->array_count > 1) {
            --next_hint_; // a matrix array turning into one matrix: the full path
            return false;
        }
        if (u->applied_count > 0 && same_m44(u->m44f, m)) return true;
        std::memcpy(u->m44f, m, sizeof u->m44f);
        u->changed = true;
        return true;
    }
    bool set_uniform_f_slow(const char* name, int code, const float* v, int n);
    bool set_uniform_i_slow(const char* name, int code, const int* v, int n);

    void set_automatic_name(int which, const char* name) {
        auto_names_[which].set(name);
        automatic_slots_[which] = 0;
    }
    // The kept record of an automatic uniform when it is still that name's
    // and of this kind; the in-order hint moves past it as a by-name set would.
    GpuProgramUniform* automatic_record(int which, int code) {
        if (which < 0 || which >= AUTOMATIC_UNIFORM_COUNT) return nullptr;
        const uint64_t slot = automatic_slots_[which];
        if (slot == 0 || slot > num_records_) return nullptr;
        GpuProgramUniform* u = slots_[slot - 1];
        if (u->code != code) return nullptr;
        next_hint_ = slot;
        return u;
    }
    // The by-name set, after which the record's slot is kept for next time.
    bool set_automatic_by_name(int which, const float* m44, const float* v4);

    static bool stage_ok(int stage) {
        return stage >= 0 && stage < GPU_PROGRAM_NUM_STAGES;
    }
    void attribs_changed();
    GpuProgramUniform* new_named_record(const char* name, int code);
    // Finds the record for a setter of `code`; creates it when absent. Null
    // when it exists with another kind (logged). `created` tells which.
    GpuProgramUniform* record_for(const char* name, int code, bool* created);
    GpuProgramUniform* keyed_record_for(uint64_t key, int code, bool* created);
    template <class T, size_t N>
    bool set_values(const char* name, int code, const T* values, int n, T (GpuProgramUniform::*field)[N],
                    bool detect);
    template <class T>
    bool set_array(const char* name, int first_code, const T* values, int count, int width,
                   std::vector<T> GpuProgramUniform::*field);
    bool set_matrices_f(const char* name, int code, const float* m, int count);

    std::string program_name_;
    Thread thread_;
    bool bound_ = false;
    uint32_t program_handle_ = 0;
    bool generic_attribs_ = false;
    bool builtin_check_pending_ = true;
    bool generic_scan_pending_ = true;
    bool linked_ = false;
    bool attrib_binding_pending_ = true;
    bool default_attribs_pending_ = true;
    bool instancing_attribs_pending_ = true;
    bool valid_ = false;
    bool shader_loaded_[GPU_PROGRAM_NUM_STAGES] = {};
    uint32_t shader_handles_[GPU_PROGRAM_NUM_STAGES] = {};
    Text sources_[GPU_PROGRAM_NUM_STAGES];
    LogBuffer shader_logs_[GPU_PROGRAM_NUM_STAGES];
    LogBuffer link_log_;
    Text entry_points_[GPU_PROGRAM_NUM_STAGES];
    void* d3d11_shaders_[5] = {};
    int renderer_id_ = 0;
    bool spirv_ = false;
    GpuProgramVkShaderModule vk_modules_[GPU_PROGRAM_MAX_VULKAN_MODULES];
    uint64_t num_vk_modules_ = 0;
    Text auto_names_[7];
    // Slot + 1 of each automatic uniform's record, 0 while not known.
    uint64_t automatic_slots_[AUTOMATIC_UNIFORM_COUNT] = {};
    GpuProgramVertexAttrib attribs_[GPU_PROGRAM_NUM_VERTEX_ATTRIBS];
    bool uniforms_optimized_ = false;

    std::vector<GpuProgramUniform*> slots_;
    uint64_t num_records_ = 0;
    // Name index over the records (views into the records' own names, which
    // never change), plus the slot after the last hit: objects set the same
    // uniforms in the same order every frame, so the next record is usually
    // the one asked for.
    std::unordered_map<std::string_view, uint64_t> by_name_;
    // The record names again, side by side, so that the in-order check reads
    // one small array instead of every record. Keyed records have an empty one.
    std::vector<std::string> names_;
    uint64_t next_hint_ = 0;

    uint64_t subroutine_counts_[GPU_PROGRAM_NUM_SUBROUTINE_STAGES] = {};
    std::unique_ptr<uint32_t[]> subroutine_indices_[GPU_PROGRAM_NUM_SUBROUTINE_STAGES];
    uint64_t subroutine_capacity_[GPU_PROGRAM_NUM_SUBROUTINE_STAGES] = {};
    std::string version_headers_[GPU_PROGRAM_NUM_VERSION_STAGES];
    std::unique_ptr<NameCaches> caches_;
    int program_id_ = -1;
};

} // namespace qvk
