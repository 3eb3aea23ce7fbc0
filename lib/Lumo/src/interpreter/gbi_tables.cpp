// The RDP command table shared by every dialect and by raw RDP streams, the raw triangle decoder, and
// the handler tables of the F3DEX2 family.
#include <cmath>

#include "extended_gbi.hpp"
#include "gbi_handlers.hpp"
#include "lumo/interpreter/gbi.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"
#include "platform/log.hpp"

namespace Lumo {

// Moves past k further commands, leaving the cursor on the last one taken: consume(2) at 0x100
// gives 0x110. If that command can't be read, the list ends instead. A raw cursor keeps its
// address.
void CommandCursor::consume(uint32_t k) {
    if (at(k) == nullptr) {
        ended_ = true;
        return;
    }
    if (raw_ == nullptr) address_ += 8 * k;
}

namespace gbi_handlers {

uint32_t lo16(uint32_t word) { return word & 0xFFFF; }
uint32_t hi16(uint32_t word) { return word >> 16; }

// ---- RDP commands ----------------------------------------------------------------------------

void rdpNoOp(State&, CommandCursor&) {}

// The width is stored minus one, so a field of 319 means 320 pixels. This version passes the
// address straight to the RDP; setupF3DEX2 replaces it with rspSetColorImage.
void rdpSetColorImage(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->setColorImage(static_cast<uint8_t>(c.bitsW0(21, 3)), static_cast<uint8_t>(c.bitsW0(19, 2)),
                             static_cast<uint16_t>(c.bitsW0(0, 12) + 1), c.w1);
}

void rdpSetDepthImage(State& state, CommandCursor& cursor) { state.rdp->setDepthImage(cursor.at(0)->w1); }

void rdpSetTextureImage(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->setTextureImage(static_cast<uint8_t>(c.bitsW0(21, 3)), static_cast<uint8_t>(c.bitsW0(19, 2)),
                               static_cast<uint16_t>(c.bitsW0(0, 12) + 1), c.w1);
}

void rdpSetCombine(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // w1 forms the upper half and w0 the lower. The opcode byte is not masked off, so it is still
    // present in bits 24 to 31 of the result.
    state.rdp->setCombine(static_cast<uint64_t>(c.w1) << 32 | c.w0);
}

void rdpSetEnvColor(State& state, CommandCursor& cursor) { state.rdp->setEnvColor(cursor.at(0)->w1); }
void rdpSetBlendColor(State& state, CommandCursor& cursor) { state.rdp->setBlendColor(cursor.at(0)->w1); }
void rdpSetFogColor(State& state, CommandCursor& cursor) { state.rdp->setFogColor(cursor.at(0)->w1); }
void rdpSetFillColor(State& state, CommandCursor& cursor) { state.rdp->setFillColor(cursor.at(0)->w1); }

void rdpSetPrimColor(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->setPrimColor(static_cast<uint8_t>(c.bitsW0(0, 8)), static_cast<uint8_t>(c.bitsW0(8, 5)), c.w1);
}

// The lower right corner is in w0 and the upper left in w1, so the words are read in reverse to
// pass the upper left first. Values are quarter pixels: 40 is 10 pixels.
void rdpFillRect(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->fillRect(static_cast<int32_t>(c.bitsW1(12, 12)), static_cast<int32_t>(c.bitsW1(0, 12)),
                        static_cast<int32_t>(c.bitsW0(12, 12)), static_cast<int32_t>(c.bitsW0(0, 12)));
}

void rdpSetTile(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // After the palette the arguments alternate between T and S for address mode, mask and shift.
    // The T fields fill bits 10 to 19 of w1 and the S fields bits 0 to 9.
    state.rdp->setTile(static_cast<uint8_t>(c.bitsW1(24, 3)), static_cast<uint8_t>(c.bitsW0(21, 3)),
                       static_cast<uint8_t>(c.bitsW0(19, 2)), static_cast<uint16_t>(c.bitsW0(9, 9)),
                       static_cast<uint16_t>(c.bitsW0(0, 9)), static_cast<uint8_t>(c.bitsW1(20, 4)),
                       static_cast<uint8_t>(c.bitsW1(18, 2)), static_cast<uint8_t>(c.bitsW1(8, 2)),
                       static_cast<uint8_t>(c.bitsW1(14, 4)), static_cast<uint8_t>(c.bitsW1(4, 4)),
                       static_cast<uint8_t>(c.bitsW1(10, 4)), static_cast<uint8_t>(c.bitsW1(0, 4)));
}

// Field layout common to the tile load, block load, tile size and palette load commands. The
// values are raw 12-bit fields whose meaning depends on the command.
struct TileRange {
    uint8_t tile;
    uint16_t uls, ult, lrs, lrt;
};
TileRange tileRange(const GBICommand& c) {
    return {static_cast<uint8_t>(c.bitsW1(24, 3)), static_cast<uint16_t>(c.bitsW0(12, 12)),
            static_cast<uint16_t>(c.bitsW0(0, 12)), static_cast<uint16_t>(c.bitsW1(12, 12)),
            static_cast<uint16_t>(c.bitsW1(0, 12))};
}

void rdpLoadTile(State& state, CommandCursor& cursor) {
    const TileRange r = tileRange(*cursor.at(0));
    state.rdp->loadTile(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}
// For a block load the last field is not a coordinate but the step that decides when a new texture
// line begins, so it must reach loadBlock unscaled.
void rdpLoadBlock(State& state, CommandCursor& cursor) {
    const TileRange r = tileRange(*cursor.at(0));
    state.rdp->loadBlock(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}
void rdpSetTileSize(State& state, CommandCursor& cursor) {
    const TileRange r = tileRange(*cursor.at(0));
    state.rdp->setTileSize(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}
void rdpLoadTLUT(State& state, CommandCursor& cursor) {
    const TileRange r = tileRange(*cursor.at(0));
    state.rdp->loadTLUT(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void rdpSetOtherMode(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // Just the low 24 bits of w0 are mode bits; the mask drops the opcode.
    state.rdp->setOtherMode(c.bitsW0(0, 24), c.w1);
}

void rdpSetPrimDepth(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // The depth is in the upper half of w1 and its delta in the lower half.
    state.rdp->setPrimDepth(static_cast<uint16_t>(hi16(c.w1)), static_cast<uint16_t>(lo16(c.w1)));
}

void rdpSetScissor(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->setScissor(static_cast<uint8_t>(c.bitsW1(24, 2)), static_cast<int32_t>(c.bitsW0(12, 12)),
                          static_cast<int32_t>(c.bitsW0(0, 12)), static_cast<int32_t>(c.bitsW1(12, 12)),
                          static_cast<int32_t>(c.bitsW1(0, 12)));
}

void rdpSetConvert(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // The third coefficient straddles the words: its upper 4 bits end w0 and its lower 5 bits
    // begin w1. With 10 and 5 there, it is 10 << 5 | 5 = 325. The values are passed as raw 9-bit
    // patterns from 0 to 511.
    state.rdp->setConvert(static_cast<int32_t>(c.bitsW0(13, 9)), static_cast<int32_t>(c.bitsW0(4, 9)),
                          static_cast<int32_t>(c.bitsW0(0, 4) << 5 | c.bitsW1(27, 5)),
                          static_cast<int32_t>(c.bitsW1(18, 9)), static_cast<int32_t>(c.bitsW1(9, 9)),
                          static_cast<int32_t>(c.bitsW1(0, 9)));
}

void rdpSetKeyR(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->setKeyR(c.bitsW1(8, 8), c.bitsW1(0, 8), c.bitsW1(16, 12));
}

void rdpSetKeyGB(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rdp->setKeyGB(c.bitsW1(24, 8), c.bitsW1(16, 8), c.bitsW0(12, 12), c.bitsW1(8, 8), c.bitsW1(0, 8));
}

// The frame is submitted before the interrupt is raised, so a game that reacts to the interrupt
// does so after its frame has been handed over.
void rdpFullSync(State& state, CommandCursor&) {
    state.submitFrame();
    state.raiseDPInterrupt();
}

// Common end of both texture rectangle forms, which differ in where the texture coordinates and
// steps are found. The low six opcode bits tell the flipped form in either numbering: 0xE5 and
// 0x25 both give 0x25, while 0xE4 gives 0x24.
void texRectFrom(State& state, const GBICommand& c, uint32_t s, uint32_t t, uint32_t dsdx, uint32_t dtdy) {
    state.rdp->texRect(static_cast<int32_t>(c.bitsW1(12, 12)), static_cast<int32_t>(c.bitsW1(0, 12)),
                       static_cast<int32_t>(c.bitsW0(12, 12)), static_cast<int32_t>(c.bitsW0(0, 12)),
                       static_cast<uint8_t>(c.bitsW1(24, 3)), static_cast<uint16_t>(s), static_cast<uint16_t>(t),
                       static_cast<uint16_t>(dsdx), static_cast<uint16_t>(dtdy), ((c.w0 >> 24) & 0x3F) == 0x25);
}

// In a display list the coordinates ride on the two RDP-half commands that follow, whatever their
// opcodes; both are consumed.
void dlTexRect(State& state, CommandCursor& cursor) {
    const GBICommand* c = cursor.at(0);
    const GBICommand* next = cursor.at(1);
    const GBICommand* second = cursor.at(2);
    // A rectangle whose coordinates can't be read is not drawn, and the list stops there.
    if (next == nullptr || second == nullptr) {
        cursor.end();
        return;
    }
    const GBICommand command = *c;
    // The first half holds S and T, the second their steps. 0x12345678 and 0x04000400 give S
    // 0x1234, T 0x5678 and steps of 0x400.
    texRectFrom(state, command, hi16(next->w1), lo16(next->w1), hi16(second->w1), lo16(second->w1));
    cursor.consume(2);
}

// A raw rectangle is one 16-byte command, so its second 8 bytes hold S and T in w0 and the steps
// in w1, with no opcode between them. A truncated command draws nothing. The cursor is not moved
// here.
void rawTexRect(State& state, CommandCursor& cursor) {
    const GBICommand* next = cursor.at(1);
    if (next == nullptr) return;
    texRectFrom(state, *cursor.at(0), hi16(next->w0), lo16(next->w0), hi16(next->w1), lo16(next->w1));
}

// ---- F3DEX2 ----------------------------------------------------------------------------------

void f3dex2Vertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    const uint32_t count = c.bitsW0(12, 8);
    // The command stores the slot after the last vertex, doubled, so the first slot is found by
    // subtraction: 4 vertices ending at 10 start at slot 6.
    state.rsp->loadVertices(c.w1, count, c.bitsW0(1, 7) - count);
}

void f3dex2ModifyVertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->modifyVertex(c.bitsW0(1, 15), c.bitsW0(16, 8), c.w1);
}

// The branch target comes from rdpHalf1, so an RDP half 1 command has to run before this one. The
// cursor is passed along so that the RSP can redirect the list when the test succeeds.
void f3dex2BranchZ(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->branchLessZ(state.rdpHalf1, c.bitsW0(1, 11), c.w1, cursor);
}

// Takes its target from rdpHalf1 like f3dex2BranchZ, but tests W and reads a 7-bit vertex index.
void f3dzex2BranchW(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->branchLessW(state.rdpHalf1, c.bitsW0(1, 7), c.w1, cursor);
}

// Slots are stored doubled, one per byte, so the shifts skip the lowest bit: 0x020406 gives 1, 2,
// 3.
void triangleFrom(State& state, uint32_t word) {
    state.rsp->drawIndexedTri(static_cast<uint8_t>((word >> 17) & 0x7F), static_cast<uint8_t>((word >> 9) & 0x7F),
                              static_cast<uint8_t>((word >> 1) & 0x7F));
}

void f3dex2Triangle(State& state, CommandCursor& cursor) { triangleFrom(state, cursor.at(0)->w0); }

// Games send two-triangle commands in long runs: the run that follows is recorded together with this
// command, which reads the state the triangles share once for all of them.
void f3dex2TwoTriangles(State& state, CommandCursor& cursor) {
    // Together with the current command this allows 64 pairs, or 128 triangles, and it fixes the
    // size of the stack array below. Raising it enlarges both.
    constexpr uint32_t kMostFollowing = 63;
    Interpreter* interpreter = state.interpreter();
    // Without an interpreter nothing is looked ahead, and the command draws its own two triangles.
    const uint32_t following =
        interpreter != nullptr ? interpreter->takeFollowingCommands(cursor, f3dex2TwoTriangles, kMostFollowing) : 0;
    RSP::TrianglePairSlots pairs[kMostFollowing + 1];
    const auto index = [](uint32_t word, uint32_t shift) { return static_cast<uint8_t>((word >> shift) & 0x7F); };
    // The run is read by indexing from the current command, which requires the counted commands to
    // lie back to back in memory.
    const GBICommand* commands = cursor.at(0);
    for (uint32_t k = 0; k <= following; k++) {
        const GBICommand c = commands[k];
        // w0 holds the first triangle and w1 the second, in the same layout as triangleFrom.
        pairs[k] = {index(c.w0, 17), index(c.w0, 9), index(c.w0, 1), index(c.w1, 17), index(c.w1, 9), index(c.w1, 1)};
    }
    state.rsp->drawIndexedTriPairs(pairs, following + 1);
    // The commands taken into the batch are skipped here; otherwise they would run again and draw
    // their triangles twice.
    if (following > 0) cursor.consume(following);
}

void f3dex2Special1(State& state, CommandCursor& cursor) {
    // The flag is looked up at run time because versions of one dialect share this handler table
    // and differ in their flags. Both the parameter 1 and the flag are needed for the product to
    // be recomputed.
    const GBI* gbi = state.currentGBI();
    if (cursor.at(0)->bitsW0(0, 8) == 1 && gbi != nullptr && gbi->flags.specialMatrixRecalc != 0)
        state.rsp->computeModelViewProjection();
}

void f3dex2Texture(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->setTexture(static_cast<uint8_t>(c.bitsW0(8, 3)), static_cast<uint8_t>(c.bitsW0(11, 3)),
                          static_cast<uint8_t>(c.bitsW0(1, 7)), static_cast<uint16_t>(hi16(c.w1)),
                          static_cast<uint16_t>(lo16(c.w1)));
}

// The operand is a size in bytes and a matrix takes 64, so 128 pops two.
void f3dex2PopMatrix(State& state, CommandCursor& cursor) { state.rsp->popMatrix(cursor.at(0)->w1 >> 6); }

void f3dex2GeometryMode(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // The 24 bits of w0 are the mode bits to keep and w1 the bits to set, so one command can clear
    // and set together.
    state.rsp->modifyGeometryMode(c.bitsW0(0, 24), c.w1);
}

void f3dex2Matrix(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // This dialect stores the push bit inverted. The exclusive or turns it round, so loadMatrix
    // receives set for push: with a push bit of 1, parameters 0x00 become 0x01.
    state.rsp->loadMatrix(c.w1, static_cast<uint8_t>(c.bitsW0(0, 8) ^ state.rsp->mtxPushBit));
}

void f3dex2MoveWord(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    const uint32_t offset = c.bitsW0(0, 16);
    RSP& rsp = *state.rsp;
    // Bits 16 to 23 select the kind of value and the low 16 bits are an offset within it. Kinds
    // without a case are ignored.
    switch (c.bitsW0(16, 8)) {
        case 0:
            rsp.insertMatrix(offset, c.w1);
            break;
        case 2:
            // The count arrives as a size at 24 bytes per light: 48 means two lights.
            rsp.setLightCount(static_cast<uint8_t>(c.w1 / 24));
            break;
        case 4:
            // The four ratios sit at offsets 4, 12, 20 and 28, which become 0 to 3.
            rsp.setClipRatio(static_cast<uint8_t>((offset - 4) >> 3), static_cast<int16_t>(lo16(c.w1)));
            break;
        case 6:
            // The offset is four times the segment number, so the lowest two bits are skipped:
            // 0x18 is segment 6.
            rsp.setSegment(c.bitsW0(2, 4), c.w1);
            break;
        case 8:
            rsp.setFog(static_cast<int16_t>(hi16(c.w1)), static_cast<int16_t>(lo16(c.w1)));
            break;
        case 10:
            // A light holds its colour twice, 4 bytes apart. The division maps both to the same
            // light: offsets 24 and 28 give light 1.
            rsp.setLightColor(static_cast<uint8_t>(offset / 24), c.w1);
            break;
        case 12:
            // Zero marks the product of the matrices as out of date; another value says that the
            // current one stands, as after a forced matrix.
            rsp.setModelViewProjectionChanged(c.w1 == 0);
            break;
        default:
            break;
    }
}

void f3dex2MoveMemory(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // This offset counts units of 8 bytes, so a 24-byte light record spans three units.
    const uint32_t k = c.bitsW0(8, 8);
    RSP& rsp = *state.rsp;
    switch (c.bitsW0(0, 8)) {
        case 8:
            rsp.setViewport(c.w1);
            break;
        case 14:
            rsp.forceMatrix(c.w1);
            break;
        case 10: {
            // The first two records are the look-at vectors and the lights follow, hence the
            // subtraction of 2. Offsets 0 and 3 give look-at 0 and 1, offset 6 gives light 0 and
            // offset 9 light 1.
            const uint32_t n = (k & 31) / 3;
            if (((k >> 1) & 15) < 3)
                rsp.setLookAt(static_cast<uint8_t>(n), c.w1);
            else
                rsp.setLight(static_cast<uint8_t>(n - 2), c.w1);
            break;
        }
        default:
            break;
    }
}

// w1 is the text address, and the data address must already be in rdpHalf1. Without an interpreter
// the command does nothing.
void loadMicrocode(State& state, CommandCursor& cursor) {
    if (state.interpreter() != nullptr) state.interpreter()->setupMicrocode(cursor.at(0)->w1, state.rdpHalf1, false);
}

void displayList(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    // Bit 16 clear means a call, set means a jump without return. The test order matters: a jump
    // must not push anything. The address pushed is that of the call itself.
    if (c.bitsW0(16, 1) == 0 && !state.pushReturnAddress(cursor.address())) {
        platform::log::warn(platform::log::Channel::Render,
                            "display list at 0x{:08X}: calls nested deeper than {}; the list ends here",
                            state.displayListAddress, State::kReturnStackLimit);
        cursor.end();
        return;
    }
    cursor.branch(state.rsp->fromSegmentedMasked(c.w1));
}

void endDisplayList(State& state, CommandCursor& cursor) {
    // An empty return stack means the outermost list has ended. Otherwise reading goes on after
    // the stored call, since resuming at the call would run it again.
    const std::optional<uint32_t> caller = state.popReturnAddress();
    if (!caller) {
        cursor.end();
        return;
    }
    cursor.resumeAfter(*caller);
}

// The halves are just stored. Branches and loadMicrocode read rdpHalf1 later, so its value must
// survive until then.
void rdpHalf1(State& state, CommandCursor& cursor) { state.rdpHalf1 = cursor.at(0)->w1; }
void rdpHalf2(State& state, CommandCursor& cursor) { state.rdpHalf2 = cursor.at(0)->w1; }

// The command stores the field length minus one and the distance of the field from the top of the
// word. With 2 and 26 the field is 3 bits long at shift 31 - 2 - 26 = 3. A negative result becomes
// 0, as it would turn into a huge unsigned shift.
uint32_t otherModeShift(const GBICommand& c) {
    const int32_t shift = 31 - static_cast<int32_t>(c.bitsW0(0, 8)) - static_cast<int32_t>(c.bitsW0(8, 8));
    return shift < 0 ? 0 : static_cast<uint32_t>(shift);
}

void f3dex2OtherModeL(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->setOtherModeL(c.bitsW0(0, 8) + 1, otherModeShift(c), c.w1);
}

void f3dex2OtherModeH(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->setOtherModeH(c.bitsW0(0, 8) + 1, otherModeShift(c), c.w1);
}

void rspSetOtherMode(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->setOtherMode(c.bitsW0(0, 24), c.w1);
}

// Same fields as rdpSetColorImage, but sent through the RSP, which knows the segment table that
// display-list addresses refer to.
void rspSetColorImage(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->setColorImage(static_cast<uint8_t>(c.bitsW0(21, 3)), static_cast<uint8_t>(c.bitsW0(19, 2)),
                             static_cast<uint16_t>(c.bitsW0(0, 12) + 1), c.w1);
}

void rspSetDepthImage(State& state, CommandCursor& cursor) { state.rsp->setDepthImage(cursor.at(0)->w1); }

void rspSetTextureImage(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    state.rsp->setTextureImage(static_cast<uint8_t>(c.bitsW0(21, 3)), static_cast<uint8_t>(c.bitsW0(19, 2)),
                               static_cast<uint16_t>(c.bitsW0(0, 12) + 1), c.w1);
}

void f3dex2TaskStart(State& state) { state.rsp->setClipRatios(2); }

}  // namespace gbi_handlers

using namespace gbi_handlers;

// Fills in the RDP commands under either numbering. Raw streams use the six-bit number, while
// display lists have the top two bits set as well, so 0x3F becomes 0xFF. Call it before a
// dialect's setup, or it overwrites that dialect's replacements.
void GBI::fillRDPTable(RDPTableMode mode) {
    const uint32_t base = mode == RDPTableMode::DisplayList ? 0xC0 : 0x00;
    const auto set = [&](uint32_t id, GBIFunction handler) { handlers[base + id] = handler; };
    set(0x3F, rdpSetColorImage);
    set(0x3E, rdpSetDepthImage);
    set(0x3D, rdpSetTextureImage);
    set(0x3C, rdpSetCombine);
    set(0x3B, rdpSetEnvColor);
    set(0x3A, rdpSetPrimColor);
    set(0x39, rdpSetBlendColor);
    set(0x38, rdpSetFogColor);
    set(0x37, rdpSetFillColor);
    set(0x36, rdpFillRect);
    set(0x35, rdpSetTile);
    set(0x34, rdpLoadTile);
    set(0x33, rdpLoadBlock);
    set(0x32, rdpSetTileSize);
    set(0x30, rdpLoadTLUT);
    set(0x2F, rdpSetOtherMode);
    set(0x2E, rdpSetPrimDepth);
    set(0x2D, rdpSetScissor);
    set(0x2C, rdpSetConvert);
    set(0x2B, rdpSetKeyR);
    set(0x2A, rdpSetKeyGB);
    set(0x29, rdpFullSync);
    // The two forms keep their texture coordinates in different places, so the handler must fit
    // the kind of stream.
    const GBIFunction texRect = mode == RDPTableMode::DisplayList ? dlTexRect : rawTexRect;
    set(0x25, texRect);
    set(0x24, texRect);
    // The low three bits of these eight numbers say whether shade, texture and depth data follow;
    // decodeRDPTriangle reads them from the command word.
    if (mode == RDPTableMode::Raw)
        for (uint32_t id = 0x08; id <= 0x0F; id++) handlers[id] = decodeRDPTriangle;
    // Set without the base, so number 0 does nothing in both modes.
    handlers[0x00] = rdpNoOp;
}

// Expects the display-list RDP commands to be in place already and replaces 0xEF and 0xFD to 0xFF,
// so that other modes and image addresses pass through the RSP.
void GBI::setupF3DEX2() {
    handlers[0x01] = f3dex2Vertex;
    handlers[0x02] = f3dex2ModifyVertex;
    handlers[0x04] = f3dex2BranchZ;
    handlers[0x05] = f3dex2Triangle;
    handlers[0x06] = f3dex2TwoTriangles;
    // The quadrangle command 0x07 is packed as two triangles, so it shares the handler and both
    // opcodes can be part of one run.
    handlers[0x07] = f3dex2TwoTriangles;
    handlers[0xD5] = f3dex2Special1;
    handlers[0xD7] = f3dex2Texture;
    handlers[0xD8] = f3dex2PopMatrix;
    handlers[0xD9] = f3dex2GeometryMode;
    handlers[0xDA] = f3dex2Matrix;
    handlers[0xDB] = f3dex2MoveWord;
    handlers[0xDC] = f3dex2MoveMemory;
    handlers[0xDD] = loadMicrocode;
    handlers[0xDE] = displayList;
    handlers[0xDF] = endDisplayList;
    handlers[0xE0] = extendedMagicHandler;
    handlers[0xE1] = rdpHalf1;
    handlers[0xE2] = f3dex2OtherModeL;
    handlers[0xE3] = f3dex2OtherModeH;
    handlers[0xEF] = rspSetOtherMode;
    handlers[0xF1] = rdpHalf2;
    handlers[0xFD] = rspSetTextureImage;
    handlers[0xFE] = rspSetDepthImage;
    handlers[0xFF] = rspSetColorImage;
    onTaskStart = f3dex2TaskStart;
    // A microcode loaded in the middle of a task resets the clip ratios just as a new task does.
    onLoadUcode = f3dex2TaskStart;
    constants = {
        {static_cast<uint32_t>(GBIConstant::MtxProjection), 0x4},
        {static_cast<uint32_t>(GBIConstant::MtxLoad), 0x2},
        {static_cast<uint32_t>(GBIConstant::MtxPush), 0x1},
        {static_cast<uint32_t>(GBIConstant::ShadingSmooth), 0x200000},
        {static_cast<uint32_t>(GBIConstant::CullFront), 0x200},
        {static_cast<uint32_t>(GBIConstant::CullBoth), 0x600},
    };
}

void GBI::setupF3DZEX2() {
    // The common setup has to run first, because it writes entry 0x04 too and would undo the
    // replacement.
    setupF3DEX2();
    handlers[0x04] = f3dzex2BranchW;
}

// The line command stays ignored, as in F3DEX2.
void GBI::setupL3DEX2() { setupF3DEX2(); }

// ---- Raw RDP triangles -------------------------------------------------------------------------

namespace {

// Words of a raw command: word 2k is command k's w0, word 2k + 1 its w1.
struct RawWords {
    // Held by reference, so this view must not outlive the cursor. Word 5, for example, is w1 of
    // command 2, and a command that can't be read yields zeros.
    const CommandCursor& cursor;
    uint32_t word(uint32_t i) const {
        const GBICommand* c = cursor.at(i / 2);
        return c == nullptr ? 0 : (i & 1) == 0 ? c->w0 : c->w1;
    }
};

// Signed 16.16 fixed point: 0x00018000 is 1.5. The cast to signed comes first so that negative
// values survive.
double fixed(uint32_t word) { return static_cast<int32_t>(word) / 65536.0; }
// A value whose integer half is in one word and fraction half in another.
double split(uint32_t integerWord, uint32_t fractionWord, bool high) {
    // The flag picks the same half of both words. 0x0001 with 0x8000 gives 1.5, and 0xFFFF with
    // 0x8000 gives -0.5.
    const uint32_t integer = high ? integerWord >> 16 : integerWord & 0xFFFF;
    const uint32_t fraction = high ? fractionWord >> 16 : fractionWord & 0xFFFF;
    return static_cast<int32_t>(integer << 16 | fraction) / 65536.0;
}

}  // namespace

// Rebuilds three vertices from the edge and gradient form that the RDP receives. Vertex 0 is the
// top and vertex 1 the bottom, both on the long edge; vertex 2 is the middle one at the side.
// Eight edge words come first, then 16 words of shade, 16 of texture and the depth words, where a
// block is present just if its bit is set.
void decodeRDPTriangle(State& state, CommandCursor& cursor) {
    const RawWords words{cursor};
    const uint32_t w0 = words.word(0);
    const bool shade = (w0 >> 26) & 1, texture = (w0 >> 25) & 1, depth = (w0 >> 24) & 1;
    // Y values are in quarter pixels, so 42 is 10.5.
    const double yl = static_cast<int16_t>(words.word(0) & 0xFFFF) / 4.0;
    const double yh = static_cast<int16_t>(words.word(1) & 0xFFFF) / 4.0;
    const double ym = static_cast<int16_t>(words.word(1) >> 16) / 4.0;
    const double xl = fixed(words.word(2));
    const double xh = fixed(words.word(4));
    const double dxhdy = fixed(words.word(5));
    // Edge and attributes start at the whole scanline at or above the top vertex. With xh 10, a
    // slope of 0.5 and yh 20.5, y0 is 20 and base is 0, so the top vertex lies at x 10.25.
    const double y0 = std::floor(yh);
    const double base = xh - dxhdy * y0;
    const auto xAt = [&](double y) { return base + dxhdy * y; };
    // Distances from that starting line in vertex order: top, bottom, middle. The order has to
    // match px and py.
    const double d[3] = {yh - y0, yl - y0, ym - y0};
    // Horizontal distance from the long edge to the middle vertex, negative if that vertex lies to
    // the left.
    const double dx2 = xl - xAt(ym);
    const double px[3] = {xAt(yh), xAt(yl), xl};
    const double py[3] = {yh, yl, ym};
    // Per-vertex value of an attribute with value c, per-x gradient dx and per-edge gradient de.
    const auto atVertex = [&](int v, double c, double dx, double de) {
        // Vertices on the long edge need just the step along it; the middle one also needs the
        // step across. With c 100, de 2, dx 3, a distance of 4 and dx2 of 10 it gets 100 + 8 + 30
        // = 138.
        return c + d[v] * de + (v == 2 ? dx2 * dx : 0.0);
    };

    // Index of the next unread word. A block that is present moves it by 16, so the blocks have to
    // be handled in stream order.
    uint32_t next = 8;
    float colors[12] = {};
    if (shade) {
        const uint32_t s = next;
        next += 16;
        for (uint32_t ch = 0; ch < 4; ch++) {
            // Two channels share a word: red and green in the first, blue and alpha in the second.
            // Integer and fraction parts are four words apart, and the step along the edge starts
            // at word 8 of the block.
            const uint32_t wordIndex = ch / 2;
            const bool high = (ch & 1) == 0;
            const double c = split(words.word(s + wordIndex), words.word(s + 4 + wordIndex), high);
            const double dx = split(words.word(s + 2 + wordIndex), words.word(s + 6 + wordIndex), high);
            const double de = split(words.word(s + 8 + wordIndex), words.word(s + 12 + wordIndex), high);
            for (int v = 0; v < 3; v++) colors[4 * v + ch] = static_cast<float>(atVertex(v, c, dx, de) / 255.0);
        }
    }
    float texcoords[6] = {};
    // W stays 1 for triangles without texture and for texture without perspective.
    float w[3] = {1.0f, 1.0f, 1.0f};
    if (texture) {
        const uint32_t t = next;
        next += 16;
        // S and T share one word, and W uses the upper half of the next. As with shade, fractions
        // follow four words after the integers.
        const double S = split(words.word(t), words.word(t + 4), true);
        const double T = split(words.word(t), words.word(t + 4), false);
        const double W = split(words.word(t + 1), words.word(t + 5), true);
        const double dSdx = split(words.word(t + 2), words.word(t + 6), true);
        const double dTdx = split(words.word(t + 2), words.word(t + 6), false);
        const double dWdx = split(words.word(t + 3), words.word(t + 7), true);
        const double dSde = split(words.word(t + 8), words.word(t + 12), true);
        const double dTde = split(words.word(t + 8), words.word(t + 12), false);
        const double dWde = split(words.word(t + 9), words.word(t + 13), true);
        // Bit 19 of the high mode word turns on perspective correction, so the other mode must be
        // set before the triangle arrives.
        const bool perspective = (state.rdp->otherMode.h >> 19) & 1;
        for (int v = 0; v < 3; v++) {
            const double s = atVertex(v, S, dSdx, dSde);
            const double tt = atVertex(v, T, dTdx, dTde);
            const double wv = atVertex(v, W, dWdx, dWde);
            // S and T were divided by depth beforehand, and dividing by the interpolated W undoes
            // it: S 16 with W 512 gives 16 / 512 * 1024 = 32. Without perspective the value is
            // just scaled, so 320 gives 20.
            if (perspective) {
                w[v] = static_cast<float>(65536000.0 / wv);
                texcoords[2 * v] = static_cast<float>(s / wv * 1024.0);
                texcoords[2 * v + 1] = static_cast<float>(tt / wv * 1024.0);
            } else {
                texcoords[2 * v] = static_cast<float>(s / 16.0);
                texcoords[2 * v + 1] = static_cast<float>(tt / 16.0);
            }
        }
    }
    float z[3] = {};
    if (depth) {
        // Depth is a signed 32-bit value scaled by 2 to the power of 31: 0x40000000 is 0.5. The
        // block starts wherever the shade and texture blocks left next.
        const double Z = static_cast<int32_t>(words.word(next)) / 2147483648.0;
        const double dZdx = static_cast<int32_t>(words.word(next + 1)) / 2147483648.0;
        const double dZde = static_cast<int32_t>(words.word(next + 2)) / 2147483648.0;
        for (int v = 0; v < 3; v++) z[v] = static_cast<float>(atVertex(v, Z, dZdx, dZde));
    }
    float positions[12];
    for (int v = 0; v < 3; v++) {
        positions[4 * v] = static_cast<float>(px[v]);
        positions[4 * v + 1] = static_cast<float>(py[v]);
        positions[4 * v + 2] = z[v];
        positions[4 * v + 3] = w[v];
    }
    RDP& rdp = *state.rdp;
    // The arrays on the stack are copied into buffers owned by the RDP, so the pointers passed on
    // outlive this function. The next triangle reuses the buffers.
    rdp.scratchPositions.assign(positions, positions + 12);
    rdp.scratchTexcoords.assign(texcoords, texcoords + 6);
    rdp.scratchColors.assign(colors, colors + 12);
    // The last two arguments are three-bit fields of the first word: the tile from bit 16 and the
    // level from bit 19.
    rdp.drawTriangles(1, rdp.scratchPositions.data(), rdp.scratchTexcoords.data(), rdp.scratchColors.data(),
                      static_cast<uint8_t>((w0 >> 16) & 7), static_cast<uint8_t>((w0 >> 19) & 7));
}

}  // namespace Lumo
