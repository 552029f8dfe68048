/*
 * Turns an indexed triangle mesh into axis-aligned cubes, one for each grid cell that a triangle
 * overlaps. The input is checked first, then a counting pass over the triangles' cell ranges
 * limits the work, and a second pass tests the cells and collects the occupied ones. Output is
 * built only after that pass succeeds, so a failure at any stage leaves the caller's mesh empty.
 * The range step and the overlap test widen by the same precision and must stay in step, or
 * touching cells would be missed.
 */
#include "qvk/support/voxelizer/voxelizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace qvk::voxelizer {

namespace {

struct V3 {
    double x, y, z;
};

V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Any index other than 0 or 1 gives z.
double axis(V3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

struct Cell {
    std::int64_t i, j, k;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    // Negative indices wrap when cast to unsigned, which is well defined. Cells whose hashes
    // collide are still told apart by operator==.
    std::size_t operator()(const Cell& c) const {
        std::uint64_t h = std::uint64_t(c.i) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(c.j) + 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= std::uint64_t(c.k) + 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return std::size_t(h);
    }
};

struct Triangle {
    V3 p[3];
    float uv[3][2];
};

// Cell coordinates are kept well inside int64 so that ranges and counts of
// cells cannot overflow.
constexpr double kMaxCellCoordinate = 4.0e15;

struct CellRange {
    std::int64_t lo[3], hi[3];
    // Returns kMaxCellTests + 1 as soon as the product would pass the limit. Dividing before
    // multiplying keeps n * span from overflowing.
    std::uint64_t count() const {
        std::uint64_t n = 1;
        for (int a = 0; a < 3; ++a) {
            const std::uint64_t span = std::uint64_t(hi[a] - lo[a]) + 1;
            if (span > kMaxCellTests || n > kMaxCellTests / span) return kMaxCellTests + 1;
            n *= span;
        }
        return n;
    }
};

// Finds the cells whose closed boxes can touch the triangle's widened bounding box. Sizes must be
// above 0, since they divide. On false, range may be only partly written.
bool cell_range(const Triangle& t, const double size[3], double precision, CellRange& range) {
    for (int a = 0; a < 3; ++a) {
        const double lo = std::min({axis(t.p[0], a), axis(t.p[1], a), axis(t.p[2], a)}) - precision;
        const double hi = std::max({axis(t.p[0], a), axis(t.p[1], a), axis(t.p[2], a)}) + precision;
        // Boxes are closed, so a coordinate on a grid plane touches the cells
        // on both sides of it.
        const double clo = std::ceil(lo / size[a] - 1);
        // With size 1 and precision 0, a triangle flat on x = 2 gives ceil(2 - 1) = 1 and floor(2)
        // = 2, so cells 1 and 2 are both tried.
        const double chi = std::floor(hi / size[a]);
        // Must come before the casts, because converting a double outside the int64 range is
        // undefined. The limit is also below 2^52, so index + 0.5 stays exact in a double.
        if (!(std::fabs(clo) < kMaxCellCoordinate && std::fabs(chi) < kMaxCellCoordinate)) return false;
        range.lo[a] = std::int64_t(clo);
        range.hi[a] = std::int64_t(chi);
    }
    return true;
}

// Separating-axis test of a triangle (already moved so the box centre is the
// origin) against a box of half extents h.
bool overlaps(const V3 v[3], V3 h) {
    const V3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    // n need not be unit length, as both sides of the comparison scale with it. A zero n, from an
    // edge parallel to a box axis, gives 0 > 0 and never separates. The comparisons are strict so
    // that mere contact counts as overlap.
    const auto separated = [&](V3 n) {
        const double p0 = dot(v[0], n), p1 = dot(v[1], n), p2 = dot(v[2], n);
        // Half the box's extent along n: for n = (1, 1, 0) and h = (0.5, 0.5, 0.5) it is 1, so a
        // triangle whose projections all exceed 1 is apart.
        const double r = h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    const V3 box_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const V3& b : box_axes)
        if (separated(b)) return false;
    if (separated(cross(e[0], e[1]))) return false;
    for (const V3& b : box_axes)
        for (const V3& edge : e)
            if (separated(cross(b, edge))) return false;
    return true;
}

// Barycentric weights of the point of triangle abc nearest to p.
std::array<double, 3> nearest_point_weights(V3 p, V3 a, V3 b, V3 c) {
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    // The nearest point is corner a when p lies behind a along both edges leaving it. Lines 'b'
    // and 'c' below are tested the same way.
    if (d1 <= 0 && d2 <= 0) return {1, 0, 0};
    const V3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return {0, 1, 0};
    const double vc = d1 * d4 - d3 * d2;
    // vc is the unnormalised weight of c. When it is not positive and p projects between a and b,
    // the nearest point is on edge ab: d1 = 3 and d3 = -1 give w = 3/4 and weights 1/4, 3/4, 0.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double w = d1 / (d1 - d3);
        return {1 - w, w, 0};
    }
    const V3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return {0, 0, 1};
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double w = d2 / (d2 - d6);
        return {1 - w, 0, w};
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {0, 1 - w, w};
    }
    // Here the projection falls inside the triangle. For a = (0, 0, 0), b = (4, 0, 0), c = (0, 4,
    // 0) and p = (1, 1, 5), va, vb, vc are 128, 64, 64, giving weights 0.5, 0.25, 0.25.
    const double denom = va + vb + vc;
    if (denom == 0) return {1.0 / 3, 1.0 / 3, 1.0 / 3}; // degenerate triangle
    const double v = vb / denom, w = vc / denom;
    return {1 - v - w, v, w};
}

