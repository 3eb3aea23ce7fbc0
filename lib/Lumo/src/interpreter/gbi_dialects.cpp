// The handler tables of the F3D family (F3D and its GoldenEye, Perfect Dark and Wave Race builds),
// F3DEX and the two 2D microcodes, S2DEX and S2DEX2.
#include "extended_gbi.hpp"
#include "gbi_handlers.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"
#include "s2d_backgrounds.hpp"

namespace Lumo {
namespace {

using namespace gbi_handlers;

// Position 0 is dereferenced without a test, so a handler may run only while the cursor stands on
// a command. Later positions can be null, which is why s2dTexRect tests its look-ahead.
const GBICommand& current(CommandCursor& cursor) { return *cursor.at(0); }
// k counts from the low end: byteOf(0x000A141E, 0) is 0x1E and byteOf(0x000A141E, 3) is 0. It must
// stay within 0 to 3, since shifting a 32-bit word by 32 or more is undefined.
uint8_t byteOf(uint32_t word, uint32_t k) { return static_cast<uint8_t>(word >> (8 * k)); }

// The narrowing to eight bits loses nothing for the callers here: their largest index is 127, from
// the seven-bit F3DEX fields.
void tri(State& state, uint32_t a, uint32_t b, uint32_t c) {
    state.rsp->drawIndexedTri(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c));
}

// ---- F3D ----------------------------------------------------------------------------------

void f3dMatrix(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // The parameter byte is passed on undecoded. Its bits have the values listed in f3dConstants,
    // which differ from those of F3DEX2.
    state.rsp->loadMatrix(c.w1, static_cast<uint8_t>(c.bitsW0(16, 8)));
}

// The index in bits 16 to 23 of w0 selects the destination, and w1 is the address to read. An
// index matched by no branch is ignored.
void f3dMoveMemory(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    const uint32_t index = c.bitsW0(16, 8);
    RSP& rsp = *state.rsp;
    if (index == 0x80) {
        rsp.setViewport(c.w1);
    } else if (index == 0x82) {
        // The two look-at slots arrive in reverse: 0x82 fills slot 1 and 0x84 fills slot 0.
        rsp.setLookAt(1, c.w1);
    } else if (index == 0x84) {
        rsp.setLookAt(0, c.w1);
    } else if (index >= 0x86 && index <= 0x94 && (index & 1) == 0) {
        // Light indices are even and two apart, so 0x86 gives light 0, 0x88 light 1 and 0x94 light
        // 7.
        rsp.setLight(static_cast<uint8_t>((index - 0x86) / 2), c.w1);
    } else if (index == 0x9E) {
        // The forced matrix arrives as this command and the three that follow.
        rsp.forceMatrix(c.w1);
        // Only the first command's address is used. The other three are skipped here so that they
        // are not dispatched on their own.
        cursor.consume(3);
    }
}

void f3dVertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // The count is stored less one, so its four bits cover 1 to 16 vertices. With w0 = 0x04320040
    // the fields are 3 and 2: four vertices are loaded from slot 2 on.
    state.rsp->loadVertices(c.w1, c.bitsW0(20, 4) + 1, c.bitsW0(16, 4));
}

void f3dQuadrangle(State& state, CommandCursor& cursor) {
    const uint32_t w1 = current(cursor).w1;
    // F3D stores each vertex index multiplied by 10. For w1 = 0x000A141E the corners are 0, 1, 2
    // and 3, drawn as triangles (0, 1, 2) and (0, 2, 3), which share the diagonal from a to c.
    const uint32_t a = byteOf(w1, 3) / 10, b = byteOf(w1, 2) / 10, c = byteOf(w1, 1) / 10, d = byteOf(w1, 0) / 10;
    tri(state, a, b, c);
    tri(state, a, c, d);
}

void f3dClearGeometryMode(State& state, CommandCursor& cursor) { state.rsp->clearGeometryMode(current(cursor).w1); }
void f3dSetGeometryMode(State& state, CommandCursor& cursor) { state.rsp->setGeometryMode(current(cursor).w1); }

void f3dOtherModeL(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // The low byte of w0 is the width of the field and the next byte its shift; w1 holds the bits
    // already in place. For example, w0 = 0xB900031D replaces 29 bits starting at bit 3.
    state.rsp->setOtherModeL(c.bitsW0(0, 8), c.bitsW0(8, 8), c.w1);
}

