// MeshBox and MeshBox8v.
#include "qvk/objects/mesh_box.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>

namespace qvk {

namespace {

// One box face: the axes its grid walks (outer a, inner b), the axis it
// stands on and which side, how u and v run, and the six grid points of a
// cell's two triangles.
struct BoxFace {
    // Axis numbers, 0 for x, 1 for y and 2 for z, which index the size and segment arrays of
    // BoxShape. The three must differ, or a coordinate would be left unset.
    int outer, inner, fixed;
    float side;
    bool flip_u, flip_v;
    int cell[6][2];
};

// Offsets (a, b) from a cell's first grid point, both triangles sharing the diagonal from (0, 0)
// to (1, 1). A and C wind one way in the (a, b) plane and B the other; C is A with its second
// triangle starting at another corner.
constexpr int kCellA[6][2] = {{1, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 1}};
constexpr int kCellB[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
constexpr int kCellC[6][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 0}};

struct BoxFaces {
    BoxFace f[6];
};

constexpr BoxFace make_face(int outer, int inner, int fixed, float side, bool fu, bool fv,
                            const int (&c)[6][2]) {
    // The empty braces zero the cell array, so no element is unset while the table is evaluated as
    // a constant.
    BoxFace face{outer, inner, fixed, side, fu, fv, {}};
    for (int k = 0; k < 6; ++k)
        face.cell[k][0] = c[k][0], face.cell[k][1] = c[k][1];
    return face;
}

// The order fixes each face's vertex range and the meaning of the tiling arrays. The cell pattern
// makes triangles run counter-clockwise seen from outside: on the X faces, outer z cross inner y
// points to -X, so -X takes kCellB and +X the opposite winding.
constexpr BoxFaces kFaces = {{
    make_face(2, 1, 0, 1.0f, false, true, kCellA),   // +X
    make_face(2, 1, 0, -1.0f, false, false, kCellB), // -X
    make_face(2, 0, 1, 1.0f, false, true, kCellB),   // +Y
    make_face(2, 0, 1, -1.0f, false, false, kCellC), // -Y
    make_face(1, 0, 2, 1.0f, false, false, kCellC),  // +Z
    make_face(1, 0, 2, -1.0f, true, false, kCellB),  // -Z
}};

struct BoxShape {
    float size[3];
    int segments[3];

    // Six vertices for each grid cell, so a face of 2 by 2 segments has 24.
    std::uint64_t face_vertices(const BoxFace& f) const {
        return generator::mul(
            6, generator::mul(generator::count(segments[f.outer]), generator::count(segments[f.inner])));
    }
    // Corner (a, b) of a face: position and texture coordinate.
    vec3 position(const BoxFace& f, int a, int b) const {
        float p[3];
        p[f.fixed] = f.side * size[f.fixed] * 0.5f;
        // Grid index 0 lands on the negative side and the segment count on the positive one: size
        // 2 with 2 segments gives -1, 0 and 1. Segment counts must be at least 1 here, as they
        // divide.
        p[f.outer] = static_cast<float>(a) * size[f.outer] / static_cast<float>(segments[f.outer]) -
                     size[f.outer] * 0.5f;
        p[f.inner] = static_cast<float>(b) * size[f.inner] / static_cast<float>(segments[f.inner]) -
                     size[f.inner] * 0.5f;
        return vec3(p[0], p[1], p[2]);
    }
    vec4 uv(const BoxFace& f, int a, int b) const {
        // u follows the inner axis and v the outer one, each from 0 to 1 over the whole face
        // rather than over a cell.
        const float u = static_cast<float>(b) / static_cast<float>(segments[f.inner]);
        const float v = static_cast<float>(a) / static_cast<float>(segments[f.outer]);
        return vec4(f.flip_u ? 1.0f - u : u, f.flip_v ? 1.0f - v : v, 1.0f, 1.0f);
    }
    vec3 normal(const BoxFace& f) const {
        float n[3] = {0.0f, 0.0f, 0.0f};
        n[f.fixed] = f.side;
        return vec3(n[0], n[1], n[2]);
    }
    // Calls visit(vertex index, face, a, b) for every vertex in build order.
    template <class Visit> void walk(Visit&& visit) const {
        // Building and resizing both take their vertex numbers from this walk, which is what lets
        // a resize write in place. The segment counts must still be those of the build. With 2
        // segments on each axis, +Y starts at vertex 48.
        std::uint64_t i = 0;
        for (const BoxFace& f : kFaces.f)
            for (int a = 0; a < segments[f.outer]; ++a)
                for (int b = 0; b < segments[f.inner]; ++b)
                    for (const auto& c : f.cell)
                        visit(i++, f, a + c[0], b + c[1]);
    }
};

BoxShape shape_of(const MeshBox& box) {
    return {{box.width, box.height, box.depth}, {box.segments_x, box.segments_y, box.segments_z}};
}

} // namespace

MeshBox::MeshBox() {
    set_type(NODE_TYPE_MESH_BOX);
    update_build_state(true);
}

MeshBox::MeshBox(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_BOX);
    update_build_state(true);
}

