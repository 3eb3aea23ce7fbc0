/*
 * Decodes the extended commands a game puts in its display list and passes their fields on to the
 * State, the RSP and the RDP. extendedMagicHandler takes the commands marked with the magic
 * number, which probe for the extension, switch it on or off, call or branch. extendedDispatcher
 * takes the operations themselves and picks a handler from a table by the command's low 24 bits.
 * Operations longer than one command read the following ones through the cursor and consume them
 * once all are known to be present. Nothing is kept between commands here; lasting effects go to
 * the State and the objects it holds.
 */
#include "extended_gbi.hpp"

#include <array>
#include <climits>

#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

// The halves are signed: 0xFFF00008 gives -16 from the high half and 8 from the low one.
int32_t hiS16(uint32_t word) { return static_cast<int16_t>(word >> 16); }
int32_t loS16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

// The data commands of a multi-command operation; null ends the list (they run past RDRAM).
const GBICommand* data(CommandCursor& cursor, uint32_t k) {
    // `k` counts from the operation itself, which is at 0. A caller has to check for null and
    // return before it draws or consumes anything.
    const GBICommand* c = cursor.at(k);
    if (c == nullptr) cursor.end();
    return c;
}

// Offsets and bounds keep the defaults ExtendedAlignment gives them.
ExtendedAlignment originsOnly(uint16_t left, uint16_t right) {
    ExtendedAlignment a;
    a.leftOrigin = left;
    a.rightOrigin = right;
    return a;
}

// Origins and offsets of operations 6 and 8, from the command and the one after it.
ExtendedAlignment alignmentWithOffsets(const GBICommand& c, const GBICommand& next) {
    // The left origin is in the low 12 bits and the right one in the next 12: 0x00200100 means
    // left 0x100 and right 0x200. The offsets that follow are signed, the left and top pair in the
    // first word and the right and bottom pair in the second.
    ExtendedAlignment a = originsOnly(static_cast<uint16_t>(c.bitsW1(0, 12)), static_cast<uint16_t>(c.bitsW1(12, 12)));
    a.leftOffset = hiS16(next.w0);
    a.topOffset = loS16(next.w0);
    a.rightOffset = hiS16(next.w1);
    a.bottomOffset = loS16(next.w1);
    return a;
}

// Unpacks the settings word shared by the set and the edit operation, which differ only in
// `editByAddress`. Bits 0 to 25 are in use without gaps, and higher bits are ignored. A value of
// 0xD, for instance, means push, not projection, interpolate 1 and position 1.
RSP::MatrixGroupCommand groupCommand(uint32_t id, uint32_t settings, bool editByAddress) {
    RSP::MatrixGroupCommand command;
    command.id = id;
    command.editByAddress = editByAddress;
    command.push = (settings & 1) != 0;
    command.projection = ((settings >> 1) & 1) != 0;
    MatrixGroup& g = command.settings;
    // Masks a field to its width, so the two-bit settings come out as 0 to 3 and no neighbouring
    // bits leak in.
    const auto field = [settings](uint32_t shift, uint32_t width) {
        return static_cast<uint8_t>((settings >> shift) & ((1u << width) - 1));
    };
    g.interpolate = field(2, 1);
    g.position = field(3, 2);
    g.rotation = field(5, 2);
    g.scale = field(7, 2);
    g.skew = field(9, 2);
    g.perspective = field(11, 2);
    g.vertices = field(13, 2);
    g.tile = field(15, 2);
    g.order = field(17, 2);
    g.edit = field(19, 1);
    g.aspect = field(20, 2);
    g.texcoords = field(22, 2);
    g.lookAt = field(24, 2);
    return command;
}

using Operation = void (*)(State& state, CommandCursor& cursor, const GBICommand& c);

// Fills the table's first two places, so that these numbers do nothing and consume nothing.
void opNone(State&, CommandCursor&, const GBICommand&) {}

// Takes three commands. The first holds the tile in bits 0 to 2 and the origins in two 12-bit
// fields from bits 3 and 15, the second the signed rectangle corners, the third four 16-bit values
// passed on as they stand. If either data command is missing, nothing is drawn.
void opTexRectAligned(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    const GBICommand* third = data(cursor, 2);
    if (next == nullptr || third == nullptr) return;
    const GBICommand n = *next, t = *third;
    // The flip flag shares bit 7 with the left origin; no writer sends this operation flipped.
    state.rdp->extendedTexRect(
        hiS16(n.w0), loS16(n.w0), hiS16(n.w1), loS16(n.w1), static_cast<uint8_t>(c.bitsW1(0, 3)),
        static_cast<uint16_t>(t.w0 >> 16), static_cast<uint16_t>(t.w0), static_cast<uint16_t>(t.w1 >> 16),
        static_cast<uint16_t>(t.w1), c.bitsW1(7, 1) != 0,
        originsOnly(static_cast<uint16_t>(c.bitsW1(3, 12)), static_cast<uint16_t>(c.bitsW1(15, 12))));
    // Steps over the two data commands; otherwise they would be read as commands of their own. The
    // operation itself is not part of the count.
    cursor.consume(2);
}

