// The plot registry (creation order, searched by id) and the keyword
// setters of the imgui_plot_ family.
#include "qvk/gui/plot_widget_registry.h"

#include "qvk/core/id_generator.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/plot_widget.h"
#include "qvk/gui/plot_widget_private.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qvk::imgui {

namespace {

// Keeps the plots in one static vector, built on first use, and serves them by integer id through
// free functions. A call resolves its id with plot_find, axis_find or item_find narrow that to one
// axis or item, and the setter then writes straight into the struct found. Scalar settings chosen
// by name go through keyword_set and a table of member pointers. Drawing, scrolling and the
// buffering of points are passed on to the widget's own methods. The functions take no lock, so
// calls must come from one thread at a time.
std::vector<std::unique_ptr<PlotWidget>>& registry() {
    static std::vector<std::unique_ptr<PlotWidget>> plots;
    return plots;
}

// A linear scan in creation order. The registry keeps ownership; since it holds unique_ptrs,
// adding plots moves the pointers and not the plots, so the result stays good until this plot is
// killed.
PlotWidget* plot_find(int id) {
    for (const auto& p : registry())
        if (p->id == id) return p.get();
    return nullptr;
}

// An unknown id and an axis other than 0 or 1 both come back as null, so callers need one test for
// the two.
PlotWidgetAxis* axis_find(int id, int axis) {
    PlotWidget* p = plot_find(id);
    if (p == nullptr || (axis != 0 && axis != 1)) return nullptr;
    return axis == 0 ? &p->x_axis : &p->y_axis;
}

// With 3 items, indices 0 to 2 are found, -1 and 3 give null. The pointer is meant for the current
// call: a later imgui_plot_add_item may move the items.
PlotWidgetItem* item_find(int id, int index) {
    PlotWidget* p = plot_find(id);
    if (p == nullptr || index < 0 || index >= static_cast<int>(p->items.size())) return nullptr;
    return &p->items[static_cast<size_t>(index)];
}

// Only null is refused; an empty string passes. Setters call it after their lookup, so an unknown
// id fails without this warning.
bool text_given(const char* caller, const char* text) {
    if (text != nullptr) return true;
    detail::warn(caller, "a null text");
    return false;
}

// The null test keeps strcmp from reading a null name; such a name simply matches no keyword.
bool name_is(const char* name, const char* keyword) {
    return name != nullptr && std::strcmp(name, keyword) == 0;
}

// c must have room for four floats. Nothing is clamped, so an alpha of -1 is stored as it is and
// can still pick a style colour.
void colour_set(float* c, float r, float g, float b, float a) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// The first keyword of `fields` equal to name gives the member set.
template <typename Owner, typename T, size_t N>
bool keyword_set(Owner& owner, const char* name, T value,
                 const std::pair<const char*, T Owner::*> (&fields)[N]) {
    // T comes from both the value and the table, so a keyword is found only through the setter of
    // its own type: "minimum" given to the bool setter falls through to false with nothing
    // written.
    for (const auto& f : fields) {
        if (name_is(name, f.first)) {
            owner.*(f.second) = value;
            return true;
        }
    }
    return false;
}

} // namespace

namespace detail {

// Clearing destroys the plots through their unique_ptrs. The vector itself stays usable, so plots
// can be created again afterwards.
void plot_widget_kill_all() {
    registry().clear();
}

} // namespace detail

int imgui_plot_create(const char* title) {
    // Tested before anything is made, so a refused title uses up no id and leaves the registry
    // unchanged.
    if (!text_given("imgui_plot_create", title)) return 0;
    auto plot = std::make_unique<PlotWidget>();
    plot->id = GenId();
    plot->title = title;
    registry().push_back(std::move(plot));
    // The move above left plot empty, so the id has to be read back from the registry.
    return registry().back()->id;
}

bool imgui_plot_kill(int id) {
    return detail::record_kill(registry(), id);
}

void imgui_plot_killall() {
    detail::plot_widget_kill_all();
}

bool imgui_plot_set_title(int id, const char* text) {
    PlotWidget* p = plot_find(id);
    if (p == nullptr || !text_given("imgui_plot_set_title", text)) return false;
    p->title = text;
    return true;
}

bool imgui_plot_draw(int id, const char* label, int, float width, float height) {
    // Outside a window the call ends here, before the id or the label is looked at.
    if (!detail::check_window("imgui_plot_draw")) return false;
    PlotWidget* p = plot_find(id);
    if (p == nullptr || !text_given("imgui_plot_draw", label)) return false;
    return p->draw_frame(label, width, height);
}

