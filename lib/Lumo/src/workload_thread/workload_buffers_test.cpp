// The workload's GPU side: uploads of its arrays and the growth of the processing outputs.
#include <gtest/gtest.h>

#include "lumo/workload/workload.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;

class WorkloadBuffers : public testing::LumoGpuTest {};

TEST_F(WorkloadBuffers, OutputBuffersGrowOnlyWhenTheyNoLongerFit) {
    Workload workload;
    DrawData& data = workload.drawData;
    data.worldIndices.resize(10);
    data.updateOutputBuffers(device.get(), 0);
    // 16 bytes × 10 vertices × 1.5 = 240, rounded up to 256: room for 16 vertices.
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].capacity, 256u);
    const RenderBuffer* first = data.outputBuffers[OutputBufferIndex::ProcessPos].buffer.get();
    // This mark tells a kept buffer from a new one in the checks below: a kept one still has 64, a
    // replaced one starts at 0.
    data.outputBuffers[OutputBufferIndex::ProcessPos].used = 64;

    // 11 vertices need 16 × 11 = 176 bytes, which 256 can hold. With the factor 1.5 it would be
    // 264, so this also checks that the spare room is added when a buffer is made and not when its
    // fit is tested.
    data.worldIndices.resize(11);
    data.updateOutputBuffers(device.get(), 0);
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].buffer.get(), first);
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].used, 64u);

    data.worldIndices.resize(0);
    data.updateOutputBuffers(device.get(), 0);
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].buffer.get(), first) << "no vertices keeps buffers";

    // 17 × 16 = 272 bytes no longer fit in 256, and 272 × 1.5 = 408. Capacities go up to a
    // multiple of 256, not to a power of two, which would turn 600 into 1024.
    data.worldIndices.resize(17);
    data.updateOutputBuffers(device.get(), 100);
    EXPECT_NE(data.outputBuffers[OutputBufferIndex::ProcessPos].buffer.get(), first);
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].used, 0u);
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].capacity, 512u);        // 408 rounded up
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::TestZFaceIndices].capacity, 768u);  // 600 rounded up
}

TEST_F(WorkloadBuffers, UploadSendsOnlyTheNewElementsOfEachArray) {
    RenderWorker worker(device.get(), "Test Worker", RenderCommandListType::DIRECT);
    BufferUploader uploader(device.get());
    Workload workload;
    workload.begin(1);
    DrawData& data = workload.drawData;
    data.posFloats = {1, 2, 3, 4, 5, 6};
    data.normColBytes = {10, 20, 30, 255};
    data.updateCounts();
    {
        // The copies are recorded between the two barrier steps, and the uploader is waited for
        // while the execution is still in scope. The braces end that scope before the readback is
        // recorded on another command list.
        RenderWorkerExecution execution(&worker);
        data.uploadBuffers(&worker, &uploader);
        uploader.commandListBeforeBarriers(&worker);
        uploader.commandListCopyResources(&worker);
        uploader.commandListAfterBarriers(&worker);
        uploader.wait();
    }
    data.updateOffsets();
    EXPECT_EQ(data.bufferPairs[0].formattedViews.size(), 1u);
    EXPECT_EQ(data.bufferPairs[4].formattedViews.size(), 2u) << "colours are read unsigned and as signed normals";
    EXPECT_NE(data.bufferPairs[DrawBufferPair::TriPosFloats].defaultBuffer, nullptr);

    // Six floats take 24 bytes. Copying them back compares what the GPU buffer really holds, where
    // the checks above only look at views and at whether a buffer exists.
    auto readback = makeBuffer(24, RenderHeapType::READBACK, 0);
    commandList->begin();
    const RenderBufferBarrier toCopy[] = {{data.bufferPairs[0].defaultBuffer.get(), RenderBufferAccessBit::READ},
                                          {readback.get(), RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    commandList->copyBufferRegion({readback.get(), 0}, {data.bufferPairs[0].defaultBuffer.get(), 0}, 24);
    // After the copy the readback buffer goes from written to readable, before the host looks at
    // it.
    const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();
    EXPECT_EQ(testing::asVector<float>(readBuffer(readback.get(), 24)), data.posFloats);
}

}  // namespace
}  // namespace Lumo