void f3dOtherModeH(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    state.rsp->setOtherModeH(c.bitsW0(0, 8), c.bitsW0(8, 8), c.w1);
}

void f3dTexture(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // The tile is in bits 8 to 10, the level in bits 11 to 13 and the on switch in the low byte.
    // The two halves of w1 are the S and T scales as fractions of 65536, so 0x8000 is one half.
    state.rsp->setTexture(static_cast<uint8_t>(c.bitsW0(8, 3)), static_cast<uint8_t>(c.bitsW0(11, 3)),
                          static_cast<uint8_t>(c.bitsW0(0, 8)), static_cast<uint16_t>(hi16(c.w1)),
                          static_cast<uint16_t>(lo16(c.w1)));
}

// The low byte of w0 selects the value to set and the 16 bits above it give a byte offset into
// that table. An unlisted selector is ignored. withFog is false for S2DEX, which otherwise shares
// this decoding.
void f3dMoveWordWith(State& state, const GBICommand& c, bool withFog) {
    const uint32_t offset = c.bitsW0(8, 16);
    RSP& rsp = *state.rsp;
    switch (c.bitsW0(0, 8)) {
        case 2:
            // The word is (count + 1) * 32 with the top bit set. For two lights, 0x80000060 >> 5
            // is 0x4000003; less one that is 0x4000002, and the cast to eight bits drops the
            // remnant of the top bit, leaving 2.
            rsp.setLightCount(static_cast<uint8_t>((c.w1 >> 5) - 1));
            break;
        case 4:
            // The four clip words lie eight bytes apart starting at offset 4, so offsets 0x04,
            // 0x0C, 0x14 and 0x1C become 0 to 3.
            rsp.setClipRatio(static_cast<uint8_t>((offset - 4) >> 3), static_cast<int16_t>(lo16(c.w1)));
            break;
        case 6:
            // Reading from bit 10 instead of bit 8 divides the offset by four: offset 0x18 is
            // segment 6.
            rsp.setSegment(c.bitsW0(10, 4), c.w1);
            break;
        case 8:
            if (withFog) rsp.setFog(static_cast<int16_t>(hi16(c.w1)), static_cast<int16_t>(lo16(c.w1)));
            break;
        case 10:
            // Lights are 32 bytes apart and each holds its colour twice, so offsets 0x20 and 0x24
            // both reach light 1.
            rsp.setLightColor(static_cast<uint8_t>(offset >> 5), c.w1);
            break;
        case 12:
            // The offset runs through an array of 40-byte vertices: 0x60 is 96, which means vertex
            // 2, byte 16.
            rsp.modifyVertex(offset / 40, offset % 40, c.w1);
            break;
        default:
            break;
    }
}

void f3dMoveWord(State& state, CommandCursor& cursor) { f3dMoveWordWith(state, current(cursor), true); }
void s2dexMoveWord(State& state, CommandCursor& cursor) { f3dMoveWordWith(state, current(cursor), false); }

void f3dPopMatrix(State& state, CommandCursor& cursor) {
    // Only the modelview stack pops; a projection pop does nothing.
    if (current(cursor).w1 == 0) state.rsp->popMatrix(1);
}

void f3dTriangle(State& state, CommandCursor& cursor) {
    const uint32_t w1 = current(cursor).w1;
    tri(state, byteOf(w1, 2) / 10, byteOf(w1, 1) / 10, byteOf(w1, 0) / 10);
}

// Gives the look-at axes and fog known values, so a list that never sends them does not inherit
// those of the previous task. F3DEX also installs this as its microcode load hook.
void f3dTaskStart(State& state) {
    const float x[3] = {0.0f, 1.0f, 0.0f};
    const float y[3] = {1.0f, 0.0f, 0.0f};
    state.rsp->setLookAtVectors(x, y);
    state.rsp->setFog(256, 0);
}

// GoldenEye and Perfect Dark: up to four triangles, one per byte of w1 and nibble of w0.
void f3dFourTriangles(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    uint32_t remaining = c.w1;
    if (remaining == 0) return;
    for (uint32_t i = 0; i < 4; i++) {
        if (i > 0) {
            // Stops once no higher byte of w1 is set. With w1 = 0x4310 the first two bytes are
            // drawn, then 0x43 is below 256 and the loop ends. A zero byte beneath a nonzero one
            // is still drawn.
            if (remaining < 256) break;
            remaining >>= 8;
        }
        const uint32_t b = byteOf(c.w1, i);
        tri(state, b & 0xF, b >> 4, (c.w0 >> (4 * i)) & 0xF);
    }
}

