#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/object_pool.hpp"
#include "objects/turret.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Words = std::vector<uint32_t>;

// Each entry is two words, the part's kind and its model index, so entry i starts at kParts + 8 i.
constexpr uint32_t kParts = 0x9FE01000;  // the type's part list in the tests
constexpr uint32_t kModelTable = 0x803A53A0;
constexpr uint32_t kLights = 0x80500000;

// One drawn part: what the per-view routine was handed.
struct Drawn {
    uint32_t model;
    // The raw fourth argument: 1 for a see-through part in drawn, but the mode number, such as 5,
    // for an entry in lists.
    uint32_t translucent;
    // The recorder for lists stores a constant 0 here, so only entries in drawn carry a meaningful
    // value.
    uint32_t variant;
    // One bit per view: 0xF is all four views, 1 << 1 is view 1 alone.
    uint32_t mask;
    Words commands;
    uint32_t cache = 0;  // the matrix record's converted matrix, as the draw found it
};

// A command is two words, so a count of 2 reads four words.
Words read_commands(uint8_t* r, uint32_t list, uint32_t count) { return kiln::testing::read_words(r, list, 2 * count); }

// A computer vehicle of tank 1 with a part list of the kinds a test names; model index i is record
// 0x80600000 + 0x10 i. Every view sees it until a test says otherwise.
struct DrawWorld : VehicleWorld {
    DrawWorld() {
        // Every age in the tests counts back from this frame: a stored 470 means 30 frames ago.
        kiln::write32(rdram, kFrameCounter, 500);
        for (uint32_t i = 0; i < 16; ++i) kiln::write32(rdram, kModelTable + 4 * i, 0x80600000 + 0x10 * i);
        kiln::writef32(rdram, 0x80072068, 1.0f);  // the size that is not scaled
        const kiln::RecordView tank{rdram, vehicle_tank_at(1)};
        tank.set_u8(vtank::kColour, 0x11);
        tank.set_u8(vtank::kColour + 1, 0x22);
        tank.set_u8(vtank::kColour + 2, 0x33);
        stand_in("views_visible_mask_shape").returns(0xF);
        stand_in("views_visible_mask").returns(0xF);
        stand_in("object_light_dl").returns(kLights);
        // The command words and the matrix record are copied while the call runs, because the
        // caller may reuse that memory once the call returns. Arguments 0 to 3 come from registers
        // and 4 onwards from the stack; 6 is the command list's address and 7 its length.
        stand_in("object_draw_views_b").records_stack_args(6).does([this](uint8_t* r, RegisterContext* c) {
            drawn.push_back({kiln::arg_u32(c, 0), kiln::arg_u32(c, 3), kiln::stack_arg_u32(r, c, 4),
                             kiln::stack_arg_u32(r, c, 5),
                             read_commands(r, kiln::stack_arg_u32(r, c, 6), kiln::stack_arg_u32(r, c, 7)),
                             kiln::read32(r, kiln::arg_u32(c, 2) + 0x40)});
        });
        stand_in("model_build_view_lists").records_stack_args(4).does([this](uint8_t* r, RegisterContext* c) {
            lists.push_back({kiln::arg_u32(c, 0), kiln::arg_u32(c, 3), 0, kiln::stack_arg_u32(r, c, 5),
                             read_commands(r, kiln::stack_arg_u32(r, c, 6), kiln::stack_arg_u32(r, c, 7)),
                             kiln::read32(r, kiln::arg_u32(c, 2) + 0x40)});
        });
        // Index 15 is the last planted model, 0x80600000 + 0x10 x 15 = 0x806000F0, so no part list
        // shorter than 15 entries uses the shadow's model.
        kiln::write32(rdram, vehicle_type_at(testing::kTestType) + vtype::kShadow, 15);
        v = spawn_vehicle(1, 1);
        fakes.clear_log();
    }
    // Model indices start at 1, so the first part is drawn with 0x80600010 and the second with
    // 0x80600020. The count and the list's address go into the type record, replacing any earlier
    // list.
    void parts(std::initializer_list<uint32_t> kinds) {
        uint32_t i = 0;
        for (uint32_t k : kinds) {
            kiln::write32(rdram, kParts + 8 * i, k);
            kiln::write32(rdram, kParts + 8 * i + 4, i + 1);
            ++i;
        }
        kiln::write32(rdram, vehicle_type_at(testing::kTestType) + 0x00, i);
        kiln::write32(rdram, vehicle_type_at(testing::kTestType) + 0x04, kParts);
    }
    // Both recordings are emptied first, so a test that draws repeatedly can read index 0 as the
    // latest draw's first part.
    void draw() {
        drawn.clear();
        lists.clear();
        call(class4_draw, {vehicle(v).object()});
    }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    std::vector<Drawn> drawn;
    std::vector<Drawn> lists;  // model_build_view_lists: shadow and glow
};

