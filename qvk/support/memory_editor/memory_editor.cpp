// The hex view: one line of Cols bytes per clipped row, the cell under edit
// as a two-digit input field that writes as soon as both digits are typed,
// and a footer with the options, the address range, the go-to field and the
// number preview.
#include "qvk/support/memory_editor/memory_editor.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Marks an unset address. As the largest size_t it fails every "addr < mem_size" test, so a check
// against the buffer size rejects it too.
constexpr size_t NONE = static_cast<size_t>(-1);

// What the cell's input field reports back through its callback.
struct CellInput {
    int cursor_pos = -1;
    bool edited = false;
};

// InputText passes the CellInput of this frame as UserData. The cursor is recorded only without a
// selection: a freshly selected "4A" can have its cursor at 2, which must not count as two typed
// digits.
int cell_callback(ImGuiInputTextCallbackData* data) {
    auto* input = static_cast<CellInput*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) input->edited = true;
    if (!data->HasSelection()) input->cursor_pos = data->CursorPos;
    return 0;
}

struct PreviewType {
    ImGuiDataType type;
    const char* name;
    size_t size;
};

// Serves both as the list in the type combo and as the size table for highlighting and preview.
// preview_type falls back to an entry by its index, so a new row belongs after that one.
constexpr PreviewType PREVIEW_TYPES[] = {
    {ImGuiDataType_S8, "Int8", 1},       {ImGuiDataType_U8, "Uint8", 1},   {ImGuiDataType_S16, "Int16", 2},
    {ImGuiDataType_U16, "Uint16", 2},    {ImGuiDataType_S32, "Int32", 4},  {ImGuiDataType_U32, "Uint32", 4},
    {ImGuiDataType_S64, "Int64", 8},     {ImGuiDataType_U64, "Uint64", 8}, {ImGuiDataType_Float, "Float", 4},
    {ImGuiDataType_Double, "Double", 8},
};

const PreviewType& preview_type(ImGuiDataType type) {
    for (const PreviewType& t : PREVIEW_TYPES)
        if (t.type == type) return t;
    // Index 4 is Int32, the editor's initial preview type. An unknown type therefore yields a
    // usable entry instead of a null.
    return PREVIEW_TYPES[4];
}

bool is_printable(ImU8 c) {
    return c >= 32 && c < 128 && c != 127;
}

// The value's bytes as little-endian text, most significant bit first.
void format_binary(char* out, size_t out_size, const ImU8* bytes, size_t count) {
    // Bytes {0x01, 0x80} give "10000000 00000001". Each round needs up to ten characters, eight
    // digits, a space and the terminator, and the loop stops before a byte that might not fit.
    size_t n = 0;
    for (size_t i = count; i-- > 0 && n + 10 < out_size;) {
        for (int bit = 7; bit >= 0; --bit)
            out[n++] = ((bytes[i] >> bit) & 1) != 0 ? '1' : '0';
        if (i > 0) out[n++] = ' ';
    }
    out[n] = '\0';
}

