/*
 * Runs the vehicle routines against simulated console memory and checks the record fields, answers
 * and outgoing calls they leave behind. Class28World prepares a placement, five tanks on two teams
 * and fakes for the engine calls; spawn() then builds the vehicle under test at kRecord. Driving
 * adds fakes for the probe and the contacts, so that update can be tested apart from collision,
 * while later tests run those two routines themselves. A world belongs to one case: the table
 * tests build a new one for each row, because spawning, damage and recorded calls all leave state
 * behind.
 */
#include "objects/class28.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"
#include "screens/match_calls.hpp"
#include "screens/match_screens.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace class28;
using kiln::testing::FakeFunction;

constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kPlacement = 0x80404000;
constexpr uint32_t kPosition = 0x80405000;
constexpr uint32_t kResult = 0x80406000;
constexpr uint32_t kData = 0x80407000;
constexpr uint32_t kAnswerAt = 0x80408000;
// Three separate pool slots, so that a test can tell the vehicle from the object that sends it an
// event and from the object it runs into.
constexpr uint32_t kRecord = kObjPool + kObjRecordSize * 12;
constexpr uint32_t kShot = kObjPool + kObjRecordSize * 13;
constexpr uint32_t kOther = kObjPool + kObjRecordSize * 14;
// The vehicle's own collision box and the temporary one of the probe get different indices, so an
// argument check shows which of the two was used.
constexpr uint32_t kBox = 20;
constexpr uint32_t kProbeBox = 50;
constexpr uint32_t kOtherEvent = 0x80480100;
constexpr uint32_t kOtherClass = 26;
constexpr uint8_t kAreaByte = 3;

// Gives each model index its own address, for example index 2 becomes 0x80500020, so a record
// field shows which placement entry it was filled from.
uint32_t model(uint32_t k) { return 0x80500000 + 16 * k; }
uint32_t tank(uint32_t i) { return kTankTable + kTankSize * i; }
// Address of a collision entity's 40-byte record; the vehicle's own box, index 20, lies at
// 0x80397C00.
uint32_t box(uint32_t e) { return 0x803978E0 + 40 * e; }

// Common ground for the tests: a world in which one spawn() succeeds with owner 1, 250 hit points,
// no contacts and a top speed of 5. Tests change single values before or after spawn(). Fakes
// whose return value or arguments matter are kept as members.
struct Class28World : testing::ObjectsWorld {
    Class28World() {
        alloc->returns(kRecord);
        // What the vehicle tells the HUD, the score, the radar and the effects is checked where it is
        // handed over.
        stand_ins_over(
            {"post_message_with_sfx", "tank_score_add", "radar_add_blip", "class64_spawn_random", "effect_spawn"});
        // The six model indices differ so that swapped fields would show. Their offsets skip 6
        // because the byte there holds the top speed.
        const uint16_t models[] = {2, 4, 8, 10, 12, 14};
        const uint32_t fields[] = {2, 4, 8, 0xA, 0xC, 0xE};
        for (uint32_t i = 0; i < 6; ++i) kiln::write16(rdram, kPlacement + fields[i], models[i]);
        kiln::write8(rdram, kPlacement + 1, 3);  // owner code 3
        kiln::write8(rdram, kPlacement + 6, 5);  // top speed
        // The placement holds a code, not an owner: spawn looks it up in the slot table, where
        // code 3 leads to tank 1.
        kiln::write8(rdram, kSlotTable + 3, 1);
        points(kPosition, {100.0f, 200.0f, 7.0f});
        kiln::write32(rdram, kGameType, 4);
        // Takes the low 16 bits of the third argument as the entry index and answers with that
        // index's model() address.
        fake(0x800DF758, "record_entry8").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, model(kiln::arg_u32(c, 2) & 0xFFFF));
        });
        wrap = &fake(0x800DF89C, "cell_entity_move_wrap").records_stack_args(4).returns(kBox);
        // This answer selects the starting hit points: 0 gives 250, 1 gives 50.
        in_7_14 = &fake(0x8009D144, "game_type_in_7_14").returns(0);
        // No contacts unless a test replaces this; otherwise an update could meet a deadly contact
        // or a wall by chance.
        query = &fake(0x800B3748, "cell_collide_query").records_stack_args(1).does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, 0);
        });
        probe_box = &fake(0x800B205C, "cell_entity_create").records_stack_args(9).returns(kProbeBox);
        move = &fake(0x800B129C, "cell_entity_query");
        box_free = &fake(0x800B22F8, "cell_entity_free");
        // A fixed result makes blast damage 30 whatever the distance, so the blast tests check
        // reach and bookkeeping apart from the falloff.
        ramp = &fake(0x800EC72C, "ramp_value").returns(30);
        stand_in("class64_spawn_random").records_stack_args(5);
        stand_in("effect_spawn").records_stack_args(2);
        stand_in("radar_add_blip").records_stack_args(2);
        for (uint32_t i = 0; i < 5; ++i) {
            // Teams are compared through this pointer. Even tanks share one address and odd tanks
            // the other, so tank 3 is on owner 1's side while tanks 0 and 2 are opponents.
            kiln::write32(rdram, tank(i) + tank::kTeam, 0x80236A90 + 28 * (i % 2));  // teams: 0, 2, 4 and 1, 3
            // Each colour byte is unique: tank 1 gets 0x20, 0x21, 0x22, which the debris and
            // drawing tests look for.
            for (uint32_t c = 0; c < 3; ++c) kiln::write8(rdram, tank(i) + tank::kColour + c, 0x10 * (i + 1) + c);
        }
        kiln::write8(rdram, kTankCount, 5);
        // Round values in place of the game image's constants keep the driving sums exact in
        // floating point, so the tests can compare with plain equality.
        set_f(kStartSpeed, 1.5f);
        set_f(kAcceleration, 1.0f);
        set_f(kLookAhead, 10.0f);
        set_f(kBrake, 1.0f);
        set_f(kScroll, 0.5f);
        // Events reach an object through its class's entry in this table, 12 bytes per class.
        // Without the entry for kOtherClass the probe and contact tests could not see what is sent
        // to kOther.
        kiln::write32(rdram, camera::kObjClassTable + 12 * kOtherClass + obj::kEvent, kOtherEvent);
        kiln::write32(rdram, camera::kObjClassTable + 12 * kClass + obj::kEvent, 0x800F64B8);
        kiln::write32(rdram, kOther + obj::kClass, kOtherClass);
    }
    void spawn() { call(class28_spawn, {kPlacement, kLevel, kPosition, 0x4000, kAreaByte, 1}); }
    // Clears the result word first, so a 1 left by an earlier update cannot be taken for a new
    // one. A destroyed vehicle answers 1.
    uint32_t update() {
        kiln::write32(rdram, kResult, 0);
        call(class28_update, {kRecord, kResult});
        return u32(kResult);
    }
    int16_t hp() const { return s16(kRecord + kHitPoints); }
    void set_hp(int16_t v) { kiln::write16(rdram, kRecord + kHitPoints, static_cast<uint16_t>(v)); }
    void set_owner(uint8_t owner) { kiln::write8(rdram, kRecord + kOwner, owner); }
    // The answer address is the fifth argument and travels on the stack at sp+0x10, so a frame is
    // opened around the call.
    void event(uint32_t code, uint32_t sender, uint32_t data, uint32_t answer) {
        kiln::StackFrame frame(ctx, 0x18);
        call(class28_event, {kRecord, sender, code, data, answer});
    }
    // Turns each posted message into "tank:message" by working the tank index back out of the
    // record address; "1:10" is message 10 to tank 1.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& c : calls_of("post_message_with_sfx"))
            out.push_back(std::to_string((c.args[0] - kTankTable) / kTankSize) + ":" + std::to_string(c.args[1]));
        return out;
    }
    // Same form for points: "2:1000" means tank 2 was given 1000.
    std::vector<std::string> scores() const {
        std::vector<std::string> out;
        for (const auto& c : calls_of("tank_score_add"))
            out.push_back(std::to_string((c.args[0] - kTankTable) / kTankSize) + ":" + std::to_string(c.args[1]));
        return out;
    }
    // Takes an index beyond the five owners too, so tests can look at the bytes that follow the
    // counts.
    uint8_t count(uint32_t owner) const { return kiln::read8(rdram, kOwnerCounts + owner); }

    FakeFunction* wrap;
    FakeFunction* in_7_14;
    FakeFunction* query;
    FakeFunction* probe_box;
    FakeFunction* move;
    FakeFunction* box_free;
    FakeFunction* ramp;
};

