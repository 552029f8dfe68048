// Contexts, style stacks, colormaps and the plot frame: layout, axes with
// ticks and labels, grid, mouse pan and zoom, fitting, legend and the mouse
// position text. Items (implot_items.cpp) draw between SetupFinish and
// EndPlot into the window's draw list, clipped to the plot area; the plot
// keeps no Dear ImGui stack pushed between calls, so a plot left open costs
// nothing to Dear ImGui's own checks.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "qvk/support/implot/implot_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The current context. Public calls read it afresh and mostly turn into no-ops when it is null.
// `CreateContext` fills it only while it is null, so a second context has to be chosen with
// `SetCurrentContext`.
ImPlotContext* GImPlot = nullptr;

// --- colormaps ---------------------------------------------------------------------------------

struct Colormap {
    // Points into one of the constant tables below and owns nothing, so the array behind it needs
    // static storage.
    const ImU32* colors;
    int size;
};

#define RGB(r, g, b) IM_COL32(r, g, b, 255)
constexpr ImU32 DEEP[] = {RGB(66, 114, 178),  RGB(222, 129, 58), RGB(84, 166, 96),   RGB(198, 70, 74),
                          RGB(130, 110, 180), RGB(140, 98, 78),  RGB(214, 128, 190), RGB(130, 130, 130),
                          RGB(200, 188, 100), RGB(96, 186, 206)};
constexpr ImU32 DARK[] = {RGB(220, 30, 36),  RGB(52, 122, 186),  RGB(74, 174, 72),
                          RGB(150, 80, 162), RGB(252, 126, 0),   RGB(255, 255, 50),
                          RGB(168, 88, 40),  RGB(246, 128, 190), RGB(152, 152, 152)};
constexpr ImU32 PASTEL[] = {RGB(250, 180, 174), RGB(178, 204, 226), RGB(204, 234, 196),
                            RGB(222, 204, 228), RGB(254, 218, 166), RGB(255, 255, 204),
                            RGB(230, 216, 188), RGB(252, 218, 236), RGB(242, 242, 242)};
constexpr ImU32 PAIRED[] = {RGB(164, 206, 226), RGB(30, 120, 180), RGB(178, 222, 138), RGB(50, 160, 44),
                            RGB(250, 154, 152), RGB(226, 26, 28),  RGB(252, 190, 110), RGB(254, 128, 0),
                            RGB(202, 178, 214), RGB(106, 60, 154), RGB(255, 255, 152), RGB(176, 90, 40)};
constexpr ImU32 VIRIDIS[] = {RGB(68, 2, 84),    RGB(72, 38, 118),  RGB(64, 70, 136),  RGB(52, 96, 142),
                             RGB(42, 120, 142), RGB(32, 144, 140), RGB(34, 168, 132), RGB(66, 188, 114),
                             RGB(122, 210, 80), RGB(188, 222, 38), RGB(252, 230, 36)};
constexpr ImU32 PLASMA[] = {RGB(12, 8, 136),   RGB(64, 4, 156),   RGB(106, 0, 168),  RGB(144, 14, 164),
                            RGB(176, 42, 144), RGB(202, 70, 120), RGB(224, 100, 98), RGB(242, 132, 74),
                            RGB(252, 166, 54), RGB(252, 206, 36), RGB(240, 248, 34)};
constexpr ImU32 HOT[] = {RGB(0, 0, 0),       RGB(76, 0, 0),     RGB(154, 0, 0),   RGB(232, 0, 0),
                         RGB(255, 56, 0),    RGB(255, 134, 0),  RGB(255, 212, 0), RGB(255, 255, 40),
                         RGB(255, 255, 148), RGB(255, 255, 255)};
constexpr ImU32 COOL[] = {RGB(0, 255, 255),   RGB(28, 226, 255),  RGB(58, 198, 255), RGB(86, 170, 255),
                          RGB(114, 140, 255), RGB(142, 112, 255), RGB(170, 84, 255), RGB(198, 56, 255),
                          RGB(228, 26, 255),  RGB(255, 0, 255)};
constexpr ImU32 PINK[] = {RGB(0, 0, 0),       RGB(60, 38, 38),    RGB(100, 62, 62),   RGB(130, 82, 82),
                          RGB(156, 98, 98),   RGB(172, 126, 110), RGB(188, 160, 120), RGB(204, 192, 130),
                          RGB(220, 220, 160), RGB(240, 240, 210), RGB(255, 255, 255)};
constexpr ImU32 JET[] = {RGB(0, 0, 128),   RGB(0, 0, 255),    RGB(0, 64, 255),   RGB(0, 128, 255),
                         RGB(0, 224, 255), RGB(64, 255, 184), RGB(184, 255, 64), RGB(255, 224, 0),
                         RGB(255, 128, 0), RGB(255, 16, 0),   RGB(128, 0, 0)};
// The first and last entries are the same colour, so a scale that wraps round closes without a
// seam.
constexpr ImU32 TWILIGHT[] = {RGB(226, 218, 226), RGB(160, 180, 200), RGB(104, 132, 190), RGB(92, 72, 166),
                              RGB(70, 26, 92),    RGB(94, 22, 70),    RGB(150, 52, 70),   RGB(192, 106, 90),
                              RGB(212, 172, 160), RGB(226, 218, 226)};
// The sixth of the eleven entries is the neutral one. Keep an odd count with the neutral in the
// middle if the table changes.
constexpr ImU32 RDBU[] = {RGB(104, 0, 30),    RGB(180, 24, 44),   RGB(214, 96, 76),   RGB(244, 166, 130),
                          RGB(252, 220, 200), RGB(246, 246, 246), RGB(206, 228, 240), RGB(146, 196, 222),
                          RGB(66, 146, 196),  RGB(32, 100, 172),  RGB(6, 48, 96)};
constexpr ImU32 BRBG[] = {RGB(84, 48, 4),     RGB(140, 80, 10),   RGB(190, 128, 44),  RGB(222, 194, 124),
                          RGB(246, 232, 194), RGB(244, 244, 244), RGB(198, 234, 228), RGB(128, 204, 192),
                          RGB(52, 150, 142),  RGB(2, 102, 94),    RGB(0, 60, 48)};
constexpr ImU32 PIYG[] = {RGB(142, 0, 82),    RGB(196, 26, 124),  RGB(222, 118, 174), RGB(240, 182, 218),
                          RGB(252, 224, 238), RGB(246, 246, 246), RGB(230, 244, 208), RGB(184, 224, 134),
                          RGB(126, 188, 64),  RGB(76, 146, 32),   RGB(38, 100, 24)};
constexpr ImU32 SPECTRAL[] = {RGB(94, 78, 162),   RGB(50, 136, 188),  RGB(102, 194, 164), RGB(170, 220, 164),
                              RGB(230, 244, 152), RGB(255, 254, 190), RGB(254, 224, 138), RGB(252, 174, 96),
                              RGB(244, 108, 66),  RGB(212, 62, 78),   RGB(158, 2, 66)};
constexpr ImU32 GREYS[] = {RGB(255, 255, 255), RGB(0, 0, 0)};
#undef RGB

// Takes the array by reference so that N is deduced from it; a table can grow or shrink without a
// separate count to update.
template <int N> constexpr Colormap map_of(const ImU32 (&c)[N]) {
    return {c, N};
}

// Indexed directly by `ImPlotColormap`, so the order has to match the enum. An enum value without
// an entry here would get a null table of size 0, and `GetColormapColorU32` divides by that size.
constexpr Colormap COLORMAPS[ImPlotColormap_COUNT] = {
    map_of(DEEP), map_of(DARK), map_of(PASTEL),   map_of(PAIRED), map_of(VIRIDIS),  map_of(PLASMA),
    map_of(HOT),  map_of(COOL), map_of(PINK),     map_of(JET),    map_of(TWILIGHT), map_of(RDBU),
    map_of(BRBG), map_of(PIYG), map_of(SPECTRAL), map_of(GREYS)};

// --- style variables ------------------------------------------------------------------------------

struct VarInfo {
    // Tells which type lives at `offset`, a byte distance from the start of `ImPlotStyle`. The
    // push and pop functions cast by this flag, so a wrong one would read or write the wrong
    // number of floats.
    bool is_vec2;
    size_t offset;
};

