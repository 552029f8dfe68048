/*
 * Loads shader stages from marked text, single sources, SPIR-V or Direct3D source and hands them
 * to the renderer, with a record that keeps the stages' sources, info logs and loaded flags. The
 * file loaders read the whole file and pass it to the matching memory loader; load_from_memory
 * splits a marked text into sections and loads them one by one through shader_load_from_memory.
 * Uniform setters go to the renderer, or to the record when there is none, while activation,
 * queries and compute runs need a renderer. Separate helpers convert between SPIR-V and SMOL-V, in
 * memory or from file to file.
 */
#include "qvk/gpu/gpu_program.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/support/smolv/smolv.h"
#include "qvk/utils/files.h"

namespace qvk {

namespace {

// Pairs a section heading with the stage number its text is loaded as.
struct Marker {
    const char* text;
    int stage;
};

// Stage order: sections are compiled in this order whatever their order in the text.
const Marker kMarkers[] = {
    {"[Vertex_Shader]", 0},   {"[Pixel_Shader]", 1},   {"[Geometry_Shader]", 2}, {"[TessControl_Shader]", 3},
    {"[TessEval_Shader]", 4}, {"[Compute_Shader]", 5}, {"[Mesh_Shader]", 6},     {"[Task_Shader]", 7},
};
// Must equal the number of entries in kMarkers: it bounds the loops and sizes the arrays in
// load_from_memory. That method also picks entries 0, 1 and 5 by position, so the table's order
// matters too.
constexpr int kNumMarkers = 8;

// Stage numbers arrive as plain ints, so the loaders check them here before casting them or using
// them to reach a stage's data.
bool stage_ok(int stage) {
    return stage >= 0 && stage < GPU_PROGRAM_NUM_STAGES;
}

// Does no check of its own; the callers run stage_ok first.
GPU_SHADER_TYPE as_type(int stage) {
    return static_cast<GPU_SHADER_TYPE>(stage);
}

// The cast to unsigned char is needed because isspace is undefined for negative values, which a
// plain char can hold for bytes above 127, as in UTF-8 text. An empty range counts as blank.
bool blank(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

// The whole file in a buffer of our own; null (and a log line) when it cannot be read.
struct FileBytes {
    std::vector<char> bytes;
    bool ok = false;
};

// An empty file counts as a failure just like an unreadable one, so a caller that sees ok has at
// least one byte. The text in what tells the log reader which loader asked.
FileBytes read_whole(const char* filename, const char* what) {
    FileBytes f;
    uint64_t size = 0;
    char* p = utils::file_content_read_v2(filename, &size, false);
    if (!p || size == 0) {
        // A file of size 0 may still come with a buffer, which has to be released before the early
        // return.
        if (p) utils::file_content_free(p);
        LogMgr::get().tracef_error("*** %s - cannot read file %s", what, filename);
        return f;
    }
    // The bytes move into the vector and the reader's buffer is given back at once, so callers
    // have nothing to free.
    f.bytes.assign(p, p + size);
    utils::file_content_free(p);
    f.ok = true;
    return f;
}

// Returns a new[] array that the caller must release with delete[]. When memory runs out the
// result is null and size_out is not written.
unsigned char* copy_out(const uint8_t* data, size_t size, uint64_t* size_out) {
    auto* out = new (std::nothrow) unsigned char[size];
    if (!out) return nullptr;
    std::memcpy(out, data, size);
    if (size_out) *size_out = size;
    return out;
}

} // namespace

// --- life ---------------------------------------------------------------------------------

GpuProgram::GpuProgram() : data_(new GpuProgramData()) {
    set_type(NODE_TYPE_GPU_PROGRAM);
    char name[64];
    std::snprintf(name, sizeof name, "GPU_program_%d", get_id());
    // Goes through set_name so that the default name, such as GPU_program_12, reaches the record
    // as well as the node.
    set_name(name);
}

// There is no renderer here to unload the program, so _cleanup with a renderer has to come before
// the object is deleted.
GpuProgram::~GpuProgram() {
    delete data_;
}

// The renderer unloads while the record is still filled; free_data comes after it, and runs
// without a renderer too.
bool GpuProgram::_cleanup(Renderer* renderer) {
    if (renderer) renderer->gpu_program_unload(data_);
    data_->free_data();
    return true;
}

// The name is held twice, in the node and in the record. Rename through this method so that both
// stay equal; the node's id is copied along.
void GpuProgram::set_name(const char* name) {
    Node::set_name(name);
    data_->set_gpu_program_name(name);
    data_->set_gpu_program_id(get_id());
}

int GpuProgram::get_renderer_id() {
    return data_->get_renderer_id();
}

// --- activation ------------------------------------------------------------------------------

bool GpuProgram::activate(Renderer* renderer) {
    // The null test stands first, so a missing renderer gives false and no call is made; other
    // methods below use the same form.
    return renderer && renderer->gpu_program_bind(data_);
}

bool GpuProgram::deactivate(Renderer* renderer) {
    // Binds no program at all, whichever one was active before.
    return renderer && renderer->gpu_program_bind(nullptr);
}

bool GpuProgram::bind_uniforms(Renderer* renderer) {
    return renderer && renderer->gpu_program_bind_uniforms(data_);
}

// --- stages --------------------------------------------------------------------------------------

bool GpuProgram::has_stages() const {
    for (int s = 0; s < GPU_PROGRAM_NUM_STAGES; ++s)
        if (data_->is_shader_loaded(s)) return true;
    // A program handle counts even when no stage is flagged as loaded, so reset_stages unloads
    // such a program too.
    return data_->get_program_handle() != 0;
}

// Clears what an earlier load left behind. Without it, a geometry stage from the old text would
// stay flagged as loaded when the new text has only vertex and pixel sections. A program with
// nothing loaded is left alone.
void GpuProgram::reset_stages(Renderer* renderer) {
    if (!renderer || !has_stages()) return;
    // Unloading comes first, while the record still describes the old program; the loop then wipes
    // its flags, sources and logs.
    renderer->gpu_program_unload(data_);
    for (int s = 0; s < GPU_PROGRAM_NUM_STAGES; ++s) {
        data_->set_shader_loaded_state(s, false);
        data_->set_shader_source_code(s, nullptr, 0);
        data_->set_shader_info_log(s, nullptr, 0);
    }
}

// heading is a printf format that must hold two %s, filled with the program's name and then the
// stage's name. A stage without log text writes nothing.
void GpuProgram::report_stage_log(int stage, const char* heading) {
    const char* log = data_->get_shader_info_log(stage);
    if (!log || !*log) return;
    LogMgr& lm = LogMgr::get();
    static const char* const kStars = "*****************************************************";
    // The severity is judged from the text alone: a log that contains "error" in lower case is
    // written as an error between two star lines, anything else as a plain trace. A log of
    // warnings therefore draws no error lines.
    const bool is_error = std::strstr(log, "error") != nullptr;
    if (is_error) lm.trace_error(kStars);
    lm.tracef(heading, get_name(), GpuProgramData::shader_type_to_string(stage));
    if (is_error) {
        lm.trace_error(log);
        lm.trace_error(kStars);
    } else {
        lm.trace(log);
    }
}

// Puts the version header and the text together, has the renderer compile them, and records the
// outcome in the stage's loaded flag. load_from_memory and shader_load_from_file both end here.
bool GpuProgram::shader_load_from_memory(Renderer* renderer, int stage, const char* text, uint64_t length) {
    if (!renderer || !text || !stage_ok(stage)) return false;
    // Stops at the first zero byte or at length, whichever comes first. The text need not be
    // terminated, and length may count the terminator: "abc" with length 4 gives n = 3.
    const size_t n = strnlen(text, length);
    std::string source;
    // Only stages below GPU_PROGRAM_NUM_VERSION_STAGES get a header; asking for the others would
    // pass a stage number outside that range.
    if (stage < GPU_PROGRAM_NUM_VERSION_STAGES) source = data_->get_version_header(stage);
    source.append(text, n);
    const bool ok =
        renderer->gpu_program_shader_load_from_memory(data_, as_type(stage), source.c_str(), source.size());
    if (ok) {
        // The record keeps the caller's text without the header, so loading the stored source
        // again does not put the header in twice.
        data_->set_shader_source_code(stage, text, n);
        data_->set_shader_loaded_state(stage, true);
        return true;
    }
    // A stage that loaded earlier stops counting as loaded after a failed reload. Its stored
    // source is not touched here.
    data_->set_shader_loaded_state(stage, false);
    report_stage_log(stage, "GPU program %s - %s shader info log:");
    return false;
}

bool GpuProgram::shader_load_from_file(Renderer* renderer, int stage, const char* filename) {
    if (!filename) return false;
    const FileBytes f = read_whole(filename, "GPU program shader");
    if (!f.ok) return false;
    // The bytes carry no terminator of their own; their count serves as the limit for strnlen.
    return shader_load_from_memory(renderer, stage, f.bytes.data(), f.bytes.size());
}

bool GpuProgram::load_from_file(Renderer* renderer, const char* filename) {
    if (!filename) return false;
    const FileBytes f = read_whole(filename, "GPU program");
    if (!f.ok) return false;
    return load_from_memory(renderer, f.bytes.data(), f.bytes.size());
}

// Works in two passes: the sections are found and checked first, and only then is the old program
// reset and the new stages loaded. A text that lacks a needed section, or has an empty one,
// therefore leaves the present program as it was.
bool GpuProgram::load_from_memory(Renderer* renderer, const char* text, uint64_t length) {
    if (!text || length == 0) return false;
    // Our own terminated copy: the caller's text need not end with a zero.
    std::string copy(text, strnlen(text, length));
    // The section pointers below point into copy, so copy must not be changed or moved while they
    // are in use.
    const char* base = copy.c_str();
    // A marker counts where it first appears; a later copy (in a comment, say)
    // is text of the section that holds it, and the compiler judges it.
    const char* found[kNumMarkers] = {};
    for (int m = 0; m < kNumMarkers; ++m)
        found[m] = std::strstr(base, kMarkers[m].text);
    // The numbers are places in kMarkers: 5 is compute, 0 is vertex, 1 is pixel.
    if (!found[5] && (!found[0] || !found[1])) {
        LogMgr::get().tracef_error(
            "GPU program %s - the program text needs a [Compute_Shader] section, or both a "
            "[Vertex_Shader] and a [Pixel_Shader] section.",
            get_name());
        return false;
    }
    // Each section runs to the next marker of any kind, or to the end.
    const char* begin[kNumMarkers] = {};
    const char* end[kNumMarkers] = {};
    for (int m = 0; m < kNumMarkers; ++m) {
        if (!found[m]) continue;
        // Starts behind the marker, so the heading itself is not compiled.
        begin[m] = found[m] + std::strlen(kMarkers[m].text);
        // Begins with the end of the text and is pulled back to the nearest marker that follows.
        // With markers at 0, 100 and 250 in a text of 400 characters, the section at 100 starts
        // with end 400 and gets 250; the marker at 0 is passed over because it lies before the
        // section.
        end[m] = base + copy.size();
        for (int o = 0; o < kNumMarkers; ++o)
            if (found[o] && found[o] > found[m] && found[o] < end[m]) end[m] = found[o];
        // A section of spaces and line breaks counts as empty. Testing it in this pass means that
        // nothing has been unloaded yet when the load is refused.
        if (blank(begin[m], end[m])) {
            LogMgr::get().tracef_error("GPU program %s - the %s section is empty.", get_name(),
                                       kMarkers[m].text);
            return false;
        }
    }
    // Tested only now, so mistakes in the text are logged even without a renderer.
    if (!renderer) return false;
    reset_stages(renderer);
    for (int m = 0; m < kNumMarkers; ++m) {
        if (!found[m]) continue;
        // The section needs a copy of its own to be terminated, since in the full text the next
        // marker follows directly.
        const std::string source(begin[m], end[m]);
        // The + 1 counts the terminator, which strnlen in the callee takes off again. The first
        // stage that fails ends the load, and the stages before it stay loaded, so a false result
        // can leave a partly loaded program.
        if (!shader_load_from_memory(renderer, kMarkers[m].stage, source.c_str(), source.size() + 1))
            return false;
    }
    return true;
}

// Rebuilds the text in info_text_ on each call and returns a pointer into it, which holds only
// until the next call or the end of the program object. Stages without a log are skipped; if none
// has one, the result is an empty string and not null.
const char* GpuProgram::get_shaders_info_log() {
    info_text_.clear();
    for (int s = 0; s < GPU_PROGRAM_NUM_STAGES; ++s) {
        const char* log = data_->get_shader_info_log(s);
        if (!log || !*log) continue;
        info_text_ += '\n';
        info_text_ += GpuProgramData::shader_type_to_string(s);
        info_text_ += " shader info log: ";
        info_text_ += log;
    }
    return info_text_.c_str();
}

// --- other sources ---------------------------------------------------------------------------------

bool GpuProgram::gl_spirv_shader_load_from_memory(Renderer* renderer, int stage, const unsigned char* bytes,
                                                  uint64_t size) {
    // SPIR-V is binary and normally contains zero bytes, so size is used as given and not cut with
    // strnlen as in the text loaders.
    if (!renderer || !bytes || size == 0 || !stage_ok(stage)) return false;
    if (renderer->gpu_program_gl_spirv_shader_load_from_memory(data_, as_type(stage), bytes, size)) {
        data_->set_shader_loaded_state(stage, true);
        return true;
    }
    // Same bookkeeping as for text, except that no source is stored in the record on either
    // outcome.
    data_->set_shader_loaded_state(stage, false);
    report_stage_log(stage, "GPU program %s - %s SPIRV shader info log:");
    return false;
}

bool GpuProgram::gl_spirv_shader_load_from_file(Renderer* renderer, int stage, const char* filename) {
    if (!filename) return false;
    const FileBytes f = read_whole(filename, "GPU program SPIR-V shader");
    if (!f.ok) return false;
    // Viewing the char data as unsigned char is allowed by the language, so no second copy is
    // needed.
    return gl_spirv_shader_load_from_memory(
        renderer, stage, reinterpret_cast<const unsigned char*>(f.bytes.data()), f.bytes.size());
}

bool GpuProgram::spirv_shader_module_load_from_memory(Renderer* renderer, int stage,
                                                      const unsigned char* bytes, uint64_t size,
                                                      const char* entry_point_name) {
    if (!renderer || !bytes || !stage_ok(stage)) return false;
    // The loaded flag is not set here on either outcome, and a failure gives one log line without
    // the stage's info log.
    if (renderer->gpu_program_spirv_shader_module_load_from_memory(nullptr, data_, as_type(stage), bytes,
                                                                   size, entry_point_name))
        return true;
    LogMgr::get().tracef_error("GPU program %s - %s shader error.", get_name(),
                               GpuProgramData::shader_type_to_string(stage));
    return false;
}

// An empty filename is refused quietly, like a null one, before the file reader could log it.
bool GpuProgram::spirv_shader_module_load_from_file(Renderer* renderer, int stage, const char* filename,
                                                    const char* entry_point_name) {
    if (!filename || !*filename) return false;
    const FileBytes f = read_whole(filename, "GPU program SPIR-V module");
    if (!f.ok) return false;
    return spirv_shader_module_load_from_memory(renderer, stage,
                                                reinterpret_cast<const unsigned char*>(f.bytes.data()),
                                                f.bytes.size(), entry_point_name);
}

// Differs from shader_load_from_memory in two ways: no version header is put in front, and the
// entry point is chosen by name.
bool GpuProgram::d3d_shader_load_from_memory(Renderer* renderer, int stage, const char* text, uint64_t length,
                                             const char* entry_point_name) {
    if (!renderer || !text || !stage_ok(stage)) return false;
    const size_t n = strnlen(text, length);
    // The caller's text may lack a terminator, so the renderer gets a terminated copy with n as
    // its length.
    const std::string source(text, n);
    if (renderer->gpu_program_shader_load_from_memory_v2(data_, as_type(stage), source.c_str(), n,
                                                         entry_point_name)) {
        data_->set_shader_source_code(stage, source.c_str(), n);
        data_->set_shader_loaded_state(stage, true);
        return true;
    }
    data_->set_shader_loaded_state(stage, false);
    // A log that exists is written as a single warning whatever it says; the search for "error" in
    // report_stage_log is not used here.
    const char* log = data_->get_shader_info_log(stage);
    if (log && *log)
        LogMgr::get().tracef_warning("GPU program \"%s\" - %s shader: %s", get_name(),
                                     GpuProgramData::shader_type_to_string(stage), log);
    return false;
}

bool GpuProgram::d3d_load_from_file(Renderer* renderer, int stage, const char* filename,
                                    const char* entry_point_name) {
    // The entry point name is required here, whereas the memory form passes even a null one on to
    // the renderer.
    if (!filename || !entry_point_name) return false;
    const FileBytes f = read_whole(filename, "GPU program Direct3D shader");
    if (!f.ok) return false;
    return d3d_shader_load_from_memory(renderer, stage, f.bytes.data(), f.bytes.size(), entry_point_name);
}

// --- SPIR-V and SMOL-V ------------------------------------------------------------------------------

unsigned char* GpuProgram::smolv_to_spirv_memory(const unsigned char* bytes, uint64_t size,
                                                 uint64_t* size_out) {
    if (!bytes || size == 0) return nullptr;
    // SMOL-V states the decoded size in its header; 0 means the header was not accepted, and
    // decoding is not tried.
    const size_t n = smolv::GetDecodedBufferSize(bytes, size);
    if (n == 0) return nullptr;
    // Until the release at the end the smart pointer owns the buffer, so a failed decode frees it.
    // After that the caller owns it and must use delete[].
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[n]);
    if (!out || !smolv::Decode(bytes, size, out.get(), n)) return nullptr;
    if (size_out) *size_out = n;
    return out.release();
}

unsigned char* GpuProgram::smolv_file_to_spirv_memory(const char* filename, uint64_t* size_out) {
    if (!filename) return nullptr;
    uint64_t size = 0;
    char* p = utils::read_file_content(filename, &size);
    if (!p) return nullptr;
    unsigned char* out = smolv_to_spirv_memory(reinterpret_cast<const unsigned char*>(p), size, size_out);
    // The converted bytes lie in a buffer of their own, so the file's buffer can go even when the
    // conversion failed.
    utils::file_content_free(p);
    return out;
}

bool GpuProgram::smolv_to_spirv(const char* smolv_filename, const char* spirv_filename) {
    if (!spirv_filename) return false;
    uint64_t n = 0;
    // The array form of unique_ptr matches the new[] behind the returned pointer. A null
    // smolv_filename needs no test here: the callee answers it with null, and nothing is written.
    std::unique_ptr<unsigned char[]> spirv(smolv_file_to_spirv_memory(smolv_filename, &n));
    return spirv && utils::file_content_write(spirv_filename, spirv.get(), n);
}

unsigned char* GpuProgram::spirv_to_smolv_memory(const unsigned char* bytes, uint64_t size,
                                                 uint64_t* size_out, uint32_t flags) {
    if (!bytes) return nullptr;
    // The encoder fills a growing array that ends with this function, so copy_out moves the result
    // into a new[] array for the caller to delete[].
    smolv::ByteArray enc;
    if (!smolv::Encode(bytes, size, enc, flags) || enc.empty()) return nullptr;
    return copy_out(enc.data(), enc.size(), size_out);
}

// Encodes straight from the file's buffer and writes the encoder's array, which saves the extra
// copy that spirv_to_smolv_memory makes.
bool GpuProgram::spirv_to_smolv(const char* spirv_filename, const char* smolv_filename, uint32_t flags) {
    if (!spirv_filename || !smolv_filename) return false;
    uint64_t size = 0;
    char* p = utils::read_file_content(spirv_filename, &size);
    if (!p) return false;
    smolv::ByteArray enc;
    // The outcome is kept in a variable so that the file's buffer is released on success and on
    // failure alike before anything is written.
    const bool ok = smolv::Encode(p, size, enc, flags) && !enc.empty();
    utils::file_content_free(p);
    return ok && utils::file_content_write(smolv_filename, enc.data(), enc.size());
}

// --- uniforms ------------------------------------------------------------------------------------------

#define QVK_UNIFORM_FORWARD(renderer_call, data_call, ...)                                                   \
    do {                                                                                                     \
        if (r)                                                                                               \
            r->renderer_call(data_, name, __VA_ARGS__);                                                      \
        else                                                                                                 \
            data_->data_call(name, __VA_ARGS__);                                                             \
    } while (0)

// The macro relies on the parameters being called r and name. With a renderer the value goes to it
// together with the record; without one it goes to the record's own setter of the same name. The
// setters down to set_uniform_4x4fv share this pattern, so a new one needs a counterpart in both
// classes.
void GpuProgram::set_uniform_1i(Renderer* r, const char* name, int x) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1i, set_uniform_1i, x);
}
void GpuProgram::set_uniform_2i(Renderer* r, const char* name, int x, int y) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2i, set_uniform_2i, x, y);
}
void GpuProgram::set_uniform_3i(Renderer* r, const char* name, int x, int y, int z) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3i, set_uniform_3i, x, y, z);
}
void GpuProgram::set_uniform_4i(Renderer* r, const char* name, int x, int y, int z, int w) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4i, set_uniform_4i, x, y, z, w);
}
// The array forms pass pointer and count on as they are, so v must hold as many values as count
// calls for.
void GpuProgram::set_uniform_1iv(Renderer* r, const char* name, const int* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1iv, set_uniform_1iv, v, count);
}
void GpuProgram::set_uniform_2iv(Renderer* r, const char* name, const int* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2iv, set_uniform_2iv, v, count);
}
void GpuProgram::set_uniform_3iv(Renderer* r, const char* name, const int* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3iv, set_uniform_3iv, v, count);
}
void GpuProgram::set_uniform_4iv(Renderer* r, const char* name, const int* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4iv, set_uniform_4iv, v, count);
}
void GpuProgram::set_uniform_1ui(Renderer* r, const char* name, uint32_t x) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1ui, set_uniform_1ui, x);
}
void GpuProgram::set_uniform_2ui(Renderer* r, const char* name, uint32_t x, uint32_t y) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2ui, set_uniform_2ui, x, y);
}
void GpuProgram::set_uniform_3ui(Renderer* r, const char* name, uint32_t x, uint32_t y, uint32_t z) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3ui, set_uniform_3ui, x, y, z);
}
void GpuProgram::set_uniform_4ui(Renderer* r, const char* name, uint32_t x, uint32_t y, uint32_t z,
                                 uint32_t w) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4ui, set_uniform_4ui, x, y, z, w);
}
void GpuProgram::set_uniform_1f(Renderer* r, const char* name, float x) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1f, set_uniform_1f, x);
}
void GpuProgram::set_uniform_2f(Renderer* r, const char* name, float x, float y) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2f, set_uniform_2f, x, y);
}
void GpuProgram::set_uniform_3f(Renderer* r, const char* name, float x, float y, float z) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3f, set_uniform_3f, x, y, z);
}
void GpuProgram::set_uniform_4f(Renderer* r, const char* name, float x, float y, float z, float w) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4f, set_uniform_4f, x, y, z, w);
}
// Unpacks the vector and so takes the same path as four separate floats.
void GpuProgram::set_uniform_4f_v2(Renderer* r, const char* name, const vec4& v) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4f, set_uniform_4f, v.x, v.y, v.z, v.w);
}
void GpuProgram::set_uniform_1fv(Renderer* r, const char* name, const float* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1fv, set_uniform_1fv, v, count);
}
void GpuProgram::set_uniform_2fv(Renderer* r, const char* name, const vec2* v, int count) {
    // Reading the vectors as plain floats requires vec2 to be two floats without padding: three of
    // them are then six floats in a row. count is passed on unchanged, not multiplied by 2.
    const float* f = reinterpret_cast<const float*>(v);
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2fv, set_uniform_2fv, f, count);
}
void GpuProgram::set_uniform_3fv(Renderer* r, const char* name, const vec3* v, int count) {
    // Here vec3 must be exactly 12 bytes. If it were padded to 16, the second vector's x would lie
    // at float 4, while a reader of packed data takes it from float 3.
    const float* f = reinterpret_cast<const float*>(v);
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3fv, set_uniform_3fv, f, count);
}
void GpuProgram::set_uniform_4fv(Renderer* r, const char* name, const vec4* v, int count) {
    const float* f = reinterpret_cast<const float*>(v);
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4fv, set_uniform_4fv, f, count);
}
void GpuProgram::set_uniform_1d(Renderer* r, const char* name, double x) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1d, set_uniform_1d, x);
}
void GpuProgram::set_uniform_2d(Renderer* r, const char* name, double x, double y) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2d, set_uniform_2d, x, y);
}
void GpuProgram::set_uniform_3d(Renderer* r, const char* name, double x, double y, double z) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3d, set_uniform_3d, x, y, z);
}
void GpuProgram::set_uniform_4d(Renderer* r, const char* name, double x, double y, double z, double w) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4d, set_uniform_4d, x, y, z, w);
}
void GpuProgram::set_uniform_1dv(Renderer* r, const char* name, const double* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1dv, set_uniform_1dv, v, count);
}
void GpuProgram::set_uniform_2dv(Renderer* r, const char* name, const double* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_2dv, set_uniform_2dv, v, count);
}
void GpuProgram::set_uniform_3dv(Renderer* r, const char* name, const double* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3dv, set_uniform_3dv, v, count);
}
void GpuProgram::set_uniform_4dv(Renderer* r, const char* name, const double* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4dv, set_uniform_4dv, v, count);
}
void GpuProgram::set_uniform_1ui64(Renderer* r, const char* name, uint64_t x) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1ui64, set_uniform_1ui64, x);
}
void GpuProgram::set_uniform_1ui64v(Renderer* r, const char* name, const uint64_t* v, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_1ui64v, set_uniform_1ui64v, v, count);
}
void GpuProgram::set_uniform_3x3fv(Renderer* r, const char* name, const float* m, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_3x3fv, set_uniform_3x3fv, m, count);
}
// The elements are passed in the caller's order; nothing is transposed here.
void GpuProgram::set_uniform_4x4fv(Renderer* r, const char* name, const float* m, int count) {
    QVK_UNIFORM_FORWARD(gpu_program_set_uniform_4x4fv, set_uniform_4x4fv, m, count);
}

