// The cartridge's screens segment (cartridge_writer.hpp): the front end's title, menu and control
// pages, the match settings they leave, the match's opening pages, and the HUD and radar of play.
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/match_setup.hpp"
#include "match/match_start.hpp"
#include "match/progress_code.hpp"
#include "objects/pickups.hpp"
#include "screens/screens.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

// The screens from the title to a match: the title (root of submode 0 with a controller), whose
// Start opens the game-mode menu; there left and right step through the game's modes and A or
// Start goes on with the chosen mode, as the menus of a real cartridge do. The control pages
// that the game's start-up fills (one per port) have the elements it fills.
void plant_front_end(CartridgeWriter& w) {
    using namespace cartridge;
    const uint32_t colours = w.constant({0xFFFFFFFF, 0xFFD040FF, 0x80A0FFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    w.set_screen_tables(colours, w.constant({0, 0, 0, 0, 0}));
    const uint32_t start_or_a = ui::kButtonStart | ui::kButtonA;
    const uint32_t menu_masks =
        w.constant({0, 0, 0, 0, start_or_a, 0x00000200 | ui::kStickLeft, 0x00000100 | ui::kStickRight});
    const uint32_t style = w.constant({0, 0x3F800000, 0x3F800000});
    const uint32_t big = w.constant({0, 0x40000000, 0x40000000});
    const uint32_t backdrop = w.constant({0x01180090, 0x182840FF});

    const uint32_t title = w.element_list({
        {3, 0, 20, 40, backdrop},
        {2, 0, 0, 0, big},
        {6, 0x10, 160, 70, w.text("HARROWMARK")},
        {2, 0, 0, 0, style},
        {6, 0x10, 160, 100, w.text("CINDER FRONT UNBOUND")},
        {6, 0x90, 160, 160, w.text("PRESS START"), w.input_script(kUiOpenScreen80118124)},
    });
    w.screen(kTitleScreen, title, menu_masks);

    // The modes' names where the mode line looks them up; the match starts with the chosen mode, on
    // the cartridge's level, with the four sides the settings name.
    const std::pair<uint32_t, const char*> names[] = {
        {0x80118590, "CAMPAIGN"}, {0x8011859C, "BASES"}, {0x801185A8, "BATTLE"}, {0x801185B4, "HUNT"},
        {0x801185BC, "CARRY"},    {0x801185C4, "DUEL"},  {0x801185D0, "TIMED"},  {0x801185DC, "TAG"},
    };
    for (auto [at, name] : names) w.put_chars(at, name);
    kiln::write32(w.data(), kModeChoice, kFirstMode);
    // The match settings the menus leave: player 1 at the first pad, so that a user who starts a
    // match plays it, and three computer sides, each side on a team of its own, on the cartridge's
    // level (the soak's scenarios set their own count).
    kiln::write8(w.data(), kPlayerCountSetting, 1);
    kiln::write32(w.data(), kLevelSetting, kLevel);
    // Pickups on: the menus' choice, which the match's settings take at its start.
    kiln::write32(w.data(), cartridge::kItemsChoice, 1);
    kiln::write32(w.data(), pickup::kItemsSetting, 1);
    // The options' three-way choice on its middle value: the missions index the sides' parameter
    // blocks by it, and none lies before the first.
    kiln::write32(w.data(), kDifficultyWord, 2);
    for (uint32_t k = 0; k < 4; ++k) {
        kiln::write32(w.data(), kSlotKindSetting + 4 * k, 2);
        kiln::write32(w.data(), kSlotTeamSetting + 4 * k, k + 1);
        kiln::write32(w.data(), kSlotLevelSetting + 4 * k, 1);
        kiln::write32(w.data(), kSlotValueSetting + 4 * k, 0);
    }
    // Up and down move between the player line, the mode line, the options line, the password
    // line, the demo line, the pak line and the intro line. A on the mode line starts the match with
    // the settings as they stand; A on one of the others leaves the menu by the game's own way, its
    // exit code, to the side screen and the vehicle choice, to the options page, to the password page
    // (cartridge_front_end.cpp) or to the demonstration sequence (cartridge_sequence.cpp); A on the
    // intro line plays the game's first sequence, after which the game goes back to the title. The
    // mode's text is the third element after the player line's, where the three-player rule puts it.
    // Only the lines are selectable (flag 0x10); the others take the third colour. The band's script
    // clears the exit code that a page left when the menu comes back, then waits for the next one.
    const uint32_t leave = w.writable(48 + 20 + 8);
    const uint32_t band_record = leave + 48 + 20;
    const uint32_t leave_words[] = {7 << 16,
                                    0,
                                    kUiStepRectOpaque,
                                    leave + 16,
                                    7 << 16,
                                    0,
                                    kUiGetExitCode,
                                    leave + 32,
                                    7 << 16,
                                    0,
                                    kFunc800C08E0,
                                    0,
                                    leave,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0x00F00018,
                                    0x304870FF};
    for (uint32_t i = 0; i < 19; ++i) kiln::write32(w.data(), leave + 4 * i, leave_words[i]);
    // The mode menu's backdrop reaches further down than the title's, over its last line.
    const uint32_t menu_backdrop = w.constant({0x011800A0, 0x182840FF});
    const uint32_t menu = w.element_list({
        {3, 0, 20, 40, menu_backdrop},
        {2, 0, 0, 0, style},
        {6, 0x01, 160, 60, w.text("GAME MODE")},
        {3, 0, 40, 110, band_record, leave + 48},
        {4, 0x10, 60, 90, w.text("PLAYERS"), w.input_script(kUiSetExit4Sound, kUiPlayerCountPrev, kUiPlayerCountNext)},
        {8, 0x01, 160, 90, w.constant({kPlayerCountSetting, 0x00400000})},
        {4, 0x90, 60, 114, w.text("MODE"), w.input_script(kLevelPagesReturn, kUiModeChoicePrev, kUiModeChoiceNext)},
        {4, 0x01, 160, 114, 0x801185A8},
        {4, 0x10, 60, 138, w.text("OPTIONS"), w.input_script(kUiSetExit1)},
        {4, 0x10, 60, 152, w.text("PASSWORD"), w.input_script(kUiSetExit2)},
        {4, 0x10, 60, 166, w.text("DEMO"), w.input_script(kUiSetExit5)},
        {4, 0x10, 60, 180, w.text("PAK"), w.input_script(kUiSetExit3)},  // the save's load (cartridge_pak.cpp)
        {4, 0x10, 60, 194, w.text("INTRO"), kIntroLineScript},           // cartridge_sequence.cpp
    });
    // The intro line's script record, written as the menu's own are: no steps, and A plays the intro.
    const uint32_t intro_words[] = {0, 0, kUiPlaySequenceFirst, 0, 0};
    for (uint32_t i = 0; i < 5; ++i) kiln::write32(w.data(), kIntroLineScript + 4 * i, intro_words[i]);
    w.screen(kModeMenuScreen, menu,
             w.constant({0x00000800 | ui::kStickUp, 0x00000400 | ui::kStickDown, 0, 0, start_or_a,
                         0x00000200 | ui::kStickLeft, 0x00000100 | ui::kStickRight}));
    kiln::write32(w.data(), kModeMenuScreen + 0x10, w.constant({0, kUiFocusPrev, kUiFocusNext, 0, 0}));

    // The control pages: a style, nine pairs of an action's label and its button, padding, and the
    // preset's name as the 25th element, where the start-up names the preset.
    for (uint32_t port = 0; port < 4; ++port) {
        const uint32_t list = w.writable(16 * 26);
        for (uint32_t e = 0; e < 25; ++e) {
            const uint32_t at = list + 16 * e;
            kiln::write8(w.data(), at, e == 0 ? 2 : e <= 18 || e == 24 ? 4 : 19);
            kiln::write32(w.data(), at + 8, e == 0 ? style : e <= 18 || e == 24 ? 0 : colours);
            kiln::write16(w.data(), at + 2, static_cast<uint16_t>(e <= 18 ? 40 + 120 * ((e - 1) % 2) : 40));
            kiln::write16(w.data(), at + 4, static_cast<uint16_t>(e <= 18 ? 30 + 16 * ((e - 1) / 2) : 200));
        }
        w.screen(kControlPages + 0x1C0 * port, list, menu_masks, port);
    }
    // The control presets' labels and buttons.
    const uint32_t label = w.text("ACTION"), button = w.text("BUTTON");
    for (uint32_t table : kPresetTables)
        for (uint32_t i = 0; i < 9; ++i) {
            kiln::write32(w.data(), table + 8 * i, label);
            kiln::write32(w.data(), table + 8 * i + 4, button);
        }
    // The preset the start-up gives every pad: its first action, the primary weapon's (the label the
    // control map starts from), on A; then the camera's mount (the map's fourth word) on R and the
    // view's switch between the player's vehicles (its fifth) on L, buttons the match has no other
    // use for; the secondary weapon (its second) on the pad's left and its charge, which pressed
    // alone steps to the next secondary weapon held, (its third) on the pad's right. The match reads
    // each pad direction together with its C button, so these also answer C-left and C-right, which
    // the match has no other use for; C-up and C-down stay free.
    constexpr uint32_t kR = 0x0010, kPadLeft = 0x0200, kPadRight = 0x0100;
    constexpr uint32_t kSecondarySlot = 1, kChargeSlot = 2, kMountSlot = 3, kSwitchSlot = 4;
    const uint32_t fire_label = kFireLabel;
    w.put_chars(fire_label, "FIRE");
    const uint32_t mount_label = w.text("VIEW"), switch_label = w.text("SWITCH");
    const uint32_t secondary_label = w.text("WEAPON"), charge_label = w.text("CHARGE");
    const uint32_t r = w.text("R"), l = w.text("L"), left = w.text("LEFT"), right = w.text("RIGHT");
    const std::pair<uint32_t, uint32_t> preset[] = {
        {fire_label, button}, {mount_label, r}, {switch_label, l}, {secondary_label, left}, {charge_label, right}};
    for (uint32_t i = 0; i < std::size(preset); ++i) {
        kiln::write32(w.data(), kPresetTables[0] + 8 * i, preset[i].first);
        kiln::write32(w.data(), kPresetTables[0] + 8 * i + 4, preset[i].second);
    }
    // The action table pairs each label with its word of the control map, the button table each
    // button's label with its mask; both end in an empty pair.
    const std::pair<uint32_t, uint32_t> actions[] = {{fire_label, 0},
                                                     {mount_label, kMountSlot},
                                                     {switch_label, kSwitchSlot},
                                                     {secondary_label, kSecondarySlot},
                                                     {charge_label, kChargeSlot},
                                                     {0, 0xFFFF}};
    const std::pair<uint32_t, uint32_t> buttons[] = {
        {ui::kButtonA, button}, {kR, r}, {ui::kButtonL, l}, {kPadLeft, left}, {kPadRight, right}, {0, 0}};
    for (uint32_t i = 0; i < std::size(actions); ++i) {
        kiln::write32(w.data(), kActionTable + 8 * i, actions[i].first);
        kiln::write32(w.data(), kActionTable + 8 * i + 4, actions[i].second << 16);
        kiln::write32(w.data(), kButtonTable + 8 * i, buttons[i].first);
        kiln::write32(w.data(), kButtonTable + 8 * i + 4, buttons[i].second);
    }
    const char* const preset_names[] = {"PAD 1", "PAD 2", "PAD 4", "PAD 3"};
    for (uint32_t i = 0; i < 4; ++i) w.put_chars(kPresetNames[i], preset_names[i]);
}

// The match's opening pages: the level's notice, the banner that waits for a press, and the
// information page with the level's title and the mode's subtitle. The game writes their texts,
// times, kinds and positions into these pages' elements at fixed addresses, so the lists are
// placed there rather than among the cartridge's own records.
void plant_match_intro(CartridgeWriter& w) {
    using namespace cartridge;
    const uint32_t style = w.constant({0, 0x3F800000, 0x3F800000});
    const uint32_t panel = w.constant({0x011800A0, 0x101828E0});
    const uint32_t no_masks = w.constant({0, 0, 0, 0, 0, 0, 0});
    // A wrapped text's record: the text the game names, the wrapping width and the line height.
    auto wrapped = [&](uint32_t record) {
        kiln::write16(w.data(), record + 4, 240);
        kiln::write16(w.data(), record + 6, 10);
    };
    for (uint32_t record : {kNoticeTextRecord, kInfoFirstTextRecord, kInfoSecondTextRecord}) wrapped(record);

    // The text takes the colour table's first colour: with none of its own it would be drawn in the
    // panel's.
    w.put_elements(kNoticeElements, {{2, 0, 0, 0, style}, {3, 0, 20, 60, panel}, {9, 0x10, 40, 80, kNoticeTextRecord}});
    w.screen(kNoticeScreen, kNoticeElements, no_masks);
    w.put_elements(kBannerElements, {{3, 0, 20, 60, panel}, {6, 0x10, 160, 100, w.text("PRESS A")}});
    w.screen(kBannerScreen, kBannerElements, no_masks);
    // The information page: its style, then the title element and the two text elements whose
    // fields the game writes where the page's list puts them.
    w.put_elements(kInfoElements, {{2, 0, 0, 0, style},
                                   {6, 0x10, 160, 14, 0},
                                   {9, 0, 40, 30, kInfoFirstTextRecord},
                                   {9, 0, 40, 45, kInfoSecondTextRecord}});
    w.screen(kInfoScreen, kInfoElements, no_masks);
    // The pause opens the page beside its menu, as a page of its own, for the whole pause: A or Start,
    // which take the menu's way out, close it as well (the opening pages' end clears every page).
    kiln::write32(w.data(), kInfoScreen + 0x0C, w.constant({0, 0, ui::kButtonStart | ui::kButtonA, 0, 0, 0, 0}));
    kiln::write32(w.data(), kInfoScreen + 0x10, w.constant({0, 0, 0, 0, kUiResultCloseTree}));
    // The titles the information page names, the level's texts and the mode's subtitle.
    const std::pair<uint32_t, std::string_view> texts[] = {
        {kInfoTitleMoving, "MISSION"},         {kInfoTitleFixed, "PAUSED"},
        {kLevelTitle, "CINDER GAP"},           {kLevelLongText, "FOUR SIDES MEET IN THE GAP."},
        {kModeSubtitle, "LAST SIDE STANDING"},
    };
    for (auto [at, chars] : texts) {
        w.put_chars(at, chars);
        kiln::write8(w.data(), at + chars.size(), 0);
    }
    // The pages' times in steps of the screens' clock of play: the notice three seconds, the
    // information page ten, long enough to read its texts before the match goes on by itself.
    kiln::writef32(w.data(), kIntroPageTimeConstant, 90.0f);
    kiln::writef32(w.data(), kIntroTextTimeConstant, 300.0f);
}

// The match's HUDs of one to four views and the radar. The game wires the HUD's elements at fixed
// addresses (its numbers, icons and bar) and shows or hides the slot-B elements by their place in the
// list; the radar screen's first element holds the radar's place, sized by the level's map picture,
// and draws the map and its blips through the radar's draw routine. Every view's screen draws its
// view's markers over the picture (element 0) and its player's status beside the numbers (element
// 1), both through routines of the game; the bar's element runs the bar's update as its script, a
// step that never finishes, so the bar follows the player's hit points every frame.
void plant_hud(CartridgeWriter& w) {
    using namespace cartridge;
    const uint32_t no_masks = w.constant({0, 0, 0, 0, 0, 0, 0});
    const uint32_t slot_b_panel = w.constant({0x00300010, 0x203040C0});
    // The step is read only; each bar's record of its script (the step it starts on and the one it
    // is at) lies in its list's room after the list's end, which no routine reads.
    const uint32_t bar_step = w.constant({7 << 16, 0, kHudBarUpdate, 0});
    kiln::write32(w.data(), bar_step + 12, bar_step);
    auto bar_script = [&](uint32_t list, uint32_t elements) {
        const uint32_t record = list + 16 * elements + 8;
        kiln::write32(w.data(), record, bar_step);
        kiln::write32(w.data(), record + 4, 0);
        return record;
    };
    // Elements 0-12 of the one-view screen; kind 1 draws nothing. The bar (element 2) draws its
    // record's picture as far as the player's hit points go. The counts (kind 8) have the texts'
    // colour class, the table's first colour: without one they would be drawn in the colour the list
    // set last, the dark of slot B's panel.
    const Element one_view[] = {
        {23, 0, 0, 0, kHudMarkersDraw},
        {23, 0, 290, 40, kHudStatusDraw},
        {16, 0, 20, 20, 0, bar_script(kOneViewElements, 13)},
        {1, 0, 0, 0},
        {1, 0, 240, 200, slot_b_panel},
        {1, 0, 244, 204},
        {8, 0x10, 264, 204},
        {1, 0, 280, 204},
        {1, 0, 0, 0},
        {1, 0, 0, 0},
        {8, 0x10, 40, 204},
        {14, 0, 20, 204},
        {8, 0x10, 300, 20},
    };
    w.put_elements(kOneViewElements, one_view);
    w.screen(kOneViewScreen, kOneViewElements, no_masks);
    const uint32_t radar = w.element_list({{23, 0, 30, 160, kRadarDraw}});
    w.screen(kRadarScreen, radar, no_masks);
    // The split screens' HUDs, one screen per view, their lists just before their records: the two
    // views' as the one view's but for slot C, which only one view shows, in the top and bottom
    // halves; the quarters' (three and four views) with the bar at element 2, slot B's panel, number
    // and icon at 3 to 5 (a special weapon shows them, the panel drawing its record), slot A at 7 and
    // 8, in the quarter each screen stands for.
    for (uint32_t k = 0; k < 2; ++k) {
        std::vector<Element> half(std::begin(one_view), std::end(one_view) - 1);
        for (Element& el : half) el.y = static_cast<int16_t>(el.y / 2 + 120 * k);
        half[0].y = 0;
        const uint32_t list = kTwoViewScreens[k] - kTwoViewListBefore;
        half[2].script = bar_script(list, static_cast<uint32_t>(half.size()));
        w.put_elements(list, half);
        w.screen(kTwoViewScreens[k], list, no_masks);
    }
    // The status of the left quarters reads rightwards from its element, the right quarters' ends
    // left of it.
    const Element quarter[] = {
        {23, 0, 0, 0, kHudMarkersDraw},
        {23, 0, 10, 24, kHudStatusDraw},
        {16, 0, 10, 10},
        {1, 0, 96, 96, slot_b_panel},
        {8, 0x10, 120, 100},
        {1, 0, 100, 100},
        {1, 0, 0, 0},
        {1, 0, 10, 100},
        {8, 0x10, 20, 100},
    };
    for (uint32_t k = 0; k < 4; ++k) {
        std::vector<Element> view(std::begin(quarter), std::end(quarter));
        for (Element& el : view) {
            el.x = static_cast<int16_t>(el.x + 160 * (k % 2));
            el.y = static_cast<int16_t>(el.y + 120 * (k / 2));
        }
        view[0].x = view[0].y = 0;
        if (k % 2 == 1) view[1].x = 300;
        const uint32_t list = kQuarterScreens[k] - kQuarterListBefore;
        view[2].script = bar_script(list, static_cast<uint32_t>(view.size()));
        w.put_elements(list, view);
        w.screen(kQuarterScreens[k], list, no_masks);
    }
}

// The pause menu: its three ways out, resume first, where the pause opens with the focus on the
// resume item's element. The pad's up and down move the focus between them (not the stick, which a
// player may still hold from play); A or Start takes the focused way.
void plant_pause(CartridgeWriter& w) {
    using namespace cartridge;
    w.put_chars(kResumeItem, "RESUME");
    constexpr uint32_t kPadUp = 0x0800, kPadDown = 0x0400;
    const uint32_t masks = w.constant({kPadUp, kPadDown, 0, 0, ui::kButtonStart | ui::kButtonA, 0, 0});
    const uint32_t panel = w.constant({0x00A00060, 0x182840E0});
    const uint32_t list = w.element_list({
        {3, 0, 80, 80, panel},
        {6, 0x10, 160, 90, w.text("PAUSED")},
        {6, 0x90, 160, 110, kResumeItem, w.input_script(kPauseActionResume)},
        {6, 0x10, 160, 125, w.text("RESTART"), w.input_script(kPauseActionRestart)},
        {6, 0x10, 160, 140, w.text("QUIT"), w.input_script(kPauseActionToFrontEnd)},
    });
    w.screen(kPauseScreen, list, masks);
    kiln::write32(w.data(), kPauseScreen + 0x10, w.constant({0, kUiFocusPrev, kUiFocusNext, 0, 0}));
}

// The result pages: a heading for the whole match, whose centred lines after its title the game
// fills with each player's won or lost, and a page per player, whose elements 7 to 10 the game
// points at the player's counters A, B and C and time text. The game writes into these lists, so
// each lies just before its page's record, ended by the record's first word, as the opening pages'
// lists do. A page's counters show one after another, each counting up to its value once the one
// before it has arrived: their elements draw nothing until their scripts turn them into a number (A,
// B, C) or a text (the time). A or Start on the heading takes the match back to the title.
void plant_result_pages(CartridgeWriter& w) {
    using namespace cartridge;
    w.put_chars(kWonText, "WON");
    w.put_chars(kLostText, "LOST");
    const uint32_t no_masks = w.constant({0, 0, 0, 0, 0, 0, 0});
    const uint32_t heading_masks = w.constant({0, 0, 0, 0, ui::kButtonStart | ui::kButtonA, 0, 0});
    const uint32_t panel = w.constant({0x01180090, 0x182840FF});
    // The records of the pages' scripts, which the game writes (the step each is at), in the room
    // after the first two headings' records.
    uint32_t record = kResultScriptRooms[0].first;
    auto room = [&](uint32_t bytes) {
        if (record + bytes > kResultScriptRooms[0].second && record < kResultScriptRooms[1].first)
            record = kResultScriptRooms[1].first;
        if (record + bytes > kResultScriptRooms[1].second)
            throw std::length_error("The result pages' scripts outgrow their room");
        for (uint32_t k = 0; k < bytes; k += 4) kiln::write32(w.data(), record + k, 0);
        record += bytes;
        return record - bytes;
    };
    // The step each counter's script starts on, and the one it is at.
    auto script_record = [&](uint32_t first) {
        const uint32_t at = room(8);
        kiln::write32(w.data(), at, first);
        return at;
    };
    // The heading's title takes its way back with its first handler.
    auto input_record = [&](uint32_t handler) {
        const uint32_t at = room(20);
        kiln::write32(w.data(), at + 8, handler);
        return at;
    };
    for (uint32_t players = 1; players <= 4; ++players) {
        std::vector<Element> heading = {{3, 0, 20, 20, panel},
                                        {4, 0x90, 40, 30, w.text("RESULTS"), input_record(kUiRequestFrontendStart)}};
        for (uint32_t p = 0; p < players; ++p)
            heading.push_back({6, 0x10, static_cast<int16_t>(70 + 60 * p), 50, kLostText});
        const uint32_t list = kResultHeadings[players - 1] - 16 * static_cast<uint32_t>(heading.size());
        w.put_elements(list, heading);
        w.screen(kResultHeadings[players - 1], list, heading_masks);
    }
    // The counters' records: A is a word per player, B and C a halfword each.
    for (uint32_t p = 0; p < 4; ++p) {
        kiln::write16(w.data(), kResultCounterRecords[1] + 8 * p + 4, 0x30);
        kiln::write16(w.data(), kResultCounterRecords[2] + 8 * p + 4, 0x30);
    }
    // The counters' scripts: steps (read only) of a routine each, chained; a counter's chain waits
    // for the one before it, shows its element and counts. The time's text, counted, ends at its
    // element rather than starting there.
    auto chain = [&](std::initializer_list<uint32_t> routines) {
        std::vector<uint32_t> steps;
        for (uint32_t routine : routines) steps.push_back(w.constant({7 << 16, 0, routine, 0}));
        for (size_t k = 0; k + 1 < steps.size(); ++k) kiln::write32(w.data(), steps[k] + 12, steps[k + 1]);
        return steps.front();
    };
    const uint32_t scripts[4] = {
        chain({kUiStepSetKind8, kResultCountA}),
        chain({kResultCountADone, kUiStepSetKind8, kResultCountB}),
        chain({kResultCountBDone, kUiStepSetKind8, kResultCountC}),
        chain({kResultCountCDone, kResultCountCDone2, kUiStepSetKind4, kResultCountTime, kUiStepSetKind5}),
    };
    // The scores' rates a step of the screens' clock, which the players' pages and the missions'
    // share, and the conversions' bounds. A score grows by whole messages of 2,500 points (the
    // missions' seconds left, or a side that has not lost): 40 a step counts one in about two
    // seconds, as long as the time's count takes; 1 a step would keep a page counting for minutes.
    for (uint32_t rate : kResultCountRates) kiln::writef32(w.data(), rate, 40.0f);
    for (uint32_t bound : kResultCountBounds) kiln::writef32(w.data(), bound, 2147483648.0f);
    const uint32_t labels[3] = {w.text("A"), w.text("B"), w.text("C")};
    for (uint32_t page : kResultPages) {
        const uint32_t list = page - 16 * 11;
        w.put_elements(list, {
                                 {3, 0, 20, 70, panel},
                                 {4, 0, 40, 80, w.text("PLAYER")},
                                 {4, 0, 40, 100, labels[0]},
                                 {4, 0, 40, 115, labels[1]},
                                 {4, 0, 40, 130, labels[2]},
                                 {4, 0, 40, 145, w.text("TIME")},
                                 {1, 0, 0, 0},
                                 {1, 0, 120, 100, 0, script_record(scripts[0])},
                                 {1, 0, 120, 115, 0, script_record(scripts[1])},
                                 {1, 0, 120, 130, 0, script_record(scripts[2])},
                                 {1, 0, 120, 145, 0, script_record(scripts[3])},
                             });
        w.screen(page, list, no_masks);
    }
}

// The players' panels, which the vehicle choice opens once a vehicle is lost: two elements that draw
// nothing (kind 1), the second the content the game puts in, no input masks, and as the screen's
// frame routine the one of the part of the screen the panel is for, which closes it once the game
// asks for that part's panel to close (a vehicle chosen). The game writes into the lists, so each follows its screen record, before the next panel's; the last
// panel's record is followed by the HUDs' gates, the views' marker counts and blink timer and the
// players' colours, so its list lies in the room the panel before it leaves after its own.
void plant_panels(CartridgeWriter& w) {
    using namespace cartridge;
    const uint32_t masks = w.constant({0, 0, 0, 0, 0, 0, 0});
    constexpr uint32_t kFrameRoutines[4] = {kPlayerPanelFrame0, kPlayerPanelFrame1, kPlayerPanelFrame2,
                                            kPlayerPanelFrame3};
    // The part of the screen each panel is for: the first player's of one to three and of four, the
    // second's of two and of four, the third's of four (and the second's of three), the third's of three.
    constexpr uint32_t kPanelParts[std::size(kPanelScreens)] = {0, 1, 0, 1, 2, 3};
    constexpr uint32_t kListBytes = 0x30;
    for (uint32_t k = 0; k < std::size(kPanelScreens); ++k) {
        const uint32_t handlers = w.constant({kFrameRoutines[kPanelParts[k]], 0, 0, 0, 0});
        const uint32_t panel = kPanelScreens[k];
        const bool last = k + 1 == std::size(kPanelScreens);
        const uint32_t list = last ? kPanelScreens[k - 1] + 0x20 + kListBytes : panel + 0x20;
        w.put_elements(list, {{1, 0, 0, 0}, {1, 0, 0, 0}});
        const uint32_t words[] = {0, list, w.colours(), masks, handlers, 0, 0};
        for (uint32_t i = 0; i < 7; ++i) kiln::write32(w.data(), panel + 4 * i, words[i]);
    }
}

}  // namespace

void plant_screens(CartridgeWriter& w) {
    plant_front_end(w);
    plant_match_intro(w);
    plant_hud(w);
    plant_pause(w);
    plant_result_pages(w);
    plant_panels(w);
}

}  // namespace game::testing
