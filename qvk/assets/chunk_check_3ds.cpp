// A chunk is a 16-bit id and a 32-bit length that counts its 6-byte header,
// its own data and its sub-chunks. The library walks sub-chunks by adding
// lengths, so a length below 6 stops it forever and one past its parent reads
// its neighbours; it loops over stored counts with no look at the bytes left.
// The table below names, for each chunk the library reads, what its data
// starts with; unknown chunks are skipped by the library and here alike.
#include "qvk/assets/chunk_check_3ds.h"

#include <map>
#include <vector>

namespace qvk {

namespace {

constexpr std::uint32_t kHeader = 6;
constexpr std::size_t kNameBuffer = 64;      // the library's name fields
constexpr std::size_t kSceneNameBuffer = 13; // the keyframe header's scene name
constexpr std::uint16_t kNoParent = 65535;
// Real files nest a few levels; a deeper tree is damage, and the walk recurses.
constexpr int kMaxDepth = 32;

enum class Kind {
    container,     // sub-chunks only
    named,         // a name, then sub-chunks
    fixed_then,    // `size` bytes, then sub-chunks
    leaf,          // at least `size` bytes
    name_leaf,     // a name
    points,        // u16 count, 12 bytes each
    flags,         // u16 count, 2 bytes each
    texels,        // u16 count, 8 bytes each
    faces,         // u16 count, 8 bytes each, then sub-chunks
    face_material, // a name, u16 count, u16 face indices
    smoothing,     // u32 per face
    box_map,       // six names
    node_header,   // a name, three u16
    node_id,       // u16
    kf_header,     // u16, a name, u32
    track,         // animation keys of `size` bytes of value each (0xFF: a name)
};

struct ChunkRule {
    std::uint16_t id;
    Kind kind;
    std::uint32_t size;
};

constexpr std::uint32_t kNameValue = 0xFF;

// clang-format off
constexpr ChunkRule kRules[] = {
    {0x4D4D, Kind::container, 0},   {0x3D3D, Kind::container, 0},   {0xC23D, Kind::container, 0},
    {0x0002, Kind::leaf, 4},        {0x3D3E, Kind::leaf, 4},        {0x0100, Kind::leaf, 4},
    {0x0010, Kind::leaf, 12},       {0x0011, Kind::leaf, 3},        {0x0012, Kind::leaf, 3},
    {0x0013, Kind::leaf, 12},       {0x0030, Kind::leaf, 2},        {0x0031, Kind::leaf, 4},
    {0x2100, Kind::container, 0},   {0x1400, Kind::leaf, 2},        {0x1420, Kind::leaf, 2},
    {0x1450, Kind::leaf, 4},        {0x1460, Kind::leaf, 4},        {0x1410, Kind::leaf, 4},
    {0x1100, Kind::name_leaf, 0},   {0x1200, Kind::container, 0},   {0x1300, Kind::fixed_then, 4},
    {0x2200, Kind::fixed_then, 16}, {0x2210, Kind::leaf, 0},        {0x2302, Kind::fixed_then, 16},
    {0x2300, Kind::fixed_then, 16}, {0x7001, Kind::fixed_then, 14}, {0x7011, Kind::leaf, 0},
    {0x7012, Kind::leaf, 55},       {0x7020, Kind::leaf, 8},
    {0x3000, Kind::container, 0},   {0x3010, Kind::leaf, 16},       {0x3020, Kind::leaf, 16},
    {0x3030, Kind::leaf, 16},       {0x3040, Kind::leaf, 16},       {0x3050, Kind::leaf, 16},
    {0x3060, Kind::leaf, 16},       {0x3070, Kind::leaf, 28},       {0x3080, Kind::leaf, 11},
    {0x2310, Kind::leaf, 0},        {0x1500, Kind::leaf, 12},
    // materials
    {0xAFFF, Kind::container, 0},   {0xA000, Kind::name_leaf, 0},
    {0xA010, Kind::container, 0},   {0xA020, Kind::container, 0},   {0xA030, Kind::container, 0},
    {0xA040, Kind::container, 0},   {0xA041, Kind::container, 0},   {0xA042, Kind::container, 0},
    {0xA050, Kind::container, 0},   {0xA052, Kind::container, 0},   {0xA053, Kind::container, 0},
    {0xA084, Kind::container, 0},   {0xA087, Kind::leaf, 4},        {0xA100, Kind::leaf, 2},
    {0xA200, Kind::container, 0},   {0xA33A, Kind::container, 0},   {0xA210, Kind::container, 0},
    {0xA230, Kind::container, 0},   {0xA204, Kind::container, 0},   {0xA33C, Kind::container, 0},
    {0xA33D, Kind::container, 0},   {0xA220, Kind::container, 0},   {0xA33E, Kind::container, 0},
    {0xA340, Kind::container, 0},   {0xA342, Kind::container, 0},   {0xA344, Kind::container, 0},
    {0xA346, Kind::container, 0},   {0xA348, Kind::container, 0},   {0xA34A, Kind::container, 0},
    {0xA34C, Kind::container, 0},   {0xA300, Kind::name_leaf, 0},   {0xA351, Kind::leaf, 2},
    {0xA353, Kind::leaf, 4},        {0xA354, Kind::leaf, 4},        {0xA356, Kind::leaf, 4},
    {0xA358, Kind::leaf, 4},        {0xA35A, Kind::leaf, 4},        {0xA35C, Kind::leaf, 4},
    {0xA360, Kind::leaf, 3},        {0xA362, Kind::leaf, 3},        {0xA364, Kind::leaf, 3},
    {0xA366, Kind::leaf, 3},        {0xA310, Kind::leaf, 4},
    // objects
    {0x4000, Kind::named, 0},       {0x4100, Kind::container, 0},
    {0x4110, Kind::points, 0},      {0x4111, Kind::flags, 0},       {0x4120, Kind::faces, 0},
    {0x4130, Kind::face_material, 0}, {0x4150, Kind::smoothing, 0}, {0x4190, Kind::box_map, 0},
    {0x4140, Kind::texels, 0},      {0x4160, Kind::leaf, 48},       {0x4165, Kind::leaf, 1},
    {0x4170, Kind::leaf, 92},
    {0x4600, Kind::fixed_then, 12}, {0x4610, Kind::fixed_then, 20}, {0x4659, Kind::leaf, 4},
    {0x465A, Kind::leaf, 4},        {0x465B, Kind::leaf, 4},        {0x4656, Kind::leaf, 4},
    {0x4658, Kind::leaf, 4},        {0x4680, Kind::leaf, 0},        {0x4652, Kind::leaf, 0},
    {0x4627, Kind::leaf, 0},        {0x4654, Kind::leaf, 4},        {0x465C, Kind::leaf, 4},
    {0x4657, Kind::leaf, 4},        {0x4690, Kind::leaf, 8},
    {0x4700, Kind::fixed_then, 32}, {0x4720, Kind::leaf, 8},
    // keyframes
    {0xB000, Kind::container, 0},   {0xB00A, Kind::kf_header, 0},  {0xB008, Kind::leaf, 8},
    {0xB009, Kind::leaf, 4},        {0xB001, Kind::container, 0},   {0xB002, Kind::container, 0},
    {0xB003, Kind::container, 0},   {0xB004, Kind::container, 0},   {0xB005, Kind::container, 0},
    {0xB006, Kind::container, 0},   {0xB007, Kind::container, 0},   {0xB010, Kind::node_header, 0},
    {0xB030, Kind::node_id, 0},     {0xB011, Kind::name_leaf, 0},   {0xB013, Kind::leaf, 12},
    {0xB014, Kind::leaf, 24},       {0xB015, Kind::leaf, 4},
    {0xB020, Kind::track, 12},      {0xB021, Kind::track, 16},      {0xB022, Kind::track, 12},
    {0xB023, Kind::track, 4},       {0xB024, Kind::track, 4},       {0xB025, Kind::track, 12},
    {0xB026, Kind::track, kNameValue}, {0xB027, Kind::track, 4},    {0xB028, Kind::track, 4},
    {0xB029, Kind::track, 0},
};
// clang-format on

// Chunks whose data change what later checks compare against (counts, the
// node list) are read by the library only inside one kind of parent. Met
// anywhere else they make the file refused: the library may skip them there,
// or read them in a way the walk does not follow, and no writer puts them
// there. kAnyNode stands for the node tags.
constexpr std::uint16_t kAnyNode = 0xB0FF;
struct ParentRule {
    std::uint16_t id;
    std::uint16_t parent;
};
// clang-format off
constexpr ParentRule kParents[] = {
    {0x3D3D, 0}, {0x3D3D, 0x4D4D}, {0x3D3D, 0xC23D}, {0x4000, 0x3D3D}, {0xAFFF, 0x3D3D}, {0x4100, 0x4000}, {0x4600, 0x4000}, {0x4700, 0x4000},
    {0x4110, 0x4100}, {0x4111, 0x4100}, {0x4120, 0x4100}, {0x4140, 0x4100}, {0x4160, 0x4100},
    {0x4165, 0x4100}, {0x4170, 0x4100}, {0x4130, 0x4120}, {0x4150, 0x4120}, {0x4190, 0x4120},
    {0xB000, 0x4D4D}, {0xB000, 0xC23D}, {0xB00A, 0xB000}, {0xB001, 0xB000}, {0xB002, 0xB000}, {0xB003, 0xB000},
    {0xB004, 0xB000}, {0xB005, 0xB000}, {0xB006, 0xB000}, {0xB007, 0xB000},
    {0xB010, kAnyNode}, {0xB030, kAnyNode}, {0xB011, kAnyNode}, {0xB013, kAnyNode}, {0xB014, kAnyNode},
    {0xB015, kAnyNode}, {0xB020, kAnyNode}, {0xB021, kAnyNode}, {0xB022, kAnyNode}, {0xB023, kAnyNode},
    {0xB024, kAnyNode}, {0xB025, kAnyNode}, {0xB026, kAnyNode}, {0xB027, kAnyNode}, {0xB028, kAnyNode},
    {0xB029, kAnyNode},
};
// clang-format on

bool read_inside(std::uint16_t id, std::uint16_t container) {
    bool ruled = false;
    for (const ParentRule& r : kParents) {
        if (r.id != id) continue;
        ruled = true;
        if (r.parent == kAnyNode ? container >= 0xB001 && container <= 0xB007 : r.parent == container) return true;
    }
    return !ruled;
}

const ChunkRule* rule_for(std::uint16_t id) {
    for (const ChunkRule& r : kRules)
        if (r.id == id) return &r;
    return nullptr;
}

std::uint16_t u16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// A node's id starts as its number among the nodes of its keyframe section
// and its parent as 0, as the library sets them before reading the node's
// chunks: a node without id or header chunk links as the library links it.
struct NodeLink {
    std::uint16_t id = 0;
    std::uint16_t parent = 0;
    // The library reads a second morph track of a node over the first and
    // crashes; no track kind may come twice in a node.
    std::uint16_t tracks = 0;
};

struct Walker {
    const std::uint8_t* bytes = nullptr;
    std::string* why = nullptr;
    // The mesh being read: what its face indices must stay below.
    std::uint32_t points = 0, faces = 0;
    std::uint32_t max_face_point = 0;
    bool has_faces = false;
    std::vector<NodeLink> nodes;
    int depth = 0;
    std::uint16_t node_number = 0;
    // The node whose own chunks are being read; -1 elsewhere, where the
    // library does not take node chunks as a node's.
    int current_node = -1;
    std::uint16_t container = 0; // the id of the chunk whose sub-chunks are walked

