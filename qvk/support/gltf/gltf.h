#pragma once
// glTF 2.0 reader: the JSON form (.gltf) and the binary container (.glb).
//
// Reading runs in the three stages a loader reports one by one:
//  1. parse: the JSON text (inside the GLB container for FileType::glb) into
//     the records below, every index checked against its list;
//  2. load_buffers: each buffer's bytes from a data: URI (base64), a file
//     relative to the glTF file (percent-decoded, never absolute or climbing
//     out with ".."), or the GLB binary chunk;
//  3. validate: every read the accessor helpers make stays inside its buffer,
//     indices stay below their vertex count, the attributes of a primitive
//     have one count, nodes form a forest.
// After validate succeeds, the read helpers cannot fail on bounds. Every
// allocation is bounded by the input's size, never by a count the file
// claims.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qvk/api.h"
#include "qvk/core/default_init_allocator.h"

namespace qvk::gltf {

// Bytes read whole from a file: a resize leaves them unset for the read
// instead of zero-filling them first.
using Bytes = DefaultInitVector<std::uint8_t>;

// The numeric codes are what loaders print.
enum class Result : int {
    success = 0,
    data_too_short = 1,
    unknown_format = 2,
    invalid_json = 3,
    invalid_gltf = 4,
    invalid_options = 5,
    file_not_found = 6,
    io_error = 7,
    out_of_memory = 8,
    legacy_gltf = 9,
};

// The bytes are parsed as what the caller says, never sniffed: JSON bytes
// given as glb fail, and so do GLB bytes given as gltf.
enum class FileType : int { gltf = 1, glb = 2 };

struct Options {
    FileType type = FileType::gltf;
};

enum class ComponentType : int {
    none = 0,
    i8 = 5120,
    u8 = 5121,
    i16 = 5122,
    u16 = 5123,
    u32 = 5125,
    f32 = 5126
};
enum class AccessorType : int { none = 0, scalar, vec2, vec3, vec4, mat2, mat3, mat4 };
enum class PrimitiveMode : int {
    points = 0,
    lines = 1,
    line_loop = 2,
    line_strip = 3,
    triangles = 4,
    triangle_strip = 5,
    triangle_fan = 6
};

struct Buffer {
    std::string name;
    std::string uri; // empty: the GLB binary chunk (buffer 0 only)
    std::uint64_t byte_length = 0;
    // Set by load_buffers: `data` points into `owned` or into Data::bin.
    const std::uint8_t* data = nullptr;
    std::uint64_t data_size = 0;
    Bytes owned;
};

struct BufferView {
    std::string name;
    int buffer = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t stride = 0; // 0: tightly packed
};

struct AccessorSparse {
    std::uint64_t count = 0;
    int indices_view = -1;
    std::uint64_t indices_offset = 0;
    ComponentType indices_type = ComponentType::none;
    int values_view = -1;
    std::uint64_t values_offset = 0;
};

struct Accessor {
    std::string name;
    int view = -1; // -1: every element is zero (before sparse values)
    std::uint64_t offset = 0;
    ComponentType component = ComponentType::none;
    bool normalized = false;
    AccessorType type = AccessorType::none;
    std::uint64_t count = 0;
    bool is_sparse = false;
    AccessorSparse sparse;
};

struct Image {
    std::string name;
    std::string uri;
    std::string mime_type;
    int view = -1;
};

struct Texture {
    std::string name;
    int image = -1;
    int sampler = -1;
};

struct TextureRef {
    int texture = -1; // -1: the slot is empty
    int texcoord = 0;
    float scale = 1.0f; // normal scale or occlusion strength
};

struct Material {
    std::string name;
    bool has_metallic_roughness = false;
    TextureRef base_color_texture;
    TextureRef metallic_roughness_texture;
    std::array<float, 4> base_color_factor{1, 1, 1, 1};
    float metallic_factor = 1.0f;
    float roughness_factor = 1.0f;
    bool has_specular_glossiness = false; // KHR_materials_pbrSpecularGlossiness
    TextureRef diffuse_texture;
    TextureRef specular_glossiness_texture;
    std::array<float, 4> diffuse_factor{1, 1, 1, 1};
    std::array<float, 3> specular_factor{1, 1, 1};
    float glossiness_factor = 1.0f;
    TextureRef normal_texture;
    TextureRef occlusion_texture;
    TextureRef emissive_texture;
    std::array<float, 3> emissive_factor{0, 0, 0};
    std::string alpha_mode = "OPAQUE";
    float alpha_cutoff = 0.5f;
    bool double_sided = false;
};

struct Attribute {
    std::string name; // "POSITION", "TEXCOORD_0", ... in file order
    int accessor = -1;
};

struct Primitive {
    PrimitiveMode mode = PrimitiveMode::triangles;
    std::vector<Attribute> attributes;
    int indices = -1;
    int material = -1;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
};

struct Node {
    std::string name;
    int parent = -1; // set by parse from the children lists
    std::vector<int> children;
    int mesh = -1;
    bool has_matrix = false;
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1}; // quaternion x, y, z, w
    std::array<float, 3> scale{1, 1, 1};
};

