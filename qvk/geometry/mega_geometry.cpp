/*
 * Packs many source geometries into one shared store by bump allocation. Control runs alloc_vb()
 * and alloc_ib() first, then alloc_slab() to reserve ranges, upload_slab() to copy a source into
 * its ranges on the CPU side, upload() to hand the store to the renderer, and finally bind(),
 * draw_slab() and unbind(). Slab records belong to this object and keep a bare pointer to their
 * source, which must therefore outlive later uploads. The cursors in Private only move forward
 * until the store is allocated again or cleaned up.
 */
#include "qvk/geometry/mega_geometry.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/vertex.h"
#include "qvk/gpu/renderer.h"
#include "qvk/geometry/geometry_core.h"

#include <algorithm>
#include <cstring>

namespace qvk {

GeometrySlab::GeometrySlab() : id(GenId()) {}

struct MegaGeometry::Private {
    std::int32_t id = GenId();
    std::vector<GeometrySlab*> slabs;
    GeometryCore* store = new GeometryCore();
    // For vertices and faces alike, free plus next_free equals capacity; every path that changes
    // one has to change the others to match.
    std::uint64_t vertex_capacity = 0, free_vertices = 0, next_free_vertex = 0;
    std::uint64_t face_capacity = 0, free_faces = 0, next_free_face = 0;
};

MegaGeometry::MegaGeometry() : p_(new Private()) {}

MegaGeometry::~MegaGeometry() {
    // Slab records go first, then the store's data, then the store itself. No renderer is
    // available here, so geometry_free_buffers() is reached only through cleanup().
    killall_slabs();
    p_->store->free_data();
    delete p_->store;
    delete p_;
}

bool MegaGeometry::alloc_vb(Renderer* renderer, std::uint64_t vertices, bool separate) {
    if (!p_->slabs.empty()) {
        LogMgr::get().tracef_error("MegaGeometry %d: alloc_vb() while %zu slabs use the store.", p_->id,
                                   p_->slabs.size());
        return false;
    }
    // Starting from the current parameters means only the count and the layout change.
    GeometryCoreAllocParams params = p_->store->get_alloc_params();
    params.num_vertices = vertices;
    params.separate_arrays = separate;
    p_->store->set_alloc_params(params);
    bool ok = p_->store->alloc_vertex_data();
    // A null renderer skips the GPU step, leaving a store that is filled in CPU memory only.
    if (ok && renderer) ok = renderer->geometry_alloc_vb(nullptr, p_->store);
    const std::uint64_t capacity = ok ? vertices : 0;
    p_->vertex_capacity = p_->free_vertices = capacity;
    p_->next_free_vertex = 0;
    return ok;
}

bool MegaGeometry::alloc_ib(Renderer* renderer, std::uint64_t faces) {
    if (!p_->slabs.empty()) {
        LogMgr::get().tracef_error("MegaGeometry %d: alloc_ib() while %zu slabs use the store.", p_->id,
                                   p_->slabs.size());
        return false;
    }
    bool ok = p_->store->alloc_face_data(faces, true);
    if (ok && renderer) ok = renderer->geometry_alloc_ib(nullptr, p_->store);
    // A failed allocation leaves no faces to hand out.
    const std::uint64_t capacity = ok ? faces : 0;
    p_->face_capacity = p_->free_faces = capacity;
    p_->next_free_face = 0;
    return ok;
}

GeometrySlab* MegaGeometry::alloc_slab(GeometryCore* src) {
    // The copy in upload_slab() works on whole interleaved vertices, so a source without them is
    // refused before any space is taken.
    if (!src || !src->has_interleaved_vertices()) return nullptr;
    // The source's own vertices: its total buffer size would count separate
    // arrays too and over-read its interleaved block.
    const std::uint64_t v = src->get_num_vertices();
    if (v > p_->free_vertices) return nullptr;
    // A source without faces is accepted and gets an empty face range.
    std::uint64_t f = 0;
    if (src->get_num_faces() > 0) {
        // Raw index lists and 16-bit faces are not in the 32-bit face records the copy reads.
        if (src->is_raw_index_mode() || src->get_face_type() != 32 || !src->get_faces_u32()) return nullptr;
        f = src->get_num_faces();
        if (f > p_->free_faces) return nullptr;
    }
    // All checks are done by now, so a refused source leaves the cursors untouched. With 100 free
    // vertices, a source of 24 gets first_vertex 0 and the next one of 40 gets first_vertex 24,
    // leaving 36 free.
    auto* slab = new GeometrySlab();
    slab->source = src;
    slab->num_vertices = v, slab->first_vertex = p_->next_free_vertex;
    p_->next_free_vertex += v, p_->free_vertices -= v;
    slab->num_faces = f, slab->first_face = p_->next_free_face;
    p_->next_free_face += f, p_->free_faces -= f;
    p_->slabs.push_back(slab);
    return slab;
}

void MegaGeometry::upload_slab(GeometrySlab* slab) {
    GeometryCore* store = p_->store;
    if (!slab || !slab->source || !store->has_interleaved_vertices()) return;
    GeometryCore* src = slab->source;
    // The source may have shrunk since alloc_slab: copy no more than both hold.
    const std::uint64_t v = std::min(slab->num_vertices, src->get_num_vertices());
    if (v && src->get_vertex(0))
        std::memcpy(store->get_vertex(slab->first_vertex), src->get_vertex(0), v * sizeof(Vertex));
    const FaceU32* from = src->get_faces_u32();
    FaceU32* to = store->get_faces_u32();
    const std::uint64_t f = std::min(slab->num_faces, src->get_num_faces());
    if (from && to && src->get_face_type() == 32) {
        // Source indices count from the source's own vertex 0, so they move by the slab's start:
        // index 2 in a slab starting at vertex 24 becomes 26.
        const auto base = static_cast<std::uint32_t>(slab->first_vertex);
        for (std::uint64_t k = 0; k < f; ++k) {
            FaceU32& face = to[slab->first_face + k];
            face.a = from[k].a + base, face.b = from[k].b + base, face.c = from[k].c + base;
        }
    }
    // Slabs copied after the first upload must reach the GPU too.
    store->update_interleaved_vertex_array_set_state(true);
    if (f) store->ib_update_faces_list_set_state(true);
}

void MegaGeometry::upload(Renderer* renderer) {
    // Without interleaved vertices in the store there is nothing to send, so calling this before
    // alloc_vb() does nothing.
    if (!renderer || !p_->store->has_interleaved_vertices()) return;
    renderer->geometry_update_buffers(p_->store);
}

void MegaGeometry::bind(Renderer* renderer) {
    if (renderer) renderer->geometry_bind(p_->store);
}

void MegaGeometry::unbind(Renderer* renderer) {
    if (renderer) renderer->geometry_unbind(p_->store);
}

void MegaGeometry::draw_slab(Renderer* renderer, GeometrySlab* slab) {
    if (renderer && slab) renderer->geometry_draw_slab(slab);
}

GeometrySlab* MegaGeometry::get_slab(int id) const {
    for (GeometrySlab* s : p_->slabs)
        if (s->id == id) return s;
    return nullptr;
}

bool MegaGeometry::kill_slab(GeometrySlab* slab) {
    // The search compares pointers without reading through them, so null or an unlisted pointer
    // just returns false. On success the caller's pointer dangles, and the slab's ranges stay used
    // up.
    auto it = std::find(p_->slabs.begin(), p_->slabs.end(), slab);
    if (it == p_->slabs.end()) return false;
    delete *it;
    p_->slabs.erase(it);
    return true;
}

void MegaGeometry::killall_slabs() {
    // Only the records go; the cursors and free counts keep their values, so this alone makes no
    // room for new slabs.
    for (GeometrySlab* s : p_->slabs)
        delete s;
    p_->slabs.clear();
}

void MegaGeometry::cleanup(Renderer* renderer) {
    // The GPU buffers are released while the store still holds its data. Slab records stay listed,
    // so killall_slabs() must run before alloc_vb() or alloc_ib() will accept a new allocation.
    if (renderer) renderer->geometry_free_buffers(p_->store);
    p_->store->free_data();
    p_->vertex_capacity = p_->free_vertices = p_->next_free_vertex = 0;
    p_->face_capacity = p_->free_faces = p_->next_free_face = 0;
}

int MegaGeometry::getid() const { return p_->id; }
GeometryCore* MegaGeometry::get_store() const { return p_->store; }
std::uint64_t MegaGeometry::get_num_slabs() const { return p_->slabs.size(); }
std::uint64_t MegaGeometry::get_vertex_capacity() const { return p_->vertex_capacity; }
std::uint64_t MegaGeometry::get_free_vertices() const { return p_->free_vertices; }
std::uint64_t MegaGeometry::get_face_capacity() const { return p_->face_capacity; }
std::uint64_t MegaGeometry::get_free_faces() const { return p_->free_faces; }

} // namespace qvk
