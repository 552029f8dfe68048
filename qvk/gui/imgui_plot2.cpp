// The plot-configuration registry: records in creation order, each with the
// configuration handed to ImGui::Plot2 and the arrays and texts it points
// into.
#include "qvk/gui/imgui_plot2.h"

#include "qvk/core/id_generator.h"
#include "qvk/gui/imgui_plot2_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/support/imgui_plot/imgui_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qvk::imgui {

namespace {

// Texts are kept in buffers of this size, their terminator included.
constexpr std::size_t TEXT_BUFFER = 128;
// The conversions take the hovered x and y in that order: 1.5 and -0.25 show as "x=1.50, y=-0.25".
// config_start copies this text without a length check, so it must fit TEXT_BUFFER with its
// terminator.
constexpr const char* TOOLTIP_FORMAT = "x=%.2f, y=%.2f";
// More than any machine this runs on holds; the sanitizers' allocator aborts
// on larger asks instead of answering null.
constexpr std::uint64_t MAX_BLOCK_BYTES = std::uint64_t{1} << 40;

// free takes any object pointer, so one deleter serves the float, pointer and colour blocks. It
// runs no destructors, which limits Block to plain types such as these.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Block = std::unique_ptr<T, FreeBlock>;

// `count` zero-filled items, or null when that many cannot be had.
template <typename T> Block<T> block_alloc(std::uint64_t count) {
    // Dividing the limit avoids a product that could overflow: for 4-byte floats the highest count
    // allowed is 2^38.
    if (count > MAX_BLOCK_BYTES / sizeof(T)) return nullptr;
    return Block<T>(static_cast<T*>(std::calloc(static_cast<std::size_t>(count), sizeof(T))));
}

// The configuration points into this record's own arrays and text buffers, so a record must never
// be copied or moved. It lives behind unique_ptr, and growing the list moves only the pointers.
// The two counts give the allocated sizes and stay fixed after creation; the count the plot draws
// is config.values.count.
struct Plot2Record {
    int id = 0;
    ImGui::PlotConfig config;
    int value_count = 0;
    int series_count = 0;
    // The x array, then each series' y array, value_count floats each.
    Block<float> values;
    // With several series: the arrays and their colours as the plot reads them.
    Block<const float*> ys_list;
    // Zero until imgui_plot2_set_color writes an entry, and null with a single series, whose
    // colour lies in the configuration itself.
    Block<ImU32> colors;
    char tooltip_format[TEXT_BUFFER] = {};
    char overlay_text[TEXT_BUFFER] = {};