TEST(Class28, ExistsOnlyInItsGameTypesAndTheSequences) {
    struct Row {
        int32_t type, mode;
        bool created;
    };
    // Type 3 appears with both modes: mode 10, the sequences, lets the vehicle be created in a
    // game type that otherwise has none. A refused spawn must not even ask for a pool record.
    for (const Row& r : {Row{4, 0, true}, Row{10, 0, true}, Row{3, 10, true}, Row{3, 0, false}, Row{7, 1, false}}) {
        Class28World w;
        kiln::write32(w.rdram, kGameType, static_cast<uint32_t>(r.type));
        kiln::write32(w.rdram, kGameModeSetting, static_cast<uint32_t>(r.mode));
        w.spawn();
        EXPECT_EQ(w.alloc->call_count(), r.created ? 1u : 0u) << r.type << " " << r.mode;
    }
}

TEST(Class28, SpawnTakesItsModelsOwnerBoxAndHitPoints) {
    for (const uint32_t short_game : {0u, 1u}) {
        Class28World w;
        w.in_7_14->returns(short_game);
        w.spawn();
        // Pairs of record field and placement index. The unlit model comes from the last entry,
        // 14, and the damaged body from 8, so the record does not simply repeat the order of the
        // placement.
        const uint32_t expected_models[][2] = {{kBody, 2},  {kDebris, 4},       {kBodyDamaged, 8},
                                               {kPart, 10}, {kPartDamaged, 12}, {kUnlit, 14}};
        for (const auto& m : expected_models) EXPECT_EQ(w.u32(kRecord + m[0]), model(m[1]));
        EXPECT_EQ(w.f(kRecord + kX), 100.0f);
        EXPECT_EQ(w.f(kRecord + kZ), 7.0f);
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + kHeading), 0x4000);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kArea), kAreaByte);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kOwner), 1);
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + kEntity), kBox);
        const auto made = w.wrap->calls()[0];
        EXPECT_EQ(made.args[0], kLevel);
        // The record's own address goes in as the last argument, which ties the collision box to
        // the vehicle.
        EXPECT_EQ(made.stack_args, (std::vector<uint32_t>{1, 2, 0x40000, kRecord}));
        EXPECT_EQ(w.f(kRecord + kTopSpeed), 5.0f);
        EXPECT_EQ(w.f(kRecord + kSpeed), 0.0f);
        EXPECT_EQ(w.hp(), short_game ? 50 : 250);
        // The starting value is stored beside the current one because drawing later compares the
        // two to choose the damaged look.
        EXPECT_EQ(w.s16(kRecord + kStartHitPoints), short_game ? 50 : 250);
        EXPECT_EQ(w.count(1), 1);
    }
}

