#include "controller/pak_saves.hpp"

#include <string>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "controller/pak_library.hpp"
#include "kiln/testing/plant.hpp"
#include "testing/game_world.hpp"
#include "testing/stand_in_pak.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::StandInPak;

constexpr uint32_t kPort = 2;  // the pak on port 2, passed as 3
// The sixteen records take 512 bytes and the save buffer 256, so these areas do not overlap.
constexpr uint32_t kStates = 0x80300000;
constexpr uint32_t kCount = 0x80300400;
constexpr uint32_t kBuffer = 0x80300800;
constexpr uint32_t kFileNumber = 0x80300C00;
constexpr uint16_t kCompany = 0x3459;
constexpr uint32_t kGame = 0x4E484D45;

// The game's file identity planted where the game's data holds it, a Controller Pak on port 2, and
// the token's queue recorded so every access can be checked for holding it.
struct PakWorld : GameWorld {
    // The pak is built from the fakes before the body runs, so the wrap loop below finds its
    // routines in place.
    PakWorld() : pak(fakes) {
        pak.accessory[kPort] = StandInPak::Accessory::ControllerPak;
        kiln::write16(rdram, kPakCompanyCode, kCompany);
        kiln::write32(rdram, kPakGameCode, kGame);
        kiln::testing::plant_bytes(rdram, kPakGameName, {0x21, 0x1A, 0x2B, 0x2B, 0x28, 0x30, 0x26, 0x1A, 0x2B, 0x24});
        kiln::testing::plant_bytes(rdram, kPakExtension, {0x1A, 0, 0, 0});
        // Stands for the blocking receive: a second take while holding is reported as a failure
        // here instead of waiting.
        fake(0x8010D880, "take_token").does([this](uint8_t*, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 0), kControllerToken);
            EXPECT_FALSE(holding) << "the token was taken twice";
            holding = true;
            kiln::ret_s32(c, 0);
        });
        fake(0x8010F6D0, "give_token").does([this](uint8_t*, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 0), kControllerToken);
            EXPECT_TRUE(holding);
            holding = false;
            kiln::ret_s32(c, 0);
        });
        // The identity check is not in this list, so its test looks just at the flag after the
        // call.
        for (uint32_t vram :
             {kPakFileStateAt, kPakAllocateFileAt, kPakDeleteFileAt, kPakReadWriteFileAt, kPakFreeBlocksAt}) {
            wrap(vram);
        }
    }
    // Checks that the host's routine runs while the token is held.
    void wrap(uint32_t vram) {
        // The routine must be looked up before the wrapper is added under the same address;
        // afterwards the lookup would find the wrapper, which would then call itself.
        TranslatedFunction* inner = get_function(static_cast<int32_t>(vram));
        fakes.add(vram, "held").does([this, inner](uint8_t* r, RegisterContext* c) {
            EXPECT_TRUE(holding) << "pak access without the token";
            inner(r, c);
        });
    }
    void fill_save(uint8_t seed) {
        // Leaves the first word to pak_write_save. Values wrap at 256: with seed 9, byte 100 is
        // 109 and byte 247 is 0.
        for (uint32_t i = 4; i < kPakFileSize; ++i) kiln::write8(rdram, kBuffer + i, static_cast<uint8_t>(seed + i));
    }

    StandInPak pak;
    bool holding = false;
};

TEST(PakSaves, AnEmptyPakListsSixteenClearedRecords) {
    PakWorld w;
    // Memory starts as all ones and the count as 77, so the zeros found below must have been
    // written by the call.
    for (uint32_t i = 0; i < 16 * kPakFileStateSize; i += 4) kiln::write32(w.rdram, kStates + i, 0xFFFFFFFF);
    kiln::write32(w.rdram, kCount, 77);
    EXPECT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 0u);
    EXPECT_EQ(w.u32(kCount), 0u);
    for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t rec = kStates + kPakFileStateSize * j;
        EXPECT_EQ(w.u32(rec + pak_state::kSize), 0u);
        EXPECT_EQ(w.u32(rec + pak_state::kGameCode), 0u);
        EXPECT_EQ(kiln::read16(w.rdram, rec + pak_state::kCompanyCode), 0u);
        EXPECT_EQ(kiln::read8(w.rdram, rec + pak_state::kGameName), 0u);
    }
    EXPECT_FALSE(w.holding);
}