// Indexed by `ImPlotStyleVar`, so entries follow the enum's order. A missing entry would be
// zero-filled and silently stand for a float at offset 0.
constexpr VarInfo VARS[ImPlotStyleVar_COUNT] = {
    {false, offsetof(ImPlotStyle, DigitalBitHeight)}, {false, offsetof(ImPlotStyle, DigitalBitGap)},
    {false, offsetof(ImPlotStyle, PlotBorderSize)},   {false, offsetof(ImPlotStyle, MinorAlpha)},
    {true, offsetof(ImPlotStyle, MajorTickLen)},      {true, offsetof(ImPlotStyle, MinorTickLen)},
    {true, offsetof(ImPlotStyle, MajorTickSize)},     {true, offsetof(ImPlotStyle, MinorTickSize)},
    {true, offsetof(ImPlotStyle, MajorGridSize)},     {true, offsetof(ImPlotStyle, MinorGridSize)},
    {true, offsetof(ImPlotStyle, PlotPadding)},       {true, offsetof(ImPlotStyle, LabelPadding)},
    {true, offsetof(ImPlotStyle, LegendPadding)},     {true, offsetof(ImPlotStyle, LegendInnerPadding)},
    {true, offsetof(ImPlotStyle, LegendSpacing)},     {true, offsetof(ImPlotStyle, MousePosPadding)},
    {true, offsetof(ImPlotStyle, AnnotationPadding)}, {true, offsetof(ImPlotStyle, FitPadding)},
    {true, offsetof(ImPlotStyle, PlotDefaultSize)},   {true, offsetof(ImPlotStyle, PlotMinSize)},
};

// Does no range check: callers pass an index that `GetStyleVarKind` accepted, or one taken back
// from the modifier stack, where only accepted ones go.
void* var_address(ImPlotStyle& style, ImPlotStyleVar idx) {
    return reinterpret_cast<char*>(&style) + VARS[idx].offset;
}

bool var_valid(ImPlotStyleVar idx) {
    return idx >= 0 && idx < ImPlotStyleVar_COUNT;
}

// --- axis scales --------------------------------------------------------------------------------

constexpr double LN10 = 2.302585092994046;
// Floor for the logarithm: zero, negative and NaN inputs land at t = -300, far off the low end,
// instead of giving an infinity or NaN that would spread into pixel positions.
constexpr double LOG_MIN = 1e-300;

bool is_finite(double v) {
    return std::isfinite(v);
}

// Rounds without an integer conversion, which huge coordinates would overflow.
float pixel_round(float v) {
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, so evenly spaced
    // positions stay evenly spaced across the origin.
    return std::floor(v + 0.5f);
}

// Dear ImGui hides everything from "##" on in a label; measuring and drawing both stop at this
// pointer so that an ID suffix never shows.
const char* shown_text_end(const char* text) {
    return ImGui::FindRenderedTextEnd(text, nullptr);
}

} // namespace

// Colours start as "automatic". `GetStyleColorVec4` resolves them on each read from the Dear ImGui
// style, so a theme change there carries over to plots.
ImPlotStyle::ImPlotStyle() {
    for (ImVec4& c : Colors)
        c = IMPLOT_AUTO_COL;
}

// Maps a value into the space where the axis is linear in pixels. It has to rise with v and stay
// the counterpart of `Inverse`, because panning, zooming and fitting go through t and back.
double ImPlotAxis::Transform(double v) const {
    switch (Scale) {
    case ImPlotScale_Log10:
        return std::log10(v > LOG_MIN ? v : LOG_MIN);
    case ImPlotScale_SymLog:
        // Behaves like log10 for large values and like a straight line near zero, with the sign
        // kept: 1000 gives about 3, -1000 about -3, and 0 gives 0.
        return std::asinh(v / 2.0) / LN10;
    default:
        return v;
    }
}

// Can overflow to infinity for a large t, such as 10^400 on a log axis. Pan and zoom therefore
// test the result, and `SetRange` refuses it.
double ImPlotAxis::Inverse(double t) const {
    switch (Scale) {
    case ImPlotScale_Log10:
        return std::pow(10.0, t);
    case ImPlotScale_SymLog:
        return 2.0 * std::sinh(t * LN10);
    default:
        return t;
    }
}

// Central check for new limits. An accepted range is finite, has Min below Max and, on a log axis,
// is positive; a refused one leaves the old range standing. `TMin`, `TMax` and the pixel scale
// stay stale until the next `MapPixels`.
void ImPlotAxis::SetRange(double v_min, double v_max) {
    if (!is_finite(v_min) || !is_finite(v_max)) return;
    // Limits in reverse order are accepted and sorted. Drawing an axis backwards is the job of the
    // Invert flag, not of the limits.
    if (v_min > v_max) std::swap(v_min, v_max);
    if (Scale == ImPlotScale_Log10) {
        if (v_max <= 0.0) return;
        // A log axis cannot start at or below zero, so it gets four decades under the maximum:
        // -5..100 becomes 0.01..100.
        if (v_min <= 0.0) v_min = v_max * 1e-4;
    }
    // A range too small for doubles to divide keeps a width of its own.
    const double width = v_max - v_min;
    // The negated comparison also catches a width of zero. Limits 5..5 get a pad of 0.5 and become
    // 4.5..5.5; 10000..10000 gets a pad of 10 and becomes 9990..10010.
    if (!(width > std::max(std::fabs(v_max), std::fabs(v_min)) * 1e-12) || width < DBL_MIN * 1e6) {
        const double pad = std::max(std::fabs(v_min) * 1e-3, 0.5);
        v_min -= pad;
        v_max += pad;
        // Padding can push a small log minimum below zero: 0.2..0.2 first becomes -0.3..0.7, then
        // 0.00007..0.7.
        if (Scale == ImPlotScale_Log10 && v_min <= 0.0) v_min = v_max * 1e-4;
    }
    // Two finite limits can still be too far apart for a double, such as -1e308..1e308, whose
    // width is infinite.
    if (!is_finite(v_max - v_min)) return;
    Min = v_min;
    Max = v_max;
}

// `p_min` is the pixel where Min belongs, not the smaller pixel. Vertical axes pass the bottom
// edge first, which makes `PixelPerT` negative; inverting swaps the ends and flips the sign again.
void ImPlotAxis::MapPixels(float p_min, float p_max) {
    if (Flags & ImPlotAxisFlags_Invert) std::swap(p_min, p_max);
    PixelMin = p_min;
    PixelMax = p_max;
    TMin = Transform(Min);
    TMax = Transform(Max);
    // Two limits may transform to the same t, for instance when both lie below `LOG_MIN` on a log
    // axis. A span of 1 keeps the division below defined.
    if (!(TMax > TMin)) TMax = TMin + 1.0;
    PixelPerT = (p_max - p_min) / (TMax - TMin);
    // An axis with no length would give a scale of 0, and pixel-to-value conversions divide by it.
    if (PixelPerT == 0.0) PixelPerT = 1.0;
}

// Collects the value range of the items for `fit_apply`. Values that the axis cannot show are
// skipped, so one NaN, or a zero on a log axis, does not spoil the fit.
void ImPlotAxis::FitExtend(double v) {
    if (!is_finite(v) || (Scale == ImPlotScale_Log10 && v <= 0.0)) return;
    // `FitMin` above `FitMax` means nothing has been collected yet, the state `SetupFinish` sets
    // at the start of a frame; the first value then becomes both ends.
    if (FitMin > FitMax) {
        FitMin = FitMax = v;
        return;
    }
    FitMin = std::min(FitMin, v);
    FitMax = std::max(FitMax, v);
}

