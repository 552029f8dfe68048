// MeshTerrain.
#include "qvk/objects/mesh_terrain.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_registry_private.h"
#include "qvk/gpu/texture.h"
#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include <immintrin.h>

namespace qvk {

namespace {

// The normals (x[k], 1, z[k]) made unit length in place, y[k] receiving the
// middle component: the steps of vec3::normalize four at a time, which the
// correctly rounded square root and division make the same to the bit.
void normalize_up_normals(float* x, float* y, float* z, std::uint64_t count) {
    std::uint64_t k = 0;
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (; k + 4 <= count; k += 4) {
        const __m128 nx = _mm_loadu_ps(x + k), nz = _mm_loadu_ps(z + k);
        const __m128 sq =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(one, one)), _mm_mul_ps(nz, nz));
        const __m128 scale = _mm_andnot_ps(_mm_cmpeq_ps(sq, zero), _mm_div_ps(one, _mm_sqrt_ps(sq)));
        _mm_storeu_ps(x + k, _mm_mul_ps(nx, scale));
        _mm_storeu_ps(y + k, _mm_mul_ps(one, scale));
        _mm_storeu_ps(z + k, _mm_mul_ps(nz, scale));
    }
    for (; k < count; ++k) {
        vec3 nn(x[k], 1.0f, z[k]);
        nn.normalize();
        x[k] = nn.x, y[k] = nn.y, z[k] = nn.z;
    }
}

} // namespace

MeshTerrain::MeshTerrain() {
    set_type(NODE_TYPE_MESH_TERRAIN);
    update_build_state(true);
}

MeshTerrain::MeshTerrain(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_TERRAIN);
    update_build_state(true);
}

MeshTerrain::~MeshTerrain() {
    heights_ = {};
    set_height_map(nullptr);
    Mesh::_cleanup(nullptr);
}

void MeshTerrain::set_height_map(Texture* texture) {
    // The new reference first: setting the texture already held must not free it.
    if (texture) texture->add_ref();
    if (texture_ && node_registry_contains(texture_)) texture_->release(nullptr);
    texture_ = texture;
}

bool MeshTerrain::set_build_params(Texture* height_map, int resolution, float height_scale, float half_size,
                                   float min_height) {
    set_height_map(height_map);
    resolution_ = resolution, height_scale_ = height_scale, half_size_ = half_size, min_height_ = min_height;
    update_build_state(true);
    return true;
}

bool MeshTerrain::build(Node*) {
    return generator::build(*this, "MeshTerrain", [this] {
        return _build_terrain(resolution_, height_scale_, half_size_, min_height_);
    });
}

bool MeshTerrain::_cleanup(Renderer* renderer) {
    heights_ = {};
    edge_ = 0;
    set_height_map(nullptr);
    return Mesh::_cleanup(renderer);
}

bool MeshTerrain::init_terrain_buffer(Texture* texture) {
    heights_.clear();
    edge_ = 0;
    LogMgr& log = LogMgr::get();
    if (!texture) {
        log.tracef_warning("MeshTerrain %s - no height map: the terrain is flat.", get_name());
        return false;
    }
    const std::uint64_t w = texture->get_width(), h = texture->get_height();
    const PIXEL_FORMAT format = texture->get_pixel_format();
    const unsigned char* pixels = texture->get_pixmap_u8_ptr();
    if (w != h || w == 0) {
        log.tracef_warning("MeshTerrain %s - the height map is %lux%lu, not square: the terrain is flat.",
                           get_name(), static_cast<unsigned long>(w), static_cast<unsigned long>(h));
        return false;
    }
    if (format != PIXEL_FORMAT_RGB_U8 && format != PIXEL_FORMAT_BGR_U8) {
        log.tracef_warning(
            "MeshTerrain %s - the height map's pixel format %d is not 8-bit RGB or BGR: the terrain "
            "is flat.",
            get_name(), static_cast<int>(format));
        return false;
    }
    if (!pixels) {
        log.tracef_warning("MeshTerrain %s - the height map has no 8-bit pixels: the terrain is flat.",
                           get_name());
        return false;
    }
    try {
        heights_.resize(generator::mul(w, w));
    } catch (const std::exception&) {
        heights_ = {};
        log.tracef_warning("MeshTerrain %s - no memory for a %lux%lu height buffer: the terrain is flat.",
                           get_name(), static_cast<unsigned long>(w), static_cast<unsigned long>(w));
        return false;
    }
    // Luma weights on red, green and blue, wherever the format puts them.
    const bool bgr = format == PIXEL_FORMAT_BGR_U8;
    const float wr = 0.3f / 255.0f, wg = 0.59f / 255.0f, wb = 0.11f / 255.0f;
    const float w0 = bgr ? wb : wr, w2 = bgr ? wr : wb;
    // Each channel's weighted value by byte, the same products the sum takes.
    float weighted[3][256];
    for (int v = 0; v < 256; ++v)
        weighted[0][v] = static_cast<float>(v) * w0, weighted[1][v] = static_cast<float>(v) * wg,
        weighted[2][v] = static_cast<float>(v) * w2;
    float* out = heights_.data();
    for (std::uint64_t i = 0; i < heights_.size(); ++i) {
        const unsigned char* t = pixels + 3 * i;
        out[i] = weighted[0][t[0]] + weighted[1][t[1]] + weighted[2][t[2]];
    }
    edge_ = w;
    return true;
}

