/*
 * Keeps the matrix, viewport, light, fog, texture and mode state that display-list commands build
 * up, and turns memory addresses in those commands into data. Setters change the top of a stack or
 * a plain field and raise a changed or dirty flag, while geometry and other mode changes are
 * reported straight to the owning State or its RDP. Matrix commands converge on one routine, which
 * marks the combined model-view-projection product for recomputation. setGBI has to run before
 * matrix commands, because it supplies the bit masks used to decode their parameters.
 */
#include "lumo/interpreter/rsp.hpp"

#include <cmath>
#include <cstring>

#include "lumo/common/transform_math.hpp"
#include "lumo/interpreter/fixed_point_matrix.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

// Copies the matrix and zeroes row 3 entirely, including m[3][3]. Translation sits in that row
// here, so the result can turn directions without moving them.
float4x4 rows3(const float4x4& m) {
    float4x4 out = m;
    for (int c = 0; c < 4; c++) out.m[3][c] = 0.0f;
    return out;
}

}  // namespace

// The group records are filled over their whole arrays here because reset() rewrites only record 0
// of each stack.
RSP::RSP(State* owner) : state(owner) {
    for (MatrixGroupStack* stack : {&modelViewGroups, &projectionGroups}) stack->records.fill(MatrixGroup{});
    reset();
}

void RSP::reset() {
    // Sizes count entries, so the top is at size - 1 and 1 means only the base entry is left. The
    // pop methods refuse to go below 1, which keeps that index valid everywhere.
    modelViewStackSize = projectionStackSize = viewportStackSize = otherModeStackSize = geometryModeStackSize = 1;
    std::memset(vertexUsedMask, 0, sizeof vertexUsedMask);
    modelViewStack.fill(float4x4{});
    modelViewSegmentedAddresses.fill(0);
    modelViewPhysicalAddresses.fill(0);
    viewStack[0] = projStack[0] = projectionStack[0] = invProjectionStack[0] = float4x4{};
    for (auto& v : vertices) v.fill(0);
    vertexDrawIndices.fill(0);
    for (auto& l : lights) l.fill(0);
    std::memset(segments, 0, sizeof segments);
    viewportStack[0] = Viewport{};
    clipRatios[0] = clipRatios[1] = 1;
    // The last two ratios are the negated counterparts of the first two, the same layout
    // setClipRatios() writes.
    clipRatios[2] = clipRatios[3] = -1;
    textureTile = textureLevels = textureOn = 0;
    textureScaleS = textureScaleT = 0;
    viewProjIndex = worldIndex = fogIndex = lightIndex = lookAtIndex = 0;
    lightCount = 0;
    lightCountDirectional = 0;
    fogRecordIndex = firstLightRecord = lightRecordCount = lookAtRecordIndex = 0;
    // -1 stands for no projection recorded yet, since 0 would be a valid index.
    projectionIndex = -1;
    projectionChanged = projectionInverseValid = viewportChanged = lightsChanged = 0;
    modelViewProjectionDirty = modelViewProjectionModified = 0;
    fogMul = fogOffset = 0.0f;
    modelViewProjection = float4x4{};
    for (int i = 0; i < 3; i++) lookAtX[i] = lookAtY[i] = 0.0f;
    // The low word comes first in this initializer, as in setOtherMode(), so the nonzero default
    // belongs to the high word. The RDP is not told about it here.
    otherModeStack[0] = {0, 0x00080CFF};
    geometryModeStack[0] = 0x00800000;
    fogChanged = lookAtChanged = 1;
    resetExtended();
}

