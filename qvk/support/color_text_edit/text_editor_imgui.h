#pragma once
// Dear ImGui as the library links it: its objects are exported from the
// library, so every declaration compiled here keeps default visibility.
#ifndef IMGUI_API
#define IMGUI_API __attribute__((visibility("default")))
#endif
#include <imgui/imgui.h>
