/*
 * Turns the state that display list commands set into recorded draws, and closes a frame by
 * handing its workload on. Changed attributes are marked in drawAttributes, copied into the one
 * pending drawCall by updateDrawCall, and recorded in the current framebuffer pair by
 * flushDrawCall once triangles have gathered. Tiles and texture loads go into arrays of the
 * workload, and draws refer to them by index, so a change of workload means marking everything
 * changed again. submitFrame closes the last draw and pair, replays the loads in draw order, runs
 * the GPU steps if a GPU is attached, and then starts the next workload.
 */
#include "lumo/interpreter/state.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <xxhash.h>

#include "lumo/interpreter/framebuffer_tracking.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/shaders/combiner_inputs.hpp"
#include "lumo/workload/present_queue.hpp"

namespace Lumo {

// Order matters here: the tracker takes a reference to the framebuffer manager, and the RSP and
// RDP receive this object, so the tracker and a begun workload are in place before they are
// created and reset. Until a sink is set, frames are recorded into ownWorkload_, which submitFrame
// then begins again for each new frame.
State::State(RDRAMView rdramView, uint32_t* miInterrupt, std::function<void()> check)
    : rdram(rdramView), miInterruptRegister(miInterrupt), checkInterrupts(std::move(check)) {
    framebufferManager_ = std::make_unique<FramebufferManager>();
    ownTracker_ = std::make_unique<ManagedFramebufferTracker>(*framebufferManager_, emulatorConfig, rdram);
    framebufferTracker_ = ownTracker_.get();
    ownWorkload_ = std::make_unique<Workload>();
    workload_ = ownWorkload_.get();
    workload_->begin(0);
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    rsp->reset();
    rdp->reset();
    resetDrawCall();
}

State::~State() = default;

// Moves recording from the current workload to one supplied by the sink, which must not be null.
void State::setFrameSink(FrameSink* sink) {
    // Pending tile bounds belong to the old workload's records, so they are written while
    // workload_ still points there.
    rdp->flushTileBounds();
    sink_ = sink;
    workload_ = &sink_->beginWorkload(submissionFrame);
    submissionFrame++;
    // The new workload holds none of the tiles or loads recorded so far, so the next
    // updateDrawCall has to copy each attribute again and count loads from zero.
    drawAttributes = DrawAttributes::fromMask(DrawAttributes::kAllChanged);
    loadOperationsSeen_ = 0;
}

// The bit is ORed in so that other pending interrupts stay raised. The callback runs even when
// there is no register to write.
void State::raiseDPInterrupt() {
    if (miInterruptRegister != nullptr) *miInterruptRegister |= 0x20;
    if (checkInterrupts) checkInterrupts();
}

void State::raiseSPInterrupt() {
    if (miInterruptRegister != nullptr) *miInterruptRegister |= 0x01;
    if (checkInterrupts) checkInterrupts();
}

// Returns false at kReturnStackLimit and leaves the stack as it was, so the caller must test the
// result before it follows the branch.
bool State::pushReturnAddress(uint32_t address) {
    if (displayListStack.size() >= kReturnStackLimit) return false;
    displayListStack.push_back(address);
    return true;
}

// An empty stack gives nullopt rather than an address, which lets the caller tell the end of the
// outermost list from a return to address 0.
std::optional<uint32_t> State::popReturnAddress() {
    if (displayListStack.empty()) return std::nullopt;
    const uint32_t address = displayListStack.back();
    displayListStack.pop_back();
    return address;
}

// Each value is cut to its low 16 bits, read as signed and divided by four: 10 becomes 2.5, and
// 0xFFFF becomes -0.25 rather than 16383.75.
void State::setTexcoordWrap(int32_t s, int32_t t) {
    texcoordWrap[0] = static_cast<float>(static_cast<int16_t>(s)) * 0.25f;
    texcoordWrap[1] = static_cast<float>(static_cast<int16_t>(t)) * 0.25f;
}

void State::enableExtendedGBI(uint8_t opcode) {
    if (interpreter_ != nullptr) interpreter_->extendedOpcode = opcode;
}

// Opcode 0 is the off value. resetFrameValues calls this at the end of a frame, so a list has to
// enable the extension again in the next one.
void State::disableExtendedGBI() {
    if (interpreter_ != nullptr) interpreter_->extendedOpcode = 0;
}

const GBI* State::currentGBI() const { return interpreter_ != nullptr ? interpreter_->currentGBI : nullptr; }

// Replaces the whole pending call, including triangles not yet flushed. The four origins have a
// default other than zero, so they are set after the clear.
void State::resetDrawCall() {
    drawCall = DrawCall{};
    drawCall.rectLeftOrigin = 0x800;
    drawCall.rectRightOrigin = 0x800;
    drawCall.scissorLeftOrigin = 0x800;
    drawCall.scissorRightOrigin = 0x800;
}

// Copies just the attributes marked since the last call into drawCall; the rest keep the values of
// the previous draw. A setter that changes RSP or RDP state without marking its attribute would
// therefore have no effect on later draws.
void State::updateDrawCall() {
    const DrawAttributes marked = drawAttributes;
    RDPParams& params = drawCall.rdpParams;
    const auto copy4 = [](float(&out)[4], const float4& in) {
        out[0] = in.x;
        out[1] = in.y;
        out[2] = in.z;
        out[3] = in.w;
    };
    if (marked.isSet(DrawAttribute::Scissor)) {
        const RDP::Scissor& scissor = rdp->scissor();
        drawCall.scissor = scissor.rect;
        drawCall.scissorMode = scissor.mode;
        drawCall.scissorLeftOrigin = scissor.leftOrigin;
        drawCall.scissorRightOrigin = scissor.rightOrigin;
    }
    if (marked.isSet(DrawAttribute::Combine)) {
        drawCall.combineL = rdp->combineStack.current()[0];
        drawCall.combineH = rdp->combineStack.current()[1];
    }
    if (marked.isSet(DrawAttribute::OtherMode)) {
        drawCall.otherModeL = rdp->otherMode.l;
        drawCall.otherModeH = rdp->otherMode.h;
    }
    if (marked.isSet(DrawAttribute::GeometryMode)) drawCall.geometryMode = rsp->geometryMode();
    if (marked.isSet(DrawAttribute::PrimColor)) {
        copy4(params.primColor, rdp->primColorStack.current());
        // The LOD is read at the depth of the colour stack, so the two stacks have to be pushed
        // and popped together, and the depth must be at least 1.
        const float4& lod = rdp->primLODStack[rdp->primColorStack.depth - 1];
        params.primLOD[0] = lod.x;
        params.primLOD[1] = lod.y;
    }
    if (marked.isSet(DrawAttribute::EnvColor)) copy4(params.envColor, rdp->envColorStack.current());
    if (marked.isSet(DrawAttribute::FogColor)) copy4(params.fogColor, rdp->fogColorStack.current());
    if (marked.isSet(DrawAttribute::FillColor)) drawCall.fillColor = rdp->fillColorStack.current();
    if (marked.isSet(DrawAttribute::BlendColor)) copy4(params.blendColor, rdp->blendColorStack.current());
    if (marked.isSet(DrawAttribute::PrimDepth)) {
        params.primDepth[0] = rdp->primDepthStack.current().x;
        params.primDepth[1] = rdp->primDepthStack.current().y;
    }
    if (marked.isSet(DrawAttribute::Convert)) std::copy(rdp->convertK, rdp->convertK + 6, params.convertK);
    if (marked.isSet(DrawAttribute::Key)) {
        params.keyCenter[0] = rdp->keyCenter.x;
        params.keyCenter[1] = rdp->keyCenter.y;
        params.keyCenter[2] = rdp->keyCenter.z;
        params.keyScale[0] = rdp->keyScale.x;
        params.keyScale[1] = rdp->keyScale.y;
        params.keyScale[2] = rdp->keyScale.z;
    }
    // The combiner and other mode decide how many tiles are read, so a change to either one needs
    // new tile records just as a texture change does.
    if (marked.isSet(DrawAttribute::Combine) || marked.isSet(DrawAttribute::OtherMode) ||
        marked.isSet(DrawAttribute::Texture)) {
        updateTiles();
        const uint64_t loads = workload_->drawData.loadOperations.size();
        // Loads add up over several updates of one pending draw, and the index is counted back
        // from the end. With 3 loads seen and 5 now recorded, loadCount is 2 and loadIndex 3; one
        // more load before the flush gives 3 and 3.
        drawCall.loadCount += static_cast<uint32_t>(loads - loadOperationsSeen_);
        drawCall.loadIndex = static_cast<uint32_t>(loads) - drawCall.loadCount;
        loadOperationsSeen_ = loads;
    }
    if (marked.isSet(DrawAttribute::ExtendedRSP)) drawCall.objRenderMode = rsp->objRenderMode;
    if (marked.isSet(DrawAttribute::Extended)) {
        drawCall.testZMode = rsp->vertexTestMode;
        drawCall.testZParam = rsp->vertexTestDrawIndex;
    }
    if (marked.isSet(DrawAttribute::ExtendedRDP)) drawCall.rdpWord = rdp->extendedFlags;
    // Cleared last, so what is marked from here on describes changes made after this draw's state
    // was taken.
    drawAttributes.clear();
}

// The draw's sampled tiles: which RDP tiles it reads and how far, recorded beside the draw so the
// texture pass can decode exactly what is sampled.
void State::updateTiles() {
    // Bounds still pending refer to the previous tile records and are settled before new ones are
    // appended.
    rdp->flushTileBounds();
    DrawData& data = workload_->drawData;
    const uint64_t otherMode = static_cast<uint64_t>(rdp->otherMode.h) << 32 | rdp->otherMode.l;
    const uint32_t combine0 = rdp->combineStack.current()[0];
    const uint32_t combine1 = rdp->combineStack.current()[1];
    uint32_t count = 0;
    // With this mode bit set the draw takes its full descriptor count. Otherwise the combiner
    // decides: a use of the second texel needs two tiles even if the first is unused, because
    // records are placed by position.
    if ((rdp->otherMode.h & 0x10000) != 0)
        count = drawCall.tileDescriptorCount;
    else if (combinerUsesTexel(combine0, combine1, otherMode, 1, false))
        count = 2;
    else if (combinerUsesTexel(combine0, combine1, otherMode, 0, false))
        count = 1;
    // The index is taken before the arrays grow, and rdpTiles and callTiles grow by the same
    // count, so one index serves both.
    drawCall.tileIndex = static_cast<uint32_t>(data.rdpTiles.size());
    drawCall.tileCount = count;
    if (count == 0) return;
    data.rdpTiles.resize(data.rdpTiles.size() + count);
    data.callTiles.resize(data.callTiles.size() + count);
    for (uint32_t i = 0; i < count; i++) {
        // Descriptor numbers wrap within the eight tiles: a draw starting at tile 7 with two
        // descriptors reads tiles 7 and 0.
        const uint32_t h = (drawCall.firstTileDescriptor + i) & 7;
        const LoadTile& tile = rdp->tiles[h];
        // A tile without a line length is skipped but keeps its slot, so that tileIndex + i still
        // finds the later tiles.
        if (tile.line == 0) continue;
        DrawCallTile& record = data.callTiles[drawCall.tileIndex + i];
        RDPTile& gpu = data.rdpTiles[drawCall.tileIndex + i];
        record.valid = 1;
        record.tile = tile;
        record.tlutMode = rdp->otherMode.h & 0xC000;
        // The range starts inverted, meaning nothing sampled yet, so the first coordinate merged
        // by min and max sets both ends.
        record.minTexcoord[0] = record.minTexcoord[1] = INT32_MAX;
        record.maxTexcoord[0] = record.maxTexcoord[1] = INT32_MIN;
        // Number of texels the tile can address in one direction. Bounds are in quarter texels: lo
        // 0 and hi 124 give (124 + 4) >> 2 = 32. A mask of 4 would lower that to 16, and a masked
        // tile without clamping depends on the mask alone. The result is at least 1, even for
        // reversed bounds.
        const auto extent = [](uint16_t lo, uint16_t hi, uint8_t clampMode, uint8_t mask) -> uint16_t {
            int32_t n = 0xFFFF;
            if ((clampMode & 2) != 0 || mask == 0) {
                const int32_t d = static_cast<int32_t>(hi) - static_cast<int32_t>(lo);
                n = std::max(d >= -4 ? (d + 4) >> 2 : (d + 7) >> 2, 1);
            }
            if (mask != 0) n = std::min(n, 1 << std::min<int>(mask, 15));
            return static_cast<uint16_t>(n);
        };
        record.sampleWidth = extent(tile.uls, tile.lrs, tile.cms, tile.masks);
        record.sampleHeight = extent(tile.ult, tile.lrt, tile.cmt, tile.maskt);
        const bool wideTexels = tile.siz == 3 && tile.fmt == 0;
        const uint32_t capacity = (record.tlutMode != 0 || wideTexels) ? 2048 : 4096;
        const uint32_t sizShift = std::min<uint32_t>(tile.siz, 2);
        record.tmemSpan = ((static_cast<uint32_t>(record.sampleWidth) << sizShift) >> 1) +
                          (static_cast<uint32_t>(record.sampleHeight) * 8 - 8) * tile.line;
        // A tile that reaches past its capacity wraps around in TMEM, so it is flagged to be read
        // as raw TMEM.
        record.rawTMEM = record.tmemSpan > capacity ? 1 : 0;

        // Shifts up to 10 divide the coordinate and 11 to 15 multiply it: 1 gives 0.5, 15 gives 2
        // and 11 gives 32.
        const auto shiftScale = [](uint8_t v) {
            return v <= 10 ? 1.0f / static_cast<float>(1 << v) : static_cast<float>(1 << (16 - v));
        };
        gpu.fmt = tile.fmt;
        gpu.siz = tile.siz;
        gpu.stride = tile.line * 8u;
        gpu.address = tile.tmem * 8u;
        gpu.palette = tile.palette;
        // The mask is stored as a size in texels, so 5 becomes 32, and 0 remains for a direction
        // that does not repeat.
        gpu.masks = tile.masks != 0 ? 1u << std::min<int>(tile.masks, 15) : 0;
        gpu.maskt = tile.maskt != 0 ? 1u << std::min<int>(tile.maskt, 15) : 0;
        gpu.shifts = shiftScale(tile.shifts & 15);
        gpu.shiftt = shiftScale(tile.shiftt & 15);
        gpu.uls = tile.uls;
        gpu.ult = tile.ult;
        gpu.lrs = tile.lrs;
        gpu.lrt = tile.lrt;
        // Without a mask there is nothing to repeat, so the clamp bit is set whatever the tile
        // asked for.
        gpu.cms = tile.cms | (tile.masks == 0 ? 2u : 0u);
        gpu.cmt = tile.cmt | (tile.maskt == 0 ? 2u : 0u);
        // With texturing off the tile shrinks to its upper left texel and clamps there, so each
        // coordinate reads the same texel.
        if (drawCall.textureOn == 0) {
            gpu.lrs = gpu.uls;
            gpu.lrt = gpu.ult;
            gpu.cms |= 2;
            gpu.cmt |= 2;
        }

        const uint32_t tmemWords = (wideTexels || record.tlutMode != 0) ? 256 : 512;
        // Palettes and split 32-bit texels take the upper half of TMEM, so texel addresses wrap
        // within the lower 256 words: word 0x110 becomes 0x10.
        uint32_t start = (wideTexels || record.tlutMode != 0) ? (tile.tmem & 0xFF) : tile.tmem;
        uint32_t end = start + ((((static_cast<uint32_t>(record.sampleHeight) - 1) * tile.line) +
                                 ((static_cast<uint32_t>(record.sampleWidth) << sizShift) >> 4)) &
                                0x1FFFFFFF);
        // A range that runs past the end would wrap. It is widened to the whole area instead, so
        // the lookup cannot miss a copy in the wrapped part.
        if (end >= tmemWords) {
            start = 0;
            end = tmemWords - 1;
        }
        FramebufferTracker::TileLookup lookup;
        lookup.start = start;
        lookup.end = end;
        // Converts the line from 64-bit words to texels: 16 per word for siz 0 and 4 for siz 2.
        // 32-bit texels also give 4, because each half of TMEM holds half of the texel.
        lookup.lineWidth = static_cast<uint32_t>(tile.line) << ((wideTexels ? 5 : 4) - (tile.siz & 3));
        lookup.siz = tile.siz;
        lookup.fmt = tile.fmt;
        lookup.checkUpperHalf = record.tlutMode != 0;
        lookup.palette = tile.palette;
        const FramebufferTracker::TileCopy copy = framebufferTracker_->findTileCopyInTMEM(lookup);
        if (copy.found && emulatorConfig.copyWithGPU) {
            record.inTileCopy = 1;
            record.usesTileCopy = 1;
            record.textureHash = copy.id;
            record.tileCopyWidth = copy.width;
            record.tileCopyHeight = copy.height;
            // Palette tiles need a conversion even if the copy's format agrees, since their texels
            // are indices. replayLoadsAndReinterpret does it later and replaces textureHash.
            record.reinterpret = (record.tlutMode != 0 || copy.reinterpret) ? 1 : 0;
            record.tileCopySiz = copy.siz;
            record.tileCopyFmt = copy.fmt;
            gpu.nativeSampler = 0;
        } else {
            record.textureHash = rdp->tileReplacementHashes[h];
            // The texels come from a framebuffer but no GPU copy supplies them, so the pair is
            // marked as needing a sync.
            if (copy.fromFramebuffer) currentPair().syncRequired = 1;
            // A native sampler fits when every direction that clamps also masks exactly the clamp width.
            const auto mode = [](uint8_t cm, uint8_t mask) -> uint32_t {
                if ((cm & 2) != 0 || mask == 0) return 2;
                return (cm & 1) != 0 ? 1 : 0;
            };
            // For mask 5 and bounds 0 to 124, the clamp width of 32 equals 1 << 5, so it fits.
            // With an upper bound of 60 the clamp would stop at 16 texels inside a 32-texel mask,
            // which one sampler mode cannot express.
            const auto fits = [](uint8_t cm, uint8_t mask, uint16_t lo, uint16_t hi) {
                if (!((cm & 2) != 0 && mask != 0)) return true;
                return (hi >> 2) + 1 - (lo >> 2) == (1 << std::min<int>(mask, 15));
            };
            // Zero means no native sampler. The others are numbered 1 to 9 from the wrap, mirror
            // or clamp mode of both directions: clamp in s and mirror in t give 1 + 3 * 2 + 1 = 8.
            gpu.nativeSampler = 0;
            if (fits(tile.cms, tile.masks, tile.uls, tile.lrs) && fits(tile.cmt, tile.maskt, tile.ult, tile.lrt))
                gpu.nativeSampler = 1 + 3 * mode(tile.cms, tile.masks) + mode(tile.cmt, tile.maskt);
        }
    }
}

void State::flushDrawCall() {
    // The draw's tiles are final before it is recorded or its tiles give way to others.
    rdp->flushTileBounds();
    // A call without triangles is not recorded, and its load count is kept, so those loads pass to
    // the next draw that does have triangles.
    if (drawCall.triangleCount == 0) return;
    FramebufferPair& pair = currentPair();
    drawCall.cullMask = rsp->cullBothMask;
    drawCall.shadeSmoothMask = rsp->shadingSmoothMask;
    drawCall.noN = rsp->noN;
    drawCall.drawAttributes = drawAttributes;
    drawCall.callIndex = workload_->drawCallCount++;
    pair.addDrawCall(drawCall);
    // Runs after addDrawCall because the marker's indices point at the draw just added, which is
    // now the last one of the last projection.
    if (s2dMarker_.command != 0) {
        if (s2dMarker_.drawCount == 0) {
            s2dMarker_.pairIndex = workload_->fbPairCount - 1;
            s2dMarker_.projectionIndex = pair.projectionCount - 1;
            s2dMarker_.firstDrawIndex = pair.projections[pair.projectionCount - 1].drawCallCount - 1;
        }
        s2dMarker_.drawCount++;
    }

    // The vertex test is a state that spans draws: mode 1 opens it, mode 2 closes it, and draws in
    // between add three indices per triangle. The draw that opens it is not counted itself.
    if (drawCall.testZMode == 2)
        vertexTestActive = false;
    else if (drawCall.testZMode == 1)
        vertexTestActive = true;
    else if (vertexTestActive)
        workload_->testZIndexCount += 3 * drawCall.triangleCount;

    // Clears what belongs to one draw and keeps the rest of the state for the next. The matrix
    // range restarts inverted, and the two start indices point at the current ends of the arrays,
    // where the next triangles go; positions take four floats per vertex.
    drawCall.rectDsdx = 0;
    drawCall.rectDtdy = 0;
    drawCall.loadIndex = 0;
    drawCall.loadCount = 0;
    drawCall.triangleCount = 0;
    drawCall.minWorldMatrix = 0xFFFF;
    drawCall.maxWorldMatrix = 0;
    drawCall.faceIndicesStart = static_cast<uint32_t>(workload_->drawData.faceIndices.size());
    drawCall.triangleIndexStart = static_cast<uint32_t>(workload_->drawData.triPosFloats.size() / 4);
}

// Groups the draws of one command under its key; a repeated key continues the group. The pending
// draw is flushed before the key changes, so that triangles gathered earlier are not counted for
// the new command.
void State::beginS2DCommand(uint64_t key) {
    if (key == s2dMarker_.command) return;
    flushDrawCall();
    s2dMarker_.drawCount = 0;
    s2dMarker_.command = key;
}

// The flush comes first so that the last draw is counted in the marker. A command that drew
// nothing leaves no entry, and the cleared marker has key 0, meaning no command is open.
void State::endS2DCommand() {
    if (s2dMarker_.command == 0) return;
    flushDrawCall();
    if (s2dMarker_.drawCount != 0) workload_->s2dCommands.push_back(s2dMarker_);
    s2dMarker_ = S2DCommand{};
}

// Closes the newest pair once: a second call finds fbPairsFlushed level with fbPairCount and
// returns, as it does in a frame without pairs.
void State::flushFramebufferPair(FlushReason reason) {
    Workload& w = *workload_;
    if (w.fbPairsFlushed >= w.fbPairCount) return;
    FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
    pair.flushReason = static_cast<uint32_t>(reason);
    framebufferTracker_->pairClosed(pair, w.fbPairCount >= 2 ? &w.fbPairs[w.fbPairCount - 2] : nullptr);
    if (pair.colorChanged != 0 || pair.depthChanged != 0) pair.syncRequired = 1;
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    w.fbPairsFlushed++;
}

// The check is costly only when needed: checkFramebufferRAM is set after a frame was rendered to
// RAM, and clearing it here limits the work to one pass per such frame.
void State::uploadChangedFramebuffers() {
    if (!checkFramebufferRAM) return;
    const uint32_t count = workload_->fbPairCount;
    framebufferTracker_->uploadChangedFramebuffers(*workload_, count == 0 ? 0 : count - 1);
    checkFramebufferRAM = false;
}

// Finishes the frame and starts the next. The draw is flushed before the pair, since it has to be
// recorded while its pair is still open.
void State::submitFrame() {
    flushDrawCall();
    flushFramebufferPair(FlushReason::EndOfFrame);
    Workload& w = *workload_;
    // Copies and uploads asked for after the last pair closed still belong to this frame.
    if (framebufferTracker_->hasPendingWork()) {
        // Pending work needs a pair to be attached to, so a frame that drew nothing gets an empty
        // one made from the current colour and depth images.
        if (w.fbPairCount == 0) {
            const RDP::ColorImage& image = rdp->colorImage;
            w.addFramebufferPair(image.address, image.fmt, image.siz, image.width, rdp->depthImage);
        }
        framebufferTracker_->takePendingWork(w.fbPairs[w.fbPairCount - 1]);
    }
    finalizeTiles(w, userConfig.developerMode);
    FinalizationSettings settings;
    settings.developerMode = userConfig.developerMode;
    settings.threePointFiltering = userConfig.threePointFiltering;
    // The setting is clamped before the cast so that a number outside 0 to 2 still gives a valid
    // enum value.
    settings.upscale2D = static_cast<Upscale2D>(std::clamp(static_cast<int32_t>(userConfig.upscale2D), 0, 2));
    settings.scaleLOD = enhancementConfig.scaleLOD != 0;
    settings.usesHDR = usesHDR;
    settings.msaaLog2 = msaaLog2;
    finalizeDrawCalls(w, settings, rasterShaders_);
    applyPresets(w, presets_, presetLibrary_);
    w.drawData.gpuTiles.resize(w.drawData.callTiles.size());
    // Replaces the texture hashes of converted tiles, so it has to come before the texture passes
    // below.
    replayLoadsAndReinterpret(w);
    w.texcoordWrap[0] = texcoordWrap[0];
    w.texcoordWrap[1] = texcoordWrap[1];
    w.ditherNoiseStrength = framebufferFactor;
    if (submissionGPU_ != nullptr) {
        SubmissionGPU& gpu = *submissionGPU_;
        // A renderToRAM of -1 means the list asked for nothing and the emulator setting applies;
        // other values override it for this frame, with 0 turning it off.
        const bool toRAM = renderToRAM == -1 ? emulatorConfig.renderToRAM : renderToRAM != 0;
        gpu.uploadDrawData(w);
        gpu.uploadTransforms(w);
        if (toRAM) gpu.setupProcessingPass(w);
        gpu.updateOffsets(w);
        gpu.waitForUbershader();
        if (toRAM) {
            gpu.renderToRAM(w);
        } else {
            for (uint32_t p = 0; p < w.fbPairCount; p++) gpu.texturePass(w, p);
            gpu.executeUploads();
        }
        // submissionFrame already holds the number that the next workload will begin with, not the
        // number of the one being submitted.
        gpu.forgetEvictedTextures(submissionFrame);
        if (toRAM) {
            gpu.finishRenderToRAM(rdram);
            // RAM now holds newly rendered images, so the next uploadChangedFramebuffers has to
            // compare it again.
            checkFramebufferRAM = true;
        }
    }
    // 0xFFFF means the list set no rate, in which case the rate comes from the VI history.
    w.gameFrameRate = refreshRate != 0xFFFF ? refreshRate : viHistory.gameFrameRate();
    if (const VI& shown = viHistory.current().vi; shown.visible()) {
        const VI::Size size = shown.fbSize();
        w.setVISize(size.width, size.height);
    }
    // Present early: the latest pair per colour address that redrew its whole image, when one of the
    // VI's recent states shows it. Decided before the push, after which the workload is the
    // workload thread's.
    std::optional<VI> earlyVI;
    if (presentRing_ != nullptr && !presentRing_->forceRAMPresent.load() &&
        enhancementConfig.presentationMode == PresentationMode::PresentEarly) {
        thread_local std::unordered_set<uint32_t> seen;
        seen.clear();
        // Goes from the newest pair to the oldest with a signed index, so a frame without pairs
        // starts at -1 and the loop does not run.
        for (int32_t p = static_cast<int32_t>(w.fbPairCount) - 1; p >= 0 && !earlyVI; p--) {
            const FramebufferPair& pair = w.fbPairs[static_cast<size_t>(p)];
            // The address is inserted before the redraw test, so if the newest pair at an address
            // fails it, older pairs there are passed over too; their image has been drawn over
            // since.
            if (!seen.insert(pair.colorAddress).second || !pair.rectsIgnoreMemory()) continue;
            for (int32_t i = 0; i < 3; i++) {
                const VI& vi = viHistory.entry(i).vi;
                if (vi.fbAddress() == pair.colorAddress && vi.fbSize().width == pair.colorWidth &&
                    vi.fbSiz() == pair.colorSiz) {
                    earlyVI = vi;
                    break;
                }
            }
        }
    }
    // The frame's interpretation time ends here and the screen updates' time since the last frame is
    // taken as one sample; the editors then find this frame's slot by its ring index.
    displayListCPUTimer.end();
    displayListCPUTimer.logValue();
    screenUpdateCPUTimer.logValue();
    screenUpdateCPUTimer.clear();
    workloadIndex = sink_ != nullptr ? sink_->slotIndex(w) : 0;
    workloadCounter++;
    w.frameNumber = workloadCounter;
    w.presentId = presentCounter;
    // Copied before the submit, so the workload carries its own snapshot of the debugger's
    // settings and later changes do not reach it.
    copyDebuggerInto(w);
    w.rerun = false;
    if (sink_ != nullptr) sink_->submitWorkload(w);
    // What the list does after its full sync counts toward the next frame.
    displayListCPUTimer.clear();
    displayListCPUTimer.start();
    // Comes after the submit so that the frame is queued before the screen update that shows it.
    if (earlyVI) updateScreen(*earlyVI, true);
    if (sink_ != nullptr)
        workload_ = &sink_->beginWorkload(submissionFrame);
    else
        workload_->begin(submissionFrame);
    submissionFrame++;
    framebufferTracker_->frameSubmitted();
    // Has to follow the start of the new workload, because it resets the draw's start indices to
    // match empty arrays.
    resetFrameValues();
    rsp->resetExtended();
    rdp->endFrame();
}

void State::copyDebuggerInto(Workload& w) const {
    w.viewDepthBuffer = debugger.viewDepthBuffer;
    w.lastPairIndex = debugger.viewFramebuffer;
    w.viewedImageAddress = debugger.viewedImageAddress;
    w.lastDrawIndex = debugger.viewDrawCall;
    w.debuggerWeight = debugger.interpolationWeight;
    w.setFreeCamera(debugger.freeCamera);
}

uint64_t State::paletteHash(const std::array<uint8_t, 4096>& tmem, uint8_t siz, uint8_t palette) {
    // A 4-bit tile reads one of sixteen palettes of sixteen entries (128 bytes each, every entry
    // four times); an 8-bit one the whole upper half.
    const uint32_t start = siz == 0 ? 2048u + 128u * (palette & 15u) : 2048u;
    // Palette 15 starts at byte 3968 with 128 bytes left, so the size is limited to keep the copy
    // inside TMEM. Palette 3 starts at 2432 and takes the full 256.
    const uint32_t size = siz == 0 ? std::min<uint32_t>(256, 4096 - start) : 2048u;
    uint8_t bytes[2048 + 4];
    std::memcpy(bytes, tmem.data() + start, size);
    // Start and size are hashed with the contents, so equal bytes at two palette positions give
    // different hashes.
    const uint8_t range[4] = {uint8_t(start), uint8_t(start >> 8), uint8_t(size), uint8_t(size >> 8)};
    std::memcpy(bytes + size, range, 4);
    return XXH3_64bits(bytes, size + 4);
}

namespace {

// The TMEM words a block or tile load writes follow from its tile alone (where, how many, the rows,
// their step and swap), not from the texture's address or contents.
bool writesSameWords(const LoadOperation& a, const LoadOperation& b) {
    return a.type == b.type && (a.type == LoadOperationType::Block || a.type == LoadOperationType::Tile) &&
           a.tile.tmem == b.tile.tmem && a.tile.line == b.tile.line && a.tile.fmt == b.tile.fmt &&
           a.tile.siz == b.tile.siz && a.tile.uls == b.tile.uls && a.tile.ult == b.tile.ult &&
           a.tile.lrs == b.tile.lrs && a.tile.lrt == b.tile.lrt && a.texture.fmt == b.texture.fmt &&
           a.texture.siz == b.texture.siz && a.texture.width == b.texture.width;
}

}  // namespace

// Walks the recorded draws in order and brings TMEM to the state it had for each one, so that a
// palette is hashed as the draw saw it. nextLoad and nextTile only move forward, which means a
// load is handled once even when draws share it.
void State::replayLoadsAndReinterpret(Workload& w) {
    DrawData& data = w.drawData;
    const std::vector<LoadOperation>& loads = data.loadOperations;
    // Only a reinterpretation reads TMEM during the replay. Without one, a block or tile load whose
    // every word the next load of its kind writes again leaves nothing behind (loads only store), so
    // its words are not written; it is still recorded as the last load at its TMEM word.
    const bool readsTMEM = std::any_of(data.callTiles.begin(), data.callTiles.end(), [](const DrawCallTile& tile) {
        return tile.valid == 1 && tile.usesTileCopy == 1 && tile.reinterpret != 0;
    });
    const auto replay = [&](size_t index) {
        const LoadOperation& load = loads[index];
        if (!readsTMEM && (load.type == LoadOperationType::Block || load.type == LoadOperationType::Tile)) {
            for (size_t later = index + 1; later < loads.size(); later++) {
                // Loads of the other kind are passed over, and the first later load of the same
                // kind settles the matter: if it covers the same words this one is just recorded,
                // otherwise it is replayed in full.
                if (loads[later].type != load.type) continue;
                if (writesSameWords(load, loads[later])) {
                    rdp->recordReplayedLoad(load);
                    return;
                }
                break;
            }
        }
        rdp->replayLoad(load);
    };
    size_t nextLoad = 0;
    // Draws that change no texture state share their tile records: each record is looked at once.
    size_t nextTile = 0;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        FramebufferPair& pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t d = 0; d < projection.drawCallCount; d++) {
                const DrawCall& draw = projection.drawCalls[d];
                // TMEM before each draw's texture is what the console had when it drew.
                const size_t loadsEnd = std::min<size_t>(loads.size(), size_t(draw.loadIndex) + draw.loadCount);
                for (; nextLoad < loadsEnd; nextLoad++) replay(nextLoad);
                const size_t tilesEnd =
                    std::min<size_t>(data.callTiles.size(), size_t(draw.tileIndex) + draw.tileCount);
                for (size_t t = std::max<size_t>(nextTile, draw.tileIndex); t < tilesEnd; t++) {
                    DrawCallTile& tile = data.callTiles[t];
                    if (tile.valid != 1 || tile.usesTileCopy != 1 || tile.reinterpret == 0) continue;
                    FramebufferTracker::Reinterpretation request;
                    request.sourceId = tile.textureHash;
                    request.srcSiz = tile.tileCopySiz;
                    request.srcFmt = tile.tileCopyFmt;
                    request.dstSiz = tile.tile.siz;
                    request.dstFmt = tile.tile.fmt;
                    request.width = tile.tileCopyWidth;
                    request.height = tile.tileCopyHeight;
                    // A rectangle that steps a whole power-of-two number h of the copy's texels per
                    // pixel, drawn from a whole texel u, reads every h-th texel from u mod h on.
                    const int32_t dsdx = draw.rectDsdx;
                    // dsdx has ten fraction bits, so 2048 is a step of h = 2. With uls 20 the
                    // first texel is u = 5, which gives a shift of 5 % 2 = 1 and a mask that
                    // clears the lowest bit: texels 1, 3, 5 and so on are read.
                    const int32_t h = dsdx >> 10;
                    if (request.srcSiz > request.dstSiz && projection.type == ProjectionType::Rectangle &&
                        (dsdx & 0x3FF) == 0 && h >= 2 && (h & (h - 1)) == 0 && (tile.tile.uls & 3) == 0) {
                        const uint32_t u = tile.tile.uls >> 2;
                        request.texelShift[0] = int32_t(u % uint32_t(h));
                        request.texelMask[0] = ~(uint32_t(h) - 1);
                        if (enhancementConfig.reinterpretationFixULS != 0 &&
                            (1u << (request.srcSiz - request.dstSiz)) >= u)
                            request.ulScaleS = 0;
                    }
                    if (tile.tlutMode != 0) {
                        // Hashed here, after this draw's loads were replayed, because a later load
                        // may put another palette in the same place.
                        request.tlutHash = paletteHash(rdp->tmem, tile.tile.siz, tile.tile.palette);
                        request.tlutType = int32_t(tile.tlutMode);
                    }
                    const uint64_t converted = framebufferTracker_->reinterpretTileCopy(request, pair.startOperations);
                    // A result of 0 means there is no converted texture, and the tile keeps the
                    // hash of the unconverted copy.
                    if (converted != 0) tile.textureHash = converted;
                }
                nextTile = std::max(nextTile, tilesEnd);
            }
        }
    }
    // Loads made after the last draw still have to reach TMEM, because its contents carry over to
    // the next frame.
    for (; nextLoad < loads.size(); nextLoad++) replay(nextLoad);
}

// Returns the settings a list can make for one frame to their defaults, with 0xFFFF and -1 as the
// unset values that submitFrame tests for.
void State::resetFrameValues() {
    disableExtendedGBI();
    texcoordWrap[0] = texcoordWrap[1] = 8092.0f;
    refreshRate = 0xFFFF;
    renderToRAM = -1;
    vertexTestActive = false;
    framebufferFactor = 1.0f;
    extendedAddressing = false;
    // Everything the new workload's draws and vertices point at must be recorded into it again: its
    // arrays start over, so indices into the previous frame would point at the wrong records.
    drawAttributes = DrawAttributes::fromMask(DrawAttributes::kAllChanged);
    loadOperationsSeen_ = 0;
    drawCall.faceIndicesStart = 0;
    drawCall.triangleIndexStart = 0;
    rsp->startWorkload();
}

}  // namespace Lumo