    bool fail(const char* reason, std::uint64_t at) {
        if (why) *why = std::string(reason) + " at byte " + std::to_string(at);
        return false;
    }

    // A name ending inside [at, end) and fitting the library's buffer; `at` moves past it.
    bool name(std::uint64_t& at, std::uint64_t end, std::size_t buffer = kNameBuffer) {
        for (std::uint64_t i = at; i < end; ++i)
            if (bytes[i] == 0) {
                if (i - at >= buffer) return fail("name too long", at);
                at = i + 1;
                return true;
            }
        return fail("name not ended", at);
    }

    bool counted(std::uint64_t at, std::uint64_t end, std::uint32_t each, std::uint32_t* count) {
        if (end - at < 2) return fail("count missing", at);
        *count = u16(bytes + at);
        if (std::uint64_t(*count) * each > end - at - 2) return fail("count beyond its chunk", at);
        return true;
    }

    bool track(std::uint64_t at, std::uint64_t end, std::uint32_t value_size) {
        // flags, two unused words of 32 bits, the key count
        if (end - at < 14) return fail("track header short", at);
        std::uint32_t keys = u32(bytes + at + 10);
        at += 14;
        if (keys > (end - at) / 6) return fail("key count beyond its chunk", at);
        for (std::uint32_t k = 0; k < keys; ++k) {
            if (end - at < 6) return fail("key short", at);
            std::uint16_t flags = u16(bytes + at + 4);
            at += 6;
            for (int bit = 0; bit < 5; ++bit)
                if (flags & (1u << bit)) at += 4;
            if (at > end) return fail("key short", at);
            if (value_size == kNameValue) {
                if (!name(at, end)) return false;
            } else {
                if (end - at < value_size) return fail("key value short", at);
                at += value_size;
            }
        }
        return true;
    }

