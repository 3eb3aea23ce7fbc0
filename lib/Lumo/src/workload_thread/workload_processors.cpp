/*
 * Turns the matches between two game frames into data for a frame drawn between them. Each
 * processor here works in two steps over the current set's workloads: process() writes blended
 * copies into the slot's DrawData, and upload() then queues those arrays for their GPU buffers, so
 * process() has to run first with the same params. The GPU pass works on vertices instead:
 * prepare() claims the ones not yet covered and binds the buffers, and dispatch() records the
 * compute work for them. The DrawData in the slots is the state they share.
 */
#include "lumo/workload_thread/workload_processors.hpp"

#include <cmath>

#include "lumo/common/transform_math.hpp"
#include "lumo/shaders/shader_library.hpp"

namespace Lumo {

// Without a worker or device the uploader stays null and submit() does nothing, while the uploads
// list is still filled and can be read.
void WorkloadProcessor::setup(RenderWorker* worker) {
    uploader.reset();
    if (worker != nullptr && worker->device != nullptr) uploader = std::make_unique<BufferUploader>(worker->device);
}

// The process and upload steps both ask this, so they agree on which workloads have blended
// arrays. Match entries are indexed by the low two bits of the slot, so slot 5 would read entry 1;
// a list shorter than that counts as no match.
bool WorkloadProcessor::interpolated(const WorkloadProcessorParams& params, uint32_t slot) {
    if (params.previousSet == nullptr || params.currentSet == nullptr) return false;
    const std::vector<WorkloadMatch>& matches = params.currentSet->workloadMatches;
    return (slot & 3) < matches.size() && matches[slot & 3].valid;
}

// Keeps only the pointer, so the source array must not be resized or freed before the upload is
// done. The range counts elements and stride gives their size in bytes: two 64-byte tiles are
// begin 0, end 2, stride 64.
void WorkloadProcessor::append(const void* data, uint64_t count, uint64_t stride, BufferPair* target) {
    BufferUploader::Upload upload;
    upload.data = static_cast<const uint8_t*>(data);
    upload.begin = 0;
    upload.end = count;
    upload.stride = stride;
    upload.bufferFlags = tessera::RenderBufferFlag::STORAGE;
    upload.target = target;
    uploads.push_back(std::move(upload));
}

void WorkloadProcessor::submit(const WorkloadProcessorParams& params) {
    if (uploader != nullptr) uploader->submit(params.worker, uploads);
}

void TileProcessor::process(const WorkloadProcessorParams& params) {
    for (uint32_t w : params.currentSet->workloadIndices) {
        if (!interpolated(params, w)) continue;
        DrawData& data = (*params.slots)[w].drawData;
        const WorkloadMatch& match = params.currentSet->workloadMatches[w & 3];
        // The full copy comes first, so unmatched tiles and every field other than the four
        // coordinates keep the current frame's values.
        data.interpRdpTiles = data.rdpTiles;
        for (size_t i = 0; i < data.rdpTiles.size() && i < match.tileMatches.size(); i++) {
            const TileMatch& m = match.tileMatches[i];
            if (!m.matched) continue;
            const RDPTile& tile = data.rdpTiles[i];
            RDPTile& out = data.interpRdpTiles[i];
            const float current[4] = {tile.uls, tile.ult, tile.lrs, tile.lrt};
            float* blended[4] = {&out.uls, &out.ult, &out.lrs, &out.lrt};
            const float weight = params.curFrameWeight;
            // Weight 0 gives the start and weight 1 the current value: from 10 to 20 at 0.5 it is
            // (20 - 10) * 0.5 + 10 = 15.
            for (int k = 0; k < 4; k++) *blended[k] = (current[k] - m.start[k]) * weight + m.start[k];
        }
    }
}

void TileProcessor::upload(const WorkloadProcessorParams& params) {
    uploads.clear();
    for (uint32_t w : params.currentSet->workloadIndices) {
        if (!interpolated(params, w)) continue;
        DrawData& data = (*params.slots)[w].drawData;
        // The count comes from rdpTiles although the data is the blended array; the two are
        // equally long because process() copied one from the other.
        append(data.interpRdpTiles.data(), data.rdpTiles.size(), sizeof(RDPTile),
               &data.bufferPairs[DrawBufferPair::RdpTiles]);
    }
    if (!uploads.empty()) submit(params);
}

void LookAtProcessor::process(const WorkloadProcessorParams& params) {
    for (uint32_t w : params.currentSet->workloadIndices) {
        if (!interpolated(params, w)) continue;
        DrawData& data = (*params.slots)[w].drawData;
        const WorkloadMatch& match = params.currentSet->workloadMatches[w & 3];
        data.interpRspLookAts = data.rspLookAts;
        // The match stores the step from the previous vector, not that vector itself, so the
        // unfinished part of the step is taken off: current 1, delta 0.25 and weight 0 give 1 - 1
        // * 0.25 = 0.75.
        const float rest = 1.0f - params.curFrameWeight;
        for (size_t i = 0; i < data.rspLookAts.size() && i < match.lookAtMatches.size(); i++) {
            const LookAtMatch& m = match.lookAtMatches[i];
            if (!m.matched) continue;
            RSPLookAt& out = data.interpRspLookAts[i];
            const RSPLookAt& in = data.rspLookAts[i];
            for (int c = 0; c < 3; c++) {
                out.x[c] = in.x[c] - rest * m.deltaX[c];
                out.y[c] = in.y[c] - rest * m.deltaY[c];
            }
        }
    }
}

void LookAtProcessor::upload(const WorkloadProcessorParams& params) {
    uploads.clear();
    for (uint32_t w : params.currentSet->workloadIndices) {
        if (!interpolated(params, w)) continue;
        DrawData& data = (*params.slots)[w].drawData;
        append(data.interpRspLookAts.data(), data.rspLookAts.size(), sizeof(RSPLookAt),
               &data.bufferPairs[DrawBufferPair::RspLookAts]);
    }
    if (!uploads.empty()) submit(params);
}

// Matrix for carrying normals through m. If any element of the inverse is infinite or NaN, as for
// a matrix that cannot be inverted, float4x4{} is returned instead, so that such values do not
// reach the buffers.
float4x4 inverseTranspose(const float4x4& m) {
    const float4x4 inv = inverse(m);
    float4x4 out;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(inv.m[c][r])) return float4x4{};
            out.m[r][c] = inv.m[c][r];
        }
    }
    return out;
}

