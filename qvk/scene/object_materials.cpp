// Object: the material list and the deferred texture loading over the
// materials' queues.
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/object.h"
#include "qvk/scene/object_private.h"

#include <algorithm>
#include <cstring>

namespace qvk {

// Keeps the object's material list, one reference per entry, and runs the texture queues of the
// materials on it. Adding takes a reference for a new entry. The removing calls take the pointer
// off the list first and then pass it to release_material, which chooses between the manager and a
// direct release. Textures load either all at once, summed over a subtree, or one per call. The
// one-per-call way needs async_texture_loading_reset_counters first, and a list left unchanged
// until the last step, because the two counters in the private record are turned into a list
// index.
bool Object::add_material(Material* material, Node* walk_node) {
    if (!material) return false;
    auto& list = p_->materials;
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&](const Material* m) { return m->get_id() == material->get_id(); });
    if (!listed) {
        list.push_back(material);
        material->add_ref();
    }
    for_each_object_child(walk_node, [&](Object* o) { o->add_material(material, o); });
    return true;
}

// A material the manager lists is handed back to it (it frees the material
// when nobody else holds it); one made outside the manager is released
// directly, or it would never be freed.
bool Object::release_material(Renderer* renderer, Material* material, bool kill) {
    MaterialMgr* mgr = MaterialMgr::get();
    if (!mgr || !mgr->has_resource(material)) {
        if (kill) return material->kill(renderer, nullptr);
        material->release(renderer, nullptr);
        return true;
    }
    // The object's own reference goes first: the manager frees the material only when nobody else
    // holds it, and this object would still count as a holder.
    material->remove_ref();
    if (kill) return mgr->kill_resource(renderer, material, nullptr);
    mgr->release_resource(renderer, material, nullptr);
    return true;
}

// Only this object's list changes; children that list the same material keep their entry and their
// reference.
bool Object::remove_material(Material* material, Node*) {
    auto& list = p_->materials;
    // The search is by address, whereas add_material compares ids, so an equal id on another
    // material does not match here.
    auto it = std::find(list.begin(), list.end(), material);
    if (!material || it == list.end()) return false;
    // Erased before the release, which may free the material, so that the list does not hold a
    // dangling pointer.
    list.erase(it);
    release_material(nullptr, material, false);
    return true;
}

bool Object::remove_all_materials(Renderer* renderer, Node*) {
    // Swapping empties the member list before the first release, so anything that reads it
    // meanwhile finds no half-released entries.
    std::vector<Material*> list;
    list.swap(p_->materials);
    for (Material* m : list)
        release_material(renderer, m, false);
    return true;
}

// Since the reference count does not protect a material here, no other object may go on using one
// that this object lists.
bool Object::kill_all_materials(Renderer* renderer, Node*) {
    std::vector<Material*> list;
    list.swap(p_->materials);
    for (Material* m : list)
        release_material(renderer, m, true);
    return true;
}

Material* Object::get_material(int id) const {
    for (Material* m : p_->materials)
        if (m->get_id() == id) return m;
    return nullptr;
}

// An index at or past the end answers null, so a loop may run until the first null.
Material* Object::get_material_by_index(std::uint64_t index) const {
    return index < p_->materials.size() ? p_->materials[index] : nullptr;
}

Material* Object::get_material_by_name(const char* name) const {
    if (!name) return nullptr;
    // At most 127 characters are compared, so longer names that differ only after that count as
    // equal; the first match in list order wins.
    for (Material* m : p_->materials)
        if (std::strncmp(m->get_name(), name, 127) == 0) return m;
    return nullptr;
}

std::uint64_t Object::get_num_materials() const {
    return p_->materials.size();
}

void Object::set_all_materials_texture_unit_offset(std::uint64_t offset, Node* walk_node) {
    for (Material* m : p_->materials)
        m->set_texture_unit_offset(offset);
    for_each_object_child(walk_node, [&](Object* o) { o->set_all_materials_texture_unit_offset(offset, o); });
}

