// Random typed text through the progress-code decoder. No input may crash it; a text it accepts must
// be exactly the code that the encoder writes for the state it left pending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "match/progress_code.hpp"
#include "testing/progress_code_fixture.hpp"

namespace {

constexpr uint32_t kOut = 0x80300100;

void nothing(uint8_t*, RegisterContext*) {}

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    World() {
        game::register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(game::kUiChoice3Text), nothing);
        game::testing::plant_progress_code_data(rdram);
        // Step 27 decodes as itself, so that every accepted code can re-encode to its own text.
        kiln::write8(rdram, game::kStep27Kept, 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    // At most a dozen bytes: lengths around ten are the interesting ones. A NUL inside ends the text.
    const std::string_view text(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
    game::testing::type_text(rdram, text);
    world.ctx.reset();
    if (kiln::call_u32(rdram, world.ctx, game::progress_code_decode, {game::testing::kTypedText}) == 0) return 0;
    const uint32_t pending = game::kPendingMissionState;
    kiln::call(rdram, world.ctx, game::progress_code_encode,
               {kiln::read32(rdram, pending), kiln::read32(rdram, pending + 8), kiln::read32(rdram, pending + 12),
                kiln::read32(rdram, pending + 4), kOut});
    if (game::testing::read_text(rdram, kOut) != game::testing::read_text(rdram, game::testing::kTypedText)) {
        std::abort();
    }
    return 0;
}
