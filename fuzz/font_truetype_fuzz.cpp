// libFuzzer target for the TrueType bake of Font (what
// stbttf_load_font_texture_from_memory does: the shared table check, stb's
// bake, then the baked quads of the advance table), clang
// -fsanitize=fuzzer,address,undefined. The input is the font file.
#include <cstddef>
#include <cstdint>

#include <stb/stb_truetype.h>

#include "qvk/scene/font_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int side = 128, first = 32, count = 96;
    qvk::Font::BakedChar* chars = nullptr;
    unsigned char* image = nullptr;
    int fitted = 0;
    if (qvk::font_bake(data, size, 16.0f, side, side, first, count, &chars, &image, &fitted) !=
        qvk::FontBakeResult::OK)
        return 0;
    if (fitted < 0 || fitted > count) __builtin_trap();
    for (int i = 0; i < count; ++i) {
        float x = 0.0f, y = 0.0f;
        stbtt_aligned_quad q;
        stbtt_GetBakedQuad(reinterpret_cast<const stbtt_bakedchar*>(chars), side, side, i, &x, &y, &q, 1);
        if (chars[i].x1 > side || chars[i].y1 > side) __builtin_trap();
    }
    delete[] chars;
    delete[] image;
    return 0;
}
