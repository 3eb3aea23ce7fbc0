// The preparation of a frame's pairs ahead of their recording: each pair's parameters and descriptor
// sets, and every draw call turned into an instruction with its pipeline variant, fill colour and
// depth, and its scissor mapped to target pixels with the widescreen anchors.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/shaders/raster_shader.hpp"

namespace Lumo {

// Turns the draws of one framebuffer pair into consecutive instructions plus a matching array of
// render indices. resetInstructions starts a frame, then each prepareFramebufferPairs call claims
// the next pair record and appends to both shared arrays. A call first counts the draws and
// reserves storage, then works out each projection's aspect, offset and bounds, and lastly fills
// one instruction per draw. Horizontal edges are scaled about an anchor taken from their origin,
// and small memos spare repeated mappings. The call ends by storing the run of instruction indices
// that belongs to the pair.
float FramebufferRenderer::edgeAnchor(uint16_t origin, int32_t nativeWidth, float extendFactor) {
    if (origin >= kNoOrigin) return float(nativeWidth) * 0.5f;
    // Blends between the origin's own position and the centre. With a native width of 320, origin
    // 0 gives 0 at an extend factor of 1, 80 at 0.5 and 160 at 0.
    return float((nativeWidth * int32_t(origin)) / 1024) * extendFactor +
           float(nativeWidth / 2) * (1.0f - extendFactor);
}

int32_t FramebufferRenderer::edgeAnchorPixels(uint16_t origin, int32_t nativeWidth, float extendFactor) {
    // The centre comes from integer division here: a width of 321 gives 160, where rounding
    // edgeAnchor's 160.5 would give 161.
    if (origin >= kNoOrigin) return nativeWidth / 2;
    return int32_t(std::lround(edgeAnchor(origin, nativeWidth, extendFactor)));
}

// Scales both horizontal edges about their own anchors, then to target pixels. With width 320, no
// origins, aspect 0.75 and scale 4, edges at 0 and 320 become (-160 * 0.75 + 160) * 4 = 160 and
// (160 * 0.75 + 160) * 4 = 1120. The left edge is floored and the right one raised so that partly
// covered columns stay inside, while top and bottom go to the nearest pixel.
ScissorRect FramebufferRenderer::mapScissor(const FixedPointRect& rect, const float scale[2], int32_t nativeWidth,
                                            float aspect, float extendFactor, int32_t misalignment, uint16_t leftOrigin,
                                            uint16_t rightOrigin) {
    if (rect.isNull()) return {};
    ScissorRect out;
    const int32_t leftAnchor = edgeAnchorPixels(leftOrigin, nativeWidth, extendFactor);
    const int32_t rightAnchor = edgeAnchorPixels(rightOrigin, nativeWidth, extendFactor);
    const int32_t x0 = rect.left(true);
    const int32_t x1 = rect.right(true);
    out.left = int32_t(std::floor((float(x0 - leftAnchor) * aspect + float(leftAnchor)) * scale[0]));
    out.right = int32_t(std::ceil((float(x1 - rightAnchor) * aspect + float(rightAnchor)) * scale[0]));
    out.top = int32_t(std::lround(float(rect.top(true)) * scale[1]));
    out.bottom = int32_t(std::lround(float(rect.bottom(true)) * scale[1]));
    // A vertical scale below one half rounds to 0: whole N64 pixels are then one target pixel.
    const int32_t pixel = std::max<int32_t>(int32_t(std::lround(scale[1])), 1);
    // Moves an anchored edge onto the grid of enlarged N64 pixels, then back by the misalignment:
    // with pixel 3 and misalignment 1, 161 becomes 161 - 2 - 1 = 158. The remainder takes the sign
    // of the edge, so -7 snaps towards zero, to -6.
    if (leftOrigin < kNoOrigin) out.left -= (out.left % pixel) + misalignment;
    if (rightOrigin < kNoOrigin) out.right -= (out.right % pixel) + misalignment;
    return out;
}

UbershaderVariant UbershaderVariant::of(uint32_t otherModeL, uint32_t otherModeH) {
    // The same rule that gives every raster pipeline its depth and coverage state.
    const RasterShader::DepthAndCoverage flags = RasterShader::depthAndCoverage(otherModeL, otherModeH);
    // Positional: the three flags must stay in the order of the variant's members.
    return {flags.depthTest, flags.depthWrite, flags.coverageAdd};
}

void FramebufferRenderer::resetInstructions() {
    // Clearing keeps the vectors' capacity for the next frame. pairRecords is deliberately not
    // cleared, because its buffers, descriptor sets and run storage are reused by index.
    instructions.clear();
    instanceRenderIndices.clear();
    pairCount = 0;
}

namespace {

// The cycle type is the two bits from bit 20 up, and both must be set: 0x300000 is a fill,
// 0x100000 is not.
bool isFillCycle(uint32_t otherModeH) { return ((otherModeH >> 20) & 3u) == 3u; }

// Repeats the top three bits at the bottom so that the range ends exactly at 1: 31 becomes 248 | 7
// = 255, and 16 becomes 128 | 4 = 132.
float widen5(uint32_t v) { return float((v << 3) | (v >> 2)) / 255.0f; }

// An N64 depth word (3-bit exponent, 11-bit mantissa, 2 bits of dz) as the renderer's [0, 1] depth.
float depthWordToFloat(uint32_t word) {
    const uint32_t exponent = (word & 0xE000u) >> 13;
    const uint32_t mantissa = (word & 0x1FFCu) >> 2;
    // Each exponent covers a band half as wide as the one before, with finer steps, until 6 and 7
    // share the step of 1.
    const uint32_t shifted = mantissa << (6 - std::min(6u, exponent));
    // Start of the exponent's band, which follows directly on the previous one. Word 0x2000
    // (exponent 1, mantissa 0) gives 0x20000 / 262143, about 0.5; word 0xFFFC gives 0x3F800 +
    // 0x7FF = 262143, exactly 1.
    const uint32_t bias = 0x40000u - (0x40000u >> exponent);
    return float(shifted + bias) / 262143.0f;
}

void unpackRGBA8(uint32_t color, float out[4]) {
    // The highest byte comes first: 0xFF800000 becomes 1, 0.502, 0, 0.
    for (int i = 0; i < 4; i++) out[i] = float((color >> (24 - 8 * i)) & 0xFFu) / 255.0f;
}

// roundf without the library call: halves away from zero.
float roundAway(float v) {
    // Written as a negated comparison so that NaN also returns here; it keeps the int32_t cast
    // below within range too.
    if (!(std::fabs(v) < 8388608.0f)) return v;  // already whole, or not a number
    float t = float(int32_t(v));
    const float d = v - t;  // exact: t is v without its fraction
    // The cast truncates towards zero, so d has the sign of v and at most one of these steps
    // applies: 2.5 becomes 3 and -2.5 becomes -3.
    if (d >= 0.5f) t += 1.0f;
    if (d <= -0.5f) t -= 1.0f;
    return t;
}

// Edges in whole pixels, rounded up, as the RDP's scissor treats them. Widened first: the edges of
// a null rectangle are the extreme integers.
float edgeX(int32_t quarterPixels) { return float((int64_t(quarterPixels) + 3) >> 2); }

}  // namespace

// Needs a worker in the setup, which the caller checks. The buffer and both descriptor sets are
// created once per record and kept over frames; their contents are rewritten on every call, since
// scale and targets may have changed.
void FramebufferRenderer::writePairResources(const PairSetup& setup, PairRecord& record) {
    using namespace tessera;
    record.shaderCache = setup.shaderCache;
    record.ubershadersOnly = setup.ubershadersOnly != 0;
    RenderDevice* pairDevice = setup.worker->device;
    // A null buffer marks a record without resources, so a failed creation is tried again the next
    // time this record is used.
    if (record.paramsBuffer == nullptr) {
        RenderBufferDesc desc;
        // Must be at least sizeof(FramebufferParams), as that many bytes are copied in and bound
        // below.
        desc.size = 256;
        desc.heapType = RenderHeapType::UPLOAD;
        desc.flags = RenderBufferFlag::CONSTANT;
        record.paramsBuffer = pairDevice->createBuffer(desc);
        record.setWithDepth = std::make_unique<FramebufferPairDescriptorSet>(pairDevice);
        record.setWithoutDepth = std::make_unique<FramebufferPairDescriptorSet>(pairDevice);
    }
    if (record.paramsBuffer == nullptr) return;
    FramebufferParams params;
    // The target's size in native pixels: 1280 / 4 = 320 by 720 / 3 = 240.
    params.resolution[0] = float(setup.targetWidth) / setup.scale[0];
    params.resolution[1] = float(setup.targetHeight) / setup.scale[1];
    params.resolutionScale[0] = setup.scale[0];
    params.resolutionScale[1] = setup.scale[1];
    params.horizontalMisalignment = setup.misalignment;
    if (void* mapped = record.paramsBuffer->map()) {
        std::memcpy(mapped, &params, sizeof(params));
        record.paramsBuffer->unmap();
    }
    const RenderTarget* color = setup.targets != nullptr ? setup.targets->colorTarget : nullptr;
    const RenderTarget* depth = setup.targets != nullptr ? setup.targets->depthTarget : nullptr;
    // Both sets get the same constants and colour texture. A missing or empty colour target is
    // replaced by the dummy when there is one.
    for (FramebufferPairDescriptorSet* pairSet : {record.setWithDepth.get(), record.setWithoutDepth.get()}) {
        RenderDescriptorSet* set = pairSet->get();
        set->setBuffer(pairSet->constants, record.paramsBuffer.get(), sizeof(FramebufferParams));
        if (color != nullptr && !color->isEmpty()) {
            set->setTexture(pairSet->colorTexture, color->texture.get(), RenderTextureLayout::SHADER_READ,
                            color->textureView.get());
        } else if (colorDummy != nullptr) {
            set->setTexture(pairSet->colorTexture, colorDummy.get(), RenderTextureLayout::SHADER_READ,
                            colorDummyView.get());
        }
    }
    // Here the sets part: the pair's real depth target goes only into setWithDepth, and the dummy
    // only into setWithoutDepth.
    if (depth != nullptr && !depth->isEmpty()) {
        record.setWithDepth->get()->setTexture(record.setWithDepth->depthTexture, depth->texture.get(),
                                               RenderTextureLayout::DEPTH_READ, depth->textureView.get());
    }
    if (depthDummy != nullptr) {
        record.setWithoutDepth->get()->setTexture(record.setWithoutDepth->depthTexture, depthDummy.get(),
                                                  RenderTextureLayout::DEPTH_READ, depthDummyView.get());
    }
}

namespace {

// Instructions are constructed a few at a time just ahead of the draws that fill them, so a record
// is still in the first-level cache when its fields are written.
constexpr size_t kInstructionBatch = 64;

// Grows to at least twice the old capacity, so that many pairs each adding a few draws don't
// reallocate on every call. With a capacity of 100, a need of 101 reserves 200 and a need of 500
// reserves 500.
template <typename T>
void reserveGrowing(std::vector<T>& storage, size_t size) {
    if (storage.capacity() < size) storage.reserve(std::max(size, 2 * storage.capacity()));
}

// A draw's scissor and its two origins lie together, so the last scissor mapped is recognised by
// comparing those bytes at once (field by field, the half-words would be loaded and compared one by
// one).
static_assert(offsetof(DrawCall, scissorLeftOrigin) == offsetof(DrawCall, scissor) + sizeof(FixedPointRect));
static_assert(offsetof(DrawCall, scissorRightOrigin) == offsetof(DrawCall, scissorLeftOrigin) + sizeof(uint16_t));
constexpr size_t kScissorKeyBytes = sizeof(FixedPointRect) + 2 * sizeof(uint16_t);

// The last scissor mapped, with the aspect and misalignment it was mapped with; `clamped` is the
// mapping cut to the bounds of projection `clampedFor`.
struct ScissorMemo {
    unsigned char key[kScissorKeyBytes] = {};
    float aspect = 0.0f;
    int32_t misalignment = 0;
    // Needed because the zeroed initial key could equal a real draw's bytes.
    bool valid = false;
    ScissorRect mapped;
    ScissorRect clamped;
    // UINT32_MAX stands for no projection, which makes the next user clamp afresh.
    uint32_t clampedFor = UINT32_MAX;

