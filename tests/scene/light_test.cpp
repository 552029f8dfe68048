// Light: defaults, stems, and what bind sends: the fixed-function colours and
// world position, or the uniforms of the current program named by stem and
// index.
#include "qvk/scene/light.h"

#include "common/recording_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace qvk;

using Values = std::vector<float>;

// Turns a vec4 into a vector, which compares exactly with == and is printed element by element
// when a check fails.
Values values(const vec4& v) {
    return {v.x, v.y, v.z, v.w};
}

// Keeps the four floats the fixed-function calls point at.
class LightRecorder : public test::RecordingRenderer {
public:
    // The base call keeps the call in the record, which names() and find() read. The floats are
    // copied here because the pointers may no longer be valid once bind has returned.
    bool fixed_pipeline_set_light_colors(int light, const float* a, const float* d, const float* s) override {
        RecordingRenderer::fixed_pipeline_set_light_colors(light, a, d, s);
        colors = {Values(a, a + 4), Values(d, d + 4), Values(s, s + 4)};
        return true;
    }
    bool fixed_pipeline_set_light_position(int light, const float* p) override {
        RecordingRenderer::fixed_pipeline_set_light_position(light, p);
        position = Values(p, p + 4);
        return true;
    }
    // In argument order: ambient, diffuse, specular.
    std::array<Values, 3> colors;
    Values position;
};

// The program pointer is only handed back by the renderer, never read.
GpuProgramData* fake_program() {
    // Static, so each call returns the same address and the pointer can be compared later.
    static int storage;
    return reinterpret_cast<GpuProgramData*>(&storage);
}

