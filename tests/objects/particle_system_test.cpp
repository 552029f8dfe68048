// The particle system on seeded draws: spawn counts and the pool's limits,
// the actions against their closed forms, packing into the drawing pool.
#include "common/log_capture.h"
#include "objects/line_draw_capture.h"
#include "qvk/math/math.h"
#include "qvk/objects/particle_system.h"
#include "qvk/platform/random.h"
#include "qvk/scene/vertex_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qvk;

namespace {

// Feeds the particle system fixed rates, steps and seeds and compares its counts, pool arrays and
// packed vertices with values worked out by hand. System holds one reference to a ParticleSystem
// for the length of a test, so a failed ASSERT still releases it. A test first initialises the
// pool, then creates emitters and actions, and then calls either update or a single stage, so that
// spawning, ageing and the actions can be checked apart. The pool's arrays are read and written
// directly, with slot numbers as indexes.
struct System {
    ParticleSystem* s = new ParticleSystem();
    System() { s->add_ref(); }
    ~System() { s->release(nullptr); }
    ParticleSystem* operator->() const { return s; }
};

TEST(ParticleEmitter, SpawnCountsCarryTheFraction) {
    const struct {
        float rate, dt;
        std::vector<int> counts;
    } cases[] = {{40.0f, 0.125f, {5, 5, 5}},
                 {2.0f, 0.25f, {0, 1, 0, 1}},
                 {50.0f, 0.016f, {0, 1, 1}},
                 {std::numeric_limits<float>::quiet_NaN(), 0.1f, {0, 0}},
                 {-10.0f, 0.1f, {0}},
                 {1e30f, 1.0f, {0}}};
    for (const auto& c : cases) {
        // A new emitter for each row, so the fraction left by one row can't add to the next. The
        // NaN, negative and huge rates must all give 0.
        ParticleEmitter* e = new ParticleEmitter();
        e->set_particle_rate(c.rate);
        for (int expected : c.counts) EXPECT_EQ(e->get_num_particles_to_spawn(c.dt), expected) << c.rate;
        e->release(nullptr);
    }
}

TEST(ParticleSystem, TenSlotPoolRevivesOnlyItsDeadSlots) {
    System s;
    ASSERT_TRUE(s->initialize(10));
    ParticleEmitter* a = s->create_emitter();
    ParticleEmitter* b = s->create_emitter();
    a->set_particle_rate(12.0f);
    b->set_particle_rate(12.0f);
    // Both emitters ask for 12 particles. The first takes all 10 slots and the second gets none,
    // so the total is 10, not 24.
    EXPECT_EQ(s->process_particle_emitters(1.0f), 10);
    EXPECT_EQ(s->get_particle_pool()->spawn_cursor, 10u);
    EXPECT_EQ(s->get_particle_pool()->spawned_count, 10u);
    EXPECT_EQ(s->get_num_alive_particles(), 10u);
    // The second emitter of the same update found nothing; the next update nothing is dead.
    EXPECT_EQ(s->process_particle_emitters(1.0f), 0);
    // Ids and indexes are separate lookups: once a is killed, b moves down from index 1 to index
    // 0. An emitter's id handed to kill_action is refused.
    EXPECT_EQ(s->get_emitter(a->get_id()), a);
    EXPECT_EQ(s->get_emitter_by_index(1), b);
    EXPECT_EQ(s->get_emitter(-5), nullptr);
    EXPECT_EQ(s->get_emitter_by_index(2), nullptr);
    EXPECT_FALSE(s->kill_action(nullptr, a->get_id()));
    EXPECT_TRUE(s->kill_emitter(nullptr, a->get_id()));
    EXPECT_EQ(s->get_emitter_by_index(0), b);
    // A second initialisation keeps the pool.
    ParticlePool* pool = s->get_particle_pool();
    EXPECT_TRUE(s->initialize(50));
    // Comparing the pointer shows that the true above did not come from a new pool of 50.
    EXPECT_EQ(s->get_particle_pool(), pool);
}

TEST(ParticleSystem, SpawnsDrawFromTheSeededSharedGenerator) {
    System s;
    ASSERT_TRUE(s->initialize(100));
    ParticleEmitter* e = s->create_emitter();
    e->set_position(3.0f, 4.0f, 5.0f);
    // The range is relative to the emitter: x from -1 to 1 around 3 gives 2 to 4, and z from 2 to
    // 4 above 5 gives 7 to 9.
    e->set_spawn_positions(vec3(-1, 0, 2), vec3(1, 0.5f, 4));
    // With equal ends the direction is exactly +Y, so the y of the velocity is the speed itself.
    e->set_spawn_directions(vec3(0, 1, 0), vec3(0, 1, 0));
    e->set_particle_rate(1000.0f);
    Math::srnd(1234);
    s->process_particle_emitters(0.05f); // 50 spawns
    ParticlePool& p = *s->get_particle_pool();
    ASSERT_EQ(p.spawned_count, 50u);
    // The same seed replayed by hand: position x, y, z, direction x, y, z, speed.
    platform::srand15(1234);
    auto r = [] { return float(platform::rand15()); };
    // The declarators are evaluated from left to right, so x, y and z take the draws in that
    // order. Dividing by 32768 maps a draw into [0, 1), which is why the upper bounds checked
    // below are strict.
    const float x = r() * (2.0f / 32768) - 1 + 3, y = r() * (0.5f / 32768) + 4, z = r() * (2.0f / 32768) + 2 + 5;
    // The direction uses up three draws although its range is a single point. Without skipping
    // them the speed would be computed from the wrong draw.
    r(), r(), r();
    const float speed = r() * (2.0f / 32768) - 1 + 2;
    EXPECT_FLOAT_EQ(p.position3[0].x, x);
    EXPECT_FLOAT_EQ(p.position3[0].y, y);
    EXPECT_FLOAT_EQ(p.position3[0].z, z);
    EXPECT_FLOAT_EQ(p.velocity3[0].y, speed);
    for (uint64_t i = 0; i < 50; ++i) {
        const vec3& q = p.position3[i];
        EXPECT_TRUE(q.x >= 2 && q.x < 4 && q.y >= 4 && q.y < 4.5f && q.z >= 7 && q.z < 9) << i;
        EXPECT_GE(p.velocity3[i].y, 1.0f);
        EXPECT_LT(p.velocity3[i].y, 3.0f);
    }
}

TEST(ParticleAction, GravityMatchesSemiImplicitEulerClosedForm) {
    for (int kind : {3, 4}) {
        System s;
        ASSERT_TRUE(s->initialize_v2(4, kind));
        ParticleEmitter* e = s->create_emitter();
        e->set_particle_rate(1.0f);
        // Long enough for the particle to outlive the whole run of 1 s plus 64 steps of 1/64 s.
        s->set_particle_lifetime(100.0f);
        ParticleAction* g = s->create_action();
        g->set_gravity(0.0f, -9.81f, 1.0f);
        const float dt = 1.0f / 64;
        s->update(1.0f); // one spawn, then one gravity step of 1 s
        // Stops spawning, so the rest of the run moves just the particle in slot 0.
        e->set_particle_rate(0.0f);
        ParticlePool& p = *s->get_particle_pool();
        auto pos = [&] { return kind == 3 ? p.position3[0] : vec3(p.position4[0].x, p.position4[0].y, p.position4[0].z); };
        auto vel = [&] { return kind == 3 ? p.velocity3[0] : vec3(p.velocity4[0].x, p.velocity4[0].y, p.velocity4[0].z); };
        // The start is read after the first 1 s step, so neither the random spawn nor that step
        // has to be predicted.
        const vec3 p0 = pos(), v0 = vel();
        const int n = 64;
        for (int k = 0; k < n; ++k) s->update(dt);
        // v_n = v0 + n g dt; p_n = p0 + n v0 dt + g dt^2 n (n + 1) / 2.
        const float c = dt * dt * n * (n + 1) / 2.0f;
        EXPECT_NEAR(vel().y, v0.y - 9.81f * n * dt, 1e-3f);
        // c is 64 * 65 / 2 / 4096 = 0.5078, where the exact integral would give 0.5. Times 9.81
        // the gap is about 0.077, far above the tolerance, so updating position before velocity
        // would fail here.
        EXPECT_NEAR(pos().y, p0.y + n * v0.y * dt - 9.81f * c, 1e-3f);
        EXPECT_NEAR(pos().z, p0.z + n * v0.z * dt + c, 1e-3f);
        EXPECT_NEAR(pos().x, p0.x + n * v0.x * dt, 1e-3f);
    }
}

TEST(ParticleAction, SizesRunFromDeathToBirthAndClampLongLives) {
    System s;
    ASSERT_TRUE(s->initialize(4));
    ParticleAction* a = s->create_action();
    a->set_action_type(PARTICLE_ACTION_TYPE_SIZE);
    a->add_size(4.0f);
    a->add_size(2.0f);
    ParticlePool& p = *s->get_particle_pool();
    p.life = {1.0f, 0.5f, 0.001f, 0.0f};
    s->process_particle_actions(0.0f);
    // The first size added belongs to death and the last to birth: a full life gives 2, half a
    // life gives 4 + (2 - 4) * 0.5 = 3.
    EXPECT_FLOAT_EQ(p.size[0], 2.0f);
    EXPECT_FLOAT_EQ(p.size[1], 3.0f);
    EXPECT_NEAR(p.size[2], 4.0f, 0.01f);
    EXPECT_FLOAT_EQ(p.size[3], 1.0f); // dead: untouched

    a->add_size(8.0f);
    s->set_particle_lifetime(0.5f);
    p.life = {0.9f, 0.25f, 0.0f, 0.0f};
    s->process_particle_actions(0.0f);
    EXPECT_FLOAT_EQ(p.size[0], 8.0f); // a life past the lifetime is a newborn's, not 100
    // With sizes 4, 2 and 8, a life of 0.25 out of 0.5 falls exactly on the middle one.
    EXPECT_FLOAT_EQ(p.size[1], 2.0f);
}

TEST(ParticleSystem, PackingWritesLivingParticlesOnly) {
    for (int kind : {3, 4}) {
        System s;
        ASSERT_TRUE(s->initialize_v2(4, kind));
        s->set_particle_lifetime(2.0f);
        ParticlePool& p = *s->get_particle_pool();
        p.life = {0.6f, 0.05f, 0.0f, 1.1f};
        // Ageing by 0.1 leaves lives of 0.5 and 1.0 in slots 0 and 3. Slot 1 dies in this step and
        // slot 2 was already dead.
        s->update_particles_lifetime(0.1f);
        VertexPool* v = p.vertex_pool;
        ASSERT_EQ(v->get_vertex_pool_data()->get_vertex_count(), 2);
        EXPECT_EQ(s->get_num_alive_particles(), 2u);
        GeometryCore* d = v->get_vertex_pool_data();
        if (kind == 3) {
            EXPECT_FLOAT_EQ(d->get_color(0).w, 0.25f); // life 0.5 of 2
            EXPECT_FLOAT_EQ(d->get_color(1).w, 0.5f);
            // Vertex 1 comes from slot 3: the living are packed without gaps, so vertex and slot
            // numbers differ.
            EXPECT_FLOAT_EQ(d->get_position_4f(1).x, p.position3[3].x);
        } else {
            // The four-component pool stores the share of life already spent: 1 - 0.5 / 2 = 0.75.
            EXPECT_FLOAT_EQ(d->get_position_4f(0).w, 0.75f);
            EXPECT_FLOAT_EQ(d->get_position_4f(1).w, 0.5f);
        }
        // Re-packing for the host ages nothing and packs the same way.
        s->vertex_pool_prepare_render();
        EXPECT_FLOAT_EQ(p.life[0], 0.5f);
        EXPECT_EQ(d->get_vertex_count(), 2);
        EXPECT_FLOAT_EQ(kind == 3 ? d->get_color(0).w : d->get_position_4f(0).w, kind == 3 ? 0.25f : 0.75f);
        qvk::test::DrawCapture r;
        s->render(&r, nullptr);
        ASSERT_EQ(r.draws.size(), 1u);
        EXPECT_EQ(r.draws[0].primitive, PRIMITIVE_TYPE_POINTS);
        EXPECT_EQ(r.draws[0].count, 2);
        s->_cleanup(&r);
        // The pool is gone after _cleanup, so p, v and d must not be used past this point.
        EXPECT_EQ(s->get_particle_pool(), nullptr);
    }
}

TEST(ParticleSystem, BadPoolsAndStepsAreRefused) {
    qvk::test::LogCapture log;
    System s;
    EXPECT_FALSE(s->initialize(0));
    EXPECT_FALSE(s->initialize_v2(10, 5));
    // Even at 4 bytes a slot this would be 2^62 bytes, so the request must end in false.
    EXPECT_FALSE(s->initialize(uint64_t(1) << 60));
    EXPECT_EQ(s->get_particle_pool(), nullptr);
    EXPECT_FALSE(log.lines().empty());
    EXPECT_TRUE(s->update(0.1f)); // nothing to update
    ASSERT_TRUE(s->initialize(8));
    s->create_emitter()->set_particle_rate(100.0f);
    // A NaN step must neither spawn particles nor leave the count of the living undefined.
    s->update(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s->get_num_alive_particles(), 0u);
}

} // namespace
