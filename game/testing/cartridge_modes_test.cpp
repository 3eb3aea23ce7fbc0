// The synthetic cartridge's records that the menu's modes read, as the game's own routines take them
// in: the random fractions every computer driver draws, the base modes' tanks on their rails, and the
// campaign's step table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/level_tables.hpp"
#include "match/match_start.hpp"
#include "motion/motion.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/bases.hpp"
#include "objects/carried.hpp"
#include "objects/class28.hpp"
#include "objects/goal_zone.hpp"
#include "objects/object_pool.hpp"
#include "screens/match_screens.hpp"
#include "state/match_state.hpp"
#include "system/math_test_world.hpp"
#include "system/random.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/cartridge_match_world.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"
#include "vehicles/vehicle_records.hpp"
#include "vehicles/vehicles.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

// A fraction of the whole range times the scale, as the host computes it: the generator's next state
// taken as unsigned, over 2^32. States at and past 2^31 are the ones the image's correction lifts.
TEST(CartridgeModes, TheRandomFractionsLieInTheUnitIntervalTimesTheScale) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::MathWorld w;
    testing::load_code_data(w.rdram, image);
    struct Case {
        const char* name;
        uint32_t seed;
    };
    constexpr Case kCases[] = {
        {"zero state", 0},
        {"a small state", 1},
        {"the top of the signed range", 0x7FFFFFFF},
        {"a state negative as signed", 0x9E3779B9},
        {"the top of the range", 0xFFFFFFFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        kiln::write32(w.rdram, kRandomSeed, c.seed);
        const float got = w.call_f12(random_float, 1000.0f);
        const uint32_t state = c.seed * 69069u + 1u;
        const float expected = static_cast<float>(static_cast<double>(state)) / 4294967296.0f * 1000.0f;
        EXPECT_EQ(got, expected);
        EXPECT_GE(got, 0.0f);
        EXPECT_LE(got, 1000.0f);
    }
}

// The base modes give each computer side a tank (control kind 3) that rides the rail of its start
// row, put half-way along it: the rail starts beside the base's corner and runs toward the middle.
TEST(CartridgeModes, TheBaseModesTanksRideTheRailOfTheirStartRow) {
    using namespace testing::cartridge;
    for (const uint32_t setting : {3u, 5u}) {
        SCOPED_TRACE(setting);
        testing::CartridgeMatchWorld match(setting);
        testing::WorldBase& w = match.w;
        ASSERT_EQ(kiln::read8(w.rdram, kTankCount), 4u);
        for (uint32_t t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            const uint32_t row = kiln::read8(w.rdram, kSlotOrder + t);
            ASSERT_LT(row, 4u);
            // The tank's list of control kind 3 holds it.
            const uint32_t v = w.u32(tank_at(t) + tank::kSlotVehicles + 4 * 3);
            ASSERT_NE(v, 0u);
            EXPECT_EQ(w.u32(v + veh::kKind), 3u);
            const uint32_t rail = w.u32(kNodeTable) + level_block::kMarkerTable + level_block::kMarkerSize * row;
            EXPECT_EQ(w.u32(v + veh::kRail), rail);
            const auto [x, y] = kRailStarts[row];
            EXPECT_EQ(kiln::readf32(w.rdram, rail), static_cast<float>(x));
            EXPECT_EQ(kiln::readf32(w.rdram, rail + 4), static_cast<float>(y));
            EXPECT_EQ(kiln::readf32(w.rdram, rail + 16), static_cast<float>(kRailLength));
            // Toward the middle along x: the direction's x opposes the start's, its y is none.
            const float dx = kiln::readf32(w.rdram, rail + 8), dy = kiln::readf32(w.rdram, rail + 12);
            EXPECT_NEAR(dx, x > 0 ? -1.0f : 1.0f, 1e-3f);
            EXPECT_NEAR(dy, 0.0f, 1e-3f);
            // Half-way along: the start plus the direction times 1000 / 2.
            EXPECT_NEAR(kiln::readf32(w.rdram, v + veh::kX), static_cast<float>(x) + dx * 500.0f, 0.5f);
            EXPECT_NEAR(kiln::readf32(w.rdram, v + veh::kY), static_cast<float>(y) + dy * 500.0f, 0.5f);
        }
    }
}