TEST(PakSaves, ListingStopsAtTheFirstErrorOtherThanAnEmptyEntry) {
    PakWorld w;
    // The answer 1 is not kPakNoSuchFile, so the loop ends at entry 0 and hands it on.
    w.pak.accessory[kPort] = StandInPak::Accessory::None;  // the file system answers 1
    EXPECT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 1u);
    EXPECT_FALSE(w.holding) << "the token is given back on the error path too";
}

TEST(PakSaves, ASaveIsCreatedWrittenListedReadAndDeleted) {
    PakWorld w;
    ASSERT_EQ(w.call(pak_create_save_file, {kPort + 1, kFileNumber}), 0u);
    const uint32_t file = w.u32(kFileNumber);
    w.fill_save(9);
    ASSERT_EQ(w.call(pak_write_save, {kPort + 1, file, kBuffer}), 0u);
    const auto& stored = w.pak.files[kPort][file];
    EXPECT_EQ(stored.company, kCompany);
    EXPECT_EQ(stored.game, kGame);
    EXPECT_EQ(stored.data.size(), kPakFileSize);

    ASSERT_EQ(w.call(pak_read_file_states, {kPort + 1, kStates, kCount}), 0u);
    EXPECT_EQ(w.u32(kCount), 1u);
    // The file number is also the index of its record in the list.
    const uint32_t rec = kStates + kPakFileStateSize * file;
    EXPECT_EQ(w.u32(rec + pak_state::kSize), kPakFileSize);

    // Clears the buffer so that byte 100 can get its value back from the pak alone.
    for (uint32_t i = 0; i < kPakFileSize; i += 4) kiln::write32(w.rdram, kBuffer + i, 0);
    EXPECT_EQ(w.call(pak_read_save, {kPort + 1, file, kBuffer}), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 100), static_cast<uint8_t>(9 + 100));

    uint32_t free_before = 0;
    // The count word is reused here to receive the free bytes.
    w.call(pak_free_space, {kPort + 1, kCount});
    free_before = w.u32(kCount);
    EXPECT_EQ(w.call(pak_delete_save_file, {kPort + 1, rec}), 0u);
    EXPECT_FALSE(w.pak.files[kPort][file].used);
    w.call(pak_free_space, {kPort + 1, kCount});
    EXPECT_EQ(w.u32(kCount), free_before + 256);
    // The record still names the deleted file, so the same request now finds nothing.
    EXPECT_EQ(w.call(pak_delete_save_file, {kPort + 1, rec}), static_cast<uint32_t>(kPakNoSuchFile));
}

