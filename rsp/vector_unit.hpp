// The pieces of the signal processor that the audio microcode's commands compute with: DMEM with its
// word order and 12-bit wrap, eight-lane vectors, the per-lane 48-bit accumulator and the multiply
// forms the commands use. Private to rsp/; used on the SP Task Thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace rsp {

inline int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The accumulator is 48 bits wide and wraps; values are kept sign-extended in 64 bits.
inline int64_t wrap48(int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) << 16) >> 16; }

// The unsigned-result clamp of the multiply forms with unsigned results: the low half while the
// accumulator fits 32 signed bits, all ones above and zero below.
inline int16_t lowclamp(int64_t acc) {
    if (acc > INT32_MAX) return static_cast<int16_t>(0xFFFF);
    if (acc < INT32_MIN) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(acc));
}

struct alignas(16) Vec {
    std::array<int16_t, 8> e{};
};

inline Vec broadcast(int32_t v) {
    Vec r;
    r.e.fill(static_cast<int16_t>(v));
    return r;
}

inline __m128i to_m128(const Vec& v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v.e.data())); }
inline Vec from_m128(__m128i x) {
    Vec r;
    _mm_store_si128(reinterpret_cast<__m128i*>(r.e.data()), x);
    return r;
}

// Swaps the two halfwords of every 32-bit lane: DMEM order to element order and back.
inline __m128i swap_halfwords(__m128i v) { return _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16)); }

inline Vec vsub(const Vec& a, const Vec& b) { return from_m128(_mm_subs_epi16(to_m128(a), to_m128(b))); }
inline Vec vmin(const Vec& a, const Vec& b) { return from_m128(_mm_min_epi16(to_m128(a), to_m128(b))); }
inline Vec vmax(const Vec& a, const Vec& b) { return from_m128(_mm_max_epi16(to_m128(a), to_m128(b))); }

// VMULF of one lane: a doubled product rounded at bit 15.
inline int32_t vmulf1(int16_t s, int16_t t) { return clamp16((2 * int64_t{s} * t + 0x8000) >> 16); }

// Eight-lane VMULF on raw registers: (2st + 0x8000) >> 16 is 2 x (the high half of st) plus the low
// half's rounding, (lo + 0x4000) >> 15 = ((lo >> 14) + 1) >> 1 (an unsigned average with 0), which is
// 0, 1 or 2. Only -32768 x -32768 leaves the range; its low half is 0 and the doubled high half
// saturates.
inline __m128i vmulf(__m128i s, __m128i t) {
    const __m128i hi = _mm_mulhi_epi16(s, t);
    const __m128i lo = _mm_mullo_epi16(s, t);
    const __m128i rounding = _mm_avg_epu16(_mm_srli_epi16(lo, 14), _mm_setzero_si128());
    return _mm_add_epi16(_mm_adds_epi16(hi, hi), rounding);
}
inline Vec vmulf(const Vec& s, const Vec& t) { return from_m128(vmulf(to_m128(s), to_m128(t))); }

// X = clamp16((2 X K + 0x8000 + 2 in g) >> 16) per lane: VMULF of X by K, then VMACF of the input by
// the gain. The mix command and the envelope mixer share it.
inline Vec rescale_and_add(const Vec& x, int16_t k, const Vec& in, const Vec& gain) {
    const __m128i xv = to_m128(x), kv = _mm_set1_epi16(k), iv = to_m128(in), gv = to_m128(gain);
    // xk + ig can reach 2^31, so the sum is formed from the products' halves: the high halves (signed,
    // at most 2^14 each) count twice, the low halves (unsigned) and the rounding term 0x4000 are added
    // and shifted by 15. That is floor((xk + ig + 0x4000) / 2^15) without overflow.
    const __m128i zero = _mm_setzero_si128();
    const __m128i xk_lo = _mm_mullo_epi16(xv, kv), xk_hi = _mm_mulhi_epi16(xv, kv);
    const __m128i ig_lo = _mm_mullo_epi16(iv, gv), ig_hi = _mm_mulhi_epi16(iv, gv);
    const __m128i round = _mm_set1_epi32(0x4000);
    // The unpack is chosen by a flag, not passed as a function pointer: the intrinsics have no
    // out-of-line definition to point at in an unoptimised build.
    auto unpack = [](bool high, __m128i a, __m128i b) {
        return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    };
    auto half = [&](bool high) {
        const __m128i hi =
            _mm_add_epi32(_mm_srai_epi32(unpack(high, zero, xk_hi), 16), _mm_srai_epi32(unpack(high, zero, ig_hi), 16));
        const __m128i lo = _mm_add_epi32(_mm_add_epi32(unpack(high, xk_lo, zero), unpack(high, ig_lo, zero)), round);
        return _mm_add_epi32(_mm_slli_epi32(hi, 1), _mm_srli_epi32(lo, 15));
    };
    return from_m128(_mm_packs_epi32(half(false), half(true)));
}

