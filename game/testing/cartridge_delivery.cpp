// The delivery level (cartridge_writer.hpp): level 16's banks, on level 3's ground and start table,
// with the zone that the delivery missions' humans bring their loads to; the step record of the
// delivery mission, which the campaign skips and only its step search starts; level 16's texts and
// map; and the page that closes the campaign, which its last step's win opens.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/level_tables.hpp"
#include "match/match_start.hpp"
#include "screens/screens.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"

namespace game::testing {

namespace {

// A play step's record as the match start and the players' set-up read it: the players' sides on
// team 0 and `computers` computer sides (the first at start row 2, on team 2, with a vehicle at a
// time), the modes' vehicle types, the command piece as the match's music, and the skip byte set, so
// that the campaign goes past the step on its way to its end.
uint32_t play_step(CartridgeWriter& w, uint32_t level, uint32_t game_type, uint8_t computers) {
    using namespace cartridge;
    std::vector<uint32_t> words(kStepRecordSize / 4, 0);
    words[0x00 / 4] = 0;  // a play step
    words[0x04 / 4] = level;
    words[0x08 / 4] = game_type;
    // The computer tanks (+0x0C); the start rows' teams (+0x0D to +0x11), row 2's team 2; three
    // vehicles at once for the players' rows 0 and 1 (+0x12, +0x13), one for row 2's (+0x14).
    words[0x0C / 4] = uint32_t{computers} << 24 | 2u;
    words[0x10 / 4] = 0x00000303;
    words[0x14 / 4] = 0x01000000;
    words[0x50 / 4] = 0;  // the score or loads to reach: none, the first arrival wins
    words[0x54 / 4] = (1u << kModeVehicleTypes) - 1;
    words[0x58 / 4] = (1u << kModeVehicleTypes) - 1;
    words[0x64 / 4] = 0x01000000;  // skipped by the campaign
    words[0x6C / 4] = kCommandMusic;
    return w.constant(words);
}

void put_text(CartridgeWriter& w, uint32_t at, std::string_view chars) {
    w.put_chars(at, chars);
    kiln::write8(w.data(), at + static_cast<uint32_t>(chars.size()), 0);
}

// The page that closes the campaign: its title, which A or Start takes back to the title page, the
// players' total and its rating, and a second line that the game shows with more than one player (its
// picture, text, number, text and rating). The game writes into the list by the addresses of its
// elements, which end before the page's record; it chooses the ratings among five texts of the data.
void plant_campaign_end(CartridgeWriter& w) {
    using namespace cartridge;
    const std::pair<uint32_t, std::string_view> ratings[] = {{kCampaignRatings[0], "FAIR"},
                                                             {kCampaignRatings[1], "GOOD"},
                                                             {kCampaignRatings[2], "GREAT"},
                                                             {kCampaignRatings[3], "SUPERB"},
                                                             {kCampaignRatings[4], "LEGEND"}};
    for (auto [at, text] : ratings) put_text(w, at, text);
    put_text(w, kCampaignTotalTexts[0], "TOTAL");
    put_text(w, kCampaignTotalTexts[1], "TOTALS");
    // Font 2, which the page's start loads into its own heap. It keeps fonts 0 and 1 as it finds them,
    // their texels in the heaps before it (the match's, the front end's before the match), which its
    // heap has since given to other records.
    const uint32_t style = w.constant({0x00020000, 0x3F800000, 0x3F800000});
    const uint32_t none = 0;
    // The title's input record, which the page writes, in the room between the list and the page's
    // record: no steps, and its first handler answers A and Start.
    const uint32_t input = kCampaignEndElements + 16 * 16;
    for (uint32_t k = 0; k < 20; k += 4) kiln::write32(w.data(), input + k, k == 8 ? kUiRequestFrontendStart : 0);
    w.put_elements(kCampaignEndElements, {
                                             {1, 0, 40, 120, kFrontMapPicture},  // the second line's picture
                                             {3, 0, 20, 20, w.constant({0x01180090, 0x182840FF})},
                                             {2, 0, 0, 0, style},
                                             {4, 0x90, 40, 30, w.text("CAMPAIGN OVER"), input},
                                             {1, 0, 0, 0},
                                             {1, 0, 0, 0},
                                             {1, 0, 0, 0},
                                             {4, 0x10, 40, 80, none},  // the total's text
                                             {8, 0x10, 140, 80, w.constant({kCampaignPoints, 0x80000000})},
                                             {1, 0, 0, 0},
                                             {4, 0x10, 220, 80, none},  // the total's rating
                                             {1, 0, 60, 120, w.text("SECOND")},
                                             {1, 0, 140, 120, w.constant({kCampaignPoints + 4, 0x80000000})},
                                             {1, 0, 180, 120, w.text("RATED")},
                                             {1, 0, 280, 120, none},  // the second total's rating
                                         });
    w.screen(kCampaignEndScreen, kCampaignEndElements, w.constant({0, 0, 0, 0, ui::kButtonStart | ui::kButtonA, 0, 0}));
}

// The race's level: the computers' side's vehicle maker (of start row 2) stands behind the zone of that
// side, facing the first player's start, so that its vehicle, hunting the player, drives through it.
void plant_race(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    LevelBank level(first);
    place_level3_ground(first, level);
    BankBuilder missions;
    LevelBank in_missions(missions);
    in_missions.place(kRaceZone.first, kRaceZone.second, Bytes{0x10, kRaceZoneHalfSize, kRaceZoneHalfSize, 1});
    // Mode 2 makes one vehicle of type 1, hunting, as soon as start row 2's side may field one, and
    // is spent.
    in_missions.place(kRaceMaker.first, kRaceMaker.second, vehicle_maker({.state = 6, .slot = 2}), 0x8000);
    BankBuilder modes;
    put_level_banks(w.rom(), {kRaceBankRoms[0], kRaceBankRoms[1]}, first, missions);
    modes.area_count = 1;
    modes.areas = {{0, 0, -4000, 0, -4000, 4000, 400, 4000}};
    w.rom().put_bytes(kRaceBankRoms[2], modes.compressed());

    w.overrides(kMissionStepTable + 4 * kRaceStep, 4, "the campaign skips every step it does not play");
    kiln::write32(w.data(), kMissionStepTable + 4 * kRaceStep, play_step(w, kRaceLevel, kRaceGameType, 1));
    w.overrides(kLevelTablesA[0].first + 16, 16, "the level page's second entry of the missions is the race");
    kiln::write32(w.data(), kLevelTablesA[0].first + 16 + 4, w.text("RACE"));
    kiln::write32(w.data(), kLevelTablesA[0].first + 16 + 12, kRaceLevel);
    put_text(w, kRaceTitle, "RACE");
    put_text(w, kRaceSubtitle, "KEEP THEM OFF THEIR ZONE");
    put_text(w, kRaceLongText, "A VEHICLE OF THEIRS AT THEIR ZONE ENDS IT.");
    for (uint32_t map : kRaceMapPictures) copy_level_map_picture(w.data(), map);
}

}  // namespace

void plant_delivery(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    LevelBank level(first);
    place_level3_ground(first, level);
    // A placement of type 0x17, which the level load hands to a routine that does nothing with it.
    level.place(0, 0, Bytes{0x17});
    // The missions' bank: the humans' zone (its flag 0) on the first player's way ahead.
    BankBuilder missions;
    LevelBank in_missions(missions);
    in_missions.place(kDeliveryZone.first, kDeliveryZone.second,
                      Bytes{0x10, kDeliveryZoneHalfSize, kDeliveryZoneHalfSize, 0});
    BankBuilder modes;
    put_level_banks(w.rom(), {kDeliveryBankRoms[0], kDeliveryBankRoms[1]}, first, missions);
    modes.area_count = 1;
    modes.areas = {{0, 0, -4000, 0, -4000, 4000, 400, 4000}};
    w.rom().put_bytes(kDeliveryBankRoms[2], modes.compressed());

    w.overrides(kMissionStepTable + 4 * kDeliveryStep, 4, "the campaign skips every step it does not play");
    kiln::write32(w.data(), kMissionStepTable + 4 * kDeliveryStep, play_step(w, kDeliveryLevel, kDeliveryGameType, 0));
    // The campaign's level page, which only its step search opens, offers the delivery level first.
    w.overrides(kLevelTablesA[0].first, 16, "the level page's first entry of the missions is the delivery level");
    kiln::write32(w.data(), kLevelTablesA[0].first + 4, w.text("DELIVERY"));
    kiln::write32(w.data(), kLevelTablesA[0].first + 12, kDeliveryLevel);
    put_text(w, kDeliveryTitle, "DELIVERY");
    put_text(w, kDeliverySubtitle, "BRING THE LOADS HOME");
    put_text(w, kDeliveryLongText, "THE ZONE AHEAD TAKES WHAT YOU CARRY.");
    copy_level_map_picture(w.data(), kDeliveryMapPicture);
    plant_campaign_end(w);
    plant_race(w);
}

}  // namespace game::testing
