/*
 * Loads OBJ text through tinyobjloader and flattens the result into a TinyObjData, together with a
 * log of what was loaded. Both public functions turn their input into a stream and a material
 * reader and hand these to read(), which parses, logs and then converts. The material reader
 * decides which MTL libraries are opened: for files the names that path_stays_below() accepts, for
 * memory none. The log lines travel in the result, so a caller has them after a failed load too.
 */
#include "qvk/assets/obj_reader_tinyobj.h"

#include "qvk/core/path_split.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qvk {

namespace {

// Libraries are named by the file, so they must stay below the model directory.
class ContainedMaterialReader : public tinyobj::MaterialReader {
public:
    explicit ContainedMaterialReader(const std::string& dir) : files_(dir) {}
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* map, std::string* warn, std::string* err) override {
        // The check has to come before files_ is called, which opens the library. A refused name
        // returns false like a library that could not be read, and the reason goes into warn,
        // which read() logs even when the OBJ itself loads.
        if (!path_stays_below(name)) {
            if (warn) *warn += "Material library '" + name + "' leaves the model directory, refused.\n";
            return false;
        }
        return files_(name, materials, map, warn, err);
    }

private:
    tinyobj::MaterialFileReader files_;
};

// Used for text in memory, which comes without a model directory. With no materials loaded,
// convert() gives every face the material -1.
class NoMaterialReader : public tinyobj::MaterialReader {
public:
    bool operator()(const std::string&, std::vector<tinyobj::material_t>*, std::map<std::string, int>*,
                    std::string*, std::string*) override {
        return false;
    }
};

// The attribute lets the compiler check the arguments against the format: parameter 2 is the
// format, parameter 3 the first value.
void add_line(std::vector<std::string>* lines, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats one line and appends it. Text beyond 4095 bytes is cut, because vsnprintf keeps the last
// byte of the buffer for the terminator.
void add_line(std::vector<std::string>* lines, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines->emplace_back(text);
}

void log_listing(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                 const std::vector<tinyobj::material_t>& materials, std::vector<std::string>* lines) {
    // These three are lengths of flat float lists: three positions log 9 here, three texture
    // coordinates log 6.
    add_line(lines, "# of vertices: %ld", long(attrib.vertices.size()));
    add_line(lines, "# of normals: %ld", long(attrib.normals.size()));
    add_line(lines, "# of texcoords: %ld", long(attrib.texcoords.size()));
    add_line(lines, "# of meshes: %d", int(shapes.size()));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const tinyobj::mesh_t& m = shapes[i].mesh;
        add_line(lines, "meshes[%ld].name = %s", long(i), shapes[i].name.c_str());
        add_line(lines, "meshes[%ld].num_faces = %ld", long(i), long(m.num_face_vertices.size()));
        add_line(lines, "meshes[%ld].indices: %ld", long(i), long(m.indices.size()));
        add_line(lines, "meshes[%ld].material_ids: %ld", long(i), long(m.material_ids.size()));
    }
    add_line(lines, "# of materials: %d", int(materials.size()));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const tinyobj::material_t& m = materials[i];
        add_line(lines, "material[%ld].name = %s", long(i), m.name.c_str());
        // Each format must hold exactly three %f, matching the three values passed in the loop.
        // The order of the rows is the order of the log lines.
        const std::pair<const char*, const tinyobj::real_t*> colours[] = {
            {"  material.Ka = (%f, %f ,%f)", m.ambient},
            {"  material.Kd = (%f, %f ,%f)", m.diffuse},
            {"  material.Ks = (%f, %f ,%f)", m.specular},
            {"  material.Tr = (%f, %f ,%f)", m.transmittance},
            {"  material.Ke = (%f, %f ,%f)", m.emission}};
        for (const auto& [format, c] : colours) {
            char text[256];
            std::snprintf(text, sizeof text, format, double(c[0]), double(c[1]), double(c[2]));
            lines->emplace_back(text);
        }
        add_line(lines, "  material.Ns = %f", double(m.shininess));
        add_line(lines, "  material.Ni = %f", double(m.ior));
        add_line(lines, "  material.dissolve = %f", double(m.dissolve));
        add_line(lines, "  material.illum = %d", m.illum);
        // Each format must hold exactly one %s. Unset names are logged too, as empty text, so each
        // material gives the same seven lines here.
        const std::pair<const char*, const std::string*> maps[] = {
            {"  material.map_Ka = %s", &m.ambient_texname},
            {"  material.map_Kd = %s", &m.diffuse_texname},
            {"  material.map_Ks = %s", &m.specular_texname},
            {"  material.map_Ns = %s", &m.specular_highlight_texname},
            {"  material.map_bump = %s", &m.bump_texname},
            {"  material.map_d = %s", &m.alpha_texname},
            {"  material.disp = %s", &m.displacement_texname}};
        for (const auto& [format, name] : maps) {
            char text[4096];
            std::snprintf(text, sizeof text, format, name->c_str());
            lines->emplace_back(text);
        }
        // Statements tinyobjloader kept without interpreting them. They sit in a std::map, so they
        // are logged in key order, not in file order.
        for (const auto& [key, value] : m.unknown_parameter)
            add_line(lines, "  material.%s = %s", key.c_str(), value.c_str());
    }
}

