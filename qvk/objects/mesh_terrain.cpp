// MeshTerrain.
#include "qvk/objects/mesh_terrain.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_registry.h"
#include "qvk/gpu/texture.h"
#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <new>

namespace qvk {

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
    for (std::uint64_t i = 0; i < heights_.size(); ++i) {
        const unsigned char* t = pixels + 3 * i;
        heights_[i] =
            static_cast<float>(t[0]) * w0 + static_cast<float>(t[1]) * wg + static_cast<float>(t[2]) * w2;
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
    std::vector<float> heights(n * n, std::max(0.0f, c));
    if (edge_ != 0) {
        std::vector<std::uint64_t> texel(n);
        for (std::uint64_t k = 0; k <= r; ++k)
            texel[k] = texel_of(static_cast<int>(k), fr);
        for (std::uint64_t i = 0; i <= r; ++i) {
            const float* line = &heights_[texel[i] * edge_];
            for (std::uint64_t j = 0; j <= r; ++j)
                heights[i * n + j] = std::max(a * line[texel[j]], c);
        }
    }
    // Central differences of the heights, one-sided on the border: the
    // spans between the two neighbours of each row or column.
    std::vector<float> inverse_span(n);
    for (std::uint64_t k = 0; k <= r; ++k)
        inverse_span[k] = 1.0f / (static_cast<float>(std::min(k + 1, r) - (k == 0 ? 0 : k - 1)) * e);
    generator::VertexWriter out(d);
    for (std::uint64_t i = 0; i <= r; ++i) {
        const float* above = &heights[(i == 0 ? 0 : i - 1) * n];
        const float* here = &heights[i * n];
        const float* below = &heights[std::min(i + 1, r) * n];
        const float z = static_cast<float>(i) * e - b, v = static_cast<float>(i) / fr;
        for (std::uint64_t j = 0; j <= r; ++j) {
            const std::uint64_t left = j == 0 ? 0 : j - 1, right = std::min(j + 1, r);
            vec3 nn(-(here[right] - here[left]) * inverse_span[j], 1.0f,
                    -(below[j] - above[j]) * inverse_span[i]);
            nn.normalize();
            out.set(i * n + j, vec3(static_cast<float>(j) * e - b, here[j], z), nn,
                    vec4(static_cast<float>(j) / fr, v, 1.0f, 1.0f), generator::kWhite);
        }
    }
    generator::FaceWriter faces(d);
    generator::QuadEdgeWriter edges(d);
    std::uint64_t k = 0;
    for (std::uint64_t i = 0; i < r; ++i) {
        for (std::uint64_t j = 0; j < r; ++j, ++k) {
            const auto a0 = static_cast<std::uint32_t>(i * n + j);
            const std::uint32_t b0 = a0 + 1, d0 = a0 + static_cast<std::uint32_t>(n), e0 = d0 + 1;
            faces.set(2 * k, a0, e0, b0);
            faces.set(2 * k + 1, a0, d0, e0);
            edges.cell(k, a0, d0, e0, b0);
        }
    }
    return true;
}

bool MeshTerrain::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
