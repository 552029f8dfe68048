// Sections: records; life; identity; stages; version headers; Vulkan modules; vertex attributes;
// record table; setters; keyed records; flush support; caches.
#include "qvk/gpu/gpu_program_data.h"

#include <cstring>

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/shader_interface_names.h"

namespace qvk {

namespace {

// The record table starts with this many empty slots and grows by the same number, so the fifth
// uniform takes it from 4 slots to 8. Slots past num_records_ stay null.
constexpr int kSlotGrowth = 4;

// Indexed by stage number, so the order has to follow the stage constants. Stage 13 has an empty
// name, which is also what shader_type_to_string returns for a stage out of range.
const char* const kStageNames[GPU_PROGRAM_NUM_STAGES] = {"Vertex",
                                                         "Pixel",
                                                         "Geometry",
                                                         "Tessellation control",
                                                         "Tessellation evaluation",
                                                         "Compute",
                                                         "Mesh",
                                                         "Task",
                                                         "RayGen",
                                                         "AnyHit",
                                                         "ClosestHit",
                                                         "Miss",
                                                         "Intersection",
                                                         "",
                                                         "Direct3D effect"};

// Fallback entry points by stage number, used when no name was stored for the stage. Geometry is
// stage 2 and hull is stage 3, so the order is VS, PS, GS, HS, DS and not the pipeline order.
const char* const kD3dEntryPoints[GPU_PROGRAM_NUM_STAGES] = {"VS",   "PS",   "GS",   "HS",   "DS",
                                                             "main", "main", "main", "main", "main",
                                                             "main", "main", "main", "main", "main"};

// Direct3D 11 object slots of stages 0-4: vertex, pixel, hull, domain, geometry.
int d3d11_slot(int stage) {
    // Stage numbers and slots agree only for vertex and pixel. Geometry, stage 2, goes to slot 4,
    // while hull and domain, stages 3 and 4, go to slots 2 and 3. Stages from 5 up have no slot
    // here and give -1.
    static const int slots[5] = {0, 1, 4, 2, 3};
    return stage >= 0 && stage < 5 ? slots[stage] : -1;
}

// Copies at most dst_size - 1 characters and always ends with a zero, so an 8-byte field keeps 7
// characters of a longer name. dst_size must be at least 1, or the subtraction wraps, and src must
// be non-null and must not overlap dst.
void copy_cut(char* dst, size_t dst_size, const char* src) {
    const size_t n = strnlen(src, dst_size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

template <class T> bool same_values(const T* a, const T* b, int n) {
    for (int k = 0; k < n; ++k)
        if (!(a[k] == b[k])) return false; // a NaN never equals anything
    return true;
}

} // namespace

// Results of earlier lookups by name, kept apart from the records so that they last while values
// change. The maps own copies of their names, unlike by_name_, whose keys point into the records.
// The object exists from init_uniforms to kill_uniforms, so the cache functions test for null.
struct GpuProgramData::NameCaches {
    std::unordered_map<std::string, int> uniform_locations;
    std::unordered_map<std::string, int> subroutine_locations;
    std::unordered_map<std::string, uint32_t> subroutine_indices;
};

// --- records ---------------------------------------------------------------------

void GpuProgramVkShaderModule::reset() {
    tag = -1;
    module = 0;
    // This default stands when add_vulkan_module is given a null or empty entry point for the
    // record.
    copy_cut(entry_point_name, sizeof entry_point_name, "main");
}

GpuProgramConstantBuffer::GpuProgramConstantBuffer() : id(GenId()) {}

void GpuProgramConstantBuffer::set_block_index(int index) {
    // An index outside the blocks is ignored and the current block stays selected, so the caller
    // gets no sign of the refusal.
    if (index >= 0 && index < num_blocks) current_block_index = index;
}

void GpuProgramConstantBuffer::inc_block_index() {
    // Steps through the blocks as a ring: with 3 blocks the index goes 0, 1, 2 and back to 0.
    current_block_index = current_block_index < num_blocks - 1 ? current_block_index + 1 : 0;
}

bool GpuProgramData::LogBuffer::store(const char* t, size_t length) {
    // No text means no log: the old one is cleared, so a message from an earlier build can't be
    // taken for the current one, and false tells the caller there is nothing to show.
    if (!t || length == 0) {
        clear();
        return false;
    }
    // The buffer is replaced only when the text and its closing zero don't fit. A 100-character
    // log needs 101 bytes, and a 50-character one can then reuse them. The old text need not be
    // copied over, as it is replaced in full.
    if (length + 1 > capacity) {
        buf = std::make_unique<char[]>(length + 1);
        capacity = length + 1;
    }
    // The given length is only an upper limit, because a zero inside the text ends it earlier. n
    // is therefore at most length, which keeps the closing zero inside the buffer.
    const size_t n = strnlen(t, length);
    std::memcpy(buf.get(), t, n);
    buf[n] = '\0';
    return true;
}

// --- life --------------------------------------------------------------------------

GpuProgramData::GpuProgramData() {
    // The module records get their starting values here, because init_data sets only their count
    // to zero.
    for (auto& m : vk_modules_)
        m.reset();
    init_uniforms();
    init_data();
}

GpuProgramData::~GpuProgramData() {
    // Frees memory on the CPU side only. Shader handles and Direct3D pointers are not released
    // here, so whoever created those GPU objects has to release them before the record goes.
    free_data();
    kill_uniforms();
}

void GpuProgramData::init_uniforms() {
    // Records from an earlier use are deleted first, so calling this twice leaks nothing. It also
    // drops the caches, which is why they are created again afterwards and not before.
    kill_uniforms();
    caches_ = std::make_unique<NameCaches>();
    slots_.assign(kSlotGrowth, nullptr);
}

void GpuProgramData::init_data() {
    // Puts stages, names, logs and flags back to the state of a program that was never loaded.
    // Uniform records and their location caches are left alone; kill_uniforms or init_uniforms
    // deals with those.
    program_id_ = -1;
    program_name_.clear();
    thread_.update();
    renderer_id_ = 0;
    program_handle_ = 0;
    bound_ = generic_attribs_ = linked_ = valid_ = spirv_ = false;
    builtin_check_pending_ = generic_scan_pending_ = true;
    attrib_binding_pending_ = default_attribs_pending_ = instancing_attribs_pending_ = true;
    uniforms_optimized_ = false;
    for (int s = 0; s < GPU_PROGRAM_NUM_STAGES; ++s) {
        shader_loaded_[s] = false;
        shader_handles_[s] = 0;
    }
    // Has to run before the default names are set below, because it clears auto_names_ as well. In
    // the other order the program would end up without any automatic uniform names.
    free_data();
    for (auto*& p : d3d11_shaders_)
        p = nullptr;
    num_vk_modules_ = 0;
    for (auto& h : version_headers_)
        h.clear();
    // The position in this list is the index passed to set_automatic_by_name: 0 is the model
    // matrix, 5 the model-view-projection matrix and 6 the viewport. Changing the order would send
    // values to the wrong uniform.
    const char* defaults[7] = {SHADER_MODEL_MATRIX_NAME,
                               SHADER_VIEW_MATRIX_NAME,
                               SHADER_PROJECTION_MATRIX_NAME,
                               SHADER_MODEL_VIEW_MATRIX_NAME,
                               SHADER_VIEW_PROJECTION_MATRIX_NAME,
                               SHADER_MODEL_VIEW_PROJECTION_MATRIX_NAME,
                               SHADER_VIEWPORT_NAME};
    for (int k = 0; k < 7; ++k)
        set_automatic_name(k, defaults[k]);
    init_default_vertex_attribs(true);
}

void GpuProgramData::free_data() {
    for (int s = 0; s < GPU_PROGRAM_NUM_STAGES; ++s) {
        sources_[s].clear();
        shader_logs_[s].clear();
        entry_points_[s].clear();
    }
    link_log_.clear();
    for (auto& n : auto_names_)
        n.clear();
    // These remember which record serves each automatic uniform. The names they were found by have
    // just been cleared, so they go back to 0, which means none.
    for (auto& slot : automatic_slots_)
        slot = 0;
}

void GpuProgramData::kill_uniforms() {
    // The table owns its records. Its unused tail is null, which delete accepts, so the loop can
    // cover all slots and not just the first num_records_.
    for (auto* u : slots_)
        delete u;
    slots_.clear();
    names_.clear();
    // The keys are views into the names of the records just deleted, so this map must be emptied
    // whenever the records go. A lookup made in between would compare against freed memory.
    by_name_.clear();
    num_records_ = 0;
    next_hint_ = 0;
    for (auto& slot : automatic_slots_)
        slot = 0;
    for (int s = 0; s < GPU_PROGRAM_NUM_SUBROUTINE_STAGES; ++s) {
        subroutine_counts_[s] = 0;
        subroutine_indices_[s].reset();
        subroutine_capacity_[s] = 0;
    }
    caches_.reset();
}

// --- identity ------------------------------------------------------------------------

void GpuProgramData::set_gpu_program_name(const char* name) {
    // A null or empty name keeps the old one. A longer name is cut to 127 characters.
    if (!name || !*name) return;
    program_name_.assign(name, strnlen(name, 127));
}

void GpuProgramData::update_thread() {
    thread_.update();
}

bool GpuProgramData::check_thread() const {
    return Thread() == thread_;
}

const char* GpuProgramData::shader_type_to_string(int stage) {
    return stage_ok(stage) ? kStageNames[stage] : "";
}

// --- stages --------------------------------------------------------------------------

bool GpuProgramData::is_shader_loaded(int stage) const {
    return stage_ok(stage) && shader_loaded_[stage];
}

bool GpuProgramData::set_shader_loaded_state(int stage, bool on) {
    // The return value says whether the stage exists, not whether it is loaded: setting a valid
    // stage to false still returns true.
    if (!stage_ok(stage)) return false;
    shader_loaded_[stage] = on;
    return true;
}

uint32_t GpuProgramData::get_shader_handle(int stage) const {
    // Zero stands both for a stage without a shader object and for a stage number out of range.
    return stage_ok(stage) ? shader_handles_[stage] : 0;
}

bool GpuProgramData::set_shader_handle(int stage, uint32_t handle) {
    if (!stage_ok(stage)) return false;
    shader_handles_[stage] = handle;
    return true;
}

const char* GpuProgramData::get_shader_source_code(int stage) const {
    return stage_ok(stage) ? sources_[stage].text() : nullptr;
}

bool GpuProgramData::set_shader_source_code(int stage, const char* text, size_t length) {
    if (!stage_ok(stage)) return false;
    // Null removes the source and counts as success. An empty text is different: it is stored and
    // marked as present, so "no source" and "a source with nothing in it" can be told apart.
    if (!text) {
        sources_[stage].clear();
        return true;
    }
    sources_[stage].s.assign(text, strnlen(text, length));
    sources_[stage].present = true;
    return true;
}

const char* GpuProgramData::get_shader_info_log(int stage) const {
    return stage_ok(stage) ? shader_logs_[stage].text() : nullptr;
}

size_t GpuProgramData::get_shader_info_log_capacity(int stage) const {
    // This is the size of the allocated buffer with room for the closing zero, not the length of
    // the text, which can be much shorter after a long log was stored earlier.
    return stage_ok(stage) ? shader_logs_[stage].capacity : 0;
}

bool GpuProgramData::set_shader_info_log(int stage, const char* text, size_t length) {
    // False has two meanings here: the stage doesn't exist, or the text was null or empty, in
    // which case the log of the stage has been cleared.
    return stage_ok(stage) && shader_logs_[stage].store(text, length);
}

bool GpuProgramData::set_info_log(const char* text, size_t length) {
    return link_log_.store(text, length);
}

const char* GpuProgramData::get_entry_point_name(int stage) const {
    return stage_ok(stage) ? entry_points_[stage].text() : nullptr;
}

bool GpuProgramData::set_entry_point_name(int stage, const char* name) {
    if (!stage_ok(stage)) return false;
    // An empty name is stored as no name at all, so d3d11_get_entry_point_name falls back to its
    // table and does not return an empty string.
    if (name && *name)
        entry_points_[stage].set(name);
    else
        entry_points_[stage].clear();
    return true;
}

const char* GpuProgramData::d3d11_get_entry_point_name(int stage) const {
    if (!stage_ok(stage)) return nullptr;
    const char* stored = entry_points_[stage].text();
    // A stored name wins over the table. For stage 3 with nothing stored the answer is "HS", and
    // for the compute stage it is "main".
    return stored ? stored : kD3dEntryPoints[stage];
}

void* GpuProgramData::d3d11_get_shader_ptr(int stage) const {
    const int slot = d3d11_slot(stage);
    return slot < 0 ? nullptr : d3d11_shaders_[slot];
}

// --- version headers -------------------------------------------------------------------

const char* GpuProgramData::get_version_header(int stage) const {
    if (stage < 0 || stage >= GPU_PROGRAM_NUM_VERSION_STAGES) return nullptr;
    return version_headers_[stage].c_str();
}

bool GpuProgramData::set_version_header(int stage, const char* text) {
    if (!text || stage < 0 || stage >= GPU_PROGRAM_NUM_VERSION_STAGES) return false;
    version_headers_[stage] = text;
    // The line break ends the header, so source text placed right after it starts on its own line,
    // as a #version directive needs. An empty header stays empty and adds no blank line.
    if (!version_headers_[stage].empty()) version_headers_[stage] += '\n';
    return true;
}

// --- Vulkan modules ----------------------------------------------------------------------

uint32_t GpuProgramData::add_vulkan_module(int tag, uint64_t module, const char* entry_point_name) {
    // Returns the index of the new record, starting at 0, or UINT32_MAX when the table is full.
    // The caller has to test for that value before using the result as an index.
    if (num_vk_modules_ >= GPU_PROGRAM_MAX_VULKAN_MODULES) return UINT32_MAX;
    auto& m = vk_modules_[num_vk_modules_];
    m.tag = tag;
    m.module = module;
    if (entry_point_name && *entry_point_name)
        copy_cut(m.entry_point_name, sizeof m.entry_point_name, entry_point_name);
    return static_cast<uint32_t>(num_vk_modules_++);
}

bool GpuProgramData::is_vulkan_module_valid(uint32_t index) const {
    return index < GPU_PROGRAM_MAX_VULKAN_MODULES && vk_modules_[index].module != 0;
}

const GpuProgramVkShaderModule* GpuProgramData::get_vulkan_module(uint32_t index) const {
    return index < GPU_PROGRAM_MAX_VULKAN_MODULES ? &vk_modules_[index] : nullptr;
}

// --- vertex attributes ----------------------------------------------------------------------

void GpuProgramData::attribs_changed() {
    // Attribute names and locations take effect when a program is linked, so each change to the
    // table clears the linked flag and asks for the bindings to be made again.
    linked_ = false;
    attrib_binding_pending_ = true;
}

bool GpuProgramData::init_default_vertex_attribs(bool standard_names) {
    for (int k = 0; k < GPU_PROGRAM_NUM_VERTEX_ATTRIBS; ++k) {
        attribs_[k].location = k;
        // Each slot first gets a numbered name, and the standard vertex and instance slots then
        // have it overwritten. Slots past those, or all of them when standard_names is false, keep
        // the numbered one. The location equals the slot number in either case.
        shader_attrib_numbered_name(SHADER_ATTRIB_PREFIX, k, attribs_[k].name, sizeof attribs_[k].name);
        if (standard_names && k < SHADER_NUM_STD_VERTEX_ATTRIBS + SHADER_NUM_STD_INSTANCE_ATTRIBS)
            shader_default_program_attrib_name(k, attribs_[k].name, sizeof attribs_[k].name);
    }
    attribs_changed();
    return true;
}

bool GpuProgramData::clear_vertex_attribs() {
    for (auto& a : attribs_) {
        // -1 marks a slot as having no location, the same value get_vertex_attrib_location returns
        // for a slot out of range.
        a.location = -1;
        a.name[0] = '\0';
    }
    attribs_changed();
    return true;
}

bool GpuProgramData::set_vertex_attrib(const char* name, int slot) {
    if (slot < 0 || slot >= GPU_PROGRAM_NUM_VERTEX_ATTRIBS || !name || !*name) return false;
    copy_cut(attribs_[slot].name, sizeof attribs_[slot].name, name);
    // Sets the location back to the slot number, even if set_vertex_attrib_location had moved it.
    // To rename a slot and keep its location, use set_vertex_attrib_name.
    attribs_[slot].location = slot;
    attribs_changed();
    return true;
}

bool GpuProgramData::set_vertex_attrib_location(int slot, int location) {
    if (slot < 0 || slot >= GPU_PROGRAM_NUM_VERTEX_ATTRIBS) return false;
    attribs_[slot].location = location;
    attribs_changed();
    return true;
}

bool GpuProgramData::set_vertex_attrib_name(int slot, const char* name) {
    if (slot < 0 || slot >= GPU_PROGRAM_NUM_VERTEX_ATTRIBS || !name || !*name) return false;
    copy_cut(attribs_[slot].name, sizeof attribs_[slot].name, name);
    attribs_changed();
    return true;
}

int GpuProgramData::get_vertex_attrib_location(int slot) const {
    return slot >= 0 && slot < GPU_PROGRAM_NUM_VERTEX_ATTRIBS ? attribs_[slot].location : -1;
}

const char* GpuProgramData::get_vertex_attrib_name(int slot) const {
    return slot >= 0 && slot < GPU_PROGRAM_NUM_VERTEX_ATTRIBS ? attribs_[slot].name : nullptr;
}

// --- record table --------------------------------------------------------------------------------

GpuProgramUniform* GpuProgramData::get_new_uniform() {
    // After kill_uniforms both the table and the caches are gone, so the first new record builds
    // them again.
    if (slots_.empty() && !caches_) init_uniforms();
    if (num_records_ == slots_.size()) slots_.resize(slots_.size() + kSlotGrowth, nullptr);
    // names_ runs parallel to slots_, which lets find_uniform compare a name without touching the
    // record. The entry of a keyed record stays empty.
    if (names_.size() < slots_.size()) names_.resize(slots_.size());
    auto* u = new GpuProgramUniform();
    // Records are allocated one by one and the table holds pointers, so growing it never moves a
    // record. by_name_ relies on this, since its keys point at the names inside. The caller still
    // has to fill in the name or key and the kind.
    slots_[num_records_++] = u;
    return u;
}

GpuProgramUniform* GpuProgramData::find_uniform(const char* name) {
    if (!name) return nullptr;
    if (num_records_ > 0) {
        // Compared in place: objects set the same names in the same order every
        // frame, and a length scan plus a library compare would cost more than
        // the rest of the setter.
        const uint64_t h = next_hint_ < num_records_ ? next_hint_ : 0;
        // The guess is the record after the last one found. With A, B and C set in that order each
        // frame, the hint is 3 after C, which is past the end, so the next search starts at 0 and
        // meets A at once.
        if (same_name(names_[h], name)) {
            next_hint_ = h + 1;
            return slots_[h];
        }
    }
    const auto it = by_name_.find(std::string_view(name));
    if (it == by_name_.end()) return nullptr;
    // A wrong guess costs one map lookup and then puts the hint back in step. If B is skipped, C
    // is missed at index 1, found by the map at index 2, and the hint moves on to 3.
    next_hint_ = it->second + 1;
    return slots_[it->second];
}

bool GpuProgramData::set_automatic_by_name(int which, const float* m44, const float* v4) {
    if (which < 0 || which >= AUTOMATIC_UNIFORM_COUNT) return false;
    const char* name = auto_names_[which].text();
    if (!name) return false;
    // The matrix is used when there is one, else the vector; with neither, nothing is set. On
    // success the slot remembered below is the record index plus one, so record 4 is kept as 5 and
    // 0 stays free to mean none.
    const bool ok = m44 ? set_uniform_4x4f(name, m44) : v4 && set_uniform_4f(name, v4[0], v4[1], v4[2], v4[3]);
    // A set that found or made the record leaves the hint just past it.
    if (ok && next_hint_ > 0 && next_hint_ <= num_records_ && names_[next_hint_ - 1] == name)
        automatic_slots_[which] = next_hint_;
    return ok;
}

GpuProgramUniform* GpuProgramData::find_uniform_v2(uint64_t key) {
    // A plain scan over all records, returning the first match. The test for an empty name is
    // needed because named and keyed records share the table, and a named one may hold the same
    // value in buffer_key.
    for (uint64_t k = 0; k < num_records_; ++k)
        if (slots_[k]->buffer_key == key && slots_[k]->name.empty()) return slots_[k];
    return nullptr;
}

GpuProgramUniform* GpuProgramData::new_named_record(const char* name, int code) {
    GpuProgramUniform* u = get_new_uniform();
    u->name = name;
    u->code = code;
    u->changed = true;
    // The key has to be a view of the record's own name, because the text behind the caller's
    // pointer may be gone after the call. get_new_uniform has already counted the record, so its
    // index is num_records_ - 1.
    by_name_.emplace(std::string_view(u->name), num_records_ - 1);
    names_[num_records_ - 1] = u->name;
    next_hint_ = num_records_;
    // The new record has no location yet, so the next uniforms_resolve_locations must not return
    // early.
    uniforms_optimized_ = false;
    return u;
}

GpuProgramUniform* GpuProgramData::record_for(const char* name, int code, bool* created) {
    *created = false;
    if (!*name) {
        // No program has a nameless uniform, and a record without a name is
        // what the keyed setters look for.
        LogMgr::get().tracef_warning("GPU program %s - a uniform without a name is ignored.",
                                     program_name_.c_str());
        return nullptr;
    }
    GpuProgramUniform* u = find_uniform(name);
    if (!u) {
        *created = true;
        return new_named_record(name, code);
    }
    // The kind is fixed by the first call for a name. A later call with another kind gets null and
    // a warning, which protects code that reads the value by kind from finding the wrong field
    // filled.
    if (u->code == code) return u;
    LogMgr::get().tracef_warning("GPU program %s - uniform %s is a %s, not a %s: value ignored.",
                                 program_name_.c_str(), name, gpu_shader_uniform_kind_name(u->code),
                                 gpu_shader_uniform_kind_name(code));
    return nullptr;
}

GpuProgramUniform* GpuProgramData::keyed_record_for(uint64_t key, int code, bool* created) {
    *created = false;
    GpuProgramUniform* u = find_uniform_v2(key);
    if (!u) {
        *created = true;
        // A keyed record is added to neither by_name_ nor names_ and leaves the search hint alone,
        // so it can be reached only through its key. The rule that a kind never changes is the
        // same as for named records.
        u = get_new_uniform();
        u->code = code;
        u->buffer_key = key;
        u->changed = true;
        uniforms_optimized_ = false;
        return u;
    }
    if (u->code == code) return u;
    LogMgr::get().tracef_warning("GPU program %s - uniform key %llu is a %s, not a %s: value ignored.",
                                 program_name_.c_str(), static_cast<unsigned long long>(key),
                                 gpu_shader_uniform_kind_name(u->code), gpu_shader_uniform_kind_name(code));
    return nullptr;
}

// --- setters -------------------------------------------------------------------------------------

template <class T, size_t N>
bool GpuProgramData::set_values(const char* name, int code, const T* values, int n,
                                T (GpuProgramUniform::*field)[N], bool detect) {
    if (!name || !values) return false;
    bool created = false;
    GpuProgramUniform* u = record_for(name, code, &created);
    if (!u) return false;
    T* dst = u->*field;
    // An equal value may be skipped only when the record has been applied at least once. The
    // changed flag is left as it is, so setting 2.0 twice before a flush still sends it. A record
    // made by this call has nothing stored to compare with.
    if (!created && detect && u->applied_count > 0 && same_values(dst, values, n)) return true;
    // n is not checked against the size of the field here. The callers keep it between 1 and 4.
    std::memcpy(dst, values, sizeof(T) * n);
    u->changed = true;
    return true;
}

bool GpuProgramData::set_uniform_i_slow(const char* name, int code, const int* v, int n) {
    switch (n) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Integers are stored and marked as changed on each call, even when the value is the same.
        // Only the float setter below asks for the comparison.
        return set_values(name, code, v, n, &GpuProgramUniform::i, false);
    default:
        return false;
    }
}
bool GpuProgramData::set_uniform_f_slow(const char* name, int code, const float* v, int n) {
    switch (n) {
    case 1:
    case 2:
    case 3:
    case 4:
        return set_values(name, code, v, n, &GpuProgramUniform::f, true);
    default:
        return false;
    }
}
bool GpuProgramData::set_uniform_1d(const char* name, double x) {
    const double v[1] = {x};
    return set_values(name, GPU_SHADER_UNIFORM_1D, v, 1, &GpuProgramUniform::d, false);
}
bool GpuProgramData::set_uniform_2d(const char* name, double x, double y) {
    const double v[2] = {x, y};
    return set_values(name, GPU_SHADER_UNIFORM_2D, v, 2, &GpuProgramUniform::d, false);
}
bool GpuProgramData::set_uniform_3d(const char* name, double x, double y, double z) {
    const double v[3] = {x, y, z};
    return set_values(name, GPU_SHADER_UNIFORM_3D, v, 3, &GpuProgramUniform::d, false);
}
bool GpuProgramData::set_uniform_4d(const char* name, double x, double y, double z, double w) {
    const double v[4] = {x, y, z, w};
    return set_values(name, GPU_SHADER_UNIFORM_4D, v, 4, &GpuProgramUniform::d, false);
}
bool GpuProgramData::set_uniform_1ui(const char* name, uint32_t x) {
    return _set_uniform_ui(GPU_SHADER_UNIFORM_1UI, name, x, 0, 0, 0);
}
bool GpuProgramData::set_uniform_2ui(const char* name, uint32_t x, uint32_t y) {
    return _set_uniform_ui(GPU_SHADER_UNIFORM_2UI, name, x, y, 0, 0);
}
bool GpuProgramData::set_uniform_3ui(const char* name, uint32_t x, uint32_t y, uint32_t z) {
    return _set_uniform_ui(GPU_SHADER_UNIFORM_3UI, name, x, y, z, 0);
}
bool GpuProgramData::set_uniform_4ui(const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return _set_uniform_ui(GPU_SHADER_UNIFORM_4UI, name, x, y, z, w);
}
bool GpuProgramData::_set_uniform_ui(int code, const char* name, uint32_t x, uint32_t y, uint32_t z,
                                     uint32_t w) {
    // This check and the four setters above depend on the codes for one to four unsigned values
    // being consecutive.
    if (code < GPU_SHADER_UNIFORM_1UI || code > GPU_SHADER_UNIFORM_4UI) return false;
    const uint32_t v[4] = {x, y, z, w};
    // Four values are copied whatever the kind, so a two-value uniform holds x, y, 0, 0 and
    // nothing is left over in the tail.
    return set_values(name, code, v, 4, &GpuProgramUniform::ui, false);
}
bool GpuProgramData::set_uniform_1ui64(const char* name, uint64_t x) {
    const uint64_t v[1] = {x};
    if (!name) return false;
    bool created = false;
    GpuProgramUniform* u = record_for(name, GPU_SHADER_UNIFORM_1UI64, &created);
    if (!u) return false;
    // The field is a single number and not an array, so this setter can't go through set_values
    // and repeats its steps without a comparison.
    u->ui64 = v[0];
    u->changed = true;
    return true;
}

template <class T>
bool GpuProgramData::set_array(const char* name, int first_code, const T* values, int count, int width,
                               std::vector<T> GpuProgramUniform::*field) {
    // A count of zero is accepted and stores an empty array. Otherwise values must hold count x
    // width readable numbers, as the array is copied without any further check.
    if (!name || !values || count < 0 || width < 1 || width > 4) return false;
    bool created = false;
    // The kind is worked out from the width: a three-wide float array becomes the one-wide code
    // plus 2. The codes of each array family therefore have to stay consecutive, in order of
    // width.
    GpuProgramUniform* u = record_for(name, first_code + width - 1, &created);
    if (!u) return false;
    // The size always follows count x width, so a record can never be read or
    // written past its own array whatever the previous call stored.
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(width);
    try {
        (u->*field).assign(values, values + n);
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("GPU program %s - uniform %s: array of %zu values not stored: %s",
                                   program_name_.c_str(), name, n, e.what());
        return false;
    }
    // The count and the changed flag are updated only after the copy has succeeded, so a failed
    // allocation doesn't announce an array of the new size.
    u->array_count = count;
    u->changed = true;
    return true;
}

bool GpuProgramData::_set_uniform_iv(const char* name, const int* values, int count, int width) {
    // The count is in elements of the given width: 5 elements of width 2 read 10 integers.
    return set_array(name, GPU_SHADER_UNIFORM_1IV, values, count, width, &GpuProgramUniform::iv);
}
bool GpuProgramData::_set_uniform_fv(const char* name, const float* values, int count, int width) {
    return set_array(name, GPU_SHADER_UNIFORM_1FV, values, count, width, &GpuProgramUniform::fv);
}
bool GpuProgramData::_set_uniform_dv(const char* name, const double* values, int count, int width) {
    return set_array(name, GPU_SHADER_UNIFORM_1DV, values, count, width, &GpuProgramUniform::dv);
}
bool GpuProgramData::_set_uniform_ui64v(const char* name, const uint64_t* values, int count, int width) {
    return set_array(name, GPU_SHADER_UNIFORM_1UI64V, values, count, width, &GpuProgramUniform::ui64v);
}

bool GpuProgramData::set_matrices_f(const char* name, int code, const float* m, int count) {
    if (!name || !m || count < 1) return false;
    // Turns the byte size of the kind into a number of floats, so a 64-byte matrix gives 16. The
    // size in the kinds table has to match the matrix field of the record, because it sets how
    // much is copied.
    const int elems = GPU_SHADER_UNIFORM_KINDS[code].size / static_cast<int>(sizeof(float));
    bool created = false;
    GpuProgramUniform* u = record_for(name, code, &created);
    if (!u) return false;
    float* single = code == GPU_SHADER_UNIFORM_3X3F ? u->m33f : u->m44f;
    // Only a single 4x4 matrix can be skipped as unchanged. The test on array_count matters: if
    // the last call stored three matrices and this one repeats the first of them, the values match
    // but the record still has to turn from an array into a single matrix.
    if (count == 1 && code == GPU_SHADER_UNIFORM_4X4F && !created && u->applied_count > 0 &&
        u->array_count <= 1 && same_values(single, m, elems))
        return true;
    // The single field always receives the first matrix. For a larger count fv also holds the
    // whole run including that first one, so three 3x3 matrices put 9 floats here and 27 in fv.
    std::memcpy(single, m, sizeof(float) * elems);
    try {
        if (count > 1)
            u->fv.assign(m, m + static_cast<size_t>(count) * elems);
        else
            u->fv.clear();
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("GPU program %s - uniform %s: %d matrices not stored: %s",
                                   program_name_.c_str(), name, count, e.what());
        return false;
    }
    // Zero, not one, marks a single matrix, which tells a reader to use the matrix field and not
    // fv.
    u->array_count = count > 1 ? count : 0;
    u->changed = true;
    return true;
}

bool GpuProgramData::set_uniform_3x3f(const char* name, const float* m) {
    return set_matrices_f(name, GPU_SHADER_UNIFORM_3X3F, m, 1);
}
bool GpuProgramData::set_uniform_3x3fv(const char* name, const float* m, int count) {
    return set_matrices_f(name, GPU_SHADER_UNIFORM_3X3F, m, count);
}
bool GpuProgramData::set_uniform_4x4fv(const char* name, const float* m, int count) {
    return set_matrices_f(name, GPU_SHADER_UNIFORM_4X4F, m, count);
}
bool GpuProgramData::set_uniform_3x3d(const char* name, const double* m) {
    if (!name || !m) return false;
    bool created = false;
    GpuProgramUniform* u = record_for(name, GPU_SHADER_UNIFORM_3X3D, &created);
    if (!u) return false;
    // Copies the whole matrix field, so m must point at a full matrix. Double matrices are marked
    // as changed on each call, without a comparison.
    std::memcpy(u->m33d, m, sizeof u->m33d);
    u->changed = true;
    return true;
}
bool GpuProgramData::set_uniform_4x4d(const char* name, const double* m) {
    if (!name || !m) return false;
    bool created = false;
    GpuProgramUniform* u = record_for(name, GPU_SHADER_UNIFORM_4X4D, &created);
    if (!u) return false;
    std::memcpy(u->m44d, m, sizeof u->m44d);
    u->changed = true;
    return true;
}

bool GpuProgramData::set_uniform_subroutine(int stage, const char* uniform_name,
                                            const char* subroutine_name) {
    if (!uniform_name || !subroutine_name || stage < 0 || stage >= GPU_PROGRAM_NUM_SUBROUTINE_STAGES)
        return false;
    bool created = false;
    GpuProgramUniform* u = record_for(uniform_name, GPU_SHADER_UNIFORM_SUBROUTINE, &created);
    if (!u) return false;
    // A new record is already marked as changed, so only its stage and name are filled in. The
    // stage count goes up here alone, so choosing another subroutine later doesn't count the same
    // uniform twice.
    if (created) {
        u->subroutine_stage = stage;
        u->subroutine_name = subroutine_name;
        ++subroutine_counts_[stage];
        return true;
    }
    if (u->subroutine_name != subroutine_name) {
        u->subroutine_name = subroutine_name;
        u->changed = true;
        // A new choice needs another pass over the locations, so the early return in
        // uniforms_resolve_locations is switched off. Naming the same subroutine again costs only
        // the comparison.
        uniforms_optimized_ = false;
    }
    return true;
}

// --- keyed records ---------------------------------------------------------------------------------

bool GpuProgramData::gpu_buffer_set_uniform_1f(uint64_t key, float x) {
    bool created = false;
    GpuProgramUniform* u = keyed_record_for(key, GPU_SHADER_UNIFORM_1F, &created);
    if (!u) return false;
    // Follows the same rule as named floats: an equal value is dropped only after the record has
    // been applied once, and a pending change stays pending.
    if (!created && u->applied_count > 0 && same_values(u->f, &x, 1)) return true;
    u->f[0] = x;
    u->changed = true;
    return true;
}

bool GpuProgramData::gpu_buffer_set_uniform_1i(uint64_t key, int x) {
    bool created = false;
    GpuProgramUniform* u = keyed_record_for(key, GPU_SHADER_UNIFORM_1I, &created);
    if (!u) return false;
    // Stored without a comparison, like the named integers.
    u->i[0] = x;
    u->changed = true;
    return true;
}

bool GpuProgramData::gpu_buffer_set_uniform_4f(uint64_t key, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    bool created = false;
    GpuProgramUniform* u = keyed_record_for(key, GPU_SHADER_UNIFORM_4F, &created);
    if (!u) return false;
    if (!created && u->applied_count > 0 && same_values(u->f, v, 4)) return true;
    std::memcpy(u->f, v, sizeof v);
    u->changed = true;
    return true;
}

bool GpuProgramData::gpu_buffer_set_uniform_4x4f(uint64_t key, const float* m) {
    if (!m) return false;
    bool created = false;
    GpuProgramUniform* u = keyed_record_for(key, GPU_SHADER_UNIFORM_4X4F, &created);
    if (!u) return false;
    // m has to point at 16 floats, all of which are compared and then copied.
    if (!created && u->applied_count > 0 && same_values(u->m44f, m, 16)) return true;
    std::memcpy(u->m44f, m, sizeof u->m44f);
    u->changed = true;
    return true;
}

// --- flush support ------------------------------------------------------------------------------------

bool GpuProgramData::need_bind_uniforms() {
    // False only when the table itself is gone. A table with empty slots and no records still
    // returns true, so the result does not say that there are uniforms to send.
    if (slots_.empty()) return false;
    // The loop stops at num_records_ because the slots after it are null and can't be written
    // through.
    for (uint64_t k = 0; k < num_records_; ++k)
        slots_[k]->changed = true;
    uniforms_optimized_ = false;
    return true;
}

void GpuProgramData::uniforms_resolve_locations(GpuProgramUniformSink& sink) {
    if (uniforms_optimized_) return;
    for (uint64_t k = 0; k < num_records_; ++k) {
        GpuProgramUniform* u = slots_[k];
        const int cached = _get_uniform_location_from_cache(u->name.c_str());
        // A known location is reused without asking the renderer, and the changed flag is left
        // alone, so a value that was already sent is not sent again just because another uniform
        // was added.
        if (cached >= 0) {
            u->location = cached;
            continue;
        }
        // A record without a name has nothing to look up, so it gets -1 and the renderer is not
        // asked.
        const int loc = u->name.empty() ? -1 : sink.uniform_sink_get_location(u->name.c_str());
        u->location = loc;
        // A uniform the program doesn't have is taken out of the flush, and one just found is
        // marked to be sent. Only found locations are cached, so a missing name is asked for again
        // on the next full pass.
        u->changed = loc >= 0;
        if (loc >= 0) _update_uniform_location_cache(u->name.c_str(), loc);
    }
    // Set even when some names were not found. Otherwise a single unused uniform would bring back
    // the whole pass on each flush. New records and cleared caches switch it off again.
    uniforms_optimized_ = true;
}

uint32_t* GpuProgramData::get_subroutine_indices(int stage, uint64_t count) {
    if (stage < 0 || stage >= GPU_PROGRAM_NUM_SUBROUTINE_STAGES || count == 0) return nullptr;
    // A stage that gained subroutine uniforms since the array was made needs a
    // larger one, or the renderer would write past it.
    if (count > subroutine_capacity_[stage]) {
        // The new array starts as zeros and the old contents are dropped, so the caller has to
        // fill all count entries. A smaller count later gets the same, larger array back. The
        // record keeps ownership.
        subroutine_indices_[stage] = std::make_unique<uint32_t[]>(count);
        subroutine_capacity_[stage] = count;
    }
    return subroutine_indices_[stage].get();
}

// --- caches ---------------------------------------------------------------------------------------------

namespace {

template <class Map, class V> V cache_get(const Map* m, const char* name, V absent) {
    if (!m || !name) return absent;
    // Uses find and not the index operator, which would add an entry for each unknown name and
    // turn a miss into a false hit on the next call.
    const auto it = m->find(name);
    return it == m->end() ? absent : it->second;
}

} // namespace

int GpuProgramData::_get_uniform_location_from_cache(const char* name) const {
    return cache_get(caches_ ? &caches_->uniform_locations : nullptr, name, -1);
}
void GpuProgramData::_update_uniform_location_cache(const char* name, int location) {
    if (caches_ && name) caches_->uniform_locations[name] = location;
}
int GpuProgramData::_get_uniform_subroutine_location_from_cache(const char* name) const {
    return cache_get(caches_ ? &caches_->subroutine_locations : nullptr, name, -1);
}
void GpuProgramData::_update_uniform_subroutine_location_cache(const char* name, int location) {
    if (caches_ && name) caches_->subroutine_locations[name] = location;
}
uint32_t GpuProgramData::_get_subroutine_index_from_cache(const char* name) const {
    // UINT32_MAX means not cached, because 0 is a valid subroutine index.
    return cache_get(caches_ ? &caches_->subroutine_indices : nullptr, name, UINT32_MAX);
}
void GpuProgramData::_update_subroutine_index_cache(const char* name, uint32_t index) {
    if (caches_ && name) caches_->subroutine_indices[name] = index;
}
void GpuProgramData::_clear_uniform_location_cache() {
    // Locations belong to one linked build of the program, so they have to be forgotten when it is
    // linked again. Clearing the flag as well is what makes the next resolve fetch new ones.
    if (caches_) caches_->uniform_locations.clear();
    uniforms_optimized_ = false;
}
void GpuProgramData::_clear_uniform_subroutine_location_cache() {
    if (caches_) caches_->subroutine_locations.clear();
    uniforms_optimized_ = false;
}
void GpuProgramData::_clear_subroutine_index_cache() {
    if (caches_) caches_->subroutine_indices.clear();
    uniforms_optimized_ = false;
}
void GpuProgramData::_clear_all_uniform_caches() {
    _clear_uniform_location_cache();
    _clear_uniform_subroutine_location_cache();
    _clear_subroutine_index_cache();
    for (int s = 0; s < GPU_PROGRAM_NUM_SUBROUTINE_STAGES; ++s) {
        // The array and its capacity have to be reset together: with the old capacity left
        // standing, get_subroutine_indices would skip the allocation and return null. The
        // subroutine counts stay, because the records do.
        subroutine_indices_[s].reset();
        subroutine_capacity_[s] = 0;
    }
}

bool GpuProgramData::_check_uniforms_optimization() {
    bool ok = true;
    for (uint64_t k = 0; k < num_records_; ++k)
        if (slots_[k]->location == -1) ok = false;
    uniforms_optimized_ = ok;
    return ok;
}

} // namespace qvk
