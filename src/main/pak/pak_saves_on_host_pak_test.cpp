// The game's save routines on the host's own pak: the file-system calls the host puts in the game's
// table at the library's addresses, a pak image formatted in a scratch folder, and the saved file
// checked where the game cannot see it, in the image and in the file on disk.
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "controller/pak_saves.hpp"
#include "function_table.hpp"
#include "pak/host_pak_world.hpp"
#include "pak/pak_file_system.hpp"
#include "pak/pak_image.hpp"
#include "pak/pak_replacements.hpp"
#include "platform/testing/files.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace host_pak_testing;

// Each test runs the game's save routines through `HostPakWorld::call` and then looks past them,
// at the pak image, the emulated memory and the disk, for what a return code alone would not
// prove. The routines take the port as kPort + 1, while `port_accessory` is indexed with kPort. A
// file must be created before it is written, and the number stored at kFileNumber then selects its
// directory entry, its page and its state record. One set of addresses (kStates, kCount, kBuffer)
// serves all calls, so values needed later are copied out before the next call overwrites them.
TEST(PakSavesOnHostPak, ASaveIsCreatedWrittenListedReadAndDeleted) {
    HostPakWorld w;
    // Fills all 16 state records with ones, so the zeros expected below can only come from the
    // listing clearing the entries that have no file.
    for (uint32_t i = 0; i < 16 * kPakFileStateSize; i += 4) kiln::write32(w.rdram, kStates + i, 0xFFFFFFFF);
    ASSERT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 0u);
    EXPECT_EQ(w.u32(kCount), 0u);
    for (uint32_t j = 0; j < 16; ++j) {
        SCOPED_TRACE(j);
        const uint32_t rec = kStates + kPakFileStateSize * j;
        EXPECT_EQ(w.u32(rec + pak_state::kSize), 0u);
        EXPECT_EQ(w.u32(rec + pak_state::kGameCode), 0u);
        EXPECT_EQ(kiln::read16(w.rdram, rec + pak_state::kCompanyCode), 0u);
        EXPECT_EQ(kiln::read8(w.rdram, rec + pak_state::kGameName), 0u);
    }
    // kCount is only an output address here: the same word receives the file count from the
    // listing and the free bytes from this call.
    w.call(pak_free_space, {kPort + 1, kCount});
    const uint32_t free_empty = w.u32(kCount);
    EXPECT_EQ(free_empty, hp::kDataPageCount * hp::kPageSize);

    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    const uint32_t file = w.u32(kFileNumber);
    // The number indexes both the image's directory entries and the 16 state records, so a value
    // of 16 or more would send the checks below out of range.
    ASSERT_LT(file, 16u);
    w.fill_save(9);
    ASSERT_EQ(w.call(pak_write_save, {kPort + 1, file, kBuffer}), 0u);

    // In the image, under the game's identity, and on disk.
    EXPECT_EQ(hp::image_u32(w.image(), w.entry(file)), kGame);
    // A directory entry holds the game code in bytes 0-3, the company code in bytes 4-5, the
    // extension from byte 12 and the name from byte 16.
    EXPECT_EQ(hp::image_u16(w.image(), w.entry(file) + 4), kCompany);
    EXPECT_TRUE(std::equal(kExtension.begin(), kExtension.end(), w.image().begin() + w.entry(file) + 12));
    EXPECT_TRUE(std::equal(kName.begin(), kName.end(), w.image().begin() + w.entry(file) + 16));
    const uint8_t* page = w.page_of(file);
    ASSERT_NE(page, nullptr);
    // Copied after the write, because the write stores the sum in the buffer's first word. A copy
    // taken before it would differ from the page in those four bytes.
    const std::vector<uint8_t> written = w.rdram_bytes(kBuffer, kPakFileSize);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), page)) << "the 256 bytes, sum first, are the file's page";
    EXPECT_EQ(w.u32(kBuffer), w.call(pak_save_checksum, {kBuffer}));
    EXPECT_NE(w.u32(kBuffer), 0u);
    // The four-iterator comparison also fails on a length difference, so the disk file has to be
    // the whole image and not just its beginning.
    const std::vector<uint8_t> on_disk = platform::testing::file_bytes(w.folder / "hmcf_pak3.mpk");
    EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), w.image().begin(), w.image().end()));

    ASSERT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 0u);
    EXPECT_EQ(w.u32(kCount), 1u);
    // The listing puts a file's record at the index of its file number, not at the next free
    // place.
    const uint32_t rec = kStates + kPakFileStateSize * file;
    EXPECT_EQ(w.u32(rec + pak_state::kSize), kPakFileSize);
    EXPECT_EQ(w.u32(rec + pak_state::kGameCode), kGame);
    EXPECT_EQ(kiln::read16(w.rdram, rec + pak_state::kCompanyCode), kCompany);
    EXPECT_EQ(w.rdram_bytes(rec + pak_state::kGameName, 16), std::vector<uint8_t>(kName.begin(), kName.end()));

    // Clears the buffer, which still holds the written save, so the comparison passes only if the
    // read brings back all 256 bytes.
    for (uint32_t i = 0; i < kPakFileSize; i += 4) kiln::write32(w.rdram, kBuffer + i, 0);
    EXPECT_EQ(w.call(pak_read_save, {kPort + 1, file, kBuffer}), 0u);
    EXPECT_EQ(w.rdram_bytes(kBuffer, kPakFileSize), written);

    w.call(pak_free_space, {kPort + 1, kCount});
    // The save takes exactly one page, sum included: 256 bytes less than the empty pak.
    EXPECT_EQ(w.u32(kCount), free_empty - 256);
    // Deletion takes the address of a state record instead of a file number. The record filled by
    // the listing above must therefore stay unchanged until the second delete, which names the
    // same file and no longer finds it.
    EXPECT_EQ(w.call(pak_delete_save_file, {kPort + 1, rec}), 0u);
    w.call(pak_free_space, {kPort + 1, kCount});
    EXPECT_EQ(w.u32(kCount), free_empty);
    EXPECT_EQ(w.call(pak_delete_save_file, {kPort + 1, rec}), static_cast<uint32_t>(kPakNoSuchFile));
    ASSERT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 0u);
    EXPECT_EQ(w.u32(kCount), 0u);
    EXPECT_FALSE(w.holding);
}