#undef QVK_UNIFORM_FORWARD

// The choice is noted in the record even when a renderer is given, since no renderer call is made
// here.
void GpuProgram::set_uniform_subroutine(Renderer*, int stage, const char* uniform_name,
                                        const char* subroutine_name) {
    data_->set_uniform_subroutine(stage, uniform_name, subroutine_name);
}

// --- queries ----------------------------------------------------------------------------------------------

int GpuProgram::get_uniform_location(Renderer* r, const char* name) {
    // Without a renderer the answer is -1, the value OpenGL also gives for a name it does not
    // find.
    return r ? r->gpu_program_get_uniform_location(data_, name) : -1;
}

int GpuProgram::get_vertex_attrib_location(Renderer* r, const char* name) {
    return r ? r->gpu_program_get_vertex_attrib_location(data_, name) : -1;
}

uint32_t GpuProgram::get_interface_block_index(Renderer* r, const char* interface_name,
                                               const char* block_name) {
    // UINT32_MAX stands for no index, the same value as OpenGL's GL_INVALID_INDEX. A renderer
    // answer of -1 becomes this value through the casts below.
    if (!r || !interface_name || !block_name) return UINT32_MAX;
    // Tests for a part of the name, so "GL_UNIFORM_BLOCK" and "UNIFORM_BLOCK" both match, while
    // "GL_SHADER_STORAGE_BLOCK" falls through to the next test. Case matters: "uniform" matches
    // neither and gives UINT32_MAX.
    if (std::strstr(interface_name, "UNIFORM"))
        return static_cast<uint32_t>(r->gpu_program_get_uniform_block_index(data_, block_name));
    if (std::strstr(interface_name, "SHADER_STORAGE"))
        return static_cast<uint32_t>(r->gpu_program_get_shader_storage_block_index(data_, block_name));
    return UINT32_MAX;
}