template <typename T> T bytes_as(const ImU8* bytes) {
    // Copying avoids reading through a pointer that may be misaligned for T. The caller must
    // supply at least sizeof(T) bytes, already in host order.
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void format_decimal(char* out, size_t out_size, ImGuiDataType type, const ImU8* b) {
    // The 8 and 16-bit values are promoted to int when passed to snprintf, so %d and %u fit them:
    // byte 0xFF prints as -1 for S8 and as 255 for U8.
    switch (type) {
    case ImGuiDataType_S8:
        std::snprintf(out, out_size, "%d", bytes_as<std::int8_t>(b));
        break;
    case ImGuiDataType_U8:
        std::snprintf(out, out_size, "%u", bytes_as<std::uint8_t>(b));
        break;
    case ImGuiDataType_S16:
        std::snprintf(out, out_size, "%d", bytes_as<std::int16_t>(b));
        break;
    case ImGuiDataType_U16:
        std::snprintf(out, out_size, "%u", bytes_as<std::uint16_t>(b));
        break;
    case ImGuiDataType_S32:
        std::snprintf(out, out_size, "%d", bytes_as<std::int32_t>(b));
        break;
    case ImGuiDataType_U32:
        std::snprintf(out, out_size, "%u", bytes_as<std::uint32_t>(b));
        break;
    case ImGuiDataType_S64:
        std::snprintf(out, out_size, "%lld", static_cast<long long>(bytes_as<std::int64_t>(b)));
        break;
    case ImGuiDataType_U64:
        std::snprintf(out, out_size, "%llu", static_cast<unsigned long long>(bytes_as<std::uint64_t>(b)));
        break;
    case ImGuiDataType_Float:
        std::snprintf(out, out_size, "%f", static_cast<double>(bytes_as<float>(b)));
        break;
    // Double is the one table type without a case of its own. It reads eight bytes, so a smaller
    // type added to the table needs its own case.
    default:
        std::snprintf(out, out_size, "%f", bytes_as<double>(b));
        break;
    }
}

void format_hex(char* out, size_t out_size, ImGuiDataType type, const ImU8* b, size_t size, bool upper) {
    // Floating types print in C's hexadecimal float notation instead of as raw bits; widening a
    // float to double keeps its value exactly.
    if (type == ImGuiDataType_Float || type == ImGuiDataType_Double) {
        const double v =
            type == ImGuiDataType_Float ? static_cast<double>(bytes_as<float>(b)) : bytes_as<double>(b);
        std::snprintf(out, out_size, upper ? "%A" : "%a", v);
        return;
    }
    // Starting from zero leaves the unused high bytes clear, so nothing is sign-extended: an Int8
    // of -1 prints 0xFF. Bytes 34 12 as Int16 print 0x1234, padded to two digits per byte.
    std::uint64_t v = 0;
    std::memcpy(&v, b, size);
    std::snprintf(out, out_size, upper ? "0x%0*llX" : "0x%0*llx", static_cast<int>(size * 2),
                  static_cast<unsigned long long>(v));
}

} // namespace

// --- layout ----------------------------------------------------------------------------------

void MemoryEditor::CalcSizes(Sizes& s, size_t mem_size, size_t base_display_addr) const {
    const ImGuiStyle& style = ImGui::GetStyle();
    // This method is const and can be called before DrawContents has corrected Cols, so it clamps
    // a copy.
    const int cols = Cols > 0 ? Cols : 1;
    s.AddrDigitsCount = OptAddrDigitsCount;
    if (s.AddrDigitsCount <= 0) {
        s.AddrDigitsCount = 0;
        // An empty buffer has no last address; one digit keeps the column.
        size_t last = mem_size > 0 ? base_display_addr + mem_size - 1 : base_display_addr;
        // Each shift drops one hex digit: 256 bytes at base 0 end at 0xFF and need two digits,
        // while a single byte ends at 0 and falls to the minimum below.
        for (; last > 0; last >>= 4)
            s.AddrDigitsCount++;
        if (s.AddrDigitsCount == 0) s.AddrDigitsCount = 1;
    }
    s.LineHeight = ImGui::GetTextLineHeight();
    s.GlyphWidth = ImGui::CalcTextSize("F").x + 1.0f;
    // Cell width and group gap are cut to whole pixels. A GlyphWidth of 8 gives cells of 20 and
    // gaps of 5.
    s.HexCellWidth = static_cast<float>(static_cast<int>(s.GlyphWidth * 2.5f));
    s.SpacingBetweenMidCols = static_cast<float>(static_cast<int>(s.HexCellWidth * 0.25f));
    s.PosHexStart = static_cast<float>(s.AddrDigitsCount + 2) * s.GlyphWidth;
    s.PosHexEnd = s.PosHexStart + s.HexCellWidth * static_cast<float>(cols);
    // Without the ASCII column both positions collapse onto the end of the hex cells, so
    // WindowWidth reserves nothing for it.
    s.PosAsciiStart = s.PosAsciiEnd = s.PosHexEnd;
    if (OptShowAscii) {
        s.PosAsciiStart = s.PosHexEnd + s.GlyphWidth;
        // One gap is counted per started group, rounded up: 16 columns in groups of 8 reserve two
        // gaps, 20 columns reserve three.
        if (OptMidColsCount > 0)
            s.PosAsciiStart +=
                static_cast<float>((cols + OptMidColsCount - 1) / OptMidColsCount) * s.SpacingBetweenMidCols;
        s.PosAsciiEnd = s.PosAsciiStart + static_cast<float>(cols) * s.GlyphWidth;
    }
    s.WindowWidth = s.PosAsciiEnd + style.ScrollbarSize + style.WindowPadding.x * 2.0f + s.GlyphWidth;
}