TEST(Light, DefaultsAndStems) {
    Light light;
    EXPECT_EQ(light.get_type(), NODE_TYPE_LIGHT);
    EXPECT_EQ(light.get_index(), 0u);
    EXPECT_FLOAT_EQ(light.get_radius(), 10000.0f);
    EXPECT_EQ(values(light.get_ambient()), (Values{0.2f, 0.2f, 0.2f, 1.0f}));
    EXPECT_EQ(values(light.get_diffuse()), (Values{1.0f, 1.0f, 0.8f, 1.0f}));
    EXPECT_EQ(values(light.get_specular()), (Values{0.6f, 0.6f, 0.6f, 1.0f}));
    EXPECT_STREQ(light.get_position_uniform_name(), "qvk_light_position");
    EXPECT_STREQ(light.get_radius_uniform_name(), "qvk_light_radius");
    EXPECT_STREQ(light.get_ambient_uniform_name(), "qvk_light_ambient");
    EXPECT_STREQ(light.get_diffuse_uniform_name(), "qvk_light_diffuse");
    EXPECT_STREQ(light.get_specular_uniform_name(), "qvk_light_specular");
    EXPECT_TRUE(light.is_fixed_pipeline_enabled());

    // The stems checked above therefore come from Light itself and not from the defaults of its
    // record.
    LightData data;
    EXPECT_FALSE(data.position_uniform_name.has_value()) << "a bare record has no stems";

    light.set_ambient(0.1f, 0.2f, 0.3f, 0.4f);
    light.set_specular(vec4(1, 0, 1, 1));
    EXPECT_EQ(values(light.get_ambient()), (Values{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(values(light.get_specular()), (Values{1, 0, 1, 1}));
    // Null removes the stem, and the getter then returns null. In the uniform bind below, this is
    // how a single uniform is switched off.
    light.set_diffuse_uniform_name(nullptr);
    EXPECT_EQ(light.get_diffuse_uniform_name(), nullptr);
    light.set_diffuse_uniform_name("d");
    EXPECT_STREQ(light.get_diffuse_uniform_name(), "d");
}

TEST(Light, FixedFunctionBindSendsColoursAndWorldPosition) {
    auto* parent = new Object();
    parent->set_position(10, 0, 0);
    auto* light = new Light();
    parent->add_child(light);
    light->set_position(1, 2, 3);
    light->set_index(2);
    light->set_diffuse(0.5f, 0.25f, 1, 1);
    LightRecorder renderer;
    light->bind(&renderer);
    // The full list is compared, so a uniform call in fixed-function mode would fail here too.
    EXPECT_EQ(renderer.names(), (std::vector<std::string>{"fixed_pipeline_set_light_colors",
                                                          "fixed_pipeline_set_light_position"}));
    EXPECT_EQ(renderer.find("fixed_pipeline_set_light_colors")->integer(0), 2);
    EXPECT_EQ(renderer.find("fixed_pipeline_set_light_position")->integer(0), 2);
    EXPECT_EQ(renderer.colors[0], values(light->get_ambient()));
    EXPECT_EQ(renderer.colors[1], (Values{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(renderer.colors[2], values(light->get_specular()));
    // The parent's (10, 0, 0) plus the local (1, 2, 3), with w = 1, which marks a positional light
    // in the fixed-function pipeline.
    EXPECT_EQ(renderer.position, (Values{11, 2, 3, 1}));
    // Binding without a renderer must simply return.
    light->bind(nullptr);
    // Only the parent is released; the light was handed over to it by add_child.
    parent->release(nullptr, nullptr);
}

TEST(Light, UniformBindNamesEachUniformByStemAndIndex) {
    struct Case {
        const char* name;
        // Unsigned, because the last case uses 4000000000, which does not fit a signed 32-bit
        // integer and would come out negative if formatted as one.
        unsigned index;
        const char* null_stem; // which stem to switch off, or null
        std::vector<std::string> uniforms;
    };
    const Case cases[] = {
        {"defaults",
         0,
         nullptr,
         {"qvk_light_position_0", "qvk_light_radius_0", "qvk_light_ambient_0", "qvk_light_diffuse_0",
          "qvk_light_specular_0"}},
        {"index 3",
         3,
         nullptr,
         {"qvk_light_position_3", "qvk_light_radius_3", "qvk_light_ambient_3", "qvk_light_diffuse_3",
          "qvk_light_specular_3"}},
        {"no diffuse",
         1,
         "diffuse",
         {"qvk_light_position_1", "qvk_light_radius_1", "qvk_light_ambient_1", "qvk_light_specular_1"}},
        {"no position",
         4000000000u,
         "position",
         {"qvk_light_radius_4000000000", "qvk_light_ambient_4000000000", "qvk_light_diffuse_4000000000",
          "qvk_light_specular_4000000000"}},
    };
    for (const Case& c : cases) {
        auto* parent = new Object();
        parent->set_position(0, 5, 0);
        auto* light = new Light();
        parent->add_child(light);
        light->set_position(1, 2, 3);
        light->set_index(c.index);
        light->set_radius(42);
        // Selects the uniform path of bind; a new light starts on the fixed-function one.
        light->enable_fixed_pipeline(false);
        if (c.null_stem && std::string(c.null_stem) == "diffuse") light->set_diffuse_uniform_name(nullptr);
        if (c.null_stem && std::string(c.null_stem) == "position") light->set_position_uniform_name(nullptr);
        test::RecordingRenderer renderer;
        // Makes the fake program current, since bind sends uniforms to whatever program the
        // renderer reports. The record is then cleared, which leaves the program bound.
        renderer.gpu_program_bind(fake_program());
        renderer.clear_calls();
        light->bind(&renderer);
        std::vector<std::string> sent;
        for (const test::RecordedCall& call : renderer.calls()) {
            // A match at position 0 means the name starts with this prefix. Other calls that bind
            // makes are passed over.
            if (call.name.rfind("gpu_program_set_uniform_", 0) != 0) continue;
            // In the recorded uniform calls argument 0 is the program, argument 1 the uniform
            // name, and the values start at argument 2.
            EXPECT_EQ(call.ptr(0), fake_program()) << c.name;
            sent.push_back(call.text(1));
            const std::string uniform = call.text(1);
            if (uniform.rfind("qvk_light_position", 0) == 0) {
                // The parent at (0, 5, 0) and the light at (1, 2, 3) give (1, 7, 3), with w = 1.
                EXPECT_EQ(call.real(2), 1) << c.name;
                EXPECT_EQ(call.real(3), 7) << c.name << ": the world position";
                EXPECT_EQ(call.real(4), 3) << c.name;
                EXPECT_EQ(call.real(5), 1) << c.name;
            } else if (uniform.rfind("qvk_light_radius", 0) == 0) {
                EXPECT_EQ(call.name, "gpu_program_set_uniform_1f") << c.name;
                EXPECT_EQ(call.real(2), 42) << c.name;
            } else if (uniform.rfind("qvk_light_diffuse", 0) == 0) {
                EXPECT_EQ(call.real(2), 1) << c.name;
                // Argument 4 is the third component, blue, which is 0.8 in the default diffuse
                // colour. The recorded number is narrowed to float before it is compared.
                EXPECT_FLOAT_EQ(static_cast<float>(call.real(4)), 0.8f) << c.name;
            }
        }
        // Order counts as well: position, radius, ambient, diffuse, specular. A stem that is
        // switched off drops out without moving the others.
        EXPECT_EQ(sent, c.uniforms) << c.name;
        parent->release(nullptr, nullptr);
    }
}

TEST(Light, UniformNamesKeepStemsOfAnyLength) {
    // With "_12" added the name has 303 characters, so building it in a small fixed-size buffer
    // would cut it short or lose the index.
    const std::string stem(300, 's');
    Light light;
    light.enable_fixed_pipeline(false);
    light.set_ambient_uniform_name(stem.c_str());
    light.set_index(12);
    test::RecordingRenderer renderer;
    renderer.gpu_program_bind(fake_program());
    light.bind(&renderer);
    // Asks for the second match, counting from 0. The position is the first four-float uniform,
    // the radius goes out as a single float, and so the ambient colour is next.
    const test::RecordedCall* ambient = renderer.find("gpu_program_set_uniform_4f", 1);
    ASSERT_NE(ambient, nullptr);
    EXPECT_EQ(ambient->text(1), stem + "_12");
}

// With no program bound there is nowhere to send the uniforms. Bind must not fall back to the
// fixed-function calls either, which the last check covers.
TEST(Light, UniformBindWithoutProgramSendsNothing) {
    Light light;
    light.enable_fixed_pipeline(false);
    test::RecordingRenderer renderer;
    light.bind(&renderer);
    EXPECT_EQ(renderer.names("gpu_program_set_uniform"), std::vector<std::string>{});
    EXPECT_EQ(renderer.names("fixed_pipeline"), std::vector<std::string>{});
}

} // namespace
