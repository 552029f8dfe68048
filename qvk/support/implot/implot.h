#pragma once
// Two-dimensional plots drawn with Dear ImGui: a plot frame with axes, ticks,
// grid, legend and mouse position text, line, scatter, shaded, bar and pie
// items, three style stacks. Only what the GUI binding calls, under the
// public names and numbers of the library release that passes an ImPlotSpec
// to every item (the line, fill and marker values live in that record, not
// in the style variables).
//
// Misuse (setup after the setup is finished, items outside a plot, pops past
// a stack, unknown indices) changes nothing and draws nothing; the binding
// logs it before calling.
#include <imgui/imgui.h>

struct ImPlotContext;

typedef int ImAxis;
typedef int ImPlotFlags;
typedef int ImPlotAxisFlags;
typedef int ImPlotCond;
typedef int ImPlotCol;
typedef int ImPlotStyleVar;
typedef int ImPlotScale;
typedef int ImPlotMarker;
typedef int ImPlotColormap;
typedef int ImPlotLocation;
typedef int ImPlotLegendFlags;
typedef int ImPlotMouseTextFlags;
typedef int ImPlotItemFlags;

#define IMPLOT_AUTO -1
#define IMPLOT_AUTO_COL ImVec4(0, 0, 0, -1)

enum ImAxis_ { ImAxis_X1 = 0, ImAxis_X2, ImAxis_X3, ImAxis_Y1, ImAxis_Y2, ImAxis_Y3, ImAxis_COUNT };

enum ImPlotFlags_ {
    ImPlotFlags_None = 0,
    ImPlotFlags_NoTitle = 1 << 0,
    ImPlotFlags_NoLegend = 1 << 1,
    ImPlotFlags_NoMouseText = 1 << 2,
    ImPlotFlags_NoInputs = 1 << 3,
    ImPlotFlags_NoMenus = 1 << 4,
    ImPlotFlags_NoBoxSelect = 1 << 5,
    ImPlotFlags_NoFrame = 1 << 6,
    ImPlotFlags_Equal = 1 << 7,
    ImPlotFlags_Crosshairs = 1 << 8,
    ImPlotFlags_CanvasOnly = ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMenus |
                             ImPlotFlags_NoBoxSelect | ImPlotFlags_NoMouseText
};

enum ImPlotAxisFlags_ {
    ImPlotAxisFlags_None = 0,
    ImPlotAxisFlags_NoLabel = 1 << 0,
    ImPlotAxisFlags_NoGridLines = 1 << 1,
    ImPlotAxisFlags_NoTickMarks = 1 << 2,
    ImPlotAxisFlags_NoTickLabels = 1 << 3,
    ImPlotAxisFlags_NoInitialFit = 1 << 4,
    ImPlotAxisFlags_NoMenus = 1 << 5,
    ImPlotAxisFlags_NoSideSwitch = 1 << 6,
    ImPlotAxisFlags_NoHighlight = 1 << 7,
    ImPlotAxisFlags_Opposite = 1 << 8,
    ImPlotAxisFlags_Foreground = 1 << 9,
    ImPlotAxisFlags_Invert = 1 << 10,
    ImPlotAxisFlags_AutoFit = 1 << 11,
    ImPlotAxisFlags_RangeFit = 1 << 12,
    ImPlotAxisFlags_PanStretch = 1 << 13,
    ImPlotAxisFlags_LockMin = 1 << 14,
    ImPlotAxisFlags_LockMax = 1 << 15,
    ImPlotAxisFlags_Lock = ImPlotAxisFlags_LockMin | ImPlotAxisFlags_LockMax,
    ImPlotAxisFlags_NoDecorations = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoGridLines |
                                    ImPlotAxisFlags_NoTickMarks | ImPlotAxisFlags_NoTickLabels,
};

enum ImPlotCond_ {
    ImPlotCond_None = ImGuiCond_None,
    ImPlotCond_Always = ImGuiCond_Always,
    ImPlotCond_Once = ImGuiCond_Once,
};

