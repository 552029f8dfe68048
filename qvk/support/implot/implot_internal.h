#pragma once
// The plot context and the per-plot records shared by the files of our
// ImPlot, and the queries the GUI binding asks before it calls (the library
// itself ignores misuse silently; the binding says why).
#include "qvk/support/implot/implot.h"

#include <imgui/imgui_internal.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One axis of a plot: its limits, kept between frames, and its setup and
// pixel mapping, remade every frame.
struct ImPlotAxis {
    double Min = 0.0, Max = 1.0;
    bool Enabled = false;
    ImPlotAxisFlags Flags = 0;
    std::string Label;
    std::string Format;
    ImPlotScale Scale = ImPlotScale_Linear;
    // Limits given this frame with ImPlotCond_Always: input does not move them.
    bool LimitsAlways = false;
    bool FitPending = true;
    bool FitThisFrame = false;
    double FitMin = 0.0, FitMax = 0.0;
    // Pixel mapping in the scale's transformed space.
    float PixelMin = 0.0f, PixelMax = 1.0f;
    double TMin = 0.0, TMax = 1.0, PixelPerT = 1.0;

    bool IsVertical(int index) const { return index >= ImAxis_Y1; }
    double Transform(double v) const;
    double Inverse(double t) const;
    // A valid range for the scale (finite, increasing, positive on log axes).
    void SetRange(double v_min, double v_max);
    void MapPixels(float p_min, float p_max);
    float ToPixel(double v) const { return PixelMin + static_cast<float>((Transform(v) - TMin) * PixelPerT); }
    double FromPixel(float p) const { return Inverse(TMin + (p - PixelMin) / PixelPerT); }
    void FitExtend(double v);
    bool Locked() const { return LimitsAlways || (Flags & ImPlotAxisFlags_Lock) != 0; }
};

struct ImPlotLegendEntry {
    ImGuiID Id = 0;
    std::string Label; // the shown part (before "##")
    ImU32 Color = 0;
    bool Shown = true; // false: NoLegend or a hidden label; keeps its colour
};

struct ImPlotPlot {
    ImGuiID ID = 0;
    ImPlotFlags Flags = 0;
    std::string Title;
    ImPlotAxis Axes[ImAxis_COUNT];
    ImRect FrameRect, PlotRect;
    // Past the first EndPlot: ImPlotCond_Once limits no longer apply.
    bool Initialized = false;
    bool SetupLocked = false;
    bool Hovered = false;
    bool Held = false;
    ImPlotLocation LegendLocation = ImPlotLocation_NorthWest;
    ImPlotLegendFlags LegendFlags = 0;
    ImPlotLocation MouseTextLocation = ImPlotLocation_SouthEast;
    ImPlotMouseTextFlags MouseTextFlags = 0;
    std::vector<ImPlotLegendEntry> Items;
    ImDrawList* DrawList = nullptr;
};

struct ImPlotColorMod {
    ImPlotCol Idx;
    ImVec4 Backup;
};

struct ImPlotStyleMod {
    ImPlotStyleVar Idx;
    ImVec2 Backup; // a float variable keeps x
};

struct ImPlotTick {
    double Value;
    float Pixel;
    bool Major;
    char Label[40];
};

struct ImPlotContext {
    std::unordered_map<ImGuiID, std::unique_ptr<ImPlotPlot>> Plots;
    ImPlotPlot* CurrentPlot = nullptr;
    ImPlotStyle Style;
    std::vector<ImPlotColorMod> ColorModifiers;
    std::vector<ImPlotStyleMod> StyleModifiers;
    std::vector<ImPlotColormap> ColormapModifiers;
    bool NextLimitsSet = false;
    double NextLimits[4] = {0, 1, 0, 1};
    ImPlotCond NextLimitsCond = ImPlotCond_Once;
    // Reused by every axis of every plot.
    std::vector<ImPlotTick> Ticks;
};

namespace ImPlot {

// --- for the binding's checks ----------------------------------------------------------------
bool IsPlotOpen();
bool IsSetupLocked();
int StyleColorStackSize();
int StyleVarStackSize();
int ColormapStackSize();
enum ImPlotStyleVarKind { ImPlotStyleVarKind_Unknown, ImPlotStyleVarKind_Float, ImPlotStyleVarKind_Vec2 };
ImPlotStyleVarKind GetStyleVarKind(ImPlotStyleVar idx);

// --- shared by the items ------------------------------------------------------------------------
ImPlotContext* GetCtx();
ImPlotPlot* GetCurrentPlot();
// The style colour with Dear ImGui's colour in place of an automatic one.
ImVec4 GetStyleColorVec4(ImPlotCol idx);
ImU32 GetStyleColorU32(ImPlotCol idx);
ImPlotColormap GetCurrentColormap();
int GetColormapSize(ImPlotColormap cmap);
ImU32 GetColormapColorU32(int index, ImPlotColormap cmap);
// Colormap colours by item, of the current colormap.
ImU32 NextItemColor(int item_index);

} // namespace ImPlot
