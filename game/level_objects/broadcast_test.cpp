/*
 * Runs the radial broadcast's start, step, end, reset, sort and ramp routines in emulated memory
 * and checks both what they deliver and what they leave there. A start queries the planted objects
 * and leaves a table sorted by squared distance; a step then moves an index through that table and
 * sends hits, which the scripted event routine logs. The tests compare these logs with the raw
 * table, index and priority byte. Worlds are not shared between tests, so no running broadcast
 * carries over from one to the next.
 */
#include "level_objects/broadcast.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using testing::Answer;
using testing::BroadcastWorld;

TEST(RadialBroadcast, DeliversByDistanceAsTheRadiusGrows) {
    BroadcastWorld w;
    // Two classes, planted out of distance order; distances from (100, 100): 50, 10, 30 and 40.
    const uint32_t far = w.plant(0, 12, {1, 150.0f, 100.0f});
    const uint32_t near = w.plant(1, 12, {1, 100.0f, 110.0f});
    // Offsets of 18 and 24 give 324 + 576 = 900, so this object lies at exactly 30 and tests the
    // inclusive edge of the radius.
    const uint32_t mid = w.plant(2, 28, {1, 118.0f, 124.0f});
    const uint32_t edge = w.plant(3, 28, {1, 124.0f, 132.0f});
    ASSERT_EQ(w.start(100.0f, 100.0f, 2), 1u);
    EXPECT_EQ(w.queries, (std::vector<uint32_t>{far, near, mid, edge}));  // classes ascending, lists in order
    ASSERT_EQ(w.count(), 4u);
    const std::vector<std::pair<uint32_t, uint32_t>> table = {{near, 100}, {mid, 900}, {edge, 1600}, {far, 2500}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.entry(i, radial::kRecord), table[i].first) << i;
        // The serial is the record's first word. The start copies it so that a step can tell
        // whether the record still holds the same object.
        EXPECT_EQ(w.entry(i, radial::kSerial), w.u32(table[i].first)) << i;
        EXPECT_EQ(w.entry(i, radial::kDistance), table[i].second) << i;
    }
    EXPECT_EQ(w.u32(radial::kIndex), 0u);

    w.step(9);  // 81 < 100: nobody yet
    EXPECT_TRUE(w.hits.empty());
    w.step(30);  // exactly at 30: near and mid, not edge
    EXPECT_EQ(w.hit_records(), (std::vector<uint32_t>{near, mid}));
    EXPECT_EQ(w.u32(radial::kIndex), 2u);
    w.step(60);
    EXPECT_EQ(w.hit_records(), (std::vector<uint32_t>{near, mid, edge, far}));
    // The hit carries the square of the step's radius, 60 * 60, and not the object's own 2500.
    EXPECT_EQ(w.hits.back().squared, 3600u);
    // Acceptance is noted in the table itself: the copied serial is overwritten, so the entry no
    // longer matches its record.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w.entry(i, radial::kSerial), radial::kAcceptedSerial);
    w.step(100);  // the table is spent
    EXPECT_EQ(w.hits.size(), 4u);
}