enum ImPlotScale_ {
    ImPlotScale_Linear = 0,
    ImPlotScale_Time, // seconds since 1970, shown in UTC
    ImPlotScale_Log10,
    ImPlotScale_SymLog,
    ImPlotScale_COUNT
};

enum ImPlotCol_ {
    ImPlotCol_FrameBg = 0,
    ImPlotCol_PlotBg,
    ImPlotCol_PlotBorder,
    ImPlotCol_LegendBg,
    ImPlotCol_LegendBorder,
    ImPlotCol_LegendText,
    ImPlotCol_TitleText,
    ImPlotCol_InlayText,
    ImPlotCol_AxisText,
    ImPlotCol_AxisGrid,
    ImPlotCol_AxisTick,
    ImPlotCol_AxisBg,
    ImPlotCol_AxisBgHovered,
    ImPlotCol_AxisBgActive,
    ImPlotCol_Selection,
    ImPlotCol_Crosshairs,
    ImPlotCol_COUNT
};

// The first four are floats, the rest ImVec2.
enum ImPlotStyleVar_ {
    ImPlotStyleVar_DigitalBitHeight = 0,
    ImPlotStyleVar_DigitalBitGap,
    ImPlotStyleVar_PlotBorderSize,
    ImPlotStyleVar_MinorAlpha,
    ImPlotStyleVar_MajorTickLen,
    ImPlotStyleVar_MinorTickLen,
    ImPlotStyleVar_MajorTickSize,
    ImPlotStyleVar_MinorTickSize,
    ImPlotStyleVar_MajorGridSize,
    ImPlotStyleVar_MinorGridSize,
    ImPlotStyleVar_PlotPadding,
    ImPlotStyleVar_LabelPadding,
    ImPlotStyleVar_LegendPadding,
    ImPlotStyleVar_LegendInnerPadding,
    ImPlotStyleVar_LegendSpacing,
    ImPlotStyleVar_MousePosPadding,
    ImPlotStyleVar_AnnotationPadding,
    ImPlotStyleVar_FitPadding,
    ImPlotStyleVar_PlotDefaultSize,
    ImPlotStyleVar_PlotMinSize,
    ImPlotStyleVar_COUNT
};

enum ImPlotMarker_ {
    ImPlotMarker_None = -2,
    ImPlotMarker_Auto = -1, // the next shape, item by item
    ImPlotMarker_Circle = 0,
    ImPlotMarker_Square,
    ImPlotMarker_Diamond,
    ImPlotMarker_Up,
    ImPlotMarker_Down,
    ImPlotMarker_Left,
    ImPlotMarker_Right,
    ImPlotMarker_Cross,
    ImPlotMarker_Plus,
    ImPlotMarker_Asterisk,
    ImPlotMarker_Pentagon,
    ImPlotMarker_Hexagon,
    ImPlotMarker_COUNT
};

enum ImPlotColormap_ {
    ImPlotColormap_Deep = 0,
    ImPlotColormap_Dark,
    ImPlotColormap_Pastel,
    ImPlotColormap_Paired,
    ImPlotColormap_Viridis,
    ImPlotColormap_Plasma,
    ImPlotColormap_Hot,
    ImPlotColormap_Cool,
    ImPlotColormap_Pink,
    ImPlotColormap_Jet,
    ImPlotColormap_Twilight,
    ImPlotColormap_RdBu,
    ImPlotColormap_BrBG,
    ImPlotColormap_PiYG,
    ImPlotColormap_Spectral,
    ImPlotColormap_Greys,
    ImPlotColormap_COUNT
};

enum ImPlotLocation_ {
    ImPlotLocation_Center = 0,
    ImPlotLocation_North = 1 << 0,
    ImPlotLocation_South = 1 << 1,
    ImPlotLocation_West = 1 << 2,
    ImPlotLocation_East = 1 << 3,
    ImPlotLocation_NorthWest = ImPlotLocation_North | ImPlotLocation_West,
    ImPlotLocation_NorthEast = ImPlotLocation_North | ImPlotLocation_East,
    ImPlotLocation_SouthWest = ImPlotLocation_South | ImPlotLocation_West,
    ImPlotLocation_SouthEast = ImPlotLocation_South | ImPlotLocation_East
};

