// The OBJ reader walks the text once with a cursor that behaves like C's
// stream scanning: tokens skip any white space, line breaks included, so a
// face's vertices may continue on the next line, and a failed number leaves
// the cursor where the mismatch was for the next token. MTL files are read
// line by line and handled by substring tests, as material libraries in the
// wild put keywords anywhere on their lines.
#include "qvk/assets/obj_reader.h"

#include "qvk/core/path_split.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

namespace qvk {

namespace {

// Turns OBJ text into an ObjData of float lists, groups of triangles and material records.
// obj_read_file loads the bytes for obj_read_memory, which lets ObjParser::run walk the whole text
// and then calls finish. That order matters: a face may name elements that come later, so indices
// can be range-checked only once the lists are full. A material library named in the text is read
// on the spot by mtl_read_memory into the same ObjData, where records are matched by name.
// obj_triangle_corners later expands a finished triangle into positions, texture coordinates and
// normals.
constexpr std::size_t kMaxToken = 511;
// Applied to names from both usemtl and newmtl, so an overlong material name is cut at the same
// place on both sides and still matches.
constexpr std::size_t kMaxName = 127;
constexpr std::size_t kMaxUseName = 63;
constexpr std::size_t kMaxTexture = 255;
constexpr std::size_t kMaxMtlLine = 255;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// --- numbers as %f and %d read them ------------------------------------------------

bool scan_float(const char*& p, const char* end, float* out) {
    // The caller's cursor moves past white space even when no number follows, so after a failure
    // it stands on the offending character.
    while (p < end && is_space(*p))
        ++p;
    const char* s = p;
    if (s < end && *s == '+') ++s;
    // from_chars takes neither a '+' nor a '-' before a '+'; a '-' it takes.
    float value = 0;
    auto [next, ec] = std::from_chars(s, end, value);
    if (ec == std::errc::result_out_of_range) {
        // %f gives the overflowed or underflowed value rather than failing.
        value = 0;
        // from_chars leaves value unset here but still points next past the number, so exactly
        // that text is converted again as a double and narrowed: 1e-50 becomes 0. The copy is
        // needed because strtod wants a terminated string.
        double d = std::strtod(std::string(s, next).c_str(), nullptr);
        value = float(d);
        ec = std::errc();
    }
    if (ec != std::errc() || next == s) return false;
    *out = value;
    p = next;
    return true;
}

// Saturates at the int range, which no list can reach, instead of wrapping.
bool scan_int(const char*& p, const char* end, std::int64_t* out) {
    while (p < end && is_space(*p))
        ++p;
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    const char* digits = s;
    std::int64_t value = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        // Digits past the limit are still consumed but no longer added. The value is below 2^40
        // before the last step, so it ends below about 1.1e13, far from overflowing 64 bits, and
        // the cursor still lands behind the whole number.
        if (value < (std::int64_t(1) << 40)) value = value * 10 + (*s - '0');
        ++s;
    }
    if (s == digits) return false;
    *out = negative ? -value : value;
    p = s;
    return true;
}

// Skips no white space, unlike the number scanners: a slash must directly follow the index before
// it.
bool scan_literal(const char*& p, const char* end, char c) {
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

// --- the reader -------------------------------------------------------------------------

enum class FaceForm { p, pt, pn, ptn };

// Holds the cursor and the current group and material while the text is walked. current_group is
// -1 until a face, g or usemtl needs one; current_material starts at record 0, the default that
// init puts there, so a face before any usemtl has a valid record to count on.
struct ObjParser {
    const char* p;
    const char* end;
    const char* model_dir;
    ObjData& data;
    int current_group = -1;
    int current_material = 0;
    int group_counter = 0;

    // The view points into the text itself, which lets face() step back to the start of a token
    // through its data pointer. It is empty only at the end of the text. A word longer than
    // kMaxToken is returned in pieces.
    std::string_view token() {
        while (p < end && is_space(*p))
            ++p;
        const char* s = p;
        while (p < end && !is_space(*p) && std::size_t(p - s) < kMaxToken)
            ++p;
        return {s, std::size_t(p - s)};
    }

    void skip_line() {
        while (p < end && *p != '\n')
            ++p;
        if (p < end) ++p;
    }

    // The rest of the line without leading blanks, up to '\n' or '\r'.
    std::string rest_of_line(std::size_t max) {
        // Only blanks and tabs are skipped here, not line breaks, so a keyword with nothing after
        // it gives an empty string instead of taking the next line.
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        const char* s = p;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        // The name is cut to max, but the cursor still passes the whole line, so the excess is not
        // read as further tokens.
        std::string text(s, std::min(std::size_t(p - s), max));
        skip_line();
        return text;
    }

    // A group's index is its place in data.groups, so groups may be appended but not removed or
    // reordered while indices are held.
    int find_or_add_group(const std::string& name) {
        for (const ObjGroup& g : data.groups)
            if (g.name == name) return g.index;
        ObjGroup g;
        g.name = name;
        g.index = int(data.groups.size());
        data.groups.push_back(std::move(g));
        return int(data.groups.size()) - 1;
    }

    void read_floats(std::vector<float>& list, int n) {
        float values[3] = {0, 0, 0};
        for (int i = 0; i < n; ++i)
            if (!scan_float(p, end, &values[i])) break;
        // All n values go in even when scanning stopped early, with zeros for the rest. This keeps
        // the list a whole number of elements, which the counts and every later index rely on: "v
        // 1 2" followed by another v line gives 1, 2, 0.
        list.insert(list.end(), values, values + n);
    }

    // An OBJ index resolved against a list of `size` elements: 1-based, or
    // counted back from the end; the rest stays out of range for the final pass.
    static std::int32_t resolve(std::int64_t index, std::uint64_t size) {
        // With size 5, index 3 gives 2, -1 gives 4 and -6 gives INT32_MAX. Positive indices are
        // not compared with size, since the element may still follow in the text; negative ones
        // count back from what has been read so far.
        if (index > 0) return index - 1 > INT32_MAX ? INT32_MAX : std::int32_t(index - 1);
        if (index < 0 && std::uint64_t(-index) <= size) return std::int32_t(std::int64_t(size) + index);
        return INT32_MAX;
    }

    // The value -1 means the vertex form has no such index. It differs from INT32_MAX, which
    // stands for an index that was given but cannot be met.
    struct Corner {
        std::int32_t p = -1, t = -1, n = -1;
    };

    // Reads one vertex in the given form. On false the cursor may already have moved and the
    // corner may be half filled, so the caller must drop the corner and go on from where the
    // cursor is.
    bool scan_vertex(FaceForm form, Corner* c) {
        std::int64_t a = 0, b = 0, d = 0;
        if (!scan_int(p, end, &a)) return false;
        c->p = resolve(a, data.position_count());
        switch (form) {
        case FaceForm::p:
            return true;
        case FaceForm::pt:
            if (!scan_literal(p, end, '/') || !scan_int(p, end, &b)) return false;
            c->t = resolve(b, data.texcoord_count());
            return true;
        case FaceForm::pn:
            if (!scan_literal(p, end, '/') || !scan_literal(p, end, '/') || !scan_int(p, end, &d))
                return false;
            c->n = resolve(d, data.normal_count());
            return true;
        case FaceForm::ptn:
            if (!scan_literal(p, end, '/') || !scan_int(p, end, &b) || !scan_literal(p, end, '/') ||
                !scan_int(p, end, &d))
                return false;
            c->t = resolve(b, data.texcoord_count());
            c->n = resolve(d, data.normal_count());
            return true;
        }
        return false;
    }

    // Works on local pointers, so the parser's cursor does not move and face() can read the same
    // token again. An incomplete tail falls back to the shorter form: "1/2/" counts as pt.
    static bool form_of(std::string_view t, FaceForm* form) {
        if (t.find("//") != std::string_view::npos) {
            *form = FaceForm::pn;
            return true;
        }
        const char* s = t.data();
        const char* e = s + t.size();
        std::int64_t v = 0;
        if (!scan_int(s, e, &v)) return false;
        *form = FaceForm::p;
        if (!scan_literal(s, e, '/') || !scan_int(s, e, &v)) return true;
        *form = FaceForm::pt;
        if (scan_literal(s, e, '/') && scan_int(s, e, &v)) *form = FaceForm::ptn;
        return true;
    }

    void add_triangle(const Corner& a, const Corner& b, const Corner& c) {
        ObjTriangle t;
        const Corner* corners[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            t.position[k] = corners[k]->p;
            t.texcoord[k] = corners[k]->t;
            t.normal[k] = corners[k]->n;
        }
        data.groups[current_group].triangles.push_back(t);
        ++data.triangle_count;
    }

    void face() {
        // Counts f lines, not triangles, and does so before the vertices are read, so a face that
        // later fails to scan is counted too.
        ++data.materials[current_material].face_lines;
        if (current_group < 0) current_group = find_or_add_group(OBJ_DEFAULT_GROUP);
        const char* start = p;
        std::string_view first = token();
        FaceForm form;
        if (!form_of(first, &form)) {
            // token() skips line breaks, so for an f with nothing after it the token came from a
            // following line. Going back to start first makes skip_line drop only the rest of the
            // f line.
            p = start;
            skip_line();
            return;
        }
        // Puts the cursor back on the first vertex, which was read as a token only to learn its
        // form.
        p = first.data();
        Corner v[3];
        for (Corner& c : v)
            if (!scan_vertex(form, &c)) return;
        add_triangle(v[0], v[1], v[2]);
        // Each new vertex makes a triangle with the first vertex and the one before it, so 1 2 3 4
        // 5 gives 1 2 3, then 1 3 4, then 1 4 5.
        Corner last = v[2], next;
        // Further vertices of the same form continue the fan; the first that
        // does not scan (the next line's keyword, a comment) ends it there.
        for (;;) {
            if (!scan_vertex(form, &next)) return;
            add_triangle(v[0], last, next);
            last = next;
        }
    }

    void group() {
        std::string name = rest_of_line(kMaxName);
        // The counter is shared with use_material and rises on each g line, named or not, so
        // unnamed groups get different names. A repeated name goes back to the existing group and
        // adds to it.
        if (name.empty()) name = "obj_group_" + std::to_string(group_counter);
        current_group = find_or_add_group(name);
        ++group_counter;
    }

    int find_or_add_material(const std::string& name) {
        for (const ObjMaterialRecord& m : data.materials)
            if (m.name == name) return m.index;
        ObjMaterialRecord m;
        m.name = name;
        m.index = int(data.materials.size());
        data.materials.push_back(std::move(m));
        return int(data.materials.size()) - 1;
    }

    void use_material() {
        std::string name = rest_of_line(kMaxName);
        if (name.empty()) return;
        // A material change opens a group of its own, so after "g body" and "usemtl red" the faces
        // land in obj_group_red_1 and not in body. The counter normally keeps repeated uses apart;
        // where the cut to kMaxUseName removes it, uses of the same long name share a group.
        std::string group_name = "obj_group_" + name + "_" + std::to_string(group_counter);
        if (group_name.size() > kMaxUseName) group_name.resize(kMaxUseName);
        current_group = find_or_add_group(group_name);
        ++group_counter;
        // The full name is looked up here, not the shortened group name. A material not yet
        // defined gets a record at once, and a newmtl read later fills that same record.
        current_material = find_or_add_material(name);
        data.groups[current_group].materials.push_back(current_material);
    }

    void material_library() {
        // The first word only; the library's name is outside input and must
        // stay below the model directory, as texture names must.
        const std::string line = rest_of_line(std::string::npos);
        std::size_t n = 0;
        while (n < line.size() && !is_space(line[n]))
            ++n;
        std::string name(line.substr(0, n));
        if (name.empty()) return;
        if (!path_stays_below(name)) {
            data.refused_libraries.push_back(name);
            return;
        }
        if (!model_dir) return;
        // The directory and the name are joined as they stand, with no separator added, so
        // model_dir must end in one. A library that cannot be opened is passed over and the faces
        // keep their named records.
        std::ifstream file(std::string(model_dir) + name, std::ios::binary);
        if (!file) return;
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        mtl_read_memory(text.data(), text.size(), &data);
    }

    void run() {
        while (p < end) {
            std::string_view t = token();
            if (t.empty()) break;
            switch (t[0]) {
            case 'v':
                // Only as many numbers as the list needs are taken. A fourth value, as in "v 1 2 3
                // 1", comes back as the next token and falls to the default case, which skips the
                // rest of that line.
                if (t.size() == 1)
                    read_floats(data.positions, 3);
                else if (t[1] == 'n')
                    read_floats(data.normals, 3);
                else if (t[1] == 't')
                    read_floats(data.texcoords, 2);
                break;
            case 'f':
                face();
                break;
            case 'g':
                group();
                break;
            case 'u':
                if (t.substr(1, 5) == "semtl")
                    use_material();
                else
                    skip_line();
                break;
            case 'm':
                material_library();
                break;
            default:
                skip_line();
                break;
            }
        }
    }

    // Out-of-range indices take the first element; with no positions at
    // all there is nothing to take, and the faces go.
    void finish() {
        const std::uint64_t np = data.position_count(), nt = data.texcoord_count(), nn = data.normal_count();
        auto fix = [](std::int32_t& i, std::uint64_t size) {
            if (i >= 0 && std::uint64_t(i) >= size) i = 0;
        };
        for (ObjGroup& g : data.groups) {
            if (np == 0) {
                data.triangle_count -= g.triangles.size();
                g.triangles.clear();
            }
            for (ObjTriangle& t : g.triangles)
                for (int k = 0; k < 3; ++k) {
                    fix(t.position[k], np);
                    // This comes before fix, which would turn an index into an empty list into 0,
                    // an element that does not exist. As -1 the corner gets zero texture
                    // coordinates, or a computed normal, in obj_triangle_corners.
                    if (t.texcoord[k] >= 0 && nt == 0) t.texcoord[k] = -1;
                    if (t.normal[k] >= 0 && nn == 0) t.normal[k] = -1;
                    fix(t.texcoord[k], nt);
                    fix(t.normal[k], nn);
                }
        }
    }
};

// Clears everything and puts the default material in as record 0. Parsing and obj_group_material
// both count on that place.
void init(ObjData* out) {
    *out = ObjData();
    ObjMaterialRecord m;
    m.name = OBJ_DEFAULT_MATERIAL;
    out->materials.push_back(std::move(m));
}

// --- MTL --------------------------------------------------------------------------------

// "%s %f %f %f": a word, then up to n floats, each kept as it scans.
void scan_after_word(std::string_view line, float* values, int n) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && is_space(*p))
        ++p;
    if (p == end) return;
    while (p < end && !is_space(*p))
        ++p;
    for (int i = 0; i < n; ++i)
        if (!scan_float(p, end, &values[i])) return;
}

