// The game prints scores, timers and names through this; its output must match the console's to the
// character, including where it differs from a C library (alternate forms that add a prefix to zero,
// 'l' conversions that print 64 bits, digits of doubles taken from a scaled value in groups of eight).
#include "system/printf.hpp"

#include <algorithm>
#include <climits>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/os_replacements.hpp"
#include "system/calls.hpp"

namespace game {

using namespace fmt;

namespace {

// A view of the conversion record in emulated memory. Nothing is cached: every getter reads RDRAM
// and every setter writes it, which is how lib_fmt_engine, lib_fmt_field and the number routines
// pass results to each other with just the record's address. The setters are const because they
// change the record, not the view.
struct Spec {
    uint8_t* rdram;
    uint32_t addr;

    int32_t get(uint32_t off) const { return kiln::reads32(rdram, addr + off); }
    void set(uint32_t off, int32_t v) const { kiln::write32(rdram, addr + off, static_cast<uint32_t>(v)); }
    uint32_t flags() const { return kiln::read32(rdram, addr + spec::kFlags); }
    uint8_t qualifier() const { return kiln::read8(rdram, addr + spec::kQualifier); }
    uint32_t text() const { return kiln::read32(rdram, addr + spec::kText); }
    void set_text(uint32_t a) const { kiln::write32(rdram, addr + spec::kText, a); }
    uint64_t value() const { return kiln::read64(rdram, addr + spec::kValue); }
    void set_value(uint64_t v) const { kiln::write64(rdram, addr + spec::kValue, v); }
};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Counts, widths and precisions add up with the console's 32-bit wrap-around: a width or precision
// taken from a '*' argument reaches these sums unchecked.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Goes upward one byte at a time, so a destination that starts inside the source would read bytes
// already overwritten.
void copy_bytes(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) kiln::write8(rdram, dst + i, kiln::read8(rdram, src + i));
}

// Variadic arguments: words at the next 4-byte boundary, 64-bit values at the next 8-byte one.
uint32_t next_word(uint8_t* rdram, uint32_t ap_slot) {
    // The pointer lives in emulated memory, so an argument taken in lib_fmt_field also moves the
    // engine's position on.
    const uint32_t ap = (kiln::read32(rdram, ap_slot) + 3u) & ~3u;
    kiln::write32(rdram, ap_slot, ap + 4);
    return kiln::read32(rdram, ap);
}

uint64_t next_dword(uint8_t* rdram, uint32_t ap_slot) {
    // With the pointer at 0x80300004 the value is read at 0x80300008 and the pointer becomes
    // 0x80300010; the skipped word is the padding the caller left before a 64-bit argument.
    const uint32_t ap = (kiln::read32(rdram, ap_slot) + 7u) & ~7u;
    kiln::write32(rdram, ap_slot, ap + 8);
    return kiln::read64(rdram, ap);
}

// The runtime's 64-bit arithmetic, which stands where the library's helpers were.
uint64_t call_u64(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, uint64_t a, uint64_t b) {
    // Each operand travels as two 32-bit arguments, high half first.
    call_at(rdram, ctx, vram,
            {static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(a), static_cast<uint32_t>(b >> 32),
             static_cast<uint32_t>(b)});
    return kiln::result_u64(ctx);
}

// A minus sign wins over the plus flag, and plus wins over space. pre_len grows only when a
// character is written, so it stays the length of the prefix in buffer.
void sign_prefix(const Spec& s, uint32_t buffer, int32_t& pre_len, bool negative) {
    const uint32_t flags = s.flags();
    uint8_t c = 0;
    if (negative) {
        c = '-';
    } else if (flags & kFlagPlus) {
        c = '+';
    } else if (flags & kFlagSpace) {
        c = ' ';
    }
    if (c != 0) kiln::write8(s.rdram, buffer + static_cast<uint32_t>(pre_len++), c);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_memcpy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = kiln::arg_u32(ctx, 0);
    const uint32_t src = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 2);
    copy_bytes(rdram, dst, src, count);
    kiln::ret_u32(ctx, dst);
}

[[gnu::noinline, gnu::noipa]] void lib_strlen(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t str = kiln::arg_u32(ctx, 0);
    uint32_t n = 0;
    while (kiln::read8(rdram, str + n) != 0) ++n;
    kiln::ret_u32(ctx, n);
}

// The match is tested before the terminator, so a search for 0 returns the terminator's address
// and not 0. Callers that mean "is this one of the listed characters" must rule out 0 first, as
// lib_fmt_engine does for flags and qualifiers.
[[gnu::noinline, gnu::noipa]] void lib_strchr(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t str = kiln::arg_u32(ctx, 0);
    const uint8_t c = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    for (;; ++str) {
        const uint8_t here = kiln::read8(rdram, str);
        if (here == c) break;
        if (here == 0) {
            str = 0;
            break;
        }
    }
    kiln::ret_u32(ctx, str);
}