struct Occupied {
    Cell cell;
    float u, v;
};

// The six faces in the order of their normals: +x, -x, +y, -y, +z, -z. Each
// face spans its two tangent axes u, v with u x v = normal, so the corners
// base, base + u, base + u + v, base + v run counter-clockwise seen from
// outside.
struct Face {
    int normal_axis;
    bool positive;
    int u_axis, v_axis;
};
// A face's position here is also its normal index, so this order must match the normals written in
// voxelize. Swapping a face's u and v axes would reverse its winding.
constexpr Face kFaces[6] = {{0, true, 1, 2}, {0, false, 2, 1}, {1, true, 2, 0},
                            {1, false, 0, 2}, {2, true, 0, 1}, {2, false, 1, 0}};

void append_cube(const Occupied& o, const double size[3], Mesh& out) {
    const double lo[3] = {double(o.cell.i) * size[0], double(o.cell.j) * size[1], double(o.cell.k) * size[2]};
    for (int f = 0; f < 6; ++f) {
        const Face& face = kFaces[f];
        // Taken before the face's corners are appended. kMaxCells keeps it within 32 bits.
        const auto first = std::uint32_t(out.vertex_count());
        const int corner_u[4] = {0, 1, 1, 0};
        const int corner_v[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
            double p[3] = {lo[0], lo[1], lo[2]};
            if (face.positive) p[face.normal_axis] += size[face.normal_axis];
            p[face.u_axis] += corner_u[c] * size[face.u_axis];
            p[face.v_axis] += corner_v[c] * size[face.v_axis];
            out.vertices.insert(out.vertices.end(), {float(p[0]), float(p[1]), float(p[2]), o.u, o.v});
        }
        // Two triangles share the diagonal from corner 0 to corner 2; the second face of the first
        // cube gets 4, 5, 6 and 4, 6, 7.
        const std::uint32_t tri[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
        out.indices.insert(out.indices.end(), tri, tri + 6);
        out.normal_indices.insert(out.normal_indices.end(), 6, std::uint32_t(f));
    }
}

Result check_input(const float* vertices, std::size_t vertex_count, const std::uint32_t* indices,
                   std::size_t index_count, const double size[3], float precision) {
    for (int a = 0; a < 3; ++a)
        if (!(std::isfinite(size[a]) && size[a] > 0)) return Result::bad_size;
    if (!(std::isfinite(precision) && precision >= 0)) return Result::bad_size;
    if (index_count % 3 != 0 || (index_count && (!indices || !vertices))) return Result::bad_index;
    // triangle_at reads through the indices without a bounds test, so this must pass first.
    for (std::size_t n = 0; n < index_count; ++n)
        if (indices[n] >= vertex_count) return Result::bad_index;
    // Covers vertices that no index uses as well. Only positions are tested; u and v pass through
    // unchecked.
    for (std::size_t n = 0; n < vertex_count; ++n)
        for (int a = 0; a < 3; ++a)
            if (!std::isfinite(vertices[n * 5 + a])) return Result::bad_vertex;
    return Result::ok;
}

Triangle triangle_at(const float* vertices, const std::uint32_t* corner) {
    Triangle t;
    for (int c = 0; c < 3; ++c) {
        const float* v = vertices + std::size_t(corner[c]) * 5;
        t.p[c] = {v[0], v[1], v[2]};
        t.uv[c][0] = v[3];
        t.uv[c][1] = v[4];
    }
    return t;
}

} // namespace

