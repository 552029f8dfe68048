#pragma once
// A CPU particle system: a fixed pool of particles, emitters that bring dead
// particles back to life at a rate, actions that move or resize living ones,
// and a lifetime that kills them. Each update packs the living particles into
// a vertex pool whose points the host's GPU program draws.
//
// Kind 3 pools keep positions and velocities as vec3, kind 4 as vec4; the
// kind is also the position dimension of the drawing pool. Kind 3 sends the
// size-less position and a colour fading with age, kind 4 the normalised age
// in the fourth position component.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"

#include <cstdint>
#include <vector>

namespace qvk {

class Renderer;
class VertexPool;

enum PARTICLE_EMITTER_TYPE { PARTICLE_EMITTER_TYPE_POINT = 0 };
enum PARTICLE_ACTION_TYPE { PARTICLE_ACTION_TYPE_GRAVITY = 0, PARTICLE_ACTION_TYPE_SIZE = 1 };

class QVK_API ParticlePool {
public:
    ParticlePool() = default;
    virtual ~ParticlePool();
    // Two pools sharing arrays and a vertex pool would free them twice.
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    bool alloc(std::uint64_t n);
    // False (and a line) for no slots, a kind other than 3 or 4, or memory
    // that cannot be had.
    bool alloc_v2(std::uint64_t n, int kind);
    bool free(Renderer* renderer);

    std::uint64_t count = 0;
    float lifetime = 1.0f;
    int kind = 3;
    std::vector<std::uint64_t> indices;
    std::vector<float> life;
    std::vector<float> size;
    VertexPool* vertex_pool = nullptr;
    std::uint64_t spawn_cursor = 0;
    std::uint64_t spawned_count = 0;
    std::vector<std::uint64_t> spawned;
    std::uint64_t spawned_count_2 = 0;
    std::vector<std::uint64_t> spawned_2;
    std::vector<vec3> position3, velocity3;
    std::vector<vec4> position4, velocity4;
};

class QVK_API ParticleEmitter : public Object {
public:
    ParticleEmitter();
    virtual void spawn_particle(ParticlePool& pool, std::uint64_t index);
    virtual int get_num_particles_to_spawn(float dt);

    void set_emitter_type(int type) { type_ = type; }
    void set_particle_rate(float rate) { rate_ = rate; }
    float get_particle_rate() const { return rate_; }
    void set_particle_speed(float speed) { speed_ = speed; }
    void set_particle_speed_variance(float variance) { variance_ = variance; }
    void set_spawn_positions(vec3 min, vec3 max) { pos_min_ = min, pos_max_ = max; }
    void set_spawn_directions(vec3 min, vec3 max) { dir_min_ = min, dir_max_ = max; }

private:
    float carried_ = 0.0f;
    int type_ = PARTICLE_EMITTER_TYPE_POINT;
    float rate_ = 50.0f;
    float speed_ = 2.0f;
    float variance_ = 1.0f;
    vec3 pos_min_ = vec3(-0.5f, -0.5f, -0.5f), pos_max_ = vec3(0.5f, 0.5f, 0.5f);
    vec3 dir_min_ = vec3(-1.0f, -1.0f, -1.0f), dir_max_ = vec3(1.0f, 1.0f, 1.0f);
};

class QVK_API ParticleAction : public Object {
public:
    ParticleAction();
    virtual void reserved_slot() {}
    virtual void update_particle_pool(ParticlePool& pool, float dt);

    void set_action_type(int type) { type_ = type; }
    void set_gravity(vec3 g) { gravity_ = g; }
    void set_gravity(float x, float y, float z) { gravity_ = vec3(x, y, z); }
    vec3 get_gravity() const { return gravity_; }
    void add_size(float s) { sizes_.push_back(s); }

private:
    void apply_gravity(ParticlePool& pool, float dt) const;
    void apply_sizes(ParticlePool& pool) const;
    int type_ = PARTICLE_ACTION_TYPE_GRAVITY;
    vec3 gravity_ = vec3(0.0f, -9.81f, 0.0f);
    std::vector<float> sizes_;
};

class QVK_API ParticleSystem : public Object {
public:
    ParticleSystem();
    ~ParticleSystem() override;
    bool _cleanup(Renderer* renderer) override;
    bool _update(float dt) override;
    void _render(Renderer* renderer) override;
    void set_opengl_2_3_rendering_states(bool gl2, Node* walk_node = nullptr) override;

    bool initialize(std::uint64_t n);
    bool initialize_v2(std::uint64_t n, int kind);
    ParticleEmitter* create_emitter();
    ParticleAction* create_action();
    ParticleEmitter* get_emitter(int id) const;
    ParticleAction* get_action(int id) const;
    ParticleEmitter* get_emitter_by_index(int i) const;
    ParticleAction* get_action_by_index(int i) const;
    int get_num_emitters() const { return static_cast<int>(emitters_.size()); }
    int get_num_actions() const { return static_cast<int>(actions_.size()); }
    bool kill_emitter(Renderer* renderer, int id);
    bool kill_action(Renderer* renderer, int id);
    void set_particle_lifetime(float lifetime);
    float get_particle_lifetime() const { return lifetime_; }
    ParticlePool* get_particle_pool() const { return pool_; }
    std::uint64_t get_num_alive_particles() const;

    int process_particle_emitters(float dt);
    void process_particle_actions(float dt);
    void update_particles_lifetime(float dt);
    void vertex_pool_prepare_render();
    void vertex_pool_render(Renderer* renderer) { _render(renderer); }
    bool terminate(Renderer* renderer);

private:
    int spawn_particles_emitter(ParticleEmitter& emitter, float dt);
    void pack(float dt);

    std::vector<ParticleEmitter*> emitters_;
    std::vector<ParticleAction*> actions_;
    float lifetime_ = 1.0f;
    ParticlePool* pool_ = nullptr;
};

} // namespace qvk