void opFillRectAligned(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    const GBICommand n = *next;
    state.rdp->extendedFillRect(
        hiS16(n.w0), loS16(n.w0), hiS16(n.w1), loS16(n.w1),
        originsOnly(static_cast<uint16_t>(c.bitsW1(0, 12)), static_cast<uint16_t>(c.bitsW1(12, 12))));
    cursor.consume(1);
}

void opViewportAligned(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // The viewport's address is in the data command's second word; its first word is not read.
    // Only an origin can be given this way, so both offsets are 0.
    state.rsp->setViewportWithAlignment(next->w1, static_cast<uint16_t>(c.bitsW1(0, 12)), 0, 0);
    cursor.consume(1);
}

void opScissorAligned(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    const GBICommand n = *next;
    // The two-bit mode comes first, which moves the origins up to bits 2 and 14, where the fill
    // rectangle has them at 0 and 12.
    state.rdp->extendedScissor(
        static_cast<uint8_t>(c.bitsW1(0, 2)), hiS16(n.w0), loS16(n.w0), hiS16(n.w1), loS16(n.w1),
        originsOnly(static_cast<uint16_t>(c.bitsW1(2, 12)), static_cast<uint16_t>(c.bitsW1(14, 12))));
    cursor.consume(1);
}

void opSetRectAlignment(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // Carries no rectangle of its own; it hands the RDP an alignment to hold.
    state.rdp->setRectAlignment(alignmentWithOffsets(c, *next));
    cursor.consume(1);
}

void opSetViewportAlignment(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // A viewport has one origin and one pair of offsets, so the upper origin bits and the data
    // command's second word go unused.
    state.rsp->setViewportAlignment(static_cast<uint16_t>(c.bitsW1(0, 12)), static_cast<int16_t>(next->w0 >> 16),
                                    static_cast<int16_t>(next->w0 & 0xFFFF));
    cursor.consume(1);
}

void opSetScissorAlignment(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    const GBICommand* third = data(cursor, 2);
    if (next == nullptr || third == nullptr) return;
    ExtendedAlignment a = alignmentWithOffsets(c, *next);
    // Unlike the offsets, the bounds are unsigned: 0xFFFF is 65535 here, not -1.
    a.minX = static_cast<int32_t>(third->w0 >> 16);
    a.minY = static_cast<int32_t>(third->w0 & 0xFFFF);
    a.maxX = static_cast<int32_t>(third->w1 >> 16);
    a.maxY = static_cast<int32_t>(third->w1 & 0xFFFF);
    state.rdp->setScissorAlignment(a);
    cursor.consume(2);
}

void opSetRefreshRate(State& state, CommandCursor&, const GBICommand& c) {
    state.setRefreshRate(static_cast<uint16_t>(c.bitsW1(0, 16)));
}
void opVertexTestZ(State& state, CommandCursor&, const GBICommand& c) {
    state.rsp->vertexTestZ(static_cast<uint8_t>(c.bitsW1(0, 8)));
}
void opEndVertexTestZ(State& state, CommandCursor&, const GBICommand&) { state.rsp->endVertexTestZ(); }

void opSetMatrixGroup(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // The whole second word is the group's id, and the settings come from the data command's first
    // word.
    state.rsp->matrixGroup(groupCommand(c.w1, next->w0, false));
    cursor.consume(1);
}

void opEditMatrixGroup(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // Decoded exactly like the set operation, so a change to the settings layout reaches both; the
    // `true` marks the command as an edit.
    state.rsp->matrixGroup(groupCommand(c.w1, next->w0, true));
    cursor.consume(1);
}

void opPopMatrixGroup(State& state, CommandCursor&, const GBICommand& c) {
    state.rsp->popMatrixGroup(static_cast<uint8_t>(c.bitsW1(0, 8)), c.bitsW0(8, 1) != 0);
}

