// What the Renderer base class answers by itself: the documented answers of
// the positions with a base body, the options text, API identity and
// application version.
#include "common/recording_renderer.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"
#include "qvk/gpu/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace qvk;
using qvk::test::RecordingRendererBase;

namespace {

// A value of any parameter type, for calling an operation whose arguments do
// not matter.
template <typename T> T any_arg() {
    // A reference parameter needs an object that still exists during the call, so one static value
    // per type is returned and shared by all calls. Other types get a value-initialised temporary:
    // null for pointers, 0 for numbers, false for bool.
    if constexpr (std::is_reference_v<T>) {
        static std::remove_cvref_t<T> value;
        return value;
    } else {
        return T{};
    }
}

} // namespace

// The operation list is expanded with a local QVK_RENDERER_OP, so each listed operation becomes
// one check chosen by its body word. An operation added to the list with one of these body words
// is covered without a change here.
TEST(RendererBase, OperationsWithABaseAnswerGiveIt) {
    RecordingRendererBase renderer;
    Renderer& base = renderer;
    int checked = 0;
    // Qualified calls run the base class's own bodies, not the recorder's.
#define QVK_T_ANY_ARG(type, name) any_arg<type>()
// Naming the class in the call switches off virtual dispatch. The map macro turns each parameter
// (type, name) into any_arg<type>(), so the argument list always fits the declaration.
#define QVK_T_CALL(name, ...) base.Renderer::name(QVK_RENDERER_PP_MAP(QVK_T_ANY_ARG, __VA_ARGS__))
// The expected value is cast to the operation's own result type, so one macro serves bool, integer
// and float results. The operation's name is printed on a mismatch.
#define QVK_T_EXPECT(result, name, value, ...)                                                               \
    EXPECT_EQ(QVK_T_CALL(name, __VA_ARGS__), static_cast<result>(value)) << #name;                           \
    ++checked;
// PURE and BASE operations have no fixed answer to compare, so they expand to nothing and are not
// counted.
#define QVK_T_CHECK_PURE(result, name, ...)
#define QVK_T_CHECK_BASE(result, name, ...)
#define QVK_T_CHECK_ANSWER_FALSE(result, name, ...) QVK_T_EXPECT(result, name, false, __VA_ARGS__)
#define QVK_T_CHECK_ANSWER_TRUE(result, name, ...) QVK_T_EXPECT(result, name, true, __VA_ARGS__)
#define QVK_T_CHECK_ANSWER_0(result, name, ...) QVK_T_EXPECT(result, name, 0, __VA_ARGS__)
#define QVK_T_CHECK_ANSWER_MINUS_1(result, name, ...) QVK_T_EXPECT(result, name, -1, __VA_ARGS__)
#define QVK_T_CHECK_ANSWER_1(result, name, ...) QVK_T_EXPECT(result, name, 1, __VA_ARGS__)
#define QVK_T_CHECK_ANSWER_0F(result, name, ...) QVK_T_EXPECT(result, name, 0.0f, __VA_ARGS__)
// No result is compared here: it is enough that the body can be called and returns.
#define QVK_T_CHECK_NOTHING(result, name, ...)                                                               \
    QVK_T_CALL(name, __VA_ARGS__);                                                                           \
    ++checked;
// The body word is pasted onto the prefix: ANSWER_TRUE selects QVK_T_CHECK_ANSWER_TRUE, which
// expects true. A body word without a matching macro does not compile.
#define QVK_RENDERER_OP(position, result, name, body, ...) QVK_T_CHECK_##body(result, name, __VA_ARGS__)
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP
    // Every reserved position and every named operation with a default body.
    EXPECT_GT(checked, 200);
    // A recorded call would mean that an override ran instead of the base body, and the answers
    // above would then prove nothing.
    EXPECT_TRUE(renderer.calls().empty());
}