// The fields are public, but writing them directly does not raise the build state as this does.
bool MeshBox::set_build_params(float w, float h, float d, int sx, int sy, int sz) {
    width = w, height = h, depth = d;
    segments_x = sx, segments_y = sy, segments_z = sz;
    update_build_state(true);
    return true;
}

bool MeshBox::build(Node*) {
    return generator::build(*this, "MeshBox", [this] { return _build_box(); });
}

bool MeshBox::_build_box() {
    // Clamped in the fields themselves, so that shape_of() later sees the same grid that was
    // allocated.
    segments_x = std::max(segments_x, 1), segments_y = std::max(segments_y, 1),
    segments_z = std::max(segments_z, 1);
    if (!generator::finite_sizes(*this, "MeshBox", {width, height, depth})) return false;
    const std::uint64_t sx = generator::count(segments_x), sy = generator::count(segments_y),
                        sz = generator::count(segments_z);
    // Two triangles per cell and two opposite faces per pair of axes make the factor 4. With 2
    // segments on each axis that is 4 * (4 + 4 + 4) = 48 triangles and 144 vertices.
    const std::uint64_t faces =
        generator::mul(4, generator::add(generator::add(generator::mul(sy, sz), generator::mul(sx, sy)),
                                         generator::mul(sx, sz)));
    if (!generator::allocate(*this, generator::mul(faces, 3), faces)) return false;
    _build_vertices_list();
    set_vertices_color(generator::kWhite);
    generator::FaceWriter out(*get_mesh_data());
    // The walk emits whole triangles with no shared vertices, so triangle k simply takes the next
    // three indexes.
    for (std::uint64_t k = 0; k < faces; ++k)
        out.set(k, static_cast<std::uint32_t>(3 * k), static_cast<std::uint32_t>(3 * k + 1),
                static_cast<std::uint32_t>(3 * k + 2));
    return true;
}

void MeshBox::_build_vertices_list() {
    generator::VertexWriter out(*get_mesh_data());
    const BoxShape s = shape_of(*this);
    s.walk([&](std::uint64_t i, const BoxFace& f, int a, int b) {
        out.position(i, s.position(f, a, b));
        out.normal(i, s.normal(f));
        out.uv(i, s.uv(f, a, b));
    });
}

// Normals and texture coordinates don't depend on the size, so they are left alone and an earlier
// tiling survives a resize.
void MeshBox::_update_vertices_position() {
    MeshData* d = get_mesh_data();
    if (!d) return;
    generator::VertexWriter out(*d);
    const BoxShape s = shape_of(*this);
    s.walk([&](std::uint64_t i, const BoxFace& f, int a, int b) { out.position(i, s.position(f, a, b)); });
}

bool MeshBox::update_size(float w, float h, float d) {
    // Tested before the fields change, so a refused call keeps the old sizes.
    if (!generator::store(*this, "MeshBox")) return false;
    width = w, height = h, depth = d;
    _update_vertices_position();
    return true;
}

