// Text of random bytes through the vector-drawing context: layout, bounds,
// glyph positions, line breaking and drawing (sharp and blurred) must stay
// inside the input and the surface whatever the bytes.
#include "qvk/support/vg/vg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

qvk::vg::Context* context() {
    static std::unique_ptr<qvk::vg::Context> vg = [] {
        auto c = std::make_unique<qvk::vg::Context>();
        c->create_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        c->create_font("icons", "/usr/share/fonts/truetype/fonts-entypo/entypo.ttf");
        return c;
    }();
    return vg.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qvk::vg::Context* vg = context();
    const uint8_t options = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const char* end = text + (size - 1);
    vg->begin_frame(128, 64, 1, 4096);
    vg->font_face_id(options & 1);
    vg->font_size(4 + (options >> 1 & 7) * 6);
    vg->text_align(1 << (options >> 4 & 3) | 8 << (options >> 6 & 3));
    vg->font_blur((options & 0x80) != 0 ? 2.0f : 0.0f);
    float bounds[4];
    vg->text_bounds(3, 30, text, end, bounds);
    qvk::vg::GlyphPosition positions[16];
    vg->text_glyph_positions(3, 30, text, end, positions, 16);
    qvk::vg::TextRow rows[3];
    const char* start = text;
    int n;
    int guard = 0;
    while ((n = vg->text_break_lines(start, end, 40, rows, 3)) > 0 && guard++ < 100000) start = rows[n - 1].next;
    vg->text(3, 30, text, end);
    vg->text_box(3, 10, 60, text, end);
    vg->end_frame();
    return 0;
}
