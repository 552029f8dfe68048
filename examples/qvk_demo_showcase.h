#pragma once
// Where qvk-demo puts the lit scene of its frame: the camera, the point light
// and the meshes, shared with the test that reads the picture back, so both
// sides agree on where each mesh lands on screen.
#include "qvk/math/vec.h"

namespace qvk::demo {

inline constexpr int FRAME_WIDTH = 560;
inline constexpr int FRAME_HEIGHT = 240;
// The lit scene fills the frame's left SCENE_WIDTH pixels; the GUI add-ons
// (a node graph and a plot) stand in the column beside it.
inline constexpr int SCENE_WIDTH = 320;
// Top-left corner of the GUI window with the plot widget and the gauge; the
// plot's frame (yellow, 8 pixels wide inside its edge) starts 8 pixels in.
inline constexpr float GUI_PLOT_X = 198.0f;
inline constexpr float GUI_PLOT_Y = 136.0f;
// The add-on column's two windows, ADDON_WINDOW_W wide, without title bars
// and with 4 pixels of padding: the node graph above, the plot below (ImPlot
// keeps a plot at least 200 x 150 pixels).
inline constexpr float ADDON_WINDOW_W = 232.0f;
inline constexpr float ADDON_PADDING = 4.0f;
inline constexpr float NODES_X = 324.0f;
inline constexpr float NODES_Y = 4.0f;
inline constexpr float NODES_H = 72.0f;
inline constexpr float IMPLOT_X = 324.0f;
inline constexpr float IMPLOT_Y = 80.0f;
inline constexpr float IMPLOT_H = 158.0f;
// The frame's clear colour (0-1).
inline constexpr float CLEAR_RGB[3] = {0.08f, 0.08f, 0.12f};

inline constexpr float CAMERA_FOV = 50.0f;
inline const vec4 CAMERA_EYE{7.0f, 6.0f, 9.0f, 1.0f};
inline const vec4 CAMERA_TARGET{0.0f, 1.2f, 0.0f, 1.0f};
inline const vec4 CAMERA_UP{0.0f, 1.0f, 0.0f, 0.0f};

// Up and to the left of the camera, so the sphere's lit and unlit sides both face it.
inline const vec4 LIGHT_POSITION{-3.0f, 9.0f, 8.0f, 1.0f};

inline const vec4 BOX_CENTRE{-2.4f, 1.0f, 0.6f, 1.0f};
inline constexpr float BOX_SIZE = 2.0f;
inline const vec4 SPHERE_CENTRE{0.6f, 1.2f, 2.6f, 1.0f};
inline constexpr float SPHERE_RADIUS = 1.2f;
inline const vec4 TORUS_CENTRE{2.8f, 1.1f, -0.4f, 1.0f};
inline const vec4 GEAR_CENTRE{-0.2f, 1.6f, -2.6f, 1.0f};
// The loaded crate, farther from the camera than the other meshes, so it
// hides none of them.
inline const vec4 CRATE_CENTRE{2.6f, 0.75f, -3.4f, 1.0f};
inline constexpr float CRATE_SIZE = 1.5f;

} // namespace qvk::demo
