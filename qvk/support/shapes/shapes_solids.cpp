// The platonic solids, the cube, the subdivided sphere and the rock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "qvk/support/shapes/shapes.h"
#include "qvk/support/shapes/shapes_vec.h"

namespace qvk::shapes {

namespace {

// Builds closed shapes from constant corner and triangle tables. solid_table lends the tables out
// as pointers, and from_table copies them into a mesh, with the corners moved to unit radius on
// request. The subdivided sphere starts from the icosahedron and splits its triangles level by
// level; the rock takes that sphere and shifts its points along their radii by seeded noise.
// Nothing here changes shared state, so a build depends on its arguments alone.
constexpr float P = 1.618034f; // the golden ratio
constexpr float Q = 0.618034f; // its inverse

// clang-format off
constexpr float kTetraPoints[] = {1, 1, 1,  1, -1, -1,  -1, 1, -1,  -1, -1, 1};
// Triangle n leaves out corner n and so faces away from it.
constexpr std::uint16_t kTetraTriangles[] = {3, 2, 1,  2, 3, 0,  1, 0, 3,  0, 1, 2};

// The index spells the signs: 4 for negative x, 2 for negative y, 1 for negative z. Corner 5 is 4
// + 1, so (-1, 1, -1).
constexpr float kCubePoints[] = {1, 1, 1,  1, 1, -1,  1, -1, 1,  1, -1, -1,
                                 -1, 1, 1,  -1, 1, -1,  -1, -1, 1,  -1, -1, -1};
constexpr std::uint16_t kCubeTriangles[] = {1, 0, 2,  2, 3, 1,  4, 5, 7,  7, 6, 4,  0, 1, 5,  5, 4, 0,
                                            3, 2, 6,  6, 7, 3,  2, 0, 4,  4, 6, 2,  1, 3, 7,  7, 5, 1};

constexpr float kOctaPoints[] = {1, 0, 0,  -1, 0, 0,  0, 1, 0,  0, -1, 0,  0, 0, 1,  0, 0, -1};
constexpr std::uint16_t kOctaTriangles[] = {0, 2, 4,  2, 0, 5,  3, 0, 4,  0, 3, 5,
                                            2, 1, 4,  1, 2, 5,  1, 3, 4,  3, 1, 5};

// The eight cube corners come first, then twelve on the coordinate planes. All lie at distance
// sqrt(3), since P squared plus Q squared is 3.
constexpr float kDodecaPoints[] = {1, 1, 1,  1, 1, -1,  1, -1, 1,  1, -1, -1,
                                   -1, 1, 1,  -1, 1, -1,  -1, -1, 1,  -1, -1, -1,
                                   Q, P, 0,  -Q, P, 0,  Q, -P, 0,  -Q, -P, 0,
                                   P, 0, Q,  P, 0, -Q,  -P, 0, Q,  -P, 0, -Q,
                                   0, Q, P,  0, -Q, P,  0, Q, -P,  0, -Q, -P};
// Three triangles in a row make one pentagon: the first three cover corners 1, 8, 0, 12, 13.
// Twelve faces give 36 triangles.
constexpr std::uint16_t kDodecaTriangles[] = {
    1, 8, 0,  0, 12, 13,  13, 1, 0,  4, 9, 5,  5, 15, 14,  14, 4, 5,  2, 10, 3,  3, 13, 12,  12, 2, 3,
    7, 11, 6,  6, 14, 15,  15, 7, 6,  2, 12, 0,  0, 16, 17,  17, 2, 0,  1, 13, 3,  3, 19, 18,  18, 1, 3,
    4, 14, 6,  6, 17, 16,  16, 4, 6,  7, 15, 5,  5, 18, 19,  19, 7, 5,  4, 16, 0,  0, 8, 9,  9, 4, 0,
    2, 17, 6,  6, 11, 10,  10, 2, 6,  1, 18, 5,  5, 9, 8,  8, 1, 5,  7, 19, 3,  3, 10, 11,  11, 7, 3};

constexpr float kIcosaPoints[] = {P, 1, 0,  -P, 1, 0,  P, -1, 0,  -P, -1, 0,  1, 0, P,  1, 0, -P,
                                  -1, 0, P,  -1, 0, -P,  0, P, 1,  0, -P, 1,  0, P, -1,  0, -P, -1};
constexpr std::uint16_t kIcosaTriangles[] = {0, 8, 4,  0, 5, 10,  2, 4, 9,  2, 11, 5,  1, 6, 8,
                                             1, 10, 7,  3, 9, 6,  3, 7, 11,  0, 10, 8,  1, 8, 10,
                                             2, 9, 11,  3, 11, 9,  4, 2, 0,  5, 0, 2,  6, 1, 3,
                                             7, 3, 1,  8, 6, 4,  9, 4, 6,  10, 5, 7,  11, 7, 5};

// Corners 0 to 3 lie at z = 0, and corner i + 4 is straight above corner i.
constexpr float kUnitCubePoints[] = {0, 0, 0,  1, 0, 0,  1, 1, 0,  0, 1, 0,
                                     0, 0, 1,  1, 0, 1,  1, 1, 1,  0, 1, 1};
constexpr std::uint16_t kUnitCubeTriangles[] = {0, 2, 1,  0, 3, 2,  4, 5, 6,  4, 6, 7,  0, 1, 5,  0, 5, 4,
                                                1, 2, 6,  1, 6, 5,  2, 3, 7,  2, 7, 6,  3, 0, 4,  3, 4, 7};
// clang-format on

template <std::size_t NP, std::size_t NT>
constexpr SolidTable table(const float (&p)[NP], const std::uint16_t (&t)[NT]) {
    // Counts come from the array sizes, three numbers to an entry, so a table and its count cannot
    // drift apart. The pointers refer to constants that live as long as the program.
    return {p, int(NP / 3), t, int(NT / 3)};
}

Mesh from_table(const SolidTable& t, bool unit_radius) {
    Mesh m;
    for (int i = 0; i < t.npoints; ++i) {
        const V3 p = {t.points[i * 3], t.points[i * 3 + 1], t.points[i * 3 + 2]};
        add_point(m, unit_radius ? normalized(p) : p);
    }
    m.triangles.assign(t.triangles, t.triangles + t.ntriangles * 3);
    return m;
}

// Splits every triangle in four at its edge midpoints, moved out to the unit
// sphere. Midpoints are shared through the edge they lie on, so the result is
// welded exactly, at any depth.
void subdivide_on_sphere(Mesh& m) {
    // Kept for one level only, as the next level has new edges. From the icosahedron, 12 corners
    // and 30 edge midpoints make 42 points.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        // Neighbouring triangles run along their common edge in opposite directions; ordering the
        // pair gives both the same key. minmax returns references to a and b, which last until the
        // lambda returns, and the map stores copies.
        const auto key = std::minmax(a, b);
        const auto it = midpoints.find(key);
        if (it != midpoints.end()) return it->second;
        const auto index = std::uint32_t(m.npoints());
        add_point(m, normalized(point(m, a) + point(m, b)));
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<std::uint32_t> out;
    out.reserve(m.triangles.size() * 4);
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        const std::uint32_t a = m.triangles[t], b = m.triangles[t + 1], c = m.triangles[t + 2];
        const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three corner triangles and the middle one, each wound like its parent, so outward faces
        // stay outward.
        out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    m.triangles = std::move(out);
}

// 2D simplex noise over a permutation drawn from the seed: values in about
// [-1, 1], continuous, the same for the same seed on every machine.
class SimplexNoise {
public:
    // Shuffles 0 to 255 with a generator of its own, swapping from the top down, so the table
    // remains a permutation. The seed goes through an unsigned type, which gives negative seeds a
    // defined value.
    explicit SimplexNoise(int seed) {
        for (int i = 0; i < 256; ++i) perm_[i] = std::uint8_t(i);
        std::uint64_t state = std::uint64_t(std::uint32_t(seed)) * 6364136223846793005ull + 1442695040888963407ull;
        for (int i = 255; i > 0; --i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const int j = int((state >> 33) % std::uint64_t(i + 1));
            std::swap(perm_[i], perm_[j]);
        }
        // The second copy saves wrapping the sums in at(): the largest index is 255 + 1 + 255 =
        // 511.
        for (int i = 0; i < 256; ++i) perm_[256 + i] = perm_[i];
    }