TEST(Class28, OwnerWithoutATankCountsNowhere) {
    Class28World w;
    kiln::write8(w.rdram, kSlotTable + 3, kNoOwner);
    // Zeroes the five counts and the three bytes behind them, so a count written just past the end
    // would show as well.
    for (uint32_t i = 0; i < 8; ++i) kiln::write8(w.rdram, kOwnerCounts + i, 0);
    w.spawn();
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(w.count(i), 0) << i;
}

TEST(Class28, InitClearsTheFiveCounts) {
    Class28World w;
    for (uint32_t i = 0; i < 6; ++i) kiln::write8(w.rdram, kOwnerCounts + i, 9);
    w.call(class28_init);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w.count(i), 0);
    // The sixth byte keeps its 9: clearing must stop after five, since the next byte is not a
    // count.
    EXPECT_EQ(w.count(5), 9);
}

// A spawned vehicle whose probe answers are scripted. The fakes sit at the routines' own
// addresses, so the calls made by update land here; the way is clear unless a test says otherwise.
struct Driving : Class28World {
    Driving() {
        spawn();
        probe = &fake(0x800F5548, "class28_probe").returns(1);
        fake(0x800F5470, "class28_contacts");
    }
    void set_speed(float s) { set_f(kRecord + kSpeed, s); }
    float speed() const { return f(kRecord + kSpeed); }
    // The look-ahead distance is passed as raw float bits in a1, so it is turned back into a float
    // for comparison.
    std::vector<float> probes() const {
        std::vector<float> out;
        for (const auto& c : probe->calls()) out.push_back(std::bit_cast<float>(c.args[1]));
        return out;
    }
    FakeFunction* probe;
};

TEST(Class28, BlockedAtBothProbesItStopsAndTriesAgain91FramesLater) {
    Driving w;
    w.set_speed(2.0f);
    // Both probes of the update fail, the one at full look-ahead and the one after braking, which
    // is what brings the vehicle to a full stop.
    w.probe->returns(0);
    w.set_frame(500);
    w.update();
    EXPECT_EQ(w.probes(), (std::vector<float>{13.0f, 2.0f}));  // (2 + 1) x 1 + 10, then after the brake 2 x 1
    EXPECT_EQ(w.speed(), 0.0f);
    // The frame of the stop is stored, and the waiting time is counted from it.
    EXPECT_EQ(w.u32(kRecord + kStopped), 500u);
    EXPECT_EQ(w.f(kRecord + kX), 100.0f);
    // Frames 501 to 590 are 1 to 90 after the stop. The call count of 2 below shows that none of
    // them probed.
    for (uint32_t frame = 501; frame < 591; ++frame) {
        w.set_frame(frame);
        w.update();
    }
    EXPECT_EQ(w.probe->call_count(), 2u);
    // 591 - 500 = 91, the first frame on which it may try again.
    w.set_frame(591);
    w.update();  // still blocked: the wait starts again
    // The restart probe uses a distance of 50, not the sum of speed and look-ahead used while
    // driving.
    EXPECT_EQ(w.probes().back(), 50.0f);
    EXPECT_EQ(w.u32(kRecord + kStopped), 591u);
    w.probe->returns(1);
    // 681 - 591 = 90, one frame too early, which proves that the wait counts from the renewed
    // stamp and not from the first stop.
    w.set_frame(681);
    w.update();
    EXPECT_EQ(w.probe->call_count(), 3u);
    w.set_frame(682);
    w.update();
    EXPECT_EQ(w.probe->call_count(), 4u);
    EXPECT_EQ(w.speed(), 1.5f);  // the start speed
}

TEST(Class28, DrivesAlongItsHeadingUpToItsTopSpeed) {
    Driving w;
    kiln::write16(w.rdram, kRecord + kHeading, 0);  // along +y
    w.set_speed(4.5f);
    w.update();
    EXPECT_EQ(w.speed(), 5.0f);  // 4.5 + 1 capped at 5
    EXPECT_EQ(w.f(kRecord + kY), 205.0f);
    EXPECT_EQ(w.f(kRecord + kX), 100.0f);
    ASSERT_EQ(w.move->call_count(), 1u);
    EXPECT_EQ(w.move->calls()[0].args[0], kBox);
    // The box is moved to the new position, 205, as whole numbers; passing the old 200 would leave
    // collision one step behind the vehicle.
    EXPECT_EQ(w.move->calls()[0].args[2], 205u);
    // A first probe blocked and a second clear: braked, still moving.
    Driving b;
    kiln::write16(b.rdram, kRecord + kHeading, 0);
    b.set_speed(4.5f);
    // Speed 4.5 + 1 is capped at 5, so the first probe asks for 5 + 10 = 15. Blocked, it brakes to
    // 5 - 1 = 4 and asks again for 4 without the extra 10. That is clear, so it moves 4.
    b.probe->returns_sequence({0, 1});
    b.update();
    EXPECT_EQ(b.probes(), (std::vector<float>{15.0f, 4.0f}));
    EXPECT_EQ(b.speed(), 4.0f);
    EXPECT_EQ(b.f(kRecord + kY), 204.0f);
}

