/*
 * Simulates particles in a fixed set of slots, where a life above 0 marks a living particle and
 * counts down to its death. A step runs in a set order: the emitters refill dead slots, the
 * actions move or resize the living, and packing ages them and copies the survivors to the front
 * of the vertex pool. Drawing then covers just that front part. The system owns the pool and holds
 * a reference on each emitter and action until it is killed or the system is terminated.
 */
#include "qvk/objects/particle_system.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/platform/random.h"
#include "qvk/geometry/vertex_attrib_array.h"
#include "qvk/scene/vertex_pool.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace qvk {

namespace {
// Attribute indices under which pack() asks the vertex pool's store for its position and colour
// arrays.
constexpr std::uint64_t kPosition = 0;
constexpr std::uint64_t kColor = 3;

float r15() { return static_cast<float>(platform::rand15()); }

// r() x ((max - min) / 32768) + min, per axis, in x, y, z order.
vec3 draw_in_range(const vec3& min, const vec3& max) {
    // The three draws are separate statements because the order of evaluating constructor
    // arguments is not fixed, and another order would give other points for the same random
    // sequence. A draw of 16384 lands halfway: between -0.5 and 0.5 it gives 0.
    const float x = r15() * ((max.x - min.x) / 32768.0f) + min.x;
    const float y = r15() * ((max.y - min.y) / 32768.0f) + min.y;
    const float z = r15() * ((max.z - min.z) / 32768.0f) + min.z;
    return vec3(x, y, z);
}

// The factor is 20 / 32768, so a draw of 0 gives -10 and one of 16384 gives 0.
float initial_coordinate() { return r15() * 0.0006103515625f - 10.0f; }
} // namespace

// --- ParticlePool -----------------------------------------------------------------------------------

ParticlePool::~ParticlePool() { free(nullptr); }

bool ParticlePool::alloc(std::uint64_t n) { return alloc_v2(n, 3); }

bool ParticlePool::alloc_v2(std::uint64_t n, int k) {
    if (n == 0 || (k != 3 && k != 4)) {
        LogMgr::get().tracef_error("ParticlePool::alloc_v2 - %llu slots of kind %d cannot be made.",
                                   static_cast<unsigned long long>(n), k);
        return false;
    }
    // The old contents go before the new arrays are made, so a failure from here on leaves an
    // empty pool, not the previous one. The argument check above comes earlier and leaves the old
    // pool in place.
    free(nullptr);
    try {
        indices.resize(n);
        life.assign(n, 0.0f);
        size.assign(n, 1.0f);
        spawned.resize(n);
        spawned_2.resize(n);
        if (k == 3) {
            position3.resize(n);
            velocity3.assign(n, vec3(0.0f, 0.0f, 0.0f));
        } else {
            position4.resize(n);
            velocity4.assign(n, vec4(0.0f, 0.0f, 0.0f, 0.0f));
        }
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("ParticlePool::alloc_v2 - %llu slots: %s", static_cast<unsigned long long>(n),
                                   e.what());
        free(nullptr);
        return false;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        // Each slot maps to itself. Spawning writes life by slot but position and velocity by the
        // mapped index, while the actions read them all by one index, so the mapping must stay the
        // identity for these to agree.
        indices[i] = i;
        const float x = initial_coordinate(), y = initial_coordinate(), z = initial_coordinate();
        if (k == 3)
            position3[i] = vec3(x, y, z);
        else
            position4[i] = vec4(x, y, z, 1.0f);
    }
    vertex_pool = new VertexPool();
    vertex_pool->add_ref();
    if (!vertex_pool->init_pool(n, true, k)) {
        LogMgr::get().tracef_error("ParticlePool::alloc_v2 - no vertex pool of %llu points.",
                                   static_cast<unsigned long long>(n));
        free(nullptr);
        return false;
    }
    // The count is set last. Until then it is 0 from free(), so a half-made pool is never walked.
    count = n;
    kind = k;
    lifetime = 1.0f;
    return true;
}

bool ParticlePool::free(Renderer* renderer) {
    count = spawn_cursor = spawned_count = spawned_count_2 = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    for (auto* v : {&indices, &spawned, &spawned_2}) std::vector<std::uint64_t>().swap(*v);
    std::vector<float>().swap(life);
    std::vector<float>().swap(size);
    std::vector<vec3>().swap(position3);
    std::vector<vec3>().swap(velocity3);
    std::vector<vec4>().swap(position4);
    std::vector<vec4>().swap(velocity4);
    if (vertex_pool) vertex_pool->release(renderer);
    vertex_pool = nullptr;
    return true;
}

// --- ParticleEmitter --------------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter() { set_type(NODE_TYPE_PARTICLE_EMITTER); }