// The same as rescale_and_add on raw registers, for callers that know that x k and in g are not both
// 2^30 (only -32768 x -32768 reaches it): then xk + ig + 0x4000 fits 32 bits and one multiply-add
// per pair forms it, from the pairs (x, g) and (k, in). The lanes may be in any order, as long as all
// four operands share it. Callers that mix one input into several sums pair K with it once.
struct KInputPairs {
    __m128i low, high;
};
inline KInputPairs pair_k_with_input(__m128i k, __m128i in) {
    return {_mm_unpacklo_epi16(k, in), _mm_unpackhi_epi16(k, in)};
}
inline __m128i rescale_and_add_fast(__m128i x, const KInputPairs& k_in, __m128i gain) {
    const __m128i round = _mm_set1_epi32(0x4000);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(x, gain), k_in.low);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(x, gain), k_in.high);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 15), _mm_srai_epi32(_mm_add_epi32(hi, round), 15));
}
inline __m128i rescale_and_add_fast(__m128i x, __m128i k, __m128i in, __m128i gain) {
    return rescale_and_add_fast(x, pair_k_with_input(k, in), gain);
}

// VADDC of the fractions, then VADD of the integer parts with that carry, saturated once. Where the
// rate is not negative every term is, so saturating after each addition gives the same (`kRising`);
// where it is negative, rate + carry cannot overflow and is added in one saturating step.
//
// The fraction is kept with its top bit flipped: such values add as they are, and the unsigned
// comparison that finds the carry becomes a signed one.
inline __m128i flip_top_bits(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi16(-32768)); }
template <bool kRising>
inline void advance_flipped(__m128i& flipped_fraction, __m128i& integer, __m128i rate_fraction, __m128i rate_integer) {
    const __m128i sum = _mm_add_epi16(flipped_fraction, rate_fraction);
    const __m128i carry = _mm_cmpgt_epi16(flipped_fraction, sum);  // -1 where the fraction wrapped
    flipped_fraction = sum;
    integer = kRising ? _mm_subs_epi16(_mm_adds_epi16(integer, rate_integer), carry)
                      : _mm_adds_epi16(integer, _mm_sub_epi16(rate_integer, carry));
}
// The same for rates of any sign in each lane.
inline void advance(__m128i& fraction, __m128i& integer, __m128i rate_fraction, __m128i rate_integer) {
    __m128i rising_fraction = flip_top_bits(fraction), falling_fraction = rising_fraction;
    __m128i rising = integer, falling = integer;
    advance_flipped<true>(rising_fraction, rising, rate_fraction, rate_integer);
    advance_flipped<false>(falling_fraction, falling, rate_fraction, rate_integer);
    const __m128i negative = _mm_srai_epi16(rate_integer, 15);
    fraction = flip_top_bits(rising_fraction);
    integer = _mm_or_si128(_mm_and_si128(negative, falling), _mm_andnot_si128(negative, rising));
}
inline void advance(Vec& fraction, Vec& integer, const Vec& rate_fraction, const Vec& rate_integer) {
    __m128i f = to_m128(fraction), i = to_m128(integer);
    advance(f, i, to_m128(rate_fraction), to_m128(rate_integer));
    fraction = from_m128(f);
    integer = from_m128(i);
}

// Lanes 0-3 of left and right alternate into `lo`, lanes 4-7 into `hi`.
inline void interleave_lanes(const Vec& left, const Vec& right, Vec& lo, Vec& hi) {
    lo = from_m128(_mm_unpacklo_epi16(to_m128(left), to_m128(right)));
    hi = from_m128(_mm_unpackhi_epi16(to_m128(left), to_m128(right)));
}