// An event routine may hand its class to another routine while a step delivers; the class's next
// object is offered the hit through the routine its slot holds then.
TEST(RadialBroadcast, AClassWhoseRoutineChangesDuringAStepIsDeliveredThroughItsNewRoutine) {
    constexpr uint32_t kSecondRoutine = 0x80600100;
    BroadcastWorld w;
    const uint32_t a = w.plant(0, 12, {1, 100.0f, 110.0f});
    const uint32_t b = w.plant(1, 12, {1, 100.0f, 120.0f});
    ASSERT_EQ(w.start(100.0f, 100.0f, 2), 1u);
    std::vector<uint32_t> second_hits;
    w.fake(kSecondRoutine, "second").does([&](uint8_t* r, RegisterContext* c) {
        second_hits.push_back(kiln::arg_u32(c, 0));
        kiln::write8(r, kiln::stack_arg_u32(r, c, 4) + radial::kAnswerFlag, 1);
    });
    // The script is replaced only after the start, so the queries were still answered by the
    // world's own routine.
    w.answerer->does([&](uint8_t* r, RegisterContext* c) {
        if (kiln::arg_u32(c, 2) != radial::kEventHit) return;
        w.hits.push_back({kiln::arg_u32(c, 0), 0});
        kiln::write8(r, kiln::stack_arg_u32(r, c, 4) + radial::kAnswerFlag, 1);
        // Class 12 at 12 bytes per class puts its entry 144 bytes into the table. Changing the
        // slot inside the first hit catches a step that keeps the routine it read earlier.
        kiln::write32(r, camera::kObjClassTable + 12 * 12 + obj::kEvent, kSecondRoutine);
    });
    w.step(30);
    EXPECT_EQ(w.hit_records(), (std::vector<uint32_t>{a}));
    EXPECT_EQ(second_hits, (std::vector<uint32_t>{b}));
}

TEST(RadialBroadcast, CarriesItsParametersInTheQueryAndHitRecords) {
    BroadcastWorld w;
    const uint32_t r = w.plant(0, 40, {1, 0.0f, 0.0f});
    ASSERT_EQ(w.start(10.0f, 20.0f, 5, 0x1207, 61, 35, 1), 1u);
    // With a single object planted, call 0 is its query and call 1 below is its hit.
    const auto query = w.answerer->calls().at(0);
    EXPECT_EQ(query.args[0], r);
    EXPECT_EQ(query.args[1], 0u);
    EXPECT_EQ(query.args[2], radial::kEventQuery);
    EXPECT_EQ(kiln::read8(w.rdram, query.args[3] + radial::kQueryArea), 0x07);  // low byte of a1
    EXPECT_EQ(w.u32(query.args[3] + radial::kQueryParamC), 1u);
    // The squared distance is 100 + 400 = 500. 22 squared is 484 and 23 squared is 529, so 23 is
    // the smallest whole radius that reaches the object.
    w.step(23);
    const auto hit = w.answerer->calls().at(1);
    const uint32_t h = hit.args[3];
    EXPECT_EQ(hit.args[2], radial::kEventHit);
    EXPECT_EQ(kiln::readf32(w.rdram, h + radial::kHitCentreX), 10.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, h + radial::kHitCentreY), 20.0f);
    EXPECT_EQ(w.u32(h + radial::kHitRadiusSquared), 529u);
    EXPECT_EQ(w.u32(h + radial::kHitParamA), 61u);
    EXPECT_EQ(w.u32(h + radial::kHitParamC), 1u);
    EXPECT_EQ(w.u32(h + radial::kHitParamB), 35u);
    EXPECT_EQ(kiln::read8(w.rdram, h + radial::kHitArea), 0x07);
    EXPECT_EQ(w.u32(radial::kCleared), 0u);
}

TEST(RadialBroadcast, EveryStepAnswerIsOfferedUntilAccepted) {
    BroadcastWorld w;
    const uint32_t near = w.plant(0, 12, {1, 1.0f, 0.0f});
    // The position lies far outside the steps used here, so a hit can only come from the
    // every-step flag.
    const uint32_t eager = w.plant(1, 12, {radial::kAnswerEveryStep, 5000.0f, 5000.0f, false});
    ASSERT_EQ(w.start(0.0f, 0.0f, 1), 1u);
    EXPECT_EQ(w.entry(0, radial::kRecord), eager);  // stays at the front, skipped by the index
    // Read as signed this is -1, which sorts ahead of a distance of zero or more.
    EXPECT_EQ(w.entry(0, radial::kDistance), 0xFFFFFFFFu);
    EXPECT_EQ(w.u32(radial::kIndex), 1u);
    w.step(0);  // radius 0 reaches it anyway
    w.step(0);
    EXPECT_EQ(w.hit_records(), (std::vector<uint32_t>{eager, eager}));
    w.answers[eager].accepts = true;
    // This step delivers to eager for the last time and to near at distance 1, so the next one
    // finds nothing left to offer.
    w.step(1);
    w.step(2);
    EXPECT_EQ(w.hit_records(), (std::vector<uint32_t>{eager, eager, eager, near}));
}

