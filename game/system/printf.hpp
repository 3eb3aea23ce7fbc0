// The N64 library's formatted printing and the small string and division routines it uses. Strings
// are byte strings in RDRAM; the texts, digit tables and flag tables come from the game image.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace fmt {

// Game-image data read at each use.
constexpr uint32_t kQualifierChars = 0x80077AE0;
constexpr uint32_t kFlagChars = 0x80077AE4;
constexpr uint32_t kFlagWords = 0x80077AEC;        // one word per flag character, same order
constexpr uint32_t kPowersOfTen = 0x80077BE0;      // f64 entry i = 10^(2^i)
constexpr uint32_t kNanText = 0x80077C28;          // 3 characters
constexpr uint32_t kInfinityText = 0x80077C2C;     // 3 characters
constexpr uint32_t kNoDigitsText = 0x80077C30;     // the digit of a value without significant digits
constexpr uint32_t kEightDigitScale = 0x80077C38;  // f64 10^8
constexpr uint32_t kWidthPadding = 0x80127DB0;     // 32 characters
constexpr uint32_t kZeroPadding = 0x80127DD4;      // 32 characters
constexpr uint32_t kDigits = 0x80127E00;           // digit characters 0..15
constexpr uint32_t kDigitsUpper = 0x80127E14;      // the same for 'X'
constexpr uint32_t kPaddingChunk = 32;

// Flag bits.
constexpr uint32_t kFlagSpace = 1;
constexpr uint32_t kFlagPlus = 2;
constexpr uint32_t kFlagLeft = 4;
constexpr uint32_t kFlagAlternate = 8;
constexpr uint32_t kFlagZero = 16;

// `lib_fmt_spec`, the per-conversion record in the engine's frame.
namespace spec {
constexpr uint32_t kValue = 0x00;  // 64-bit integer or the bits of a double, high word first
constexpr uint32_t kText = 0x08;
constexpr uint32_t kPreLen = 0x0C;
constexpr uint32_t kPreZeros = 0x10;
constexpr uint32_t kTextLen = 0x14;
constexpr uint32_t kTextZeros = 0x18;
constexpr uint32_t kTailLen = 0x1C;
constexpr uint32_t kTailZeros = 0x20;
constexpr uint32_t kPrecision = 0x24;  // -1 (or any negative) when none
constexpr uint32_t kWidth = 0x28;
constexpr uint32_t kWritten = 0x2C;
constexpr uint32_t kFlags = 0x30;
constexpr uint32_t kQualifier = 0x34;  // byte: 0, 'h', 'l' or 'L'
constexpr uint32_t kSize = 0x38;
}  // namespace spec

constexpr uint32_t kFieldBufferSize = 32;

}  // namespace fmt

// a0 destination, a1 format, arguments from a2 on -> v0 characters written (the NUL not counted).
void lib_sprintf(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 source, a2 count -> v0 destination + count.
void lib_sprintf_append(uint8_t* rdram, RegisterContext* ctx);
// a0 output routine, a1 its argument, a2 format, a3 address of the first variadic argument ->
// v0 characters written. The output routine takes (argument, text, count) and returns the next
// argument, 0 to stop. A format that ends inside a conversion stops at its NUL.
void lib_fmt_engine(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 address of the argument pointer, a2 conversion character, a3 field buffer.
void lib_fmt_field(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 conversion character: the digits of the record's integer.
void lib_fmt_integer(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 conversion character: the digits of the record's double.
void lib_fmt_float(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 conversion character, a2 digit string, a3 significant digits, sp+0x10 decimal exponent.
void lib_fmt_float_layout(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 source, a2 count -> v0 destination; copies forward one byte at a time.
void lib_memcpy(uint8_t* rdram, RegisterContext* ctx);
// a0 string -> v0 length.
void lib_strlen(uint8_t* rdram, RegisterContext* ctx);
// a0 string, a1 character -> v0 its first position or 0; the NUL finds the terminator.
void lib_strchr(uint8_t* rdram, RegisterContext* ctx);
// a0 result {quotient, remainder}, a1 numerator, a2 denominator (truncating division). A zero
// denominator, or the most negative numerator over -1, stops the program with the break report.
void lib_ldiv(uint8_t* rdram, RegisterContext* ctx);
// a0 result {quotient, remainder} as two 64-bit values, a2:a3 numerator, sp+0x10:0x14 denominator.
void lib_lldiv(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