// Stores the request for the next DrawContents, which scrolls there and opens the cell. Both
// arguments are buffer offsets without the display base, and addr_max is exclusive: for bytes 0x10
// to 0x13 pass 0x10 and 0x14.
void MemoryEditor::GotoAddrAndHighlight(size_t addr_min, size_t addr_max) {
    GotoAddr = addr_min;
    HighlightMin = addr_min;
    HighlightMax = addr_max;
}

// --- bytes -----------------------------------------------------------------------------------

ImU8 MemoryEditor::ReadByte(const ImU8* mem, size_t addr) const {
    return ReadFn != nullptr ? ReadFn(mem, addr) : mem[addr];
}

bool MemoryEditor::IsHighlighted(const ImU8* mem, size_t addr) const {
    if (addr >= HighlightMin && addr < HighlightMax) return true;
    if (HighlightFn != nullptr && HighlightFn(mem, addr)) return true;
    // An Int32 preview at 0x10 lights 0x10 to 0x13. Subtracting after the lower-bound test avoids
    // the overflow that adding the size to an address near the top could cause.
    if (OptShowDataPreview && DataPreviewAddr != NONE)
        return addr >= DataPreviewAddr && addr - DataPreviewAddr < preview_type(PreviewDataType).size;
    return false;
}

// --- contents --------------------------------------------------------------------------------

