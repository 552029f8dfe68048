/*
 * Pairs up the triangles of two sets and reports the first one left without a partner.
 * same_triangles compares the counts, then looks for an unused partner for each triangle, with
 * triangles_match trying the rotations and corners_match the single values. assimp_triangles fills
 * the reference set, while the caller fills the other from its own reader. The flags of both sets
 * decide whether more than positions is compared.
 */
#pragma once
// Order-free triangle sets: what a model reader gives and what assimp's
// importer gives for the same file, compared corner by corner within a
// tolerance, triangles matched in any order (their corners in any rotation).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

namespace qvk::test {

struct Corner {
    std::array<float, 3> p{};
    std::array<float, 2> uv{};
    std::array<float, 3> n{};
};
using Triangle = std::array<Corner, 3>;

struct TriangleSet {
    std::vector<Triangle> triangles;
    // Both flags speak for the whole set, not for single triangles.
    bool uv = false;
    bool normals = false;
};

// The bound is absolute and inclusive. A NaN on either side compares false, so it matches nothing,
// not even another NaN.
inline bool near(float a, float b, float tolerance) {
    return std::fabs(a - b) <= tolerance;
}

inline bool corners_match(const Corner& a, const Corner& b, bool uv, bool normals, float tol) {
    for (int i = 0; i < 3; ++i)
        if (!near(a.p[i], b.p[i], tol) || (normals && !near(a.n[i], b.n[i], tol))) return false;
    return !uv || (near(a.uv[0], b.uv[0], tol) && near(a.uv[1], b.uv[1], tol));
}

// With r = 1, corners 0, 1, 2 of a meet corners 1, 2, 0 of b. Only rotations are tried, so a
// triangle with reversed winding does not match.
inline bool triangles_match(const Triangle& a, const Triangle& b, bool uv, bool normals, float tol) {
    for (int r = 0; r < 3; ++r) {
        bool all = true;
        for (int k = 0; k < 3 && all; ++k)
            all = corners_match(a[k], b[(k + r) % 3], uv, normals, tol);
        if (all) return true;
    }
    return false;
}

inline std::string describe(const Triangle& t) {
    std::ostringstream s;
    for (const Corner& c : t)
        s << "(" << c.p[0] << " " << c.p[1] << " " << c.p[2] << " | " << c.uv[0] << " " << c.uv[1] << " | "
          << c.n[0] << " " << c.n[1] << " " << c.n[2] << ") ";
    return s.str();
}

// Texture coordinates and normals are compared only where both sets have them.
inline ::testing::AssertionResult same_triangles(const TriangleSet& a, const TriangleSet& b,
                                                 float tol = 1e-5f) {
    if (a.triangles.size() != b.triangles.size())
        return ::testing::AssertionFailure()
               << a.triangles.size() << " triangles against " << b.triangles.size();
    const bool uv = a.uv && b.uv, normals = a.normals && b.normals;
    // Each triangle of b can be taken once, so duplicates count: two equal triangles in a need two
    // in b. As the sizes are equal, a partner for each of a leaves none over in b.
    std::vector<bool> used(b.triangles.size(), false);
    for (const Triangle& t : a.triangles) {
        bool found = false;
        for (std::size_t j = 0; j < b.triangles.size() && !found; ++j)
            if (!used[j] && triangles_match(t, b.triangles[j], uv, normals, tol)) used[j] = found = true;
        if (!found) return ::testing::AssertionFailure() << "no match for " << describe(t);
    }
    return ::testing::AssertionSuccess();
}

// assimp's importer with triangulation only, every mesh's faces in the file's
// own axes and units (node transforms are not applied).
inline ::testing::AssertionResult assimp_triangles(const std::filesystem::path& file, TriangleSet* out) {
    // The importer owns the scene and frees it on return, so everything needed is copied into out.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), aiProcess_Triangulate);
    if (!scene)
        return ::testing::AssertionFailure()
               << "assimp cannot read " << file << ": " << importer.GetErrorString();
    *out = TriangleSet();
    // Both flags start true if there is any mesh, and one mesh without the data clears the flag
    // for the whole set.
    out->uv = out->normals = scene->mNumMeshes > 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        out->uv = out->uv && mesh->HasTextureCoords(0);
        out->normals = out->normals && mesh->HasNormals();
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // Triangulation leaves points and lines as they are; they are skipped here.
            if (face.mNumIndices != 3) continue;
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                const unsigned i = face.mIndices[k];
                t[k].p = {mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z};
                if (mesh->HasTextureCoords(0))
                    t[k].uv = {mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y};
                if (mesh->HasNormals())
                    t[k].n = {mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z};
            }
            out->triangles.push_back(t);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace qvk::test
