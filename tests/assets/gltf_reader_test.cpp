/*
 * Exercises the glTF reader on models assembled byte by byte from strings, and on files that
 * assimp and Python write into temporary directories. Small builders produce JSON, GLB containers
 * and base64 URIs. The results then pass through parse, load_buffers and validate in that order,
 * since loading fills the buffers that parsing found and validation reads the loaded bytes. Faulty
 * inputs are checked for both the stage that refuses them and the code it gives. Accepted models
 * are checked by the values their accessors yield, or by comparing their triangles with assimp's
 * reading of the same file.
 */
#include "qvk/assets/gltf_buffers.h"
#include "qvk/support/gltf/gltf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "triangle_sets.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using gltf::Result;

// Shifting out the low byte first gives little-endian output, which GLB requires, whatever the
// host's byte order: 42 becomes 2a 00 00 00.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char(v >> (8 * i));
    return s;
}

// Both chunks are padded to a multiple of four before their lengths are taken, so a chunk length
// includes its padding. JSON is padded with spaces, which a JSON parser skips, and binary with
// zeros. An empty `bin` leaves out the binary chunk altogether.
std::string glb(std::string json, std::string bin, std::uint32_t version = 2) {
    while (json.size() % 4)
        json += ' ';
    while (bin.size() % 4)
        bin += '\0';
    std::string body = u32(std::uint32_t(json.size())) + "JSON" + json;
    // The explicit length of 4 keeps the zero that ends the chunk type; a plain literal would stop
    // after "BIN" and shift all the bytes behind it.
    if (!bin.empty()) body += u32(std::uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
    // The 12 bytes are the magic, the version and this length field, because the total in a GLB
    // header counts the header too.
    return "glTF" + u32(version) + u32(std::uint32_t(12 + body.size())) + body;
}

// Copies the host's own float representation, so the result is valid glTF data on a little-endian
// machine. The length passed to append keeps zero bytes, which 0.0f consists of.
std::string floats(std::initializer_list<float> fs) {
    std::string s;
    for (float f : fs) {
        char b[4];
        std::memcpy(b, &f, 4);
        s.append(b, 4);
    }
    return s;
}

std::string base64(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, because the unsigned subtraction would
    // wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v =
            std::uint8_t(bytes[i]) << 16 | std::uint8_t(bytes[i + 1]) << 8 | std::uint8_t(bytes[i + 2]);
        // Takes the 24 bits six at a time from the top. The shift binds tighter than the mask, so
        // no parentheses are needed. Bytes 0, 0, 1 give v = 1 and the text "AAAB".
        for (int k = 3; k >= 0; --k)
            out += a[v >> (6 * k) & 63];
    }
    // One byte left over fills two characters and two bytes left over fill three; "=" brings the
    // group up to four. A lone 0xff gives indices 63 and 48, so "/w==".
    if (bytes.size() - i == 1) {
        const std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        out += std::string{a[v >> 18 & 63], a[v >> 12 & 63]} + "==";
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v = std::uint8_t(bytes[i]) << 16 | std::uint8_t(bytes[i + 1]) << 8;
        out += std::string{a[v >> 18 & 63], a[v >> 12 & 63], a[v >> 6 & 63]} + "=";
    }
    return out;
}

// One triangle: 36 bytes of positions, then three u16 indices (2 bytes padding).
const std::string kTriangleBin = floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string("\0\0\1\0\2\0\0\0", 8);

// A one-triangle file; `buffer` is the buffer record, `extra` members are
// appended to the root and `patch` replaces text to break it.
std::string triangle_json(const std::string& buffer, const std::string& extra = "") {
    // The views cover bytes 0..35 (3 vertices of 12 bytes) and 36..41 (3 indices of 2 bytes), so a
    // buffer must declare at least 42 bytes to pass validation. `extra` lands directly behind the
    // last root member and therefore has to begin with a comma.
    return R"({"asset":{"version":"2.0"},"buffers":[)" + buffer +
           R"(],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
           R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0)" +
           extra + "}";
}

// `length` is what the record claims and is independent of how many bytes are encoded, so a caller
// can make the two disagree: 400 over the 44 bytes of kTriangleBin gives a buffer whose data is
// too short.
std::string data_buffer(const std::string& bytes, std::uint64_t length) {
    return R"({"byteLength":)" + std::to_string(length) + R"(,"uri":"data:application/octet-stream;base64,)" +
           base64(bytes) + R"("})";
}