namespace ImPlot {

namespace {

// --- ticks ----------------------------------------------------------------------------------------

constexpr int MAX_TICKS = 200;

// Rounds the raw step to 1, 2, 5 or 10 times a power of ten. A range of 100 with target 8 has a
// raw step of 12.5, fraction 1.25, so the step is 10 and more ticks than the target can result. A
// range of 0 ends in a step of 0, which `ticks_linear` rejects.
double nice_step(double range, int target) {
    const double raw = range / std::max(target, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction < 1.5 ? 1.0 : fraction < 3.0 ? 2.0 : fraction < 7.0 ? 5.0 : 10.0;
    return nice * power;
}

void days_to_civil(long long days, int* year, unsigned* month, unsigned* day) {
    // Days since 1970-01-01 to the proleptic Gregorian calendar.
    days += 719468;
    // Divides into 400-year blocks of 146097 days. The adjustment for negative days makes the
    // division round down, so the day within the block stays in 0..146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years are counted from March here, which puts the leap day last, so month 0 is March and 10
    // is January. Day 0 of the epoch gives a day of year of 306, month index 10, hence January 1,
    // and the year moves up by one to 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// Past about 30 million years the calendar is not worth a label.
constexpr double TIME_LABEL_LIMIT = 1e15;

// The tick step picks the detail: milliseconds below a second, then seconds, minutes, the date
// from a day upwards, and year and month from 28 days. Steps under a day show no date. Times are
// read as seconds since 1970 with no time zone applied.
void time_label(double seconds, double step, char* out, size_t size) {
    // Written as a negated test so that NaN takes this path too. The bound keeps the cast to `long
    // long` below and the `int` year in range.
    if (!(std::fabs(seconds) < TIME_LABEL_LIMIT)) {
        std::snprintf(out, size, "%g", seconds);
        return;
    }
    // Rounding down, not towards zero, keeps the leftover fraction in 0..1 for times before 1970
    // as well.
    const double floor_s = std::floor(seconds);
    const long long whole = static_cast<long long>(floor_s);
    long long days = whole / 86400;
    long long rest = whole % 86400;
    // Integer division truncates towards zero, so negative times need a borrowed day: -1 gives
    // rest 86399 on day -1, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0, day = 0;
    days_to_civil(days, &year, &month, &day);
    const int h = static_cast<int>(rest / 3600), m = static_cast<int>(rest / 60 % 60),
              s = static_cast<int>(rest % 60);
    if (step < 1.0)
        std::snprintf(out, size, "%02d:%02d:%06.3f", h, m, s + (seconds - floor_s));
    else if (step < 60.0)
        std::snprintf(out, size, "%02d:%02d:%02d", h, m, s);
    else if (step < 86400.0)
        std::snprintf(out, size, "%02d:%02d", h, m);
    else if (step < 28 * 86400.0)
        std::snprintf(out, size, "%04d-%02u-%02u", year, month, day);
    else
        std::snprintf(out, size, "%04d-%02u", year, month);
}

// Steps of a time axis, in seconds; months and years are taken as 30 and 365 days.
constexpr double TIME_STEPS[] = {0.001,
                                 0.01,
                                 0.1,
                                 0.5,
                                 1,
                                 5,
                                 10,
                                 15,
                                 30,
                                 60,
                                 300,
                                 600,
                                 900,
                                 1800,
                                 3600,
                                 3 * 3600,
                                 6 * 3600,
                                 12 * 3600,
                                 86400,
                                 2 * 86400,
                                 7 * 86400,
                                 14 * 86400,
                                 30 * 86400.0,
                                 91 * 86400.0,
                                 182 * 86400.0,
                                 365 * 86400.0};

// Stores the pixel from the axis' present mapping, so `MapPixels` must have run with the range
// being ticked. The label starts empty and minor ticks keep it so.
void tick_add(std::vector<ImPlotTick>& ticks, const ImPlotAxis& axis, double v, bool major) {
    ImPlotTick t;
    t.Value = v;
    t.Pixel = axis.ToPixel(v);
    t.Major = major;
    t.Label[0] = '\0';
    ticks.push_back(t);
}

// Puts major ticks on multiples of the step, not at offsets from `lo`, so they stay on round
// values while the view is panned.
void ticks_linear(std::vector<ImPlotTick>& ticks, const ImPlotAxis& axis, double lo, double hi, int target) {
    const double step = nice_step(hi - lo, target);
    if (!(step > 0.0) || !is_finite(step)) return;
    // The first multiple inside the range: `lo` -0.3 with step 0.25 gives ceil(-1.2) = -1, so
    // ticks begin at -0.25.
    const double first = std::ceil(lo / step) * step;
    for (int i = 0; i < MAX_TICKS; ++i) {
        // Multiplied from the start each time; adding the step repeatedly would pile up rounding
        // error along the axis.
        double v = first + i * step;
        // The small tolerance keeps a tick that belongs exactly on the upper limit but was
        // computed a hair above it.
        if (v > hi + step * 1e-9) break;
        // Rounding can leave something like 5e-17 where zero is meant, and the label would print
        // that.
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        tick_add(ticks, axis, v, true);
    }
}

// Works in decades, the whole numbers of t, so it needs `TMin` and `TMax` from a current
// `MapPixels`.
void ticks_log(std::vector<ImPlotTick>& ticks, const ImPlotAxis& axis, int target) {
    const double d0 = std::floor(axis.TMin), d1 = std::ceil(axis.TMax);
    // With fewer than two decades in reach, powers of ten would give hardly any labels. A view of
    // 2..8 spans decades 0 to 1 and gets linear ticks; 2..50 spans 0 to 2 and stays logarithmic.
    if (d1 - d0 < 2.0 || !is_finite(d0) || !is_finite(d1)) {
        ticks_linear(ticks, axis, axis.Min, axis.Max, target);
        return;
    }
    // Labels only every n-th decade when there are more than the target: 20 decades with target 8
    // give ceil(2.5) = 3.
    const int every = std::max(1, static_cast<int>(std::ceil((d1 - d0) / std::max(target, 1))));
    // The limit is checked once per decade, and a decade adds up to nine ticks, so the list can
    // end slightly above `MAX_TICKS`. The spare 16 places reserved in `CreateContext` cover that.
    for (double d = d0; d <= d1 && static_cast<int>(ticks.size()) < MAX_TICKS; d += 1.0) {
        const double decade = std::pow(10.0, d);
        if (decade >= axis.Min && decade <= axis.Max && static_cast<long long>(d - d0) % every == 0)
            tick_add(ticks, axis, decade, true);
        // Minor ticks at 2 to 9 times a decade only make sense while no decade is being skipped.
        if (every > 1) continue;
        for (int k = 2; k < 10; ++k) {
            const double v = decade * k;
            if (v >= axis.Min && v <= axis.Max) tick_add(ticks, axis, v, false);
        }
    }
}

void ticks_time(std::vector<ImPlotTick>& ticks, const ImPlotAxis& axis, int target) {
    const double range = axis.Max - axis.Min;
    double step = TIME_STEPS[std::size(TIME_STEPS) - 1];
    // Relies on `TIME_STEPS` being in ascending order: the first step that needs no more intervals
    // than the target wins. An hour with target 8 would need 12 steps of 300 s, so it takes 600 s,
    // which makes 6.
    for (double s : TIME_STEPS) {
        if (range / s <= target) {
            step = s;
            break;
        }
    }
    // Reached when even the longest step is too short, at more than 200 of its 365-day years. A
    // rounded number of seconds is used then, without regard to calendar units.
    if (range / step > MAX_TICKS) step = nice_step(range, target);
    const double first = std::ceil(axis.Min / step) * step;
    for (int i = 0; i < MAX_TICKS; ++i) {
        const double v = first + i * step;
        if (v > axis.Max) break;
        tick_add(ticks, axis, v, true);
        // Labels are written here because the wording depends on the step, which the caller does
        // not get back.
        time_label(v, step, ticks.back().Label, sizeof ticks.back().Label);
    }
}

// Drops ticks closer than `gap` pixels to the one kept before them.
void ticks_declutter(std::vector<ImPlotTick>& ticks, float gap) {
    // Starts far outside any screen position so that the first major tick is always kept.
    float last = -FLT_MAX;
    size_t kept = 0;
    for (const ImPlotTick& t : ticks) {
        // The distance is absolute because pixels fall as values rise on a vertical or inverted
        // axis. Minor ticks carry no label and pass through untouched.
        if (t.Major && std::fabs(t.Pixel - last) < gap) continue;
        if (t.Major) last = t.Pixel;
        // Compacts in place; `kept` never runs ahead of the tick being read, so no unread tick is
        // overwritten.
        ticks[kept++] = t;
    }
    ticks.resize(kept);
}

// The ticks of one axis, labelled, into ctx.Ticks.
void ticks_build(ImPlotContext& ctx, const ImPlotAxis& axis, float length, bool vertical) {
    // One scratch list serves both axes and the layout pass. Its contents hold only until the next
    // call, so use them before building another axis.
    std::vector<ImPlotTick>& ticks = ctx.Ticks;
    ticks.clear();
    // Labels on a horizontal axis sit side by side and need more room than stacked ones: 540
    // pixels of width aim for 6 ticks, 300 pixels of height also for 6.
    const float wanted = length / (vertical ? 50.0f : 90.0f);
    // Clamped to 2..100 while still a float, so a negative or huge length never reaches the
    // integer cast.
    const int target = wanted >= 2.0f ? static_cast<int>(std::min(wanted, 100.0f)) : 2;
    switch (axis.Scale) {
    case ImPlotScale_Log10:
        ticks_log(ticks, axis, target);
        break;
    case ImPlotScale_Time:
        ticks_time(ticks, axis, target);
        // Time ticks already have their labels, and a host format does not apply to them.
        return;
    default:
        ticks_linear(ticks, axis, axis.Min, axis.Max, target);
        break;
    }
    // SymLog ticks are spaced evenly in value, so they crowd together in pixels away from zero and
    // have to be thinned before labelling.
    if (axis.Scale == ImPlotScale_SymLog) ticks_declutter(ticks, vertical ? 20.0f : 50.0f);
    // The host's format is run with a single double, so it needs to hold one floating-point
    // conversion such as "%.2f".
    const char* format = axis.Format.empty() ? "%g" : axis.Format.c_str();
    for (ImPlotTick& t : ticks)
        if (t.Major) std::snprintf(t.Label, sizeof t.Label, format, t.Value);
}

// Gives `SetupFinish` the left margin for the y labels; 0 when there are no major ticks.
float ticks_label_width(const std::vector<ImPlotTick>& ticks) {
    float width = 0.0f;
    for (const ImPlotTick& t : ticks)
        if (t.Major) width = std::max(width, ImGui::CalcTextSize(t.Label).x);
    return width;
}

// --- text -------------------------------------------------------------------------------------------

// Text turned a quarter counter-clockwise, read bottom to top; `pos` is the
// bottom left corner of the turned box.
void add_text_vertical(ImDrawList* dl, ImVec2 pos, ImU32 col, const char* text, const char* end) {
    ImFont* font = ImGui::GetFont();
    // Glyph boxes are stored at the font's own size, so they and the advances are scaled to the
    // size now in use.
    const float scale = ImGui::GetFontSize() / font->FontSize;
    float pen = 0.0f;
    for (const char* s = text; s < end && *s != '\0';) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, s, end);
        // Stops on a sequence that yields no bytes; carrying on would loop for ever at the same
        // position.
        if (n <= 0) break;
        s += n;
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
        if (g == nullptr) continue;
        if (g->Visible) {
            // A quarter turn: glyph x runs up the screen and glyph y runs to the right. With scale
            // 1 and `pos` (10, 100), the glyph corner (2, 3) lands at (13, 98).
            const ImVec2 a(pos.x + g->Y0 * scale, pos.y - pen - g->X0 * scale);
            const ImVec2 b(pos.x + g->Y0 * scale, pos.y - pen - g->X1 * scale);
            const ImVec2 c2(pos.x + g->Y1 * scale, pos.y - pen - g->X1 * scale);
            const ImVec2 d(pos.x + g->Y1 * scale, pos.y - pen - g->X0 * scale);
            // Reserves exactly the six indices and four vertices written below; the two counts
            // must change together with the writes.
            dl->PrimReserve(6, 4);
            // Read after `PrimReserve`, which may start a new vertex range and reset this counter
            // when 16-bit indices run out.
            const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
            dl->PrimWriteIdx(base);
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
            dl->PrimWriteIdx(base);
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
            // Texture corners follow the upright glyph: its top left goes to `a`, top right to
            // `b`, bottom right to `c2` and bottom left to `d`. Changing one pairing would mirror
            // or shear the letter.
            dl->PrimWriteVtx(a, ImVec2(g->U0, g->V0), col);
            dl->PrimWriteVtx(b, ImVec2(g->U1, g->V0), col);
            dl->PrimWriteVtx(c2, ImVec2(g->U1, g->V1), col);
            dl->PrimWriteVtx(d, ImVec2(g->U0, g->V1), col);
        }
        // Outside the visibility test, since a space draws nothing but still takes up width.
        pen += g->AdvanceX * scale;
    }
}

// Where a box of `size` sits inside `rect` at `location`, `pad` from its edges.
ImVec2 location_place(const ImRect& rect, ImVec2 size, ImPlotLocation location, ImVec2 pad) {
    // Each direction is settled separately, and a location naming neither side is centred. With a
    // rectangle from 0 to 400, a box 60 wide and a pad of 10, East gives x = 330. A box larger
    // than the rectangle sticks out of it.
    ImVec2 p;
    if (location & ImPlotLocation_West)
        p.x = rect.Min.x + pad.x;
    else if (location & ImPlotLocation_East)
        p.x = rect.Max.x - pad.x - size.x;
    else
        p.x = rect.GetCenter().x - size.x * 0.5f;
    if (location & ImPlotLocation_North)
        p.y = rect.Min.y + pad.y;
    else if (location & ImPlotLocation_South)
        p.y = rect.Max.y - pad.y - size.y;
    else
        p.y = rect.GetCenter().y - size.y * 0.5f;
    return p;
}

// False for null, for empty text and for a label such as "##id" that consists of a hidden ID
// alone, so no space is laid out for it.
bool text_shown(const char* text) {
    return text != nullptr && shown_text_end(text) != text;
}

// Gate for the axis setup calls: outside a plot, after the setup is locked, or for a bad index it
// returns null and the caller does nothing.
ImPlotAxis* setup_axis(ImAxis axis) {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr || plot->SetupLocked || axis < 0 || axis >= ImAxis_COUNT) return nullptr;
    return &plot->Axes[axis];
}

void axis_limits_apply(ImPlotPlot& plot, ImPlotAxis& axis, double v_min, double v_max, ImPlotCond cond) {
    // Conditions other than Always count only until the plot's first `EndPlot`; after that the
    // user's pan and zoom are left alone.
    if (cond != ImPlotCond_Always && plot.Initialized) return;
    axis.SetRange(v_min, v_max);
    // Without this a pending fit would replace the given limits at the end of the frame.
    axis.FitPending = false;
    // Keeps fitting off for this frame. `BeginPlot` clears it, so the host repeats the call each
    // frame for as long as the limits should hold.
    if (cond == ImPlotCond_Always) axis.LimitsAlways = true;
}

// --- frame pieces ----------------------------------------------------------------------------------

constexpr float ZOOM_STEP = 0.9f;

// Shifts both ends by the same t so that the content follows the mouse. On 0..100 over 400 pixels,
// a drag of 40 to the right gives -10..90; on a log axis the ratio of the limits is kept instead.
void axis_pan(ImPlotAxis& axis, float pixels) {
    if (axis.Locked() || pixels == 0.0f) return;
    const double dt = -pixels / axis.PixelPerT;
    const double lo = axis.Inverse(axis.TMin + dt), hi = axis.Inverse(axis.TMax + dt);
    // Skips `SetRange` but keeps its rules: a shift that overflows or collapses the range is
    // dropped. The caller has to map the axis again afterwards.
    if (is_finite(lo) && is_finite(hi) && lo < hi) {
        axis.Min = lo;
        axis.Max = hi;
    }
}

// Scales the distance from the pointer to each end, so the value under the pointer stays put. On
// 0..100 with the pointer at 25, a factor of 0.9 gives 2.5..92.5.
void axis_zoom(ImPlotAxis& axis, float pixel, float factor) {
    if (axis.Locked()) return;
    const double t = axis.TMin + (pixel - axis.PixelMin) / axis.PixelPerT;
    const double lo = axis.Inverse(t - (t - axis.TMin) * factor);
    const double hi = axis.Inverse(t + (axis.TMax - t) * factor);
    // Also ends zooming in once the range is too narrow relative to its values for doubles to
    // resolve positions within it.
    if (is_finite(lo) && is_finite(hi) && lo < hi && (hi - lo) > std::fabs(hi) * 1e-12) {
        axis.Min = lo;
        axis.Max = hi;
    }
}

void plot_map(ImPlotPlot& plot) {
    for (int i = 0; i < ImAxis_COUNT; ++i) {
        ImPlotAxis& axis = plot.Axes[i];
        // Screen y grows downwards, so a vertical axis gets the bottom edge as its start and
        // values rise upwards.
        if (axis.IsVertical(i))
            axis.MapPixels(plot.PlotRect.Max.y, plot.PlotRect.Min.y);
        else
            axis.MapPixels(plot.PlotRect.Min.x, plot.PlotRect.Max.x);
    }
}

void plot_input(ImPlotPlot& plot) {
    const ImGuiIO& io = ImGui::GetIO();
    bool hovered = false, held = false;
    // Works on the ID and rectangle family that `BeginPlot` registered with `ItemAdd`. The button
    // stays held when the mouse leaves the plot, so a drag carries on past the edge.
    ImGui::ButtonBehavior(plot.PlotRect, plot.ID, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    // Claims the wheel for this item, so that the surrounding window does not scroll while the
    // plot zooms. It refers to the item just handled and has to follow `ButtonBehavior`.
    ImGui::SetItemUsingMouseWheel();
    plot.Hovered = hovered || (held && plot.PlotRect.Contains(io.MousePos));
    plot.Held = held;
    ImPlotAxis& x = plot.Axes[ImAxis_X1];
    ImPlotAxis& y = plot.Axes[ImAxis_Y1];
    if (held && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
        axis_pan(x, io.MouseDelta.x);
        axis_pan(y, io.MouseDelta.y);
    }
    if (plot.Hovered && io.MouseWheel != 0.0f) {
        // One notch up gives 0.9, two give 0.81, and one down gives about 1.11, so notches in
        // opposite directions cancel out.
        const float factor = std::pow(ZOOM_STEP, io.MouseWheel);
        axis_zoom(x, io.MousePos.x, factor);
        axis_zoom(y, io.MousePos.y, factor);
    }
    // Only a request: `SetupFinish` has already chosen this frame's fits, so values are gathered
    // in the next frame and the new range shows in the one after.
    if (plot.Hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        for (ImPlotAxis& axis : plot.Axes)
            if (!axis.LimitsAlways) axis.FitPending = true;
    }
}

// Grid lines and tick marks of X1 and Y1 under the items, their labels
// beside the plot area.
void plot_axis_draw(ImPlotContext& ctx, ImPlotPlot& plot, ImAxis index) {
    ImPlotAxis& axis = plot.Axes[index];
    const bool vertical = axis.IsVertical(index);
    const ImRect& r = plot.PlotRect;
    // Replaces the ticks left by the layout or by the other axis, now with the final range after
    // mouse input.
    ticks_build(ctx, axis, vertical ? r.GetHeight() : r.GetWidth(), vertical);
    ImDrawList* dl = plot.DrawList;
    const ImPlotStyle& style = ctx.Style;
    const ImU32 grid = GetStyleColorU32(ImPlotCol_AxisGrid);
    ImVec4 minor_c = GetStyleColorVec4(ImPlotCol_AxisGrid);
    minor_c.w *= style.MinorAlpha;
    const ImU32 minor = ImGui::ColorConvertFloat4ToU32(minor_c);
    const ImU32 tick = GetStyleColorU32(ImPlotCol_AxisTick);
    const ImU32 text = GetStyleColorU32(ImPlotCol_AxisText);
    const float grid_w = vertical ? style.MajorGridSize.y : style.MajorGridSize.x;
    for (const ImPlotTick& t : ctx.Ticks) {
        // Line coordinates at pixel centres keep one-pixel lines sharp instead of smeared over two
        // rows.
        const float p = pixel_round(t.Pixel) + 0.5f;
        // Drops lines that tolerance or rounding has put just outside the plot area.
        if (vertical ? (p < r.Min.y || p > r.Max.y) : (p < r.Min.x || p > r.Max.x)) continue;
        const float len = t.Major ? (vertical ? style.MajorTickLen.x : style.MajorTickLen.y)
                                  : (vertical ? style.MinorTickLen.x : style.MinorTickLen.y);
        if (vertical) {
            if (!(axis.Flags & ImPlotAxisFlags_NoGridLines))
                dl->AddLine(ImVec2(r.Min.x, p), ImVec2(r.Max.x, p), t.Major ? grid : minor, grid_w);
            // Marks point inwards from the left edge, and from the bottom edge in the other
            // branch, so they need no margin of their own.
            if (!(axis.Flags & ImPlotAxisFlags_NoTickMarks))
                dl->AddLine(ImVec2(r.Min.x, p), ImVec2(r.Min.x + len, p), tick, style.MajorTickSize.y);
        } else {
            if (!(axis.Flags & ImPlotAxisFlags_NoGridLines))
                dl->AddLine(ImVec2(p, r.Min.y), ImVec2(p, r.Max.y), t.Major ? grid : minor, grid_w);
            if (!(axis.Flags & ImPlotAxisFlags_NoTickMarks))
                dl->AddLine(ImVec2(p, r.Max.y), ImVec2(p, r.Max.y - len), tick, style.MajorTickSize.x);
        }
        if (!t.Major || (axis.Flags & ImPlotAxisFlags_NoTickLabels)) continue;
        const ImVec2 size = ImGui::CalcTextSize(t.Label);
        // Labels of a vertical axis are right-aligned against the plot, in the margin
        // `SetupFinish` measured for the widest one.
        const ImVec2 at = vertical ? ImVec2(r.Min.x - style.LabelPadding.x - size.x, t.Pixel - size.y * 0.5f)
                                   : ImVec2(t.Pixel - size.x * 0.5f, r.Max.y + style.LabelPadding.y);
        dl->AddText(ImVec2(pixel_round(at.x), pixel_round(at.y)), text, t.Label);
    }
}

// Paints from back to front: frame, plot background, texts, then grid and ticks. It runs inside
// `SetupFinish`, so items drawn later come out on top of the grid.
void plot_frame_draw(ImPlotContext& ctx, ImPlotPlot& plot, float title_h) {
    ImDrawList* dl = plot.DrawList;
    if (!(plot.Flags & ImPlotFlags_NoFrame))
        dl->AddRectFilled(plot.FrameRect.Min, plot.FrameRect.Max, GetStyleColorU32(ImPlotCol_FrameBg),
                          ImGui::GetStyle().FrameRounding);
    dl->AddRectFilled(plot.PlotRect.Min, plot.PlotRect.Max, GetStyleColorU32(ImPlotCol_PlotBg));
    // Uses the height reserved by the layout, where 0 means no title, so both always agree on
    // whether there is one.
    if (title_h > 0.0f) {
        const char* end = shown_text_end(plot.Title.c_str());
        const ImVec2 size = ImGui::CalcTextSize(plot.Title.c_str(), end);
        dl->AddText(ImVec2(pixel_round(plot.PlotRect.GetCenter().x - size.x * 0.5f),
                           plot.FrameRect.Min.y + ctx.Style.PlotPadding.y),
                    GetStyleColorU32(ImPlotCol_TitleText), plot.Title.c_str(), end);
    }
    const ImU32 text = GetStyleColorU32(ImPlotCol_AxisText);
    const ImPlotAxis& x = plot.Axes[ImAxis_X1];
    if (!(x.Flags & ImPlotAxisFlags_NoLabel) && text_shown(x.Label.c_str())) {
        const char* end = shown_text_end(x.Label.c_str());
        const ImVec2 size = ImGui::CalcTextSize(x.Label.c_str(), end);
        dl->AddText(ImVec2(pixel_round(plot.PlotRect.GetCenter().x - size.x * 0.5f),
                           plot.FrameRect.Max.y - ctx.Style.PlotPadding.y - size.y),
                    text, x.Label.c_str(), end);
    }
    const ImPlotAxis& y = plot.Axes[ImAxis_Y1];
    if (!(y.Flags & ImPlotAxisFlags_NoLabel) && text_shown(y.Label.c_str())) {
        const char* end = shown_text_end(y.Label.c_str());
        const ImVec2 size = ImGui::CalcTextSize(y.Label.c_str(), end);
        // The turned text starts at its lower end, so half its length is added to the centre; y
        // grows downwards.
        add_text_vertical(dl,
                          ImVec2(plot.FrameRect.Min.x + ctx.Style.PlotPadding.x,
                                 pixel_round(plot.PlotRect.GetCenter().y + size.x * 0.5f)),
                          text, y.Label.c_str(), end);
    }
    plot_axis_draw(ctx, plot, ImAxis_X1);
    plot_axis_draw(ctx, plot, ImAxis_Y1);
}

void legend_draw(ImPlotContext& ctx, ImPlotPlot& plot) {
    if (plot.Flags & ImPlotFlags_NoLegend) return;
    const ImPlotStyle& style = ctx.Style;
    const bool horizontal = (plot.LegendFlags & ImPlotLegendFlags_Horizontal) != 0;
    const float swatch = ImGui::GetTextLineHeight();
    ImVec2 size(0, 0);
    int shown = 0;
    // The first pass measures and the second draws. Both have to skip the same entries and use the
    // same spacing, or the text will not fit its box.
    for (const ImPlotLegendEntry& e : plot.Items) {
        if (!e.Shown) continue;
        const ImVec2 t = ImGui::CalcTextSize(e.Label.c_str());
        const float w = swatch + style.LegendInnerPadding.x + t.x;
        if (horizontal) {
            size.x += w + (shown > 0 ? style.LegendSpacing.x : 0.0f);
            size.y = swatch;
        } else {
            size.x = std::max(size.x, w);
            // Spacing goes between entries only: two lines of 13 with a spacing of 5 make 31,
            // before the inner padding on both sides.
            size.y += swatch + (shown > 0 ? style.LegendSpacing.y : 0.0f);
        }
        ++shown;
    }
    // Avoids an empty padded box when no entry is shown.
    if (shown == 0) return;
    size += style.LegendInnerPadding * 2.0f;
    const ImVec2 at = location_place(plot.PlotRect, size, plot.LegendLocation, style.LegendPadding);
    ImDrawList* dl = plot.DrawList;
    dl->AddRectFilled(at, at + size, GetStyleColorU32(ImPlotCol_LegendBg));
    dl->AddRect(at, at + size, GetStyleColorU32(ImPlotCol_LegendBorder));
    const ImU32 text = GetStyleColorU32(ImPlotCol_LegendText);
    ImVec2 pen = at + style.LegendInnerPadding;
    for (const ImPlotLegendEntry& e : plot.Items) {
        if (!e.Shown) continue;
        // The colour square is inset by one pixel on each side, so the squares of neighbouring
        // rows do not touch even without spacing.
        dl->AddRectFilled(pen + ImVec2(1, 1), pen + ImVec2(swatch - 1, swatch - 1), e.Color);
        const ImVec2 label_at(pen.x + swatch + style.LegendInnerPadding.x, pen.y);
        dl->AddText(label_at, text, e.Label.c_str());
        if (horizontal)
            pen.x = label_at.x + ImGui::CalcTextSize(e.Label.c_str()).x + style.LegendSpacing.x;
        else
            pen.y += swatch + style.LegendSpacing.y;
    }
}

void mouse_text_draw(ImPlotContext& ctx, ImPlotPlot& plot) {
    if (plot.Flags & ImPlotFlags_NoMouseText) return;
    if (!plot.Hovered && !(plot.MouseTextFlags & ImPlotMouseTextFlags_ShowAlways)) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ImPlotAxis& x = plot.Axes[ImAxis_X1];
    const ImPlotAxis& y = plot.Axes[ImAxis_Y1];
    const bool raw = (plot.MouseTextFlags & ImPlotMouseTextFlags_NoFormat) != 0;
    char xs[40], ys[40];
    const double vx = x.FromPixel(mouse.x), vy = y.FromPixel(mouse.y);
    // A step of 1 selects hours, minutes and seconds. `NoFormat` skips this and any host format,
    // and prints the plain number.
    if (x.Scale == ImPlotScale_Time && !raw)
        time_label(vx, 1.0, xs, sizeof xs);
    else
        std::snprintf(xs, sizeof xs, raw || x.Format.empty() ? "%.3f" : x.Format.c_str(), vx);
    if (y.Scale == ImPlotScale_Time && !raw)
        time_label(vy, 1.0, ys, sizeof ys);
    else
        std::snprintf(ys, sizeof ys, raw || y.Format.empty() ? "%.3f" : y.Format.c_str(), vy);
    char text[84];
    // Two texts of at most 39 characters, the separator and the terminator need 81 bytes, so this
    // does not cut anything off.
    std::snprintf(text, sizeof text, "%s, %s", xs, ys);
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 at = location_place(plot.PlotRect, size, plot.MouseTextLocation, ctx.Style.MousePosPadding);
    plot.DrawList->AddText(at, GetStyleColorU32(ImPlotCol_InlayText), text);
}

// Runs after the items have reported their values through `FitExtend`. The new range is only
// stored here; the next frame's mapping shows it.
void fit_apply(ImPlotContext& ctx, ImPlotPlot& plot) {
    for (int i = 0; i < ImAxis_COUNT; ++i) {
        ImPlotAxis& axis = plot.Axes[i];
        if (!axis.FitThisFrame) continue;
        axis.FitThisFrame = false;
        // Nothing to fit, so `FitPending` is left set and the fit is tried again in the next
        // frame, once data may have arrived.
        if (axis.FitMin > axis.FitMax) continue;
        axis.FitPending = false;
        const float pad = axis.IsVertical(i) ? ctx.Style.FitPadding.y : ctx.Style.FitPadding.x;
        const double t0 = axis.Transform(axis.FitMin), t1 = axis.Transform(axis.FitMax);
        // The margin is added in t, so it looks equal on both sides on any scale. A log fit of
        // 1..1000 with padding 0.1 spans t 0..3 and becomes about 0.5..1995.
        const double extra = (t1 - t0) * pad;
        axis.SetRange(axis.Inverse(t0 - extra), axis.Inverse(t1 + extra));
    }
}

} // namespace

// --- contexts ---------------------------------------------------------------------------------------

ImPlotContext* CreateContext() {
    // The caller owns the result and releases it with `DestroyContext`.
    ImPlotContext* ctx = new ImPlotContext();
    ctx->Ticks.reserve(MAX_TICKS + 16);
    if (GImPlot == nullptr) GImPlot = ctx;
    return ctx;
}

void DestroyContext(ImPlotContext* ctx) {
    // Null means the current context. Destroying another one leaves the current context in place.
    if (ctx == nullptr) ctx = GImPlot;
    if (ctx == nullptr) return;
    if (GImPlot == ctx) GImPlot = nullptr;
    delete ctx;
}

ImPlotContext* GetCurrentContext() {
    return GImPlot;
}

void SetCurrentContext(ImPlotContext* ctx) {
    GImPlot = ctx;
}

ImPlotContext* GetCtx() {
    return GImPlot;
}

ImPlotPlot* GetCurrentPlot() {
    // Non-null only between a `BeginPlot` that returned true and its `EndPlot`.
    return GImPlot != nullptr ? GImPlot->CurrentPlot : nullptr;
}

bool IsPlotOpen() {
    return GetCurrentPlot() != nullptr;
}

bool IsSetupLocked() {
    const ImPlotPlot* plot = GetCurrentPlot();
    return plot != nullptr && plot->SetupLocked;
}

// --- plots ----------------------------------------------------------------------------------------

bool BeginPlot(const char* title_id, const ImVec2& size, ImPlotFlags flags) {
    ImPlotContext* ctx = GImPlot;
    ImGuiContext* g = GImGui;
    // Plots do not nest: a second `BeginPlot` before `EndPlot` is refused and leaves the open plot
    // alone. Call `EndPlot` only after a true result, or it would close the outer plot.
    if (ctx == nullptr || g == nullptr || ctx->CurrentPlot != nullptr || title_id == nullptr) return false;
    ImGuiWindow* window = g->CurrentWindow;
    if (window == nullptr || window->SkipItems) return false;
    // The ID depends on the title and the window's ID stack; two plots with the same title in the
    // same scope would share one state.
    const ImGuiID id = window->GetID(title_id);
    // The plot is held by pointer, so its address stays valid for `CurrentPlot` even if the
    // container moves its entries.
    std::unique_ptr<ImPlotPlot>& slot = ctx->Plots[id];
    if (!slot) {
        slot = std::make_unique<ImPlotPlot>();
        slot->ID = id;
        slot->Axes[ImAxis_X1].Enabled = slot->Axes[ImAxis_Y1].Enabled = true;
    }
    ImPlotPlot& plot = *slot;
    plot.Flags = flags;
    plot.Title = title_id;
    // Everything the setup calls provide is reset each frame and has to be given again. The range
    // and a pending fit are not touched, which is how pan and zoom last from frame to frame.
    for (int i = 0; i < ImAxis_COUNT; ++i) {
        ImPlotAxis& axis = plot.Axes[i];
        axis.Enabled = i == ImAxis_X1 || i == ImAxis_Y1;
        axis.Flags = 0;
        axis.Label.clear();
        axis.Format.clear();
        axis.Scale = ImPlotScale_Linear;
        axis.LimitsAlways = false;
        axis.FitThisFrame = false;
    }
    plot.LegendLocation = ImPlotLocation_NorthWest;
    plot.LegendFlags = 0;
    plot.MouseTextLocation = ImPlotLocation_SouthEast;
    plot.MouseTextFlags = 0;
    plot.Items.clear();
    plot.SetupLocked = false;
    plot.Hovered = plot.Held = false;

    const ImPlotStyle& style = ctx->Style;
    ImVec2 frame = ImGui::CalcItemSize(size, style.PlotDefaultSize.x, style.PlotDefaultSize.y);
    frame.x = std::max(frame.x, style.PlotMinSize.x);
    frame.y = std::max(frame.y, style.PlotMinSize.y);
    plot.FrameRect = ImRect(window->DC.CursorPos, window->DC.CursorPos + frame);
    // Claims the layout space before the visibility test, so scrolling a plot out of view does not
    // shift what follows.
    ImGui::ItemSize(plot.FrameRect);
    // A clipped plot stops here with `CurrentPlot` still unset, so stray setup calls have no
    // effect.
    if (!ImGui::ItemAdd(plot.FrameRect, id)) return false;
    plot.DrawList = window->DrawList;
    ctx->CurrentPlot = &plot;
    // Applied before the host's own setup calls, which can therefore override it. The axes are
    // still linear at this point; `SetupAxisScale` repairs the range if a log scale follows.
    if (ctx->NextLimitsSet) {
        ctx->NextLimitsSet = false;
        axis_limits_apply(plot, plot.Axes[ImAxis_X1], ctx->NextLimits[0], ctx->NextLimits[1],
                          ctx->NextLimitsCond);
        axis_limits_apply(plot, plot.Axes[ImAxis_Y1], ctx->NextLimits[2], ctx->NextLimits[3],
                          ctx->NextLimitsCond);
    }
    return true;
}

void SetupAxis(ImAxis index, const char* label, ImPlotAxisFlags flags) {
    ImPlotAxis* axis = setup_axis(index);
    if (axis == nullptr) return;
    axis->Enabled = true;
    axis->Flags = flags;
    axis->Label = label != nullptr ? label : "";
}

void SetupAxisLimits(ImAxis index, double v_min, double v_max, ImPlotCond cond) {
    ImPlotAxis* axis = setup_axis(index);
    if (axis != nullptr) axis_limits_apply(*GetCurrentPlot(), *axis, v_min, v_max, cond);
}

void SetupAxisFormat(ImAxis index, const char* fmt) {
    ImPlotAxis* axis = setup_axis(index);
    if (axis != nullptr) axis->Format = fmt != nullptr ? fmt : "";
}

void SetupAxisScale(ImAxis index, ImPlotScale scale) {
    ImPlotAxis* axis = setup_axis(index);
    if (axis == nullptr || scale < 0 || scale >= ImPlotScale_COUNT) return;
    axis->Scale = scale;
    // A range stored while the axis was linear may reach zero or below. Passing it through
    // `SetRange` under the new scale corrects it: 0..10 becomes 0.001..10.
    if (scale == ImPlotScale_Log10 && axis->Min <= 0.0) axis->SetRange(axis->Min, axis->Max);
}

void SetupLegend(ImPlotLocation location, ImPlotLegendFlags flags) {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr || plot->SetupLocked) return;
    plot->LegendLocation = location;
    plot->LegendFlags = flags;
}