    // Scale, native width and extend factor are not compared: they are constant during one
    // prepareFramebufferPairs call, and the memo lives no longer than that. Comparing the aspect
    // by its bits can at worst treat 0.0 and -0.0 as different and map once more.
    bool holds(const DrawCall& draw, float drawAspect, int32_t drawMisalignment) const {
        return valid && std::memcmp(&draw.scissor, key, kScissorKeyBytes) == 0 &&
               std::bit_cast<uint32_t>(drawAspect) == std::bit_cast<uint32_t>(aspect) &&
               drawMisalignment == misalignment;
    }
};

// Origin and anchor must be replaced together, since a matching origin is the only proof that the
// anchor is current.
struct AnchorMemo {
    uint16_t origin = kNoOrigin;
    float anchor = 0.0f;
};

void fillDrawFields(Instruction& instruction, const DrawCall& draw) {
    instruction.combine[0] = draw.combineL;
    instruction.combine[1] = draw.combineH;
    instruction.otherModeL = draw.otherModeL;
    instruction.otherModeH = draw.otherModeH;
    instruction.descriptionFlags = draw.shaderDescription.flags;
    instruction.variant = UbershaderVariant::of(draw.otherModeL, draw.otherModeH);
    instruction.triangleCount = draw.triangleCount;
}

}  // namespace

// Call once per pair after resetInstructions; setup.workload must be set and setup.pairIndex must
// lie within its pairs. Nothing written by earlier calls is changed, but growth of the shared
// vectors can move their elements, so indices and not pointers should be kept between calls.
void FramebufferRenderer::prepareFramebufferPairs(const PairSetup& setup) {
    pairCount += 1;
    if (pairRecords.size() < pairCount) pairRecords.resize(pairCount);
    // Taken after the resize, which may move the records.
    PairRecord& record = pairRecords[pairCount - 1];
    // The run's storage is taken over from last frame, so a steady frame allocates nothing.
    std::vector<uint32_t> run;
    if (!record.runs.empty()) run.swap(record.runs.front());
    record.runs.clear();
    run.clear();
    const FramebufferPair& pair = setup.workload->fbPairs[setup.pairIndex];
    const DrawData& data = setup.workload->drawData;
    const float scale[2] = {setup.scale[0], setup.scale[1]};
    const int32_t W = setup.nativeWidth;
    const float f = setup.extendFactor;
    const float targetW = scale[0] * float(W);
    const float targetH = float(setup.targetHeight);
    record.viewport = {0.0f, 0.0f, targetW, targetH, 0.0f, 1.0f};
    record.targets = setup.targets;
    record.targetWidth = setup.targetWidth;
    record.targetHeight = setup.targetHeight;
    if (setup.worker != nullptr) writePairResources(setup, record);

    // Pictures drawn for the native aspect are corrected to the target's; others are left alone.
    float s = 1.0f;
    if (!pair.scissorArea.isNull()) {
        const float w = float(pair.scissorArea.right(true) - pair.scissorArea.left(false));
        const float h = float(pair.scissorArea.bottom(true) - pair.scissorArea.top(false));
        // Within 10 percent counts as native. A 4:3 picture on a 16:9 target gets s = (4/3) /
        // (16/9) = 0.75; the height test avoids a division by zero and leaves s at 1.
        if (h > 0.0f && std::fabs((w / h) / setup.nativeAspect - 1.0f) < 0.1f) {
            s = setup.nativeAspect / setup.targetAspect;
        }
    }
    // Half a target pixel in clip units, where the whole width spans 2. The vertical one is
    // negative because clip y grows upwards and pixel rows downwards.
    const float hx = 1.0f / targetW;
    const float hy = -1.0f / targetH;
    // Margin on each side when the picture is scaled evenly by scale[1]: for width 320 and scales
    // 4 and 3 it is 640 - 480 = 160 pixels, and sx is 960 / 1280 = 0.75.
    const float e = 0.5f * targetW - 0.5f * (scale[1] * float(W));
    const float sx = (scale[1] * float(W)) / targetW;
    const int32_t misalignment = int32_t(setup.misalignment);
    // A negative limit means no limit.
    const uint32_t maxDraws = setup.maxDraws < 0 ? UINT32_MAX : uint32_t(setup.maxDraws);
    const int32_t pairLeft = pair.scissorArea.ulx;
    const int32_t pairRight = pair.scissorArea.lrx;
    const bool ditherPasses = setup.ditherPassEnabled != 0;
    const uint8_t ditherFlags = setup.ditherPassVariant != 0 ? 6 : 2;
    // Anchored edges snap to whole N64 pixels of scale.y target pixels. When that is a whole number,
    // a whole edge's remainder is an integer one: exact, the same as fmod's, and far cheaper.
    const int32_t wholeScaleY =
        scale[1] >= 1.0f && scale[1] <= 8388608.0f && float(int32_t(scale[1])) == scale[1] ? int32_t(scale[1]) : 0;
    // Expects an edge that is already rounded. As with fmod, the integer remainder keeps the sign
    // of v: -7 with a scale of 3 gives -1. NaN fails the range test and goes to fmod.
    const auto snapRemainder = [&](float v) {
        if (wholeScaleY != 0 && std::fabs(v) < 8388608.0f) return float(int32_t(v) % wholeScaleY);
        return std::fmod(v, scale[1]);
    };

    // Every prepared draw is one instruction and one set of render indices, so their storage is
    // reserved once and filled through plain pointers.
    size_t total = 0;
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        // The same projections must be skipped here as in the main loop, since this total decides
        // how many instructions are constructed and listed in the run.
        if (!projection.scissorArea.isNull()) total += projection.drawCallCount;
    }
    total = std::min<size_t>(total, maxDraws);
    const size_t firstInstruction = instructions.size();
    // With the full amount reserved first, the later resizes don't reallocate, so the raw write
    // pointers and instruction references stay valid throughout the call.
    reserveGrowing(instructions, firstInstruction + total);
    reserveGrowing(instanceRenderIndices, instanceRenderIndices.size() + total);
    size_t unconstructed = total;
    Instruction* out = nullptr;
    Instruction* outEnd = nullptr;
    RenderIndices* outIndices = nullptr;
    // Runs whenever the write pointer meets the end, which includes the first draw, when both are
    // null. A total of 150 is constructed as 64, 64 and 22.
    const auto constructBatch = [&] {
        const size_t count = std::min(kInstructionBatch, unconstructed);
        unconstructed -= count;
        instructions.resize(instructions.size() + count);
        instanceRenderIndices.resize(instanceRenderIndices.size() + count);
        outEnd = instructions.data() + instructions.size();
        out = outEnd - count;
        outIndices = instanceRenderIndices.data() + instanceRenderIndices.size() - count;
    };

