// The plot widget's data: items as growing arrays, rings and rolling
// windows, axis scrolling and the nice-number ticks.
#include "qvk/gui/plot_widget.h"

#include <imgui/imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvk::imgui {

// Maintains plot data and turns axis ranges into ticks, without drawing anything. An item's points
// grow as an array until buffer_point reaches its capacity and treats them as a ring, with
// first_index finding the slot to overwrite, or they restart at each span through roll_point.
// compute_ticks feeds the range through nice_range and then major_step to choose a spacing; it
// leaves label and pixel unset, and format_tick_label fills the label afterwards.
// plot_widget_last_draw hands out one record shared by every caller.
void PlotWidgetAxis::scroll(float t, float history) {
    maximum = t;
    minimum = t - history;
}

int PlotWidgetItem::first_index() const {
    const int count = static_cast<int>(data.size());
    if (count == 0) return 0;
    // The remainder takes the sign of data_begin, so -1 with 5 points gives -1, which becomes
    // index 4.
    const int m = data_begin % count;
    return m < 0 ? m + count : m;
}

bool PlotWidgetItem::buffer_point(float x, float y, int capacity) {
    if (capacity < 1) return false;
    if (static_cast<long long>(data.size()) < capacity) {
        data.push_back({x, y});
        return true;
    }
    // A capacity lowered under the count keeps the ring at its present size.
    const int at = first_index();
    data[static_cast<size_t>(at)] = {x, y};
    // With capacity 3 the full ring overwrites slots 0, 1, 2 and then 0 again; data_begin moves on
    // to the next oldest point.
    data_begin = at + 1 >= capacity || at + 1 >= static_cast<int>(data.size()) ? 0 : at + 1;
    return true;
}

bool PlotWidgetItem::roll_point(float x, float y, float span) {
    if (!(span > 0.0f) || !std::isfinite(span)) return false;
    const float xm = std::fmod(x, span);
    // For span 10, x = 9.5 then 10.5 gives 9.5 then 0.5; the step back marks a new window and
    // drops the old points.
    if (!data.empty() && xm < data.back().x) data.clear();
    data.push_back({xm, y});
    return true;
}

PlotWidget::PlotWidget() {
    x_axis.label = "X axis";
    y_axis.label = "Y axis";
}

namespace {

double nice_range(double range) {
    // Splits the range into a power of ten and a factor, then rounds the factor up: 70 is 7 * 10
    // and becomes 100.
    const double e = std::floor(std::log10(range));
    const double f = range / std::pow(10.0, e);
    const double nice = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
    return nice * std::pow(10.0, e);
}

double major_step(double step) {
    // Rounds to the nearest nice factor instead of up: with n = 3, a range of 100 gives 100 / 2 =
    // 50, which stays 50.
    const double e = std::floor(std::log10(step));
    const double f = step / std::pow(10.0, e);
    const double m = f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0;
    return m * std::pow(10.0, e);
}

} // namespace

void PlotWidget::compute_ticks(double a, double b, int n, int s, std::vector<PlotWidgetTick>& ticks) {
    ticks.clear();
    const double range = b - a;
    if (n < 2 || !(range > 0.0) || !std::isfinite(range)) return;
    n = std::min(n, MAX_TICKS);
    s = std::min(s, MAX_TICKS);
    const double m = major_step(nice_range(range) / (n - 1));
    if (!(m > 0.0) || !std::isfinite(m)) return;
    // Rounding outwards lets minor ticks before the first visible major one be found; add drops
    // whatever lies outside [a, b].
    const double first = std::floor(a / m) * m;
    const double last = std::ceil(b / m) * m;
    const auto add = [&](double v, bool major) {
        if (v < a || v > b) return;
        PlotWidgetTick tick;
        tick.value = v;
        tick.major = major;
        ticks.push_back(std::move(tick));
    };
    // Stepping by index: adding m to a value many steps larger would stall.
    for (long long k = 0; static_cast<int>(ticks.size()) < MAX_TICKS; ++k) {
        const double v = first + static_cast<double>(k) * m;
        // Half a step of slack keeps the last major tick when rounding puts v slightly above last.
        if (!(v < last + 0.5 * m)) break;
        add(v, true);
        for (int i = 1; i < s && static_cast<int>(ticks.size()) < MAX_TICKS; ++i)
            add(v + i * m / s, false);
    }
}

void PlotWidget::format_tick_label(PlotWidgetTick& tick) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", tick.value);
    tick.label = text;
    // Without a GUI there is no font to measure with.
    if (ImGui::GetCurrentContext() == nullptr) {
        tick.label_size[0] = tick.label_size[1] = 0.0f;
        return;
    }
    const ImVec2 size = ImGui::CalcTextSize(text);
    tick.label_size[0] = size.x;
    tick.label_size[1] = size.y;
}

PlotWidgetLastDraw& plot_widget_last_draw() {
    static PlotWidgetLastDraw last;
    return last;
}

} // namespace qvk::imgui
