#pragma once
// Floor: gui. Hex memory editors, each with a buffer of its own, addressed by
// ids from GenId. An id no editor has: false, 0 or null and nothing done.
// Buffers start zero-filled and are zero-filled again when they are replaced
// (resize, a larger set_data); a size the machine cannot allocate is refused
// with a log line.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::imgui {

// A new editor with a buffer of `size` bytes: its id, 0 when the buffer
// cannot be allocated.
QVK_API int memory_editor_create(std::uint64_t size);
QVK_API bool memory_editor_kill(int id);
QVK_API void memory_editor_killall();
// The hex view in the current window (base address 0); needs a window of the
// host's own.
QVK_API bool memory_editor_draw_contents(int id);
// The hex view in a window of its own, reopened at every call.
QVK_API bool memory_editor_draw_window(int id, const char* title);
// Copies `count` bytes to the buffer's start; a larger count first replaces
// the buffer by one of that size (old contents dropped).
QVK_API bool memory_editor_set_data(int id, const std::uint8_t* data, std::uint64_t count);
// True when `position` is inside the buffer and the byte was set.
QVK_API bool memory_editor_set_data_1u8(int id, std::uint64_t position, std::uint8_t value);
// Copies min(size, count) bytes to `destination`.
QVK_API bool memory_editor_get_data(int id, std::uint8_t* destination, std::uint64_t count);
QVK_API std::uint8_t* memory_editor_get_data_buffer(int id);
QVK_API std::uint64_t memory_editor_get_data_size(int id);
// False when the size is unchanged (contents kept) or cannot be allocated
// (the old buffer kept); otherwise a new zero-filled buffer of that size.
QVK_API bool memory_editor_resize(int id, std::uint64_t size);

} // namespace qvk::imgui
