#pragma once
// What the two text layouts of Font share: writing one character's six
// vertices and choosing where they go.
#include "qvk/core/vertex.h"
#include "qvk/math/vec.h"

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

// Corners of the two triangles, in the order each layout writes them.
enum class FontCorners { BITMAP, TRUETYPE };

// Six vertices: position (w 1) plus offset, texture coordinate u, v and the
// colour; the normal and the other texture components are left as they are.
void font_write_quad(Vertex* v, FontCorners corners, const FontQuad& q, const vec4& offset, const vec4& color);

// Where a layout of `vertices` vertices is written: with map, the store's
// mapped GPU vertex buffer when it holds them (then *mapped is true), else
// (with fall_back only) the store's interleaved array when that holds them;
// null otherwise.
Vertex* font_layout_target(Renderer* renderer, GeometryCore* store, bool map, bool fall_back,
                           std::uint64_t vertices, bool* mapped);

} // namespace qvk