TEST(RadialBroadcast, SkipsObjectsFreedOrReusedAfterTheStart) {
    BroadcastWorld w;
    const uint32_t freed = w.plant(0, 12, {1, 1.0f, 0.0f});
    const uint32_t reused = w.plant(1, 12, {1, 2.0f, 0.0f});
    const uint32_t kept = w.plant(2, 12, {1, 3.0f, 0.0f});
    ASSERT_EQ(w.start(0.0f, 0.0f, 1), 1u);
    // The start copied serials 1000 and 1001. Neither 0 nor 5000 matches them, so both entries are
    // passed over, yet the index still counts them.
    kiln::write32(w.rdram, freed, 0);
    kiln::write32(w.rdram, reused, 5000);
    w.step(10);
    EXPECT_EQ(w.hit_records(), (std::vector<uint32_t>{kept}));
    EXPECT_EQ(w.u32(radial::kIndex), 3u);
}

TEST(RadialBroadcast, OnlyAHigherPriorityReplacesTheRunningBroadcast) {
    struct Case {
        uint32_t running, next;
        bool started;
    };
    // 0x163 has the low byte 99, which only equals the running 99 and is refused; 0x103 has the
    // low byte 3, which beats 2.
    for (const Case& c : {Case{2, 2, false}, Case{3, 2, false}, Case{2, 3, true}, Case{0, 1, true},
                          Case{99, 0x163, false}, Case{2, 0x103, true}}) {  // the priority's low byte counts
        BroadcastWorld w;
        w.plant(0, 12, {1, 10.0f, 0.0f});
        if (c.running != 0) {
            ASSERT_EQ(w.start(1.0f, 2.0f, c.running), 1u);
        }
        // Planted after the first start, so the entry count tells which table is in memory: 2
        // after a replacement, 1 after a refusal.
        w.plant(1, 12, {1, 20.0f, 0.0f});
        EXPECT_EQ(w.start(7.0f, 8.0f, c.next, 9), c.started ? 1u : 0u) << c.running << " " << c.next;
        if (c.started) {
            EXPECT_EQ(w.count(), 2u);
            EXPECT_EQ(kiln::readf32(w.rdram, radial::kCentre), 7.0f);
            EXPECT_EQ(kiln::read8(w.rdram, radial::kPriority), c.next & 0xFF);
        } else {
            EXPECT_EQ(w.count(), 1u);  // the first table and centre are untouched
            EXPECT_EQ(kiln::readf32(w.rdram, radial::kCentre), 1.0f);
            EXPECT_EQ(kiln::read8(w.rdram, radial::kPriority), c.running);
        }
    }
}

TEST(RadialBroadcast, KeepsAtMost768Entries) {
    BroadcastWorld w;
    // Distances fall from 800 to 1 while the classes rotate, so answers arrive out of distance
    // order and there are 32 more than the table holds. The test does not fix which ones are
    // dropped.
    for (uint32_t i = 0; i < 800; ++i) w.plant(i, 1 + i % 3, {1, static_cast<float>(800 - i), 0.0f});
    ASSERT_EQ(w.start(0.0f, 0.0f, 1), 1u);
    EXPECT_EQ(w.queries.size(), 800u);
    ASSERT_EQ(w.count(), radial::kEntries);
    for (uint32_t i = 1; i < radial::kEntries; ++i) {
        EXPECT_LE(static_cast<int32_t>(w.entry(i - 1, radial::kDistance)),
                  static_cast<int32_t>(w.entry(i, radial::kDistance)));
    }
    // The farthest object has a squared distance of 640000, below 1000 * 1000, so one step reaches
    // the whole table.
    w.step(1000);
    EXPECT_EQ(w.hits.size(), radial::kEntries);
}