// The per-lane accumulator with the multiply forms the commands use; `s` lanes are the first operand.
class Acc {
public:
    Vec vmudm(const Vec& s, const Vec& t) {
        for (int k = 0; k < 8; ++k) a_[k] = int64_t{s.e[k]} * static_cast<uint16_t>(t.e[k]);
        return high();
    }
    Vec vmadm(const Vec& s, const Vec& t) {
        for (int k = 0; k < 8; ++k) a_[k] = wrap48(a_[k] + int64_t{s.e[k]} * static_cast<uint16_t>(t.e[k]));
        return high();
    }
    Vec vmudn(const Vec& s, const Vec& t) {
        for (int k = 0; k < 8; ++k) a_[k] = int64_t{static_cast<uint16_t>(s.e[k])} * t.e[k];
        return low();
    }
    Vec vmadn(const Vec& s, const Vec& t) {
        for (int k = 0; k < 8; ++k) a_[k] = wrap48(a_[k] + int64_t{static_cast<uint16_t>(s.e[k])} * t.e[k]);
        return low();
    }
    // Both operands unsigned; the high half of the product is the whole accumulator and the result.
    // Written with the unsigned multiply itself: GCC 12 at -O2 vectorises the plain loop of this into a
    // signed high-half multiply, which gives 58 - 64 for 60252 x 0x40.
    Vec vmudl(const Vec& s, const Vec& t) {
        const Vec r = from_m128(_mm_mulhi_epu16(to_m128(s), to_m128(t)));
        for (int k = 0; k < 8; ++k) a_[k] = static_cast<uint16_t>(r.e[k]);
        return r;
    }
    Vec vmadh(const Vec& s, const Vec& t) {
        for (int k = 0; k < 8; ++k) a_[k] = wrap48(a_[k] + int64_t{s.e[k]} * t.e[k] * 65536);
        return high();
    }

private:
    Vec high() const {
        Vec r;
        for (int k = 0; k < 8; ++k) r.e[k] = clamp16(a_[k] >> 16);
        return r;
    }
    Vec low() const {
        Vec r;
        for (int k = 0; k < 8; ++k) r.e[k] = lowclamp(a_[k]);
        return r;
    }

    std::array<int64_t, 8> a_{};
};

// DMEM as the runtime stores it: 32-bit words in host order, so byte a is at a ^ 3 and an even
// halfword at a ^ 2. Values are big-endian in DMEM address order; every address wraps to 12 bits.
class Dmem {
public:
    explicit Dmem(uint8_t* m) : m_(m) {}

    const uint8_t* raw() const { return m_; }

    uint8_t read8(uint32_t a) const { return m_[(a & 0xFFF) ^ 3]; }
    void write8(uint32_t a, uint8_t v) { m_[(a & 0xFFF) ^ 3] = v; }

    uint16_t read16(uint32_t a) const {
        if ((a & 1) == 0) {
            uint16_t v;
            std::memcpy(&v, m_ + ((a & 0xFFF) ^ 2), 2);
            return v;
        }
        return static_cast<uint16_t>((read8(a) << 8) | read8(a + 1));
    }
    void write16(uint32_t a, uint16_t v) {
        if ((a & 1) == 0) {
            std::memcpy(m_ + ((a & 0xFFF) ^ 2), &v, 2);
            return;
        }
        write8(a, static_cast<uint8_t>(v >> 8));
        write8(a + 1, static_cast<uint8_t>(v));
    }
    uint32_t read32(uint32_t a) const { return (uint32_t{read16(a)} << 16) | read16(a + 2); }
    void write32(uint32_t a, uint32_t v) {
        write16(a, static_cast<uint16_t>(v >> 16));
        write16(a + 2, static_cast<uint16_t>(v));
    }

