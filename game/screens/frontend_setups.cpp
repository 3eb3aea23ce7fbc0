// The start routines of the front-end submodes: fonts and assets to load again, and the root screen.
#include "screens/frontend.hpp"
// Its part of that header: frontend_submode0_start, frontend_pak_start and frontend_submode8_start.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "screens/match_screens.hpp"
#include "screens/overlays.hpp"
#include "screens/screens.hpp"

namespace game {

using namespace screens;

namespace {

// Three start routines prepare a front-end submode in emulated memory and then open its root
// screen. Fonts are loaded first and the screen's words, texts and kinds are written next. The
// root opens last through open_screen, so it starts on finished data.
constexpr uint32_t kLoaded = 0xC;  // descriptor word of the loaded data
constexpr uint32_t kTotalB = 0x803A831C;

void load_font(uint8_t* rdram, RegisterContext* ctx, uint32_t start, uint32_t end, uint32_t descriptor, uint32_t slot) {
    call_at(rdram, ctx, kFontLoad, {start, end, descriptor, slot});
}

// Both loaded words are zeroed before the first load call, and submode 0 and the pak screen share
// this step.
void load_menu_fonts(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, overlay::kFontDescriptors + kLoaded, 0);
    kiln::write32(rdram, ui::kFont1 + kLoaded, 0);
    load_font(rdram, ctx, 0xB04729C0, 0xB0472BAC, overlay::kFontDescriptors, 0);
    load_font(rdram, ctx, 0xB0472BB0, 0xB0472D9C, ui::kFont1, 1);
}

// Upper bounds are exclusive: 69999 gets the first text and 70000 the second. The total is signed,
// so -5 also gets the first text.
uint32_t rating_text(int32_t total) {
    if (total < 70000) return 0x80121810;
    if (total < 90000) return 0x80121820;
    if (total < 120000) return 0x80121830;
    if (total < 150000) return 0x8012183C;
    return 0x8012184C;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void frontend_submode0_start(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kMusicPlay, {5, 0});
    load_menu_fonts(rdram, ctx);
    kiln::write32(rdram, 0x801168F8, 0);
    kiln::write32(rdram, 0x80116914, 0);
    uint32_t root;
    // TV type 0 wins over the controller count. The count is read as signed, so zero or less takes
    // the last branch, which alone needs a third font.
    if (kiln::read32(rdram, kTvType) == 0) {
        root = 0x8012008C;
    } else if (kiln::reads32(rdram, kControllerCount) > 0) {
        root = 0x8011FC30;
    } else {
        kiln::write32(rdram, overlay::kFont2 + kLoaded, 0);
        load_font(rdram, ctx, 0xB0472DA0, 0xB0472F8C, overlay::kFont2, 2);
        root = 0x8011FB40;
    }
    open_screen(rdram, ctx, root, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void frontend_pak_start(uint8_t* rdram, RegisterContext* ctx) {
    load_menu_fonts(rdram, ctx);
    for (uint32_t word : {0x80116EA8u, 0x80116EC4u, 0x80116E8Cu, 0x80116A64u, 0x80116A80u, 0x80116A9Cu, 0x80116AB8u,
                          0x80116AD4u, 0x801172ECu, 0x80117308u}) {
        kiln::write32(rdram, word, 0);
    }
    open_screen(rdram, ctx, match_ui::kPakScreen, 0, 1);
}

[[gnu::noinline, gnu::noipa]] void frontend_submode8_start(uint8_t* rdram, RegisterContext* ctx) {
    // The stream loads of both descriptors come before the font loads that use them.
    call_at(rdram, ctx, kAssetStreamLoad, {overlay::kFont2, 1});
    call_at(rdram, ctx, kAssetStreamLoad, {overlay::kFont3, 1});
    load_font(rdram, ctx, 0xB0472DA0, 0xB0472F8C, overlay::kFont2, 2);
    load_font(rdram, ctx, 0xB0472F90, 0xB047317C, overlay::kFont3, 3);
    for (uint32_t word : {0x801177D8u, 0x801177F4u, 0x80117810u, 0x80116EA8u}) kiln::write32(rdram, word, 0);
    constexpr uint32_t kSecondLine[] = {0x801218A0, 0x80121950, 0x80121960, 0x80121970, 0x80121980};
    constexpr uint8_t kSecondLineKinds[] = {10, 4, 8, 4, 5};
    const bool one_player = player_count(rdram) == 1;
    kiln::write32(rdram, 0x80121918, one_player ? 0x8012013C : 0x80120144);
    // Kinds are written for either player count, so the 1s of a one-player visit do not stay for a
    // later visit with more players.
    for (size_t i = 0; i < 5; ++i) kiln::write8(rdram, kSecondLine[i], one_player ? 1 : kSecondLineKinds[i]);
    kiln::write32(rdram, 0x80121948, rating_text(kiln::reads32(rdram, kCampaignPoints)));
    kiln::write32(rdram, 0x80121988, rating_text(kiln::reads32(rdram, kTotalB)));
    open_screen(rdram, ctx, 0x801219E4, 0, 1);
}

}  // namespace game
