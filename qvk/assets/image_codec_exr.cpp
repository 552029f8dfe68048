// OpenEXR decoding through OpenEXRCore (OpenEXR's C library): a plain
// read-only stream over the caller's bytes, a check of the header and of
// every chunk's place and size before anything is allocated, then each chunk
// decoded and laid into the RGBA rows.
#include "qvk/assets/image_codec_exr_private.h"

#include <OpenEXR/openexr.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "qvk/assets/image_codec_stb.h"

namespace qvk::image_codec_exr {

namespace {

struct Stream {
    const unsigned char* data;
    std::uint64_t size;
};

std::int64_t read_stream(exr_const_context_t, void* user, void* buffer, std::uint64_t count,
                         std::uint64_t offset, exr_stream_error_func_ptr_t) {
    const auto* s = static_cast<const Stream*>(user);
    if (offset >= s->size) return 0;
    const std::uint64_t n = std::min(count, s->size - offset);
    std::memcpy(buffer, s->data + offset, n);
    return static_cast<std::int64_t>(n);
}

std::int64_t stream_size(exr_const_context_t, void* user) {
    return static_cast<std::int64_t>(static_cast<const Stream*>(user)->size);
}

// OpenEXR reports through a callback without a user pointer of its own
// before the context exists; the first text is the one that says why.
thread_local std::string* t_error = nullptr;

void on_error(exr_const_context_t, exr_result_t code, const char* message) {
    if (t_error && t_error->empty())
        *t_error = message && *message ? message : exr_get_default_error_message(code);
}

struct ErrorSink {
    explicit ErrorSink(std::string* e) { t_error = e; }
    ~ErrorSink() { t_error = nullptr; }
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;
};

struct Context {
    exr_context_t ctx = nullptr;
    Context() = default;
    ~Context() {
        if (ctx) exr_finish(&ctx);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

struct Pipeline {
    exr_const_context_t ctx;
    // All zero, as EXR_DECODE_PIPELINE_INITIALIZER gives it (its `{0}` leaves
    // the other fields to warnings).
    exr_decode_pipeline_t p{};
    bool live = false;
    explicit Pipeline(exr_const_context_t c) : ctx(c) {}
    ~Pipeline() {
        if (live) exr_decoding_destroy(ctx, &p);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
};

// Most bytes one packed byte can unpack to, per compression: deflate gives
// at most 1032 for one; a run-length pair gives 128 for 2; PIZ's Huffman
// codes with their run code give at most 512 bytes for 10 bits; PXR24
// deflates 24 of a float's 32 bits; B44A keeps a flat 4 x 4 block of halves
// in 3 bytes; DWA's run-length bucket is deflated once more.
std::uint64_t most_unpacked_per_byte(exr_compression_t compression) {
    switch (compression) {
    case EXR_COMPRESSION_NONE:
        return 1;
    case EXR_COMPRESSION_RLE:
        return 64;
    case EXR_COMPRESSION_ZIPS:
    case EXR_COMPRESSION_ZIP:
        return 1032;
    case EXR_COMPRESSION_PIZ:
        return 410;
    case EXR_COMPRESSION_PXR24:
        return 1376;
    case EXR_COMPRESSION_B44:
    case EXR_COMPRESSION_B44A:
        return 11;
    case EXR_COMPRESSION_DWAA:
    case EXR_COMPRESSION_DWAB:
        return 64 * 1032;
    default:
        return 0;
    }
}

struct Window {
    std::int64_t x0, y0;
    std::uint64_t width, height;
};

// Where each decoded channel goes: its RGBA slot, or -1 for not read.
struct Layout {
    bool grey = false;
    bool has_alpha = false;
    std::vector<int> slot_of_channel; // by index in the channel list
};

bool fail(std::string* error, const std::string& why) {
    if (error->empty()) *error = why;
    return false;
}

// The base layer (names without a '.') as the codec always read it: of its
// first four channels, R, G, B and A; a single channel stands for all four.
bool choose_channels(const exr_attr_chlist_t& list, Layout* layout, std::string* error) {
    layout->slot_of_channel.assign(static_cast<std::size_t>(list.num_channels), -1);
    std::vector<int> base;
    for (int i = 0; i < list.num_channels; ++i) {
        const exr_attr_string_t& name = list.entries[i].name;
        if (name.str && !std::memchr(name.str, '.', static_cast<std::size_t>(name.length))) base.push_back(i);
    }
    if (base.empty()) return fail(error, "Layer Not Found");
    const auto check = [&](int index) {
        const exr_attr_chlist_entry_t& e = list.entries[index];
        return e.x_sampling == 1 && e.y_sampling == 1 ? true
                                                      : fail(error, "subsampled channels are not supported");
    };
    if (base.size() == 1) {
        layout->grey = true;
        layout->slot_of_channel[static_cast<std::size_t>(base.front())] = 0;
        return check(base.front());
    }
    const char* const names[] = {"R", "G", "B", "A"};
    int found[4] = {-1, -1, -1, -1};
    for (std::size_t k = 0; k < std::min<std::size_t>(base.size(), 4); ++k)
        for (int slot = 0; slot < 4; ++slot)
            if (std::strcmp(list.entries[base[k]].name.str, names[slot]) == 0) found[slot] = base[k];
    for (int slot = 0; slot < 3; ++slot)
        if (found[slot] < 0) return fail(error, std::string(names[slot]) + " channel not found");
    layout->has_alpha = found[3] >= 0;
    for (int slot = 0; slot < 4; ++slot) {
        if (found[slot] < 0) continue;
        if (!check(found[slot])) return false;
        layout->slot_of_channel[static_cast<std::size_t>(found[slot])] = slot;
    }
    return true;
}

bool check_window(const exr_attr_box2i_t& dw, Window* w, std::string* error) {
    if (dw.max.x < dw.min.x || dw.max.y < dw.min.y)
        return fail(error, "the data window's maximum lies below its minimum");
    w->x0 = dw.min.x;
    w->y0 = dw.min.y;
    w->width = static_cast<std::uint64_t>(std::int64_t{dw.max.x} - dw.min.x + 1);
    w->height = static_cast<std::uint64_t>(std::int64_t{dw.max.y} - dw.min.y + 1);
    if (w->width * w->height > IMAGE_CODEC_MAX_PIXELS)
        return fail(error, "the data window claims " + std::to_string(w->width) + " x " +
                               std::to_string(w->height) + " pixels, more than the limit of " +
                               std::to_string(IMAGE_CODEC_MAX_PIXELS));
    return true;
}

// Every chunk of the full-resolution level, each found in the bytes and
// small enough for its compression, or false.
bool collect_chunks(exr_const_context_t ctx, const Window& w, std::uint64_t size, exr_storage_t storage,
                    std::vector<exr_chunk_info_t>* chunks, std::string* error) {
    exr_compression_t compression = EXR_COMPRESSION_NONE;
    std::int32_t chunk_count = 0;
    if (exr_get_compression(ctx, 0, &compression) != EXR_ERR_SUCCESS ||
        exr_get_chunk_count(ctx, 0, &chunk_count) != EXR_ERR_SUCCESS || chunk_count <= 0)
        return fail(error, "no chunk table");
    // Each chunk has an 8-byte entry in the table.
    if (static_cast<std::uint64_t>(chunk_count) > size / 8)
        return fail(error, "a table of " + std::to_string(chunk_count) + " chunks does not fit in " +
                               std::to_string(size) + " bytes");
    const std::uint64_t ratio = most_unpacked_per_byte(compression);
    if (ratio == 0) return fail(error, "unknown compression");
    const auto add = [&](const exr_chunk_info_t& c) {
        if (c.data_offset > size || c.packed_size > size - c.data_offset)
            return fail(error, "a chunk lies beyond the end of the data");
        if (c.unpacked_size > c.packed_size * ratio)
            return fail(error, "a chunk of " + std::to_string(c.packed_size) + " bytes claims " +
                                   std::to_string(c.unpacked_size) + " bytes of pixels");
        chunks->push_back(c);
        return true;
    };
    exr_chunk_info_t info{};
    if (storage == EXR_STORAGE_SCANLINE) {
        std::int32_t lines = 0;
        if (exr_get_scanlines_per_chunk(ctx, 0, &lines) != EXR_ERR_SUCCESS || lines <= 0)
            return fail(error, "no scanline count");
        const std::int64_t last = w.y0 + static_cast<std::int64_t>(w.height) - 1;
        for (std::int64_t y = w.y0; y <= last; y += lines) {
            if (exr_read_scanline_chunk_info(ctx, 0, static_cast<int>(y), &info) != EXR_ERR_SUCCESS)
                return false;
            if (!add(info)) return false;
        }
        return true;
    }
    std::int32_t tw = 0, th = 0;
    if (exr_get_tile_sizes(ctx, 0, 0, 0, &tw, &th) != EXR_ERR_SUCCESS || tw <= 0 || th <= 0)
        return fail(error, "no tile size");
    const std::uint64_t across =
        (w.width + static_cast<std::uint64_t>(tw) - 1) / static_cast<std::uint64_t>(tw);
    const std::uint64_t down =
        (w.height + static_cast<std::uint64_t>(th) - 1) / static_cast<std::uint64_t>(th);
    if (across * down > static_cast<std::uint64_t>(chunk_count))
        return fail(error, "too few chunks for the tiles");
    for (std::uint64_t ty = 0; ty < down; ++ty)
        for (std::uint64_t tx = 0; tx < across; ++tx) {
            if (exr_read_tile_chunk_info(ctx, 0, static_cast<int>(tx), static_cast<int>(ty), 0, 0, &info) !=
                EXR_ERR_SUCCESS)
                return false;
            if (!add(info)) return false;
        }
    return true;
}

// Column and row of a chunk's first pixel inside the window; false when the
// chunk does not lie inside it.
bool chunk_origin(exr_const_context_t ctx, const exr_chunk_info_t& c, const Window& w, exr_storage_t storage,
                  std::uint64_t* col, std::uint64_t* row) {
    std::int64_t x = 0, y = 0;
    if (storage == EXR_STORAGE_SCANLINE) {
        y = std::int64_t{c.start_y} - w.y0;
    } else {
        std::int32_t tw = 0, th = 0;
        if (exr_get_tile_sizes(ctx, 0, 0, 0, &tw, &th) != EXR_ERR_SUCCESS) return false;
        x = std::int64_t{c.start_x} * tw;
        y = std::int64_t{c.start_y} * th;
    }
    if (x < 0 || y < 0 || c.width < 0 || c.height < 0) return false;
    *col = static_cast<std::uint64_t>(x);
    *row = static_cast<std::uint64_t>(y);
    return *col + static_cast<std::uint64_t>(c.width) <= w.width &&
           *row + static_cast<std::uint64_t>(c.height) <= w.height;
}

// Each chunk is decoded into one plane per channel and then laid into the
// RGBA rows: OpenEXR 3.1's unpackers for four interleaved channels do not
// follow the places asked for (they came out in reverse order).
bool decode_chunks(exr_const_context_t ctx, const std::vector<exr_chunk_info_t>& chunks, const Window& w,
                   exr_storage_t storage, const Layout& layout, float* rgba, std::string* error) {
    Pipeline pipeline(ctx);
    std::vector<float> planes;
    for (const exr_chunk_info_t& c : chunks) {
        std::uint64_t col = 0, row = 0;
        if (!chunk_origin(ctx, c, w, storage, &col, &row))
            return fail(error, "a chunk lies outside the data window");
        const exr_result_t started = pipeline.live ? exr_decoding_update(ctx, 0, &c, &pipeline.p)
                                                   : exr_decoding_initialize(ctx, 0, &c, &pipeline.p);
        pipeline.live = true;
        if (started != EXR_ERR_SUCCESS) return false;
        const auto cw = static_cast<std::uint64_t>(c.width), ch = static_cast<std::uint64_t>(c.height);
        const std::uint64_t plane = cw * ch;
        planes.assign(plane * 4, 0.0f);
        for (int i = 0; i < pipeline.p.channel_count; ++i) {
            exr_coding_channel_info_t& channel = pipeline.p.channels[i];
            const int slot = layout.slot_of_channel[static_cast<std::size_t>(i)];
            channel.decode_to_ptr = slot < 0 ? nullptr
                                             : reinterpret_cast<std::uint8_t*>(
                                                   planes.data() + static_cast<std::uint64_t>(slot) * plane);
            channel.user_pixel_stride = sizeof(float);
            channel.user_line_stride = static_cast<std::int32_t>(cw * sizeof(float));
            channel.user_bytes_per_element = sizeof(float);
            channel.user_data_type = EXR_PIXEL_FLOAT;
        }
        if (exr_decoding_choose_default_routines(ctx, 0, &pipeline.p) != EXR_ERR_SUCCESS ||
            exr_decoding_run(ctx, 0, &pipeline.p) != EXR_ERR_SUCCESS)
            return false;
        for (std::uint64_t y = 0; y < ch; ++y) {
            float* out = rgba + ((row + y) * w.width + col) * 4;
            for (std::uint64_t x = 0; x < cw; ++x, out += 4)
                for (int slot = 0; slot < 4; ++slot)
                    out[slot] = planes[static_cast<std::uint64_t>(slot) * plane + y * cw + x];
        }
    }
    return true;
}

void complete_pixels(const Layout& layout, std::vector<float>* rgba) {
    for (std::size_t i = 0; i < rgba->size(); i += 4) {
        float* p = rgba->data() + i;
        if (layout.grey)
            p[1] = p[2] = p[3] = p[0];
        else if (!layout.has_alpha)
            p[3] = 1.0f;
    }
}

bool decode_part(exr_const_context_t ctx, std::uint64_t size, Pixels* out, std::string* error) {
    exr_storage_t storage = EXR_STORAGE_LAST_TYPE;
    if (exr_get_storage(ctx, 0, &storage) != EXR_ERR_SUCCESS) return false;
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return fail(error, "deep images are not supported");
    exr_attr_box2i_t dw{};
    const exr_attr_chlist_t* list = nullptr;
    if (exr_get_data_window(ctx, 0, &dw) != EXR_ERR_SUCCESS ||
        exr_get_channels(ctx, 0, &list) != EXR_ERR_SUCCESS || !list)
        return false;
    Window w{};
    Layout layout;
    std::vector<exr_chunk_info_t> chunks;
    if (!check_window(dw, &w, error) || !choose_channels(*list, &layout, error) ||
        !collect_chunks(ctx, w, size, storage, &chunks, error))
        return false;
    std::vector<float> rgba(w.width * w.height * 4);
    if (!decode_chunks(ctx, chunks, w, storage, layout, rgba.data(), error)) return false;
    complete_pixels(layout, &rgba);
    out->width = w.width;
    out->height = w.height;
    out->rgba = std::move(rgba);
    return true;
}

} // namespace

bool decode(const unsigned char* data, std::uint64_t size, Pixels* out, std::string* error) {
    std::string why;
    const bool ok = [&] {
        if (!data || size == 0) return fail(&why, "no data");
        ErrorSink sink(&why);
        Stream stream{data, size};
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.error_handler_fn = on_error;
        init.user_data = &stream;
        init.read_fn = read_stream;
        init.size_fn = stream_size;
        // A damaged chunk table fails instead of being searched for in the data.
        init.flags = EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
        Context context;
        if (exr_start_read(&context.ctx, "memory", &init) != EXR_ERR_SUCCESS) return false;
        try {
            return decode_part(context.ctx, size, out, &why);
        } catch (const std::bad_alloc&) {
            return fail(&why, "out of memory");
        }
    }();
    if (!ok && error) *error = why;
    return ok;
}

} // namespace qvk::image_codec_exr