// The word after this one holds red, green, blue and alpha, a byte each: 0x112233FF is the tank's
// colour at full alpha.
constexpr uint32_t kColour = 0xFB000000;

TEST(VehicleDrawing, APlainVehicleIsDrawnInItsTanksColourWithAShadow) {
    DrawWorld w;
    w.parts({0});
    w.draw();
    ASSERT_EQ(w.drawn.size(), 1u);
    EXPECT_EQ(w.drawn[0].commands, (Words{kColour, 0x112233FF}));
    EXPECT_EQ(w.drawn[0].mask, 0xFu);
    ASSERT_EQ(w.lists.size(), 1u);
    EXPECT_EQ(w.lists[0].model, 0x806000F0u) << "the shadow model";
    EXPECT_EQ(w.lists[0].translucent, 5u) << "mode 5";
    EXPECT_EQ(w.lists[0].commands, (Words{0xFA000000, 0x9F})) << "255 x 160 >> 8";
}

// A matrix built on the builder's stack is converted by the draw queue when its record's +0x40 is 0;
// a word left there (by the last frame's draw, which named a matrix of the other frame's buffer, or
// by another part of this one) would have the part drawn with that matrix instead, one the next frame
// writes over while the renderer may still be reading it.
TEST(VehicleDrawing, EveryMatrixBuiltForAPartIsConvertedAnewWhateverTheStackHeld) {
    struct Row {
        const char* name;
        uint32_t kind;
        bool flat_shadow;
    };
    const Row rows[] = {
        {"the flat shadow", 0, true},   {"the recoiling gun", 6, false},      {"the rotor", 7, false},
        {"the leaning part", 8, false}, {"the other leaning part", 9, false},
    };
    // Any nonzero word would do, since the check is that the draw finds 0 at +0x40.
    constexpr uint32_t kStale = 0x80135940;
    for (const Row& row : rows) {
        DrawWorld w;
        w.parts({row.kind});
        w.veh().set_s32(veh::kLastUse, 500);  // firing: the recoil moves the gun
        if (row.flat_shadow) w.veh().set_flags(w.veh().flags() | vflag::kFlatShadow);
        // Filling comes last before the draw, so stack frames opened within 0x2000 bytes below the
        // pointer start out holding the stale word. A matrix record whose +0x40 is not cleared
        // explicitly then shows up as a nonzero cache.
        for (uint32_t at = kiln::testing::kTestStackPointer - 0x2000; at < kiln::testing::kTestStackPointer; at += 4)
            kiln::write32(w.rdram, at, kStale);
        w.draw();
        ASSERT_FALSE(w.drawn.empty()) << row.name;
        ASSERT_FALSE(w.lists.empty()) << row.name;
        // The flat shadow's matrix goes to the list builder, while the matrices of the other kinds
        // go to the per-view draw, so the record to inspect differs.
        if (row.flat_shadow) {
            EXPECT_EQ(w.lists[0].cache, 0u) << row.name;
        } else {
            EXPECT_EQ(w.drawn[0].cache, 0u) << row.name;
        }
    }
}

TEST(VehicleDrawing, TracksScrollTheirTextureTile) {
    DrawWorld w;
    w.parts({2, 3});
    w.veh().set_f32(veh::kScrollLeft, 291.7f);
    w.veh().set_f32(veh::kScrollRight, 5000.0f);
    w.draw();
    ASSERT_EQ(w.drawn.size(), 2u);
    // Kind 2 follows the left scroll. The fraction is dropped: 291.7 becomes 291 = 0x123 in the
    // command's low 12 bits.
    EXPECT_EQ(w.drawn[0].commands, (Words{kColour, 0x112233FF, 0xF2000123, 0x0007C0FC}));
    // Kind 3 follows the right scroll, which wraps at 4096: 5000 & 0xFFF = 904 = 0x388.
    EXPECT_EQ(w.drawn[1].commands, (Words{kColour, 0x112233FF, 0xF2000000 | (5000 & 0xFFF), 0x0007C0FC}));
}

