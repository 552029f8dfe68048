#pragma once
// Dear ImGui as the library links it (IMGUI_API comes from the target).
#include <imgui/imgui.h>
