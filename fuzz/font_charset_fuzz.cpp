// libFuzzer target for the bitmap-font charset description (Font's BMFont
// XML reading, clang -fsanitize=fuzzer,address,undefined). The input is the
// description text; whatever it holds, the reading must stay inside the
// charset and leave its file name terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qvk/scene/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    qvk::Font::BitmapCharset charset;
    if (qvk::Font::bm_parse_charset(xml.c_str(), &charset) &&
        strnlen(charset.image_filename, sizeof(charset.image_filename)) >= sizeof(charset.image_filename))
        __builtin_trap();
    return 0;
}
