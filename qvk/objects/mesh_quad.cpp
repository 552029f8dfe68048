// MeshQuad, MeshQuadHud and MeshTriangle.
#include "qvk/objects/mesh_quad.h"

#include "qvk/objects/mesh_generator_private.h"

namespace qvk {

namespace {

// Four corners counter-clockwise from +z, the side the normals face.
bool write_quad(Mesh& mesh, const vec3 (&corners)[4]) {
    // Stops here when there is no room, before any vertex or face is written.
    if (!generator::allocate(mesh, 4, 2)) return false;
    // Listed in the order of the corners, so u grows with x and v with y.
    static const vec4 kUv[4] = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 1}};
    MeshData& d = *mesh.get_mesh_data();
    generator::VertexWriter out(d);
    for (std::uint64_t i = 0; i < 4; ++i)
        out.set(i, corners[i], vec3(0.0f, 0.0f, 1.0f), kUv[i], generator::kWhite);
    generator::FaceWriter faces(d);
    // Corners arrive as lower left, upper left, upper right, lower right. Taking 0, 3, 2 and 0, 2,
    // 1 therefore turns counter-clockwise seen from +z, in line with the normals.
    faces.set(0, 0, 3, 2);
    faces.set(1, 0, 2, 1);
    return true;
}

// Centres the rectangle on the origin: w = 10 and h = 4 give corners from (-5, -2, 0) to (5, 2,
// 0). The order must stay the one write_quad indexes, and update_params relies on it to move each
// vertex to its own corner.
void quad_corners(float w, float h, vec3 (&out)[4]) {
    out[0] = vec3(-w / 2, -h / 2, 0.0f), out[1] = vec3(-w / 2, h / 2, 0.0f);
    out[2] = vec3(w / 2, h / 2, 0.0f), out[3] = vec3(w / 2, -h / 2, 0.0f);
}

} // namespace

MeshQuad::MeshQuad() {
    set_type(NODE_TYPE_MESH_QUAD);
}

MeshQuad::MeshQuad(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_QUAD);
}

bool MeshQuad::set_build_params(float w, float h) {
    width = w, height = h;
    update_build_state(true);
    return true;
}

bool MeshQuad::build(Node*) {
    return generator::build(*this, "MeshQuad", [this] { return _build_quad(width, height); });
}

bool MeshQuad::_build_quad(float w, float h) {
    if (!generator::finite_sizes(*this, "MeshQuad", {w, h})) return false;
    vec3 corners[4];
    quad_corners(w, h, corners);
    if (!write_quad(*this, corners)) return false;
    if (!generator::allocate_quad_edges(*this, 1)) return false;
    // The corners go in ring order, so the outline follows the four sides and leaves out the
    // diagonal 0-2 shared by the triangles.
    generator::QuadEdgeWriter(*get_mesh_data()).cell(0, 0, 1, 2, 3);
    return true;
}

// Rewrites positions only: normals, texture coordinates and indices do not depend on the size.
// Without stored geometry it fails before width and height change; otherwise they are updated too,
// so a later build gives the same size.
bool MeshQuad::update_params(float w, float h) {
    MeshData* d = generator::store(*this, "MeshQuad");
    if (!d) return false;
    width = w, height = h;
    vec3 corners[4];
    quad_corners(w, h, corners);
    generator::VertexWriter out(*d);
    for (std::uint64_t i = 0; i < 4; ++i)
        out.position(i, corners[i]);
    return true;
}

// --- MeshQuadHud --------------------------------------------------------------------------------

MeshQuadHud::MeshQuadHud() {
    set_type(NODE_TYPE_MESH_QUAD_HUD);
}

MeshQuadHud::MeshQuadHud(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_QUAD_HUD);
}

bool MeshQuadHud::build(Node*) {
    return generator::build(*this, "MeshQuadHud", [this] { return _build_quad_hud(); });
}

bool MeshQuadHud::_build_quad_hud() {
    // Same corner order as quad_corners, which makes each corner's x and y equal its texture
    // coordinates.
    const vec3 corners[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    return write_quad(*this, corners);
}

// --- MeshTriangle -------------------------------------------------------------------------------

MeshTriangle::MeshTriangle() {
    set_type(NODE_TYPE_MESH_TRIANGLE);
    update_build_state(true);
}

MeshTriangle::MeshTriangle(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_TRIANGLE);
    update_build_state(true);
}

bool MeshTriangle::set_build_params(const vec4& a, const vec4& b, const vec4& c) {
    corners[0] = a, corners[1] = b, corners[2] = c;
    update_build_state(true);
    return true;
}

bool MeshTriangle::build(Node*) {
    return generator::build(*this, "MeshTriangle",
                            [this] { return _build_triangle(corners[0], corners[1], corners[2]); });
}

bool MeshTriangle::_build_triangle(const vec4& a, const vec4& b, const vec4& c) {
    // The w components are left out of the check because nothing below reads them.
    if (!generator::finite_sizes(*this, "MeshTriangle", {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}))
        return false;
    if (!generator::allocate(*this, 3, 1)) return false;
    static const vec4 kColors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    static const vec4 kUv[3] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    const vec4* p[3] = {&a, &b, &c};
    MeshData& d = *get_mesh_data();
    generator::VertexWriter out(d);
    for (std::uint64_t i = 0; i < 3; ++i)
        out.set(i, vec3(p[i]->x, p[i]->y, p[i]->z), vec3(0.0f, 0.0f, 1.0f), kUv[i], kColors[i]);
    // The normals face +z: corners that run clockwise from there are written the other way round.
    const float turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    generator::FaceWriter(d).set(0, 0, turn < 0.0f ? 2 : 1, turn < 0.0f ? 1 : 2);
    return true;
}

bool MeshQuad::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

bool MeshQuadHud::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

bool MeshTriangle::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
