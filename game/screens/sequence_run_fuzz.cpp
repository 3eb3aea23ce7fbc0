// Arbitrary sequence blocks, as a damaged or modded cartridge may hold them, loaded and played for
// some frames with their overlays drawn: no block may crash the sequence routines, the overlay list
// must stay inside its buffer and end properly, and nothing may write past the overlay buffers or
// into the block (but an image loaded through a record the block itself holds). The interpreters of the level's things and the camera and light scripts that end
// every sequence run for real, and so do the font loads and the overlays' text and sprite drawing,
// over fonts the cartridge holds and images the stream stand-in puts in memory; the creators and routines the things
// call (vehicles, guns, trains, smoke, effects, the object lists), the music and streams, the cartridge
// and the heap are host stand-ins, the creators handing out scratch records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "screens/overlays.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "sound/fonts.hpp"

namespace {

constexpr uint32_t kRomStart = 0x00400000;
constexpr uint32_t kHeap = 0x80500000;
constexpr uint32_t kHeapEnd = 0x80580000;
constexpr uint32_t kCanary = kHeapEnd;  // 4 KB that nobody may write
constexpr uint32_t kCanaryBytes = 0x1000;
constexpr uint32_t kInput = 0x80480000;
constexpr uint32_t kMaxBlock = 8192;
constexpr uint32_t kLevelRecord = 0x80490000;
constexpr int kFrames = 48;
// Records the stand-in creators and object lists hand out, cleared for each input.
constexpr uint32_t kScratch = 0x80600000;
constexpr uint32_t kScratchBytes = 0x1000;
constexpr uint32_t kVehicle = kScratch;
constexpr uint32_t kVehicleTank = kScratch + 0x600;
constexpr uint32_t kThing = kScratch + 0x800;  // gun, smoke source, listed object
// The four fonts' metrics on the cartridge, one every 0x1F0 bytes.
constexpr uint32_t kImage = 0x80470000;   // the overlays' image record
constexpr uint32_t kTexels = 0x80471000;  // the texels every image draws from
constexpr uint32_t kFontRomStart = 0xB04729C0;
constexpr uint32_t kFontRomStride = 0x1F0;
constexpr uint32_t kFontMetricsSize = 0x1EC;

std::vector<uint8_t> rom;
uint32_t heap = kHeap;

void bump(uint8_t*, RegisterContext* ctx) {
    const uint32_t size = (kiln::arg_u32(ctx, 0) + 7u) & ~7u;
    if (size > kHeapEnd - heap) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::ret_u32(ctx, heap);
    heap += size;
}

// The metrics of the cartridge's fonts: glyph g is 6 wide in cell g of a 16 x 6 grid of 8 x 8 cells,
// 8 high, with a fixed advance of 6 and a space of 4.
std::vector<uint8_t> font_metrics() {
    std::vector<uint8_t> m(kFontMetricsSize, 0);
    auto put16 = [&](uint32_t at, uint32_t v) {
        m[at] = static_cast<uint8_t>(v >> 8);
        m[at + 1] = static_cast<uint8_t>(v);
    };
    for (uint32_t g = 0; g < 81; ++g) {
        put16(6 * g, 8 * (g % 16));
        put16(6 * g + 2, 8 * (g / 16));
        put16(6 * g + 4, 6);
    }
    put16(0x1E6, 8);
    put16(0x1E8, 6);
    put16(0x1EA, 4);
    return m;
}
const std::vector<uint8_t> kMetrics = font_metrics();

void cartridge_read(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = kiln::arg_u32(ctx, 0) - kRomStart;
    const uint32_t to = kiln::arg_u32(ctx, 1);
    const uint32_t size = kiln::arg_u32(ctx, 2);
    for (uint32_t i = 0; i < size; ++i) kiln::write8(rdram, to + i, from + i < rom.size() ? rom[from + i] : 0);
}
// The cartridge's DMA as the font load starts it: the fonts' metrics at their cartridge ranges, zeros
// elsewhere.
void pi_start_dma(uint8_t* rdram, RegisterContext* ctx) {
    const auto from = static_cast<uint32_t>(ctx->r7);
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    const uint32_t to = kiln::read32(rdram, sp + 0x10);
    const uint32_t size = kiln::read32(rdram, sp + 0x14);
    for (uint32_t i = 0; i < size; ++i) {
        const uint32_t at = from + i - kFontRomStart;
        const bool font =
            from + i >= kFontRomStart && at < 4 * kFontRomStride && at % kFontRomStride < kFontMetricsSize;
        kiln::write8(rdram, to + i, font ? kMetrics[at % kFontRomStride] : 0);
    }
}

void input(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, kInput); }
// A vehicle that lives as long as the script wants it.
void vehicle(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kVehicle + 0x1E0, 1);
    kiln::write32(rdram, kVehicle + 0x1D0, kVehicleTank);
    kiln::ret_u32(ctx, kVehicle);
}
void thing(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, kThing); }
// One object on every class list, none on the new-record list.
void list_first(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, kiln::arg_u32(ctx, 0) == 0 ? kThing : 0); }
void nothing(uint8_t*, RegisterContext*) {}
// The asset stream: an image it is asked for is in memory at once, all images sharing their texels. It
// writes the texels' address into the image's record, as the game's loader does; a block may name a
// text of its own as a sprite's image, and then that record is the block's own bytes, which the console
// overwrites just so. Those words are the one write into the block that the run allows.
std::vector<uint32_t> loaded_records;
void stream_image(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::write32(rdram, record + 0x0C, kTexels);
    loaded_records.push_back(record);
}
// A record at an odd place takes the word write across two of memory's words (the console would stop
// on the unaligned store): any byte of either may change.
bool written_by_loader(uint32_t at) {
    return std::any_of(loaded_records.begin(), loaded_records.end(), [at](uint32_t record) {
        const uint32_t word = (record + 0x0C) & ~3u;
        return at - word < ((record & 3u) == 0 ? 4u : 8u);
    });
}
void zero(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0); }

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    void image_record(uint32_t record, uint16_t width, uint16_t height, uint16_t strip_height) {
        kiln::write8(rdram, record + 0x00, 4);  // intensity
        kiln::write8(rdram, record + 0x01, 1);  // 8-bit
        kiln::write16(rdram, record + 0x02, width);
        kiln::write16(rdram, record + 0x04, height);
        kiln::write16(rdram, record + 0x06, width);
        kiln::write16(rdram, record + 0x08, strip_height);
        kiln::write32(rdram, record + 0x0C, kTexels);
        kiln::write32(rdram, record + 0x14, 0xB0500000);  // where its texels stand on the cartridge
    }
    World() {
        game::register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
        const auto put = [](uint32_t vram, TranslatedFunction* f) {
            kiln::add_loaded_function(static_cast<int32_t>(vram), f);
        };
        put(0x800ACEB4, bump);
        put(0x8009ED00, cartridge_read);
        put(0x8010CE60, pi_start_dma);
        put(0x8010D880, nothing);  // osRecvMesg: the DMA above is done when it returns
        put(0x80105DF0, nothing);  // the data cache's invalidation
        put(0x80098250, input);
        for (uint32_t a : {0x80097D14u, 0x8007AD1Cu, 0x8008B82Cu, 0x800E4530u, 0x8009F4B4u, 0x80107A30u, 0x80109090u}) {
            put(a, nothing);
        }
        // What the scripts of the level's things call: fire, effects, footprints, the companion, the
        // vehicle's release, the train's move.
        for (uint32_t a :
             {0x8008C5D8u, 0x8008E780u, 0x8008B6D0u, 0x800E2F9Cu, 0x800B22F8u, 0x800A5BD8u, 0x800A2C6Cu, 0x800EE8C0u}) {
            put(a, nothing);
        }
        for (uint32_t a : {0x800D7DE0u, 0x800B1898u, 0x800EC1F8u, 0x800A1A80u}) put(a, zero);
        put(0x8008AE04, vehicle);
        put(0x800E2AEC, thing);
        put(0x800F7BA4, thing);
        put(0x800A1A28, list_first);
        put(0x8007BCF0, stream_image);
        put(0x80111AF0, nothing);  // osViSetSpecialFeatures
        // The fonts' images (8-bit intensity, 128 x 48 in strips of 16 rows) and the overlays' images
        // (every image number names one 8-bit intensity image of 32 x 32), their texels already in
        // memory as the front end leaves them; the constants of the font load and the sprites.
        for (uint32_t v = 0; v < 4; ++v) image_record(game::overlay::kFontDescriptors + 28 * v, 128, 48, 16);
        image_record(kImage, 32, 32, 32);
        for (uint32_t v = 0; v < 256; ++v) kiln::write32(rdram, game::overlay::kImageDescriptors + 4 * v, kImage);
        kiln::writef64(rdram, game::fonts::kAdvanceScale, 1.0);
        kiln::writef64(rdram, game::fonts::kUnsignedBias, 2147483648.0);
        for (uint32_t a : {0x80071090u, 0x80071098u, 0x800710A0u}) kiln::writef64(rdram, a, 1024.0);
        kiln::writef32(rdram, 0x80219488, 1.0f);
        // The level that match start loaded, whose colour triples the camera and light scripts set.
        kiln::write32(rdram, 0x80219498, kLevelRecord);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    RegisterContext* ctx = world.ctx;
    if (size < 1 || size > kMaxBlock) return 0;
    rom.assign(data, data + size);
    heap = kHeap;
    loaded_records.clear();
    for (uint32_t a = kHeap; a < kHeapEnd + kCanaryBytes; a += 4) kiln::write32(rdram, a, 0);
    for (uint32_t a = kScratch; a < kScratch + kScratchBytes; a += 4) kiln::write32(rdram, a, 0);
    kiln::write16(rdram, game::overlay::kListSelector, 0);
    kiln::write8(rdram, game::sequence::kOrigin, 0);

    world.ctx.reset();
    // The four fonts, loaded before any sequence plays as the front end loads them.
    for (uint32_t v = 0; v < 4; ++v) {
        kiln::call(rdram, ctx, game::font_load,
                   {game::overlay::kFontRom[v][0], game::overlay::kFontRom[v][1],
                    game::overlay::kFontDescriptors + 28 * v, v});
    }
    if (kiln::call_u32(rdram, ctx, game::sequence_request, {kRomStart, kRomStart + static_cast<uint32_t>(size)}) == 0) {
        return 0;
    }
    kiln::call(rdram, ctx, game::sequence_load_scripts);
    const uint32_t block = kiln::read32(rdram, game::sequence::kBlock);
    for (int frame = 0; frame < kFrames; ++frame) {
        world.ctx.reset();
        const uint32_t result = kiln::call_u32(rdram, ctx, game::sequence_run_frame);
        if (result > game::sequence::kEndedByStart) std::abort();
        kiln::call(rdram, ctx, game::overlay_draw_all);
        const uint32_t buffer = kiln::read32(
            rdram, game::sequence::kOverlayLists + (kiln::read16(rdram, game::overlay::kListSelector) == 0 ? 4 : 0));
        const uint32_t end = kiln::read32(rdram, game::overlay::kWritePointer);
        if (end < buffer + 16 || end > buffer + game::overlay::kListBytes) std::abort();
        if (kiln::read32(rdram, end - 8) != 0xDF000000u) std::abort();
        if (result != 0) break;
    }
    if (block != 0) {
        for (uint32_t i = 0; i < size; ++i)
            if (kiln::read8(rdram, block + i) != data[i] && !written_by_loader(block + i)) std::abort();
    }
    for (uint32_t a = kCanary; a < kCanary + kCanaryBytes; a += 4)
        if (kiln::read32(rdram, a) != 0) std::abort();
    return 0;
}