TEST(Class28, NegativeZeroIsStoppedAndATopSpeedOfZeroNeverMoves) {
    Driving w;
    // Negative zero compares equal to zero, so the vehicle counts as stopped and waits. The sign
    // bit checked below shows that waiting leaves the speed untouched.
    w.set_speed(-0.0f);
    w.set_frame(10);  // only 10 frames since the stamp 0
    w.update();
    EXPECT_EQ(w.probe->call_count(), 0u);
    EXPECT_TRUE(std::signbit(w.speed()));

    Driving z;
    z.set_f(kRecord + kTopSpeed, 0.0f);
    // 100 frames after the stamp 0 the wait is over, so the first update sets the start speed
    // without moving. The second caps 1.5 + 1 at the top speed of 0, and the box is not moved in
    // either.
    z.set_frame(100);
    z.update();
    EXPECT_EQ(z.speed(), 1.5f);
    z.update();
    EXPECT_EQ(z.speed(), 0.0f);
    EXPECT_EQ(z.f(kRecord + kX), 100.0f);
    EXPECT_EQ(z.move->call_count(), 0u);
}

TEST(Class28, EachUpdateTouchesAndShowsOnTheRadar) {
    Driving w;
    w.update();
    EXPECT_EQ(w.calls_of("class28_contacts").size(), 1u);
    const auto blips = w.calls_of("radar_add_blip");
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_EQ(blips[0].args[0], 100u);
    EXPECT_EQ(blips[0].args[1], 200u);
    EXPECT_EQ(blips[0].args[2], 0x4000u);
    EXPECT_EQ(blips[0].args[3], kAreaByte);
    // Owner first, then 0; these two travel on the stack after position, heading and area.
    EXPECT_EQ(blips[0].stack_args, (std::vector<uint32_t>{1, 0}));
}

TEST(Class28, ItsBlipJoinsTheRadarQueueInItsOwnersColour) {
    Driving w;
    kiln::add_loaded_function(static_cast<int32_t>(0x800C8238), radar_add_blip);  // the radar's own routine
    kiln::write32(w.rdram, kCurrentSubmode, screens::kPlaySubmode);
    for (uint32_t q = 0; q < 4; ++q) kiln::write32(w.rdram, 0x80117ED4 + 4 * q, q < 2 ? 3 - q : 0);  // two sides
    kiln::write16(w.rdram, match_ui::kBlipCount, 0);
    w.update();
    EXPECT_EQ(kiln::read16(w.rdram, match_ui::kBlipCount), 0) << "a vehicle off the main area stays off the radar";
    // The same vehicle in area 0 is queued, so the area byte alone decided the first result.
    kiln::write8(w.rdram, kRecord + kArea, 0);
    w.update();
    ASSERT_EQ(kiln::read16(w.rdram, match_ui::kBlipCount), 1);
    const uint32_t colour = w.call(player_colour_index, {1});
    // A colour of zero would also match memory that was not written, so the expected value must be
    // nonzero for the comparison below to mean anything.
    EXPECT_NE(colour, 0u);
    // A queued blip is four 16-bit values: x, y, heading and colour index. The owner number itself
    // is not stored.
    const uint16_t blip[] = {100, 200, 0x4000, static_cast<uint16_t>(colour)};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(kiln::read16(w.rdram, match_ui::kBlips + 2 * i), blip[i]) << i;
}

TEST(Class28, InTheSequencesOnlyTheBoxFollows) {
    Driving w;
    kiln::write32(w.rdram, kGameModeSetting, 10);
    w.set_speed(3.0f);
    // The position is cut to whole units, not rounded: 321.7 must reach the box as 321.
    w.set_f(kRecord + kX, 321.7f);
    kiln::write16(w.rdram, kRecord + kHeading, 0x1234);
    w.update();
    // Heading and position are copied to the box while probing, driving, contacts and the radar
    // are skipped. The speed of 3 stays as it was, so the vehicle does not move itself here.
    EXPECT_EQ(kiln::read16(w.rdram, box(kBox) + 0x24), 0x1234);
    ASSERT_EQ(w.move->call_count(), 1u);
    EXPECT_EQ(w.move->calls()[0].args[1], 321u);
    EXPECT_EQ(w.probe->call_count(), 0u);
    EXPECT_TRUE(w.calls_of("class28_contacts").empty());
    EXPECT_TRUE(w.calls_of("radar_add_blip").empty());
    EXPECT_EQ(w.speed(), 3.0f);
}

TEST(Class28, DeadlyContactDestroysItWithoutScoring) {
    Driving w;
    // Reports a contact for the mask 0x200000 alone, so the destruction must come from the
    // deadly-contact query and not from another one.
    w.query->does([](uint8_t*, RegisterContext* c) { kiln::ret_u32(c, kiln::arg_u32(c, 1) == 0x200000 ? 1 : 0); });
    EXPECT_EQ(w.update(), 1u);
    EXPECT_LE(w.hp(), 0);
    // No tank stands behind a contact, so the destruction earns no points, though debris, box
    // removal and the owner count are handled as for other losses.
    EXPECT_TRUE(w.scores().empty());
    EXPECT_EQ(w.calls_of("class64_spawn_random").size(), 1u);
    EXPECT_EQ(w.box_free->calls()[0].args[0], kBox);
    EXPECT_EQ(w.count(1), 0);
}

