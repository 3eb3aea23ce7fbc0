/*
 * Builds the pipelines that share one general pair of raster programs, one for each mix of depth
 * test, depth write and coverage, plus three pipelines that blend noise onto the target. The
 * constructor makes the programs and the layout, deals the jobs out to worker threads and builds
 * the noise pipelines itself. The workers fill the pipelines array, holding back until the first
 * pipeline has been attempted. waitForPipelineCreation must return before that array is relied on;
 * it joins the workers and then frees the programs.
 */
#include "lumo/shaders/raster_shader_uber.hpp"

#include <algorithm>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "shaders/lumo_raster_noise_add_ps.h"
#include "shaders/lumo_raster_noise_subtract_full_ps.h"
#include "shaders/lumo_raster_noise_subtract_ps.h"
#include "shaders/lumo_raster_uber_ps.h"
#include "shaders/lumo_raster_uber_ps_ms.h"
#include "shaders/lumo_raster_uber_vs.h"
#include "tessera/render_helpers.hpp"

namespace Lumo {

using namespace tessera;

RasterShaderUber::RasterShaderUber(RenderDevice* device, RenderShaderFormat format,
                                   const RenderMultisampling& multisampling, const ShaderLibrary& library,
                                   uint32_t threadCount) {
    // Marking creation as done lets waitForPipelineCreation and the destructor return at once,
    // with no threads to join.
    if (device == nullptr || format != RenderShaderFormat::SPIRV) {
        pipelinesCreated_ = true;
        return;
    }
    vertexShader_ = device->createShader(lumo_raster_uber_vs, sizeof(lumo_raster_uber_vs), "VSMain", format);
    if (multisampling.sampleCount >= 2) {
        pixelShader_ = device->createShader(lumo_raster_uber_ps_ms, sizeof(lumo_raster_uber_ps_ms), "PSMain", format);
    } else {
        pixelShader_ = device->createShader(lumo_raster_uber_ps, sizeof(lumo_raster_uber_ps), "PSMain", format);
    }

    {
        // Only the layouts matter here: the builders describe their sets without a device.
        const RendererCommonDescriptorSet common(library, device->getCapabilities().raytracing);
        // The draws' fixed sets of eight, on every device (see FramebufferRenderer::writeTextureSets).
        const TextureArrayDescriptorSet textures(false, 0);
        const FramebufferPairDescriptorSet pair;
        PipelineLayoutAssembler assembler;
        assembler.begin(false, false);
        assembler.addPushConstant(0, 0, 0, 32, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
        assembler.add_descriptor_set(common);
        assembler.add_descriptor_set(textures);
        assembler.add_descriptor_set(textures);
        assembler.add_descriptor_set(pair);
        pipelineLayout = assembler.create(device);
    }

    // Zero becomes one thread, and the upper limit keeps any thread from starting with an empty
    // list.
    threadCount = std::clamp(threadCount, 1u, kPipelineCount);
    jobLists_.resize(threadCount);
    for (uint32_t i = 0; i < kPipelineCount; i++) {
        RasterShader::PipelineCreation creation;
        creation.device = device;
        creation.pipelineLayout = pipelineLayout.get();
        creation.vertexShader = vertexShader_.get();
        creation.pixelShader = pixelShader_.get();
        creation.alphaBlend = true;
        creation.culling = false;
        creation.depthClipDisabled = true;
        // The bits of i enumerate the flag mixes: i = 5 gives depth test and coverage without
        // depth writes.
        creation.depthTest = (i & 1u) != 0;
        creation.depthWrite = (i & 2u) != 0;
        creation.coverageAdd = (i & 4u) != 0;
        creation.usesHDR = library.usesHDR;
        creation.multisampling = multisampling;
        // Job 0, with all three flags off, always lands in list 0. createPipelines depends on
        // this, since the other threads wait for thread 0 to attempt it. With three threads, job 4
        // goes to list 1.
        jobLists_[i % threadCount].push_back(std::move(creation));
    }
    if (pipelineLayout == nullptr || vertexShader_ == nullptr || pixelShader_ == nullptr) {
        // Nothing can be created; the pipelines stay null and no thread is needed.
        jobLists_.clear();
        pipelinesCreated_ = true;
        return;
    }
    threads_.reserve(threadCount);
    threadCount_ = threadCount;
    // The job lists are complete before the first thread starts, and the workers read them without
    // a lock. Each thread captures this, so the object must stay at its address while they run.
    for (uint32_t k = 0; k < threadCount; k++) threads_.emplace_back([this, k] { createPipelines(k); });

    // The noise passes over noise-dithered rectangles: the same triangles, blended onto the colour
    // target by adding or taking away what the noise program writes, alpha untouched.
    auto noisePipeline = [&](const void* code, size_t size, RenderBlendOperation operation) {
        const std::unique_ptr<RenderShader> pixelShader = device->createShader(code, size, "PSMain", format);
        // The explicit type makes both returns agree, as the lambda's deduced return type
        // requires. A program that can't be created leaves its noise pipeline null.
        if (pixelShader == nullptr) return std::unique_ptr<RenderPipeline>();
        RasterShader::PipelineCreation creation;
        creation.device = device;
        creation.pipelineLayout = pipelineLayout.get();
        creation.vertexShader = vertexShader_.get();
        creation.pixelShader = pixelShader.get();
        creation.depthClipDisabled = true;
        creation.usesHDR = library.usesHDR;
        creation.multisampling = multisampling;
        RenderGraphicsPipelineDesc desc = RasterShader::describePipeline(creation);
        desc.depthFunction = RenderComparisonFunction::NEVER;
        RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend = RenderBlendDesc::Copy();
        blend.blendEnabled = true;
        // With both factors ONE, ADD gives target + noise and REV_SUBTRACT gives target - noise:
        // 0.5 with noise 0.1 becomes 0.6 or 0.4.
        blend.srcBlend = RenderBlend::ONE;
        blend.dstBlend = RenderBlend::ONE;
        blend.blendOp = operation;
        blend.srcBlendAlpha = RenderBlend::ZERO;
        blend.dstBlendAlpha = RenderBlend::ONE;
        blend.blendOpAlpha = RenderBlendOperation::ADD;
        return device->createGraphicsPipeline(desc);
    };
    noiseAddPipeline =
        noisePipeline(lumo_raster_noise_add_ps, sizeof(lumo_raster_noise_add_ps), RenderBlendOperation::ADD);
    noiseSubtractPipeline = noisePipeline(lumo_raster_noise_subtract_ps, sizeof(lumo_raster_noise_subtract_ps),
                                          RenderBlendOperation::REV_SUBTRACT);
    noiseSubtractFullPipeline =
        noisePipeline(lumo_raster_noise_subtract_full_ps, sizeof(lumo_raster_noise_subtract_full_ps),
                      RenderBlendOperation::REV_SUBTRACT);
}

// Destroying a std::thread that is still joinable ends the process, and the workers use this
// object's members, so they are joined first.
RasterShaderUber::~RasterShaderUber() { waitForPipelineCreation(); }

void RasterShaderUber::createPipelines(uint32_t threadIndex) {
    if (threadIndex != 0) {
        // The first pipeline warms the driver's caches the others share, so they wait for it.
        std::unique_lock lock(mutex_);
        // The predicate covers both a notification sent before this wait began and a spurious
        // wakeup.
        firstCreated_.wait(lock, [this] { return firstAttempted_; });
    }
    for (const RasterShader::PipelineCreation& job : jobLists_[threadIndex]) {
        const uint32_t index = pipelineIndex(job.depthTest, job.depthWrite, job.coverageAdd);
        if (index == 0) {
            {
                std::lock_guard lock(mutex_);
                pipelines[0] = RasterShader::createPipeline(job);
                // Set even if the pipeline came out null; otherwise a failure would leave the
                // other threads waiting forever.
                firstAttempted_ = true;
            }
            firstCreated_.notify_all();
        } else {
            // Written without the lock, which relies on each job having an array slot of its own.
            pipelines[index] = RasterShader::createPipeline(job);
        }
    }
    // Counted after the thread's last pipeline is stored, so a reader that sees the full count
    // also sees the finished array.
    finishedThreads_.fetch_add(1);
}

void RasterShaderUber::waitForPipelineCreation() {
    // A separate mutex from the workers' mutex_, because holding that one during join would
    // deadlock with a worker trying to take it. A second caller blocks here until the first has
    // finished, then returns early.
    std::lock_guard lock(joinMutex_);
    if (pipelinesCreated_) return;
    // Joining comes before any cleanup: the jobs hold raw pointers to the programs released below,
    // and the workers are still reading the lists.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    jobLists_.clear();
    // The pipelines keep what they need of the programs.
    vertexShader_.reset();
    pixelShader_.reset();
    pipelinesCreated_ = true;
}

}  // namespace Lumo