    bool node_links() {
        std::map<std::uint16_t, std::uint16_t> parent_of;
        for (const NodeLink& n : nodes) {
            if (n.id == n.parent) return fail("node is its own parent", 0);
            if (!parent_of.emplace(n.id, n.parent).second) return fail("node id used twice", 0);
        }
        for (const auto& [id, parent] : parent_of) {
            std::uint16_t at = parent;
            for (std::size_t steps = 0; at != kNoParent; ++steps) {
                auto it = parent_of.find(at);
                if (it == parent_of.end()) break;
                if (steps > parent_of.size() || it->second == id) return fail("node parents form a cycle", 0);
                at = it->second;
            }
        }
        return true;
    }

    bool data(const ChunkRule& r, std::uint64_t at, std::uint64_t end) {
        std::uint32_t n = 0;
        switch (r.kind) {
        case Kind::container:
            return children(at, end);
        case Kind::named:
            return name(at, end) && children(at, end);
        case Kind::fixed_then:
            if (end - at < r.size) return fail("chunk data short", at);
            return children(at + r.size, end);
        case Kind::leaf:
            return end - at >= r.size || fail("chunk data short", at);
        case Kind::name_leaf:
            return name(at, end);
        case Kind::points:
            if (!counted(at, end, 12, &n)) return false;
            points = n;
            return true;
        case Kind::flags:
            return counted(at, end, 2, &n);
        case Kind::texels:
            return counted(at, end, 8, &n);
        case Kind::faces:
            if (!counted(at, end, 8, &n)) return false;
            faces = n;
            has_faces = true;
            max_face_point = 0;
            for (std::uint32_t f = 0; f < n; ++f)
                for (int k = 0; k < 3; ++k) {
                    std::uint32_t p = u16(bytes + at + 2 + 8 * f + 2 * k);
                    if (p > max_face_point) max_face_point = p;
                }
            return children(at + 2 + std::uint64_t(n) * 8, end);
        case Kind::face_material: {
            if (!name(at, end) || !counted(at, end, 2, &n)) return false;
            for (std::uint32_t i = 0; i < n; ++i)
                if (u16(bytes + at + 2 + 2 * i) >= faces)
                    return fail("face material index past the faces", at);
            return true;
        }
        case Kind::smoothing:
            return (end - at) / 4 >= faces || fail("smoothing groups short", at);
        case Kind::box_map:
            for (int i = 0; i < 6; ++i)
                if (!name(at, end)) return false;
            return true;
        case Kind::node_header:
            if (!name(at, end)) return false;
            if (end - at < 6) return fail("node header short", at);
            if (current_node >= 0) nodes[current_node].parent = u16(bytes + at + 4);
            return true;
        case Kind::node_id:
            if (end - at < 2) return fail("node id short", at);
            if (current_node >= 0) nodes[current_node].id = u16(bytes + at);
            return true;
        case Kind::kf_header:
            if (end - at < 2) return fail("keyframe header short", at);
            at += 2;
            if (!name(at, end, kSceneNameBuffer)) return false;
            return end - at >= 4 || fail("keyframe header short", at);
        case Kind::track:
            if (current_node >= 0) {
                const auto bit = std::uint16_t(1u << (r.id - 0xB020));
                if (nodes[current_node].tracks & bit) return fail("track repeated in a node", at);
                nodes[current_node].tracks |= bit;
            }
            return track(at, end, r.size);
        }
        return true;
    }