    // Index of the vertex-test-Z instruction that is collecting draws, or -1 when none is open.
    int32_t openTestZ = -1;
    // Running count of indices assigned to such passes in this pair; each pass starts where the
    // previous one stopped.
    uint32_t testZIndices = 0;
    ScissorMemo memo;
    const auto mappedScissor = [&](const DrawCall& draw, float aspect, int32_t drawMisalignment) {
        if (!memo.holds(draw, aspect, drawMisalignment)) {
            std::memcpy(memo.key, &draw.scissor, kScissorKeyBytes);
            memo.aspect = aspect;
            memo.misalignment = drawMisalignment;
            memo.valid = true;
            memo.mapped = mapScissor(draw.scissor, scale, W, aspect, f, drawMisalignment, draw.scissorLeftOrigin,
                                     draw.scissorRightOrigin);
            // A new mapping makes the old clamped copy stale, even within the same projection.
            memo.clampedFor = UINT32_MAX;
        }
        return memo.mapped;
    };
    // Fill rectangles and the marks of vertex-test-Z passes; false for the other draws.
    const auto prepareSpecial = [&](const DrawCall& draw, Instruction& instruction) {
        if (isFillCycle(draw.otherModeH)) {
            instruction.kind = InstructionKind::Clear;
            // A fill that spans the pair's full width keeps its full width on the target; a
            // narrower one is corrected like other pictures.
            const bool corrected = !(draw.rect.ulx <= pairLeft && draw.rect.lrx >= pairRight);
            instruction.clearRect = mapScissor(draw.rect, scale, W, corrected ? s : 1.0f, f,
                                               corrected ? misalignment : 0, draw.rectLeftOrigin, draw.rectRightOrigin);
            if (!setup.hasColorTarget) {
                // With no colour target the fill goes to depth, and the low half of the fill
                // colour is read as a depth word.
                instruction.clearsDepth = true;
                instruction.clearDepth = depthWordToFloat(draw.fillColor & 0xFFFFu);
            } else if (draw.highlightColor != 0) {
                unpackRGBA8(draw.highlightColor, instruction.clearColor);
            } else if (pair.colorSiz == 3) {
                unpackRGBA8(draw.fillColor, instruction.clearColor);
            } else {
                // Other sizes use the low half-word as 5-5-5-1 colour: 0xF801 has red 31 and alpha
                // 1, giving 1, 0, 0, 1.
                const uint32_t w = draw.fillColor & 0xFFFFu;
                instruction.clearColor[0] = widen5((w >> 11) & 31u);
                instruction.clearColor[1] = widen5((w >> 6) & 31u);
                instruction.clearColor[2] = widen5((w >> 1) & 31u);
                instruction.clearColor[3] = float(w & 1u);
            }
            return true;
        }
        if (draw.testZMode == 2) {
            // Mode 2 closes the pass. The instruction stays in the list as a no-op, so each
            // counted draw still owns one slot.
            instruction.kind = InstructionKind::None;
            openTestZ = -1;
            return true;
        }
        if (draw.testZMode == 1) {
            instruction.kind = InstructionKind::VertexTestZ;
            instruction.testZ.resolutionScale[0] = scale[0];
            instruction.testZ.resolutionScale[1] = scale[1];
            instruction.testZ.vertexIndex = draw.testZParam;
            // Skips the first three indices of the marking draw.
            instruction.testZ.srcIndexStart = draw.faceIndicesStart + 3;
            instruction.testZ.dstIndexStart = testZIndices;
            // Raised later by each viewport draw that follows while this pass is open.
            instruction.testZ.indexCount = 0;
            openTestZ = int32_t(&instruction - instructions.data());
            return true;
        }
        return false;
    };

