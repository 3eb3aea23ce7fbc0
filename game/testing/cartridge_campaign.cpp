// The cartridge's campaign segment (cartridge_writer.hpp): the mission step table and its records. Two
// missions on level 3 and a third on level 6, whose player's tank holds the take-over blast, are
// played in turn; every later step of the table is one the campaign skips, so that the third mission
// won ends the campaign. The records are read-only, among the cartridge's own constants.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "effects/stages.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "level_objects/billboards.hpp"
#include "level_objects/flash.hpp"
#include "match/level_tables.hpp"
#include "match/message_sequence.hpp"
#include "match/progress_code.hpp"
#include "screens/screens.hpp"
#include "sprites/sprites.hpp"
#include "state/vehicle_types.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"
#include "testing/lzari_encoder.hpp"

namespace game::testing {

namespace {

// The computers' vehicle makers of the missions: they make a vehicle whenever their side has room for
// one and their interval has passed since the last (mode 2, without the makers' chance of one in
// sixteen a frame), of the modes' types in turn, with the fighting behaviour of the modes' makers,
// and stop after kMakerCount vehicles of a record.
constexpr uint8_t kMakerMode = 2, kMakerValue = 6;
constexpr uint16_t kMakerTypes = (1u << cartridge::kModeVehicleTypes) - 1, kMakerCount = 4;
constexpr uint32_t kMakerInterval = 120;
constexpr uint32_t kMissionVehiclePrice = 30;
constexpr uint8_t kLeavesKind = 7;
// A vehicle's chance in a hundred of resisting each step of the take-over blast's ring: it is stunned
// instead, until a later step turns it. The turrets have none.
constexpr uint8_t kTakeOverStunChance = 50;

// The missions' timed messages, which a broken object of kind 7 posts to the first player one after
// another: texts 1 to 58 of the table (entry 0 is never posted).
void plant_mission_messages(CartridgeWriter& w) {
    for (uint32_t k = 0; k <= kMessageSequenceLength; ++k)
        kiln::write32(w.data(), kMessageSequenceTexts + 4 * k, w.text("REPORT " + std::to_string(k)));
}

// A play step's record, as the match start, the players' set-up and the level start read it.
struct Mission {
    uint32_t game_type;
    uint32_t limit;
    uint8_t computer_tanks;
    uint32_t music;
    uint8_t computer_units = 0;  // the most vehicles at once of each computer side
    bool skipped = false;
    uint32_t level = cartridge::kLevel;
    // Not 0: the players' tanks start with the take-over blast, and its ring's scale is this word
    // over the code data's divisor (kTakeOverDivisor), cut to an integer.
    uint32_t take_over = 0;
};

uint32_t step_record(CartridgeWriter& w, const Mission& m) {
    std::vector<uint32_t> words(cartridge::kStepRecordSize / 4, 0);
    auto put8 = [&](uint32_t at, uint8_t v) {
        const uint32_t shift = 24 - 8 * (at % 4);
        words[at / 4] = (words[at / 4] & ~(0xFFu << shift)) | uint32_t{v} << shift;
    };
    words[0x00 / 4] = 0;  // a play step
    words[0x04 / 4] = m.level;
    words[0x08 / 4] = m.game_type;
    put8(0x0C, m.computer_tanks);
    // The team of each start row: the players' rows 0 and 1 on team 0, the computers' rows 2 and 3
    // each on its own, row 4 on the players' side.
    for (uint8_t row = 0; row < 5; ++row) put8(0x0D + row, row == 2 || row == 3 ? row : 0);
    // Each row's most vehicles at once: the players' rows 0 and 1, then the computers'.
    for (uint8_t row = 0; row < 5; ++row) put8(0x12 + row, row < 2 ? 3 : m.computer_units);
    // Roster 0 for every row; no set-up word and no items of the computer's sides.
    words[0x50 / 4] = m.limit;
    // The vehicle types a player may choose and the level loads: those of the modes, 0 to 10.
    words[0x54 / 4] = (1u << cartridge::kModeVehicleTypes) - 1;
    words[0x58 / 4] = (1u << cartridge::kModeVehicleTypes) - 1;
    // The take-over's resistance: a vehicle's chance in a hundred of being only stunned for a while
    // at each step of the ring that reaches it, and the stun's length in seconds; a turret's chance
    // of being only confused and the confusion's length (a turret hears the ring once).
    words[0x5C / 4] = m.take_over;
    if (m.take_over != 0) put8(0x60, kTakeOverStunChance), put8(0x61, 1);
    put8(0x64, m.skipped ? 1 : 0);
    words[0x6C / 4] = m.music;
    // The constants take words in host order; the records' bytes are laid over them as the game reads.
    return w.constant(words);
}

// The players' panels of the missions, which the vehicle choice opens: four elements that draw nothing
// (kind 1), the fourth the content the game puts in, and no input masks or handlers; each list and its
// records follow the screen record, before the next panel's.
void plant_mission_panels(CartridgeWriter& w) {
    for (uint32_t panel : cartridge::kMissionPanelScreens) {
        const uint32_t list = panel + 0x20, masks = list + 0x50, handlers = masks + 0x1C;
        w.put_elements(list, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
        const uint32_t words[] = {0, list, w.colours(), masks, handlers, 0, 0};
        for (uint32_t i = 0; i < 7; ++i) kiln::write32(w.data(), panel + 4 * i, words[i]);
    }
}

// How the missions' sides are eased: the factor the players' vehicle parameters are multiplied by and
// the computers' divided by. Without the computers' help it is 1 whatever the retries; with it, 1 for
// the first two tries of a mission and then a quarter more with each retry, up to twice as strong.
void plant_mission_ease(CartridgeWriter& w) {
    using namespace cartridge;
    kiln::writef32(w.data(), kMissionEase[0], 1.0f);
    for (uint32_t k = 1; k < std::size(kMissionEase); ++k)
        kiln::writef32(w.data(), kMissionEase[k], 1.0f + 0.25f * static_cast<float>(k));
}

// What a vehicle costs in the missions, the only rule sets that charge for one: all of a side's
// credits at a mission's start (the campaign's first start gives it 30), so that the first vehicle
// lost leaves the side out of the mission.
void plant_vehicle_prices(CartridgeWriter& w) {
    for (uint32_t t = 0; t < cartridge::kVehicleTypes; ++t)
        kiln::write32(w.data(), kVehicleTypeTable + kVehicleTypeSize * t + kVehicleTypePrice, kMissionVehiclePrice);
}

// A text of the image at a fixed place, ended by its zero.
void put_text(CartridgeWriter& w, uint32_t at, std::string_view chars) {
    w.put_chars(at, chars);
    kiln::write8(w.data(), at + static_cast<uint32_t>(chars.size()), 0);
}

// The pages' scripts, which the game writes as they run, in the data beside the pages (the
// cartridge's region of written records has no room for them): a behaviour for each line to choose
// and for each counting element's chain of steps. The steps are read only, among the constants.
class ScriptSpace {
public:
    // A behaviour: its chain of steps, then what A runs.
    uint32_t behaviour(uint32_t chain, uint32_t on_a = 0) {
        const uint32_t at = take(20);
        const uint32_t words[] = {chain, 0, on_a, 0, 0};
        for (uint32_t i = 0; i < 5; ++i) kiln::write32(w_.data(), at + 4 * i, words[i]);
        return at;
    }
    // A chain of routine steps (kind 7), each run until its routine reports it done; the last one
    // ends the chain.
    uint32_t routine_steps(const std::vector<uint32_t>& routines) {
        std::vector<uint32_t> steps;
        for (uint32_t routine : routines) steps.push_back(w_.constant({7u << 16, 0, routine, 0}));
        for (size_t k = 0; k + 1 < steps.size(); ++k) kiln::write32(w_.data(), steps[k] + 12, steps[k + 1]);
        return steps.front();
    }
    explicit ScriptSpace(CartridgeWriter& w) : w_(w) {}

private:
    uint32_t take(uint32_t bytes) {
        const uint32_t at = next_;
        next_ += bytes;
        if (next_ > cartridge::kMissionScriptsEnd)
            throw std::length_error("The mission pages' scripts outgrow their space");
        return at;
    }
    CartridgeWriter& w_;
    uint32_t next_ = cartridge::kMissionScripts;
};

// The mission result pages of one player and of two: the choice page, whose won and lost texts and
// lines the game fills in before it opens it, and the figures' page, whose counters count up to the
// mission's figures one after another.
//
// The choice page's list lies where the game patches it, ended by a zero word before the page's
// record: the heading (whose first word the game writes), the progress code the won pages leave,
// the outcome, and two lines to choose between, the first (save the position, or try again) and,
// beside it, the second (go on without saving, or give up to the front end). The figures' page shows
// each player's score, kills and items taken, and the time; its two elements that the won pages show
// and the lost ones hide are the bonus line and the level's time to beat.
struct MissionPages {
    uint32_t choice, choice_list, figures;
    uint32_t outcome, first_line, second_line;  // the choice page's elements the game patches
    uint32_t bonus;                             // the figures' page's first one it shows or hides
    uint32_t players;
};
constexpr MissionPages kMissionPages[] = {
    {cartridge::kMissionChoicePage, cartridge::kMissionChoiceList, cartridge::kMissionFiguresPage, 6, 9, 11, 7, 1},
    {cartridge::kMissionChoicePage2, cartridge::kMissionChoiceList2, cartridge::kMissionFiguresPage2, 8, 11, 13, 10, 2},
};

void plant_mission_pages(CartridgeWriter& w, ScriptSpace& scripts, const MissionPages& p) {
    using namespace cartridge;
    const uint32_t panel = w.constant({0x01180090, 0x182840FF});
    const uint32_t masks = w.constant({0x00000800 | ui::kStickUp | 0x00000200 | ui::kStickLeft,
                                       0x00000400 | ui::kStickDown | 0x00000100 | ui::kStickRight, 0, 0,
                                       ui::kButtonStart | ui::kButtonA, 0, 0});
    std::vector<Element> choice(p.second_line + 1, Element{1, 0, 0, 0});
    choice[0] = {3, 0, 20, 20, panel};
    choice[1] = {4, 0, 40, 30, kMissionHeadingText};
    choice[2] = {4, 0, 40, 130, w.text("CODE")};
    choice[3] = {4, 0, 120, 130, kProgressCodeText};
    choice[p.outcome] = {6, 0x01, 160, 50, kLostText};
    choice[p.first_line] = {4, 0x90, 40, 170, kMissionRetryText, scripts.behaviour(0, kMissionSavePrompt)};
    choice[p.second_line] = {4, 0x10, 200, 170, kMissionQuitText, scripts.behaviour(0, kMissionResultLeave)};
    w.put_elements(p.choice_list, choice);
    kiln::write32(w.data(), p.choice_list + 16 * static_cast<uint32_t>(choice.size()), 0);
    w.screen(p.choice, p.choice_list, masks);
    kiln::write32(w.data(), p.choice + 0x10, w.constant({0, kUiFocusPrev, kUiFocusNext, 0, 0}));

    // The first player's score counts the page's figures one after another: its counters and the
    // time, then, on a won page, the bar's drop to the total before the mission and its growth to the
    // total after. With two players the second's score counts its own counters beside the first's,
    // and each counter waits until both players' counters before it have arrived.
    std::vector<uint32_t> first = {kResultCountA, kResultCountB, kResultCountC};
    std::vector<uint32_t> second;
    if (p.players == 2) {
        first = {kResultCountA,         kResultCountABothDone, kResultCountB,
                 kResultCountBBothDone, kResultCountC,         kResultCountCBothDone};
        second = {kResultCountAP1,       kResultCountABothDone, kResultCountBP1,
                  kResultCountBBothDone, kResultCountCP1,       kResultCountCBothDone};
    }
    for (uint32_t routine :
         {kResultCountTime, kResultBarMayStart, kResultBarDrop, kResultBarGrow, kResultBarSetFinished})
        first.push_back(routine);
    const uint32_t counts[2] = {scripts.behaviour(scripts.routine_steps(first)),
                                second.empty() ? 0 : scripts.behaviour(scripts.routine_steps(second))};
    std::vector<Element> figures;
    const uint32_t labels[] = {w.text("SCORE"), w.text("KILLS"), w.text("ITEMS")};
    const uint32_t records[] = {kResultCounterA, kResultCounterB, kResultCounterC};
    for (uint32_t k = 0; k < 3; ++k) {
        const auto y = static_cast<int16_t>(70 + 15 * k);
        figures.push_back({4, 0, 40, y, labels[k]});
        // Counter A is a word a player, B and C a halfword.
        for (uint32_t e = 0; e < p.players; ++e)
            figures.push_back({8, 0, static_cast<int16_t>(160 + 60 * e), y,
                               w.constant({records[k] + (k == 0 ? 4 : 2) * e, k == 0 ? 0u : 0x00300000u}),
                               k == 0 ? counts[e] : 0});
    }
    figures.push_back({4, 0, 40, 115, w.text("TIME")});
    figures.resize(p.bonus, Element{1, 0, 0, 0});
    // The bonus line, which the won pages show, goes once the bar has counted the bonus in.
    figures.push_back({1, 0, 40, 145, w.text("BONUS"),
                       scripts.behaviour(scripts.routine_steps({kResultBarFinished, kUiStepSetKind1}))});
    figures.push_back({1, 0, 280, 145, kResultFirstTime});
    figures.push_back({4, 0, 160, 115, kResultTimeText});
    // The bar: an icon for each share of the total it stands at.
    figures.push_back({23, 0, 40, 165, kResultBarDraw});
    const uint32_t list = p.figures - 16 * static_cast<uint32_t>(figures.size());
    w.put_elements(list, figures);
    w.screen(p.figures, list, w.constant({0, 0, 0, 0, 0, 0, 0}));
}

// The bar's icon, which the bar draws once for each share of its total: an 8 x 8 intensity square,
// its texels among the read-only records (and packed on the cartridge). Its record is the game's.
void plant_bar_icon(CartridgeWriter& w) {
    using namespace cartridge;
    constexpr uint16_t kSide = 8;
    const std::vector<uint8_t> texels(kSide * kSide, 0xFF);
    const std::vector<uint8_t> packed = lzari_compress(texels);
    w.rom().put_bytes(kResultBarIconRom, packed);
    // No start forgets the record: a picture loaded into one match's heap would keep texels that the
    // next match's heap gives to others.
    kiln::write32(w.data(), kResultBarIcon + image::kTexels, w.texels(texels));
    kiln::write8(w.data(), kResultBarIcon + image::kFormat, 4);  // intensity
    kiln::write8(w.data(), kResultBarIcon + image::kSize, 1);    // 8-bit
    for (uint32_t field : {image::kWidth, image::kHeight, image::kStripWidth, image::kStripHeight})
        kiln::write16(w.data(), kResultBarIcon + field, kSide);
    kiln::write32(w.data(), kResultBarIcon + image::kCartStart, 0xB0000000u + kResultBarIconRom);
    kiln::write32(w.data(), kResultBarIcon + image::kCartEnd,
                  0xB0000000u + kResultBarIconRom + static_cast<uint32_t>(packed.size()));
}

void plant_mission_results(CartridgeWriter& w) {
    using namespace cartridge;
    put_text(w, kMissionHeadingText, "Your MISSION");
    put_text(w, kMissionGoOnText, "GO ON");
    put_text(w, kMissionSaveText, "SAVE");
    put_text(w, kMissionRetryText, "TRY AGAIN");
    put_text(w, kMissionQuitText, "QUIT");
    put_text(w, kResultTimeFormats[0], "%d:%02d");
    put_text(w, kResultTimeFormats[1], "%d:%02d:%02d");
    // The bar's rates a UI frame (its drop and its growth, an icon's worth each), the bounds of their
    // conversions to unsigned, and the bar icons' scale; the scores' rates are the screens segment's,
    // as the players' pages count with them too.
    for (uint32_t at : kResultBarRates) kiln::writef32(w.data(), at, 25.0f);
    for (uint32_t at : kResultBarBounds) kiln::writef32(w.data(), at, 2147483648.0f);
    kiln::writef32(w.data(), kResultBarIconScale, 1.0f);
    plant_bar_icon(w);
    ScriptSpace scripts(w);
    for (const MissionPages& p : kMissionPages) plant_mission_pages(w, scripts, p);
}

// The take-over blast and what it makes. Its ring grows from 100 to 8,000 about the firing vehicle
// over 30 frames, white to blue, and carries the blast out as it grows (its byte +0x2A). Its roll
// (random_scatter) keeps the whole chance the step record gives as far as the ring's edge. A turret
// taken over hears it at full volume and smokes from half its height; one only confused would show
// its mark 20 above. The billboards of a change of sides each take the whole draw's range, and the
// flashes that carry a vehicle's change are drawn with a matrix that starts as the identity.
void plant_take_over(CartridgeWriter& w) {
    using namespace cartridge;
    uint8_t* d = w.data();
    kiln::writef32(d, kTakeOverDivisor, 1.0f);
    const uint32_t ring[] = {5,
                             0xFFFFFFC0,
                             0x4080FFC0,
                             0x2040FF00,
                             0x10208000,
                             kiln::f32_bits(100.0f),
                             kiln::f32_bits(8000.0f),
                             kiln::f32_bits(0.2f),
                             kiln::f32_bits(0.1f),
                             30,
                             0x0100u << 16 | 0x0100u,
                             200,
                             stage::kNoSecondModel,
                             0};
    for (uint32_t i = 0; i < std::size(ring); ++i) kiln::write32(d, kTakeOverEffect + 4 * i, ring[i]);
    constexpr uint32_t kScatter = 0x80072280;
    const float scatter[] = {1.0f, 1.0f, 2147483648.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < std::size(scatter); ++i) kiln::writef32(d, kScatter + 4 * i, scatter[i]);
    constexpr uint32_t kCapture = 0x80075D9C;
    const float capture[] = {1.0f, 2.0f, 1.0f, 20.0f};
    for (uint32_t i = 0; i < std::size(capture); ++i) kiln::writef32(d, kCapture + 4 * i, capture[i]);
    kiln::writef32(d, billboard::kRateScale, 1.0f);
    for (uint32_t i = 0; i < 16; ++i) kiln::writef32(d, flash::kMatrixTemplate + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
}

}  // namespace

void plant_campaign(CartridgeWriter& w) {
    using namespace cartridge;
    plant_mission_ease(w);
    plant_vehicle_prices(w);
    plant_mission_messages(w);
    // No progress code waits to be restored when the first mission starts.
    kiln::write32(w.data(), kPendingMissionState + 4, static_cast<uint32_t>(kNothingPending));
    // Level 3's second bank of the missions, which the level start reads in their stead of the modes'
    // second bank: one area with the missions' goal, a zone on the first player's way ahead from the
    // first place of its start row, which wins the mission for the player who reaches it (the
    // missions set no score to reach first).
    BankBuilder bank;
    bank.area_count = 1;
    std::vector<uint8_t> goal = {0x10, kMissionGoalHalfSize, kMissionGoalHalfSize, 0};
    goal.resize(16, 0);
    bank.instances.push_back({kMissionGoal.first, 0, kMissionGoal.second, 0, bank.record(goal)});
    // The computers' vehicle makers, of the sides of start rows 2 and 3 (teams 2 and 3): two of row
    // 2's on either side of the players' way, which share their record and so the count of vehicles
    // they make, and one of row 3's beyond the goal; all facing the first player's start. A mission
    // whose step record lets a computer side have no vehicle at once has them make none.
    auto maker = [&](uint8_t row, uint16_t count) {
        return bank.record(vehicle_maker({.mode = kMakerMode,
                                          .state = kMakerValue,
                                          .slot = row,
                                          .count = count,
                                          .types = kMakerTypes,
                                          .interval = kMakerInterval,
                                          .alive = 1}));
    };
    const uint32_t row2 = maker(2, kMakerCount), row3 = maker(3, kMakerCount);
    for (auto [x, y, record] : {std::tuple{-2000, -1800, row2}, {-3000, -1800, row2}, {-2500, -800, row3}})
        bank.instances.push_back({static_cast<int16_t>(x), 0, static_cast<int16_t>(y), 0x8000, record});
    // On the first player's way to the goal, a breakable object of the kind that, broken, starts the
    // missions' timed messages (its main, debris, broken and damaged looks one small model).
    const uint16_t look = bank.model({kPlainSubpart}, -50, -50, 50, 50, 0, 100);
    std::vector<uint8_t> leaves(0x14, 0);
    leaves[0] = 0x0F;
    for (uint32_t at : {2u, 4u, 6u, 0xAu})
        leaves[at] = static_cast<uint8_t>(look >> 8), leaves[at + 1] = static_cast<uint8_t>(look);
    leaves[8] = kLeavesKind;
    bank.instances.push_back(
        {kMissionGoal.first, 0, static_cast<int16_t>(kMissionGoal.second - 500), 0, bank.record(leaves)});
    bank.areas = {{static_cast<uint16_t>(bank.instances.size()), 0, -4000, 0, -4000, 4000, 400, 4000}};
    w.rom().put_bytes(kMissionBankRom, bank.compressed());
    const uint32_t missions[] = {
        step_record(w, {kCampaignGameType, 0, 3, kCommandMusic}),
        step_record(w, {kCampaignGameType, 0, 3, kCommandMusic, 1}),
        step_record(w, {kCampaignGameType, 0, 3, kCommandMusic, kTakeOverUnits, false, kDrivers, kTakeOverScaleWord}),
    };
    const uint32_t skipped = step_record(w, {kCampaignGameType, 0, 3, kCommandMusic, 0, true});
    for (uint32_t s = 0; s < kMissionSteps; ++s)
        kiln::write32(w.data(), kMissionStepTable + 4 * s, s < kCampaignMissions ? missions[s] : skipped);
    plant_mission_panels(w);
    plant_mission_results(w);
    put_text(w, kMissionSubtitle, "REACH THE GAP'S GATE");
    plant_take_over(w);
}

}  // namespace game::testing
