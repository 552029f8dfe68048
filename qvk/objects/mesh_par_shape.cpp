// MeshParShape.
#include "qvk/objects/mesh_par_shape.h"

#include "qvk/core/log_mgr.h"
#include "qvk/objects/mesh_generator_private.h"
#include "qvk/support/shapes/shapes.h"

#include <cstring>
#include <functional>

namespace qvk {

namespace {

// 25 lines joined by single newlines, no newline after the last.
constexpr const char* kBuiltinProgram = "  sx 2 sy 2 \n"
                                        "  ry 90 rx 90 \n"
                                        "  shape tube rx 15  call rlimb rx - 15 \n"
                                        "  shape tube rx - 15 call llimb rx 15 \n"
                                        "  shape tube ry 15  call rlimb ry - 15 \n"
                                        "  shape tube ry 15  call llimb ry - 15 \n"
                                        "  rule rlimb \n"
                                        "   sx 0.925 sy 0.925 tz 1 rx 1.2 \n"
                                        "   call rlimb2 \n"
                                        "  rule rlimb2.1 \n"
                                        "   shape connect \n"
                                        "   call rlimb \n"
                                        "  rule rlimb2.1 \n"
                                        "   rx 15  shape tube call rlimb rx - 15 \n"
                                        "   rx - 15 shape tube call llimb rx 15 \n"
                                        "  rule rlimb.1 \n"
                                        "   call llimb \n"
                                        "  rule llimb.1 \n"
                                        "   call rlimb \n"
                                        "  rule llimb.10 \n"
                                        "   sx 0.925 sy 0.925 \n"
                                        "   tz 1 \n"
                                        "   rx - 1.2 \n"
                                        "   shape connect \n"
                                        "   call llimb ";

// What build_shape does to a shape once its generator has succeeded. Unweld also recomputes the
// normals; TranslateUnweld moves the shape first.
enum class After { Nothing, Unweld, TranslateUnweld };

} // namespace

// name_ starts out empty, which matches no generator, so a default shape is chosen here to make an
// unconfigured object buildable.
MeshParShape::MeshParShape() {
    set_type(NODE_TYPE_MESH_PAR_SHAPE);
    update_build_state(true);
    set_shape_type("trefoil_knot");
}

MeshParShape::MeshParShape(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_PAR_SHAPE);
    update_build_state(true);
    set_shape_type("trefoil_knot");
}

// The qualified call names the base cleanup directly and passes no renderer; the override in this
// class would only forward to it.
MeshParShape::~MeshParShape() {
    Mesh::_cleanup(nullptr);
}

const char* MeshParShape::builtin_lsystem_program() {
    return kBuiltinProgram;
}

// Clearing the whole array and copying at most 63 characters leaves the last byte zero, so the
// name is terminated even when it is cut. The name is not checked against the known shapes until
// build_shape.
void MeshParShape::set_shape_type(const char* name) {
    if (!name || !*name) return;
    std::memset(name_, 0, sizeof(name_));
    std::strncpy(name_, name, sizeof(name_) - 1);
}

// slices_ and stacks_ are shared by the knot, the Klein bottle and the parametric sphere, and
// slices_ also by the L-system. Setting them for one shape therefore changes them for the others.
void MeshParShape::set_build_params_trefoil_knot(int slices, int stacks) {
    slices_ = slices, stacks_ = stacks;
}
void MeshParShape::set_build_params_klein_bottle(int slices, int stacks) {
    set_build_params_trefoil_knot(slices, stacks);
}
void MeshParShape::set_build_params_parametric_sphere(int slices, int stacks) {
    set_build_params_trefoil_knot(slices, stacks);
}
// Shares subdivisions_ with the rock, so the later of the two calls decides for both shapes.
void MeshParShape::set_build_params_subdivided_sphere(int subdivisions) {
    subdivisions_ = subdivisions;
}
void MeshParShape::set_build_params_rock(int seed, int subdivisions) {
    seed_ = seed, subdivisions_ = subdivisions;
}

void MeshParShape::set_build_params_lsystem(int slices, int max_depth, const char* program) {
    slices_ = slices, max_depth_ = max_depth;
    // The host's text may not outlive this call: keep a copy.
    has_program_ = program && *program;
    // The flag picks the empty string for a null pointer, which must not be assigned to a
    // std::string.
    program_ = has_program_ ? program : "";
}

// A pointer to the host's program points into program_, so it holds only until the next
// set_build_params_lsystem call or the end of this object.
const char* MeshParShape::get_lsystem_program() const {
    return has_program_ ? program_.c_str() : kBuiltinProgram;
}

bool MeshParShape::build(Node*) {
    return generator::build(*this, "MeshParShape", [this] { return build_shape(); });
}

bool MeshParShape::_cleanup(Renderer* renderer) {
    return Mesh::_cleanup(renderer);
}