void f3dpdVertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // Same field layout as f3dVertex, but the colours are looked up through the base set by
    // f3dpdVertexColorBase, so the list has to send that base before its vertices.
    state.rsp->loadVerticesColorIndexed(c.w1, c.bitsW0(20, 4) + 1, c.bitsW0(16, 4));
}

void f3dpdVertexColorBase(State& state, CommandCursor& cursor) { state.rsp->setVertexColorBase(current(cursor).w1); }

// Wave Race 64: vertex slots scaled by 5.
void waveRaceVertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // Unlike plain F3D, the count is stored as it is, without the minus one.
    state.rsp->loadVertices(c.w1, c.bitsW0(9, 7), c.bitsW0(16, 8) / 5);
}

void waveRaceTriangle(State& state, CommandCursor& cursor) {
    const uint32_t w1 = current(cursor).w1;
    tri(state, byteOf(w1, 2) / 5, byteOf(w1, 1) / 5, byteOf(w1, 0) / 5);
}

void waveRaceTwoTriangles(State& state, CommandCursor& cursor) {
    const GBICommand c = current(cursor);
    // The opcode occupies the top byte of w0, so the first triangle uses the three bytes below it;
    // the second uses the same three positions in w1.
    tri(state, byteOf(c.w0, 2) / 5, byteOf(c.w0, 1) / 5, byteOf(c.w0, 0) / 5);
    tri(state, byteOf(c.w1, 2) / 5, byteOf(c.w1, 1) / 5, byteOf(c.w1, 0) / 5);
}

void waveRaceQuadrangle(State& state, CommandCursor& cursor) {
    const uint32_t w1 = current(cursor).w1;
    const uint32_t a = byteOf(w1, 3) / 5, b = byteOf(w1, 2) / 5, c = byteOf(w1, 1) / 5, d = byteOf(w1, 0) / 5;
    tri(state, a, b, c);
    tri(state, a, c, d);
}

// ---- F3DEX --------------------------------------------------------------------------------

void f3dexVertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // The start slot is stored doubled, hence bit 17 and not 16. With w0 = 0x0404103F the count is
    // 4 and the start slot is 2.
    state.rsp->loadVertices(c.w1, c.bitsW0(10, 6), c.bitsW0(17, 7));
}

void f3dexBranchZ(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // The branch target does not fit in this command; it comes from state.rdpHalf1, which an
    // earlier command must have filled. The cursor is passed along so that a taken branch can
    // redirect the list.
    state.rsp->branchLessZ(state.rdpHalf1, c.bitsW0(1, 11), c.w1, cursor);
}

void triangleOf(State& state, uint32_t word) {
    // Indices are stored doubled, one per byte, and the extra bit in each shift halves them: byte
    // 0x06 gives vertex 3.
    tri(state, (word >> 17) & 0x7F, (word >> 9) & 0x7F, (word >> 1) & 0x7F);
}

void f3dexTwoTriangles(State& state, CommandCursor& cursor) {
    const GBICommand c = current(cursor);
    triangleOf(state, c.w0);
    triangleOf(state, c.w1);
}

void f3dexModifyVertex(State& state, CommandCursor& cursor) {
    const GBICommand& c = current(cursor);
    // Here the vertex number (doubled) and the byte offset have fields of their own, where F3D
    // derives both from one move-word offset. w0 = 0xB2100006 addresses byte 0x10 of vertex 3.
    state.rsp->modifyVertex(c.bitsW0(1, 15), c.bitsW0(16, 8), c.w1);
}

void f3dexQuadrangle(State& state, CommandCursor& cursor) {
    const uint32_t w1 = current(cursor).w1;
    const uint32_t a = (w1 >> 25) & 0x7F, b = (w1 >> 17) & 0x7F, c = (w1 >> 9) & 0x7F, d = (w1 >> 1) & 0x7F;
    tri(state, a, b, c);
    tri(state, a, c, d);
}

void f3dexTriangle(State& state, CommandCursor& cursor) { triangleOf(state, current(cursor).w1); }

// ---- S2DEX, S2DEX2 ------------------------------------------------------------------------

