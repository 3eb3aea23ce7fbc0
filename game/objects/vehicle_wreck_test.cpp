#include "objects/vehicle_wreck.hpp"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "objects/objective_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;
using namespace vehicle_wreck;

// Hides vehicle_wreck::kType, the field offset 0x0C, which the using directive makes visible one
// namespace further out. In these tests kType is therefore the number of a vehicle type, and
// kTypeRecord lies 3 x 0xD0 = 0x270 bytes into the type table.
constexpr uint32_t kType = 3;
constexpr uint32_t kTypeRecord = kVehicleTypeTable + kTypeSize * kType;
constexpr uint32_t kPosition = 0x8034B000;
constexpr uint32_t kImpact = 0x8034B100;
constexpr uint32_t kReply = 0x8034B200;
constexpr uint32_t kWreckModel = 0x8034C000;
constexpr uint32_t kShotRecord = 0x8034B300;

struct WreckWorld : ObjectiveWorld {
    WreckWorld() {
        kiln::write16(rdram, kTypeRecord + kTypeHitPoints, 40);  // 10 hit points
        kiln::write32(rdram, kTypeRecord + kTypeWreckModel, 60);
        kiln::write32(rdram, kTypeRecord + kTypeGlowModel, 61);
        kiln::write32(rdram, kTypeRecord + kTypeFlatModel, 62);
        // Word 60 of this table turns the model number in the type record into an address. The
        // burst test expects that address, not the number, to reach the pieces routine.
        kiln::write32(rdram, 0x803A53A0 + 4 * 60, kWreckModel);
        for (uint32_t i = 0; i < 6; ++i) {
            // The box alternates minimum and maximum, so each axis runs from -20 to 20. -20 is
            // stored as 0xFFEC and has to arrive at the placing routine sign-extended, as
            // 0xFFFFFFEC.
            kiln::write16(rdram, kTypeRecord + kTypeBox + 2 * i, static_cast<uint16_t>(i % 2 == 0 ? -20 : 20));
        }
        points(kPosition, {150.0f, -75.0f, 0.0f});
        pose = &fake(0x800B95C8, "ground_pose_at_entity").returns_f32(12.5f);
        pieces = &stand_in("class64_spawn_random");
        pieces->records_stack_args(5);
        sound = &fake(0x80097FB4, "sfx_play_at");
        pool_free = &fake(0x800A1BE0, "objpool_free");
        // Answers through the three pointers in a1 to a3. The bytes differ from each other and
        // from the owner's colour, so a swapped channel or the wrong colour source shows up.
        colours = &fake(0x800D0858, "color_code_rgb").does([](uint8_t* r, RegisterContext* c) {
            kiln::write8(r, kiln::arg_u32(c, 1), 0x11);
            kiln::write8(r, kiln::arg_u32(c, 2), 0x22);
            kiln::write8(r, kiln::arg_u32(c, 3), 0x33);
        });
        kiln::write8(rdram, tank_at(1) + tank::kColour, 0xC0);
        kiln::write8(rdram, tank_at(1) + tank::kColour + 1, 0x80);
        kiln::write8(rdram, tank_at(1) + tank::kColour + 2, 0x40);
        kiln::write32(rdram, kShotRecord + obj::kClass, 37);
        set_f(kRamThreshold, 100.0f);
        set_f(kRamFactor, 2.0f);
        set_f(kUnsignedBound, 2147483648.0f);
    }
    // The first four arguments travel in a0 to a3 and the last three on the stack from sp+0x10, so
    // their order must match the routine's. The entity default 0xFFFF asks for a new cell entity.
    uint32_t spawn(uint32_t owner = tank_at(1), uint32_t flat = 0, uint32_t entity = 0xFFFF) {
        return call(spawn_with_cell_entity, {kType, kPosition, 2, 0x4000, owner, entity, flat});
    }
    uint32_t hp(uint32_t k) const { return u32(k + kHitPoints); }
    // True for exactly one release, and of this record: a second release, or the release of
    // another record, counts as no burst.
    bool burst(uint32_t k) const { return pool_free->call_count() == 1 && pool_free->calls()[0].args[0] == k; }
    // Sends event code 0 with the damage as 16 bits at 0x12 of the impact record. The reply is
    // primed with 0xEEEE so that one left unwritten cannot pass for an answer.
    uint32_t contact(uint32_t k, uint32_t sender, uint32_t damage = 0) {
        kiln::write16(rdram, kImpact + 0x12, static_cast<uint16_t>(damage));
        kiln::write32(rdram, kReply, 0xEEEE);
        call(func_800D8758, {k, sender, 0, kImpact, kReply});
        return u32(kReply);
    }
    // Needs at least one recorded spawn of pieces, since back() on an empty list is undefined.
    // Check burst() first.
    std::vector<uint32_t> burst_colour() const {
        const auto s = pieces->calls().back().stack_args;
        return {s[2], s[3], s[4]};
    }
    kiln::testing::FakeFunction* pose = nullptr;
    kiln::testing::FakeFunction* pieces = nullptr;
    kiln::testing::FakeFunction* sound = nullptr;
    kiln::testing::FakeFunction* pool_free = nullptr;
    kiln::testing::FakeFunction* colours = nullptr;
};