void RSP::resetExtended() {
    vertexTestMode = 0;
    vertexTestDrawIndex = 0;
    viewportOrigin = 0x800;
    viewportOffsetX = viewportOffsetY = 0;
    viewportOrigins[0] = 0x800;
    for (MatrixGroupStack* stack : {&modelViewGroups, &projectionGroups}) {
        stack->size = 1;
        stack->records[0] = MatrixGroup{};
        stack->changed = 0;
        stack->recordedIndex = 0;
    }
    globalViewMatrix = globalProjectionMatrix = globalMatrix = globalRotation = float4x4::identity();
    // Matches what rows3() yields for an identity matrix, so the default agrees with the value
    // applyGlobalMatrices() would compute.
    globalRotation.m[3][3] = 0.0f;
    invGlobalViewMatrix = invGlobalProjectionMatrix = invGlobalMatrix = float4x4::identity();
    for (int i = 0; i < 2; i++) {
        overrideDataAddresses[i] = overrideBaseAddresses[i] = 0;
        overrideEnabled[i] = 0;
    }
    forceBranch = 0;
}

// Restarts the per-workload indices while leaving stacks, lights and modes as they were. The
// changed flags are raised because state carried over from the previous workload has to be
// recorded again under the new indices.
void RSP::startWorkload() {
    projectionIndex = -1;
    projectionChanged = viewportChanged = 1;
    fogChanged = lightsChanged = lookAtChanged = 1;
    worldTransformStale = 1;
    viewProjIndex = worldIndex = fogIndex = lightIndex = lookAtIndex = 0;
    lightCount = 0;
    std::memset(vertexValidMask, 0, sizeof vertexValidMask);
    for (MatrixGroupStack* stack : {&modelViewGroups, &projectionGroups}) {
        // A group stack needs recording again only if it differs from the default: more than one
        // entry, or a base record that was altered. Otherwise index 0 already describes it.
        stack->changed = stack->size > 1 || !(stack->records[0] == MatrixGroup{}) ? 1 : 0;
        stack->recordedIndex = 0;
    }
}

// Caches the constants that vary between GBI variants, so matrix() can test parameter bits without
// a lookup on every command.
void RSP::setGBI(const GBI& gbi) {
    noN = gbi.flags.noN;
    cullBothMask = gbi.constant(GBIConstant::CullBoth);
    cullFrontMask = gbi.constant(GBIConstant::CullFront);
    mtxProjectionBit = gbi.constant(GBIConstant::MtxProjection);
    mtxLoadBit = gbi.constant(GBIConstant::MtxLoad);
    mtxPushBit = gbi.constant(GBIConstant::MtxPush);
    shadingSmoothMask = gbi.constant(GBIConstant::ShadingSmooth);
}

void RSP::setNoN(bool value) {
    if ((noN != 0) == value) return;
    // The flush comes before the assignment so that geometry already gathered is drawn with the
    // old setting. Setting the same value returns early and does not break up the draw call.
    state->flushDrawCall();
    noN = value ? 1 : 0;
}

// Bits 24-27 pick one of 16 segment bases and the low 24 bits are the offset. With segment 6 at
// 0x00200000, 0x06001000 becomes 0x00201000. With extended addressing on, an address with the top
// bit set is passed through whole.
uint32_t RSP::fromSegmented(uint32_t address) const {
    if ((address & 0x80000000u) != 0 && state->extendedAddressing) return address;
    return (address & 0x00FFFFFF) + segments[(address >> 24) & 0xF];
}

// Variant for data reads. A normal result is cut to 24 bits and rounded down to a multiple of 8,
// so 0x0020100C becomes 0x00201008. An extended address only loses its top bit and keeps its
// alignment.
uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t r = fromSegmented(address);
    if ((r & 0x80000000u) != 0 && state->extendedAddressing) return r & 0x7FFFFFFF;
    return r & 0x00FFFFF8;
}

void RSP::setSegment(uint32_t segment, uint32_t address) { segments[segment & 0xF] = address; }

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // Image addresses use the unmasked form, so their low three bits reach the RDP intact.
    state->rdp->setColorImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, fromSegmented(address));
}

// Converts a 64-byte fixed-point matrix and hands it to matrix() with the address as given, since
// both the segmented and the resolved form are recorded there. If the range can't be read, the
// command has no effect.
void RSP::loadMatrix(uint32_t address, uint8_t params) {
    const uint8_t* bytes = state->rdram.bytes(fromSegmentedMasked(address), 64);
    if (bytes == nullptr) return;
    uint32_t words[16];
    std::memcpy(words, bytes, sizeof words);
    float4x4 m;
    matrixFromFixedPoint(words, m);
    matrix(m, address, params);
}

