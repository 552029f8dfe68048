// The list-clipper registry. Dear ImGui 1.86 keeps every begun clipper's
// working data in one array of its context, grown by each nested Begin: a
// grow moves the data of the clippers begun before, and only the End of the
// innermost one repairs their pointers. So only the clipper begun last may
// step or end, a clipper is ended before it is freed, and the binding keeps
// the order of the begun ones itself.
#include "qvk/gui/imgui_list_clipper.h"

#include "qvk/core/id_generator.h"
#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qvk::imgui {

namespace {

struct ListClipperRecord {
    int id = 0;
    ImGuiListClipper clipper;
};

struct Registry {
    std::vector<std::unique_ptr<ListClipperRecord>> records;
    // Ids of the begun clippers, innermost last.
    std::vector<int> begun;
};

Registry& registry() {
    static Registry r;
    return r;
}

ListClipperRecord* find(int id) {
    for (const auto& record : registry().records)
        if (record->id == id) return record.get();
    return nullptr;
}

bool is_begun(int id) {
    const std::vector<int>& begun = registry().begun;
    return std::find(begun.begin(), begun.end(), id) != begun.end();
}

// Ends the innermost begun clipper. Without a context (the binding stopped)
// only the clipper's own fields are reset: its data went with the context.
void innermost_end() {
    Registry& r = registry();
    ListClipperRecord* record = find(r.begun.back());
    r.begun.pop_back();
    if (record == nullptr) return;
    if (ImGuiContext* g = ImGui::GetCurrentContext(); g != nullptr) {
        // End seeks the current window's cursor past the items once a step
        // ran; outside a frame there is no window to seek.
        if (g->CurrentWindow == nullptr) record->clipper.DisplayStart = -1;
        record->clipper.End();
    } else {
        record->clipper.TempData = nullptr;
        record->clipper.ItemsCount = -1;
    }
}

// Ends `id` and every clipper begun after it, innermost first.
void end_through(const char* caller, int id) {
    Registry& r = registry();
    while (!r.begun.empty()) {
        const bool last = r.begun.back() == id;
        if (!last) detail::warn(caller, "ended a list clipper begun inside it");
        innermost_end();
        if (last) return;
    }
}

} // namespace

bool list_clipper_create(int* id) {
    if (id == nullptr) return false;
    auto record = std::make_unique<ListClipperRecord>();
    record->id = GenId();
    *id = record->id;
    registry().records.push_back(std::move(record));
    return true;
}

bool list_clipper_begin(int id, int count) {
    ListClipperRecord* record = find(id);
    if (record == nullptr || !detail::check_frame("list_clipper_begin")) return false;
    if (count < 0) {
        detail::warn("list_clipper_begin", "negative item count");
        return false;
    }
    if (is_begun(id)) {
        detail::warn("list_clipper_begin", "the list clipper is already begun");
        return false;
    }
    // Dear ImGui measures a height <= 0 from the first item and asserts when
    // that item does not move the cursor down (a negative item spacing).
    const float height = ImGui::GetTextLineHeightWithSpacing();
    if (!(height > 0.0f)) {
        detail::warn("list_clipper_begin", "the text line height with spacing is not above 0");
        return false;
    }
    record->clipper.Begin(count, height);
    registry().begun.push_back(id);
    return true;
}

bool list_clipper_step(int id, int* first, int* end) {
    ListClipperRecord* record = find(id);
    if (record == nullptr || first == nullptr || end == nullptr) return false;
    if (!is_begun(id)) {
        detail::warn("list_clipper_step", "the list clipper is not begun");
        return false;
    }
    if (registry().begun.back() != id) {
        detail::warn("list_clipper_step", "a list clipper begun inside it is still open");
        return false;
    }
    if (!detail::check_frame("list_clipper_step")) return false;
    const bool more = record->clipper.Step();
    *first = record->clipper.DisplayStart;
    *end = record->clipper.DisplayEnd;
    // The last Step ends the clipper itself.
    if (!more) registry().begun.pop_back();
    return more;
}

bool list_clipper_end(int id) {
    if (find(id) == nullptr || !is_begun(id)) return false;
    end_through("list_clipper_end", id);
    return true;
}

bool list_clipper_kill(int id) {
    Registry& r = registry();
    if (is_begun(id)) end_through("list_clipper_kill", id);
    for (auto it = r.records.begin(); it != r.records.end(); ++it)
        if ((*it)->id == id) {
            r.records.erase(it);
            return true;
        }
    return false;
}

namespace detail {

void list_clippers_end_open() {
    while (!registry().begun.empty()) {
        warn("frame_render", "ended a list clipper left begun");
        innermost_end();
    }
}

void list_clipper_kill_all() {
    Registry& r = registry();
    while (!r.begun.empty())
        innermost_end();
    r.records.clear();
}

} // namespace detail

} // namespace qvk::imgui
