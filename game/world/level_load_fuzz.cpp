// Random bank bytes through the level loader: compressed as they come, or as plain bank bytes that the
// harness compresses, one or two banks. No input may crash the loader or write anywhere but the heap,
// the decompression buffer, the loaders' work record, the decoder's and the cells' globals.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "testing/lzari_encoder.hpp"
#include "world/level_load.hpp"
#include "world/world_records.hpp"

namespace {

constexpr uint32_t kRdram = 0x80000000, kRdramEnd = 0x80800000;
constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x3E0000;
constexpr uint32_t kArrays = 0x80300000;  // bank start and end addresses
constexpr uint32_t kBankCart = 0xB1000000;
constexpr uint32_t kSpan = 0x10000;  // cartridge room of each bank

struct Range {
    uint32_t from, to;
};
// Where the loader may write.
constexpr Range kWritable[] = {
    {game::kLoadScratch, game::kLoadScratch + game::kLoadScratchSize},
    {game::kDecodeBuffer, game::kDecodeBuffer + game::kDecodeBufferSize},
    {kHeap, kHeap + kHeapSize},
    {0x8021C500, 0x80222924},  // the LZARI decoder's globals
    {game::kNodeTable, game::kNodeTable + 4},
    {game::kCellHeightTestFlag, game::kModelTable},  // visited list, free head, cells, entities
    {game::kCellVisitedCount, game::kCellVisitedCount + 2},
    {game::kBumpHeapFree, game::kBumpHeapNext + 4},
};

// Routines of other modules that placements reach: here they do nothing.
constexpr uint32_t kElsewhere[] = {
    0x8007D694, 0x800A9BF0, 0x800A9C24, 0x800D7DE0, 0x800D8C60, 0x800DD3A0, 0x800DE930, 0x800E1540, 0x800E2308,
    0x800E2AEC, 0x800E56D0, 0x800E6E5C, 0x800E8090, 0x800E80F4, 0x800E9990, 0x800E9B50, 0x800E9E80, 0x800EAC30,
    0x800ED320, 0x800ED990, 0x800EF770, 0x800F1B30, 0x800F2BC0, 0x800F33C0, 0x800F5298, 0x800F7150, 0x800F757C,
    0x800F7C30, 0x800F7EC0, 0x800F80E8, 0x800F8208, 0x800F85F0, 0x800F2810, 0x800E562C,
};

std::vector<uint8_t> cart;

void nothing(uint8_t*, RegisterContext* ctx) { ctx->r2 = 0; }

void rom_dma_read(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = kiln::arg_u32(ctx, 0);
    const uint32_t to = kiln::arg_u32(ctx, 1);
    const uint32_t size = kiln::arg_u32(ctx, 2);
    // Every read lands in the heap.
    if (to < kHeap || uint64_t{to} + size > kHeap + kHeapSize) std::abort();
    for (uint32_t i = 0; i < size; ++i) {
        const uint64_t at = uint64_t{from} - kBankCart + i;
        kiln::write8(rdram, to + i, at < cart.size() ? cart[at] : static_cast<uint8_t>(at * 7));
    }
}

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    std::vector<uint8_t> before = std::vector<uint8_t>(kRdramEnd - kRdram);
    World() {
        game::register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
        for (uint32_t a : kElsewhere) kiln::add_loaded_function(static_cast<int32_t>(a), nothing);
        kiln::add_loaded_function(static_cast<int32_t>(0x8009ED00u), rom_dma_read);
    }
};

bool writable(uint32_t a) {
    return std::any_of(std::begin(kWritable), std::end(kWritable), [a](Range r) { return a >= r.from && a < r.to; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const bool two = (flags & 1) != 0;
    const bool plain = (flags & 2) != 0;
    const size_t split = two ? std::min<size_t>(size - 2, size_t{data[1]} * 64) : size - 2;
    std::vector<uint8_t> banks[2] = {std::vector<uint8_t>(data + 2, data + 2 + split),
                                     std::vector<uint8_t>(data + 2 + split, data + size)};
    cart.assign(2 * kSpan, 0);
    for (uint32_t b = 0; b < 2; ++b) {
        if (plain) banks[b] = game::testing::lzari_compress(banks[b]);
        std::copy_n(banks[b].begin(), std::min<size_t>(banks[b].size(), kSpan), cart.begin() + b * kSpan);
        kiln::write32(rdram, kArrays + 4 * b, kBankCart + b * kSpan);
        kiln::write32(rdram, kArrays + 8 + 4 * b,
                      kBankCart + b * kSpan + static_cast<uint32_t>(std::clamp<size_t>(banks[b].size(), 1, kSpan)) - 1);
    }
    kiln::write8(rdram, 0x802194A4, (flags >> 2) & 3);  // human players
    kiln::write8(rdram, 0x802194A6, 2);
    kiln::write32(rdram, game::kBumpHeapNext, kHeap);
    kiln::write32(rdram, game::kBumpHeapFree, kHeapSize);
    std::memcpy(world.before.data(), rdram, world.before.size());
    world.ctx.reset();
    kiln::call(rdram, world.ctx, game::level_load_data,
               {kArrays, kArrays + 8, two ? 2u : 1u, kHeap, kHeapSize, game::kDecodeBuffer, game::kDecodeBufferSize,
                game::kLoadScratch, game::kLoadScratchSize});
    // Anything changed must lie where writes may go: blocks first, then word by word (RDRAM keeps words
    // in host order) inside a block that differs.
    constexpr uint32_t kBlock = 0x4000;
    for (uint32_t at = 0; at < world.before.size(); at += kBlock) {
        if (std::memcmp(rdram + at, world.before.data() + at, kBlock) == 0) continue;
        for (uint32_t off = at; off < at + kBlock; off += 4) {
            if (std::memcmp(rdram + off, world.before.data() + off, 4) != 0 && !writable(kRdram + off)) std::abort();
        }
    }
    return 0;
}
