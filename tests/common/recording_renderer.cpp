/*
 * Turns calls of the renderer interface into records of position, name and arguments, then answers
 * them. record_arg packs the arguments, and QVK_RENDERER_OP expands the operations table into
 * RecordingRendererBase's methods. Tests read the records back through the RecordedCall getters,
 * which fail the running test on a wrong index or kind but return a neutral value so that it can
 * go on. RecordingRenderer overrides operations that need memory, such as windows, GPUs, matrices,
 * viewport and current program: it calls the base to record, then updates or returns its own
 * state.
 */
#include "common/recording_renderer.h"

#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer_gpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvk::test {

namespace {

// --- turning arguments into records ----------------------------------------------

template <typename T> RecordedArg record_arg(const T& value) {
    using U = std::remove_cv_t<T>;
    // Has to come before the integral cases: bool is an integral type too and would be recorded as
    // an unsigned number.
    if constexpr (std::is_same_v<U, bool>) {
        return value;
    } else if constexpr (std::is_enum_v<U>) {
        // Enums become signed numbers, so tests read them with RecordedCall::integer.
        return static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        return static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<U>) {
        return static_cast<unsigned long long>(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<U, const char*>) {
        // Only const texts are read: a char* is an output buffer.
        if (!value) return std::monostate{};
        // Copied, because the caller's text may be gone by the time the test looks. A null text
        // became monostate above, which keeps it apart from an empty one.
        return std::string(value);
    } else if constexpr (std::is_same_v<U, vec4>) {
        return std::vector<float>{value.x, value.y, value.z, value.w};
    } else if constexpr (std::is_same_v<U, mat4>) {
        return std::vector<float>(value.m, value.m + 16);
    } else if constexpr (std::is_function_v<std::remove_pointer_t<U>>) {
        // A function pointer cannot be turned into a void pointer by static_cast, so it needs its
        // own case ahead of the general pointers.
        return reinterpret_cast<const void*>(value);
    } else {
        static_assert(std::is_pointer_v<U>, "an argument kind the recorder does not know");
        // Only the address is kept. What it points to may have changed or ended before the test
        // reads the record.
        return static_cast<const void*>(value);
    }
}

const char* kind_name(const RecordedArg& arg) {
    // Indexed by the variant's index(), so the order must follow the alternatives of RecordedArg.
    // The case numbers in arg_text rest on the same order; a new alternative must be added to
    // both.
    static const char* const names[] = {"none", "bool",    "int",  "unsigned",
                                        "real", "pointer", "text", "floats"};
    return names[arg.index()];
}

std::string arg_text(const RecordedArg& arg) {
    char buffer[64];
    switch (arg.index()) {
    case 0:
        return "null";
    case 1:
        return std::get<bool>(arg) ? "true" : "false";
    case 2:
        return std::to_string(std::get<long long>(arg));
    case 3:
        return std::to_string(std::get<unsigned long long>(arg));
    case 4:
        std::snprintf(buffer, sizeof(buffer), "%g", std::get<double>(arg));
        return buffer;
    case 5:
        std::snprintf(buffer, sizeof(buffer), "%p", std::get<const void*>(arg));
        return buffer;
    case 6:
        return "\"" + std::get<std::string>(arg) + "\"";
    default: {
        std::string text = "{";
        for (float f : std::get<std::vector<float>>(arg)) {
            // The text is longer than the opening brace once a number has been written, so the
            // comma is left out only before the first: 1 and 0.5 give {1, 0.5}.
            std::snprintf(buffer, sizeof(buffer), "%s%g", text.size() > 1 ? ", " : "", f);
            text += buffer;
        }
        return text + "}";
    }
    }
}

} // namespace

// --- RecordedCall ------------------------------------------------------------------

namespace {

// Typed access behind the getters. A missing argument or another kind adds a test failure that
// names the call, and the null result makes the getter fall back to its neutral value. ADD_FAILURE
// does not end the test, so one run can show several mismatches.
template <typename T> const T* arg_as(const RecordedCall& call, std::size_t i) {
    if (i >= call.args.size()) {
        ADD_FAILURE() << call.name << ": no argument " << i;
        return nullptr;
    }
    const T* value = std::get_if<T>(&call.args[i]);
    if (!value) ADD_FAILURE() << call.name << ": argument " << i << " is a " << kind_name(call.args[i]);
    return value;
}

} // namespace

const void* RecordedCall::ptr(std::size_t i) const {
    const auto* p = arg_as<const void*>(*this, i);
    return p ? *p : nullptr;
}

long long RecordedCall::integer(std::size_t i) const {
    // Unsigned arguments are recorded as their own kind but may be read here as well; values above
    // the signed maximum come out negative. An index out of range falls through to arg_as, which
    // reports it.
    if (i < args.size())
        if (const auto* u = std::get_if<unsigned long long>(&args[i])) return static_cast<long long>(*u);
    const auto* v = arg_as<long long>(*this, i);
    return v ? *v : 0;
}

double RecordedCall::real(std::size_t i) const {
    // Nothing is converted: an integer argument fails here, while float parameters were widened to
    // double when recorded.
    const auto* v = arg_as<double>(*this, i);
    return v ? *v : 0.0;
}

bool RecordedCall::flag(std::size_t i) const {
    const auto* v = arg_as<bool>(*this, i);
    return v ? *v : false;
}

std::string RecordedCall::text(std::size_t i) const {
    // A null text reads as empty without a failure; is_null_text tells the two apart.
    if (is_null_text(i)) return {};
    const auto* v = arg_as<std::string>(*this, i);
    return v ? *v : std::string();
}

bool RecordedCall::is_null_text(std::size_t i) const {
    // An index out of range answers false without a failure, unlike the getters that go through
    // arg_as.
    return i < args.size() && std::holds_alternative<std::monostate>(args[i]);
}

const std::vector<float>& RecordedCall::floats(std::size_t i) const {
    // Static, so that the returned reference outlives the call when the argument is missing or of
    // another kind.
    static const std::vector<float> none;
    const auto* v = arg_as<std::vector<float>>(*this, i);
    return v ? *v : none;
}

// For failure messages: a call named f with the arguments 3, a null text and the text a reads f(3,
// null, "a").
std::string RecordedCall::to_string() const {
    std::string text = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        text += (i ? ", " : "") + arg_text(args[i]);
    return text + ")";
}

// --- RecordingRendererBase -------------------------------------------------------------

RecordingRendererBase::RecordingRendererBase() = default;

RecordingRendererBase::~RecordingRendererBase() = default;

void RecordingRendererBase::record(int position, const char* name, std::vector<RecordedArg> args) {
    // Appended in the order of the calls, which find, last and names depend on.
    calls_.push_back(RecordedCall{position, name, std::move(args)});
}

const RendererAnswer* RecordingRendererBase::find_answer(const char* name) const {
    const auto it = answers_.find(std::string_view(name));
    return it == answers_.end() ? nullptr : &it->second;
}

std::size_t RecordingRendererBase::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& c) { return c.name == name; }));
}

