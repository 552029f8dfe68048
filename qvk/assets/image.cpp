// Image: creation, copies, per-pixel access, fills, noise, flips, alpha
// operations and in-place format conversion.
//
// Every loop over pixels first asks for a buffer that holds enough elements
// (read_u8 and friends): the size fields can be set without a matching
// buffer (create without allocate, direct field writes), so the sizes alone
// never decide how far a loop may run in a block this image allocated.
//
// Sections: formats; construction and copying; buffer bookkeeping; creation; buffers; pixel
// access; fills; noise; flips; alpha channel; conversion.
#include "qvk/assets/image.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "qvk/math/math.h"

namespace qvk {

// --- formats ------------------------------------------------------------------

namespace {

// These numbers must equal the values of PIXEL_FORMAT, because the code casts that type to int and
// compares. is_pixmap_format also relies on 1 to 7 being an unbroken run of allocatable formats.
enum : int {
    F_NONE = 0,
    F_RGB_U8 = 1,
    F_BGR_U8 = 2,
    F_RGBA_U8 = 3,
    F_BGRA_U8 = 4,
    F_RGB_F32 = 5,
    F_RGBA_F32 = 6,
    F_R_F32 = 7,
    F_RGB_F16 = 8,
    F_RGBA_F16 = 9,
    F_R_F16 = 10,
    F_R_U8 = 11,
    F_RG_U8 = 12,
};

// How a format lies in memory. The half-float formats are never allocated
// here, but a float buffer set for them is read like its 32-bit twin.
struct Layout {
    // Zero channels marks a format without a known layout; get_r and has_readable_r test for it.
    std::uint64_t channels = 0;
    bool is_float = false;
    bool blue_first = false;
};

// The half-float formats get the same layout as their 32-bit twins, so a caller that must refuse
// them has to ask is_pixmap_format as well.
Layout layout_of(int f) {
    switch (f) {
    case F_RGB_U8:
        return {3, false, false};
    case F_BGR_U8:
        return {3, false, true};
    case F_RGBA_U8:
        return {4, false, false};
    case F_BGRA_U8:
        return {4, false, true};
    case F_RGB_F32:
    case F_RGB_F16:
        return {3, true, false};
    case F_RGBA_F32:
    case F_RGBA_F16:
        return {4, true, false};
    case F_R_F32:
    case F_R_F16:
        return {1, true, false};
    case F_R_U8:
        return {1, false, false};
    case F_RG_U8:
        return {2, false, false};
    default:
        return {};
    }
}

// Formats that `Image` allocates and converts between.
bool is_pixmap_format(int f) {
    // The range covers 1 to 7 and so leaves out F_NONE and the half-float formats 8 to 10; 11 and
    // 12 are let in by name.
    return (f >= F_RGB_U8 && f <= F_R_F32) || f == F_R_U8 || f == F_RG_U8;
}

// Stands for a size that overflowed. mul passes it on, so a chain such as width × height × depth ×
// channels needs one check at its end, made by alloc_elements, read_u8 or read_f32.
constexpr std::uint64_t TOO_MANY = std::numeric_limits<std::uint64_t>::max();

// a × b, or TOO_MANY when it does not fit.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    // Without this test an overflowed size times 0 would come out as 0 and look like an empty
    // image.
    if (a == TOO_MANY || b == TOO_MANY) return TOO_MANY;
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? TOO_MANY : r;
}

// Float to byte: truncation toward zero, held to 0..255 (NaN gives 0) so
// that out-of-range values saturate instead of wrapping around.
std::uint8_t clamp_u8(float v) {
    // The comparison is negated so that NaN, for which every comparison is false, lands here too;
    // casting NaN to an integer is undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// Truncates and does not round: 0.5 becomes 127.5 and is stored as 127, while 1.0 gives exactly
// 255.
std::uint8_t unit_to_u8(float v) {
    return clamp_u8(v * 255.0f);
}

// Null means the count overflowed or memory ran out. A count of 0 still gets one element, so an
// empty image has a real block and is not taken for a failure. The block comes from new[] and must
// be released with delete[].
template <typename T> T* alloc_elements(std::uint64_t count, bool zero_fill) {
    // The limit is on bytes, not elements, so `count * sizeof(T)` cannot overflow in the memset
    // below or in the callers' memcpy.
    if (count == TOO_MANY || count > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(T)) return nullptr;
    T* p = new (std::nothrow) T[count ? count : 1];
    if (p && zero_fill) std::memset(p, 0, count * sizeof(T));
    return p;
}

} // namespace

// --- construction and copying -------------------------------------------------

Image::Image() = default;

// Assignment frees the blocks it replaces, so the pointers and records must already hold their
// empty initial values when this body runs.
Image::Image(const Image& other) {
    *this = other;
}

// Adopted blocks and the codec's pixels are not freed here; whoever supplied them must release
// them.
Image::~Image() {
    _delete_u8_ptr();
    _delete_f32_ptr();
}

// Makes a deep copy of the byte buffer or, when there is none, of the float buffer; a source that
// holds both gives only its bytes. Without either buffer just the codec pointer is shared, so the
// codec's block must outlive both images.
Image& Image::operator=(const Image& other) {
    if (this == &other) return *this;
    width = other.width;
    height = other.height;
    depth = other.depth;
    pixel_format = other.pixel_format;
    codec_id = other.codec_id;

    // The size covers all layers and comes from the source's fields, since an adopted block has no
    // recorded length. Those fields must therefore describe an adopted block truthfully.
    const std::uint64_t count =
        mul(other.all_pixels(), layout_of(static_cast<int>(other.pixel_format)).channels);
    if (other.pixels_u8) {
        auto* p = alloc_elements<std::uint8_t>(count, false);
        if (!p) return *this;
        // A source whose size fields outgrew its own block gives what it has.
        const std::uint8_t* src = other.read_u8(count, false);
        if (src) {
            std::memcpy(p, src, count);
        } else {
            // Only a block the source allocated itself can be found too short, so its record holds
            // the real length. If 48 bytes were allocated for 4×4 RGB and the width was then set
            // to 5, count is 60: 48 bytes are copied and 12 are zeroed.
            const std::uint64_t have = other.u8_record_.count;
            std::memcpy(p, other.pixels_u8, have);
            std::memset(p + have, 0, count - have);
        }
        // The old block is released only after the new one is filled, and install_u8 must come
        // second because it overwrites the pointer and its record.
        _delete_u8_ptr();
        install_u8(p, count);
    } else if (other.pixels_f32) {
        auto* p = alloc_elements<float>(count, false);
        if (!p) return *this;
        const float* src = other.read_f32(count);
        if (src) {
            std::memcpy(p, src, count * sizeof(float));
        } else {
            // The record counts floats, not bytes, hence the sizeof factors in the two calls
            // below.
            const std::uint64_t have = other.f32_record_.count;
            std::memcpy(p, other.pixels_f32, have * sizeof(float));
            std::memset(p + have, 0, (count - have) * sizeof(float));
        }
        _delete_f32_ptr();
        install_f32(p, count);
    } else {
        codec_pixels = other.codec_pixels;
    }
    return *this;
}

// Releases the buffers but leaves the size, format and codec fields as they are. Until a new
// buffer is installed, get_u8_ptr therefore gives the codec's pixels, if there are any.
bool Image::cleanup() {
    _delete_u8_ptr();
    _delete_f32_ptr();
    return true;
}

// --- buffer bookkeeping ---------------------------------------------------------

// A block is freed when this image allocated it, or when it came in through
// a field with `owns` set; a block adopted through set_u8_ptr/set_f32_ptr is
// never freed, whatever later operations do to the shared `owns` flag.
void Image::_delete_u8_ptr() {
    if (pixels_u8 && pixels_u8 != u8_record_.adopted && (owns || pixels_u8 == u8_record_.allocated))
        delete[] pixels_u8;
    pixels_u8 = nullptr;
    // The `adopted` entry is left standing: if the same outside block is put back through the
    // field, it is still not freed.
    u8_record_.allocated = nullptr;
    u8_record_.count = 0;
}

void Image::_delete_f32_ptr() {
    if (pixels_f32 && pixels_f32 != f32_record_.adopted && (owns || pixels_f32 == f32_record_.allocated))
        delete[] pixels_f32;
    pixels_f32 = nullptr;
    f32_record_.allocated = nullptr;
    f32_record_.count = 0;
}

// Takes ownership of p, which must come from new[] and hold `count` elements. The previous block
// is not freed here, so callers run _delete_u8_ptr first unless pixels_u8 is already null.
void Image::install_u8(std::uint8_t* p, std::uint64_t count) {
    pixels_u8 = p;
    u8_record_ = {p, count, nullptr};
    // The flag is shared with the float buffer. A float block adopted earlier stays protected by
    // its own record, even though the flag now says owned.
    owns = true;
}

void Image::install_f32(float* p, std::uint64_t count) {
    pixels_f32 = p;
    f32_record_ = {p, count, nullptr};
    owns = true;
}

// Gives the byte buffer if it can hold `count` elements, else null. The length is checked only for
// a block this image allocated; for adopted blocks, blocks set through the field and codec pixels
// it is unknown, and the caller's size fields are relied on.
const std::uint8_t* Image::read_u8(std::uint64_t count, bool codec_fallback) const {
    if (count == TOO_MANY) return nullptr;
    if (pixels_u8) {
        // A block that is too short gives null even when codec pixels exist; the fallback is only
        // for an image with no byte buffer at all.
        if (pixels_u8 == u8_record_.allocated && u8_record_.count < count) return nullptr;
        return pixels_u8;
    }
    return codec_fallback ? codec_pixels : nullptr;
}

// Here `count` is in floats. There is no codec fallback, because codec pixels are bytes.
const float* Image::read_f32(std::uint64_t count) const {
    if (count == TOO_MANY || !pixels_f32) return nullptr;
    if (pixels_f32 == f32_record_.allocated && f32_record_.count < count) return nullptr;
    return pixels_f32;
}

// Shares the checks of read_u8; the cast only takes off the const that function adds. With
// `codec_fallback` set, the caller may end up writing into the codec's own block.
std::uint8_t* Image::write_u8(std::uint64_t count, bool codec_fallback) {
    return const_cast<std::uint8_t*>(read_u8(count, codec_fallback));
}

float* Image::write_f32(std::uint64_t count) {
    return const_cast<float*>(read_f32(count));
}

// Counts one layer. The fills, flips, alpha edits and update_pixmap use this and so touch only the
// first layer, while copying, format conversion and access by index use all_pixels.
std::uint64_t Image::layer_pixels() const {
    return mul(width, height);
}

// A depth of 0 gives 0 pixels, so get_pixel and set_pixel then refuse every index.
std::uint64_t Image::all_pixels() const {
    return mul(layer_pixels(), depth);
}

// --- creation -------------------------------------------------------------------

bool Image::create(std::uint64_t w, std::uint64_t h, std::uint64_t d, PIXEL_FORMAT format, bool zero_fill,
                   bool allocate) {
    // Without allocation only the fields change and a buffer already held stays. Its record keeps
    // the old length, which is how read_u8 and read_f32 notice that the new size does not fit.
    if (!allocate) return _create_no_alloc(w, h, d, format);
    switch (static_cast<int>(format)) {
    case F_RGB_U8:
    case F_BGR_U8:
        if (!_create_rgb_u8(w, h, d, zero_fill)) return false;
        break;
    case F_RGBA_U8:
    case F_BGRA_U8:
        if (!_create_rgba_u8(w, h, d, zero_fill)) return false;
        break;
    case F_RGB_F32:
        return _create_rgb_f32(w, h, d, zero_fill);
    case F_RGBA_F32:
        return _create_rgba_f32(w, h, d, zero_fill);
    case F_R_F32:
        return _create_r_f32(w, h, d, zero_fill);
    case F_R_U8:
        return _create_r_u8(w, h, d, zero_fill);
    case F_RG_U8:
        return _create_rg_u8(w, h, d, zero_fill);
    default:
        return false;
    }
    // The 3- and 4-byte shapes serve two formats each.
    pixel_format = format;
    return true;
}

bool Image::_create_no_alloc(std::uint64_t w, std::uint64_t h, std::uint64_t d, PIXEL_FORMAT format) {
    width = w, height = h, depth = d, pixel_format = format;
    return true;
}

// Shared by the byte formats. Each caller passes the channel count that layout_of reports for its
// format; if the two disagreed, the block would be too short or too long for later loops.
bool Image::create_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, std::uint64_t channels,
                       bool zero_fill, int format) {
    // For example 2×3×1 with 4 channels needs 24 elements; an overflow at any factor makes the
    // allocation below return null.
    const std::uint64_t count = mul(mul(mul(w, h), d), channels);
    auto* p = alloc_elements<std::uint8_t>(count, zero_fill);
    if (!p) return false;
    // The old block goes only once the new one exists, so a failed create leaves the pixels, sizes
    // and format untouched.
    _delete_u8_ptr();
    install_u8(p, count);
    width = w, height = h, depth = d, pixel_format = static_cast<PIXEL_FORMAT>(format);
    return true;
}

