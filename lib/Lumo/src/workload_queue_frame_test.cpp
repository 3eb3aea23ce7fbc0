// Frames as the renderer runs them: the State records a frame, its submission uploads the draw data
// and asks for the textures (or renders the frame to RAM), and the workload thread records the
// frame's pairs into the framebuffer's render target.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "first_picture.hpp"
#include "lumo/framebuffer_manager.hpp"
#include "lumo/gpu_texture_cache.hpp"
#include "lumo/interpreter.hpp"
#include "lumo/raster_shader_cache.hpp"
#include "lumo/renderer_submission.hpp"
#include "lumo/workload_gpu.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::Picture;

// The renderer's objects between the State and the workload thread, made as the application makes
// them, at one sample per pixel.
class Renderer {
public:
    // The order follows the dependencies: the State comes before the shared state that borrows its
    // framebuffer manager, the WorkloadGPU before the queue that refers to it, and the submission
    // last, since it takes pointers to most of the others.
    Renderer(tessera::RenderDevice* device, ShaderLibrary* library, float scale)
        : device_(device),
          framebufferWorker_(device, "Framebuffer Graphics", tessera::RenderCommandListType::DIRECT),
          workloadWorker_(device, "Workload Graphics", tessera::RenderCommandListType::DIRECT),
          shaders_(1, 2) {
        for (auto& uploader : uploaders_) uploader = std::make_unique<BufferUploader>(device);
        textureCache_ = GPUTextureCache::create(device, library);
        shaders_.setup(device, tessera::RenderShaderFormat::SPIRV, *library, targets_.multisampling);
        // Waits for the pipelines here, so that the picture does not depend on how fast they are
        // created.
        shaders_.getUber()->waitForPipelineCreation();
        state_ = std::make_unique<State>(ram.view(), &miInterrupt_, [] {});
        interpreter_.setState(state_.get());
        shared_.framebufferManager = &state_->framebufferManager();
        shared_.renderTargetManager = &targets_;
        shared_.userConfig.resolution = ResolutionMode::Manual;
        shared_.userConfig.resolutionMultiplier = scale;
        // Marks the manual resolution set above as a change still to be applied.
        shared_.configPending = true;
        WorkloadQueueSetup setup;
        setup.device = device;
        setup.worker = &workloadWorker_;
        // Uploaders 3 and 4 serve the workload thread and 0 to 2 the submission, and each side has
        // its own RenderWorker, so the two share no upload buffers or command list.
        setup.matchUploader = uploaders_[3].get();
        setup.tileUploader = uploaders_[4].get();
        setup.rasterShaderCache = &shaders_;
        setup.textureCache = textureCache_.get();
        setup.shaderLibrary = library;
        gpu_ = std::make_unique<WorkloadGPU>(shared_, setup);
        queue_ = std::make_unique<WorkloadQueue>(shared_, *gpu_);
        queue_->setup(setup);
        RendererSubmissionSetup submission;
        submission.device = device;
        submission.worker = &framebufferWorker_;
        submission.drawUploader = uploaders_[0].get();
        submission.transformUploader = uploaders_[1].get();
        submission.tileUploader = uploaders_[2].get();
        submission.state = state_.get();
        submission.textureCache = textureCache_.get();
        submission.rasterShaderCache = &shaders_;
        submission.shaderLibrary = library;
        submission.renderTargetManager = &targets_;
        submission_ = std::make_unique<RendererSubmission>(submission);
        // The State holds plain pointers to the submission and the queue, while this class keeps
        // ownership of both.
        state_->setSubmissionGPU(submission_.get());
        state_->setFrameSink(queue_.get());
        state_->rsp->reset();
    }
    // The queue goes first because it refers to the WorkloadGPU. Left to member order, the
    // submission would be destroyed before the queue. The targets are emptied last, once nothing
    // here can still draw into them, and while the workers still exist.
    ~Renderer() {
        queue_.reset();
        gpu_.reset();
        submission_.reset();
        targets_.destroyAll();
    }