int ParticleEmitter::get_num_particles_to_spawn(float dt) {
    const float x = dt * rate_;
    // NaN, negative or absurd rates or steps spawn nothing rather than overflow the count.
    if (!(x >= 0.0f) || x > 1.0e9f) return 0;
    float n = std::floor(x);
    // The fraction left over is saved for later steps, so low rates still spawn. At rate 50 and
    // steps of 0.03 s, x is 1.5: the first step spawns 1 and carries 0.5, the second spawns 2 and
    // carries 0.
    carried_ += x - n;
    if (carried_ >= 1.0f) {
        const float m = std::floor(carried_);
        carried_ -= m;
        n += m;
    }
    return static_cast<int>(n);
}

void ParticleEmitter::spawn_particle(ParticlePool& pool, std::uint64_t i) {
    if (type_ != PARTICLE_EMITTER_TYPE_POINT || i >= pool.count) return;
    const vec4 p = get_position();
    // The box is relative to the emitter's own position. Position is drawn first, then direction,
    // then speed; changing that order changes the result for a given random sequence.
    const vec3 pos = draw_in_range(pos_min_, pos_max_) + vec3(p.x, p.y, p.z);
    const vec3 dir = draw_in_range(dir_min_, dir_max_);
    // Gives speed_ - variance_ up to just under speed_ + variance_, so 1 to 3 with the defaults.
    // The direction is not normalised, so its length scales the velocity as well.
    const float speed = r15() * (variance_ * 2.0f / 32768.0f) - variance_ + speed_;
    const vec3 v = dir * speed;
    if (pool.kind == 3) {
        pool.position3[i] = pos;
        pool.velocity3[i] = v;
    } else {
        pool.position4[i] = vec4(pos.x, pos.y, pos.z, 1.0f);
        pool.velocity4[i] = vec4(v.x, v.y, v.z, 1.0f);
    }
}

// --- ParticleAction ---------------------------------------------------------------------------------

ParticleAction::ParticleAction() { set_type(NODE_TYPE_PARTICLE_ACTION); }

void ParticleAction::update_particle_pool(ParticlePool& pool, float dt) {
    // Of these two types only gravity moves particles. A system without a gravity action leaves
    // them where they were born, while one with zero gravity lets them drift at their birth
    // velocity.
    if (type_ == PARTICLE_ACTION_TYPE_GRAVITY) apply_gravity(pool, dt);
    if (type_ == PARTICLE_ACTION_TYPE_SIZE) apply_sizes(pool);
}

template <class V> static void integrate(V* pos, V* vel, const float* life, std::uint64_t n, vec3 g, float dt) {
    const float gx = g.x * dt, gy = g.y * dt, gz = g.z * dt;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (!(life[i] > 0.0f)) continue;
        V& v = vel[i];
        V& p = pos[i];
        // Velocity is updated before position, so the step already uses the new velocity. From
        // rest with g.y = -9.81 and dt = 0.1, v.y becomes -0.981 and y drops by 0.0981. The w of a
        // vec4 is left as it was.
        v.x += gx, v.y += gy, v.z += gz;
        p.x += v.x * dt, p.y += v.y * dt, p.z += v.z * dt;
    }
}

void ParticleAction::apply_gravity(ParticlePool& pool, float dt) const {
    if (pool.kind == 3)
        integrate(pool.position3.data(), pool.velocity3.data(), pool.life.data(), pool.count, gravity_, dt);
    else
        integrate(pool.position4.data(), pool.velocity4.data(), pool.life.data(), pool.count, gravity_, dt);
}

void ParticleAction::apply_sizes(ParticlePool& pool) const {
    const std::uint64_t m = sizes_.size();
    if (m == 0 || !(pool.lifetime > 0.0f)) return;
    const float inv = 1.0f / pool.lifetime;
    const float last = static_cast<float>(m - 1);
    for (std::uint64_t i = 0; i < pool.count; ++i) {
        if (!(pool.life[i] > 0.0f)) continue;
        // A life longer than the lifetime (shortened since birth) is a newborn's.
        const float t = std::clamp(pool.life[i] * inv, 0.0f, 1.0f);
        // Life runs down, so the table is read backwards over time: the last size added belongs to
        // birth, the first to death. With sizes 1, 3, 5, a lifetime of 2 and 1.5 left, h is 1.5
        // and the size is 3 + 0.5 * 2 = 4.
        const float h = t * last;
        const std::uint64_t k = static_cast<std::uint64_t>(h);
        // At birth h equals the last index, so the upper neighbour is held inside the table.
        const std::uint64_t k2 = std::min(m - 1, k + 1);
        pool.size[i] = sizes_[k] + (h - static_cast<float>(k)) * (sizes_[k2] - sizes_[k]);
    }
}

