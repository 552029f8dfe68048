#pragma once
// The outside tools that write the tests' reference files and read back the
// files the library writes: ImageMagick, Python's zipfile, glslang and
// spirv-val. Every writer names the format it asks for and checks the
// signature of the file it got, so a tool that lacks a coder fails here with a
// message naming the package that brings it, instead of handing a test a file
// of another kind. scripts/check_references checks the same abilities when the
// packages are installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvk::test {

using Bytes = std::vector<std::uint8_t>;

enum class FileKind {
    PNG, BMP, TGA, PSD, GIF, JPEG, HDR, EXR, ZIP, SPIRV,
    // model files: binary STL is judged by its size, OBJ by holding a vertex line
    OBJ, STL_ASCII, STL_BINARY, TDS, GLTF, GLB
};

// The name a message uses for a kind ("EXR").
const char* file_kind_name(FileKind kind);

// Whether `file` begins as a file of `kind` does.
::testing::AssertionResult file_is(const std::filesystem::path& file, FileKind kind);

// Runs `command` through the shell; a failure carries its exit status and
// what it printed.
::testing::AssertionResult run_tool(const std::string& command);

// What `command` writes on its standard output, whole; a failure to start it
// or an exit status other than 0 fails the calling test.
std::string tool_output(const std::string& command);

// A path quoted for the shell.
std::string shell_quoted(const std::string& text);

// ImageMagick turns w x h 8-bit pixels ("rgba" or "rgb" samples) into `file`,
// in the format its extension names (.png .bmp .tga .psd .gif .jpg .hdr .exr);
// `options` stand between the input and the output.
::testing::AssertionResult magick_write(const Bytes& pixels, std::uint64_t w, std::uint64_t h,
                                        const std::filesystem::path& file, const std::string& options = "",
                                        const char* layout = "rgba");
// The same in the format `kind` whatever the file's name.
::testing::AssertionResult magick_write(const Bytes& pixels, std::uint64_t w, std::uint64_t h,
                                        const std::filesystem::path& file, FileKind kind,
                                        const std::string& options = "", const char* layout = "rgba");

// ImageMagick's decoding of `file` (its first frame) as 8-bit samples of
// `layout`, after `options`.
::testing::AssertionResult magick_read(const std::filesystem::path& file, Bytes* pixels,
                                       const std::string& options = "", const char* layout = "rgba");

// What ImageMagick's identify says of `file` for a -format escape ("%m").
std::string magick_identify(const std::filesystem::path& file, const char* escape);

// One entry of an archive written by Python's zipfile.
struct ZipEntry {
    std::string name;
    std::filesystem::path source;
    bool deflate = true;
};
::testing::AssertionResult python_zip(const std::filesystem::path& archive,
                                      const std::vector<ZipEntry>& entries);

// Python runs `script` with `args` (each quoted for the shell).
::testing::AssertionResult python_run(const std::string& script, const std::vector<std::string>& args);

// glslangValidator compiles the GLSL of `source` (its extension gives the
// stage) to SPIR-V at `out`; `options` say for which target ("-V", "-G", ...).
::testing::AssertionResult glslang_compile(const std::filesystem::path& source,
                                           const std::filesystem::path& out, const std::string& options);

// spirv-val's verdict on a module for a target environment ("vulkan1.0").
::testing::AssertionResult spirv_validate(const std::filesystem::path& module, const char* target_env);

// assimp's command line converts a model into `out` in the format of its
// exporter id ("obj", "stl", "stlb", "3ds", "gltf2", "glb2"), checked as `kind`.
::testing::AssertionResult assimp_export(const std::filesystem::path& in, const std::filesystem::path& out,
                                         const char* format, FileKind kind);

// admesh writes the triangles of an STL file again as binary STL, unmended.
::testing::AssertionResult admesh_write_binary_stl(const std::filesystem::path& in,
                                                   const std::filesystem::path& out);

} // namespace qvk::test
