#pragma once
// Shared pieces of the built-in model loaders. Internal to the library.
//
// Vertices are written in bulk into whatever layout the model's parameters
// chose (interleaved 64-byte records or separate attribute arrays): one pass
// over the records, or one array update per attribute, never one virtual
// setter per value.
#include <cstdint>
#include <immintrin.h>
#include <string>
#include <vector>

#include "qvk/core/plugin.h"
#include "qvk/core/vertex.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class Material;
class Model;

namespace loader3d_builtin {

// Kind 5, name, description, the codecs' author, build date and time, 0.1.0.
void set_record(Plugin& plugin, const char* name, const char* description);

// Longer than 4 characters and ending in the three characters of `letters`,
// letters in either case (digits exact).
bool file_name_has_extension(const char* file_name, const char* letters);
// A dot and the three characters of `letters` in the first four.
bool extension_matches(const char* extension, const char* letters);

// The model directory followed directly by the file name.
std::string join_path(const char* model_dir, const char* file_name);

// A mesh of the model's parameters, named, with `vertices` vertices and
// `faces` faces allocated (no face store for 0 faces). Null when any
// allocation fails; nothing is attached to the model. The interleaved
// vertices and the triangle indices get no initial values: the caller writes
// them all with write_vertices and write_faces or write_plain_faces.
Mesh* make_mesh(Model* model, const char* name, std::uint64_t vertices, std::uint64_t faces);
// Frees a mesh that was never attached.
void drop_mesh(Mesh* mesh);

// The vertex at `i` as `fill(i, vertex)` gives it, for every vertex of the
// mesh. `fill` starts from the store's own initial record (four vec4 of
// (0, 0, 0, 1)), so fields it leaves alone hold what an allocation without
// the overwrite mode would have given them; each record is written once.
template <class Fill> void write_vertices(Mesh* mesh, Fill&& fill);

// The four fields of a record as packed lanes, in the record's order.
struct RecordLanes {
    __m128 position, uv0, normal, color;
};
// The vertex at `i` as `make(i)` gives its lanes, for every vertex of the
// mesh: for readers whose fields are packed floats already, which would
// otherwise be split into a Vertex and put together again.
template <class Make> void write_vertex_lanes(Mesh* mesh, Make&& make);

// Face i gets indices[3i..3i+2], its material id and its normal (when given),
// into the face store the allocation chose (16 or 32 bits).
void write_faces(Mesh* mesh, const std::uint32_t* indices, const std::int32_t* material_ids,
                 const vec4* face_normals);
// Every face of a mesh made by make_mesh gets `material_id` (its store
// starts them at 0).
void fill_material_ids(Mesh* mesh, std::int32_t material_id);
// Faces (3i, 3i + 1, 3i + 2), all of one material.
void write_plain_faces(Mesh* mesh, std::int32_t material_id, const vec4* face_normals);

// Queues a texture name on the material unless it is empty or a data: URI
// (which names no file); the material refuses names leaving its directory.
void queue_texture(Material* material, const std::string& name);

// The material manager's shininess for an OBJ Ns: Ns / 1000 x 128, 0 -> 1.
float obj_shininess(float ns);

// --- implementation -------------------------------------------------------------

void write_separate(Mesh* mesh, std::vector<Vertex>& records);

// Arrays this large do not stay in the caches anyway: they are written
// around them, as plain stores would first read every line back in.
inline constexpr std::uint64_t kStreamBytes = std::uint64_t(1) << 20;

inline __m128 lanes(const vec4& v) {
    return _mm_setr_ps(v.x, v.y, v.z, v.w);
}

// Built from the fields, not loaded back from memory: the record was just
// written in pieces, and a wide load of it would wait on every piece.
inline RecordLanes lanes_of(const Vertex& v) {
    return {lanes(v.position), lanes(v.uv0), lanes(v.normal), lanes(v.color)};
}

inline void stream_record(Vertex* dst, const RecordLanes& v) {
    float* f = reinterpret_cast<float*>(dst);
    _mm_stream_ps(f, v.position);
    _mm_stream_ps(f + 4, v.uv0);
    _mm_stream_ps(f + 8, v.normal);
    _mm_stream_ps(f + 12, v.color);
}

inline void store_record(Vertex* dst, const RecordLanes& v) {
    float* f = reinterpret_cast<float*>(dst);
    _mm_storeu_ps(f, v.position);
    _mm_storeu_ps(f + 4, v.uv0);
    _mm_storeu_ps(f + 8, v.normal);
    _mm_storeu_ps(f + 12, v.color);
}

// Flattened: a record maker left as a call returns its four lanes through
// memory, and the loop then waits on reading them back.
template <class Make> [[gnu::flatten]] void write_records(Vertex* records, std::uint64_t n, Make& make) {
    const bool stream =
        n * sizeof(Vertex) >= kStreamBytes && reinterpret_cast<std::uintptr_t>(records) % 16 == 0;
    if (!stream) {
        for (std::uint64_t i = 0; i < n; ++i)
            store_record(records + i, make(i));
        return;
    }
    for (std::uint64_t i = 0; i < n; ++i)
        stream_record(records + i, make(i));
    _mm_sfence();
}

template <class Make> void write_vertex_lanes(Mesh* mesh, Make&& make) {
    MeshData* data = mesh->get_data();
    const std::uint64_t n = data->get_num_vertices();
    if (data->has_interleaved_vertices()) {
        write_records(static_cast<Vertex*>(data->get_vertex_ptr()), n, make);
        data->update_interleaved_vertex_array_set_state(true);
        return;
    }
    std::vector<Vertex> records(n);
    for (std::uint64_t i = 0; i < n; ++i)
        store_record(&records[i], make(i));
    write_separate(mesh, records);
}

template <class Fill> void write_vertices(Mesh* mesh, Fill&& fill) {
    write_vertex_lanes(mesh, [&](std::uint64_t i) {
        Vertex v{};
        fill(i, v);
        return lanes_of(v);
    });
}

} // namespace loader3d_builtin
} // namespace qvk