// Division truncates toward zero already, so the quotient and remainder are final. (The library's
// later correction for a negative quotient with a positive remainder would turn 7 / -2 into -2
// remainder 3; it is left out.)
[[gnu::noinline, gnu::noipa]] void lib_ldiv(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t result = kiln::arg_u32(ctx, 0);
    const int32_t n = kiln::arg_s32(ctx, 1);
    const int32_t d = kiln::arg_s32(ctx, 2);
    // C++ defines no result for a division by zero or for INT32_MIN / -1, whose quotient does not
    // fit; both go to the break first.
    if (d == 0 || (n == INT32_MIN && d == -1)) do_break(kLibLdiv);
    const int32_t q = n / d;
    // The remainder takes the sign of the dividend: 7 / -2 gives -3 and 1, -7 / 2 gives -3 and -1.
    const int32_t r = n - d * q;
    kiln::write32(rdram, result, static_cast<uint32_t>(q));
    kiln::write32(rdram, result + 4, static_cast<uint32_t>(r));
}

// Writes the 64-bit quotient at the result address and the remainder 8 bytes later. The dividend
// sits in a2 and a3 because a 64-bit argument starts at an even register, which leaves a1 unused;
// the divisor follows on the stack and is read before the frame opens, while the stack pointer is
// still the caller's.
[[gnu::noinline, gnu::noipa]] void lib_lldiv(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t result = kiln::arg_u32(ctx, 0);
    const uint64_t n = (uint64_t{kiln::arg_u32(ctx, 2)} << 32) | kiln::arg_u32(ctx, 3);
    const uint64_t d = (uint64_t{kiln::stack_arg_u32(rdram, ctx, 4)} << 32) | kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x20);
    const uint64_t q = call_u64(rdram, ctx, kDivS64, n, d);
    // Multiplying back gives the remainder without a second division, and with the dividend's
    // sign.
    const uint64_t r = n - call_u64(rdram, ctx, kMul64, d, q);
    kiln::write64(rdram, result, q);
    kiln::write64(rdram, result + 8, r);
}

// The output routine that lib_sprintf hands to the engine. Its return value is the address for the
// next piece, which the engine passes back in; it writes no terminator, as more pieces may follow.
[[gnu::noinline, gnu::noipa]] void lib_sprintf_append(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = kiln::arg_u32(ctx, 0);
    const uint32_t src = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kLibMemcpy, {dst, src, count});
    kiln::ret_u32(ctx, dst + count);
}

[[gnu::noinline, gnu::noipa]] void lib_sprintf(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = kiln::arg_u32(ctx, 0);
    const uint32_t format = kiln::arg_u32(ctx, 1);
    // The variadic arguments in registers join those on the stack in the caller's home slots.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    // Slots 8 and 12 lie directly below the fifth argument at sp + 16, so one pointer starting at
    // sp + 8 can walk all the variadic arguments. They must be filled before the engine reads
    // through it.
    kiln::write32(rdram, sp + 8, kiln::arg_u32(ctx, 2));
    kiln::write32(rdram, sp + 12, kiln::arg_u32(ctx, 3));
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t n = call_at_u32(rdram, ctx, kLibFmtEngine, {kLibSprintfAppend, dst, format, sp + 8});
    // The engine counts the characters it delivered, so dst + n is the byte after the last; the
    // terminator is not part of the returned length.
    kiln::write8(rdram, dst + n, 0);
    kiln::ret_u32(ctx, n);
}

