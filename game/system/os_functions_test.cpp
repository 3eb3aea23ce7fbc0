/*
 * Checks the table of OS replacements as data, then calls one entry by its address after the code
 * sections are registered, initialised and loaded, in that order.
 */
#include <gtest/gtest.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/testing/testing.hpp"

namespace {

TEST(OsFunctions, ReplacementsStandAtTheLibraryAddressesWithoutRomCode) {
    auto list = game::system_os_functions();
    EXPECT_EQ(list.size(), 59u);
    for (const auto& e : list) EXPECT_EQ(e.rom_size, 0u) << std::hex << e.vram;
}

TEST(OsFunctions, TheGameReachesAReplacementThroughItsAddress) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    game::register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(game::kCodeRom, game::kGameEntry, game::kCodeSize);

    // Signed 64-bit division, -7 / 2, as the game's long formatting calls it.
    ctx->r4 = 0xFFFFFFFFFFFFFFFFull;
    // The high word is in r4 and the low word here: together they are -7.
    ctx->r5 = 0xFFFFFFFFFFFFFFF9ull;
    ctx->r6 = 0;
    ctx->r7 = 2;
    get_function(static_cast<int32_t>(0x80106D2C))(rdram.get(), ctx.get());
    EXPECT_EQ(ctx->r2, 0xFFFFFFFFFFFFFFFFull);
    // The low word of -3, as the division truncates toward zero; rounding down would give -4.
    EXPECT_EQ(ctx->r3, 0xFFFFFFFFFFFFFFFDull);
}

}  // namespace
