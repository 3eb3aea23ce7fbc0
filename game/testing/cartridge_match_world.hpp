// A world over the synthetic cartridge's image in which the menu's line of a mode has started its
// match, for the cartridge's tests of what the modes read: the image's code data loaded, its ROM
// behind the DMA stand-in, and the level start of a match run with its slot shuffle, level load and
// players' set-up all real. Stand-ins: the level's display-list patch, and the match's music, which
// would start the audio thread's piece that no thread plays here. Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/match_start.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"

namespace game::testing {

struct CartridgeMatchWorld {
    std::vector<uint8_t> image = make_cartridge();
    WorldBase w;
    FakeCartridge cart;

    // `before_start` puts in what a test needs more before the level start (another stand-in).
    explicit CartridgeMatchWorld(uint32_t mode_setting, const std::function<void(WorldBase&)>& before_start = {}) {
        load_code_data(w.rdram, image);
        cart.put(0, image);
        cart.install(w.fakes);
        w.fake(kLevelDlPatch, "dl_build_effect");
        w.fake(0x80097D14, "music_play");
        if (before_start) before_start(w);
        kiln::write32(w.rdram, kGameModeSetting, mode_setting);
        w.call(level_start_match);
    }
};

}  // namespace game::testing
