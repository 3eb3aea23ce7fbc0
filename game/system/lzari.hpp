// LZARI decoding of the game's compressed cartridge data (sliding 4096-byte window with adaptive
// arithmetic coding of literals, match lengths and positions). The decoder keeps its whole state in
// fixed RDRAM globals, so one decode runs at a time.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace lzari {

constexpr uint32_t kWindowSize = 4096;  // N
constexpr uint32_t kLongestMatch = 60;  // F
constexpr uint32_t kThreshold = 2;      // matches are 3 to 60 bytes
constexpr uint32_t kSymbolCount = 314;  // 256 literals and 58 lengths
constexpr uint32_t kQ1 = 0x8000;
constexpr uint32_t kQ2 = 0x10000;
constexpr uint32_t kQ3 = 0x18000;
constexpr uint32_t kQ4 = 0x20000;
constexpr uint32_t kMaxCumulative = kQ1 - 1;

// Decoder globals.
constexpr uint32_t kValue = 0x8021C500;
constexpr uint32_t kWindow = 0x8021C508;  // bytes 0..4095
constexpr uint32_t kBitBuffer = 0x8021D544;
constexpr uint32_t kCompressedSize = 0x8021D548;      // the caller's a0
constexpr uint32_t kSymbolToChar = 0x8021D550;        // 315 words
constexpr uint32_t kCharToSymbol = 0x8021DA40;        // 314 words
constexpr uint32_t kSymbolCumulative = 0x8021DF28;    // 315 words, [0] is the total
constexpr uint32_t kCapacity = 0x8021E414;            // the caller's a2
constexpr uint32_t kPositionCumulative = 0x8021E418;  // 4097 words, [0] is the total
constexpr uint32_t kLow = 0x8022241C;
constexpr uint32_t kInputPointer = 0x80222420;
constexpr uint32_t kSymbolFrequency = 0x80222428;  // 315 words
constexpr uint32_t kDecodedSize = 0x80222914;
constexpr uint32_t kHigh = 0x80222918;
constexpr uint32_t kBitMask = 0x8022291C;
constexpr uint32_t kOutputPointer = 0x80222920;

}  // namespace lzari

// a0 compressed size in bytes (the header included), a1 block address, a2 destination capacity,
// a3 destination. v0 = 0 when the block decoded whole; -1 when the header's size is 0 or above the
// capacity (nothing written), or when the block ran out of input or its data went past the header's
// size (the destination then holds what was decoded so far). Nothing outside the a0 bytes at a1 is
// read and nothing beyond the header's size is written.
void lzari_decode(uint8_t* rdram, RegisterContext* ctx);
// Fills the code value with its first 17 bits.
void lzari_start_decode(uint8_t* rdram, RegisterContext* ctx);
// Builds the symbol model (all frequencies 1) and the fixed position model.
void lzari_start_model(uint8_t* rdram, RegisterContext* ctx);
// a0 symbol: counts it, rescaling the model first when its total has reached the limit.
void lzari_update_model(uint8_t* rdram, RegisterContext* ctx);
// v0 = the next character code, 0..255 literal or 256..313 a match of code - 253 bytes.
void lzari_decode_char(uint8_t* rdram, RegisterContext* ctx);
// v0 = the next match position 0..4095.
void lzari_decode_position(uint8_t* rdram, RegisterContext* ctx);
// a0 scaled code value -> v0 symbol 1..314.
void lzari_search_sym(uint8_t* rdram, RegisterContext* ctx);
// a0 scaled code value -> v0 position 0..4095.
void lzari_search_pos(uint8_t* rdram, RegisterContext* ctx);
// v0 = the next input bit, most significant first.
void lzari_get_bit(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
