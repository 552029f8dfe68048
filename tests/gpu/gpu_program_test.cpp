// GpuProgram and GpuProgramMgr through the recording renderer: the sectioned
// program text, single stages, version headers, uniform setters with and
// without a renderer, queries, files and the manager's builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/recording_renderer.h"
#include "common/temp_dir.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"

using namespace qvk;

namespace {

namespace fs = std::filesystem;

// Compiles every stage except sources containing "BROKEN", for which it stores
// a compile log the way a real renderer does.
class CompilingRenderer : public test::RecordingRenderer {
public:
    // The call is recorded before the verdict, so a refused stage still appears in compiles(). The
    // base class's return value is dropped, and the marker in the source alone decides. strstr
    // reads up to a null, so the source handed to the renderer must be terminated even when the
    // caller's text was not.
    bool gpu_program_shader_load_from_memory(GpuProgramData* program, GPU_SHADER_TYPE type,
                                             const char* source, uint64_t size) override {
        RecordingRenderer::gpu_program_shader_load_from_memory(program, type, source, size);
        if (std::strstr(source, "BROKEN")) {
            program->set_shader_info_log(type, log.c_str(), log.size());
            return false;
        }
        return true;
    }
    // Text stored for a refused stage. Tests may replace it before a load to see how a different
    // log is reported.
    std::string log = "0:1: error: syntax error";

    // One recorded compile. The defaulted comparison lets whole vectors be checked with EXPECT_EQ,
    // which covers the number of compiles, their order, their stages and their sources in one
    // step.
    struct Compile {
        long long stage;
        std::string source;
        bool operator==(const Compile&) const = default;
    };
    // Filters the recorded calls, keeping their order. Argument 0 is the program, so the stage is
    // argument 1 and the source argument 2. Stages loaded as SPIR-V go through another renderer
    // call and do not show up here.
    std::vector<Compile> compiles() const {
        std::vector<Compile> out;
        for (const auto& c : calls())
            if (c.name == "gpu_program_shader_load_from_memory") out.push_back({c.integer(1), c.text(2)});
        return out;
    }
};

// Lets gtest print stage and source when a comparison fails, instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const CompilingRenderer::Compile& c) {
    return os << "{" << c.stage << ", \"" << c.source << "\"}";
}

// The function-local static creates the directory on first use, and later calls in the same
// process get the same path. Tests therefore share it and need distinct file names or must remove
// their files.
const fs::path& test_dir() {
    static const fs::path dir = qvk::test::make_temp_dir("gpu_program_test");
    return dir;
}

