#pragma once
// What the two text layouts of Font share: writing one character's six
// vertices and choosing where they go.
#include "qvk/core/vertex.h"
#include "qvk/math/vec.h"
#include "qvk/scene/font.h"

#include <cstdint>

namespace qvk {

class GeometryCore;
class Renderer;

// A character's rectangle and texture window. A glyphless character is an
// empty rectangle at the pen: its two triangles cover no pixel.
struct FontQuad {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f, z = 0.0f;
    float u_left = 0.0f, u_right = 0.0f, v_top = 0.0f, v_bottom = 0.0f;

    static FontQuad empty_at(float x, float y, float z) {
        FontQuad q;
        q.left = q.right = x;
        q.top = q.bottom = y;
        q.z = z;
        return q;
    }
};

// Corners of the two triangles (1: right, top), in the order each layout
// writes them.
struct FontCorners {
    int right[6];
    int top[6];
};
inline constexpr FontCorners FONT_CORNERS_BITMAP = {{0, 1, 1, 1, 0, 0}, {1, 1, 0, 0, 0, 1}};
inline constexpr FontCorners FONT_CORNERS_TRUETYPE = {{0, 0, 1, 1, 0, 1}, {0, 1, 0, 0, 1, 1}};

// Six vertices: position (w 1) plus offset, texture coordinate u, v and the
// colour; the normal and the other texture components are left as they are.
// Inline: it is the inner step of both layouts.
template <const FontCorners& C>
inline void font_write_quad(Vertex* v, const FontQuad& q, const vec4& offset, const vec4& color) {
    const float xs[2] = {q.left + offset.x, q.right + offset.x};
    const float ys[2] = {q.bottom + offset.y, q.top + offset.y};
    const float us[2] = {q.u_left, q.u_right};
    const float vs[2] = {q.v_bottom, q.v_top};
    const float z = q.z + offset.z, w = 1.0f + offset.w;
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
        v[i].position = vec4(xs[C.right[i]], ys[C.top[i]], z, w);
        v[i].uv0.x = us[C.right[i]];
        v[i].uv0.y = vs[C.top[i]];
        v[i].color = color;
    }
}

// Where a layout of `vertices` vertices is written: with map, the store's
// mapped GPU vertex buffer when it holds them (then *mapped is true), else
// (with fall_back only) the store's interleaved array when that holds them;
// null otherwise.
Vertex* font_layout_target(Renderer* renderer, GeometryCore* store, bool map, bool fall_back,
                           std::uint64_t vertices, bool* mapped);

enum class FontBakeResult { OK, NO_DATA, BAD_RANGE, BAD_SIZE, NOT_A_FONT, NO_MEMORY };

// The TrueType bake of Font: characters first to first + count - 1 of the
// font in `data` into a zeroed w x h 8-bit image. On OK, *chars (count
// records) and *image are new[] arrays the caller owns and *fitted tells how
// many characters fit (those that do not keep zeroed records: empty quads
// without advance); otherwise nothing is made.
FontBakeResult font_bake(const unsigned char* data, std::uint64_t size, float pixel_height, int w, int h,
                         int first, int count, Font::BakedChar** chars, unsigned char** image, int* fitted);

} // namespace qvk
