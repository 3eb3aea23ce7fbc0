// Object class 17, the destination box: an invisible box in the cells that sends a vehicle running
// into it to another place of the level (reply 8 with the address of its destination entry: x, y,
// heading, area); every other contact passes (reply 2). Main thread only. A box whose placement names
// no destination instance always answers 2; a full pool creates nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace destination_box {
constexpr uint32_t kClass = 17;
constexpr uint32_t kSize = 60;
// u8: 1 when a placed instance filled the destination entry. The game leaves this byte alone and
// hands over whatever the pool record held when nothing filled it.
constexpr uint32_t kFilled = 0x0A;
constexpr uint32_t kDestination = 0x0C;  // {f32 x, f32 y, u16 heading, u8 area, u8}
constexpr uint32_t kFurther = 0x18;      // three more entries
constexpr uint32_t kKind = 0x2000;
constexpr uint32_t kReplyTravel = 8;
constexpr uint32_t kReplyPass = 2;
// Image constants of the line rule.
constexpr uint32_t kLineC1 = 0x80075E90;
constexpr uint32_t kLineC2 = 0x80075E94;
}  // namespace destination_box

// Standard placement arguments (placement type 0x08).
void class17_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 code, a3 value, sp+0x10 reply block.
void class17_event(uint8_t* rdram, RegisterContext* ctx);
// a0 four points (12 f32), a1 three ratios, a2 three f32 out.
void lines_extrapolate_mean(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
