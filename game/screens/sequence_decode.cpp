/*
 * Turns one command into values in the operand registers and reports how many bytes it took. The
 * entry point picks one of two instances of the same decoder by how close the command lies to the
 * end of memory: one reads operands directly, the other checks each address. Both read through a
 * cursor whose offset doubles as the command's length, so a case must consume exactly the bytes
 * its opcode owns or the next command starts at the wrong place. Registers that a command does not
 * write keep their earlier values, which is why optional operands come with presence bytes.
 */
#include "screens/sequence_decode.hpp"

#include "kiln/gamecode.hpp"

namespace game {

namespace {

using namespace seq;

// Reads the bytes of one command in order from its opcode.
// Commands that start this far inside the window are read without checking each byte; the longest
// fixed-size command has 15 bytes, and texts always check.
constexpr uint32_t kUncheckedMargin = 64;

// p stays at the opcode while next is the offset of the byte to read. It starts at 1 because the
// opcode is read separately, and after the last operand it equals the command's length.
template <bool Checked>
struct Cursor {
    const uint8_t* rdram;
    uint32_t p;
    uint32_t next = 1;

    [[gnu::always_inline]] uint8_t byte_at(uint32_t a) const {
        // One unsigned comparison covers both ends: an address below the base wraps to a huge
        // number and fails as well.
        return a - kiln::kKseg0Base < kiln::kRdramCommittedSize ? kiln::read8(rdram, a) : 0;
    }
    [[gnu::always_inline]] uint8_t u8() {
        const uint32_t a = p + next++;
        return Checked ? byte_at(a) : kiln::read8(rdram, a);
    }
    // Checks the address in both instances, since a text can run past any fixed margin.
    [[gnu::always_inline]] uint8_t checked_u8() { return byte_at(p + next++); }
    [[gnu::always_inline]] uint16_t u16() {
        // The high byte is read in a statement of its own, because the order of two u8 calls
        // inside one expression would not be fixed.
        const uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    // A signed big-endian field of 1 to 3 bytes, sign-extended from its top bit.
    [[gnu::always_inline]] int32_t signed_field(uint32_t bytes) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < bytes; ++i) v = (v << 8) | u8();
        // Moves the field's top bit to bit 31, so that the signed shift back copies it down: the
        // single byte 0xFE becomes 0xFE000000 and then -2. A size of 0 would shift by 32, which
        // C++ leaves undefined, so callers must ask for at least one byte.
        const uint32_t shift = 32 - 8 * bytes;
        return static_cast<int32_t>(v << shift) >> shift;
    }
    [[gnu::always_inline]] int32_t s16() { return signed_field(2); }
    [[gnu::always_inline]] int32_t s24() { return signed_field(3); }
};

// Tables are needed because the registers are not in component order: Z lies below Y, and the
// third presence and value bytes lie before the second.
constexpr uint32_t kXyz[3] = {kX, kY, kZ};
constexpr uint32_t kPresence[3] = {kP1, kP2, kP3};
constexpr uint32_t kByteValues[3] = {kV1, kV2, kV3};
constexpr uint32_t kPosDivisors[3] = {kScalePosX, kScalePosY, kScalePosZ};
constexpr uint32_t kVecDivisors[3] = {kScaleVecX, kScaleVecY, kScaleVecZ};

// The divisor is passed as an address, not as a value. Raw fields have at most 24 bits and convert
// to float exactly, so the division is the one step that rounds.
float scaled(const uint8_t* rdram, int32_t v, uint32_t divisor) {
    return static_cast<float>(v) / kiln::readf32(rdram, divisor);
}

template <bool Checked>
[[gnu::always_inline]] inline void write_colour3(uint8_t* rdram, Cursor<Checked>& c) {
    kiln::write8(rdram, kRed, c.u8());
    kiln::write8(rdram, kGreen, c.u8());
    kiln::write8(rdram, kBlue, c.u8());
}

// Opcodes 3 and 4: a flag byte naming the size of each of X, Y, Z, then an angle and a second operand.
template <bool Checked>
[[gnu::always_inline]] inline void decode_flagged_position(uint8_t* rdram, Cursor<Checked>& c) {
    // The low six bits hold three sizes of 0 to 3 bytes, X lowest. For example, 0x42 means two
    // bytes of X, no Y or Z, then a 16-bit angle. With every part at its largest the command takes
    // 1 + 1 + 9 + 2 + 2 = 15 bytes.
    const uint8_t flags = c.u8();
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t bytes = (flags >> (2 * i)) & 3u;
        const int32_t v = bytes != 0 ? c.signed_field(bytes) : 0;
        // A zero field stores 0.0 without the division, so a zero divisor cannot give NaN.
        kiln::writef32(rdram, kXyz[i], v != 0 ? scaled(rdram, v, kPosDivisors[i]) : 0.0f);
    }
    if ((flags & 0x40u) != 0) {
        kiln::write16(rdram, kAngle, c.u16());
        kiln::write8(rdram, kAnglePresent, 1);
    } else {
        // Just the value is reset here; decode has already cleared kAnglePresent for this command.
        kiln::write16(rdram, kAngle, 0);
    }
    if ((flags & 0x80u) != 0) {
        kiln::write16(rdram, kSecond, c.u16());
        kiln::write8(rdram, kSecondPresent, 1);
    } else {
        // The reverse of the angle: the presence byte is cleared and kSecond keeps its old value.
        kiln::write8(rdram, kSecondPresent, 0);
    }
}

