// The pak file-system calls as the game makes them: arguments in a0-a3 and on the emulated stack,
// records in RDRAM, results in v0, on one image per port.
#include "pak/pak_file_system.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/testing/files.hpp"

namespace {

using namespace hmcf::pak;
namespace fs = std::filesystem;

// Invented addresses of the game's records and buffers.
constexpr uint32_t kPfs = 0x80100000;
// The strings, result words and records must not overlap, since a case may write several of them
// before it checks one.
constexpr uint32_t kName = 0x80100100;
constexpr uint32_t kExt = 0x80100120;
constexpr uint32_t kFileNo = 0x80100130;
constexpr uint32_t kState = 0x80100140;
constexpr uint32_t kFreeOut = 0x80100180;
constexpr uint32_t kBuffer = 0x80101000;
constexpr uint32_t kQueue = 0x80200000;
constexpr uint16_t kCompany = 0x3459;
constexpr uint32_t kGameCode = 0x4E484D45;

// What each port holds, set by the cases to swap accessories while a pak is in use.
uint32_t port_accessory[4] = {0, 0, 0, 0};
// The index needs no check: the calls refuse channels outside 0 to 3 before they ask for the
// accessory.
uint32_t accessory_of(int port) { return port_accessory[port]; }

// Public, so the cases of a table can drive the fixture.
class PakCalls : public ::testing::Test {
public:
    platform::testing::ScratchFolder folder{"hm_pak_calls"};
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    void SetUp() override {
        // State left in memory by an earlier test is dropped first, and the path and the getter
        // are in place before init, which uses both.
        pak_testing::reset();
        pak_testing::set_save_file_path(folder / "hmcf.bin");
        std::fill(std::begin(port_accessory), std::end(port_accessory), 0u);
        set_accessory_query(&accessory_of);
        ASSERT_EQ(init(0), kPakOk);
    }
    void TearDown() override {
        // The getter and the image are process-wide, so they are put back for the next test.
        set_accessory_query(nullptr);
        pak_testing::set_save_file_path({});
        pak_testing::reset();
    }

    // The list holds the arguments in the library's order: the first four go to a0-a3, the rest to
    // the stack from sp + 0x10.
    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }
    uint32_t init(uint32_t channel) { return call(pak_init, {kQueue, kPfs, channel}); }
    // Writes name and extension where every call expects them. The extension is always the same,
    // so two files here differ by name alone.
    void name(const char* text) {
        uint8_t bytes[16] = {};
        // Copies at most 16 characters and no terminator; shorter names are padded with zeros,
        // which take part in the comparison.
        std::copy_n(text, std::min<size_t>(16, std::strlen(text)), bytes);
        kiln::copy_to_rdram(rdram, kName, bytes, 16);
        const uint8_t ext[4] = {'A', 0, 0, 0};
        kiln::copy_to_rdram(rdram, kExt, ext, 4);
    }
    uint32_t allocate(const char* file, uint32_t size, uint16_t company = kCompany) {
        name(file);
        return call(pak_allocate_file, {kPfs, company, kGameCode, kName, kExt, size, kFileNo});
    }
    uint32_t remove(const char* file) {
        name(file);
        return call(pak_delete_file, {kPfs, kCompany, kGameCode, kName, kExt});
    }
    uint32_t find(const char* file) {
        name(file);
        return call(pak_find_file, {kPfs, kCompany, kGameCode, kName, kExt, kFileNo});
    }
    uint32_t read(uint32_t file_no, uint32_t offset, uint32_t size, uint32_t buffer = kBuffer) {
        return call(pak_read_write_file, {kPfs, file_no, 0, offset, size, buffer});
    }
    uint32_t write(uint32_t file_no, uint32_t offset, uint32_t size, uint32_t buffer = kBuffer) {
        return call(pak_read_write_file, {kPfs, file_no, 1, offset, size, buffer});
    }
    // Only the value is returned, so the expectation inside is what reports a failing call.
    uint32_t free_bytes() {
        EXPECT_EQ(call(pak_free_blocks, {kPfs, kFreeOut}), kPakOk);
        return kiln::read32(rdram, kFreeOut);
    }
    uint32_t file_no() const { return kiln::read32(rdram, kFileNo); }
    // The live image, not a copy: changes made through it are what the next call sees.
    Image& image() { return pak_image(0); }
    uint16_t inode(uint32_t page) { return image_u16(image(), kInodePage + 2 * page); }
    uint32_t entry(uint32_t n) const { return kDirOffset + kDirEntrySize * n; }
};

