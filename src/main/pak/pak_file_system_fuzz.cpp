// The game's pak calls on any image a file may hold, with any file numbers, sizes, offsets and codes,
// and buffers anywhere in RDRAM: every call answers with one of the library's codes, none reaches
// outside the image or RDRAM, and after the load and every call each file owns its pages alone.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "pak/pak_file_system.hpp"
#include "platform/log.hpp"
#include "platform/testing/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hmcf::pak;

const fs::path& folder() {
    // Set before the static folder below is built, so that a temporary folder chosen through
    // TMPDIR is kept in memory. The final 0 leaves a TMPDIR the user has set alone.
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
    static platform::testing::ScratchFolder scratch("hm_pak_calls_fuzz");
    return scratch.path();
}

// One memory serves all inputs and is not cleared between them; pak_init writes the record anew
// for each.
kiln::testing::TestRdram& rdram() {
    static kiln::testing::TestRdram memory;
    return memory;
}

uint32_t controller_pak(int) { return 0; }

// The record, strings and results lie in the low 16 MB, where a random read buffer may also land,
// so a read can overwrite the record with pak data and later calls must cope with it.
constexpr uint32_t kPfs = 0x80100000;
constexpr uint32_t kName = 0x80100100;
constexpr uint32_t kExt = 0x80100120;
constexpr uint32_t kOut = 0x80100140;

// Done on first use: the replay of saved inputs in normal builds calls no initialiser.
bool set_up() {
    platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
    pak_testing::set_save_file_path(folder() / "game.bin");
    set_accessory_query(&controller_pak);
    rdram();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    FuzzedDataProvider input(data, size);
    // Yields fewer bytes when the input is short, so truncated pak files are tried too. Only an
    // input longer than an image leaves bytes for the calls below.
    const std::vector<uint8_t> image = input.ConsumeBytes<uint8_t>(kImageSize);
    // The image in memory must be dropped and old files removed before the new file is written, or
    // the next load could see an earlier input's pak.
    pak_testing::reset();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) fs::remove_all(entry.path(), ec);
    platform::testing::write_file(pak_file_path(0), image);

    kiln::testing::TestContext ctx;
    uint8_t* memory = rdram();
    const auto call = [&](TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        const uint32_t code = kiln::call_u32(memory, ctx, fn, args);
        // 2 and 6 are the gaps in PakError; every other value up to 10 is a defined code.
        if (code > 10 || code == 2 || code == 6) std::abort();
        if (!pak_files_own_their_pages(pak_image(0))) std::abort();
    };
    call(pak_init, {0x80200000, kPfs, 0});

    while (input.remaining_bytes() > 0) {
        // Half the time the codes are fixed, so later calls meet files made by earlier ones;
        // random codes would seldom match. The same holds for the game code.
        const uint32_t company = input.ConsumeBool() ? 0x3459 : input.ConsumeIntegral<uint16_t>();
        const uint32_t game_code = input.ConsumeBool() ? 0x4E484D45 : input.ConsumeIntegral<uint32_t>();
        const uint8_t name_byte = input.ConsumeIntegral<uint8_t>();
        // Written again in each round because a read may have overwritten it.
        for (uint32_t i = 0; i < 16; i++) kiln::write8(memory, kName + i, i == 0 ? name_byte : 0);
        // Two numbers on either side of the valid 0 to 15; -1 travels as 0xFFFFFFFF and is read
        // back as signed.
        const uint32_t file_no = input.ConsumeIntegralInRange<int32_t>(-2, 17);
        // Rounding down to 32 (100 becomes 96) gets past the alignment test often enough to reach
        // the copy; the raw values exercise the refusals.
        const uint32_t offset = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 0x8000) & ~31u
                                                    : input.ConsumeIntegral<uint32_t>();
        const uint32_t length = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 0x8000) & ~31u
                                                    : input.ConsumeIntegral<uint32_t>();
        // In the console's part of RDRAM, at the end of the program's RDRAM, or outside it.
        uint32_t buffer = 0;
        switch (input.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                buffer = 0x80000000u | (input.ConsumeIntegral<uint32_t>() & 0x00FFFFFFu);
                break;
            case 1:
                buffer = 0xA0000000u - input.ConsumeIntegralInRange<uint32_t>(0, 0x10000);
                break;
            default: {
                const uint32_t x = input.ConsumeIntegral<uint32_t>();
                // Flipping bit 30 moves an address out of RDRAM: 0x80001000 becomes 0xC0001000.
                buffer = x >= 0x80000000u && x < 0xA0000000u ? x ^ 0x40000000u : x;
            }
        }
        switch (input.ConsumeIntegralInRange<int>(0, 6)) {
            case 0:
                call(pak_allocate_file, {kPfs, company, game_code, kName, kExt, length, kOut});
                break;
            case 1:
                call(pak_delete_file, {kPfs, company, game_code, kName, kExt});
                break;
            case 2:
                call(pak_file_state, {kPfs, file_no, kOut});
                break;
            case 3:
                call(pak_find_file, {kPfs, company, game_code, kName, kExt, kOut});
                break;
            case 4:
                call(pak_read_write_file, {kPfs, file_no, 0, offset, length, buffer});
                break;
            case 5:
                call(pak_read_write_file, {kPfs, file_no, 1, offset, length, buffer});
                break;
            default:
                call(pak_free_blocks, {kPfs, kOut});
                break;
        }
    }
    return 0;
}