// Walks the format: literal text goes straight to the output routine, and each '%' is parsed into
// flags, width, precision and qualifier, stored in the record and passed to lib_fmt_field. That
// call leaves lengths and zero counts in the record, from which the loop prints the field. The
// result is the number of characters accepted, also when the output routine stops early or the
// format ends inside a conversion.
[[gnu::noinline, gnu::noipa]] void lib_fmt_engine(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t output = kiln::arg_u32(ctx, 0);
    uint32_t out_arg = kiln::arg_u32(ctx, 1);
    uint32_t format = kiln::arg_u32(ctx, 2);
    const uint32_t args = kiln::arg_u32(ctx, 3);

    kiln::StackFrame frame(ctx, 0x78);
    // The record, the argument pointer and a 40-byte text buffer share this frame and are reused
    // for each conversion. A string argument is not copied into the buffer, so its length is not
    // bound by it.
    const Spec s{rdram, frame.base() + 0x10};
    const uint32_t ap_slot = frame.base() + 0x48;
    const uint32_t buffer = frame.base() + 0x50;
    kiln::write32(rdram, ap_slot, args);
    int32_t written = 0;

    // Hands a piece to the output routine; false once the routine asks to stop.
    auto put = [&](uint32_t text, int32_t n) {
        // An empty or negative length succeeds without a call, so the field code can list all its
        // pieces unconditionally.
        if (n <= 0) return true;
        const uint32_t next = kiln::call_u32(rdram, ctx, get_function(static_cast<int32_t>(output)),
                                             {out_arg, text, static_cast<uint32_t>(n)});
        // The refused piece is not counted: written changes only after the routine has accepted
        // it.
        if (next == 0) return false;
        out_arg = next;
        written = wrap(int64_t{written} + n);
        return true;
    };
    auto pad = [&](uint32_t text, int32_t n) {
        while (n > 0) {
            // The padding text supplies at most kPaddingChunk characters per call, so a wider
            // field takes several calls, the last with what remains.
            const int32_t m = std::min<int32_t>(n, kPaddingChunk);
            if (!put(text, m)) return false;
            n -= m;
        }
        return true;
    };
    auto read_count = [&](int32_t& value) {
        for (uint8_t c = kiln::read8(rdram, format); is_digit(c); c = kiln::read8(rdram, ++format)) {
            // Digits past the limit are consumed but ignored: "12345" gives 1234, since the check
            // comes before the multiplication. No count written in the format can exceed 9989.
            if (value < 999) value = value * 10 + (c - '0');
        }
    };
    auto finish = [&] { kiln::ret_s32(ctx, written); };

    for (;;) {
        uint32_t end = format;
        while (true) {
            const uint8_t c = kiln::read8(rdram, end);
            if (c == 0 || c == '%') break;
            ++end;
        }
        // Two conversions in a row make this run empty, which put accepts without calling the
        // output routine.
        if (!put(format, static_cast<int32_t>(end - format))) return finish();
        if (kiln::read8(rdram, end) == 0) return finish();
        format = end + 1;

        uint32_t flags = 0;
        for (uint8_t c = kiln::read8(rdram, format); c != 0; c = kiln::read8(rdram, ++format)) {
            // The loop ends at c == 0 before this call, because the search would find the
            // terminator and take it for a flag.
            const uint32_t at = call_at_u32(rdram, ctx, kLibStrchr, {kFlagChars, c});
            if (at == 0) break;
            // The flag words run parallel to the flag characters: the third character, at offset
            // 2, selects the word at byte 8. A repeated flag changes nothing.
            flags |= kiln::read32(rdram, kFlagWords + 4 * (at - kFlagChars));
        }

        int32_t width = 0;
        if (kiln::read8(rdram, format) == '*') {
            width = static_cast<int32_t>(next_word(rdram, ap_slot));
            if (width < 0) {
                // A '*' width of -5 means width 5, left-aligned. Negating as unsigned avoids
                // signed overflow for INT32_MIN, which stays negative and so pads nothing.
                width = static_cast<int32_t>(0u - static_cast<uint32_t>(width));
                flags |= kFlagLeft;
            }
            ++format;
        } else {
            read_count(width);
        }

        // -1 stands for no precision, which differs from 0: a lone '.' means 0. A negative '*'
        // value is stored as it is and also counts as none, because the conversions test for
        // precision < 0.
        int32_t precision = -1;
        if (kiln::read8(rdram, format) == '.') {
            ++format;
            if (kiln::read8(rdram, format) == '*') {
                precision = static_cast<int32_t>(next_word(rdram, ap_slot));
                ++format;
            } else {
                precision = 0;
                read_count(precision);
            }
        }

        uint8_t qualifier = 0;
        const uint8_t q = kiln::read8(rdram, format);
        if (q != 0 && call_at_u32(rdram, ctx, kLibStrchr, {kQualifierChars, q}) != 0) {
            qualifier = q;
            ++format;
            if (q == 'l' && kiln::read8(rdram, format) == 'l') {
                // "ll" is folded into 'L', the one qualifier for which lib_fmt_field fetches a
                // 64-bit integer.
                qualifier = 'L';
                ++format;
            }
        }

        const uint8_t code = kiln::read8(rdram, format);
        if (code == 0) return finish();

        s.set(spec::kFlags, static_cast<int32_t>(flags));
        s.set(spec::kWidth, width);
        s.set(spec::kPrecision, precision);
        kiln::write8(rdram, s.addr + spec::kQualifier, qualifier);
        // Stored before the call because 'n' reports the characters delivered up to this point.
        s.set(spec::kWritten, written);
        // The slot's address is passed, not its content, so the next conversion continues after
        // the arguments taken here.
        call_at(rdram, ctx, kLibFmtField, {s.addr, ap_slot, code, buffer});

        const int32_t pre_len = s.get(spec::kPreLen);
        const int32_t pre_zeros = s.get(spec::kPreZeros);
        const int32_t text_len = s.get(spec::kTextLen);
        const int32_t text_zeros = s.get(spec::kTextZeros);
        const int32_t tail_len = s.get(spec::kTailLen);
        const int32_t tail_zeros = s.get(spec::kTailZeros);
        const uint32_t text = s.text();
        const uint32_t field_flags = s.flags();
        // What is left of the width after all pieces: "%6d" of -42 has a 1-character prefix and 2
        // digits, leaving 3 spaces. If the number routine has already filled the field with zeros,
        // this comes to 0.
        width = wrap(int64_t{s.get(spec::kWidth)} -
                     (int64_t{pre_len} + pre_zeros + text_len + text_zeros + tail_len + tail_zeros));

        const bool left = (field_flags & kFlagLeft) != 0;
        // The order is the layout of the field: spaces, prefix, zeros, text, zeros, tail, zeros,
        // spaces. The && chain stops at the first refused piece. The tail has no address of its
        // own; it must directly follow the text in memory.
        const bool ok = (left || pad(kWidthPadding, width)) && put(buffer, pre_len) && pad(kZeroPadding, pre_zeros) &&
                        put(text, text_len) && pad(kZeroPadding, text_zeros) &&
                        put(text + static_cast<uint32_t>(text_len), tail_len) && pad(kZeroPadding, tail_zeros) &&
                        (!left || pad(kWidthPadding, width));
        if (!ok) return finish();
        ++format;
    }
}

