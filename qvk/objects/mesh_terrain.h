#pragma once
// A square grid in the x-z plane whose heights come from the brightness of
// a square 8-bit RGB or BGR height-map texture. The terrain holds a
// reference on its texture and reads the heights again at every build, so
// a new texture or new pixels show at the next build.
#include "qvk/api.h"
#include "qvk/core/default_init_allocator.h"
#include "qvk/scene/mesh.h"

#include <cstdint>
#include <vector>

namespace qvk {

class Texture;

class QVK_API MeshTerrain : public Mesh {
public:
    MeshTerrain();
    explicit MeshTerrain(VERTEX_FORMAT format);
    ~MeshTerrain() override;

    // resolution cells per side over -half_size to +half_size on x and z.
    bool set_build_params(Texture* height_map, int resolution, float height_scale, float half_size,
                          float min_height);
    Texture* get_height_map() const { return texture_; }
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;
    bool _cleanup(Renderer* renderer) override;

private:
    bool _build_terrain(int resolution, float height_scale, float half_size, float min_height);
    float elevation(int column, int row, float resolution, float height_scale);
    std::uint64_t texel_of(int k, float resolution) const;
    bool init_terrain_buffer(Texture* texture);
    void set_height_map(Texture* texture);

    int resolution_ = 0;
    float height_scale_ = 0.0f, half_size_ = 0.0f;
    std::uint64_t edge_ = 0;
    float min_height_ = 0.0f;
    DefaultInitVector<float> heights_; // written whole from the map's pixels
    Texture* texture_ = nullptr;
};

} // namespace qvk