    float* xs() const { return values.get(); }
    // The + 1 steps over the x array: with 100 values, series 0 starts at float 100 and series 1
    // at float 200. The casts come before the product, so it is not computed in int.
    float* ys(int series) const { return values.get() + std::size_t(value_count) * std::size_t(series + 1); }
};

std::vector<std::unique_ptr<Plot2Record>>& records() {
    static std::vector<std::unique_ptr<Plot2Record>> list;
    return list;
}

// The pointer is borrowed and ends with the record, at imgui_plot2_kill or imgui_plot2_killall.
Plot2Record* find(int id) {
    for (const auto& record : records())
        if (record->id == id) return record.get();
    return nullptr;
}

// Both counts are positive ints here, so n * (m + 1) stays below 2^62 and cannot wrap; 100 values
// and 2 series ask for 300 floats. One series needs no list, as the configuration then points at
// its y array directly. After a failure some blocks may already be held; the caller drops the
// record, which frees them.
bool arrays_alloc(Plot2Record& record) {
    const std::uint64_t n = std::uint64_t(record.value_count);
    const std::uint64_t m = std::uint64_t(record.series_count);
    record.values = block_alloc<float>(n * (m + 1));
    if (record.values == nullptr) return false;
    if (m < 2) return true;
    record.ys_list = block_alloc<const float*>(m);
    record.colors = block_alloc<ImU32>(m);
    return record.ys_list != nullptr && record.colors != nullptr;
}

// Runs after arrays_alloc, because it stores the addresses of the arrays. They are never allocated
// again, so those addresses hold for the record's life. Starting from a fresh PlotConfig leaves
// the fields not set here at the library's defaults.
void config_start(Plot2Record& record) {
    ImGui::PlotConfig& c = record.config;
    c = ImGui::PlotConfig{};
    c.values.xs = record.xs();
    if (record.series_count == 1) {
        c.values.ys = record.ys(0);
    } else {
        for (int s = 0; s < record.series_count; ++s)
            record.ys_list.get()[s] = record.ys(s);
        c.values.ys_list = record.ys_list.get();
        c.values.ys_count = record.series_count;
        c.values.colors = record.colors.get();
    }
    c.values.count = record.value_count;
    c.values.offset = 0;
    c.scale.min = -1.0f;
    c.scale.max = 1.0f;
    c.scale.type = ImGui::PlotConfig::Scale::Linear;
    std::strcpy(record.tooltip_format, TOOLTIP_FORMAT);
    c.tooltip.show = true;
    c.tooltip.format = record.tooltip_format;
    // The three values are show, size and subticks, in the order the Grid struct declares them.
    for (ImGui::PlotConfig::Grid* grid : {&c.grid_x, &c.grid_y})
        *grid = {true, 100.0f, 10};
    c.frame_size = ImVec2(400.0f, 400.0f);
    c.line_thickness = 1.0f;
    c.skip_small_lines = true;
    // The configuration keeps the buffer's address, so imgui_plot2_set_overlay_text only rewrites
    // the bytes and has no pointer to update. The tooltip format works the same way.
    c.overlay_text = record.overlay_text;
}

// Cut at a character's start: half a UTF-8 sequence would show as a stray glyph.
void text_copy(char (&out)[TEXT_BUFFER], const char* text) {
    // strnlen looks at no more than TEXT_BUFFER bytes; an answer of TEXT_BUFFER means no
    // terminator was found among them and the text must be cut.
    std::size_t n = strnlen(text, TEXT_BUFFER);
    if (n == TEXT_BUFFER) {
        n = TEXT_BUFFER - 1;
        // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 126
        // and 127, text[127] is a continuation, n steps back to 126, its lead byte, and bytes 0 to
        // 125 are kept. If text[127] starts a character, all 127 bytes before it stay.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// clamp would hand a NaN back unchanged, since it compares false with both bounds, so NaN is
// turned into 0 first.
float unit(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The remainder in C++ takes the sign of the offset, so the count is added and the remainder taken
// again: -1 with a count of 100 gives -1, then 99, then 99. The count must be above 0. long long
// keeps the sum from overflowing for int arguments.
long long wrapped(long long offset, long long count) {
    return ((offset % count) + count) % count;
}

} // namespace

namespace detail {

ImGui::PlotConfig* plot2_configuration(int id) {
    Plot2Record* record = find(id);
    return record != nullptr ? &record->config : nullptr;
}

} // namespace detail

int imgui_plot2_create(int value_count, int series_count) {
    if (value_count <= 0 || series_count <= 0) return 0;
    auto record = std::make_unique<Plot2Record>();
    record->value_count = value_count;
    record->series_count = series_count;
    if (!arrays_alloc(*record)) {
        detail::warn("imgui_plot2_create", "the value arrays cannot be allocated");
        return 0;
    }
    // The id is drawn and the record listed only once its arrays and configuration are complete,
    // so find never meets a half-built record.
    config_start(*record);
    record->id = GenId();
    records().push_back(std::move(record));
    return records().back()->id;
}

bool imgui_plot2_draw(int id, const char* label) {
    constexpr const char* operation = "imgui_plot2_draw";
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    ImGuiWindow* window = detail::frame_window(operation);
    // The order matters: the window is tested for null before item_id_usable receives it, and the
    // label before an id is made from it.
    if (window == nullptr || !detail::required(operation, label, "label") ||
        !detail::item_id_usable(operation, window, label))
        return false;
    ImGui::Plot2(label, record->config);
    return true;
}

bool imgui_plot2_set_value(int id, int series, int index, float x, float y) {
    Plot2Record* record = find(id);
    if (record == nullptr || record->value_count <= 0 || index < 0 || index >= record->value_count)
        return false;
    if (record->series_count > 1 && (series < 0 || series >= record->series_count)) return false;
    // The x array is shared by all series: setting index 5 of series 1 also moves point 5 of
    // series 0 along x. Writes may reach the whole allocated array, even where the plot currently
    // draws fewer values.
    record->xs()[index] = x;
    record->ys(record->series_count > 1 ? series : 0)[index] = y;
    return true;
}

bool imgui_plot2_set_count_and_offset(int id, int count, int offset) {
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    // The plot reads value (offset + i) % count: both must stay inside the arrays.
    const int n = std::clamp(count, 0, record->value_count);
    record->config.values.count = n;
    // The test keeps the remainder from dividing by zero when nothing is drawn. An offset of -10
    // with a count of 50 becomes 40, so drawing starts at value 40 and goes round through 0.
    record->config.values.offset = n > 0 ? static_cast<int>(wrapped(offset, n)) : 0;
    return true;
}

bool imgui_plot2_set_color(int id, int series, float r, float g, float b, float a) {
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    // Each component is brought into 0..1 before it is packed into 8 bits, 0.5 becoming 128; a NaN
    // would have no defined integer value.
    const ImU32 color = ImGui::ColorConvertFloat4ToU32(ImVec4(unit(r), unit(g), unit(b), unit(a)));
    if (record->series_count == 1)
        record->config.values.color = color;
    else if (series >= 0 && series < record->series_count)
        record->colors.get()[series] = color;
    return true;
}

bool imgui_plot2_set_scale(int id, float minimum, float maximum, int scale_type) {
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    using Scale = ImGui::PlotConfig::Scale;
    // The host's plain int is checked before the cast below, so the configuration only ever
    // receives one of the two named scales.
    if (scale_type != Scale::Linear && scale_type != Scale::Log10) {
        detail::warn("imgui_plot2_set_scale", "the scale type is neither 0 (linear) nor 1 (log10)");
        return false;
    }
    record->config.scale = {minimum, maximum, static_cast<Scale::Type>(scale_type)};
    return true;
}

bool imgui_plot2_set_grid_size_and_subticks(int id, int axis, float size, int subticks) {
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    // An unknown axis leaves this null, and the write below is skipped.
    ImGui::PlotConfig::Grid* grid = axis == 0   ? &record->config.grid_x
                                    : axis == 1 ? &record->config.grid_y
                                                : nullptr;
    if (grid != nullptr) {
        grid->size = size;
        grid->subticks = subticks;
    }
    return true;
}

bool imgui_plot2_set_frame_size(int id, float width, float height) {
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    record->config.frame_size = ImVec2(width, height);
    return true;
}

bool imgui_plot2_set_line_thickness(int id, float thickness) {
    Plot2Record* record = find(id);
    if (record == nullptr) return false;
    record->config.line_thickness = thickness;
    return true;
}

bool imgui_plot2_set_tooltip_format(int id, const char* format) {
    constexpr const char* operation = "imgui_plot2_set_tooltip_format";
    Plot2Record* record = find(id);
    if (record == nullptr || !detail::required(operation, format, "format")) return false;
    // The cut copy is what reaches printf: a cut may split a conversion.
    char cut[TEXT_BUFFER];
    text_copy(cut, format);
    if (!detail::float_format_usable(operation, cut, 2)) return false;
    // Reached only once the cut text has passed the check, so a refused format leaves the one in
    // use untouched.
    std::memcpy(record->tooltip_format, cut, sizeof cut);
    return true;
}

bool imgui_plot2_set_overlay_text(int id, const char* text) {
    Plot2Record* record = find(id);
    if (record == nullptr || !detail::required("imgui_plot2_set_overlay_text", text, "text")) return false;
    text_copy(record->overlay_text, text);
    return true;
}

bool imgui_plot2_set_state(int id, const char* name, bool value) {
    Plot2Record* record = find(id);
    if (record == nullptr || name == nullptr) return false;
    ImGui::PlotConfig& c = record->config;
    // The table points at this record's own flags, so it is built anew at each call and cannot be
    // static. A further switch needs only one more row.
    const struct {
        const char* name;
        bool* flag;
    } STATES[] = {
        {"show_tooltip", &c.tooltip.show},
        {"show_grid_x", &c.grid_x.show},
        {"show_grid_y", &c.grid_y.show},
        {"show_selection", &c.selection.show},
    };
    // Names must match exactly, upper and lower case included.
    for (const auto& state : STATES)
        if (std::strcmp(name, state.name) == 0) {
            *state.flag = value;
            return true;
        }
    return false;
}

bool imgui_plot2_kill(int id) {
    return detail::record_kill(records(), id);
}

// Destroying the records frees their arrays too, so pointers taken from plot2_configuration end
// here.
void imgui_plot2_killall() {
    records().clear();
}

bool imgui_plot2_alloc_values(int, int) {
    return false;
}

} // namespace qvk::imgui