// Same order of steps as create_u8, with the count in floats: 2×3×1 with 3 channels is 18 floats,
// or 72 bytes.
bool Image::create_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, std::uint64_t channels,
                        bool zero_fill, int format) {
    const std::uint64_t count = mul(mul(mul(w, h), d), channels);
    auto* p = alloc_elements<float>(count, zero_fill);
    if (!p) return false;
    _delete_f32_ptr();
    install_f32(p, count);
    width = w, height = h, depth = d, pixel_format = static_cast<PIXEL_FORMAT>(format);
    return true;
}

bool Image::_create_rgb_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_u8(w, h, d, 3, zero_fill, F_RGB_U8);
}
bool Image::_create_rgba_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_u8(w, h, d, 4, zero_fill, F_RGBA_U8);
}
bool Image::_create_r_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_u8(w, h, d, 1, zero_fill, F_R_U8);
}
bool Image::_create_rg_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_u8(w, h, d, 2, zero_fill, F_RG_U8);
}
bool Image::_create_rgb_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_f32(w, h, d, 3, zero_fill, F_RGB_F32);
}
bool Image::_create_rgba_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_f32(w, h, d, 4, zero_fill, F_RGBA_F32);
}
bool Image::_create_r_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill) {
    return create_f32(w, h, d, 1, zero_fill, F_R_F32);
}

