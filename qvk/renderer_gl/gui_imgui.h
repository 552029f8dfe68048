#pragma once
// Dear ImGui as the library links it: its core objects live inside
// libqvk_x64.so and stay exported, so every declaration the library compiles
// must keep their default visibility (the library builds with hidden
// visibility, and a hidden reference would hide the definition too).
#ifndef IMGUI_API
#define IMGUI_API __attribute__((visibility("default")))
#endif
#include <imgui/imgui.h>
