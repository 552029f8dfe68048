/*
 * Registers materials in the resource list inherited from ResourceMgr and hands them back by id,
 * name or index. create_material and add_material both enter through add_resource, while the three
 * lookups pass their result through as_material, which turns a resource of another type into null.
 * Stopping delegates to ResourceMgr, and starting needs no work.
 */
#include "qvk/scene/material_mgr.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/singleton.h"
#include "qvk/scene/material.h"

namespace qvk {

std::atomic<MaterialMgr*> MaterialMgr::instance_{nullptr};

MaterialMgr* MaterialMgr::get() {
    // The lambda sits inside a member function, so it can reach the private constructor.
    return singleton_get(instance_, [] { return new MaterialMgr(); });
}

MaterialMgr::~MaterialMgr() = default;

bool MaterialMgr::start(Renderer*) {
    return true;
}

bool MaterialMgr::stop(Renderer* renderer) {
    ResourceMgr::stop(renderer);
    return true;
}

Material* MaterialMgr::create_material(const char* name) {
    auto* material = new Material();
    // Named before registration, so the entry joins the list with its name already set.
    material->set_name(name);
    add_resource(material);
    return material;
}

bool MaterialMgr::add_material(Material* material) {
    if (!material) {
        LogMgr::get().tracef_warning("MaterialMgr - add_material: null material");
        return false;
    }
    return add_resource(material);
}

namespace {

// add_resource is open to any resource: a non-material listed here is not
// handed out as a material.
Material* as_material(Resource* resource) {
    // static_cast checks nothing at run time, so the type test has to come first.
    if (!resource || !resource->is_type_of(NODE_TYPE_MATERIAL)) return nullptr;
    return static_cast<Material*>(resource);
}

} // namespace

Material* MaterialMgr::get_material(int id) const {
    return as_material(get_resource(id));
}

Material* MaterialMgr::get_material(const char* name) const {
    if (!name || !*name) return nullptr;
    return as_material(get_resource(name));
}

Material* MaterialMgr::get_material_by_index(std::uint64_t index) const {
    return as_material(get_resource_by_index(index));
}

} // namespace qvk
