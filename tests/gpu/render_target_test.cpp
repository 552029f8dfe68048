// The render-target table of the Renderer base: creation through the
// renderer's own init operations, lookups, free, kill and kill-all, and the
// current target.
#include "common/recording_renderer.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qvk;
using qvk::test::RecordingRenderer;

namespace {

// The nine arguments after the null GPU are the ones counted in the first case of
// EachCreateCallsItsInitWithTheSameArguments, so a changed signature here means a changed count
// there. The target stays in the renderer's table, and the tests remove it through the renderer,
// not with delete.
GpuRenderTarget* create_2d(Renderer& r) {
    return r.gpu_render_target_create_2d(nullptr, 64, 32, PIXEL_FORMAT_RGBA_U8, 2, false, true, false, 4,
                                         true);
}

} // namespace

TEST(RenderTargetTable, EmptyTableFindsNothing) {
    RecordingRenderer r;
    EXPECT_EQ(r.gpu_render_target_get(0), nullptr);
    EXPECT_EQ(r.gpu_render_target_get_current(), nullptr);
}

TEST(RenderTargetTable, CreatedTargetsHaveFreshIdsAndAreFoundById) {
    RecordingRenderer r;
    GpuRenderTarget* first = create_2d(r);
    GpuRenderTarget* second = create_2d(r);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->getid(), second->getid());
    EXPECT_EQ(std::string(second->name), "GpuRenderTarget_" + std::to_string(second->getid()));
    // Both lookups run with two targets in the table, so a search that looks at just the first or
    // just the last entry fails one of them.
    EXPECT_EQ(r.gpu_render_target_get(second->getid()), second);
    EXPECT_EQ(r.gpu_render_target_get(first->getid()), first);
    EXPECT_EQ(r.gpu_render_target_get(-1), nullptr);
}

TEST(RenderTargetTable, EachCreateCallsItsInitWithTheSameArguments) {
    // One kind of target: the init expected by name, the create that has to lead to it, and how
    // many arguments the two share.
    struct Case {
        const char* init;
        std::function<GpuRenderTarget*(Renderer&)> create;
        std::size_t num_args; // after the GPU and the target
    };
    // Width 64 and height 32 differ, so exchanging them on the way to init shows up as a mismatch.
    // The counts leave out the GPU: the cube form passes one side, a format and four more values,
    // which makes 6.
    const Case cases[] = {
        {"gpu_render_target_init_2d", create_2d, 9},
        {"gpu_render_target_init_rb",
         [](Renderer& r) {
             return r.gpu_render_target_create_rb(nullptr, 64, 32, PIXEL_FORMAT_RGBA_U8, true, 2, false, 4);
         },
         7},
        {"gpu_render_target_init_rect",
         [](Renderer& r) {
             return r.gpu_render_target_create_rect(nullptr, 64, 32, PIXEL_FORMAT_RGBA_U8, 2, false, true,
                                                    false, 4);
         },
         8},
        {"gpu_render_target_init_cube",
         [](Renderer& r) {
             return r.gpu_render_target_create_cube(nullptr, 64, PIXEL_FORMAT_RGBA_U8, true, 3, true, false);
         },
         6},
        {"gpu_render_target_init_depth_2d",
         [](Renderer& r) { return r.gpu_render_target_create_depth_2d(nullptr, 64, 32, true, false); }, 4},
        {"gpu_render_target_init_depth_rect",
         [](Renderer& r) { return r.gpu_render_target_create_depth_rect(nullptr, 64, 32, true, false); }, 4},
        {"gpu_render_target_init_2d_array",
         [](Renderer& r) {
             return r.gpu_render_target_create_2d_array(nullptr, 3, true, 64, 32, PIXEL_FORMAT_RGBA_U8, 2,
                                                        true, false);
         },
         8},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case makes the create call the first one recorded, which
        // calls()[0] below relies on.
        RecordingRenderer r;
        GpuRenderTarget* target = c.create(r);
        ASSERT_NE(target, nullptr) << c.init;
        // alloc through the interface, then the init of the same kind.
        const std::vector<std::string> names = r.names("gpu_render_target_");
        // Entries 1 and 2 are read next, so a shorter list has to end the test here.
        ASSERT_GE(names.size(), 3u) << c.init;
        EXPECT_EQ(names[1], "gpu_render_target_alloc") << c.init;
        EXPECT_EQ(names[2], c.init);
        // The create call is recorded as well, with the GPU as args[0] and the shared arguments
        // from args[1] on.
        const auto* create = &r.calls()[0];
        const auto* init = r.last(c.init);
        // Init receives the GPU, the target and then the shared arguments: 9 + 2 = 11 for the 2D
        // form.
        ASSERT_EQ(init->args.size(), c.num_args + 2) << c.init;
        EXPECT_EQ(init->ptr(1), target) << c.init;
        // The target is an extra argument of init, so its list runs one place ahead: in the 2D
        // case the width 64 is args[2] of init and args[1] of create.
        for (std::size_t i = 0; i < c.num_args; ++i)
            EXPECT_EQ(init->args[i + 2], create->args[i + 1]) << c.init << " argument " << i;
        EXPECT_EQ(r.gpu_render_target_get(target->getid()), target);
    }
}

