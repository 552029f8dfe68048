/*
 * Checks the binary STL reader on byte strings built in memory, on temporary files and against
 * assimp. stl_bytes makes the input and lets the stored count differ from the records really
 * present; the size table sends each case through the memory, file and open-in-place readers and
 * expects the same answer from all three. The last test has assimp and admesh write the same solid
 * and compares what is read with assimp's own import, using the helpers of triangle_sets.h.
 */
#include "qvk/assets/stl_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "triangle_sets.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void put_u32(std::string* s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s->push_back(char(v >> (8 * i)));
}
// memcpy takes the float's bits as they are, without a cast that would break the aliasing rules.
void put_f32(std::string* s, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(s, v);
}

// A binary STL of `count` triangles with the given header start; `stored`
// is the count the file claims.
std::string stl_bytes(std::uint32_t count, std::uint32_t stored, const std::string& header_start = "") {
    std::string s = header_start;
    // The header is always 80 bytes, so the count sits at offset 80 and the records start at 84.
    s.resize(80, '\0');
    put_u32(&s, stored);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Normal (0, 0, 1), then vertices (1, 2, 3), (4, 5, 6) and (i, 8, 9). The i makes each
        // record differ, so a wrong stride shows up.
        for (float f : {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, float(i), 8.0f, 9.0f})
            put_f32(&s, f);
        // The explicit length keeps the zero byte, which would otherwise end the literal. These
        // two bytes bring the 48 of the floats to a record of 50.
        s += std::string("\x07\x00", 2);
    }
    return s;
}

struct StlCase {
    const char* name;
    std::string bytes;
    StlResult result;
    std::uint32_t triangles;
};

TEST(StlReader, SizeDecidesWhatIsRead) {
    // A file must hold 84 + 50 * count bytes. Three claimed records need 234 where two give 184,
    // and record_cut has 183, one short. For the absurd count a 32-bit sum would wrap to 34 and
    // seem to fit in 134 bytes. In the ASCII text, bytes 80 to 83 are the letters "loop", which
    // read as a count of over a billion.
    const StlCase cases[] = {
        {"three_triangles", stl_bytes(3, 3), StlResult::ok, 3},
        {"header_saying_solid_is_still_binary", stl_bytes(1, 1, "solid cube"), StlResult::ok, 1},
        {"no_triangles", stl_bytes(0, 0), StlResult::ok, 0},
        {"trailing_bytes_are_ignored", stl_bytes(2, 2) + "xyz", StlResult::ok, 2},
        {"empty", "", StlResult::too_short, 0},
        {"header_cut", std::string(50, 'x'), StlResult::too_short, 0},
        {"count_beyond_the_file", stl_bytes(2, 3), StlResult::too_short, 0},
        {"absurd_count", stl_bytes(1, 0xFFFFFFFFu), StlResult::too_short, 0},
        {"record_cut", stl_bytes(2, 2).substr(0, 84 + 50 + 49), StlResult::too_short, 0},
        {"ascii_file",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
         "endloop\nendfacet\nendsolid t\n",
         StlResult::too_short, 0},
    };
    const fs::path dir = test::make_temp_dir("stl_sizes");
    for (const StlCase& c : cases) {
        SCOPED_TRACE(c.name);
        StlData d;
        EXPECT_EQ(stl_read_memory(c.bytes.data(), c.bytes.size(), &d), c.result);
        EXPECT_EQ(d.triangles.size(), c.triangles);
        // From a file: the same answer, and the records left in place hold the triangles read.
        const fs::path file = dir / "case.stl";
        // Each case overwrites the same file, and the temporary stream closes it before the
        // readers open it.
        std::ofstream(file, std::ios::binary) << c.bytes;
        StlData from_file;
        StlFile open;
        EXPECT_EQ(stl_read_file(file.c_str(), &from_file), c.result);
        EXPECT_EQ(from_file.triangles.size(), c.triangles);
        EXPECT_EQ(stl_open_file(file.c_str(), &open), c.result);
        EXPECT_EQ(open.count, c.triangles);
        // An ok file with no triangles still has a non-null records pointer; only a failed open
        // leaves it null.
        EXPECT_EQ(open.records != nullptr, c.result == StlResult::ok);
        // Bounded by both counts, since a failed EXPECT above does not stop the test.
        for (std::uint32_t t = 0; t < open.count && t < d.triangles.size(); ++t) {
            const std::uint8_t* record = open.records + 50 * t;
            EXPECT_EQ(stl_read_vec3(record), d.triangles[t].normal);
            // Within a record the normal is at byte 0 and the vertices at 12, 24 and 36.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(stl_read_vec3(record + 12 * (k + 1)), d.triangles[t].vertices[k]);
        }
    }
    StlFile missing;
    EXPECT_EQ(stl_open_file("/nonexistent/a.stl", &missing), StlResult::cannot_open);
    fs::remove_all(dir);
}

TEST(StlReader, FieldsReadLittleEndian) {
    const std::string bytes = stl_bytes(2, 2);
    StlData d;
    ASSERT_EQ(stl_read_memory(bytes.data(), bytes.size(), &d), StlResult::ok);
    // The second triangle is used because reading it depends on the 50-byte stride; its last
    // vertex starts with its index, 1.
    EXPECT_EQ(d.triangles[1].normal, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(d.triangles[1].vertices[0], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(d.triangles[1].vertices[2], (std::array<float, 3>{1, 8, 9}));
}

TEST(StlReader, FileMessages) {
    StlData d;
    EXPECT_EQ(stl_read_file("/nonexistent/a.stl", &d), StlResult::cannot_open);
    EXPECT_EQ(stl_result_message(StlResult::cannot_open, "/nonexistent/a.stl"),
              "unable to load file: /nonexistent/a.stl");
    EXPECT_EQ(stl_result_message(StlResult::ok, "x"), "");
}

TEST(StlReader, FilesOfAdmeshAndAssimpAgreeWithAssimp) {
    const fs::path dir = test::make_temp_dir("stl_reference");
    // A tetrahedron, hence the four triangles expected below.
    std::ofstream(dir / "src.obj")
        << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    ASSERT_TRUE(test::assimp_export(dir / "src.obj", dir / "assimp.stl", "stlb", test::FileKind::STL_BINARY));
    ASSERT_TRUE(test::assimp_export(dir / "src.obj", dir / "ascii.stl", "stl", test::FileKind::STL_ASCII));
    // admesh starts from the ASCII export, so its file has been through both tools.
    ASSERT_TRUE(test::admesh_write_binary_stl(dir / "ascii.stl", dir / "admesh.stl"));
    for (const char* name : {"assimp.stl", "admesh.stl"}) {
        SCOPED_TRACE(name);
        StlData d;
        ASSERT_EQ(stl_read_file((dir / name).c_str(), &d), StlResult::ok);
        // The uv and normals flags of ours stay false, so only positions are compared.
        test::TriangleSet ours, reference;
        for (const StlTriangle& t : d.triangles) {
            test::Triangle tri;
            for (int k = 0; k < 3; ++k)
                tri[k].p = t.vertices[k];
            ours.triangles.push_back(tri);
        }
        ASSERT_TRUE(test::assimp_triangles(dir / name, &reference));
        EXPECT_EQ(ours.triangles.size(), 4u);
        EXPECT_TRUE(test::same_triangles(ours, reference));
    }
    StlData d;
    EXPECT_EQ(stl_read_file((dir / "ascii.stl").c_str(), &d), StlResult::too_short);
    fs::remove_all(dir);
}

} // namespace
} // namespace qvk