bool MeshBox::update_vertices_uv_tiling(const int* flags, const vec2* factors) {
    // Both arrays must hold six entries, one per face.
    if (!flags || !factors) return false;
    MeshData* d = generator::store(*this, "MeshBox");
    if (!d) return false;
    const BoxShape s = shape_of(*this);
    std::uint64_t first = 0;
    for (int k = 0; k < 6; ++k) {
        const std::uint64_t n = s.face_vertices(kFaces.f[k]);
        // The flag is tested inside the loop so that a skipped face still moves first on to the
        // next range. The bound on the vertex count stops the loop if the segment fields have
        // grown since the build.
        for (std::uint64_t i = first; flags[k] != 0 && i < first + n && i < d->get_num_vertices(); ++i) {
            vec4 t = d->get_uv0(i);
            // Scales what is stored, so calls add up: a factor of 2 applied twice tiles four
            // times.
            t.x *= factors[k].x, t.y *= factors[k].y;
            d->set_uv0(i, t);
        }
        first += n;
    }
    return true;
}

// --- MeshBox8v ----------------------------------------------------------------------------------

MeshBox8v::MeshBox8v() {
    set_type(NODE_TYPE_MESH_BOX_8V);
    update_build_state(true);
}

MeshBox8v::MeshBox8v(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_BOX_8V);
    update_build_state(true);
}

bool MeshBox8v::set_build_params(float w, float h, float d) {
    width = w, height = h, depth = d;
    update_build_state(true);
    return true;
}

bool MeshBox8v::build(Node*) {
    return generator::build(*this, "MeshBox8v", [this] { return _build_box(); });
}

bool MeshBox8v::_build_box() {
    if (!generator::finite_sizes(*this, "MeshBox8v", {width, height, depth})) return false;
    if (!generator::allocate(*this, 8, 12)) return false;
    _update_vertices();
    // Written outside-in and flipped, as the corner order reads most easily that way.
    static constexpr std::uint32_t kTriangles[12][3] = {{0, 1, 2}, {2, 3, 0}, {4, 5, 6}, {6, 7, 4},
                                                        {3, 2, 5}, {5, 4, 3}, {7, 6, 1}, {1, 0, 7},
                                                        {1, 6, 5}, {5, 2, 1}, {3, 4, 7}, {7, 0, 3}};
    {
        generator::FaceWriter out(*get_mesh_data());
        for (std::uint64_t k = 0; k < 12; ++k)
            out.set(k, kTriangles[k][0], kTriangles[k][1], kTriangles[k][2]);
    }
    // Triangle 0, 1, 2 lies on the +Z side but runs clockwise seen from outside, so its face
    // normal points to -Z until this call.
    flip_faces();
    set_vertices_color(generator::kWhite);
    return true;
}

void MeshBox8v::_update_vertices() {
    MeshData* d = get_mesh_data();
    if (!d) return;
    const float x = width * 0.5f, y = height * 0.5f, z = depth * 0.5f;
    // Corners 0 to 3 go round the +Z side and 4 to 7 round the -Z side; kTriangles depends on this
    // order.
    const vec3 corners[8] = {{-x, -y, z}, {-x, y, z}, {x, y, z},   {x, -y, z},
                             {x, -y, -z}, {x, y, -z}, {-x, y, -z}, {-x, -y, -z}};
    generator::VertexWriter out(*d);
    for (std::uint64_t i = 0; i < 8; ++i) {
        // The box is centred on the origin, so a corner's position is also its outward direction.
        // For a cube each component becomes about 0.577 in magnitude.
        vec3 n = corners[i];
        n.normalize();
        out.position(i, corners[i]);
        out.normal(i, n);
    }
}

bool MeshBox8v::update_params(float w, float h, float d) {
    if (!generator::store(*this, "MeshBox8v")) return false;
    width = w, height = h, depth = d;
    // Unlike those of MeshBox, these normals change with the proportions, so they are rewritten
    // together with the positions.
    _update_vertices();
    return true;
}

bool MeshBox::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

bool MeshBox8v::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