// Copies 64 bytes directly as floats, without fixed-point conversion. On failure it returns false
// and leaves out untouched, so callers can pass a live member.
bool RSP::readFloatMatrix(uint32_t address, float4x4& out) const {
    const uint8_t* bytes = state->rdram.bytes(fromSegmentedMasked(address), 64);
    if (bytes == nullptr) return false;
    std::memcpy(out.m, bytes, 64);
    return true;
}

void RSP::loadMatrixFloat(uint32_t address, uint8_t params) {
    float4x4 m;
    if (readFloatMatrix(address, m)) matrix(m, address, params);
}

// Loads or multiplies onto the top of the projection or model-view stack. The new matrix is the
// left operand, so it applies to a vertex before what was already there.
void RSP::matrix(const float4x4& m, uint32_t address, uint8_t params) {
    const bool load = (params & mtxLoadBit) != 0;
    if ((params & mtxProjectionBit) != 0) {
        const int32_t h = projectionStackSize - 1;
        if (load) {
            projectionStack[h] = m;
            // Games may load view and projection as one product. When the w terms suggest that,
            // the two are separated; otherwise the whole matrix counts as projection and the view
            // becomes identity.
            if (hasFractionalW(m)) {
                splitViewProjection(m, viewStack[h], projStack[h]);
            } else {
                projStack[h] = m;
                viewStack[h] = float4x4::identity();
            }
        } else {
            projectionStack[h] = multiply(m, projectionStack[h]);
            // An affine factor, such as a camera transform multiplied onto a perspective matrix,
            // is credited to the view. An identity goes to the projection side, where it changes
            // nothing.
            if (!matrixIsAffine(m) || matrixIsIdentity(m))
                projStack[h] = multiply(m, projStack[h]);
            else
                viewStack[h] = multiply(m, viewStack[h]);
        }
        projectionSegmentedAddresses[h] = address;
        projectionPhysicalAddresses[h] = fromSegmentedMasked(address);
        projectionChanged = 1;
        projectionInverseValid = 0;
    } else {
        // The push duplicates the top with its addresses, and the new matrix is then applied to
        // the copy. At 32 entries the push is skipped and the current top is changed in place.
        if ((params & mtxPushBit) != 0 && modelViewStackSize <= 31) {
            modelViewStack[modelViewStackSize] = modelViewStack[modelViewStackSize - 1];
            modelViewSegmentedAddresses[modelViewStackSize] = modelViewSegmentedAddresses[modelViewStackSize - 1];
            modelViewPhysicalAddresses[modelViewStackSize] = modelViewPhysicalAddresses[modelViewStackSize - 1];
            modelViewStackSize++;
        }
        const int32_t top = modelViewStackSize - 1;
        modelViewStack[top] = load ? m : multiply(m, modelViewStack[top]);
        modelViewSegmentedAddresses[top] = address;
        modelViewPhysicalAddresses[top] = fromSegmentedMasked(address);
    }
    modelViewProjectionDirty = 1;
}

void RSP::popMatrix(uint32_t count) {
    // Stops at the base entry however large count is: with 3 entries, a count of 10 leaves 1.
    for (uint32_t i = 0; i < count && modelViewStackSize >= 2; i++) {
        modelViewStackSize--;
        modelViewProjectionDirty = 1;
    }
}

// The new top equals the old one, inverse included, so no flag needs raising. Popping does raise
// them, because a different matrix becomes current.
void RSP::pushProjectionMatrix() {
    if (projectionStackSize > 15) return;
    const int32_t h = projectionStackSize;
    viewStack[h] = viewStack[h - 1];
    projStack[h] = projStack[h - 1];
    projectionStack[h] = projectionStack[h - 1];
    invProjectionStack[h] = invProjectionStack[h - 1];
    projectionSegmentedAddresses[h] = projectionSegmentedAddresses[h - 1];
    projectionPhysicalAddresses[h] = projectionPhysicalAddresses[h - 1];
    projectionStackSize++;
}