void WorldTransformProcessor::process(const WorkloadProcessorParams& params) {
    for (uint32_t w : params.currentSet->workloadIndices) {
        DrawData& data = (*params.slots)[w].drawData;
        // These lists are filled with push_back, so they are emptied first; leftovers of an
        // earlier frame would shift each index away from its world transform.
        data.interpWorldTransforms.clear();
        data.prevWorldTransforms.clear();
        data.invTWorldTransforms.clear();
        if (!interpolated(params, w)) {
            // upload() sends the inverse-transposes in both cases, so they are needed even when
            // nothing is blended.
            for (const float4x4& m : data.worldTransforms) data.invTWorldTransforms.push_back(inverseTranspose(m));
            continue;
        }
        const WorkloadMatch& match = params.currentSet->workloadMatches[w & 3];
        const DrawData& previous = (*params.slots)[match.previousWorkloadIndex].drawData;
        for (size_t i = 0; i < data.worldTransforms.size(); i++) {
            const float4x4& B = data.worldTransforms[i];
            const TransformMatch* m = i < match.worldMatches.size() ? &match.worldMatches[i] : nullptr;
            if (m != nullptr && m->matched && m->previousIndex < previous.worldTransforms.size()) {
                const float4x4& A = previous.worldTransforms[m->previousIndex];
                float4x4 P, C;
                // Both poses lie on the same path from A to B, P at the previous weight and C at
                // the current one. With x going from 0 to 8, weights 0.25 and 0.75 give 2 and 6.
                m->interpolator.interpolate(P, params.prevFrameWeight, A, B, true);
                m->interpolator.interpolate(C, params.curFrameWeight, A, B, true);
                data.interpWorldTransforms.push_back(C);
                data.invTWorldTransforms.push_back(inverseTranspose(C));
                data.prevWorldTransforms.push_back(P);
            } else {
                // Unmatched transforms still take an entry in each list, which keeps the indices
                // equal to those in worldTransforms. Previous and current are the same here, so
                // the transform adds no motion.
                data.interpWorldTransforms.push_back(B);
                data.prevWorldTransforms.push_back(B);
                data.invTWorldTransforms.push_back(inverseTranspose(B));
            }
        }
    }
}

void WorldTransformProcessor::upload(const WorkloadProcessorParams& params) {
    uploads.clear();
    for (uint32_t w : params.currentSet->workloadIndices) {
        DrawData& data = (*params.slots)[w].drawData;
        // Unlike tiles and look-ats, world matrices go up for every workload. Without a match the
        // frame's own array serves as both current and previous, because process() left the
        // interpolated lists empty.
        const bool blended = interpolated(params, w);
        const uint64_t count = data.worldTransforms.size();
        const float4x4* current = blended ? data.interpWorldTransforms.data() : data.worldTransforms.data();
        const float4x4* previous = blended ? data.prevWorldTransforms.data() : data.worldTransforms.data();
        append(current, count, sizeof(float4x4), &data.bufferPairs[DrawBufferPair::WorldTransforms]);
        append(previous, count, sizeof(float4x4), &data.bufferPairs[DrawBufferPair::PrevWorldTransforms]);
        append(data.invTWorldTransforms.data(), count, sizeof(float4x4),
               &data.bufferPairs[DrawBufferPair::InvTWorldTransforms]);
    }
    submit(params);
}

GPUProcessingPass::GPUProcessingPass(tessera::RenderDevice* device) {
    // With no device the pass keeps its counters only: prepare() stops before binding and
    // dispatch() returns at once.
    if (device != nullptr) descriptorSet = std::make_unique<RSPWorldDescriptorSet>(device);
}