    // Runs one task's display list and waits until the workload thread drew its frame.
    void runFrame(uint32_t list) {
        interpreter_.startTaskWithDialect(GBIType::F3DEX2);
        interpreter_.processDisplayLists(list);
        // Counts on each display list yielding exactly one frame, so the nth call waits for
        // counter value n.
        frames_++;
        queue_->waitForCounter(frames_);
    }
    State& state() { return *state_; }
    WorkloadGPU& gpu() { return *gpu_; }
    RendererSubmission& submission() { return *submission_; }
    RenderTarget* target(uint32_t address, uint32_t width) { return targets_.get({address, width, 2, 1}); }

    // Declared before the private members, so it is built before the State that works on a view of
    // it and destroyed after it.
    FakeRDRAM ram{1u << 21};

private:
    tessera::RenderDevice* device_;
    RenderWorker framebufferWorker_;
    RenderWorker workloadWorker_;
    std::unique_ptr<BufferUploader> uploaders_[5];
    std::unique_ptr<GPUTextureCache> textureCache_;
    RasterShaderCache shaders_;
    RenderTargetManager targets_;
    SharedRenderState shared_;
    uint32_t miInterrupt_ = 0;
    std::unique_ptr<State> state_;
    Interpreter interpreter_;
    std::unique_ptr<WorkloadGPU> gpu_;
    std::unique_ptr<WorkloadQueue> queue_;
    std::unique_ptr<RendererSubmission> submission_;
    uint64_t frames_ = 0;
};

// Adds reading a render target back into a picture to the fixture that supplies the device and
// shader library.
class WorkloadQueueFrame : public testing::LumoWorkerTest {
protected:
    Picture readTarget(RenderTarget* target, uint32_t width, uint32_t height) {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgba = readBackBytes(target->getResolvedTexture(), width, height, 4);
        // Alpha is every fourth byte, starting at index 3. Setting it to 255 makes the written
        // file opaque and limits the comparison to colour.
        for (size_t p = 3; p < picture.rgba.size(); p += 4) picture.rgba[p] = 255;
        return picture;
    }
};

// Each scale gets a fresh Renderer, so the second picture cannot profit from targets or caches
// left by the first. The target is 320 by 240 pixels at scale 1 and 640 by 480 at scale 2.
TEST_F(WorkloadQueueFrame, TheStatesFrameDrawsThroughTheWorkloadThreadAsTheReviewedPicture) {
    for (const auto& [name, scale] : {std::pair{"first-picture-1x", 1.0f}, std::pair{"first-picture-2x", 2.0f}}) {
        SCOPED_TRACE(name);
        Renderer renderer(device.get(), library.get(), scale);
        renderer.runFrame(testing::writeFirstPictureFrame(renderer.ram));
        // Shows that the frame went through the workload thread before its target is examined.
        EXPECT_GE(renderer.gpu().framesRecorded(), 1u);
        RenderTarget* target = renderer.target(testing::kFirstPictureColorImage, 320);
        ASSERT_NE(target, nullptr);
        ASSERT_FALSE(target->isEmpty());
        const auto width = uint32_t(320 * scale), height = uint32_t(240 * scale);
        const Picture picture = readTarget(target, width, height);
        const std::string file = std::string("workload-") + name + ".png";
        // Written before the comparison, so a failing run leaves its picture on disk for the
        // message below to point to.
        ASSERT_TRUE(testing::writePicture(file, picture));
        Picture reviewed;
        ASSERT_TRUE(testing::readPicture(std::string(LUMO_TESTDATA) + "/" + name + ".png", reviewed));
        const testing::PictureDifference difference = testing::comparePictures(picture, reviewed);
        // There is no tolerance: one differing pixel fails the test, and the largest channel
        // difference only helps to judge how far off it is.
        EXPECT_EQ(difference.pixels, 0u) << "largest channel difference " << difference.largest << "; see "
                                         << std::filesystem::absolute(file);
    }
    // Both renderers are gone by now, so messages raised during their teardown count too.
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