// --- ParticleSystem ---------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() { set_type(NODE_TYPE_PARTICLE_SYSTEM); }

ParticleSystem::~ParticleSystem() { terminate(nullptr); }

bool ParticleSystem::_cleanup(Renderer* renderer) {
    terminate(renderer);
    return Object::_cleanup(renderer);
}

bool ParticleSystem::initialize(std::uint64_t n) { return initialize_v2(n, 3); }

bool ParticleSystem::initialize_v2(std::uint64_t n, int kind) {
    // An existing pool is kept whatever n and kind ask for; a different size needs terminate()
    // first, which also drops the emitters and actions.
    if (pool_) return true;
    auto* pool = new ParticlePool();
    if (!pool->alloc_v2(n, kind)) {
        delete pool;
        return false;
    }
    // alloc_v2 resets the pool's lifetime to 1, so the system's value has to be copied after it.
    pool->lifetime = lifetime_;
    pool_ = pool;
    return true;
}

ParticleEmitter* ParticleSystem::create_emitter() {
    auto* e = new ParticleEmitter();
    // This reference belongs to the list. A caller that wants to keep the pointer past
    // kill_emitter() or terminate() needs a reference of its own.
    e->add_ref();
    emitters_.push_back(e);
    return e;
}

ParticleAction* ParticleSystem::create_action() {
    auto* a = new ParticleAction();
    a->add_ref();
    actions_.push_back(a);
    return a;
}

template <class T> static T* find_by_id(const std::vector<T*>& list, int id) {
    for (T* t : list)
        if (t->get_id() == id) return t;
    return nullptr;
}

template <class T> static T* at_index(const std::vector<T*>& list, int i) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : nullptr;
}

template <class T> static bool kill_by_id(std::vector<T*>& list, Renderer* renderer, int id) {
    auto it = std::find_if(list.begin(), list.end(), [&](T* t) { return t->get_id() == id; });
    if (it == list.end()) return false;
    T* t = *it;
    // The entry leaves the list before the release, so the list never holds a pointer to a
    // destroyed object.
    list.erase(it);
    t->release(renderer);
    return true;
}

ParticleEmitter* ParticleSystem::get_emitter(int id) const { return find_by_id(emitters_, id); }
ParticleAction* ParticleSystem::get_action(int id) const { return find_by_id(actions_, id); }
ParticleEmitter* ParticleSystem::get_emitter_by_index(int i) const { return at_index(emitters_, i); }
ParticleAction* ParticleSystem::get_action_by_index(int i) const { return at_index(actions_, i); }
bool ParticleSystem::kill_emitter(Renderer* renderer, int id) { return kill_by_id(emitters_, renderer, id); }
bool ParticleSystem::kill_action(Renderer* renderer, int id) { return kill_by_id(actions_, renderer, id); }

void ParticleSystem::set_particle_lifetime(float lifetime) {
    lifetime_ = lifetime;
    // The value is held twice: births and packing use the system's copy, the size action uses the
    // pool's. Particles already alive keep the life they have left.
    if (pool_) pool_->lifetime = lifetime;
}

std::uint64_t ParticleSystem::get_num_alive_particles() const {
    if (!pool_) return 0;
    return static_cast<std::uint64_t>(
        std::count_if(pool_->life.begin(), pool_->life.end(), [](float l) { return l > 0.0f; }));
}

bool ParticleSystem::_update(float dt) {
    // An infinite or NaN step would spoil each life it is subtracted from, so such a step is
    // skipped whole.
    if (!pool_ || !std::isfinite(dt)) return true;
    // Births come first, so a new particle is moved and aged in the same step: with a lifetime of
    // 1 and a step of 0.1 it is first packed with 0.9 left.
    process_particle_emitters(dt);
    process_particle_actions(dt);
    update_particles_lifetime(dt);
    return true;
}

int ParticleSystem::spawn_particles_emitter(ParticleEmitter& emitter, float dt) {
    const int n = emitter.get_num_particles_to_spawn(dt);
    if (n < 1) return 0;
    ParticlePool& p = *pool_;
    // The cursor carries on where the previous emitter stopped, so a slot is visited at most once
    // per step. That also keeps the spawned lists within their count entries. When the free slots
    // run out, the remaining births are dropped, not carried over.
    std::uint64_t slot = p.spawn_cursor;
    int revived = 0;
    for (; slot < p.count && revived < n; ++slot) {
        if (p.life[slot] > 0.0f) continue;
        const std::uint64_t index = p.indices[slot];
        p.spawned[p.spawned_count + static_cast<std::uint64_t>(revived)] = index;
        p.spawned_2[p.spawned_count_2 + static_cast<std::uint64_t>(revived)] = index;
        emitter.spawn_particle(p, index);
        p.life[slot] = lifetime_;
        ++revived;
    }
    p.spawn_cursor = slot;
    p.spawned_count += static_cast<std::uint64_t>(revived);
    p.spawned_count_2 += static_cast<std::uint64_t>(revived);
    return revived;
}

