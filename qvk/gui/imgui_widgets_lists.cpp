// The combo/list-box and plot-line registries. Combo and list boxes hand
// Dear ImGui a table of 128-byte copies of their items, rebuilt when items
// were added since the last draw (items are only ever appended).
#include "qvk/gui/imgui_widgets_lists.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvk::imgui {

namespace {

// Keeps two registries, one shared by combo and list boxes and one for plot lines, and draws their
// records through Dear ImGui. A create call appends a record and answers its position, which later
// calls resolve through `at`, with null for a position past the end. Combo and list draws go
// through `item_list_draw`, which refreshes the item table, checks the window and label, then
// lends the record's selection to the widget. Plot lines are drawn straight from their stored
// floats. Clearing the registries makes positions start at 0 again.
constexpr std::size_t ITEM_BUFFER_BYTES = 128;

struct ItemList {
    std::string label;
    std::vector<std::string> items;
    std::vector<std::array<char, ITEM_BUFFER_BYTES>> table;
    // Points into the buffers of `table`, so it must be refilled whenever `table` is reassigned.
    std::vector<const char*> table_pointers;
    // Scratch for one draw: overwritten with the host's index beforehand, then changed by the
    // widget through its address.
    int selection = -1;

    void table_rebuild() {
        // Zeroes each buffer. The copy below writes at most 127 bytes, so byte 128 stays zero and
        // ends even a cut text. It must also come before the pointers are taken, as it may move
        // the buffers.
        table.assign(items.size(), {});
        table_pointers.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::strncpy(table[i].data(), items[i].c_str(), ITEM_BUFFER_BYTES - 1);
            table_pointers[i] = table[i].data();
        }
    }
};

struct PlotLine {
    std::string label;
    std::vector<float> values;
};

// Records are held by pointer, so growth of the vector moves the pointers and leaves the records
// where they are.
std::vector<std::unique_ptr<ItemList>>& item_lists() {
    static std::vector<std::unique_ptr<ItemList>> records;
    return records;
}

std::vector<std::unique_ptr<PlotLine>>& plot_lines() {
    static std::vector<std::unique_ptr<PlotLine>> records;
    return records;
}

template <typename Record>
Record* at(const std::vector<std::unique_ptr<Record>>& records, std::size_t position) {
    return position < records.size() ? records[position].get() : nullptr;
}

// The record to draw, its item table current.
ItemList* item_list_for_draw(std::size_t position) {
    if (!detail::state().initialized) return nullptr;
    ItemList* list = at(item_lists(), position);
    // Differing sizes are the only sign of a stale table. That suffices while items are only
    // appended; replacing an item in place would keep the old text on screen.
    if (list != nullptr && list->table.size() != list->items.size()) list->table_rebuild();
    return list;
}

// Runs `widget` on the record and answers the selection it leaves: with `current` 2 and a click on
// row 4, the answer is 4. A refused window or label also gives -1, the same answer as for a
// missing record.
template <typename Widget>
int item_list_draw(const char* operation, std::size_t position, int current, Widget widget) {
    ItemList* list = item_list_for_draw(position);
    if (list == nullptr) return -1;
    ImGuiWindow* window = detail::frame_window(operation);
    if (window == nullptr || !detail::item_id_usable(operation, window, list->label.c_str())) return -1;
    list->selection = current;
    widget(*list, static_cast<int>(std::min<std::size_t>(list->items.size(), INT_MAX)));
    return list->selection;
}

PlotLine* plot_line_value(std::size_t position, int index) {
    PlotLine* plot = at(plot_lines(), position);
    // Answers the record, not the element, so the setter and the getter share one bounds check.
    return plot != nullptr && index >= 0 && static_cast<std::size_t>(index) < plot->values.size() ? plot
                                                                                                  : nullptr;
}

// Dear ImGui reads value (i + offset) % count, which is negative (before the
// array) for a negative offset.
int offset_wrapped(int offset, int count) {
    const long long n = count;
    // The first remainder lies between -(n - 1) and n - 1, and adding n makes it positive. For
    // count 5, offset -1 gives -1, then 4, while offset 7 gives 2, then 7, then 2. The sum can
    // exceed an int, hence long long. The count must not be 0.
    return static_cast<int>(((offset % n) + n) % n);
}

} // namespace

namespace detail {

// Destroys the records, so no record pointer may be kept across this call.
void widget_registries_clear() {
    item_lists().clear();
    plot_lines().clear();
}

} // namespace detail

// --- combo and list boxes ------------------------------------------------------------

std::size_t combo_box_create(const char* label) {
    if (!detail::state().initialized || label == nullptr) return ITEM_LIST_NONE;
    auto list = std::make_unique<ItemList>();
    list->label = label;
    item_lists().push_back(std::move(list));
    return item_lists().size() - 1;
}

bool combo_box_add_item(std::size_t position, const char* item) {
    if (!detail::state().initialized || item == nullptr) return false;
    ItemList* list = at(item_lists(), position);
    if (list == nullptr) return false;
    // The draw table is left alone here; its size now differs from the item count, which makes the
    // next draw rebuild it.
    list->items.emplace_back(item);
    return true;
}

