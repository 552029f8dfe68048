#include "qvk/support/qr_info/qr_info.h"

#include <array>
#include <bit>
#include <cmath>

namespace qvk::qr_info {
namespace {

constexpr int MIN_VERSION = 1;
constexpr int MAX_VERSION = 40;
constexpr std::uint32_t FORMAT_MASK = 0x5412;
constexpr std::uint32_t FORMAT_GENERATOR = 0x537;
// Three bit errors are always correctable: valid codewords differ in 7 bits.
constexpr int FORMAT_MAX_ERRORS = 3;

int size_of(int version) {
    return 17 + 4 * version;
}

// Maps grid coordinates (0..size on both axes) to the image through the
// transform of the unit square onto the corner quadrilateral.
class GridMap {
public:
    // (0, 0), (1, 0), (1, 1), (0, 1) of the unit square go to corners 0 to 3.
    GridMap(const int* c, int size) : size_(size) {
        const double x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3], x2 = c[4], y2 = c[5], x3 = c[6], y3 = c[7];
        const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double det = dx1 * dy2 - dx2 * dy1;
        if ((sx == 0 && sy == 0) || det == 0) {
            a_ = x1 - x0, b_ = x2 - x1, c_ = x0;
            d_ = y1 - y0, e_ = y2 - y1, f_ = y0;
            g_ = 0, h_ = 0;
            return;
        }
        g_ = (sx * dy2 - dx2 * sy) / det;
        h_ = (dx1 * sy - sx * dy1) / det;
        a_ = x1 - x0 + g_ * x1, b_ = x3 - x0 + h_ * x3, c_ = x0;
        d_ = y1 - y0 + g_ * y1, e_ = y3 - y0 + h_ * y3, f_ = y0;
    }

    // Image coordinates of the centre of module (x, y).
    void module_centre(int x, int y, double* px, double* py) const {
        const double u = (x + 0.5) / size_, v = (y + 0.5) / size_;
        const double w = g_ * u + h_ * v + 1;
        *px = (a_ * u + b_ * v + c_) / w;
        *py = (d_ * u + e_ * v + f_) / w;
    }

private:
    int size_;
    double a_, b_, c_, d_, e_, f_, g_, h_;
};

class Sampler {
public:
    Sampler(const std::uint8_t* grey, int width, int height, const int* corners, int size)
        : grey_(grey), width_(width), height_(height), map_(corners, size) {}

    int value(int x, int y) const {
        double px, py;
        map_.module_centre(x, y, &px, &py);
        if (!(px >= 0 && py >= 0 && px < width_ && py < height_)) return 255;
        return grey_[static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(px)];
    }