TEST(PakSavesOnHostPak, ChecksumsCatchDamagedAndUnwrittenFiles) {
    // FlipByte leaves a page whose stored sum no longer fits its data. KeepEarlier leaves a page
    // that is consistent in itself but is not the one just written, which a sum alone cannot
    // detect.
    enum class Fault { None, FlipByte, KeepEarlier };
    struct Row {
        const char* name;
        bool zeros;         // the second save's bytes 4-255 are all 0, so its sum is 0
        Fault fault;        // what the pak does to the file's page
        bool during_write;  // the fault strikes right after the second write, before its read-back
        // Expected results of the second write and of the read after it. Damage during the write
        // shows in both, except for the kept earlier save: its own sum is valid, so the read
        // returns 0 although the write reported kPakVerifyFailed.
        int32_t second_write, read;
    };
    const Row rows[] = {
        {"intact", false, Fault::None, false, 0, 0},
        {"a zero save with a byte changed on the pak", true, Fault::FlipByte, false, 0, kPakChecksumBad},
        {"a byte changed while the save was written", false, Fault::FlipByte, true, kPakChecksumBad, kPakChecksumBad},
        {"the pak kept the earlier save", false, Fault::KeepEarlier, true, kPakVerifyFailed, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostPakWorld w;
        ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
        const uint32_t file = w.u32(kFileNumber);
        w.fill_save(1);
        ASSERT_EQ(w.call(pak_write_save, {kPort + 1, file, kBuffer}), 0u);
        // Points into the live image, so `strike` changes the pak itself and later comparisons see
        // the page as it is at that moment.
        uint8_t* page = w.page_of(file);
        ASSERT_NE(page, nullptr);
        // Taken between the two writes: this is the complete first save, with its matching sum.
        const std::vector<uint8_t> earlier(page, page + kPakFileSize);
        const auto strike = [&] {
            if (row.fault == Fault::FlipByte) page[200] ^= 0x40;
            if (row.fault == Fault::KeepEarlier) std::copy(earlier.begin(), earlier.end(), page);
        };
        // Set only after the first write, so that one always succeeds and the fault meets the
        // second write alone.
        if (row.during_write) w.after_write = strike;

        if (row.zeros) {
            // Starts at byte 4 because bytes 0-3 belong to the sum, which the write works out over
            // the rest and stores itself.
            for (uint32_t i = 4; i < kPakFileSize; ++i) kiln::write8(w.rdram, kBuffer + i, 0);
        } else {
            w.fill_save(2);
        }
        EXPECT_EQ(w.s32_call(pak_write_save, {kPort + 1, file, kBuffer}), row.second_write);
        w.after_write = nullptr;
        // Holds in the failing rows too: after the kept-earlier fault the buffer contains the
        // first save again, not the second one the caller passed in.
        EXPECT_TRUE(std::equal(page, page + kPakFileSize, w.rdram_bytes(kBuffer, kPakFileSize).begin()))
            << "the buffer holds what was read back";
        if (row.zeros) {
            EXPECT_EQ(hp::image_u32(w.image(), static_cast<size_t>(page - w.image().data())), 0u) << "the sum of zeros";
        }
        // Strikes after a write that succeeded, so only the read can notice. In the zero save,
        // byte 200 becomes 0x40 while the stored sum is still 0. For the intact row this does
        // nothing.
        if (!row.during_write) strike();

        // Taken after the fault, so a read that repaired or cleared the damaged page would show up
        // as a difference.
        const std::vector<uint8_t> before_read(page, page + kPakFileSize);
        EXPECT_EQ(w.s32_call(pak_read_save, {kPort + 1, file, kBuffer}), row.read);
        EXPECT_TRUE(std::equal(before_read.begin(), before_read.end(), page)) << "a failed file stays as it was";
        EXPECT_FALSE(w.holding);
    }
}

TEST(PakSavesOnHostPak, TheIdentityCheckFailsWithoutTouchingThePak) {
    HostPakWorld w;
    // Installed before the file is created, and creation still returns 0: the stub fails the
    // identity check without getting in the way of the file-system calls.
    testing::ScopedHostHook transfers(HostHook::PakIoFail, &::pak_io_fail_stub);
    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    // A copy and not a reference, taken once the file exists, so a write to the image during the
    // check becomes visible.
    const hp::Image image_before = w.image();
    const std::vector<uint8_t> id_before = w.rdram_bytes(kPfs + hp::PfsField::kId, 32);
    // A bank other than 0 is needed here, or the test could not tell whether the check selects
    // bank 0 before it fails.
    kiln::write8(w.rdram, kPfs + hp::PfsField::kActiveBank, 3);

    EXPECT_EQ(w.s32_call(pak_recheck_id, {kPort + 1}), -1);
    EXPECT_EQ(kiln::read8(w.rdram, kPfs + hp::PfsField::kActiveBank), 0u) << "bank 0 was selected";
    // The repeated call starts with bank 0 already active and must fail the same way, so the first
    // failure leaves nothing behind that changes the answer.
    EXPECT_EQ(w.s32_call(pak_recheck_id, {kPort + 1}), -1);
    EXPECT_FALSE(w.holding);

    EXPECT_TRUE(w.image() == image_before) << "no repair reached the image";
    EXPECT_EQ(w.rdram_bytes(kPfs + hp::PfsField::kId, 32), id_before);
    ASSERT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 0u);
    EXPECT_EQ(w.u32(kCount), 1u) << "the record still serves the file system";
}

TEST(PakSavesOnHostPak, APakTakenOutEndsTheListingWithItsError) {
    HostPakWorld w;
    // Changes the port's accessory after the world is set up, so the routines meet a pak that was
    // there and is gone.
    port_accessory[kPort] = 2;
    EXPECT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), static_cast<uint32_t>(hp::kPakNoPak));
    // Creation passes on the same error as the listing instead of one of its own.
    EXPECT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), static_cast<uint32_t>(hp::kPakNoPak));
    EXPECT_FALSE(w.holding) << "the token is given back on the error path too";
}

}  // namespace
}  // namespace game