const RecordedCall* RecordingRendererBase::find(std::string_view name, std::size_t nth) const {
    // nth counts from 0 and drops only when the name matches. With nth = 1 the first match lowers
    // it to 0 and the second is returned; too few matches give null.
    for (const RecordedCall& call : calls_)
        if (call.name == name && nth-- == 0) return &call;
    return nullptr;
}

const RecordedCall* RecordingRendererBase::last(std::string_view name) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

std::vector<std::string> RecordingRendererBase::names(std::string_view prefix) const {
    // substr clips at the end of a name shorter than the prefix, so such a name just does not
    // match. An empty prefix gives all the names, repeats included.
    std::vector<std::string> out;
    for (const RecordedCall& call : calls_)
        if (std::string_view(call.name).substr(0, prefix.size()) == prefix) out.push_back(call.name);
    return out;
}

void RecordingRendererBase::set_answer(std::string_view name, RendererAnswer value) {
    answers_.insert_or_assign(std::string(name), value);
}

void RecordingRendererBase::clear_answer(std::string_view name) {
    // Erased through the iterator, since the standard maps take a string_view as the key to erase
    // only from C++23. A name without an answer is left alone.
    const auto it = answers_.find(name);
    if (it != answers_.end()) answers_.erase(it);
}

// Every operation of the interface table: record, then answer (the rows with a
// base body run it).
#define QVK_RR_RECORD_ARG(type, name) record_arg(name)
// The operation's name is passed as text, spelled just as it is recorded, so a test uses one
// spelling for set_answer and for count or find.
#define QVK_RR_ANSWER(result, name, kind, ...) return answer<result>(#name, Kind::kind);
// The qualified name calls Renderer's own body directly. A plain virtual call would come back to
// the recording method and never end.
#define QVK_RR_BODY_BASE(result, name, ...) return Renderer::name(QVK_RENDERER_ARGS(__VA_ARGS__));
#define QVK_RR_BODY_PURE(result, name, ...) QVK_RR_ANSWER(result, name, PURE)
#define QVK_RR_BODY_ANSWER_FALSE(result, name, ...) QVK_RR_ANSWER(result, name, ANSWER_FALSE)
#define QVK_RR_BODY_ANSWER_TRUE(result, name, ...) QVK_RR_ANSWER(result, name, ANSWER_TRUE)
#define QVK_RR_BODY_ANSWER_0(result, name, ...) QVK_RR_ANSWER(result, name, ANSWER_0)
#define QVK_RR_BODY_ANSWER_MINUS_1(result, name, ...) QVK_RR_ANSWER(result, name, ANSWER_MINUS_1)
#define QVK_RR_BODY_ANSWER_1(result, name, ...) QVK_RR_ANSWER(result, name, ANSWER_1)
#define QVK_RR_BODY_ANSWER_0F(result, name, ...) QVK_RR_ANSWER(result, name, ANSWER_0F)
#define QVK_RR_BODY_NOTHING(result, name, ...) QVK_RR_ANSWER(result, name, NOTHING)

