// Paths, their fill and stroke, and the paints as Cairo sources.
#include "qvk/core/log_mgr.h"
#include "qvk/support/vg/vg_private.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qvk::vg {

namespace {

constexpr float KAPPA90 = 0.5522847493f; // cubic control length of a quarter circle
constexpr float PI = std::numbers::pi_v<float>;
// Bounds the memory of one box image: 2048 by 2048 pixels of 4 bytes are 16 MiB. A bigger box gets
// fewer image pixels per unit.
constexpr int BOX_IMAGE_MAX_SIDE = 2048;

} // namespace

// --- building -----------------------------------------------------------------------------------

SubPath* Context::Private::current_subpath() {
    // Null while the path has no sub-path. The pointer does not survive a push_back on the path,
    // which is why callers fetch it again after adding a sub-path.
    return path.empty() ? nullptr : &path.back();
}

// Turns a point into surface pixels using the transform in force now, so later transform changes
// leave it where it is. The first point that is not finite empties the path, and path_dropped then
// refuses further points until begin_path(), which gives one log line per bad path. On false the
// outputs are not written.
bool Context::Private::add_point(float x, float y, float* ox, float* oy) {
    if (path_dropped) return false;
    float tx, ty;
    xform_point(state().xform, x, y, &tx, &ty);
    tx *= ratio;
    ty *= ratio;
    if (!std::isfinite(tx) || !std::isfinite(ty)) {
        LogMgr::get().trace_error("vg - a path point is not finite; the path is dropped");
        path_dropped = true;
        path.clear();
        return false;
    }
    *ox = tx;
    *oy = ty;
    return true;
}

void Context::begin_path() {
    // Besides emptying the path, this is what lets a dropped path accept points again.
    p_->path.clear();
    p_->path_dropped = false;
}

void Context::move_to(float x, float y) {
    SubPath sub;
    // The point is converted before anything is stored, so a refused one leaves no half-made
    // sub-path. Earlier sub-paths stay.
    if (!p_->add_point(x, y, &sub.sx, &sub.sy)) return;
    p_->path.push_back(std::move(sub));
}

void Context::line_to(float x, float y) {
    Segment segment;
    if (!p_->add_point(x, y, &segment.p[0], &segment.p[1])) return;
    SubPath* sub = p_->current_subpath();
    if (sub == nullptr) {
        // Without a current point a line starts where it ends.
        p_->path.push_back(SubPath{segment.p[0], segment.p[1], {}, false, VG_CCW});
        return;
    }
    // Drawing on after a close starts a new sub-path at the closed one's first point. It begins as
    // solid, even if the closed one was marked as a hole.
    if (sub->closed) {
        p_->path.push_back(SubPath{sub->sx, sub->sy, {}, false, VG_CCW});
        sub = p_->current_subpath();
    }
    sub->segments.push_back(segment);
}

void Context::bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    Segment segment;
    segment.bezier = true;
    // All three points are converted before the path is touched, so a bad one cannot leave part of
    // a curve behind.
    if (!p_->add_point(c1x, c1y, &segment.p[0], &segment.p[1]) ||
        !p_->add_point(c2x, c2y, &segment.p[2], &segment.p[3]) ||
        !p_->add_point(x, y, &segment.p[4], &segment.p[5]))
        return;
    SubPath* sub = p_->current_subpath();
    // Without a current point the curve starts at its own first control point.
    if (sub == nullptr) {
        p_->path.push_back(SubPath{segment.p[0], segment.p[1], {}, false, VG_CCW});
        sub = p_->current_subpath();
    } else if (sub->closed) {
        p_->path.push_back(SubPath{sub->sx, sub->sy, {}, false, VG_CCW});
        sub = p_->current_subpath();
    }
    sub->segments.push_back(segment);
}

void Context::close_path() {
    // Only a flag: emit_path issues the closing line, and the next segment looks at it to start a
    // new sub-path.
    if (SubPath* sub = p_->current_subpath()) sub->closed = true;
}

void Context::path_winding(int winding) {
    // Applies to the latest sub-path only, so it has to follow the shape it is meant for. Solidity
    // values work too, as VG_SOLID equals VG_CCW and VG_HOLE equals VG_CW.
    if (SubPath* sub = p_->current_subpath()) sub->winding = winding;
}