int ParticleSystem::process_particle_emitters(float dt) {
    if (!pool_) return 0;
    // Rewinding here makes the spawned lists describe the latest call alone and lets the search
    // start at slot 0 again.
    pool_->spawned_count = pool_->spawned_count_2 = pool_->spawn_cursor = 0;
    int total = 0;
    for (ParticleEmitter* e : emitters_) total += spawn_particles_emitter(*e, dt);
    return total;
}

void ParticleSystem::process_particle_actions(float dt) {
    if (!pool_) return;
    for (ParticleAction* a : actions_) a->update_particle_pool(*pool_, dt);
}

// Writes the living particles straight into the drawing pool's arrays and
// marks the written range once: a virtual setter per vertex would cost more
// than the update itself.
void ParticleSystem::pack(float dt) {
    ParticlePool& p = *pool_;
    GeometryCore* store = p.vertex_pool->get_vertex_pool_data();
    float* pos = store->get_vertex_attrib_buffer_float_ptr(kPosition);
    float* col = store->get_vertex_attrib_buffer_float_ptr(kColor);
    if (!pos || !col) return;
    const float L = lifetime_;
    // A lifetime of 0 gives a factor of 0 instead of a division by zero.
    const float inv = L != 0.0f ? 1.0f / L : 0.0f;
    std::uint64_t n = 0;
    float* life = p.life.data();
    if (p.kind == 4) {
        const vec4* src = p.position4.data();
        for (std::uint64_t i = 0; i < p.count; ++i) {
            // Dead slots are aged too and sink further below 0, which does no harm because a
            // rebirth overwrites the value.
            const float l = life[i] - dt;
            life[i] = l;
            if (!(l > 0.0f)) continue;
            float* d = pos + 4 * n++;
            // The fourth component is the age as a share of the lifetime, 0 at birth and 1 at
            // death: with L = 2 and 0.5 left it is 0.75.
            d[0] = src[i].x, d[1] = src[i].y, d[2] = src[i].z, d[3] = (L - l) * inv;
        }
    } else {
        const vec3* src = p.position3.data();
        for (std::uint64_t i = 0; i < p.count; ++i) {
            const float l = life[i] - dt;
            life[i] = l;
            if (!(l > 0.0f)) continue;
            float* d = pos + 3 * n;
            d[0] = src[i].x, d[1] = src[i].y, d[2] = src[i].z;
            // n is raised here, at its last use for this particle, so position and colour land on
            // the same vertex. With L = 2 and 0.5 left the alpha is 0.25.
            float* c = col + 4 * n++;
            c[0] = c[1] = c[2] = 1.0f, c[3] = 1.0f - (L - l) * inv;
        }
        store->set_vertex_attrib_update_range(kColor, 0, n);
        if (VertexAttribArray* a = store->get_vertex_attrib_array(kColor)) a->update_needed(true);
    }
    store->set_vertex_attrib_update_range(kPosition, 0, n);
    if (VertexAttribArray* a = store->get_vertex_attrib_array(kPosition)) a->update_needed(true);
    p.vertex_pool->set_render_start_offset(0);
    // Vertices from n on still hold older particles; the draw count keeps them off the screen.
    p.vertex_pool->set_render_num_vertices(static_cast<int>(n));
}

void ParticleSystem::update_particles_lifetime(float dt) {
    if (pool_) pack(dt);
}

// The same packing as the update, without ageing: the host redraws what the
// last update left.
void ParticleSystem::vertex_pool_prepare_render() {
    if (pool_) pack(0.0f);
}

void ParticleSystem::_render(Renderer* renderer) {
    if (pool_ && pool_->vertex_pool) pool_->vertex_pool->_render(renderer);
}

void ParticleSystem::set_opengl_2_3_rendering_states(bool gl2, Node* walk_node) {
    if (pool_ && pool_->vertex_pool) pool_->vertex_pool->set_opengl_2_3_rendering_states(gl2, nullptr);
    Object::set_opengl_2_3_rendering_states(gl2, walk_node);
}

bool ParticleSystem::terminate(Renderer* renderer) {
    for (ParticleEmitter* e : emitters_) e->release(renderer);
    emitters_.clear();
    for (ParticleAction* a : actions_) a->release(renderer);
    actions_.clear();
    if (pool_) {
        // Freed explicitly because the pool's destructor would release the vertex pool with a null
        // renderer. The cleared lists and null pointer let terminate() run again from the
        // destructor after a cleanup.
        pool_->free(renderer);
        delete pool_;
        pool_ = nullptr;
    }
    return true;
}

} // namespace qvk
