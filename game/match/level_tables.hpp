// The per-level lookups of the game image (title, two subtitles, long text, the level's frame limit and
// the time left from it) and the mission-step state of the running level: set up at a level start from
// the step table or from a state a progress code left pending, and the step record in force. Main thread.
// A level outside 0..26 (or one without an entry) gives 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kMissionStepTable = 0x801254C0;  // 34 step record pointers of the image
constexpr uint32_t kMissionSteps = 34;
constexpr uint32_t kMissionStepState = 0x803A8310;  // step index, counter, score A, score B
constexpr uint32_t kCampaignFinished = 34;          // the step index past the last step
constexpr uint32_t kStepSearchOn = 0x80117F48;      // u16: 0 makes no search
constexpr uint32_t kLevelSetting = 0x80117F44;
constexpr uint32_t kStepTakenAsFound = 0x80121CE2;  // u8
constexpr int32_t kNothingPending = -1;             // in the pending state's counter

// a0 level -> v0 text address or 0.
void text_table_a(uint8_t* rdram, RegisterContext* ctx);
void text_table_b(uint8_t* rdram, RegisterContext* ctx);
// a0 mode value 2..8 -> v0 text address or 0.
void text_table_c(uint8_t* rdram, RegisterContext* ctx);
void text_table_d(uint8_t* rdram, RegisterContext* ctx);
// a0 level -> v0 its frame limit, 0 when none.
void level_param_by_index(uint8_t* rdram, RegisterContext* ctx);
// Sets up the mission-step state of the level.
void objective_step(uint8_t* rdram, RegisterContext* ctx);
// v0 the current step record.
void current_step_entry(uint8_t* rdram, RegisterContext* ctx);
// v0 the level's time left in hundredths of whole seconds (30 frames a second, rounded up).
void time_left_hundredths(uint8_t* rdram, RegisterContext* ctx);

// Which path started the scripted sequence; the match start clears it.
namespace sequence {
constexpr uint32_t kOrigin = 0x80121CE0;  // byte: 0 mission step, 1 and 2 front end
}  // namespace sequence

}  // namespace game