TEST_F(PakCalls, InitFillsTheRecordFromTheImage) {
    EXPECT_EQ(kiln::read32(rdram, kPfs + PfsField::kStatus), 1u);
    EXPECT_EQ(kiln::read32(rdram, kPfs + PfsField::kQueue), kQueue);
    EXPECT_EQ(kiln::read32(rdram, kPfs + PfsField::kChannel), 0u);
    EXPECT_EQ(kiln::read8(rdram, kPfs + PfsField::kLabel), 0x81);  // the formatted label
    EXPECT_EQ(kiln::read8(rdram, kPfs + PfsField::kId + 4), 'H');
    EXPECT_EQ(kiln::read32(rdram, kPfs + PfsField::kDirSize), 16u);
    EXPECT_EQ(kiln::read32(rdram, kPfs + PfsField::kDirTable), 24u);
    EXPECT_EQ(kiln::read32(rdram, kPfs + PfsField::kInodeStartPage), 5u);
    EXPECT_EQ(kiln::read8(rdram, kPfs + PfsField::kBanks), 1);
    // Pages 5 to 127 are free on a fresh pak, which makes 123.
    EXPECT_EQ(free_bytes(), 123u * 256);
}

// Follows one file through the page table, directory, disk and the later calls. (300 + 255) >> 8
// gives two pages, the lowest free ones being 5 and 6.
TEST_F(PakCalls, A300ByteFileTakesTwoLinkedPagesAndReachesTheDisk) {
    ASSERT_EQ(allocate("SAVE", 300), kPakOk);
    EXPECT_EQ(file_no(), 0u);
    EXPECT_EQ(inode(5), 0x0006);
    EXPECT_EQ(inode(6), kInodeLast);
    EXPECT_EQ(free_bytes(), 121u * 256);
    EXPECT_EQ(image_u32(image(), entry(0)), kGameCode);
    EXPECT_EQ(image_u16(image(), entry(0) + 4), kCompany);
    EXPECT_EQ(image_u16(image(), entry(0) + 6), 0x0005);
    EXPECT_EQ(image()[entry(0) + 8], 2);
    EXPECT_EQ(image()[entry(0) + 12], 'A');
    EXPECT_EQ(image()[entry(0) + 16], 'S');
    // The checksum and the second copy of the table at 0x200 must be renewed after the links
    // change, or the saved pak would contradict itself.
    EXPECT_EQ(image()[0x101], inode_checksum(image(), kInodePage));
    EXPECT_TRUE(std::equal(image().begin() + 0x100, image().begin() + 0x200, image().begin() + 0x200));
    // The file is compared right after the call, with no extra save, because an allocation must
    // already be on disk when it returns.
    const std::vector<uint8_t> on_disk = platform::testing::file_bytes(folder / "hmcf_pak1.mpk");
    EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), image().begin(), image().end()));

    EXPECT_EQ(allocate("SAVE", 300), kPakExists);
    EXPECT_EQ(find("SAVE"), kPakOk);
    EXPECT_EQ(file_no(), 0u);

    ASSERT_EQ(call(pak_file_state, {kPfs, 0, kState}), kPakOk);
    // Two whole pages, not the 300 bytes asked for.
    EXPECT_EQ(kiln::read32(rdram, kState + PfsStateField::kFileSize), 512u);
    EXPECT_EQ(kiln::read32(rdram, kState + PfsStateField::kGameCode), kGameCode);
    EXPECT_EQ(kiln::read16(rdram, kState + PfsStateField::kCompanyCode), kCompany);
    EXPECT_EQ(kiln::read8(rdram, kState + PfsStateField::kExtName), 'A');
    EXPECT_EQ(kiln::read8(rdram, kState + PfsStateField::kGameName + 3), 'E');
}