void Context::arc(float cx, float cy, float r, float a0, float a1, int dir) {
    // The sweep is brought to the sign of its direction, positive for VG_CW. From 0 to -PI/2 with
    // VG_CW it becomes 3 PI/2, the long way round. A difference of a full turn or more is cut to
    // exactly one turn, which also keeps the loops short.
    float da = a1 - a0;
    if (dir == VG_CW) {
        if (std::fabs(da) >= PI * 2)
            da = PI * 2;
        else
            while (da < 0)
                da += PI * 2;
    } else {
        if (std::fabs(da) >= PI * 2)
            da = -PI * 2;
        else
            while (da > 0)
                da -= PI * 2;
    }
    // A NaN sweep fails each comparison above and arrives here. It must not reach the conversion
    // to int below, which would be undefined.
    if (!std::isfinite(da)) {
        move_to(cx + r * da, cy); // drops the path with its log line
        return;
    }
    // At most a quarter turn per cubic.
    const int ndivs = std::max(1, std::min(static_cast<int>(std::fabs(da) / (PI * 0.5f) + 0.5f), 5));
    // Half the angle of one piece. A sweep of 3 PI/2 makes three cubics with hda = PI/4, for which
    // kappa comes to about 0.5523, the same as KAPPA90.
    const float hda = (da / ndivs) / 2.0f;
    float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
    // The sign makes the tangents point along the direction of travel.
    if (dir == VG_CCW) kappa = -kappa;
    // Decided before the first point is added: an arc on an existing path is joined to it by a
    // straight line, otherwise it starts a sub-path.
    const bool line = !p_->path.empty();
    float px = 0, py = 0, ptanx = 0, ptany = 0;
    for (int i = 0; i <= ndivs; ++i) {
        const float a = a0 + da * (static_cast<float>(i) / ndivs);
        const float dx = std::cos(a), dy = std::sin(a);
        const float x = cx + dx * r, y = cy + dy * r;
        const float tanx = -dy * r * kappa, tany = dx * r * kappa;
        if (i == 0) {
            if (line)
                line_to(x, y);
            else
                move_to(x, y);
        } else {
            // Each cubic leaves the previous point along its tangent and arrives against the
            // tangent of the new one, so neighbouring pieces meet without a corner.
            bezier_to(px + ptanx, py + ptany, x - tanx, y - tany, x, y);
        }
        px = x, py = y, ptanx = tanx, ptany = tany;
    }
}

void Context::rect(float x, float y, float w, float h) {
    // Goes down the left side first, which is counter-clockwise on a y-down surface and makes
    // signed_area positive when w and h are positive and nothing is mirrored.
    move_to(x, y);
    line_to(x, y + h);
    line_to(x + w, y + h);
    line_to(x + w, y);
    close_path();
}

void Context::rounded_rect(float x, float y, float w, float h, float radius) {
    // Corners this small are not worth four curves.
    if (radius < 0.1f) {
        rect(x, y, w, h);
        return;
    }
    const float halfw = std::fabs(w) * 0.5f, halfh = std::fabs(h) * 0.5f;
    // Each radius stops at half its side and takes the side's sign, so boxes with negative sizes
    // work too. With w = 10, h = 4 and radius 5 the corner is 5 wide and 2 high, an elliptical
    // one.
    const float rx = std::min(radius, halfw) * (w < 0 ? -1.0f : 1.0f);
    const float ry = std::min(radius, halfh) * (h < 0 ? -1.0f : 1.0f);
    // Control points are measured from the corner and not from the arc's end, hence one minus the
    // constant.
    const float k = 1 - KAPPA90;
    move_to(x, y + ry);
    line_to(x, y + h - ry);
    bezier_to(x, y + h - ry * k, x + rx * k, y + h, x + rx, y + h);
    line_to(x + w - rx, y + h);
    bezier_to(x + w - rx * k, y + h, x + w, y + h - ry * k, x + w, y + h - ry);
    line_to(x + w, y + ry);
    bezier_to(x + w, y + ry * k, x + w - rx * k, y, x + w - rx, y);
    line_to(x + rx, y);
    bezier_to(x + rx * k, y, x, y + ry * k, x, y + ry);
    close_path();
}

