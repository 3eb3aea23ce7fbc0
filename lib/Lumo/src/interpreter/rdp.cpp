/*
 * Holds the RDP state that a display list sets and tells State which draw attribute each change
 * touches. Setters write a plain field or the top entry of a small stack, then call markAttribute;
 * pops mark only when the stack really went down. The colour and depth image setters work
 * differently: they raise a flag, which beginFramebufferPair turns into a new pair in the
 * workload. Scissor and rectangle coordinates are in quarter pixels and can be shifted by an
 * origin, a share of the current colour image's width, so the colour image has to be set before
 * they are computed.
 */
#include "lumo/interpreter/rdp.hpp"

#include <algorithm>

#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

// Red is the top byte and alpha the lowest, each scaled so that 255 becomes exactly 1: 0xFF8000FF
// gives (1, 0.502, 0, 1).
float4 colorFromWord(uint32_t rgba) {
    return {static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f};
}

}  // namespace

RDP::RDP(State* owner) : state(owner) {
    for (Scissor& entry : scissorStack.entries) entry = Scissor{};
    // Raw triangles carry their optional shade, texture and depth blocks in the low three id bits.
    commandLengths.fill(1);
    // Lengths are in 64-bit words: 4 for the edges, 2 more for depth (bit 0), 8 for texture (bit
    // 1) and 8 for shade (bit 2). Id 8 is therefore 4 words and id 15 is 22.
    for (uint32_t id = 8; id < 16; id++)
        commandLengths[id] = static_cast<uint8_t>(4 + ((id & 1) ? 2 : 0) + ((id & 2) ? 8 : 0) + ((id & 4) ? 8 : 0));
    // The two texture rectangle commands carry their texture coordinates in a second word.
    commandLengths[0x24] = commandLengths[0x25] = 2;
}

// A depth of 1 means one live entry, so current() has something to return before any push. Images,
// tiles and replacement hashes keep their values, and no attribute is marked.
void RDP::reset() {
    combineStack.depth = envColorStack.depth = primColorStack.depth = primDepthStack.depth = 1;
    blendColorStack.depth = fogColorStack.depth = fillColorStack.depth = scissorStack.depth = 1;
    envColorStack.entries[0] = primColorStack.entries[0] = primDepthStack.entries[0] = float4{};
    fogColorStack.entries[0] = blendColorStack.entries[0] = float4{};
    primLODStack[0] = float4{};
    fillColorStack.entries[0] = 0;
    otherMode = {};
    combineStack.entries[0] = {0, 0};
    std::fill(convertK, convertK + 6, 0);
    keyCenter = keyScale = float4{};
    // 8192 quarter pixels is 2048 pixels a side. An origin of 2048 means no origin: the edge is
    // taken as it was given.
    scissorStack.entries[0] = Scissor{FixedPointRect(0, 0, 8192, 8192), 0, 2048, 2048};
    partial.buffered = partial.missing = 0;
    extendedFlags = 0;
    rectAlignment = scissorAlignment = ExtendedAlignment{};
    rectFlags = 0;
}

// Drops the extended settings but leaves the scissor rectangle, colours and modes as they stand
// for the next frame.
void RDP::endFrame() {
    scissorStack.entries[0].leftOrigin = scissorStack.entries[0].rightOrigin = 2048;
    extendedFlags = 0;
    rectAlignment = scissorAlignment = ExtendedAlignment{};
    rectFlags = 0;
}

// Addresses keep 24 bits, or 31 when extended addressing is on and the top bit is set. 0x81000000
// becomes 0x01000000 in the extended case and 0 otherwise.
uint32_t RDP::maskAddress(uint32_t address) const {
    if ((address & 0x80000000u) != 0 && state->extendedAddressing) return address & 0x7FFFFFFF;
    return address & 0xFFFFFF;
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const uint32_t masked = maskAddress(address);
    // Compares the masked address, so the same image named through another address form starts no
    // new pair.
    if (colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width && colorImage.address == masked)
        return;
    colorImage = {masked, fmt, siz, width};
    colorImageChanged = true;
}

