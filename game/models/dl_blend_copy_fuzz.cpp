// Random key-frame lists through dl_blend_copy: list A and list B, each a bank of commands and
// vertices with arbitrary vertex addresses, and a weight. No input may crash it or write anywhere
// but the vertex pool, and never past the room it reserved there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "function_table.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "models/blend.hpp"

namespace {

constexpr uint32_t kListA = 0x80300000, kListB = 0x80310000;
constexpr uint32_t kPool = 0x80400000, kPoolBytes = 0x10000;
constexpr uint32_t kWatchStart = 0x802F0000, kWatchEnd = 0x80420000;

uint32_t reserved_bytes = 0;

void pool_alloc(uint8_t*, RegisterContext* ctx) {
    const uint32_t units = kiln::arg_u32(ctx, 0);
    if (units > kPoolBytes / 8) return kiln::ret_u32(ctx, 0);
    reserved_bytes = 8 * units;
    kiln::ret_u32(ctx, kPool);
}

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    World() {
        game::register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(game::kCodeRom, game::kCodeVram, game::kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(game::kVtxpoolAlloc), pool_alloc);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    if (size < 2) return 0;
    const uint32_t weight = data[0] | (uint32_t{data[1] & 1} << 8);
    data += 2;
    size -= 2;
    // The input fills list A's bank and then list B's, big-endian as the cartridge holds them.
    for (uint32_t at = kWatchStart; at < kWatchEnd; at += 4) kiln::write32(rdram, at, 0x5A5A5A5A);
    for (uint32_t i = 0; i < 2 * kPoolBytes; ++i) {
        kiln::write8(rdram, kListA + i, i < size ? data[i] : 0);
    }
    std::vector<uint8_t> before(kWatchEnd - kWatchStart);
    for (uint32_t i = 0; i < before.size(); ++i) before[i] = kiln::read8(rdram, kWatchStart + i);
    reserved_bytes = 0;
    world.ctx.reset();
    const uint32_t copy = kiln::call_u32(rdram, world.ctx, game::dl_blend_copy, {kListA, kListB, weight});
    if (copy != 0 && copy != kPool) std::abort();
    for (uint32_t i = 0; i < before.size(); ++i) {
        const uint32_t at = kWatchStart + i;
        const bool in_copy = copy != 0 && at >= kPool && at < kPool + reserved_bytes;
        if (!in_copy && kiln::read8(rdram, at) != before[i]) std::abort();
    }
    return 0;
}