void GPUProcessingPass::prepare(DrawData& data, float curWeight, float prevWeight) {
    OutputBuffer* outputs = data.outputBuffers;
    // used is in bytes, 16 per vertex, so this is the number of vertices that earlier calls have
    // claimed. With 48 bytes used and 5 vertices present, start is 3 and the count 2; with nothing
    // new the count is 0 and does not wrap below zero.
    const uint64_t start = outputs[OutputBufferIndex::WorldPos].used / 16;
    const uint64_t vertices = data.worldIndices.size();
    vertexStart = uint32_t(start);
    vertexCount = vertices > start ? uint32_t(vertices - start) : 0;
    prevFrameWeight = prevWeight;
    curFrameWeight = curWeight;
    // The output space is claimed here and not in dispatch(), so a second prepare() before
    // dispatching would lose the first range.
    for (uint32_t o : {OutputBufferIndex::WorldPos, OutputBufferIndex::WorldNorm, OutputBufferIndex::WorldVel})
        outputs[o].used += uint64_t(vertexCount) * 16;
    if (descriptorSet == nullptr) return;

    tessera::RenderDescriptorSet* set = descriptorSet->get();
    // Binds a typed buffer, or leaves the binding alone if the buffer does not exist. A view index
    // past the list passes a null view.
    const auto typed = [&](uint32_t binding, uint32_t pair, size_t view) {
        const BufferPair& buffers = data.bufferPairs[pair];
        if (buffers.defaultBuffer == nullptr) return;
        const tessera::RenderBufferFormattedView* formatted =
            view < buffers.formattedViews.size() ? buffers.formattedViews[view].get() : nullptr;
        set->setBuffer(binding, buffers.defaultBuffer.get(), 0, nullptr, formatted);
    };
    const auto structured = [&](uint32_t binding, const tessera::RenderBuffer* buffer, uint32_t stride) {
        if (buffer == nullptr) return;
        const tessera::RenderBufferStructuredView view = {stride, 0};
        set->setBuffer(binding, buffer, 0, &view);
    };
    const RSPWorldDescriptorSet& d = *descriptorSet;
    typed(d.srcPos, uint32_t(CountedArray::PosFloats), 0);
    typed(d.srcVel, uint32_t(CountedArray::VelFloats), 0);
    // Normals read the second formatted view of their buffer; the other typed inputs use the
    // first.
    typed(d.srcNorm, uint32_t(CountedArray::NormColBytes), 1);
    typed(d.srcIndices, uint32_t(CountedArray::WorldIndices), 0);
    structured(d.worldMats, data.bufferPairs[DrawBufferPair::WorldTransforms].defaultBuffer.get(), 64);
    structured(d.invTWorldMats, data.bufferPairs[DrawBufferPair::InvTWorldTransforms].defaultBuffer.get(), 64);
    structured(d.prevWorldMats, data.bufferPairs[DrawBufferPair::PrevWorldTransforms].defaultBuffer.get(), 64);
    structured(d.dstPos, outputs[OutputBufferIndex::WorldPos].buffer.get(), 16);
    structured(d.dstNorm, outputs[OutputBufferIndex::WorldNorm].buffer.get(), 16);
    structured(d.dstVel, outputs[OutputBufferIndex::WorldVel].buffer.get(), 16);
}

void GPUProcessingPass::dispatch(RenderWorker* worker, const ShaderLibrary& library,
                                 const OutputBuffer* outputs) const {
    if (vertexCount == 0 || descriptorSet == nullptr || !library.rspWorld.valid()) return;
    using namespace tessera;
    tessera::RenderCommandList* list = worker->commandList.get();
    const auto barriers = [&](RenderBufferAccess access) {
        const RenderBufferBarrier entries[] = {
            {outputs[OutputBufferIndex::WorldPos].buffer.get(), access},
            {outputs[OutputBufferIndex::WorldNorm].buffer.get(), access},
            {outputs[OutputBufferIndex::WorldVel].buffer.get(), access},
        };
        list->barriers(RenderBarrierStage::COMPUTE, entries, 3, nullptr, 0);
    };
    // The outputs are made writable before the dispatch and readable after it, so later readers
    // wait for the compute writes.
    barriers(RenderBufferAccessBit::WRITE);
    list->setPipeline(library.rspWorld.pipeline.get());
    list->setComputePipelineLayout(library.rspWorld.pipelineLayout.get());
    // The constants are read from the start of this object, so its leading fields are the shader's
    // layout and their order must not change.
    list->setComputePushConstants(0, this, 0, 0);
    list->setComputeDescriptorSet(descriptorSet->get(), 0);
    // One group per 64 vertices, rounded up: 64 vertices need 1 group, 65 need 2.
    list->dispatch((vertexCount + 63) / 64, 1, 1);
    barriers(RenderBufferAccessBit::READ);
}

}  // namespace Lumo
