// GpuProgramData: defaults, the deferred uniform records with their change
// detection and flush, logs, version headers and the attribute table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qvk/gpu/gpu_program_data.h"

using namespace qvk;

namespace {

// Stands for the GPU program during a flush: knows some uniform names and
// records what was sent.
struct FakeSink : GpuProgramUniformSink {
    // Names with a fixed location, which win over know_all.
    std::map<std::string, int> known;
    // When true, a name not in the map still gets a location; when false it gets -1, as a program
    // without that uniform would answer.
    bool know_all = true;
    int lookups = 0;
    std::vector<GpuProgramUniform> sent;

    int uniform_sink_get_location(const char* name) override {
        ++lookups;
        auto it = known.find(name);
        if (it != known.end()) return it->second;
        // The lookup count is part of the result, so two unknown names never share a location:
        // with an empty map the first gets 101 and the second 102.
        return know_all ? static_cast<int>(known.size()) + 100 + lookups : -1;
    }
    // Keeps a copy, so later changes to the record do not alter what the test saw being sent.
    void uniform_sink_send(const GpuProgramUniform& u) override { sent.push_back(u); }
    std::vector<std::string> sent_names() const {
        std::vector<std::string> n;
        for (const auto& u : sent)
            n.push_back(u.name);
        return n;
    }
};

TEST(GpuProgramData, NewDataHasDefaultAttributeTableAndNames) {
    GpuProgramData d;
    const char* expected[9] = {"qvn3d_Position",       "qvn3d_TexCoord0",         "qvn3d_Normal",
                               "qvn3d_Color",          "qvn3d_Instance_Position", "qvn3d_Instance_Rotation",
                               "qvn3d_Instance_Scale", "qvn3d_Instance_Color",    "qvn3d_Instance_Misc"};
    // The first nine slots have fixed names, and each slot's location equals its index.
    for (int k = 0; k < 9; ++k) {
        EXPECT_STREQ(d.get_vertex_attrib_name(k), expected[k]);
        EXPECT_EQ(d.get_vertex_attrib_location(k), k);
    }
    // Slots 9 to 15 get a numbered name instead; 16 is past the table, so it has a null name and
    // location -1.
    EXPECT_STREQ(d.get_vertex_attrib_name(9), "qvn3d_Attrib9");
    EXPECT_STREQ(d.get_vertex_attrib_name(15), "qvn3d_Attrib15");
    EXPECT_EQ(d.get_vertex_attrib_name(16), nullptr);
    EXPECT_EQ(d.get_vertex_attrib_location(16), -1);
    EXPECT_STREQ(d.get_model_view_projection_matrix_uniform_name(), "qvn3d_ModelViewProjectionMatrix");
    EXPECT_STREQ(d.get_viewport_uniform_name(), "qvn3d_Viewport");
    EXPECT_EQ(d.get_gpu_program_id(), -1);
    // Four slots exist before any uniform is set: this counts table slots, while
    // get_num_uniform_records counts the records in them.
    EXPECT_EQ(d.get_num_uniforms(), 4u);
    EXPECT_FALSE(d.is_valid());
    EXPECT_TRUE(d.check_thread());

    // With false, even slot 0 takes the numbered form in place of its fixed name.
    d.init_default_vertex_attribs(false);
    EXPECT_STREQ(d.get_vertex_attrib_name(0), "qvn3d_Attrib0");
    // Null removes this one name and leaves the other automatic names alone.
    d.set_viewport_uniform_name(nullptr);
    EXPECT_EQ(d.get_viewport_uniform_name(), nullptr);
    EXPECT_STREQ(d.get_model_matrix_uniform_name(), "qvn3d_ModelMatrix");
}

TEST(GpuProgramData, StageNamesAndEntryPoints) {
    GpuProgramData d;
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(0), "Vertex");
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(4), "Tessellation evaluation");
    // A number without a name gives an empty string, never null, and 13 is such a gap below the
    // valid 14.
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(13), "");
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(14), "Direct3D effect");
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(15), "");
    EXPECT_STREQ(d.d3d11_get_entry_point_name(3), "HS");
    EXPECT_STREQ(d.d3d11_get_entry_point_name(7), "main");
    // A name that was set takes precedence over the stage's default, here "HS" for stage 3.
    d.set_entry_point_name(3, "hull_main");
    EXPECT_STREQ(d.d3d11_get_entry_point_name(3), "hull_main");
    EXPECT_EQ(d.get_entry_point_name(15), nullptr);
}

