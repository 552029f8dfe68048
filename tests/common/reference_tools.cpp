/*
 * Runs command-line tools through the shell to make, convert or check files for tests, and judges
 * the results by their content. A table ties each file kind to its extension, its leading bytes
 * and, for image kinds, the coder name given to ImageMagick. The writing helpers share one order:
 * delete the old target, run the tool, then check that the new file is of the wanted kind, since a
 * zero exit status alone does not prove that. Failures travel back as assertion results carrying
 * the command's output, while tool_output reports straight to the running test. No state is kept
 * between calls except the constant table, but the image helpers put a temporary raw file beside
 * the file they are given.
 */
#include "common/reference_tools.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

namespace qvk::test {
namespace {

namespace fs = std::filesystem;

// Debian's own copies, by full path: a PATH may put another python3 or a
// stand-in convert first, and the tests' references are what scripts/deps
// installs.
constexpr const char* CONVERT = "/usr/bin/convert";
constexpr const char* IDENTIFY = "/usr/bin/identify";
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* GLSLANG = "/usr/bin/glslangValidator";
constexpr const char* SPIRV_VAL = "/usr/bin/spirv-val";
constexpr const char* ASSIMP = "/usr/bin/assimp";
constexpr const char* ADMESH = "/usr/bin/admesh";

// A null magick_coder marks a kind that ImageMagick is not asked to write; magick_package is then
// null too, so test the coder before streaming the package into a message.
struct KindInfo {
    FileKind kind;
    const char* name;
    const char* extension;      // the extension a test gives such files
    const char* magick_coder;   // the coder ImageMagick is told to write with
    const char* magick_package; // the Debian package that carries that coder
    std::string_view signature; // the first bytes; TGA has none and is checked by its header
};

using namespace std::string_view_literals;

// The sv suffix matters for signatures that hold zero bytes: the GLB one is 8 bytes long, but read
// as a plain C string it would end after 5. Rows with an empty signature need their own test in
// file_is. Two rows share ".stl", which is harmless because magick_kind_of looks only at rows with
// a coder.
const std::array<KindInfo, 16> KINDS = {{
    {FileKind::PNG, "PNG", ".png", "png", "imagemagick", "\x89PNG\r\n\x1a\n"sv},
    {FileKind::BMP, "BMP", ".bmp", "bmp3", "imagemagick", "BM"sv},
    {FileKind::TGA, "TGA", ".tga", "tga", "imagemagick", ""sv},
    {FileKind::PSD, "PSD", ".psd", "psd", "imagemagick", "8BPS"sv},
    {FileKind::GIF, "GIF", ".gif", "gif", "imagemagick", "GIF8"sv},
    {FileKind::JPEG, "JPEG", ".jpg", "jpeg", "imagemagick", "\xff\xd8\xff"sv},
    {FileKind::HDR, "HDR", ".hdr", "hdr", "imagemagick", "#?"sv},
    {FileKind::EXR, "EXR", ".exr", "exr", "libmagickcore-6.q16-6-extra", "\x76\x2f\x31\x01"sv},
    {FileKind::ZIP, "zip", ".zip", nullptr, nullptr, "PK"sv},
    {FileKind::SPIRV, "SPIR-V", ".spv", nullptr, nullptr, "\x03\x02\x23\x07"sv},
    {FileKind::OBJ, "OBJ", ".obj", nullptr, nullptr, ""sv},
    {FileKind::STL_ASCII, "ASCII STL", ".stl", nullptr, nullptr, "solid"sv},
    {FileKind::STL_BINARY, "binary STL", ".stl", nullptr, nullptr, ""sv},
    {FileKind::TDS, "3DS", ".3ds", nullptr, nullptr, "\x4d\x4d"sv},
    {FileKind::GLTF, "glTF", ".gltf", nullptr, nullptr, "{"sv},
    {FileKind::GLB, "GLB", ".glb", nullptr, nullptr, "glTF\x02\x00\x00\x00"sv},
}};

const KindInfo& info(FileKind kind) {
    for (const KindInfo& k : KINDS)
        if (k.kind == kind) return k;
    return KINDS[0]; // every enumerator has its row
}

// The extension must match exactly, including case: "a.jpg" finds the JPEG row, while "a.jpeg" and
// "a.JPG" give null.
const KindInfo* magick_kind_of(const fs::path& file) {
    for (const KindInfo& k : KINDS)
        if (k.magick_coder && file.extension() == k.extension) return &k;
    return nullptr;
}

// Returns at most n bytes. A 5-byte file asked for 18 gives 5, and a file that cannot be opened
// gives an empty string, so callers must look at the size before indexing.
std::string head_of(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A TGA header: no colour map or one of type 1, an image type ImageMagick
// and the codecs use (colour-mapped, true colour, grey, and their RLE forms).
bool is_tga_header(const std::string& h) {
    // 18 bytes is the fixed length of a TGA header; this test also guards the indexing of bytes 1
    // and 2 below.
    if (h.size() < 18) return false;
    const auto type = static_cast<unsigned char>(h[2]);
    return (h[1] == 0 || h[1] == 1) &&
           (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11);
}

std::string hex_of(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Reading each char as unsigned keeps both table indexes within 0 to 15: 0x89 gives digits 8
    // and 9, where a negative char would index before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool write_file(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs a command through the shell: its exit status, and the first few
// kilobytes of what it wrote on its standard output (and error, with `errors`).
int run_capturing(const std::string& command, bool errors, std::string* output) {
    FILE* pipe = ::popen((command + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> chunk;
    std::size_t n;
    // Reading goes on after the text is full, so that a talkative tool is neither blocked on a
    // full pipe nor killed by writing to a closed one. Starting from an empty string, eight full
    // chunks of 512 bytes reach the limit of 4096 and the rest is dropped.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        if (output->size() < 4096) output->append(chunk.data(), n);
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, the same value as a pipe that
    // could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 84 + 50 bytes per triangle, the count at byte 80.
bool is_binary_stl(const fs::path& file) {
    const std::string head = head_of(file, 84);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (head.size() < 84 || ec) return false;
    const auto* c = reinterpret_cast<const unsigned char*>(head.data() + 80);
    // The count is little-endian. The top byte is widened before its shift, because shifting it by
    // 24 as an int could reach the sign bit. Bytes 0c 00 00 00 give 12 triangles, so the file must
    // be exactly 84 + 600 = 684 bytes long.
    const std::uint64_t count = c[0] | c[1] << 8 | c[2] << 16 | std::uint64_t(c[3]) << 24;
    return size == 84 + 50 * count;
}

// The space in the prefix keeps "vn" and "vt" lines from counting as vertices. The line may stand
// anywhere, so leading comments and material lines do no harm.
bool has_vertex_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("v ")) return true;
    return false;
}

} // namespace

const char* file_kind_name(FileKind kind) {
    return info(kind).name;
}

// Nothing is special to the shell inside single quotes except the quote itself, which is written
// by closing the string, adding an escaped quote and opening it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

::testing::AssertionResult file_is(const fs::path& file, FileKind kind) {
    const KindInfo& k = info(kind);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return ::testing::AssertionFailure() << "no file " << file;
    // These two kinds have no usable leading bytes, so they are decided here by size or content
    // and never reach the signature comparison.
    if (kind == FileKind::STL_BINARY || kind == FileKind::OBJ) {
        if (kind == FileKind::STL_BINARY ? is_binary_stl(file) : has_vertex_line(file))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << file << " is no " << k.name << " file";
    }
    // At least 18 bytes are read, even for a 2-byte signature such as BMP's, so that the TGA test
    // has its whole header and a failure message shows enough of the file to recognise what it
    // really is.
    const std::string head = head_of(file, std::max<std::size_t>(k.signature.size(), 18));
    const bool ok = kind == FileKind::TGA ? is_tga_header(head) : head.starts_with(k.signature);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " is no " << k.name << " file: it begins with "
                                         << (head.empty() ? std::string("nothing") : hex_of(head));
}

std::string tool_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A non-fatal expectation is used because this function returns a value; the caller still gets
    // a string, possibly empty or partial, after a failure.
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return out;
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
        out.append(chunk.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

::testing::AssertionResult run_tool(const std::string& command) {
    std::string output;
    // Standard error is captured as well, since that is where tools usually explain a failure.
    const int status = run_capturing(command, true, &output);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << "\nexited with " << status << ":\n" << output;
}

::testing::AssertionResult magick_write(const Bytes& pixels, std::uint64_t w, std::uint64_t h,
                                        const fs::path& file, const std::string& options,
                                        const char* layout) {
    const KindInfo* kind = magick_kind_of(file);
    if (!kind) return ::testing::AssertionFailure() << "no ImageMagick format is named by " << file;
    return magick_write(pixels, w, h, file, kind->kind, options, layout);
}

::testing::AssertionResult magick_write(const Bytes& pixels, std::uint64_t w, std::uint64_t h,
                                        const fs::path& file, FileKind format, const std::string& options,
                                        const char* layout) {
    const KindInfo* kind = &info(format);
    if (!kind->magick_coder)
        return ::testing::AssertionFailure() << "ImageMagick writes no " << kind->name << " files";
    // The raw pixels go beside the target under a derived name: out.png with layout rgba uses
    // out.png.in.rgba, overwriting any file already there.
    const fs::path raw = file.string() + ".in." + layout;
    if (!write_file(raw, pixels)) return ::testing::AssertionFailure() << "cannot write " << raw;
    std::error_code ec;
    fs::remove(file, ec); // what is checked below is this run's file
    // Raw samples carry no header, so size, depth and layout must be stated before the input name.
    // The coder prefix on the output decides the format whatever the extension says. The options
    // are left unquoted so that the shell splits them into separate arguments.
    const ::testing::AssertionResult ran =
        run_tool(std::string(CONVERT) + " -size " + std::to_string(w) + "x" + std::to_string(h) +
                 " -depth 8 " + layout + ":" + shell_quoted(raw.string()) + " " + options + " " +
                 kind->magick_coder + ":" + shell_quoted(file.string()));
    // The raw file is removed whether or not the tool succeeded; the target is examined only after
    // a successful run.
    fs::remove(raw, ec);
    ::testing::AssertionResult is = ran ? file_is(file, kind->kind) : ran;
    if (is) return is;
    return ::testing::AssertionFailure()
           << "ImageMagick wrote no " << kind->name << " file (its coder comes with the "
           << "Debian package " << kind->magick_package << ", which scripts/deps installs): " << is.message();
}

::testing::AssertionResult magick_read(const fs::path& file, Bytes* pixels, const std::string& options,
                                       const char* layout) {
    // Cleared first, so a failed run leaves the caller with no pixels rather than those of an
    // earlier read.
    pixels->clear();
    const fs::path raw = file.string() + ".decoded." + layout;
    // The "[0]" that selects the first frame sits inside the quotes; outside them the shell could
    // take it as a filename pattern.
    const ::testing::AssertionResult ran =
        run_tool(std::string(CONVERT) + " " + shell_quoted(file.string() + "[0]") + " " + options +
                 " -depth 8 " + layout + ":" + shell_quoted(raw.string()));
    if (ran) {
        std::ifstream in(raw, std::ios::binary);
        pixels->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove(raw, ec);
    return ran;
}

// The exit status is ignored and error output discarded, so a failing identify shows up only as an
// empty or unexpected string for the caller to compare.
std::string magick_identify(const fs::path& file, const char* escape) {
    std::string out;
    run_capturing(std::string(IDENTIFY) + " -format " + shell_quoted(escape) + " " +
                      shell_quoted(file.string()),
                  false, &out);
    return out;
}

::testing::AssertionResult python_zip(const fs::path& archive, const std::vector<ZipEntry>& entries) {
    // After the archive path, the arguments come in threes: "d" or "s" for deflated or stored, the
    // source file, and the name inside the archive. The loop below must append them in that order.
    static const char* script =
        "import sys, zipfile\n"
        "a = sys.argv[2:]\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for i in range(0, len(a), 3):\n"
        "        z.write(a[i + 1], arcname=a[i + 2], compress_type=zipfile.ZIP_DEFLATED\n"
        "                if a[i] == 'd' else zipfile.ZIP_STORED)\n";
    std::string command =
        std::string(PYTHON) + " -c " + shell_quoted(script) + " " + shell_quoted(archive.string());
    for (const ZipEntry& e : entries)
        command += std::string(" ") + (e.deflate ? "d" : "s") + " " + shell_quoted(e.source.string()) + " " +
                   shell_quoted(e.name);
    std::error_code ec;
    fs::remove(archive, ec);
    if (::testing::AssertionResult ran = run_tool(command); !ran) return ran;
    // An empty entry list passes too: zipfile still writes an end record, which also begins with
    // PK.
    if (::testing::AssertionResult is = file_is(archive, FileKind::ZIP); !is)
        return ::testing::AssertionFailure() << "Python's zipfile wrote no archive: " << is.message();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult python_run(const std::string& script, const std::vector<std::string>& args) {
    // With -c, Python puts "-c" in sys.argv[0], so the script finds args[0] at sys.argv[1].
    std::string command = std::string(PYTHON) + " -c " + shell_quoted(script);
    for (const std::string& a : args)
        command += " " + shell_quoted(a);
    return run_tool(command);
}

::testing::AssertionResult glslang_compile(const fs::path& source, const fs::path& out,
                                           const std::string& options) {
    std::error_code ec;
    // The source and output must be different files, since the output is deleted before the
    // compiler reads the source.
    fs::remove(out, ec);
    if (::testing::AssertionResult ran =
            run_tool(std::string(GLSLANG) + " " + options + " -o " + shell_quoted(out.string()) + " " +
                     shell_quoted(source.string()));
        !ran)
        return ran;
    if (::testing::AssertionResult is = file_is(out, FileKind::SPIRV); !is)
        return ::testing::AssertionFailure() << "glslangValidator wrote no SPIR-V module: " << is.message();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult spirv_validate(const fs::path& module, const char* target_env) {
    return run_tool(std::string(SPIRV_VAL) + " --target-env " + target_env + " " +
                    shell_quoted(module.string()));
}

::testing::AssertionResult assimp_export(const fs::path& in, const fs::path& out, const char* format,
                                         FileKind kind) {
    std::error_code ec;
    fs::remove(out, ec);
    // The format id is joined to its flag, so "stlb" is passed as -fstlb. The input must not be
    // the output path, which has just been deleted.
    if (::testing::AssertionResult ran = run_tool(std::string(ASSIMP) + " export " + shell_quoted(in.string()) +
                                                  " " + shell_quoted(out.string()) + " -f" + format);
        !ran)
        return ran;
    if (::testing::AssertionResult is = file_is(out, kind); !is)
        return ::testing::AssertionFailure() << "assimp (package assimp-utils) wrote no " << info(kind).name
                                             << " file: " << is.message();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult admesh_write_binary_stl(const fs::path& in, const fs::path& out) {
    std::error_code ec;
    fs::remove(out, ec);
    // The -c flag turns off admesh's checks and the repairs that follow from them, so the
    // triangles are passed on as they were read; -b takes the output name.
    if (::testing::AssertionResult ran =
            run_tool(std::string(ADMESH) + " -c -b " + shell_quoted(out.string()) + " " + shell_quoted(in.string()));
        !ran)
        return ran;
    // The size rule of binary STL is applied here, so a truncated file or an ASCII one is rejected
    // even when admesh exits with 0.
    if (::testing::AssertionResult is = file_is(out, FileKind::STL_BINARY); !is)
        return ::testing::AssertionFailure() << "admesh wrote no binary STL file: " << is.message();
    return ::testing::AssertionSuccess();
}

} // namespace qvk::test
