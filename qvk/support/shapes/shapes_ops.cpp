// Mesh operations the generators and their callers share.
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "qvk/support/shapes/shapes.h"
#include "qvk/support/shapes/shapes_vec.h"

namespace qvk::shapes {

// Rewrites a mesh in place: splits or merges its points, derives its normals, moves it, or drops
// small triangles. Operations that renumber points build a new mesh and move it over the old one
// at the end, carrying normals and texture coordinates along when present. Only compute_normals
// derives normals, so after an operation that changes the surface they must be computed again by
// the caller. Shared points give smooth normals; after unweld, compute_normals gives flat ones.
void unweld(Mesh& mesh) {
    Mesh out;
    const bool normals = !mesh.normals.empty(), tcoords = !mesh.tcoords.empty();
    out.points.reserve(mesh.triangles.size() * 3);
    // Corner n becomes point n, so a point used by four triangles is written four times and a
    // point used by none disappears.
    for (std::size_t n = 0; n < mesh.triangles.size(); ++n) {
        const std::uint32_t p = mesh.triangles[n];
        out.points.insert(out.points.end(), &mesh.points[p * 3], &mesh.points[p * 3] + 3);
        if (normals) out.normals.insert(out.normals.end(), &mesh.normals[p * 3], &mesh.normals[p * 3] + 3);
        if (tcoords) out.tcoords.insert(out.tcoords.end(), &mesh.tcoords[p * 2], &mesh.tcoords[p * 2] + 2);
        out.triangles.push_back(std::uint32_t(n));
    }
    mesh = std::move(out);
}

namespace {

struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
};
// Different cells may share a hash value; the equality of CellKey tells them apart, so a collision
// costs time but does not change the result.
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        return std::size_t(std::uint64_t(k.x) * 73856093u ^ std::uint64_t(k.y) * 19349663u ^
                           std::uint64_t(k.z) * 83492791u);
    }
};

} // namespace

// Points are hashed into cells of size epsilon; a point is compared with the
// points kept in its cell and the 26 around it, so every pair closer than
// epsilon is found.
void weld(Mesh& mesh, float epsilon) {
    // Written as a negation so that NaN leaves the mesh untouched too, as zero and negative values
    // do.
    if (!(epsilon > 0)) return;
    const std::size_t n = mesh.npoints();
    std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> cells;
    std::vector<std::uint32_t> remap(n);
    Mesh out;
    const bool normals = !mesh.normals.empty(), tcoords = !mesh.tcoords.empty();
    for (std::size_t i = 0; i < n; ++i) {
        // Floor keeps cells one epsilon wide across zero: a coordinate of -0.5 epsilon falls in
        // cell -1, where truncation would put it in cell 0 beside +0.5 epsilon.
        const V3 p = point(mesh, i);
        const CellKey key{std::int64_t(std::floor(p.x / epsilon)), std::int64_t(std::floor(p.y / epsilon)),
                          std::int64_t(std::floor(p.z / epsilon))};
        std::int64_t found = -1;
        for (int dx = -1; dx <= 1 && found < 0; ++dx)
            for (int dy = -1; dy <= 1 && found < 0; ++dy)
                for (int dz = -1; dz <= 1 && found < 0; ++dz) {
                    const auto it = cells.find({key.x + dx, key.y + dy, key.z + dz});
                    if (it == cells.end()) continue;
                    // Compares with kept points only, so merging does not chain: points at 0, 0.6
                    // and 1.2 epsilon, in that order, leave 0 and 1.2. The first match found is
                    // taken, not the nearest.
                    for (std::uint32_t kept : it->second)
                        if (length(point(out, kept) - p) < epsilon) {
                            found = kept;
                            break;
                        }
                }
        if (found >= 0) {
            remap[i] = std::uint32_t(found);
            continue;
        }
        const auto index = std::uint32_t(out.npoints());
        remap[i] = index;
        cells[key].push_back(index);
        out.points.insert(out.points.end(), &mesh.points[i * 3], &mesh.points[i * 3] + 3);
        if (normals) out.normals.insert(out.normals.end(), &mesh.normals[i * 3], &mesh.normals[i * 3] + 3);
        if (tcoords) out.tcoords.insert(out.tcoords.end(), &mesh.tcoords[i * 2], &mesh.tcoords[i * 2] + 2);
    }
    out.triangles.reserve(mesh.triangles.size());
    // Triangles are renumbered but not dropped. One whose corners merged now repeats an index and
    // has no area; remove_degenerate with a positive min_area takes it out.
    for (std::uint32_t t : mesh.triangles) out.triangles.push_back(remap[t]);
    mesh = std::move(out);
}

void compute_normals(Mesh& mesh) {
    std::vector<V3> sum(mesh.npoints(), V3{0, 0, 0});
    for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
        const std::uint32_t* c = &mesh.triangles[t];
        // The order of the two edges puts the normal on the side from which the corners run
        // counter-clockwise. Corners (0,0,0), (2,0,0), (0,1,0) give (0,0,2), for an area of 1.
        const V3 n = cross(point(mesh, c[1]) - point(mesh, c[0]), point(mesh, c[2]) - point(mesh, c[0]));
        for (int k = 0; k < 3; ++k) sum[c[k]] = sum[c[k]] + n; // |n| is twice the area: area weighting
    }
    mesh.normals.resize(mesh.points.size());
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const V3 n = normalized(sum[i]);
        mesh.normals[i * 3] = float(n.x);
        mesh.normals[i * 3 + 1] = float(n.y);
        mesh.normals[i * 3 + 2] = float(n.z);
    }
}

void translate(Mesh& mesh, float x, float y, float z) {
    for (std::size_t i = 0; i < mesh.points.size(); i += 3) {
        mesh.points[i] += x;
        mesh.points[i + 1] += y;
        mesh.points[i + 2] += z;
    }
}

// Filters the index list only. Points that lose their last triangle stay, so the remaining indices
// and the normals keep their meaning.
void remove_degenerate(Mesh& mesh, float min_area) {
    std::vector<std::uint32_t> kept;
    kept.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
        const std::uint32_t* c = &mesh.triangles[t];
        const double area =
            0.5 * length(cross(point(mesh, c[1]) - point(mesh, c[0]), point(mesh, c[2]) - point(mesh, c[0])));
        if (area >= min_area) kept.insert(kept.end(), c, c + 3);
    }
    mesh.triangles = std::move(kept);
}

} // namespace qvk::shapes