void SetupMouseText(ImPlotLocation location, ImPlotMouseTextFlags flags) {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr || plot->SetupLocked) return;
    plot->MouseTextLocation = location;
    plot->MouseTextFlags = flags;
}

void SetNextAxesLimits(double x_min, double x_max, double y_min, double y_max, ImPlotCond cond) {
    ImPlotContext* ctx = GImPlot;
    if (ctx == nullptr) return;
    // Waits for a plot to open, so it may be called outside one; a second call before that
    // replaces the first.
    ctx->NextLimitsSet = true;
    ctx->NextLimits[0] = x_min;
    ctx->NextLimits[1] = x_max;
    ctx->NextLimits[2] = y_min;
    ctx->NextLimits[3] = y_max;
    ctx->NextLimitsCond = cond;
}

void SetupFinish() {
    ImPlotContext* ctx = GImPlot;
    ImPlotPlot* plot = GetCurrentPlot();
    // May be called any number of times; only the first in a plot does the work. Queries and
    // `EndPlot` call it, so the host need not.
    if (plot == nullptr || plot->SetupLocked) return;
    plot->SetupLocked = true;
    const ImPlotStyle& style = ctx->Style;
    for (ImPlotAxis& axis : plot->Axes) {
        // Before the first finished frame, this flag cancels the initial fit; later requests by
        // double click still work.
        if (!plot->Initialized && (axis.Flags & ImPlotAxisFlags_NoInitialFit)) axis.FitPending = false;
        axis.FitThisFrame = !axis.LimitsAlways && (axis.FitPending || (axis.Flags & ImPlotAxisFlags_AutoFit));
        // An empty range, larger than any value below and smaller than any above, for `FitExtend`
        // to start from.
        axis.FitMin = DBL_MAX;
        axis.FitMax = -DBL_MAX;
    }

    // Layout: title on top, x labels below, y labels on the left; the y
    // tick labels' width comes from the ticks of the height left over.
    const float line = ImGui::GetTextLineHeight();
    const bool titled = !(plot->Flags & ImPlotFlags_NoTitle) && text_shown(plot->Title.c_str());
    const float title_h = titled ? line + style.LabelPadding.y : 0.0f;
    const ImPlotAxis& x = plot->Axes[ImAxis_X1];
    ImPlotAxis& y = plot->Axes[ImAxis_Y1];
    const bool x_label = !(x.Flags & ImPlotAxisFlags_NoLabel) && text_shown(x.Label.c_str());
    const bool y_label = !(y.Flags & ImPlotAxisFlags_NoLabel) && text_shown(y.Label.c_str());
    float bottom = (x.Flags & ImPlotAxisFlags_NoTickLabels) ? 0.0f : line + style.LabelPadding.y;
    if (x_label) bottom += line + style.LabelPadding.y;
    const ImRect inner(plot->FrameRect.Min + style.PlotPadding, plot->FrameRect.Max - style.PlotPadding);
    float left = y_label ? line + style.LabelPadding.x : 0.0f;
    if (!(y.Flags & ImPlotAxisFlags_NoTickLabels)) {
        // A provisional mapping: tick labels depend only on the height, which is known already,
        // while the width is not known until these labels have been measured.
        y.MapPixels(inner.Max.y - bottom, inner.Min.y + title_h);
        ticks_build(*ctx, y, inner.GetHeight() - bottom - title_h, true);
        left += ticks_label_width(ctx->Ticks) + style.LabelPadding.x;
    }
    plot->PlotRect =
        ImRect(ImVec2(inner.Min.x + left, inner.Min.y + title_h), ImVec2(inner.Max.x, inner.Max.y - bottom));
    // A frame too small for its margins would leave an empty or reversed area; one pixel keeps the
    // rectangle the right way round.
    if (plot->PlotRect.GetWidth() < 1.0f) plot->PlotRect.Max.x = plot->PlotRect.Min.x + 1.0f;
    if (plot->PlotRect.GetHeight() < 1.0f) plot->PlotRect.Max.y = plot->PlotRect.Min.y + 1.0f;
    // Mapped before the input, which turns mouse pixels into values, and again after it, so that
    // grid and items of this same frame follow the changed range.
    plot_map(*plot);
    if (!(plot->Flags & ImPlotFlags_NoInputs)) {
        plot_input(*plot);
        plot_map(*plot);
    }
    plot_frame_draw(*ctx, *plot, title_h);
}