void MemoryEditor::DrawContents(void* mem_data, size_t mem_size, size_t base_display_addr) {
    if (Cols < 1) Cols = 1;
    ImU8* mem = static_cast<ImU8*>(mem_data);
    // With a size of zero no row is drawn and no address passes a range check, so the null pointer
    // is never read.
    if (mem == nullptr) mem_size = 0;
    // Cleared on each call and set again by the options pop-up, so the caller has to look at it
    // between this call and the next.
    ContentsWidthChanged = false;
    // The caller may pass a smaller buffer than last frame, so stale addresses are dropped before
    // anything uses them.
    if (DataEditingAddr != NONE && DataEditingAddr >= mem_size) DataEditingAddr = NONE;
    if (DataPreviewAddr != NONE && DataPreviewAddr >= mem_size) DataPreviewAddr = NONE;

    Sizes s;
    CalcSizes(s, mem_size, base_display_addr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The footer height has to be known before the child window opens, and before ItemSpacing is
    // pushed to zero, because style refers to the live style. The sum must match what the footer
    // draws: one framed row for the options, and one framed row plus three text lines for the
    // preview.
    float footer = OptFooterExtraHeight;
    if (OptShowOptions) footer += style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    if (OptShowDataPreview)
        footer += style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing() +
                  ImGui::GetTextLineHeightWithSpacing() * 3;

    ImGui::BeginChild("##scrolling", ImVec2(0, -footer), false,
                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    // Zero padding makes the input field as tall as plain text, and zero spacing makes each row
    // exactly LineHeight high. The clipper and the scroll arithmetic below rely on that.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));

    const size_t cols = static_cast<size_t>(Cols);
    // A request is used once: an address past the end is dropped without moving. With 16 columns,
    // offset 0x25 scrolls to row 2.
    if (GotoAddr != NONE) {
        if (GotoAddr < mem_size) {
            ImGui::SetScrollY(static_cast<float>(GotoAddr / cols) * s.LineHeight);
            DataEditingAddr = DataPreviewAddr = GotoAddr;
            DataEditingTakeFocus = true;
        }
        GotoAddr = NONE;
    }

    // Collects where editing should go next. Keys are read first, so a click or a finished write
    // while drawing the rows replaces a key move made in the same frame.
    size_t next_edit = NONE;
    MoveKeys(mem_size, next_edit);

    // INT_MAX tells the clipper the count is unknown; a buffer of more lines
    // than that shows its first INT_MAX - 1.
    const size_t line_total = (mem_size + cols - 1) / cols;
    const int lines = line_total >= static_cast<size_t>(INT_MAX) ? INT_MAX - 1 : static_cast<int>(line_total);
    // Rows outside the visible range are skipped, which keeps the cost independent of the buffer
    // size.
    ImGuiListClipper clipper;
    clipper.Begin(lines, s.LineHeight);
    while (clipper.Step())
        for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; ++line)
            DrawLine(mem, mem_size, base_display_addr, s, line, next_edit);

    if (OptShowAscii) {
        const ImVec2 window_pos = ImGui::GetWindowPos();
        const float x = window_pos.x + s.PosAsciiStart - s.GlyphWidth;
        draw_list->AddLine(ImVec2(x, window_pos.y), ImVec2(x, window_pos.y + ImGui::GetWindowHeight()),
                           ImGui::GetColorU32(ImGuiCol_Border));
    }

    // A key move past the visible lines scrolls them into view next frame.
    if (next_edit != NONE && next_edit < mem_size) {
        // Scrolls by the least amount needed: a row above the view goes to its top edge, a row
        // below to its bottom edge.
        const float y = static_cast<float>(next_edit / cols) * s.LineHeight;
        const float top = ImGui::GetScrollY();
        const float visible = ImGui::GetWindowHeight() - style.WindowPadding.y * 2.0f;
        if (y < top)
            ImGui::SetScrollY(y);
        else if (y + s.LineHeight > top + visible)
            ImGui::SetScrollY(y + s.LineHeight - visible);
    }

    // Must balance the two pushes before the child ends, so the footer is drawn with the normal
    // style.
    ImGui::PopStyleVar(2);
    ImGui::EndChild();

    // Applied after all rows, so the new cell opens in the next frame with focus. Finishing the
    // last byte of a 256-byte buffer asks for 256, which is out of range and ends editing.
    if (next_edit != NONE) {
        DataEditingAddr = DataPreviewAddr = next_edit < mem_size ? next_edit : NONE;
        DataEditingTakeFocus = DataEditingAddr != NONE;
    }

    if (OptShowOptions) {
        ImGui::Separator();
        DrawOptionsLine(s, mem_size, base_display_addr);
    }
    if (OptShowDataPreview) {
        ImGui::Separator();
        DrawPreviewLine(s, mem, mem_size);
    }
}

void MemoryEditor::MoveKeys(size_t mem_size, size_t& next_edit) const {
    // Writes its result to next_edit alone; DrawContents applies it. At most one key counts per
    // frame, in the order tested.
    if (DataEditingAddr == NONE || ReadOnly) return;
    const size_t cols = static_cast<size_t>(Cols);
    const size_t addr = DataEditingAddr;
    // The comparisons come before the arithmetic so that unsigned addresses cannot wrap. With 20
    // bytes in 16 columns, Down moves from 3 to 19 but does nothing at 4.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow)) && addr >= cols)
        next_edit = addr - cols;
    else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow)) && addr + cols < mem_size)
        next_edit = addr + cols;
    else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow)) && addr > 0)
        next_edit = addr - 1;
    else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow)) && addr + 1 < mem_size)
        next_edit = addr + 1;
    else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) {
        // At either end Tab asks for the current cell again instead of leaving next_edit unset, so
        // that cell takes the focus anew.
        if (ImGui::GetIO().KeyShift)
            next_edit = addr > 0 ? addr - 1 : addr;
        else
            next_edit = addr + 1 < mem_size ? addr + 1 : addr;
    }
}

