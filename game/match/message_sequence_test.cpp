#include "match/message_sequence.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game {
namespace {

constexpr uint32_t kRecord = 0x80340000;
constexpr uint32_t kResult = 0x80340100;
constexpr uint32_t kTexts = 0x80350000;  // text k at kTexts + 0x20 k

struct SequenceWorld : testing::GameWorld {
    // The allocator hands out the fixed kRecord, and the pointer to the fake is kept so that a
    // test can read its calls or make it return 0.
    SequenceWorld() {
        alloc = &fake(0x800A18D0, "objpool_alloc").returns(kRecord);
        // The texts are checked where they are posted, not on the screen.
        stand_in("player_message_post");
        for (uint32_t k = 0; k <= 58; ++k) kiln::write32(rdram, kMessageSequenceTexts + 4 * k, kTexts + 0x20 * k);
    }
    kiln::testing::FakeFunction* alloc;
};

TEST(MessageSequence, SpawnStartsTheCounterAtZeroOrReportsAFullPool) {
    SequenceWorld w;
    // A stale value, so that the later zero proves the spawn wrote the counter.
    kiln::write32(w.rdram, kRecord + 0x0C, 77);
    EXPECT_EQ(w.call(class0_spawn), kRecord);
    EXPECT_EQ(w.alloc->calls()[0].args[0], 0u);
    EXPECT_EQ(w.alloc->calls()[0].args[1], 16u);
    EXPECT_EQ(w.u32(kRecord + 0x0C), 0u);
    SequenceWorld full;
    full.alloc->returns(0);
    EXPECT_EQ(full.call(class0_spawn), 0u);
}

// 58 texts at 16 updates each make 928. The loop stops as soon as the result word turns 1, so an
// early end would show in ended_at.
TEST(MessageSequence, PostsText1AtUpdate16AndText58AtUpdate928ThenEnds) {
    SequenceWorld w;
    w.call(class0_spawn);
    uint32_t ended_at = 0;
    for (uint32_t n = 1; n <= 928 && ended_at == 0; ++n) {
        w.call(class0_update, {kRecord, kResult});
        if (w.u32(kResult) == 1) ended_at = n;
    }
    EXPECT_EQ(ended_at, 928u);
    const auto posts = w.stand_in("player_message_post").calls();
    ASSERT_EQ(posts.size(), 58u);
    EXPECT_EQ(posts[0].args, (std::array<uint32_t, 4>{0, kTexts + 0x20, 45, 0})) << "entry 1 first; entry 0 unread";
    EXPECT_EQ(posts[57].args[1], kTexts + 0x20 * 58);
}

// Updates 1 to 15 post nothing and update 16 posts once, leaving the result word 0.
TEST(MessageSequence, NothingBetweenTexts) {
    SequenceWorld w;
    w.call(class0_spawn);
    for (uint32_t n = 1; n <= 15; ++n) w.call(class0_update, {kRecord, kResult});
    EXPECT_EQ(w.stand_in("player_message_post").call_count(), 0u);
    EXPECT_EQ(w.u32(kResult), 0u);
    w.call(class0_update, {kRecord, kResult});
    EXPECT_EQ(w.stand_in("player_message_post").call_count(), 1u);
    EXPECT_EQ(w.u32(kResult), 0u) << "not the last text";
}

}  // namespace
}  // namespace game