// Name and index are both handed on, and the renderer settles how to use them; 0 is the answer
// without a renderer.
int GpuProgram::get_uniform_block_size(Renderer* r, const char* block_name, int block_index) {
    return r ? r->gpu_program_get_uniform_block_size(data_, block_name, block_index) : 0;
}

bool GpuProgram::set_uniform_block_binding(Renderer* r, int block_index, uint32_t binding_point) {
    return r && r->gpu_program_set_uniform_block_binding(data_, block_index, binding_point);
}

bool GpuProgram::set_shader_storage_block_binding(Renderer* r, int block_index, uint32_t binding_point) {
    return r && r->gpu_program_set_shader_storage_block_binding(data_, block_index, binding_point);
}

bool GpuProgram::get_uniform_size_and_offset(Renderer* r, const char* name, int* size, int* offset) {
    if (!r || !name) return false;
    // The renderer call takes a list of names, so the single name is wrapped in a list of length
    // 1, and size and offset need room for just one int.
    const char* names[1] = {name};
    return r->gpu_program_get_uniform_size_and_offset(data_, names, 1, size, offset);
}

bool GpuProgram::get_uniform_array_stride(Renderer* r, const char* name, int* stride) {
    if (!r || !name) return false;
    // Wrapped as in get_uniform_size_and_offset, so stride receives a single value.
    const char* names[1] = {name};
    return r->gpu_program_get_uniform_array_stride(data_, names, 1, stride);
}

bool GpuProgram::run_compute(Renderer* r, uint32_t x, uint32_t y, uint32_t z) {
    return r && r->gpu_program_run_compute(data_, x, y, z);
}

// Like run_compute, but the group size is given with the call as well.
bool GpuProgram::run_compute_group_size(Renderer* r, uint32_t x, uint32_t y, uint32_t z, uint32_t size_x,
                                        uint32_t size_y, uint32_t size_z) {
    return r && r->gpu_program_run_compute_group_size(data_, x, y, z, size_x, size_y, size_z);
}

} // namespace qvk