void EndPlot() {
    ImPlotContext* ctx = GImPlot;
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr) return;
    // Finishes the layout for a plot without items, where nothing else has triggered it.
    SetupFinish();
    ImDrawList* dl = plot->DrawList;
    if (ctx->Style.PlotBorderSize > 0.0f)
        dl->AddRect(plot->PlotRect.Min, plot->PlotRect.Max, GetStyleColorU32(ImPlotCol_PlotBorder), 0.0f, 0,
                    ctx->Style.PlotBorderSize);
    legend_draw(*ctx, *plot);
    mouse_text_draw(*ctx, *plot);
    // Comes after everything that reads the present mapping, so the frame is drawn throughout with
    // one range.
    fit_apply(*ctx, *plot);
    // From the next frame on, limits with a condition other than Always are ignored.
    plot->Initialized = true;
    ctx->CurrentPlot = nullptr;
}

// --- queries ----------------------------------------------------------------------------------------

ImPlotPoint GetPlotMousePos(ImAxis x_axis, ImAxis y_axis) {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr) return ImPlotPoint();
    // Locks the setup as a side effect: setup calls made after this query are ignored for the
    // frame.
    SetupFinish();
    if (x_axis == IMPLOT_AUTO) x_axis = ImAxis_X1;
    if (y_axis == IMPLOT_AUTO) y_axis = ImAxis_Y1;
    if (x_axis < ImAxis_X1 || x_axis > ImAxis_X3 || y_axis < ImAxis_Y1 || y_axis > ImAxis_Y3)
        return ImPlotPoint();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The position is not clamped; a mouse outside the plot area gives values beyond the limits.
    return ImPlotPoint(plot->Axes[x_axis].FromPixel(mouse.x), plot->Axes[y_axis].FromPixel(mouse.y));
}