TEST(RenderTargetTable, FailedInitLeavesNoTraceInTheTable) {
    RecordingRenderer r;
    GpuRenderTarget* kept = create_2d(r);
    // The answer is changed only after the first create, so that one succeeds and the next one
    // fails.
    r.set_answer("gpu_render_target_init_2d", false);
    EXPECT_EQ(create_2d(r), nullptr);
    const auto* init = r.last("gpu_render_target_init_2d");
    // The target has already been passed to free by now, so the recorded pointer serves only as an
    // address to compare and is not read through.
    const auto* failed = static_cast<const GpuRenderTarget*>(init->ptr(1));
    EXPECT_EQ(r.last("gpu_render_target_free")->ptr(1), failed);
    // Only the first target is left: killing all cleans up one.
    r.clear_calls();
    EXPECT_TRUE(r.gpu_render_target_killall(nullptr));
    ASSERT_EQ(r.count("gpu_render_target_cleanup"), 1u);
    EXPECT_EQ(r.last("gpu_render_target_cleanup")->ptr(1), kept);
}

TEST(RenderTargetTable, FreeingTheFirstOfThreeKeepsTheOthersInOrder) {
    RecordingRenderer r;
    GpuRenderTarget* t1 = create_2d(r);
    GpuRenderTarget* t2 = create_2d(r);
    GpuRenderTarget* t3 = create_2d(r);
    // The id is read before the free, because the target must not be touched afterwards.
    const int id1 = t1->getid();
    EXPECT_TRUE(r.gpu_render_target_free(nullptr, t1));
    EXPECT_EQ(r.gpu_render_target_get(id1), nullptr);
    // Dropping the earlier records lets the cleanup indexes below start at 0 with the kill-all.
    r.clear_calls();
    r.gpu_render_target_killall(nullptr);
    ASSERT_EQ(r.count("gpu_render_target_cleanup"), 2u);
    // The second argument of find picks the n-th recorded call of that name, which shows the order
    // t2, t3 and not just the number of cleanups.
    EXPECT_EQ(r.find("gpu_render_target_cleanup", 0)->ptr(1), t2);
    EXPECT_EQ(r.find("gpu_render_target_cleanup", 1)->ptr(1), t3);
}

TEST(RenderTargetTable, FreeRefusesNullAndTargetsOfNoTable) {
    RecordingRenderer r;
    // Built on the stack and never entered in the table. Free has to recognise this by looking it
    // up, since releasing such an object would be an error.
    GpuRenderTarget stranger;
    EXPECT_FALSE(r.gpu_render_target_free(nullptr, nullptr));
    EXPECT_FALSE(r.gpu_render_target_free(nullptr, &stranger));
    GpuRenderTarget* t = create_2d(r);
    EXPECT_TRUE(r.gpu_render_target_free(nullptr, t));
    EXPECT_FALSE(r.gpu_render_target_free(nullptr, t)); // freed already: not in the table
}

TEST(RenderTargetTable, KillCleansUpThenFrees) {
    RecordingRenderer r;
    GpuRenderTarget* t = create_2d(r);
    const int id = t->getid();
    r.clear_calls();
    EXPECT_TRUE(r.gpu_render_target_kill(nullptr, t));
    // The list is compared whole, so an extra call fails too. Kill reaches cleanup and free
    // through the interface, which is why both are recorded, and cleanup comes first because it
    // still needs the target.
    EXPECT_EQ(r.names(), (std::vector<std::string>{"gpu_render_target_kill", "gpu_render_target_cleanup",
                                                   "gpu_render_target_free"}));
    EXPECT_EQ(r.gpu_render_target_get(id), nullptr);
}