Result voxelize(const float* vertices, std::size_t vertex_count, const std::uint32_t* indices,
                std::size_t index_count, float size_x, float size_y, float size_z, float precision, Mesh& out) {
    // Clears out before the input is read, so vertices and indices must not point into out's own
    // vectors.
    out = Mesh{};
    const double size[3] = {size_x, size_y, size_z};
    if (const Result r = check_input(vertices, vertex_count, indices, index_count, size, precision); r != Result::ok)
        return r;

    // The work is bounded before any of it is done: every triangle's cell
    // range is counted first.
    const std::size_t triangle_count = index_count / 3;
    std::uint64_t tests = 0;
    for (std::size_t t = 0; t < triangle_count; ++t) {
        CellRange range;
        if (!cell_range(triangle_at(vertices, indices + t * 3), size, precision, range))
            return Result::too_many_cells;
        // The sum cannot overflow: it is at most kMaxCellTests beforehand and count() adds at most
        // one more than that. A cell in the ranges of two triangles counts twice.
        tests += range.count();
        if (tests > kMaxCellTests) return Result::too_many_cells;
    }

    // Only the test box grows by precision; the cubes keep the plain cell size.
    const V3 half = {size[0] / 2 + precision, size[1] / 2 + precision, size[2] / 2 + precision};
    std::unordered_map<Cell, std::size_t, CellHash> seen;
    // Cubes are emitted in this list's order, so the output does not depend on the hash map's
    // iteration order.
    std::vector<Occupied> cells;
    for (std::size_t t = 0; t < triangle_count; ++t) {
        const Triangle tri = triangle_at(vertices, indices + t * 3);
        CellRange range;
        // The result can be ignored because the first pass accepted the same triangle with the
        // same arguments.
        cell_range(tri, size, precision, range);
        for (std::int64_t i = range.lo[0]; i <= range.hi[0]; ++i)
            for (std::int64_t j = range.lo[1]; j <= range.hi[1]; ++j)
                for (std::int64_t k = range.lo[2]; k <= range.hi[2]; ++k) {
                    const Cell cell{i, j, k};
                    // The first triangle to overlap a cell decides its u, v, so triangle order
                    // affects the texture coordinates.
                    if (seen.count(cell)) continue;
                    const V3 centre = {(double(i) + 0.5) * size[0], (double(j) + 0.5) * size[1],
                                       (double(k) + 0.5) * size[2]};
                    const V3 moved[3] = {tri.p[0] - centre, tri.p[1] - centre, tri.p[2] - centre};
                    if (!overlaps(moved, half)) continue;
                    if (cells.size() >= kMaxCells) return Result::too_many_cells;
                    // Uses the unmoved corners, since centre is in mesh coordinates too.
                    const auto w = nearest_point_weights(centre, tri.p[0], tri.p[1], tri.p[2]);
                    const float u = float(w[0] * tri.uv[0][0] + w[1] * tri.uv[1][0] + w[2] * tri.uv[2][0]);
                    const float v = float(w[0] * tri.uv[0][1] + w[1] * tri.uv[1][1] + w[2] * tri.uv[2][1]);
                    seen.emplace(cell, cells.size());
                    cells.push_back({cell, u, v});
                }
    }

    out.vertices.reserve(cells.size() * 24 * 5);
    out.indices.reserve(cells.size() * 36);
    out.normal_indices.reserve(cells.size() * 36);
    // Listed in kFaces order, and written even when no cell is occupied.
    out.normals = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    for (const Occupied& o : cells) append_cube(o, size, out);
    return Result::ok;
}

// Returns string literals, which callers must not free. A value outside the enumerators falls
// through to the last return, so the result is never null.
const char* result_text(Result result) {
    switch (result) {
    case Result::ok: return "ok";
    case Result::bad_size: return "voxel sizes must be finite and above 0, the precision finite and not negative";
    case Result::bad_index: return "an index lies outside the vertices";
    case Result::bad_vertex: return "a vertex position is not finite";
    case Result::too_many_cells: return "the mesh spans too many voxels";
    }
    return "unknown result";
}

} // namespace qvk::voxelizer
