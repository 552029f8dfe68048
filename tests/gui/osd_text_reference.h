#pragma once
// Where stb_truetype itself puts a text baked as the on-screen display bakes
// it: the reference both overlay paths (OpenGL and Vulkan) are checked against.
#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvk::test {

inline const char* const OSD_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr float OSD_PIXEL_HEIGHT = 24.0f;
inline constexpr int OSD_BAKE_SIZE = 256;

struct Box {
    int x0, y0, x1, y1; // pixels from the top-left corner, x1 and y1 excluded
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// stb's baked quads of a text at (x, y) (y the baseline, from the top),
// scaled about that point; a fractional edge widens the box to the next pixel.
inline std::vector<Box> stb_quads(const std::string& text, int x, int y, float scale = 1.0f) {
    std::ifstream in(OSD_FONT_FILE, std::ios::binary);
    std::vector<unsigned char> font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<unsigned char> pixels(OSD_BAKE_SIZE * OSD_BAKE_SIZE);
    std::vector<stbtt_bakedchar> baked(256);
    stbtt_BakeFontBitmap(font.data(), 0, OSD_PIXEL_HEIGHT, pixels.data(), OSD_BAKE_SIZE, OSD_BAKE_SIZE, 32,
                         256, baked.data());
    std::vector<Box> boxes;
    float px = 0.0f, py = 0.0f;
    for (unsigned char c : text) {
        stbtt_aligned_quad q;
        stbtt_GetBakedQuad(baked.data(), OSD_BAKE_SIZE, OSD_BAKE_SIZE, c - 32, &px, &py, &q, 1);
        boxes.push_back({x + int(std::floor(q.x0 * scale)), y + int(std::floor(q.y0 * scale)),
                         x + int(std::ceil(q.x1 * scale)), y + int(std::ceil(q.y1 * scale))});
    }
    return boxes;
}

} // namespace qvk::test
