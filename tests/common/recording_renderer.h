#pragma once
// A renderer for tests that records every call of the renderer interface
// (position, name and arguments) and answers from a table, so that scene
// graph, GPU program, texture and mesh code can be tested without a GPU.
//
//   qvk::test::RecordingRenderer r;
//   mesh->render(&r, nullptr);
//   EXPECT_EQ(r.count("geometry_draw"), 1u);
//   EXPECT_EQ(r.last("gpu_program_bind")->ptr(0), program_data);
//   r.set_answer("gpu_render_target_init_2d", false);   // make an operation fail
//
// Answers, unless set: an operation with a documented base answer gives it;
// every other bool operation answers true, numbers 0, pointers null. The
// render-target table keeps its real base behaviour (the calls are recorded
// too). RecordingRenderer adds real state where callers read back what they
// set: render windows, GPU records, matrices, the viewport and the current
// GPU program, and names itself "Recording" with the OpenGL API kind;
// RecordingRendererBase keeps the base class's own defaults.
//
// To give an operation more behaviour, derive from RecordingRenderer and
// override it; call the RecordingRendererBase form first so that the call is
// still recorded.

#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"
#include "qvk/gpu/renderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qvk::test {

// One recorded argument: nothing (a null text), a flag, a signed or unsigned
// number (enums as their number), a real number, a pointer, a text, or the
// components of a vec4 or mat4 passed by reference.
using RecordedArg = std::variant<std::monostate, bool, long long, unsigned long long, double, const void*,
                                 std::string, std::vector<float>>;

struct RecordedCall {
    int position = 0;
    std::string name;
    std::vector<RecordedArg> args;

    // Typed views of argument i; a mismatch of kinds fails the running test.
    const void* ptr(std::size_t i) const;
    long long integer(std::size_t i) const; // signed, unsigned and enum arguments
    double real(std::size_t i) const;
    bool flag(std::size_t i) const;
    std::string text(std::size_t i) const; // "" for a null text
    bool is_null_text(std::size_t i) const;
    const std::vector<float>& floats(std::size_t i) const;
    // "name(arg, arg, ...)", for failure messages.
    std::string to_string() const;
};

// An answer set by a test: converted to the operation's result type.
using RendererAnswer = std::variant<bool, long long, double, const void*>;

class RecordingRendererBase : public Renderer {
public:
    RecordingRendererBase();
    ~RecordingRendererBase() override;

#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    result name(QVK_RENDERER_PARAMS(__VA_ARGS__)) override;
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP

    const std::vector<RecordedCall>& calls() const {
        return calls_;
    }
    void clear_calls() {
        calls_.clear();
    }
    std::size_t count(std::string_view name) const;
    // The nth call (from 0) of that name, or null.
    const RecordedCall* find(std::string_view name, std::size_t nth = 0) const;
    const RecordedCall* last(std::string_view name) const;
    // Names of the calls in order; with a prefix, only the names that start so.
    std::vector<std::string> names(std::string_view prefix = {}) const;

    // Every later call of that operation answers the value.
    void set_answer(std::string_view name, RendererAnswer value);
    void clear_answer(std::string_view name);
    void clear_answers() {
        answers_.clear();
    }

    // Answer kinds of the rows of the interface table.
    enum class Kind {
        PURE,
        BASE,
        ANSWER_FALSE,
        ANSWER_TRUE,
        ANSWER_0,
        ANSWER_MINUS_1,
        ANSWER_1,
        ANSWER_0F,
        NOTHING
    };

protected:
    void record(int position, const char* name, std::vector<RecordedArg> args);
    const RendererAnswer* find_answer(const char* name) const;

    template <typename R> R answer(const char* name, Kind kind) const {
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            if (const RendererAnswer* set = find_answer(name)) return convert<R>(*set);
            return fallback<R>(kind);
        }
    }

private:
    template <typename R> static R convert(const RendererAnswer& value) {
        if constexpr (std::is_pointer_v<R>) {
            const void* p =
                std::holds_alternative<const void*>(value) ? std::get<const void*>(value) : nullptr;
            return static_cast<R>(const_cast<void*>(p));
        } else if constexpr (std::is_same_v<R, bool>) {
            return std::visit([](auto v) { return static_cast<bool>(v); }, value);
        } else {
            return std::visit(
                [](auto v) -> R {
                    if constexpr (std::is_pointer_v<decltype(v)>)
                        return R{};
                    else
                        return static_cast<R>(v);
                },
                value);
        }
    }

    template <typename R> static R fallback(Kind kind) {
        if constexpr (std::is_pointer_v<R>) {
            return nullptr;
        } else {
            switch (kind) {
            case Kind::ANSWER_FALSE:
                return static_cast<R>(false);
            case Kind::ANSWER_TRUE:
                return static_cast<R>(true);
            case Kind::ANSWER_MINUS_1:
                return static_cast<R>(-1);
            case Kind::ANSWER_1:
                return static_cast<R>(1);
            case Kind::PURE:
                return std::is_same_v<R, bool> ? static_cast<R>(true) : R{};
            default:
                return R{};
            }
        }
    }

    std::vector<RecordedCall> calls_;
    std::map<std::string, RendererAnswer, std::less<>> answers_;
};

class RecordingRenderer : public RecordingRendererBase {
public:
    RecordingRenderer();
    ~RecordingRenderer() override;

    RenderWindow* render_window_create() override;
    bool render_window_kill(RenderWindow* window) override;
    bool render_window_killall() override;

    RendererGpu* gpu_create() override;
    bool gpu_kill(RendererGpu* gpu) override;
    bool gpu_killall() override;
    bool gpu_set_current(RendererGpu* gpu) override;
    RendererGpu* gpu_get_current() override;
    RendererGpu* gpu_get(int id) override;
    uint64_t gpu_get_count() override;
    RendererGpu* gpu_get_by_index(uint64_t index) override;

    bool set_projection_matrix(const mat4& matrix, bool load_fixed_pipeline) override;
    const float* get_projection_matrix() override;
    bool set_view_matrix(const mat4& matrix, bool load_fixed_pipeline) override;
    const float* get_view_matrix() override;
    bool set_viewport(RendererGpu* gpu, int x, int y, int width, int height) override;
    bool get_viewport(RendererGpu* gpu, int* x, int* y, int* width, int* height) override;
    const int* get_viewport_ptr() override;
    bool set_viewport_and_scissor(RendererGpu* gpu, int x, int y, int width, int height) override;

    bool gpu_program_bind(GpuProgramData* program) override;
    bool gpu_program_bind_v2(GpuProgramData* program) override;
    bool gpu_program_unbind(GpuProgramData* program) override;
    bool gpu_program_unbind_v2(GpuProgramData* program) override;
    GpuProgramData* gpu_program_get_current() override;

    std::size_t render_window_count() const { return windows_.size(); }

private:
    std::vector<std::unique_ptr<RenderWindow>> windows_;
    std::vector<std::unique_ptr<RendererGpu>> gpus_;
    RendererGpu* current_gpu_ = nullptr;
    mat4 projection_;
    mat4 view_;
    int viewport_[4] = {0, 0, 0, 0};
    GpuProgramData* current_program_ = nullptr;
};

} // namespace qvk::test