TEST(Class28, LosingAnOwnersLastVehicleMarksItsWholeTeamOnce) {
    Driving w;
    // Pretends owner 1 has two vehicles. Updating the same destroyed record twice then stands for
    // losing both: 2 to 1 marks nobody, 1 to 0 marks the team.
    kiln::write8(w.rdram, kOwnerCounts + 1, 2);
    w.set_hp(0);
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(w.count(1), 1);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(w.u32(tank(i) + tank::kOutcome), kTeamLost) << i;
    w.update();
    EXPECT_EQ(w.count(1), 0);
    // Tanks 1 and 3 share owner 1's team; the others are on the other team.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w.u32(tank(i) + tank::kOutcome) == kTeamLost, i % 2 == 1) << i;

    Driving none;
    // Marking goes through as many tanks as the tank count says. With a count of 0 no tank is
    // marked, though the last vehicle is gone.
    kiln::write8(none.rdram, kTankCount, 0);
    none.set_hp(-5);
    none.update();
    for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(none.u32(tank(i) + tank::kOutcome), kTeamLost) << i;

    Driving ownerless;
    ownerless.set_owner(kNoOwner);
    // Counts of 1 are the sensitive value: taking one off by mistake would empty an owner's count
    // and mark a team.
    for (uint32_t i = 0; i < 5; ++i) kiln::write8(ownerless.rdram, kOwnerCounts + i, 1);
    ownerless.set_hp(0);
    EXPECT_EQ(ownerless.update(), 1u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ownerless.count(i), 1) << i;
}

TEST(Class28, ShotsWarnTheOwnerOrTellTheOwnSideAndDamage) {
    struct Row {
        const char* name;
        uint32_t sender_class;
        uint32_t shooter;
        uint8_t owner;
        int16_t before, after;
        std::vector<std::string> messages, scores;
    };
    // The sender's class decides whether the hit counts as a shot: 11, 37, 38 and 50 do, 4 does
    // not. Message 10 goes to the owner; if the shooter is on the owner's team, message 7 goes to
    // the shooter instead, and the damage still applies. At 0 hit points the warning is still
    // posted, but no points follow.
    for (const Row& r : {
             Row{"enemy shot", 37, tank(0), 1, 250, 210, {"1:10"}, {}},
             Row{"own side's shot still damages", 11, tank(3), 1, 250, 210, {"3:7"}, {}},
             Row{"shot without a shooter", 38, 0, 1, 250, 210, {"1:10"}, {}},
             Row{"the killing shot scores 1000", 50, tank(2), 1, 40, 0, {"1:10"}, {"2:1000"}},
             Row{"already destroyed: nothing but the answer", 37, tank(0), 1, 0, 0, {"1:10"}, {}},
             Row{"not a shot", 4, tank(0), 1, 250, 250, {}, {}},
             Row{"no owner: no message, no team", 37, tank(3), kNoOwner, 250, 210, {}, {}},
         }) {
        Class28World w;
        w.spawn();
        w.set_owner(r.owner);
        w.set_hp(r.before);
        kiln::write32(w.rdram, kShot + obj::kClass, r.sender_class);
        // Shot data carries the damage as 16 bits at +0x12 and the shooter as a tank record
        // address at +0x14, with 0 for none. Blast and damage events give a tank index instead.
        kiln::write16(w.rdram, kData + 0x12, 40);
        kiln::write32(w.rdram, kData + 0x14, r.shooter);
        kiln::write32(w.rdram, kAnswerAt, 0);
        w.event(0, kShot, kData, kAnswerAt);
        // Holds for the row that is not a shot as well: event 0 is answered with 1 whether or not
        // it does damage.
        EXPECT_EQ(w.u32(kAnswerAt), 1u) << r.name;
        EXPECT_EQ(w.hp(), r.after) << r.name;
        EXPECT_EQ(w.messages(), r.messages) << r.name;
        EXPECT_EQ(w.scores(), r.scores) << r.name;
        // The contacts of another class-28 vehicle give no answer word: none is written.
        w.event(0, kShot, kData, 0);
    }
}

TEST(Class28, DestructionThrowsDebrisInTheOwnersColour) {
    for (const uint8_t owner : {uint8_t{1}, kNoOwner}) {
        Class28World w;
        w.spawn();
        w.set_owner(owner);
        w.set_hp(10);
        w.call(class28_damage, {kRecord, 10, 0});
        const auto debris = w.calls_of("class64_spawn_random");
        ASSERT_EQ(debris.size(), 1u);
        EXPECT_EQ(debris[0].args[0], model(4));
        EXPECT_EQ(debris[0].args[1], kRecord + kX);
        // The last three stack values are the colour bytes. Owner 127 must give zeros, because no
        // tank record exists for that index.
        const std::vector<uint32_t> colour =
            owner == 1 ? std::vector<uint32_t>{0, 0, 0x20, 0x21, 0x22} : std::vector<uint32_t>{0, 0, 0, 0, 0};
        EXPECT_EQ(debris[0].stack_args, colour);
        const auto effect = w.calls_of("effect_spawn");
        ASSERT_EQ(effect.size(), 1u);
        EXPECT_EQ(effect[0].args[3], kiln::f32_bits(1.0f));
        EXPECT_EQ(effect[0].stack_args[0], kBlastEffect);
        // A tank is named as attacker this time, to show that hitting a wreck does not pay out the
        // destruction points afterwards.
        w.call(class28_damage, {kRecord, 10, tank(0)});  // already destroyed: no second blast, no score
        EXPECT_EQ(w.calls_of("effect_spawn").size(), 1u);
        EXPECT_TRUE(w.scores().empty());
    }
}

