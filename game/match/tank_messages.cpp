#include "match/tank_messages.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"

namespace game {

namespace {

constexpr uint32_t kMessageFrames = 45;  // how long a posted message stays
constexpr int32_t kMessageGap = 60;      // frames that must have passed since the same message
constexpr uint32_t kCreditStep = 10000;
constexpr uint32_t kNoTank = 0x7F;
constexpr uint32_t kModeWithoutInput = 10;
constexpr uint8_t kHuman = 0x02;

void post(uint8_t* rdram, RegisterContext* ctx, uint32_t tank_record, uint32_t text) {
    call_at(rdram, ctx, kPlayerMessagePost, {kiln::read8(rdram, tank_record + tank::kIndex), text, kMessageFrames});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void tank_score_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t points = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t old = kiln::read32(rdram, r + tank::kPoints);
    const uint32_t now = old + points;
    kiln::write32(rdram, r + tank::kPoints, now);
    if (call_at_u32(rdram, ctx, kGameTypeIn714) == 0) return;
    // Steps of the score taken as unsigned, so a score driven below zero counts as a very high one.
    const uint32_t steps = now / kCreditStep - old / kCreditStep;
    if (steps == 0) return;
    post(rdram, ctx, r, kCreditsText);
    const uint32_t t = kiln::read32(rdram, r + tank::kTeam);
    kiln::write32(rdram, t + team::kCredits, kiln::read32(rdram, t + team::kCredits) + 10 * steps);
    kiln::write32(rdram, t + team::kBonusTotal, kiln::read32(rdram, t + team::kBonusTotal) + 5 * steps);
}

[[gnu::noinline, gnu::noipa]] void post_message_with_sfx(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t k = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    if (r == 0 || (kiln::read8(rdram, r + tank::kFlags) & kHuman) == 0) return;
    // The stamps are the tank record's last words: a number past them would stamp the next record.
    if (k >= kMessageCount) return;
    const uint32_t stamp = r + tank::kMessageStamps + 4 * k;
    const int32_t now = kiln::reads32(rdram, kFrameCounter);
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - kiln::read32(rdram, stamp)) <= kMessageGap) return;
    kiln::write32(rdram, stamp, static_cast<uint32_t>(now));
    post(rdram, ctx, r, kiln::read32(rdram, kMessageTexts + 4 * k));
    call_at(rdram, ctx, kSfxPlay, {kiln::read32(rdram, kMessageSounds + 4 * k)});
}

[[gnu::noinline, gnu::noipa]] void team_score_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t i = kiln::arg_u32(ctx, 0);
    const uint32_t kills = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0xA0);
    if (i == kNoTank) return;
    const uint32_t r = tank_at(i);
    const uint32_t t = kiln::read32(rdram, r + tank::kTeam);
    const auto counted = static_cast<uint16_t>(kiln::read16(rdram, t + team::kScoreA) + kills);
    if (get_cheat_value(kKillCounterCheat) == 0) kiln::write16(rdram, t + team::kScoreA, counted);
    kiln::write16(rdram, r + tank::kKills, static_cast<uint16_t>(kiln::read16(rdram, r + tank::kKills) + kills));
    if (kiln::read32(rdram, kGameModeSetting) == kModeWithoutInput) return;
    const uint32_t c = kiln::read16(rdram, t + team::kScoreA);
    uint32_t text = kOneKillText;
    if (c != 1) {
        // The text is built in this routine's frame, above the callees' argument words.
        text = frame.base() + 0x18;
        call_at(rdram, ctx, kLibSprintf, {text, kKillsFormat, c});
    }
    post(rdram, ctx, r, text);
}

}  // namespace game
