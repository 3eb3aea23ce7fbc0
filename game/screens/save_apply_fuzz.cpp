// Arbitrary save records whose byte sum is valid, as a pak may hand them over, through save_apply:
// no record may crash it, and every value it loads must lie in the range the game's own records hold.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"

namespace {

constexpr uint32_t kBuffer = 0x803A61A0;
constexpr uint32_t kLists = 0x80600000;
constexpr std::array<uint32_t, 10> kLabels = {0,          0x80116E9C, 0x80116EB8, 0x80116E80, 0x80116EF0,
                                              0x80116ED4, 0x80116F0C, 0x80116F28, 0x80116F60, 0x80116F44};

void ignore(uint8_t*, RegisterContext*) {}

// A list of `count` elements of kind 1, with nine kind-4 pairs from element 1 when asked.
uint32_t plant_list(uint8_t* rdram, uint32_t at, uint32_t count, bool pairs) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t kind = pairs && i >= 1 && i <= 18 ? (i % 2 == 1 ? 4 : 10) : 1;
        kiln::write8(rdram, at + 16 * i, kind);
        kiln::write32(rdram, at + 16 * i + 8, at + 16 * count + 16);
    }
    kiln::write8(rdram, at + 16 * count, 0);
    return at;
}

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    World() {
        game::register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
        // The sound driver is not running: its volume calls do nothing here.
        kiln::add_loaded_function(static_cast<int32_t>(0x800FB244), ignore);
        kiln::add_loaded_function(static_cast<int32_t>(0x80097C1C), ignore);
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t list = plant_list(rdram, kLists + 0x1000 * p, 26, true);
            kiln::write32(rdram, game::frontend::kControlPages + 0x1C0 * p + 4, list);
        }
        kiln::write32(rdram, 0x80119320, plant_list(rdram, kLists + 0x8000, 44, false));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    uint32_t sum = 0;
    for (uint32_t i = 4; i < 256; ++i) {
        const uint8_t b = i - 4 < size ? data[i - 4] : 0;
        kiln::write8(rdram, kBuffer + i, b);
        sum += b;
    }
    kiln::write32(rdram, kBuffer, sum);
    world.ctx.reset();
    kiln::call(rdram, world.ctx, game::save_apply);

    using namespace game::match_ui;
    if (kiln::read32(rdram, 0x80125548) > kLastStep) std::abort();
    const uint32_t choice = kiln::read32(rdram, 0x80117EB8);
    if (choice < 1 || choice > 3) std::abort();
    if (kiln::read32(rdram, 0x80125550) > kTotalCap || kiln::read32(rdram, 0x80125554) > kTotalCap) std::abort();
    if (kiln::read32(rdram, 0x8012554C) > kCarriedCap) std::abort();
    if (kiln::read8(rdram, 0x80117ED0) > kVolumeMax || kiln::read8(rdram, 0x80117ED1) > kVolumeMax) std::abort();
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t preset = kiln::read32(rdram, game::frontend::kPresetOfPlayer + 4 * p);
        if (preset < 1 || preset > 4) std::abort();
        const uint32_t list = kLists + 0x1000 * p;
        for (uint32_t j = 0; j < 9; ++j) {
            const uint32_t label = kiln::read32(rdram, list + 16 + 32 * j + 16 + 8);
            bool known = false;
            for (uint32_t l : kLabels) known = known || l == label;
            if (!known) std::abort();
        }
    }
    return 0;
}
