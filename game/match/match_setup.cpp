/*
 * Fills the tank and team tables at the start of a match or a mission. The two player set-up
 * routines clear both tables, number the teams, then build one set-up record per tank on their
 * stack and pass it to tank_setup. That routine copies the record into the tank record, creates
 * the first vehicles or spawners and points the camera. The mission path ends with a count of
 * spawners by owner, which has to follow the loop because tank_setup zeroes each count.
 * tank_slots_reset stands apart and fills the tank colours and, for missions, the roster ids.
 */
#include "match/match_setup.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/tank_views.hpp"
#include "objects/object_pool.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "views/layout.hpp"

namespace game {

namespace {

constexpr uint32_t kStartRowsOffset = 0xC8;
constexpr uint32_t kStartRowSize = 60;
constexpr uint32_t kStartEntrySize = 12;
constexpr uint32_t kTeams = 4;  // team 4 is never given an index or colour
constexpr uint32_t kModeWithoutInput = 10;
constexpr uint32_t kCameraRecordSize = 148;
// A block is six words, 24 bytes. Matches start at block 6 for humans and use block 7 for computer
// sides, while missions start at blocks 3 and 0.
constexpr uint32_t kMatchParamsHuman = kVehicleParamBlocks + 24 * 6;
constexpr uint32_t kMatchParamsComputer = kVehicleParamBlocks + 24 * 7;
constexpr uint32_t kSingleParamsComputer = kVehicleParamBlocks;
constexpr uint32_t kSingleParamsHuman = kVehicleParamBlocks + 24 * 3;
constexpr uint32_t kClassSpawner = 13;
constexpr uint8_t kNoOwner = 0x7F;

// Tank set-up record fields.
namespace setup {
// Bit 1 marks a tank with a view of its own, 2 a human, and 8 a human in a step whose mission flag
// is set. tank_setup adds 0x10 from the player switches.
constexpr uint32_t kFlags = 0x00;
constexpr uint32_t kIndex = 0x01;
constexpr uint32_t kTeam = 0x04;
constexpr uint32_t kScores = 0x08;
constexpr uint32_t kRosterId = 0x10;
constexpr uint32_t kParams = 0x14;
constexpr uint32_t kRow = 0x2C;
constexpr uint32_t kUnitLimit = 0x30;
// Decides what tank_setup creates and what the camera follows. Kinds 3, 6 and 8 create no first
// vehicle.
constexpr uint32_t kKind = 0x34;
constexpr uint32_t kWords = 0x38;  // for tank record +0x1F0, +0x1F4, +0x1F8
}  // namespace setup

// Mission step record fields, by start row v.
namespace step {
constexpr uint32_t kUnitLimits = 0x12;  // u8 + v
constexpr uint32_t kRosterIds = 0x18;   // s32 + 4v
constexpr uint32_t kSetupWord = 0x24;   // s32 + 4v
constexpr uint32_t kItems = 0x28;       // 2 x s32 + 8v
constexpr uint32_t kMissionFlag = 0x5C;
}  // namespace step

// The record found this way is read for five vehicle types from +0x00, three colour bytes at +0x14
// and three set-up words from +0x18.
uint32_t roster_of(uint8_t* rdram, RegisterContext* ctx, uint32_t id) {
    return call_at_u32(rdram, ctx, kTankTypeRecord, {id});
}

uint32_t start_row(const uint8_t* rdram, uint32_t i) {
    // The slot order maps tank i to a row, so shuffling it moves the starts without renumbering
    // tanks. An order byte of 2 gives the base + 0xC8 + 120. A row's 60 bytes are five entries of
    // 12.
    return kiln::read32(rdram, kNodeTable) + kStartRowsOffset + kStartRowSize * kiln::read8(rdram, kSlotOrder + i);
}

// Works byte by byte because the three-byte colours it moves lie at addresses that need not be
// word aligned.
void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) kiln::write8(rdram, to + k, kiln::read8(rdram, from + k));
}

void clear_records(uint8_t* rdram, RegisterContext* ctx) {
    // Has to come before the teams are numbered and the tanks filled, since it wipes both tables
    // whole.
    call_at(rdram, ctx, kLibBlockClear, {kTankTable, kTankSize * kTankRecords});
    call_at(rdram, ctx, kLibBlockClear, {kTeamTable, kTeamSize * kTeamRecords});
}

