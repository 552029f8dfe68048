// mat4 storage, products, transpose, inverse, adjugate and the quaternion
// conversions, against glm (which shares the column-major layout).
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "qvk/math/mat4.h"

namespace {

using qvk::mat4;
using qvk::quat;
using qvk::vec4;

// Loads the same numbers into mat4 and glm::mat4, applies the same operation to both and compares
// the results element by element. The conversion copies 16 floats without rearranging them, so it
// depends on both types storing one column after another. One set of invertible sample matrices
// feeds the product, transpose and inverse tests, while matrices without a usable inverse are
// built by hand where they are needed. Operations that should write only part of their target
// start from marker values, so a stray write shows up.
mat4 from_glm(const glm::mat4& g) {
    return mat4(glm::value_ptr(g));
}

void expect_mat(const mat4& m, const glm::mat4& g, float eps) {
    // Element i belongs to column i / 4 and row i % 4, which helps in reading a failure message.
    // The tolerance is absolute, and a NaN in either matrix fails.
    const float* r = glm::value_ptr(g);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], r[i], eps) << "element " << i;
}

// A few well-conditioned transforms and general matrices.
std::vector<glm::mat4> samples() {
    glm::mat4 general(1.0f);
    // The values are listed column by column, so the first four form the first column. None of
    // them is zero, so an element that is skipped or swapped changes the result.
    const float g[16] = {2, -1, 0.5f, 0.1f, 0.3f, 3, -2, 0.2f, 1, 0.7f, 4, -0.3f, -2, 5, 1, 1.5f};
    std::memcpy(glm::value_ptr(general), g, sizeof g);
    // The perspective matrix has (0, 0, -1, 0) as its bottom row, so code that assumes (0, 0, 0,
    // 1) there fails on it.
    return {
        glm::mat4(1.0f),
        glm::translate(glm::mat4(1), glm::vec3(1, -2, 3)),
        glm::rotate(glm::mat4(1), 0.7f, glm::normalize(glm::vec3(1, 2, -1))),
        glm::scale(glm::translate(glm::mat4(1), glm::vec3(4, 5, 6)), glm::vec3(2, 0.5f, 3)),
        glm::perspective(glm::radians(60.0f), 1.5f, 0.1f, 100.0f),
        general,
    };
}