    void set_threshold(int threshold) { threshold_ = threshold; }
    bool dark(int x, int y) const { return value(x, y) < threshold_; }

private:
    const std::uint8_t* grey_;
    int width_, height_;
    GridMap map_;
    int threshold_ = 128;
};

// Between the dark centre of the top-left finder and the light ring around
// it, so uneven lighting of the whole image does not matter.
int finder_threshold(const Sampler& s) {
    const int dark = s.value(3, 3);
    const int light = s.value(1, 1);
    return (dark + light + 1) / 2;
}

// Share of timing modules where they should be (dark on even positions),
// on row 6 and column 6 between the finders.
double timing_score(const Sampler& s, int size) {
    int good = 0, total = 0;
    for (int i = 8; i <= size - 9; ++i) {
        const bool want = i % 2 == 0;
        good += s.dark(i, 6) == want;
        good += s.dark(6, i) == want;
        total += 2;
    }
    return total ? double(good) / total : 0.0;
}

bool finders_present(const Sampler& s, int size) {
    const int origins[3][2] = {{0, 0}, {size - 7, 0}, {0, size - 7}};
    for (const auto& o : origins) {
        // Centre dark, inner ring light, outer ring dark.
        if (!s.dark(o[0] + 3, o[1] + 3) || s.dark(o[0] + 1, o[1] + 1) || !s.dark(o[0], o[1])) return false;
    }
    return true;
}

std::uint32_t bch_remainder(std::uint32_t data) {
    std::uint32_t rem = data;
    for (int i = 0; i < 10; ++i)
        rem = (rem << 1) ^ ((rem >> 9) * FORMAT_GENERATOR);
    return rem & 0x3FF;
}

std::uint32_t read_format_copy(const Sampler& s, int size, int copy) {
    std::uint32_t bits = 0;
    auto put = [&](int bit, int x, int y) { bits |= std::uint32_t(s.dark(x, y)) << bit; };
    if (copy == 0) {
        for (int i = 0; i <= 5; ++i)
            put(i, 8, i);
        put(6, 8, 7);
        put(7, 8, 8);
        put(8, 7, 8);
        for (int i = 9; i < 15; ++i)
            put(i, 14 - i, 8);
    } else {
        for (int i = 0; i < 8; ++i)
            put(i, size - 1 - i, 8);
        for (int i = 8; i < 15; ++i)
            put(i, 8, size - 15 + i);
    }
    return bits;
}

// The five data bits of the nearest valid codeword, -1 when none is near.
int correct_format(std::uint32_t copy0, std::uint32_t copy1) {
    int best = -1, best_errors = FORMAT_MAX_ERRORS + 1;
    for (int data = 0; data < 32; ++data) {
        const std::uint32_t word = format_bits(data >> 3, data & 7);
        const int errors = std::min(std::popcount(word ^ copy0), std::popcount(word ^ copy1));
        if (errors < best_errors) best = data, best_errors = errors;
    }
    return best;
}

bool masked(int mask, int x, int y) {
    switch (mask) {
    case 0:
        return (x + y) % 2 == 0;
    case 1:
        return y % 2 == 0;
    case 2:
        return x % 3 == 0;
    case 3:
        return (x + y) % 3 == 0;
    case 4:
        return (x / 3 + y / 2) % 2 == 0;
    case 5:
        return x * y % 2 + x * y % 3 == 0;
    case 6:
        return (x * y % 2 + x * y % 3) % 2 == 0;
    default:
        return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

// The first codeword starts at the bottom-right corner and climbs the two
// rightmost columns, right column first; no function pattern is there.
int first_mode(const Sampler& s, int size, int mask) {
    int mode = 0;
    for (int i = 0; i < 4; ++i) {
        const int x = size - 1 - (i % 2);
        const int y = size - 1 - i / 2;
        mode = (mode << 1) | int(s.dark(x, y) != masked(mask, x, y));
    }
    return mode;
}

} // namespace

std::uint32_t format_bits(int ecc_level, int mask) {
    const std::uint32_t data = (std::uint32_t(ecc_level & 3) << 3) | std::uint32_t(mask & 7);
    return ((data << 10) | bch_remainder(data)) ^ FORMAT_MASK;
}

bool read(const std::uint8_t* grey, int width, int height, const int* corners, Info* info) {
    if (grey == nullptr || corners == nullptr || info == nullptr || width <= 0 || height <= 0) return false;
    int best_version = 0;
    double best_score = 0.0;
    for (int version = MIN_VERSION; version <= MAX_VERSION; ++version) {
        const int size = size_of(version);
        Sampler s(grey, width, height, corners, size);
        s.set_threshold(finder_threshold(s));
        if (!finders_present(s, size)) continue;
        const double score = timing_score(s, size);
        if (score > best_score) best_score = score, best_version = version;
    }
    // A wrong size samples the timing pattern out of step: about half right.
    if (best_version == 0 || best_score < 0.9) return false;

    const int size = size_of(best_version);
    Sampler s(grey, width, height, corners, size);
    s.set_threshold(finder_threshold(s));
    const int format = correct_format(read_format_copy(s, size, 0), read_format_copy(s, size, 1));
    if (format < 0) return false;
    info->version = best_version;
    info->ecc_level = format >> 3;
    info->mask = format & 7;
    info->data_type = first_mode(s, size, info->mask);
    return true;
}

} // namespace qvk::qr_info
