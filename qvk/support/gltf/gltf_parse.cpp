// The parse stage: the GLB container, then the JSON text into records.
//
// The JSON library is used only through its non-throwing calls: the text is
// parsed with exceptions off (a failed parse gives a discarded value), and
// every member is tested for its kind before it is read. Attribute order is
// kept (ordered_json), because loaders take the first matching attribute.
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <limits>

#include "qvk/support/gltf/gltf.h"

namespace qvk::gltf {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint32_t kGlbMagic = 0x46546C67; // "glTF"
constexpr std::uint32_t kGlbVersion = 2;
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;
// The 12 bytes hold three little-endian words: magic at 0, version at 4, total length at 8. Each
// chunk then opens with 8 bytes, its payload length first and its kind second.
constexpr std::size_t kGlbHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

// Puts the word together byte by byte, lowest first, so the result depends neither on the host's
// byte order nor on the alignment of `p`. The caller must already know that four bytes are
// readable.
std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// --- checked member reads ---------------------------------------------------------
// Each returns false when the member is there but of the wrong kind; a missing
// member keeps the default.

const Json* member(const Json& object, const char* key) {
    // Null stands both for an absent key and for a value that is no object, so callers that must
    // tell these apart test the kind first. An explicit JSON null counts as present, and the typed
    // readers then reject it. The pointer leads into the parsed document and lives no longer than
    // it does.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Success does not mean the key was there. A caller that requires the member has to test member()
// as well, or check the result for its default.
bool read_string(const Json& object, const char* key, std::string* out) {
    const Json* v = member(object, key);
    if (!v) return true;
    if (!v->is_string()) return false;
    *out = v->get_ref<const std::string&>();
    return true;
}

bool read_bool(const Json& object, const char* key, bool* out) {
    const Json* v = member(object, key);
    if (!v) return true;
    if (!v->is_boolean()) return false;
    *out = v->get<bool>();
    return true;
}

bool read_float(const Json& object, const char* key, float* out) {
    const Json* v = member(object, key);
    if (!v) return true;
    if (!v->is_number()) return false;
    *out = v->get<float>();
    return true;
}

// A non-negative integer up to `max`.
bool read_uint(const Json& object, const char* key, std::uint64_t max, std::uint64_t* out) {
    const Json* v = member(object, key);
    if (!v) return true;
    // This test has to come first: the library stores non-negative integer literals as unsigned,
    // and is_number_integer() is true for those too. Only after it does the integer test below
    // mean a negative number.
    if (v->is_number_unsigned()) {
        std::uint64_t value = v->get<std::uint64_t>();
        if (value > max) return false;
        *out = value;
        return true;
    }
    if (v->is_number_integer()) return false; // negative
    if (v->is_number_float()) {
        // Accepts a whole number written as a float: 16.0 gives 16, while 16.5 fails the round
        // trip through the integer. The range tests stand before that cast because converting an
        // out-of-range double is undefined; `!(d >= 0)` also turns away NaN.
        double d = v->get<double>();
        if (!(d >= 0) || d > double(max) || d != double(std::uint64_t(d))) return false;
        *out = std::uint64_t(d);
        return true;
    }
    return false;
}

// An index into a list of `size` records; required members fail when absent.
bool read_index(const Json& object, const char* key, std::size_t size, int* out, bool required = false) {
    // An absent optional index leaves *out alone, which in the records means -1, "none".
    if (!member(object, key)) return !required;
    std::uint64_t value = 0;
    // A list of 3 records accepts 0 to 2, and an empty list accepts no index at all. The cap at
    // the largest int keeps the cast below from changing the value.
    if (!read_uint(object, key, std::numeric_limits<int>::max(), &value) || value >= size) return false;
    *out = int(value);
    return true;
}

template <std::size_t N> bool read_floats(const Json& object, const char* key, std::array<float, N>* out) {
    const Json* v = member(object, key);
    if (!v) return true;
    // The length must match exactly; a shorter array is not filled up with defaults. If a later
    // element is no number, the earlier ones are already written, so a false result leaves *out
    // partly changed.
    if (!v->is_array() || v->size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (!(*v)[i].is_number()) return false;
        (*out)[i] = (*v)[i].get<float>();
    }
    return true;
}

// The records of a top-level array; false when the member is not an array of objects.
const Json* array_of_objects(const Json& root, const char* key, bool* ok) {
    // *ok is written only on failure, so the caller sets it to true beforehand. Null with *ok
    // still true means the array is absent, which is allowed.
    const Json* v = member(root, key);
    if (!v) return nullptr;
    if (!v->is_array()) {
        *ok = false;
        return nullptr;
    }
    for (const Json& e : *v)
        if (!e.is_object()) {
            *ok = false;
            return nullptr;
        }
    return v;
}

// A member of the wrong kind counts as 0 here and raises no error. The failure comes later, from
// array_of_objects, when run() reaches that key.
std::size_t array_size(const Json& root, const char* key) {
    const Json* v = member(root, key);
    return v && v->is_array() ? v->size() : 0;
}

bool component_from(std::uint64_t value, ComponentType* out) {
    // The codes are listed one by one so the cast can only produce a named enumerator; 5124,
    // inside the range but not in the enum, is refused.
    switch (value) {
    case 5120:
    case 5121:
    case 5122:
    case 5123:
    case 5125:
    case 5126:
        *out = ComponentType(int(value));
        return true;
    default:
        return false;
    }
}

bool accessor_type_from(const std::string& text, AccessorType* out) {
    // The order must follow AccessorType, whose 0 is `none`: "VEC3" sits at position 2 and becomes
    // 3, vec3. A type added to one list needs the same place in the other. Matching is exact, case
    // included.
    static const char* const names[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
    for (int i = 0; i < 7; ++i)
        if (text == names[i]) {
            *out = AccessorType(i + 1);
            return true;
        }
    return false;
}

// --- one parser over the sizes of every list --------------------------------------

struct Parser {
    // Both are borrowed: the JSON document and the Data must outlive the parser. The records copy
    // what they need, so nothing in `data` refers to the document afterwards.
    const Json& root;
    Data& data;
    // Counted from the raw JSON before any record is read, so an index can be checked against a
    // list that has not been filled yet, such as a node's children while the nodes themselves are
    // being read.
    std::size_t n_buffers, n_views, n_accessors, n_images, n_samplers, n_textures, n_materials, n_meshes,
        n_nodes, n_scenes;

    explicit Parser(const Json& r, Data& d)
        : root(r), data(d), n_buffers(array_size(r, "buffers")), n_views(array_size(r, "bufferViews")),
          n_accessors(array_size(r, "accessors")), n_images(array_size(r, "images")),
          n_samplers(array_size(r, "samplers")), n_textures(array_size(r, "textures")),
          n_materials(array_size(r, "materials")), n_meshes(array_size(r, "meshes")),
          n_nodes(array_size(r, "nodes")), n_scenes(array_size(r, "scenes")) {}

    static constexpr std::uint64_t kMaxSize = std::uint64_t(1) << 62; // keeps sums of two below overflow

    // The separate member() test makes byteLength mandatory, since read_uint passes a missing key
    // as success. The uri may be absent and then stays empty.
    bool buffer(const Json& j, Buffer* b) {
        return read_string(j, "name", &b->name) && read_string(j, "uri", &b->uri) &&
               member(j, "byteLength") && read_uint(j, "byteLength", kMaxSize, &b->byte_length);
    }

    bool view(const Json& j, BufferView* v) {
        // Read into a 64-bit local because read_uint writes that width; the limit of 252 makes the
        // narrowing below exact. An absent stride and an explicit 0 both end as 0, tightly packed.
        std::uint64_t stride = 0;
        if (!read_string(j, "name", &v->name) || !read_index(j, "buffer", n_buffers, &v->buffer, true) ||
            !read_uint(j, "byteOffset", kMaxSize, &v->offset) || !member(j, "byteLength") ||
            !read_uint(j, "byteLength", kMaxSize, &v->length) || !read_uint(j, "byteStride", 252, &stride))
            return false;
        v->stride = std::uint32_t(stride);
        return true;
    }

    bool sparse(const Json& j, AccessorSparse* s) {
        const Json* idx = member(j, "indices");
        const Json* val = member(j, "values");
        // Both halves must be present as objects before they are dereferenced in the chain below.
        if (!idx || !val || !idx->is_object() || !val->is_object()) return false;
        std::uint64_t type = 0;
        return member(j, "count") && read_uint(j, "count", kMaxSize, &s->count) &&
               read_index(*idx, "bufferView", n_views, &s->indices_view, true) &&
               read_uint(*idx, "byteOffset", kMaxSize, &s->indices_offset) && member(*idx, "componentType") &&
               read_uint(*idx, "componentType", 0xFFFF, &type) && component_from(type, &s->indices_type) &&
               read_index(*val, "bufferView", n_views, &s->values_view, true) &&
               read_uint(*val, "byteOffset", kMaxSize, &s->values_offset);
    }

    bool accessor(const Json& j, Accessor* a) {
        // The component code and the type name go through locals, because the record holds enums
        // and takes only values the two converters recognise. A missing bufferView is accepted and
        // keeps view at -1; componentType, count and type are mandatory.
        std::uint64_t component = 0;
        std::string type;
        if (!read_string(j, "name", &a->name) || !read_index(j, "bufferView", n_views, &a->view) ||
            !read_uint(j, "byteOffset", kMaxSize, &a->offset) || !member(j, "componentType") ||
            !read_uint(j, "componentType", 0xFFFF, &component) || !component_from(component, &a->component) ||
            !read_bool(j, "normalized", &a->normalized) || !member(j, "count") ||
            !read_uint(j, "count", kMaxSize, &a->count) || !member(j, "type") ||
            !read_string(j, "type", &type) || !accessor_type_from(type, &a->type))
            return false;
        if (const Json* s = member(j, "sparse")) {
            if (!s->is_object() || !sparse(*s, &a->sparse)) return false;
            // Set only once the whole sparse block has been read.
            a->is_sparse = true;
        }
        return true;
    }

    // Neither uri nor bufferView is demanded, and having both is no error here; code that uses the
    // image has to handle each combination.
    bool image(const Json& j, Image* im) {
        return read_string(j, "name", &im->name) && read_string(j, "uri", &im->uri) &&
               read_string(j, "mimeType", &im->mime_type) && read_index(j, "bufferView", n_views, &im->view);
    }

    bool texture(const Json& j, Texture* t) {
        // The sampler number is checked against the length of the samplers array, although no
        // sampler records are kept in Data.
        return read_string(j, "name", &t->name) && read_index(j, "source", n_images, &t->image) &&
               read_index(j, "sampler", n_samplers, &t->sampler);
    }

    bool texture_ref(const Json& owner, const char* key, const char* scale_key, TextureRef* t) {
        const Json* j = member(owner, key);
        // A missing slot is a success that leaves texture at -1. Once the slot object exists, its
        // "index" is mandatory.
        if (!j) return true;
        std::uint64_t texcoord = 0;
        if (!j->is_object() || !read_index(*j, "index", n_textures, &t->texture, true) ||
            !read_uint(*j, "texCoord", 31, &texcoord))
            return false;
        t->texcoord = int(texcoord);
        // `scale_key` names the member that feeds the one `scale` field: "scale" for normal maps,
        // "strength" for occlusion. With null nothing is read and the scale stays 1.
        return !scale_key || read_float(*j, scale_key, &t->scale);
    }

    bool material(const Json& j, Material* m) {
        // Absent members keep the defaults set in Material. The alpha mode is stored as whatever
        // string the file gives, without comparing it to a list of known modes.
        if (!read_string(j, "name", &m->name) ||
            !texture_ref(j, "normalTexture", "scale", &m->normal_texture) ||
            !texture_ref(j, "occlusionTexture", "strength", &m->occlusion_texture) ||
            !texture_ref(j, "emissiveTexture", nullptr, &m->emissive_texture) ||
            !read_floats(j, "emissiveFactor", &m->emissive_factor) ||
            !read_string(j, "alphaMode", &m->alpha_mode) || !read_float(j, "alphaCutoff", &m->alpha_cutoff) ||
            !read_bool(j, "doubleSided", &m->double_sided))
            return false;
        // The flag records that the block was present, which the factors cannot show: an empty
        // block leaves the same defaults as a missing one.
        if (const Json* pbr = member(j, "pbrMetallicRoughness")) {
            if (!pbr->is_object() ||
                !texture_ref(*pbr, "baseColorTexture", nullptr, &m->base_color_texture) ||
                !texture_ref(*pbr, "metallicRoughnessTexture", nullptr, &m->metallic_roughness_texture) ||
                !read_floats(*pbr, "baseColorFactor", &m->base_color_factor) ||
                !read_float(*pbr, "metallicFactor", &m->metallic_factor) ||
                !read_float(*pbr, "roughnessFactor", &m->roughness_factor))
                return false;
            m->has_metallic_roughness = true;
        }
        const Json* ext = member(j, "extensions");
        if (ext && !ext->is_object()) return false;
        // The other extensions are passed over without an error. This block is read independently
        // of the metallic-roughness one, so a material can end with both flags set.
        if (const Json* sg = ext ? member(*ext, "KHR_materials_pbrSpecularGlossiness") : nullptr) {
            if (!sg->is_object() || !texture_ref(*sg, "diffuseTexture", nullptr, &m->diffuse_texture) ||
                !texture_ref(*sg, "specularGlossinessTexture", nullptr, &m->specular_glossiness_texture) ||
                !read_floats(*sg, "diffuseFactor", &m->diffuse_factor) ||
                !read_floats(*sg, "specularFactor", &m->specular_factor) ||
                !read_float(*sg, "glossinessFactor", &m->glossiness_factor))
                return false;
            m->has_specular_glossiness = true;
        }
        return true;
    }

    bool primitive(const Json& j, Primitive* p) {
        // 4 is PrimitiveMode::triangles, used when the file gives no mode. The limit of 6 in the
        // read below is the last enumerator, so the later cast yields a named mode; raise it
        // together with the enum.
        std::uint64_t mode = 4;
        const Json* attributes = member(j, "attributes");
        if (!attributes || !attributes->is_object() || !read_uint(j, "mode", 6, &mode) ||
            !read_index(j, "indices", n_accessors, &p->indices) ||
            !read_index(j, "material", n_materials, &p->material))
            return false;
        p->mode = PrimitiveMode(int(mode));
        // Runs in file order, which the ordered JSON type preserves and lookups for the first
        // matching attribute rely on. An empty attributes object passes and gives a primitive
        // without attributes.
        for (auto it = attributes->begin(); it != attributes->end(); ++it) {
            Attribute a;
            a.name = it.key();
            if (!read_index(*attributes, it.key().c_str(), n_accessors, &a.accessor, true)) return false;
            p->attributes.push_back(std::move(a));
        }
        return true;
    }

    bool mesh(const Json& j, Mesh* m) {
        if (!read_string(j, "name", &m->name)) return false;
        const Json* primitives = member(j, "primitives");
        // A mesh without "primitives" is accepted and simply stays empty.
        if (!primitives) return true;
        if (!primitives->is_array()) return false;
        for (const Json& pj : *primitives) {
            Primitive p;
            if (!pj.is_object() || !primitive(pj, &p)) return false;
            m->primitives.push_back(std::move(p));
        }
        return true;
    }

    bool index_list(const Json& owner, const char* key, std::size_t size, std::vector<int>* out) {
        const Json* v = member(owner, key);
        if (!v) return true;
        if (!v->is_array()) return false;
        for (const Json& e : *v) {
            // Stricter than read_index: an entry must be written as an integer, so 2.0 fails here
            // although read_uint would take it.
            if (!e.is_number_unsigned() || e.get<std::uint64_t>() >= size) return false;
            out->push_back(int(e.get<std::uint64_t>()));
        }
        return true;
    }

    bool node(const Json& j, Node* n) {
        if (!read_string(j, "name", &n->name) || !index_list(j, "children", n_nodes, &n->children) ||
            !read_index(j, "mesh", n_meshes, &n->mesh) || !read_floats(j, "translation", &n->translation) ||
            !read_floats(j, "rotation", &n->rotation) || !read_floats(j, "scale", &n->scale))
            return false;
        // Presence has to be recorded separately, because the default matrix is the identity and a
        // file may spell out that same one. Translation, rotation and scale are read as well, even
        // when a matrix is given.
        n->has_matrix = member(j, "matrix") != nullptr;
        return read_floats(j, "matrix", &n->matrix);
    }

    bool scene(const Json& j, Scene* s) {
        return read_string(j, "name", &s->name) && index_list(j, "nodes", n_nodes, &s->nodes);
    }

    // Runs one of the record readers above, passed as a member pointer, over a top-level array. An
    // absent array leaves the list empty and succeeds.
    template <class Record, class Read> bool list(const char* key, std::vector<Record>* out, Read read) {
        bool ok = true;
        const Json* items = array_of_objects(root, key, &ok);
        if (!ok) return false;
        if (!items) return true;
        // The size is the number of elements really present in the JSON, not a number the file
        // states, so memory use follows the input. Sizing once up front also lets each reader fill
        // its record in place.
        out->resize(items->size());
        for (std::size_t i = 0; i < items->size(); ++i)
            if (!(this->*read)((*items)[i], &(*out)[i])) return false;
        return true;
    }

    // Parents from the children lists: a node listed twice (two parents, or a
    // child of itself) is no tree.
    bool link_parents() {
        for (std::size_t i = 0; i < data.nodes.size(); ++i)
            for (int child : data.nodes[i].children) {
                // `child` needs no bounds test because index_list has already held it below the
                // node count. The parent test also catches a child repeated within a single list.
                if (data.nodes[child].parent != -1 || child == int(i)) return false;
                data.nodes[child].parent = int(i);
            }
        // With one parent each, a cycle leaves its nodes without a root: walk up
        // at most n steps.
        for (std::size_t i = 0; i < data.nodes.size(); ++i) {
            int at = int(i);
            for (std::size_t steps = 0; at != -1; ++steps) {
                // A valid chain through all n nodes reaches -1 within n steps. With node 0 listing
                // 1 and node 1 listing 0, each has one parent and passes the first loop; the walk
                // from 0 then alternates between them until steps is 3, above the 2 nodes, and
                // fails.
                if (steps > data.nodes.size()) return false;
                at = data.nodes[at].parent;
            }
        }
        return true;
    }

    Result run() {
        // Samplers are not read, but textures index them.
        bool samplers_ok = true;
        (void)array_of_objects(root, "samplers", &samplers_ok);
        if (!samplers_ok) return Result::invalid_gltf;
        // The chain stops at the first failure, leaving Data partly filled. link_parents must come
        // after the nodes are read; the order of the lists among themselves is free, since their
        // sizes were counted in the constructor.
        const bool ok = list("buffers", &data.buffers, &Parser::buffer) &&
                        list("bufferViews", &data.views, &Parser::view) &&
                        list("accessors", &data.accessors, &Parser::accessor) &&
                        list("images", &data.images, &Parser::image) &&
                        list("textures", &data.textures, &Parser::texture) &&
                        list("materials", &data.materials, &Parser::material) &&
                        list("meshes", &data.meshes, &Parser::mesh) &&
                        list("nodes", &data.nodes, &Parser::node) &&
                        list("scenes", &data.scenes, &Parser::scene) &&
                        read_index(root, "scene", n_scenes, &data.scene) && link_parents();
        return ok ? Result::success : Result::invalid_gltf;
    }
};

Result parse_json(const std::uint8_t* text, std::size_t size, Data* out) {
    Json root = Json::parse(text, text + size, nullptr, false);
    // Text that is not JSON and JSON of the wrong shape give different results: a discarded value
    // is invalid_json, while a well-formed array or number at the top is invalid_gltf.
    if (root.is_discarded()) return Result::invalid_json;
    if (!root.is_object()) return Result::invalid_gltf;
    const Json* asset = member(root, "asset");
    if (!asset || !asset->is_object() || !read_string(*asset, "version", &out->version) ||
        out->version.empty())
        return Result::invalid_gltf;
    // "1.0", "0.8": the version before 2.0, whose layout differs throughout.
    if (out->version[0] < '2' && out->version[0] >= '0') return Result::legacy_gltf;
    out->json_size = size;
    // `root` is a local that the parser only refers to, which holds because run() finishes within
    // this statement.
    return Parser(root, *out).run();
}

// With `chunk_end`, the binary chunk is not copied: the caller moves the
// bytes themselves into `bin` and cuts them at *chunk_end, the chunk
// starting at `bin_begin`.
Result parse_glb(const std::uint8_t* bytes, std::size_t size, Data* out, std::size_t* chunk_end) {
    // Each length is checked before the bytes it covers are read; keep that order when adding
    // fields.
    if (size < kGlbHeaderSize) return Result::data_too_short;
    if (read_u32(bytes) != kGlbMagic) return Result::unknown_format;
    std::uint32_t version = read_u32(bytes + 4);
    // Version 1 reports legacy_gltf, version 3 unknown_format.
    if (version != kGlbVersion) return version < kGlbVersion ? Result::legacy_gltf : Result::unknown_format;
    // Lengths are widened to 64 bits so the sums below cannot wrap, even with 32-bit fields at
    // their maximum. The stated total may be smaller than `size`; bytes past it are ignored.
    std::uint64_t total = read_u32(bytes + 8);
    if (total > size) return Result::data_too_short;
    if (total < kGlbHeaderSize + kChunkHeaderSize) return Result::data_too_short;
    std::uint64_t json_length = read_u32(bytes + 12);
    if (read_u32(bytes + 16) != kChunkJson) return Result::unknown_format;
    // With a JSON length of 100 the text covers bytes 20 to 119 and json_end is 120; a binary
    // chunk would have its header at 120 and its payload from 128.
    std::uint64_t json_end = kGlbHeaderSize + kChunkHeaderSize + json_length;
    if (json_end > total) return Result::data_too_short;
    // An optional binary chunk follows; other chunk kinds are skipped by readers.
    if (json_end + kChunkHeaderSize <= total) {
        std::uint64_t bin_length = read_u32(bytes + json_end);
        std::uint32_t kind = read_u32(bytes + json_end + 4);
        // Only the chunk directly after the JSON is looked at. One of another kind leaves has_bin
        // false and is no error.
        if (kind == kChunkBin) {
            if (json_end + kChunkHeaderSize + bin_length > total) return Result::data_too_short;
            const std::uint8_t* bin = bytes + json_end + kChunkHeaderSize;
            if (chunk_end) {
                out->bin_begin = std::size_t(json_end + kChunkHeaderSize);
                *chunk_end = std::size_t(json_end + kChunkHeaderSize + bin_length);
            } else
                out->bin.assign(bin, bin + bin_length);
            // Set before the JSON is parsed, so it can be true even when the overall result is a
            // failure. An empty chunk sets it too.
            out->has_bin = true;
        }
    }
    return parse_json(bytes + kGlbHeaderSize + kChunkHeaderSize, std::size_t(json_length), out);
}

Result parse_bytes(const Options& options, const void* bytes, std::size_t size, Data* out,
                   std::size_t* chunk_end) {
    // A null pointer is accepted together with size 0, which then ends as data_too_short rather
    // than invalid_options.
    if (!out || (!bytes && size)) return Result::invalid_options;
    if (options.type != FileType::gltf && options.type != FileType::glb) return Result::invalid_options;
    *out = Data();
    // Set after the reset above, which drops whatever an earlier parse left in *out. The type is
    // therefore kept even when parsing fails.
    out->type = options.type;
    if (size == 0) return Result::data_too_short;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    return options.type == FileType::glb ? parse_glb(b, size, out, chunk_end) : parse_json(b, size, out);
}

} // namespace

Result parse(const Options& options, const void* bytes, std::size_t size, Data* out) {
    // The null chunk_end makes parse_glb copy the binary chunk, so the caller may release `bytes`
    // once this returns.
    return parse_bytes(options, bytes, size, out, nullptr);
}

Result parse_file(const Options& options, const char* path, Data* out) {
    if (!path || !out) return Result::invalid_options;
    // Opened at the end so that tellg gives the file size, then rewound for the read. Failures up
    // to and including the read leave *out untouched; after that parse_bytes resets it.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return Result::file_not_found;
    std::streamoff size = file.tellg();
    if (size < 0) return Result::io_error;
    Bytes bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return Result::io_error;
    std::size_t chunk_end = 0;
    const Result r = parse_bytes(options, bytes.data(), bytes.size(), out, &chunk_end);
    // The records point nowhere into the bytes; only the chunk's place does.
    if (out->has_bin) {
        // has_bin implies that parse_glb set chunk_end. Cutting there makes bin_size() the exact
        // payload length: with bin_begin 128 and chunk_end 628 it is 500, and trailing bytes of
        // the file do not count. This also runs when the JSON failed, so has_bin and `bin` stay
        // consistent.
        bytes.resize(chunk_end);
        out->bin = std::move(bytes);
    }
    return r;
}

} // namespace qvk::gltf