TEST_F(PakCalls, RefusalsLeaveTheImageAsItWas) {
    // prepare brings the pak into the state the case needs, act makes the refused call. The
    // lambdas capture nothing, so that they convert to plain function pointers, and get the
    // fixture as a parameter.
    struct Case {
        const char* name;
        void (*prepare)(PakCalls&);
        uint32_t (*act)(PakCalls&);
        uint32_t code;
    };
    // The first case leaves 3 of 123 pages, while 1000 bytes need (1000 + 255) >> 8 = 4. In the
    // second, 16 one-page files fill the directory with plenty of pages left, so the directory
    // limit is what answers.
    const Case cases[] = {
        {"1000 bytes with 3 free pages", [](PakCalls& t) { ASSERT_EQ(t.allocate("BIG", 120 * 256), kPakOk); },
         [](PakCalls& t) { return t.allocate("MORE", 1000); }, kPakDataFull},
        {"a 17th file",
         [](PakCalls& t) {
             for (char c = 'a'; c < 'a' + 16; c++) ASSERT_EQ(t.allocate(std::string(1, c).c_str(), 1), kPakOk);
         },
         [](PakCalls& t) { return t.allocate("q", 1); }, kPakDirFull},
        {"company code 0", [](PakCalls&) {}, [](PakCalls& t) { return t.allocate("X", 1, 0); }, kPakInvalid},
        {"size 0", [](PakCalls&) {}, [](PakCalls& t) { return t.allocate("X", 0); }, kPakInvalid},
        {"record not initialised", [](PakCalls& t) { kiln::write32(t.rdram, kPfs, 0); },
         [](PakCalls& t) { return t.allocate("X", 1); }, kPakInvalid},
        {"record on channel 4", [](PakCalls& t) { kiln::write32(t.rdram, kPfs + PfsField::kChannel, 4); },
         [](PakCalls& t) { return t.allocate("X", 1); }, kPakInvalid},
        {"port holds a Rumble Pak now", [](PakCalls&) { port_accessory[0] = 1; },
         [](PakCalls& t) { return t.allocate("X", 1); }, kPakNoPak},
        {"deleting a missing file", [](PakCalls&) {}, [](PakCalls& t) { return t.remove("X"); }, kPakInvalid},
        {"finding a missing file", [](PakCalls&) {}, [](PakCalls& t) { return t.find("X"); }, kPakInvalid},
        {"state of a free entry", [](PakCalls&) {},
         [](PakCalls& t) {
             return t.call(pak_file_state, {kPfs, 3, kState});
         },
         kPakInvalid},
        {"state of file 16", [](PakCalls&) {},
         [](PakCalls& t) {
             return t.call(pak_file_state, {kPfs, 16, kState});
         },
         kPakInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pak_testing::reset();
        // Without this, init would load the pak saved by the case before.
        fs::remove_all(folder.path());
        ASSERT_EQ(init(0), kPakOk);
        c.prepare(*this);
        // Copied after prepare, so the comparison covers only what the refused call did.
        const Image before = image();
        EXPECT_EQ(c.act(*this), c.code);
        EXPECT_TRUE(before == image());
        // Undoes the Rumble Pak case; otherwise the next init would report a wrong accessory.
        port_accessory[0] = 0;
    }
    EXPECT_EQ(find("q"), kPakInvalid);
    // A miss also writes -1 to the result word, which the table above does not look at.
    EXPECT_EQ(static_cast<int32_t>(file_no()), -1);
}

// Port 1 is used, so that the answer has to come from the channel asked for and not from port 0,
// which keeps its Controller Pak. Channel 4 must be refused before the query, as port_accessory
// has only four elements.
TEST_F(PakCalls, InitAnswersForTheAccessoryInThePort) {
    struct Case {
        const char* name;
        uint32_t accessory;
        uint32_t channel;
        uint32_t code;
    };
    const Case cases[] = {
        {"Controller Pak", 0, 1, kPakOk},
        {"Rumble Pak", 1, 1, kPakWrongAccessory},
        {"nothing", 2, 1, kPakNoPak},
        {"channel 4", 0, 4, kPakControllerFailure},
    };
    for (const Case& c : cases) {
        port_accessory[1] = c.accessory;
        EXPECT_EQ(init(c.channel), c.code) << c.name;
    }
}

// The file is a single page, so the limit is 256: 224 + 32 just fits and 224 + 64 = 288 does not.
// 0xFFFFFFE0 is -32 as a signed number, a multiple of 32, so it is the sign test that refuses it.
TEST_F(PakCalls, ReadsAndWritesStayInsideTheFile) {
    ASSERT_EQ(allocate("ONE", 256), kPakOk);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t size;
        uint32_t code;
    };
    const Case cases[] = {
        {"last 32 bytes", 224, 32, kPakOk},
        {"past the end", 224, 64, kPakInvalid},
        {"offset not of 32", 16, 32, kPakInvalid},
        {"size not of 32", 0, 48, kPakInvalid},
        {"size 0", 0, 0, kPakInvalid},
        {"negative offset", 0xFFFFFFE0, 32, kPakInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(0, c.offset, c.size), c.code) << c.name;
        // Reading and writing share the checks, so each case must give the same code both ways.
        EXPECT_EQ(write(0, c.offset, c.size), c.code) << c.name;
    }
}