// map_Kd's options, each with the number of arguments it takes; -o, -s and
// -t take one to three numbers.
struct MapOption {
    const char* name;
    int args;
};
// A negative count means up to that many arguments, taken only while they scan as numbers; a
// positive count is taken whatever the words are.
constexpr MapOption kMapOptions[] = {
    {"-blendu", 1}, {"-blendv", 1}, {"-boost", 1}, {"-mm", 2},      {"-o", -3},   {"-s", -3}, {"-t", -3},
    {"-texres", 1}, {"-clamp", 1},  {"-bm", 1},    {"-imfchan", 1}, {"-type", 1}, {"-cc", 1}};

std::string_view next_word(std::string_view& text) {
    std::size_t s = 0;
    while (s < text.size() && is_space(text[s]))
        ++s;
    std::size_t e = s;
    while (e < text.size() && !is_space(text[e]))
        ++e;
    std::string_view w = text.substr(s, e - s);
    text.remove_prefix(e);
    return w;
}

// Drops leading options and returns the rest of the line as one name, inner blanks included: "-bm
// 0.5 -s 2 2 my wood.png" gives "my wood.png". An empty rest matches no option, which ends the
// loop.
std::string texture_name(std::string_view text) {
    for (;;) {
        std::string_view rest = text;
        std::string_view word = next_word(rest);
        const MapOption* option = nullptr;
        for (const MapOption& o : kMapOptions)
            if (word == o.name) option = &o;
        if (!option) break;
        text = rest;
        if (option->args > 0) {
            for (int i = 0; i < option->args; ++i)
                next_word(text);
        } else {
            for (int i = 0; i < -option->args; ++i) {
                // Scanned on a copy, so a word that is no number is left in text and can be the
                // start of the file name.
                std::string_view probe = text;
                std::string_view arg = next_word(probe);
                float f;
                const char* s = arg.data();
                if (arg.empty() || !scan_float(s, arg.data() + arg.size(), &f)) break;
                text = probe;
            }
        }
    }
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text.substr(0, kMaxTexture));
}

