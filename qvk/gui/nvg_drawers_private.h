#pragma once
// Helpers the widget drawers share.
#include "qvk/support/vg/vg.h"

#include <cstdint>

namespace qvk::nvg {

// The given four floats, or the drawer's own colour as bytes.
vg::Color colour_or(const float* c, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Font face, size, colour and alignment set (and left set), then the text.
void draw_text(vg::Context* vg, const char* face, float size, vg::Color c, int align, float x, float y,
               const char* text);
void draw_icon(vg::Context* vg, uint32_t code_point, float size, vg::Color c, int align, float x, float y);

} // namespace qvk::nvg