TEST(Class28, BlastsReachByTheBoxAndTheSquaredRadius) {
    struct Row {
        const char* name;
        float cx;
        uint32_t attacker;
        bool reached;
        std::vector<std::string> scores;
    };
    // The vehicle stands at (100, 200); its box reach is 36, the squared radius 64: reached up to 100.
    for (const Row& r : {Row{"at distance 10", 90.5f, 2, true, {}}, Row{"at distance 11", 89.0f, 2, false, {}},
                         Row{"no attacker", 95.0f, 127, true, {}}, Row{"killing", 95.0f, 2, true, {"2:1000"}}}) {
        Class28World w;
        w.spawn();
        // With 30 hit points the fixed blast damage of 30 leaves exactly 0, which already counts
        // as destroyed.
        if (!r.scores.empty()) w.set_hp(30);
        kiln::write16(w.rdram, box(kBox) + 0x22, 36);
        // The comparison is made on squares, 36 + 64 = 100. From x = 90.5 the gap is 9.5, squared
        // 90.25, and the blast reaches; from x = 89 it is 11, squared 121, and it does not.
        w.points(kData, {r.cx, 200.0f});
        kiln::write32(w.rdram, kData + 8, 64);
        // The attacker is a tank index here, 127 for none; index 2 leads to the score "2:1000".
        kiln::write32(w.rdram, kData + 0xC, r.attacker);
        kiln::write32(w.rdram, kData + 0x14, 90);
        kiln::write32(w.rdram, kAnswerAt, 0);
        w.event(5, kShot, kData, kAnswerAt);
        // A blast answers with a single byte, where a shot answers with a whole word. Out of
        // reach, the byte, the hit points and the messages are left alone.
        EXPECT_EQ(kiln::read8(w.rdram, kAnswerAt), r.reached ? 1 : 0) << r.name;
        EXPECT_EQ(w.ramp->call_count(), r.reached ? 1u : 0u) << r.name;
        if (r.reached) {
            EXPECT_EQ(w.ramp->calls()[0].args[0], 90u);
            EXPECT_EQ(w.ramp->calls()[0].args[1], 64u);
            EXPECT_EQ(w.hp(), r.scores.empty() ? 220 : 0) << r.name;  // ramp_value gives 30
            EXPECT_EQ(w.messages(), (std::vector<std::string>{"1:10"})) << r.name;
        }
        EXPECT_EQ(w.scores(), r.scores) << r.name;
    }
}

TEST(Class28, DamageEventsAndBroadcastQueries) {
    Class28World w;
    w.spawn();
    // Damage events hold the amount at +0xC and the attacker's index at +0x10, offsets unlike
    // those of a blast, so the two data layouts must not be mixed. 250 - 250 leaves 0 and destroys
    // the vehicle.
    kiln::write32(w.rdram, kData + 0xC, 250);
    kiln::write32(w.rdram, kData + 0x10, 127);
    w.event(3, kShot, kData, 0);
    EXPECT_EQ(w.hp(), 0);
    EXPECT_TRUE(w.scores().empty());  // attacker 127: none
    EXPECT_EQ(w.messages(), (std::vector<std::string>{"1:10"}));

    struct Row {
        const char* name;
        uint8_t area;
        int32_t parameter;
        int16_t hp;
        bool joins;
    };
    // To join, the area must match, the parameter must be 0 and the hit points must differ from 0.
    // The last is not a test for more than zero: 0 stays out while -3 joins.
    for (const Row& r : {Row{"joins", kAreaByte, 0, 5, true}, Row{"other area", 1, 0, 5, false},
                         Row{"parameter set", kAreaByte, 1, 5, false}, Row{"used up", kAreaByte, 0, 0, false},
                         Row{"below zero still joins", kAreaByte, 0, -3, true}}) {
        Class28World q;
        q.spawn();
        q.set_hp(r.hp);
        kiln::write8(q.rdram, kData, r.area);
        kiln::write32(q.rdram, kData + 4, static_cast<uint32_t>(r.parameter));
        for (uint32_t o = 0; o < 12; o += 4) kiln::write32(q.rdram, kAnswerAt + o, 0);
        q.event(4, kShot, kData, kAnswerAt);
        // Joining writes the byte 2 and then x and y as floats at +4 and +8. Otherwise the cleared
        // twelve bytes must remain zero.
        EXPECT_EQ(kiln::read8(q.rdram, kAnswerAt), r.joins ? 2 : 0) << r.name;
        EXPECT_EQ(q.f(kAnswerAt + 4), r.joins ? 100.0f : 0.0f) << r.name;
        EXPECT_EQ(q.f(kAnswerAt + 8), r.joins ? 200.0f : 0.0f) << r.name;
    }
}

