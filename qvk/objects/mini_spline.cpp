/*
 * Evaluates a Catmull-Rom curve through timed keys and draws it as a polyline. Edits go to the
 * unsorted key list and raise flags; the next evaluation rebuilds the sorted copy, and the next
 * render resamples the curve into the polyline. The polyline is created at the first render, so it
 * is null before that and again after a cleanup.
 */
#include "qvk/objects/mini_spline.h"

#include "qvk/core/node_type.h"
#include "qvk/objects/polyline.h"

#include <algorithm>
#include <cmath>

namespace qvk {

void eval_spline(const float* table, std::uint64_t count, int dim, float t, float* out) {
    const std::uint64_t stride = static_cast<std::uint64_t>(dim) + 1;
    auto time = [&](std::uint64_t k) { return table[k * stride]; };
    // First key later than t; at the last key's time the last segment's end.
    std::uint64_t k = 1;
    while (k < count - 1 && time(k) <= t) ++k;
    // Two keys at the same time give a span of 0; u then stays 0 instead of dividing by zero.
    const float span = time(k) - time(k - 1);
    const float u = span > 0.0f ? std::clamp((t - time(k - 1)) / span, 0.0f, 1.0f) : 0.0f;
    static constexpr float kRows[4][4] = {{-1, 2, -1, 0}, {3, -5, 0, 2}, {-3, 4, 1, 0}, {1, -1, 0, 0}};
    for (int d = 0; d < dim; ++d) out[d] = 0.0f;
    for (int j = 0; j < 4; ++j) {
        // The segment runs from key k - 1 to key k and also needs one neighbour on each side. At
        // the ends the missing neighbour is replaced by the end key itself: with k = 1 the indices
        // -1, 0, 1, 2 become 0, 0, 1, 2.
        const long long c = std::clamp(static_cast<long long>(k) - 2 + j, 0LL, static_cast<long long>(count) - 1);
        const float* key = table + static_cast<std::uint64_t>(c) * stride;
        const float* r = kRows[j];
        // Horner form of the cubic weight. At u = 0 the four weights are 0, 1, 0, 0 and at u = 1
        // they are 0, 0, 1, 0, so the curve passes through its keys.
        const float w = 0.5f * (((r[0] * u + r[1]) * u + r[2]) * u + r[3]);
        for (int d = 0; d < dim; ++d) out[d] += w * key[1 + d];
    }
}

MiniSpline::MiniSpline() { set_type(NODE_TYPE_MINI_SPLINE); }

MiniSpline::~MiniSpline() {
    if (polyline_) polyline_->release(nullptr);
}

int MiniSpline::add_keyframe(float t, float x, float y, float z) {
    keys_.push_back({t, x, y, z});
    repack_ = realloc_ = resample_ = true;
    return static_cast<int>(keys_.size()) - 1;
}

bool MiniSpline::set_keyframe(std::uint64_t i, float t, float x, float y, float z) {
    if (i >= keys_.size()) return false;
    keys_[i] = {t, x, y, z};
    repack_ = resample_ = true;
    return true;
}

void MiniSpline::refresh_table() {
    if (!repack_ && !realloc_) return;
    table_ = keys_;
    // The stable sort keeps keys of equal time in the order of their indices.
    std::stable_sort(table_.begin(), table_.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    repack_ = realloc_ = false;
}

void MiniSpline::get_value(float t, float* out) {
    if (!out) return;
    refresh_table();
    if (table_.empty()) return;
    if (table_.size() == 1) {
        std::copy(table_[0].begin() + 1, table_[0].end(), out);
        return;
    }
    const float first = table_.front()[0], last = table_.back()[0];
    // A NaN would pass through the clamp, so it is replaced by the first key's time.
    t = std::isnan(t) ? first : std::clamp(t, first, last);
    eval_spline(table_[0].data(), table_.size(), 3, t, out);
}

void MiniSpline::render(Renderer* renderer, Node* walk_node) {
    if (!polyline_) {
        polyline_ = new Polyline();
        polyline_->add_ref();
        polyline_->free_polyline_data();
        polyline_->alloc_vertex_data(samples_);
    }
    if (resample_) {
        resample_ = false;
        for (std::uint64_t i = 0; i < samples_; ++i) {
            // With no keys get_value leaves p alone, so the samples then fall on the origin.
            float p[3] = {0.0f, 0.0f, 0.0f};
            get_value(static_cast<float>(i) / static_cast<float>(samples_), p);
            polyline_->set_vertex_position(i, p[0], p[1], p[2], 1.0f);
        }
    }
    polyline_->render(renderer, nullptr);
    Node::render(renderer, walk_node);
}

bool MiniSpline::_cleanup(Renderer* renderer) {
    keys_.clear();
    table_.clear();
    repack_ = realloc_ = resample_ = true;
    if (polyline_) {
        polyline_->release(renderer);
        polyline_ = nullptr;
    }
    return Object::_cleanup(renderer);
}

} // namespace qvk