    // Skews the plane so that its triangles become halves of unit squares, finds the square, and
    // adds up the three corners of the triangle holding the point. For (0.5, 0.2) the square is
    // (0, 0); x0 > y0 selects the half whose middle corner is (1, 0), at offset about (-0.29,
    // 0.41).
    double at(double x, double y) const {
        const double F2 = 0.5 * (std::sqrt(3.0) - 1), G2 = (3 - std::sqrt(3.0)) / 6;
        const double s = (x + y) * F2;
        const double i = std::floor(x + s), j = std::floor(y + s);
        const double t = (i + j) * G2;
        const double x0 = x - (i - t), y0 = y - (j - t);
        const int i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
        const double x1 = x0 - i1 + G2, y1 = y0 - j1 + G2;
        const double x2 = x0 - 1 + 2 * G2, y2 = y0 - 1 + 2 * G2;
        // The mask wraps negative cells as well: -1 becomes 255. The pattern repeats every 256
        // cells.
        const int ii = int(std::int64_t(i) & 255), jj = int(std::int64_t(j) & 255);
        return 70 * (corner(perm_[ii + perm_[jj]], x0, y0) + corner(perm_[ii + i1 + perm_[jj + j1]], x1, y1) +
                     corner(perm_[ii + 1 + perm_[jj + 1]], x2, y2));
    }

private:
    static double corner(int hash, double x, double y) {
        const double t = 0.5 - x * x - y * y;
        // A corner's share fades to zero at squared distance 0.5 and is cut off there, which keeps
        // the sum continuous. At offset (0.5, 0.2), t is 0.21 and its fourth power about 0.0019.
        if (t < 0) return 0;
        static constexpr double g[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        const double* d = g[hash & 7];
        return t * t * t * t * (d[0] * x + d[1] * y);
    }

    std::uint8_t perm_[512];
};

} // namespace

SolidTable solid_table(int faces) {
    switch (faces) {
    case 6: return table(kCubePoints, kCubeTriangles);
    case 8: return table(kOctaPoints, kOctaTriangles);
    case 12: return table(kDodecaPoints, kDodecaTriangles);
    case 20: return table(kIcosaPoints, kIcosaTriangles);
    default: return table(kTetraPoints, kTetraTriangles);
    }
}

Mesh create_tetrahedron() { return from_table(solid_table(4), true); }
Mesh create_octahedron() { return from_table(solid_table(8), true); }
Mesh create_dodecahedron() { return from_table(solid_table(12), true); }
Mesh create_icosahedron() { return from_table(solid_table(20), true); }
// Skips the unit-radius step: corner 0 is the origin, which has no direction to normalise.
Mesh create_cube() { return from_table(table(kUnitCubePoints, kUnitCubeTriangles), false); }

bool create_subdivided_sphere(int subdivisions, Mesh& out) {
    out = Mesh{};
    if (subdivisions < 0) return false;
    // 10 x 4^n + 2 points: past 2^24 at n = 11.
    if (subdivisions > 10) return false;
    Mesh m = create_icosahedron();
    for (int n = 0; n < subdivisions; ++n) subdivide_on_sphere(m);
    out = std::move(m);
    return true;
}

bool create_rock(int seed, int subdivisions, Mesh& out) {
    if (!create_subdivided_sphere(subdivisions, out)) return false;
    const SimplexNoise noise(seed);
    for (std::size_t i = 0; i < out.npoints(); ++i) {
        const V3 p = point(out, i);
        // Two octaves over the point's position folded into the plane: the
        // rock stays a closed, star-shaped surface.
        const double n = 0.2 * noise.at(p.x + p.z, p.y) + 0.1 * noise.at(2 * (p.x - p.z), 2 * p.y + 7.31);
        // The two octaves add up to about 0.3 at most, so the factor stays near 0.7 to 1.3. Being
        // positive, it keeps the point on its own ray from the centre and the surface does not
        // fold over.
        const V3 q = p * (1 + n);
        out.points[i * 3] = float(q.x);
        out.points[i * 3 + 1] = float(q.y);
        out.points[i * 3 + 2] = float(q.z);
    }
    // Must follow the displacement, as the normals are taken from the moved triangles; the shared
    // points make them smooth.
    compute_normals(out);
    return true;
}

} // namespace qvk::shapes