void opFlagsBit0(State& state, CommandCursor&, const GBICommand& c) { state.rdp->setExtendedFlagsBit0(c.bitsW1(0, 1)); }
void opFlagsBits1To2(State& state, CommandCursor&, const GBICommand& c) {
    state.rdp->setExtendedFlagsBits1To2(static_cast<uint8_t>(c.bitsW1(0, 2)));
}
void opFlagsBit3(State& state, CommandCursor&, const GBICommand& c) { state.rdp->setExtendedFlagsBit3(c.bitsW1(0, 1)); }
void opForceBranch(State& state, CommandCursor&, const GBICommand& c) { state.rsp->setForceBranch(c.bitsW1(0, 1)); }
void opSetRenderToRAM(State& state, CommandCursor&, const GBICommand& c) {
    state.setRenderToRAM(static_cast<int8_t>(c.bitsW1(0, 1)));
}

void opLoadVerticesWithVelocity(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // The address comes from the data command, the two byte-sized fields from bits 8 to 15 and 0
    // to 7 of the operation.
    state.rsp->loadVerticesWithVelocity(next->w1, c.bitsW1(8, 8), c.bitsW1(0, 8));
    cursor.consume(1);
}

// The push and pop handlers from here on read nothing from the command. Viewport, other mode,
// projection and geometry mode are saved by the RSP; scissor, combiner and the colours by the RDP.
// What happens on a pop without a push is decided there.
void opPushViewport(State& state, CommandCursor&, const GBICommand&) { state.rsp->pushViewport(); }
void opPopViewport(State& state, CommandCursor&, const GBICommand&) { state.rsp->popViewport(); }
void opPushScissor(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushScissor(); }
void opPopScissor(State& state, CommandCursor&, const GBICommand&) { state.rdp->popScissor(); }
void opPushOtherMode(State& state, CommandCursor&, const GBICommand&) { state.rsp->pushOtherMode(); }
void opPopOtherMode(State& state, CommandCursor&, const GBICommand&) { state.rsp->popOtherMode(); }
void opPushCombine(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushCombine(); }
void opPopCombine(State& state, CommandCursor&, const GBICommand&) { state.rdp->popCombine(); }
void opPushProjection(State& state, CommandCursor&, const GBICommand&) { state.rsp->pushProjectionMatrix(); }
void opPopProjection(State& state, CommandCursor&, const GBICommand&) { state.rsp->popProjectionMatrix(); }
void opPushEnvColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushEnvColor(); }
void opPopEnvColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->popEnvColor(); }
void opPushBlendColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushBlendColor(); }
void opPopBlendColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->popBlendColor(); }
void opPushFogColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushFogColor(); }
void opPopFogColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->popFogColor(); }
void opPushFillColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushFillColor(); }
void opPopFillColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->popFillColor(); }
void opPushPrimColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->pushPrimColor(); }
void opPopPrimColor(State& state, CommandCursor&, const GBICommand&) { state.rdp->popPrimColor(); }
void opPushGeometryMode(State& state, CommandCursor&, const GBICommand&) { state.rsp->pushGeometryMode(); }
void opPopGeometryMode(State& state, CommandCursor&, const GBICommand&) { state.rsp->popGeometryMode(); }
void opSetFramebufferFactor(State& state, CommandCursor&, const GBICommand& c) {
    // Fixed point with ten fraction bits: 1024 is 1.0 and 1536 is 1.5, and the largest value stays
    // just under 64.
    state.setFramebufferFactor(static_cast<float>(c.bitsW1(0, 16)) / 1024.0f);
}
void opSetExtendedAddressing(State& state, CommandCursor&, const GBICommand& c) {
    state.setExtendedAddressing(c.bitsW1(0, 1) != 0);
}
void opLoadGlobalProjection(State& state, CommandCursor&, const GBICommand& c) {
    state.rsp->loadGlobalProjectionMatrix(c.w1);
}
void opLoadGlobalView(State& state, CommandCursor&, const GBICommand& c) { state.rsp->loadGlobalViewMatrix(c.w1); }
// The sense is inverted on the way: the command says whether near clipping is on, while setNoN
// asks for it to be off.
void opSetNearClipping(State& state, CommandCursor&, const GBICommand& c) { state.rsp->setNoN(c.bitsW1(0, 1) == 0); }

void opLoadMatrixFloat(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // The XOR flips the push bit, whose place the RSP holds in `mtxPushBit`: a command with that
    // bit clear arrives with it set, and the other way round. The matrix address is in the data
    // command.
    state.rsp->loadMatrixFloat(next->w1, static_cast<uint8_t>(c.bitsW1(0, 8) ^ state.rsp->mtxPushBit));
    cursor.consume(1);
}