TEST(MathMat4, ConstructionFillsElementsInColumnOrder) {
    const mat4 id;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    // A single number fills the 16 elements. This differs from glm::mat4(2.0f), which puts the
    // number on the diagonal only.
    const mat4 twos(2.0f);
    for (float v : twos.m)
        EXPECT_EQ(v, 2.0f);
    const mat4 seq(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seq.m[i], float(i));
    // No padding and no extra members, so a mat4 takes exactly the room of 16 floats.
    EXPECT_EQ(sizeof(mat4), 16 * sizeof(float));
    mat4 a;
    a = seq.m;
    EXPECT_EQ(a, seq);
    EXPECT_TRUE(a == seq.m);
    // The cast selects the assignment from a mat4 pointer. A null source is ignored and leaves the
    // target as it was.
    a = static_cast<const mat4*>(nullptr);
    EXPECT_EQ(a, seq);
    a = &id;
    EXPECT_EQ(a, id);
    const qvk::mat4d d(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    qvk::mat4d e;
    // The double version starts as the identity as well, which is what the comparison with a
    // second default object relies on.
    EXPECT_EQ(e, qvk::mat4d());
    e = &d;
    EXPECT_EQ(e, d);
    e.identity();
    EXPECT_NE(e, d);
    e = d.m;
    EXPECT_EQ(e, d);
}

TEST(MathMat4, ComparisonIsExactAndNaNIsUnequal) {
    mat4 a, b;
    EXPECT_TRUE(a == b);
    b.m[7] = 1e-7f;
    EXPECT_TRUE(a != b);
    // NaN differs from itself, so a matrix that holds one is not equal even to itself. A
    // comparison of raw bytes would call these equal.
    a.m[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a == a);
    EXPECT_TRUE(a != a);
}

TEST(MathMat4, ArrayCopiesAndTranslateScaleAxes) {
    mat4 m;
    float out[16];
    m.set_translate(1, 2, 3);
    // Setting the scale must keep the translation set just before: one writes elements 12 to 14,
    // the other the diagonal elements 0, 5 and 10.
    m.set_scale(4, 5, 6);
    m.to_float_array(out);
    EXPECT_EQ(out[12], 1.0f);
    EXPECT_EQ(out[14], 3.0f);
    EXPECT_EQ(out[10], 6.0f);
    // Null arrays are ignored in both directions, so element 0 still holds the scale 4 afterwards.
    m.to_float_array(nullptr);
    m.from_float_array(nullptr);
    EXPECT_EQ(m.m[0], 4.0f);
    m.zero();
    for (float v : m.m)
        EXPECT_EQ(v, 0.0f);
    m.from_float_array(out);
    EXPECT_EQ(m.m[5], 5.0f);

    mat4 r = from_glm(glm::rotate(glm::mat4(1), 0.4f, glm::vec3(0, 0, 1)));
    // This marker lies outside the three axis columns, so to_axes has nowhere to put it. It is
    // cleared again further down, before the matrix is compared with the rebuilt one.
    r.m[12] = 9;
    vec4 x(0, 0, 0, 7), y, z;
    r.to_axes(x, y, z);
    EXPECT_EQ(x.x, r.m[0]);
    EXPECT_EQ(y.y, r.m[5]);
    EXPECT_EQ(z.z, r.m[10]);
    EXPECT_EQ(x.w, 7.0f);
    // Starting from a matrix full of threes shows that from_axes writes more than the axes: the
    // last row and column must end up as in the identity for the comparison to hold.
    mat4 back(3.0f);
    back.from_axes(x, y, z);
    r.m[12] = 0;
    EXPECT_EQ(back, r);
}

TEST(MathMat4, ProductsMatchGlm) {
    for (const glm::mat4& ga : samples()) {
        for (const glm::mat4& gb : samples()) {
            const mat4 a = from_glm(ga), b = from_glm(gb);
            expect_mat(a * b, ga * gb, 1e-3f);
            expect_mat(a.concat(b), ga * gb, 1e-3f);
            // The in-place forms multiply on the right, c = c * b. The copy is restored before
            // mult so that both forms start from the same a.
            mat4 c = a;
            c *= b;
            expect_mat(c, ga * gb, 1e-3f);
            c = a;
            c.mult(b);
            expect_mat(c, ga * gb, 1e-3f);
        }
        const vec4 v = from_glm(ga) * vec4(0.5f, -1, 2, 0.25f);
        const glm::vec4 gv = ga * glm::vec4(0.5f, -1, 2, 0.25f);
        EXPECT_NEAR(v.x, gv.x, 1e-4f);
        EXPECT_NEAR(v.y, gv.y, 1e-4f);
        EXPECT_NEAR(v.z, gv.z, 1e-4f);
        EXPECT_NEAR(v.w, gv.w, 1e-4f);
    }
}

TEST(MathMat4, ProductAppliesTheRightFactorFirst) {
    mat4 t, s;
    t.init_translate(10, 0, 0);
    s.init_scale(2, 2, 2);
    // Scaling first gives 1 * 2 + 10 = 12. The other order would give (1 + 10) * 2 = 22.
    const vec4 p = (t * s) * vec4(1, 0, 0, 1);
    EXPECT_EQ(p.x, 12.0f); // scaled, then moved
}

TEST(MathMat4, TransposeMatchesGlm) {
    for (const glm::mat4& g : samples()) {
        mat4 m = from_glm(g);
        m.transpose();
        // Transposing only moves numbers, so the tolerance is 0.
        expect_mat(m, glm::transpose(g), 0.0f);
    }
}

TEST(MathMat4, InverseAndAdjointMatchGlm) {
    for (const glm::mat4& g : samples()) {
        mat4 m = from_glm(g);
        m.inverse();
        // The tolerance used below grows with the size of the element: 1e-4 near zero and about
        // 1e-4 of the value for large ones.
        const glm::mat4 gi = glm::inverse(g);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m[i], glm::value_ptr(gi)[i], 1e-4f * (1 + std::fabs(glm::value_ptr(gi)[i])));
        mat4 adj = from_glm(g);
        adj.adjoint();
        // The adjugate equals the inverse times the determinant. This gives a reference only
        // because the sample matrices are invertible.
        const glm::mat4 ga = gi * glm::determinant(g);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(adj.m[i], glm::value_ptr(ga)[i], 1e-3f * (1 + std::fabs(glm::value_ptr(ga)[i])));
    }
}

TEST(MathMat4, InverseOfSingularOrNonFiniteMatrixIsIdentity) {
    mat4 zero_row;
    // Indices 1, 5, 9 and 13 are the same row in the four columns.
    zero_row.m[1] = zero_row.m[5] = zero_row.m[9] = zero_row.m[13] = 0;
    mat4 zero(0.0f);
    // With 1 in each element the columns are equal, so the determinant is 0.
    mat4 rank_one(1.0f);
    mat4 nan;
    nan.m[6] = std::numeric_limits<float>::quiet_NaN();
    mat4 inf;
    inf.m[0] = INFINITY;
    // The loop takes copies because inverse works in place. Callers cannot tell this fallback from
    // the true inverse of an identity matrix; inverse_checked reports the difference.
    for (mat4 m : {zero_row, zero, rank_one, nan, inf}) {
        m.inverse();
        EXPECT_EQ(m, mat4());
    }
}