// Takes the arguments for one conversion and describes its output in the record, printing nothing
// itself. Single characters and signs go into the buffer as the prefix, numbers are passed on to
// lib_fmt_integer or lib_fmt_float, and a string is referred to where it lies.
[[gnu::noinline, gnu::noipa]] void lib_fmt_field(uint8_t* rdram, RegisterContext* ctx) {
    const Spec s{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t ap_slot = kiln::arg_u32(ctx, 1);
    const uint8_t code = static_cast<uint8_t>(kiln::arg_u32(ctx, 2));
    const uint32_t buffer = kiln::arg_u32(ctx, 3);

    // The lengths and zero counts are consecutive words. The record still holds those of the
    // previous conversion, and most branches set only a few, so all must start at 0.
    for (uint32_t off = spec::kPreLen; off <= spec::kTailZeros; off += 4) s.set(off, 0);
    int32_t pre_len = 0;
    const uint8_t qualifier = s.qualifier();
    const uint32_t flags = s.flags();

    // Digits go right behind the prefix in the same buffer. The prefix length has to be in the
    // record before the call, as lib_fmt_integer subtracts it when it fills the width with zeros.
    auto digits_after_prefix = [&](uint8_t as) {
        s.set(spec::kPreLen, pre_len);
        s.set_text(buffer + static_cast<uint32_t>(pre_len));
        call_at(rdram, ctx, kLibFmtInteger, {s.addr, as});
    };

    switch (code) {
        case 'c':
            // The character is delivered as the prefix, with a text length of 0. It has a length
            // rather than a terminator, so a 0 byte is output too.
            kiln::write8(rdram, buffer + static_cast<uint32_t>(pre_len++),
                         static_cast<uint8_t>(next_word(rdram, ap_slot)));
            break;
        case 'd':
        case 'i': {
            uint64_t v;
            if (qualifier == 'L') {
                v = next_dword(rdram, ap_slot);
            } else if (qualifier == 'h') {
                // Only the low 16 bits count: an argument of 0x1FFFF prints as -1.
                v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(next_word(rdram, ap_slot))));
            } else {
                v = kiln::sext32(next_word(rdram, ap_slot));
            }
            s.set_value(v);
            // The sign is decided here and written as prefix; lib_fmt_integer later takes the
            // magnitude from the same stored value.
            sign_prefix(s, buffer, pre_len, static_cast<int64_t>(v) < 0);
            digits_after_prefix(code);
            return;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v;
            if (qualifier == 'L') {
                v = next_dword(rdram, ap_slot);
            } else if (qualifier == 'h') {
                v = next_word(rdram, ap_slot) & 0xFFFFu;
            } else if (qualifier == 'l') {
                // Sign extension comes before the unsigned printing: 0xFFFFFFFF prints as
                // 18446744073709551615 with "%lu" but as 4294967295 with "%u".
                v = kiln::sext32(next_word(rdram, ap_slot));
            } else {
                v = next_word(rdram, ap_slot);
            }
            s.set_value(v);
            // The value is not looked at, so "%#x" of 0 gives "0x0" and "%#o" of 0 gives "00".
            if (flags & kFlagAlternate) {
                kiln::write8(rdram, buffer + static_cast<uint32_t>(pre_len++), '0');
                if (code == 'x' || code == 'X') kiln::write8(rdram, buffer + static_cast<uint32_t>(pre_len++), code);
            }
            digits_after_prefix(code);
            return;
        }
        case 'p':
            // Sign-extended to 64 bits and printed in lower-case hex without a prefix: 0x80300000
            // becomes ffffffff80300000.
            s.set_value(kiln::sext32(next_word(rdram, ap_slot)));
            digits_after_prefix('x');
            return;
        case 's': {
            const uint32_t str = next_word(rdram, ap_slot);
            s.set_text(str);
            // A string argument outside the emulated memory (a null pointer above all) prints as empty.
            int32_t len = kiln::in_rdram(str, 1) ? static_cast<int32_t>(call_at_u32(rdram, ctx, kLibStrlen, {str})) : 0;
            const int32_t precision = s.get(spec::kPrecision);
            // The precision only shortens: "%.3s" of "abcde" prints "abc". The length was measured
            // up to the terminator first, so the string needs one even when a precision is given.
            if (precision >= 0 && precision < len) len = precision;
            s.set(spec::kTextLen, len);
            break;
        }
        case 'n': {
            const uint32_t target = next_word(rdram, ap_slot);
            const int32_t count = s.get(spec::kWritten);
            if (qualifier == 'h') {
                kiln::write16(rdram, target, static_cast<uint16_t>(count));
            } else if (qualifier == 'L') {
                // The 64-bit count is stored high word first; the count itself has 32 bits, so the
                // high word is 0.
                kiln::write32(rdram, target, 0);
                kiln::write32(rdram, target + 4, static_cast<uint32_t>(count));
            } else {
                kiln::write32(rdram, target, static_cast<uint32_t>(count));
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            const uint64_t bits = next_dword(rdram, ap_slot);
            s.set_value(bits);
            // Bit 63 decides, not a comparison with zero, so -0.0 also gets its minus sign.
            sign_prefix(s, buffer, pre_len, (bits >> 63) != 0);
            s.set(spec::kPreLen, pre_len);
            s.set_text(buffer + static_cast<uint32_t>(pre_len));
            call_at(rdram, ctx, kLibFmtFloat, {s.addr, code});
            return;
        }
        case '%':
            kiln::write8(rdram, buffer + static_cast<uint32_t>(pre_len++), '%');
            break;
        default:
            kiln::write8(rdram, buffer + static_cast<uint32_t>(pre_len++), code);
            break;
    }
    // Reached by the branches that break; for 's' and 'n' the prefix length is still 0.
    s.set(spec::kPreLen, pre_len);
}