// Handles one line for the material at *current, which newmtl sets and which stays -1 before the
// first one. The order of the tests is part of the logic: the keys are searched anywhere, so
// map_Kd must come before Kd, and Kd before "d ", which is also found inside "Kd ".
void mtl_line(std::string_view line, ObjData* data, int* current) {
    auto has = [&](const char* key) { return line.find(key); };
    auto record = [&]() -> ObjMaterialRecord& { return data->materials[*current]; };
    if (std::size_t at = has("newmtl"); at != std::string_view::npos) {
        // The 7 covers the keyword and one separator. The size test is needed because substr
        // throws when it starts past the end, as it would for a bare "newmtl".
        std::string name(at + 7 <= line.size() ? line.substr(at + 7, kMaxName) : std::string_view());
        int found = -1;
        for (const ObjMaterialRecord& m : data->materials)
            if (m.name == name) found = m.index;
        if (found < 0) {
            ObjMaterialRecord m;
            m.index = found = int(data->materials.size());
            data->materials.push_back(std::move(m));
        }
        *current = found;
        // A known name is reset to these values as well, so a second definition replaces the first
        // and its textures are dropped. The index and the face_lines count stay.
        ObjMaterialRecord& r = record();
        r.name = name;
        r.ambient = {0.4f, 0.4f, 0.4f, 1.0f};
        r.diffuse = {0.7f, 0.7f, 0.8f, 1.0f};
        r.specular = {0.2f, 0.2f, 0.2f, 1.0f};
        r.ns = 24.0f;
        r.opacity = 1.0f;
        r.illum = 1;
        r.texture_count = 0;
        return;
    }
    if (*current < 0) return;
    ObjMaterialRecord& r = record();
    if (std::size_t at = has("map_Kd"); at != std::string_view::npos) {
        // At most four textures are kept; further map_Kd lines are ignored.
        if (r.texture_count < 4)
            r.textures[r.texture_count++] =
                texture_name(at + 7 <= line.size() ? line.substr(at + 7) : std::string_view());
    } else if (has("Kd") != std::string_view::npos) {
        scan_after_word(line, r.diffuse.data(), 3);
        r.diffuse[3] = 1.0f;
    } else if (has("Ns") != std::string_view::npos) {
        scan_after_word(line, &r.ns, 1);
    } else if (has("Ka") != std::string_view::npos) {
        scan_after_word(line, r.ambient.data(), 3);
        r.ambient[3] = 1.0f;
    } else if (has("illum ") != std::string_view::npos) {
        std::string_view rest = line;
        next_word(rest);
        const char* s = rest.data();
        std::int64_t v = 0;
        if (scan_int(s, s + rest.size(), &v)) r.illum = int(v);
    } else if (has("Ks") != std::string_view::npos) {
        // Specular is taken only when illum 2 has been read before it in this material, as newmtl
        // sets illum to 1.
        if (r.illum == 2) {
            scan_after_word(line, r.specular.data(), 3);
            r.specular[3] = 1.0f;
        }
    } else if (has("Tr ") != std::string_view::npos) {
        // Transparency: the opposite of opacity.
        float tr = 1.0f - r.opacity;
        // tr starts from the present opacity, so a line without a number leaves it unchanged; "Tr
        // 0.25" gives an opacity of 0.75.
        scan_after_word(line, &tr, 1);
        r.opacity = 1.0f - tr;
    } else if (has("d ") != std::string_view::npos) {
        scan_after_word(line, &r.opacity, 1);
    }
}

} // namespace