// The element `index` of a list of `n`-float elements, when it is there.
template <std::size_t N>
bool take(const std::vector<tinyobj::real_t>& list, int index, std::array<float, N>* out) {
    // The whole element must lie inside the list. With N = 3 and 9 floats, index 2 needs 9 and is
    // taken, index 3 needs 12 and is refused. The sum is done in 64 bits, so a large index cannot
    // wrap. On refusal *out is left as it was, which for a fresh corner means zeros.
    if (index < 0 || (std::uint64_t(index) + 1) * N > list.size()) return false;
    for (std::size_t i = 0; i < N; ++i)
        (*out)[i] = float(list[std::size_t(index) * N + i]);
    return true;
}

// Appends to *out, so read() clears it first. Materials keep their order, which lets the face
// indices tinyobjloader gave serve for out->materials unchanged.
void convert(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
             const std::vector<tinyobj::material_t>& materials, TinyObjData* out) {
    out->has_positions = attrib.vertices.size() >= 3;
    for (const tinyobj::material_t& m : materials) {
        TinyObjMaterial r;
        r.name = m.name;
        for (int i = 0; i < 3; ++i) {
            r.ambient[i] = float(m.ambient[i]);
            r.diffuse[i] = float(m.diffuse[i]);
            r.specular[i] = float(m.specular[i]);
        }
        r.shininess = float(m.shininess);
        r.dissolve = float(m.dissolve);
        r.ambient_texture = m.ambient_texname;
        r.diffuse_texture = m.diffuse_texname;
        r.specular_texture = m.specular_texname;
        out->materials.push_back(std::move(r));
    }
    for (const tinyobj::shape_t& shape : shapes) {
        TinyObjShape s;
        s.name = shape.name;
        const tinyobj::mesh_t& mesh = shape.mesh;
        // Two upper bounds on the corners, the smaller one reserved; faces passed over below only
        // leave some of the room unused.
        s.corners.reserve(std::min(mesh.indices.size(), mesh.num_face_vertices.size() * 3));
        s.face_materials.reserve(mesh.num_face_vertices.size());
        std::size_t first = 0;
        for (std::size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
            const std::size_t n = mesh.num_face_vertices[f];
            // A face reaching past the index list ends this shape; the faces before it are kept.
            if (first + n > mesh.indices.size()) break;
            // Triangulation leaves only triangles; anything else is passed over.
            if (n == 3) {
                for (std::size_t k = 0; k < 3; ++k) {
                    const tinyobj::index_t& idx = mesh.indices[first + k];
                    TinyObjCorner c;
                    c.has_position = take(attrib.vertices, idx.vertex_index, &c.position);
                    c.has_uv = take(attrib.texcoords, idx.texcoord_index, &c.uv);
                    c.has_normal = take(attrib.normals, idx.normal_index, &c.normal);
                    // Pushed even when a value is absent, so that corners stays at exactly three
                    // per entry of face_materials: face i owns corners 3i to 3i + 2.
                    s.corners.push_back(c);
                }
                int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
                // After this an index is either -1 or valid for out->materials, so callers need to
                // test for -1 only.
                if (material < 0 || std::size_t(material) >= materials.size()) material = -1;
                s.face_materials.push_back(material);
            }
            // Advances for skipped faces as well. With face sizes 3, 4, 3 the third face starts at
            // index 7, even though the second gave no corners.
            first += n;
        }
        out->shapes.push_back(std::move(s));
    }
}

// The common path of both entry points. It does not own the stream or the reader, and path is used
// only in the failure text. The last argument of LoadObj asks for triangulation, which convert()
// relies on, as it keeps only faces of three corners.
bool read(std::istream& stream, tinyobj::MaterialReader* materials_reader, const std::string& path,
          TinyObjData* out) {
    *out = TinyObjData();
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    const bool ok =
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, materials_reader, true);
    const std::string said = warn + err;
    // Warnings share this line with errors, so an "error: " line can also appear in a load that
    // succeeds.
    if (!said.empty()) add_line(&out->log_lines, "error: %s", said.c_str());
    if (!ok) {
        add_line(&out->log_lines, "failed to load / parse %s", path.c_str());
        return false;
    }
    log_listing(attrib, shapes, materials, &out->log_lines);
    convert(attrib, shapes, materials, out);
    return true;
}

} // namespace

bool tinyobj_read_file(const char* model_dir, const char* file_name, TinyObjData* out) {
    const std::string dir = model_dir ? model_dir : "";
    // The parts are joined without a separator, so model_dir has to end in one: "models/" and
    // "a.obj" give "models/a.obj".
    const std::string path = dir + (file_name ? file_name : "");
    std::ifstream file(path);
    // A null name is tested by itself, since path is then just the directory, and opening that may
    // succeed on some platforms.
    if (!file_name || !file) {
        // tinyobjloader says in its own words that it cannot open the file.
        *out = TinyObjData();
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        // Called for its messages; whatever it returns, this branch ends in false and the lists it
        // fills are dropped.
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), dir.c_str(), true);
        if (!(warn + err).empty()) add_line(&out->log_lines, "error: %s", (warn + err).c_str());
        add_line(&out->log_lines, "failed to load / parse %s", path.c_str());
        return false;
    }
    ContainedMaterialReader materials(dir);
    return read(file, &materials, path, out);
}

bool tinyobj_read_memory(const char* text, std::size_t size, TinyObjData* out) {
    // The text is copied by length, so it needs no terminator. Null text becomes an empty stream
    // whatever size says.
    std::istringstream stream(std::string(text ? text : "", text ? size : 0));
    NoMaterialReader materials;
    return read(stream, &materials, "memory", out);
}

} // namespace qvk