// --- buffers --------------------------------------------------------------------

std::uint8_t* Image::get_u8_ptr() const {
    // The image's own bytes come before the codec's, so once a private copy is made, callers see
    // that copy.
    return pixels_u8 ? pixels_u8 : codec_pixels;
}

float* Image::get_f32_ptr() const {
    return pixels_f32;
}

// Adopts an outside block: the image uses it but will not free it, and its length is unknown, so
// later loops go by the size fields alone. The caller sets those fields and keeps the block alive.
void Image::set_u8_ptr(std::uint8_t* p) {
    // Passing the pointer already held must not free it, or the image would keep a dangling
    // pointer. A block the image had allocated passes to the caller this way.
    if (p != pixels_u8) _delete_u8_ptr();
    pixels_u8 = p;
    u8_record_ = {nullptr, 0, p};
    // Clearing the shared flag does not leak a float block this image allocated, because
    // _delete_f32_ptr recognises it by its record.
    owns = false;
}

void Image::set_f32_ptr(float* p) {
    // As in set_u8_ptr, handing back the current pointer turns the block into an adopted one
    // without freeing it.
    if (p != pixels_f32) _delete_f32_ptr();
    pixels_f32 = p;
    f32_record_ = {nullptr, 0, p};
    owns = false;
}

void Image::set_codec_id(std::int32_t id) {
    codec_id = id;
}

std::int32_t Image::get_codec_id() const {
    return codec_id;
}

