// Random key-frame lists through dl_blend_copy: list A and list B, each a bank of commands and
// vertices with arbitrary vertex addresses, and a weight. No input may crash it or write anywhere
// but the vertex pool, and never past the room it reserved there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "models/blend.hpp"

namespace {

constexpr uint32_t kListA = 0x80300000, kListB = 0x80310000;
constexpr uint32_t kPool = 0x80400000, kPoolBytes = 0x10000;
constexpr uint32_t kListsStart = 0x802FF000, kListsEnd = 0x80321000;
constexpr uint32_t kPoolGuardStart = 0x803FF000, kPoolGuardEnd = 0x80411000;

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
        kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(game::kVtxpoolAlloc), pool_alloc);
    }
};

}  // namespace

// Raw host bytes of an RDRAM span: equality does not depend on the byte order inside words.
uint8_t* host(uint8_t* rdram, uint32_t address) { return rdram + (address - 0x80000000u); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    static std::vector<uint8_t> lists_before(kListsEnd - kListsStart), pool_before(kPoolGuardEnd - kPoolGuardStart);
    uint8_t* rdram = world.rdram;
    if (size < 2) return 0;
    const uint32_t weight = data[0] | ((uint32_t{data[1]} & 1u) << 8);
    data += 2;
    size -= 2;
    // The input fills list A's bank and then list B's, big-endian as the cartridge holds them.
    std::memset(host(rdram, kListA), 0, 2 * kPoolBytes);
    for (uint32_t i = 0; i < 2 * kPoolBytes && i < size; ++i) kiln::write8(rdram, kListA + i, data[i]);
    std::memset(host(rdram, kPoolGuardStart), 0x5A, pool_before.size());
    std::memcpy(lists_before.data(), host(rdram, kListsStart), lists_before.size());
    std::memcpy(pool_before.data(), host(rdram, kPoolGuardStart), pool_before.size());
    reserved_bytes = 0;
    world.ctx.reset();
    const uint32_t copy = kiln::call_u32(rdram, world.ctx, game::dl_blend_copy, {kListA, kListB, weight});
    if (copy != 0 && copy != kPool) std::abort();
    if (std::memcmp(lists_before.data(), host(rdram, kListsStart), lists_before.size()) != 0) std::abort();
    const uint32_t written_from = copy == 0 ? kPool : kPool + reserved_bytes;
    // Nothing in front of the pool, and nothing past the room the copy reserved.
    if (std::memcmp(pool_before.data(), host(rdram, kPoolGuardStart), kPool - kPoolGuardStart) != 0) std::abort();
    const uint32_t after = written_from - kPoolGuardStart;
    if (std::memcmp(pool_before.data() + after, host(rdram, written_from), pool_before.size() - after) != 0)
        std::abort();
    return 0;
}