TEST(VehicleDrawing, TheMuzzleFlashMovesItsTileWhileTheGunAnimates) {
    DrawWorld w;
    w.parts({10});
    kiln::writef32(w.rdram, 0x80072140, 1.0f);
    kiln::writef32(w.rdram, 0x80072144, 64.0f);
    w.veh().set_s32(veh::kLastUse, 500);  // just fired; the refire time is 30 frames
    w.draw();
    EXPECT_EQ(w.drawn[0].commands, (Words{kColour, 0x112233FF, 0xF2020000, 0x001FC07C})) << "64 x 1 - 0x20 = 32";
    // An age of 30 equals the refire time and already counts as resting, so the tile command
    // disappears.
    w.veh().set_s32(veh::kLastUse, 470);
    w.draw();
    EXPECT_EQ(w.drawn[0].commands, (Words{kColour, 0x112233FF})) << "a plain part once the gun rests";
}

TEST(VehicleDrawing, TheAnimatedTurretPartRunsItsVariantSequence) {
    DrawWorld w;
    w.parts({12});
    std::vector<uint32_t> variants;
    // Ages 0 to 15 cover the sequence of eight steps, two frames each: age 7 still shows variant
    // 4, age 8 is back at 3, and ages 14 and 15 end on 0.
    for (int32_t e = 0; e < 16; ++e) {
        w.veh().set_s32(veh::kLastUse, 500 - e);
        w.draw();
        variants.push_back(w.drawn[0].variant);
    }
    EXPECT_EQ(variants, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0}));
}

TEST(VehicleDrawing, NothingIsDrawnInTheHiddenWindowOfTheSpawnSequence) {
    DrawWorld w;
    w.parts({0});
    w.veh().set_flags(w.veh().flags() | vflag::kSequence);
    w.veh().set_s32(veh::kHiddenLength, 10);
    struct Case {
        // Frames elapsed since the teleport start. The cases sit on both edges of the window: 20
        // and 90 are still drawn, 21 and 89 are not.
        int32_t d;
        bool drawn;
    };
    for (const Case& c : {Case{20, true}, Case{21, false}, Case{89, false}, Case{90, true}}) {
        w.veh().set_s32(veh::kTeleportStart, 500 - c.d);
        w.fakes.clear_log();
        w.draw();
        EXPECT_EQ(!w.drawn.empty(), c.drawn) << c.d;
        EXPECT_EQ(!w.lists.empty(), c.drawn) << "no shadow either, " << c.d;
    }
}

struct CloakCase {
    const char* name;
    uint32_t flags;
    bool drawn;
    // Compared only when the vehicle is expected to be drawn, so the computer's 0 is a filler.
    uint32_t mask;
};

TEST(VehicleDrawing, AFullyCloakedVehicleShowsOnlyToItsOwnPlayer) {
    for (const CloakCase& c : {CloakCase{"computer", 0, false, 0}, CloakCase{"player", vflag::kPad, true, 1u << 1}}) {
        DrawWorld w;
        w.parts({0});
        kiln::writef32(w.rdram, 0x800720E8, 1.0f);
        kiln::writef32(w.rdram, 0x800720EC, 10.0f);
        kiln::writef32(w.rdram, 0x800720F0, 25.0f);
        // The pad flag alone separates the two cases. Both vehicles belong to tank 1, which is why
        // the player's mask is 1 << 1.
        w.veh().set_flags(w.veh().flags() | c.flags);
        w.veh().set_s32(veh::kReveal, 400);  // revealed 100 frames ago: t = 100 beyond 10, alpha 0
        w.veh().set_s32(veh::kCloakRunning, 0);
        w.draw();
        ASSERT_EQ(!w.drawn.empty(), c.drawn) << c.name;
        if (!c.drawn) {
            EXPECT_TRUE(w.lists.empty()) << c.name;
            // With nothing drawn there is no first element for the checks below to read.
            continue;
        }
        EXPECT_EQ(w.drawn[0].mask, c.mask) << c.name;
        EXPECT_EQ(w.drawn[0].translucent, 1u) << c.name;
        // A see-through part gets one more command ahead of its colour. The alpha byte is 0x20
        // rather than 0, so the owner still sees a faint vehicle.
        EXPECT_EQ(w.drawn[0].commands, (Words{0xE200001C, 0xC8104A50, kColour, 0x11223320})) << c.name;
        // The shadow fades along with the body: 32 x 160 = 5120, and 5120 >> 8 = 20.
        EXPECT_EQ(w.lists[0].commands, (Words{0xFA000000, (0x20 * 160) >> 8})) << c.name;
    }
}

