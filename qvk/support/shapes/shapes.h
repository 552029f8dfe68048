#pragma once
// Procedural shape generators: the five platonic solids, a cube, a subdivided
// sphere, parametric surfaces (sphere, Klein bottle, trefoil knot), a rock and
// an L-system that grows tubes from a small program text. Meshes are plain
// arrays with 32-bit indices; every triangle winds counter-clockwise seen from
// the side its normals point to.
//
// Every generator keeps its state local (no process-wide random numbers, no
// static tables that change), so two threads may build at once and a build
// repeats exactly. Only what the engine calls is offered, so the module can be
// exchanged for another shape library without touching the callers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/api.h"

namespace qvk::shapes {

struct Mesh {
    std::vector<float> points;           // x, y, z per point
    std::vector<std::uint32_t> triangles; // three point indices each
    std::vector<float> normals;          // x, y, z per point, or empty
    std::vector<float> tcoords;          // u, v per point, or empty

    std::size_t npoints() const { return points.size() / 3; }
    std::size_t ntriangles() const { return triangles.size() / 3; }
};

// The solids' corner and triangle tables, with the corners as written (the
// tetrahedron's at distance sqrt(3), the cube's at (+-1, +-1, +-1) ...).
struct SolidTable {
    const float* points;
    int npoints;
    const std::uint16_t* triangles;
    int ntriangles;
};
// faces: 4, 6, 8, 12 or 20; any other count gives the tetrahedron's table.
QVK_API SolidTable solid_table(int faces);

// The solids at unit radius, with shared corners.
QVK_API Mesh create_tetrahedron();
QVK_API Mesh create_octahedron();
QVK_API Mesh create_dodecahedron();
QVK_API Mesh create_icosahedron();
// The unit cube [0, 1]^3, eight corners, twelve triangles.
QVK_API Mesh create_cube();

// The icosahedron subdivided n times (each triangle into four), on the unit
// sphere, welded: 10 x 4^n + 2 points, 20 x 4^n triangles. False for n < 0 or
// a mesh past kMaxPoints.
QVK_API bool create_subdivided_sphere(int subdivisions, Mesh& out);

// Grids of (slices + 1) x (stacks + 1) points over a parametric surface, with
// texture coordinates (u along the slices, v along the stacks) and normals.
// False when slices or stacks are below 3 or the grid passes kMaxPoints. The
// sphere drops the zero-area triangles at its poles.
QVK_API bool create_parametric_sphere(int slices, int stacks, Mesh& out);
QVK_API bool create_klein_bottle(int slices, int stacks, Mesh& out);
// A tube around a trefoil knot that fits in a sphere of the given radius.
QVK_API bool create_trefoil_knot(int slices, int stacks, float radius, Mesh& out);

// A subdivided sphere whose points are moved in and out by two octaves of 2D
// simplex noise seeded by seed; welded, with normals, no texture coordinates.
QVK_API bool create_rock(int seed, int subdivisions, Mesh& out);

// Grows tubes by a program of command-argument pairs, split on any white
// space ("rx - 15" is rx -15: a lone sign joins the next number):
//   tx ty tz N | rx ry rz DEGREES | sx sy sz N   move, turn or scale the turtle
//   shape tube                                  a tube of length 1 along the turtle's z
//   shape connect                               a tube from the last tube's end to here
//   call NAME                                   run a rule one level deeper
//   rule NAME[.WEIGHT]                          starts a rule; rules of one name are
//                                               alternatives, drawn by weight
// The commands before the first rule are the program's start. A call runs on a
// copy of the turtle and leaves the caller's as it was; calls past max_depth
// do nothing. Alternatives are drawn from a generator seeded the same at every
// build. False, with the reason in error, for: slices below 3, max_depth below
// 1, an odd number of words, a trailing "rule", a call of a rule no one
// defines, "shape connect" before any tube, a number that does not parse, an
// unknown command or shape, or a mesh past kMaxPoints.
QVK_API bool create_lsystem(const char* program, int slices, int max_depth, Mesh& out, std::string* error);

// 2^24 points: past this a generator stops with false.
inline constexpr std::size_t kMaxPoints = std::size_t(1) << 24;

// Gives every triangle corner its own point (points in triangle order).
QVK_API void unweld(Mesh& mesh);
// Merges points closer than epsilon, keeping the first of each group.
QVK_API void weld(Mesh& mesh, float epsilon);
// Point normals: the normalised sum of the normals of the triangles using
// each point, weighted by their areas.
QVK_API void compute_normals(Mesh& mesh);
QVK_API void translate(Mesh& mesh, float x, float y, float z);
// Drops triangles whose area is below min_area.
QVK_API void remove_degenerate(Mesh& mesh, float min_area);

} // namespace qvk::shapes
