#pragma once
// Whether TrueType bytes can go to Dear ImGui's atlas:
// 1.86 asserts on fonts stb_truetype refuses, and stb_truetype reads the
// table directory without bounds, so the directory is checked first.
#include <cstddef>

namespace qvk::imgui::detail {

// Null when the bytes are usable, else why not.
const char* font_bytes_refusal(const unsigned char* bytes, std::size_t size);

} // namespace qvk::imgui::detail