TEST(GpuProgramData, AttributeChangesAskForRebindAndRelink) {
    GpuProgramData d;
    // Starts from the state of a linked program with its attributes bound, so both flags have to
    // be flipped by the next call.
    d.set_linked_state(true);
    d.set_attrib_binding_pending(false);
    EXPECT_TRUE(d.set_vertex_attrib("my_pos", 2));
    EXPECT_FALSE(d.is_linked());
    EXPECT_TRUE(d.is_attrib_binding_pending());
    EXPECT_STREQ(d.get_vertex_attrib_name(2), "my_pos");
    // Valid slots are 0 to 15. Setters refuse both ends, and the getters answer -1 or null.
    EXPECT_FALSE(d.set_vertex_attrib("x", 16));
    EXPECT_FALSE(d.set_vertex_attrib("x", -1));
    EXPECT_FALSE(d.set_vertex_attrib_location(16, 3));
    EXPECT_FALSE(d.set_vertex_attrib_location(-1, 3));
    EXPECT_EQ(d.get_vertex_attrib_location(-1), -1);
    EXPECT_EQ(d.get_vertex_attrib_name(-1), nullptr);
    // A slot cannot be renamed to nothing; emptying the names is left to clear_vertex_attribs.
    EXPECT_FALSE(d.set_vertex_attrib_name(3, ""));
    EXPECT_FALSE(d.set_vertex_attrib_name(3, nullptr));
    EXPECT_TRUE(d.clear_vertex_attribs());
    // A cleared slot has location -1 and an empty name, which keeps it distinct from an index out
    // of range, whose name is null.
    EXPECT_EQ(d.get_vertex_attrib_location(0), -1);
    EXPECT_STREQ(d.get_vertex_attrib_name(0), "");
}

TEST(GpuProgramData, FlushSendsOnlyChangedRecords) {
    GpuProgramData d;
    FakeSink sink;
    d.set_uniform_4f("tint", 1, 2, 3, 4);
    d.set_uniform_4f("tint", 1, 2, 3, 4); // not yet sent: still marked, still one record
    d.set_uniform_1f("time", 0.5f);
    d.uniforms_flush(sink);
    // Records go out in the order they were created, and setting "tint" twice before the flush
    // sends it once.
    EXPECT_EQ(sink.sent_names(), (std::vector<std::string>{"tint", "time"}));

    sink.sent.clear();
    // The value comparison can clear work only after a send; before that, an equal value must
    // leave the record marked or it would never reach the program.
    d.set_uniform_4f("tint", 1, 2, 3, 4); // same value after a send: nothing to do
    d.set_uniform_1f("time", 0.75f);
    d.uniforms_flush(sink);
    ASSERT_EQ(sink.sent_names(), (std::vector<std::string>{"time"}));
    EXPECT_FLOAT_EQ(sink.sent[0].f[0], 0.75f);

    sink.sent.clear();
    // Sending takes the mark off, so a flush with no setter call in between has nothing to do.
    d.uniforms_flush(sink);
    EXPECT_TRUE(sink.sent.empty());

    // A NaN never equals itself, so it is sent every time.
    d.set_uniform_1f("time", NAN);
    d.uniforms_flush(sink);
    d.set_uniform_1f("time", NAN);
    d.uniforms_flush(sink);
    // One send of "time" for each of the two flushes; "tint" has not changed and stays out.
    EXPECT_EQ(sink.sent.size(), 2u);

    sink.sent.clear();
    // Marks the records for sending again without any new value, so this time the two sends are
    // "tint" and "time".
    d.need_bind_uniforms();
    d.uniforms_flush(sink);
    EXPECT_EQ(sink.sent.size(), 2u);
}

