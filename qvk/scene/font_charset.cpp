// Font: the BMFont XML description of a bitmap character set, read with
// tinyxml2. Only what the layout uses is kept: sizes, padding, spacing, the
// image file of the first page and the 256 characters; kerning pairs are
// ignored (neither layout applies them).
#include "qvk/scene/font.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>

namespace qvk {

namespace {

using tinyxml2::XMLElement;

// Element names are compared on at most this many characters.
constexpr std::size_t NAME_COMPARE_CHARS = 64;

bool named(const XMLElement* e, const char* name) {
    return e->Name() && std::strncmp(e->Name(), name, NAME_COMPARE_CHARS) == 0;
}

// A missing or non-integer attribute leaves the field as it was.
template <typename T> void read_16(const XMLElement* e, const char* attribute, T* field) {
    int value = 0;
    if (e->QueryIntAttribute(attribute, &value) == tinyxml2::XML_SUCCESS) *field = static_cast<T>(value);
}

void read_info(const XMLElement* e, Font::BitmapCharset* cs) {
    if (const char* padding = e->Attribute("padding"))
        std::sscanf(padding, "%d,%d,%d,%d", &cs->padding[0], &cs->padding[1], &cs->padding[2],
                    &cs->padding[3]);
    if (const char* spacing = e->Attribute("spacing"))
        std::sscanf(spacing, "%d,%d", &cs->spacing[0], &cs->spacing[1]);
}

void read_common(const XMLElement* e, Font::BitmapCharset* cs) {
    read_16(e, "scaleW", &cs->image_width);
    read_16(e, "scaleH", &cs->image_height);
    read_16(e, "base", &cs->base);
    read_16(e, "lineHeight", &cs->line_height);
}

void read_pages(const XMLElement* e, Font::BitmapCharset* cs) {
    if (cs->image_filename[0] != '\0') return;
    const XMLElement* page = e->FirstChildElement();
    if (!page || !named(page, "page")) return;
    if (const char* file = page->Attribute("file"))
        std::strncpy(cs->image_filename, file, sizeof(cs->image_filename) - 1);
}

void read_char(const XMLElement* e, Font::BitmapCharset* cs) {
    const unsigned id = static_cast<unsigned>(e->IntAttribute("id", 0));
    if (id > 255) return;
    Font::BitmapChar& c = cs->chars[id];
    read_16(e, "x", &c.x);
    read_16(e, "y", &c.y);
    read_16(e, "width", &c.width);
    read_16(e, "height", &c.height);
    read_16(e, "page", &c.page);
    read_16(e, "xadvance", &c.x_advance);
    read_16(e, "xoffset", &c.x_offset);
    read_16(e, "yoffset", &c.y_offset);
}

void read_chars(const XMLElement* e, Font::BitmapCharset* cs) {
    for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        if (named(c, "char")) read_char(c, cs);
}

} // namespace

bool Font::bm_parse_charset(const char* xml, BitmapCharset* out) {
    if (!xml || !out) return false;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml) != tinyxml2::XML_SUCCESS) return false;
    const XMLElement* root = doc.RootElement();
    if (!root) return false;
    for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (named(e, "info"))
            read_info(e, out);
        else if (named(e, "common"))
            read_common(e, out);
        else if (named(e, "pages"))
            read_pages(e, out);
        else if (named(e, "chars"))
            read_chars(e, out);
    }
    return true;
}

} // namespace qvk