// Index and colour of teams 0..3, their scores and credits zero.
void number_teams(uint8_t* rdram, bool coloured) {
    for (uint32_t t = 0; t < kTeams; ++t) {
        const uint32_t rec = team_at(t);
        kiln::write8(rdram, rec + team::kIndex, static_cast<uint8_t>(t));
        for (uint32_t off = 0; off <= team::kCredits; off += 4) kiln::write32(rdram, rec + off, 0);
        for (uint32_t k = 0; k < 3; ++k) {
            // Missions pass false and leave the team colours at zero, as their tanks take the
            // colour from the roster record.
            kiln::write8(rdram, rec + team::kColour + k, coloured ? kiln::read8(rdram, kTeamColours + 3 * t + k) : 0);
        }
    }
}

void run_tank_setup(uint8_t* rdram, RegisterContext* ctx, uint32_t i, uint32_t s) {
    // The same set-up record is reused for the next tank, so tank_setup has to copy what it keeps.
    // The link call comes second and finds the tank record already filled.
    call_at(rdram, ctx, kTankSetup, {tank_at(i), s});
    call_at(rdram, ctx, kPlayerTankLink, {i});
}

// Creates one first vehicle from start entry `entry` of the row.
void first_vehicle(uint8_t* rdram, RegisterContext* ctx, uint32_t r, uint32_t request, uint32_t entry, uint32_t type,
                   uint32_t slot, uint32_t value, uint32_t flags) {
    // Reads the start row, index and item kinds from the tank record, so those must be written
    // before this is called. Entry 1 starts 12 bytes into the row.
    const uint32_t e = kiln::read32(rdram, r + tank::kStartRow) + kStartEntrySize * entry;
    kiln::writef32(rdram, request + 0x00, kiln::readf32(rdram, e + 0x0));
    kiln::writef32(rdram, request + 0x04, kiln::readf32(rdram, e + 0x4));
    // A start entry has just two floats, so the third is set to 0.
    kiln::writef32(rdram, request + 0x08, 0.0f);
    kiln::write16(rdram, request + 0x0C, kiln::read16(rdram, e + 0x8));
    kiln::write8(rdram, request + 0x0E, kiln::read8(rdram, e + 0xA));
    kiln::write8(rdram, request + 0x0F, kiln::read8(rdram, r + tank::kIndex));
    kiln::write32(rdram, request + 0x10, type);
    kiln::write32(rdram, request + 0x14, slot);
    kiln::write32(rdram, request + 0x18, value);
    kiln::write32(rdram, request + 0x1C, flags);
    kiln::write32(rdram, request + 0x20, kiln::read32(rdram, r + tank::kItemKinds));
    kiln::write32(rdram, request + 0x24, kiln::read32(rdram, r + tank::kItemKinds + 4));
    kiln::write32(rdram, request + 0x28, 0);
    // All 44 bytes of the request are written on each call, so the second vehicle of kind 2
    // inherits nothing from the first.
    call_at(rdram, ctx, kClass4Spawn, {request});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void match_setup_players(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t s = frame.base() + 0x18;
    clear_records(rdram, ctx);
    number_teams(rdram, true);
    const uint32_t humans = kiln::read8(rdram, kPlayerCount);
    for (uint32_t i = 0; i < kiln::read8(rdram, kTankCount); ++i) {
        // Humans take the lowest tank numbers: with 2 players and 4 tanks, 0 and 1 are human, 2
        // and 3 are not.
        const bool human = i < humans;
        uint8_t flags = human ? 2 : 0;
        if (i < kiln::read8(rdram, game_sound::kViewCount)) flags |= 1;
        kiln::write8(rdram, s + setup::kFlags, flags);
        kiln::write8(rdram, s + setup::kIndex, static_cast<uint8_t>(i));
        kiln::write32(rdram, s + setup::kTeam, team_at(kiln::read8(rdram, kTankTeamIndex + i)));
        kiln::write32(rdram, s + setup::kScores, 0);
        kiln::write32(rdram, s + setup::kScores + 4, 0);
        const uint32_t id = kiln::read32(rdram, kTankRosterIds + 4 * i);
        kiln::write32(rdram, s + setup::kRosterId, id);
        kiln::write32(rdram, s + setup::kRow, start_row(rdram, i));
        const uint32_t roster = roster_of(rdram, ctx, id);
        // The order changes on the way: roster +0x20 becomes the first set-up word, while +0x18
        // and +0x1C become the item kinds.
        kiln::write32(rdram, s + setup::kWords + 4, kiln::read32(rdram, roster + 0x18));
        kiln::write32(rdram, s + setup::kWords + 8, kiln::read32(rdram, roster + 0x1C));
        kiln::write32(rdram, s + setup::kWords, kiln::read32(rdram, roster + 0x20));
        // Stays 0 unless tank_setup creates spawners for this tank and sets a limit there.
        kiln::write8(rdram, s + setup::kUnitLimit, 0);
        const uint32_t params =
            human ? kMatchParamsHuman + 24 * call_at_u32(rdram, ctx, kSlotSettingLevel, {i}) : kMatchParamsComputer;
        for (uint32_t k = 0; k < 6; ++k) {
            kiln::write32(rdram, s + setup::kParams + 4 * k, kiln::read32(rdram, params + 4 * k));
        }
        const int32_t type = kiln::reads32(rdram, kGameType);
        uint32_t kind;
        // Tested ahead of the game type, so in this mode a human gets kind 8, and with it no first
        // vehicle, whatever the type is.
        if (human && kiln::read32(rdram, kGameModeSetting) == kModeWithoutInput) {
            kind = 8;
        } else if (type == 1 || type == 3) {
            kind = human ? 2 : 1;
        } else if (type == 5) {
            kind = human ? 5 : 6;
        } else {
            kind = human ? 0 : 8;
        }
        kiln::write32(rdram, s + setup::kKind, kind);
        run_tank_setup(rdram, ctx, i, s);
    }
}

[[gnu::noinline, gnu::noipa]] void single_setup_players(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x80);
    const uint32_t s = frame.base() + 0x18;
    clear_records(rdram, ctx);
    number_teams(rdram, false);
    // Has to follow number_teams, which zeroes the credits of teams 0 to 3.
    kiln::write32(rdram, team_at(0) + team::kCredits, kiln::read32(rdram, kCampaignTally));
    const uint32_t m = kiln::read32(rdram, kCurrentStepRecord);
    // Counts from 1: at 2 a human reads parameter block 4 and a computer side block 1. A 0 would
    // point one block too low.
    const int32_t difficulty = kiln::reads32(rdram, kAssistOption);
    const uint32_t humans = kiln::read8(rdram, kPlayerCount);
    for (uint32_t i = 0; i < kiln::read8(rdram, kTankCount); ++i) {
        const bool human = i < humans;
        // The step record is indexed by start row, not by tank number. If tank 1 has row 2, its
        // roster id is at 0x18 + 8 = 0x20.
        const uint32_t v = kiln::read8(rdram, kSlotOrder + i);
        uint8_t flags = 0;
        uint32_t score = 0;
        if (human) {
            flags = kiln::read32(rdram, m + step::kMissionFlag) != 0 ? 0x0A : 0x02;
            score = kiln::read32(rdram, kCampaignPoints + 4 * i);
        }
        if (i < kiln::read8(rdram, game_sound::kViewCount)) flags |= 1;
        kiln::write8(rdram, s + setup::kFlags, flags);
        kiln::write8(rdram, s + setup::kIndex, static_cast<uint8_t>(i));
        kiln::write32(rdram, s + setup::kTeam, team_at(kiln::read8(rdram, kTankTeamIndex + i)));
        kiln::write32(rdram, s + setup::kScores, score);
        // Both score words start at the same value: the campaign points for a human, 0 for a
        // computer side.
        kiln::write32(rdram, s + setup::kScores + 4, score);
        kiln::write32(rdram, s + setup::kRow, start_row(rdram, i));
        kiln::write32(rdram, s + setup::kRosterId, kiln::read32(rdram, m + step::kRosterIds + 4 * v));
        // The parameters of the difficulty, eased by the retries so far: computer sides weaker, the
        // player stronger.
        const uint32_t block =
            (human ? kSingleParamsHuman : kSingleParamsComputer) + 24 * static_cast<uint32_t>(difficulty - 1);
        for (uint32_t k = 0; k < 6; ++k) {
            const float word = kiln::readf32(rdram, block + 4 * k);
            call_at(rdram, ctx, kSettingForMode);
            // The routine hands its float result back in register f0, so it must be read before
            // another call can change it.
            const float factor = ctx->f0.fl;
            // With a word of 10 and a factor of 1.25 a human gets 12.5 and a computer side 8. The
            // factor must not be 0.
            kiln::writef32(rdram, s + setup::kParams + 4 * k, human ? word * factor : word / factor);
        }
        if (human) {
            // Humans take fixed words here, which leaves both their item kinds at 0; the step
            // record supplies them for computer sides.
            kiln::write32(rdram, s + setup::kWords, 1);
            kiln::write32(rdram, s + setup::kWords + 4, 0);
            kiln::write32(rdram, s + setup::kWords + 8, 0);
        } else {
            kiln::write32(rdram, s + setup::kWords, kiln::read32(rdram, m + step::kSetupWord + 4 * v));
            kiln::write32(rdram, s + setup::kWords + 4, kiln::read32(rdram, m + step::kItems + 8 * v));
            kiln::write32(rdram, s + setup::kWords + 8, kiln::read32(rdram, m + step::kItems + 4 + 8 * v));
        }
        kiln::write8(rdram, s + setup::kUnitLimit, kiln::read8(rdram, m + step::kUnitLimits + v));
        const int32_t type = kiln::reads32(rdram, kGameType);
        uint32_t kind;
        if (!human) {
            kind = type == 11 ? 1 : 8;
        } else if (kiln::reads32(rdram, kLevelIndex) == 15) {
            // Level 15 goes ahead of the type test, so a human there gets kind 7 even in type 11.
            kind = 7;
        } else {
            kind = type == 11 ? 4 : 3;
        }
        kiln::write32(rdram, s + setup::kKind, kind);
        run_tank_setup(rdram, ctx, i, s);
    }
    call_at(rdram, ctx, kTankCountClass13);
}