// Looks up the generator by name, runs it into a local shape, applies the follow-up steps, then
// copies the result into the mesh. The mesh is not allocated before the generator succeeds,
// because the counts are known only then.
bool MeshParShape::build_shape() {
    // The generator lambdas write to these two locals by reference, so both must outlive the table
    // below.
    shapes::Mesh shape;
    std::string error;
    // Adapts a parameterless create function to the bool form used by the table; the comma
    // expression stores the shape and reports success. create is captured by value because it is a
    // parameter that ends when solid returns, while shape belongs to the enclosing method.
    const auto solid = [&](shapes::Mesh (*create)()) {
        return [&shape, create] { return shape = create(), true; };
    };
    struct Generator {
        const char* name;
        After after;
        std::function<bool()> make;
    };
    // Built on each call, since the entries capture this and the locals. The parameters are read
    // only when make runs, and the L-system is the one entry that can fill error.
    const Generator generators[] = {
        {"dodecahedron", After::Unweld, solid(shapes::create_dodecahedron)},
        {"icosahedron", After::Unweld, solid(shapes::create_icosahedron)},
        {"octohedron", After::Unweld, solid(shapes::create_octahedron)},
        {"tetrahedron", After::Unweld, solid(shapes::create_tetrahedron)},
        {"cube", After::TranslateUnweld, solid(shapes::create_cube)},
        {"subdivided_sphere", After::Unweld,
         [&] { return shapes::create_subdivided_sphere(subdivisions_, shape); }},
        {"trefoil_knot", After::Nothing,
         [&] { return shapes::create_trefoil_knot(slices_, stacks_, 1.0f, shape); }},
        {"klein_bottle", After::Nothing,
         [&] { return shapes::create_klein_bottle(slices_, stacks_, shape); }},
        {"sphere", After::Nothing, [&] { return shapes::create_parametric_sphere(slices_, stacks_, shape); }},
        {"rock", After::Nothing, [&] { return shapes::create_rock(seed_, subdivisions_, shape); }},
        {"lsystem", After::Nothing,
         [&] { return shapes::create_lsystem(get_lsystem_program(), slices_, max_depth_, shape, &error); }},
    };
    // The names are distinct, so at most one entry matches although the loop runs on. They are all
    // shorter than 63 characters, so the comparison includes their terminator: "cubes" does not
    // select "cube".
    const Generator* picked = nullptr;
    for (const Generator& g : generators)
        if (std::strncmp(name_, g.name, sizeof(name_) - 1) == 0) picked = &g;
    if (!picked) {
        LogMgr::get().tracef_error("MeshParShape %s - unknown shape name \"%s\".", get_name(), name_);
        return false;
    }
    if (!picked->make()) {
        // An error text can only come from the L-system. A failure without one, whichever the
        // shape, gets the general message with the shape name.
        if (!error.empty())
            LogMgr::get().tracef_error("MeshParShape %s - lsystem: %s", get_name(), error.c_str());
        else
            LogMgr::get().tracef_error("MeshParShape %s - the %s generator refused its parameters.",
                                       get_name(), name_);
        return false;
    }
    const After after = picked->after;
    if (after == After::TranslateUnweld) shapes::translate(shape, -0.5f, -0.5f, -0.5f);
    // Unwelding comes before the normals so that they are computed on the separated corners rather
    // than on points shared between faces.
    if (after != After::Nothing) {
        shapes::unweld(shape);
        shapes::compute_normals(shape);
    }
    // The copy loop reads three floats per point from normals, so a shape that arrives without
    // them must get them first.
    if (shape.normals.empty()) shapes::compute_normals(shape);
    if (!generator::allocate(*this, shape.npoints(), shape.ntriangles())) return false;
    MeshData& d = *get_mesh_data();
    generator::VertexWriter out(d);
    // Texture coordinates are optional; without them each vertex gets a default vec4.
    const bool uvs = !shape.tcoords.empty();
    for (std::uint64_t i = 0; i < shape.npoints(); ++i) {
        // Flat arrays: three floats per point and normal, two per texture coordinate. Point 5
        // starts at points[15], and its coordinate at tcoords[10].
        const float* p = &shape.points[3 * i];
        const float* n = &shape.normals[3 * i];
        const vec4 uv = uvs ? vec4(shape.tcoords[2 * i], shape.tcoords[2 * i + 1], 0.0f, 1.0f) : vec4();
        out.set(i, vec3(p[0], p[1], p[2]), vec3(n[0], n[1], n[2]), uv, generator::kWhite);
    }
    generator::FaceWriter faces(d);
    // Vertices were written in the shape's own order, so its triangle indexes carry over
    // unchanged.
    for (std::uint64_t f = 0; f < shape.ntriangles(); ++f)
        faces.set(f, shape.triangles[3 * f], shape.triangles[3 * f + 1], shape.triangles[3 * f + 2]);
    return true;
}

bool MeshParShape::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
