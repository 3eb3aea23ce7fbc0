// The raster pipelines that draw any shader description without preparation: the pixel program
// reads each draw's combiner, other-mode and flag words from the per-draw buffer, so only the
// state a shader cannot choose (depth test, depth write, coverage add) needs pipelines of its
// own: eight of them. Also owns the one pipeline layout every raster pipeline uses, and the three
// pipelines that add or take away dither noise after noise-dithered rectangles (made before the
// constructor returns).
//
// Made by the raster shader cache on the renderer's set-up thread. The eight pipelines are created
// on up to eight creation threads while the renderer starts; callers that draw call
// `waitForPipelineCreation` first. Threads 1 and up begin once pipeline 0 was attempted, built or
// not, so a failing device never leaves them waiting. A pipeline the device could not create stays
// null; the renderer skips such draws. With a shader format other than SPIR-V nothing is made.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lumo/shaders/raster_shader.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class ShaderLibrary;

class RasterShaderUber {
public:
    static constexpr uint32_t kPipelineCount = 8;

    std::unique_ptr<tessera::RenderPipeline> pipelines[kPipelineCount];
    std::unique_ptr<tessera::RenderPipeline> noiseAddPipeline;
    std::unique_ptr<tessera::RenderPipeline> noiseSubtractPipeline;
    std::unique_ptr<tessera::RenderPipeline> noiseSubtractFullPipeline;
    std::unique_ptr<tessera::RenderPipelineLayout> pipelineLayout;

    RasterShaderUber(tessera::RenderDevice* device, tessera::RenderShaderFormat format,
                     const tessera::RenderMultisampling& multisampling, const ShaderLibrary& library,
                     uint32_t threadCount);
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    // Returns when every creation thread has finished; safe to call from several threads.
    void waitForPipelineCreation();
    // Whether every creation thread has finished, without waiting; any thread.
    bool pipelineCreationFinished() const { return finishedThreads_.load() >= threadCount_; }
    static uint32_t pipelineIndex(bool depthTest, bool depthWrite, bool coverageAdd) {
        return uint32_t(depthTest) + 2u * uint32_t(depthWrite) + 4u * uint32_t(coverageAdd);
    }
    const tessera::RenderPipeline* getPipeline(bool depthTest, bool depthWrite, bool coverageAdd) const {
        return pipelines[pipelineIndex(depthTest, depthWrite, coverageAdd)].get();
    }

private:
    void createPipelines(uint32_t threadIndex);

    std::mutex mutex_;
    std::condition_variable firstCreated_;
    bool firstAttempted_ = false;
    std::mutex joinMutex_;
    bool pipelinesCreated_ = false;
    std::atomic<uint32_t> finishedThreads_{0};
    uint32_t threadCount_ = 0;
    std::vector<std::vector<RasterShader::PipelineCreation>> jobLists_;
    std::vector<std::thread> threads_;
    std::unique_ptr<tessera::RenderShader> vertexShader_;
    std::unique_ptr<tessera::RenderShader> pixelShader_;
};

}  // namespace Lumo