enum ImPlotLegendFlags_ {
    ImPlotLegendFlags_None = 0,
    ImPlotLegendFlags_NoButtons = 1 << 0,
    ImPlotLegendFlags_NoHighlightItem = 1 << 1,
    ImPlotLegendFlags_NoHighlightAxis = 1 << 2,
    ImPlotLegendFlags_NoMenus = 1 << 3,
    ImPlotLegendFlags_Outside = 1 << 4,
    ImPlotLegendFlags_Horizontal = 1 << 5,
    ImPlotLegendFlags_Sort = 1 << 6,
};

enum ImPlotMouseTextFlags_ {
    ImPlotMouseTextFlags_None = 0,
    ImPlotMouseTextFlags_NoAuxAxes = 1 << 0,
    ImPlotMouseTextFlags_NoFormat = 1 << 1,
    ImPlotMouseTextFlags_ShowAlways = 1 << 2,
};

enum ImPlotItemFlags_ {
    ImPlotItemFlags_None = 0,
    ImPlotItemFlags_NoLegend = 1 << 0,
    ImPlotItemFlags_NoFit = 1 << 1,
    // Item kinds own the bits from 10 on.
    ImPlotBarsFlags_Horizontal = 1 << 10,
    ImPlotPieChartFlags_Normalize = 1 << 10,
};

struct ImPlotPoint {
    double x = 0.0, y = 0.0;
    ImPlotPoint() = default;
    ImPlotPoint(double x_, double y_) : x(x_), y(y_) {}
};

// How one item is drawn. Automatic colours (IMPLOT_AUTO_COL) come from the
// current colormap, one colour per item of the plot.
struct ImPlotSpec {
    ImVec4 LineColor = IMPLOT_AUTO_COL;
    float LineWeight = 1.0f;
    ImVec4 FillColor = IMPLOT_AUTO_COL;
    float FillAlpha = 1.0f;
    ImPlotMarker Marker = ImPlotMarker_None;
    float MarkerSize = 4.0f;
    ImVec4 MarkerLineColor = IMPLOT_AUTO_COL;
    ImVec4 MarkerFillColor = IMPLOT_AUTO_COL;
    ImPlotItemFlags Flags = ImPlotItemFlags_None;
    int Offset = 0; // first point drawn; the rest follow cyclically
};

struct ImPlotStyle {
    float DigitalBitHeight = 8.0f;
    float DigitalBitGap = 4.0f;
    float PlotBorderSize = 1.0f;
    float MinorAlpha = 0.25f;
    ImVec2 MajorTickLen = ImVec2(10, 10);
    ImVec2 MinorTickLen = ImVec2(5, 5);
    ImVec2 MajorTickSize = ImVec2(1, 1);
    ImVec2 MinorTickSize = ImVec2(1, 1);
    ImVec2 MajorGridSize = ImVec2(1, 1);
    ImVec2 MinorGridSize = ImVec2(1, 1);
    ImVec2 PlotPadding = ImVec2(10, 10);
    ImVec2 LabelPadding = ImVec2(5, 5);
    ImVec2 LegendPadding = ImVec2(10, 10);
    ImVec2 LegendInnerPadding = ImVec2(5, 5);
    ImVec2 LegendSpacing = ImVec2(5, 0);
    ImVec2 MousePosPadding = ImVec2(10, 10);
    ImVec2 AnnotationPadding = ImVec2(2, 2);
    ImVec2 FitPadding = ImVec2(0, 0);
    ImVec2 PlotDefaultSize = ImVec2(400, 300);
    ImVec2 PlotMinSize = ImVec2(200, 150);
    // Alpha -1: taken from Dear ImGui's style colours when drawn.
    ImVec4 Colors[ImPlotCol_COUNT];
    ImPlotColormap Colormap = ImPlotColormap_Deep;
    ImPlotStyle();
};

