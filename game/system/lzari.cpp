// The decoder reads its input only inside the compressed size the caller gives. Its code value runs
// up to 17 bits ahead of what the encoder wrote, so past the end it is fed zero bits (the bits there
// cannot change the result of a whole block) for at most that look-ahead; a block that needs more is
// cut short and reported as a failure instead of being read on into whatever follows it.
#include "system/lzari.hpp"

#include <cstring>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/compiler_rt.hpp"

namespace game {

using namespace lzari;

namespace {

// Whole bytes of the code value's look-ahead (M + 2 = 17 bits).
constexpr uint32_t kLookaheadBytes = 3;

// The input of the decode running on this thread: set by lzari_decode for the length of one decode.
struct InputBound {
    // While false, as in a call made outside lzari_decode, lzari_get_bit reads its input without a
    // limit.
    bool active = false;
    // First address past the input.
    uint32_t end = 0;
    // Zero bytes supplied so far in place of input past the end.
    uint32_t implied_bytes = 0;
    // Stays set until the scope ends. A bit result has no room for an error, so lzari_decode looks
    // at this flag after each decoded symbol or position.
    bool exhausted = false;
};
thread_local InputBound input_bound;

// Clears the bound on each way out of lzari_decode, so a later direct call of lzari_get_bit does
// not inherit an old limit.
class BoundScope {
public:
    explicit BoundScope(uint32_t end) { input_bound = {true, end, 0, false}; }
    ~BoundScope() { input_bound = {}; }
    BoundScope(const BoundScope&) = delete;
    BoundScope& operator=(const BoundScope&) = delete;
};

uint32_t word_at(const uint8_t* rdram, uint32_t table, uint32_t index) {
    return kiln::read32(rdram, table + 4 * index);
}
void set_word_at(uint8_t* rdram, uint32_t table, uint32_t index, uint32_t v) {
    kiln::write32(rdram, table + 4 * index, v);
}

// Local copy of the three coder globals. lzari_get_bit does not touch them, so they may be stale
// while narrow runs, but they must be stored back before the next symbol is decoded.
struct Interval {
    uint32_t low;
    uint32_t high;
    uint32_t value;
};

Interval load_interval(const uint8_t* rdram) {
    return {kiln::read32(rdram, kLow), kiln::read32(rdram, kHigh), kiln::read32(rdram, kValue)};
}

void store_interval(uint8_t* rdram, const Interval& s) {
    kiln::write32(rdram, kLow, s.low);
    kiln::write32(rdram, kHigh, s.high);
    kiln::write32(rdram, kValue, s.value);
}

// The point of the code value within the interval, scaled to a model's total.
uint32_t scaled_value(const Interval& s, uint32_t total) {
    // Inverts the rounding down in narrow, hence the + 1 and - 1. With low 0, high 0x20000, value
    // 0x10000 and total 314 the result is 157. The product fits 32 bits because the interval is at
    // most 2^17 wide and a total stays below 2^15.
    return divu_mips((s.value - s.low + 1u) * total - 1u, s.high - s.low);
}

// Narrows the interval to [from, to) of the model's total and renormalises it, reading a bit for
// every doubling.
void narrow(uint8_t* rdram, RegisterContext* ctx, Interval& s, uint32_t to, uint32_t from, uint32_t total) {
    const uint32_t range = s.high - s.low;
    // The new high is based on the old low, so it has to be computed before low changes.
    s.high = s.low + divu_mips(range * to, total);
    s.low = s.low + divu_mips(range * from, total);
    for (;;) {
        // An interval wholly in the upper half, the middle half or the lower half is shifted down
        // by kQ2, kQ1 or nothing, then doubled. For example 0x10000..0x14000 becomes 0..0x8000,
        // 0..0x10000 and 0..0x20000, taking three bits.
        if (s.low >= kQ2) {
            s.value -= kQ2;
            s.low -= kQ2;
            s.high -= kQ2;
        } else if (s.low >= kQ1 && s.high <= kQ3) {
            s.value -= kQ1;
            s.low -= kQ1;
            s.high -= kQ1;
        } else if (s.high > kQ2) {
            // The interval is now wider than kQ1, which is above the largest total, so a symbol
            // with a count of 1 still gets a part that is not empty.
            break;
        }
        s.low += s.low;
        s.high += s.high;
        s.value = 2u * s.value + call_at_u32(rdram, ctx, kLzariGetBit);
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lzari_get_bit(uint8_t* rdram, RegisterContext* ctx) {
    // The mask reaches 0 after the lowest bit of a byte, and lzari_decode also starts it at 0, so
    // the first call fetches a byte.
    uint32_t mask = kiln::read32(rdram, kBitMask) >> 1;
    if (mask == 0) {
        const uint32_t in = kiln::read32(rdram, kInputPointer);
        uint8_t byte = 0;
        // Past the end the byte stays 0. Three such bytes are tolerated and the fourth marks the
        // input as exhausted; the pointer moves on in either case.
        if (!input_bound.active || in < input_bound.end) {
            byte = kiln::read8(rdram, in);
        } else if (++input_bound.implied_bytes > kLookaheadBytes) {
            input_bound.exhausted = true;
        }
        kiln::write32(rdram, kBitBuffer, byte);
        kiln::write32(rdram, kInputPointer, in + 1);
        mask = 0x80;
    }
    kiln::write32(rdram, kBitMask, mask);
    kiln::ret_u32(ctx, (kiln::read32(rdram, kBitBuffer) & mask) != 0 ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void lzari_start_decode(uint8_t* rdram, RegisterContext* ctx) {
    // Shifts bits into whatever kValue holds, so the caller must have cleared it and set the input
    // pointer past the header.
    for (int i = 0; i < 17; ++i) {
        const uint32_t bit = call_at_u32(rdram, ctx, kLzariGetBit);
        kiln::write32(rdram, kValue, 2u * kiln::read32(rdram, kValue) + bit);
    }
}

[[gnu::noinline, gnu::noipa]] void lzari_start_model(uint8_t* rdram, RegisterContext*) {
    // Cumulative counts run downwards: symbol s owns the range from entry s up to, not including,
    // entry s - 1. Building from the top therefore leaves the total, 314, in entry 0. Symbols
    // count from 1, so character 0 starts as symbol 1.
    set_word_at(rdram, kSymbolCumulative, kSymbolCount, 0);
    for (uint32_t s = kSymbolCount; s >= 1; --s) {
        const uint32_t ch = s - 1;
        set_word_at(rdram, kCharToSymbol, ch, s);
        set_word_at(rdram, kSymbolToChar, s, ch);
        set_word_at(rdram, kSymbolFrequency, s, 1);
        set_word_at(rdram, kSymbolCumulative, s - 1, word_at(rdram, kSymbolCumulative, s) + 1);
    }
    // Sentinel: real symbols have a frequency of at least 1, so the search for equal frequencies
    // in lzari_update_model stops before entry 0.
    set_word_at(rdram, kSymbolFrequency, 0, 0);
    set_word_at(rdram, kPositionCumulative, kWindowSize, 0);
    // Near positions weigh more: position 0 gets 10000 / 201 = 49 and position 4095 gets 10000 /
    // 4296 = 2.
    for (uint32_t i = kWindowSize; i >= 1; --i) {
        set_word_at(rdram, kPositionCumulative, i - 1, word_at(rdram, kPositionCumulative, i) + 10000u / (i + 200u));
    }
}

[[gnu::noinline, gnu::noipa]] void lzari_update_model(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sym = kiln::arg_u32(ctx, 0);
    // Halving happens before the new symbol is counted, so the total never exceeds kMaxCumulative.
    // Rounding up (5 becomes 3, 1 stays 1) keeps each frequency above 0, without which a symbol
    // could no longer be coded.
    if (word_at(rdram, kSymbolCumulative, 0) >= kMaxCumulative) {
        uint32_t c = 0;
        for (uint32_t i = kSymbolCount; i > 0; --i) {
            set_word_at(rdram, kSymbolCumulative, i, c);
            const uint32_t f = (word_at(rdram, kSymbolFrequency, i) + 1u) >> 1;
            set_word_at(rdram, kSymbolFrequency, i, f);
            c += f;
        }
        set_word_at(rdram, kSymbolCumulative, 0, c);
    }
    // Frequencies are kept in descending order. To preserve that, the count goes to the lowest
    // symbol number with the same frequency: if symbols 3 to 5 all have 4 and 5 is counted, i
    // becomes 3.
    uint32_t i = sym;
    while (word_at(rdram, kSymbolFrequency, i) == word_at(rdram, kSymbolFrequency, i - 1)) --i;
    // The two characters trade symbol numbers, and both maps change together because each is the
    // inverse of the other. The frequencies are equal and need no swap.
    if (i < sym) {
        const uint32_t ch_i = word_at(rdram, kSymbolToChar, i);
        const uint32_t ch_s = word_at(rdram, kSymbolToChar, sym);
        set_word_at(rdram, kSymbolToChar, i, ch_s);
        set_word_at(rdram, kSymbolToChar, sym, ch_i);
        set_word_at(rdram, kCharToSymbol, ch_i, sym);
        set_word_at(rdram, kCharToSymbol, ch_s, i);
    }
    set_word_at(rdram, kSymbolFrequency, i, word_at(rdram, kSymbolFrequency, i) + 1);
    // Only entries below i include the frequency of symbol i.
    while (i > 0) {
        --i;
        set_word_at(rdram, kSymbolCumulative, i, word_at(rdram, kSymbolCumulative, i) + 1);
    }
}

[[gnu::noinline, gnu::noipa]] void lzari_search_sym(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t x = kiln::arg_u32(ctx, 0);
    uint32_t i = 1;
    uint32_t j = kSymbolCount;
    // The table descends, so this finds the smallest i whose entry is not above x. In a fresh
    // model entry i is 314 - i, and x = 157 gives symbol 157.
    while (i < j) {
        const uint32_t k = (i + j) / 2;
        if (word_at(rdram, kSymbolCumulative, k) > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    kiln::ret_u32(ctx, i);
}

[[gnu::noinline, gnu::noipa]] void lzari_search_pos(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t x = kiln::arg_u32(ctx, 0);
    uint32_t i = 1;
    uint32_t j = kWindowSize;
    while (i < j) {
        const uint32_t k = (i + j) / 2;
        if (word_at(rdram, kPositionCumulative, k) > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    // Table entries count from 1 here but positions from 0: position p owns the range from entry p
    // + 1 up to entry p.
    kiln::ret_u32(ctx, i - 1);
}

[[gnu::noinline, gnu::noipa]] void lzari_decode_char(uint8_t* rdram, RegisterContext* ctx) {
    Interval s = load_interval(rdram);
    const uint32_t total = word_at(rdram, kSymbolCumulative, 0);
    const uint32_t sym = call_at_u32(rdram, ctx, kLzariSearchSym, {scaled_value(s, total)});
    narrow(rdram, ctx, s, word_at(rdram, kSymbolCumulative, sym - 1), word_at(rdram, kSymbolCumulative, sym), total);
    store_interval(rdram, s);
    // Looked up before the update, which may give this symbol number to another character.
    const uint32_t ch = word_at(rdram, kSymbolToChar, sym);
    call_at(rdram, ctx, kLzariUpdateModel, {sym});
    kiln::ret_u32(ctx, ch);
}

[[gnu::noinline, gnu::noipa]] void lzari_decode_position(uint8_t* rdram, RegisterContext* ctx) {
    Interval s = load_interval(rdram);
    const uint32_t total = word_at(rdram, kPositionCumulative, 0);
    const uint32_t pos = call_at_u32(rdram, ctx, kLzariSearchPos, {scaled_value(s, total)});
    narrow(rdram, ctx, s, word_at(rdram, kPositionCumulative, pos), word_at(rdram, kPositionCumulative, pos + 1),
           total);
    store_interval(rdram, s);
    kiln::ret_u32(ctx, pos);
}

[[gnu::noinline, gnu::noipa]] void lzari_decode(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t compressed_size = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 1);
    const uint32_t capacity = kiln::arg_u32(ctx, 2);
    const uint32_t dest = kiln::arg_u32(ctx, 3);

    kiln::write32(rdram, kLow, 0);
    kiln::write32(rdram, kHigh, kQ4);
    kiln::write32(rdram, kValue, 0);
    kiln::write32(rdram, kBitBuffer, 0);
    kiln::write32(rdram, kBitMask, 0);
    kiln::write32(rdram, kCompressedSize, compressed_size);
    kiln::write32(rdram, kInputPointer, block);
    kiln::write32(rdram, kCapacity, capacity);
    kiln::write32(rdram, kOutputPointer, dest);

    // The input never extends past the emulated memory, whatever size the caller claims.
    constexpr uint64_t kMemoryEnd = uint64_t{kiln::kKseg0Base} + kiln::kRdramCommittedSize;
    // Summed in 64 bits: 0x80400000 + 0xFFFFFFFF would wrap to 0x803FFFFF in 32.
    const uint64_t claimed_end = uint64_t{block} + compressed_size;
    const uint32_t input_end = static_cast<uint32_t>(claimed_end < kMemoryEnd ? claimed_end : kMemoryEnd);
    // Tested before the header is read. The comparison with input_end comes before the
    // subtraction, which would otherwise wrap.
    if (block < kiln::kKseg0Base || block >= input_end || input_end - block < 4) {
        kiln::ret_s32(ctx, -1);
        return;
    }
    const BoundScope bound(input_end);

    const uint32_t size = kiln::read32(rdram, block);
    kiln::write32(rdram, kInputPointer, block + 4);
    kiln::write32(rdram, kDecodedSize, size);
    if (size == 0 || size > capacity) {
        kiln::ret_s32(ctx, -1);
        return;
    }

    call_at(rdram, ctx, kLzariStartDecode);
    call_at(rdram, ctx, kLzariStartModel);
    // The fill is 4036 bytes, a whole number of words of one repeated value, so byte order within
    // a word does not matter.
    std::memset(kiln::word_ptr(rdram, kWindow), ' ', kWindowSize - kLongestMatch);

    // Each byte goes to the output and to the window, where later matches find it.
    auto put = [rdram](uint32_t r, uint8_t b) {
        const uint32_t out = kiln::read32(rdram, kOutputPointer);
        kiln::write8(rdram, out, b);
        kiln::write32(rdram, kOutputPointer, out + 1);
        kiln::write8(rdram, kWindow + r, b);
    };

    uint32_t r = kWindowSize - kLongestMatch;
    uint32_t count = 0;
    bool damaged = false;
    while (count < size && !damaged) {
        const uint32_t c = call_at_u32(rdram, ctx, kLzariDecodeChar);
        // The symbol was formed with made-up zero bits, so it is dropped before anything is
        // written.
        if (input_bound.exhausted) break;
        if (c < 256) {
            put(r, static_cast<uint8_t>(c));
            r = (r + 1) & (kWindowSize - 1);
            ++count;
            continue;
        }
        const uint32_t pos = call_at_u32(rdram, ctx, kLzariDecodePosition);
        if (input_bound.exhausted) break;
        // Position 0 is the byte written last: r = 4036 gives i = 4035.
        const uint32_t i = (r - pos - 1) & (kWindowSize - 1);
        // Code 256 gives 3 bytes and code 313 gives 60.
        const uint32_t length = c - (255 - kThreshold);
        uint32_t k = 0;
        // A match reaching past the header's size only comes from damaged data.
        for (; k < length && count < size; ++k) {
            // Copied byte by byte because a match may overlap its own output: position 0 with
            // length 5 repeats the last byte five times.
            put(r, kiln::read8(rdram, kWindow + ((i + k) & (kWindowSize - 1))));
            r = (r + 1) & (kWindowSize - 1);
            ++count;
        }
        damaged = k < length;
    }
    kiln::ret_s32(ctx, count == size && !damaged && !input_bound.exhausted ? 0 : -1);
}

}  // namespace game
