// lib3ds reads only what chunk_check_3ds passed, through an in-memory stream,
// so its own unchecked counts and lengths cannot take it off the bytes.
#include "qvk/assets/reader_3ds.h"

extern "C" {
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "qvk/assets/chunk_check_3ds.h"

namespace qvk {

namespace {

// The bytes are borrowed and must outlive the stream. pos never exceeds size: io_seek refuses to
// go further and io_read advances only by what it copied. The subtraction in io_read depends on
// this.
struct MemoryStream {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t pos = 0;
};

// Never reports an error to the library; a read past the end shows as a short count and zeros from
// io_read instead.
Lib3dsBool io_error(void*) {
    return LIB3DS_FALSE;
}

long io_seek(void* self, long offset, Lib3dsIoSeek origin) {
    auto* s = static_cast<MemoryStream*>(self);
    long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? long(s->pos) : long(s->size);
    long to = base + offset;
    // Standing exactly at the end is allowed. With 100 bytes and pos 40, an offset of 60 from the
    // current place gives 100 and is accepted, 61 is refused and pos stays 40.
    if (to < 0 || std::size_t(to) > s->size) return -1;
    s->pos = std::size_t(to);
    return 0;
}

long io_tell(void* self) {
    return long(static_cast<MemoryStream*>(self)->pos);
}

std::size_t io_read(void* self, void* buffer, std::size_t size) {
    auto* s = static_cast<MemoryStream*>(self);
    // With 1 byte left and 4 asked for, 1 is copied, 3 are zeroed and 1 is returned: the count
    // tells the real bytes, not the filled ones.
    std::size_t n = std::min(size, s->size - s->pos);
    std::memcpy(buffer, s->bytes + s->pos, n);
    // The library reads single values without looking at the count; past the
    // end they read as zero rather than as whatever the stack held.
    if (n < size) std::memset(static_cast<char*>(buffer) + n, 0, size - n);
    s->pos += n;
    return n;
}

// Reports that nothing was written; the library wants a write callback, but this stream is
// read-only.
std::size_t io_write(void*, const void*, std::size_t) {
    return 0;
}

struct FileDeleter {
    void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
struct IoDeleter {
    void operator()(Lib3dsIo* io) const { lib3ds_io_free(io); }
};

// Copies up to the first NUL, or max characters if none comes earlier, so a name filling its whole
// field needs no terminator.
std::string bounded(const char* text, std::size_t max) {
    return std::string(text, strnlen(text, max));
}

// The first pass only finds out whether any two names are equal. If so, all materials are renamed,
// not just the equal ones: "a", "b", "a" become QVK_mat_0, QVK_mat_1, QVK_mat_2. Faces refer to
// materials by index, so renaming does not disturb them.
void collect_materials(Lib3dsFile* file, Data3ds* out) {
    std::set<std::string> names;
    bool alike = false;
    for (Lib3dsMaterial* m = file->materials; m; m = m->next)
        alike = !names.insert(bounded(m->name, sizeof m->name)).second || alike;
    int index = 0;
    for (Lib3dsMaterial* m = file->materials; m; m = m->next, ++index) {
        Material3ds r;
        r.name = alike ? "QVK_mat_" + std::to_string(index) : bounded(m->name, 127);
        for (int i = 0; i < 3; ++i) {
            r.ambient[i] = m->ambient[i];
            r.diffuse[i] = m->diffuse[i];
            r.specular[i] = m->specular[i];
        }
        // Maps the stored shininess to an exponent on a power-of-two scale: 0 gives 2, 0.5 gives
        // 64, 1 gives 2048.
        r.shininess = float(std::pow(2.0, 10.0 * double(m->shininess) + 1.0));
        r.opacity = 1.0f - m->transparency;
        r.texture = bounded(m->texture1_map.name, 255);
        out->materials.push_back(std::move(r));
    }
}

// Face material names to indices in file order; the first of a name wins.
int material_index(Lib3dsFile* file, const char* name) {
    // An empty name means the face has no material; without this test it could match a material
    // whose own name is empty.
    if (!name[0]) return -1;
    int index = 0;
    for (Lib3dsMaterial* m = file->materials; m; m = m->next, ++index)
        if (std::strncmp(m->name, name, sizeof m->name) == 0) return index;
    return -1;
}

std::array<float, 3> normalised(const float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that a NaN length is caught along with zero; both give the zero
    // vector instead of a division.
    if (!(len > 0)) return {0, 0, 0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

void record_mesh(Lib3dsFile* file, Lib3dsNode* node, Data3ds* out) {
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, node->name);
    // A node whose mesh is missing or has no points adds nothing, but walk_nodes still visits its
    // children.
    if (!mesh || mesh->points == 0) return;
    // The chunk check proved this for the file; the mesh as the library built
    // it is checked again before anything, the library included, indexes by it.
    for (Lib3dsDword f = 0; f < mesh->faces; ++f)
        for (int k = 0; k < 3; ++k)
            if (mesh->faceL[f].points[k] >= mesh->points) return;
    Mesh3ds r;
    const char* instance = node->data.object.instance;
    r.name = instance[0] ? bounded(instance, sizeof node->data.object.instance)
                         : bounded(node->name, sizeof node->name);
    // Several nodes may instance one mesh: each transforms its own copy.
    Lib3dsMatrix m, inverse;
    // Builds node matrix * pivot shift * inverse mesh matrix, which a point passes through from
    // right to left. With pure shifts along x, a mesh matrix of 4, a pivot of 1 and a node shift
    // of 3, a point at 10 goes to 6, then 5, then 8. Changing the order of these calls changes the
    // result.
    lib3ds_matrix_copy(m, node->matrix);
    const float* pivot = node->data.object.pivot;
    lib3ds_matrix_translate_xyz(m, -pivot[0], -pivot[1], -pivot[2]);
    lib3ds_matrix_copy(inverse, mesh->matrix);
    // A mesh matrix that cannot be inverted is treated as identity, so the points take only the
    // pivot and node steps.
    if (!lib3ds_matrix_inv(inverse)) lib3ds_matrix_identity(inverse);
    lib3ds_matrix_mult(m, inverse);
    r.positions.resize(mesh->points);
    for (Lib3dsDword i = 0; i < mesh->points; ++i) {
        Lib3dsVector v;
        lib3ds_vector_transform(v, m, mesh->pointL[i].pos);
        r.positions[i] = {v[0], v[1], v[2]};
    }
    // Texture coordinates go by point, so surplus ones are cut. With fewer than there are points,
    // texcoords ends up shorter than positions, and a reader must check its size.
    const Lib3dsDword texels = std::min(mesh->texels, mesh->points);
    for (Lib3dsDword i = 0; i < texels; ++i)
        r.texcoords.push_back({mesh->texelL[i][0], mesh->texelL[i][1]});
    // One normal per point from the start; a point that no face uses keeps zero.
    r.normals.assign(mesh->points, {0, 0, 0});
    if (mesh->faces > 0) {
        // The library writes one normal per face corner, hence faces * 3 entries; corner k of face
        // f is at f * 3 + k.
        std::vector<Lib3dsVector> corners(std::size_t(mesh->faces) * 3);
        lib3ds_mesh_calculate_normals(mesh, corners.data());
        std::vector<std::array<float, 3>> sums(mesh->points, {0, 0, 0});
        for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
            const Lib3dsFace& face = mesh->faceL[f];
            r.faces.push_back({face.points[0], face.points[1], face.points[2]});
            r.face_materials.push_back(material_index(file, face.material));
            r.face_normals.push_back(normalised(face.normal));
            // Adds up the corner normals at each shared point; normalising the sum later gives
            // their average direction. (1, 0, 0) and (0, 1, 0) give about (0.71, 0.71, 0).
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    sums[face.points[k]][c] += corners[f * 3 + k][c];
        }
        for (Lib3dsDword i = 0; i < mesh->points; ++i)
            r.normals[i] = normalised(sums[i].data());
    }
    out->meshes.push_back(std::move(r));
}

// Mesh instances depth first; the children of other kinds of node are not meshes' business.
void walk_nodes(Lib3dsFile* file, Lib3dsNode* first, Data3ds* out) {
    for (Lib3dsNode* n = first; n; n = n->next) {
        if (n->type != LIB3DS_OBJECT_NODE) continue;
        record_mesh(file, n, out);
        walk_nodes(file, n->childs, out);
    }
}

// A file without keyframes gets one instance node per mesh, each put at the
// head of the list; they are given identity matrices, having no tracks.
void add_missing_nodes(Lib3dsFile* file, std::vector<Lib3dsNode*>* made) {
    // Any existing node, of whatever kind, means nothing is added. For meshes A, B the new list
    // reads B, A, which is the order walk_nodes records them in.
    if (file->nodes) return;
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
        Lib3dsNode* node = lib3ds_node_new_object();
        if (!node) continue;
        // One character less than the field, so that the copy below, which includes the
        // terminator, fits.
        const std::string name = bounded(mesh->name, sizeof mesh->name - 1);
        std::memcpy(node->name, name.c_str(), name.size() + 1);
        node->parent_id = LIB3DS_NO_PARENT;
        node->next = file->nodes;
        // Linking the node into the file hands it over to be freed with the file; made only
        // remembers which nodes are new.
        file->nodes = node;
        made->push_back(node);
    }
}

void collect_cameras(Lib3dsFile* file, Data3ds* out) {
    for (Lib3dsCamera* c = file->cameras; c; c = c->next) {
        Camera3ds r;
        r.name = bounded(c->name, 63);
        // Turns the axes from z up to y up: (1, 2, 3) becomes (1, 3, -2). The target is turned the
        // same way, and the fourth component marks both as points.
        r.position = {c->position[0], c->position[2], -c->position[1], 1};
        r.target = {c->target[0], c->target[2], -c->target[1], 1};
        r.fov = c->fov;
        r.near_range = c->near_range;
        r.far_range = c->far_range;
        out->cameras.push_back(r);
    }
}

} // namespace

bool read_3ds_memory(const void* bytes, std::size_t size, unsigned parts, Data3ds* out, std::string* why) {
    *out = Data3ds();
    // Has to run before the library sees a byte, since the library does not check counts and
    // lengths itself.
    if (!chunk_check_3ds(bytes, size, why)) return false;
    MemoryStream stream{static_cast<const std::uint8_t*>(bytes), size};
    // The io object keeps a pointer to stream, so stream is declared first and destroyed last. The
    // unique_ptrs free both library objects on every return below.
    std::unique_ptr<Lib3dsIo, IoDeleter> io(
        lib3ds_io_new(&stream, io_error, io_seek, io_tell, io_read, io_write));
    std::unique_ptr<Lib3dsFile, FileDeleter> file(lib3ds_file_new());
    if (!io || !file) return false;
    if (!lib3ds_file_read(file.get(), io.get())) {
        if (why) *why = "the 3DS library could not read the file";
        return false;
    }
    // parts is a bit mask; a list that was not asked for stays empty.
    if (parts & READ_3DS_MATERIALS) collect_materials(file.get(), out);
    if (parts & READ_3DS_MESHES) {
        std::vector<Lib3dsNode*> made;
        add_missing_nodes(file.get(), &made);
        // Works out the node matrices at frame 0. It must come after the missing nodes are added
        // and before they are set to identity, because it writes their matrices too, and
        // walk_nodes needs the final ones.
        lib3ds_file_eval(file.get(), 0.0f);
        for (Lib3dsNode* n : made)
            lib3ds_matrix_identity(n->matrix);
        walk_nodes(file.get(), file->nodes, out);
    }
    if (parts & READ_3DS_CAMERAS) collect_cameras(file.get(), out);
    return true;
}

bool read_3ds_file(const char* path, unsigned parts, Data3ds* out, std::string* why) {
    *out = Data3ds();
    if (!path) return false;
    // Opened at the end, so tellg gives the size directly; the seek back to 0 is needed before
    // reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        if (why) *why = "cannot open the file";
        return false;
    }
    std::streamoff size = file.tellg();
    if (size < 0) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return read_3ds_memory(bytes.data(), bytes.size(), parts, out, why);
}

} // namespace qvk