void Context::ellipse(float cx, float cy, float rx, float ry) {
    // Starts at the leftmost point and runs through the bottom, the same turning direction as
    // rect().
    move_to(cx - rx, cy);
    bezier_to(cx - rx, cy + ry * KAPPA90, cx - rx * KAPPA90, cy + ry, cx, cy + ry);
    bezier_to(cx + rx * KAPPA90, cy + ry, cx + rx, cy + ry * KAPPA90, cx + rx, cy);
    bezier_to(cx + rx, cy - ry * KAPPA90, cx + rx * KAPPA90, cy - ry, cx, cy - ry);
    bezier_to(cx - rx * KAPPA90, cy - ry, cx - rx, cy - ry * KAPPA90, cx - rx, cy);
    close_path();
}

void Context::circle(float cx, float cy, float r) {
    ellipse(cx, cy, r, r);
}

// --- emitting -----------------------------------------------------------------------------------

namespace {

// Twice the signed area of the sub-path's outline, curves sampled; positive
// for the solid (counter-clockwise) orientation in y-down pixels.
double signed_area(const SubPath& sub) {
    // A 10 by 4 rectangle from rect() gives 80. The edge back to the start is left out because,
    // measured from the start point, it adds nothing. emit_path uses the sign alone, so eight
    // chords per curve are enough.
    double area = 0, px = sub.sx, py = sub.sy;
    auto edge = [&](double x, double y) {
        area += (x - sub.sx) * (py - sub.sy) - (px - sub.sx) * (y - sub.sy);
        px = x, py = y;
    };
    for (const Segment& s : sub.segments) {
        if (!s.bezier) {
            edge(s.p[0], s.p[1]);
            continue;
        }
        // The curve's start is copied because edge() moves px and py with each sample.
        const double x0 = px, y0 = py;
        for (int i = 1; i <= 8; ++i) {
            const double t = i / 8.0, u = 1 - t;
            const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
            edge(b0 * x0 + b1 * s.p[0] + b2 * s.p[2] + b3 * s.p[4],
                 b0 * y0 + b1 * s.p[1] + b2 * s.p[3] + b3 * s.p[5]);
        }
    }
    return area;
}

// The points are already surface pixels and go to Cairo without a further transform. Closing is
// left to emit_path.
void emit_forward(cairo_t* cr, const SubPath& sub) {
    cairo_move_to(cr, sub.sx, sub.sy);
    for (const Segment& s : sub.segments) {
        if (s.bezier)
            cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
        else
            cairo_line_to(cr, s.p[0], s.p[1]);
    }
}

// Traces the same outline backwards: start A, line to B, curve to C becomes start C, curve to B,
// line to A.
void emit_reversed(cairo_t* cr, const SubPath& sub) {
    // Gives the point where segment i begins: the sub-path's start for 0, otherwise the end of the
    // segment before it. With i equal to the segment count it is the last point of the sub-path.
    const auto end_of = [&](size_t i, float* x, float* y) {
        if (i == 0) {
            *x = sub.sx, *y = sub.sy;
            return;
        }
        const Segment& s = sub.segments[i - 1];
        *x = s.bezier ? s.p[4] : s.p[0];
        *y = s.bezier ? s.p[5] : s.p[1];
    };
    float x, y;
    end_of(sub.segments.size(), &x, &y);
    cairo_move_to(cr, x, y);
    for (size_t i = sub.segments.size(); i-- > 0;) {
        const Segment& s = sub.segments[i];
        end_of(i, &x, &y);
        // The two control points trade places, since the curve is run from its other end.
        if (s.bezier)
            cairo_curve_to(cr, s.p[2], s.p[3], s.p[0], s.p[1], x, y);
        else
            cairo_line_to(cr, x, y);
    }
}

cairo_line_cap_t cairo_cap(int cap) {
    // The enum is shared with joins, so a join value given as a cap falls through to butt.
    if (cap == VG_ROUND) return CAIRO_LINE_CAP_ROUND;
    if (cap == VG_SQUARE) return CAIRO_LINE_CAP_SQUARE;
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairo_join(int join) {
    if (join == VG_ROUND) return CAIRO_LINE_JOIN_ROUND;
    if (join == VG_BEVEL) return CAIRO_LINE_JOIN_BEVEL;
    return CAIRO_LINE_JOIN_MITER;
}

Color scaled_alpha(Color c, float factor) {
    // The product is not limited here; each use clamps alpha to 0..1 afterwards.
    c.a *= factor;
    return c;
}

// Cairo interpolates stops unpremultiplied; stops between ends of unequal
// alpha keep the premultiplied mix.
void add_stops(cairo_pattern_t* pattern, Color inner, Color outer) {
    // With equal alphas the straight and the premultiplied mix agree, and the two end stops
    // suffice; otherwise there are nine.
    const int steps = inner.a == outer.a ? 1 : 8;
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        const float a = inner.a + (outer.a - inner.a) * t;
        auto mix = [&](float ci, float co) {
            // From opaque red to fully transparent blue, the middle has alpha 0.5 and
            // premultiplied red 0.5, which divides back to pure red at half alpha. A straight mix
            // would show purple there.
            const float premul = ci * inner.a + (co * outer.a - ci * inner.a) * t;
            if (a > 1e-6f) return std::clamp(premul / a, 0.0f, 1.0f);
            // Near zero alpha there is nothing to divide by. The invisible end takes the other
            // end's colour, so Cairo's blend towards the next stop brings in no tint from a colour
            // that is not seen.
            return inner.a == outer.a ? ci + (co - ci) * t : (t < 0.5f ? co : ci);
        };
        cairo_pattern_add_color_stop_rgba(pattern, t, mix(inner.r, outer.r), mix(inner.g, outer.g),
                                          mix(inner.b, outer.b), std::clamp(a, 0.0f, 1.0f));
    }
}

// Distance from a point to the box's outline, negative inside; ex and ey are half sizes and the
// point is relative to the centre. For half sizes of 10 and no radius, (13, 14) gives 5 and the
// centre gives -10.
float rounded_box_distance(float px, float py, float ex, float ey, float radius) {
    const float dx = std::fabs(px) - (ex - radius), dy = std::fabs(py) - (ey - radius);
    const float mx = std::max(dx, 0.0f), my = std::max(dy, 0.0f);
    return std::min(std::max(dx, dy), 0.0f) + std::sqrt(mx * mx + my * my) - radius;
}

// Premultiplied bytes of a colour as 0..255 floats, alpha last.
void premultiplied(Color c, float out[4]) {
    // Left unrounded; box_image rounds after mixing. Fully transparent colours all become zeros
    // here, so paints that differ only in such a colour share one cached image.
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    out[0] = std::clamp(c.r, 0.0f, 1.0f) * a * 255.0f;
    out[1] = std::clamp(c.g, 0.0f, 1.0f) * a * 255.0f;
    out[2] = std::clamp(c.b, 0.0f, 1.0f) * a * 255.0f;
    out[3] = a * 255.0f;
}

// The box gradient's image: what its pixels depend on, and the pixels.
BoxImageKey box_image_key(const Paint& paint, const float* to_surface, Color inner, Color outer) {
    // The box's position is not part of the key, so a box that only moves finds its image again.
    // Size, radius, feather, pixel counts and both colours are.
    const float ex = paint.p[2] * 0.5f, ey = paint.p[3] * 0.5f, radius = paint.p[4], feather = paint.p[5];
    // The colour ramp ends half a feather outside the box, and one more unit leaves room beyond it
    // for the outer colour that is extended past the image.
    const float margin = feather * 0.5f + 1.0f;
    const float hw = std::fabs(ex) + margin, hh = std::fabs(ey) + margin;
    const float density = std::max(xform_average_scale(to_surface), 1e-3f);
    // A box 100 wide with a feather of 10 at two pixels per unit has hw = 56 and gets 224 pixels.
    // box_image_frame repeats the margin formula, and the two must change together.
    const int nx = std::clamp(static_cast<int>(std::ceil(hw * 2 * density)), 2, BOX_IMAGE_MAX_SIDE);
    const int ny = std::clamp(static_cast<int>(std::ceil(hh * 2 * density)), 2, BOX_IMAGE_MAX_SIDE);
    BoxImageKey key;
    const float head[6] = {ex, ey, radius, feather, static_cast<float>(nx), static_cast<float>(ny)};
    std::copy(head, head + 6, key.values);
    premultiplied(inner, key.values + 6);
    premultiplied(outer, key.values + 10);
    return key;
}

// The image's half extents in box units (the box and a feather's margin)
// and its pixels per unit.
struct BoxImageFrame {
    float hw, hh, sx, sy;
};

BoxImageFrame box_image_frame(const BoxImageKey& key) {
    const float margin = key.values[3] * 0.5f + 1.0f;
    const float hw = std::fabs(key.values[0]) + margin, hh = std::fabs(key.values[1]) + margin;
    // Derived from the clamped pixel counts, so the image still spans the whole box when its side
    // was cut to the limit.
    return {hw, hh, key.values[4] / (hw * 2), key.values[5] / (hh * 2)};
}

// The returned image is a reference the caller has to hand on or destroy; null means Cairo could
// not create it.
cairo_surface_t* box_image(const BoxImageKey& key) {
    const float ex = key.values[0], ey = key.values[1], radius = key.values[2], feather = key.values[3];
    const int nx = static_cast<int>(key.values[4]), ny = static_cast<int>(key.values[5]);
    const float* pi = key.values + 6;
    const float* po = key.values + 10;
    const auto [hw, hh, sx, sy] = box_image_frame(key);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nx, ny);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The distance is symmetric in both axes: one quadrant is computed and
    // mirrored (pixel i and nx - 1 - i sit at opposite offsets).
    const int qx = (nx + 1) / 2, qy = (ny + 1) / 2;
    for (int j = 0; j < qy; ++j) {
        auto* top = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(j) * stride);
        auto* bottom = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(ny - 1 - j) * stride);
        // Goes from a pixel's centre back to box units, with the origin in the middle of the
        // image.
        const float py = (j + 0.5f) / sy - hh;
        for (int i = 0; i < qx; ++i) {
            const float px = (i + 0.5f) / sx - hw;
            // Zero is the inner colour and one the outer. With a feather of 10, a distance of -5
            // gives 0, the outline itself 0.5 and a distance of 5 gives 1.
            const float d = std::clamp(
                (rounded_box_distance(px, py, ex, ey, radius) + feather * 0.5f) / feather, 0.0f, 1.0f);
            auto byte = [&](int k) { return static_cast<uint32_t>(pi[k] + (po[k] - pi[k]) * d + 0.5f); };
            // ARGB32 is a native-endian word with alpha in its top byte. The components are
            // already premultiplied, as the format demands.
            const uint32_t v = byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
            // With an odd side the middle row or column is its own mirror and is written twice
            // with the same value.
            top[i] = top[nx - 1 - i] = bottom[i] = bottom[nx - 1 - i] = v;
        }
    }
    // The pixels were written behind Cairo's back, so it has to be told before it uses the image.
    cairo_surface_mark_dirty(image);
    return image;
}