// Replaces the first occurrence only, so `from` has to be long enough to single out the intended
// place. Text that is not found fails the test; otherwise a case would quietly run on the
// unpatched model.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// A GLB with an unknown chunk after its binary one, its total length grown to match.
std::string with_chunk_after(std::string glb_bytes) {
    // Adds 12 bytes: the length, the type and four bytes of data, which keeps the file a multiple
    // of four.
    glb_bytes += u32(4) + "XTRA" + std::string(4, '\x55');
    const std::string total = u32(std::uint32_t(glb_bytes.size()));
    // The total length sits at bytes 8..11, behind the magic and the version. Left at its old
    // value, it would put the new chunk outside the declared file.
    glb_bytes.replace(8, 4, total);
    return glb_bytes;
}

// Listed in the order the stages run; done means that all three succeeded.
enum class Stage { parse, load, validate, done };

// One row of the fault table. `type` is the format the reader is told to expect, which some rows
// deliberately set against the real content of `bytes`.
struct StageCase {
    const char* name;
    std::string bytes;
    gltf::FileType type;
    Stage stage; // where it fails, or done
    Result result;
};

// Runs the three stages as a loader does, stopping at the first failure.
std::pair<Stage, Result> run_stages(const std::string& bytes, gltf::FileType type, const char* path,
                                    gltf::Data* data) {
    // `path` is used by the loading stage alone, to find buffer files named by a relative URI;
    // null is enough for models that carry their data inside. After a failure `data` holds
    // whatever the stages reached so far left in it.
    gltf::Options options;
    options.type = type;
    Result r = gltf::parse(options, bytes.data(), bytes.size(), data);
    if (r != Result::success) return {Stage::parse, r};
    r = gltf::load_buffers(options, data, path);
    if (r != Result::success) return {Stage::load, r};
    r = gltf::validate(*data);
    if (r != Result::success) return {Stage::validate, r};
    return {Stage::done, Result::success};
}

// The counterpart of run_stages that has the reader open the file itself. The type is fixed to GLB
// because the fault table sends only its GLB rows through here.
std::pair<Stage, Result> run_file_stages(const std::filesystem::path& file, gltf::Data* data) {
    gltf::Options options;
    options.type = gltf::FileType::glb;
    Result r = gltf::parse_file(options, file.c_str(), data);
    if (r != Result::success) return {Stage::parse, r};
    r = gltf::load_buffers(options, data, file.c_str());
    if (r != Result::success) return {Stage::load, r};
    r = gltf::validate(*data);
    if (r != Result::success) return {Stage::validate, r};
    return {Stage::done, Result::success};
}