TEST(MathMat4, CheckedInverseMatchesGlmAndRefusesWhatHasNone) {
    for (const glm::mat4& g : samples()) {
        // The sevens show whether out was written. On success it must hold the inverse, and in the
        // failing cases further down it must still hold sevens.
        mat4 out(7.0f);
        ASSERT_TRUE(from_glm(g).inverse_checked(out));
        const glm::mat4 gi = glm::inverse(g);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(out.m[i], glm::value_ptr(gi)[i], 1e-4f * (1 + std::fabs(glm::value_ptr(gi)[i])));
    }
    mat4 zero_row;
    zero_row.m[1] = zero_row.m[5] = zero_row.m[9] = zero_row.m[13] = 0;
    mat4 nan;
    nan.m[6] = std::numeric_limits<float>::quiet_NaN();
    mat4 inf;
    inf.m[0] = INFINITY;
    // Invertible in double, but its inverse overflows a float.
    mat4 tiny;
    tiny.init_scale(1e-30f, 1e-30f, 1e-30f);
    for (const mat4& m : {zero_row, mat4(0.0f), mat4(1.0f), nan, inf, tiny}) {
        mat4 out(7.0f);
        EXPECT_FALSE(m.inverse_checked(out));
        EXPECT_EQ(out, mat4(7.0f)) << "out is left as it was";
    }
}

TEST(MathMat4, QuaternionConversionsMatchGlm) {
    // The half turns have w = 0 and x, y or z as the only non-zero component. A conversion that
    // always divides by w fails on them, so it has to pick a larger component to divide by.
    const glm::quat rotations[] = {
        glm::quat(1, 0, 0, 0),
        glm::angleAxis(glm::radians(180.0f), glm::vec3(1, 0, 0)),
        glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)),
        glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)),
        glm::angleAxis(glm::radians(170.0f), glm::normalize(glm::vec3(1, 1, 0))),
        glm::angleAxis(glm::radians(45.0f), glm::normalize(glm::vec3(-1, 2, 3))),
        glm::angleAxis(glm::radians(-100.0f), glm::normalize(glm::vec3(0.2f, -0.1f, 1))),
    };
    for (const glm::quat& g : rotations) {
        mat4 m;
        m.m[12] = 7;
        m.m[3] = 5;
        m.from_quat(quat(g.x, g.y, g.z, g.w));
        const glm::mat4 gm = glm::mat4_cast(g);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(m.m[c * 4 + r], gm[c][r], 1e-6f);
        EXPECT_EQ(m.m[12], 7.0f); // only the rotation part is written
        EXPECT_EQ(m.m[3], 5.0f);

        quat q;
        mat4(glm::value_ptr(gm)).to_quat(q);
        // A quaternion and its negative describe the same rotation, and the conversion may return
        // either. A negative dot product means the signs are opposite, so the reference is
        // flipped.
        const float s = (q.x * g.x + q.y * g.y + q.z * g.z + q.w * g.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x, s * g.x, 1e-5f);
        EXPECT_NEAR(q.y, s * g.y, 1e-5f);
        EXPECT_NEAR(q.z, s * g.z, 1e-5f);
        EXPECT_NEAR(q.w, s * g.w, 1e-5f);

        vec4 ax, ay, az;
        mat4 n;
        n.from_quaternion_to_axes(quat(g.x, g.y, g.z, g.w), ax, ay, az);
        // The second axis is the second column of the rotation matrix. Reading rows by mistake
        // would give the inverse rotation.
        EXPECT_NEAR(ay.x, gm[1][0], 1e-6f);
        quat back;
        mat4 k;
        k.from_axes_to_quaternion(ax, ay, az, back);
        // For unit quaternions a dot product of 1 or -1 means the same rotation, so the absolute
        // value settles the sign.
        EXPECT_NEAR(std::fabs(back.x * g.x + back.y * g.y + back.z * g.z + back.w * g.w), 1.0f, 1e-5f);
    }
    quat q;
    mat4().to_quat(q);
    EXPECT_EQ(q.w, 1.0f);
    mat4 half_x;
    // The diagonal 1, -1, -1 is a half turn about x, which is exactly (1, 0, 0, 0) with the scalar
    // last.
    half_x.m[5] = half_x.m[10] = -1;
    half_x.to_quat(q);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 0.0f);
}

} // namespace