// The source must match the image's own layout: copying RGBA pixels into an
// RGB buffer would run past its end.
bool Image::update_pixmap(const void* src, std::uint64_t channels, bool is_float) {
    const Layout l = layout_of(static_cast<int>(pixel_format));
    if (!src || l.channels != channels || l.is_float != is_float) return false;
    // One layer is copied, so `src` must hold width × height × channels elements: a 4×2 RGB byte
    // image reads 24 bytes.
    const std::uint64_t count = mul(layer_pixels(), channels);
    if (is_float) {
        float* dst = write_f32(count);
        if (!dst) return false;
        std::memcpy(dst, src, count * sizeof(float));
    } else {
        // The fallback is off, so an image that has only codec pixels is refused and not
        // overwritten.
        std::uint8_t* dst = write_u8(count, false);
        if (!dst) return false;
        std::memcpy(dst, src, count);
    }
    return true;
}

bool Image::update_pixmap_rgb_u8(const void* src) {
    return update_pixmap(src, 3, false);
}
bool Image::update_pixmap_rgba_u8(const void* src) {
    return update_pixmap(src, 4, false);
}
bool Image::update_pixmap_r_u8(const void* src) {
    return update_pixmap(src, 1, false);
}
bool Image::update_pixmap_rg_u8(const void* src) {
    return update_pixmap(src, 2, false);
}
bool Image::update_pixmap_rgb_f32(const void* src) {
    return update_pixmap(src, 3, true);
}
bool Image::update_pixmap_rgba_f32(const void* src) {
    return update_pixmap(src, 4, true);
}
bool Image::update_pixmap_r_f32(const void* src) {
    return update_pixmap(src, 1, true);
}

std::uint64_t Image::get_pixel_format_num_channels() const {
    const int f = static_cast<int>(pixel_format);
    // Half-float formats report 0 here, although layout_of knows their channels.
    return is_pixmap_format(f) ? layout_of(f).channels : 0;
}

std::uint64_t Image::get_pixel_format_size() const {
    const int f = static_cast<int>(pixel_format);
    if (!is_pixmap_format(f)) return 0;
    const Layout l = layout_of(f);
    // The result is bytes per pixel: 3 for RGB bytes, 12 for RGB floats, 0 for a format the image
    // does not allocate.
    return l.channels * (l.is_float ? sizeof(float) : 1);
}

// --- pixel access ---------------------------------------------------------------

bool Image::get_pixel(std::uint64_t i, float* out) const {
    // `out` must have room for four floats. Bytes are scaled to 0..1 and floats are passed
    // unchanged, with channels in storage order, so a BGR image gives blue first. On failure `out`
    // is not written.
    const int f = static_cast<int>(pixel_format);
    if (!out || i >= all_pixels() || !is_pixmap_format(f)) return false;
    const Layout l = layout_of(f);
    // Asks only for the elements up to the end of this pixel, so early pixels stay readable in a
    // block that is too short for the whole image. The addition cannot wrap, because i is below
    // all_pixels.
    const std::uint64_t end = mul(i + 1, l.channels);
    // Channels the format lacks keep these defaults: an RG pixel of bytes 51 and 255 reads as 0.2,
    // 1, 0, 1.
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (l.is_float) {
        const float* p = read_f32(end);
        if (!p) return false;
        for (std::uint64_t c = 0; c < l.channels; ++c)
            v[c] = p[i * l.channels + c];
    } else {
        const std::uint8_t* p = read_u8(end, false);
        if (!p) return false;
        for (std::uint64_t c = 0; c < l.channels; ++c)
            v[c] = p[i * l.channels + c] / 255.0f;
    }
    std::memcpy(out, v, sizeof v);
    return true;
}

bool Image::get_pixel_2d(std::uint64_t x, std::uint64_t y, float* out) const {
    // x must be below width, since only the combined index is checked: with width 4, (5, 0) is
    // pixel 5, the same as (1, 1).
    return get_pixel(x + y * width, out);
}

// Reads channel 0 as stored, scaled to 0..1 for bytes. Unlike get_pixel it also accepts half-float
// formats held in a float buffer and falls back to codec pixels. Failure is reported as -1.
float Image::get_r(std::uint64_t i) const {
    const int f = static_cast<int>(pixel_format);
    const Layout l = layout_of(f);
    if (i >= all_pixels() || l.channels == 0) return -1.0f;
    const std::uint64_t end = mul(i + 1, l.channels);
    if (l.is_float) {
        const float* p = read_f32(end);
        return p ? p[i * l.channels] : -1.0f;
    }
    const std::uint8_t* p = read_u8(end, true);
    return p ? p[i * l.channels] / 255.0f : -1.0f;
}

// `v` needs as many values as the format has channels, in storage order. For byte formats they are
// in 0..255, not the 0..1 that get_pixel returns: 300 is stored as 255 and 0.9 as 0.
bool Image::set_pixel_v2(std::uint64_t i, const float* v) {
    const int f = static_cast<int>(pixel_format);
    if (!v || i >= all_pixels() || !is_pixmap_format(f)) return false;
    const Layout l = layout_of(f);
    const std::uint64_t end = mul(i + 1, l.channels);
    if (l.is_float) {
        float* p = write_f32(end);
        if (!p) return false;
        for (std::uint64_t c = 0; c < l.channels; ++c)
            p[i * l.channels + c] = v[c];
    } else {
        std::uint8_t* p = write_u8(end, false);
        if (!p) return false;
        for (std::uint64_t c = 0; c < l.channels; ++c)
            p[i * l.channels + c] = clamp_u8(v[c]);
    }
    return true;
}