// Produces the digits from the last to the first in a host array, then copies them to the text
// address set by lib_fmt_field. Leading zeros are only counted in the record; the engine prints
// them between prefix and digits.
[[gnu::noinline, gnu::noipa]] void lib_fmt_integer(uint8_t* rdram, RegisterContext* ctx) {
    const Spec s{rdram, kiln::arg_u32(ctx, 0)};
    const uint8_t code = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t division = frame.base() + 0x18;

    const uint32_t base = code == 'o' ? 8 : (code == 'x' || code == 'X') ? 16 : 10;
    const uint32_t table = code == 'X' ? kDigitsUpper : kDigits;
    uint64_t v = s.value();
    // Unsigned negation also works for the most negative 64-bit value, whose magnitude of 2^63 has
    // no signed form.
    if ((code == 'd' || code == 'i') && static_cast<int64_t>(v) < 0) v = 0 - v;
    const int32_t precision = s.get(spec::kPrecision);

    // The longest case is a 64-bit value in octal, 22 digits.
    constexpr int kRoom = 24;
    uint8_t digits[kRoom];
    int at = kRoom;
    // Value 0 with precision 0 prints no digit at all; any other zero gets its single '0' here,
    // since the loop below does not run for it. The first step divides unsigned because v may have
    // its top bit set. Divided by at least 8, it then fits the signed division below.
    if (v != 0 || precision != 0) {
        const uint64_t d = call_u64(rdram, ctx, kRemU64, v, base);
        digits[--at] = kiln::read8(rdram, table + static_cast<uint32_t>(d));
        v = call_u64(rdram, ctx, kDivU64, v, base);
    }
    while (static_cast<int64_t>(v) > 0 && at > 0) {
        // The 0 after the result address fills the unused a1, so that v lands in a2 and a3 and the
        // base in the two stack words.
        call_at(rdram, ctx, kLibLldiv,
                {division, 0, static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v), 0, base});
        v = kiln::read64(rdram, division);
        const uint64_t d = kiln::read64(rdram, division + 8);
        digits[--at] = kiln::read8(rdram, table + static_cast<uint32_t>(d));
    }

    const int32_t text_len = kRoom - at;
    const uint32_t text = s.text();
    for (int32_t i = 0; i < text_len; ++i) kiln::write8(rdram, text + static_cast<uint32_t>(i), digits[at + i]);
    s.set(spec::kTextLen, text_len);

    const int32_t pre_len = s.get(spec::kPreLen);
    int32_t pre_zeros = 0;
    // Precision is the minimum number of digits: "%.5d" of 42 gets 3 zeros.
    if (text_len < precision) pre_zeros = precision - text_len;
    // Zero fill applies only without a precision and without left alignment. "%06d" of -42 leaves
    // 6 - 1 - 2 = 3 zeros, giving "-00042".
    if (precision < 0 && (s.flags() & (kFlagLeft | kFlagZero)) == kFlagZero) {
        const int32_t fill = wrap(int64_t{s.get(spec::kWidth)} - pre_len - text_len);
        if (fill > 0) pre_zeros = fill;
    }
    s.set(spec::kPreZeros, pre_zeros);
}