TEST(PakSaves, ChecksumsCatchDamagedAndUnwrittenFiles) {
    struct Row {
        const char* name;
        bool tamper;       // a byte of the stored file changes after the first write
        bool drop_writes;  // the second write leaves the first file's valid contents
        int32_t second_write, read;
    };
    // Seed 1 sums to 32630 and seed 2 to 32626. When the second write is dropped, the file read
    // back has a correct sum of 32630 that differs from 32626, so the write fails its verification
    // while a later read succeeds.
    const Row rows[] = {
        {"intact", false, false, 0, 0},
        {"a byte changed without its sum", true, false, kPakChecksumBad, kPakChecksumBad},
        {"the pak kept the earlier save", false, true, kPakVerifyFailed, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PakWorld w;
        w.call(pak_create_save_file, {kPort + 1, kFileNumber});
        const uint32_t file = w.u32(kFileNumber);
        w.fill_save(1);
        ASSERT_EQ(w.call(pak_write_save, {kPort + 1, file, kBuffer}), 0u);
        w.pak.drop_writes = row.drop_writes;
        // With seed 1, byte 200 is 0xC9 and becomes 0x89. The byte sum drops by 64 to 32566 while
        // the stored word stays 32630.
        if (row.tamper) {
            // Every later write is dropped too, so the damage stays.
            w.pak.files[kPort][file].data[200] ^= 0x40;
            w.pak.drop_writes = true;
        }
        // A different seed gives the second save another sum, without which a dropped write could
        // not be told from a good one.
        w.fill_save(2);
        EXPECT_EQ(static_cast<int32_t>(w.call(pak_write_save, {kPort + 1, file, kBuffer})), row.second_write);
        EXPECT_EQ(static_cast<int32_t>(w.call(pak_read_save, {kPort + 1, file, kBuffer})), row.read);
        EXPECT_FALSE(w.holding);
    }
}

TEST(PakSaves, TheChecksumIsTheByteSumPastTheFirstWord) {
    PakWorld w;
    for (uint32_t i = 0; i < kPakFileSize; ++i) kiln::write8(w.rdram, kBuffer + i, 0);
    // A nonzero first word would show up in the result if the sum began at byte 0.
    kiln::write32(w.rdram, kBuffer, 0xDEADBEEF);
    EXPECT_EQ(w.call(pak_save_checksum, {kBuffer}), 0u) << "the stored sum itself does not count";
    for (uint32_t i = 4; i < kPakFileSize; ++i) kiln::write8(w.rdram, kBuffer + i, 0xFF);
    EXPECT_EQ(w.call(pak_save_checksum, {kBuffer}), 252u * 255u);
}

TEST(PakSaves, TheIdentityCheckFailsOnEveryCall) {
    PakWorld w;
    const uint32_t pak = kPortPfs + kPortPfsSize * kPort;
    // A nonzero value is planted so that the 0 read afterwards proves a write.
    kiln::write8(w.rdram, pak + 0x65, 3);
    EXPECT_EQ(static_cast<int32_t>(w.call(pak_recheck_id, {kPort + 1})), -1);
    EXPECT_EQ(kiln::read8(w.rdram, pak + 0x65), 0u) << "bank 0 was selected";
    EXPECT_EQ(static_cast<int32_t>(w.call(pak_recheck_id, {kPort + 1})), -1);
    EXPECT_FALSE(w.holding);
}

TEST(PakSaves, TheLibrarysWordReadsAsStored) {
    PakWorld w;
    kiln::write32(w.rdram, 0x80126E78, 0x1234ABCD);
    EXPECT_EQ(w.call(lib_pak_word), 0x1234ABCDu);
    EXPECT_TRUE(testing::game_table_has(0x8010C540)) << "the library's routines stay in the table";
}

TEST(PakSaves, TheFirstPlayerWithAPakGivesItsPortPlusOne) {
    PakWorld w;
    for (uint32_t i = 0; i < 4; ++i) kiln::write32(w.rdram, kPakPortOfPlayer + 4 * i, 0xFFFFFFFF);
    // With a count of 0 the loop looks at no player, although the second one has port 3 in the
    // table. With a count of 2 the first player's -1 is passed over and port 3 gives 4.
    kiln::write32(w.rdram, kControllerCount, 0);
    kiln::write32(w.rdram, kPakPortOfPlayer + 4, 3);
    EXPECT_EQ(w.call(pak_first_present), 0u) << "no controller was found";
    kiln::write32(w.rdram, kControllerCount, 2);
    EXPECT_EQ(w.call(pak_first_present), 4u);
}

TEST(PakSaves, NamesBecomeText) {
    constexpr uint32_t kName = 0x80301000, kText = 0x80301100;
    PakWorld w;
    // Code 16 becomes '0' and code 65 becomes '0' + 49, which is 'a'.
    for (uint32_t c = 16; c <= 65; ++c) kiln::write8(w.rdram, kPakTextTable + c, static_cast<uint8_t>('0' + c - 16));
    struct Row {
        const char* name;
        std::vector<uint8_t> codes;
        uint32_t most;
        std::string text;
    };
    // In the first row 15 and 150 lie outside both ranges and give spaces, and the 16 after the
    // zero must not appear.
    const Row rows[] = {
        {"boundaries of each class", {15, 16, 65, 66, 149, 150, 0, 16}, 16, " 0a** "},
        {"sixteen codes without a zero", std::vector<uint8_t>(16, 17), 16, std::string(16, '1')},
        {"cut at the limit", {16, 17, 18, 19}, 2, "01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The filler is not zero, so a missing NUL would leave 0xEE bytes in the string.
        for (uint32_t i = 0; i < 32; ++i) kiln::write8(w.rdram, kText + i, 0xEE);
        // Codes past the row's own are 0x11, which reads as '1', so running beyond the limit would
        // lengthen the text.
        for (uint32_t i = 0; i < 32; ++i) kiln::write8(w.rdram, kName + i, i < row.codes.size() ? row.codes[i] : 0x11);
        w.call(pak_name_to_text, {kText, kName, row.most});
        EXPECT_EQ(kiln::testing::read_string(w.rdram, kText, 32), row.text);
    }
}

}  // namespace
}  // namespace game
