#pragma once
// The process-wide registry of materials: creates them, names them, holds one
// reference on each and finds them by id, name or index. Model loaders make
// their materials here.
#include "qvk/api.h"
#include "qvk/core/resource_mgr.h"

#include <atomic>
#include <cstdint>

namespace qvk {

class Material;
class Renderer;

class QVK_API MaterialMgr : public ResourceMgr {
public:
    static MaterialMgr* get();

    ~MaterialMgr() override;
    MaterialMgr(const MaterialMgr&) = delete;
    MaterialMgr& operator=(const MaterialMgr&) = delete;

    bool start(Renderer* renderer) override;
    // Releases the materials nobody else references.
    bool stop(Renderer* renderer) override;

    // A new registered material (count 1, the manager's); a null name keeps
    // the default name.
    Material* create_material(const char* name);
    bool add_material(Material* material);
    Material* get_material(int id) const;
    // Null for a null or empty name.
    Material* get_material(const char* name) const;
    Material* get_material_by_index(std::uint64_t index) const;

private:
    MaterialMgr() = default;

    static std::atomic<MaterialMgr*> instance_;
};

} // namespace qvk