// The carry's objects lie free on the ground at their places, one for each side, and the carry is won
// by the side that keeps objects at its base for 1200 frames; the other modes make none of them.
TEST(CartridgeModes, TheCarrysObjectsLieFreeOnTheGroundOnlyInTheCarry) {
    using namespace testing::cartridge;
    for (const uint32_t setting : {2u, 3u, 5u, 7u}) {
        SCOPED_TRACE(setting);
        testing::CartridgeMatchWorld match(setting);
        testing::WorldBase& w = match.w;
        std::vector<uint32_t> free_objects;
        for (int16_t at = kiln::reads16(w.rdram, kObjRunHead); at >= 0;) {
            const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
            if (w.u32(record + obj::kClass) == carried::kClass &&
                w.u32(record + carried::kMode) == carried::kFreeObject)
                free_objects.push_back(record);
            at = kiln::reads16(w.rdram, record + obj::kNext);
        }
        if (setting != 5) {
            EXPECT_TRUE(free_objects.empty());
            continue;
        }
        // The new records wait on their list in no order of the placements.
        std::vector<std::pair<float, float>> places, expected;
        for (const uint32_t o : free_objects) {
            EXPECT_EQ(w.u32(o + carried::kState), carried::kOnGround);
            EXPECT_EQ(kiln::read8(w.rdram, o + carried::kOwner), kNoTank);
            places.emplace_back(kiln::readf32(w.rdram, o + carried::kX), kiln::readf32(w.rdram, o + carried::kY));
        }
        for (const auto& [x, y] : kCarriedObjectPlaces) expected.emplace_back(x, y);
        std::sort(places.begin(), places.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(places, expected);
        EXPECT_EQ(w.u32(kMatchLimit), 1200u);
    }
}

// A shot of the main gun pushes the vehicle it hits along the shot's way, by its damage over the
// vehicle's mass: no faster than the vehicle drives, so that a hit vehicle stays on the level and in
// the fight. The tanks' vehicles of the base modes stand still on their rails at the start, each hit
// square from behind.
TEST(CartridgeModes, AMainGunsHitPushesAVehicleNoFasterThanItDrives) {
    using namespace testing::cartridge;
    testing::CartridgeMatchWorld match(3);
    testing::WorldBase& w = match.w;
    for (uint32_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const uint32_t v = w.u32(tank_at(t) + tank::kSlotVehicles + 4 * 3);
        ASSERT_NE(v, 0u);
        const uint32_t mover = v + veh::kMover;
        EXPECT_EQ(kiln::readf32(w.rdram, mover + motion::kSpeed), 0.0f);
        // The shot's way is the heading 0, along y: it strikes the vehicle's back.
        kiln::StackFrame point(w.ctx, 16);
        kiln::writef32(w.rdram, point.base(), kiln::readf32(w.rdram, v + veh::kX));
        kiln::writef32(w.rdram, point.base() + 4, kiln::readf32(w.rdram, v + veh::kY) - 50.0f);
        kiln::writef32(w.rdram, point.base() + 8, kiln::readf32(w.rdram, v + veh::kZ));
        w.call(vehicle_hit_response, {v, kMainGunDamage, 0, 0, point.base(), 0, 0, 0});
        const float speed = kiln::readf32(w.rdram, mover + motion::kSpeed);
        EXPECT_GT(speed, 0.0f);
        EXPECT_LE(speed, kiln::readf32(w.rdram, mover + motion::kTopSpeed));
    }
}

// The step table names a record for every step of the campaign: the missions first, on the cartridge's
// level (the take-over mission on level 6) with their rule set, then steps that are skipped, the race
// and the delivery mission on their own levels among them. A mission's end moves the campaign on to the
// next mission's opening pages, and the last mission's end past the skipped steps to the campaign's end.
TEST(CartridgeModes, TheCampaignPlaysItsMissionsInTurnAndEndsAfterTheLast) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    w.fake(kSndStopAllFlags, "snd_stop_all_flags");
    for (uint32_t s = 0; s < kMissionSteps; ++s) {
        SCOPED_TRACE(s);
        kiln::write32(w.rdram, kMissionStepState, s);
        const uint32_t record = w.call(current_step_entry);
        // Among the read-only records, in the first room or, once that is full, the second.
        const bool in_first = record >= kConstantsStart && record + kStepRecordSize <= kConstantsEnd;
        const bool in_second = record >= kMoreConstantsStart && record + kStepRecordSize <= kMoreConstantsEnd;
        ASSERT_TRUE(in_first || in_second) << std::hex << record;
        EXPECT_EQ(w.u32(record), 0u) << "a play step";
        const uint32_t level = s == kDeliveryStep      ? kDeliveryLevel
                               : s == kRaceStep        ? kRaceLevel
                               : s == kTakeOverMission ? kDrivers
                                                       : kLevel;
        const uint32_t type = s == kDeliveryStep ? kDeliveryGameType
                              : s == kRaceStep   ? kRaceGameType
                                                 : kCampaignGameType;
        EXPECT_EQ(w.u32(record + 0x04), level);
        EXPECT_EQ(w.u32(record + 0x08), type);
        EXPECT_EQ(kiln::read8(w.rdram, record + 0x64) != 0, s >= kCampaignMissions) << "skipped";
    }
    // The mission that ends: its first tank on team 0, which the campaign's tally reads.
    kiln::write32(w.rdram, tank_at(0) + tank::kTeam, team_at(0));
    kiln::write32(w.rdram, kMissionStepState, 0);
    for (uint32_t next = 1; next < kCampaignMissions; ++next) {
        EXPECT_EQ(w.call(mission_state_update), 7u) << "the next mission's opening pages";
        EXPECT_EQ(w.u32(kMissionStepState), next);
        EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    }
    EXPECT_EQ(w.call(mission_state_update), 8u) << "the campaign's end";
    EXPECT_EQ(w.u32(kMissionStepState), kMissionSteps);
    EXPECT_EQ(w.u32(kTopModeState + mode::kRequested), 0u);
}