bool IsPlotHovered() {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr) return false;
    SetupFinish();
    // Set by the mouse handling in `SetupFinish`, so it stays false for a plot with `NoInputs`.
    return plot->Hovered;
}

// --- style ------------------------------------------------------------------------------------------

ImPlotStyle& GetStyle() {
    // Lets callers read a style without a context. Changes written to it do not carry over to a
    // context created later.
    static ImPlotStyle no_context;
    return GImPlot != nullptr ? GImPlot->Style : no_context;
}

ImVec4 GetStyleColorVec4(ImPlotCol idx) {
    // The index is not checked here; pass a valid `ImPlotCol`.
    const ImVec4 c = GetStyle().Colors[idx];
    // An alpha of exactly -1 marks an automatic colour; any other value, 0 included, is taken as
    // it is.
    if (c.w != -1.0f) return c;
    const ImGuiStyle& s = ImGui::GetStyle();
    auto scaled = [](ImVec4 v, float alpha) {
        v.w *= alpha;
        return v;
    };
    switch (idx) {
    case ImPlotCol_FrameBg:
        return s.Colors[ImGuiCol_FrameBg];
    case ImPlotCol_PlotBg:
        return scaled(s.Colors[ImGuiCol_WindowBg], 0.5f);
    case ImPlotCol_PlotBorder:
    case ImPlotCol_LegendBorder:
        return s.Colors[ImGuiCol_Border];
    case ImPlotCol_LegendBg:
        return s.Colors[ImGuiCol_PopupBg];
    case ImPlotCol_AxisGrid:
        return scaled(s.Colors[ImGuiCol_Text], 0.25f);
    case ImPlotCol_AxisTick:
        return scaled(s.Colors[ImGuiCol_Text], 0.4f);
    case ImPlotCol_AxisBg:
        return ImVec4(0, 0, 0, 0);
    case ImPlotCol_AxisBgHovered:
        return s.Colors[ImGuiCol_ButtonHovered];
    case ImPlotCol_AxisBgActive:
        return s.Colors[ImGuiCol_ButtonActive];
    case ImPlotCol_Selection:
        return ImVec4(1, 1, 0, 1);
    case ImPlotCol_Crosshairs:
        return s.Colors[ImGuiCol_Border];
    default:
        return s.Colors[ImGuiCol_Text];
    }
}

