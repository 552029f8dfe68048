/*
 * Turns a parsed glTF document into engine materials and meshes. Both load paths keep the same
 * order: parse, load the buffers, validate, then hand the data to a Builder, which indexes
 * accessors, views and buffers largely without checks of its own. The Builder makes the materials
 * first, then walks the nodes and makes one engine mesh per usable primitive. Vertex data passes
 * through AttributeSource into write_vertices, and indices are either copied straight from the
 * buffer or go through a list. Much of this points into the parsed data, which must therefore live
 * until the build returns.
 */
#include "qvk/loaders/loader3d_ccgltf.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "qvk/assets/gltf_buffers.h"
#include "qvk/loaders/loader3d_builtin_private.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/model.h"
#include "qvk/support/gltf/gltf.h"

namespace qvk {

using namespace loader3d_builtin;

namespace {

// `parse` goes to the reader's parse and load_buffers calls; `print_info` only switches the trace
// output and does not change what is built.
struct LoadOptions {
    gltf::Options parse;
    bool print_info = false;
};

// Options are found by substring search, so they may stand in any order with any separator. Null
// gives the defaults.
LoadOptions read_options(const char* options) {
    LoadOptions out;
    if (options == nullptr) return out;
    if (std::strstr(options, "cgltf_file_type_glb")) out.parse.type = gltf::FileType::glb;
    out.print_info = std::strstr(options, "print_info") != nullptr;
    return out;
}

// A short label that tells records apart in the trace: an address of 0x7F0012345678 gives
// 0x12345678. It cannot be turned back into a pointer.
unsigned low_bits(const void* record) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(record) & 0xFFFFFFFFu);
}

// The attribute slots a mesh takes, by exact name.
enum Slot { POSITION, NORMAL, COLOR, TEXCOORD, SLOT_COUNT };

// Returns -1 for names that no slot takes, such as TEXCOORD_1, and build_primitive then passes
// over the attribute. Two spellings share a slot for colours and for texture coordinates.
int slot_of(const std::string& name) {
    if (name == "POSITION") return POSITION;
    if (name == "NORMAL") return NORMAL;
    if (name == "COLOR" || name == "COLOR_0") return COLOR;
    if (name == "TEXCOORD" || name == "TEXCOORD_0") return TEXCOORD;
    return -1;
}

// One attribute's elements as vec4 over (0, 0, 0, 1), as accessor_read_vec4
// gives them. Plain float vectors are read in place from the validated
// buffer; every other accessor is converted into `values` first.
class AttributeSource {
public:
    // `accessor` must be a valid index. False comes only from a failed conversion. After the
    // in-place path the source points into `data`; after a conversion it points into its own
    // `values_`, so a copy of the object would still read from the first one's list.
    bool open(const gltf::Data& data, int accessor) {
        const gltf::Accessor& a = data.accessors[std::size_t(accessor)];
        // The last two comparisons rely on scalar to vec4 being consecutive enum values.
        const bool plain_floats = a.view >= 0 && a.component == gltf::ComponentType::f32 && !a.normalized &&
                                  !a.is_sparse && a.type >= gltf::AccessorType::scalar &&
                                  a.type <= gltf::AccessorType::vec4;
        if (!plain_floats) {
            // Converted elements are packed with four floats each, so the stride is 16 bytes
            // whatever the accessor's own type.
            components_ = 4;
            stride_ = 4 * sizeof(float);
            if (!gltf::accessor_read_vec4(data, accessor, &values_)) return false;
            base_ = reinterpret_cast<const std::uint8_t*>(values_.data());
            return true;
        }
        const gltf::BufferView& view = data.views[std::size_t(a.view)];
        components_ = gltf::accessor_components(a.type);
        // A view stride of 0 means tightly packed elements: a vec3 then advances by 3 x 4 = 12
        // bytes.
        stride_ = view.stride ? view.stride : std::uint64_t(components_) * sizeof(float);
        // Both offsets add up: a view at byte 100 and an accessor at byte 24 within it start at
        // byte 124 of the buffer.
        base_ = data.buffers[std::size_t(view.buffer)].data + view.offset + a.offset;
        return true;
    }