void MemoryEditor::DrawLine(ImU8* mem, size_t mem_size, size_t base, const Sizes& s, int line,
                            size_t& next_edit) {
    const size_t cols = static_cast<size_t>(Cols);
    const size_t line_addr = static_cast<size_t>(line) * cols;
    ImGui::Text(OptUpperCaseHex ? "%0*zX: " : "%0*zx: ", s.AddrDigitsCount, base + line_addr);
    // The second condition ends a partly filled last row.
    for (size_t n = 0; n < cols && line_addr + n < mem_size; ++n) {
        float x = s.PosHexStart + s.HexCellWidth * static_cast<float>(n);
        // With groups of 8, columns 0 to 7 get no extra offset and columns 8 to 15 get one gap.
        if (OptMidColsCount > 0)
            x += static_cast<float>(n / static_cast<size_t>(OptMidColsCount)) * s.SpacingBetweenMidCols;
        ImGui::SameLine(x);
        const size_t addr = line_addr + n;
        if (IsHighlighted(mem, addr)) {
            // The rectangle goes into the draw list before the cell, so the digits appear on top
            // of it.
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            // Inside a run the rectangle fills the whole cell so that neighbours join up; the last
            // byte of a run or row covers just its two digits. The size test comes before the look
            // at addr + 1, which keeps that read inside the buffer.
            const bool last = n + 1 == cols || addr + 1 == mem_size || !IsHighlighted(mem, addr + 1);
            const float width = last ? s.GlyphWidth * 2.0f : s.HexCellWidth;
            ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + s.LineHeight),
                                                      HighlightColor);
        }
        DrawHexCell(mem, addr, s, next_edit);
    }
    if (OptShowAscii) DrawAsciiColumn(mem, mem_size, s, line_addr, next_edit);
}

void MemoryEditor::DrawHexCell(ImU8* mem, size_t addr, const Sizes& s, size_t& next_edit) {
    const ImU8 value = ReadByte(mem, addr);
    if (DataEditingAddr != addr) {
        // HexII shows 0x41 as ".A", 0xFF as "##", 0 as blanks and 0x07 as "07". Each form is three
        // characters long, so the columns and the clickable area stay the same.
        if (OptShowHexII) {
            if (is_printable(value))
                ImGui::Text(".%c ", value);
            else if (value == 0xFF)
                ImGui::TextDisabled("## ");
            else if (value == 0)
                ImGui::TextUnformatted("   ");
            else
                ImGui::Text(OptUpperCaseHex ? "%02X " : "%02x ", value);
        } else if (value == 0 && OptGreyOutZeroes) {
            ImGui::TextDisabled("00 ");
        } else {
            ImGui::Text(OptUpperCaseHex ? "%02X " : "%02x ", value);
        }
        // The hover test refers to the last item submitted, so it has to follow the cell's text
        // directly.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(0)) {
            if (ReadOnly)
                DataPreviewAddr = addr;
            else
                next_edit = addr;
        }
        return;
    }

    // All cells share the label "##data"; the address in the ID gives each one its own input
    // state.
    ImGui::PushID(reinterpret_cast<void*>(addr));
    // The buffers are filled only when the cell opens. Refilling them each frame would wipe out
    // the first typed digit.
    if (DataEditingTakeFocus) {
        ImGui::SetKeyboardFocusHere(0);
        std::snprintf(AddrInputBuf, sizeof AddrInputBuf, OptUpperCaseHex ? "%0*zX" : "%0*zx",
                      s.AddrDigitsCount, addr);
        std::snprintf(DataInputBuf, sizeof DataInputBuf, OptUpperCaseHex ? "%02X" : "%02x", value);
    }
    CellInput input;
    ImGui::SetNextItemWidth(s.GlyphWidth * 2.0f);
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue |
        ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_NoHorizontalScroll |
        ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackEdit |
        ImGuiInputTextFlags_AlwaysOverwrite;
    // Two digits and the terminator: a third digit cannot be typed.
    bool write = ImGui::InputText("##data", DataInputBuf, 3, flags, cell_callback, &input);
    // A field that is no longer active has lost the focus, and editing ends. The frame that
    // requests focus is exempt, since the field need not be active yet. If the focus went to a
    // click on another cell, next_edit still opens that one.
    if (!write && !DataEditingTakeFocus && !ImGui::IsItemActive()) {
        DataEditingAddr = NONE;
    } else if (input.edited && input.cursor_pos >= 2) {
        write = true;
    }
    DataEditingTakeFocus = false;
    ImGui::PopID();
    if (!write) return;
    unsigned int typed = 0;
    // Typing 7 then F writes 0x7F at the second digit, while 7 and Enter writes 0x07. An empty
    // field parses nothing and leaves the byte alone, yet editing still moves on.
    if (std::sscanf(DataInputBuf, "%X", &typed) == 1) {
        if (WriteFn != nullptr)
            WriteFn(mem, addr, static_cast<ImU8>(typed));
        else
            mem[addr] = static_cast<ImU8>(typed);
    }
    next_edit = addr + 1;
}