void objRenderMode(State& state, CommandCursor& cursor) { state.rsp->setObjRenderMode(current(cursor).w1); }

// The 2D microcodes draw a texture rectangle only when its coordinates follow in an RDP-half command.
template <uint8_t kHalfOpcode>
void s2dTexRect(State& state, CommandCursor& cursor) {
    // The look-ahead is null when no command follows. In that case, or when another opcode
    // follows, the rectangle is dropped and nothing is consumed here.
    const GBICommand* next = cursor.at(1);
    if (next != nullptr && next->opcode() == kHalfOpcode) dlTexRect(state, cursor);
}

void s2dexTaskStart(State& state) { state.rsp->objRenderMode = 0; }

// Clears the object scratch and load status as well as the render mode, so nothing recorded by an
// earlier task or microcode carries over.
void s2dex2TaskStart(State& state) {
    state.rsp->objRenderMode = 0;
    state.rsp->objScratch.fill(0);
    state.rsp->objLoadStatus.fill(0);
}

void s2dex2MoveWord(State& state, CommandCursor& cursor) {
    // Index 8 is fog, which the 2D microcode lacks. It is filtered out before the shared F3DEX2
    // handler, as withFog does for S2DEX.
    if (current(cursor).bitsW0(16, 8) == 8) return;
    f3dex2MoveWord(state, cursor);
}

using Constants = std::unordered_map<uint32_t, uint32_t>;

// The numeric values of flags whose bits differ between dialects. Projection and push trade places
// between this table and the F3DEX2 one (1 and 4 here, 4 and 1 there), so using the wrong table
// would misread matrix commands.
Constants f3dConstants() {
    return {
        {static_cast<uint32_t>(GBIConstant::MtxProjection), 0x1},
        {static_cast<uint32_t>(GBIConstant::MtxLoad), 0x2},
        {static_cast<uint32_t>(GBIConstant::MtxPush), 0x4},
        {static_cast<uint32_t>(GBIConstant::ShadingSmooth), 0x200},
        {static_cast<uint32_t>(GBIConstant::CullFront), 0x1000},
        {static_cast<uint32_t>(GBIConstant::CullBoth), 0x3000},
    };
}

Constants f3dex2Constants() {
    return {
        {static_cast<uint32_t>(GBIConstant::MtxProjection), 0x4},
        {static_cast<uint32_t>(GBIConstant::MtxLoad), 0x2},
        {static_cast<uint32_t>(GBIConstant::MtxPush), 0x1},
        {static_cast<uint32_t>(GBIConstant::ShadingSmooth), 0x200000},
        {static_cast<uint32_t>(GBIConstant::CullFront), 0x200},
        {static_cast<uint32_t>(GBIConstant::CullBoth), 0x600},
    };
}

}  // namespace

// Writes only the opcodes listed and does not clear the table first. The derived dialects call
// this before setting their own entries, because the later assignment wins.
void GBI::setupF3D() {
    handlers[0x00] = extendedMagicHandler;
    handlers[0x01] = f3dMatrix;
    handlers[0x03] = f3dMoveMemory;
    handlers[0x04] = f3dVertex;
    handlers[0x06] = displayList;
    handlers[0x09] = rdpNoOp;
    handlers[0xB3] = rdpHalf2;
    handlers[0xB4] = rdpHalf1;
    handlers[0xB5] = f3dQuadrangle;
    handlers[0xB6] = f3dClearGeometryMode;
    handlers[0xB7] = f3dSetGeometryMode;
    handlers[0xB8] = endDisplayList;
    handlers[0xB9] = f3dOtherModeL;
    handlers[0xBA] = f3dOtherModeH;
    handlers[0xBB] = f3dTexture;
    handlers[0xBC] = f3dMoveWord;
    handlers[0xBD] = f3dPopMatrix;
    handlers[0xBE] = rdpNoOp;
    handlers[0xBF] = f3dTriangle;
    handlers[0xC0] = rdpNoOp;
    handlers[0xFD] = rspSetTextureImage;
    handlers[0xFE] = rspSetDepthImage;
    handlers[0xFF] = rspSetColorImage;
    onTaskStart = f3dTaskStart;
    onLoadUcode = nullptr;
    constants = f3dConstants();
}

void GBI::setupF3DGE007() {
    setupF3D();
    handlers[0xB1] = f3dFourTriangles;
    handlers[0xBD] = f3dMoveWord;
}

