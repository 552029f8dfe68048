// The validate stage and the reads it makes safe.
//
// validate proves, once, everything the reads would otherwise check per
// element: each accessor's last element ends inside its view, each view inside
// its buffer's bytes, sparse indices below the accessor's count, primitive
// indices below the primitive's vertex count. Sums are formed only after a
// comparison shows they cannot overflow.
#include <algorithm>
#include <cstring>

#include "qvk/support/gltf/gltf.h"

namespace qvk::gltf {

namespace {

// --- layout -----------------------------------------------------------------------------

int matrix_rows(AccessorType type) {
    // A return of 0 doubles as the test for "not a matrix" in element_size and component_offset.
    // The matrices are square, so the same number also serves as the column count.
    switch (type) {
    case AccessorType::mat2:
        return 2;
    case AccessorType::mat3:
        return 3;
    case AccessorType::mat4:
        return 4;
    default:
        return 0;
    }
}

// Bytes between matrix columns: each column starts on a 4-byte boundary.
std::uint64_t column_stride(AccessorType type, ComponentType component) {
    // Rounds the packed column up to a multiple of 4: a u8 mat3 column has 3 bytes and takes 4, a
    // u16 mat3 column has 6 and takes 8. Columns of 4-byte components come out unchanged.
    std::uint64_t bytes = std::uint64_t(matrix_rows(type)) * component_size(component);
    return (bytes + 3) / 4 * 4;
}

// Matrix padding is counted, including that after the last column, so a u8 mat3 takes 12 bytes and
// not 9.
std::uint64_t element_size(AccessorType type, ComponentType component) {
    int rows = matrix_rows(type);
    if (rows) return column_stride(type, component) * std::uint64_t(rows);
    return std::uint64_t(accessor_components(type)) * component_size(component);
}

// Offset of component c inside an element.
std::uint64_t component_offset(AccessorType type, ComponentType component, int c) {
    // For a matrix, c counts down the columns: component 4 of a u8 mat3 is column 1, row 1, at
    // byte 1 * 4 + 1 = 5.
    int rows = matrix_rows(type);
    if (!rows) return std::uint64_t(c) * component_size(component);
    return std::uint64_t(c / rows) * column_stride(type, component) +
           std::uint64_t(c % rows) * component_size(component);
}

// A view stride of 0 means the elements are tightly packed, so the element's own size becomes the
// step.
std::uint64_t accessor_stride(const Data& data, const Accessor& a) {
    std::uint32_t s = a.view >= 0 ? data.views[a.view].stride : 0;
    return s ? s : element_size(a.type, a.component);
}

float read_component(const std::uint8_t* p, ComponentType type, bool normalized) {
    switch (type) {
    case ComponentType::i8: {
        // Signed values divide by the positive maximum, so -128 would give about -1.008; the clamp
        // brings it to -1. The i16 case does the same for -32768.
        float v = float(std::int8_t(p[0]));
        return normalized ? (v / 127.0f < -1.0f ? -1.0f : v / 127.0f) : v;
    }
    case ComponentType::u8:
        return normalized ? p[0] / 255.0f : float(p[0]);
    case ComponentType::i16: {
        // The checks don't require aligned offsets, so wider values are copied out with memcpy
        // instead of read through a cast pointer.
        std::int16_t s;
        std::memcpy(&s, p, 2);
        float v = float(s);
        return normalized ? (v / 32767.0f < -1.0f ? -1.0f : v / 32767.0f) : v;
    }
    case ComponentType::u16: {
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        return normalized ? s / 65535.0f : float(s);
    }
    case ComponentType::u32: {
        // The normalized flag plays no part here or for f32, because check_accessors rejects it on
        // both.
        std::uint32_t s;
        std::memcpy(&s, p, 4);
        return float(s);
    }
    case ComponentType::f32: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    default:
        return 0.0f;
    }
}

// The 0 for other types can't be told from a real index 0, so the type has to pass is_index_type
// beforehand.
std::uint32_t read_index_value(const std::uint8_t* p, ComponentType type) {
    switch (type) {
    case ComponentType::u8:
        return p[0];
    case ComponentType::u16: {
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        return s;
    }
    case ComponentType::u32: {
        std::uint32_t s;
        std::memcpy(&s, p, 4);
        return s;
    }
    default:
        return 0;
    }
}

// Does no range checks: the view and its buffer must exist, and the caller must have shown that
// what it reads from here lies inside the view.
const std::uint8_t* view_bytes(const Data& data, int view, std::uint64_t offset) {
    const BufferView& v = data.views[view];
    return data.buffers[v.buffer].data + v.offset + offset;
}

// --- checks -------------------------------------------------------------------------------

// `count` items `stride` apart, the last `size` bytes long, from `offset` inside `length`.
bool fits(std::uint64_t length, std::uint64_t offset, std::uint64_t count, std::uint64_t stride,
          std::uint64_t size) {
    if (count == 0) return offset <= length;
    // The first comparison must come first, since length - offset would wrap around if offset were
    // larger.
    if (offset > length || size > length - offset) return false;
    // Dividing the room avoids computing (count - 1) * stride, which could overflow. With length
    // 100, offset 4, size 12 and stride 16, room is 84 and 84 / 16 = 5, so 6 items fit and the
    // last ends at byte 96. A zero stride is let through before the division.
    std::uint64_t room = length - offset - size;
    return stride == 0 || count - 1 <= room / stride;
}

bool is_index_type(ComponentType t) {
    return t == ComponentType::u8 || t == ComponentType::u16 || t == ComponentType::u32;
}

bool check_views(const Data& data) {
    for (const BufferView& v : data.views) {
        const Buffer& b = data.buffers[v.buffer];
        if (v.stride && (v.stride < 4 || v.stride % 4)) return false;
        // The view is tested as one item of its full length. A buffer without data counts as 0
        // bytes long, so only an empty view at offset 0 passes on it.
        if (!fits(b.data ? b.data_size : 0, v.offset, 1, 0, v.length)) return false;
    }
    return true;
}

bool check_sparse(const Data& data, const Accessor& a) {
    const AccessorSparse& s = a.sparse;
    if (s.count > a.count || !is_index_type(s.indices_type)) return false;
    const BufferView& iv = data.views[s.indices_view];
    const BufferView& vv = data.views[s.values_view];
    // Sparse indices and values are read tightly packed, here and in accessor_read_vec4; the
    // stride of their views is not consulted.
    std::uint64_t isize = std::uint64_t(component_size(s.indices_type));
    std::uint64_t esize = element_size(a.type, a.component);
    if (!fits(iv.length, s.indices_offset, s.count, isize, isize) ||
        !fits(vv.length, s.values_offset, s.count, esize, esize))
        return false;
    // The index bytes may be read only now that fits has shown they lie inside their view. An
    // index equal to a.count already fails, as it would write past the output of
    // accessor_read_vec4.
    const std::uint8_t* p = view_bytes(data, s.indices_view, s.indices_offset);
    for (std::uint64_t i = 0; i < s.count; ++i)
        if (read_index_value(p + i * isize, s.indices_type) >= a.count) return false;
    return true;
}

bool check_accessors(const Data& data) {
    // An accessor without a view reads as zeros; nothing in the file holds
    // its elements, so their number is bounded by the file's size instead.
    std::uint64_t bytes = data.json_size;
    for (const Buffer& b : data.buffers)
        bytes += b.data_size;
    for (const Accessor& a : data.accessors) {
        if (a.normalized && (a.component == ComponentType::f32 || a.component == ComponentType::u32))
            return false;
        std::uint64_t esize = element_size(a.type, a.component);
        if (a.view >= 0) {
            const BufferView& v = data.views[a.view];
            if (v.stride && v.stride < esize) return false;
            // The last element needs only its own size, not a whole stride: three 12-byte elements
            // 16 apart need 44 bytes, not 48. This lets interleaved attributes end flush with
            // their view.
            if (!fits(v.length, a.offset, a.count, accessor_stride(data, a), esize)) return false;
        } else if (a.count > bytes) {
            // accessor_read_vec4 allocates four floats per element, so without this bound a tiny
            // file could demand a huge allocation.
            return false;
        }
        if (a.is_sparse && !check_sparse(data, a)) return false;
    }
    return true;
}

// Reads index data through its accessor, so check_views and check_accessors must have passed
// first. With no attributes vertices stays 0, and then only an empty index list is accepted.
bool check_primitive(const Data& data, const Primitive& p) {
    std::uint64_t vertices = 0;
    bool first = true;
    for (const Attribute& at : p.attributes) {
        std::uint64_t count = data.accessors[at.accessor].count;
        if (!first && count != vertices) return false;
        vertices = count;
        first = false;
    }
    if (p.indices < 0) return true;
    const Accessor& ia = data.accessors[p.indices];
    // Sparse index accessors are refused because accessor_read_indices reads the base view alone
    // and would miss the replaced values.
    if (ia.type != AccessorType::scalar || !is_index_type(ia.component) || ia.is_sparse || ia.normalized)
        return false;
    // Without a view every index is 0, which needs at least one vertex to point at.
    if (ia.view < 0) return ia.count == 0 || vertices > 0; // zeros
    const std::uint8_t* base = view_bytes(data, ia.view, ia.offset);
    std::uint64_t stride = accessor_stride(data, ia);
    for (std::uint64_t k = 0; k < ia.count; ++k)
        if (read_index_value(base + k * stride, ia.component) >= vertices) return false;
    return true;
}

bool check_buffers(const Data& data) {
    // Loaded data may be longer than the declared length but not shorter; a buffer declared empty
    // needs no data.
    for (const Buffer& b : data.buffers)
        if (b.byte_length && (!b.data || b.data_size < b.byte_length)) return false;
    return true;
}

} // namespace

int accessor_components(AccessorType type) {
    // Indexed by the enumerator's numeric value, so reordering AccessorType means reordering this
    // table.
    static const int components[] = {0, 1, 2, 3, 4, 4, 9, 16};
    int i = int(type);
    return i >= 0 && i < 8 ? components[i] : 0;
}

int component_size(ComponentType type) {
    switch (type) {
    case ComponentType::i8:
    case ComponentType::u8:
        return 1;
    case ComponentType::i16:
    case ComponentType::u16:
        return 2;
    case ComponentType::u32:
    case ComponentType::f32:
        return 4;
    default:
        return 0;
    }
}

// The order matters: buffers bound the views, views bound the accessors, and the primitive check
// reads through all three. Indices from one table into another are used as they are, so they must
// already be in range.
Result validate(const Data& data) {
    if (!check_buffers(data) || !check_views(data) || !check_accessors(data)) return Result::invalid_gltf;
    for (const Mesh& m : data.meshes)
        for (const Primitive& p : m.primitives)
            if (!check_primitive(data, p)) return Result::invalid_gltf;
    return Result::success;
}

// Appends four floats per element to out, keeping what it holds. Only out and index are checked
// here; the memory reads rely on validate having succeeded. Of a mat3 or mat4, just the first four
// components are kept.
bool accessor_read_vec4(const Data& data, int index, std::vector<float>* out) {
    if (!out || index < 0 || std::size_t(index) >= data.accessors.size()) return false;
    const Accessor& a = data.accessors[index];
    const int n = std::min(accessor_components(a.type), 4);
    std::uint64_t offsets[4] = {};
    // Computed once, as the offsets are equal for every element; a u8 mat2 gives 0, 1, 4, 5
    // because of the column padding.
    for (int c = 0; c < n; ++c)
        offsets[c] = component_offset(a.type, a.component, c);
    const std::size_t start = out->size();
    out->resize(start + std::size_t(a.count) * 4);
    // Taken after the resize, which may move the vector's storage.
    float* dst = out->data() + start;
    auto read_element = [&](const std::uint8_t* p, float* e) {
        for (int c = 0; c < n; ++c)
            e[c] = read_component(p + offsets[c], a.component, a.normalized);
    };
    if (a.view >= 0) {
        const std::uint8_t* base = view_bytes(data, a.view, a.offset);
        const std::uint64_t stride = accessor_stride(data, a);
        for (std::uint64_t k = 0; k < a.count; ++k) {
            float* e = dst + k * 4;
            // Defaults go in first and read_element overwrites the n components present, so a
            // scalar 0.5 becomes (0.5, 0, 0, 1).
            e[0] = e[1] = e[2] = 0.0f;
            e[3] = 1.0f;
            read_element(base + k * stride, e);
        }
    } else {
        // Zeros in the accessor's components; a vec4 still reads w = 0.
        for (std::uint64_t k = 0; k < a.count; ++k) {
            float* e = dst + k * 4;
            e[0] = e[1] = e[2] = 0.0f;
            e[3] = n == 4 ? 0.0f : 1.0f;
        }
    }
    // Runs after the base pass, whose values it replaces. Components the type lacks keep the
    // defaults written there, and if an index repeats, the later entry wins.
    if (a.is_sparse) {
        const AccessorSparse& s = a.sparse;
        const std::uint64_t isize = std::uint64_t(component_size(s.indices_type));
        const std::uint64_t esize = element_size(a.type, a.component);
        const std::uint8_t* ip = view_bytes(data, s.indices_view, s.indices_offset);
        const std::uint8_t* vp = view_bytes(data, s.values_view, s.values_offset);
        for (std::uint64_t i = 0; i < s.count; ++i)
            read_element(vp + i * esize,
                         dst + std::uint64_t(read_index_value(ip + i * isize, s.indices_type)) * 4);
    }
    return true;
}

bool accessor_read_indices(const Data& data, int index, std::vector<std::uint32_t>* out) {
    if (!out || index < 0 || std::size_t(index) >= data.accessors.size()) return false;
    const Accessor& a = data.accessors[index];
    if (!is_index_type(a.component) || a.type != AccessorType::scalar) return false;
    const std::size_t start = out->size();
    // The zero fill is already the full result for an accessor without a view.
    out->resize(start + std::size_t(a.count), 0);
    if (a.view < 0) return true;
    const std::uint8_t* base = view_bytes(data, a.view, a.offset);
    const std::uint64_t stride = accessor_stride(data, a);
    for (std::uint64_t k = 0; k < a.count; ++k)
        (*out)[start + k] = read_index_value(base + k * stride, a.component);
    return true;
}

std::array<float, 16> node_local_matrix(const Node& node) {
    if (node.has_matrix) return node.matrix;
    // The quaternion is stored x, y, z, w and is not normalized here; the formula below gives a
    // pure rotation only for unit length. For 90 degrees about z, z = w = 0.7071, and the first
    // column becomes (0, sx, 0).
    const float x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const float sx = node.scale[0], sy = node.scale[1], sz = node.scale[2];
    // T * R * S, column-major.
    return {(1 - 2 * (y * y + z * z)) * sx,
            2 * (x * y + z * w) * sx,
            2 * (x * z - y * w) * sx,
            0,
            2 * (x * y - z * w) * sy,
            (1 - 2 * (x * x + z * z)) * sy,
            2 * (y * z + x * w) * sy,
            0,
            2 * (x * z + y * w) * sz,
            2 * (y * z - x * w) * sz,
            (1 - 2 * (x * x + y * y)) * sz,
            0,
            node.translation[0],
            node.translation[1],
            node.translation[2],
            1};
}

// Walks from the node up to its root, multiplying each parent's local matrix on the left. A child
// moved by 1 under a parent with scale 2 and translation 5 ends up at 2 * 1 + 5 = 7. An index out
// of range gives the local matrix of a default Node.
std::array<float, 16> node_world_matrix(const Data& data, int node) {
    if (node < 0 || std::size_t(node) >= data.nodes.size()) return node_local_matrix(Node());
    std::array<float, 16> m = node_local_matrix(data.nodes[node]);
    // Parse proved the parent chain ends; the step bound is a second guard.
    std::size_t steps = 0;
    for (int p = data.nodes[node].parent; p >= 0 && steps <= data.nodes.size();
         p = data.nodes[p].parent, ++steps) {
        const std::array<float, 16> parent = node_local_matrix(data.nodes[p]);
        // The product goes into a separate array because m is still being read until the last
        // element is done.
        std::array<float, 16> r{};
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += parent[k * 4 + row] * m[c * 4 + k];
                r[c * 4 + row] = sum;
            }
        m = r;
    }
    return m;
}

} // namespace qvk::gltf