// The campaign's first start takes the first step and the counter's start, with no code's state
// waiting to be restored.
TEST(CartridgeModes, TheCampaignsFirstStartRestoresNoProgressCode) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    kiln::write32(w.rdram, kMissionStepState, 5);
    w.call(objective_step);
    EXPECT_EQ(w.u32(kMissionStepState), 0u);
    EXPECT_EQ(w.u32(kMissionStepState + 4), 30u);
}

// The campaign's step search, with the level page's delivery level chosen, starts the delivery mission,
// which the campaign itself skips; its level's zone serves the humans, and the HUD's shared number
// shows the count of loads the zone has taken, none yet.
TEST(CartridgeModes, TheStepSearchStartsTheDeliveryMissionWhoseZoneTheHudCounts) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::FakeCartridge cart;
    testing::load_code_data(w.rdram, image);
    cart.put(0, image);
    cart.install(w.fakes);
    w.fake(kLevelDlPatch, "dl_build_effect");
    w.fake(0x80097D14, "music_play");
    kiln::write32(w.rdram, kGameModeSetting, 1);
    kiln::write8(w.rdram, kPlayerCountSetting, 1);
    kiln::write16(w.rdram, kStepSearchOn, 1);
    kiln::write32(w.rdram, kLevelSetting, w.u32(kLevelTablesA[0].first + 12));
    w.call(objective_step);
    ASSERT_EQ(w.u32(kMissionStepState), kDeliveryStep);
    w.call(level_start_single);
    EXPECT_EQ(w.u32(kGameType), kDeliveryGameType);
    EXPECT_EQ(w.u32(kLevelIndex), kDeliveryLevel);
    std::vector<uint32_t> zones;
    for (int16_t at = kiln::reads16(w.rdram, kObjRunHead); at >= 0;) {
        const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        if (w.u32(record + obj::kClass) == goal_zone::kClass) zones.push_back(record);
        at = kiln::reads16(w.rdram, record + obj::kNext);
    }
    ASSERT_EQ(zones.size(), 1u);
    const uint32_t zone = zones[0];
    EXPECT_EQ(kiln::read8(w.rdram, zone + goal_zone::kFlag), 0u) << "the humans' zone";
    EXPECT_EQ(kiln::readf32(w.rdram, zone + goal_zone::kX), static_cast<float>(kDeliveryZone.first));
    EXPECT_EQ(kiln::readf32(w.rdram, zone + goal_zone::kY), static_cast<float>(kDeliveryZone.second));
    EXPECT_EQ(w.u32(match_ui::kSharedNumber), zone + goal_zone::kDelivered);
    EXPECT_EQ(w.u32(zone + goal_zone::kDelivered), 0u);
}