void GBI::setupF3DPD() {
    setupF3D();
    handlers[0x04] = f3dpdVertex;
    handlers[0x07] = f3dpdVertexColorBase;
    handlers[0xB1] = f3dFourTriangles;
}

void GBI::setupF3DWaveRace() {
    setupF3D();
    // The two half commands sit one opcode lower in this build. The inherited 0xB4 entry has to be
    // removed, or it would still act as the first half.
    handlers[0xB4] = nullptr;
    handlers[0xB3] = rdpHalf1;
    handlers[0xB2] = rdpHalf2;
    handlers[0x04] = waveRaceVertex;
    handlers[0xBF] = waveRaceTriangle;
    handlers[0xB1] = waveRaceTwoTriangles;
    handlers[0xB5] = waveRaceQuadrangle;
}

void GBI::setupF3DEX() {
    setupF3D();
    handlers[0x04] = f3dexVertex;
    handlers[0xAF] = loadMicrocode;
    handlers[0xB0] = f3dexBranchZ;
    handlers[0xB1] = f3dexTwoTriangles;
    handlers[0xB2] = f3dexModifyVertex;
    handlers[0xB5] = f3dexQuadrangle;
    handlers[0xBE] = rdpNoOp;
    handlers[0xBF] = f3dexTriangle;
    onTaskStart = f3dTaskStart;
    // Command 0xAF can switch microcode in the middle of a task, so the defaults are applied on
    // that path too.
    onLoadUcode = f3dTaskStart;
}

// Does not build on setupF3D: 0x01 and 0x02 are backgrounds here, not matrix commands, and no
// vertex or triangle handler is installed.
void GBI::setupS2DEX() {
    handlers[0x00] = extendedMagicHandler;
    handlers[0x01] = bgRect1Cycle;
    handlers[0x02] = bgRectCopy;
    handlers[0x06] = displayList;
    handlers[0xAF] = loadMicrocode;
    handlers[0xB1] = objRenderMode;
    handlers[0xB3] = rdpHalf2;
    handlers[0xB4] = rdpHalf1;
    handlers[0xB8] = endDisplayList;
    handlers[0xB9] = f3dOtherModeL;
    handlers[0xBA] = f3dOtherModeH;
    handlers[0xBC] = s2dexMoveWord;
    for (uint32_t op = 0xC1; op <= 0xC4; op++) handlers[op] = loadObjectTexture;
    // The template argument must be the opcode under which rdpHalf1 is registered: 0xB4 here and
    // 0xE1 in S2DEX2. With any other value every texture rectangle would be dropped.
    handlers[0xE4] = s2dTexRect<0xB4>;
    handlers[0xFD] = rspSetTextureImage;
    handlers[0xFE] = rspSetDepthImage;
    handlers[0xFF] = rspSetColorImage;
    onTaskStart = s2dexTaskStart;
    onLoadUcode = nullptr;
    constants = f3dConstants();
}

// Follows the F3DEX2 opcode numbering for lists, half commands and other modes, and therefore
// takes the F3DEX2 constants as well.
void GBI::setupS2DEX2() {
    for (uint32_t op = 0x05; op <= 0x08; op++) handlers[op] = loadObjectTexture;
    handlers[0x09] = bgRect1Cycle;
    handlers[0x0A] = bgRectCopy;
    handlers[0x0B] = objRenderMode;
    handlers[0xDB] = s2dex2MoveWord;
    handlers[0xDD] = loadMicrocode;
    handlers[0xDE] = displayList;
    handlers[0xDF] = endDisplayList;
    handlers[0xE0] = extendedMagicHandler;
    handlers[0xE1] = rdpHalf1;
    handlers[0xF1] = rdpHalf2;
    handlers[0xE2] = f3dex2OtherModeL;
    handlers[0xE3] = f3dex2OtherModeH;
    handlers[0xE4] = s2dTexRect<0xE1>;
    handlers[0xEF] = rspSetOtherMode;
    handlers[0xFD] = rspSetTextureImage;
    handlers[0xFE] = rspSetDepthImage;
    handlers[0xFF] = rspSetColorImage;
    onTaskStart = s2dex2TaskStart;
    onLoadUcode = s2dex2TaskStart;
    constants = f3dex2Constants();
}

}  // namespace Lumo