// The box gradient sampled into an image in its own centred space; beyond
// the image the outer colour (its edge pixels) extends. The image comes from
// the cache when a paint with the same key made it before.
cairo_pattern_t* box_pattern(BoxImageCache& cache, const Paint& paint, const float* to_surface, Color inner,
                             Color outer) {
    const BoxImageKey key = box_image_key(paint, to_surface, inner, outer);
    cairo_surface_t* image = cache.find(key);
    if (image == nullptr) {
        image = box_image(key);
        if (image == nullptr) return nullptr;
        // From here on the cache owns the image, and this function does not destroy it.
        cache.insert(key, image);
    }
    const auto [hw, hh, sx, sy] = box_image_frame(key);
    // The pattern takes its own reference, so the image outlives a later eviction while the
    // pattern is in use.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Sampled at the surface's own density: without rotation or uneven
    // scaling the image's pixels land on the surface's and need no filtering.
    const bool axis_aligned = std::fabs(to_surface[1]) < 1e-6f && std::fabs(to_surface[2]) < 1e-6f &&
                              std::fabs(to_surface[0] - to_surface[3]) < 1e-3f * std::fabs(to_surface[0]);
    cairo_pattern_set_filter(pattern, axis_aligned ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    // surface -> box space (centred) -> image pixels
    float inv[6];
    xform_inverse(inv, to_surface);
    // Shifts the centred space to the image's corner: x = -hw lands on pixel 0 and x = hw on the
    // right edge.
    const float to_image[6] = {sx, 0, 0, sy, hw * sx, hh * sy};
    xform_multiply(inv, to_image);
    const cairo_matrix_t m = xform_to_cairo(inv);
    cairo_pattern_set_matrix(pattern, &m);
    return pattern;
}

} // namespace

