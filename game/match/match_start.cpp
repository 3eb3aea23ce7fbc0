/*
 * Takes the game from the chosen settings or the current mission step to a started level, and
 * moves the campaign on to its next step. The entry routine branches on the game mode to a
 * campaign, scene or match start; each writes the counts, game type, limit and level index to
 * emulated memory before it calls the loading and set-up routines, which take no arguments and
 * work from those globals. The slot order and the slot table are kept as inverses of each other,
 * so a change to one needs the other rebuilt.
 */
#include "match/match_start.hpp"

#include <algorithm>
#include <array>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/progress_code.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"
#include "system/os_calls.hpp"

namespace game {

namespace {

constexpr uint32_t kMusicRange = 0x80072558;
// Indexed by the retry count, 0 to 6. Entries 0 and 1 are the same address, so the first retry
// still gets the starting value.
constexpr uint32_t kAssistValues[] = {0x8007255C, 0x8007255C, 0x80072578, 0x8007257C,
                                      0x80072580, 0x80072584, 0x80072588};

constexpr uint32_t kCampaign = 1;
constexpr uint32_t kScene = 10;
constexpr uint32_t kSubPlaying = 3;
constexpr uint32_t kSubIntro = 7;
constexpr uint32_t kSubCampaignOver = 8;
constexpr uint32_t kMusicGroup = 10;
constexpr uint8_t kMostRetries = 100;
constexpr uint32_t kSlots = 5;
constexpr uint32_t kCheatLongTime = 24;

namespace step {
constexpr uint32_t kKind = 0x00;
constexpr uint32_t kLevel = 0x04;
constexpr uint32_t kGameType = 0x08;
constexpr uint32_t kExtraTanks = 0x0C;  // scene: the skip byte
constexpr uint32_t kTeams = 0x0D;
constexpr uint32_t kLimit = 0x50;
constexpr uint32_t kSkip = 0x64;
constexpr uint32_t kMusic = 0x6C;
}  // namespace step

// Looked up anew by each caller, because the record changes when the step state moves on.
uint32_t current_step(uint8_t* rdram, RegisterContext* ctx) { return call_at_u32(rdram, ctx, kCurrentStepEntry); }

// Gives the three clocks one common time, so that no play time has passed at that moment. The last
// parameter is the address of the frame step, not the step itself.
void reset_clocks(uint8_t* rdram, RegisterContext* ctx, uint32_t frame_step) {
    call_at(rdram, ctx, kOsGetTime);
    const uint64_t now = kiln::result_u64(ctx);
    for (uint32_t at : {kFramePrevTime, kPlayTimeTotal, kPlayTimeBase}) kiln::write64(rdram, at, now);
    kiln::write32(rdram, kFramesLastSecond, 20);
    kiln::write32(rdram, kFrameCounter, 0);
    kiln::write32(rdram, kFrameStep, kiln::read32(rdram, frame_step));
}

// Writes table[order[i]] = i. The order 0, 2, 3, 4, 1 gives the table 0, 4, 1, 2, 3. The first
// count entries must be a permutation of 0 to count - 1, or some table entries keep old values.
void set_inverse(uint8_t* rdram, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        kiln::write8(rdram, kSlotTable + kiln::read8(rdram, kSlotOrder + i), static_cast<uint8_t>(i));
}

// Swaps each of the first four slots with a random one of the four. Swapping keeps the order a
// permutation, and slot 4 is not touched. Four random numbers are drawn even when a slot meets
// itself.
void shuffle_once(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t r = call_at_u32(rdram, ctx, kRandomU32) & 3;
        if (r == p) continue;
        const uint8_t a = kiln::read8(rdram, kSlotOrder + p), b = kiln::read8(rdram, kSlotOrder + r);
        kiln::write8(rdram, kSlotOrder + p, b);
        kiln::write8(rdram, kSlotOrder + r, a);
    }
    // The inverse is rebuilt after the swaps, so the table is out of date while the loop runs.
    set_inverse(rdram, 4);
}

// Appends at the current tank count and then raises it, so the count must be zeroed before the
// first tank is added.
void add_tank(uint8_t* rdram, uint8_t team, uint32_t value) {
    const uint32_t n = kiln::read8(rdram, kTankCount);
    kiln::write8(rdram, kTankTeamIndex + n, team);
    kiln::write32(rdram, kTankRosterIds + 4 * n, value);
    kiln::write8(rdram, kTankCount, static_cast<uint8_t>(n + 1));
}

// The kind decides which byte holds the skip flag: offset 0x0C is the flag of a scene but the
// number of extra tanks of a level. Other kinds are not skippable.
bool step_skippable(const uint8_t* rdram, uint32_t record) {
    switch (kiln::read32(rdram, record + step::kKind)) {
        case 0:
            return kiln::read8(rdram, record + step::kSkip) != 0;
        case 1:
            return kiln::read8(rdram, record + step::kExtraTanks) != 0;
        default:
            return false;
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void match_start(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    if (kiln::read32(rdram, kGameModeSetting) == kCampaign) {
        const uint32_t record = current_step(rdram, ctx);
        // A scene step sets both the requested and the current sub-mode and asks for its sequence,
        // then goes on through the rest of the start.
        if (kiln::read32(rdram, record + step::kKind) == 1) {
            kiln::write32(rdram, kSubModeState + mode::kRequested, kSubPlaying);
            kiln::write32(rdram, kSubModeState + mode::kCurrent, kSubPlaying);
            kiln::write8(rdram, sequence::kOrigin, 0);
            call_at(rdram, ctx, kSequenceRequest,
                    {kiln::read32(rdram, record + step::kLevel), kiln::read32(rdram, record + step::kGameType)});
        }
    }
    call_at(rdram, ctx, kGfxWaitTasksIdle);
    call_at(rdram, ctx, kMatchSettingsPrepare);
    reset_clocks(rdram, ctx, kFirstFrameStep);
    // Read after the sequence request and the settings preparation, so a mode changed by them
    // decides the branch below.
    const uint32_t setting = kiln::read32(rdram, kGameModeSetting);
    // The view distance shrinks with the number of players: 3400 for one player or a scene, 2866
    // for two, 1800 otherwise.
    uint32_t distance = 1800;
    const int8_t players = kiln::reads8(rdram, kPlayerCountSetting);
    if (setting == kScene || players == 1) {
        distance = 3400;
    } else if (players == 2) {
        distance = 2866;
    }
    // The hook takes the distance in r2 and leaves its result there, so the value is stored from
    // the register and not from the local.
    ctx->r2 = kiln::sext32(distance);
    hook_scale_draw_distance(rdram, ctx);
    kiln::write32(rdram, kDrawDistance, static_cast<uint32_t>(ctx->r2));
    call_at(rdram, ctx, kActorDistanceUpdate);
    if (setting == kCampaign) {
        call_at(rdram, ctx, kLevelStartSingle);
    } else if (setting == kScene) {
        // A scene uses fixed values in place of the player's settings: four tanks on teams 0 to 3,
        // one player, one view.
        kiln::write8(rdram, kTankCount, 4);
        kiln::write8(rdram, kTeamCount, 4);
        kiln::write8(rdram, kTankTeamIndex + 2, 2);
        kiln::write8(rdram, kTankTeamIndex + 3, 3);
        kiln::write8(rdram, kPlayerCount, 1);
        kiln::write8(rdram, game_sound::kViewCount, 1);
        kiln::write8(rdram, kTankTeamIndex + 0, 0);
        kiln::write8(rdram, kTankTeamIndex + 1, 1);
        kiln::write32(rdram, kGameType, 0);
        kiln::write32(rdram, kMatchLimit, 1200);
        kiln::write32(rdram, kLevelIndex, kiln::read32(rdram, kLevelSetting));
        call_at(rdram, ctx, kSndStopAllFlags2, {0});
        // The order matters: colours and roster ids are set before the level loads, and the tank
        // records are filled after it.
        for (uint32_t routine :
             {kObjclassRegisterAll, kTankSlotsReset, kLevelLoadInit, kMatchSetupPlayers, kSequenceLoadScripts}) {
            call_at(rdram, ctx, routine);
        }
    } else {
        call_at(rdram, ctx, kLevelStartMatch);
    }
    if (kiln::read32(rdram, kGameModeSetting) == kScene) {
        kiln::write32(rdram, kSceneWord, 0);
    } else {
        call_at(rdram, ctx, kObjlistSpawn);
    }
    for (uint32_t routine : {kControllerRequestRead, kLightTableClear, kNodeColorApply, kClass29Start}) {
        call_at(rdram, ctx, routine);
    }
    // The clocks are reset a second time, now with the second frame step, so that the time spent
    // loading is not counted as play time.
    reset_clocks(rdram, ctx, kSecondFrameStep);
}

[[gnu::noinline, gnu::noipa]] void level_start_single(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    const uint8_t retries = kiln::read8(rdram, kRetryCount);
    // A set flag byte means this start is a retry: the count goes up by one and stops at 100.
    // Without the flag it returns to zero.
    if (kiln::read8(rdram, kBootFlagByte) != 0) {
        if (retries != kMostRetries) kiln::write8(rdram, kRetryCount, static_cast<uint8_t>(retries + 1));
    } else {
        kiln::write8(rdram, kRetryCount, 0);
    }
    // The flag is used up here, so the next start counts as a fresh one unless the byte is set
    // again.
    kiln::write8(rdram, kBootFlagByte, 0);
    const uint32_t record = current_step(rdram, ctx);
    const uint8_t players = kiln::read8(rdram, kPlayerCountSetting);
    kiln::write32(rdram, kCurrentStepRecord, record);
    kiln::write32(rdram, kGameType, kiln::read32(rdram, record + step::kGameType));
    kiln::write32(rdram, kMatchLimit, kiln::read32(rdram, record + step::kLimit));
    kiln::write8(rdram, kPlayerCount, players);
    kiln::write8(rdram, game_sound::kViewCount, players);
    kiln::write32(rdram, kLevelIndex, kiln::read32(rdram, record + step::kLevel));
    kiln::write8(rdram, kTeamCount, 4);
    kiln::write8(rdram, kTankCount, static_cast<uint8_t>(kiln::read8(rdram, record + step::kExtraTanks) + players));
    // With one player, row 1 goes to the last tank. A player and two extra tanks then use rows 0,
    // 2 and 3.
    const std::array<uint8_t, kSlots> order =
        players == 1 ? std::array<uint8_t, kSlots>{0, 2, 3, 4, 1} : std::array<uint8_t, kSlots>{0, 1, 2, 3, 4};
    for (uint32_t i = 0; i < kSlots; ++i) kiln::write8(rdram, kSlotOrder + i, order[i]);
    set_inverse(rdram, kSlots);
    for (uint32_t i = 0; i < kSlots; ++i) {
        // Teams in the step record are stored by start row, so they are read through the order:
        // with one player, tank 1 takes the team of row 2.
        kiln::write8(rdram, kTankTeamIndex + i, kiln::read8(rdram, record + step::kTeams + order[i]));
    }
    const uint32_t type = kiln::read32(rdram, kGameType);
    // Type 12 runs without the step's limit, which was copied above and is cleared here.
    if (type == 12) {
        kiln::write32(rdram, kMatchLimit, 0);
        kiln::write32(rdram, kSurviveStart, 0);
    }
    call_at(rdram, ctx, kMusicPlay, {kiln::read32(rdram, record + step::kMusic), kMusicGroup});
    for (uint32_t routine :
         {kObjclassRegisterAll, kTankSlotsReset, kLevelLoadInit, kUiTimerInit, kSingleSetupPlayers}) {
        call_at(rdram, ctx, routine);
    }
    // These run after the level load and the player set-up. For type 11 the credits for the bases
    // come before the count.
    if (type == 11) {
        call_at(rdram, ctx, kBasesCreditPlaced);
        call_at(rdram, ctx, kPlacedClass7Count);
    } else if (type == 7 || type == 13 || type == 14) {
        call_at(rdram, ctx, kPlacedClass7Count);
    }
    call_at(rdram, ctx, kClass13LinkGroups);
}

[[gnu::noinline, gnu::noipa]] void level_start_match(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    kiln::write8(rdram, kRetryCount, 0);
    kiln::write8(rdram, kBootFlagByte, 0);
    kiln::write32(rdram, kLevelIndex, kiln::read32(rdram, kLevelSetting));
    const uint32_t setting = kiln::read32(rdram, kGameModeSetting);
    struct Rule {
        uint32_t setting, type;
        int64_t limit;  // -1: unchanged
    };
    // Maps the mode setting to a game type and limit. A limit of -1 keeps the stored one, and a
    // setting outside the table changes neither value.
    constexpr Rule kRules[] = {{2, 0, 10}, {3, 1, 0}, {4, 2, 10}, {5, 3, -1}, {6, 6, 10}, {7, 5, 5400}, {8, 4, -1}};
    for (const Rule& rule : kRules) {
        if (rule.setting != setting) continue;
        kiln::write32(rdram, kGameType, rule.type);
        int64_t limit = rule.limit;
        // The cheat raises the limit of setting 7 from 5400 to 32767.
        if (setting == 7 && get_cheat_value(kCheatLongTime) != 0) limit = 0x7FFF;
        if (limit >= 0) kiln::write32(rdram, kMatchLimit, static_cast<uint32_t>(limit));
    }
    kiln::write8(rdram, kTeamCount, 4);
    kiln::write8(rdram, kTankCount, 0);
    for (uint32_t i = 0; i < 4; ++i) kiln::write8(rdram, kTankTeamIndex + i, 0);
    const uint8_t players = kiln::read8(rdram, kPlayerCountSetting);
    kiln::write8(rdram, kPlayerCount, players);
    kiln::write8(rdram, game_sound::kViewCount, players);
    if (setting == 6) {
        constexpr uint8_t kTeams[] = {2, 1, 3};
        // One player alone still gets a second tank. The player count stays 1, so that tank is the
        // computer's; the teams are then 2 and 1.
        const uint32_t n = players == 1 ? 2 : players;
        for (uint32_t i = 0; i < n; ++i) add_tank(rdram, i < 3 ? kTeams[i] : 0, 0);
    } else {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t kind = kiln::read32(rdram, kSlotKindSetting + 4 * k);
            // Unused slots are passed over and leave no gap: kinds 1, 0, 2, 0 make tanks 0 and 1
            // from settings 0 and 2.
            if (kind != 1 && kind != 2) continue;
            const uint32_t team_setting = kiln::read32(rdram, kSlotTeamSetting + 4 * k);
            // Settings 1 to 4 are teams 0 to 3, and 5 and 6 wrap round to teams 0 and 1. Anything
            // else becomes team 0.
            const uint8_t team =
                team_setting >= 1 && team_setting <= 6 ? static_cast<uint8_t>((team_setting - 1) % 4) : 0;
            add_tank(rdram, team, kiln::read32(rdram, kSlotValueSetting + 4 * k));
        }
    }
    // The shuffle comes first because it needs the tank count and teams written above, and the
    // set-up routines after it use its slot order.
    for (uint32_t routine : {kSlotOrderShuffle, kMatchMusicRandom, kObjclassRegisterAll, kTankSlotsReset,
                             kLevelLoadInit, kUiTimerInit, kMatchSetupPlayers}) {
        call_at(rdram, ctx, routine);
    }
    const uint32_t type = kiln::read32(rdram, kGameType);
    if (type == 2) {
        call_at(rdram, ctx, kClass7SpawnRandom);
    } else if (type == 1) {
        call_at(rdram, ctx, kBasesCreditPlaced);
        call_at(rdram, ctx, kPlacedClass7Count);
    } else if (type == 3) {
        call_at(rdram, ctx, kPlacedClass7Count);
        // Type 3 comes from setting 5, which leaves the limit alone in the table, so it is set
        // here.
        kiln::write32(rdram, kMatchLimit, 1200);
    }
}

[[gnu::noinline, gnu::noipa]] void slot_order_shuffle(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    // Starts from the identity, so slot 4 maps to itself whatever the shuffle does with the first
    // four.
    for (uint32_t i = 0; i < kSlots; ++i) {
        kiln::write8(rdram, kSlotOrder + i, static_cast<uint8_t>(i));
        kiln::write8(rdram, kSlotTable + i, static_cast<uint8_t>(i));
    }
    shuffle_once(rdram, ctx);
    if (kiln::read32(rdram, kGameType) != 4) return;
    // The first slot must go to a tank of team 0. When no tank that could take it is on team 0 the
    // search would never end, so it runs only while one is.
    const uint32_t reach = std::min<uint32_t>(kiln::read8(rdram, kTankCount), 4);
    bool possible = false;
    // Only tanks 0 to 3 are tried, because the shuffle moves four slots and the first slot can end
    // up with no other tank.
    for (uint32_t i = 0; i < reach; ++i) possible |= kiln::read8(rdram, kTankTeamIndex + i) == 0;
    if (!possible) return;
    // The first table entry is the tank that has slot 0. With two tanks on teams 1 and 0, the loop
    // ends when that entry is 1. The count is compared first so that the team of an unused tank is
    // not read.
    for (;;) {
        const uint8_t first = kiln::read8(rdram, kSlotTable);
        if (first < kiln::read8(rdram, kTankCount) && kiln::read8(rdram, kTankTeamIndex + first) == 0) return;
        shuffle_once(rdram, ctx);
    }
}

[[gnu::noinline, gnu::noipa]] void match_music_random(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    ctx->f12.fl = kiln::readf32(rdram, kMusicRange);
    // The random float is cut towards zero to a whole number, which is then moved up past the
    // first pieces.
    const int32_t n = kiln::trunc_w(kiln::call_f32(rdram, ctx, function_at(kRandomFloat)));
    // Pieces 9, 22 and 24 are never chosen at random.
    const uint32_t piece = static_cast<uint32_t>(n) + ((n == 3 || n == 16 || n == 18) ? 7u : 6u);
    call_at(rdram, ctx, kMusicPlay, {piece, kMusicGroup});
}

// Finds the setting of the nth used slot, with the same test for kinds 1 and 2 that adds the
// tanks, so n matches the tank number. With kinds 1, 0, 2, asking for 1 reads slot 2. No such slot
// gives 0.
[[gnu::noinline, gnu::noipa]] void slot_setting_level(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t wanted = kiln::arg_u32(ctx, 0);
    uint32_t seen = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t kind = kiln::read32(rdram, kSlotKindSetting + 4 * k);
        if (kind != 1 && kind != 2) continue;
        // The counter goes up for each used slot, whether it matches or not.
        if (seen++ != wanted) continue;
        const uint32_t level = kiln::read32(rdram, kSlotLevelSetting + 4 * k);
        // Levels 2 and 3 become 1 and 2; any other value becomes 0.
        return kiln::ret_u32(ctx, level == 2 ? 1 : (level == 3 ? 2 : 0));
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void step_music_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kMusicPlay, {kiln::read32(rdram, record + step::kMusic), kMusicGroup});
}

[[gnu::noinline, gnu::noipa]] void setting_for_mode(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t at = kAssistValues[0];
    // Retries matter only when the assist option is 1. Counts above 6 use the last address, so 100
    // retries read the same value as 6.
    if (kiln::reads32(rdram, kAssistOption) == 1)
        at = kAssistValues[std::min<uint32_t>(kiln::read8(rdram, kRetryCount), 6)];
    kiln::ret_f32(ctx, kiln::readf32(rdram, at));
}

[[gnu::noinline, gnu::noipa]] void mission_state_update(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x38);
    uint32_t record = current_step(rdram, ctx);
    // A scene has no credits or points to carry over, so only other kinds of step are added up.
    if (kiln::read32(rdram, record + step::kKind) != 1) {
        const uint32_t team0 = kiln::read32(rdram, tank_at(0) + tank::kTeam);
        // The tally is the credits of tank 0's team plus the worth of each player's vehicles: 500
        // credits and vehicles worth 250 give 750.
        uint32_t tally = kiln::read32(rdram, team0 + 0xC);
        for (uint32_t i = 0; i < kiln::read8(rdram, kPlayerCount); ++i) {
            tally += call_at_u32(rdram, ctx, kTankVehiclePriceSum, {tank_at(i)});
            kiln::write32(rdram, kCampaignPoints + 4 * i, kiln::read32(rdram, tank_at(i) + tank::kPoints));
        }
        kiln::write32(rdram, kCampaignTally, tally);
    }
    kiln::write32(rdram, kMissionStepState, kiln::read32(rdram, kMissionStepState) + 1);
    if (kiln::read8(rdram, kStep27Kept) == 0) {
        // The bound is tested before the record is looked up, so no step is asked for once the
        // campaign is finished.
        while (kiln::read32(rdram, kMissionStepState) < kCampaignFinished &&
               step_skippable(rdram, current_step(rdram, ctx))) {
            kiln::write32(rdram, kMissionStepState, kiln::read32(rdram, kMissionStepState) + 1);
        }
    }
    // The end of the campaign returns early, before a step record is needed.
    if (kiln::read32(rdram, kMissionStepState) == kCampaignFinished) {
        call_at(rdram, ctx, kSndStopAllFlags, {kMusicGroup});
        kiln::write32(rdram, kTopModeState + mode::kRequested, 0);
        kiln::write32(rdram, kSubModeState + mode::kRequested, kSubCampaignOver);
        return kiln::ret_u32(ctx, kSubCampaignOver);
    }
    // Fetched again, because the step state has moved on since the first lookup.
    record = current_step(rdram, ctx);
    const uint32_t kind = kiln::read32(rdram, record + step::kKind);
    // An unknown kind returns -1 with the step already advanced but no mode requested.
    if (kind != 0 && kind != 1) return kiln::ret_s32(ctx, -1);
    kiln::write32(rdram, kGameModeSetting, kCampaign);
    kiln::write32(rdram, kTopModeState + mode::kFrames, 0xFFFFFFFF);
    // A level goes to its intro first, sub-mode 7; a scene goes straight to playing, sub-mode 3.
    const uint32_t sub = kind == 0 ? kSubIntro : kSubPlaying;
    kiln::write32(rdram, kSubModeState + mode::kRequested, sub);
    kiln::ret_u32(ctx, sub);
}

}  // namespace game