    bool mesh_end(std::uint64_t at) {
        if (has_faces && faces > 0 && max_face_point >= points)
            return fail("face index past the vertices", at);
        return true;
    }

    bool chunk(std::uint64_t at, std::uint64_t parent_end) {
        if (parent_end - at < kHeader) return fail("chunk header cut", at);
        const std::uint16_t id = u16(bytes + at);
        const std::uint64_t length = u32(bytes + at + 2);
        if (length < kHeader || length > parent_end - at) return fail("chunk length outside its parent", at);
        const ChunkRule* r = rule_for(id);
        if (!r) return true;
        if (!read_inside(id, container)) return fail("chunk out of its place", at);
        const bool mesh = id == 0x4100;
        const bool node = id >= 0xB001 && id <= 0xB007;
        // A mesh's counts are its own: one met inside it (which the library
        // would not read) must not stand in for them.
        const std::uint32_t outer_points = points, outer_faces = faces, outer_max = max_face_point;
        const bool outer_has_faces = has_faces;
        if (mesh) {
            points = faces = max_face_point = 0;
            has_faces = false;
        }
        if (id == 0xB000) node_number = 0;
        if (node) nodes.push_back(NodeLink{node_number++, 0, 0});
        const int outer_node = current_node;
        // A node's own chunks are its leaves; any chunk with sub-chunks
        // below it starts a context that is not the node's.
        const bool has_children = r->kind == Kind::container || r->kind == Kind::named ||
                                  r->kind == Kind::fixed_then || r->kind == Kind::faces;
        if (node) current_node = int(nodes.size()) - 1;
        else if (has_children) current_node = -1;
        const std::uint16_t outer_container = container;
        container = id;
        const bool read = data(*r, at + kHeader, at + length);
        container = outer_container;
        current_node = outer_node;
        if (!read) return false;
        if (!mesh) return true;
        const bool whole = mesh_end(at);
        points = outer_points;
        faces = outer_faces;
        max_face_point = outer_max;
        has_faces = outer_has_faces;
        return whole;
    }

    bool children(std::uint64_t at, std::uint64_t end) {
        if (++depth > kMaxDepth) return fail("chunks nested too deep", at);
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth};
        while (at < end) {
            // The library's walk takes a chunk id of 0 as the end of the list:
            // what follows is never read, so it is not checked either.
            if (end - at >= 2 && u16(bytes + at) == 0) return true;
            if (!chunk(at, end)) return false;
            at += u32(bytes + at + 2);
        }
        return true;
    }
};

} // namespace

bool chunk_check_3ds(const void* data, std::size_t size, std::string* why) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    Walker w;
    w.bytes = bytes;
    w.why = why;
    if (!bytes || size < kHeader) return w.fail("file shorter than a chunk", 0);
    const std::uint16_t id = u16(bytes);
    if (id != 0x4D4D && id != 0x3D3D && id != 0xC23D) return w.fail("not a 3DS file", 0);
    return w.chunk(0, size) && w.node_links();
}

} // namespace qvk