void opSetVertexOverride(State& state, CommandCursor& cursor, const GBICommand& c) {
    const GBICommand* next = data(cursor, 1);
    if (next == nullptr) return;
    // Bit 0 switches the override on or off, bits 1 to 4 give a number from 0 to 15, and both data
    // words are passed on whole.
    state.rsp->setVertexOverride(c.bitsW1(0, 1) != 0, static_cast<uint8_t>(c.bitsW1(1, 4)), next->w0, next->w1);
    cursor.consume(1);
}

void opSetTexcoordWrap(State& state, CommandCursor&, const GBICommand& c) {
    // Both halves are signed, so 0x0800FFFF gives 2048 and -1.
    state.setTexcoordWrap(hiS16(c.w1), loS16(c.w1));
}
void opSetRectFlags(State& state, CommandCursor&, const GBICommand& c) {
    state.rdp->setRectFlags(static_cast<uint8_t>(c.bitsW1(0, 2)));
}

// An entry's position is the operation's number in the display list, so entries must not be
// reordered or removed; the edit operation is 19, apart from the set operation at 12. Raising
// kExtendedOperationCount needs a new entry at the end, since the array would otherwise hold a
// null pointer there.
constexpr std::array<Operation, kExtendedOperationCount> kOperations = {
    opNone,
    opNone,
    opTexRectAligned,
    opFillRectAligned,
    opViewportAligned,
    opScissorAligned,
    opSetRectAlignment,
    opSetViewportAlignment,
    opSetScissorAlignment,
    opSetRefreshRate,
    opVertexTestZ,
    opEndVertexTestZ,
    opSetMatrixGroup,
    opPopMatrixGroup,
    opFlagsBit0,
    opFlagsBits1To2,
    opFlagsBit3,
    opForceBranch,
    opSetRenderToRAM,
    opEditMatrixGroup,
    opLoadVerticesWithVelocity,
    opPushViewport,
    opPopViewport,
    opPushScissor,
    opPopScissor,
    opPushOtherMode,
    opPopOtherMode,
    opPushCombine,
    opPopCombine,
    opPushProjection,
    opPopProjection,
    opPushEnvColor,
    opPopEnvColor,
    opPushBlendColor,
    opPopBlendColor,
    opPushFogColor,
    opPopFogColor,
    opPushFillColor,
    opPopFillColor,
    opPushPrimColor,
    opPopPrimColor,
    opPushGeometryMode,
    opPopGeometryMode,
    opSetFramebufferFactor,
    opSetExtendedAddressing,
    opLoadGlobalProjection,
    opLoadGlobalView,
    opSetNearClipping,
    opLoadMatrixFloat,
    opSetVertexOverride,
    opSetTexcoordWrap,
    opSetRectFlags,
};

}  // namespace

// The cursor must be on a readable command. The top four bits of its second word choose the action
// and the lower 28 are its argument: 0x10000064 switches the extension on with 0x64 as its opcode.
void extendedMagicHandler(State& state, CommandCursor& cursor) {
    const GBICommand c = *cursor.at(0);
    // Without the magic number the command has no effect.
    if (c.bitsW0(0, 24) != kExtendedMagic) return;
    const uint32_t value = c.bitsW1(0, 28);
    switch (c.bitsW1(28, 4)) {
        // The probe: a 1 written to the address the game names tells it that the extension is
        // there.
        case 0:
            // Outside RDRAM the answer cannot be written, and nothing else may be.
            state.rdram.setWord(state.rsp->fromSegmentedMasked(value), 1);
            break;
        case 1:
            state.enableExtendedGBI(static_cast<uint8_t>(value & 0xFF));
            break;
        case 2:
            state.disableExtendedGBI();
            break;
        case 3:
            // The return address has to be saved before the branch moves the cursor. If it cannot
            // be saved, the list ends instead of entering a call it could not return from.
            if (!state.pushReturnAddress(cursor.address())) {
                cursor.end();
                break;
            }
            cursor.branch(state.rsp->fromSegmentedMasked(value));
            break;
        // The same jump without a return address, so the list that branches is not resumed.
        case 4:
            cursor.branch(state.rsp->fromSegmentedMasked(value));
            break;
        default:
            break;
    }
}

void extendedDispatcher(State& state, CommandCursor& cursor) {
    const GBICommand c = *cursor.at(0);
    const uint32_t index = c.bitsW0(0, 24);
    // Keeps the lookup inside the table. An unknown number is skipped as a single command, and
    // whatever follows it is read as ordinary commands.
    if (index >= kExtendedOperationCount) return;
    kOperations[index](state, cursor, c);
}

}  // namespace Lumo
