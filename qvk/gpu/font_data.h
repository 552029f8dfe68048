#pragma once
// The record a text object keeps for its bitmap font; the renderer's bitmap-
// font operations read and write it. A plain record: copying it copies all.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

struct QVK_API FontData {
    static constexpr int FACE_NAME_SIZE = 128;

    // Family name, up to 127 characters; empty means "Arial".
    char face_name[FACE_NAME_SIZE] = "Arial";
    // Pixels: positive is the cell height (ascent plus descent), negative the
    // em height.
    int64_t height = 14;
    // First of the font's 256 display lists (written by the renderer).
    uint32_t list_base = 0;
    // Where the text object places its text (window pixels).
    int32_t viewport_x = 0;
    int32_t viewport_y = 0;
    int32_t viewport_width = 0;
    int32_t viewport_height = 0;
    // The renderer's font handle (on Linux the platform font face) and the
    // object it replaced (unused on Linux; kept for the record's layout).
    void* gdi_font = nullptr;
    void* gdi_previous_object = nullptr;
    // Taken from the render window where a device context exists; unused here.
    uint32_t device_context = 0;
    uint64_t reserved = 0;
    // Id of the renderer that made the display lists.
    int32_t renderer_id = 0;
};

} // namespace qvk