void RDP::setDepthImage(uint32_t address) {
    const uint32_t masked = maskAddress(address);
    if (masked == depthImage) return;
    depthImage = masked;
    depthImageChanged = true;
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    texture.fmt = fmt;
    texture.siz = siz;
    texture.width = width;
    texture.address = maskAddress(address);
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setCombine(uint64_t command) {
    // The low half of the command comes first; the comparison below depends on the same order. A
    // repeated combine marks nothing.
    const std::array<uint32_t, 2> words = {static_cast<uint32_t>(command), static_cast<uint32_t>(command >> 32)};
    if (combineStack.current() == words) return;
    combineStack.current() = words;
    state->markAttribute(DrawAttribute::Combine);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    // The mask keeps the index within eight tiles. The tile's size fields are left alone here,
    // just as setTileSize leaves the format fields alone.
    LoadTile& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemAddress;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::markLoad() { state->markAttribute(DrawAttribute::Texture); }

void RDP::setEnvColor(uint32_t rgba) {
    envColorStack.current() = colorFromWord(rgba);
    state->markAttribute(DrawAttribute::EnvColor);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColorStack.current() = colorFromWord(rgba);
    state->markAttribute(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColorStack.current() = colorFromWord(rgba);
    state->markAttribute(DrawAttribute::FogColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) {
    // The LOD values have no stack depth of their own: they are indexed by primColorStack's, so
    // both must move together. A fraction of 128 is stored as 0.5, a minimum level of 8 as 0.25.
    float4& lod = primLODStack[primColorStack.depth - 1];
    lod.x = lodFraction / 256.0f;
    lod.y = minLevel / 32.0f;
    primColorStack.current() = colorFromWord(rgba);
    state->markAttribute(DrawAttribute::PrimColor);
}

// The word stays raw because its meaning depends on the colour image's pixel size: two 16-bit
// pixels or one 32-bit pixel.
void RDP::setFillColor(uint32_t color) {
    fillColorStack.current() = color;
    state->markAttribute(DrawAttribute::FillColor);
}

void RDP::setPrimDepth(uint16_t z, uint16_t deltaZ) {
    float4& entry = primDepthStack.current();
    // Only the low 15 bits count, so 0x7FFF is the far end, 1.0.
    entry.x = static_cast<float>(z & 0x7FFF) / 32767.0f;
    entry.y = static_cast<float>(deltaZ) / 65535.0f;
    state->markAttribute(DrawAttribute::PrimDepth);
}

void RDP::setOtherMode(uint32_t h, uint32_t l) {
    if (otherMode.h == h && otherMode.l == l) return;
    // The low word comes first in the struct, the reverse of the parameters.
    otherMode = {l, h};
    state->markAttribute(DrawAttribute::OtherMode);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    extendedScissor(mode, ulx, uly, lrx, lry, scissorAlignment);
}

// Resolves the edges once, with the colour image width at this moment; a later width change does
// not move a stored scissor.
void RDP::extendedScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                          const ExtendedAlignment& a) {
    // The origin is in 1024ths of the width and the result in quarter pixels, hence the shift by
    // 8. At width 320, origin 512 gives 640 (the middle) and 1024 gives 1280 (the right edge).
    const auto origin = [this](uint16_t o) -> int64_t {
        return o < 2048 ? static_cast<int64_t>((static_cast<uint32_t>(colorImage.width) * o) >> 8) : 0;
    };
    // Checks the upper bound first, which gives a defined result even if lo exceeds hi, where
    // std::clamp would not.
    const auto clamp = [](int64_t v, int32_t lo, int32_t hi) -> int32_t {
        if (v > hi) return hi;
        if (v < lo) return lo;
        return static_cast<int32_t>(v);
    };
    // Sums in 64 bits: offsets and origins the game chose must not overflow before the clamp.
    const int32_t x0 = clamp(static_cast<int64_t>(ulx) + a.leftOffset + origin(a.leftOrigin), a.minX, a.maxX);
    const int32_t y0 = clamp(static_cast<int64_t>(uly) + a.topOffset, a.minY, a.maxY);
    const int32_t x1 = clamp(static_cast<int64_t>(lrx) + a.rightOffset + origin(a.rightOrigin), a.minX, a.maxX);
    const int32_t y1 = clamp(static_cast<int64_t>(lry) + a.bottomOffset, a.minY, a.maxY);
    scissorStack.current() = Scissor{FixedPointRect(x0, y0, x1, y1), mode, a.leftOrigin, a.rightOrigin};
    state->markAttribute(DrawAttribute::Scissor);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    const int32_t k[6] = {k0, k1, k2, k3, k4, k5};
    std::copy(k, k + 6, convertK);
    state->markAttribute(DrawAttribute::Convert);
}

// Sets only the red part of the key; setKeyGB fills in green and blue, so a full key needs both.
void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR) {
    (void)widthR;
    keyCenter.x = centerR / 255.0f;
    keyScale.x = scaleR / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB) {
    (void)widthG;
    keyCenter.y = centerG / 255.0f;
    keyCenter.z = centerB / 255.0f;
    keyScale.y = scaleG / 255.0f;
    keyScale.z = scaleB / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setExtendedFlagsBit0(bool value) {
    extendedFlags = (extendedFlags & ~1u) | (value ? 1u : 0u);
    state->markAttribute(DrawAttribute::ExtendedRDP);
}

// Replaces bits 1 and 2 and keeps the others: a value of 2 turns flags 0b1001 into 0b1101.
void RDP::setExtendedFlagsBits1To2(uint8_t value) {
    extendedFlags = (extendedFlags & ~6u) | (static_cast<uint32_t>(value & 3) << 1);
    state->markAttribute(DrawAttribute::ExtendedRDP);
}

void RDP::setExtendedFlagsBit3(bool value) {
    extendedFlags = (extendedFlags & ~8u) | (value ? 8u : 0u);
    state->markAttribute(DrawAttribute::ExtendedRDP);
}

void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) {
    tileReplacementHashes[tile & 7] = hash;
    state->markAttribute(DrawAttribute::Texture);
}

// Zero stands for no replacement.
void RDP::clearTileReplacementHash(uint8_t tile) { setTileReplacementHash(tile, 0); }

void RDP::pushPrimColor() {
    // Read before the push, this is the index of the new top entry. The LOD values are copied only
    // if the push succeeded, so a refused push writes no entry beyond the stack.
    const int32_t depth = primColorStack.depth;
    if (primColorStack.push()) primLODStack[depth] = primLODStack[depth - 1];
}

void RDP::popCombine() {
    if (combineStack.pop()) state->markAttribute(DrawAttribute::Combine);
}
void RDP::popEnvColor() {
    if (envColorStack.pop()) state->markAttribute(DrawAttribute::EnvColor);
}
// The matching LOD entry comes back by itself, since it is found through this stack's depth.
void RDP::popPrimColor() {
    if (primColorStack.pop()) state->markAttribute(DrawAttribute::PrimColor);
}
void RDP::popBlendColor() {
    if (blendColorStack.pop()) state->markAttribute(DrawAttribute::BlendColor);
}
void RDP::popFogColor() {
    if (fogColorStack.pop()) state->markAttribute(DrawAttribute::FogColor);
}
void RDP::popFillColor() {
    if (fillColorStack.pop()) state->markAttribute(DrawAttribute::FillColor);
}
// Brings back edges already resolved when they were set, without applying the origins again.
void RDP::popScissor() {
    if (scissorStack.pop()) state->markAttribute(DrawAttribute::Scissor);
}

// The order matters: the pending draw call is flushed first so that it lands in the old pair, then
// that pair is closed, and only then is the new one added. The flags are cleared last because the
// flush reason is read from them; if both images changed, the colour image is the reason given.
void RDP::beginFramebufferPair() {
    state->flushDrawCall();
    state->flushFramebufferPair(colorImageChanged ? FlushReason::ColorImageChanged : FlushReason::DepthImageChanged);
    state->workload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                         depthImage);
    colorImageChanged = false;
    depthImageChanged = false;
    state->markAttribute(DrawAttribute::FramebufferPair);
}

// Uses the same origin rule as extendedScissor: at width 320, x = 40 with origin 512 becomes 680.
// The sum is unsigned, so an extreme x wraps instead of overflowing a signed integer, and a
// negative x still works: -40 becomes 600.
int32_t RDP::shiftByOrigin(int32_t x, uint16_t origin) const {
    if (origin >= 2048) return x;
    return static_cast<int32_t>(static_cast<uint32_t>(x) + ((static_cast<uint32_t>(colorImage.width) * origin) >> 8));
}

}  // namespace Lumo