    uint32_t remaining = uint32_t(total);
    for (uint32_t p = 0; p < pair.projectionCount && remaining > 0; p++) {
        const Projection& projection = pair.projections[p];
        if (projection.scissorArea.isNull()) continue;
        float t = 1.0f;
        float projScale[2] = {1.0f, 1.0f};
        float projOffset[2] = {hx, hy};
        // Unlimited bounds, which remain when the projection uses a viewport but one of the arrays
        // is too short for its index.
        ScissorRect bounds = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        const uint32_t ti = projection.transformsIndex;
        const bool hasViewport =
            ti < data.rspViewports.size() && ti < data.viewportClipRatios.size() && ti < data.viewportOrigins.size();
        if (projection.usesViewport() && hasViewport) {
            const RSPViewport& vp = data.rspViewports[ti];
            const std::array<int16_t, 4>& r = data.viewportClipRatios[ti];
            // Viewport edges in quarter pixels. With translate and scale 160, ratios -1 and 1 give
            // 320 and 0, hence 1280 and 0; the order depends on the signs, so the rectangle is
            // built from minima and maxima.
            const int32_t xa = int32_t(std::lround((vp.translate[0] - float(r[0]) * vp.scale[0]) * 4.0f));
            const int32_t xb = int32_t(std::lround((vp.translate[0] - float(r[2]) * vp.scale[0]) * 4.0f));
            const int32_t ya = int32_t(std::lround((vp.translate[1] - float(r[1]) * vp.scale[1]) * 4.0f));
            const int32_t yb = int32_t(std::lround((vp.translate[1] - float(r[3]) * vp.scale[1]) * 4.0f));
            const FixedPointRect viewport(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
            const FixedPointRect inside = viewport.intersection(projection.scissorArea);
            const uint16_t o = uint16_t(data.viewportOrigins[ti]);
            // A viewport without an origin whose visible part spans the pair's width and is wider
            // than tall fills the target uncorrected: t and the horizontal scale stay 1.
            const bool stretched = o >= kNoOrigin && !inside.isNull() && !inside.isEmpty() &&
                                   inside.ulx <= pair.scissorArea.ulx && inside.lrx >= pair.scissorArea.lrx &&
                                   (inside.lrx - inside.ulx) > (inside.lry - inside.uly);
            if (!stretched) {
                t = s;
                projScale[0] = sx;
                // Moves the narrowed picture towards its origin. With e = 160, a target width of
                // 1280 and an extend factor of 1, origin 0 gives -160 / 640 = -0.25, so a picture
                // from -0.75 to 0.75 starts at -1. An extend factor of 0 gives no shift.
                const float shift =
                    o >= kNoOrigin ? 0.0f : (float(o) / 512.0f * e * f + e * (1.0f - f) - e) / (0.5f * targetW);
                projOffset[0] = hx + shift;
            }
            const float anchor = edgeAnchor(o, W, f);
            // edgeX rounds quarter pixels up first, so 1277 counts as pixel 320.
            float left = roundAway(((edgeX(viewport.ulx) - anchor) * t + anchor) * scale[0]);
            float right = roundAway(((edgeX(viewport.lrx) - anchor) * t + anchor) * scale[0]);
            if (o < kNoOrigin) {
                left -= std::fmod(left, scale[1]);
                right -= std::fmod(right, scale[1]);
            }
            const float top = roundAway(edgeX(viewport.uly) * scale[1]);
            const float bottom = roundAway(edgeX(viewport.lry) * scale[1]);
            // Snapping to a fractional scale can leave fractions: 163 at scale 2.5 becomes 162.5.
            // Flooring the left and raising the right edge keeps that partial pixel.
            bounds = {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right)),
                      int32_t(std::ceil(bottom))};
        } else if (projection.type == ProjectionType::Triangle) {
            // For raw triangles the aspect reaches only the scissor; their instructions get no
            // screen scale or offset.
            t = s;
        }