// Makes one method from each table row. The call is recorded before it is answered, so it is in
// the list whatever the answer. The row's body word is pasted onto QVK_RR_BODY_ to pick the return
// statement; a new body word in the table therefore needs its own macro above, or the build fails.
#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    result RecordingRendererBase::name(QVK_RENDERER_PARAMS(__VA_ARGS__)) {                                   \
        record(position, #name, {QVK_RENDERER_PP_MAP(QVK_RR_RECORD_ARG, __VA_ARGS__)});                      \
        QVK_RR_BODY_##body(result, name, __VA_ARGS__)                                                        \
    }
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP

// --- RecordingRenderer ------------------------------------------------------------------

RecordingRenderer::RecordingRenderer() {
    set_name("Recording");
    set_description("Renderer that records the calls of the renderer interface.");
    set_api_name("Recording");
    set_api_type(QVK_API3D_OPENGL);
}

RecordingRenderer::~RecordingRenderer() = default;

RenderWindow* RecordingRenderer::render_window_create() {
    RecordingRendererBase::render_window_create();
    // Owned through a pointer, so the address given to the caller stays the same while the list
    // grows.
    windows_.push_back(std::make_unique<RenderWindow>());
    set_current_render_window(windows_.back().get());
    return windows_.back().get();
}

bool RecordingRenderer::render_window_kill(RenderWindow* window) {
    RecordingRendererBase::render_window_kill(window);
    const auto it =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
    // A null window, or one that this renderer did not create, is recorded but refused.
    if (it == windows_.end()) return false;
    // Done before the erase, which destroys the window and would leave the current pointer
    // dangling.
    if (get_current_render_window() == window) set_current_render_window(nullptr);
    windows_.erase(it);
    return true;
}

bool RecordingRenderer::render_window_killall() {
    RecordingRendererBase::render_window_killall();
    windows_.clear();
    set_current_render_window(nullptr);
    return true;
}

RendererGpu* RecordingRenderer::gpu_create() {
    RecordingRendererBase::gpu_create();
    gpus_.push_back(std::make_unique<RendererGpu>());
    current_gpu_ = gpus_.back().get();
    return current_gpu_;
}

bool RecordingRenderer::gpu_kill(RendererGpu* gpu) {
    RecordingRendererBase::gpu_kill(gpu);
    const auto it = std::find_if(gpus_.begin(), gpus_.end(), [&](const auto& g) { return g.get() == gpu; });
    if (it == gpus_.end()) return false;
    // Killing the current GPU leaves none current; no other one takes its place.
    if (current_gpu_ == gpu) current_gpu_ = nullptr;
    gpus_.erase(it);
    return true;
}

bool RecordingRenderer::gpu_killall() {
    RecordingRendererBase::gpu_killall();
    gpus_.clear();
    current_gpu_ = nullptr;
    return true;
}