void Context::Private::set_source(const Paint& paint, float alpha_factor) {
    const Color inner = scaled_alpha(paint.inner, alpha_factor),
                outer = scaled_alpha(paint.outer, alpha_factor);
    if (paint.kind == PaintKind::COLOR) {
        cairo_set_source_rgba(cr, inner.r, inner.g, inner.b, std::clamp(inner.a, 0.0f, 1.0f));
        return;
    }
    float to_surface[6];
    std::copy(paint.xform, paint.xform + 6, to_surface);
    // The pixel ratio comes last, as it does for path points, so paints and paths meet in the same
    // surface pixels.
    const float dev[6] = {ratio, 0, 0, ratio, 0, 0};
    xform_multiply(to_surface, dev);
    cairo_pattern_t* pattern = nullptr;
    if (paint.kind == PaintKind::BOX) {
        // box_pattern works around the box's centre, so the origin is moved there first: a box at
        // x = 20 and 100 wide is centred on 70.
        float box[6] = {1, 0, 0, 1, paint.p[0] + paint.p[2] * 0.5f, paint.p[1] + paint.p[3] * 0.5f};
        xform_multiply(box, to_surface);
        pattern = box_pattern(box_images, paint, box, inner, outer);
        // Without an image the shape is still painted, flat in the outer colour.
        if (pattern == nullptr) {
            cairo_set_source_rgba(cr, outer.r, outer.g, outer.b, std::clamp(outer.a, 0.0f, 1.0f));
            return;
        }
    } else {
        if (paint.kind == PaintKind::LINEAR)
            pattern = cairo_pattern_create_linear(paint.p[0], paint.p[1], paint.p[2], paint.p[3]);
        else
            pattern = cairo_pattern_create_radial(paint.p[0], paint.p[1], paint.p[2], paint.p[0], paint.p[1],
                                                  paint.p[3]);
        add_stops(pattern, inner, outer);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        float inv[6];
        // A pattern matrix leads from the surface to the pattern, the opposite way to to_surface,
        // hence the inverse.
        xform_inverse(inv, to_surface);
        const cairo_matrix_t m = xform_to_cairo(inv);
        cairo_pattern_set_matrix(pattern, &m);
    }
    cairo_set_source(cr, pattern);
    // The context holds its own reference to the source, so this one is given back.
    cairo_pattern_destroy(pattern);
}