bool Image::set_pixel(std::uint64_t i, const vec4& v) {
    // Copied into an array because set_pixel_v2 indexes the channels; a format with fewer than
    // four ignores the rest.
    const float f[4] = {v.x, v.y, v.z, v.w};
    return set_pixel_v2(i, f);
}
bool Image::set_pixel_1d(std::uint64_t i, const vec4& v) {
    return set_pixel(i, v);
}
bool Image::set_pixel_1d_v2(std::uint64_t i, const float* v) {
    return set_pixel_v2(i, v);
}
bool Image::set_pixel_2d(std::uint64_t x, std::uint64_t y, const vec4& v) {
    // The same rule for x as in get_pixel_2d: it must be below width to stay in row y.
    return set_pixel(x + y * width, v);
}
bool Image::set_pixel_2d_v2(std::uint64_t x, std::uint64_t y, const float* v) {
    return set_pixel_v2(x + y * width, v);
}

// --- fills ----------------------------------------------------------------------

// Like update_pixmap, a fill only runs over a buffer of its own layout.
bool Image::fill_pixels(const void* value, std::uint64_t channels, bool is_float) {
    const Layout l = layout_of(static_cast<int>(pixel_format));
    if (l.channels != channels || l.is_float != is_float) return false;
    const std::uint64_t n = layer_pixels();
    const std::uint64_t pixel_bytes = channels * (is_float ? sizeof(float) : 1);
    // Going through write_u8 and write_f32 applies the length check. An overflowed pixel count
    // gives null there, so the loop below never runs with it.
    void* dst = is_float ? static_cast<void*>(write_f32(mul(n, channels)))
                         : static_cast<void*>(write_u8(mul(n, channels), false));
    if (!dst) return false;
    auto* bytes = static_cast<std::uint8_t*>(dst);
    // Whole pixels are copied as bytes, which lets one loop serve both element types.
    for (std::uint64_t i = 0; i < n; ++i)
        std::memcpy(bytes + i * pixel_bytes, value, pixel_bytes);
    return true;
}

bool Image::fill_color_r_u8(std::uint8_t r) {
    return fill_pixels(&r, 1, false);
}
bool Image::fill_color_rg_u8(std::uint8_t r, std::uint8_t g) {
    const std::uint8_t v[] = {r, g};
    return fill_pixels(v, 2, false);
}
bool Image::fill_color_rgb_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t v[] = {r, g, b};
    return fill_pixels(v, 3, false);
}
bool Image::fill_color_rgba_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t v[] = {r, g, b, a};
    return fill_pixels(v, 4, false);
}
bool Image::fill_color_rgb_f32(float r, float g, float b) {
    const float v[] = {r, g, b};
    return fill_pixels(v, 3, true);
}
bool Image::fill_color_rgba_f32(float r, float g, float b, float a) {
    const float v[] = {r, g, b, a};
    return fill_pixels(v, 4, true);
}

// --- noise ----------------------------------------------------------------------

template <typename T, std::size_t N>
bool Image::fill_with_noise_pixels(std::uint64_t count, const T (&base)[N], const T (&noise)[N],
                             std::uint32_t seed) {
    // N and T come from the colour arrays, so they also settle which layout the image must have;
    // fill_pixels refuses it otherwise, before the generator is reseeded.
    constexpr bool is_float = std::is_same_v<T, float>;
    if (!fill_pixels(base, N, is_float)) return false;
    T* p = nullptr;
    if constexpr (is_float)
        p = write_f32(mul(layer_pixels(), N));
    else
        p = write_u8(mul(layer_pixels(), N), false);
    // Seeding through Math also restarts its congruential sequence, which
    // callers of the noise fills rely on.
    Math::srnd(seed);
    // At most one draw per pixel of the layer: a 10×10 image asked for 500 draws makes 100. Draws
    // may hit the same pixel twice, so fewer pixels than that can end up changed.
    const std::uint64_t draws = count < layer_pixels() ? count : layer_pixels();
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
    for (std::uint64_t k = 0; k < draws; ++k) {
        // x is drawn before y, in separate statements. Swapping them, or drawing both as arguments
        // of one call, could change the picture that a given seed produces.
        auto x = static_cast<std::uint64_t>(Math::rnd(0.0f, fw));
        auto y = static_cast<std::uint64_t>(Math::rnd(0.0f, fh));
        // Single-precision scaling can land on the edge for very wide images.
        if (x >= width) x = width - 1;
        if (y >= height) y = height - 1;
        std::memcpy(p + (x + y * width) * N, noise, sizeof noise);
    }
    return true;
}