bool RecordingRenderer::gpu_set_current(RendererGpu* gpu) {
    RecordingRendererBase::gpu_set_current(gpu);
    // Taken as given, null included: the pointer is not looked up among the GPUs created here.
    current_gpu_ = gpu;
    return true;
}

RendererGpu* RecordingRenderer::gpu_get_current() {
    RecordingRendererBase::gpu_get_current();
    return current_gpu_;
}

RendererGpu* RecordingRenderer::gpu_get(int id) {
    RecordingRendererBase::gpu_get(id);
    // Searches by the GPU's own id, whereas gpu_get_by_index counts from 0 in order of creation,
    // and killing a GPU moves the later ones down.
    for (const auto& gpu : gpus_)
        if (gpu->getid() == id) return gpu.get();
    return nullptr;
}

uint64_t RecordingRenderer::gpu_get_count() {
    RecordingRendererBase::gpu_get_count();
    return gpus_.size();
}

RendererGpu* RecordingRenderer::gpu_get_by_index(uint64_t index) {
    RecordingRendererBase::gpu_get_by_index(index);
    return index < gpus_.size() ? gpus_[index].get() : nullptr;
}

bool RecordingRenderer::set_projection_matrix(const mat4& matrix, bool load_fixed_pipeline) {
    RecordingRendererBase::set_projection_matrix(matrix, load_fixed_pipeline);
    projection_ = matrix;
    return true;
}

const float* RecordingRenderer::get_projection_matrix() {
    RecordingRendererBase::get_projection_matrix();
    // Points into the stored matrix, so a pointer kept by the caller shows later changes.
    return projection_.m;
}

bool RecordingRenderer::set_view_matrix(const mat4& matrix, bool load_fixed_pipeline) {
    RecordingRendererBase::set_view_matrix(matrix, load_fixed_pipeline);
    view_ = matrix;
    return true;
}

const float* RecordingRenderer::get_view_matrix() {
    RecordingRendererBase::get_view_matrix();
    return view_.m;
}

bool RecordingRenderer::set_viewport(RendererGpu* gpu, int x, int y, int width, int height) {
    RecordingRendererBase::set_viewport(gpu, x, y, width, height);
    const int values[4] = {x, y, width, height};
    std::copy(values, values + 4, viewport_);
    return true;
}

bool RecordingRenderer::get_viewport(RendererGpu* gpu, int* x, int* y, int* width, int* height) {
    RecordingRendererBase::get_viewport(gpu, x, y, width, height);
    int* out[4] = {x, y, width, height};
    // Callers may pass null for the values they do not want.
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = viewport_[i];
    return true;
}

const int* RecordingRenderer::get_viewport_ptr() {
    RecordingRendererBase::get_viewport_ptr();
    return viewport_;
}

bool RecordingRenderer::set_viewport_and_scissor(RendererGpu* gpu, int x, int y, int width, int height) {
    RecordingRendererBase::set_viewport_and_scissor(gpu, x, y, width, height);
    const int values[4] = {x, y, width, height};
    // Only the viewport is remembered; that the scissor was meant too shows only in the recorded
    // name.
    std::copy(values, values + 4, viewport_);
    return true;
}

bool RecordingRenderer::gpu_program_bind(GpuProgramData* program) {
    // Here the base's answer counts: when it is false the bind is taken as failed and the earlier
    // program stays current.
    const bool ok = RecordingRendererBase::gpu_program_bind(program);
    if (ok) current_program_ = program;
    return ok;
}

bool RecordingRenderer::gpu_program_bind_v2(GpuProgramData* program) {
    const bool ok = RecordingRendererBase::gpu_program_bind_v2(program);
    if (ok) current_program_ = program;
    return ok;
}

bool RecordingRenderer::gpu_program_unbind(GpuProgramData* program) {
    RecordingRendererBase::gpu_program_unbind(program);
    // Leaves no program current, whichever one was passed, and ignores the base's answer.
    current_program_ = nullptr;
    return true;
}

bool RecordingRenderer::gpu_program_unbind_v2(GpuProgramData* program) {
    RecordingRendererBase::gpu_program_unbind_v2(program);
    current_program_ = nullptr;
    return true;
}

GpuProgramData* RecordingRenderer::gpu_program_get_current() {
    RecordingRendererBase::gpu_program_get_current();
    return current_program_;
}

} // namespace qvk::test
