// Random cartridge bytes through asset_stream_load, raw and packed: no input may crash it or write
// anywhere but the buffer the bump region gave it, the scratch region a packed block is staged in and
// the image record's two addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "sprites/sprites.hpp"

namespace {

constexpr uint32_t kImage = 0x80300000;
constexpr uint32_t kBump = 0x80500000, kBumpEnd = 0x80540000;
constexpr uint32_t kScratch = 0x80168090, kScratchEnd = 0x801ACEE0;
constexpr uint32_t kGuard = 0x1000;

uint32_t bump_cursor = kBump;

void bump_alloc8(uint8_t*, RegisterContext* ctx) {
    const uint64_t size = (uint64_t{kiln::arg_u32(ctx, 0)} + 7) & ~uint64_t{7};
    if (size > kBumpEnd - bump_cursor) return kiln::ret_u32(ctx, 0);
    kiln::ret_u32(ctx, bump_cursor);
    bump_cursor += static_cast<uint32_t>(size);
}

// The cartridge read as the runtime's DMA gives it: ROM bytes, zeros past the image's end.
void rom_dma_read(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cart = kiln::arg_u32(ctx, 0) & 0x1FFFFFFF;
    const uint32_t to = kiln::arg_u32(ctx, 1);
    const uint32_t size = kiln::arg_u32(ctx, 2);
    const auto rom = kiln::get_rom();
    if (to < 0x80000000u || to - 0x80000000u + uint64_t{size} > 0x00800000u) std::abort();  // past console RDRAM
    for (uint32_t i = 0; i < size; ++i) {
        const uint64_t at = uint64_t{cart} - kiln::kPiRomBase + i;
        kiln::write8(rdram, to + i, at < rom.size() ? rom[at] : 0);
    }
}

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    World() {
        game::register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(game::kBumpAlloc8), bump_alloc8);
        kiln::add_loaded_function(static_cast<int32_t>(game::kRomDmaRead), rom_dma_read);
    }
};

uint8_t* host(uint8_t* rdram, uint32_t address) { return rdram + (address - 0x80000000u); }

bool unchanged(uint8_t* rdram, uint32_t from, uint32_t to, uint8_t value) {
    for (uint32_t a = from; a < to; ++a) {
        if (*host(rdram, a) != value) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    if (size < 6) return 0;
    const bool packed = (data[0] & 1) != 0;
    const uint8_t format = data[0] >> 4;
    const uint8_t texel_size = data[1] & 3;
    // Lengths up to 1 MB, past the scratch region too.
    const uint32_t length = (uint32_t{data[2]} << 12) | (uint32_t{data[3]} << 4) | (data[4] & 15);
    data += 5;
    size -= 5;
    kiln::set_rom_contents(std::vector<uint8_t>(data, data + size));

    std::memset(host(rdram, kImage), 0, 0x20);
    kiln::write8(rdram, kImage + game::image::kFormat, format);
    kiln::write8(rdram, kImage + game::image::kSize, texel_size);
    kiln::write32(rdram, kImage + game::image::kCartStart, 0xB0000000);
    kiln::write32(rdram, kImage + game::image::kCartEnd, 0xB0000000 + length);
    std::memset(host(rdram, kBump - kGuard), 0xA5, kBumpEnd - kBump + 2 * kGuard);
    std::memset(host(rdram, kScratch - kGuard), 0xA5, kScratchEnd - kScratch + 2 * kGuard);
    bump_cursor = kBump;
    world.ctx.reset();
    kiln::call(rdram, world.ctx, game::asset_stream_load, {kImage, packed ? 1u : 0u});

    if (!unchanged(rdram, kBump - kGuard, kBump, 0xA5) || !unchanged(rdram, bump_cursor, kBumpEnd + kGuard, 0xA5)) {
        std::abort();
    }
    if (!unchanged(rdram, kScratch - kGuard, kScratch, 0xA5) ||
        !unchanged(rdram, kScratchEnd, kScratchEnd + kGuard, 0xA5)) {
        std::abort();
    }
    if (!packed && !unchanged(rdram, kScratch, kScratchEnd, 0xA5)) std::abort();
    const uint32_t texels = kiln::read32(rdram, kImage + game::image::kTexels);
    // A colour-indexed block shorter than its palette puts the texels past its end: only ever read.
    if (texels != 0 && (texels < kBump || texels > bump_cursor + 512)) std::abort();
    return 0;
}
