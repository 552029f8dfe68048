#pragma once
// The node editor's context for the binding's start and stop.

namespace qvk::imgui::detail {

// Made and made current (at start, after the plot contexts).
void imnodes_context_create();
// Destroyed and forgotten (at stop, before the plot contexts).
void imnodes_context_destroy();

} // namespace qvk::imgui::detail