// The texel row or column that grid line k of `resolution` reads.
std::uint64_t MeshTerrain::texel_of(int k, float resolution) const {
    const float span = static_cast<float>(edge_ - 1);
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(static_cast<float>(k) / resolution * span),
                                   edge_ - 1);
}

float MeshTerrain::elevation(int column, int row, float resolution, float height_scale) {
    if (edge_ == 0) return 0.0f;
    return height_scale * heights_[texel_of(row, resolution) * edge_ + texel_of(column, resolution)];
}

bool MeshTerrain::_build_terrain(int resolution, float a, float b, float c) {
    if (!generator::finite_sizes(*this, "MeshTerrain", {a, b, c})) return false;
    if (resolution < 1 || b <= 0.0f) {
        LogMgr::get().tracef_error("MeshTerrain %s - resolution %d and half size %g make no grid.",
                                   get_name(), resolution, static_cast<double>(b));
        free_mesh_data();
        return false;
    }
    const std::uint64_t r = generator::count(resolution), n = r + 1;
    const std::uint64_t cells = generator::mul(r, r);
    if (!generator::allocate(*this, generator::mul(n, n), generator::mul(cells, 2),
                             generator::FILL_WRITTEN_WHOLE))
        return false;
    if (!generator::allocate_quad_edges(*this, cells, generator::FILL_WRITTEN_WHOLE)) return false;
    // Read at every build: the host may have set another texture or changed its pixels.
    init_terrain_buffer(texture_);
    MeshData& d = *get_mesh_data();
    const float e = 2.0f * b / static_cast<float>(r);
    const float fr = static_cast<float>(r);
    // The grid's heights first: the normals need each point's neighbours.
    // Grid line k reads texel line texel_of(k) whether it is a row or a
    // column: one table serves both, as elevation() would give per point.
    std::unique_ptr<float[]> heights(new float[n * n]);
    if (edge_ != 0) {
        std::vector<std::uint64_t> texel(n);
        for (std::uint64_t k = 0; k <= r; ++k)
            texel[k] = texel_of(static_cast<int>(k), fr);
        for (std::uint64_t i = 0; i <= r; ++i) {
            const float* line = &heights_[texel[i] * edge_];
            for (std::uint64_t j = 0; j <= r; ++j)
                heights[i * n + j] = std::max(a * line[texel[j]], c);
        }
    } else {
        std::fill_n(heights.get(), n * n, std::max(0.0f, c));
    }
    // Central differences of the heights, one-sided on the border: the
    // spans between the two neighbours of each row or column. What depends
    // on the column alone is worked out once for every row.
    std::vector<float> inverse_span(n), column_x(n), column_u(n);
    for (std::uint64_t k = 0; k <= r; ++k) {
        inverse_span[k] = 1.0f / (static_cast<float>(std::min(k + 1, r) - (k == 0 ? 0 : k - 1)) * e);
        column_x[k] = static_cast<float>(k) * e - b;
        column_u[k] = static_cast<float>(k) / fr;
    }
    std::vector<float> slope_x(n), slope_z(n), normal_y(n);
    generator::VertexWriter out(d);
    for (std::uint64_t i = 0; i <= r; ++i) {
        const float* above = &heights[(i == 0 ? 0 : i - 1) * n];
        const float* here = &heights[i * n];
        const float* below = &heights[std::min(i + 1, r) * n];
        const float z = static_cast<float>(i) * e - b, v = static_cast<float>(i) / fr;
        // The two border columns apart, the loops run without a branch.
        slope_x[0] = -(here[1] - here[0]) * inverse_span[0];
        for (std::uint64_t j = 1; j < r; ++j)
            slope_x[j] = -(here[j + 1] - here[j - 1]) * inverse_span[j];
        slope_x[r] = -(here[r] - here[r - 1]) * inverse_span[r];
        for (std::uint64_t j = 0; j <= r; ++j)
            slope_z[j] = -(below[j] - above[j]) * inverse_span[i];
        normalize_up_normals(slope_x.data(), normal_y.data(), slope_z.data(), n);
        out.set_run(i * n, n, [&](std::uint64_t j) {
            return generator::VertexWriter::Record{vec3(column_x[j], here[j], z),
                                                   vec3(slope_x[j], normal_y[j], slope_z[j]),
                                                   vec4(column_u[j], v, 1.0f, 1.0f), generator::kWhite};
        });
    }
    generator::FaceWriter faces(d);
    generator::QuadEdgeWriter edges(d);
    const auto row = static_cast<std::uint32_t>(n);
    const std::uint32_t cell_faces[6] = {0, row + 1, 1, 0, row, row + 1};
    const std::uint32_t cell_corners[4] = {0, row, row + 1, 1};
    for (std::uint64_t i = 0; i < r; ++i) {
        const auto a = static_cast<std::uint32_t>(i * n);
        faces.set_row(2 * i * r, a, r, cell_faces);
        edges.row(i * r, a, r, cell_corners);
    }
    return true;
}

bool MeshTerrain::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
