#pragma once
// 3D plots on Dear ImGui's draw lists: the contexts and the demo window, a
// scatter of points in a box of axes that the left button turns.
struct ImPlot3DContext;

namespace ImPlot3D {

// A new context, made current when none is.
ImPlot3DContext* CreateContext();
// Null destroys the current one; destroying the current one leaves none.
void DestroyContext(ImPlot3DContext* ctx = nullptr);
ImPlot3DContext* GetCurrentContext();
void SetCurrentContext(ImPlot3DContext* ctx);
// The demo window ("ImPlot3D Demo"); nothing without a current context. A
// size set for the next window is kept.
void ShowDemoWindow(bool* p_open = nullptr);

} // namespace ImPlot3D