ImU32 GetStyleColorU32(ImPlotCol idx) {
    return ImGui::ColorConvertFloat4ToU32(GetStyleColorVec4(idx));
}

void PushStyleColor(ImPlotCol idx, ImU32 col) {
    PushStyleColor(idx, ImGui::ColorConvertU32ToFloat4(col));
}

void PushStyleColor(ImPlotCol idx, const ImVec4& col) {
    if (GImPlot == nullptr || idx < 0 || idx >= ImPlotCol_COUNT) return;
    // Saves the old value first. Nested pushes of one colour then unwind in reverse order back to
    // the original.
    GImPlot->ColorModifiers.push_back({idx, GImPlot->Style.Colors[idx]});
    GImPlot->Style.Colors[idx] = col;
}

void PopStyleColor(int count) {
    if (GImPlot == nullptr) return;
    std::vector<ImPlotColorMod>& mods = GImPlot->ColorModifiers;
    // Stops at an empty stack, so a count that is too large is harmless.
    for (; count > 0 && !mods.empty(); --count) {
        GImPlot->Style.Colors[mods.back().Idx] = mods.back().Backup;
        mods.pop_back();
    }
}

ImPlotStyleVarKind GetStyleVarKind(ImPlotStyleVar idx) {
    if (!var_valid(idx)) return ImPlotStyleVarKind_Unknown;
    return VARS[idx].is_vec2 ? ImPlotStyleVarKind_Vec2 : ImPlotStyleVarKind_Float;
}