[[gnu::noinline, gnu::noipa]] void tank_setup(uint8_t* rdram, RegisterContext* ctx) {
    // Both arguments are taken first, because the nested calls below load the same argument
    // registers with their own values.
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t s = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x78);
    // The class 13 spawner takes 16 argument words, which fill 0x00 to 0x3F. The 44-byte request
    // then ends at 0x6C, inside the 0x78 frame.
    const uint32_t request = frame.base() + 0x40;  // above the spawners' argument words
    const uint32_t roster = roster_of(rdram, ctx, kiln::read32(rdram, s + setup::kRosterId));

    kiln::write32(rdram, r + tank::kClassWord, tank::kTankClassWord);
    kiln::write32(rdram, r + 0x00, 0);
    kiln::write16(rdram, r + 0x08, 0);
    for (uint32_t off : {tank::kKills, tank::kKills + 2, tank::kCarried}) kiln::write16(rdram, r + off, 0);
    // Time stamps long past, so that the first message of each kind is shown even at frame 0.
    for (uint32_t k = 0; k < 14; ++k)
        kiln::write32(rdram, r + tank::kChoiceStamp + 4 * k, static_cast<uint32_t>(-1000));

    const uint8_t index = kiln::read8(rdram, s + setup::kIndex);
    uint8_t flags = kiln::read8(rdram, s + setup::kFlags);
    if (kiln::read8(rdram, kPlayerSwitches + index) != 0) flags |= 0x10;
    kiln::write8(rdram, r + tank::kFlags, flags);
    kiln::write8(rdram, r + tank::kIndex, index);

    const uint32_t t = kiln::read32(rdram, s + setup::kTeam);
    kiln::write32(rdram, r + tank::kTeam, t);
    kiln::write32(rdram, r + tank::kPoints, kiln::read32(rdram, s + setup::kScores));
    kiln::write32(rdram, r + tank::kSecondScore, kiln::read32(rdram, s + setup::kScores + 4));
    kiln::write32(rdram, r + tank::kStartRow, kiln::read32(rdram, s + setup::kRow));
    // Keeps the credits the team starts with. Team mates repeat this on the shared record, so the
    // credits have to be in place before the first tank is set up.
    kiln::write32(rdram, t + team::kSetupCredits, kiln::read32(rdram, t + team::kCredits));
    kiln::write32(rdram, t + team::kBonusTotal, 0);

    // Fills the list with 1 to 17 in order.
    for (uint32_t k = 0; k < 17; ++k) kiln::write8(rdram, r + tank::kOrderList + k, static_cast<uint8_t>(k + 1));
    kiln::write8(rdram, r + tank::kOrderTail, 2);

    kiln::write8(rdram, r + tank::kRosterChoice, 0x1F);
    kiln::write32(rdram, r + tank::kChoiceObject, 0);
    kiln::write32(rdram, r + tank::kSetupWord, kiln::read32(rdram, s + setup::kWords));
    kiln::write8(rdram, r + tank::kSpawnerCount, 0);
    kiln::write8(rdram, r + tank::kUnitLimit, kiln::read8(rdram, s + setup::kUnitLimit));
    kiln::write32(rdram, r + tank::kItemKinds, kiln::read32(rdram, s + setup::kWords + 4));
    kiln::write32(rdram, r + tank::kItemKinds + 4, kiln::read32(rdram, s + setup::kWords + 8));

    // A tank without a view gets zero for its screen list and viewport instead of a layout.
    if ((flags & 1) != 0) {
        call_at(rdram, ctx, kViewLayoutSetup, {r});
    } else {
        kiln::write32(rdram, r + tank::kScreenList, 0);
        kiln::write32(rdram, r + tank::kViewport, 0);
    }

    kiln::write32(rdram, r + tank::kRosterId, kiln::read32(rdram, s + setup::kRosterId));
    for (uint32_t k = 0; k < 6; ++k) {
        kiln::write32(rdram, r + tank::kVehicleParams + 4 * k, kiln::read32(rdram, s + setup::kParams + 4 * k));
    }
    // Must come before the spawns: the slot words are read again below to find the vehicle to
    // follow, and clearing them later would lose it. The bound includes the word at kSlotCounts.
    for (uint32_t off = tank::kSlotVehicles; off < tank::kSlotCounts + 4; off += 4) kiln::write32(rdram, r + off, 0);

    const uint32_t kind = kiln::read32(rdram, s + setup::kKind);
    const uint32_t first_type = kiln::read32(rdram, roster + 0x00);
    // Entry 0 of the start row serves the roster's first type in slot 0, and entry 1 serves type 2
    // in slot 3. Kind 2 creates both, while kind 7 puts type 2 from entry 1 into slot 0.
    switch (kind) {
        case 0:
        case 5:
            first_vehicle(rdram, ctx, r, request, 0, first_type, 0, 4, 2);
            break;
        case 1:
        case 4:
            first_vehicle(rdram, ctx, r, request, 1, 2, 3, 22, 0);
            break;
        case 2:
            first_vehicle(rdram, ctx, r, request, 1, 2, 3, 22, 0);
            first_vehicle(rdram, ctx, r, request, 0, first_type, 0, 4, 2);
            break;
        case 7:
            first_vehicle(rdram, ctx, r, request, 1, 2, 0, 4, 0x402);
            break;
        default:
            break;
    }

    // Outside missions the tanks without the human bit get spawners. Kinds 5 and 6 get them in any
    // case, which is how a human of kind 5 comes by them.
    if ((!mission_type(rdram) && (flags & 2) == 0) || kind == 5 || kind == 6) {
        uint32_t mask = 0;
        // Sets one bit for each vehicle type: types 1, 4, 4, 6 and 9 give 0x252, so a repeated
        // type adds nothing. The & 31 keeps the shift within the word.
        for (uint32_t k = 0; k < 5; ++k) mask |= 1u << (kiln::read32(rdram, roster + 4 * k) & 31);
        const uint32_t row = kiln::read32(rdram, r + tank::kStartRow);
        for (uint32_t j = 0; j < 5; ++j) {
            // Five entries of 12 bytes use up the whole 60-byte row, including the entries the
            // first vehicles start from.
            const uint32_t e = row + kStartEntrySize * j;
            call_at(rdram, ctx, kClass13Spawn,
                    {e, kiln::read16(rdram, e + 0x8), kiln::read8(rdram, e + 0xA), index, 0xFFFF, mask, 0, 0, 6, 0, 0,
                     0, 0, 0, 0, 0});
        }
        uint32_t limit = 1;
        if (kind == 5) {
            limit = 4;
        } else if (kind == 6) {
            const uint32_t tanks = kiln::read8(rdram, kTankCount);
            // More tanks mean a lower limit each: 2 tanks give 5, 3 give 4 and 4 give 3. Other
            // counts keep the value copied from the set-up record.
            limit = tanks >= 2 && tanks <= 4 ? 7 - tanks : kiln::read8(rdram, r + tank::kUnitLimit);
        }
        kiln::write8(rdram, r + tank::kUnitLimit, static_cast<uint8_t>(limit));
    }

    if ((flags & 1) == 0) {
        // Clears the whole camera record, 37 words, for a tank that has no view.
        for (uint32_t k = 0; k < kCameraRecordSize; k += 4) kiln::write32(rdram, r + tank::kCamera + k, 0);
    } else {
        uint32_t followed = 0;
        if (kind == 3 || kind == 4) {
            // Kinds 3 and 4 follow the object this call returns instead of a vehicle, even though
            // kind 4 has just created one.
            followed = call_at_u32(rdram, ctx, kClass6Spawn, {r});
        } else {
            uint32_t v = kiln::read32(rdram, r + tank::kSlotVehicles);
            // Looks in slot 0 first and then in slot 1. A vehicle in slot 3 is not considered.
            if (v == 0) v = kiln::read32(rdram, r + tank::kSlotVehicles + 4);
            if (v != 0) {
                // Takes the first word of the vehicle record as the thing to follow, not the
                // address of the record.
                followed = kiln::read32(rdram, v);
            } else if (kiln::read32(rdram, kGameModeSetting) != kModeWithoutInput) {
                // Leaves before the camera, the colour and the command set-up. In mode 10 the code
                // goes on instead, with 0 as the followed object.
                return;
            }
        }
        call_at(rdram, ctx, kCameraInitView, {r + tank::kCamera, kMountDefault, followed, 0});
        kiln::write32(rdram, r + tank::kFollowed, followed);
        kiln::write8(rdram, r + tank::kCameraActive, 1);
        // Called last of the camera steps, once the followed object and the active mark are in the
        // record.
        call_at(rdram, ctx, kTankViewRefresh, {r});
    }

    // Picks the same source as tank_slots_reset, roster for missions and team for matches, so the
    // tank record and the colour table agree.
    copy_bytes(rdram, r + tank::kColour, mission_type(rdram) ? roster + 0x14 : t + team::kColour, 3);
    call_at(rdram, ctx, kTankCommandInit, {r});
}

