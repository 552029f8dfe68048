/*
 * Builds GPU programs from source text, effect text, SPIR-V or SMOL-V and keeps them registered as
 * resources of one shared manager. File-based entry points first load their stages into buffers
 * that free themselves, then pass them to the in-memory builders. Those walk the stages in a fixed
 * order and hand each one to GpuProgram, which does the loading. The init path closes in
 * finish_build, which records validity and registers the program, so failed builds are registered
 * too. Default headers are shared state and should be set before the text build that is to use
 * them.
 */
#include "qvk/gpu/gpu_program_mgr.h"

#include <cstring>
#include <memory>

#include "qvk/core/log_mgr.h"
#include "qvk/core/singleton.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/utils/files.h"

namespace qvk {

namespace {

// Stage codes run from 0 to 7 and index every per-stage array here. The literal 8 in the array
// parameters of build_from_blobs and load_blobs has to change together with this value.
constexpr int kNumBuildStages = 8;
// Stage codes in the order stages are built: vertex, tessellation control,
// tessellation evaluation, geometry, pixel, compute, mesh, task.
constexpr int kBuildOrder[kNumBuildStages] = {0, 3, 4, 2, 1, 5, 6, 7};

// Owns one text buffer from the file utilities and releases it with their own free function. It
// must not be copied, since both copies would free the same pointer.
struct FileText {
    char* p = nullptr;
    uint64_t size = 0;
    ~FileText() {
        if (p) utils::file_content_free(p);
    }
};

// Holds one stage's SPIR-V in one of two forms, because each needs a different release: owned is a
// decoded array freed with delete[], file is a raw buffer that goes back to the file utilities.
// The size member applies to whichever is set.
struct SpirvBlob {
    std::unique_ptr<unsigned char[]> owned;
    char* file = nullptr;
    uint64_t size = 0;
    ~SpirvBlob() {
        if (file) utils::file_content_free(file);
    }
    // Gives null when neither form was loaded, which build_from_blobs treats as an absent stage.
    const unsigned char* bytes() const {
        return owned ? owned.get() : reinterpret_cast<const unsigned char*>(file);
    }
};

} // namespace

std::atomic<GpuProgramMgr*> GpuProgramMgr::instance_{nullptr};

GpuProgramMgr& GpuProgramMgr::get() {
    return *singleton_get(instance_, [] { return new GpuProgramMgr(); });
}

GpuProgramMgr::~GpuProgramMgr() = default;

bool GpuProgramMgr::start(Renderer*) {
    return true;
}

// Passes null as the second argument, so no particular resource is named for the release.
bool GpuProgramMgr::stop(Renderer* renderer) {
    release_all_resources(renderer, nullptr);
    return true;
}

// --- creation -------------------------------------------------------------------------

bool GpuProgramMgr::add_gpu_program(GpuProgram* program) {
    return program && add_resource(program);
}

// Registers the program while it is still empty and leaves its valid state as constructed. The
// callers below that load something set that state afterwards.
GpuProgram* GpuProgramMgr::create_gpu_program(const char* name) {
    auto* p = new GpuProgram();
    p->set_name(name);
    add_resource(p);
    return p;
}

// Returns the program even when loading fails, so callers have to look at its valid state and not
// test for null.
GpuProgram* GpuProgramMgr::create_gpu_program_from_file(Renderer* renderer, const char* filename,
                                                        const char* name) {
    GpuProgram* p = create_gpu_program(name);
    p->set_valid_state(p->load_from_file(renderer, filename));
    return p;
}

GpuProgram* GpuProgramMgr::create_gpu_program_from_memory(Renderer* renderer, const char* text,
                                                          uint64_t length, const char* name) {
    GpuProgram* p = create_gpu_program(name);
    p->set_valid_state(p->load_from_memory(renderer, text, length));
    return p;
}

GpuProgram* GpuProgramMgr::create_gpu_program_from_shaders(Renderer* renderer, const char* vs, const char* ps,
                                                           const char* gs, const char* tcs, const char* tes,
                                                           const char* cs, const char* name) {
    // Created directly and not through create_gpu_program, because the init call names the program
    // and registers it in finish_build. The program is non-null, so each path through that call
    // gets there.
    GpuProgram* p = new GpuProgram();
    init_gpu_program_from_shaders_v2(renderer, p, vs, ps, gs, tcs, tes, cs, nullptr, nullptr, name);
    return p;
}

GpuProgram* GpuProgramMgr::create_gpu_program_from_effect(Renderer* renderer, const char* effect,
                                                          const char* name) {
    GpuProgram* p = create_gpu_program(name);
    // Code 14 lies outside the 0 to 7 stage range, so effect text bypasses the build order and the
    // default headers. The length includes the terminating zero: "abc" is passed as 4. With a null
    // effect the valid state is left alone.
    if (effect) p->set_valid_state(p->shader_load_from_memory(renderer, 14, effect, std::strlen(effect) + 1));
    return p;
}

// --- builds ------------------------------------------------------------------------------

bool GpuProgramMgr::finish_build(GpuProgram* program, bool result) {
    program->set_valid_state(result);
    add_resource(program);
    return result;
}

bool GpuProgramMgr::init_gpu_program_from_file(Renderer* renderer, GpuProgram* program, const char* filename,
                                               const char* name) {
    if (!program) return false;
    program->set_name(name);
    return finish_build(program, program->load_from_file(renderer, filename));
}

bool GpuProgramMgr::init_gpu_program_from_memory(Renderer* renderer, GpuProgram* program, const char* text,
                                                 uint64_t length, const char* name) {
    if (!program) return false;
    program->set_name(name);
    return finish_build(program, program->load_from_memory(renderer, text, length));
}

bool GpuProgramMgr::init_gpu_program_from_effect(Renderer* renderer, GpuProgram* program, const char* effect,
                                                 const char* name) {
    // Both checks come before any change, so a null effect leaves the program's name, valid state
    // and registration as they were.
    if (!program || !effect) return false;
    program->set_name(name);
    return finish_build(program,
                        program->shader_load_from_memory(renderer, 14, effect, std::strlen(effect) + 1));
}

bool GpuProgramMgr::init_gpu_program_from_shaders(Renderer* renderer, GpuProgram* program, const char* vs,
                                                  const char* ps, const char* gs, const char* tcs,
                                                  const char* tes, const char* cs, const char* name) {
    return init_gpu_program_from_shaders_v2(renderer, program, vs, ps, gs, tcs, tes, cs, nullptr, nullptr,
                                            name);
}

bool GpuProgramMgr::init_gpu_program_from_shaders_v2(Renderer* renderer, GpuProgram* program, const char* vs,
                                                     const char* ps, const char* gs, const char* tcs,
                                                     const char* tes, const char* cs, const char* ms,
                                                     const char* ts, const char* name) {
    if (!program) return false;
    program->set_name(name);
    // The position in this array is the stage code, so the order must stay as it is. The second
    // entry of kBuildOrder is 3, for example, which picks tcs here.
    const char* by_stage[kNumBuildStages] = {vs, ps, gs, tcs, tes, cs, ms, ts};
    bool any = false;
    for (const char* t : by_stage)
        any = any || (t && *t);
    // Null and empty strings both count as absent. With no stage left, the program is marked
    // invalid and reset_stages is not called.
    if (!any) {
        LogMgr::get().tracef_error("GPU program %s - no shader source to build.", program->get_name());
        return finish_build(program, false);
    }
    // Runs once before the loop, so that a rebuild of an existing program does not mix in its
    // earlier stages.
    program->reset_stages(renderer);
    bool result = true;
    for (int stage : kBuildOrder) {
        const char* text = by_stage[stage];
        if (!text || !*text) continue;
        // The header is handed over before the source of the same stage is loaded, and it is read
        // now, so later header changes do not reach this build.
        program->shader_set_glsl_version(default_headers_[stage].c_str(), stage);
        // The load stands left of && so that it runs even after an earlier failure. If the vertex
        // stage fails and the pixel stage loads, both have been tried and result stays false.
        result = program->shader_load_from_memory(renderer, stage, text, std::strlen(text) + 1) && result;
    }
    return finish_build(program, result);
}

bool GpuProgramMgr::init_gpu_program_from_shader_files(Renderer* renderer, GpuProgram* program,
                                                       const char* name, const char* vs, const char* ps,
                                                       const char* gs, const char* tcs, const char* tes,
                                                       const char* cs) {
    return init_gpu_program_from_shader_files_v2(renderer, program, name, vs, ps, gs, tcs, tes, cs, nullptr,
                                                 nullptr);
}

bool GpuProgramMgr::init_gpu_program_from_shader_files_v2(Renderer* renderer, GpuProgram* program,
                                                          const char* name, const char* vs, const char* ps,
                                                          const char* gs, const char* tcs, const char* tes,
                                                          const char* cs, const char* ms, const char* ts) {
    if (!program) return false;
    const char* files[kNumBuildStages] = {vs, ps, gs, tcs, tes, cs, ms, ts};
    // These buffers live until the function returns, so the pointers passed to the builder stay
    // valid throughout the build.
    FileText texts[kNumBuildStages];
    bool all_read = true;
    for (int s = 0; s < kNumBuildStages; ++s) {
        // Only a null path means the stage is not wanted. An empty path is still tried as a file
        // name.
        if (!files[s]) continue;
        // The builder measures this text with strlen, so the buffer has to be zero-terminated, and
        // a zero byte inside the file would cut the source short there.
        texts[s].p = utils::file_content_read_v2(files[s], &texts[s].size, true);
        // A file that opens but holds no bytes counts as unreadable; its buffer, if there is one,
        // is still freed by FileText.
        if (texts[s].p && texts[s].size > 0) continue;
        LogMgr::get().tracef_error("*** GPU program %s - cannot read shader file %s", name ? name : "",
                                   files[s]);
        all_read = false;
    }
    // A stage the caller named but that could not be read makes the program
    // incomplete: the other stages are still built (their logs matter), but
    // the build does not report success.
    const bool built =
        init_gpu_program_from_shaders_v2(renderer, program, texts[0].p, texts[1].p, texts[2].p, texts[3].p,
                                         texts[4].p, texts[5].p, texts[6].p, texts[7].p, name);
    // The second finish_build overrides the valid state set by the first. If the vertex file
    // builds and the pixel file is missing, built is true, yet the program ends up invalid and the
    // result is false.
    return all_read ? built : finish_build(program, false);
}

// Binary counterpart of the text builder, with the same stage order and failure handling. It uses
// explicit sizes, as SPIR-V may contain zero bytes, and applies no default headers.
bool GpuProgramMgr::build_from_blobs(Renderer* renderer, GpuProgram* program,
                                     const unsigned char* const blobs[8], const uint64_t sizes[8],
                                     const char* name) {
    if (!program) return false;
    program->set_name(name);
    bool any = false;
    for (int s = 0; s < kNumBuildStages; ++s)
        any = any || (blobs[s] && sizes[s]);
    if (!any) {
        LogMgr::get().tracef_error("GPU program %s - no SPIR-V shader to build.", program->get_name());
        return finish_build(program, false);
    }
    program->reset_stages(renderer);
    bool result = true;
    for (int stage : kBuildOrder) {
        // A stage needs both a pointer and a non-zero size; with either one missing it is skipped
        // without counting as a failure.
        if (!blobs[stage] || sizes[stage] == 0) continue;
        result =
            program->gl_spirv_shader_load_from_memory(renderer, stage, blobs[stage], sizes[stage]) && result;
    }
    return finish_build(program, result);
}

bool GpuProgramMgr::init_gpu_program_from_gl_spirv_shaders(
    Renderer* renderer, GpuProgram* program, const unsigned char* vs, uint64_t vs_size,
    const unsigned char* ps, uint64_t ps_size, const unsigned char* gs, uint64_t gs_size,
    const unsigned char* tcs, uint64_t tcs_size, const unsigned char* tes, uint64_t tes_size,
    const unsigned char* cs, uint64_t cs_size, const unsigned char* ms, uint64_t ms_size,
    const unsigned char* ts, uint64_t ts_size, const char* name) {
    // Both arrays follow the stage codes and must keep the same order, or a blob would be paired
    // with another stage's size.
    const unsigned char* blobs[kNumBuildStages] = {vs, ps, gs, tcs, tes, cs, ms, ts};
    const uint64_t sizes[kNumBuildStages] = {vs_size,  ps_size, gs_size, tcs_size,
                                             tes_size, cs_size, ms_size, ts_size};
    return build_from_blobs(renderer, program, blobs, sizes, name);
}

namespace {

// False when a named file could not be read (or decoded); each is logged.
template <class Load>
bool load_blobs(const char* const files[8], SpirvBlob (&out)[8], const char* name, Load&& load) {
    bool all_read = true;
    for (int s = 0; s < kNumBuildStages; ++s) {
        if (!files[s] || load(files[s], out[s])) continue;
        LogMgr::get().tracef_error("*** GPU program %s - cannot read shader file %s", name ? name : "",
                                   files[s]);
        all_read = false;
    }
    return all_read;
}

} // namespace

bool GpuProgramMgr::init_gpu_program_from_gl_spirv_shader_files(
    Renderer* renderer, GpuProgram* program, const char* name, const char* vs, const char* ps, const char* gs,
    const char* tcs, const char* tes, const char* cs, const char* ms, const char* ts) {
    if (!program) return false;
    const char* files[kNumBuildStages] = {vs, ps, gs, tcs, tes, cs, ms, ts};
    SpirvBlob blobs[kNumBuildStages];
    const bool all_read = load_blobs(files, blobs, name, [](const char* f, SpirvBlob& b) {
        b.file = utils::file_content_read_v2(f, &b.size, false);
        return b.file != nullptr && b.size > 0;
    });
    // Plain views into blobs, which keeps ownership and outlives the build call.
    const unsigned char* bytes[kNumBuildStages];
    uint64_t sizes[kNumBuildStages];
    for (int s = 0; s < kNumBuildStages; ++s)
        bytes[s] = blobs[s].bytes(), sizes[s] = blobs[s].size;
    const bool built = build_from_blobs(renderer, program, bytes, sizes, name);
    return all_read ? built : finish_build(program, false);
}

bool GpuProgramMgr::init_gpu_program_from_gl_smolv_shader_files(
    Renderer* renderer, GpuProgram* program, const char* name, const char* vs, const char* ps, const char* gs,
    const char* tcs, const char* tes, const char* cs, const char* ms, const char* ts) {
    if (!program) return false;
    const char* files[kNumBuildStages] = {vs, ps, gs, tcs, tes, cs, ms, ts};
    SpirvBlob blobs[kNumBuildStages];
    const bool all_read = load_blobs(files, blobs, name, [](const char* f, SpirvBlob& b) {
        // Decoding yields a new array, so it goes into owned and is released with delete[], not
        // through the file utilities.
        b.owned.reset(GpuProgram::smolv_file_to_spirv_memory(f, &b.size));
        return b.owned != nullptr;
    });
    const unsigned char* bytes[kNumBuildStages];
    uint64_t sizes[kNumBuildStages];
    for (int s = 0; s < kNumBuildStages; ++s)
        bytes[s] = blobs[s].bytes(), sizes[s] = blobs[s].size;
    const bool built = build_from_blobs(renderer, program, bytes, sizes, name);
    // As with the other file builds, one unreadable file makes the whole program invalid, even if
    // the remaining stages loaded.
    return all_read ? built : finish_build(program, false);
}

// --- default headers ---------------------------------------------------------------------------

bool GpuProgramMgr::gpu_program_set_glsl_version(const char* text, int stage) {
    if (!text || stage < 0 || stage >= kNumBuildStages) return false;
    default_headers_[stage] = text;
    return true;
}

// Null means the stage is out of range, while a stage without a header gives an empty string. The
// pointer belongs to the stored string, so it should not be kept across a later set for the same
// stage.
const char* GpuProgramMgr::gpu_program_get_glsl_version(int stage) const {
    if (stage < 0 || stage >= kNumBuildStages) return nullptr;
    return default_headers_[stage].c_str();
}

} // namespace qvk
