#include "kiln/rsp.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "quasar/callbacks.hpp"

namespace {

constexpr uint32_t kTaskAddress = 0x80200000;
constexpr uint32_t kUcode = 0x80001000;
// Misaligned and with KSEG bits: the copy starts at physical 0x123458.
constexpr uint32_t kUcodeData = 0x8012345F;
// kUcodeData & 0xFFFFF8 gives 0x123458: the mask drops the KSEG bits and rounds 0x5F down to 0x58.
constexpr uint32_t kUcodeDataSource = 0x80123458;

struct SeenByUcode {
    int calls = 0;
    uint8_t* rdram = nullptr;
    uint32_t ucode = 0;
    std::vector<uint8_t> dmem;  // copy of DMEM as the microcode found it
};
// The lookup hands back a plain function pointer, which cannot carry state, so the recording has
// to be global.
SeenByUcode seen;
int exit_reason_to_return = 1;

int fake_ucode(uint8_t* rdram, uint32_t ucode) {
    ++seen.calls;
    seen.rdram = rdram;
    seen.ucode = ucode;
    // Copied during the call because DMEM is one static buffer that a later SetUp or task
    // overwrites.
    seen.dmem.assign(kiln::dmem(), kiln::dmem() + kiln::kDmemSize);
    return exit_reason_to_return;
}

// Returning nullptr for other types lets a test reach the missing-microcode path while a lookup is
// still registered.
kiln::RspUcodeFunction* audio_only(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? fake_ucode : nullptr;
}

class RunRspTask : public ::testing::Test {
protected:
    void SetUp() override {
        rdram_.assign(0x00400000, 0);
        seen = {};
        exit_reason_to_return = 1;
        kiln::set_rsp_callbacks({.get_rsp_microcode = audio_only});
        // Microcode data as the RSP sees it: byte i is (i * 7 + 3) mod 256.
        for (uint32_t i = 0; i < 0x1000; ++i)
            kiln::write8(rdram(), kUcodeDataSource + i, static_cast<uint8_t>(i * 7 + 3));
        // Bytes the load does not write keep 0xEE, which is how the test sees that the gap stayed
        // untouched.
        std::memset(kiln::dmem(), 0xEE, kiln::kDmemSize);
    }
    // The registered lookup is process-wide and would otherwise outlive the fixture.
    void TearDown() override { kiln::set_rsp_callbacks({}); }

    uint8_t* rdram() { return rdram_.data(); }
    OSTask plant_task(uint32_t type) {
        // Each word gets a distinct value, so a swapped or shifted word shows up. The real fields
        // must be written after this fill.
        for (uint32_t off = 0; off < OSTask::kSize; off += 4)
            kiln::write32(rdram(), kTaskAddress + off, 0xA0000000 + off);
        kiln::write32(rdram(), kTaskAddress + OSTask::kType, type);
        kiln::write32(rdram(), kTaskAddress + OSTask::kUcode, kUcode);
        kiln::write32(rdram(), kTaskAddress + OSTask::kUcodeData, kUcodeData);
        return OSTask::load(rdram(), kTaskAddress);
    }

    std::vector<uint8_t> rdram_;
};

TEST_F(RunRspTask, LoadsTaskAndMicrocodeDataIntoDmemAndRunsTheMicrocode) {
    const OSTask task = plant_task(OSTask::kTypeAudio);
    ASSERT_TRUE(kiln::run_rsp_task(rdram(), task));
    // Must stop the test on failure: without a call seen.dmem is empty and the reads below would
    // run past it.
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.rdram, rdram());
    EXPECT_EQ(seen.ucode, kUcode);

    const uint8_t* d = seen.dmem.data();
    // The microcode data, read the way the RSP reads bytes (index ^ 3).
    for (uint32_t i = 0; i < kiln::kDmemUcodeDataSize; ++i)
        ASSERT_EQ(d[i ^ 3], static_cast<uint8_t>(i * 7 + 3)) << "DMEM byte " << i;
    // The gap between data and task record is left alone.
    for (uint32_t i = kiln::kDmemUcodeDataSize; i < kiln::kDmemTaskOffset; ++i) ASSERT_EQ(d[i], 0xEE);
    // The task record, word for word as it lies in RDRAM.
    for (uint32_t off = 0; off < OSTask::kSize; off += 4) {
        uint32_t word;
        std::memcpy(&word, d + kiln::kDmemTaskOffset + off, 4);
        EXPECT_EQ(word, kiln::read32(rdram(), kTaskAddress + off)) << "task offset " << off;
    }
}

TEST_F(RunRspTask, TaskWithoutMicrocodeFailsWithAMessage) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kiln::run_rsp_task(rdram(), plant_task(7)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 7 (returned `nullptr`)\n");
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(RunRspTask, HostWithoutALookupFailsTheSameWayInsteadOfCrashing) {
    kiln::set_rsp_callbacks({});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kiln::run_rsp_task(rdram(), plant_task(OSTask::kTypeAudio)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 2 (returned `nullptr`)\n");
}

TEST_F(RunRspTask, AbnormalExitReasonFailsWithAMessage) {
    // Only 1 counts as success, so its neighbours 0 and 2 and a negative value must all fail.
    for (int reason : {0, 2, -1}) {
        exit_reason_to_return = reason;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(kiln::run_rsp_task(rdram(), plant_task(OSTask::kTypeAudio)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "RSP ucode 2 exited unexpectedly. exit_reason: " + std::to_string(reason) + "\n");
    }
}

TEST(OSTaskRecord, FieldsReadFromTheirConsoleOffsets) {
    std::vector<uint8_t> rdram(0x1000, 0);
    // Each word holds 0x1000 plus its own offset, so an accessor's result names the offset it
    // read: ucode() giving 0x1010 means 0x10.
    for (uint32_t off = 0; off < OSTask::kSize; off += 4) kiln::write32(rdram.data(), 0x80000100 + off, 0x1000 + off);
    const OSTask task = OSTask::load(rdram.data(), 0x80000100);
    EXPECT_EQ(task.type(), 0x1000u);
    EXPECT_EQ(task.ucode(), 0x1010u);
    EXPECT_EQ(task.ucode_data(), 0x1018u);
    EXPECT_EQ(task.data_ptr(), 0x1030u);
    EXPECT_EQ(task.data_size(), 0x1034u);
}

TEST(RspInit, FillsTheReciprocalAndInverseSquareRootTables) {
    kiln::rsp_init();
    const auto& rcp = kiln::rsp_reciprocal_table();
    const auto& rsq = kiln::rsp_inverse_sqrt_table();
    EXPECT_EQ(rcp[0], 0xFFFF);    // 1/1, saturated
    // 2^25 / (512 + 256) = 43690.67, truncated to 43690.
    EXPECT_EQ(rcp[256], 0xAAAA);  // 1/1.5
    EXPECT_EQ(rsq[0], 0xFFFF);    // 1/sqrt(1), saturated
    // Index 256 starts the second exponent half: n = 256 << 1 = 512, and sqrt(2^40 / 512) =
    // 46340.95 rounds down.
    EXPECT_EQ(rsq[256], 46340);   // 1/sqrt(2)
    for (size_t i = 1; i < 512; ++i) {
        EXPECT_LE(rcp[i], rcp[i - 1]);
        EXPECT_LE(rsq[i], rsq[i - 1]);
    }
    // Both last entries come to 32800, just above 0x8000 = 32768.
    EXPECT_GE(rcp[511], 0x8000);  // 1/(2 - 1/512) stays above one half
    EXPECT_GE(rsq[511], 0x8000);  // and 1/sqrt(just under 4) above one half
}

}  // namespace