void mtl_read_memory(const char* text, std::size_t size, ObjData* data) {
    if (!text || !data) return;
    // Lets the function be used without the OBJ reader: record 0 must be the default before any
    // named material is added. Data that already has materials is added to, not cleared.
    if (data->materials.empty()) init(data);
    int current = -1;
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        // Lines longer than the line buffer arrive in pieces, each read as a line.
        const char* s = p;
        while (p < end && *p != '\n' && std::size_t(p - s) < kMaxMtlLine)
            ++p;
        std::string_view line(s, std::size_t(p - s));
        if (p < end && *p == '\n') ++p;
        if (line.empty() || line[0] == '#' || line[0] == '\r') continue;
        if (std::size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
        mtl_line(line, data, &current);
    }
}

void obj_read_memory(const char* text, std::size_t size, const char* model_dir, ObjData* out) {
    // Done before the null check, so even without text the result is a valid, empty model with the
    // default material.
    init(out);
    if (!text) return;
    ObjParser parser{text, text + size, model_dir, *out};
    parser.run();
    parser.finish();
}

bool obj_read_file(const char* model_dir, const char* file_name, ObjData* out) {
    init(out);
    if (!file_name) return false;
    // Opened at the end so that tellg gives the size; the seek back to 0 must come before the
    // read. Each failure leaves out as init made it.
    std::ifstream file(std::string(model_dir ? model_dir : "") + file_name, std::ios::binary | std::ios::ate);
    if (!file) return false;
    std::streamoff size = file.tellg();
    if (size < 0) return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(text.data(), size)) return false;
    // A missing directory becomes an empty string here, so libraries are still opened, relative to
    // the working directory. A null passed straight to obj_read_memory means that none are opened.
    obj_read_memory(text.data(), text.size(), model_dir ? model_dir : "", out);
    return true;
}