TEST_F(PakCalls, DataFollowsTheChainAcrossPages) {
    // A leaves page 5 free again between B (page 6) and the next free page 7.
    ASSERT_EQ(allocate("A", 1), kPakOk);
    ASSERT_EQ(allocate("B", 1), kPakOk);
    ASSERT_EQ(remove("A"), kPakOk);
    // 300 bytes need two pages; the lowest free ones are now 5 and 7, giving a chain with a gap.
    ASSERT_EQ(allocate("C", 300), kPakOk);
    const uint32_t c_file = file_no();
    EXPECT_EQ(inode(5), 0x0007);
    EXPECT_EQ(inode(7), kInodeLast);
    for (uint32_t i = 0; i < 512; i++) kiln::write8(rdram, kBuffer + i, static_cast<uint8_t>(i * 7 + 1));
    ASSERT_EQ(write(c_file, 0, 512), kPakOk);
    // File bytes 0 to 255 belong on page 5 and bytes 256 to 511 on page 7.
    EXPECT_EQ(image()[5 * 256 + 0], 1);
    EXPECT_EQ(image()[7 * 256 + 0], static_cast<uint8_t>(256 * 7 + 1));
    EXPECT_EQ(image()[6 * 256 + 0], 0);  // B's page untouched
    // Clears the source bytes, so the values checked below can only come from the read.
    for (uint32_t i = 0; i < 64; i++) kiln::write8(rdram, kBuffer + i, 0);
    // The 64 bytes cross the page border: buffer bytes 0 to 31 come from the end of page 5, 32 to
    // 63 from the start of page 7. Buffer byte 40 is file byte 264, byte 8 of page 7.
    ASSERT_EQ(read(c_file, 224, 64), kPakOk);
    EXPECT_EQ(kiln::read8(rdram, kBuffer + 0), static_cast<uint8_t>(224 * 7 + 1));
    EXPECT_EQ(kiln::read8(rdram, kBuffer + 40), static_cast<uint8_t>(264 * 7 + 1));
}

