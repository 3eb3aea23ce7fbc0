// The decoder of the scripted sequences' byte-coded commands: one command read byte by byte into the
// fixed operand registers in RDRAM, its length returned. The sequence interpreters of every script
// type and the script loader call it on the main thread; it calls nothing and keeps no state of its
// own besides the registers.
//
// Guard the console did not have: a byte outside the program's RDRAM window reads as 0, so a command
// or a text that runs off the end of memory ends there instead of faulting the host.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace seq {
// Operand registers; each is written only by the commands that name it.
constexpr uint32_t kOpcode = 0x803A6A04;         // u8, 0xFF before the first command
constexpr uint32_t kWait = 0x803A6A06;           // u16 frames
constexpr uint32_t kByte = 0x803A6A00;           // u8
constexpr uint32_t kAngle = 0x803A6A02;          // u16
constexpr uint32_t kAnglePresent = 0x803A69E2;   // u8
constexpr uint32_t kSecond = 0x803A69E0;         // u16
constexpr uint32_t kSecondPresent = 0x803A66BC;  // u8
constexpr uint32_t kX = 0x803A69E8;              // f32
constexpr uint32_t kY = 0x803A69F4;              // f32
constexpr uint32_t kZ = 0x803A69EC;              // f32
constexpr uint32_t kP1 = 0x803A7030;             // u8 presence of the first component
constexpr uint32_t kP2 = 0x803A7032;
constexpr uint32_t kP3 = 0x803A7031;
constexpr uint32_t kV1 = 0x803A7022;  // u8 byte values of opcode 7
constexpr uint32_t kV2 = 0x803A7024;
constexpr uint32_t kV3 = 0x803A7023;
constexpr uint32_t kScalar = 0x803A69F8;  // f32
constexpr uint32_t kRed = 0x803A6FC8;     // u8
constexpr uint32_t kGreen = 0x803A6672;
constexpr uint32_t kBlue = 0x803A7025;
constexpr uint32_t kAlpha = 0x803A666C;
constexpr uint32_t kDuration = 0x803A6FD4;  // f32 frames
constexpr uint32_t kU1 = 0x803A666E;        // u16
constexpr uint32_t kU2 = 0x803A6670;        // u16
constexpr uint32_t kT = 0x803A7028;         // f32
constexpr uint32_t kText = 0x803A7018;      // u32 address of a text operand
constexpr uint32_t kW = 0x803A66BE;         // u16

// Divisors of the raw integers, read from the game image's constants.
constexpr uint32_t kScalePosX = 0x800742D0;      // opcodes 3, 4
constexpr uint32_t kScalePosY = 0x800742D4;      // opcodes 3, 4
constexpr uint32_t kScalePosZ = 0x800742D8;      // opcodes 3, 4
constexpr uint32_t kScaleVecX = 0x800742DC;      // opcode 5
constexpr uint32_t kScaleVecY = 0x800742E0;      // opcode 5
constexpr uint32_t kScaleVecZ = 0x800742E4;      // opcode 5
constexpr uint32_t kScaleScalar = 0x800742E8;    // opcodes 6, 35, 43
constexpr uint32_t kScaleScalar42 = 0x800742EC;  // opcode 42
constexpr uint32_t kScaleT = 0x800742F0;         // opcode 19
constexpr uint32_t kScalePair = 0x800742F4;      // opcode 20
constexpr uint32_t kScalePlane = 0x800742F8;     // opcode 40

// Slot types whose opcodes 9 to 11 carry no byte.
constexpr uint16_t kTypeNoByteA = 30;
constexpr uint16_t kTypeNoByteB = 31;
constexpr uint16_t kTypeUnset = 0xFFFF;
}  // namespace seq

// 0x800D12B0: a0 = address of the command, a1 = the running slot's type (0xFFFF before its type
// command). v0 = the command's length in bytes (u16; 0 for the end of a script).
void script_decode(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
