// The synthetic cartridge's campaign records, as the game's own routines take them in: the sides a
// mission sets up from its step record and the ease its retries bring.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/level_tables.hpp"
#include "match/match_setup.hpp"
#include "match/match_start.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "testing/cartridge.hpp"
#include "testing/world_builders.hpp"

namespace game {
namespace {

// Every side of the first mission gets vehicle parameters it can play with (finite and above zero:
// a vehicle's top speed and hit points are its type's times them), whatever the computers' help and
// however often the mission was tried; with the help, the players' grow and the computers' shrink
// from the third try on.
TEST(CartridgeCampaign, EverySideOfAMissionGetsVehicleParametersItCanPlayWith) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    struct Case {
        const char* name;
        int32_t help;  // the options' three-way choice
        uint8_t retries;
        bool eased;
    };
    constexpr Case kCases[] = {
        {"with the help, a first try", 1, 0, false},      {"with the help, a second try", 1, 1, false},
        {"with the help, a third try", 1, 2, true},       {"with the help, after many retries", 1, 100, true},
        {"without the help, after retries", 2, 5, false}, {"the third choice, after retries", 3, 5, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testing::WorldBase w;
        testing::load_code_data(w.rdram, image);
        kiln::write32(w.rdram, kMissionStepState, 0);
        kiln::write32(w.rdram, kCurrentStepRecord, w.call(current_step_entry));
        kiln::write8(w.rdram, kPlayerCount, 1);
        kiln::write8(w.rdram, game_sound::kViewCount, 0);
        kiln::write8(w.rdram, kTankCount, 4);
        const uint8_t order[] = {0, 2, 3, 4, 1};
        for (uint32_t i = 0; i < 5; ++i) kiln::write8(w.rdram, kSlotOrder + i, order[i]);
        kiln::write32(w.rdram, kAssistOption, static_cast<uint32_t>(c.help));
        kiln::write8(w.rdram, kRetryCount, c.retries);
        // Each side's parameters, as its set-up record hands them to the tank's set-up.
        std::vector<std::vector<float>> params;
        w.fake(kTankSetup, "tank_setup").does([&](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t s = kiln::arg_u32(ctx, 1);
            std::vector<float> side;
            for (uint32_t k = 0; k < 6; ++k) side.push_back(kiln::readf32(rdram, s + 0x14 + 4 * k));
            params.push_back(side);
        });
        w.fake(kPlayerTankLink, "player_tank_link");
        w.fake(kTankCountClass13, "tank_count_class13");
        w.call(single_setup_players);
        ASSERT_EQ(params.size(), 4u);
        for (uint32_t i = 0; i < params.size(); ++i) {
            for (float p : params[i]) {
                EXPECT_TRUE(std::isfinite(p) && p > 0.0f) << "side " << i << ": " << p;
                // The image's parameter blocks are all 1: what a side gets is the ease itself.
                if (c.eased) {
                    EXPECT_EQ(p > 1.0f, i == 0) << "side " << i << ": " << p;
                } else {
                    EXPECT_EQ(p, 1.0f) << "side " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace game