void MemoryEditor::DrawAsciiColumn(const ImU8* mem, size_t mem_size, const Sizes& s, size_t line_addr,
                                   size_t& next_edit) {
    ImGui::SameLine(s.PosAsciiStart);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const size_t cols = static_cast<size_t>(Cols);
    // Rows start below mem_size, so the subtraction cannot wrap; a short last row gets a smaller
    // count.
    const size_t count = mem_size - line_addr < cols ? mem_size - line_addr : cols;
    ImGui::PushID(reinterpret_cast<void*>(line_addr));
    // One button covers the whole row, and the byte is found from the mouse position: with a
    // GlyphWidth of 8, 35 pixels in is column 4. Clicks beyond the last byte of a short row are
    // ignored.
    if (ImGui::InvisibleButton("ascii", ImVec2(s.PosAsciiEnd - s.PosAsciiStart, s.LineHeight))) {
        const float dx = ImGui::GetIO().MousePos.x - pos.x;
        const size_t col = dx > 0.0f ? static_cast<size_t>(dx / s.GlyphWidth) : 0;
        if (col < count) {
            if (ReadOnly)
                DataPreviewAddr = line_addr + col;
            else
                next_edit = line_addr + col;
        }
    }
    ImGui::PopID();
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    for (size_t n = 0; n < count; ++n) {
        const size_t addr = line_addr + n;
        const ImVec2 at(pos.x + s.GlyphWidth * static_cast<float>(n), pos.y);
        if (addr == DataEditingAddr) {
            draw_list->AddRectFilled(at, ImVec2(at.x + s.GlyphWidth, at.y + s.LineHeight),
                                     ImGui::GetColorU32(ImGuiCol_FrameBg));
            draw_list->AddRectFilled(at, ImVec2(at.x + s.GlyphWidth, at.y + s.LineHeight),
                                     ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        }
        const ImU8 value = ReadByte(mem, addr);
        const char c = is_printable(value) ? static_cast<char>(value) : '.';
        // Comparing with the byte tells a real '.' (0x2E), drawn in the text colour, from the
        // placeholder, drawn greyed. The end pointer is needed because c is not a terminated
        // string.
        draw_list->AddText(at, c == static_cast<char>(value) ? text : disabled, &c, &c + 1);
    }
}

// --- footer ----------------------------------------------------------------------------------

void MemoryEditor::DrawOptionsPopup() {
    // EndPopup may be called only when BeginPopup returned true, hence the early return.
    if (!ImGui::BeginPopup("context")) return;
    ImGui::SetNextItemWidth(ImGui::CalcTextSize("00 cols").x + ImGui::GetStyle().FramePadding.x * 4.0f);
    // The rows of this frame are already drawn, so a new column count shows from the next one.
    if (ImGui::DragInt("##cols", &Cols, 0.2f, 4, 32, "%d cols", ImGuiSliderFlags_AlwaysClamp)) {
        ContentsWidthChanged = true;
        if (Cols < 1) Cols = 1;
    }
    ImGui::Checkbox("Show Data Preview", &OptShowDataPreview);
    ImGui::Checkbox("Show HexII", &OptShowHexII);
    if (ImGui::Checkbox("Show Ascii", &OptShowAscii)) ContentsWidthChanged = true;
    ImGui::Checkbox("Grey out zeroes", &OptGreyOutZeroes);
    ImGui::Checkbox("Uppercase Hex", &OptUpperCaseHex);
    ImGui::EndPopup();
}

void MemoryEditor::DrawOptionsLine(const Sizes& s, size_t mem_size, size_t base) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // OpenPopup and the BeginPopup in DrawOptionsPopup must use the same name within the same ID
    // scope.
    if (ImGui::Button("Options")) ImGui::OpenPopup("context");
    DrawOptionsPopup();
    ImGui::SameLine();
    const size_t last = mem_size > 0 ? base + mem_size - 1 : base;
    ImGui::Text(OptUpperCaseHex ? "Range %0*zX..%0*zX" : "Range %0*zx..%0*zx", s.AddrDigitsCount, base,
                s.AddrDigitsCount, last);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(static_cast<float>(s.AddrDigitsCount + 1) * s.GlyphWidth +
                            style.FramePadding.x * 2.0f);
    if (ImGui::InputText("##addr", AddrInputBuf, sizeof AddrInputBuf,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue)) {
        // The field takes a display address: with base 0x1000, typing 1010 goes to offset 0x10.
        // Anything below base is ignored, which also keeps the subtraction from wrapping. A jump
        // made here clears the highlighted range.
        size_t addr = 0;
        if (std::sscanf(AddrInputBuf, "%zX", &addr) == 1 && addr >= base) {
            GotoAddr = addr - base;
            HighlightMin = HighlightMax = NONE;
        }
    }
}