TEST(VehicleDrawing, ARecentlyRevealedVehicleFadesIn) {
    DrawWorld w;
    w.parts({0});
    kiln::writef32(w.rdram, 0x800720E8, 1.0f);
    kiln::writef32(w.rdram, 0x800720EC, 10.0f);
    kiln::writef32(w.rdram, 0x800720F0, 25.0f);
    w.veh().set_s32(veh::kReveal, 496);  // t = 4: alpha (10 - 4) x 25 = 150
    w.veh().set_s32(veh::kCloakRunning, 0);
    w.draw();
    // The alpha of 150 is the 0x96 in the last byte. The vehicle has no pad flag, so a partly
    // faded computer vehicle is still drawn.
    EXPECT_EQ(w.drawn[0].commands, (Words{0xE200001C, 0xC8104A50, kColour, 0x11223396}));
}

TEST(VehicleDrawing, TheDamagedPartListStartsAtHalfTheHitPoints) {
    DrawWorld w;
    w.parts({0});
    // The damaged list has the same layout as the normal one, with its count at +0x08 and its
    // address at +0x0C. Its single entry is kind 0 with model 9, hence 0x80600090 below.
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + 0x08, 1);
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + 0x0C, kParts + 0x100);
    kiln::testing::plant_words(w.rdram, kParts + 0x100, {0, 9});
    w.veh().set_s32(veh::kMaxHp, 301);
    w.veh().set_s32(veh::kHp, 151);
    w.draw();
    EXPECT_EQ(w.drawn[0].model, 0x80600010u) << "151 > 301 / 2 = 150";
    // Exactly half, rounded down, already selects the damaged list.
    w.veh().set_s32(veh::kHp, 150);
    w.draw();
    EXPECT_EQ(w.drawn[0].model, 0x80600090u);
}

TEST(VehicleDrawing, TheFlatColouredModelOfClass6) {
    VehicleWorld w;
    auto& views = w.stand_in("object_draw_views_b").records_stack_args(6);
    kiln::write32(w.rdram, vehicle_type_at(4) + 0x6C, 3);
    kiln::write32(w.rdram, kModelTable + 12, 0x80600030);
    // The fifth and sixth arguments, blue and the view number, travel on the stack above the four
    // register slots, so they must be written before the call.
    kiln::write32(w.rdram, w.ctx->r29 + 0x10, 0x33);
    kiln::write32(w.rdram, w.ctx->r29 + 0x14, 2);
    Words list;
    // The list is copied during the call, and one command is enough because the colour is all that
    // is checked.
    views.does([&list](uint8_t* r, RegisterContext* c) { list = read_commands(r, kiln::stack_arg_u32(r, c, 6), 1); });
    w.call(class4_prim_color, {4, 0x80500100, 0x11, 0x22});
    ASSERT_EQ(views.call_count(), 1u);
    const auto call = views.calls()[0];
    EXPECT_EQ(call.args[0], 0x80600030u);
    EXPECT_EQ(call.args[3], 3u);
    // stack_args[0] is the fifth argument, so index 1 is the mask: 1 << 2 = 4.
    EXPECT_EQ(call.stack_args[1], 4u) << "view 2's bit";
    EXPECT_EQ(call.stack_args[4], 0x01000348u);
    // The three colour arguments are packed with a fixed alpha of 0x80.
    EXPECT_EQ(list, (Words{0xFA000000, 0x11223380}));
}

TEST(VehicleDrawing, ItsMountedTurretIsDrawnAndLeftAlive) {
    DrawWorld w;
    constexpr uint32_t kTurret = kObjPool + kObjRecordSize * 300;
    w.stand_in("class16_kill_mounted").does(class16_kill_mounted);
    auto& draws = w.stand_in("object_draw_in_views");
    w.parts({0});
    kiln::write32(w.rdram, kTurret + obj::kSerial, 1234);
    kiln::write32(w.rdram, kTurret + obj::kClass, turret::kClass);
    kiln::write32(w.rdram, kTurret + turret::kParent, w.veh().object());
    kiln::write8(w.rdram, kTurret + turret::kType, 3);
    kiln::write32(w.rdram, kTurret + turret::kHitPoints, 50);
    kiln::write32(w.rdram, turret::type_at(3) + turret::kBodyModel, 7);
    w.veh().set_u8(veh::kAttachCount, 1);
    // The link runs both ways: the vehicle holds the turret's address, and the turret's parent
    // field holds the vehicle's object.
    w.veh().set_u32(veh::kAttach, kTurret);
    w.draw();
    ASSERT_EQ(draws.call_count(), 1u);
    EXPECT_EQ(draws.calls()[0].args[0], 0x80600070u) << "the turret type's body model";
    EXPECT_EQ(w.u32(kTurret + turret::kHitPoints), 50u) << "drawing a turret does not kill it";
}

}  // namespace
}  // namespace game