[[gnu::noinline, gnu::noipa]] void tank_count_class13(uint8_t* rdram, RegisterContext*) {
    // Spawners owned by tanks below this number are passed over, so the counts of human tanks stay
    // as tank_setup left them.
    const uint32_t humans = kiln::read8(rdram, kPlayerCount);
    // The list is linked by record index rather than by address, and a negative index ends it, so
    // an empty list skips the loop.
    int32_t x = kiln::reads16(rdram, kObjRunHead);
    // The list holds at most every record once; the bound keeps a broken link from looping.
    for (uint32_t seen = 0; x >= 0 && seen < kObjRecords; ++seen) {
        const uint32_t rec = kObjPool + kObjRecordSize * static_cast<uint32_t>(x);
        const uint8_t owner = kiln::read8(rdram, rec + 0x17);
        // An owner past the five tank records (other than "none") would count into another table.
        if (kiln::read32(rdram, rec + obj::kClass) == kClassSpawner && owner >= humans && owner != kNoOwner &&
            owner < kTankRecords) {
            const uint32_t count = tank_at(owner) + tank::kSpawnerCount;
            // Adds to what is already there, so it relies on the zero from tank_setup; a second
            // run without it would double the counts.
            kiln::write8(rdram, count, static_cast<uint8_t>(kiln::read8(rdram, count) + 1));
        }
        x = kiln::reads16(rdram, rec + obj::kNext);
    }
}

