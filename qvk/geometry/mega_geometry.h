#pragma once
// Many small geometries packed into one vertex buffer and one index buffer:
// each source gets a slab (a range of vertices and a range of faces in the
// shared store), is copied into it with its indices moved by the slab's first
// vertex, and is drawn with one call. Space is handed out front to back and
// not given back when a slab is removed; capacities are fixed by the first
// alloc_vb / alloc_ib until cleanup.
#include "qvk/api.h"

#include <cstdint>
#include <vector>

namespace qvk {

class GeometryCore;
class Renderer;

struct QVK_API GeometrySlab {
    std::int32_t id;
    GeometryCore* source = nullptr;
    std::uint64_t num_vertices = 0;
    std::uint64_t first_vertex = 0;
    std::uint64_t num_faces = 0;
    std::uint64_t first_face = 0;

    GeometrySlab();
    GeometrySlab(const GeometrySlab&) = default;
    GeometrySlab& operator=(const GeometrySlab&) = default;
    GeometrySlab(GeometrySlab&&) = default;
    GeometrySlab& operator=(GeometrySlab&&) = default;
};

class QVK_API MegaGeometry {
public:
    MegaGeometry();
    // Frees the store and every slab record still listed.
    virtual ~MegaGeometry();
    // Two objects sharing one store would free it twice.
    MegaGeometry(const MegaGeometry&) = delete;
    MegaGeometry& operator=(const MegaGeometry&) = delete;

    // A second call while slabs are live is refused: it would move the store
    // under them.
    bool alloc_vb(Renderer* renderer, std::uint64_t vertices, bool separate);
    bool alloc_ib(Renderer* renderer, std::uint64_t faces);
    GeometrySlab* alloc_slab(GeometryCore* src);
    void upload_slab(GeometrySlab* slab);
    void upload(Renderer* renderer);
    void bind(Renderer* renderer);
    void unbind(Renderer* renderer);
    void draw_slab(Renderer* renderer, GeometrySlab* slab);
    GeometrySlab* get_slab(int id) const;
    bool kill_slab(GeometrySlab* slab);
    void killall_slabs();
    void cleanup(Renderer* renderer);
    int getid() const;

    GeometryCore* get_store() const;
    std::uint64_t get_num_slabs() const;
    std::uint64_t get_vertex_capacity() const;
    std::uint64_t get_free_vertices() const;
    std::uint64_t get_face_capacity() const;
    std::uint64_t get_free_faces() const;

private:
    struct Private;
    Private* p_;
};

} // namespace qvk