TEST(RadialBroadcast, SkipsClassesWithoutEventRoutineAndNonAnswers) {
    BroadcastWorld w;
    // Class 30 keeps an event slot of 0, so this object must not even be asked; the query count of
    // 2 below shows it.
    w.plant(0, 30, {1, 0.0f, 0.0f}, false);
    // Flag 0 is a query taken but not answered: it is logged and gets no table entry.
    w.plant(1, 12, {0, 0.0f, 0.0f});
    const uint32_t answering = w.plant(2, 12, {1, 0.0f, 0.0f});
    ASSERT_EQ(w.start(0.0f, 0.0f, 1), 1u);
    EXPECT_EQ(w.queries.size(), 2u);
    ASSERT_EQ(w.count(), 1u);
    EXPECT_EQ(w.entry(0, radial::kRecord), answering);
    // No one answering still starts the broadcast; stepping it does nothing.
    BroadcastWorld empty;
    EXPECT_EQ(empty.start(0.0f, 0.0f, 1), 1u);
    empty.step(100);
    EXPECT_TRUE(empty.hits.empty());
}

TEST(RadialBroadcast, DistancesTruncateTowardZeroAndWrapIn32Bits) {
    BroadcastWorld w;
    w.plant(0, 12, {1, 0.9f, -0.9f});
    // -1.9 becomes -1 and 2.5 becomes 2, giving 1 + 4 = 5. Rounding down instead would give -2 and
    // a sum of 8.
    w.plant(1, 12, {1, -1.9f, 2.5f});
    w.plant(2, 12, {1, 40000.0f, 0.0f});  // 1.6e9: fits
    w.plant(3, 12, {1, 50000.0f, 0.0f});  // 2.5e9: wraps negative, as the game has it
    ASSERT_EQ(w.start(0.0f, 0.0f, 1), 1u);
    // As a signed word 2500000000 is -1794967296, so the farthest object sorts to the front.
    EXPECT_EQ(w.entry(0, radial::kDistance), static_cast<uint32_t>(2500000000u));
    EXPECT_EQ(w.entry(1, radial::kDistance), 0u);
    EXPECT_EQ(w.entry(2, radial::kDistance), 5u);
    EXPECT_EQ(w.entry(3, radial::kDistance), 1600000000u);
}

// A class 21 key structure raises the match limit when it spawns and starts a broadcast of
// priority 99 when it collapses. The matching decrement is made here, by the end of that
// broadcast.
TEST(RadialBroadcast, EndOfTheGoalPriorityLowersTheLimitOnce) {
    for (uint32_t priority : {99u, 98u, 2u}) {
        BroadcastWorld w;
        kiln::write32(w.rdram, kMatchLimit, 3);
        ASSERT_EQ(w.start(0.0f, 0.0f, priority), 1u);
        w.call(radial_event_end);
        // The first end has already set the priority to 0, so a repeated end must not lower the
        // limit again.
        w.call(radial_event_end);
        EXPECT_EQ(w.u32(kMatchLimit), priority == 99 ? 2u : 3u) << priority;
        EXPECT_EQ(kiln::read8(w.rdram, radial::kPriority), 0);
        EXPECT_EQ(w.start(0.0f, 0.0f, 1), 1u);  // idle again
    }
}

TEST(RadialBroadcast, ResetLeavesNoBroadcastRunning) {
    BroadcastWorld w;
    ASSERT_EQ(w.start(0.0f, 0.0f, 200), 1u);
    // 200 does not fit a signed byte. Read as -56 it would lose to 100, so the refusal also shows
    // that the running priority is compared unsigned.
    EXPECT_EQ(w.start(0.0f, 0.0f, 100), 0u);
    w.call(radial_event_reset);
    EXPECT_EQ(kiln::read8(w.rdram, radial::kPriority), 0);
    EXPECT_EQ(w.start(0.0f, 0.0f, 1), 1u);
}