// A state byte other than 2 makes a write rebuild the entry, which also clears the bytes after it.
// The odd values in bytes 9 and 11 show that the whole entry was rewritten and not only the state
// byte.
TEST_F(PakCalls, AWriteMarksTheEntryInUse) {
    ASSERT_EQ(allocate("SAVE", 64), kPakOk);
    image()[entry(0) + 8] = 0;
    image()[entry(0) + 9] = 0xAA;
    image()[entry(0) + 11] = 0xBB;
    kiln::write8(rdram, kBuffer, 0x99);
    ASSERT_EQ(write(0, 0, 32), kPakOk);
    EXPECT_EQ(image()[entry(0) + 8], 2);
    EXPECT_EQ(image()[entry(0) + 9], 0);
    EXPECT_EQ(image()[entry(0) + 11], 0);
    EXPECT_EQ(image()[5 * 256], 0x99);
    // The data is on disk too, so the write itself saved the image.
    EXPECT_EQ(platform::testing::file_bytes(folder / "hmcf_pak1.mpk")[5 * 256], 0x99);
}

TEST_F(PakCalls, BrokenChainsReadAsInconsistent) {
    struct Case {
        const char* name;
        uint16_t start;
        uint16_t link;  // inode of page 5
    };
    // Each start breaks one condition of the chain walk: page 3 lies below the first data page 5,
    // 0xC8 is page 200 of 128, and 0x0105 has 1 in its bank byte. In the loop every link is valid,
    // so only the limit on the chain's length ends it.
    const Case cases[] = {
        {"start on a system page", 0x0003, kInodeLast},
        {"start past the last page", 0x00C8, kInodeLast},
        {"start in another bank", 0x0105, kInodeLast},
        {"a loop", 0x0005, 0x0005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pak_testing::reset();
        fs::remove_all(folder.path());
        ASSERT_EQ(init(0), kPakOk);
        ASSERT_EQ(allocate("SAVE", 32), kPakOk);
        // The damage is made in the loaded image after the allocation, so the calls themselves
        // have to detect it.
        set_image_u16(image(), entry(0) + 6, c.start);
        set_image_u16(image(), kInodePage + 2 * 5, c.link);
        EXPECT_EQ(call(pak_file_state, {kPfs, 0, kState}), kPakInconsistent);
        EXPECT_EQ(read(0, 0, 32), kPakInconsistent);
        EXPECT_EQ(write(0, 0, 32), kPakInconsistent);
        EXPECT_EQ(remove("SAVE"), kPakOk);  // only the entry goes
        EXPECT_EQ(find("SAVE"), kPakInvalid);
        // The broken chain gave no pages to free, so page 5 keeps its link although the entry is
        // gone.
        EXPECT_EQ(inode(5), c.link);
    }
}

TEST_F(PakCalls, AFileStartingOnAFreePageIsLeftOutAtLoad) {
    // A pak as another program may have left it: OLD starts on page 5, which the table marks free,
    // and KEEP is a whole file on page 6.
    Image pak{};
    // Gives a valid empty pak with page 5 marked free, which is what makes OLD's start link wrong.
    pak_format_image(pak);
    // Writes the entry bytes by hand, since pak_allocate_file would not make an entry that starts
    // on a free page.
    const auto put_entry = [&](uint32_t n, const char* file_name, uint16_t start) {
        set_image_u32(pak, entry(n), kGameCode);
        set_image_u16(pak, entry(n) + 4, kCompany);
        set_image_u16(pak, entry(n) + 6, start);
        pak[entry(n) + 8] = 2;
        pak[entry(n) + 12] = 'A';
        std::copy_n(file_name, std::strlen(file_name), pak.begin() + entry(n) + 16);
    };
    put_entry(0, "OLD", 0x0005);
    put_entry(1, "KEEP", 0x0006);
    set_image_u16(pak, kInodePage + 2 * 6, kInodeLast);
    // Called after the link of page 6 is set, so the checksum and second copy agree with the table
    // and OLD's entry is the only thing wrong with this pak.
    pak_update_inode_table(pak);
    // A marker in KEEP's data, to prove that the load left its page alone.
    pak[6 * 256] = 0x44;
    const fs::path file = folder / "hmcf_pak1.mpk";
    // Kept for the last check, because the allocation below saves a different pak under the same
    // file name.
    const std::vector<uint8_t> original(pak.begin(), pak.end());
    platform::testing::write_file(file, original);
    // SetUp has already loaded a pak; the reset makes the next init read the file just written.
    pak_testing::reset();
    ASSERT_EQ(init(0), kPakOk);

    // Given page 5, a new file would have shared it with OLD: a write through one would change the
    // other, and deleting OLD would free the new file's page.
    EXPECT_EQ(find("OLD"), kPakInvalid);
    ASSERT_EQ(find("KEEP"), kPakOk);
    ASSERT_EQ(read(file_no(), 0, 32), kPakOk);
    EXPECT_EQ(kiln::read8(rdram, kBuffer), 0x44);
    ASSERT_EQ(allocate("NEW", 32), kPakOk);
    // With OLD gone, page 5 is the lowest free page and belongs to NEW alone.
    EXPECT_EQ(image_u16(image(), entry(file_no()) + 6), 0x0005);
    EXPECT_TRUE(pak_files_own_their_pages(image()));
    // The user's file as it was is kept beside the one the save wrote.
    EXPECT_EQ(platform::testing::file_bytes(fs::path(file.string() + ".damaged")), original);
}

TEST_F(PakCalls, AddressesOutsideRdramAreRefused) {
    // A real file of 256 bytes makes the offsets and sizes below valid, so the address is the only
    // reason left to refuse.
    ASSERT_EQ(allocate("SAVE", 256), kPakOk);
    struct Case {
        const char* name;
        uint32_t (*act)(PakCalls&);
    };
    // Ranges that are partly inside are covered as well: 0x7FFFFFF0 + 32 starts below RDRAM and
    // ends in it, while 0x9FFFFFE0 + 64 reaches 0xA0000020, 32 bytes past the end.
    const Case cases[] = {
        {"buffer below RDRAM", [](PakCalls& t) { return t.read(0, 0, 32, 0x7FFFFFF0); }},
        {"buffer running past RDRAM", [](PakCalls& t) { return t.write(0, 0, 64, 0x9FFFFFE0); }},
        {"record at 0",
         [](PakCalls& t) {
             return t.call(pak_free_blocks, {0, kFreeOut});
         }},
        {"result word at 0",
         [](PakCalls& t) {
             return t.call(pak_free_blocks, {kPfs, 0});
         }},
        {"name at 0",
         [](PakCalls& t) {
             return t.call(pak_find_file, {kPfs, kCompany, kGameCode, 0, kExt, kFileNo});
         }},
        {"state record past RDRAM",
         [](PakCalls& t) {
             return t.call(pak_file_state, {kPfs, 0, 0x9FFFFFF0});
         }},
        {"init record at 0",
         [](PakCalls& t) {
             return t.call(pak_init, {kQueue, 0, 0});
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.act(*this), kPakInvalid) << c.name;
}

// Neither function uses the record or an image, so the test needs no fixture and sets a0 (r4) and
// reads v0 (r2) directly.
TEST(PakStubs, RawTransfersFailAndAddressCodesAreFiveBits) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // Cleared first, so that the -1 can only come from the stub.
    ctx->r2 = 0;
    pak_io_fail_stub(rdram, ctx);
    EXPECT_EQ(ctx->r2, static_cast<gpr>(-1));
    // The code makes address and code divisible by the generator: dividing again leaves no remainder.
    for (uint32_t address : {0u, 1u, 0x0600u, 0x07FFu}) {
        ctx->r4 = address;
        pak_address_crc(rdram, ctx);
        const uint32_t code = static_cast<uint32_t>(ctx->r2);
        EXPECT_LT(code, 32u);
        // Address 1 has code 0x15, so the value is 0x20 | 0x15 = 0x35, the generator itself, and
        // one step brings it to 0.
        uint32_t value = (address << 5) | code;
        // From the top bit down, each set bit is cleared by the generator shifted so that its own
        // bit 5 lies under it. Below bit 5 only the remainder is left.
        for (int bit = 15; bit >= 5; bit--) {
            if (value & (1u << bit)) value ^= 0x35u << (bit - 5);
        }
        EXPECT_EQ(value, 0u) << address;
    }
}

}  // namespace