TEST(Class28, MatchBonusPaysEveryUnmarkedOwnerPerLiveVehicle) {
    Class28World w;
    // Three vehicles on the class list: owners 1, 0 (team lost) and 127, then a fourth of owner 1.
    const uint32_t records[] = {kObjPool + kObjRecordSize * 20, kObjPool + kObjRecordSize * 21,
                                kObjPool + kObjRecordSize * 22, kObjPool + kObjRecordSize * 23};
    const uint8_t owners[] = {1, 0, kNoOwner, 1};
    // The class list starts with a 16-bit pool index and continues through each record's next
    // index until 0xFFFF, here 20, 21, 22, 23.
    kiln::write16(w.rdram, kObjClassListHeads + 2 * kClass, 20);
    for (uint32_t i = 0; i < 4; ++i) {
        kiln::write8(w.rdram, records[i] + kOwner, owners[i]);
        kiln::write16(w.rdram, records[i] + obj::kNext, static_cast<uint16_t>(i < 3 ? 21 + i : 0xFFFF));
    }
    kiln::write32(w.rdram, tank(0) + tank::kOutcome, kTeamLost);
    w.call(class28_match_bonus);
    // Owner 1 is paid once per vehicle in separate calls, 5000 in total. Owner 0 is marked as
    // having lost and owner 127 has no tank, so both are passed over without ending the walk.
    EXPECT_EQ(w.scores(), (std::vector<std::string>{"1:2500", "1:2500"}));
}

TEST(Class28, ProbeAsksWhatLiesAheadOfTheBox) {
    struct Row {
        const char* name;
        std::vector<uint32_t> hits;
        uint32_t other_answer;
        uint32_t clear;
    };
    // Each row lists what the probe box touches, where 0 stands for a wall. The vehicle finds
    // itself among the hits and must skip itself, or it would block its own way; a wall blocks at
    // once, and another object is asked.
    for (const Row& r : {
             Row{"nothing", {}, 0, 1},
             Row{"only itself", {kRecord}, 0, 1},
             Row{"a wall", {kRecord, 0}, 0, 0},
             Row{"an object that blocks", {kOther}, 1, 0},
             Row{"an object that lets it pass", {kOther}, 0, 1},
             Row{"an answer other than 1 lets it pass", {kOther}, 9, 1},
         }) {
        Class28World w;
        w.spawn();
        const uint32_t e = box(kBox);
        const int16_t extents[] = {-6, 6, 0, 15, 0, 9};  // +0x16, +0x18, +0x1A, +0x1C, +0x1E, +0x20
        for (uint32_t i = 0; i < 6; ++i) kiln::write16(w.rdram, e + 0x16 + 2 * i, static_cast<uint16_t>(extents[i]));
        w.query->does([hits = r.hits](uint8_t* rd, RegisterContext* c) {
            // Hit records are 36 bytes apart, each with the touched object's address in its first
            // word.
            for (uint32_t i = 0; i < hits.size(); ++i) kiln::write32(rd, kiln::arg_u32(c, 2) + 36 * i, hits[i]);
            kiln::ret_u32(c, static_cast<uint32_t>(hits.size()));
        });
        // Gives every word of the 28-byte template its own value, so the 0x44 at offset 4 shows
        // that the answer block was filled from it before the other object was asked.
        for (uint32_t o = 0; o < 28; o += 4) kiln::write32(w.rdram, kAnswerTemplate + o, 0x11 * o);
        uint32_t seen_heading = 0;
        uint32_t seen_template = 0;
        FakeFunction& other = w.fake(kOtherEvent, "other_event").does([&](uint8_t* rd, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 1), kRecord);
            EXPECT_EQ(kiln::arg_u32(c, 2), 0u);
            seen_heading = kiln::read16(rd, kiln::arg_u32(c, 3) + 0xC);
            const uint32_t answer = kiln::read32(rd, static_cast<uint32_t>(c->r29) + 0x10);
            seen_template = kiln::read32(rd, answer + 4);
            // The first answer word decides: exactly 1 blocks, while 0 and 9 both let the vehicle
            // pass.
            kiln::write32(rd, answer, r.other_answer);
        });
        EXPECT_EQ(w.call(class28_probe, {kRecord, kiln::f32_bits(20.9f)}), r.clear) << r.name;
        const auto made = w.probe_box->calls()[0];
        EXPECT_EQ(made.args[0], 0u);
        EXPECT_EQ(made.args[1], 100u);
        EXPECT_EQ(made.args[2], 200u);
        EXPECT_EQ(made.args[3], 7u);
        // The probe box keeps the vehicle's width and height but begins at its front edge, 15. The
        // distance 20.9 is cut to 20, so it ends at 35 and does not overlap the vehicle's own
        // length.
        const std::vector<uint32_t> shape = {static_cast<uint32_t>(-6), 6, 15, 35, 0, 9, 0x4000, 0, kAreaByte};
        EXPECT_EQ(made.stack_args, shape) << r.name;  // along: 15 .. 15 + 20
        EXPECT_EQ(w.query->calls()[0].args[0], kProbeBox);
        EXPECT_EQ(w.query->calls()[0].args[1], 0xF4D50Fu);
        if (other.call_count() > 0) {
            EXPECT_EQ(seen_heading, 0x4000u) << r.name;
            EXPECT_EQ(seen_template, 0x44u) << r.name;
        }
    }
}