// The cases cover empty and single tables, ties, both directions and negative keys. The last one
// holds keys whose difference overflows 32 bits, which a comparison by subtraction would order
// wrongly.
TEST(RadialBroadcast, SortOrdersEntriesWhole) {
    const std::vector<std::vector<int32_t>> cases = {
        {},
        {5},
        {2, 1},
        {1, 2},
        {3, 1, 2},
        {1, 1, 1, 1},
        {-1, 7, -1, 3, 0},
        {9, 8, 7, 6, 5, 4, 3, 2, 1},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {4, 4, 2, 9, 2, 7, 4, 1, -3, 8, 8, 0},
        {0x7FFFFFFF, -0x7FFFFFFF, 0, 5, 5},
    };
    for (const auto& keys : cases) {
        BroadcastWorld w;
        const uint32_t base = 0x80620000;
        for (uint32_t i = 0; i < keys.size(); ++i) {
            kiln::write32(w.rdram, base + 12 * i, 0x80224EF0 + i);  // whole entries carry their record
            // The middle word is derived from the key, so an entry whose words were not moved
            // together is noticed.
            kiln::write32(w.rdram, base + 12 * i + 4, static_cast<uint32_t>(keys[i]) ^ 0x5A5A5A5A);
            kiln::write32(w.rdram, base + 12 * i + 8, static_cast<uint32_t>(keys[i]));
        }
        w.call(radial_entries_sort, {base, static_cast<uint32_t>(keys.size())});
        std::vector<int32_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        // Marks each source entry as it turns up, so a sort that duplicates one entry and loses
        // another fails even when their keys are equal.
        std::vector<bool> seen(keys.size());
        for (uint32_t i = 0; i < keys.size(); ++i) {
            const auto key = static_cast<int32_t>(w.u32(base + 12 * i + 8));
            EXPECT_EQ(key, sorted[i]);
            EXPECT_EQ(w.u32(base + 12 * i + 4), static_cast<uint32_t>(key) ^ 0x5A5A5A5A);
            // Unsigned: a record word below the base wraps to a huge number and fails the range
            // check before it is used as an index.
            const uint32_t from = w.u32(base + 12 * i) - 0x80224EF0;
            ASSERT_LT(from, keys.size());
            EXPECT_EQ(keys[from], key);
            EXPECT_FALSE(seen[from]);
            seen[from] = true;
        }
    }
}

// The console's sort step by step on host values: first entry as pivot, scans from both ends,
// recursion on both sides. Entries at equal distance keep the order these steps leave.
void partition_sort_steps(std::vector<std::pair<int32_t, uint32_t>>& v, size_t from, size_t n) {
    // Recursion can pass an empty side, for example when the pivot ends up last.
    if (n < 2) return;
    auto at = [&](size_t i) -> std::pair<int32_t, uint32_t>& { return v[from + i]; };
    if (n == 2) {
        if (at(1).first < at(0).first) std::swap(at(0), at(1));
        return;
    }
    const int32_t pivot = at(0).first;
    size_t i = 1;
    size_t j = n - 1;
    // Entries before i are at most the pivot and entries after j are at least the pivot. A swap
    // moves neither index; the next round then advances i. The loop ends with i equal to j, on an
    // entry not yet placed.
    while (i < j) {
        if (at(i).first > pivot) {
            if (at(j).first < pivot) {
                std::swap(at(i), at(j));
            } else {
                --j;
            }
        } else {
            ++i;
        }
    }
    // The entry where the scans meet belongs to the left side if it is smaller. {3, 1, 2} stops at
    // the 2, becomes {2, 1, 3}, and only the first two entries are left to sort.
    if (at(i).first < pivot) {
        std::swap(at(0), at(i));
        partition_sort_steps(v, from, i);
        partition_sort_steps(v, from + i + 1, n - i - 1);
    } else {
        // Here the meeting entry stays on the right and the pivot goes just before it. Four equal
        // entries a b c d become c b a d, so the sort is not stable and ties depend on these exact
        // swaps.
        std::swap(at(0), at(i - 1));
        partition_sort_steps(v, from, i - 1);
        partition_sort_steps(v, from + i, n - i);
    }
}

