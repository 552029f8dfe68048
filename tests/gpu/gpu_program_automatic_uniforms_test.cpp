// GpuProgramData's automatic uniforms by index: the same records as the
// by-name setters, kept only while they are that name's, and skipped only
// when the program is known to lack them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/shader_interface_names.h"

using namespace qvk;

namespace {

struct KnownNamesSink : GpuProgramUniformSink {
    std::map<std::string, int> known;
    std::vector<std::string> sent;
    int uniform_sink_get_location(const char* name) override {
        const auto it = known.find(name);
        return it == known.end() ? -1 : it->second;
    }
    void uniform_sink_send(const GpuProgramUniform& u) override { sent.push_back(u.name); }
};

mat4 filled(float first) {
    mat4 m;
    for (int k = 0; k < 16; ++k)
        m.m[k] = first + static_cast<float>(k);
    return m;
}

constexpr auto MODEL = GpuProgramData::AUTOMATIC_MODEL_MATRIX;
constexpr auto VIEW = GpuProgramData::AUTOMATIC_VIEW_MATRIX;
constexpr auto VIEWPORT = GpuProgramData::AUTOMATIC_VIEWPORT;

TEST(GpuProgramAutomaticUniforms, ReachTheRecordsOfTheirNames) {
    GpuProgramData d;
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(1).m));
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(2).m)); // through the kept slot
    const float box[4] = {0, 0, 64, 48};
    ASSERT_TRUE(d.set_automatic_uniform_4f(VIEWPORT, box));
    GpuProgramUniform* m = d.find_uniform(SHADER_MODEL_MATRIX_NAME);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code, GPU_SHADER_UNIFORM_4X4F);
    EXPECT_EQ(m->m44f[15], 17.0f);
    GpuProgramUniform* v = d.find_uniform(SHADER_VIEWPORT_NAME);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->f[2], 64.0f);
    EXPECT_EQ(d.get_num_uniform_records(), 2u);
    // A by-name set of the same record is seen by the next indexed set.
    ASSERT_TRUE(d.set_uniform_4x4f(SHADER_MODEL_MATRIX_NAME, filled(5).m));
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(5).m));
    EXPECT_EQ(m->m44f[0], 5.0f);
}

// The kept slot belongs to one name: after a rename, and after the records
// are killed, the indexed set must find or make the record again.
TEST(GpuProgramAutomaticUniforms, SlotsFollowRenamesAndKilledRecords) {
    GpuProgramData d;
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(1).m));
    d.set_model_matrix_uniform_name("u_world");
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(3).m));
    ASSERT_NE(d.find_uniform("u_world"), nullptr);
    EXPECT_EQ(d.find_uniform("u_world")->m44f[0], 3.0f);
    EXPECT_EQ(d.find_uniform(SHADER_MODEL_MATRIX_NAME)->m44f[0], 1.0f);

    d.init_uniforms(); // every record gone
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(7).m));
    ASSERT_NE(d.find_uniform("u_world"), nullptr);
    EXPECT_EQ(d.find_uniform("u_world")->m44f[0], 7.0f);
    EXPECT_EQ(d.get_num_uniform_records(), 1u);

    d.set_model_matrix_uniform_name(nullptr);
    EXPECT_FALSE(d.automatic_uniform_is_used(MODEL));
    EXPECT_FALSE(d.set_automatic_uniform_4x4f(MODEL, filled(1).m));
}

// A record of another kind under the automatic name is refused as the
// by-name setter refuses it, and never written through the slot.
TEST(GpuProgramAutomaticUniforms, RecordOfAnotherKindIsRefused) {
    GpuProgramData d;
    ASSERT_TRUE(d.set_uniform_1f(SHADER_VIEW_MATRIX_NAME, 2.0f));
    EXPECT_FALSE(d.set_automatic_uniform_4x4f(VIEW, filled(1).m));
    EXPECT_FALSE(d.set_automatic_uniform_4x4f(VIEW, filled(1).m));
    EXPECT_EQ(d.find_uniform(SHADER_VIEW_MATRIX_NAME)->f[0], 2.0f);
}

// Only a program that was resolved since its last link and has no location
// for the name lets the caller skip it; a relink asks again.
TEST(GpuProgramAutomaticUniforms, UsedUntilTheProgramIsKnownToLackIt) {
    GpuProgramData d;
    EXPECT_TRUE(d.automatic_uniform_is_used(VIEW));
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(MODEL, filled(1).m));
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(VIEW, filled(1).m));
    EXPECT_TRUE(d.automatic_uniform_is_used(VIEW));

    KnownNamesSink sink;
    sink.known[SHADER_MODEL_MATRIX_NAME] = 3;
    ASSERT_TRUE(d.uniforms_flush(sink));
    EXPECT_EQ(sink.sent, std::vector<std::string>{SHADER_MODEL_MATRIX_NAME});
    EXPECT_TRUE(d.automatic_uniform_is_used(MODEL));
    EXPECT_FALSE(d.automatic_uniform_is_used(VIEW));

    d._clear_all_uniform_caches(); // what a relink does
    EXPECT_TRUE(d.automatic_uniform_is_used(VIEW));
    sink.known[SHADER_VIEW_MATRIX_NAME] = 4;
    ASSERT_TRUE(d.set_automatic_uniform_4x4f(VIEW, filled(9).m));
    sink.sent.clear();
    ASSERT_TRUE(d.uniforms_flush(sink));
    EXPECT_EQ(d.find_uniform(SHADER_VIEW_MATRIX_NAME)->location, 4);
    EXPECT_TRUE(d.automatic_uniform_is_used(VIEW));
}

} // namespace