TEST(GpuProgramData, MatrixChangeDetectionComparesEveryElement) {
    struct Case {
        const char* what;
        int element;
        float value;
        bool sent;
    };
    // Every case changes one element of an identity matrix. Elements count down the columns, so 9
    // is the second row of the third column. Negative zero must count as equal, which means
    // comparing values as floats and not as bytes.
    const Case cases[] = {
        {"same matrix", 1, 0.0f, false},
        {"first element", 0, 5.0f, true},
        {"last element", 15, 5.0f, true},
        {"middle of the third column", 9, 5.0f, true},
        {"negative zero equals zero", 1, -0.0f, false},
        {"NaN never equals", 6, NAN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GpuProgramData d;
        FakeSink sink;
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Both sets then carry the same NaN, so the second send can only come from NaN being
        // unequal to itself, not from a change away from 0.
        if (std::isnan(c.value)) m[c.element] = c.value; // a NaN stored first must be sent again
        ASSERT_TRUE(d.set_uniform_4x4f("mvp", m));
        d.uniforms_flush(sink);
        // Drops the first send, which happens in every case because the record is new.
        sink.sent.clear();
        m[c.element] = c.value;
        ASSERT_TRUE(d.set_uniform_4x4f("mvp", m));
        d.uniforms_flush(sink);
        EXPECT_EQ(sink.sent.size(), c.sent ? 1u : 0u);
    }
}

TEST(GpuProgramData, UnusedUniformIsNeverSentAndLateRecordIsResolved) {
    GpuProgramData d;
    FakeSink sink;
    // From here on, only the names in the map have a location.
    sink.know_all = false;
    sink.known = {{"used", 3}, {"qvn3d_Viewport", 7}};
    d.set_uniform_1f("unused", 1.0f);
    d.set_uniform_1f("used", 2.0f);
    d.uniforms_flush(sink);
    ASSERT_EQ(sink.sent_names(), (std::vector<std::string>{"used"}));
    EXPECT_EQ(sink.sent[0].location, 3);
    const GpuProgramUniform* unused = d.find_uniform("unused");
    // The flush settles a record without a location just like a sent one: counted as applied and
    // no longer marked, so it does not hold up the optimized state.
    EXPECT_EQ(unused->applied_count, 1);
    EXPECT_FALSE(unused->changed);
    EXPECT_TRUE(d._are_uniforms_optimized());

    // Created after the first flush: resolved and sent at the next one.
    sink.sent.clear();
    const int lookups = sink.lookups;
    d.set_uniform_4f("qvn3d_Viewport", 0, 0, 640, 480);
    // A new record has no location yet, so creating one ends the optimized state until the next
    // flush.
    EXPECT_FALSE(d._are_uniforms_optimized());
    d.uniforms_flush(sink);
    EXPECT_EQ(sink.sent_names(), (std::vector<std::string>{"qvn3d_Viewport"}));
    EXPECT_EQ(sink.sent[0].location, 7);
    // "used" came from the location cache; "unused" and the new name were asked again.
    EXPECT_EQ(sink.lookups - lookups, 2);
}

TEST(GpuProgramData, SetterOfAnotherKindIsRefused) {
    GpuProgramData d;
    FakeSink sink;
    ASSERT_TRUE(d.set_uniform_1f("k", 1.0f));
    const float m[16] = {};
    const int iv[2] = {1, 2};
    struct Case {
        const char* what;
        bool ok;
    };
    // The setters run here, while the array is being filled; the loop below only looks at their
    // answers. The kind of "k" was fixed by the first 1f call.
    const Case cases[] = {
        {"1i", d.set_uniform_1i("k", 2)},        {"4f", d.set_uniform_4f("k", 1, 2, 3, 4)},
        {"1d", d.set_uniform_1d("k", 2.0)},      {"1ui", d.set_uniform_1ui("k", 2u)},
        {"1ui64", d.set_uniform_1ui64("k", 2u)}, {"4x4f", d.set_uniform_4x4f("k", m)},
        {"2iv", d.set_uniform_2iv("k", iv, 1)},  {"subroutine", d.set_uniform_subroutine(0, "k", "fn")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.ok) << c.what;
    d.uniforms_flush(sink);
    // The record is still sent with its first kind and value, so the refused calls neither changed
    // it nor made another under the same name.
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].code, GPU_SHADER_UNIFORM_1F);
    EXPECT_FLOAT_EQ(sink.sent[0].f[0], 1.0f);
    EXPECT_EQ(d.get_num_uniform_records(), 1u);
}