// The stream is a temporary that is destroyed at the end of its statement, so the content is
// flushed and the file closed before the path is returned. Binary mode keeps newlines and SPIR-V
// bytes unchanged.
fs::path temp_file(const std::string& name, const std::string& content) {
    const fs::path p = test_dir() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

class GpuProgramTest : public ::testing::Test {
protected:
    // The manager is a singleton that outlives the fixture, so programs registered by one test
    // would otherwise still be there in the next. Tests need not release what make() returns.
    void TearDown() override { GpuProgramMgr::get().kill_all_resources(nullptr, nullptr); }
    GpuProgram* make() { return GpuProgramMgr::get().create_gpu_program("test"); }
    CompilingRenderer r;
};

TEST_F(GpuProgramTest, NewProgramIsNamedByItsIdAndNotValid) {
    // Created directly instead of through make(), so the manager does not hold it and the test has
    // to release it itself. That release must reach the renderer as exactly one unload.
    auto* p = new GpuProgram();
    const std::string name = "GPU_program_" + std::to_string(p->get_id());
    EXPECT_STREQ(p->get_name(), name.c_str());
    EXPECT_STREQ(p->get_data_ptr()->get_gpu_program_name(), name.c_str());
    EXPECT_EQ(p->get_data_ptr()->get_gpu_program_id(), p->get_id());
    EXPECT_EQ(p->get_type(), NODE_TYPE_GPU_PROGRAM);
    EXPECT_TRUE(p->is_type_of(NODE_TYPE_RESOURCE));
    EXPECT_FALSE(p->is_valid());
    EXPECT_EQ(p->get_renderer_id(), 0);
    p->set_name("lit");
    EXPECT_STREQ(p->get_data_ptr()->get_gpu_program_name(), "lit");
    p->release(&r);
    EXPECT_EQ(r.count("gpu_program_unload"), 1u);
}

// One program text with the expected result and the compiles in the order they must happen. For
// failing texts the list separates a refusal while parsing, where nothing compiles, from a compile
// error, where the stages up to the broken one are listed.
struct ParseCase {
    const char* what;
    const char* text;
    bool result;
    std::vector<CompilingRenderer::Compile> compiles;
};

TEST_F(GpuProgramTest, ProgramTextIsCutIntoStages) {
    // Stages are numbered 0 vertex, 1 pixel, 2 geometry, 3 tessellation control, 4 tessellation
    // evaluation, 5 compute, 6 mesh and 7 task, as the case with eight sections shows. Compiles
    // follow these numbers and not the order in the text. Only the first occurrence of a marker
    // opens a section: in "[Pixel_Shader]ps[Vertex_Shader]again" after an earlier vertex section,
    // the second vertex marker stays in the pixel source.
    const ParseCase cases[] = {
        {"vertex and pixel",
         "[Vertex_Shader]\nvs\n[Pixel_Shader]\nps\n",
         true,
         {{0, "\nvs\n"}, {1, "\nps\n"}}},
        {"compute only", "[Compute_Shader]\ncs", true, {{5, "\ncs"}}},
        {"any order, stage order compile",
         "[Pixel_Shader]ps[Geometry_Shader]gs[Vertex_Shader]vs",
         true,
         {{0, "vs"}, {1, "ps"}, {2, "gs"}}},
        {"text before the first marker is ignored",
         "// header\n[Vertex_Shader]vs[Pixel_Shader]ps",
         true,
         {{0, "vs"}, {1, "ps"}}},
        {"all eight",
         "[Task_Shader]t[Mesh_Shader]m[Compute_Shader]c[TessEval_Shader]e[TessControl_Shader]h[Geometry_"
         "Shader]g"
         "[Pixel_Shader]p[Vertex_Shader]v",
         true,
         {{0, "v"}, {1, "p"}, {2, "g"}, {3, "h"}, {4, "e"}, {5, "c"}, {6, "m"}, {7, "t"}}},
        {"no pixel and no compute", "[Vertex_Shader]vs[Geometry_Shader]gs", false, {}},
        {"markers are case-sensitive", "[vertex_shader]vs[pixel_shader]ps", false, {}},
        {"a repeated marker is text of the section holding it",
         "[Vertex_Shader]vs // after [Vertex_Shader]\n[Pixel_Shader]ps[Vertex_Shader]again",
         true,
         {{0, "vs // after [Vertex_Shader]\n"}, {1, "ps[Vertex_Shader]again"}}},
        {"empty section", "[Vertex_Shader][Pixel_Shader]ps", false, {}},
        {"blank last section", "[Vertex_Shader]vs[Pixel_Shader]\n  \n", false, {}},
        {"failing vertex stops the load", "[Vertex_Shader]BROKEN[Pixel_Shader]ps", false, {{0, "BROKEN"}}},
        {"failing pixel after a good vertex",
         "[Vertex_Shader]vs[Pixel_Shader]BROKEN[Geometry_Shader]gs",
         false,
         {{0, "vs"}, {1, "BROKEN"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new program per case keeps stages loaded by one text from affecting the next, and
        // clearing the calls leaves only this load in compiles().
        GpuProgram* p = make();
        r.clear_calls();
        // The size counts the terminating null, which must not become part of the last section.
        // The next test passes a size without one.
        EXPECT_EQ(p->load_from_memory(&r, c.text, std::strlen(c.text) + 1), c.result);
        EXPECT_EQ(r.compiles(), c.compiles);
    }
}

TEST_F(GpuProgramTest, LoadReadsOnlyTheGivenLength) {
    const std::string text = "[Vertex_Shader]vs[Pixel_Shader]ps_and_more";
    // An exact-size copy with no terminator: reading past it would be caught.
    std::unique_ptr<char[]> raw(new char[text.size()]);
    std::memcpy(raw.get(), text.data(), text.size());
    GpuProgram* p = make();
    // Dropping the 9 characters of "_and_more" leaves 33 of 42, which ends the text right after
    // "ps". The pixel source must stop there although more characters follow in the buffer.
    ASSERT_TRUE(p->load_from_memory(&r, raw.get(), text.size() - 9));
    EXPECT_EQ(r.compiles().back().source, "ps");
    EXPECT_FALSE(p->load_from_memory(&r, raw.get(), 0));
    EXPECT_FALSE(p->load_from_memory(&r, nullptr, 10));

    r.clear_calls();
    // A single-stage load does not look for markers: the first 5 characters are taken as they
    // stand, compiled for stage 2 and kept as its source.
    ASSERT_TRUE(p->shader_load_from_memory(&r, 2, raw.get(), 5));
    EXPECT_EQ(r.compiles().back().source, "[Vert");
    EXPECT_STREQ(p->get_shader_source_code(2), "[Vert");
}

TEST_F(GpuProgramTest, VersionHeaderGoesInFrontOfTheSourceOnly) {
    GpuProgram* p = make();
    ASSERT_TRUE(p->shader_set_glsl_version("#version 460 compatibility", 0));
    // The stored header gains a newline, because a GLSL #version directive must have its line to
    // itself and the source is appended directly behind it.
    EXPECT_STREQ(p->shader_get_glsl_version(0), "#version 460 compatibility\n");
    ASSERT_TRUE(p->load_from_memory(&r, "[Vertex_Shader]\nvoid main(){}\n[Pixel_Shader]\nps", 50));
    EXPECT_EQ(r.compiles()[0].source, "#version 460 compatibility\n\nvoid main(){}\n");
    EXPECT_EQ(r.compiles()[1].source, "\nps");
    // The kept source leaves out the header that the renderer received, so reading it back and
    // loading it again would not put the header in twice.
    EXPECT_STREQ(p->get_shader_source_code(0), "\nvoid main(){}\n");
    EXPECT_TRUE(p->get_data_ptr()->is_shader_loaded(0));
    // Stage numbers run from 0 to 7, so 8 is the first one out of range. The setter refuses it and
    // the getter answers null.
    EXPECT_FALSE(p->shader_set_glsl_version("#version 450", 8));
    EXPECT_EQ(p->shader_get_glsl_version(8), nullptr);
}

TEST_F(GpuProgramTest, LoadingAgainUnloadsTheOldStagesFirst) {
    GpuProgram* p = make();
    ASSERT_TRUE(p->load_from_memory(&r, "[Vertex_Shader]v1[Pixel_Shader]p1[Geometry_Shader]g1", 60));
    r.clear_calls();
    // The new text has only a compute stage, so the vertex, pixel and geometry stages of the first
    // load must disappear. Without the unload they would stay loaded beside it.
    ASSERT_TRUE(p->load_from_memory(&r, "[Compute_Shader]c2", 20));
    const auto names = r.names("gpu_program_");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "gpu_program_unload");
    EXPECT_FALSE(p->get_data_ptr()->is_shader_loaded(2));
    EXPECT_EQ(p->get_shader_source_code(0), nullptr);
    EXPECT_TRUE(p->get_data_ptr()->is_shader_loaded(5));

    // A text that cannot load leaves the working program alone.
    r.clear_calls();
    // With neither a pixel nor a compute section the text is refused while it is being parsed.
    // That check has to come before the unload, or a bad edit would destroy a program that still
    // works.
    EXPECT_FALSE(p->load_from_memory(&r, "[Vertex_Shader]only", 20));
    EXPECT_EQ(r.count("gpu_program_unload"), 0u);
    EXPECT_TRUE(p->get_data_ptr()->is_shader_loaded(5));
}

TEST_F(GpuProgramTest, WithoutRendererNothingCompiles) {
    GpuProgram* p = make();
    EXPECT_FALSE(p->load_from_memory(nullptr, "[Compute_Shader]c", 18));
    EXPECT_FALSE(p->activate(nullptr));
    EXPECT_FALSE(p->deactivate(nullptr));
    EXPECT_FALSE(p->bind_uniforms(nullptr));
    EXPECT_FALSE(p->run_compute(nullptr, 1, 1, 1));
    // Without a renderer the queries answer with their "not found" values, -1 for a location and 0
    // for a block size, instead of dereferencing the null pointer.
    EXPECT_EQ(p->get_uniform_location(nullptr, "x"), -1);
    EXPECT_EQ(p->get_uniform_block_size(nullptr, "b", -1), 0);
}

TEST_F(GpuProgramTest, FailedStageLogIsCollectedPerStage) {
    GpuProgram* p = make();
    EXPECT_STREQ(p->get_shaders_info_log(), "");
    EXPECT_FALSE(p->load_from_memory(&r, "[Vertex_Shader]vs[Pixel_Shader]BROKEN", 40));
    // Only stages with a log add to the collected text, each behind a newline and its stage name,
    // so the vertex stage that compiled leaves no trace here.
    EXPECT_STREQ(p->get_shaders_info_log(), "\nPixel shader info log: 0:1: error: syntax error");
    EXPECT_FALSE(p->get_data_ptr()->is_shader_loaded(1));
    // A failed load does not roll back the stages compiled before the failure: the vertex stage
    // stays loaded although load_from_memory returned false.
    EXPECT_TRUE(p->get_data_ptr()->is_shader_loaded(0));
}

// The logs contain %s, %n and %d on purpose. Passed on as a format string they would read
// arguments that do not exist, and %n would even write to memory, so they have to come out
// character for character.
TEST_F(GpuProgramTest, CompileLogIsReportedAsPlainText) {
    test::LogCapture log;
    const std::string stars(53, '*');
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> expected;
    };
    // Both logs belong to a compile that fails, yet only the one with an error is framed by rows
    // of 53 stars. "test" in the expected heading is the program name given by make().
    const Case cases[] = {
        {"an error between stars",
         "0:3: error: '%s%n' undeclared",
         {stars, "GPU program test - Pixel shader info log:", "0:3: error: '%s%n' undeclared", stars}},
        {"a warning alone",
         "0:3: warning: %d unused",
         {"GPU program test - Pixel shader info log:", "0:3: warning: %d unused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.log = c.log;
        log.clear();
        EXPECT_FALSE(make()->shader_load_from_memory(&r, 1, "BROKEN", 7));
        EXPECT_EQ(log.lines(), c.expected);
    }
}

TEST_F(GpuProgramTest, ActivationAndComputeGoThroughTheRenderer) {
    GpuProgram* p = make();
    ASSERT_TRUE(p->activate(&r));
    EXPECT_EQ(r.last("gpu_program_bind")->ptr(0), p->get_data_ptr());
    ASSERT_TRUE(p->deactivate(&r));
    // Deactivating is a bind of a null program, so it goes through the same renderer call as
    // activating.
    EXPECT_EQ(r.last("gpu_program_bind")->ptr(0), nullptr);
    ASSERT_TRUE(p->bind_uniforms(&r));
    EXPECT_EQ(r.last("gpu_program_bind_uniforms")->ptr(0), p->get_data_ptr());
    ASSERT_TRUE(p->run_compute_group_size(&r, 4, 2, 1, 64, 1, 1));
    // Argument 0 is the program and 1 to 3 are the group counts 4, 2 and 1, so argument 4 is the
    // first group size, 64.
    EXPECT_EQ(r.last("gpu_program_run_compute_group_size")->integer(4), 64);
}

TEST_F(GpuProgramTest, UniformSettersSendOrStore) {
    GpuProgram* p = make();
    p->set_uniform_4f(&r, "tint", 1, 2, 3, 4);
    ASSERT_EQ(r.count("gpu_program_set_uniform_4f"), 1u);
    EXPECT_EQ(r.last("gpu_program_set_uniform_4f")->text(1), "tint");
    // With a renderer the value is sent at once and not stored. The same call with a null
    // renderer, as below, keeps it in the program data under its name.
    EXPECT_EQ(p->get_data_ptr()->find_uniform("tint"), nullptr);

    p->set_uniform_4f_v2(nullptr, "tint", vec4(1, 2, 3, 4));
    ASSERT_NE(p->get_data_ptr()->find_uniform("tint"), nullptr);
    EXPECT_EQ(p->get_data_ptr()->find_uniform("tint")->code, GPU_SHADER_UNIFORM_4F);

    float m[48] = {};
    // 48 floats are three 4x4 matrices of 16, so index 32 is the first element of the third.
    // Finding 7 there later proves that the whole array was stored and not just the first matrix.
    m[32] = 7.0f;
    p->set_uniform_4x4fv(&r, "bones", m, 3);
    EXPECT_EQ(r.last("gpu_program_set_uniform_4x4fv")->integer(3), 3);
    p->set_uniform_4x4fv(nullptr, "bones", m, 3);
    int count = 0;
    const float* kept = p->get_data_ptr()->find_uniform("bones")->get_matrices_f(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(kept[32], 7.0f);

    const vec3 v3[2] = {vec3(1, 2, 3), vec3(4, 5, 6)};
    p->set_uniform_3fv(nullptr, "pts", v3, 2);
    // Vectors are stored as one flat run of floats, so two vec3 values become six entries.
    EXPECT_EQ(p->get_data_ptr()->find_uniform("pts")->fv, std::vector<float>({1, 2, 3, 4, 5, 6}));
    // Unlike the setters above, this one stores its value even though a renderer is given.
    p->set_uniform_subroutine(&r, 0, "sel", "fn");
    EXPECT_NE(p->get_data_ptr()->find_uniform("sel"), nullptr);
}

TEST_F(GpuProgramTest, InterfaceBlockIndexPicksTheQuery) {
    GpuProgram* p = make();
    // The two queries get different answers, so the returned index reveals which of them was
    // asked.
    r.set_answer("gpu_program_get_shader_storage_block_index", 3LL);
    r.set_answer("gpu_program_get_uniform_block_index", 5LL);
    EXPECT_EQ(p->get_interface_block_index(&r, "SHADER_STORAGE", "buf"), 3u);
    EXPECT_EQ(p->get_interface_block_index(&r, "GL_UNIFORM_BLOCK", "ubo"), 5u);
    r.clear_calls();
    // An unknown or null interface name yields the largest unsigned 32-bit value, and the empty
    // call list below shows that the renderer is not asked at all.
    EXPECT_EQ(p->get_interface_block_index(&r, "BUFFER", "x"), 4294967295u);
    EXPECT_EQ(p->get_interface_block_index(&r, nullptr, "x"), 4294967295u);
    EXPECT_TRUE(r.calls().empty());
    EXPECT_FALSE(p->get_uniform_size_and_offset(&r, nullptr, nullptr, nullptr));
}

TEST_F(GpuProgramTest, LoadsFromFilesAndRefusesMissingOnes) {
    GpuProgram* p = make();
    const fs::path f = temp_file("prog.glsl", "[Vertex_Shader]\nvs\n[Pixel_Shader]\nps\n");
    EXPECT_TRUE(p->load_from_file(&r, f.c_str()));
    EXPECT_EQ(r.compiles().size(), 2u);
    // A file that cannot be opened and a null path are both reported by the return value, so
    // callers need not check the path beforehand.
    EXPECT_FALSE(p->load_from_file(&r, "/nonexistent/qvk/prog.glsl"));
    EXPECT_FALSE(p->load_from_file(&r, nullptr));
    const fs::path s = temp_file("stage.glsl", "void main() {}");
    EXPECT_TRUE(p->shader_load_from_file(&r, 2, s.c_str()));
    EXPECT_EQ(r.compiles().back().source, "void main() {}");
    fs::remove(f);
    fs::remove(s);
}

TEST_F(GpuProgramTest, SpirvSmolvConversionsRoundTrip) {
    // A minimal module: header and one OpCapability Shader.
    const uint32_t words[7] = {0x07230203u, 0x00010000u, 0, 1, 0, (2u << 16) | 17u, 1};
    // Looking at the words through unsigned char is allowed by the aliasing rules. The byte order
    // is that of the machine running the test.
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    uint64_t enc_size = 0, dec_size = 0;
    std::unique_ptr<unsigned char[]> enc(
        GpuProgram::spirv_to_smolv_memory(bytes, sizeof words, &enc_size, 0));
    ASSERT_TRUE(enc);
    std::unique_ptr<unsigned char[]> dec(GpuProgram::smolv_to_spirv_memory(enc.get(), enc_size, &dec_size));
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec_size, sizeof words);
    EXPECT_EQ(std::memcmp(dec.get(), words, sizeof words), 0);
    // Plain SPIR-V given to the SMOL-V decoder must be refused with null and not copied through.
    EXPECT_EQ(GpuProgram::smolv_to_spirv_memory(bytes, sizeof words, &dec_size), nullptr);

    // The length is passed explicitly because the module contains zero bytes, at which a string
    // built from a plain char pointer would end.
    const fs::path spv = temp_file("m.spv", std::string(reinterpret_cast<const char*>(words), sizeof words));
    const fs::path smol = test_dir() / "m.smolv";
    const fs::path back = test_dir() / "back.spv";
    ASSERT_TRUE(GpuProgram::spirv_to_smolv(spv.c_str(), smol.c_str(), 0));
    ASSERT_TRUE(GpuProgram::smolv_to_spirv(smol.c_str(), back.c_str()));
    EXPECT_EQ(fs::file_size(back), sizeof words);
    EXPECT_FALSE(GpuProgram::smolv_to_spirv(spv.c_str(), back.c_str())); // not SMOL-V
    EXPECT_FALSE(GpuProgram::spirv_to_smolv("/nonexistent/qvk.spv", smol.c_str(), 0));
    for (const auto& f : {spv, smol, back})
        fs::remove(f);
}

// Bytes as a SMOL-V encoder of the format writes them for the module above
// (encoding version 1): programs shipped as .smolv files must load.
TEST_F(GpuProgramTest, SmolvStreamOfTheFormatDecodes) {
    // The sixth word packs an instruction's word count in the upper half and its opcode in the
    // lower: 2 << 16 | 17 is 0x00020011, an OpCapability of two words whose operand 1 means
    // Shader.
    const uint32_t words[7] = {0x07230203u, 0x00010000u, 0, 1, 0, (2u << 16) | 17u, 1};
    std::vector<unsigned char> stream = {0x4C, 0x4F, 0x4D, 0x53, 0x00, 0x00, 0x01, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x91, 0x02, 0x01};
    uint64_t size = 0;
    std::unique_ptr<unsigned char[]> spirv(
        GpuProgram::smolv_to_spirv_memory(stream.data(), stream.size(), &size));
    ASSERT_TRUE(spirv);
    ASSERT_EQ(size, sizeof words);
    EXPECT_EQ(std::memcmp(spirv.get(), words, sizeof words), 0);
    uint64_t enc_size = 0;
    std::unique_ptr<unsigned char[]> enc(GpuProgram::spirv_to_smolv_memory(
        reinterpret_cast<const unsigned char*>(words), sizeof words, &enc_size, 0));
    ASSERT_TRUE(enc);
    // The encoder must also produce exactly these bytes. A round trip alone would not notice an
    // encoder and decoder that deviate from the format in the same way.
    EXPECT_EQ(std::vector<unsigned char>(enc.get(), enc.get() + enc_size), stream);

    stream[7] = 0x02; // an encoding version this decoder does not know
    EXPECT_EQ(GpuProgram::smolv_to_spirv_memory(stream.data(), stream.size(), &size), nullptr);
}

// --- manager -------------------------------------------------------------------------------

TEST_F(GpuProgramTest, GpuProgramMgr_CreatedProgramIsRegisteredOnce) {
    const fs::path f = temp_file("novalid.glsl", "[Vertex_Shader]vs[Geometry_Shader]gs");
    // The text has no pixel or compute section, so the load fails, but the manager still returns a
    // registered, named program. Callers have to ask is_valid() and not test for null.
    GpuProgram* p = GpuProgramMgr::get().create_gpu_program_from_file(&r, f.c_str(), "bad");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->is_valid());
    EXPECT_EQ(p->get_ref(), 1);
    EXPECT_STREQ(p->get_name(), "bad");
    EXPECT_TRUE(GpuProgramMgr::get().has_resource(p));
    // Adding a program that is already registered succeeds without taking another reference. A
    // count of 2 here would keep the program alive after the manager lets go of it.
    EXPECT_TRUE(GpuProgramMgr::get().add_gpu_program(p));
    EXPECT_EQ(p->get_ref(), 1);
    EXPECT_FALSE(GpuProgramMgr::get().add_gpu_program(nullptr));

    GpuProgram* good =
        GpuProgramMgr::get().create_gpu_program_from_memory(&r, "[Compute_Shader]c", 18, "good");
    EXPECT_TRUE(good->is_valid());
    GpuProgram* fx = GpuProgramMgr::get().create_gpu_program_from_effect(&r, nullptr, "fx");
    EXPECT_FALSE(fx->is_valid());
    EXPECT_TRUE(GpuProgramMgr::get().has_resource(fx));
    fs::remove(f);
}

TEST_F(GpuProgramTest, GpuProgramMgr_SeparateStagesAreAllCompiledInBuildOrder) {
    GpuProgram* p = make();
    EXPECT_FALSE(GpuProgramMgr::get().init_gpu_program_from_shaders_v2(
        &r, p, "BROKEN vs", "ps", "gs", nullptr, "", nullptr, nullptr, nullptr, "sep"));
    EXPECT_FALSE(p->is_valid());
    // Separate stages compile in the order vertex, geometry, pixel, while a sectioned text goes
    // vertex, pixel, geometry. A failing stage does not stop this build, so the logs of later
    // stages can be gathered too, but the result is still false.
    const std::vector<CompilingRenderer::Compile> expected = {{0, "BROKEN vs"}, {2, "gs"}, {1, "ps"}};
    EXPECT_EQ(r.compiles(), expected);
    EXPECT_EQ(GpuProgramMgr::get().init_gpu_program_from_shaders_v2(&r, nullptr, "vs", "ps", nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, "x"),
              false);
}

TEST_F(GpuProgramTest, GpuProgramMgr_BuildWithoutAnyStageFails) {
    GpuProgram* p = make();
    EXPECT_FALSE(GpuProgramMgr::get().init_gpu_program_from_shaders_v2(
        &r, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "none"));
    EXPECT_FALSE(p->is_valid());
    // When none of the named files can be read there is nothing to compile, and the build fails
    // before any source reaches the renderer.
    EXPECT_FALSE(GpuProgramMgr::get().init_gpu_program_from_shader_files(
        &r, p, "missing", "/nonexistent/a.vert", "/nonexistent/a.frag", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(GpuProgramMgr::get().init_gpu_program_from_gl_spirv_shader_files(
        &r, p, "missing", "/nonexistent/a.spv", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    EXPECT_TRUE(r.compiles().empty());
}

TEST_F(GpuProgramTest, GpuProgramMgr_NamedFileThatCannotBeReadFailsTheBuild) {
    GpuProgramMgr& mgr = GpuProgramMgr::get();
    const fs::path vs = temp_file("ok.vert", "void main(){}");
    const fs::path empty = temp_file("empty.frag", "");
    const fs::path spv = temp_file("ok.spv", std::string("\x03\x02\x23\x07", 4));
    struct Case {
        const char* what;
        const char* second; // the pixel stage's file
    };
    // A missing and an empty file must be treated alike: a stage that was named but gave no source
    // fails the build, whereas a null file name just leaves the stage out.
    for (const Case c : {Case{"missing", "/nonexistent/qvk/a.frag"}, Case{"empty", empty.c_str()}}) {
        SCOPED_TRACE(c.what);
        GpuProgram* p = make();
        r.clear_calls();
        EXPECT_FALSE(mgr.init_gpu_program_from_shader_files(&r, p, "half", vs.c_str(), c.second, nullptr,
                                                            nullptr, nullptr, nullptr));
        EXPECT_FALSE(p->is_valid());
        // The readable stage is still compiled, so that its log is there.
        EXPECT_EQ(r.compiles(), (std::vector<CompilingRenderer::Compile>{{0, "void main(){}"}}));

        GpuProgram* q = make();
        EXPECT_FALSE(mgr.init_gpu_program_from_gl_spirv_shader_files(
            &r, q, "half", spv.c_str(), c.second, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(q->is_valid());
        // A failed build leaves the program registered, so its owner can build it again.
        EXPECT_TRUE(mgr.has_resource(q));
    }
    GpuProgram* s = make();
    // These four bytes served as a readable SPIR-V file above. Here they go to the SMOL-V path,
    // which cannot decode them and must fail the build.
    EXPECT_FALSE(mgr.init_gpu_program_from_gl_smolv_shader_files(
        &r, s, "smol", spv.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    for (const auto& f : {vs, empty, spv})
        fs::remove(f);
}

TEST_F(GpuProgramTest, GpuProgramMgr_RebuildUnloadsTheOldStagesFirst) {
    GpuProgramMgr& mgr = GpuProgramMgr::get();
    GpuProgram* p = make();
    ASSERT_TRUE(mgr.init_gpu_program_from_shaders(&r, p, "vs", "ps", "gs", nullptr, nullptr, nullptr, "one"));
    r.clear_calls();
    ASSERT_TRUE(
        mgr.init_gpu_program_from_shaders(&r, p, "vs2", "ps2", nullptr, nullptr, nullptr, nullptr, "two"));
    const auto names = r.names("gpu_program_");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "gpu_program_unload");
    EXPECT_FALSE(p->get_data_ptr()->is_shader_loaded(2));
    EXPECT_EQ(p->get_shader_source_code(2), nullptr);
    EXPECT_STREQ(p->get_shader_source_code(1), "ps2");
    EXPECT_STREQ(p->get_name(), "two");
}

TEST_F(GpuProgramTest, GpuProgramMgr_DefaultHeadersAreUsedWholeForSeparateStages) {
    GpuProgramMgr& mgr = GpuProgramMgr::get();
    EXPECT_STREQ(mgr.gpu_program_get_glsl_version(0), "");
    EXPECT_EQ(mgr.gpu_program_get_glsl_version(8), nullptr);
    EXPECT_FALSE(mgr.gpu_program_set_glsl_version("#version 450", 8));
    // The header is set for the pixel stage only, so the vertex source below has to arrive
    // unchanged while the pixel source gets the header and a newline in front.
    ASSERT_TRUE(mgr.gpu_program_set_glsl_version("#version 330 core", 1));
    GpuProgram* p = make();
    const fs::path vs = temp_file("a.vert", "void main(){}"), ps = temp_file("a.frag", "out vec4 c;");
    EXPECT_TRUE(mgr.init_gpu_program_from_shader_files(&r, p, "files", vs.c_str(), ps.c_str(), nullptr,
                                                       nullptr, nullptr, nullptr));
    EXPECT_TRUE(p->is_valid());
    const std::vector<CompilingRenderer::Compile> expected = {{0, "void main(){}"},
                                                              {1, "#version 330 core\nout vec4 c;"}};
    EXPECT_EQ(r.compiles(), expected);
    // Default headers live in the singleton, and TearDown only removes resources. Left in place,
    // this one would appear in front of pixel sources built by later tests in the same process.
    mgr.gpu_program_set_glsl_version("", 1);
    fs::remove(vs);
    fs::remove(ps);
}

TEST_F(GpuProgramTest, GpuProgramMgr_SpirvBuildLoadsEveryPresentStage) {
    // The bytes are no real module. The recording renderer does not inspect them, so the test
    // covers only which stages are passed on and in what order.
    const unsigned char blob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GpuProgram* p = make();
    ASSERT_TRUE(GpuProgramMgr::get().init_gpu_program_from_gl_spirv_shaders(
        &r, p, blob, 8, blob, 8, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
        "spv"));
    ASSERT_EQ(r.count("gpu_program_gl_spirv_shader_load_from_memory"), 2u);
    EXPECT_EQ(r.find("gpu_program_gl_spirv_shader_load_from_memory", 0)->integer(1), 0);
    EXPECT_EQ(r.find("gpu_program_gl_spirv_shader_load_from_memory", 1)->integer(1), 1);
    EXPECT_TRUE(p->is_valid());
}

} // namespace

namespace {

TEST(GpuProgramMgrLife, GpuProgramMgr_StopReleasesProgramsNobodyElseHolds) {
    GpuProgramMgr& mgr = GpuProgramMgr::get();
    EXPECT_EQ(&mgr, &GpuProgramMgr::get());
    EXPECT_TRUE(mgr.start(nullptr));
    GpuProgram* alone = mgr.create_gpu_program("alone");
    GpuProgram* shared = mgr.create_gpu_program("shared");
    // The extra reference stands for a second owner. Stop drops programs that only the manager
    // holds, so "alone" with a count of 1 goes, while "shared" keeps its count of 2 and stays
    // registered.
    shared->add_ref();
    EXPECT_TRUE(mgr.stop(nullptr));
    // After stop the pointer serves only as a key for the lookup and must not be dereferenced,
    // because the program may already be destroyed.
    EXPECT_FALSE(mgr.has_resource(alone));
    EXPECT_TRUE(mgr.has_resource(shared));
    EXPECT_EQ(shared->get_ref(), 2);
    // This test has no fixture to clean up after it, so it removes the surviving program itself,
    // leaving the singleton empty for whatever runs next.
    mgr.kill_all_resources(nullptr, nullptr);
}

} // namespace
