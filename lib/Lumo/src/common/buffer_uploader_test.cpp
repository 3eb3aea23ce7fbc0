// The buffer uploader against a real device: sizes, incremental copies, rebuilds, and batches
// submitted back to back; run under ThreadSanitizer too (label threaded).
#include "lumo/common/buffer_uploader.hpp"

#include <numeric>

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;

TEST(BufferUploaderSizing, GrowsByHalfAgainInWholeBlocks) {
    struct Case {
        const char* name;
        uint64_t needed;
        uint64_t capacity;
    };
    // The first rows sit on either side of the one-block limit: 3 × 171 is 513, which halves to
    // 256 in whole numbers, while 172 gives 258 and spills into a second block.
    const Case cases[] = {
        {"nothing yet", 0, 256},
        {"171 bytes fit one block", 171, 256},
        {"172 bytes need two", 172, 512},  // 3 × 172 / 2 = 258
        {"a large array", 4 << 20, 6 << 20},
        {"rounded up to 256", 1000, 1536},
    };
    for (const Case& c : cases) EXPECT_EQ(BufferUploader::capacityFor(c.needed), c.capacity) << c.name;
}

TEST(BufferUploaderLifetime, WaitWithoutSubmitAndEarlyDestructionReturnAtOnce) {
    // The null device does no harm here, because the uploader uses its device only when a submit
    // has to create buffers.
    BufferUploader uploader(nullptr);
    uploader.wait();
}

class BufferUploaderTest : public testing::LumoWorkerTest {
protected:
    // Describes the elements from `begin` to the array's end. The upload keeps a raw pointer into
    // the array, so the array must neither grow nor go away until the uploader's wait returns.
    BufferUploader::Upload upload(const std::vector<uint32_t>& array, uint64_t begin, BufferPair& target) {
        BufferUploader::Upload u;
        u.data = reinterpret_cast<const uint8_t*>(array.data());
        u.begin = begin;
        u.end = array.size();
        u.stride = 4;
        u.bufferFlags = RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED;
        u.formats = {RenderFormat::R32_UINT};
        u.target = &target;
        return u;
    }

    // Records the three steps in the order the GPU needs them. Call it after submit, which creates
    // or replaces the buffers these commands name.
    void record(BufferUploader& uploader) {
        uploader.commandListBeforeBarriers(worker.get());
        uploader.commandListCopyResources(worker.get());
        uploader.commandListAfterBarriers(worker.get());
    }

    // Copies the start of the default buffer into a readback buffer and returns it. It begins and
    // submits a command list of its own, so the tests call it only after the block holding their
    // worker execution has closed.
    std::vector<uint32_t> contents(BufferPair& pair, uint64_t count) {
        auto readback = makeBuffer(count * 4, RenderHeapType::READBACK, 0);
        commandList->begin();
        const RenderBufferBarrier toCopy[] = {{pair.defaultBuffer.get(), RenderBufferAccessBit::READ},
                                              {readback.get(), RenderBufferAccessBit::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commandList->copyBufferRegion({readback.get(), 0}, {pair.defaultBuffer.get(), 0}, count * 4);
        const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
        commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        submitAndWait();
        return testing::asVector<uint32_t>(readBuffer(readback.get(), count * 4));
    }
};

TEST_F(BufferUploaderTest, RebuildCopiesFromTheStartAndLaterSubmitsCopyOnlyTheNewElements) {
    BufferUploader uploader(device.get());
    BufferPair pair;
    std::vector<uint32_t> array(40);
    // Element i holds 100 + i, so a value read back tells which element it came from.
    std::iota(array.begin(), array.end(), 100u);
    {
        RenderWorkerExecution execution(worker.get());
        uploader.submit(worker.get(), {upload(array, 30, pair)});  // a new pair: copied from element 0
        record(uploader);
        uploader.wait();
    }
    // 40 elements take 160 bytes; half again is 240, which rounds up to one block.
    EXPECT_EQ(pair.allocatedSize, 256u);
    ASSERT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(contents(pair, 40)[0], 100u);

    // Grow within the capacity: elements 0-39 are not copied again, so a change there stays unseen.
    array[0] = 7;
    for (uint32_t i = 0; i < 20; i++) array.push_back(1000 + i);
    {
        RenderWorkerExecution execution(worker.get());
        // 60 elements take 240 bytes and still fit in 256, so the buffers stay and only elements
        // 40 to 59 are copied.
        uploader.submit(worker.get(), {upload(array, 40, pair)});
        record(uploader);
        uploader.wait();
    }
    const std::vector<uint32_t> grown = contents(pair, 60);
    EXPECT_EQ(grown[0], 100u);
    EXPECT_EQ(grown[39], 139u);
    EXPECT_EQ(grown[59], 1019u);
    EXPECT_EQ(pair.allocatedSize, 256u);

    // An empty range records nothing and changes nothing.
    {
        RenderWorkerExecution execution(worker.get());
        // Begin equals end, so no step picks this upload up. The array's changed first element
        // therefore still does not reach the buffer.
        uploader.submit(worker.get(), {upload(array, array.size(), pair)});
        record(uploader);
        uploader.wait();
    }
    EXPECT_EQ(contents(pair, 1)[0], 100u);
}

TEST_F(BufferUploaderTest, BatchSubmittedWhileAnotherIsPendingKeepsBoth) {
    BufferUploader uploader(device.get());
    BufferPair first, second;
    std::vector<uint32_t> a(1000, 0xAAAAAAAAu), b(1000, 0xBBBBBBBBu);
    {
        RenderWorkerExecution execution(worker.get());
        uploader.submit(worker.get(), {upload(a, 0, first)});
        record(uploader);
        // This submit first waits for the thread to finish copying the first batch. The commands
        // already recorded for that batch name its own buffers, so replacing the batch leaves them
        // intact.
        uploader.submit(worker.get(), {upload(b, 0, second)});  // no wait in between
        record(uploader);
        uploader.wait();
    }
    // The last element is checked because a copy cut short would miss it.
    EXPECT_EQ(contents(first, 1000)[999], 0xAAAAAAAAu);
    EXPECT_EQ(contents(second, 1000)[999], 0xBBBBBBBBu);
}

TEST_F(BufferUploaderTest, ManyFramesOfSubmitAndWait) {
    BufferUploader uploader(device.get());
    BufferPair pair;
    std::vector<uint32_t> array;
    // Each frame adds 148 bytes, so the test mixes both paths: frame 0 creates 256 bytes, frame 1
    // needs 296 and rebuilds at 512, and frame 2 needs 444 and appends.
    for (uint32_t frame = 0; frame < 50; frame++) {
        const uint64_t before = array.size();
        for (uint32_t i = 0; i < 37; i++) array.push_back(frame * 1000 + i);
        // Declared inside the loop, so each frame's execution ends before the next frame grows the
        // array, which may move its storage.
        RenderWorkerExecution execution(worker.get());
        uploader.submit(worker.get(), {upload(array, before, pair)});
        record(uploader);
        uploader.wait();
    }
    // Comparing the whole array shows up an element lost either by a rebuild or by an append.
    const std::vector<uint32_t> all = contents(pair, array.size());
    EXPECT_EQ(all, array);
}

}  // namespace
}  // namespace Lumo