int obj_group_material(const ObjData& data, const ObjGroup& group) {
    if (!group.materials.empty()) return group.materials.front();
    // A group with no usemtl of its own takes record 1, the first material after the default, when
    // there is one.
    return data.materials.size() >= 2 ? 1 : 0;
}

// Expects a triangle that has been through finish(), since positions are indexed with no check.
// The normals of the file are used only if all three corners have one; otherwise all corners share
// the computed face normal.
void obj_triangle_corners(const ObjData& data, const ObjTriangle& t, ObjCorner corners[3],
                          std::array<float, 3>* face_normal) {
    bool has_normals = true;
    for (int k = 0; k < 3; ++k) {
        ObjCorner& c = corners[k];
        const float* p = &data.positions[std::size_t(t.position[k]) * 3];
        c.position = {p[0], p[1], p[2]};
        c.uv = {0, 0};
        if (t.texcoord[k] >= 0) {
            const float* uv = &data.texcoords[std::size_t(t.texcoord[k]) * 2];
            c.uv = {uv[0], uv[1]};
        }
        has_normals = has_normals && t.normal[k] >= 0;
    }
    if (has_normals) {
        std::array<float, 3> sum{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const float* n = &data.normals[std::size_t(t.normal[k]) * 3];
            corners[k].normal = {n[0], n[1], n[2]};
            for (int i = 0; i < 3; ++i)
                sum[i] += n[i];
        }
        *face_normal = {sum[0] / 3, sum[1] / 3, sum[2] / 3};
        return;
    }
    const auto& a = corners[0].position;
    const auto& b = corners[1].position;
    const auto& c = corners[2].position;
    // The cross product of two edges from the first corner, so the winding sets the direction:
    // (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Corners on one line or in one point give length 0, and dividing by it would yield NaN, so
    // the normal becomes zero instead.
    if (len > 0)
        n = {n[0] / len, n[1] / len, n[2] / len};
    else
        n = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        corners[k].normal = n;
    *face_normal = n;
}

std::vector<std::string> obj_count_lines(const ObjData& data) {
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"# of positions: %ld", data.position_count()}, {"# of texccords: %ld", data.texcoord_count()},
        {"# of normals: %ld", data.normal_count()},     {"# of faces: %ld", data.triangle_count},
        {"# of meshes: %ld", data.groups.size()},       {"# of materials: %ld", data.materials.size()},
    };
    std::vector<std::string> lines;
    for (const auto& [format, count] : rows) {
        char text[64];
        // The cast to long must match the %ld in every format of the table, as the counts
        // themselves are 64-bit unsigned.
        std::snprintf(text, sizeof text, format, long(count));
        lines.emplace_back(text);
    }
    return lines;
}

} // namespace qvk
