/*
 * Runs the voice routines on a driver record in emulated memory and checks the lists, links and
 * queues they leave behind. VoiceWorld builds the free list and the update pool through the
 * routines under test, and its helpers turn a linked list into a vector of addresses so that order
 * can be compared directly. The cases follow a physical voice from binding through release,
 * collection and stealing, then look at the update pool, the queue and the two list primitives on
 * their own.
 */
#include "synth/voices.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/synth_records.hpp"
#include "system/lists.hpp"
#include "system/table_test_world.hpp"

namespace {

// Only the initializer's effect is wanted: the routines in voices.cpp call one another by address,
// so the table has to be loaded before a test runs.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kDriver = 0x80200000;
constexpr uint32_t kPvoices = 0x80201000;  // 140 bytes each
constexpr uint32_t kVoices = 0x80203000;   // 28 bytes each
constexpr uint32_t kUpdates = 0x80204000;  // 28 bytes each
constexpr uint32_t kConfig = 0x80205000;
constexpr int32_t kParamSamples = 0x1230;

uint32_t pvoice_at(int i) { return kPvoices + 140 * i; }
uint32_t voice_at(int i) { return kVoices + 28 * i; }
uint32_t update_at(int i) { return kUpdates + 28 * i; }

// A synthesizer record with `pvoices` physical voices on the free list (voice 0 first) and `updates`
// records in the pool (record 0 first).
struct VoiceWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    VoiceWorld(int pvoices, int updates) {
        kiln::write32(rdram, kDriverPtr, kDriver);
        kiln::write32(rdram, kDriver + driver::kParamSamples, kParamSamples);
        // Insertion goes right after the head, so the last voice is put in first and voice 0 ends
        // up in front.
        for (int i = pvoices - 1; i >= 0; --i)
            kiln::call(rdram, ctx, game::lib_list_insert_after, {pvoice_at(i), kDriver + driver::kFreeList});
        for (int i = updates - 1; i >= 0; --i) kiln::call(rdram, ctx, game::lib_synth_update_free, {update_at(i)});
    }

    std::vector<uint32_t> list(uint32_t head_offset) const {
        std::vector<uint32_t> out;
        // The limit of 32 ends the walk when a wrong link has made a loop; the test then fails on
        // the comparison and does not hang.
        for (uint32_t n = kiln::read32(rdram, kDriver + head_offset); n != 0 && out.size() < 32;
             n = kiln::read32(rdram, n))
            out.push_back(n);
        return out;
    }
    std::vector<uint32_t> queue(uint32_t pv) const {
        std::vector<uint32_t> out;
        for (uint32_t u = kiln::read32(rdram, pv + pvoice::kCtrlList); u != 0 && out.size() < 32;
             u = kiln::read32(rdram, u + update::kNext))
            out.push_back(u);
        return out;
    }
    // Rewrites the one shared configuration before each request. The voice copies what it needs
    // from it, so earlier voices keep their own priority.
    uint32_t alloc(int voice, int16_t priority) {
        kiln::write16(rdram, kConfig + voice_config::kPriority, static_cast<uint16_t>(priority));
        kiln::write16(rdram, kConfig + voice_config::kFxBus, 1);
        kiln::write8(rdram, kConfig + voice_config::kUnityPitch, 1);
        return kiln::call_u32(rdram, ctx, game::lib_synth_alloc_voice, {voice_at(voice), kConfig});
    }
    uint32_t bound(int voice) const { return kiln::read32(rdram, voice_at(voice) + voice::kPvoice); }
};

TEST(SynthVoices, AllocationTakesReleasedVoicesFirstThenFreeOnesToTheFrontOfTheAllocatedList) {
    VoiceWorld w(3, 4);
    ASSERT_EQ(w.alloc(0, 5), 1u);
    EXPECT_EQ(w.bound(0), pvoice_at(0));
    EXPECT_EQ(kiln::read32(w.rdram, pvoice_at(0) + pvoice::kVoice), voice_at(0));
    ASSERT_EQ(w.alloc(1, 5), 1u);
    // Each binding inserts at the front, so the newest voice comes first; the steal cases below
    // depend on this order.
    EXPECT_EQ(w.list(driver::kAllocList), (std::vector<uint32_t>{pvoice_at(1), pvoice_at(0)}));
    // A released voice is reused before the free one left.
    kiln::call(w.rdram, w.ctx, game::lib_synth_pvoice_release, {pvoice_at(0)});
    // Voice 0 still names physical voice 0 after the release, but the physical voice now takes
    // voice 2 as its owner.
    ASSERT_EQ(w.alloc(2, 5), 1u);
    EXPECT_EQ(w.bound(2), pvoice_at(0));
    EXPECT_EQ(w.list(driver::kFreeList), (std::vector<uint32_t>{pvoice_at(2)}));
    EXPECT_EQ(kiln::read16(w.rdram, voice_at(2) + voice::kUnityPitch), 1u);
    EXPECT_TRUE(w.queue(pvoice_at(0)).empty()) << "no steal, no updates";
}

