/*
 * Checks class 29's registration, copy rotation, scroll offsets and colours by reading back the
 * words it leaves in emulated memory. The fixture supplies scroll constants and blank G_DL
 * commands, and its allocator fake hands out one fixed record. Tests spawn before they update,
 * because update works on that record and its list of commands.
 */
#include "level_objects/class29.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace class29;
using testing::kObjectRecord;

constexpr uint32_t kCommandsAt = 0x80400000;  // G_DL commands of a level list, 8 bytes apart

uint32_t command(uint32_t i) { return kCommandsAt + 8 * i; }
uint32_t list(uint32_t k) { return kLists + kListSize * k; }

struct Class29World : testing::ObjectsWorld {
    Class29World() {
        // Steady speeds of 1 and 2 units a frame and no wobble: u = f mod 128, v = 2f mod 128.
        set_f(kSpeedS, 1.0f);
        set_f(kSpeedT, 2.0f);
        set_f(kWobbleS, 0.0f);
        set_f(kWobbleT, 0.0f);
        // The six doubles are factors and divisors of the wobble angle; 1.0 keeps the divisions
        // away from zero.
        for (uint32_t d = 0; d < 6; ++d) kiln::writef64(rdram, (d < 3 ? kAngleS : kAngleT) + 8 * (d % 3), 1.0);
        // The second words stay 0, which marks a command that was never redirected.
        for (uint32_t i = 0; i < 12; ++i) kiln::write32(rdram, command(i), 0xDE000000);
    }
    void spawn(uint32_t i) { call(class29_spawn, {command(i)}); }
    uint32_t count() const { return kiln::read8(rdram, kObjectRecord + kCount); }
    uint32_t current() const { return kiln::read8(rdram, kObjectRecord + kCurrent); }
};

TEST(Class29, OneObjectRegistersEachCommandOnceAndAtMostTen) {
    Class29World w;
    w.spawn(0);
    w.spawn(0);
    EXPECT_EQ(w.alloc->call_count(), 1u);
    EXPECT_EQ(w.alloc->calls()[0].args[0], kClass);
    EXPECT_EQ(w.u32(kObject), kObjectRecord);
    EXPECT_EQ(w.count(), 1u) << "the same command twice keeps one entry";
    // Commands 1 to 9 fill the ten places and command 10 is turned away.
    for (uint32_t i = 1; i < 11; ++i) w.spawn(i);
    EXPECT_EQ(w.count(), 10u);
    EXPECT_EQ(w.u32(command(9) + 4), list(0));
    EXPECT_EQ(w.u32(command(10) + 4), 0u) << "an eleventh command keeps pointing where it pointed";
    EXPECT_EQ(w.alloc->call_count(), 1u);
}

TEST(Class29, AnEmptyPoolRegistersNothingAndTheNextSpawnTriesAgain) {
    Class29World w;
    w.alloc->returns(0);
    w.spawn(0);
    EXPECT_EQ(w.u32(kObject), 0u);
    EXPECT_EQ(w.u32(command(0) + 4), 0u);
    w.alloc->returns(kObjectRecord);
    // The stored 0 makes this spawn allocate again, and the record it gets starts with a count of
    // 0.
    w.spawn(0);
    EXPECT_EQ(w.count(), 1u);
    w.call(clear_word_80125AC0);
    EXPECT_EQ(w.u32(kObject), 0u);
}

TEST(Class29, UpdatesRotateTheCopiesAndScrollTheLayersModulo128) {
    Class29World w;
    w.spawn(0);
    w.spawn(1);
    struct Step {
        uint32_t frame, copy, u, v;
    };
    // Frame 200: u = 200 mod 128 = 72, v = 400 mod 128 = 16; frame 63: 63 and 126; frame 64: 64 and 0.
    for (const Step& s : {Step{200, 1, 72, 16}, Step{63, 2, 63, 126}, Step{64, 0, 64, 0}}) {
        // Spawn leaves the current copy at 0, so the three updates use copies 1, 2 and 0. The
        // frames need not rise, because the offsets depend on the counter alone.
        w.set_frame(s.frame);
        w.call(class29_update, {kObjectRecord, 0x80410000});
        EXPECT_EQ(w.current(), s.copy) << s.frame;
        const uint32_t p = list(s.copy);
        const std::vector<uint32_t> got = {w.u32(p + 0x08), w.u32(p + 0x0C), w.u32(p + 0x10), w.u32(p + 0x14),
                                           w.u32(p + 0x18), w.u32(p + 0x1C), w.u32(p + 0x20), w.u32(p + 0x24),
                                           w.u32(p + 0x50), w.u32(p + 0x54)};
        EXPECT_EQ(got, (std::vector<uint32_t>{0xF5880880, 0x01014050, 0xF5880800, 0x00014050, 0xF2000000 | s.u << 12,
                                              0x0107C07C, 0xF2000000 | s.v, 0x0007C07C, 0xFC6164A0, 0xF3FCF2FE}))
            << s.frame;
        EXPECT_EQ(w.u32(command(0) + 4), p);
        EXPECT_EQ(w.u32(command(1) + 4), p);
    }
    EXPECT_EQ(w.u32(0x80410000), 0u) << "the free word is never written";
}

TEST(Class29, ColoursGoToAllThreeCopiesAndStepTheObjectOnlyWhenThereIsOne) {
    Class29World w;
    // 0x112 has a bit above the byte, which must be cut off: the red stored is 0x12. The primitive
    // colour ends in FF and the environment colour in 00.
    w.call(class29_set_colors, {0x112, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    for (uint32_t k = 0; k < kCopies; ++k) {
        EXPECT_EQ((std::vector<uint32_t>{w.u32(list(k) + 0x60), w.u32(list(k) + 0x64), w.u32(list(k) + 0x68),
                                         w.u32(list(k) + 0x6C)}),
                  (std::vector<uint32_t>{0xFA000000, 0x123456FF, 0xFB000000, 0x789ABC00}))
            << k;
    }
    EXPECT_EQ(w.u32(list(1) + 0x08), 0u) << "no object, no step";
    w.spawn(0);
    w.call(class29_set_colors, {1, 2, 3, 4, 5, 6});
    // Setting the colours ran one update, so copy 0 moved on to 1.
    EXPECT_EQ(w.current(), 1u);
    EXPECT_EQ(w.u32(list(1) + 0x08), 0xF5880880u);
}

}  // namespace
}  // namespace game