TEST(RenderTargetTable, KillOfNullAsksForANullCleanupAndFails) {
    RecordingRenderer r;
    // With cleanup answering false, kill has to report failure. Null is still handed on to cleanup
    // once, unlike a target of no table, which is turned away before any cleanup.
    r.set_answer("gpu_render_target_cleanup", false);
    EXPECT_FALSE(r.gpu_render_target_kill(nullptr, nullptr));
    ASSERT_EQ(r.count("gpu_render_target_cleanup"), 1u);
    EXPECT_EQ(r.last("gpu_render_target_cleanup")->ptr(1), nullptr);
}

TEST(RenderTargetTable, KillOfATargetOfNoTableTouchesNothing) {
    RecordingRenderer r;
    GpuRenderTarget stranger;
    EXPECT_FALSE(r.gpu_render_target_kill(nullptr, &stranger));
    EXPECT_EQ(r.count("gpu_render_target_cleanup"), 0u);
}

TEST(RenderTargetTable, KillAllCleansUpEveryTargetInOrderAndEmptiesTheTable) {
    RecordingRenderer r;
    GpuRenderTarget* t1 = create_2d(r);
    GpuRenderTarget* t2 = create_2d(r);
    const int id1 = t1->getid();
    r.clear_calls();
    EXPECT_TRUE(r.gpu_render_target_killall(nullptr));
    ASSERT_EQ(r.count("gpu_render_target_cleanup"), 2u);
    EXPECT_EQ(r.find("gpu_render_target_cleanup", 0)->ptr(1), t1);
    EXPECT_EQ(r.find("gpu_render_target_cleanup", 1)->ptr(1), t2);
    EXPECT_EQ(r.gpu_render_target_get(id1), nullptr);
    // An empty table is not a failure: killing all a second time still answers true.
    EXPECT_TRUE(r.gpu_render_target_killall(nullptr));
}

TEST(RenderTargetTable, CurrentTargetIsStoredAsGiven) {
    RecordingRenderer r;
    GpuRenderTarget stranger;
    // Setting the current target does not look it up in the table, so a target the renderer never
    // created is accepted. The caller must keep such a target alive or reset it.
    r.gpu_render_target_set_current(&stranger);
    EXPECT_EQ(r.gpu_render_target_get_current(), &stranger);
    r.gpu_render_target_set_current(nullptr);
    EXPECT_EQ(r.gpu_render_target_get_current(), nullptr);
}

TEST(RenderTargetTable, FreedTargetDoesNotStayCurrent) {
    // The three ways a target can leave the table, brought to one signature. Kill-all takes no
    // target and ignores the one it is given.
    const std::function<bool(Renderer&, GpuRenderTarget*)> removals[] = {
        [](Renderer& r, GpuRenderTarget* t) { return r.gpu_render_target_free(nullptr, t); },
        [](Renderer& r, GpuRenderTarget* t) { return r.gpu_render_target_kill(nullptr, t); },
        [](Renderer& r, GpuRenderTarget*) { return r.gpu_render_target_killall(nullptr); },
    };
    // Each removal gets its own renderer, so the current target is set anew and cannot be null
    // from the round before.
    for (const auto& remove : removals) {
        RecordingRenderer r;
        GpuRenderTarget* t = create_2d(r);
        r.gpu_render_target_set_current(t);
        EXPECT_TRUE(remove(r, t));
        EXPECT_EQ(r.gpu_render_target_get_current(), nullptr);
    }
}

TEST(RenderTargetTable, FreeingAnotherTargetKeepsTheCurrentOne) {
    RecordingRenderer r;
    GpuRenderTarget* current = create_2d(r);
    GpuRenderTarget* other = create_2d(r);
    r.gpu_render_target_set_current(current);
    // Only the removal of the current target itself resets it; a free that always cleared it would
    // pass the test above and fail here.
    EXPECT_TRUE(r.gpu_render_target_free(nullptr, other));
    EXPECT_EQ(r.gpu_render_target_get_current(), current);
}