TEST(Class28, ContactsSendEventZeroWithoutAnAnswer) {
    Class28World w;
    w.spawn();
    w.query->does([](uint8_t* rd, RegisterContext* c) {
        // One object and one wall are touched. The wall has no record to send an event to, so a
        // single call must come out.
        kiln::write32(rd, kiln::arg_u32(c, 2), kOther);
        kiln::write32(rd, kiln::arg_u32(c, 2) + 36, 0);
        kiln::ret_u32(c, 2);
    });
    FakeFunction& other = w.fake(kOtherEvent, "other_event").records_stack_args(1);
    w.call(class28_contacts, {kRecord});
    ASSERT_EQ(other.call_count(), 1u);
    EXPECT_EQ(other.calls()[0].args[0], kOther);
    EXPECT_EQ(other.calls()[0].args[1], kRecord);
    EXPECT_EQ(other.calls()[0].args[3], 0u);
    // Data and answer address are both 0 here, so an event handler reached through contacts must
    // cope with a missing answer.
    EXPECT_EQ(other.calls()[0].stack_args[0], 0u);
    EXPECT_EQ(w.query->calls()[0].args[1], 0x10000u);
}

TEST(Class28, DrawsInItsOwnersColourWithScrolledTracksAndTheDamagedLookBelowHalf) {
    struct Row {
        const char* name;
        uint8_t owner;
        int32_t mode;
        int16_t hp;
        uint32_t env_colour;
        bool healthy;
    };
    // With 50 starting hit points, 26 still shows the healthy models and 25, exactly half, already
    // shows the damaged ones.
    for (const Row& r : {
             Row{"owner 1", 1, 0, 26, 0x202122FF, true},
             Row{"below half", 1, 0, 25, 0x202122FF, false},
             Row{"no owner: black", kNoOwner, 0, 50, 0x000000FF, true},
             Row{"the sequences' colour code", 1, 10, 50, 0x0A0B0CFF, true},
         }) {
        Class28World w;
        w.in_7_14->returns(1);  // 50 hit points
        w.spawn();
        w.set_owner(r.owner);
        w.set_hp(r.hp);
        kiln::write32(w.rdram, kGameModeSetting, static_cast<uint32_t>(r.mode));
        // The colour code shares its bytes with the stop frame, so it is a colour only in the
        // sequences. Setting it in every row shows that the normal modes ignore it and use the
        // owner's colour.
        kiln::write16(w.rdram, kRecord + kColourCode, 5);
        kiln::write16(w.rdram, kRecord + kHeading, 0);  // scroll 0.5 x (0 x 100 + 1 x 200) = 100, mod 64 = 36
        w.stand_in("views_visible_mask_shape").returns(6);
        w.stand_in("object_light_dl").returns(0x80480000);
        w.fake(0x8009EFD4, "mtx4_rotation_axis_b").records_stack_args(1);
        w.fake(0x800D0858, "color_code_rgb").does([](uint8_t* rd, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 0), 5u);
            kiln::write8(rd, kiln::arg_u32(c, 1), 0x0A);
            kiln::write8(rd, kiln::arg_u32(c, 2), 0x0B);
            kiln::write8(rd, kiln::arg_u32(c, 3), 0x0C);
        });
        FakeFunction& unlit = w.stand_in("object_draw_in_views").records_stack_args(3);
        std::vector<uint32_t> commands;
        FakeFunction& lists =
            w.stand_in("model_build_view_lists").records_stack_args(4).does([&](uint8_t* rd, RegisterContext* c) {
                // The third stack argument points at an 8-byte command. Its words are read during
                // the call, since a recorded address would not show what was there at that moment.
                const uint32_t command = kiln::read32(rd, static_cast<uint32_t>(c->r29) + 0x18);
                commands.push_back(kiln::read32(rd, command));
                commands.push_back(kiln::read32(rd, command + 4));
            });
        w.call(class28_draw, {kRecord});
        ASSERT_EQ(unlit.call_count(), 1u) << r.name;
        EXPECT_EQ(unlit.calls()[0].args[0], model(14));
        EXPECT_EQ(unlit.calls()[0].args[1], 0u);
        EXPECT_EQ(unlit.calls()[0].stack_args, (std::vector<uint32_t>{5, 0, 6}));
        const auto built = lists.calls();
        ASSERT_EQ(built.size(), 2u) << r.name;
        EXPECT_EQ(built[0].args[0], model(r.healthy ? 2 : 8)) << r.name;
        EXPECT_EQ(built[1].args[0], model(r.healthy ? 10 : 12)) << r.name;
        EXPECT_EQ(built[0].args[1], 0x80480000u);
        EXPECT_EQ(built[0].stack_args[1], 6u);
        EXPECT_EQ(built[0].stack_args[3], 1u);
        // Two commands are expected in drawing order: the body's with the owner's colour, then the
        // part's with the scroll offset 36 in its low bits.
        EXPECT_EQ(commands, (std::vector<uint32_t>{0xFB000000, r.env_colour, 0xF2000000 | 36, 0x0007C0FC})) << r.name;
    }
    Class28World boxless;
    boxless.spawn();
    // Index 0xFFFF would address an entity record more than 2.6 million bytes into the table, so
    // drawing must end before it asks for visibility.
    kiln::write16(boxless.rdram, kRecord + kEntity, 0xFFFF);
    FakeFunction& shape = boxless.stand_in("views_visible_mask_shape").returns(6);
    boxless.call(class28_draw, {kRecord});
    EXPECT_EQ(shape.call_count(), 0u);
}

}  // namespace
}  // namespace game