    // There is no range check here: `i` must be below the count of the opened accessor.
    vec4 at(std::uint64_t i) const {
        const std::uint8_t* p = base_ + i * stride_;
        // Components the accessor lacks keep these defaults, because the cases run from the last
        // component down to x. A vec2 of (0.25, 0.5) enters at case 2 and comes out as (0.25, 0.5,
        // 0, 1).
        vec4 v(0.0f, 0.0f, 0.0f, 1.0f);
        // Component by component in fixed sizes: a copy loop of the run-time
        // count would become a library call per element.
        switch (components_) {
        case 4:
            v.w = float_at(p + 12);
            [[fallthrough]];
        case 3:
            v.z = float_at(p + 8);
            [[fallthrough]];
        case 2:
            v.y = float_at(p + 4);
            [[fallthrough]];
        default:
            v.x = float_at(p);
        }
        return v;
    }

private:
    // Copied rather than read through a float pointer, since offsets and strides from a file need
    // not give an aligned address.
    static float float_at(const std::uint8_t* p) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }

    const std::uint8_t* base_ = nullptr;
    std::uint64_t stride_ = 0;
    int components_ = 0;
    std::vector<float> values_;
};

// The size of one index of a scalar accessor held in a view, 0 for any other.
std::uint64_t index_bytes(const gltf::Accessor& a) {
    // The 0 also picks the path in build_primitive: such accessors are read into a list by
    // accessor_read_indices instead of being copied from the view.
    if (a.view < 0 || a.type != gltf::AccessorType::scalar || a.is_sparse) return 0;
    switch (a.component) {
    case gltf::ComponentType::u8:
        return 1;
    case gltf::ComponentType::u16:
        return 2;
    case gltf::ComponentType::u32:
        return 4;
    default:
        return 0;
    }
}

// Face f from indices 3f..3f+2 `stride` bytes apart; false when any index
// is past the vertices. The largest index is checked once, after the loop:
// such a primitive is dropped whole, so the faces written before the bad
// one need no earlier stop, and the loop needs no branch.
template <class Index, class Face>
bool copy_faces(const std::uint8_t* base, std::uint64_t stride, std::uint64_t vertices, Face* faces,
                std::uint64_t n) {
    using Value = decltype(Face::a);
    // Each index in a scalar of its own: an array of them on the stack is
    // written in pieces and read back whole, which stalls every face.
    const auto index = [&](std::uint64_t k) {
        Index v;
        // The copy allows an index at any byte address, aligned for its type or not.
        std::memcpy(&v, base + k * stride, sizeof v);
        return std::uint64_t(v);
    };
    // Kept in 64 bits, wider than any store, so that narrowing the stored values cannot hide an
    // index that is too large.
    std::uint64_t top = 0;
    for (std::uint64_t f = 0; f < n; ++f) {
        const std::uint64_t a = index(3 * f), b = index(3 * f + 1), c = index(3 * f + 2);
        top = std::max(top, std::max(a, std::max(b, c)));
        // Values are narrowed before the range check. With 60000 vertices and a 16-bit store, an
        // index of 70000 is stored as 4464, but `top` holds 70000 and the result is false.
        faces[f] = {Value(a), Value(b), Value(c)};
    }
    // With no faces nothing was read, and the 0 in `top` says nothing about the indices.
    return n == 0 || top < vertices;
}

// Chooses the type to read by the accessor's index size, while Face sets the type to write. The
// accessor must be one for which index_bytes is not 0, as the default case reads anything else as
// 32 bits.
template <class Face>
bool copy_faces_of(const gltf::Accessor& a, const std::uint8_t* base, std::uint64_t stride,
                   std::uint64_t vertices, Face* faces, std::uint64_t n) {
    switch (index_bytes(a)) {
    case 1:
        return copy_faces<std::uint8_t>(base, stride, vertices, faces, n);
    case 2:
        return copy_faces<std::uint16_t>(base, stride, vertices, faces, n);
    default:
        return copy_faces<std::uint32_t>(base, stride, vertices, faces, n);
    }
}