struct Scene {
    std::string name;
    std::vector<int> nodes;
};

struct Data {
    Data() = default;
    // Buffers point into `bin` and into themselves: a copy would dangle.
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    Data(Data&&) = default;
    Data& operator=(Data&&) = default;

    FileType type = FileType::gltf;
    std::string version;
    std::uint64_t json_size = 0;
    // The GLB binary chunk from `bin_begin` on, or bytes a caller put there
    // (from 0). parse_file leaves a GLB file whole in `bin` and the chunk in
    // place rather than copy it out.
    Bytes bin;
    std::size_t bin_begin = 0;
    bool has_bin = false;
    const std::uint8_t* bin_data() const { return bin.data() + bin_begin; }
    std::size_t bin_size() const { return bin.size() - bin_begin; }
    std::vector<Buffer> buffers;
    std::vector<BufferView> views;
    std::vector<Accessor> accessors;
    std::vector<Image> images;
    std::vector<Texture> textures;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Node> nodes;
    std::vector<Scene> scenes;
    int scene = -1;
};

// --- stages -------------------------------------------------------------------

QVK_API Result parse(const Options& options, const void* bytes, std::size_t size, Data* out);
// Reads the whole file, then parse.
QVK_API Result parse_file(const Options& options, const char* path, Data* out);
// `gltf_path` is the parsed file's path (its directory is the base of
// relative URIs); null for data held in memory, where only data: URIs and the
// binary chunk can serve.
QVK_API Result load_buffers(const Options& options, Data* data, const char* gltf_path);
QVK_API Result validate(const Data& data);

// --- reads (valid data only) ---------------------------------------------------

QVK_API int accessor_components(AccessorType type);
QVK_API int component_size(ComponentType type);

// Element k of the accessor as up to four floats over (0, 0, 0, 1), sparse
// values applied, normalised integers scaled to [0, 1] or [-1, 1]; matrix
// types give their first four components. Appends count x 4 floats.
QVK_API bool accessor_read_vec4(const Data& data, int accessor, std::vector<float>* out);
// The elements of a scalar integer accessor, as read for indices.
QVK_API bool accessor_read_indices(const Data& data, int accessor, std::vector<std::uint32_t>* out);

// Local transform, column-major.
QVK_API std::array<float, 16> node_local_matrix(const Node& node);
// Local times every ancestor's, parent first.
QVK_API std::array<float, 16> node_world_matrix(const Data& data, int node);

// True for a data: URI, which names no file.
QVK_API bool uri_is_data(const std::string& uri);
// A URI with its %XX escapes decoded.
QVK_API std::string uri_decode(const std::string& uri);

} // namespace qvk::gltf