[[gnu::noinline, gnu::noipa]] void tank_slots_reset(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    // Covers five tanks of three bytes, so the places of tanks that do not take part end up zero.
    call_at(rdram, ctx, kLibBlockClear, {kTankColours, 15});
    const uint32_t tanks = kiln::read8(rdram, kTankCount);
    if (!mission_type(rdram)) {
        // Besides the colours this zeroes the scores and credits of teams 0 to 3, so it must not
        // run once a match has begun to count them.
        number_teams(rdram, true);
        for (uint32_t i = 0; i < tanks; ++i) {
            // Tanks of one team get the same three bytes; tank 2's start at offset 6.
            copy_bytes(rdram, kTankColours + 3 * i, team_at(kiln::read8(rdram, kTankTeamIndex + i)) + team::kColour, 3);
        }
        // A match leaves the roster ids alone, and match_setup_players later reads them as they
        // stand.
        return;
    }
    const uint32_t m = kiln::read32(rdram, kCurrentStepRecord);
    for (uint32_t i = 0; i < tanks; ++i) {
        const uint32_t v = kiln::read8(rdram, kSlotOrder + i);
        const uint32_t id = kiln::read32(rdram, m + step::kRosterIds + 4 * v);
        copy_bytes(rdram, kTankColours + 3 * i, roster_of(rdram, ctx, id) + 0x14, 3);
        // Stores the id by tank number although the step record lists it by start row, so later
        // readers need no slot order.
        kiln::write32(rdram, kTankRosterIds + 4 * i, id);
    }
}

}  // namespace game