TEST(RadialBroadcast, SortLeavesEqualDistancesInTheConsolesOrder) {
    // Tables from a fixed generator: few distinct distances (many ties), the every-step -1 among
    // them, wide keys with an occasional tie, sorted and reversed runs, up to a full table.
    uint32_t seed = 12345;
    // The low 8 bits are dropped because in this kind of generator they repeat after short
    // periods.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint32_t round = 0; round < 300; ++round) {
        // The first 20 rounds take sizes 0 to 19 in turn, so the empty, one-entry and two-entry
        // paths are certain to run; later sizes are 1 to 768.
        const uint32_t n = round < 20 ? round : 1 + next() % radial::kEntries;
        const uint32_t kind = round % 5;
        std::vector<std::pair<int32_t, uint32_t>> expected;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t key = 0;
            switch (kind) {
                case 0:
                    key = static_cast<int32_t>(next() % 4) - 1;
                    break;
                case 1:
                    key = static_cast<int32_t>(next() % 50) * 1000;
                    break;
                case 2:
                    // The value is a second draw, not the one tested. Its product wraps in 32
                    // bits, so negative keys occur too.
                    key = static_cast<int32_t>(next() % 1000 == 0 ? 77 : next() * 0x9E37u);
                    break;
                case 3:
                    key = static_cast<int32_t>(i / 3);
                    break;
                default:
                    // Descending pairs: for n = 5 the keys are 5, 5, 4, 4, 3.
                    key = static_cast<int32_t>(n - i / 2);
                    break;
            }
            expected.emplace_back(key, 0x80224EF0 + 68 * i);
        }
        BroadcastWorld w;
        const uint32_t base = 0x80620000;
        for (uint32_t i = 0; i < n; ++i) {
            kiln::write32(w.rdram, base + 12 * i, expected[i].second);
            kiln::write32(w.rdram, base + 12 * i + 4, expected[i].second ^ 0x5A5A5A5A);
            kiln::write32(w.rdram, base + 12 * i + 8, static_cast<uint32_t>(expected[i].first));
        }
        w.call(radial_entries_sort, {base, n});
        // The reference sorts in place, so this must come after the unsorted entries have been
        // written to the emulated memory.
        partition_sort_steps(expected, 0, n);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(w.u32(base + 12 * i), expected[i].second) << "round " << round << " entry " << i;
            ASSERT_EQ(w.u32(base + 12 * i + 4), expected[i].second ^ 0x5A5A5A5A);
            ASSERT_EQ(static_cast<int32_t>(w.u32(base + 12 * i + 8)), expected[i].first);
        }
    }
}

TEST(RadialBroadcast, RampFallsLinearlyWithTheSquaredRadius) {
    BroadcastWorld w;
    kiln::writef32(w.rdram, radial::kRampRadius, 1000000.0f);
    kiln::writef32(w.rdram, radial::kRampSlope, 2.0f);
    kiln::writef32(w.rdram, radial::kRampFloor, 0.5f);
    struct Case {
        int32_t amount, squared, expected;
    };
    // The values follow amount * (slope * (1 - squared / radius) + floor), cut toward zero: 7 at
    // 500000 gives 7 * 1.5 = 10.5, so 10. Past the ramp's end nothing is clamped, and 100 at
    // 2000000 gives 100 * -1.5 = -150.
    for (const Case& c : {Case{100, 0, 250}, Case{100, 1000000, 50}, Case{100, 250000, 200}, Case{-100, 0, -250},
                          Case{7, 500000, 10}, Case{100, 2000000, -150}}) {
        EXPECT_EQ(static_cast<int32_t>(
                      w.call(ramp_value, {static_cast<uint32_t>(c.amount), static_cast<uint32_t>(c.squared)})),
                  c.expected)
            << c.amount << " " << c.squared;
    }
}

}  // namespace
}  // namespace game