void RSP::popProjectionMatrix() {
    if (projectionStackSize < 2) return;
    projectionStackSize--;
    modelViewProjectionDirty = 1;
    projectionChanged = 1;
    // One validity flag serves whichever entry is on top, so it can't vouch for the inverse stored
    // with the uncovered entry.
    projectionInverseValid = 0;
}

// Overwrites two neighbouring 16-bit halves of a matrix element pair in place. Adding 128 and
// wrapping to 16 bits gives three 64-byte windows: model-view at 0, projection at 64 and the
// combined matrix at 128. Offset 0xFFC0 thus wraps to 64, the start of the projection.
void RSP::insertMatrix(uint32_t offset, uint32_t value) {
    const uint32_t o = (offset + 128) & 0xFFFF;
    if (o > 191) return;
    float4x4* target;
    uint32_t e;
    if (o >= 128) {
        target = &modelViewProjection;
        e = o - 128;
        modelViewProjectionModified = 1;
    } else if (o >= 64) {
        target = &projectionStack[projectionStackSize - 1];
        e = o - 64;
        projectionChanged = 1;
        projectionInverseValid = 0;
    } else {
        target = &modelViewStack[modelViewStackSize - 1];
        e = o;
    }
    // The first 32 bytes of a matrix hold integer parts and the last 32 the fractions, both laid
    // out by row with 2 bytes per element. For offset 0x24, o is 164, e is 36 and k is 4: row 0,
    // column 2, so the fractions of columns 2 and 3 are written.
    const uint32_t k = e < 32 ? e : e - 32;
    const int32_t row = static_cast<int32_t>(k >> 3);
    const int32_t column = static_cast<int32_t>((k >> 1) & 3);
    const uint16_t high = static_cast<uint16_t>(value >> 16);
    const uint16_t low = static_cast<uint16_t>(value);
    // Element column + 1 of an odd halfword pair lies in the next row when column is 3; the console's
    // word writes never produce that, so it is left out rather than written past the row.
    if (e < 32) {
        setMatrixIntegerPart(*target, row, column, high);
        if (column < 3) setMatrixIntegerPart(*target, row, column + 1, low);
    } else {
        setMatrixFractionPart(*target, row, column, high);
        if (column < 3) setMatrixFractionPart(*target, row, column + 1, low);
    }
}

// Replaces the combined matrix directly, bypassing both stacks. Clearing the dirty flag keeps it
// from being rebuilt from them until another matrix command sets the flag, and the modified flag
// records that it isn't their product.
void RSP::forceMatrix(uint32_t address) {
    const uint8_t* bytes = state->rdram.bytes(fromSegmentedMasked(address), 64);
    if (bytes == nullptr) return;
    uint32_t words[16];
    std::memcpy(words, bytes, sizeof words);
    matrixFromFixedPoint(words, modelViewProjection);
    modelViewProjectionDirty = 0;
    modelViewProjectionModified = 1;
}

void RSP::computeModelViewProjection() {
    modelViewProjection = multiply(modelViewStack[modelViewStackSize - 1], projectionStack[projectionStackSize - 1]);
    modelViewProjectionDirty = 0;
    modelViewProjectionModified = 0;
}

// Rebuilds what derives from the two global matrices. Both loaders call it after refreshing their
// own inverse. Lights and look-at vectors are flagged along with the projection because the global
// rotation changes too.
void RSP::applyGlobalMatrices() {
    globalMatrix = multiply(globalViewMatrix, globalProjectionMatrix);
    globalRotation = rows3(globalMatrix);
    invGlobalMatrix = inverse(globalMatrix);
    projectionChanged = 1;
    modelViewProjectionDirty = 1;
    lightsChanged = 1;
    lookAtChanged = 1;
}