// Opcode 5: a 16-bit value for each non-zero bit pair of the flag byte.
template <bool Checked>
[[gnu::always_inline]] inline void decode_vector(uint8_t* rdram, Cursor<Checked>& c) {
    const uint8_t flags = c.u8();
    for (uint32_t i = 0; i < 3; ++i) {
        // Any non-zero pair means 16 bits here, unlike opcodes 3 and 4, where the pair is the
        // size. An absent component leaves its float register stale, so readers must look at the
        // presence byte.
        const bool present = ((flags >> (2 * i)) & 3u) != 0;
        if (present) kiln::writef32(rdram, kXyz[i], scaled(rdram, c.s16(), kVecDivisors[i]));
        kiln::write8(rdram, kPresence[i], present ? 1 : 0);
    }
}

// Opcode 7: a byte for each of the flag bits 0, 2 and 4.
template <bool Checked>
[[gnu::always_inline]] inline void decode_bytes(uint8_t* rdram, Cursor<Checked>& c) {
    const uint8_t flags = c.u8();
    for (uint32_t i = 0; i < 3; ++i) {
        // Tests the low bit of each pair alone, so a flag byte of 0x02 brings no operand.
        const bool present = ((flags >> (2 * i)) & 1u) != 0;
        kiln::write8(rdram, kByteValues[i], present ? c.u8() : 0);
        kiln::write8(rdram, kPresence[i], present ? 1 : 0);
    }
}