// There is no id to pass: the answer comes from the one last-draw record, so ask right after
// drawing the plot that is meant.
bool imgui_plot_is_hovered() {
    return plot_widget_last_draw().hovered;
}

// With either pointer null, neither output is written. True says only that the outputs were
// filled, not that the mouse is over the plot; imgui_plot_is_hovered tells that.
bool imgui_plot_get_mouse_position(float* x, float* y) {
    if (x == nullptr || y == nullptr) {
        detail::warn("imgui_plot_get_mouse_position", "a null output");
        return false;
    }
    *x = plot_widget_last_draw().mouse[0];
    *y = plot_widget_last_draw().mouse[1];
    return true;
}

bool imgui_plot_set_state(int id, const char* name, bool value) {
    PlotWidget* p = plot_find(id);
    if (p == nullptr) return false;
    // Built once and shared by later calls. It holds member pointers, not addresses, so one table
    // serves every plot.
    static const std::pair<const char*, bool PlotWidget::*> FIELDS[] = {
        {"show_crosshairs", &PlotWidget::show_crosshairs},
        {"show_mouse_pos", &PlotWidget::show_mouse_pos},
        {"show_legend", &PlotWidget::show_legend},
        {"enable_selection", &PlotWidget::enable_selection},
        {"enable_controls", &PlotWidget::enable_controls},
    };
    return keyword_set(*p, name, value, FIELDS);
}

bool imgui_plot_set_color(int id, const char* name, float r, float g, float b, float a) {
    PlotWidget* p = plot_find(id);
    if (p == nullptr) return false;
    // The colours are runs of four floats, which keyword_set's single assignment cannot copy, so
    // the name picks a pointer for colour_set instead. An unknown or null name leaves it null.
    float* target = name_is(name, "frame")        ? p->frame_colour
                    : name_is(name, "background") ? p->background_colour
                    : name_is(name, "border")     ? p->border_colour
                    : name_is(name, "selection")  ? p->selection_colour
                                                  : nullptr;
    if (target == nullptr) return false;
    colour_set(target, r, g, b, a);
    return true;
}

bool imgui_plot_set_axis_label(int id, int axis, const char* text) {
    PlotWidgetAxis* a = axis_find(id, axis);
    if (a == nullptr || !text_given("imgui_plot_set_axis_label", text)) return false;
    a->label = text;
    return true;
}

bool imgui_plot_set_axis_color(int id, int axis, float r, float g, float b, float a) {
    // Called x because a is already the alpha; it is whichever axis was asked for.
    PlotWidgetAxis* x = axis_find(id, axis);
    if (x == nullptr) return false;
    colour_set(x->colour, r, g, b, a);
    return true;
}

bool imgui_plot_set_axis_param_bool(int id, int axis, const char* name, bool value) {
    PlotWidgetAxis* a = axis_find(id, axis);
    if (a == nullptr) return false;
    static const std::pair<const char*, bool PlotWidgetAxis::*> FIELDS[] = {
        {"show_grid", &PlotWidgetAxis::show_grid},
        {"show_tick_marks", &PlotWidgetAxis::show_tick_marks},
        {"show_tick_labels", &PlotWidgetAxis::show_tick_labels},
        {"adaptive", &PlotWidgetAxis::adaptive},
        {"lock_max", &PlotWidgetAxis::lock_max},
        {"lock_min", &PlotWidgetAxis::lock_min},
        {"flip", &PlotWidgetAxis::flip},
    };
    return keyword_set(*a, name, value, FIELDS);
}

bool imgui_plot_set_axis_param_float(int id, int axis, const char* name, float value) {
    PlotWidgetAxis* a = axis_find(id, axis);
    if (a == nullptr) return false;
    // Comes before the keyword search, so a NaN is warned about even under an unknown name.
    if (!std::isfinite(value)) {
        detail::warn("imgui_plot_set_axis_param_float", "a value that is not finite");
        return false;
    }
    // Only -0.5 gives exactly 0 here; -0.4 gives 0.2 and passes. The name is part of the test
    // because -0.5 is a fine minimum or maximum.
    if (name_is(name, "zoom_rate") && 2.0f * value + 1.0f == 0.0f) {
        detail::warn("imgui_plot_set_axis_param_float", "a zoom rate that makes the wheel divide by 0");
        return false;
    }
    static const std::pair<const char*, float PlotWidgetAxis::*> FIELDS[] = {
        {"minimum", &PlotWidgetAxis::minimum},
        {"maximum", &PlotWidgetAxis::maximum},
        {"zoom_rate", &PlotWidgetAxis::zoom_rate},
    };
    // The two ends of the range arrive in separate calls, so their order is not checked here.
    return keyword_set(*a, name, value, FIELDS);
}

