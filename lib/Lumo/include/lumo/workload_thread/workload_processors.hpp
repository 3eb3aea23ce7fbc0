// The four processors that turn a workload's recorded transforms, tiles and look-at vectors into
// what one presented frame draws with: blended between the previous and the current game frame
// through the match sets' pairs, the cameras squeezed for a wider picture, and queued for upload
// into the buffers the vertex passes read. The world pass record is here too: the compute pass that
// places the vertices in world space with the blended world matrices.
//
// Workload thread only; each processor's uploads are copied by its own uploader's thread, so the
// arrays it filled must stay unchanged until that uploader was waited for. Nothing fails: without a
// previous set nothing is blended; without an uploader (no device) uploads are listed, not sent.
// Every array keeps its storage from frame to frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumo/common/buffer_uploader.hpp"
#include "lumo/common/math_types.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/workload_thread/match_set.hpp"

namespace Lumo {

class ShaderLibrary;

struct WorkloadProcessorParams {
    RenderWorker* worker = nullptr;
    const WorkloadSlots* slots = nullptr;
    MatchSet* currentSet = nullptr;
    // Null: nothing is blended.
    const MatchSet* previousSet = nullptr;
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
    // Target aspect ratio over the game's; only the view-transform processor reads it.
    float aspectScale = 1.0f;
};

class WorkloadProcessor {
public:
    WorkloadProcessor() = default;
    virtual ~WorkloadProcessor() = default;
    WorkloadProcessor(const WorkloadProcessor&) = delete;
    WorkloadProcessor& operator=(const WorkloadProcessor&) = delete;

    // A new uploader for the worker's device; the one installed before is stopped and freed.
    void setup(RenderWorker* worker);

    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploader::Upload> uploads;

protected:
    // Whether workload `slot` is blended with a previous one in this frame.
    static bool interpolated(const WorkloadProcessorParams& params, uint32_t slot);
    void append(const void* data, uint64_t count, uint64_t stride, BufferPair* target);
    void submit(const WorkloadProcessorParams& params);
};

// Texture tiles whose coordinates scroll: blended from their start to their current coordinates.
class TileProcessor : public WorkloadProcessor {
public:
    void process(const WorkloadProcessorParams& params);
    void upload(const WorkloadProcessorParams& params);
};

// Look-at vectors of texture generation: the current vectors minus the rest of their delta.
class LookAtProcessor : public WorkloadProcessor {
public:
    void process(const WorkloadProcessorParams& params);
    void upload(const WorkloadProcessorParams& params);
};

// World transforms at the presented moment and at the previously presented one, with the
// inverse-transpose of the first for the normals.
class WorldTransformProcessor : public WorkloadProcessor {
public:
    void process(const WorkloadProcessorParams& params);
    void upload(const WorkloadProcessorParams& params);
};

// Cameras and projections: blended, replaced by the free camera, and narrowed horizontally when
// the picture is shown wider than the game drew it.
class ViewTransformProcessor : public WorkloadProcessor {
public:
    void process(const WorkloadProcessorParams& params);
    void processGroup(const WorkloadProcessorParams& params, const ProjectionGroup& group, uint32_t listIndex);
    void upload(const WorkloadProcessorParams& params);
};

// The transpose of the inverse; the zero matrix for a singular one, whose inverse holds infinities
// or NaNs that would otherwise spread into every normal and displacement the world pass writes.
float4x4 inverseTranspose(const float4x4& m);

// The camera between two views: the position moves on the straight line between the two camera
// positions while the orientation follows the blended rotation; views that cannot be decomposed
// (or mirror differently) are blended row by row.
void interpolateCamera(float4x4& out, const float4x4& previous, const float4x4& current, float weight);

// The world pass: vertices in world space at the presented moment, their normals, and their
// displacement since the previously presented moment. The first 16 bytes are the shader's push
// constants as they lie.
struct GPUProcessingPass {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 1.0f;
    std::unique_ptr<RSPWorldDescriptorSet> descriptorSet;

    // Without a device only the CPU fields work.
    explicit GPUProcessingPass(tessera::RenderDevice* device);
    // The vertices past those an earlier dispatch of this frame took, and the three world buffers.
    void prepare(DrawData& data, float curFrameWeight, float prevFrameWeight);
    // Nothing is recorded for no vertices.
    void dispatch(RenderWorker* worker, const ShaderLibrary& library, const OutputBuffer* outputs) const;
};

}  // namespace Lumo
