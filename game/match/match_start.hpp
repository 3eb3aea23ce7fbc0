// Starting a match: the clocks and draw distance, then the campaign's current step, the menus'
// multiplayer settings or the fixed scripted scene fill the match globals, register the object
// classes and load the level; and moving the campaign on when a match or scene ends. Main thread only;
// no failure path. The GameType 4 slot reshuffle ends: it repeats only while a tank that could take
// the first slot is on team 0, and otherwise shuffles once.
#pragma once

#include <cstdint>

#include "boot/boot.hpp"
#include "kiln/recomp.hpp"
#include "match/level_tables.hpp"
#include "world/world_records.hpp"

namespace game {

constexpr uint32_t kTankTeamIndex = 0x802194A8;  // 5 bytes
constexpr uint32_t kRetryCount = 0x802195B8;     // byte
constexpr uint32_t kCampaignTally = 0x803A8314;
constexpr uint32_t kCampaignPoints = 0x803A8318;
constexpr uint32_t kPlayerCountSetting = 0x80117EB0;  // byte
// The frame steps the match start sets before its level loads and before its first frame (f32 of the
// image): the first frame of play moves by the second before the frame timing has measured one.
constexpr uint32_t kFirstFrameStep = 0x800724C8;
constexpr uint32_t kSecondFrameStep = 0x800724CC;
constexpr uint32_t kSlotTeamSetting = 0x80117ED4;
constexpr uint32_t kSlotLevelSetting = 0x80117EE4;
constexpr uint32_t kSlotKindSetting = 0x80117F04;
constexpr uint32_t kSlotValueSetting = 0x80117F34;
constexpr uint32_t kAssistOption = 0x80117EBC;

void match_start(uint8_t* rdram, RegisterContext* ctx);
void level_start_single(uint8_t* rdram, RegisterContext* ctx);
void level_start_match(uint8_t* rdram, RegisterContext* ctx);
void slot_order_shuffle(uint8_t* rdram, RegisterContext* ctx);
void match_music_random(uint8_t* rdram, RegisterContext* ctx);
// a0 index among the slots in use; v0 = 1 for level setting 2, 2 for 3, else 0.
void slot_setting_level(uint8_t* rdram, RegisterContext* ctx);
// a0 step record: its music.
void step_music_play(uint8_t* rdram, RegisterContext* ctx);
// f0 = the easing value for the retries so far.
void setting_for_mode(uint8_t* rdram, RegisterContext* ctx);
// v0 = the requested submode, or -1 when the next step is of another kind.
void mission_state_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
