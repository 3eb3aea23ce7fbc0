/*
 * Chooses the one or two data banks of a level and writes their start and end addresses to two
 * parallel arrays of the caller. The choice depends on the level number, the flag argument and,
 * for some levels without the flag, the mode word. The returned count tells how many entries were
 * written, and the arrays and count have the form that level_load_data takes as its first three
 * arguments.
 */
#include "world/level_load.hpp"
// Its part of that header: level_bank_ranges.

#include <array>

#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"

namespace game {

namespace {

// The end is exclusive, since the loader takes end - start as the length: 0xB03F9B60 to 0xB03FCCB0
// is 0x3150 bytes. Starts are multiples of 8, so an end can lie a few bytes before the next start.
struct Range {
    uint32_t start, end;
};
constexpr Range kNone{0, 0};

// Levels 0..16 and 26: the shared first bank and the second bank with the game-type flag, without
// it, and without it when the mode word is 10 (kNone: as without the flag).
struct SplitLevel {
    Range first, with_flag, without_flag, mode10;
};
// Indexed directly by level number, so the order of the rows matters. Levels 0, 2, 4, 5 and 14
// have a range of their own for mode 10.
constexpr std::array<SplitLevel, 17> kSplitLevels = {{
    {{0xB03F9B60, 0xB03FCCB0}, {0xB03FCCB0, 0xB03FD8A7}, {0xB03FD8A8, 0xB03FDA6A}, {0xB03FDA70, 0xB03FEA2A}},
    {{0xB03FEA30, 0xB040259E}, {0xB04025A0, 0xB0402B16}, {0xB0402B18, 0xB0403929}, kNone},
    {{0xB0403930, 0xB0405C4C}, {0xB0405C50, 0xB04077E2}, {0xB04077E8, 0xB0409019}, {0xB0409020, 0xB040A178}},
    {{0xB040A178, 0xB040E945}, {0xB040E948, 0xB040FAF8}, {0xB040FAF8, 0xB04107F4}, kNone},
    {{0xB04107F8, 0xB0415096}, {0xB0415098, 0xB04162A0}, {0xB04162A0, 0xB0417227}, {0xB0417228, 0xB0417670}},
    {{0xB0417670, 0xB0419A6B}, {0xB0419A70, 0xB041AE90}, {0xB041AE90, 0xB041B95B}, {0xB041B960, 0xB041BA29}},
    {{0xB041BA30, 0xB0420708}, {0xB0420708, 0xB04223AA}, {0xB04223B0, 0xB04232B4}, kNone},
    {{0xB04232B8, 0xB0424A72}, {0xB0424A78, 0xB04266F4}, {0xB04266F8, 0xB0426D32}, kNone},
    {{0xB0426D38, 0xB042AD5E}, {0xB042AD60, 0xB042B853}, {0xB042B858, 0xB042C4FD}, kNone},
    {{0xB042C500, 0xB043096D}, {0xB0430970, 0xB0431B56}, {0xB0431B58, 0xB0432758}, kNone},
    {{0xB0432758, 0xB04362D8}, {0xB04362D8, 0xB04380D7}, {0xB04380D8, 0xB04394F5}, kNone},
    {{0xB04394F8, 0xB043DE28}, {0xB043DE28, 0xB043F98A}, {0xB043F990, 0xB0440BAB}, kNone},
    {{0xB0440BB0, 0xB0443F61}, {0xB0443F68, 0xB04458F9}, {0xB0445900, 0xB044652D}, kNone},
    {{0xB0446530, 0xB0448DAA}, {0xB0448DB0, 0xB0449C3A}, {0xB0449C40, 0xB044ABAF}, kNone},
    {{0xB044ABB0, 0xB044D267}, {0xB044D268, 0xB044EDCE}, {0xB044EDD0, 0xB044FF18}, {0xB044FF18, 0xB045031D}},
    {{0xB0450320, 0xB0454AA7}, {0xB0454AA8, 0xB04556C0}, {0xB04556C0, 0xB0456696}, kNone},
    {{0xB0456698, 0xB0459984}, {0xB0459988, 0xB045A821}, {0xB045A828, 0xB045B5E1}, kNone},
}};
constexpr SplitLevel kLevel26 = {{0xB046CE60, 0xB046E821}, {0xB046E828, 0xB046ED1A}, {0xB046ED20, 0xB046F652}, kNone};

// Levels 17..23 without the flag; with it they all load the shared pair.
constexpr std::array<std::array<Range, 2>, 7> kOwnPairs = {{
    {{{0xB045B5E8, 0xB045EB00}, {0xB045EB00, 0xB045F54D}}},
    {{{0xB045F550, 0xB0462571}, {0xB0462578, 0xB0463012}}},
    {{{0xB0463018, 0xB0465733}, {0xB0465738, 0xB046662B}}},
    {{{0xB0466630, 0xB0468950}, {0xB0468950, 0xB0469345}}},
    {{{0xB0469348, 0xB046A854}, {0xB046A858, 0xB046B170}}},
    {{{0xB046B170, 0xB046B4EA}, {0xB046B4F0, 0xB046B4FE}}},
    {{{0xB046B500, 0xB046B54A}, {0xB046B550, 0xB046B6A4}}},
}};
// The first range is also level 0's first bank.
constexpr std::array<Range, 2> kSharedPair = {{{0xB03F9B60, 0xB03FCCB0}, {0xB046B6A8, 0xB046CE5C}}};
constexpr Range kSingleBank = {0xB046B550, 0xB046B6A4};  // levels 24 (without the flag) and 25
constexpr uint32_t kLevelCount = 27;
constexpr int32_t kModeWordVariant = 10;

}  // namespace

// Both arrays need room for two words. With one bank the second entries keep their old contents,
// and with a level of 27 or more nothing is written and the count is 0.
[[gnu::noinline, gnu::noipa]] void level_bank_ranges(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t level = kiln::arg_u32(ctx, 0);
    const bool flag = kiln::arg_u32(ctx, 1) != 0;
    const uint32_t starts = kiln::arg_u32(ctx, 2);
    const uint32_t ends = kiln::arg_u32(ctx, 3);
    auto put = [&](uint32_t i, Range r) {
        kiln::write32(rdram, starts + 4 * i, r.start);
        kiln::write32(rdram, ends + 4 * i, r.end);
    };
    if (level >= kLevelCount) return kiln::ret_u32(ctx, 0);
    // Must come before the pair lookup: level 24 without the flag would index kOwnPairs at 7, one
    // past its last entry.
    if (level == 25 || (level == 24 && !flag)) {
        put(0, kSingleBank);
        return kiln::ret_u32(ctx, 1);
    }
    if (level >= 17 && level <= 24) {
        const std::array<Range, 2>& pair = flag ? kSharedPair : kOwnPairs[level - 17];
        put(0, pair[0]);
        put(1, pair[1]);
        return kiln::ret_u32(ctx, 2);
    }
    // Level 26 has a separate constant because the table ends at 16.
    const SplitLevel& l = level == 26 ? kLevel26 : kSplitLevels[level];
    put(0, l.first);
    // The flag wins over the mode word, which is read only when the flag is clear. A zero start
    // marks kNone and falls through to without_flag.
    if (flag) {
        put(1, l.with_flag);
    } else if (kiln::reads32(rdram, kGameModeSetting) == kModeWordVariant && l.mode10.start != 0) {
        put(1, l.mode10);
    } else {
        put(1, l.without_flag);
    }
    kiln::ret_u32(ctx, 2);
}

}  // namespace game