    // Sixteen aligned bytes as stored: elements in the order 1, 0, 3, 2, 5, 4, 7, 6.
    __m128i load_raw(uint32_t a) const { return _mm_load_si128(reinterpret_cast<const __m128i*>(m_ + (a & 0xFF0))); }
    void store_raw(uint32_t a, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(m_ + (a & 0xFF0)), v); }

    // Eight samples from a (element 0 at a). Aligned blocks swap the halfwords of each host word.
    __m128i load_lanes(uint32_t a) const {
        a &= 0xFFF;
        if ((a & 15) == 0) return swap_halfwords(_mm_load_si128(reinterpret_cast<const __m128i*>(m_ + a)));
        alignas(16) int16_t r[8];
        for (uint32_t k = 0; k < 8; ++k) r[k] = static_cast<int16_t>(read16(a + 2 * k));
        return _mm_load_si128(reinterpret_cast<const __m128i*>(r));
    }
    void store_lanes(uint32_t a, __m128i v) {
        a &= 0xFFF;
        if ((a & 15) == 0) {
            _mm_store_si128(reinterpret_cast<__m128i*>(m_ + a), swap_halfwords(v));
            return;
        }
        alignas(16) int16_t r[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(r), v);
        for (uint32_t k = 0; k < 8; ++k) write16(a + 2 * k, static_cast<uint16_t>(r[k]));
    }
    Vec load(uint32_t a) const { return from_m128(load_lanes(a)); }
    void store(uint32_t a, const Vec& v) { store_lanes(a, to_m128(v)); }

    // `count` elements from a (element 0 at a) into host order. From a word boundary on, a run up to the
    // end of DMEM is the stored words with their halfwords swapped.
    void read_elements(uint32_t a, int16_t* out, uint32_t count) const {
        a &= 0xFFF;
        uint32_t i = 0;
        if ((a & 1) == 0) {
            if ((a & 2) != 0 && count > 0) out[i++] = static_cast<int16_t>(read16(a));
            const uint32_t start = (a + 2 * i) & 0xFFF;
            const uint32_t run = std::min(count - i, (0x1000 - start) / 2);
            for (uint32_t k = 0; k + 8 <= run; k += 8, i += 8) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_ + start + 2 * k));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), swap_halfwords(w));
            }
        }
        for (; i < count; ++i) out[i] = static_cast<int16_t>(read16(a + 2 * i));
    }

    // `count` bytes from a in DMEM order. From a word boundary on, sixteen stored bytes at a time have
    // the bytes of each word reversed.
    void read_bytes(uint32_t a, uint8_t* out, uint32_t count) const {
        uint32_t i = 0;
        for (; i < count && ((a + i) & 3) != 0; ++i) out[i] = read8(a + i);
        for (;;) {
            const uint32_t at = (a + i) & 0xFFF;
            if (count - i < 16 || at > 0x1000 - 16) break;
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_ + at));
            const __m128i h = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_slli_epi16(h, 8), _mm_srli_epi16(h, 8)));
            i += 16;
        }
        for (; i < count; ++i) out[i] = read8(a + i);
    }

    // Sixteen bytes from s to d, all read before any is written.
    void move16(uint32_t s, uint32_t d) {
        s &= 0xFFF;
        d &= 0xFFF;
        if (((s | d) & 3) == 0 && s <= 0x1000 - 16 && d <= 0x1000 - 16) {
            // Whole words keep their byte order, so the stored bytes move as they are.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_ + d),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_ + s)));
            return;
        }
        uint8_t bytes[16];
        for (uint32_t i = 0; i < 16; ++i) bytes[i] = read8(s + i);
        for (uint32_t i = 0; i < 16; ++i) write8(d + i, bytes[i]);
    }
    void zero(uint32_t a, uint32_t count) {
        each_word_run(
            a, count, [&](uint32_t at, uint32_t) { write8(at, 0); },
            [&](uint32_t at, uint32_t, uint32_t bytes) { std::memset(m_ + at, 0, bytes); });
    }

    // DMA: `count` bytes between DMEM (wrapping) and RDRAM physical address `source`/`dest`, byte for
    // byte in RDRAM's order. Word-aligned runs on both sides are plain copies of the stored words.
    void copy_in(uint32_t dmem_address, const uint8_t* rdram, uint32_t source, uint32_t count) {
        if (((dmem_address ^ source) & 3) != 0) {
            for (uint32_t i = 0; i < count; ++i) write8(dmem_address + i, rdram[(source + i) ^ 3]);
            return;
        }
        each_word_run(
            dmem_address, count, [&](uint32_t at, uint32_t i) { write8(at, rdram[(source + i) ^ 3]); },
            [&](uint32_t at, uint32_t i, uint32_t bytes) { std::memcpy(m_ + at, rdram + source + i, bytes); });
    }
    void copy_out(uint32_t dmem_address, uint8_t* rdram, uint32_t dest, uint32_t count) const {
        if (((dmem_address ^ dest) & 3) != 0) {
            for (uint32_t i = 0; i < count; ++i) rdram[(dest + i) ^ 3] = read8(dmem_address + i);
            return;
        }
        each_word_run(
            dmem_address, count, [&](uint32_t at, uint32_t i) { rdram[(dest + i) ^ 3] = read8(at); },
            [&](uint32_t at, uint32_t i, uint32_t bytes) { std::memcpy(rdram + dest + i, m_ + at, bytes); });
    }

private:
    // Visits bytes a .. a + count - 1 in order: single bytes up to a word boundary and after the last
    // whole word, `byte(address, i)`, and whole words as runs that end at the end of DMEM at the latest,
    // `run(host offset, i, bytes)`, where i counts from a.
    template <typename Byte, typename Run>
    static void each_word_run(uint32_t a, uint32_t count, Byte byte, Run run) {
        uint32_t i = 0;
        for (; i < count && ((a + i) & 3) != 0; ++i) byte((a + i) & 0xFFF, i);
        while (count - i >= 4) {
            const uint32_t at = (a + i) & 0xFFF;
            const uint32_t bytes = std::min((count - i) & ~3u, 0x1000 - at);
            run(at, i, bytes);
            i += bytes;
        }
        for (; i < count; ++i) byte((a + i) & 0xFFF, i);
    }

    uint8_t* m_;
};

}  // namespace rsp
