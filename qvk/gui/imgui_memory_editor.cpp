// The memory-editor registry: records in creation order, each with the
// editor's options and state and the buffer it shows.
#include "qvk/gui/imgui_memory_editor.h"

#include "qvk/core/id_generator.h"
#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/support/memory_editor/memory_editor.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qvk::imgui {

namespace {

// The buffers come from calloc, so they must go back through free; unique_ptr's default deleter
// would call delete on them. unique_ptr skips the deleter for a null pointer, which is what an
// empty buffer holds.
struct FreeBytes {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<std::uint8_t, FreeBytes>;

// `data` and `size` change together in buffer_replace: a size of 0 goes with a null `data`, any
// other size with a block of that many bytes. Records sit behind unique_ptr, so a pointer from
// find stays good when the list grows and lasts until its record is killed.
struct MemoryEditorRecord {
    int id = 0;
    MemoryEditor editor;
    Bytes data;
    std::uint64_t size = 0;
};

// A function-local static is built at the first call, so the list does not depend on the order in
// which other files' globals are initialised.
std::vector<std::unique_ptr<MemoryEditorRecord>>& records() {
    static std::vector<std::unique_ptr<MemoryEditorRecord>> list;
    return list;
}

MemoryEditorRecord* find(int id) {
    for (const auto& record : records())
        if (record->id == id) return record.get();
    return nullptr;
}

// A zero-filled buffer of `size` bytes. No object may be larger than
// PTRDIFF_MAX, so such sizes are refused before the allocator sees them.
// calloc leaves the zero pages untouched until used.
bool bytes_alloc(const char* caller, std::uint64_t size, Bytes& out) {
    // calloc may answer null for zero bytes, which would read as a failure below; an empty buffer
    // is therefore a null pointer and a success.
    if (size == 0) {
        out.reset();
        return true;
    }
    // The comparison is made in 64 bits, before the cast: where size_t has 32 bits, a size of 2^32
    // + 16 is refused here instead of shrinking to 16.
    void* block = size <= static_cast<std::uint64_t>(PTRDIFF_MAX)
                      ? std::calloc(static_cast<std::size_t>(size), 1)
                      : nullptr;
    if (block == nullptr) {
        detail::warn(caller, "the buffer size cannot be allocated");
        return false;
    }
    out.reset(static_cast<std::uint8_t*>(block));
    return true;
}

// The new block is allocated before the old one is let go, so a failure leaves data and size as
// they were. Both blocks exist for a moment, and the move then frees the old one, ending any
// pointer taken from memory_editor_get_data_buffer.
bool buffer_replace(const char* caller, MemoryEditorRecord& record, std::uint64_t size) {
    Bytes fresh;
    if (!bytes_alloc(caller, size, fresh)) return false;
    record.data = std::move(fresh);
    record.size = size;
    return true;
}

} // namespace

int memory_editor_create(std::uint64_t size) {
    auto record = std::make_unique<MemoryEditorRecord>();
    // The buffer comes before the id: a failed create draws no id and leaves no record in the
    // list.
    if (!buffer_replace("memory_editor_create", *record, size)) return 0;
    record->id = GenId();
    records().push_back(std::move(record));
    return records().back()->id;
}

bool memory_editor_kill(int id) {
    return detail::record_kill(records(), id);
}

void memory_editor_killall() {
    records().clear();
}

bool memory_editor_draw_contents(int id) {
    MemoryEditorRecord* record = find(id);
    if (record == nullptr || !detail::check_window("memory_editor_draw_contents")) return false;
    // Two editors in one window would share the child, the cells and the
    // options pop-up, all named alike.
    ImGui::PushID(id);
    // The editor works on the record's own bytes, not on a copy, so what is typed in the hex view
    // is what memory_editor_get_data reads next.
    record->editor.DrawContents(record->data.get(), static_cast<std::size_t>(record->size), 0);
    ImGui::PopID();
    return true;
}

bool memory_editor_draw_window(int id, const char* title) {
    MemoryEditorRecord* record = find(id);
    if (record == nullptr || !detail::check_frame("memory_editor_draw_window")) return false;
    // Dear ImGui's Begin asserts on a null or empty name.
    if (title == nullptr || title[0] == '\0') {
        detail::warn("memory_editor_draw_window", "no window title");
        return false;
    }
    MemoryEditor& editor = record->editor;
    const std::size_t size = static_cast<std::size_t>(record->size);
    MemoryEditor::Sizes s;
    editor.CalcSizes(s, size, 0);
    // The first size is only a start: a width of 500 opens 300 high, and a size the user or the
    // saved settings gave is left alone.
    ImGui::SetNextWindowSize(ImVec2(s.WindowWidth, s.WindowWidth * 0.60f), ImGuiCond_FirstUseEver);
    // The width may not pass what the full hex row needs, while the height is free.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(s.WindowWidth, FLT_MAX));
    editor.Open = true;
    if (ImGui::Begin(title, &editor.Open, ImGuiWindowFlags_NoScrollbar)) {
        editor.DrawContents(record->data.get(), size, 0);
        // A change in the editor's options can alter the row width after the size was computed, so
        // it is computed again and only the width is applied; the height stays the user's.
        if (editor.ContentsWidthChanged) {
            editor.CalcSizes(s, size, 0);
            ImGui::SetWindowSize(ImVec2(s.WindowWidth, ImGui::GetWindowSize().y));
        }
    }
    // End must follow Begin even when Begin answers false for a collapsed window.
    ImGui::End();
    return true;
}

bool memory_editor_set_data(int id, const std::uint8_t* data, std::uint64_t count) {
    MemoryEditorRecord* record = find(id);
    if (record == nullptr || data == nullptr) return false;
    // Only a larger count replaces the buffer: with 16 bytes held, a count of 8 overwrites bytes 0
    // to 7 and keeps 8 to 15.
    if (count > record->size && !buffer_replace("memory_editor_set_data", *record, count)) return false;
    // memcpy may not be given a null pointer even for zero bytes, and an empty buffer is null.
    if (count > 0) std::memcpy(record->data.get(), data, static_cast<std::size_t>(count));
    return true;
}

bool memory_editor_set_data_1u8(int id, std::uint64_t position, std::uint8_t value) {
    MemoryEditorRecord* record = find(id);
    if (record == nullptr || position >= record->size) return false;
    record->data.get()[position] = value;
    return true;
}

bool memory_editor_get_data(int id, std::uint8_t* destination, std::uint64_t count) {
    MemoryEditorRecord* record = find(id);
    if (record == nullptr || destination == nullptr) return false;
    // Bytes of the destination past the buffer's size are not written: 16 bytes held and a count
    // of 32 copy 16 and still answer true.
    const std::uint64_t n = count < record->size ? count : record->size;
    if (n > 0) std::memcpy(destination, record->data.get(), static_cast<std::size_t>(n));
    return true;
}

// The pointer is borrowed: a resize, a set_data that grows the buffer, or a kill frees the block
// behind it. Null also stands for an existing editor with an empty buffer.
std::uint8_t* memory_editor_get_data_buffer(int id) {
    MemoryEditorRecord* record = find(id);
    return record != nullptr ? record->data.get() : nullptr;
}

std::uint64_t memory_editor_get_data_size(int id) {
    MemoryEditorRecord* record = find(id);
    return record != nullptr ? record->size : 0;
}

// A size of 0 is accepted: it frees the block and keeps the record, which can grow again later.
bool memory_editor_resize(int id, std::uint64_t size) {
    MemoryEditorRecord* record = find(id);
    if (record == nullptr || size == record->size) return false;
    return buffer_replace("memory_editor_resize", *record, size);
}

namespace detail {

void memory_editor_kill_all() {
    memory_editor_killall();
}

} // namespace detail

} // namespace qvk::imgui
