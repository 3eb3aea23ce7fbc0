// The recording of one framebuffer pair: its instructions in order on the worker's command list,
// setting only the state that changes between draws, the vertex-test-Z compute pass that reads the
// depth drawn so far, and the pipeline each draw gets (specialised once built, the ubershader until
// then).
#include <algorithm>
#include <functional>

#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/shaders/raster_shader.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "platform/log.hpp"

namespace Lumo {

// Records one compute dispatch that rewrites the face indices of the draws following it, between
// two barriers on the index buffer. It leaves the compute pipeline, layout and sets bound on the
// list, so the caller has to bind its graphics state again before the next draw. When a set,
// buffer or pipeline is missing it returns with nothing recorded, and the index buffer keeps
// whatever it held.
void FramebufferRenderer::recordVertexTestZ(RenderWorker* worker, const PairRecord& record,
                                            const Instruction& instruction, bool multisampled,
                                            const std::function<void()>& makeDepthReadable) {
    using namespace tessera;
    if (shaderLibrary == nullptr || frameOutputBuffers == nullptr || testZSet == nullptr ||
        record.setWithDepth == nullptr) {
        return;
    }
    // A multisampled depth texture is read by a different shader than a single-sampled one, so the
    // choice has to match the targets the pair draws into.
    const LibraryPipeline& pass = multisampled ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
    const RenderBuffer* output = frameOutputBuffers[OutputBufferIndex::TestZFaceIndices].buffer.get();
    if (!pass.valid() || output == nullptr) return;
    // Called after the checks, so a pass that can't run costs no layout change and no framebuffer
    // switch. It has to come before the dispatch, which samples the depth texture through
    // setWithDepth.
    makeDepthReadable();
    RenderCommandList* list = worker->commandList.get();
    RenderBufferBarrier barrier = {output, RenderBufferAccessBit::WRITE};
    list->barriers(RenderBarrierStage::COMPUTE, &barrier, 1, nullptr, 0);
    list->setPipeline(pass.pipeline.get());
    list->setComputePipelineLayout(pass.pipelineLayout.get());
    list->setComputePushConstants(0, &instruction.testZ);
    list->setComputeDescriptorSet(testZSet->get(), 0);
    // The same pair set sits at index 1 in the compute layout and at index 3 in the graphics
    // layout.
    list->setComputeDescriptorSet(record.setWithDepth->get(), 1);
    // One group is dispatched whatever the number of indices; the range to test reaches the shader
    // through the push constants above.
    list->dispatch(1, 1, 1);
    // The barrier is reused to turn the buffer from compute output into graphics input. Without it
    // the next draws could fetch their indices before the dispatch has written them.
    barrier.access = RenderBufferAccessBit::READ;
    list->barriers(RenderBarrierStage::GRAPHICS, &barrier, 1, nullptr, 0);
}

// Replays the instructions of one prepared pair. prepareFramebufferPairs must have filled
// pairRecords and recordSetup must have run for the frame. Each run begins with writable depth and
// a full set of bindings, and the bound struct then lets a draw skip state the list already holds.
// Clears work without any shaders; draws need canDraw and a pipeline.
void FramebufferRenderer::recordFramebufferPair(RenderWorker* worker, uint32_t pairIndex) {
    using namespace tessera;
    if (pairIndex >= pairCount || pairIndex >= pairRecords.size()) return;
    const PairRecord& record = pairRecords[pairIndex];
    const RenderFramebufferCache::Entry* targets = record.targets;
    // Leaving here also leaves the targets unmarked for resolve, which fits, since nothing was
    // drawn into them.
    if (targets == nullptr || targets->framebuffer == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    RenderTarget* color = targets->colorTarget;
    RenderTarget* depth = targets->depthTarget;
    RenderTextureBarrier barriers[2];
    uint32_t count = 0;
    // A missing or empty target gets no barrier, so count ends at 0, 1 or 2 and the array is
    // filled from the front.
    if (color != nullptr && !color->isEmpty())
        barriers[count++] = {color->texture.get(), RenderTextureLayout::COLOR_WRITE};
    if (depth != nullptr && !depth->isEmpty())
        barriers[count++] = {depth->texture.get(), RenderTextureLayout::DEPTH_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
    list->setFramebuffer(targets->framebuffer.get());

    const bool hasColor = color != nullptr && !color->isEmpty();
    const bool hasDepth = depth != nullptr && !depth->isEmpty();
    RasterShaderUber* uber = record.shaderCache != nullptr ? record.shaderCache->getUber() : nullptr;
    // The pipeline layout and the noise pipelines are read from the ubershader below, so their
    // creation has to be finished first.
    if (uber != nullptr) uber->waitForPipelineCreation();
    const RenderPipelineLayout* layout = uber != nullptr ? uber->pipelineLayout.get() : nullptr;
    // When false, the binding lambdas leave the list alone and each draw ends in skipDraw, while
    // clears are still recorded.
    const bool canDraw = layout != nullptr && commonSet != nullptr && frameData != nullptr &&
                         record.setWithDepth != nullptr && record.setWithoutDepth != nullptr;
    // Stands for two things that change together: the layout of the depth texture and which of the
    // two framebuffers is set.
    bool depthReadable = false;
    // What the command list holds, so that draws set only what changes.
    struct {
        const RenderPipeline* pipeline = nullptr;
        ScissorRect scissor;
        bool scissorSet = false;
        InstructionKind vertexKind = InstructionKind::None;
        bool testZIndices = false;
        // No real set has this index, so the first draw after a reset binds its set even when that
        // is set 0.
        uint32_t textureSet = UINT32_MAX;
    } bound;
    // Picks the set by depthReadable, so it has to be called after each switch of the depth
    // layout; otherwise a draw could sample depth while it is an attachment being written.
    auto bindPairSet = [&]() {
        if (!canDraw) return;
        FramebufferPairDescriptorSet* set = depthReadable ? record.setWithDepth.get() : record.setWithoutDepth.get();
        list->setGraphicsDescriptorSet(set->get(), 3);
    };
    // Clearing bound makes the next draw set its pipeline, buffers, textures and scissor again.
    // That is needed at the start of a run and after a compute pass.
    auto bindGraphics = [&]() {
        bound = {};
        if (!canDraw) return;
        list->setGraphicsPipelineLayout(layout);
        list->setGraphicsDescriptorSet(commonSet->get(), 0);
        bindPairSet();
        list->setViewports(&record.viewport, 1);
    };
    // Decal draws and vertex-test-Z passes read the depth drawn so far: the depth target becomes
    // readable and the pair draws through its colour-only framebuffer until depth is written again.
    auto makeDepthReadable = [&]() {
        // Without a depth target or a read-only framebuffer this does nothing, and depthReadable
        // stays false so that the set without depth remains the one in use.
        if (depthReadable || !hasDepth || targets->depthReadOnlyFramebuffer == nullptr) return;
        const RenderTextureBarrier barrier = {depth->texture.get(), RenderTextureLayout::DEPTH_READ};
        // Both stages are named because decals read depth while drawing and the vertex test reads
        // it in compute.
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
        list->setFramebuffer(targets->depthReadOnlyFramebuffer.get());
        depthReadable = true;
    };
    auto makeDepthWritable = [&]() {
        if (!depthReadable) return;
        const RenderTextureBarrier barrier = {depth->texture.get(), RenderTextureLayout::DEPTH_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(targets->framebuffer.get());
        depthReadable = false;
    };
    // The flag is passed by reference and belongs to the renderer, so the warning appears once
    // over many draws and frames instead of once per draw.
    auto skipDraw = [&](bool& reported, const char* why) {
        if (reported) return;
        platform::log::warn(platform::log::Channel::Render, "framebuffer renderer: draws {} are skipped", why);
        reported = true;
    };
    const int32_t width = int32_t(record.targetWidth);
    const int32_t height = int32_t(record.targetHeight);
    for (const std::vector<uint32_t>& run : record.runs) {
        // An earlier run may have ended with readable depth. The switch comes before bindGraphics
        // because that picks the pair set by the current state.
        makeDepthWritable();
        bindGraphics();
        for (uint32_t index : run) {
            const Instruction& instruction = instructions[index];
            switch (instruction.kind) {
                case InstructionKind::Clear: {
                    const ScissorRect& r = instruction.clearRect;
                    // A rectangle covering the target is passed as no rectangle at all, which
                    // clears the full attachment. On a 32 × 16 target {0, 0, 32, 16} counts as
                    // whole, while {8, 4, 24, 12} is sent as one rectangle.
                    const bool whole = r.left <= 0 && r.top <= 0 && r.right >= width && r.bottom >= height;
                    const RenderRect rect = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                                             std::min(r.bottom, height)};
                    // Clamping can turn a rectangle outside the target inside out: columns 40-50
                    // on a width of 32 become left 40, right 32, and the clear is dropped.
                    if (!whole && (rect.right <= rect.left || rect.bottom <= rect.top)) break;
                    const RenderRect* rects = whole ? nullptr : &rect;
                    const uint32_t rectCount = whole ? 0 : 1;
                    // With a colour target a colour clear is recorded; depth is cleared here just
                    // for pairs that have no colour target.
                    if (hasColor && !instruction.clearsDepth) {
                        const RenderColor value = {instruction.clearColor[0], instruction.clearColor[1],
                                                   instruction.clearColor[2], instruction.clearColor[3]};
                        list->clearColor(0, value, rects, rectCount);
                    } else if (!hasColor) {
                        // A read-only depth attachment takes no clear.
                        if (depthReadable) {
                            makeDepthWritable();
                            bindPairSet();
                        }
                        list->clearDepth(true, false, instruction.clearDepth, 0, rects, rectCount);
                    }
                    break;
                }
                case InstructionKind::Indexed:
                case InstructionKind::RawTriangles:
                case InstructionKind::Rectangle: {
                    const RenderPipeline* pipeline = canDraw ? pipelineFor(instruction, record) : nullptr;
                    if (pipeline == nullptr) {
                        skipDraw(reportedMissingPipeline, "without a raster pipeline");
                        break;
                    }
                    const bool testZIndices = (instruction.flags & 1u) != 0;
                    // The index source matters to indexed draws alone, so a change of testZIndices
                    // between two rectangles causes no rebinding.
                    if (instruction.kind != bound.vertexKind ||
                        (instruction.kind == InstructionKind::Indexed && testZIndices != bound.testZIndices)) {
                        if (!setDrawBuffers(list, instruction.kind, testZIndices)) {
                            // Forgetting the kind makes the next draw try the buffers again
                            // instead of relying on a binding that failed.
                            bound.vertexKind = InstructionKind::None;
                            skipDraw(reportedMissingBuffers, "without vertex or index buffers");
                            break;
                        }
                        bound.vertexKind = instruction.kind;
                        bound.testZIndices = testZIndices;
                    }
                    // Vulkan takes no scissor left of or above the target.
                    const ScissorRect& s = instruction.scissor;
                    const ScissorRect scissor = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, width),
                                                 std::min(s.bottom, height)};
                    // Checked before the depth switches below, so an empty draw causes no barrier.
                    if (scissor.right <= scissor.left || scissor.bottom <= scissor.top) break;
                    // The value 3 in bits 10-11 marks a decal, which compares against the depth in
                    // its shader and so needs it as a texture.
                    if (((instruction.otherModeL >> 10) & 3u) == 3u && !depthReadable && hasDepth) {
                        makeDepthReadable();
                        bindPairSet();
                    }
                    // Bit 0x20 asks for depth updates, which need the framebuffer with the
                    // writable depth attachment.
                    if ((instruction.otherModeL & 0x20u) != 0 && depthReadable) {
                        makeDepthWritable();
                        bindPairSet();
                    }
                    // An instruction beyond the end of the table takes set 0.
                    const uint32_t textureSet =
                        index < instructionTextureSets.size() ? instructionTextureSets[index] : 0;
                    if (textureSet != bound.textureSet) {
                        bindTextureSet(list, textureSet);
                        bound.textureSet = textureSet;
                    }
                    if (!bound.scissorSet || !(scissor == bound.scissor)) {
                        const RenderRect rect = {scissor.left, scissor.top, scissor.right, scissor.bottom};
                        list->setScissors(&rect, 1);
                        bound.scissor = scissor;
                        bound.scissorSet = true;
                    }
                    if (pipeline != bound.pipeline) {
                        list->setPipeline(pipeline);
                        bound.pipeline = pipeline;
                    }
                    // The index is also the instruction's place in instanceRenderIndices, which
                    // holds one record per instruction, so neither list may drop an entry by
                    // itself.
                    const RasterParams params = {index,
                                                 {instruction.rectPixels[0], instruction.rectPixels[1]},
                                                 0,
                                                 {instruction.screenScale[0], instruction.screenScale[1]},
                                                 {instruction.screenOffset[0], instruction.screenOffset[1]}};
                    list->setGraphicsPushConstants(0, &params, 0, sizeof(params));
                    const uint32_t vertices = 3 * instruction.triangleCount;
                    auto draw = [&]() {
                        if (instruction.kind == InstructionKind::Indexed) {
                            list->drawIndexedInstanced(vertices, 1, instruction.first, 0, 0);
                        } else {
                            list->drawInstanced(vertices, 1, instruction.first, 0);
                        }
                    };
                    draw();
                    // Bit 1 asks for noise and bit 2 chooses its form: one full subtraction, or an
                    // addition followed by a subtraction. The same geometry is drawn again with
                    // the state still bound, so the noise lands on the pixels of the draw.
                    if ((instruction.flags & 2u) != 0) {
                        // The noise passes add dither noise over what the draw covered.
                        const RenderPipeline* passes[2] = {nullptr, nullptr};
                        if ((instruction.flags & 4u) != 0) {
                            passes[0] = uber->noiseSubtractFullPipeline.get();
                        } else {
                            passes[0] = uber->noiseAddPipeline.get();
                            passes[1] = uber->noiseSubtractPipeline.get();
                        }
                        for (const RenderPipeline* pass : passes) {
                            if (pass == nullptr) continue;
                            list->setPipeline(pass);
                            draw();
                        }
                        // The noise pipeline is now the one on the list, so the next draw must set
                        // its own even if it equals the one used before the noise.
                        bound.pipeline = nullptr;
                    }
                    break;
                }
                case InstructionKind::VertexTestZ:
                    recordVertexTestZ(worker, record, instruction, hasColor && color->multisampling.sampleCount > 1,
                                      makeDepthReadable);
                    // The compute pass replaced the graphics bindings.
                    bindGraphics();
                    break;
                // Instructions of kind None, such as the end of a vertex test, record nothing but
                // keep their index.
                default:
                    break;
            }
        }
        if (hasColor) color->markNeedsResolve();
        if (depth != nullptr) depth->markNeedsResolve();
    }
}

// Chooses in order: the instruction's own pipeline, the specialised one, then the ubershader
// variant for its depth and coverage modes. A null result makes the caller skip the draw.
const tessera::RenderPipeline* FramebufferRenderer::pipelineFor(const Instruction& instruction,
                                                                const PairRecord& record) const {
    if (instruction.pipeline != nullptr) return instruction.pipeline;
    if (record.shaderCache == nullptr) return nullptr;
    // A description's specialised pipeline once it is built; the ubershader until then.
    const ShaderDescription description = {instruction.combine[0], instruction.combine[1], instruction.otherModeL,
                                           instruction.otherModeH, instruction.descriptionFlags};
    // With ubershadersOnly set the specialised shader is not even looked up.
    const RasterShader* specialized =
        record.ubershadersOnly ? nullptr : record.shaderCache->getSpecializedShader(description);
    if (specialized != nullptr && specialized->pipeline != nullptr) return specialized->pipeline.get();
    const RasterShaderUber* uber = record.shaderCache->getUber();
    if (uber == nullptr) return nullptr;
    const UbershaderVariant& v = instruction.variant;
    return uber->getPipeline(v.depthTest, v.depthWrite, v.coverageAdd);
}

}  // namespace Lumo