TEST(SynthVoices, StealingPicksTheLowestPriorityMetLastThatIsNotBeingHandedOver) {
    struct Case {
        const char* name;
        std::vector<int16_t> owner_priorities;  // voices 0.. allocated in this order
        std::vector<int> handed_over;           // physical voices already stolen
        int16_t request;
        int expected;  // physical voice stolen, -1 for none
    };
    // Voices are met in reverse order of allocation. With owners 5, 3, 7 and a request of 9 the
    // walk sees 7, 3, 5: the bound falls to 7, then 3, and 5 no longer qualifies, so physical
    // voice 1 is taken.
    const Case cases[] = {
        {"every owner outranks the request", {5, 6, 7}, {}, 4, -1},
        {"lowest priority wins", {5, 3, 7}, {}, 9, 1},
        // Allocation puts voices at the front, so the earliest allocated is met last.
        {"equal lowest: the one allocated earlier", {3, 3, 7}, {}, 9, 0},
        {"equal to the request may be stolen", {5, 6, 7}, {}, 5, 0},
        {"a voice being handed over is never stolen again", {3, 4, 7}, {0}, 9, 1},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.owner_priorities.size());
        // One physical voice per owner empties the free list, which forces the last request to
        // steal; eight records are more than the two that a steal uses.
        VoiceWorld w(n, 8);
        for (int i = 0; i < n; ++i) ASSERT_EQ(w.alloc(i, c.owner_priorities[i]), 1u) << c.name;
        // Marks the voice by its offset alone. With owners 3, 4, 7 the walk sees 7, 4, 3, skips
        // the marked 3 and settles on physical voice 1.
        for (int pv : c.handed_over) kiln::write32(w.rdram, pvoice_at(pv) + pvoice::kOffset, kStealHandover);
        const uint32_t got = w.alloc(n, c.request);
        if (c.expected < 0) {
            EXPECT_EQ(got, 0u) << c.name;
            // The link was cleared at the start of the request and a failed search leaves it so.
            EXPECT_EQ(w.bound(n), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(got, 1u) << c.name;
        EXPECT_EQ(w.bound(n), pvoice_at(c.expected)) << c.name;
        EXPECT_EQ(w.bound(c.expected), 0u) << c.name << ": the previous owner loses its voice";
        EXPECT_EQ(kiln::read32(w.rdram, pvoice_at(c.expected) + pvoice::kOffset), 552u) << c.name;
        // A steal does not relink the voice, so a size of n shows that it was neither dropped nor
        // inserted twice.
        EXPECT_EQ(w.list(driver::kAllocList).size(), static_cast<size_t>(n)) << c.name << ": it stays allocated";
    }
}

TEST(SynthVoices, AStolenVoiceFadesOverTwoBlocksAndStopsAfterTheHandOver) {
    struct Case {
        const char* name;
        int pool;
        std::vector<int16_t> types;
    };
    const Case cases[] = {
        {"fade then stop", 2, {kParamSetVolume, kParamStopVoice}},
        {"a single record goes to the fade", 1, {kParamSetVolume}},
        {"no record: nothing queued", 0, {}},
    };
    for (const Case& c : cases) {
        // The world starts with an empty pool because the first binding comes from the free list
        // and needs no updates; the records for the steal are added afterwards.
        VoiceWorld w(1, 0);
        ASSERT_EQ(w.alloc(0, 5), 1u);
        for (int i = c.pool - 1; i >= 0; --i) kiln::call(w.rdram, w.ctx, game::lib_synth_update_free, {update_at(i)});
        // 9 is at least the owner's 5, so the only physical voice changes hands even when no
        // record can be had.
        ASSERT_EQ(w.alloc(1, 9), 1u) << c.name;
        const auto queued = w.queue(pvoice_at(0));
        // The sizes have to agree before the loop, which indexes c.types by position in the queue.
        ASSERT_EQ(queued.size(), c.types.size()) << c.name;
        for (size_t i = 0; i < queued.size(); ++i) {
            const auto type = static_cast<int16_t>(kiln::read16(w.rdram, queued[i] + update::kType));
            EXPECT_EQ(type, c.types[i]) << c.name;
            const int32_t time = kiln::reads32(w.rdram, queued[i] + update::kTime);
            if (type == kParamSetVolume) {
                EXPECT_EQ(time, kParamSamples) << c.name;
                EXPECT_EQ(kiln::read32(w.rdram, queued[i] + update::kValue), 0u) << c.name;
                EXPECT_EQ(kiln::read32(w.rdram, queued[i] + update::kValue2), 368u) << c.name;
            } else {
                // 0x1230 is 4656, so the stop is due at 5208, while the fade from 4656 lasts 368
                // samples and is over at 5024.
                EXPECT_EQ(time, kParamSamples + 552) << c.name;
            }
        }
    }
}

TEST(SynthVoices, CollectionReturnsReleasedVoicesFrontFirstToTheFrontOfTheFreeList) {
    VoiceWorld w(3, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(w.alloc(i, 5), 1u);
    kiln::call(w.rdram, w.ctx, game::lib_synth_pvoice_release, {pvoice_at(0)});
    // Released second, physical voice 2 goes in front of 0.
    kiln::call(w.rdram, w.ctx, game::lib_synth_pvoice_release, {pvoice_at(2)});
    EXPECT_EQ(w.list(driver::kLameList), (std::vector<uint32_t>{pvoice_at(2), pvoice_at(0)}));
    EXPECT_EQ(w.list(driver::kAllocList), (std::vector<uint32_t>{pvoice_at(1)}));
    kiln::call(w.rdram, w.ctx, game::lib_synth_collect_voices);
    EXPECT_TRUE(w.list(driver::kLameList).empty());
    // The released list 2, 0 is emptied from the front: 2 goes to the free list first and 0 is
    // then put before it, so the order is reversed.
    EXPECT_EQ(w.list(driver::kFreeList), (std::vector<uint32_t>{pvoice_at(0), pvoice_at(2)}));
}

TEST(SynthVoices, UpdatePoolHandsOutRecordsFrontFirstWithNoNext) {
    VoiceWorld w(0, 2);
    const uint32_t first = kiln::call_u32(w.rdram, w.ctx, game::lib_synth_update_alloc);
    EXPECT_EQ(first, update_at(0));
    EXPECT_EQ(kiln::read32(w.rdram, first + update::kNext), 0u);
    EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::lib_synth_update_alloc), update_at(1));
    // The pool is empty after two records, and a further request yields 0 with the head left at 0.
    EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::lib_synth_update_alloc), 0u);
    kiln::call(w.rdram, w.ctx, game::lib_synth_update_free, {update_at(1)});
    EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::lib_synth_update_alloc), update_at(1));
}