void RSP::loadGlobalViewMatrix(uint32_t address) {
    if (!readFloatMatrix(address, globalViewMatrix)) return;
    invGlobalViewMatrix = inverse(globalViewMatrix);
    applyGlobalMatrices();
}

void RSP::loadGlobalProjectionMatrix(uint32_t address) {
    if (!readFloatMatrix(address, globalProjectionMatrix)) return;
    invGlobalProjectionMatrix = inverse(globalProjectionMatrix);
    applyGlobalMatrices();
}

void RSP::setViewport(uint32_t address) {
    setViewportWithAlignment(address, viewportOrigin, viewportOffsetX, viewportOffsetY);
}

// Reads eight signed halfwords: scale in 0-3 and translation in 4-7, with 3 and 7 unused. X and Y
// are in quarter units, so 640 becomes 160, while Z is divided by 1024, so 511 becomes about
// 0.499.
void RSP::setViewportWithAlignment(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint32_t resolved = fromSegmentedMasked(address);
    if (!state->rdram.contains(resolved, 16)) return;
    int16_t v[8];
    for (uint32_t k = 0; k < 8; k++) v[k] = static_cast<int16_t>(state->rdram.consoleHalf(resolved + 2 * k));
    Viewport& entry = viewportStack[viewportStackSize - 1];
    entry.scale[0] = v[0] * 0.25f;
    entry.scale[1] = v[1] * 0.25f;
    entry.scale[2] = v[2] / 1024.0f;
    // The origin shift and the offset are applied before the scaling, so they are in quarter units
    // as well: an offset of 4 moves the viewport by 1.
    entry.translate[0] = static_cast<float>(state->rdp->shiftByOrigin(v[4], origin) + offsetX) * 0.25f;
    entry.translate[1] = static_cast<float>(v[5] + offsetY) * 0.25f;
    entry.translate[2] = v[6] / 1024.0f;
    viewportOrigins[viewportStackSize - 1] = origin;
    viewportChanged = 1;
}