        // One loop per kind of projection, so that a draw tests only what varies between draws.
        const uint32_t count = std::min(projection.drawCallCount, remaining);
        remaining -= count;
        const DrawCall* draws = projection.drawCalls.data();
        const auto forEachDraw = [&](auto&& prepareDraw) {
            for (uint32_t d = 0; d < count; d++) {
                const DrawCall& draw = draws[d];
                if (out == outEnd) constructBatch();
                *outIndices++ = {draw.callIndex, draw.faceIndicesStart, draw.tileIndex, draw.tileCount,
                                 draw.highlightColor};
                Instruction& instruction = *out++;
                // Special draws stop here, after their render indices are written, so both arrays
                // keep one entry per draw.
                if (prepareSpecial(draw, instruction)) continue;
                fillDrawFields(instruction, draw);
                prepareDraw(draw, instruction);
            }
        };
        if (projection.usesViewport()) {
            forEachDraw([&](const DrawCall& draw, Instruction& instruction) {
                instruction.kind = InstructionKind::Indexed;
                instruction.first = draw.faceIndicesStart;
                // Inside a pass, draws read from the pass's own index range. After an opening at
                // 0, draws of 2 and 4 triangles start at 0 and 6 and bring indexCount to 18.
                if (openTestZ >= 0) {
                    instruction.first = testZIndices;
                    instruction.flags |= 1;
                    instructions[size_t(openTestZ)].testZ.indexCount += 3 * draw.triangleCount;
                    testZIndices += 3 * draw.triangleCount;
                }
                instruction.screenScale[0] = projScale[0];
                instruction.screenScale[1] = projScale[1];
                instruction.screenOffset[0] = projOffset[0];
                instruction.screenOffset[1] = projOffset[1];
                // Called to refresh the memo; the result used is the clamped copy, which depends
                // on the projection as well and is rebuilt only when either changes.
                mappedScissor(draw, t, 0);
                if (memo.clampedFor != p) {
                    const ScissorRect& m = memo.mapped;
                    memo.clamped = {std::max(m.left, bounds.left), std::max(m.top, bounds.top),
                                    std::min(m.right, bounds.right), std::min(m.bottom, bounds.bottom)};
                    memo.clampedFor = p;
                }
                instruction.scissor = memo.clamped;
            });
        } else if (projection.type == ProjectionType::Rectangle) {
            // Rectangles mostly repeat their origins: each side keeps the anchor of its last one.
            AnchorMemo leftAnchor = {kNoOrigin, edgeAnchor(kNoOrigin, W, f)};
            AnchorMemo rightAnchor = leftAnchor;
            forEachDraw([&](const DrawCall& draw, Instruction& instruction) {
                instruction.kind = InstructionKind::Rectangle;
                instruction.first = draw.triangleIndexStart;
                bool tileCopy = false;
                // One tile that uses a tile copy is enough; tile indices past the end of the array
                // are ignored.
                for (uint32_t i = 0; i < draw.tileCount; i++) {
                    const size_t at = size_t(draw.tileIndex) + i;
                    if (at < data.callTiles.size() && data.callTiles[at].usesTileCopy != 0) tileCopy = true;
                }
                const bool fullWidth = draw.rectLeftOrigin == kNoOrigin && draw.rectRightOrigin == kNoOrigin &&
                                       draw.rect.ulx <= pairLeft && draw.rect.lrx >= pairRight;
                // Mode 2 forces the correction and mode 1 forbids it. Otherwise it applies unless
                // the rectangle spans the full width without origins or draws from a tile copy.
                const bool corrected =
                    draw.rectAspectMode == 2 || (!fullWidth && !tileCopy && draw.rectAspectMode != 1);
                const float drawAspect = corrected ? s : 1.0f;
                const int32_t drawMisalignment = corrected ? misalignment : 0;
                const auto mapEdge = [&](int32_t edge, uint16_t origin, AnchorMemo& anchors) {
                    if (origin != anchors.origin) anchors = {origin, edgeAnchor(origin, W, f)};
                    const float anchor = anchors.anchor;
                    // With width 320, no origin, aspect 0.75 and scale 4, pixel 10 becomes (-150 *
                    // 0.75 + 160) * 4 = 190.
                    float v = roundAway(((edgeX(edge) - anchor) * drawAspect + anchor) * scale[0]);
                    if (origin < kNoOrigin) v -= snapRemainder(v) + float(drawMisalignment);
                    return v;
                };
                const float left = mapEdge(draw.rect.ulx, draw.rectLeftOrigin, leftAnchor);
                const float right = mapEdge(draw.rect.lrx, draw.rectRightOrigin, rightAnchor);
                const float top = roundAway(edgeX(draw.rect.uly) * scale[1]);
                const float bottom = roundAway(edgeX(draw.rect.lry) * scale[1]);
                // Size as a share of the target, then the centre in clip units plus half a pixel.
                // Edges 190 and 510 on a width of 1280 give scale 0.25 and offset (160 + 190 -
                // 640) / 640 = -0.453 before hx is added.
                instruction.screenScale[0] = (right - left) / targetW;
                instruction.screenScale[1] = (bottom - top) / targetH;
                instruction.screenOffset[0] = ((right - left) / 2.0f + left - targetW / 2.0f) / (targetW / 2.0f) + hx;
                instruction.screenOffset[1] = (targetH / 2.0f - ((bottom - top) / 2.0f + top)) / (targetH / 2.0f) + hy;
                // The console pixels the texture coordinates were stepped over, the grid the pixel program
                // samples on: an aspect-corrected or anchored rectangle's pixels are not the target's scale.
                instruction.rectPixels[0] = uint32_t(std::max(draw.rect.width(true, true), 0));
                instruction.rectPixels[1] = uint32_t(std::max(draw.rect.height(true, true), 0));
                if (ditherPasses && ((draw.otherModeH >> 6) & 3u) == 2u && (draw.otherModeL & 0x30u) == 0) {
                    instruction.flags |= ditherFlags;
                }
                // Mapped with the rectangle's own aspect and misalignment, so that scissor and
                // edges move together.
                instruction.scissor = mappedScissor(draw, drawAspect, drawMisalignment);
            });
        } else {
            forEachDraw([&](const DrawCall& draw, Instruction& instruction) {
                instruction.kind = InstructionKind::RawTriangles;
                instruction.first = draw.triangleIndexStart;
                instruction.scissor = mappedScissor(draw, t, 0);
            });
        }
    }

    // The pair's instructions are consecutive, and so is its run.
    run.resize(total);
    for (size_t i = 0; i < total; i++) run[i] = uint32_t(firstInstruction + i);
    // A pair without draws leaves runs empty, so readers must not expect a first run in every
    // record.
    if (!run.empty()) record.runs.push_back(std::move(run));
}

}  // namespace Lumo