// --- deferred texture loading ------------------------------------------------------------------------

std::uint64_t Object::async_texture_loading_process_all_materials(Renderer* renderer, const char* directory,
                                                                  PIXEL_FORMAT format, bool unused,
                                                                  Node* walk_node) {
    std::uint64_t n = 0;
    for (Material* m : p_->materials)
        n += m->async_loading_process_all_texture_filenames(renderer, directory, format, unused);
    // Each child gets itself as walk node, so the call descends the whole subtree of Objects. Own
    // materials giving 2 and 3 and a child giving 4 add up to 9. A material listed by two objects
    // is asked twice.
    for_each_object_child(walk_node, [&](Object* o) {
        n += o->async_texture_loading_process_all_materials(renderer, directory, format, unused, o);
    });
    return n;
}

std::uint64_t Object::async_texture_loading_process_all_materials_v2(Renderer* renderer,
                                                                     const char* zip_filename,
                                                                     const char* prefix, PIXEL_FORMAT format,
                                                                     bool unused, Node* walk_node) {
    std::uint64_t n = 0;
    for (Material* m : p_->materials)
        n +=
            m->async_loading_process_all_texture_filenames_v2(renderer, zip_filename, prefix, format, unused);
    // The same descent as the directory variant, with the archive name and prefix handed down
    // unchanged.
    for_each_object_child(walk_node, [&](Object* o) {
        n += o->async_texture_loading_process_all_materials_v2(renderer, zip_filename, prefix, format, unused,
                                                               o);
    });
    return n;
}

std::uint64_t Object::async_texture_loading_process_all_materials_v3(Renderer* renderer,
                                                                     const unsigned char* zip_bytes,
                                                                     std::uint64_t zip_size,
                                                                     const char* prefix, PIXEL_FORMAT format,
                                                                     bool unused, Node* walk_node) {
    std::uint64_t n = 0;
    for (Material* m : p_->materials)
        n += m->async_loading_process_all_texture_filenames_v3(renderer, zip_bytes, zip_size, prefix, format,
                                                               unused);
    // The caller's bytes are passed down the whole subtree, so they must stay valid until the
    // outermost call returns.
    for_each_object_child(walk_node, [&](Object* o) {
        n += o->async_texture_loading_process_all_materials_v3(renderer, zip_bytes, zip_size, prefix, format,
                                                               unused, o);
    });
    return n;
}

// Covers this object's materials only; each child must be reset and stepped by itself. Queues of 2
// and 3 names give textures_left 5 and materials_left 2.
std::uint64_t Object::async_texture_loading_reset_counters() {
    std::uint64_t sum = 0;
    for (Material* m : p_->materials) {
        sum += m->async_loading_get_num_texture_filenames();
        m->async_loading_texture_reset_counter();
    }
    p_->textures_left = sum;
    p_->materials_left = p_->materials.size();
    return sum;
}

std::uint64_t Object::async_texture_loading_process_next_texture(Renderer* renderer, const char* prefix,
                                                                 PIXEL_FORMAT format) {
    const std::uint64_t count = p_->materials.size();
    // Zero means no reset yet or all materials done. A value above the count means the list shrank
    // since the reset, and the subtraction below would wrap.
    if (p_->materials_left == 0 || p_->materials_left > count) return 0;
    // Counts down but walks forward: with 2 materials, 2 left gives index 0 and 1 left gives index
    // 1.
    Material* m = p_->materials[count - p_->materials_left];
    // Starts at 0 so that a material that leaves it unwritten is passed by instead of being
    // retried on every call.
    std::uint64_t remaining = 0;
    m->async_loading_process_next_texture(renderer, prefix, format, false, &remaining);
    // The test keeps the unsigned counter from wrapping below 0.
    if (p_->textures_left > 0) --p_->textures_left;
    if (remaining == 0) --p_->materials_left;
    return p_->textures_left;
}

} // namespace qvk
