#pragma once
// The base of the resource manager singletons: a registry of resources that
// holds one reference on each. A manager gives a resource up only when nobody
// else references it (count 1 or less), and never frees one whose GPU objects
// belong to another renderer - except kill_all_resources, which frees all.

#include "qvk/api.h"

#include <cstdint>

namespace qvk {

class Renderer;

// The plug-in id of a renderer. Renderers live on a floor above this one, so the
// body is the renderer's (qvk/gpu/renderer.cpp); resources compare it with the
// id of the renderer that made their GPU objects.
QVK_API int renderer_plugin_id(const Renderer* renderer);
class Resource;
class Thread;

class QVK_API ResourceMgr {
public:
    // Frees the list; the resources stay.
    virtual ~ResourceMgr();
    ResourceMgr(const ResourceMgr&) = delete;
    ResourceMgr& operator=(const ResourceMgr&) = delete;

    // --- virtual operations, in this order for good
    virtual bool start(Renderer* renderer);
    // Releases what nobody else references.
    virtual bool stop(Renderer* renderer);
    // 0 when the resource was destroyed, is another renderer's or is null; the
    // count when someone else still holds it; -1 (and a log line) for a
    // resource this manager does not list: it holds no reference to drop.
    virtual int release_resource(Renderer* renderer, Resource* resource, Thread* thread);
    virtual bool release_all_resources(Renderer* renderer, Thread* thread);
    // Destroys the resource whatever its count; false for null or another
    // renderer's resource.
    virtual bool kill_resource(Renderer* renderer, Resource* resource, Thread* thread);
    virtual bool kill_all_resources(Renderer* renderer, Thread* thread);

    // Takes one reference; a resource already listed stays listed once.
    bool add_resource(Resource* resource);
    std::uint64_t get_num_resources() const;
    // Null for an index beyond the last.
    Resource* get_resource_by_index(std::uint64_t index) const;
    Resource* get_resource(int id) const;
    // Exact, whole-text match; null for a null name.
    Resource* get_resource(const char* name) const;
    bool has_resource(int id) const;
    bool has_resource(const Resource* resource) const;
    // Takes a listed resource out and drops the list's reference (unless it is
    // another renderer's). False for null or a resource that is not listed.
    bool remove_resource(Renderer* renderer, Resource* resource);

protected:
    ResourceMgr();

private:
    struct Private;
    Private* p_;
};

} // namespace qvk