// A tank of the base modes sends its vehicles on the raid it queues by their scores: a hunting vehicle
// scores its closeness to the enemy base over the reach of 8000 (distances weigh the minor difference
// by a half), one already raiding keeps the raid with 2.
TEST(CartridgeModes, AHuntingVehicleScoresItsClosenessToTheBaseATankRaids) {
    testing::CartridgeMatchWorld match(3);
    testing::WorldBase& w = match.w;
    const uint32_t t = tank_at(0);
    const uint32_t v = w.u32(t + tank::kSlotVehicles + 4 * 3);
    ASSERT_NE(v, 0u);
    // An enemy base: a class-20 record of another tank.
    uint32_t base = 0;
    for (int16_t at = kiln::reads16(w.rdram, kObjRunHead); at >= 0 && base == 0;) {
        const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        if (w.u32(record + obj::kClass) == base::kClass && kiln::read8(w.rdram, record + base::kOwner) != 0)
            base = record;
        at = kiln::reads16(w.rdram, record + obj::kNext);
    }
    ASSERT_NE(base, 0u);
    kiln::write32(w.rdram, t + ai::tank_cmd::kState, 4);
    kiln::write32(w.rdram, t + ai::tank_cmd::kTarget, base);
    const float dx = std::fabs(kiln::readf32(w.rdram, v + veh::kX) - kiln::readf32(w.rdram, base + base::kX));
    const float dy = std::fabs(kiln::readf32(w.rdram, v + veh::kY) - kiln::readf32(w.rdram, base + base::kY));
    const float d = std::max(dx, dy) + std::min(dx, dy) / 2.0f;
    struct Case {
        const char* name;
        uint32_t state;
        float score;
    };
    const Case cases[] = {
        {"hunting", 6, (8000.0f - d) / 8000.0f},
        {"raiding already", 19, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiln::write32(w.rdram, v + veh::kAiState, c.state);
        w.call(ai::vehicle_command_score, {v, 19});
        EXPECT_NEAR(w.ctx->f0.fl, c.score, 1e-4f);
    }
}

// The tag's team vehicle of side 0 starts at its place, gains speed from its start up to its top and
// drives along x toward its zone; the zone is there too. Frame k of the drive moves it by its speed
// then: 0.5 + 0.1 k, up to 3.
TEST(CartridgeModes, TheTagsTeamVehicleDrivesTowardItsZone) {
    using namespace testing::cartridge;
    testing::CartridgeMatchWorld match(8, [](testing::WorldBase& w) { w.fake(kRadarAddBlip, "radar_add_blip"); });
    testing::WorldBase& w = match.w;
    kiln::writef32(w.rdram, kFrameStep, 1.0f);
    // A standing team vehicle tries to start once this long has passed since it stopped (at 0).
    kiln::write32(w.rdram, kFrameCounter, class28::kRetryFrames);
    // The level's objects wait on the list of new records until the first object pass.
    std::vector<uint32_t> zones, team_vehicles;
    for (int16_t at = kiln::reads16(w.rdram, kObjRunHead); at >= 0;) {
        const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        if (w.u32(record + obj::kClass) == 19) zones.push_back(record);
        if (w.u32(record + obj::kClass) == class28::kClass) team_vehicles.push_back(record);
        at = kiln::reads16(w.rdram, record + obj::kNext);
    }
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(kiln::readf32(w.rdram, zones[0] + 0x10), static_cast<float>(kTagZone.first));
    EXPECT_EQ(kiln::readf32(w.rdram, zones[0] + 0x14), static_cast<float>(kTagZone.second));
    ASSERT_EQ(team_vehicles.size(), 1u);
    const uint32_t r = team_vehicles[0];
    EXPECT_EQ(kiln::read8(w.rdram, r + class28::kOwner), kiln::read8(w.rdram, kSlotTable));
    EXPECT_EQ(kiln::readf32(w.rdram, r + class28::kX), static_cast<float>(kTagVehicleStart.first));
    kiln::StackFrame result(w.ctx, 8);
    float expected_x = static_cast<float>(kTagVehicleStart.first);
    float speed = 0.0f;
    for (uint32_t frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        w.call(class28_update, {r, result.base()});
        // The first frame starts it; from the next on it gains speed and moves.
        if (frame > 0) {
            speed = std::min(speed == 0.0f ? 0.6f : speed + 0.1f, static_cast<float>(kTagVehicleSpeed));
            expected_x += speed;
        } else {
            speed = 0.0f;
        }
        EXPECT_NEAR(kiln::readf32(w.rdram, r + class28::kX), expected_x, 0.01f);
        EXPECT_NEAR(kiln::readf32(w.rdram, r + class28::kY), static_cast<float>(kTagVehicleStart.second), 0.01f);
    }
}

}  // namespace
}  // namespace game