TEST(VehicleWreck, ANewWreckTakesItsTypesBoxHitPointsAndGroundPose) {
    WreckWorld w;
    // The frame must be set before the spawn, which stamps it. Frame 0 is stamped as -1000
    // instead, giving an age of 1000, well past the 256 frames of glow.
    w.set_frame(0);
    const uint32_t k = w.spawn();
    ASSERT_NE(k, 0u);
    const auto placed = w.place->calls()[0];
    EXPECT_EQ(placed.args[1], 150u);
    EXPECT_EQ(placed.args[2], static_cast<uint32_t>(-75));
    EXPECT_EQ(placed.stack_args,
              (std::vector<uint32_t>{0xFFFFFFEC, 20, 0xFFFFFFEC, 20, 0xFFFFFFEC, 20, 0x4000, 0x400000, 2}));
    EXPECT_EQ(w.hp(k), 10u);
    EXPECT_EQ(w.u32(k + kBorn), static_cast<uint32_t>(-1000)) << "made at frame 0: no glow";
    EXPECT_EQ(w.f(k + kZ), 12.5f);
    EXPECT_EQ(w.pose->calls()[0].args[0], 1u);
    EXPECT_EQ(w.pose->calls()[0].args[1], k + kTiltA);

    // Taking over the vehicle's footprint, flattened: a low surface.
    WreckWorld f;
    // Every kind bit starts set, so the result shows exactly which ones the takeover keeps:
    // 0xFFFFFFF7 & 0x051A2280 is 0x051A2280, and adding 0x40 gives 0x051A22C0.
    kiln::write32(f.rdram, entity_at(9) + entity::kKind, 0xFFFFFFFF);
    const uint32_t flat = f.spawn(tank_at(1), 1, 9);
    EXPECT_EQ(f.place->call_count(), 0u);
    EXPECT_EQ(kiln::read16(f.rdram, flat + kEntity), 9u);
    EXPECT_EQ(f.u32(entity_at(9) + entity::kOwner), flat);
    EXPECT_EQ(f.u32(entity_at(9) + entity::kKind), (0xFFFFFFF7u & 0x051A2280u) | 0x40u);
    // The top is 10 although the type's box reaches 20, which is what makes the surface low.
    EXPECT_EQ(kiln::reads16(f.rdram, entity_at(9) + entity::kZMax), 10);
}

TEST(VehicleWreck, DamageEqualToTheHitPointsBurstsTheWreckAndOneLessLeavesOne) {
    struct Row {
        const char* name;
        uint32_t damage;
        bool bursts;
        uint32_t left;
    };
    // Damage equal to the points already bursts. The row with 11 guards the unsigned case, where a
    // bare 10 - 11 would wrap to a huge number of points left.
    const std::vector<Row> rows = {{"one less", 9, false, 1}, {"exactly", 10, true, 0}, {"more", 11, true, 0}};
    for (const Row& row : rows) {
        WreckWorld w;
        const uint32_t k = w.spawn();
        EXPECT_EQ(w.contact(k, kShotRecord, row.damage), 1u) << row.name;
        EXPECT_EQ(w.burst(k), row.bursts) << row.name;
        if (!row.bursts) {
            EXPECT_EQ(w.hp(k), row.left) << row.name;
            continue;
        }
        EXPECT_EQ(w.pieces->calls()[0].args[0], kWreckModel) << row.name;
        EXPECT_EQ(w.pieces->calls()[0].args[1], k + kX) << row.name;
        EXPECT_EQ(w.burst_colour(), (std::vector<uint32_t>{0xC0, 0x80, 0x40})) << row.name;
        EXPECT_EQ(w.freed->calls().back().args[0], 1u) << row.name;
        ASSERT_EQ(w.sound->call_count(), 1u) << row.name;
        // Two sounds are accepted because the test does not fix which one the burst picks.
        EXPECT_TRUE(w.sound->calls()[0].args[0] == 4 || w.sound->calls()[0].args[0] == 40) << row.name;
    }
}

