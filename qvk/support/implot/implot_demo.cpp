// A small window of our own plots: a line pair, a scatter, bars over a
// shaded area, and a pie, each on its own plot.
#include "qvk/support/implot/implot.h"

#include <cmath>

namespace ImPlot {

namespace {

constexpr int WAVE = 200;
constexpr int DOTS = 60;
constexpr int BARS = 8;

struct DemoData {
    float wave_x[WAVE], sine[WAVE], cosine[WAVE];
    float dot_x[DOTS], dot_y[DOTS];
    float bar_x[BARS], bar_y[BARS];
    DemoData() {
        for (int i = 0; i < WAVE; ++i) {
            // Steps of 0.05 put the 200 samples at x = 0 to 9.95, a little over one and a half
            // periods of the sine.
            wave_x[i] = i * 0.05f;
            sine[i] = std::sin(wave_x[i]);
            cosine[i] = 0.5f * std::cos(wave_x[i] * 1.5f);
        }
        // A fixed scatter: a spiral with a small wobble, no random source.
        for (int i = 0; i < DOTS; ++i) {
            // t reaches 59 * 0.21 = 12.39, nearly two turns, while the radius grows as 0.1 * t to
            // about 1.24.
            const float t = i * 0.21f;
            dot_x[i] = t * std::cos(t) * 0.1f + 0.02f * std::sin(i * 7.3f);
            dot_y[i] = t * std::sin(t) * 0.1f + 0.02f * std::cos(i * 5.1f);
        }
        for (int i = 0; i < BARS; ++i) {
            bar_x[i] = static_cast<float>(i);
            // The sine takes away at most 0.6, so every bar stays above zero.
            bar_y[i] = 1.0f + 0.6f * std::sin(i * 0.9f) + 0.1f * i;
        }
    }
};

const DemoData& demo_data() {
    // Built on the first call and kept until exit, so later frames reuse the same arrays.
    static const DemoData data;
    return data;
}

} // namespace

void ShowDemoWindow(bool* p_open) {
    const DemoData& d = demo_data();
    ImGui::SetNextWindowSize(ImVec2(520, 720), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("ImPlot Demo", p_open)) {
        // Dear ImGui wants End even after Begin returns false, whereas EndPlot runs only when
        // BeginPlot returned true.
        ImGui::End();
        return;
    }
    const ImVec2 size(-1, 220);
    if (BeginPlot("Lines", size)) {
        // Axis setup must precede the first item; after that it changes nothing.
        SetupAxis(ImAxis_X1, "x");
        SetupAxis(ImAxis_Y1, "f(x)");
        PlotLine("sin(x)", d.wave_x, d.sine, WAVE);
        ImPlotSpec dashed;
        dashed.Marker = ImPlotMarker_Circle;
        dashed.MarkerSize = 2.0f;
        PlotLine("cos(1.5x) / 2", d.wave_x, d.cosine, WAVE, dashed);
        EndPlot();
    }
    if (BeginPlot("Scatter", size)) {
        PlotScatter("spiral", d.dot_x, d.dot_y, DOTS);
        EndPlot();
    }
    if (BeginPlot("Bars and shaded", size)) {
        ImPlotSpec shade;
        shade.FillAlpha = 0.4f;
        // Shaded first so that the bars land on top.
        PlotShaded("sin(x)", d.wave_x, d.sine, WAVE, 0.0, shade);
        PlotBars("bars", d.bar_x, d.bar_y, BARS, 0.6);
        EndPlot();
    }
    static const char* const SLICES[] = {"alpha", "beta", "gamma", "delta"};
    // The sum is 10, above 1, so the values are scaled to a full circle: 4 becomes 40 %, or 144
    // degrees.
    static const float SHARES[] = {4.0f, 3.0f, 2.0f, 1.0f};
    if (BeginPlot("Pie", ImVec2(-1, 260))) {
        // Reapplied each frame, so input cannot move the pie, which spans 0.1 to 0.9 on both axes.
        SetupAxisLimits(ImAxis_X1, 0, 1, ImPlotCond_Always);
        SetupAxisLimits(ImAxis_Y1, 0, 1, ImPlotCond_Always);
        PlotPieChart(SLICES, SHARES, 4, 0.5, 0.5, 0.4, "%.0f");
        EndPlot();
    }
    ImGui::End();
}

} // namespace ImPlot