void PushStyleVar(ImPlotStyleVar idx, float val) {
    // A kind mismatch or bad index pushes nothing, so it must not be matched with a pop, which
    // would undo an earlier push instead.
    if (GImPlot == nullptr || GetStyleVarKind(idx) != ImPlotStyleVarKind_Float) return;
    float* var = static_cast<float*>(var_address(GImPlot->Style, idx));
    // The backup is always an `ImVec2`; a float uses only x, and `PopStyleVar` reads it back from
    // there.
    GImPlot->StyleModifiers.push_back({idx, ImVec2(*var, 0.0f)});
    *var = val;
}

// No entry in `VARS` is an integer, so this overload changes nothing and leaves nothing to pop.
void PushStyleVar(ImPlotStyleVar, int) {}

void PushStyleVar(ImPlotStyleVar idx, const ImVec2& val) {
    if (GImPlot == nullptr || GetStyleVarKind(idx) != ImPlotStyleVarKind_Vec2) return;
    ImVec2* var = static_cast<ImVec2*>(var_address(GImPlot->Style, idx));
    GImPlot->StyleModifiers.push_back({idx, *var});
    *var = val;
}

void PopStyleVar(int count) {
    if (GImPlot == nullptr) return;
    std::vector<ImPlotStyleMod>& mods = GImPlot->StyleModifiers;
    for (; count > 0 && !mods.empty(); --count) {
        // A reference into the stack, so the value has to be restored before `pop_back` ends its
        // life.
        const ImPlotStyleMod& m = mods.back();
        void* var = var_address(GImPlot->Style, m.Idx);
        if (VARS[m.Idx].is_vec2)
            *static_cast<ImVec2*>(var) = m.Backup;
        else
            *static_cast<float*>(var) = m.Backup.x;
        mods.pop_back();
    }
}

void PushColormap(ImPlotColormap cmap) {
    // A refused colormap is not pushed either, so pair a pop only with a valid one.
    if (GImPlot == nullptr || cmap < 0 || cmap >= ImPlotColormap_COUNT) return;
    GImPlot->ColormapModifiers.push_back(GImPlot->Style.Colormap);
    GImPlot->Style.Colormap = cmap;
}

void PopColormap(int count) {
    if (GImPlot == nullptr) return;
    std::vector<ImPlotColormap>& mods = GImPlot->ColormapModifiers;
    for (; count > 0 && !mods.empty(); --count) {
        GImPlot->Style.Colormap = mods.back();
        mods.pop_back();
    }
}

int StyleColorStackSize() {
    return GImPlot != nullptr ? static_cast<int>(GImPlot->ColorModifiers.size()) : 0;
}

int StyleVarStackSize() {
    return GImPlot != nullptr ? static_cast<int>(GImPlot->StyleModifiers.size()) : 0;
}

int ColormapStackSize() {
    return GImPlot != nullptr ? static_cast<int>(GImPlot->ColormapModifiers.size()) : 0;
}

ImPlotColormap GetCurrentColormap() {
    const ImPlotColormap c = GetStyle().Colormap;
    // The style field can be written directly by the host, so it is checked on reading and falls
    // back to Deep.
    return c >= 0 && c < ImPlotColormap_COUNT ? c : ImPlotColormap_Deep;
}

int GetColormapSize(ImPlotColormap cmap) {
    return cmap >= 0 && cmap < ImPlotColormap_COUNT ? COLORMAPS[cmap].size : 0;
}

ImU32 GetColormapColorU32(int index, ImPlotColormap cmap) {
    if (cmap < 0 || cmap >= ImPlotColormap_COUNT) cmap = ImPlotColormap_Deep;
    const Colormap& m = COLORMAPS[cmap];
    // Wraps round so that any item count gets a colour. The remainder is negative for a negative
    // index, hence the correction: with the ten colours of Deep, 12 gives entry 2 and -1 gives
    // entry 9.
    const int i = index % m.size;
    return m.colors[i < 0 ? i + m.size : i];
}

ImU32 NextItemColor(int item_index) {
    return GetColormapColorU32(item_index, GetCurrentColormap());
}

} // namespace ImPlot