TEST(VehicleWreck, RamsShotsAndAreaEffectsByTheWrecksForm) {
    // A type whose record gives fewer than 4 quarter points starts with none: only a contact bursts it.
    WreckWorld weak;
    kiln::write16(weak.rdram, kTypeRecord + kTypeHitPoints, 3);
    const uint32_t k = weak.spawn();
    EXPECT_EQ(weak.hp(k), 0u);
    const uint32_t block = 0x8034B400, answer = 0x8034B500;
    kiln::write32(weak.rdram, block + 0x0C, 50);
    // Events 3 and 5 leave a wreck with zero points standing, even though the block carries 50.
    weak.call(func_800D8758, {k, 0, 3, block, 0});
    weak.call(func_800D8758, {k, 0, 5, block, 0});
    kiln::write32(weak.rdram, answer, 0);
    weak.call(func_800D8758, {k, 0, 4, block, answer});
    EXPECT_EQ(weak.u32(answer), 0u);
    EXPECT_FALSE(weak.burst(k));
    // Zero damage is enough here, because it equals the zero points left.
    weak.contact(k, kShotRecord, 0);
    EXPECT_TRUE(weak.burst(k));

    struct Row {
        const char* name;
        uint32_t flags;
        float speed;  // speed measure: factor 1 x speed
        uint32_t left;
    };
    // 10 hit points; over the threshold of 100 a ram does (s - 100) x 2.
    const std::vector<Row> rams = {{"a vehicle nobody drives", 0x01, 0.0f, 0},
                                   {"at the threshold", 0x03, 100.0f, 10},
                                   {"a little over", 0x03, 102.0f, 6},
                                   {"hard", 0x03, 200.0f, 0}};
    // A left value of 0 means the wreck must burst. At 102 the ram does 2 x 2 = 4 and leaves 6; at
    // 200 it does 200 and bursts the wreck; at exactly 100 it does nothing. The undriven vehicle
    // bursts it even at speed 0.
    for (const Row& row : rams) {
        WreckWorld w;
        const uint32_t wreck = w.spawn();
        const uint32_t v = w.vehicle_of(0, 0);
        kiln::write32(w.rdram, v + 0x1E0, row.flags);
        kiln::write16(w.rdram, v + 0x40, 1);
        w.set_f(v + 0x30, row.speed);
        // The sender is the vehicle's pool record, not the vehicle itself. The reply is 10 whether
        // or not the ram hurts the wreck.
        EXPECT_EQ(w.contact(wreck, w.pool_of(v)), 10u) << row.name;
        if (row.left == 0) {
            EXPECT_TRUE(w.burst(wreck)) << row.name;
        } else {
            EXPECT_EQ(w.hp(wreck), row.left) << row.name;
        }
    }

    // A flattened wreck lets shots through, answers a ram with 9 and takes no damage.
    WreckWorld f;
    const uint32_t flat = f.spawn(tank_at(1), 1);
    EXPECT_EQ(f.contact(flat, kShotRecord, 500), 2u);
    EXPECT_EQ(f.contact(flat, f.pool_of(f.vehicle_of(0, 0))), 9u);
    kiln::write32(f.rdram, block + 0x0C, 500);
    f.call(func_800D8758, {flat, 0, 3, block, 0});
    EXPECT_FALSE(f.burst(flat));
}

TEST(VehicleWreck, Event4LocatesAStandingWreckOfTheAreaAndMode10BurstsAtOnceInTheCodesColour) {
    WreckWorld w;
    const uint32_t k = w.spawn();
    const uint32_t block = 0x8034B400, answer = 0x8034B500;
    for (const auto& [area, word, found] :
         std::vector<std::tuple<uint32_t, uint32_t, bool>>{{2, 0, true}, {1, 0, false}, {2, 1, false}}) {
        // The answer is cleared each round because the matching row comes first, and its flag and
        // position would otherwise linger into the two rows that must find nothing.
        kiln::write32(w.rdram, answer, 0);
        kiln::write32(w.rdram, answer + 4, 0);
        kiln::write8(w.rdram, block, static_cast<uint8_t>(area));
        kiln::write32(w.rdram, block + 4, word);
        w.call(func_800D8758, {k, 0, 4, block, answer});
        EXPECT_EQ(w.u8(answer), found ? 1u : 0u) << area << " " << word;
        EXPECT_EQ(w.f(answer + 4), found ? 150.0f : 0.0f) << area << " " << word;
    }
    kiln::write32(w.rdram, 0x80117EB4, 10);
    kiln::write8(w.rdram, k + kColourCode, 5);
    // One point of damage against ten would leave nine in other modes, so this burst can only come
    // from the mode.
    w.contact(k, kShotRecord, 1);
    EXPECT_TRUE(w.burst(k));
    EXPECT_EQ(w.colours->calls()[0].args[0], 5u);
    EXPECT_EQ(w.burst_colour(), (std::vector<uint32_t>{0x11, 0x22, 0x33}));
}