bool imgui_plot_set_axis_param_int(int id, int axis, const char* name, int value) {
    PlotWidgetAxis* a = axis_find(id, axis);
    if (a == nullptr) return false;
    static const std::pair<const char*, int PlotWidgetAxis::*> FIELDS[] = {
        {"divisions", &PlotWidgetAxis::divisions},
        {"subdivisions", &PlotWidgetAxis::subdivisions},
    };
    return keyword_set(*a, name, value, FIELDS);
}

bool imgui_plot_axis_scroll(int id, int axis, float t, float history) {
    PlotWidgetAxis* a = axis_find(id, axis);
    if (a == nullptr) return false;
    // The difference needs its own test, as two finite floats can overflow: -3e38 - 3e38 is beyond
    // the float range and becomes minus infinity.
    if (!std::isfinite(t) || !std::isfinite(history) || !std::isfinite(t - history)) {
        detail::warn("imgui_plot_axis_scroll", "a time or history that is not finite");
        return false;
    }
    // A t of 20 with a history of 5 shows 15 to 20.
    a->scroll(t, history);
    return true;
}

int imgui_plot_add_item(int id, const char* label, int) {
    PlotWidget* p = plot_find(id);
    if (p == nullptr || !text_given("imgui_plot_add_item", label)) return -1;
    PlotWidgetItem item;
    item.label = label;
    p->items.push_back(std::move(item));
    // The first item gets 0. No setter here removes or reorders items, so the index goes on naming
    // the same one.
    return static_cast<int>(p->items.size()) - 1;
}

bool imgui_plot_item_show(int id, int index, bool show) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    i->show = show;
    return true;
}

bool imgui_plot_item_set_type(int id, int index, int type) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    i->type = type;
    return true;
}

bool imgui_plot_item_set_color(int id, int index, float r, float g, float b, float a) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    colour_set(i->colour, r, g, b, a);
    return true;
}

bool imgui_plot_item_set_size(int id, int index, float size) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    i->size = size;
    return true;
}

bool imgui_plot_item_set_label(int id, int index, const char* text) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr || !text_given("imgui_plot_item_set_label", text)) return false;
    i->label = text;
    return true;
}

bool imgui_plot_item_add_data(int id, int index, float x, float y) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    // Goes to the end of the storage whatever data_begin is. With 3 points and a begin of 1, the
    // new point 3 is read before point 0.
    i->data.push_back({x, y});
    return true;
}

bool imgui_plot_item_set_data(int id, int index, int point, float x, float y) {
    PlotWidgetItem* i = item_find(id, index);
    // point counts from the start of the storage, not from data_begin.
    if (i == nullptr || point < 0 || point >= static_cast<int>(i->data.size())) return false;
    i->data[static_cast<size_t>(point)] = {x, y};
    return true;
}

bool imgui_plot_item_clear_data(int id, int index) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    // Only the points go; the item keeps its index, label, colour and data_begin.
    i->data.clear();
    return true;
}

bool imgui_plot_item_get_size(int id, int index, std::size_t* count) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    if (count == nullptr) {
        detail::warn("imgui_plot_item_get_size", "a null output");
        return false;
    }
    *count = i->data.size();
    return true;
}

bool imgui_plot_item_resize(int id, int index, int count) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    // Cast to size_t, a -1 would become the largest possible size, so negatives must stop here.
    if (count < 0) {
        detail::warn("imgui_plot_item_resize", "a negative count");
        return false;
    }
    // A failed allocation is turned into false instead of an exception reaching the host; the item
    // keeps the points it had.
    try {
        i->data.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        detail::warn("imgui_plot_item_resize", "the points could not be allocated");
        return false;
    }
    return true;
}

bool imgui_plot_item_set_data_begin(int id, int index, int begin) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    // Not checked against the size, since points may be added or removed later. With 5 points, a
    // begin of 7 starts at point 2.
    i->data_begin = begin;
    return true;
}

bool imgui_plot_item_buffer_point(int id, int index, float x, float y, int capacity) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    // buffer_point judges the capacity itself; its false is what brings the warning.
    if (i->buffer_point(x, y, capacity)) return true;
    detail::warn("imgui_plot_item_buffer_point", "a capacity below 1");
    return false;
}

bool imgui_plot_item_roll_point(int id, int index, float x, float y, float span) {
    PlotWidgetItem* i = item_find(id, index);
    if (i == nullptr) return false;
    // As with buffer_point, the item checks the span and only a refusal reaches the warning.
    if (i->roll_point(x, y, span)) return true;
    detail::warn("imgui_plot_item_roll_point", "a span not above 0");
    return false;
}

} // namespace qvk::imgui