// The faces of an index accessor with a view, into the store's own width.
bool write_stored_faces(const gltf::Data& data, const gltf::Accessor& a, std::uint64_t vertices,
                        MeshData* store) {
    const gltf::BufferView& view = data.views[std::size_t(a.view)];
    // As with attributes, a stride of 0 means packed indices, so the step is the size of one
    // index.
    const std::uint64_t stride = view.stride ? view.stride : index_bytes(a);
    const std::uint8_t* base = data.buffers[std::size_t(view.buffer)].data + view.offset + a.offset;
    // The face count comes from the store, which was sized as count / 3: of 8 indices the first 6
    // make two faces and the last 2 are not read.
    const std::uint64_t n = store->get_num_faces();
    // The store holds faces in one of two widths, and a null pointer from a getter means it is not
    // that one.
    if (FaceU32* faces = store->get_faces_u32()) return copy_faces_of(a, base, stride, vertices, faces, n);
    if (FaceU16* faces = store->get_faces_u16()) return copy_faces_of(a, base, stride, vertices, faces, n);
    // No face store at all is right for a mesh of 0 faces and a failure for any other.
    return n == 0;
}

// One load's state: the parsed file, the materials made for its materials
// (by index) and the meshes already built.
class Builder {
public:
    // Holds references to the loader and the parsed data, so both must outlive it. The load
    // functions use it as a temporary for a single build() call.
    Builder(Loader3D_CCGLTF& loader, Model* model, const gltf::Data& data, const LoadOptions& options)
        : loader_(loader), model_(model), data_(data), info_(options.print_info) {}

    bool build();

private:
    const char* image_uri(const gltf::TextureRef& ref) const;
    void queue(Material* material, const gltf::TextureRef& ref, const char* trace);
    void make_materials();
    bool build_mesh(int node);
    // `skipped` gives up one primitive and lets the next one be tried; `no_memory` also ends the
    // work on its mesh.
    enum class PrimitiveResult { made, skipped, no_memory };
    PrimitiveResult build_primitive(const gltf::Primitive& primitive, int index,
                                    const std::array<float, 16>& transform);

    Loader3D_CCGLTF& loader_;
    Model* model_;
    const gltf::Data& data_;
    bool info_;
    // Has an entry for every material of the file, null where creation failed, so that a
    // primitive's material index can be used directly.
    std::vector<Material*> materials_;
    // Indices of the glTF meshes that have given at least one engine mesh.
    std::set<int> built_;
};

// Follows texture to image to URI and returns null when a step is absent, out of range or has an
// empty URI. The pointer belongs to the parsed data.
const char* Builder::image_uri(const gltf::TextureRef& ref) const {
    if (ref.texture < 0 || std::size_t(ref.texture) >= data_.textures.size()) return nullptr;
    const int image = data_.textures[std::size_t(ref.texture)].image;
    if (image < 0 || std::size_t(image) >= data_.images.size()) return nullptr;
    const std::string& uri = data_.images[std::size_t(image)].uri;
    return uri.empty() ? nullptr : uri.c_str();
}

// `trace` is a format with one %s for the URI. The trace comes before the data: test, so embedded
// images are listed as well, though they are not queued.
void Builder::queue(Material* material, const gltf::TextureRef& ref, const char* trace) {
    const char* uri = image_uri(ref);
    if (uri == nullptr) return;
    if (info_) loader_.tracef(trace, uri);
    // data: URIs hold the image itself, and names of other files go to the
    // queue as they are written in the file, percent escapes decoded.
    if (!gltf::uri_is_data(uri)) queue_texture(material, gltf::uri_decode(uri));
}

void Builder::make_materials() {
    for (std::size_t i = 0; i < data_.materials.size(); ++i) {
        const gltf::Material& source = data_.materials[i];
        Material* material =
            MaterialMgr::get()->create_material(source.name.empty() ? nullptr : source.name.c_str());
        // Null is pushed as well: leaving it out would shift the index of every later material.
        materials_.push_back(material);
        if (material == nullptr) continue;
        if (info_) loader_.tracef("material %d - name: %s", int(i), material->get_name());
        model_->add_material(material);
        // The two groups are independent, so a material that has both queues the textures of both,
        // in this order, with the normal texture last.
        if (source.has_metallic_roughness) {
            queue(material, source.base_color_texture, "- pbr_metallic_roughness base color texture: %s");
            queue(material, source.metallic_roughness_texture, "- pbr_metallic_roughness texture: %s");
        }
        if (source.has_specular_glossiness) {
            queue(material, source.diffuse_texture, "- pbr_specular_glossiness diffuse texture: %s");
            queue(material, source.specular_glossiness_texture,
                  "- pbr_specular_glossiness specular/glossiness texture: %s");
        }
        queue(material, source.normal_texture, "- normal texture: %s");
    }
}

