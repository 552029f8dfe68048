/*
 * Programs are made in two ways. The create calls return a program pointer, and the init calls
 * work on a program the caller already has and return a bool. Both accept a file, a text block, an
 * effect or separate stage sources; the SPIR-V and SMOL-V stage binaries are offered through init
 * only. Per-stage data is held in eight-slot arrays, and the long argument lists name the stages
 * in the order of the stage codes, vertex first and task last.
 */
#pragma once
// The process-wide manager of GPU programs: creates, names, builds and
// registers them (registration holds one reference), and keeps one default
// version header per stage for programs built from separate stage sources.
#include <atomic>
#include <cstdint>
#include <string>

#include "qvk/api.h"
#include "qvk/core/resource_mgr.h"

namespace qvk {

class GpuProgram;
class Renderer;

class QVK_API GpuProgramMgr : public ResourceMgr {
public:
    // The constructor is private, so outside code reaches the manager through this call. The
    // instance pointer is atomic, so threads can read and publish it without a data race on the
    // pointer itself.
    static GpuProgramMgr& get();

    ~GpuProgramMgr() override;
    bool start(Renderer* renderer) override;
    bool stop(Renderer* renderer) override;

    bool add_gpu_program(GpuProgram* program);
    GpuProgram* create_gpu_program(const char* name);
    GpuProgram* create_gpu_program_from_file(Renderer* renderer, const char* filename, const char* name);
    GpuProgram* create_gpu_program_from_memory(Renderer* renderer, const char* text, uint64_t length,
                                               const char* name);
    // Covers six stages and has no mesh or task argument; programs with those go through an init
    // call that takes ms and ts.
    GpuProgram* create_gpu_program_from_shaders(Renderer* renderer, const char* vs, const char* ps,
                                                const char* gs, const char* tcs, const char* tes,
                                                const char* cs, const char* name);
    GpuProgram* create_gpu_program_from_effect(Renderer* renderer, const char* effect, const char* name);

    bool init_gpu_program_from_file(Renderer* renderer, GpuProgram* program, const char* filename,
                                    const char* name);
    bool init_gpu_program_from_memory(Renderer* renderer, GpuProgram* program, const char* text,
                                      uint64_t length, const char* name);
    bool init_gpu_program_from_effect(Renderer* renderer, GpuProgram* program, const char* effect,
                                      const char* name);
    bool init_gpu_program_from_shaders(Renderer* renderer, GpuProgram* program, const char* vs,
                                       const char* ps, const char* gs, const char* tcs, const char* tes,
                                       const char* cs, const char* name);
    // A build with no stage at all is a failure: there is nothing to link.
    bool init_gpu_program_from_shaders_v2(Renderer* renderer, GpuProgram* program, const char* vs,
                                          const char* ps, const char* gs, const char* tcs, const char* tes,
                                          const char* cs, const char* ms, const char* ts, const char* name);
    // The name comes before the stages here but last in the calls that take stage text. All of
    // these arguments are const char*, so a swapped order still compiles.
    bool init_gpu_program_from_shader_files(Renderer* renderer, GpuProgram* program, const char* name,
                                            const char* vs, const char* ps, const char* gs, const char* tcs,
                                            const char* tes, const char* cs);
    bool init_gpu_program_from_shader_files_v2(Renderer* renderer, GpuProgram* program, const char* name,
                                               const char* vs, const char* ps, const char* gs,
                                               const char* tcs, const char* tes, const char* cs,
                                               const char* ms, const char* ts);
    // Each stage binary comes with its own byte size, because SPIR-V may contain zero bytes and
    // its end can't be found as that of a C string can.
    bool init_gpu_program_from_gl_spirv_shaders(
        Renderer* renderer, GpuProgram* program, const unsigned char* vs, uint64_t vs_size,
        const unsigned char* ps, uint64_t ps_size, const unsigned char* gs, uint64_t gs_size,
        const unsigned char* tcs, uint64_t tcs_size, const unsigned char* tes, uint64_t tes_size,
        const unsigned char* cs, uint64_t cs_size, const unsigned char* ms, uint64_t ms_size,
        const unsigned char* ts, uint64_t ts_size, const char* name);
    bool init_gpu_program_from_gl_spirv_shader_files(Renderer* renderer, GpuProgram* program,
                                                     const char* name, const char* vs, const char* ps,
                                                     const char* gs, const char* tcs, const char* tes,
                                                     const char* cs, const char* ms, const char* ts);
    bool init_gpu_program_from_gl_smolv_shader_files(Renderer* renderer, GpuProgram* program,
                                                     const char* name, const char* vs, const char* ps,
                                                     const char* gs, const char* tcs, const char* tes,
                                                     const char* cs, const char* ms, const char* ts);

    // The stage is a plain int that selects one of eight headers, so the usable codes are 0
    // (vertex) to 7 (task). GPU_SHADER_TYPE goes on past that: ray generation, for example, is 8
    // and has no slot.
    bool gpu_program_set_glsl_version(const char* text, int stage);
    const char* gpu_program_get_glsl_version(int stage) const;

private:
    GpuProgramMgr() = default;
    bool finish_build(GpuProgram* program, bool result);
    // The two arrays run in parallel: sizes[i] belongs to blobs[i]. The array bounds in the
    // parameters are not enforced by the language, so a caller must supply eight entries in both.
    bool build_from_blobs(Renderer* renderer, GpuProgram* program, const unsigned char* const blobs[8],
                          const uint64_t sizes[8], const char* name);

    static std::atomic<GpuProgramMgr*> instance_;
    std::string default_headers_[8];
};

} // namespace qvk