void MemoryEditor::DrawPreviewLine(const Sizes& s, const ImU8* mem, size_t mem_size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Preview as:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(s.GlyphWidth * 10.0f + style.FramePadding.x * 2.0f + style.ItemInnerSpacing.x);
    if (ImGui::BeginCombo("##combo_type", preview_type(PreviewDataType).name,
                          ImGuiComboFlags_HeightLargest)) {
        for (const PreviewType& t : PREVIEW_TYPES)
            if (ImGui::Selectable(t.name, t.type == PreviewDataType)) PreviewDataType = t.type;
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(s.GlyphWidth * 6.0f + style.FramePadding.x * 2.0f + style.ItemInnerSpacing.x);
    ImGui::Combo("##combo_endianess", &PreviewEndianess, "LE\0BE\0\0");

    // Looked up after the combo, so a newly chosen type takes effect in the same frame.
    const PreviewType& type = preview_type(PreviewDataType);
    // The range test guards the subtraction. With three bytes left, an Int32 shows N/A while an
    // Int16 is still available.
    const bool available =
        DataPreviewAddr != NONE && DataPreviewAddr < mem_size && mem_size - DataPreviewAddr >= type.size;
    // Eight bytes hold the largest type in the table; a wider entry would need more room here.
    ImU8 bytes[8] = {};
    if (available)
        for (size_t i = 0; i < type.size; ++i) {
            const ImU8 b = ReadByte(mem, DataPreviewAddr + i);
            // The host is little-endian: a big-endian value is read backwards.
            bytes[PreviewEndianess != 0 ? type.size - 1 - i : i] = b;
        }
    // Indexed by DataFormat, so the order must follow the enum's values, not the order in which
    // the lines are drawn.
    static const char* const LABELS[DataFormat_COUNT] = {"Bin", "Dec", "Hex"};
    const float x = s.GlyphWidth * 6.0f;
    for (int format : {DataFormat_Dec, DataFormat_Hex, DataFormat_Bin}) {
        // Eight bytes in binary take 71 characters and fit. A very large double printed with %f
        // can pass 300 characters, and snprintf then cuts it off.
        char text[128] = "N/A";
        if (available) {
            if (format == DataFormat_Dec)
                format_decimal(text, sizeof text, type.type, bytes);
            else if (format == DataFormat_Hex)
                format_hex(text, sizeof text, type.type, bytes, type.size, OptUpperCaseHex);
            else
                format_binary(text, sizeof text, bytes, type.size);
        }
        ImGui::TextUnformatted(LABELS[format]);
        ImGui::SameLine(x);
        ImGui::TextUnformatted(text);
    }
}