// True when at least one mesh was built; materials alone do not count.
bool Builder::build() {
    if (info_)
        for (std::size_t i = 0; i < data_.images.size(); ++i)
            if (!data_.images[i].uri.empty())
                loader_.tracef("image %d: %s", int(i), data_.images[i].uri.c_str());
    // This must come before the nodes, since build_primitive looks its material up in
    // `materials_`.
    make_materials();
    if (info_) {
        loader_.tracef("- meshes count: %d", int(data_.meshes.size()));
        for (std::size_t i = 0; i < data_.meshes.size(); ++i)
            loader_.tracef("  - mesh %d: 0x%.8X", int(i), low_bits(&data_.meshes[i]));
    }
    // Nodes are taken in file order, not by walking the hierarchy; each gets its full world matrix
    // in build_mesh.
    for (std::size_t n = 0; n < data_.nodes.size(); ++n) {
        const int mesh = data_.nodes[n].mesh;
        // Nodes without a mesh (cameras, joints, empty groups) build nothing.
        if (mesh < 0 || built_.count(mesh)) continue;
        // Marked only on success, so a later node may try again with a mesh that gave nothing. A
        // mesh used by two nodes is built once, with the transform of the first node that
        // succeeds.
        if (build_mesh(int(n))) built_.insert(mesh);
    }
    return !built_.empty();
}

// The node must have a mesh, which build() checks first. True when at least one primitive became
// an engine mesh.
bool Builder::build_mesh(int node) {
    const gltf::Mesh& mesh = data_.meshes[std::size_t(data_.nodes[std::size_t(node)].mesh)];
    if (info_) {
        loader_.tracef("- building mesh 0x%.8X", low_bits(&mesh));
        if (!mesh.name.empty()) loader_.tracef("  - name: %s", mesh.name.c_str());
        loader_.tracef("  - primitives count: %d", int(mesh.primitives.size()));
    }
    // Set on every engine mesh made below, while the vertices stay in the file's local
    // coordinates. The loop leaves elements 3, 7, 11 and 15 alone: a scale factor of 2 turns a
    // translation of 5 into 10 and keeps the bottom row.
    std::array<float, 16> transform = gltf::node_world_matrix(data_, node);
    // Uniform scale times the world matrix: the first three rows, translation
    // included (column-major storage).
    for (int i = 0; i < 16; ++i)
        if (i % 4 < 3) transform[std::size_t(i)] *= loader_.get_scale_factor();
    bool made = false;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        const PrimitiveResult result = build_primitive(mesh.primitives[p], int(p), transform);
        if (result == PrimitiveResult::no_memory) break; // meshes made so far stay
        made = made || result == PrimitiveResult::made;
    }
    return made;
}