bool Image::fill_with_noise_r_u8(std::uint64_t count, std::uint8_t base, std::uint8_t noise,
                                 std::uint32_t seed) {
    const std::uint8_t b[] = {base}, n[] = {noise};
    return fill_with_noise_pixels(count, b, n, seed);
}
bool Image::fill_with_noise_rg_u8(std::uint64_t count, const vec2u8& base, const vec2u8& noise,
                                  std::uint32_t seed) {
    const std::uint8_t b[] = {base.x, base.y}, n[] = {noise.x, noise.y};
    return fill_with_noise_pixels(count, b, n, seed);
}
bool Image::fill_with_noise_rgb_u8(std::uint64_t count, const vec3u8& base, const vec3u8& noise,
                                   std::uint32_t seed) {
    const std::uint8_t b[] = {base.x, base.y, base.z}, n[] = {noise.x, noise.y, noise.z};
    return fill_with_noise_pixels(count, b, n, seed);
}
bool Image::fill_with_noise_rgba_u8(std::uint64_t count, const vec4u8& base, const vec4u8& noise,
                                    std::uint32_t seed) {
    const std::uint8_t b[] = {base.x, base.y, base.z, base.w}, n[] = {noise.x, noise.y, noise.z, noise.w};
    return fill_with_noise_pixels(count, b, n, seed);
}
bool Image::fill_with_noise_rgb_f32(std::uint64_t count, const vec3& base, const vec3& noise,
                                    std::uint32_t seed) {
    const float b[] = {base.x, base.y, base.z}, n[] = {noise.x, noise.y, noise.z};
    return fill_with_noise_pixels(count, b, n, seed);
}
bool Image::fill_with_noise_rgba_f32(std::uint64_t count, const vec4& base, const vec4& noise,
                                     std::uint32_t seed) {
    const float b[] = {base.x, base.y, base.z, base.w}, n[] = {noise.x, noise.y, noise.z, noise.w};
    return fill_with_noise_pixels(count, b, n, seed);
}

// Takes colours in 0..1 whatever the format and scales them for byte images, whereas the typed
// byte versions take 0..255. One- and two-channel images and half-float formats are refused.
bool Image::fill_with_noise(std::uint64_t count, const vec4& base, const vec4& noise, std::uint32_t seed) {
    const auto b8 = [](const vec4& c) {
        return vec4u8(unit_to_u8(c.x), unit_to_u8(c.y), unit_to_u8(c.z), unit_to_u8(c.w));
    };
    const vec4u8 b = b8(base), n = b8(noise);
    switch (static_cast<int>(pixel_format)) {
    case F_RGB_U8:
    case F_BGR_U8:
        return fill_with_noise_rgb_u8(count, vec3u8(b.x, b.y, b.z), vec3u8(n.x, n.y, n.z), seed);
    case F_RGBA_U8:
    case F_BGRA_U8:
        return fill_with_noise_rgba_u8(count, b, n, seed);
    case F_RGB_F32:
        return fill_with_noise_rgb_f32(count, vec3(base.x, base.y, base.z), vec3(noise.x, noise.y, noise.z),
                                       seed);
    case F_RGBA_F32:
        return fill_with_noise_rgba_f32(count, base, noise, seed);
    default:
        return false;
    }
}

// --- flips ----------------------------------------------------------------------

// Flipping needs pixels of its own: an image that only points at a codec's
// pixels gets a private copy first and the codec's block stays as it was.
bool Image::materialize_codec_pixels() {
    // Nothing to do when the image already has a byte buffer. Past the next line pixels_u8 is
    // null, which is why install_u8 can be called without freeing first.
    if (pixels_u8) return true;
    if (!codec_pixels) return false;
    const std::uint64_t count = mul(layer_pixels(), layout_of(static_cast<int>(pixel_format)).channels);
    auto* p = alloc_elements<std::uint8_t>(count, false);
    if (!p) return false;
    std::memcpy(p, codec_pixels, count);
    install_u8(p, count);
    // Only the first layer was copied, so the depth must shrink with it; otherwise all_pixels
    // would count layers the new block does not hold.
    depth = 1;
    return true;
}

namespace {

// The flips hand in two separate pixels or rows, which do not overlap.
void swap_bytes(std::uint8_t* a, std::uint8_t* b, std::uint64_t n) {
    for (std::uint64_t k = 0; k < n; ++k)
        std::swap(a[k], b[k]);
}

} // namespace

// Mirrors the first layer in place. Codec pixels are copied only for byte formats, as a float
// image has no codec form to fall back on.
bool Image::flip_horizontal() {
    const int f = static_cast<int>(pixel_format);
    if (!is_pixmap_format(f)) return false;
    const Layout l = layout_of(f);
    if (!l.is_float && !materialize_codec_pixels()) return false;
    const std::uint64_t count = mul(layer_pixels(), l.channels);
    auto* bytes = l.is_float ? reinterpret_cast<std::uint8_t*>(write_f32(count)) : write_u8(count, false);
    if (!bytes) return false;
    // Whole pixels are moved, so the channel order inside each one is kept.
    const std::uint64_t pixel_bytes = l.channels * (l.is_float ? sizeof(float) : 1);
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint8_t* row = bytes + y * width * pixel_bytes;
        // Stopping at half the width matters, as going on would swap everything back. With width
        // 5, columns 0 and 1 trade places with 4 and 3, and column 2 stays.
        for (std::uint64_t x = 0; x < width / 2; ++x)
            swap_bytes(row + x * pixel_bytes, row + (width - 1 - x) * pixel_bytes, pixel_bytes);
    }
    return true;
}

bool Image::flip_vertical() {
    const int f = static_cast<int>(pixel_format);
    if (!is_pixmap_format(f)) return false;
    const Layout l = layout_of(f);
    if (!l.is_float && !materialize_codec_pixels()) return false;
    const std::uint64_t count = mul(layer_pixels(), l.channels);
    auto* bytes = l.is_float ? reinterpret_cast<std::uint8_t*>(write_f32(count)) : write_u8(count, false);
    if (!bytes) return false;
    // A row is width × pixel size with no padding, as in all buffers here.
    const std::uint64_t row_bytes = width * l.channels * (l.is_float ? sizeof(float) : 1);
    // With height 5, rows 0 and 1 trade places with 4 and 3, and row 2 stays. Heights 0 and 1 run
    // no step.
    for (std::uint64_t y = 0; y < height / 2; ++y)
        swap_bytes(bytes + y * row_bytes, bytes + (height - 1 - y) * row_bytes, row_bytes);
    return true;
}