// Scales the value by a power of ten so that its leading digits form an integer part of at most
// eight digits, extracts digits in groups of eight, and rounds them in decimal. What reaches
// lib_fmt_float_layout is a digit string without leading zeros, its length, and the decimal
// exponent of its first digit.
[[gnu::noinline, gnu::noipa]] void lib_fmt_float(uint8_t* rdram, RegisterContext* ctx) {
    const Spec s{rdram, kiln::arg_u32(ctx, 0)};
    const uint8_t code = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t division = frame.base() + 0x18;
    const uint32_t digits = frame.base() + 0x20;  // a '0' and up to 24 digits

    const bool general = code == 'g' || code == 'G';
    int32_t precision = s.get(spec::kPrecision);
    if (precision < 0) {
        precision = 6;
    } else if (precision == 0 && general) {
        precision = 1;
    }
    // Written back because lib_fmt_float_layout reads the precision from the record.
    s.set(spec::kPrecision, precision);

    const uint64_t bits = s.value();
    const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & 0x7FFu;
    // Infinity and NaN bypass the layout, which is also where the zero flag is applied, so these
    // texts are padded with spaces. A sign already in the prefix stays.
    if (exponent_field == 0x7FF) {
        const bool nan = (bits & 0xFFFFFFFFFFFFFull) != 0;
        copy_bytes(rdram, s.text(), nan ? kNanText : kInfinityText, 3);
        s.set(spec::kTextLen, 3);
        return;
    }

    int32_t significant = 0;
    int32_t exponent = 0;
    uint32_t first = digits + 1;
    // This '0' in front of the digits leaves room for a carry when rounding turns 9.96 into 10.0.
    kiln::write8(rdram, digits, '0');
    if (exponent_field != 0) {
        double v = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));
        // 30103 / 100000 approximates log10(2), which turns the binary exponent into a decimal
        // one; both branches below then move e down to a multiple of 4. For 1.0 the field is 1023,
        // e is -4 and v becomes 10000. For 123456.0 e starts at 1, is cut to 0, and v stays as it
        // is.
        int32_t e = (static_cast<int32_t>(exponent_field) - 1022) * 30103 / 100000 - 4;
        if (e < 0) {
            int32_t n = (3 - e) & ~3;
            e = -n;
            for (uint32_t i = 0; n > 0; n >>= 1, ++i) {
                // Binary exponentiation: bit i of n selects entry i, which holds 10 to the power
                // 2^i.
                if (n & 1) v = v * kiln::readf64(rdram, kPowersOfTen + 8 * i);
            }
        } else if (e > 0) {
            e &= ~3;
            double factor = 1.0;
            int32_t n = e;
            for (uint32_t i = 0; n > 0; n >>= 1, ++i) {
                if (n & 1) factor = factor * kiln::readf64(rdram, kPowersOfTen + 8 * i);
            }
            v = v / factor;
        }

        // How many digits to extract, counting the leading zeros of the first group. With 'f' it
        // depends on the magnitude and may be negative for tiny values: "%f" of 1e-20 has e = -24
        // and wants 6 - 24 + 10 = -8, so no group is made and the result prints as zeros.
        int32_t wanted = code == 'f' ? wrap(int64_t{precision} + e + 10) : wrap(int64_t{precision} + 6);
        if (wanted > 19) wanted = 19;
        constexpr uint32_t kMaxDigits = 24;
        uint32_t end = digits + 1;
        while (wanted > 0 && v > 0.0 && end < digits + 1 + kMaxDigits) {
            int32_t part = kiln::trunc_w(v);
            wanted -= 8;
            // The scaled value can have as few as three integer digits. Its leading zeros are no digits
            // of the number: counting them would leave an exponent form of a short precision without
            // the digit that decides its rounding (0.09648 printed "9.64e-02" where C prints "9.65e-02").
            if (end == digits + 1) {
                // For 0.09648 under "%.2e" v is 964.8 and wanted has dropped from 8 to 0. The five
                // leading zeros of 00000964 raise it to 5, so a second group is extracted.
                for (int32_t rest = part; rest < 10000000 && wanted < 19; rest *= 10) ++wanted;
            }
            // Removes the digits just taken and shifts the next eight in front of the decimal
            // point.
            if (wanted > 0) v = (v - static_cast<double>(part)) * kiln::readf64(rdram, kEightDigitScale);
            // The remainders by 10 come out last digit first, so the group is filled from its end;
            // a short part gets leading zeros, 964 becoming 00000964.
            for (uint32_t k = 8; k > 0; --k) {
                call_at(rdram, ctx, kLibLdiv, {division, static_cast<uint32_t>(part), 10});
                part = kiln::reads32(rdram, division);
                kiln::write8(rdram, end + k - 1, static_cast<uint8_t>('0' + kiln::reads32(rdram, division + 4)));
            }
            end += 8;
        }

        significant = static_cast<int32_t>(end - first);
        // The first character of the first group is worth 10^(e + 7). Each zero stripped below
        // lowers that by one: 1.0 starts at 3 as 00010000 and ends at 0.
        exponent = e + 7;
        while (significant > 0 && kiln::read8(rdram, first) == '0') {
            ++first;
            --significant;
            --exponent;
        }

        // Number of digits that survive rounding. For 'f' these are the exponent + 1 digits before
        // the point plus the precision, for 'e' one digit plus the precision, for 'g' the
        // precision itself.
        int32_t keep = code == 'f'                    ? wrap(int64_t{precision} + exponent + 1)
                       : (code == 'e' || code == 'E') ? wrap(int64_t{precision} + 1)
                                                      : precision;
        if (keep > significant) keep = significant;
        // A first kept place just past the last printed one still rounds ("%.0f" of 0.6 is "1").
        if (keep >= 0) {
            if (keep < significant && kiln::read8(rdram, first + static_cast<uint32_t>(keep)) >= '5') {
                // Nines that would carry are dropped rather than turned into zeros: 1.2996 under
                // "%.3f" keeps 1299, becomes 13, and the layout supplies the zeros of 1.300.
                int32_t j = keep;
                while (j > 0 && kiln::read8(rdram, first + static_cast<uint32_t>(j - 1)) == '9') --j;
                if (j == 0) {
                    // Only nines were kept, or nothing: the carry becomes a new leading 1, one
                    // place higher. 9.96 under "%.1f" becomes 1 with exponent 1, printed as 10.0.
                    --first;
                    kiln::write8(rdram, first, '1');
                    significant = 1;
                    ++exponent;
                } else {
                    const uint32_t last = first + static_cast<uint32_t>(j - 1);
                    kiln::write8(rdram, last, static_cast<uint8_t>(kiln::read8(rdram, last) + 1));
                    significant = j;
                }
            } else {
                significant = keep;
                // Trailing zeros are dropped so that 'g' can tell from the length how many
                // decimals it needs.
                while (significant > 0 && kiln::read8(rdram, first + static_cast<uint32_t>(significant - 1)) == '0') {
                    --significant;
                }
            }
        } else {
            // A negative length tells the layout that the number has no printable digit.
            significant = keep;
        }
    }

    call_at(rdram, ctx, kLibFmtFloatLayout,
            {s.addr, code, first, static_cast<uint32_t>(significant), static_cast<uint32_t>(exponent)});
}

