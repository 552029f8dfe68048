#pragma once
// The process-wide list of scenes: creates and destroys them and releases
// their trees, resources through their managers. Creation and killing run
// under the manager's lock; the lookups do not take it.
#include "qvk/api.h"
#include "qvk/core/thread_lock.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qvk {

class Node;
class Renderer;
class Scene;

class QVK_API SceneMgr {
public:
    static SceneMgr* get();

    virtual ~SceneMgr();
    SceneMgr(const SceneMgr&) = delete;
    SceneMgr& operator=(const SceneMgr&) = delete;

    virtual bool init(Renderer* renderer);
    virtual bool cleanup(Renderer* renderer);

    Scene* create_scene();
    Scene* get_scene(int id) const;
    Scene* get_scene_by_index(std::uint64_t index) const;
    std::uint64_t get_num_scenes() const;
    // Releases the scene's tree and lists, then deletes it; false for a
    // scene that is not listed.
    bool kill_scene(Renderer* renderer, Scene* scene);
    bool kill_all_scenes(Renderer* renderer);

private:
    SceneMgr() = default;
    bool cleanup_scene(Renderer* renderer, Scene* scene);
    // Depth first; programs, textures and materials go back to their
    // managers, every other node loses one reference.
    bool release_scene_node(Renderer* renderer, Node* node);
    void destroy_scene(Renderer* renderer, Scene* scene);

    ThreadLock lock_;
    std::vector<Scene*> scenes_;
    static std::atomic<SceneMgr*> instance_;
};

} // namespace qvk