// --- alpha channel --------------------------------------------------------------

bool Image::update_alpha_channel_binary(const vec4& key, float tolerance) {
    const int f = static_cast<int>(pixel_format);
    const std::uint64_t n = layer_pixels();
    const auto keyed = [tolerance](const float* k, auto* px) {
        for (int c = 0; c < 3; ++c) {
            const float v = static_cast<float>(px[c]);
            // Both ends count as a match: key 100 with tolerance 5 covers 95 to 105, and all three
            // channels must lie in range. Written as a negation so that a NaN channel does not
            // match.
            if (!(k[c] - tolerance <= v && v <= k[c] + tolerance)) return false;
        }
        return true;
    };
    if (f == F_RGBA_U8 || f == F_BGRA_U8) {
        // An image without a byte buffer of its own is edited directly in the codec's block here,
        // unlike in the flips.
        std::uint8_t* p = write_u8(mul(n, 4), true);
        if (!p) return false;
        // The key is cut to a whole byte first, so 99.9 compares as 99.
        const float k[3] = {float(clamp_u8(key.x)), float(clamp_u8(key.y)), float(clamp_u8(key.z))};
        for (std::uint64_t i = 0; i < n; ++i)
            p[i * 4 + 3] = keyed(k, p + i * 4) ? 0 : 255;
        return true;
    }
    if (f == F_RGBA_F32) {
        float* p = write_f32(mul(n, 4));
        if (!p) return false;
        const float k[3] = {key.x, key.y, key.z};
        for (std::uint64_t i = 0; i < n; ++i)
            p[i * 4 + 3] = keyed(k, p + i * 4) ? 0.0f : 1.0f;
        return true;
    }
    return false;
}

// Uses the mean of the three colour channels as alpha where it is below the threshold and makes
// the rest opaque. The threshold is in the image's own units.
bool Image::update_alpha_channel_smooth(float threshold) {
    const int f = static_cast<int>(pixel_format);
    const std::uint64_t n = layer_pixels();
    if (f == F_RGBA_U8 || f == F_BGRA_U8) {
        std::uint8_t* p = write_u8(mul(n, 4), true);
        if (!p) return false;
        const int t = clamp_u8(threshold);
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint8_t* px = p + i * 4;
            const int m = (px[0] + px[1] + px[2]) / 3;
            // With threshold 100, a pixel of 30, 60, 90 has mean 60 and gets alpha 60, while one
            // of 100, 120, 140 gets 255. A threshold of 0 makes every pixel opaque.
            px[3] = static_cast<std::uint8_t>(m < t ? m : 255);
        }
        return true;
    }
    if (f == F_RGBA_F32) {
        float* p = write_f32(mul(n, 4));
        if (!p) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            float* px = p + i * 4;
            const float m = (px[0] + px[1] + px[2]) / 3.0f;
            px[3] = m < threshold ? m : 1.0f;
        }
        return true;
    }
    return false;
}

namespace {

// A map whose channel 0 cannot be read at all would turn every alpha into
// the error value of get_r; refuse it instead.
bool has_readable_r(const Image& map) {
    const Layout l = layout_of(static_cast<int>(map.pixel_format));
    if (l.channels == 0) return false;
    return l.is_float ? map.pixels_f32 != nullptr : (map.pixels_u8 || map.codec_pixels);
}

} // namespace

bool Image::inject_opacity_map_to_alpha_channel(const Image* map) {
    // Width and height must match exactly because both images are read with the same index;
    // nothing is rescaled.
    if (!map || map->width != width || map->height != height || !has_readable_r(*map)) return false;
    const int f = static_cast<int>(pixel_format);
    const std::uint64_t n = layer_pixels();
    if (f == F_RGBA_U8 || f == F_BGRA_U8 || f == F_RG_U8) {
        // Alpha sits in the last channel of each pixel: byte 1 of 2 for RG, byte 3 of 4 for RGBA
        // and BGRA.
        const std::uint64_t ch = f == F_RG_U8 ? 2 : 4;
        std::uint8_t* p = write_u8(mul(n, ch), true);
        if (!p) return false;
        for (std::uint64_t i = 0; i < n; ++i)
            p[i * ch + ch - 1] = unit_to_u8(map->get_r(i));
        return true;
    }
    // The half-float format is accepted because its pixels, when set, are a float buffer laid out
    // like RGBA floats.
    if (f == F_RGBA_F32 || f == F_RGBA_F16) {
        float* p = write_f32(mul(n, 4));
        if (!p) return false;
        for (std::uint64_t i = 0; i < n; ++i)
            p[i * 4 + 3] = map->get_r(i);
        return true;
    }
    return false;
}

