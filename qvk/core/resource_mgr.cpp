/*
 * Keeps a list of resources with one reference on each and decides when a resource may be given
 * up. The release calls spare a resource that others still reference or that another renderer
 * owns, while the kill calls reset the count before releasing. An entry leaves the list before its
 * resource is released, because a release can destroy further resources or add new ones here. The
 * bulk calls therefore ask the node registry whether each pointer is still alive before reading
 * it.
 */
#include "qvk/core/resource_mgr.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_registry_private.h"
#include "qvk/core/resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qvk {

struct ResourceMgr::Private {
    std::vector<Resource*> resources; // one reference each, no duplicates

    // Compares addresses only and reads nothing through the pointer, so it can be asked about a
    // resource that was already destroyed.
    auto find(const Resource* resource) { return std::find(resources.begin(), resources.end(), resource); }
    bool listed(const Resource* resource) { return find(resource) != resources.end(); }
    void erase(const Resource* resource) {
        const auto it = find(resource);
        if (it != resources.end()) resources.erase(it);
    }
};

namespace {

// A resource belongs to another renderer when its GPU objects were made by a
// renderer other than the one given. Without a renderer, or for a resource
// with no GPU objects (id 0), the check passes.
bool belongs_to_other_renderer(Resource* resource, Renderer* renderer) {
    const int owner = resource->get_renderer_id();
    // With owner 7 and a renderer whose id is 9 this is true; with owner 0, or with a null
    // renderer, it is false.
    return owner > 0 && renderer && owner != renderer_plugin_id(renderer);
}

// A resource that is not listed may be one that was released already: it is
// named only when it is still alive.
void log_not_listed(const char* operation, const Resource* resource) {
    if (!node_registry_contains(resource)) {
        LogMgr::get().tracef_warning("Resource manager - %s: resource %p was destroyed already", operation,
                                     static_cast<const void*>(resource));
        return;
    }
    LogMgr::get().tracef_warning("Resource manager - %s: %s::%d is not managed here; nothing released",
                                 operation, resource->get_name(), resource->get_id());
}

} // namespace

ResourceMgr::ResourceMgr() : p_(new Private) {}

ResourceMgr::~ResourceMgr() {
    delete p_;
}

bool ResourceMgr::start(Renderer*) {
    return true;
}

bool ResourceMgr::stop(Renderer* renderer) {
    release_all_resources(renderer, nullptr);
    return true;
}

int ResourceMgr::release_resource(Renderer* renderer, Resource* resource, Thread*) {
    if (!resource) {
        LogMgr::get().tracef_warning("Resource manager - release_resource: null resource");
        return 0;
    }
    // The list is asked before the resource is read, since a pointer not found there may lead to a
    // destroyed object.
    if (!p_->listed(resource)) {
        log_not_listed("release_resource", resource);
        return -1;
    }
    if (belongs_to_other_renderer(resource, renderer)) return 0;
    // One reference is the list's own, so 2 or more means that someone else holds the resource. It
    // then stays listed with its count unchanged.
    if (resource->get_ref() >= 2) return resource->get_ref();
    p_->erase(resource);
    resource->release(renderer, nullptr);
    return 0;
}

bool ResourceMgr::release_all_resources(Renderer* renderer, Thread*) {
    std::vector<Resource*> listed;
    // The swap empties the manager's list, so releases that add or remove resources do not disturb
    // the vector being walked.
    listed.swap(p_->resources);
    std::vector<Resource*> kept;
    for (Resource* resource : listed) {
        // The release of an earlier resource may have destroyed this one.
        if (!node_registry_contains(resource)) continue;
        if (belongs_to_other_renderer(resource, renderer) || resource->get_ref() >= 2) {
            kept.push_back(resource);
            continue;
        }
        resource->release(renderer, nullptr);
    }
    // Resources a release added meanwhile stay listed after the kept ones.
    kept.insert(kept.end(), p_->resources.begin(), p_->resources.end());
    p_->resources.swap(kept);
    return true;
}

bool ResourceMgr::kill_resource(Renderer* renderer, Resource* resource, Thread*) {
    if (!resource) {
        LogMgr::get().tracef_warning("Resource manager - kill_resource: null resource");
        return false;
    }
    // This reads the resource without asking the list or the registry, so it must be alive. It
    // need not be listed: erase then does nothing.
    if (belongs_to_other_renderer(resource, renderer)) return false;
    p_->erase(resource);
    resource->reset_ref();
    resource->release(renderer, nullptr);
    return true;
}

bool ResourceMgr::kill_all_resources(Renderer* renderer, Thread*) {
    std::vector<Resource*> listed;
    listed.swap(p_->resources);
    for (Resource* resource : listed) {
        if (!node_registry_contains(resource)) continue;
        // No renderer is compared in this loop, so resources made by other renderers are released
        // too.
        resource->reset_ref();
        resource->release(renderer, nullptr);
    }
    p_->resources.clear();
    return true;
}

bool ResourceMgr::add_resource(Resource* resource) {
    if (!resource) {
        LogMgr::get().tracef_warning("Resource manager - add_resource: null resource");
        return false;
    }
    // Tested before add_ref: a second reference for the same entry would look to release_resource
    // like another holder, and the resource would stay.
    if (p_->listed(resource)) return true;
    resource->add_ref();
    p_->resources.push_back(resource);
    return true;
}

std::uint64_t ResourceMgr::get_num_resources() const {
    return p_->resources.size();
}

Resource* ResourceMgr::get_resource_by_index(std::uint64_t index) const {
    return index < p_->resources.size() ? p_->resources[index] : nullptr;
}

Resource* ResourceMgr::get_resource(int id) const {
    for (Resource* resource : p_->resources)
        if (resource->get_id() == id) return resource;
    return nullptr;
}

Resource* ResourceMgr::get_resource(const char* name) const {
    if (!name) return nullptr;
    for (Resource* resource : p_->resources)
        if (std::strcmp(resource->get_name(), name) == 0) return resource;
    return nullptr;
}

bool ResourceMgr::has_resource(int id) const {
    return get_resource(id) != nullptr;
}

bool ResourceMgr::has_resource(const Resource* resource) const {
    return resource && p_->listed(resource);
}

bool ResourceMgr::remove_resource(Renderer* renderer, Resource* resource) {
    if (!resource) return false;
    if (!p_->listed(resource)) {
        log_not_listed("remove_resource", resource);
        return false;
    }
    p_->erase(resource);
    // Unlike in release_resource, the count is not looked at: a shared resource leaves the list
    // and lives on through its other references.
    if (!belongs_to_other_renderer(resource, renderer)) resource->release(renderer, nullptr);
    return true;
}

} // namespace qvk
