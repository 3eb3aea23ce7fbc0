// Test world of the in-match screens: the screens' world with the match words set through named
// helpers, object lists served by a recording `objpool_list_first`, and the screens that the table
// holds open read back in slot order.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/screen_test_world.hpp"
#include "system/printf.hpp"

namespace game::testing {

struct MatchWorld : ScreenWorld {
    MatchWorld() {
        by_name["objpool_list_first"] =
            &fake(kObjpoolListFirst, "objpool_list_first").does([this](uint8_t*, RegisterContext* c) {
                const uint32_t from = kiln::arg_u32(c, 0);
                const std::vector<uint32_t>& list = objects[kiln::arg_u32(c, 1)];
                uint32_t result = 0;
                if (from == 0) {
                    result = list.empty() ? 0 : list.front();
                } else {
                    for (size_t i = 0; i + 1 < list.size(); ++i) {
                        if (list[i] == from) result = list[i + 1];
                    }
                }
                c->r2 = kiln::sext32(result);
            });
        kiln::write32(rdram, 0x802195CC, 3);  // play
    }

    // The formatting tables of the image that `lib_sprintf` reads.
    void plant_printf_tables() {
        kiln::testing::plant_string(rdram, fmt::kQualifierChars, "hlL");
        kiln::testing::plant_string(rdram, fmt::kFlagChars, " +-#0");
        kiln::testing::plant_words(rdram, fmt::kFlagWords, {1, 2, 4, 8, 16});
        kiln::testing::plant_bytes(rdram, fmt::kWidthPadding, std::vector<uint8_t>(32, ' '));
        kiln::testing::plant_bytes(rdram, fmt::kZeroPadding, std::vector<uint8_t>(32, '0'));
        kiln::testing::plant_string(rdram, fmt::kDigits, "0123456789abcdef");
        kiln::testing::plant_string(rdram, fmt::kDigitsUpper, "0123456789ABCDEF");
    }

    void players(int8_t n) { kiln::write8(rdram, 0x80117EB0, static_cast<uint8_t>(n)); }
    void views(uint8_t n) { kiln::write8(rdram, 0x802194A5, n); }
    void game_type(int32_t t) { kiln::write32(rdram, 0x802194A0, static_cast<uint32_t>(t)); }
    void mode(uint32_t m) { kiln::write32(rdram, 0x80117EB4, m); }
    void submode(uint32_t s) { kiln::write32(rdram, 0x802195CC, s); }

    // Screens held by the table's slots in use, in slot order.
    std::vector<uint32_t> opened() const {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
            if ((slot_flags(n) & ui::kInUse) != 0) out.push_back(u32(ui::kScreenTable + 16 * n + 12));
        }
        return out;
    }

    // Gives a screen record of the game's data an element list of `count` plain elements.
    uint32_t plant_screen(uint32_t screen, size_t count = 8) {
        const uint32_t l = list(std::vector<El>(count, El{1}));
        kiln::write32(rdram, screen + 4, l);
        return l;
    }

    // A 28-byte picture record of the given size.
    uint32_t picture(uint16_t width, uint16_t height) {
        const uint32_t p = alloc(28);
        kiln::write16(rdram, p + 2, width);
        kiln::write16(rdram, p + 4, height);
        return p;
    }

    // A display-list buffer with its cursor word; returns the cursor word's address.
    uint32_t cursor() {
        const uint32_t buffer = alloc(0x2000);
        const uint32_t cell = alloc(16);
        kiln::write32(rdram, cell, buffer);
        return cell;
    }
    std::vector<uint32_t> commands(uint32_t cell) const {
        const uint32_t start = cell - 0x2000;
        return kiln::testing::read_words(rdram, start, (u32(cell) - start) / 4);
    }

    std::map<uint32_t, std::vector<uint32_t>> objects;
};

}  // namespace game::testing