TEST(RendererBase, NamedDefaultBodiesGiveTheirDocumentedAnswers) {
    RecordingRendererBase renderer;
    Renderer& base = renderer;
    EXPECT_TRUE(base.Renderer::vk_raytracing_set_ray_recursion_depth(0, 4));
    EXPECT_FALSE(base.Renderer::vk_is_vulkan_version_supported(nullptr, 1, 3));
    EXPECT_FALSE(base.Renderer::vk_gpu_is_extension_supported(nullptr, "VK_KHR_swapchain"));
    EXPECT_EQ(base.Renderer::vk_get_max_concurrent_frames(), 0u);
    EXPECT_EQ(base.Renderer::vk_create_storage_image(nullptr, 4, 4, PIXEL_FORMAT_RGBA_U8), 0);
    int value = 42;
    // The refusal must leave the output alone, so the 42 put there beforehand has to survive.
    EXPECT_FALSE(base.Renderer::get_render_state_1i("GL_BLEND", &value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(base.Renderer::get_max_msaa_samples(), 1);
    EXPECT_EQ(base.Renderer::get_msaa_samples(), 1);
}

TEST(RendererBase, NewRendererHasNoApiEmptyOptionsAndRendererKind) {
    RecordingRendererBase renderer;
    EXPECT_EQ(renderer.get_api_type(), QVK_API3D_NONE);
    EXPECT_STREQ(renderer.get_api_name(), "");
    EXPECT_STREQ(renderer.get_options(), "");
    EXPECT_EQ(renderer.get_current_render_window(), nullptr);
    EXPECT_EQ(renderer.gpu_render_target_get_current(), nullptr);
    EXPECT_EQ(renderer.get_type(), PLUGIN_TYPE_RENDERER);
    // Starting from nines makes a call that writes nothing visible: the sum would be 36 instead of
    // 0.
    int version[4] = {9, 9, 9, 9};
    ASSERT_TRUE(renderer.get_app_version(version));
    EXPECT_EQ(version[0] + version[1] + version[2] + version[3], 0);
}

// Setting replaces the whole text while adding appends to it, and both put a space after the word:
// "quality_90" and then "flip" give "quality_90 flip ".
TEST(RendererBase, OptionsAreWordsEachFollowedByOneSpace) {
    RecordingRendererBase renderer;
    EXPECT_TRUE(renderer.set_options("quality_90"));
    EXPECT_TRUE(renderer.add_option("flip"));
    EXPECT_STREQ(renderer.get_options(), "quality_90 flip ");
    EXPECT_TRUE(renderer.set_options("png"));
    EXPECT_STREQ(renderer.get_options(), "png ");
    renderer.clear_options();
    EXPECT_STREQ(renderer.get_options(), "");
}

// The text searched is "quality_90 " with its closing space, so the name with a space at its end
// is found too. Case counts, the empty name is found in any text, and null is not found.
TEST(RendererBase, FindOptionIsASubstringTest) {
    RecordingRendererBase renderer;
    renderer.set_options("quality_90");
    struct Case {
        const char* name;
        bool found;
    } const cases[] = {
        {"90", true},           {"quality", true},
        {"quality_90 ", true},  {"", true},
        {"quality_100", false}, {"QUALITY", false},
        {nullptr, false},       {"a name longer than the whole options text", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderer.find_option(c.name), c.found) << (c.name ? c.name : "(null)");
}

TEST(RendererBase, NullOrOverLongOptionsAreRefusedAndLeaveTheTextAlone) {
    RecordingRendererBase renderer;
    renderer.set_options("keep");
    EXPECT_FALSE(renderer.set_options(nullptr));
    EXPECT_FALSE(renderer.add_option(nullptr));
    // This many characters would fit alone, but not with the space that follows each word, so the
    // text is one character too long.
    const std::string huge(RENDERER_OPTIONS_MAX_CHARS, 'x');
    EXPECT_FALSE(renderer.set_options(huge.c_str()));
    EXPECT_FALSE(renderer.add_option(huge.c_str()));
    EXPECT_STREQ(renderer.get_options(), "keep ");
    // The longest accepted text still ends with its space.
    const std::string longest(RENDERER_OPTIONS_MAX_CHARS - 1, 'y');
    // One character below the limit plus the space fills it exactly, which is why the stored size
    // equals RENDERER_OPTIONS_MAX_CHARS.
    EXPECT_TRUE(renderer.set_options(longest.c_str()));
    EXPECT_EQ(std::string(renderer.get_options()).size(), RENDERER_OPTIONS_MAX_CHARS);
}

TEST(RendererBase, ApiNameKeepsAtMost127CharactersAndNullEmptiesIt) {
    RecordingRendererBase renderer;
    renderer.set_api_name("OpenGL");
    EXPECT_STREQ(renderer.get_api_name(), "OpenGL");
    const std::string long_name(300, 'n');
    // Unlike the options, a name that is too long is cut and not refused: of 300 characters the
    // first 127 stay.
    renderer.set_api_name(long_name.c_str());
    EXPECT_EQ(std::string(renderer.get_api_name()), long_name.substr(0, 127));
    renderer.set_api_name(nullptr);
    EXPECT_STREQ(renderer.get_api_name(), "");
    renderer.set_api_type(QVK_API3D_VULKAN);
    EXPECT_EQ(renderer.get_api_type(), QVK_API3D_VULKAN);
}

TEST(RendererBase, AppVersionComesBackInOrderAndNullOutputIsRefused) {
    RecordingRendererBase renderer;
    // Four different numbers, so two exchanged parts cannot go unnoticed.
    renderer.set_app_version(3, 1, 4, 15);
    int version[4] = {};
    ASSERT_TRUE(renderer.get_app_version(version));
    EXPECT_EQ(version[0], 3);
    EXPECT_EQ(version[1], 1);
    EXPECT_EQ(version[2], 4);
    EXPECT_EQ(version[3], 15);
    EXPECT_FALSE(renderer.get_app_version(nullptr));
}