// The box of the path's points and curve controls (a cubic stays inside its
// controls' hull), widened by `pad` on each side. Cairo's own extents would
// fill or stroke the path once more just to measure it.
bool Context::Private::path_bounds(double pad, double* x0, double* y0, double* x1, double* y1) const {
    // For an empty path there is no box, and the outputs stay unwritten. pad is in surface pixels,
    // like the points.
    if (path.empty()) return false;
    double lx = path.front().sx, ly = path.front().sy, hx = lx, hy = ly;
    auto add = [&](double x, double y) {
        lx = std::min(lx, x), ly = std::min(ly, y);
        hx = std::max(hx, x), hy = std::max(hy, y);
    };
    for (const SubPath& sub : path) {
        add(sub.sx, sub.sy);
        for (const Segment& segment : sub.segments)
            for (int i = 0; i < (segment.bezier ? 6 : 2); i += 2)
                add(segment.p[i], segment.p[i + 1]);
    }
    *x0 = lx - pad, *y0 = ly - pad, *x1 = hx + pad, *y1 = hy + pad;
    return true;
}

void Context::Private::emit_path(bool orient) {
    cairo_new_path(cr);
    for (const SubPath& sub : path) {
        const double area = orient ? signed_area(sub) : 0;
        // Solid outlines end up with positive area and holes with negative, whatever way they were
        // drawn or mirrored. Under the nonzero rule a hole inside a solid shape sums to 0 and
        // stays empty, while two overlapping solids sum to 2 and are painted. Without orient the
        // area is 0 and nothing is reversed.
        const bool reverse = (sub.winding == VG_CW) ? area > 0 : area < 0;
        if (reverse)
            emit_reversed(cr, sub);
        else
            emit_forward(cr, sub);
        if (sub.closed) cairo_close_path(cr);
    }
}

bool Context::Private::drawing(const char* operation) const {
    if (frame) return true;
    LogMgr::get().tracef_error("vg - %s() - outside a frame", operation);
    return false;
}