// Most rows take a valid one-triangle model and break one thing in it. Checking the stage as well
// as the code matters because several stages share codes: invalid_gltf can come from parse or from
// validate, and data_too_short from parse or from load.
TEST(GltfReader, EachFaultFailsAtItsStageWithItsCode) {
    using gltf::FileType;
    // The URI carries 44 bytes for a declared 42, so this valid model also shows that surplus
    // padding is accepted.
    const std::string ok = triangle_json(data_buffer(kTriangleBin, 42));
    // With no URI, the buffer can get its bytes only from a GLB's binary chunk. The same text read
    // as plain glTF passes loading and is refused in validation, as the buffer_without_data row
    // shows.
    const std::string bin_json = triangle_json(R"({"byteLength":42})");
    // Some numbers behind the rows: the moved view ends at 40 + 6 = 46, past 42; four VEC3 floats
    // need 48 bytes of a 36-byte view; the huge count is 2^62 - 1, which fits a signed 64-bit
    // integer but not once multiplied by 12. The sparse row reads its index at byte 4 of the index
    // view, which is 2, against a count of 2. The short GLB row is 5 bytes long, since the literal
    // ends at its first zero.
    const StageCase cases[] = {
        {"valid_json", ok, FileType::gltf, Stage::done, Result::success},
        {"valid_glb", glb(bin_json, kTriangleBin), FileType::glb, Stage::done, Result::success},
        {"glb_read_as_json", glb(bin_json, kTriangleBin), FileType::gltf, Stage::parse, Result::invalid_json},
        {"json_read_as_glb", ok, FileType::glb, Stage::parse, Result::unknown_format},
        {"empty", "", FileType::gltf, Stage::parse, Result::data_too_short},
        {"glb_shorter_than_its_header", "glTF\2\0", FileType::glb, Stage::parse, Result::data_too_short},
        {"glb_length_past_the_data", glb(bin_json, kTriangleBin).substr(0, 60), FileType::glb, Stage::parse,
         Result::data_too_short},
        {"glb_version_1", glb(bin_json, kTriangleBin, 1), FileType::glb, Stage::parse, Result::legacy_gltf},
        {"not_json", "{\"asset\":", FileType::gltf, Stage::parse, Result::invalid_json},
        {"not_an_object", "[1,2]", FileType::gltf, Stage::parse, Result::invalid_gltf},
        {"no_asset", R"({"buffers":[]})", FileType::gltf, Stage::parse, Result::invalid_gltf},
        {"legacy_version", R"({"asset":{"version":"1.0"}})", FileType::gltf, Stage::parse,
         Result::legacy_gltf},
        {"view_index_out_of_range", replaced(ok, R"("bufferView":1,)", R"("bufferView":7,)"), FileType::gltf,
         Stage::parse, Result::invalid_gltf},
        {"count_of_wrong_kind", replaced(ok, R"("count":3,"type":"VEC3")", R"("count":"3","type":"VEC3")"),
         FileType::gltf, Stage::parse, Result::invalid_gltf},
        {"negative_offset", replaced(ok, R"("byteOffset":36)", R"("byteOffset":-4)"), FileType::gltf,
         Stage::parse, Result::invalid_gltf},
        {"node_cycle",
         replaced(ok, R"("nodes":[{"mesh":0}])", R"("nodes":[{"mesh":0,"children":[1]},{"children":[0]}])"),
         FileType::gltf, Stage::parse, Result::invalid_gltf},
        {"node_two_parents",
         replaced(ok, R"("nodes":[{"mesh":0}])", R"("nodes":[{"children":[2]},{"children":[2]},{"mesh":0}])"),
         FileType::gltf, Stage::parse, Result::invalid_gltf},
        {"node_own_child", replaced(ok, R"("nodes":[{"mesh":0}])", R"("nodes":[{"mesh":0,"children":[0]}])"),
         FileType::gltf, Stage::parse, Result::invalid_gltf},
        {"bad_base64", triangle_json(R"({"byteLength":4,"uri":"data:application/octet-stream;base64,AB*D"})"),
         FileType::gltf, Stage::load, Result::io_error},
        {"data_uri_shorter_than_its_buffer", triangle_json(data_buffer(kTriangleBin, 400)), FileType::gltf,
         Stage::load, Result::data_too_short},
        {"buffer_file_missing", triangle_json(R"({"byteLength":42,"uri":"missing.bin"})"), FileType::gltf,
         Stage::load, Result::file_not_found},
        {"buffer_uri_climbing_out", triangle_json(R"({"byteLength":42,"uri":"../tri.bin"})"), FileType::gltf,
         Stage::load, Result::file_not_found},
        {"buffer_uri_escaped_climb", triangle_json(R"({"byteLength":42,"uri":"%2E%2E/tri.bin"})"),
         FileType::gltf, Stage::load, Result::file_not_found},
        {"buffer_uri_absolute", triangle_json(R"({"byteLength":42,"uri":"/etc/hostname"})"), FileType::gltf,
         Stage::load, Result::file_not_found},
        {"buffer_uri_remote", triangle_json(R"({"byteLength":42,"uri":"http://127.0.0.1/x.bin"})"),
         FileType::gltf, Stage::load, Result::unknown_format},
        {"bin_chunk_shorter_than_buffer", glb(triangle_json(R"({"byteLength":400})"), kTriangleBin),
         FileType::glb, Stage::load, Result::data_too_short},
        // The chunk holds 44 bytes; the 12 of the chunk after it are not the buffer's.
        {"bin_chunk_shorter_than_buffer_before_another_chunk",
         with_chunk_after(glb(triangle_json(R"({"byteLength":48})"), kTriangleBin)), FileType::glb,
         Stage::load, Result::data_too_short},
        {"valid_glb_with_a_chunk_after", with_chunk_after(glb(bin_json, kTriangleBin)), FileType::glb,
         Stage::done, Result::success},
        {"buffer_without_data", bin_json, FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"view_past_its_buffer",
         replaced(ok, R"("byteOffset":36,"byteLength":6)", R"("byteOffset":40,"byteLength":6)"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"accessor_past_its_view", replaced(ok, R"("count":3,"type":"VEC3")", R"("count":4,"type":"VEC3")"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"accessor_count_overflowing",
         replaced(ok, R"("count":3,"type":"VEC3")", R"("count":4611686018427387903,"type":"VEC3")"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"index_past_the_vertices",
         triangle_json(
             data_buffer(floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string("\0\0\1\0\3\0\0\0", 8), 42)),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"attribute_counts_differ",
         replaced(replaced(ok, R"("attributes":{"POSITION":0})", R"("attributes":{"POSITION":0,"NORMAL":1})"),
                  R"("count":3,"type":"SCALAR")", R"("count":2,"type":"SCALAR")"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"stride_below_the_element",
         replaced(ok, R"("byteLength":36})", R"("byteLength":36,"byteStride":4})"), FileType::gltf,
         Stage::validate, Result::invalid_gltf},
        {"normalized_float",
         replaced(ok, R"("componentType":5126,)", R"("componentType":5126,"normalized":true,)"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"viewless_accessor_beyond_the_file",
         replaced(ok, R"("bufferView":0,"componentType":5126,"count":3)",
                  R"("componentType":5126,"count":100000000)"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
        {"sparse_index_past_the_count",
         replaced(
             ok, R"("bufferView":0,"componentType":5126,"count":3,"type":"VEC3"})",
             R"("componentType":5126,"count":2,"type":"VEC3","sparse":{"count":1,"indices":{"bufferView":1,"componentType":5123,"byteOffset":4},"values":{"bufferView":0}}})"),
         FileType::gltf, Stage::validate, Result::invalid_gltf},
    };
    // One directory serves all the rows; each GLB row overwrites the same model.glb in it.
    const fs::path dir = test::make_temp_dir("gltf_stages");
    for (const StageCase& c : cases) {
        // Adds the row's name to failure messages, which would otherwise all point at the same
        // lines.
        SCOPED_TRACE(c.name);
        gltf::Data data;
        // The path gives relative URIs a directory to resolve against, but one that is not
        // expected to exist, so no stray file on the machine can satisfy missing.bin.
        const auto [stage, result] = run_stages(c.bytes, c.type, "/nonexistent/dir/model.gltf", &data);
        // The casts let a failure print the two enum values as plain numbers.
        EXPECT_EQ(int(stage), int(c.stage));
        EXPECT_EQ(int(result), int(c.result));
        if (c.type != FileType::glb) continue;
        // From a file, whose binary chunk stays in the bytes read: the same
        // stage, code and buffer bytes.
        const fs::path file = dir / "model.glb";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(file, std::ios::binary) << c.bytes;
        gltf::Data from_file;
        const auto [file_stage, file_result] = run_file_stages(file, &from_file);
        EXPECT_EQ(int(file_stage), int(c.stage));
        EXPECT_EQ(int(file_result), int(c.result));
        // Rows that are meant to fail have no loaded buffers worth comparing.
        if (c.stage != Stage::done) continue;
        // These have to be ASSERTs: the lines below index the first buffer of both models, and
        // memcmp uses one size for both, so a mismatch must end the test first.
        ASSERT_FALSE(data.buffers.empty());
        ASSERT_EQ(from_file.buffers.size(), data.buffers.size());
        ASSERT_EQ(from_file.buffers[0].data_size, data.buffers[0].data_size);
        EXPECT_EQ(0, std::memcmp(from_file.buffers[0].data, data.buffers[0].data, data.buffers[0].data_size));
        EXPECT_EQ(from_file.bin_size(), data.bin_size());
    }
    fs::remove_all(dir);
}

// Reads one hand-laid binary block through four accessors, so that each expected value can be
// traced back to its bytes.
TEST(GltfReader, AccessorsReadNormalisedSparseViewlessAndMatrices) {
    // u8 colours 0..255 normalised; a view-less accessor with sparse values;
    // a MAT4 accessor of which the first four floats are read.
    std::string bin = std::string("\xff\x80\x00\xff\x00\x00\xff\x33", 8); // 2 colours, bytes 0..7
    // The view over this index covers two bytes; the two zeros behind it put the floats that
    // follow at offset 12, a multiple of four.
    bin += std::string("\x01\x00", 2) + std::string(2, '\0');             // sparse index 1, bytes 8..11
    bin += floats({7, 8, 9});                                             // sparse value, bytes 12..23
    // Sixteen different values, 1 to 16, so that reading from a wrong position would show.
    std::string m;
    for (int i = 0; i < 16; ++i)
        m += floats({float(i + 1)});
    bin += m; // bytes 24..87
    // The declared 88 bytes are 8 of colour, 4 of index and padding, 12 of sparse value and 64 of
    // matrix. Accessors 0 and 1 share the colour view and differ in the normalized flag.
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[)" + data_buffer(bin, 88) +
        R"(],)"
        R"("bufferViews":[{"buffer":0,"byteLength":8},{"buffer":0,"byteOffset":8,"byteLength":2},)"
        R"({"buffer":0,"byteOffset":12,"byteLength":12},{"buffer":0,"byteOffset":24,"byteLength":64}],)"
        R"("accessors":[{"bufferView":0,"componentType":5121,"normalized":true,"count":2,"type":"VEC4"},)"
        R"({"bufferView":0,"componentType":5121,"count":2,"type":"VEC4"},)"
        R"({"componentType":5126,"count":3,"type":"VEC3","sparse":{"count":1,)"
        R"("indices":{"bufferView":1,"componentType":5123},"values":{"bufferView":2}}},)"
        R"({"bufferView":3,"componentType":5126,"count":1,"type":"MAT4"}]})";
    gltf::Data data;
    // A null path is enough here because the buffer is a data URI and no file is looked up.
    ASSERT_EQ(run_stages(json, gltf::FileType::gltf, nullptr, &data).first, Stage::done);
    std::vector<float> v;
    ASSERT_TRUE(gltf::accessor_read_vec4(data, 0, &v));
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    // The second byte is 0x80, which is 128, and an unsigned byte is normalised by dividing by
    // 255, not 256.
    EXPECT_NEAR(v[1], 128.0f / 255.0f, 1e-6f);
    // Element 7 is the alpha of the second colour: 0x33 is 51, and 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(v[7], 0.2f);
    // Emptied before each further read, so the comparisons see the values of one accessor only.
    v.clear();
    ASSERT_TRUE(gltf::accessor_read_vec4(data, 1, &v));
    // The same bytes without the normalized flag come out as their integer values, not scaled to
    // 0..1.
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 4), (std::vector<float>{255, 128, 0, 255}));
    v.clear();
    ASSERT_TRUE(gltf::accessor_read_vec4(data, 2, &v));
    // Without a view the elements start as zeros, and the sparse record overwrites element 1 with
    // 7, 8, 9. A VEC3 is widened to four floats with 1 as the last.
    EXPECT_EQ(v, (std::vector<float>{0, 0, 0, 1, 7, 8, 9, 1, 0, 0, 0, 1}));
    v.clear();
    ASSERT_TRUE(gltf::accessor_read_vec4(data, 3, &v));
    // One element yields four floats even though a MAT4 has sixteen, so the output size depends on
    // the count and not on the element type.
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4}));
}

TEST(GltfReader, WorldMatricesAttributeOrderAndMaterials) {
    // Here `extra` adds three root arrays. The material names texture 0 and the texture names
    // image 0, so the references resolve within the file. The image's payload is three zero bytes,
    // not a real PNG, and the stages still succeed.
    const std::string json = triangle_json(
        data_buffer(kTriangleBin, 42),
        R"(,"materials":[{"name":"sg","extensions":{"KHR_materials_pbrSpecularGlossiness":{"diffuseTexture":{"index":0},)"
        R"("specularGlossinessTexture":{"index":0}}},"normalTexture":{"index":0,"scale":2}}],)"
        R"("textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,AAAA"}])");
    // Node 0 becomes a scaled parent and the mesh moves to its translated child, node 1. The three
    // attributes share accessor 0, which keeps their counts equal as validation demands.
    const std::string with_tree =
        replaced(replaced(json, R"("attributes":{"POSITION":0})",
                          R"("attributes":{"TEXCOORD_0":0,"POSITION":0,"COLOR_0":0})"),
                 R"("nodes":[{"mesh":0}])",
                 R"("nodes":[{"scale":[2,2,2],"children":[1]},{"mesh":0,"translation":[1,0,0]}])");
    gltf::Data data;
    ASSERT_EQ(run_stages(with_tree, gltf::FileType::gltf, nullptr, &data).first, Stage::done);
    // Matrices are column-major, so element 12 is the x translation. The parent's scale of 2
    // applies to the child's offset of 1, giving 2; the child's own matrix alone would give 1.
    const std::array<float, 16> w = gltf::node_world_matrix(data, 1);
    EXPECT_FLOAT_EQ(w[0], 2.0f);
    EXPECT_FLOAT_EQ(w[12], 2.0f);
    EXPECT_FLOAT_EQ(w[15], 1.0f);
    const auto& attrs = data.meshes[0].primitives[0].attributes;
    // The attributes come back in the order the JSON lists them, with POSITION in the middle
    // rather than moved to the front.
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].name, "TEXCOORD_0");
    EXPECT_EQ(attrs[2].name, "COLOR_0");
    const gltf::Material& m = data.materials[0];
    // The material carries the extension and no metallic-roughness block, so the two flags have to
    // differ.
    EXPECT_TRUE(m.has_specular_glossiness);
    EXPECT_FALSE(m.has_metallic_roughness);
    EXPECT_EQ(m.diffuse_texture.texture, 0);
    // The file sets 2 because the glTF default of 1 could not show whether the value was read.
    EXPECT_FLOAT_EQ(m.normal_texture.scale, 2.0f);
    EXPECT_TRUE(gltf::uri_is_data(data.images[0].uri));
}

TEST(GltfReader, ExternalBufferIsPercentDecodedBesideTheFile) {
    const fs::path dir = test::make_temp_dir("gltf_external");
    // The name on disk has a real space while the URI spells it %20, so the file is found only if
    // the URI is decoded.
    std::ofstream(dir / "my mesh.bin", std::ios::binary) << kTriangleBin;
    const std::string json = triangle_json(R"({"byteLength":42,"uri":"my%20mesh.bin"})");
    gltf::Data data;
    // No model.gltf is ever written; the path serves only to name the directory that holds the
    // buffer file.
    const std::string path = (dir / "model.gltf").string();
    ASSERT_EQ(run_stages(json, gltf::FileType::gltf, path.c_str(), &data).first, Stage::done);
    std::vector<std::uint32_t> indices;
    // The file stores the indices as 16-bit values; they are read out widened to 32 bits.
    ASSERT_TRUE(gltf::accessor_read_indices(data, 1, &indices));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // Without the file's path there is no directory to find it in.
    EXPECT_EQ(run_stages(json, gltf::FileType::gltf, nullptr, &data).second, Result::file_not_found);
    fs::remove_all(dir);
}

// Covers a model parsed from memory, which has no directory of its own: gltf_attach_zip_buffer
// must run after parse, which provides the buffer record, and before load_buffers, which would
// otherwise look for the URI's file.
TEST(GltfReader, MemoryDataTakesItsBufferFromAZip) {
    const fs::path dir = test::make_temp_dir("gltf_zip");
    std::ofstream(dir / "tri.bin", std::ios::binary) << kTriangleBin;
    // The entry is stored under "models/" while the URI is just "tri.bin", so it is found only
    // when the prefix given to the attach call is put in front.
    ASSERT_TRUE(test::python_zip(dir / "model.zip", {{"models/tri.bin", dir / "tri.bin"}}));
    std::ifstream in(dir / "model.zip", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string json = triangle_json(R"({"byteLength":42,"uri":"tri.bin"})");
    // Points into `zip`, which therefore has to stay alive and unchanged while the rows run.
    const auto* zip_bytes = reinterpret_cast<const unsigned char*>(zip.data());
    struct Row {
        const char* name;
        std::string zip_file;
        const unsigned char* bytes;
        std::uint64_t size;
        bool attached;
    };
    // Each source is tried alone: the first row gives no bytes, the second names an archive that
    // does not exist so that the bytes must serve, and the third has neither.
    const Row rows[] = {
        {"from_the_zip_file", (dir / "model.zip").string(), nullptr, 0, true},
        {"from_the_zip_bytes", (dir / "absent.zip").string(), zip_bytes, zip.size(), true},
        {"entry_not_there", (dir / "absent.zip").string(), nullptr, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gltf::Data data;
        ASSERT_EQ(gltf::parse(gltf::Options(), json.data(), json.size(), &data), Result::success);
        ASSERT_EQ(gltf_attach_zip_buffer(&data, "models/", r.zip_file.c_str(), r.bytes, r.size), r.attached);
        if (!r.attached) continue;
        // An empty URI shows that the buffer no longer refers to a file, which is why loading
        // succeeds below with a null path.
        EXPECT_TRUE(data.buffers[0].uri.empty());
        ASSERT_EQ(gltf::load_buffers(gltf::Options(), &data, nullptr), Result::success);
        ASSERT_EQ(gltf::validate(data), Result::success);
        std::vector<float> v;
        ASSERT_TRUE(gltf::accessor_read_vec4(data, 0, &v));
        // Positions come out four floats at a time, so element 4 is the x of the second vertex,
        // (1, 0, 0).
        EXPECT_FLOAT_EQ(v[4], 1.0f);
    }
    fs::remove_all(dir);
}

// --- files other tools wrote --------------------------------------------------------------------

test::TriangleSet our_triangles(const gltf::Data& data) {
    // Flattens all primitives into single triangles for comparison with assimp's. Node transforms
    // are not applied, and a mesh counts once however many nodes use it. Primitives are taken to
    // be triangle lists.
    test::TriangleSet set;
    // Both flags start true and are and-ed with each primitive, so one primitive without normals
    // clears the flag for the whole set.
    set.uv = set.normals = true;
    for (const gltf::Mesh& mesh : data.meshes)
        for (const gltf::Primitive& p : mesh.primitives) {
            std::vector<float> pos, nrm, uv;
            for (const gltf::Attribute& a : p.attributes) {
                // The emptiness check makes the first attribute of a name win, so a repeated one
                // cannot be read on top of it.
                if (a.name == "POSITION" && pos.empty()) gltf::accessor_read_vec4(data, a.accessor, &pos);
                if (a.name == "NORMAL" && nrm.empty()) gltf::accessor_read_vec4(data, a.accessor, &nrm);
                if (a.name == "TEXCOORD_0" && uv.empty()) gltf::accessor_read_vec4(data, a.accessor, &uv);
            }
            set.uv = set.uv && !uv.empty();
            set.normals = set.normals && !nrm.empty();
            std::vector<std::uint32_t> idx;
            // A negative accessor means the primitive has no indices; its vertices are then used
            // in order, and there are pos.size() / 4 of them.
            if (p.indices >= 0)
                gltf::accessor_read_indices(data, p.indices, &idx);
            else
                for (std::uint32_t i = 0; i < pos.size() / 4; ++i)
                    idx.push_back(i);
            // The bound drops an incomplete last triangle: 7 indices give two triangles and the
            // seventh is ignored.
            for (std::size_t f = 0; f + 2 < idx.size(); f += 3) {
                test::Triangle t;
                for (int k = 0; k < 3; ++k) {
                    // The reader returns four floats per vertex for any element type, so the one
                    // offset serves positions, normals and texture coordinates. Nothing is
                    // range-checked here: the data must have passed validate, which refuses
                    // indices past the vertices and attributes of unequal counts.
                    const std::size_t i = idx[f + k] * 4;
                    t[k].p = {pos[i], pos[i + 1], pos[i + 2]};
                    if (!nrm.empty()) t[k].n = {nrm[i], nrm[i + 1], nrm[i + 2]};
                    if (!uv.empty()) t[k].uv = {uv[i], uv[i + 1]};
                }
                set.triangles.push_back(t);
            }
        }
    return set;
}

// Runs the stages on a file of either type and returns the first failure's code without its stage;
// a later stage is skipped once one has failed.
gltf::Result read_file(const fs::path& file, gltf::FileType type, gltf::Data* data) {
    gltf::Options options;
    options.type = type;
    Result r = gltf::parse_file(options, file.c_str(), data);
    if (r == Result::success) r = gltf::load_buffers(options, data, file.c_str());
    if (r == Result::success) r = gltf::validate(*data);
    return r;
}

TEST(GltfReader, AssimpWrittenGltfAndGlbAgreeWithAssimp) {
    const fs::path dir = test::make_temp_dir("gltf_assimp");
    // Two triangles share an edge. The sides of 2 and 3 and the raised fourth corner make the axes
    // distinguishable, so swapped coordinates would not compare equal.
    std::ofstream(dir / "src.obj")
        << "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
           "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    ASSERT_TRUE(test::assimp_export(dir / "src.obj", dir / "model.gltf", "gltf2", test::FileKind::GLTF));
    ASSERT_TRUE(test::assimp_export(dir / "src.obj", dir / "model.glb", "glb2", test::FileKind::GLB));
    for (const auto& [name, type] :
         {std::pair{"model.gltf", gltf::FileType::gltf}, std::pair{"model.glb", gltf::FileType::glb}}) {
        SCOPED_TRACE(name);
        gltf::Data data;
        ASSERT_EQ(read_file(dir / name, type, &data), Result::success);
        // Both sets come from the same exported file, one through this reader and one through
        // assimp's importer, so whatever the export changed affects them alike.
        test::TriangleSet ours = our_triangles(data), reference;
        ASSERT_TRUE(test::assimp_triangles(dir / name, &reference));
        // assimp turns glTF's texture space upside down on import.
        for (test::Triangle& t : reference.triangles)
            for (test::Corner& c : t)
                c.uv[1] = 1.0f - c.uv[1];
        EXPECT_TRUE(ours.uv && ours.normals);
        // Fixes the count by itself, because two empty sets could otherwise agree.
        EXPECT_EQ(ours.triangles.size(), 2u);
        EXPECT_TRUE(test::same_triangles(ours, reference));
    }
    // The requested type is obeyed even when the content is a GLB: the file is parsed as JSON and
    // fails on its binary header.
    gltf::Data data;
    EXPECT_EQ(read_file(dir / "model.glb", gltf::FileType::gltf, &data), Result::invalid_json);
    fs::remove_all(dir);
}

// Python's json and struct modules write the files: a data: URI buffer with a
// sparse accessor, an external .bin, and the same as GLB.
constexpr const char* kPythonWriter = R"PY(
import base64, json, struct, sys
out = sys.argv[1]
pos = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0)
idx = struct.pack('<3H', 0, 1, 2) + b'\0\0'
sparse_idx = struct.pack('<H', 2) + b'\0\0'
sparse_val = struct.pack('<3f', 5, 6, 7)
blob = pos + idx + sparse_idx + sparse_val
def doc(buffer):
    return {"asset": {"version": "2.0", "generator": "python"}, "buffers": [buffer],
            "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                            {"buffer": 0, "byteOffset": 44, "byteLength": 2}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                           "min": [0, 0, 0], "max": [1, 1, 0]},
                          {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                          {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                           "sparse": {"count": 1, "indices": {"bufferView": 2, "componentType": 5123},
                                      "values": {"bufferView": 3}}}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 2}, "indices": 1}]}],
            "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0}