// Keeps stored channel 0 as grey and channel 3 as alpha, without averaging: bytes 10, 20, 30, 40
// become 10, 40. All layers are converted, and codec pixels are read but not changed.
bool Image::convert_rgba_to_grey_alpha() {
    const int f = static_cast<int>(pixel_format);
    if (f != F_RGBA_U8 && f != F_BGRA_U8) return false;
    const std::uint64_t n = all_pixels();
    const std::uint8_t* src = read_u8(mul(n, 4), true);
    // An empty image may have no buffer at all; it still converts and gets a one-element block.
    if (!src && n) return false;
    auto* p = alloc_elements<std::uint8_t>(mul(n, 2), false);
    if (!p) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        p[i * 2] = src[i * 4];
        p[i * 2 + 1] = src[i * 4 + 3];
    }
    // Must come after the loop, as src may point into the block freed here.
    _delete_u8_ptr();
    install_u8(p, n * 2);
    pixel_format = static_cast<PIXEL_FORMAT>(F_RG_U8);
    return true;
}

// --- conversion -----------------------------------------------------------------

namespace {

// One pixel in the source's units (bytes 0..255 or floats), channels put in
// R, G, B, A order whatever the storage order.
struct Px {
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Tells a stored alpha of 0 from a missing one; write_px fills in only the missing one.
    bool has_alpha = false;
};

// Absent colour channels stay 0, so a one-channel pixel of 80 reads as 80, 0, 0 and not as grey.
// The second channel of an RG pixel counts as green, not as alpha.
template <typename T> Px read_px(const T* p, const Layout& l) {
    Px px;
    for (std::uint64_t k = 0; k < l.channels && k < 3; ++k)
        px.c[k] = static_cast<float>(p[k]);
    if (l.channels == 4) px.c[3] = static_cast<float>(p[3]), px.has_alpha = true;
    if (l.blue_first) std::swap(px.c[0], px.c[2]);
    return px;
}

// Float sources pass unchanged, so values outside 0..1 survive a change between float formats.
float to_float_unit(float v, bool from_float) {
    return from_float ? v : v / 255.0f;
}

std::uint8_t to_byte_unit(float v, bool from_float) {
    return from_float ? unit_to_u8(v) : clamp_u8(v);
}

template <typename T> void write_px(T* p, const Layout& l, Px px, bool from_float) {
    // Opaque is written in the source's units, before scaling: 255 from a byte source becomes 1.0
    // in a float target, and 1.0 from a float source becomes 255 in a byte target.
    if (!px.has_alpha) px.c[3] = from_float ? 1.0f : 255.0f;
    // px is a copy, so the swap back to blue-first order does not touch the source.
    if (l.blue_first) std::swap(px.c[0], px.c[2]);
    for (std::uint64_t k = 0; k < l.channels; ++k) {
        const float v = px.c[k];
        if constexpr (std::is_same_v<T, float>)
            p[k] = to_float_unit(v, from_float);
        else
            p[k] = to_byte_unit(v, from_float);
    }
}

template <typename S, typename D>
void convert_pixels(const S* src, const Layout& sl, D* dst, const Layout& dl, std::uint64_t n) {
    // Traced for one RGB byte pixel 10, 20, 30 going to BGRA: it is read as red 10, green 20, blue
    // 30, gets alpha 255, and is stored as 30, 20, 10, 255.
    for (std::uint64_t i = 0; i < n; ++i)
        write_px(dst + i * dl.channels, dl, read_px(src + i * sl.channels, sl), sl.is_float);
}

} // namespace

// Conversion moves channels by meaning: red stays red between the RGB and
// BGR orders, and alpha is carried between every pair of four-channel forms.
bool Image::update_pixel_format(PIXEL_FORMAT target) {
    const int from = static_cast<int>(pixel_format), to = static_cast<int>(target);
    if (from == to) return true;
    if (!is_pixmap_format(to)) return false;
    // A source in no convertible format is only relabelled: no buffer is made or changed.
    if (!is_pixmap_format(from)) {
        pixel_format = target;
        return true;
    }
    const Layout sl = layout_of(from), dl = layout_of(to);
    const std::uint64_t n = all_pixels();
    const std::uint64_t src_count = mul(n, sl.channels), dst_count = mul(n, dl.channels);
    const void* src = sl.is_float ? static_cast<const void*>(read_f32(src_count))
                                  : static_cast<const void*>(read_u8(src_count, true));
    // No source is fine for an empty image; the `n &&` tests below then skip the conversion.
    if (!src && n) return false;

    if (dl.is_float) {
        float* dst = alloc_elements<float>(dst_count, false);
        if (!dst) return false;
        if (n && sl.is_float)
            convert_pixels(static_cast<const float*>(src), sl, dst, dl, n);
        else if (n)
            convert_pixels(static_cast<const std::uint8_t*>(src), sl, dst, dl, n);
        // Freed only now because src may point into one of these blocks. The buffer of the
        // target's type is always cleared for the install, and the source's as well when its type
        // differs, so the old pixels do not linger beside the new ones.
        _delete_f32_ptr();
        if (!sl.is_float) _delete_u8_ptr();
        install_f32(dst, dst_count);
    } else {
        std::uint8_t* dst = alloc_elements<std::uint8_t>(dst_count, false);
        if (!dst) return false;
        if (n && sl.is_float)
            convert_pixels(static_cast<const float*>(src), sl, dst, dl, n);
        else if (n)
            convert_pixels(static_cast<const std::uint8_t*>(src), sl, dst, dl, n);
        // The mirror of the float branch: a float source is dropped too, once its pixels are
        // stored as bytes.
        _delete_u8_ptr();
        if (sl.is_float) _delete_f32_ptr();
        install_u8(dst, dst_count);
    }
    // Set last, because the failure returns above must leave the old format in place.
    pixel_format = target;
    return true;
}

} // namespace qvk