TEST(SynthVoices, QueuedUpdatesKeepTheirOrderWhateverTheirTimes) {
    VoiceWorld w(1, 0);
    // The records are used directly, without the pool. Their next links are still zero, as
    // appending requires.
    const uint32_t pv = pvoice_at(0);
    const int32_t times[] = {900, 100, 500};
    for (int i = 0; i < 3; ++i) {
        kiln::write32(w.rdram, update_at(i) + update::kTime, static_cast<uint32_t>(times[i]));
        EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::lib_synth_voice_param,
                                 {pv, static_cast<uint32_t>(kParamAddUpdate), update_at(i)}),
                  0u);
    }
    EXPECT_EQ(w.queue(pv), (std::vector<uint32_t>{update_at(0), update_at(1), update_at(2)}));
    // The tail must name the last record, since the next append writes its link there.
    EXPECT_EQ(kiln::read32(w.rdram, pv + pvoice::kCtrlTail), update_at(2));
    kiln::call(w.rdram, w.ctx, game::lib_synth_voice_param, {pv, static_cast<uint32_t>(kParamStart), 0});
    EXPECT_EQ(kiln::read32(w.rdram, pv + pvoice::kMotion), 1u);
}

TEST(ListPrimitives, InsertAfterAndUnlinkKeepBothDirectionsConsistent) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // A node holds its next link at offset 0 and its previous link at offset 4. The head takes
    // part as a node, which is why the first element's previous link is the head.
    constexpr uint32_t kHead = 0x80200000, kA = 0x80200010, kB = 0x80200020;
    kiln::call(rdram, ctx, game::lib_list_insert_after, {kA, kHead});
    kiln::call(rdram, ctx, game::lib_list_insert_after, {kB, kHead});
    EXPECT_EQ(kiln::read32(rdram, kHead), kB);
    EXPECT_EQ(kiln::read32(rdram, kB), kA);
    EXPECT_EQ(kiln::read32(rdram, kA + 4), kB);
    EXPECT_EQ(kiln::read32(rdram, kB + 4), kHead);
    kiln::call(rdram, ctx, game::lib_list_unlink, {kB});
    EXPECT_EQ(kiln::read32(rdram, kHead), kA);
    EXPECT_EQ(kiln::read32(rdram, kA + 4), kHead);
    // Only the neighbours are rewritten, so code that holds an unlinked node can still read the
    // old next link.
    EXPECT_EQ(kiln::read32(rdram, kB), kA) << "the node's own links stay";
    // A node without neighbours: nothing changes.
    constexpr uint32_t kLone = 0x80200040;
    kiln::call(rdram, ctx, game::lib_list_unlink, {kLone});
    EXPECT_EQ(kiln::read32(rdram, kLone), 0u);
    EXPECT_EQ(kiln::read32(rdram, kHead), kA);
}

}  // namespace