int combo_box_draw(std::size_t position, int current, int popup_max_height_in_items) {
    return item_list_draw("combo_box_draw", position, current, [&](ItemList& list, int count) {
        ImGui::Combo(list.label.c_str(), &list.selection, list.table_pointers.data(), count,
                     popup_max_height_in_items);
    });
}

int list_box_draw_v2(std::size_t position, int current, int height_in_items) {
    return item_list_draw("list_box_draw_v2", position, current, [&](ItemList& list, int count) {
        ImGui::ListBox(list.label.c_str(), &list.selection, list.table_pointers.data(), count,
                       height_in_items);
    });
}

int list_box_draw(std::size_t position, int current) {
    // A negative height leaves the number of visible rows to Dear ImGui.
    return list_box_draw_v2(position, current, -1);
}

// Uses only the record's label: its items and selection play no part, and the host submits the
// rows itself between begin and end.
bool list_box_begin(std::size_t position, float width, float height) {
    ItemList* list = at(item_lists(), position);
    if (list == nullptr) return false;
    ImGuiWindow* window = detail::frame_window("list_box_begin");
    if (window == nullptr || !detail::item_id_usable("list_box_begin", window, list->label.c_str()) ||
        !ImGui::BeginListBox(list->label.c_str(), ImVec2(width, height)))
        return false;
    // BeginListBox has made the list box's own window current, so the owner is read again here.
    // Recording `window`, the parent, would make `list_box_end` fail to match the scope.
    detail::scope_push(detail::Scope::ListBox, GImGui->CurrentWindow);
    return true;
}

void list_box_end() {
    // The scope check must succeed first, as it also pops the recorded scope; otherwise EndListBox
    // is not called.
    if (detail::window_scope_end("list_box_end", detail::Scope::ListBox)) ImGui::EndListBox();
}

// --- plot lines ----------------------------------------------------------------------

std::size_t plotline_create(const char* label, std::size_t count) {
    if (label == nullptr || count == 0) return ITEM_LIST_NONE;
    try {
        auto plot = std::make_unique<PlotLine>();
        plot->label = label;
        plot->values.assign(count, 0.0f);
        // Appended only once label and values are in place, so a failed allocation leaves the
        // registry as it was.
        plot_lines().push_back(std::move(plot));
    } catch (const std::bad_alloc&) {
        detail::warn("plotline_create", "no memory for that many values");
        return ITEM_LIST_NONE;
    } catch (const std::length_error&) {
        // A count beyond what a vector can ever hold throws this instead of bad_alloc.
        detail::warn("plotline_create", "no memory for that many values");
        return ITEM_LIST_NONE;
    }
    return plot_lines().size() - 1;
}

void plotline_set_value1f(std::size_t position, int index, float value) {
    if (PlotLine* plot = plot_line_value(position, index))
        plot->values[static_cast<std::size_t>(index)] = value;
}

void plotline_set_value1fv(std::size_t position, int count, int first, const float* values) {
    PlotLine* plot = at(plot_lines(), position);
    if (plot == nullptr || count <= 0 || first < 0 ||
        !detail::required("plotline_set_value1fv", values, "values"))
        return;
    const std::size_t begin = static_cast<std::size_t>(first), n = static_cast<std::size_t>(count);
    // Comparing against the remaining room avoids an overflowing begin + n. With 10 values, first
    // 8 and count 3, 3 exceeds the 2 left and nothing is written, not even the part that would
    // fit.
    if (begin > plot->values.size() || n > plot->values.size() - begin) return;
    std::copy(values, values + n, plot->values.begin() + static_cast<std::ptrdiff_t>(begin));
}

float plotline_get_value1f(std::size_t position, int index) {
    const PlotLine* plot = plot_line_value(position, index);
    return plot != nullptr ? plot->values[static_cast<std::size_t>(index)] : 0.0f;
}

void plotline_draw(std::size_t position, int kind, const char* overlay, int values_offset, float scale_min,
                   float scale_max, float width, float height) {
    plotline_draw_v2(position, kind, overlay, -1, values_offset, scale_min, scale_max, width, height);
}

void plotline_draw_v2(std::size_t position, int kind, const char* overlay, int count, int values_offset,
                      float scale_min, float scale_max, float width, float height) {
    const PlotLine* plot = at(plot_lines(), position);
    if (plot == nullptr || !detail::frame_window("plotline_draw")) return;
    const int stored = static_cast<int>(std::min<std::size_t>(plot->values.size(), INT_MAX));
    // With 10 stored values, a count of 4 draws 4, and 20 or -1 draws 10.
    const int n = count == -1 ? stored : std::min(count, stored);
    // The offset wraps around the drawn count, not the stored one: drawing 4 of 10 values with
    // offset 5 starts at value 1. The test on n keeps the remainder from dividing by 0.
    const int offset = n > 0 ? offset_wrapped(values_offset, n) : 0;
    const ImVec2 size(width, height);
    if (kind == 0)
        ImGui::PlotLines(plot->label.c_str(), plot->values.data(), n, offset, overlay, scale_min, scale_max,
                         size, sizeof(float));
    else
        ImGui::PlotHistogram(plot->label.c_str(), plot->values.data(), n, offset, overlay, scale_min,
                             scale_max, size, sizeof(float));
}

} // namespace qvk::imgui