// Arranges the digits as fixed or exponent notation in two stretches of characters, each followed
// by a count of zeros that the engine prints. Long zero runs therefore take no room in the buffer.
// n1 and z1 describe the text and the zeros after it, n2 and z2 the tail, which starts at t + n1.
[[gnu::noinline, gnu::noipa]] void lib_fmt_float_layout(uint8_t* rdram, RegisterContext* ctx) {
    const Spec s{rdram, kiln::arg_u32(ctx, 0)};
    uint8_t code = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    uint32_t p = kiln::arg_u32(ctx, 2);
    int32_t k = kiln::arg_s32(ctx, 3);
    int32_t x = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 4));

    if (k <= 0) {
        p = kNoDigitsText;
        k = 1;
    }
    const uint32_t flags = s.flags();
    const bool alternate = (flags & kFlagAlternate) != 0;
    const bool general = code == 'g' || code == 'G';
    int32_t precision = s.get(spec::kPrecision);
    const uint32_t t = s.text();
    int32_t n1 = 0;
    int32_t z1 = 0;
    int32_t n2 = 0;
    int32_t z2 = 0;
    auto put = [&](uint8_t c) { kiln::write8(rdram, t + static_cast<uint32_t>(n1++), c); };
    auto put_digits = [&](uint32_t from, int32_t count) {
        copy_bytes(rdram, t + static_cast<uint32_t>(n1), from, static_cast<uint32_t>(count));
        n1 += count;
    };

    // 'g' uses fixed notation for exponents from -4 up to below the precision. From here on x is
    // the number of digits before the decimal point.
    if (code == 'f' || (general && -4 <= x && x < precision)) {
        x = wrap(int64_t{x} + 1);
        if (general) {
            if (!alternate && k < precision) precision = k;
            // Turns significant digits into decimals: 1234.5 under "%g" has k = 5 and x = 4,
            // leaving 1 decimal. Without the '#' flag k has already replaced a larger precision,
            // so no trailing zeros appear.
            precision = wrap(int64_t{precision} - x);
            if (precision < 0) precision = 0;
        }
        if (x <= 0) {
            put('0');
            if (precision > 0 || alternate) put('.');
            // 0.05 under "%.3f" arrives with x = -1: text "0.", one zero, tail "5", one zero,
            // together "0.050".
            z1 = std::min(wrap(-int64_t{x}), precision);
            precision -= z1;
            n2 = std::min(precision, k);
            copy_bytes(rdram, t + static_cast<uint32_t>(n1), p, static_cast<uint32_t>(n2));
            z2 = precision - n2;
        } else if (k < x) {
            put_digits(p, k);
            // The number has more integer places than digits: 1200 under "%.2f" is text "12", two
            // zeros, tail ".", two zeros. The point has to go into the tail because the zeros come
            // before it.
            z1 = x - k;
            if (precision > 0 || alternate) {
                kiln::write8(rdram, t + static_cast<uint32_t>(n1), '.');
                n2 = 1;
            }
            z2 = precision;
        } else {
            put_digits(p, x);
            if (precision > 0 || alternate) put('.');
            // The point falls within or right after the digits: 12.5 under "%.3f" writes "12.5"
            // and leaves two zeros to count.
            const int32_t more = std::min(precision, k - x);
            put_digits(p + static_cast<uint32_t>(x), more);
            z1 = precision - more;
        }
    } else {
        if (general) {
            if (k < precision) precision = k;
            // One of the significant digits stands before the point, so the decimals are one
            // fewer: 1234567 under "%g" gives 1.23457e+06.
            if (--precision < 0) precision = 0;
            code = code == 'g' ? 'e' : 'E';
        }
        put(kiln::read8(rdram, p));
        if (precision > 0 || alternate) put('.');
        const int32_t more = std::min(precision, k - 1);
        put_digits(p + 1, more);
        z1 = precision - more;

        // Taken only once n1 is final, since the exponent must start right after the digits: 1500
        // under "%.3e" is text "1.5", two zeros and tail "e+03".
        const uint32_t tail = t + static_cast<uint32_t>(n1);
        auto tail_put = [&](uint8_t c) { kiln::write8(rdram, tail + static_cast<uint32_t>(n2++), c); };
        tail_put(code);
        tail_put(x < 0 ? '-' : '+');
        const uint32_t m = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
        if (m >= 1000) tail_put(static_cast<uint8_t>('0' + m / 1000 % 10));
        if (m >= 100) tail_put(static_cast<uint8_t>('0' + m / 100 % 10));
        // At least two exponent digits are written; the thousands and hundreds appear only when
        // needed.
        tail_put(static_cast<uint8_t>('0' + m / 10 % 10));
        tail_put(static_cast<uint8_t>('0' + m % 10));
    }

    s.set(spec::kTextLen, n1);
    s.set(spec::kTextZeros, z1);
    s.set(spec::kTailLen, n2);
    s.set(spec::kTailZeros, z2);
    // Zero fill goes between sign and digits: "%08.2f" of -3.5 has 1 + 3 + 1 characters, so 3
    // zeros make "-0003.50".
    if ((flags & (kFlagLeft | kFlagZero)) == kFlagZero) {
        const int32_t fill = wrap(int64_t{s.get(spec::kWidth)} - (int64_t{s.get(spec::kPreLen)} + n1 + z1 + n2 + z2));
        if (fill > 0) s.set(spec::kPreZeros, fill);
    }
}

}  // namespace game