template <bool Checked>
[[gnu::always_inline]] inline uint16_t decode(uint8_t* rdram, uint32_t p, uint16_t slot_type) {
    Cursor<Checked> c{rdram, p};
    const uint8_t op = c.byte_at(p);
    kiln::write8(rdram, kOpcode, op);
    kiln::write8(rdram, kAnglePresent, 0);
    switch (op) {
        case 0:
            // The end is reported as length 0, not 1, which sets it apart from a command without
            // operands.
            return 0;
        case 1:
            kiln::write16(rdram, kWait, c.u16());
            break;
        case 2:
            // A one-byte form of a wait of one frame.
            kiln::write16(rdram, kWait, 1);
            break;
        case 3:
        case 4:
            decode_flagged_position(rdram, c);
            break;
        case 5:
            decode_vector(rdram, c);
            break;
        case 6:
        case 35:
        case 43:
            // The raw value is unsigned: 0xFFFF is 65535, not -1.
            kiln::writef32(rdram, kScalar, scaled(rdram, c.u16(), kScaleScalar));
            break;
        case 7:
            decode_bytes(rdram, c);
            break;
        case 9:
        case 10:
        case 11:
            // The slot type changes the length: one byte for types 30 and 31, two for others. A
            // caller that passes the wrong type loses its place in the script.
            if (slot_type == kTypeNoByteA || slot_type == kTypeNoByteB) {
                kiln::write8(rdram, kByte, 0);
            } else {
                kiln::write8(rdram, kByte, c.u8());
            }
            break;
        case 13:
        case 14:
        case 15:
        case 48:
        case 49:
            write_colour3(rdram, c);
            break;
        case 17:
        case 18:
            break;
        case 19:
            kiln::writef32(rdram, kT, scaled(rdram, c.s24(), kScaleT));
            break;
        case 20: {
            // Both fields are read into locals first, which fixes their order in the stream.
            const int32_t first = c.s24();
            const int32_t second = c.s24();
            kiln::writef32(rdram, kX, scaled(rdram, first, kScalePair));
            kiln::writef32(rdram, kY, scaled(rdram, second, kScalePair));
            break;
        }
        case 21:
            // The text stays where it is; only its address is kept.
            kiln::write32(rdram, kText, p + 1);
            // Steps over the text and its terminator, so the two characters "AB" give a length of
            // 4 with the opcode. The loop also stops at the end of memory, where reads give 0.
            while (c.checked_u8() != 0) {}
            break;
        case 22:
        case 33:
            kiln::write16(rdram, kU1, c.u16());
            kiln::write16(rdram, kU2, c.u16());
            break;
        case 23:
            kiln::write16(rdram, kU1, c.u16());
            kiln::write16(rdram, kU2, c.u16());
            kiln::writef32(rdram, kDuration, static_cast<float>(c.u16()));
            break;
        case 24:
            write_colour3(rdram, c);
            kiln::write8(rdram, kAlpha, c.u8());
            kiln::writef32(rdram, kDuration, static_cast<float>(c.u16()));
            break;
        case 25:
            write_colour3(rdram, c);
            kiln::write8(rdram, kAlpha, c.u8());
            break;
        case 27:
            kiln::write8(rdram, kAlpha, c.u8());
            kiln::writef32(rdram, kDuration, static_cast<float>(c.u16()));
            break;
        case 29:
        case 30:
        case 36:
        case 39:
        case 45:
        case 46:
            // These opcodes have no operand; the 0 replaces a byte left by an earlier command.
            kiln::write8(rdram, kByte, 0);
            break;
        case 34:
        case 38:
        case 44:
            kiln::write16(rdram, kW, c.u16());
            break;
        case 40: {
            const int32_t first = c.s16();
            const int32_t second = c.s16();
            // Fills X and Z and leaves kY as an earlier command set it.
            kiln::writef32(rdram, kX, scaled(rdram, first, kScalePlane));
            kiln::writef32(rdram, kZ, scaled(rdram, second, kScalePlane));
            break;
        }
        case 42:
            kiln::writef32(rdram, kScalar, scaled(rdram, c.u16(), kScaleScalar42));
            break;
        case 8:
        case 12:
        case 16:
        case 26:
        case 28:
        case 31:
        case 32:
        case 37:
        case 41:
        case 47:
            kiln::write8(rdram, kByte, c.u8());
            break;
        // An unknown opcode counts as one byte, so decoding goes on at the byte after it.
        default:
            break;
    }
    return static_cast<uint16_t>(c.next);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void script_decode(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const auto slot_type = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    // Subtracting the margin from the size sends commands in the last 64 bytes to the checked
    // instance. An address below the base wraps and goes there too.
    const bool inside = p - kiln::kKseg0Base < kiln::kRdramCommittedSize - kUncheckedMargin;
    kiln::ret_u32(ctx, inside ? decode<false>(rdram, p, slot_type) : decode<true>(rdram, p, slot_type));
}

}  // namespace game
