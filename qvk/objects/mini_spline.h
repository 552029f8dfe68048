#pragma once
// Keyframes (a time and a 3D point) and the Catmull-Rom spline through them,
// drawn as a polyline of 1000 samples over t in [0, 0.999].
//
// Keys keep the index they were added under; the evaluation reads a table
// of them sorted by time, so keys may be added in any order.
#include "qvk/api.h"
#include "qvk/scene/object.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qvk {

class Polyline;
class Renderer;

class QVK_API MiniSpline : public Object {
public:
    MiniSpline();
    ~MiniSpline() override;
    void render(Renderer* renderer, Node* walk_node = nullptr) override;
    bool _cleanup(Renderer* renderer) override;

    int add_keyframe(float t, float x, float y, float z);
    bool set_keyframe(std::uint64_t i, float t, float x, float y, float z);
    std::uint64_t get_num_keyframes() const { return keys_.size(); }
    // t is clamped to the keys' times; one key gives its point, none writes nothing.
    void get_value(float t, float* out);
    Polyline* get_polyline() const { return polyline_; }
    std::uint64_t get_num_samples() const { return samples_; }

private:
    void refresh_table();

    std::vector<std::array<float, 4>> keys_;
    std::vector<std::array<float, 4>> table_;
    bool repack_ = true;
    bool realloc_ = true;
    bool resample_ = true;
    Polyline* polyline_ = nullptr;
    std::uint64_t samples_ = 1000;
};

// Catmull-Rom through `count` keys of stride dim + 1 (time first), sorted by
// time; t must lie within the keys' times and count be at least 2.
QVK_API void eval_spline(const float* table, std::uint64_t count, int dim, float t, float* out);

} // namespace qvk
