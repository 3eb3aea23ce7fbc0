// The workload queue over the renderer's own back end: the GPU objects it makes at set-up, the idle
// thread's dispatch on the real worker, and the interpolation targets it keeps for the present side.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/workload_thread/workload_gpu.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace std::chrono_literals;

class WorkloadQueueGPU : public testing::LumoWorkerTest {};

TEST_F(WorkloadQueueGPU, SetupMakesTheRendererObjectsAndIdleWorkDispatchesOnTheWorker) {
    ASSERT_TRUE(library->noOpCompute.valid());
    SharedRenderState shared;
    shared.userConfig.idleWorkActive = true;
    // Settings take effect when a workload applies pending ones, so the flag is raised along with
    // the setting. Both are written before the queue exists, hence without the lock, and workload
    // 1 picks them up.
    shared.configPending = true;
    WorkloadQueueSetup setup;
    setup.device = device.get();
    setup.worker = worker.get();
    setup.shaderLibrary = library.get();
    WorkloadGPU gpu(shared, setup);
    {
        // The queue sits in its own block, declared after the back end it refers to. Leaving the
        // block destroys it and ends its threads while the back end still exists, which frees the
        // worker's command list for the recording further down.
        WorkloadQueue queue(shared, gpu);
        queue.setup(setup);
        ASSERT_NE(gpu.framebufferRenderer(), nullptr);
        ASSERT_NE(gpu.framebufferCache(), nullptr);
        ASSERT_NE(gpu.queryPool(), nullptr);
        EXPECT_EQ(gpu.queryPool()->getCount(), 2u);

        Workload& w = queue.beginWorkload(1);
        w.frameNumber = 1;
        w.gameFrameRate = 30;
        queue.push();
        queue.waitForCounter(1);
        queue.checkValid();
        EXPECT_TRUE(queue.idleActive());
        // Dispatches arrive from another thread at their own pace, so this polls for about five
        // seconds at least (5000 waits of 1 ms) and leaves at the third one. If none come, the
        // check below fails instead of the test hanging.
        for (int i = 0; i < 5000 && gpu.idleDispatches() < 3; i++) std::this_thread::sleep_for(1ms);
        EXPECT_GE(gpu.idleDispatches(), 3u);
    }
    // Both threads are gone: the worker records for the test again.
    worker->commandList->begin();
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

TEST(WorkloadGPU, InterpolationTargetsGrowAndEveryTargetIsDroppedOnReset) {
    SharedRenderState shared;
    RenderTargetManager targets;
    targets.setUsesHDR(true);
    FramebufferManager framebuffers;
    shared.renderTargetManager = &targets;
    shared.framebufferManager = &framebuffers;
    WorkloadGPU gpu(shared, {});

    const RenderTargetKey display{0x80000, 320, 2, 1};
    gpu.ensureInterpolationTargets(2, display);
    gpu.ensureInterpolationTargets(1, display);  // never shrinks here
    ASSERT_EQ(shared.interpolationTargets.size(), 2u);
    for (const auto& target : shared.interpolationTargets) {
        EXPECT_EQ(target->address, 0x80000u);
        EXPECT_EQ(target->usage, 1u);
        EXPECT_EQ(target->multisampling.sampleCount, 1u);
        EXPECT_TRUE(target->usesHDR);
    }

    // Gives each manager an entry, so that the emptiness checks after the drop have something to
    // prove.
    targets.get(display);
    framebuffers.tileCopies[7].id = 7;
    gpu.destroyTargets();
    EXPECT_TRUE(shared.interpolationTargets.empty());
    EXPECT_TRUE(targets.targets.empty());
    EXPECT_TRUE(framebuffers.tileCopies.empty());
}

TEST(WorkloadGPU, AFramebufferIsPresentedWhenTheVIShowedIt) {
    SharedRenderState shared;
    WorkloadGPU gpu(shared, {});
    EXPECT_FALSE(gpu.framebufferPresented(0x80000)) << "no framebuffer manager";
    FramebufferManager framebuffers;
    shared.framebufferManager = &framebuffers;
    // One framebuffer is marked as shown and the next is known but not shown. The last check asks
    // for 0x40000, which was not made here: an unknown address counts as not presented.
    framebuffers.get(0x80000, 2, 320, 240).displayed = true;
    framebuffers.get(0xC0000, 2, 320, 240);
    EXPECT_TRUE(gpu.framebufferPresented(0x80000));
    EXPECT_FALSE(gpu.framebufferPresented(0xC0000));
    EXPECT_FALSE(gpu.framebufferPresented(0x40000));
}

}  // namespace
}  // namespace Lumo