void Context::fill() {
    Private& p = *p_;
    if (!p.drawing("fill") || p.path.empty()) return;
    // Cairo's path is consumed by the fill, but the context's own path is kept, so a stroke() can
    // follow on the same shape.
    p.emit_path(true);
    cairo_set_fill_rule(p.cr, CAIRO_FILL_RULE_WINDING);
    p.set_source(p.state().fill, p.state().alpha);
    double x0, y0, x1, y1;
    if (p.path_bounds(0, &x0, &y0, &x1, &y1)) p.touch(x0, y0, x1, y1);
    cairo_fill(p.cr);
}

void Context::stroke() {
    Private& p = *p_;
    if (!p.drawing("stroke") || p.path.empty()) return;
    const State& s = p.state();
    // Uses the transform in force now, while the points keep the one they were added with. The
    // pixel ratio is applied only when the width goes to Cairo, so the limit of 200 is in frame
    // units.
    const float requested = s.stroke_width * xform_average_scale(s.xform);
    float width = std::isfinite(requested) ? std::clamp(requested, 0.0f, 200.0f) : 0.0f;
    float alpha = s.alpha;
    // Hairlines keep their weight as coverage of a one-pixel line.
    const float fringe = 1.0f / p.ratio;
    if (p.antialias && width < fringe) {
        // At a ratio of 1, a width of 0.5 covers half a pixel: the line is drawn one pixel wide
        // with its alpha times 0.25.
        const float cover = std::clamp(width / fringe, 0.0f, 1.0f);
        alpha *= cover * cover;
        width = fringe;
    }
    p.emit_path(false);
    cairo_set_line_width(p.cr, width * p.ratio);
    cairo_set_line_cap(p.cr, cairo_cap(s.cap));
    cairo_set_line_join(p.cr, cairo_join(s.join));
    cairo_set_miter_limit(p.cr, std::max(1.0f, s.miter_limit));
    p.set_source(s.stroke, alpha);
    // How far a stroke reaches past its path: half its width, times the
    // longest miter Cairo draws before it bevels, or the corner of a square
    // cap.
    float reach = 1.0f;
    if (s.join == VG_MITER) reach = std::max(reach, std::max(1.0f, s.miter_limit));
    if (s.cap == VG_SQUARE) reach = std::max(reach, std::numbers::sqrt2_v<float>);
    double x0, y0, x1, y1;
    // The widest case counts: a width of 4 at a ratio of 2 with a miter limit of 10 reaches 40
    // pixels past the path.
    if (p.path_bounds(0.5 * width * p.ratio * reach, &x0, &y0, &x1, &y1)) p.touch(x0, y0, x1, y1);
    cairo_stroke(p.cr);
}

// --- box-gradient images -------------------------------------------------------------------------

BoxImageCache::~BoxImageCache() {
    for (const Entry& e : entries)
        cairo_surface_destroy(e.image);
}

// The returned image stays the cache's, and the caller must not destroy it. A hit renews last_use,
// which decides what insert() removes first.
cairo_surface_t* BoxImageCache::find(const BoxImageKey& key) {
    for (Entry& e : entries)
        if (e.key == key) {
            e.last_use = ++clock;
            return e.image;
        }
    return nullptr;
}

// Takes over the caller's reference. The key should not be present yet, which box_pattern ensures
// by calling find() first.
void BoxImageCache::insert(const BoxImageKey& key, cairo_surface_t* image) {
    const int64_t size =
        static_cast<int64_t>(cairo_image_surface_get_width(image)) * cairo_image_surface_get_height(image);
    // Removes the least recently used images until both the entry count and the pixel total leave
    // room. An image above the pixel limit by itself empties the cache and is then stored all the
    // same.
    while (!entries.empty() && (entries.size() >= MAX_ENTRIES || pixels + size > MAX_PIXELS)) {
        auto oldest = std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.last_use < b.last_use;
        });
        // The size is read from the image, so the total has to be lowered before the image is
        // destroyed.
        pixels -= static_cast<int64_t>(cairo_image_surface_get_width(oldest->image)) *
                  cairo_image_surface_get_height(oldest->image);
        cairo_surface_destroy(oldest->image);
        entries.erase(oldest);
    }
    entries.push_back({key, image, ++clock});
    pixels += size;
}

} // namespace qvk::vg