// Gathers the attributes, settles the indices, allocates the mesh, fills it and attaches it to the
// model as the last step. Until then a failure has only the unattached mesh to free.
Builder::PrimitiveResult Builder::build_primitive(const gltf::Primitive& primitive, int index,
                                                  const std::array<float, 16>& transform) {
    if (info_) {
        loader_.tracef("    - primitive %d - attributes_count: %d", index, int(primitive.attributes.size()));
        for (std::size_t a = 0; a < primitive.attributes.size(); ++a) {
            const int accessor = primitive.attributes[a].accessor;
            loader_.tracef("      . attribute %d - name: %s - count: %d", int(a),
                           primitive.attributes[a].name.c_str(),
                           accessor >= 0 ? int(data_.accessors[std::size_t(accessor)].count) : 0);
        }
        if (primitive.indices >= 0) {
            const int count = int(data_.accessors[std::size_t(primitive.indices)].count);
            loader_.tracef("    - primitive %d - indices count: %d (faces: %d)", index, count, count / 3);
        }
    }
    // The material made for that index of this file, not one found by name:
    // two materials may share a name, and an earlier load may have made one.
    Material* material = nullptr;
    // Stays null when the primitive names no material or its creation failed; the faces then get
    // id 0 and the mesh gets no material.
    if (primitive.material >= 0 && std::size_t(primitive.material) < materials_.size())
        material = materials_[std::size_t(primitive.material)];

    // Read by the vertex lambda further down, so the sources have to stay alive until
    // write_vertices returns.
    AttributeSource sources[SLOT_COUNT];
    bool present[SLOT_COUNT] = {};
    std::uint64_t vertices = 0;
    for (const gltf::Attribute& attribute : primitive.attributes) {
        const int slot = slot_of(attribute.name);
        // The first usable attribute wins a slot, so COLOR_0 after COLOR is ignored. A slot is
        // marked only once its accessor has opened, so one with no elements leaves it free for a
        // later attribute.
        if (slot < 0 || present[slot] || attribute.accessor < 0) continue;
        const std::uint64_t count = data_.accessors[std::size_t(attribute.accessor)].count;
        if (count == 0) continue;
        if (!sources[slot].open(data_, attribute.accessor)) return PrimitiveResult::skipped;
        present[slot] = true;
        // The first accepted attribute in file order sets the vertex count, whichever slot it
        // fills. Empty accessors were passed over above, so 0 can only mean that no count is set
        // yet.
        if (vertices == 0) vertices = count;
    }
    if (vertices == 0 || !present[POSITION]) return PrimitiveResult::skipped;

    // Indices in a view are copied from its bytes into the face store; the
    // other forms (none, or an accessor without a view) go through a list.
    const gltf::Accessor* stored = nullptr;
    std::vector<std::uint32_t> indices;
    // Only triangle lists get faces. Any other mode leaves both `stored` and `indices` empty, and
    // its mesh is made with vertices and 0 faces.
    if (primitive.mode == gltf::PrimitiveMode::triangles) {
        if (primitive.indices >= 0 && index_bytes(data_.accessors[std::size_t(primitive.indices)]) > 0) {
            stored = &data_.accessors[std::size_t(primitive.indices)];
        } else if (primitive.indices >= 0) {
            if (!gltf::accessor_read_indices(data_, primitive.indices, &indices))
                return PrimitiveResult::skipped;
            // Drops an incomplete last triangle: 8 indices become 6.
            indices.resize(indices.size() / 3 * 3);
        } else {
            // Without indices the vertices are taken three at a time in order: 7 vertices give the
            // indices 0 to 5, which is two faces, and the last vertex belongs to none.
            indices.resize(vertices / 3 * 3);
            for (std::size_t i = 0; i < indices.size(); ++i)
                indices[i] = std::uint32_t(i);
        }
    }
    // Listed indices are checked before anything is allocated; stored ones are checked while they
    // are copied, when the mesh already exists.
    for (std::uint32_t i : indices)
        if (i >= vertices) return PrimitiveResult::skipped;
    const std::uint64_t faces = stored ? stored->count / 3 : indices.size() / 3;

    Mesh* mesh = make_mesh(model_, nullptr, vertices, faces);
    if (mesh == nullptr) {
        loader_.tracef_error("unable to allocate a mesh of %llu vertices",
                             static_cast<unsigned long long>(vertices));
        return PrimitiveResult::no_memory;
    }
    // A false result leaves faces with bad indices in the store, so the whole mesh is freed.
    // drop_mesh is allowed here because the mesh has not been attached.
    if (stored && !write_stored_faces(data_, *stored, vertices, mesh->get_data())) {
        drop_mesh(mesh);
        return PrimitiveResult::skipped;
    }
    if (!indices.empty()) write_faces(mesh, indices.data(), nullptr, nullptr);
    // A mesh of 0 faces has no face store to fill, hence the test.
    if (faces > 0) fill_material_ids(mesh, material ? material->get_id() : 0);
    mesh->set_transform(transform.data());
    if (material) mesh->add_material(material);
    const auto at = [&](int slot, std::uint64_t i) { return sources[slot].at(i); };
    // Each record starts as four vec4 of (0, 0, 0, 1), so an absent normal or texture coordinate
    // keeps that value.
    write_vertices(mesh, [&](std::uint64_t i, Vertex& vertex) {
        const vec4 p = at(POSITION, i);
        // Position takes w = 1 as a point and the normal below w = 0 as a direction, whatever a
        // fourth component in the file says.
        vertex.position = vec4(p.x, p.y, p.z, 1.0f);
        if (present[NORMAL]) {
            const vec4 n = at(NORMAL, i);
            vertex.normal = vec4(n.x, n.y, n.z, 0.0f);
        }
        if (present[TEXCOORD]) {
            const vec4 t = at(TEXCOORD, i);
            vertex.uv0 = vec4(t.x, t.y, 0.0f, 1.0f);
        }
        // White is written out because the record's initial colour is black. A colour with three
        // components gets its alpha of 1 from AttributeSource::at.
        vertex.color = present[COLOR] ? at(COLOR, i) : vec4(1.0f, 1.0f, 1.0f, 1.0f);
    });
    // From here on the model has the mesh, and drop_mesh must no longer be used on it.
    model_->add_child(mesh);
    return PrimitiveResult::made;
}

} // namespace