TEST(VehicleWreck, AWreckWithoutOwnerIsBlackAndAScatterBurstsItSilently) {
    WreckWorld w;
    const uint32_t k = w.spawn(0);
    auto& lists = w.stand_in("model_build_view_lists").records_stack_args(4);
    w.stand_in("views_visible_mask").returns(0x01);
    std::vector<uint32_t> prefix;
    lists.does([&prefix](uint8_t* r, RegisterContext* c) {
        // The prefix is read while the call runs, since the recorded stack words hold its address
        // and not its contents.
        const uint32_t p = kiln::read32(r, static_cast<uint32_t>(c->r29) + 0x18);
        prefix = {kiln::read32(r, p), kiln::read32(r, p + 4)};
    });
    w.call(class10_draw, {k});
    EXPECT_EQ(prefix, (std::vector<uint32_t>{0xFB000000, 0x000000FF}));
    // Event 2 carries no damage and bursts a wreck with all its points.
    w.call(func_800D8758, {k, 0, 2, 0, 0});
    EXPECT_TRUE(w.burst(k));
    EXPECT_EQ(w.burst_colour(), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(w.sound->call_count(), 0u);
}

TEST(VehicleWreck, TheGlowFadesOverTheFirst256Frames) {
    struct Row {
        uint32_t age;
        int32_t alpha;  // -1: no glow
    };
    // From age 128 the alpha follows 511 - 2 x age: 253 at 129, 111 at 200, 1 at 255. At 127 the
    // formula gives 257, which must be held at 255 to fit a byte.
    const std::vector<Row> rows = {{0, 255}, {127, 255}, {128, 255}, {129, 253}, {200, 111}, {255, 1}, {256, -1}};
    for (const Row& row : rows) {
        WreckWorld w;
        // A nonzero frame is needed, as a wreck made at frame 0 never glows.
        w.set_frame(500);
        const uint32_t k = w.spawn();
        w.set_frame(500 + row.age);
        w.stand_in("views_visible_mask").returns(0x01);
        std::vector<std::vector<uint32_t>> drawn;
        w.stand_in("model_build_view_lists").does([&drawn](uint8_t* r, RegisterContext* c) {
            const uint32_t sp = static_cast<uint32_t>(c->r29);
            const uint32_t p = kiln::read32(r, sp + 0x18);
            const uint32_t n = kiln::read32(r, sp + 0x1C);
            std::vector<uint32_t> words;
            // The count is in commands of two words each, hence 2 x n words.
            for (uint32_t i = 0; i < 2 * n; ++i) words.push_back(kiln::read32(r, p + 4 * i));
            drawn.push_back(words);
        });
        w.call(class10_draw, {k});
        // The first list is the wreck and the second its glow. This has to be an ASSERT because
        // drawn[1] is read next.
        ASSERT_EQ(drawn.size(), row.alpha < 0 ? 1u : 2u) << row.age;
        if (row.alpha >= 0) {
            EXPECT_EQ(drawn[1], (std::vector<uint32_t>{0xFA000000, 0xFF000000u | static_cast<uint32_t>(row.alpha),
                                                       0xFB000000, 0xFFFF0000}))
                << row.age;
        }
    }
}

TEST(VehicleWreck, TheLevelStartRationsType5AndTotalsTheWeights) {
    ObjectiveWorld w;
    for (uint32_t t = 0; t < kItemTypes; ++t) kiln::write8(w.rdram, kWeights + t, static_cast<uint8_t>(t));
    w.call(class8_weight_total_init);
    EXPECT_EQ(w.u8(kWeights + kRationedType), 1u);
    // Weights 0 to 19 sum to 190, and type 5 drops from 5 to 1, giving 186. A total taken before
    // the change would be 190.
    EXPECT_EQ(w.u32(kWeightTotal), 190u - 5u + 1u);
}

}  // namespace
}  // namespace game