namespace ImPlot {

// --- contexts -----------------------------------------------------------------------------
// The first context made becomes current. Destroying the current one (null:
// the current one) leaves none current.
ImPlotContext* CreateContext();
void DestroyContext(ImPlotContext* ctx = nullptr);
ImPlotContext* GetCurrentContext();
void SetCurrentContext(ImPlotContext* ctx);

// --- plots --------------------------------------------------------------------------------
// A plot in the current window; size -1 (or 0) takes the available width or
// the style's default size. EndPlot only when BeginPlot answered true.
bool BeginPlot(const char* title_id, const ImVec2& size = ImVec2(-1, 0), ImPlotFlags flags = 0);
void EndPlot();

// Setup, between BeginPlot and the first item (or SetupFinish).
void SetupAxis(ImAxis axis, const char* label = nullptr, ImPlotAxisFlags flags = 0);
void SetupAxisLimits(ImAxis axis, double v_min, double v_max, ImPlotCond cond = ImPlotCond_Once);
// A printf format of one double for the tick labels; null restores "%g".
void SetupAxisFormat(ImAxis axis, const char* fmt);
void SetupAxisScale(ImAxis axis, ImPlotScale scale);
void SetupLegend(ImPlotLocation location, ImPlotLegendFlags flags = 0);
void SetupMouseText(ImPlotLocation location, ImPlotMouseTextFlags flags = 0);
void SetupFinish();
// The X1 and Y1 limits of the next plot begun.
void SetNextAxesLimits(double x_min, double x_max, double y_min, double y_max,
                       ImPlotCond cond = ImPlotCond_Once);

// --- items (on X1 and Y1) -------------------------------------------------------------------
void PlotLine(const char* label_id, const float* xs, const float* ys, int count,
              const ImPlotSpec& spec = ImPlotSpec());
void PlotScatter(const char* label_id, const float* xs, const float* ys, int count,
                 const ImPlotSpec& spec = ImPlotSpec());
// The area between the line and y = yref.
void PlotShaded(const char* label_id, const float* xs, const float* ys, int count, double yref = 0,
                const ImPlotSpec& spec = ImPlotSpec());
// Vertical bars of height ys at xs; with ImPlotBarsFlags_Horizontal bars of
// length xs at ys.
void PlotBars(const char* label_id, const float* xs, const float* ys, int count, double bar_size,
              const ImPlotSpec& spec = ImPlotSpec());
// Slices counter-clockwise from angle0 (degrees); values summing to at most 1
// (without ImPlotPieChartFlags_Normalize) are fractions of the circle. A null
// format draws no slice labels.
void PlotPieChart(const char* const label_ids[], const float* values, int count, double x, double y,
                  double radius, const char* label_fmt = "%.1f", double angle0 = 90,
                  const ImPlotSpec& spec = ImPlotSpec());
void PlotText(const char* text, double x, double y, const ImVec2& pix_offset = ImVec2(0, 0),
              const ImPlotSpec& spec = ImPlotSpec());

// --- queries inside a plot ---------------------------------------------------------------
// IMPLOT_AUTO: X1 / Y1.
ImPlotPoint GetPlotMousePos(ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
bool IsPlotHovered();

// --- style ----------------------------------------------------------------------------------
ImPlotStyle& GetStyle();
void PushStyleColor(ImPlotCol idx, ImU32 col);
void PushStyleColor(ImPlotCol idx, const ImVec4& col);
void PopStyleColor(int count = 1);
void PushStyleVar(ImPlotStyleVar idx, float val);
// No variable of this release is an integer: the push changes nothing.
void PushStyleVar(ImPlotStyleVar idx, int val);
void PushStyleVar(ImPlotStyleVar idx, const ImVec2& val);
void PopStyleVar(int count = 1);
void PushColormap(ImPlotColormap cmap);
void PopColormap(int count = 1);

// --- demo -----------------------------------------------------------------------------------
void ShowDemoWindow(bool* p_open = nullptr);

} // namespace ImPlot
