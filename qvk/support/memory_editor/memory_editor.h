#pragma once
// A hex memory editor drawn with Dear ImGui 1.86: address column, hex cells
// typed two digits at a time, an ASCII column, an options pop-up, a go-to
// field and a preview of the bytes at the cursor as one number. The caller
// owns the bytes; the editor keeps only its options and where it edits.
// Only what the GUI binding calls is here: DrawContents over a buffer at
// base address 0 and CalcSizes for a window of the computed width.
#include <imgui/imgui.h>

#include <cstddef>

struct MemoryEditor {
    enum DataFormat { DataFormat_Bin = 0, DataFormat_Dec = 1, DataFormat_Hex = 2, DataFormat_COUNT };

    // Layout of one line in pixels, from the current font and style.
    struct Sizes {
        int AddrDigitsCount = 0;
        float LineHeight = 0.0f;
        float GlyphWidth = 0.0f;
        float HexCellWidth = 0.0f;
        float SpacingBetweenMidCols = 0.0f;
        float PosHexStart = 0.0f;
        float PosHexEnd = 0.0f;
        float PosAsciiStart = 0.0f;
        float PosAsciiEnd = 0.0f;
        float WindowWidth = 0.0f;
    };

    // --- options ------------------------------------------------------------------------
    bool Open = true;
    bool ReadOnly = false;
    int Cols = 16;
    bool OptShowOptions = true;
    bool OptShowDataPreview = false;
    bool OptShowHexII = false;
    bool OptShowAscii = true;
    bool OptGreyOutZeroes = true;
    bool OptUpperCaseHex = true;
    // A wider gap after every this many columns (0: none).
    int OptMidColsCount = 8;
    // Digits of the address column (0: as many as the last address needs).
    int OptAddrDigitsCount = 0;
    float OptFooterExtraHeight = 0.0f;
    ImU32 HighlightColor = IM_COL32(255, 255, 255, 50);
    // Optional hooks; null reads and writes the bytes directly.
    ImU8 (*ReadFn)(const ImU8* data, size_t off) = nullptr;
    void (*WriteFn)(ImU8* data, size_t off, ImU8 d) = nullptr;
    bool (*HighlightFn)(const ImU8* data, size_t off) = nullptr;

    // --- state --------------------------------------------------------------------------
    // Set by DrawContents when an option changed the width the contents need.
    bool ContentsWidthChanged = false;
    size_t DataPreviewAddr = static_cast<size_t>(-1);
    size_t DataEditingAddr = static_cast<size_t>(-1);
    bool DataEditingTakeFocus = false;
    char DataInputBuf[32] = {};
    char AddrInputBuf[32] = {};
    size_t GotoAddr = static_cast<size_t>(-1);
    // A range [min, max) drawn in HighlightColor.
    size_t HighlightMin = static_cast<size_t>(-1);
    size_t HighlightMax = static_cast<size_t>(-1);
    // 0 little-endian, 1 big-endian.
    int PreviewEndianess = 0;
    ImGuiDataType PreviewDataType = ImGuiDataType_S32;

    void GotoAddrAndHighlight(size_t addr_min, size_t addr_max);
    void CalcSizes(Sizes& s, size_t mem_size, size_t base_display_addr) const;
    // The hex view of mem_size bytes in the current window, addresses counted
    // from base_display_addr.
    void DrawContents(void* mem_data, size_t mem_size, size_t base_display_addr = 0x0000);

private:
    void DrawLine(ImU8* mem, size_t mem_size, size_t base, const Sizes& s, int line, size_t& next_edit);
    void DrawHexCell(ImU8* mem, size_t addr, const Sizes& s, size_t& next_edit);
    void DrawAsciiColumn(const ImU8* mem, size_t mem_size, const Sizes& s, size_t line_addr,
                         size_t& next_edit);
    void MoveKeys(size_t mem_size, size_t& next_edit) const;
    void DrawOptionsLine(const Sizes& s, size_t mem_size, size_t base);
    void DrawPreviewLine(const Sizes& s, const ImU8* mem, size_t mem_size);
    void DrawOptionsPopup();
    ImU8 ReadByte(const ImU8* mem, size_t addr) const;
    bool IsHighlighted(const ImU8* mem, size_t addr) const;
};
