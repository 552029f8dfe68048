/*
 * Checks the id sequences: their first values in a fresh process, steps of one, and draws from two
 * threads at once. Ids are process-wide, so tests in this process compare ids with one another,
 * and absolute numbers are left to the re-run child.
 */
#include "qvk/core/id_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

// The first values of a sequence only show in a process that has handed out
// none yet; the thread-safe death-test style re-runs this binary for the
// statement, so the check sees a fresh generator.
class IdsFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A mismatch exits with its own code, so the status tells which draw failed. The order matters:
// GenId takes 2 and 3, so gen_id goes on at 4, while gen_id2 and gen_index stand at their own next
// values.
void check_first_values() {
    if (qvk::GenId() != 2) std::_Exit(1);
    if (qvk::GenId() != 3) std::_Exit(2);
    if (qvk::utils::gen_id2() != 2) std::_Exit(3);
    if (qvk::utils::gen_index() != 1) std::_Exit(4);
    if (qvk::utils::gen_id() != 4) std::_Exit(5);
    if (qvk::utils::gen_id2() != 3) std::_Exit(6);
    if (qvk::utils::gen_index() != 2) std::_Exit(7);
    std::_Exit(0);
}

} // namespace

TEST_F(IdsFreshProcess, Ids_SequencesStartAt2And2And1Independently) {
    EXPECT_EXIT(check_first_values(), ::testing::ExitedWithCode(0), "");
}

TEST(Ids, GenId_IncreasesByOnePerCall) {
    const int first = qvk::GenId();
    EXPECT_EQ(qvk::utils::gen_id(), first + 1);
    EXPECT_EQ(qvk::GenId(), first + 2);
}

TEST(Ids, GenId_TwoThreadsGetDistinctConsecutiveIds) {
    constexpr int per_thread = 10000;
    std::vector<int> a(per_thread), b(per_thread);
    auto fill = [](std::vector<int>& out) {
        for (int& id : out)
            id = qvk::GenId();
    };
    std::thread ta(fill, std::ref(a)), tb(fill, std::ref(b));
    ta.join();
    tb.join();
    std::set<int> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    ASSERT_EQ(all.size(), 2u * per_thread);
    // No gaps: if the lowest id is 5, the highest must be 20004. Another thread drawing ids
    // meanwhile would break this.
    EXPECT_EQ(*all.rbegin() - *all.begin() + 1, 2 * per_thread);
    // A thread's later draw must be larger than its earlier ones, even when the other thread's ids
    // fall in between.
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
}

TEST(Ids, GenIndex_TwoThreadsGetDistinctIndices) {
    constexpr int per_thread = 10000;
    std::vector<std::uint64_t> a(per_thread), b(per_thread);
    auto fill = [](std::vector<std::uint64_t>& out) {
        for (auto& id : out)
            id = qvk::utils::gen_index();
    };
    std::thread ta(fill, std::ref(a)), tb(fill, std::ref(b));
    ta.join();
    tb.join();
    std::set<std::uint64_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    // Distinctness alone is asked here; gaps and order are not checked.
    EXPECT_EQ(all.size(), 2u * per_thread);
}
