#pragma once
// Dear ImGui as the library links it: its core objects live inside
// libqvk_x64.so and stay exported (the target defines IMGUI_API with default
// visibility for every file it compiles, tests and benchmarks included).
#include <imgui/imgui.h>