Loader3D_CCGLTF::Loader3D_CCGLTF() {
    set_record(*this, "glTF", "glTF 3D loader (core plugin).");
}

Loader3D_CCGLTF::~Loader3D_CCGLTF() = default;

// The base call runs only while the plugin is not yet initialized, so repeated calls do nothing
// more. The result is true either way; terminate() mirrors this.
bool Loader3D_CCGLTF::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return true;
}

bool Loader3D_CCGLTF::terminate() {
    if (is_initialized()) Plugin::terminate();
    return true;
}

bool Loader3D_CCGLTF::load_from_file(Model* model, const char* filename) {
    return load_from_file_v2(model, filename, nullptr);
}

// Each step that fails traces its error code and returns before the model is touched; only the
// Builder changes the model.
bool Loader3D_CCGLTF::load_from_file_v2(Model* model, const char* filename, const char* options) {
    if (model == nullptr || filename == nullptr) return false;
    const LoadOptions parsed = read_options(options);
    const std::string path = join_path(get_model_dir(), filename);
    gltf::Data data;
    if (const gltf::Result r = gltf::parse_file(parsed.parse, path.c_str(), &data);
        r != gltf::Result::success) {
        tracef_error("unable to parse file %s - error code: %d", path.c_str(), int(r));
        return false;
    }
    if (const gltf::Result r = gltf::load_buffers(parsed.parse, &data, path.c_str());
        r != gltf::Result::success) {
        tracef_error("unable to load data buffers for file %s - error code: %d", path.c_str(), int(r));
        return false;
    }
    // Must come after load_buffers and before the Builder, which follows mesh, accessor, view and
    // buffer indices without testing their upper bounds.
    if (const gltf::Result r = gltf::validate(data); r != gltf::Result::success) {
        tracef_error("unable to validate data for file %s - error code: %d", path.c_str(), int(r));
        return false;
    }
    // False when no mesh was built, although materials may already have been added to the model by
    // then.
    return Builder(*this, model, data, parsed).build();
}

bool Loader3D_CCGLTF::load_from_memory_v2(Model* model, const unsigned char* data, std::uint64_t size,
                                          const char* options) {
    return load_from_memory_v3(model, data, size, nullptr, nullptr, 0, options);
}

// Follows the steps of load_from_file_v2 with one more between parsing and loading: buffer data
// from the archive.
bool Loader3D_CCGLTF::load_from_memory_v3(Model* model, const unsigned char* bytes, std::uint64_t size,
                                          const char* zip_filename, const unsigned char* zip_data,
                                          std::uint64_t zip_size, const char* options) {
    if (model == nullptr || bytes == nullptr || size == 0) return false;
    const LoadOptions parsed = read_options(options);
    gltf::Data data;
    if (const gltf::Result r = gltf::parse(parsed.parse, bytes, std::size_t(size), &data);
        r != gltf::Result::success) {
        tracef_error("unable to parse memory - error code: %d", int(r));
        return false;
    }
    // Placed before load_buffers so that the attached data is there when the buffers are loaded.
    // The call is also made without an archive, with the null pointers and size 0 from
    // load_from_memory_v2.
    if (!gltf_attach_zip_buffer(&data, get_model_dir(), zip_filename, zip_data, zip_size)) {
        tracef_error("unable to load the .bin file in memory");
        return false;
    }
    // The path is null because a document in memory has no file location.
    if (const gltf::Result r = gltf::load_buffers(parsed.parse, &data, nullptr); r != gltf::Result::success) {
        tracef_error("unable to load data buffers for memory - error code: %d", int(r));
        return false;
    }
    if (const gltf::Result r = gltf::validate(data); r != gltf::Result::success) {
        tracef_error("unable to validate data for memory - error code: %d", int(r));
        return false;
    }
    return Builder(*this, model, data, parsed).build();
}

// Scenes are not supported: the arguments are ignored and the result is false.
bool Loader3D_CCGLTF::load_scene_from_file(Scene*, const char*, const char*) {
    return false;
}

} // namespace qvk