uri = "data:application/octet-stream;base64," + base64.b64encode(blob).decode()
json.dump(doc({"byteLength": len(blob), "uri": uri}), open(out + "/data.gltf", "w"))
open(out + "/ext.bin", "wb").write(blob)
json.dump(doc({"byteLength": len(blob), "uri": "ext.bin"}), open(out + "/ext.gltf", "w"))
text = json.dumps(doc({"byteLength": len(blob)})).encode()
text += b' ' * (-len(text) % 4)
body = struct.pack('<I', len(text)) + b'JSON' + text + struct.pack('<I', len(blob)) + b'BIN\0' + blob
open(out + "/bin.glb", "wb").write(b'glTF' + struct.pack('<II', 2, 12 + len(body)) + body)
)PY";

// The script's three files hold one model and differ in where its 60 bytes live: 36 of positions,
// 8 of indices, 4 of sparse index and 12 of sparse value, each part padded to a multiple of four.
TEST(GltfReader, PythonWrittenFilesReadTheSame) {
    const fs::path dir = test::make_temp_dir("gltf_python");
    ASSERT_TRUE(test::python_run(kPythonWriter, {dir.string()}));
    // Checks the script's output by other means first, so that a badly written file is not
    // mistaken for a reader fault.
    ASSERT_TRUE(test::file_is(dir / "bin.glb", test::FileKind::GLB));
    ASSERT_TRUE(test::file_is(dir / "data.gltf", test::FileKind::GLTF));
    for (const auto& [name, type] :
         {std::pair{"data.gltf", gltf::FileType::gltf}, std::pair{"ext.gltf", gltf::FileType::gltf},
          std::pair{"bin.glb", gltf::FileType::glb}}) {
        SCOPED_TRACE(name);
        gltf::Data data;
        ASSERT_EQ(read_file(dir / name, type, &data), Result::success);
        std::vector<float> v;
        ASSERT_TRUE(gltf::accessor_read_vec4(data, 2, &v));
        // Accessor 2 starts from the stored positions, and its sparse record replaces element 2,
        // (0, 1, 0), with (5, 6, 7). Unlike the accessor without a view above, the other elements
        // keep their stored values instead of zeros.
        EXPECT_EQ(v, (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 5, 6, 7, 1}));
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace qvk