void RSP::setViewportAlignment(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

void RSP::pushViewport() {
    if (viewportStackSize > 15) return;
    viewportStack[viewportStackSize] = viewportStack[viewportStackSize - 1];
    viewportOrigins[viewportStackSize] = viewportOrigins[viewportStackSize - 1];
    viewportStackSize++;
}

void RSP::popViewport() {
    if (viewportStackSize < 2) return;
    viewportStackSize--;
    viewportChanged = 1;
}

void RSP::setClipRatio(uint8_t index, int16_t value) {
    if (index >= 4) return;
    clipRatios[index] = value;
    viewportChanged = 1;
}

// A ratio of 2 gives 2, 2, -2, -2. The cast is needed because negation promotes to int.
void RSP::setClipRatios(int16_t ratio) {
    clipRatios[0] = clipRatios[1] = ratio;
    clipRatios[2] = clipRatios[3] = static_cast<int16_t>(-ratio);
    viewportChanged = 1;
}

void RSP::setLight(uint8_t index, uint32_t address) {
    if (index >= 8) return;
    const uint8_t* bytes = state->rdram.bytes(fromSegmentedMasked(address), 16);
    if (bytes == nullptr) return;
    std::memcpy(lights[index].data(), bytes, 16);
    lightsChanged = 1;
}

void RSP::setLightColor(uint8_t index, uint32_t color) {
    if (index >= 8) return;
    // The colour is stored twice, in bytes 0-3 and 4-7 of the light. The bytes from 8 on, which
    // hold the direction, stay as they were.
    std::memcpy(lights[index].data(), &color, 4);
    std::memcpy(lights[index].data() + 4, &color, 4);
    lightsChanged = 1;
}

void RSP::setLightCount(uint8_t count) {
    lightCountDirectional = count;
    lightsChanged = 1;
}

// Takes the three signed direction bytes at offset 8 and normalizes them, so (0, 0, 127) becomes
// (0, 0, 1). A zero vector stays zero instead of dividing by zero. Any value of which other than 1
// selects the X vector.
void RSP::setLookAt(uint8_t which, uint32_t address) {
    const uint32_t resolved = fromSegmentedMasked(address);
    float v[3];
    for (uint32_t i = 0; i < 3; i++) v[i] = static_cast<int8_t>(state->rdram.consoleByte(resolved + 8 + i));
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float* target = which == 1 ? lookAtY : lookAtX;
    for (int i = 0; i < 3; i++) target[i] = length > 0.0f ? v[i] / length : 0.0f;
    lookAtChanged = 1;
}

void RSP::setLookAtVectors(const float (&x)[3], const float (&y)[3]) {
    for (int i = 0; i < 3; i++) {
        lookAtX[i] = x[i];
        lookAtY[i] = y[i];
    }
    lookAtChanged = 1;
}

void RSP::setFog(int16_t multiplier, int16_t offset) {
    fogMul = multiplier;
    fogOffset = offset;
    fogChanged = 1;
}

void RSP::setTexture(uint8_t tile, uint8_t levels, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    // The argument counts levels beyond the first, so 0 is stored as 1.
    textureLevels = static_cast<uint8_t>(levels + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

void RSP::setGeometryMode(uint32_t mask) {
    geometryModeStack[geometryModeStackSize - 1] |= mask;
    state->markAttribute(DrawAttribute::GeometryMode);
}

void RSP::clearGeometryMode(uint32_t mask) {
    geometryModeStack[geometryModeStackSize - 1] &= ~mask;
    state->markAttribute(DrawAttribute::GeometryMode);
}

void RSP::modifyGeometryMode(uint32_t andMask, uint32_t orMask) {
    uint32_t& mode = geometryModeStack[geometryModeStackSize - 1];
    // Bits are cleared before they are set, so a bit cleared by andMask but present in orMask ends
    // up set.
    mode = (mode & andMask) | orMask;
    state->markAttribute(DrawAttribute::GeometryMode);
}

// Copying the top leaves the effective mode as it was, so the attribute is marked only when
// popping.
void RSP::pushGeometryMode() {
    if (geometryModeStackSize > 15) return;
    geometryModeStack[geometryModeStackSize] = geometryModeStack[geometryModeStackSize - 1];
    geometryModeStackSize++;
}

void RSP::popGeometryMode() {
    if (geometryModeStackSize < 2) return;
    geometryModeStackSize--;
    state->markAttribute(DrawAttribute::GeometryMode);
}

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeStack[otherModeStackSize - 1] = {low, high};
    state->rdp->setOtherMode(high, low);
}

// Replaces a field of length bits starting at shift: length 3 and shift 3 give the mask 0x38. The
// data is ORed in unshifted, so callers must pass it already in position and within the field.
void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& mode = otherModeStack[otherModeStackSize - 1];
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the separate full mask and
    // the & 31.
    const uint32_t mask = length >= 32 ? 0xFFFFFFFFu : ((1u << length) - 1) << (shift & 31);
    mode.low = (mode.low & ~mask) | data;
    state->rdp->setOtherMode(mode.high, mode.low);
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& mode = otherModeStack[otherModeStackSize - 1];
    const uint32_t mask = length >= 32 ? 0xFFFFFFFFu : ((1u << length) - 1) << (shift & 31);
    mode.high = (mode.high & ~mask) | data;
    state->rdp->setOtherMode(mode.high, mode.low);
}

void RSP::pushOtherMode() {
    if (otherModeStackSize > 15) return;
    otherModeStack[otherModeStackSize] = otherModeStack[otherModeStackSize - 1];
    otherModeStackSize++;
}

void RSP::popOtherMode() {
    if (otherModeStackSize < 2) return;
    otherModeStackSize--;
    // The RDP is sent the mode again because the restored entry may differ from the one it last
    // received. pushOtherMode() can skip this, as its copy is identical.
    state->rdp->setOtherMode(otherMode().high, otherMode().low);
}

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->markAttribute(DrawAttribute::ExtendedRSP);
}

}  // namespace Lumo
