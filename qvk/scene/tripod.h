#pragma once
// The local transform of an object: position, orientation (a quaternion, or
// Euler angles turned into one on demand) and scale, composed lazily into a
// 4x4 matrix in a selectable order.
#include <cstdint>
#include <memory>

#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/math/quat.h"
#include "qvk/math/vec.h"

namespace qvk {

// Column vectors, rightmost factor applied first.
enum TRANSFORM_ORDER : std::int32_t {
    TRANSFORM_ORDER_TRS = 0, // T x R x S
    TRANSFORM_ORDER_RTS = 1, // R x T x S
    TRANSFORM_ORDER_TSR = 2, // T x S x R
    TRANSFORM_ORDER_RST = 3, // R x S x T
};

class QVK_API Tripod {
public:
    Tripod();
    Tripod(const Tripod& other);
    Tripod& operator=(const Tripod& other);
    virtual ~Tripod();

    void set_position(const vec4& p);
    void set_position(float x, float y, float z, float w = 1.0f);
    void set_scale(const vec4& s);
    void set_scale(float x, float y, float z);
    // The stored Euler angles stop applying.
    void set_orientation(const quat& q);
    // Degrees; the orientation is rebuilt as Rx . Ry . Rz on the next read.
    void set_orientation_euler_angles(float x, float y, float z);
    // mode != 0: q after the current rotation (parent axes); 0: before it (own
    // axes). Pending Euler angles are applied first.
    void rotate(const quat& q, int mode);
    // An order outside 0 .. 3 keeps the previously composed matrix.
    void set_transform_order(TRANSFORM_ORDER order);
    TRANSFORM_ORDER get_transform_order() const;

    // Values written through these are picked up by the next transform read.
    vec4& get_position();
    float* get_position_ptr();
    vec4* get_position_vec4_ptr();
    vec4& get_scale();
    float* get_scale_ptr();
    vec4* get_scale_vec4_ptr();

    const quat& get_orientation();
    // As last set: not derived from the orientation.
    const vec4& get_orientation_euler_angles() const;
    // The orientation applied to the unit axes (w 1, like those axes); null
    // outputs are skipped.
    void get_orientation_vectors(vec4* x_axis, vec4* y_axis, vec4* z_axis);

    mat4& get_transform();
    // Asks for the memory get_transform reads, without waiting for it.
    void prefetch_transform() const;
    mat4* get_transform_mat4_ptr();
    float* get_transform_ptr();

    // m becomes the transform as given, with position p, orientation q and
    // unit scale; nothing is recomposed until the next change.
    void set_transform_v2(const mat4& m, const vec4& p, const quat& q);
    // m becomes the transform as given; position, orientation and scale are
    // taken from it (a mirroring matrix gets a negative x scale), so a later
    // recomposition rebuilds m as long as it has no shear. Null pointers are
    // ignored.
    void set_transform(const mat4& m);
    void set_transform(const float* m16);
    void set_transform_4x4d(const double* m16);

private:
    struct State;
    void rebuild_orientation();
    void recompose();

    std::unique_ptr<State> s_;
};

} // namespace qvk