TEST(GpuProgramData, InOrderSettersStillRefuseAnotherKind) {
    // Setting names in the order they were created takes the in-order path;
    // a kind mismatch there must be refused like anywhere else.
    GpuProgramData d;
    FakeSink sink;
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    ASSERT_TRUE(d.set_uniform_4x4f("a", m));
    ASSERT_TRUE(d.set_uniform_1i("b", 3));
    ASSERT_TRUE(d.set_uniform_4f("c", 1, 2, 3, 4));
    d.uniforms_flush(sink);
    sink.sent.clear();
    // Setting "a" again starts over in creation order, which makes "b" the record expected next.
    ASSERT_TRUE(d.set_uniform_4x4f("a", m));         // unchanged: not sent again
    EXPECT_FALSE(d.set_uniform_4f("b", 9, 9, 9, 9)); // next in order, but an int
    EXPECT_FALSE(d.set_uniform_4x4f("c", m));        // next in order, but a vec4
    ASSERT_TRUE(d.set_uniform_4f("c", 1, 2, 3, 5));
    d.uniforms_flush(sink);
    // "a" was unchanged and "b" was refused without being marked, so only the last set of "c" is
    // sent.
    ASSERT_EQ(sink.sent_names(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(sink.sent[0].f[3], 5.0f);
    EXPECT_EQ(d.find_uniform("b")->i[0], 3);
    // The float storage of "b" is still zero, so the refused vec4 was not partly written either.
    EXPECT_EQ(d.find_uniform("b")->f[0], 0.0f);
    EXPECT_EQ(d.get_num_uniform_records(), 3u);
}

TEST(GpuProgramData, EveryKindCreatesItsOwnCode) {
    GpuProgramData d;
    FakeSink sink;
    const int iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float fv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double dv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint64_t uv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // All-zero matrices are sent as well, because a new record is marked whatever its value.
    const float m[16] = {};
    const double md[16] = {};
    // The number in each name is the code its setter must produce. Since a flush follows creation
    // order, these calls have to stay in code order for the loop below to match.
    d.set_uniform_1i("u0", 1), d.set_uniform_2i("u1", 1, 2), d.set_uniform_3i("u2", 1, 2, 3);
    d.set_uniform_4i("u3", 1, 2, 3, 4);
    d.set_uniform_1iv("u4", iv, 2), d.set_uniform_2iv("u5", iv, 2), d.set_uniform_3iv("u6", iv, 2);
    d.set_uniform_4iv("u7", iv, 2);
    d.set_uniform_1f("u8", 1), d.set_uniform_2f("u9", 1, 2), d.set_uniform_3f("u10", 1, 2, 3);
    d.set_uniform_4f("u11", 1, 2, 3, 4);
    d.set_uniform_1fv("u12", fv, 2), d.set_uniform_2fv("u13", fv, 2), d.set_uniform_3fv("u14", fv, 2);
    d.set_uniform_4fv("u15", fv, 2);
    d.set_uniform_1d("u16", 1), d.set_uniform_2d("u17", 1, 2), d.set_uniform_3d("u18", 1, 2, 3);
    d.set_uniform_4d("u19", 1, 2, 3, 4);
    d.set_uniform_1dv("u20", dv, 2), d.set_uniform_2dv("u21", dv, 2), d.set_uniform_3dv("u22", dv, 2);
    d.set_uniform_4dv("u23", dv, 2);
    d.set_uniform_3x3f("u24", m), d.set_uniform_4x4f("u25", m), d.set_uniform_3x3d("u26", md);
    d.set_uniform_4x4d("u27", md);
    d.set_uniform_1ui("u28", 1), d.set_uniform_2ui("u29", 1, 2), d.set_uniform_3ui("u30", 1, 2, 3);
    d.set_uniform_4ui("u31", 1, 2, 3, 4);
    d.set_uniform_1ui64("u32", 9);
    // The last argument is the width, the one before it the number of elements: "u34" takes 2
    // elements of width 2 and so reads 4 values.
    d._set_uniform_ui64v("u33", uv, 2, 1), d._set_uniform_ui64v("u34", uv, 2, 2);
    d._set_uniform_ui64v("u35", uv, 2, 3), d._set_uniform_ui64v("u36", uv, 2, 4);
    d.set_uniform_subroutine(1, "u37", "shade");
    d.uniforms_flush(sink);
    ASSERT_EQ(sink.sent.size(), 38u);
    for (int code = 0; code < 38; ++code) {
        EXPECT_EQ(sink.sent[code].code, code);
        EXPECT_EQ(sink.sent[code].name, "u" + std::to_string(code));
        // Only the array kinds report a width above 0, and all of them were given two elements.
        const int width = sink.sent[code].get_array_width();
        if (width > 0) {
            EXPECT_EQ(sink.sent[code].array_count, 2) << code;
        }
    }
    // Code 7 is "u7", two elements of four ints, so all 8 source values must have been kept.
    EXPECT_EQ(sink.sent[7].iv, std::vector<int>(iv, iv + 8));
    EXPECT_EQ(sink.sent[34].ui64v, std::vector<uint64_t>(uv, uv + 4));
    // 38 records round up to 40 slots, as the table grows by four.
    EXPECT_EQ(d.get_num_uniforms(), 40u);
}

TEST(GpuProgramData, ArrayRecordFollowsCountWithoutOverrun) {
    GpuProgramData d;
    const float big[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(d.set_uniform_3fv("arr", big, 4));
    // The stored values shrink with the count, from 12 floats to 3, so nothing of the longer array
    // is sent by mistake.
    ASSERT_TRUE(d.set_uniform_3fv("arr", big, 1)); // smaller
    // This pointer is used across the later calls, as the setters reuse the record instead of
    // replacing it.
    GpuProgramUniform* u = d.find_uniform("arr");
    EXPECT_EQ(u->array_count, 1);
    EXPECT_EQ(u->fv, std::vector<float>({1, 2, 3}));
    ASSERT_TRUE(d.set_uniform_3fv("arr", big, 4)); // larger again: fits
    EXPECT_EQ(u->fv, std::vector<float>(big, big + 12));
    // Three elements of width 4 are also 12 floats; the width decides, not the total.
    EXPECT_FALSE(d.set_uniform_4fv("arr", big, 3)); // another width is another kind
    EXPECT_FALSE(d.set_uniform_3fv("arr", big, -1));
    EXPECT_FALSE(d.set_uniform_3fv("arr", nullptr, 1));
    // The refused calls left the four elements of width 3 in place.
    EXPECT_EQ(u->fv.size(), 12u);
}

TEST(GpuProgramData, LongUniformNamesStayWholeAndDistinct) {
    GpuProgramData d;
    FakeSink sink;
    // The two names agree in their first 70 characters, so a name cut at 64, for example, would
    // merge them into one record.
    const std::string stem(70, 'a');
    const std::string a = stem + "_first", b = stem + "_second";
    ASSERT_TRUE(d.set_uniform_1f(a.c_str(), 1.0f));
    ASSERT_TRUE(d.set_uniform_1f(b.c_str(), 2.0f));
    EXPECT_EQ(d.get_num_uniform_records(), 2u);
    d.uniforms_flush(sink);
    EXPECT_EQ(sink.sent_names(), (std::vector<std::string>{a, b}));
    // The lookup compares whole names; a shared beginning is not enough.
    EXPECT_EQ(d.find_uniform(stem.c_str()), nullptr);
    // A nameless record would be taken for a keyed one.
    EXPECT_FALSE(d.set_uniform_1f("", 1.0f));
    EXPECT_FALSE(d.set_uniform_1i("", 1));
    EXPECT_EQ(d.get_num_uniform_records(), 2u);
}

TEST(GpuProgramData, TableGrowsFourSlotsAtATime) {
    struct Case {
        int names;
        uint64_t slots;
    };
    // The slot count is the number of names rounded up to a multiple of 4, and at least 4: 5 names
    // need 8 slots, 9 need 12.
    for (const Case c : {Case{0, 4}, Case{4, 4}, Case{5, 8}, Case{9, 12}}) {
        GpuProgramData d;
        for (int k = 0; k < c.names; ++k)
            d.set_uniform_1i(("n" + std::to_string(k)).c_str(), k);
        EXPECT_EQ(d.get_num_uniforms(), c.slots) << c.names;
        GpuProgramUniform** list = d.get_uniforms_list();
        for (int k = 0; k < c.names; ++k)
            EXPECT_EQ(list[k]->i[0], k);
        // Slots past the last record hold null, so code that walks the list up to get_num_uniforms
        // has to expect null entries.
        for (uint64_t k = c.names; k < c.slots; ++k)
            EXPECT_EQ(list[k], nullptr);
    }
}

TEST(GpuProgramData, MatrixArrayKeepsEveryMatrix) {
    GpuProgramData d;
    float m[48];
    for (int k = 0; k < 48; ++k)
        m[k] = static_cast<float>(k);
    ASSERT_TRUE(d.set_uniform_4x4fv("bones", m, 3));
    int count = 0;
    // Three matrices of 16 floats come back as one contiguous run of 48, with the count in
    // matrices.
    const float* sent = d.find_uniform("bones")->get_matrices_f(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<float>(sent, sent + 48), std::vector<float>(m, m + 48));
    // The single setter is accepted on an array record and brings its count down to 1. The source
    // is the second matrix, whose first element is 16.
    ASSERT_TRUE(d.set_uniform_4x4f("bones", m + 16));
    sent = d.find_uniform("bones")->get_matrices_f(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sent[0], 16.0f);
}

TEST(GpuProgramData, SubroutineSelectionChangesOnlyOnNewName) {
    GpuProgramData d;
    FakeSink sink;
    ASSERT_TRUE(d.set_uniform_subroutine(1, "shading", "phong"));
    EXPECT_EQ(d.get_subroutine_count(1), 1u);
    // A stage number that is not valid is refused, just as a setter of the wrong kind is.
    EXPECT_FALSE(d.set_uniform_subroutine(13, "x", "y"));
    d.uniforms_flush(sink);
    // Choosing the same subroutine again succeeds but marks nothing, so the flushed state
    // survives; a new choice has to end it.
    EXPECT_TRUE(d.set_uniform_subroutine(1, "shading", "phong"));
    EXPECT_TRUE(d._are_uniforms_optimized());
    EXPECT_TRUE(d.set_uniform_subroutine(1, "shading", "toon"));
    EXPECT_FALSE(d._are_uniforms_optimized());
    EXPECT_TRUE(d.find_uniform("shading")->changed);
    EXPECT_EQ(d.find_uniform("shading")->subroutine_name, "toon");
    // The count is of subroutine uniforms in the stage, so choosing another function for the same
    // uniform does not raise it.
    EXPECT_EQ(d.get_subroutine_count(1), 1u);
    uint32_t* idx = d.get_subroutine_indices(1, 1);
    ASSERT_NE(idx, nullptr);
    uint32_t* bigger = d.get_subroutine_indices(1, 64);
    bigger[63] = 5; // the array grows with the count asked
    // Asking for fewer indices than before returns the same array, which never shrinks.
    EXPECT_EQ(d.get_subroutine_indices(1, 2), bigger);
}

TEST(GpuProgramData, KeyedRecordsDetectUnchangedValues) {
    GpuProgramData d;
    FakeSink sink;
    ASSERT_TRUE(d.gpu_buffer_set_uniform_4f(42, 1, 2, 3, 4));
    // Keyed records are found by number through find_uniform_v2 and have no name, which is why the
    // by-name setters refuse an empty one.
    GpuProgramUniform* u = d.find_uniform_v2(42);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->name.empty());
    // Puts the record by hand into the state a flush leaves behind; without an applied count, the
    // equal value below would still count as unsent.
    u->applied_count = 1;
    u->changed = false;
    EXPECT_TRUE(d.gpu_buffer_set_uniform_4f(42, 1, 2, 3, 4));
    EXPECT_FALSE(u->changed);
    EXPECT_TRUE(d.gpu_buffer_set_uniform_4f(42, 1, 2, 3, 5));
    // One different component out of four is enough to mark the record again.
    EXPECT_TRUE(u->changed);
    EXPECT_FALSE(d.gpu_buffer_set_uniform_4x4f(43, nullptr));
    EXPECT_FALSE(d.gpu_buffer_set_uniform_1i(42, 3)); // another kind under that key
    EXPECT_EQ(d.find_uniform_v2(7), nullptr);
}

TEST(GpuProgramData, LogsReplaceAndGrowWithoutOverrun) {
    GpuProgramData d;
    ASSERT_TRUE(d.set_info_log("abc", 3));
    // Three characters and the terminator.
    EXPECT_EQ(d.get_info_log_capacity(), 4u);
    // One longer than the previous text: needs a bigger buffer for its terminator.
    ASSERT_TRUE(d.set_info_log("abcd", 4));
    EXPECT_STREQ(d.get_info_log(), "abcd");
    EXPECT_GE(d.get_info_log_capacity(), 5u);
    ASSERT_TRUE(d.set_info_log("x", 1));
    EXPECT_STREQ(d.get_info_log(), "x");
    // A length of 0 is reported as a failure, yet it still removes the old log, so the getter
    // returns null and not "x".
    EXPECT_FALSE(d.set_info_log("x", 0));
    EXPECT_EQ(d.get_info_log(), nullptr);
    EXPECT_FALSE(d.set_info_log(nullptr, 5));
    ASSERT_TRUE(d.set_shader_info_log(1, "error: 0:1", 10));
    EXPECT_STREQ(d.get_shader_info_log(1), "error: 0:1");
    // Stage logs are checked by index, and 15 is out of range.
    EXPECT_FALSE(d.set_shader_info_log(15, "x", 1));
    // A length past the end of a terminated text stops at its terminator.
    ASSERT_TRUE(d.set_shader_info_log(2, "ab", 100));
    EXPECT_STREQ(d.get_shader_info_log(2), "ab");
}

TEST(GpuProgramData, VersionHeadersKeepLongDirectivesWhole) {
    GpuProgramData d;
    EXPECT_STREQ(d.get_version_header(0), "");
    ASSERT_TRUE(d.set_version_header(1, "#version 460 compatibility"));
    // The newline is added by the setter, so that source text placed after the header starts on
    // its own line.
    EXPECT_STREQ(d.get_version_header(1), "#version 460 compatibility\n");
    ASSERT_TRUE(d.set_version_header(1, ""));
    // An empty directive gets no newline and reads the same as a header that was never set.
    EXPECT_STREQ(d.get_version_header(1), "");
    EXPECT_FALSE(d.set_version_header(8, "#version 450"));
    EXPECT_FALSE(d.set_version_header(0, nullptr));
    // Slots run from 0 to 7. Null means there is no such slot, while an unset slot gives an empty
    // string.
    EXPECT_EQ(d.get_version_header(8), nullptr);
}

TEST(GpuProgramData, VulkanModuleTableStopsAt128) {
    GpuProgramData d;
    for (uint32_t k = 0; k < 128; ++k)
        ASSERT_EQ(d.add_vulkan_module(static_cast<int>(k), k + 1, "vs"), k);
    // A full table answers with the largest 32-bit value, which cannot be mistaken for an index,
    // and the count stays at 128.
    EXPECT_EQ(d.add_vulkan_module(1, 1, "x"), 4294967295u);
    EXPECT_EQ(d.get_num_vulkan_modules(), 128u);
    EXPECT_TRUE(d.is_vulkan_module_valid(127));
    EXPECT_FALSE(d.is_vulkan_module_valid(128));
    EXPECT_STREQ(d.get_vulkan_module(3)->entry_point_name, "vs");
}

TEST(GpuProgramData, GpuProgramConstantBuffer_IndexWrapsAndIgnoresOutOfRange) {
    GpuProgramConstantBuffer cb;
    cb.num_blocks = 3;
    cb.block_size = 256;
    std::vector<int> seen;
    for (int k = 0; k < 4; ++k) {
        // The index is read before it advances, so four reads give 0, 1, 2, 0 and the loop leaves
        // it at 1.
        seen.push_back(cb.get_current_block_index());
        cb.inc_block_index();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    // Only 0 to 2 are valid with three blocks. 5 is ignored, neither wrapped nor clamped, so the
    // index is still 1.
    cb.set_block_index(5);
    EXPECT_EQ(cb.get_current_block_index(), 1);
    cb.set_block_index(2);
    // Block 2 of 256 bytes each starts at 2 * 256 = 512.
    EXPECT_EQ(cb.get_block_offset_in_bytes(), 512);
}

TEST(GpuProgramData, FreeDataClearsTextsAndAutomaticNames) {
    GpuProgramData d;
    d.set_shader_source_code(0, "void main(){}", 13);
    d.set_info_log("log", 3);
    // The automatic names become null as well and do not return to the defaults a new object has,
    // so an object in use after this needs its names set again.
    d.free_data();
    EXPECT_EQ(d.get_shader_source_code(0), nullptr);
    EXPECT_EQ(d.get_info_log(), nullptr);
    EXPECT_EQ(d.get_model_matrix_uniform_name(), nullptr);
}

} // namespace
