// The cartridge's front-end pages segment (cartridge_writer.hpp): the way from the game-mode menu's
// player line through the side screen (a panel per port: a side and an option for each player, the
// computer sides beside them) and the vehicle choice (a page per participant) to the match, and the
// records these pages name at the game's fixed addresses. Between them the pages draw every element
// kind the screen system has and run every kind of element script step that leaves its screen open.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/match_start.hpp"
#include "match/progress_code.hpp"
#include "screens/frontend.hpp"
#include "screens/screens.hpp"
#include "sprites/sprites.hpp"
#include "system/codes.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/lzari_encoder.hpp"
#include "testing/progress_code_fixture.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game::testing {

namespace {

using namespace cartridge;

// The pages' written records (element lists, behaviours, steps, the records the routines write) go
// into gaps of the front end's data that lie among the records the routines name and that no routine
// names itself; the shared writable region of the cartridge is too small for them.
class Gaps {
public:
    explicit Gaps(CartridgeWriter& w, std::span<const std::pair<uint32_t, uint32_t>> gaps = kFrontEndGaps)
        : w_(w), gaps_(gaps.begin(), gaps.end()) {}
    uint32_t take(uint32_t bytes) {
        const uint32_t size = (bytes + 15) & ~15u;
        for (auto& [next, end] : gaps_) {
            if (next + size > end) continue;
            const uint32_t at = next;
            next += size;
            return at;
        }
        throw std::length_error("The front end's pages outgrow their gaps");
    }

    uint32_t words(std::initializer_list<uint32_t> values) {
        const uint32_t at = take(4 * static_cast<uint32_t>(values.size()));
        uint32_t i = 0;
        for (uint32_t v : values) kiln::write32(w_.data(), at + 4 * i++, v);
        return at;
    }
    uint32_t text(std::string_view chars) {
        const uint32_t at = take(static_cast<uint32_t>(chars.size()) + 1);
        w_.put_chars(at, chars);
        kiln::write8(w_.data(), at + chars.size(), 0);
        return at;
    }
    uint32_t list(std::initializer_list<Element> elements) {
        const uint32_t at = take(16 * static_cast<uint32_t>(elements.size() + 1));
        w_.put_elements(at, std::span(elements.begin(), elements.size()));
        return at;
    }
    // A behaviour record: its script's first step and the element's three input routines.
    uint32_t behaviour(uint32_t first_step, uint32_t on_a = 0, uint32_t on_left = 0, uint32_t on_right = 0) {
        return words({first_step, 0, on_a, on_left, on_right});
    }
    // A chain of script steps {kind, parameter}, each followed by the next; `loop` makes the last
    // step go back to the first.
    uint32_t steps(std::initializer_list<std::pair<uint16_t, uint32_t>> chain, bool loop = false) {
        const uint32_t first = take(16 * static_cast<uint32_t>(chain.size()));
        uint32_t at = first, i = 0;
        for (auto [kind, parameter] : chain) {
            const bool last = ++i == chain.size();
            kiln::write16(w_.data(), at, kind);
            kiln::write32(w_.data(), at + 8, parameter);
            kiln::write32(w_.data(), at + 12, last ? (loop ? first : 0) : at + 16);
            at += 16;
        }
        return first;
    }

private:
    CartridgeWriter& w_;
    std::vector<std::pair<uint32_t, uint32_t>> gaps_;
};

// A screen record with its own input masks and handlers, placed at (x, y).
void page(CartridgeWriter& w, uint32_t at, uint32_t elements, uint32_t masks, uint32_t handlers, int16_t x = 0,
          int16_t y = 0) {
    const uint32_t words[] = {0,
                              elements,
                              w.colours(),
                              masks,
                              handlers,
                              static_cast<uint16_t>(x),
                              static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16};
    for (uint32_t i = 0; i < 7; ++i) kiln::write32(w.data(), at + 4 * i, words[i]);
}

void put_words(CartridgeWriter& w, uint32_t at, std::initializer_list<uint32_t> words) {
    uint32_t i = 0;
    for (uint32_t v : words) kiln::write32(w.data(), at + 4 * i++, v);
}

void put_text(CartridgeWriter& w, uint32_t at, std::string_view chars) {
    w.put_chars(at, chars);
    kiln::write8(w.data(), at + chars.size(), 0);
}

// A picture at one of the game's own records that the front end's start after play forgets (the
// portrait's frame, the level cursor: the start names them among its menu records), and that the
// other starts keep: the front end's map picture, its texels among the read-only records and none on
// the cartridge, so that once forgotten it draws nothing. With texels on the cartridge a page would
// load it into that start's heap, which the title's start begins again without forgetting it, and a
// page drawn then would show what the heap has since given to another picture.
void put_forgotten_picture(CartridgeWriter& w, uint32_t record) {
    for (uint32_t i = 0; i < kPictureRecordSize; i += 4)
        kiln::write32(w.data(), record + i, kiln::read32(w.data(), kFrontMapPicture + i));
    kiln::write32(w.data(), record + image::kCartStart, 0);
    kiln::write32(w.data(), record + image::kCartEnd, 0);
}

constexpr uint32_t kUp = 0x0800 | ui::kStickUp, kDown = 0x0400 | ui::kStickDown;
constexpr uint32_t kLeft = 0x0200 | ui::kStickLeft, kRight = 0x0100 | ui::kStickRight;
constexpr uint16_t kRoutine = 7;

// Step kinds of the element scripts.
enum StepKind : uint16_t { kWait, kRandomWait, kMove, kMoveX, kMoveY, kDrop, kAnimate, kCall };

// The side screen and its port panels. The side screen's own script sets the panels up, waits until
// every player's panel is confirmed and then opens the vehicle choice over it; it first clears the
// exit code that the menu left, which would keep the panels from reading their pads.
void plant_side_screen(CartridgeWriter& w, Gaps& gaps, uint32_t style, uint32_t swatch) {
    const std::pair<uint32_t, std::string_view> labels[] = {
        {0x8011D9E8, "PLAYER"}, {0x8011D9F0, "COMPUTER"}, {0x8011D9FC, "NORMAL"}, {0x8011DA04, "HARD"},
        {0x8011DA10, "EASY"},   {0x8011DA1C, "GREEN"},    {0x8011DA28, "RED"},    {0x8011DA34, "BLUE"},
        {0x8011DA40, "YELLOW"}, {0x8011DA4C, "SOUTH"},    {0x8011DA58, "NORTH"},  {0x8011DA64, "NONE"},
        {ui::kTextOn, "ON"},    {ui::kTextOff, "OFF"},
    };
    for (auto [at, chars] : labels) put_text(w, at, chars);
    const uint32_t backdrop = gaps.words({0x01180090, 0x182840FF});
    const uint32_t script = gaps.behaviour(gaps.steps({{kRoutine, kUiStepRectOpaque},
                                                       {kRoutine, kSideScreenSetup},
                                                       {kRoutine, kSideScreenFrame},
                                                       {kRoutine, kSideScreenNextPage}}));
    const uint32_t list = gaps.list({
        {3, 0, 20, 20, backdrop, script},
        {2, 0, 0, 0, style},
        {6, 0x10, 160, 28, w.text("SIDES")},
        {3, 1, 40, 200, swatch},
        {1, 0, 0, 0},
        {3, 1, 100, 200, swatch},
        {3, 1, 160, 200, swatch},
        {1, 0, 0, 0},
        {3, 1, 220, 200, swatch},
    });
    const uint32_t none = w.constant({0, 0, 0, 0, 0, 0, 0});
    page(w, frontend::kSideScreen, list, none, w.constant({0, 0, 0, 0, 0}));

    // Editing: up and down move between the option and the side, left and right change the focused
    // one, A confirms, Z holds the side screen under a note while a panel is still unconfirmed; once
    // confirmed, B takes it back.
    put_words(w, kSideEditingMasks, {kUp, kDown, ui::kButtonZ, 0, ui::kButtonA, kLeft, kRight});
    put_words(w, kSideEditingHandlers, {0, kUiFocusPrev, kUiFocusNext, 0, kSideScreenWait});
    put_words(w, ui::kConfirmedMasks, {0, 0, 0, ui::kButtonB, 0, 0, 0});
    put_words(w, kSideConfirmedHandlers, {0, 0, 0, kSidePanelUnlock, 0});
    const uint32_t option = gaps.behaviour(0, kSidePanelConfirm, kSidePanelJoinPrev, kSidePanelJoin);
    const uint32_t side = gaps.behaviour(0, kSidePanelConfirm, kSidePanelPrev, kSidePanelNext);
    // The note that holds the side screen, over which B resumes it: a count in its hidden element's
    // record grows while it shows.
    constexpr uint32_t kSideHeldNote = 0x8011D3EC, kCountGrowth = 0x80073CE4;
    kiln::writef32(w.data(), kCountGrowth, 1.0f);
    page(w, kSideHeldNote,
         gaps.list({{3, 0, 60, 100, w.constant({0x00C80028, 0x101828E0})},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 108, w.text("SIDES HELD  B: GO ON")},
                    {1, 0, 0, 0, gaps.words({0, 0, 0, 0}), gaps.behaviour(gaps.steps({{kRoutine, kUiDataAdvance}}))}}),
         w.constant({0, 0, ui::kButtonB, 0, 0, 0, 0}), w.constant({0, 0, 0, 0, kSideScreenResume}));
    for (uint32_t port = 0; port < 4; ++port) {
        const uint32_t panel_list = gaps.list({
            {2, 0, 0, 0, style},
            {4, 0x10, 0, 0, 0},
            {4, 0x10, 0, 20, w.text("OPTION")},
            {4, 0x90, 0, 35, 0, option},
            {4, 0x10, 0, 55, 0, side},
        });
        page(w, kSidePanels[port], panel_list, kSideEditingMasks, kSideEditingHandlers,
             static_cast<int16_t>(24 + 72 * port), 60);
    }
}

// The vehicle choice: the shared page, whose script opens a page per participant, waits until every
// player has chosen and opens the level page; and the participants' pages, which show the chosen type's
// portrait and, by turns, its ratings as five models circling under a camera.
void plant_vehicle_choice(CartridgeWriter& w, Gaps& gaps, uint32_t style, uint32_t swatch) {
    // Twelve types. A type's five "ratings" are the vehicle types its side's makers choose among,
    // which the pages show as models: the type at the choice's start keeps the record every match
    // reads without a choice (all zero); the others put the cartridge's vehicle types in turns after
    // the first, type 0, and carry a colour each.
    const std::array<std::string_view, 12> names = {"SCOUT",  "RAKE",  "WARDEN", "CINDER", "MOTH",    "BRACKEN",
                                                    "HOLLOW", "TALON", "EMBER",  "GRAVEL", "SPINDLE", "HARROW"};
    for (uint32_t i = 0; i < names.size(); ++i) {
        const uint32_t entry = kVehicleEntries + 12 * i;
        kiln::write32(w.data(), entry, i);
        kiln::write32(w.data(), entry + 4, kFrontMapPicture);
        kiln::write32(w.data(), entry + 8, w.text(names[i]));
        if (i == 0) continue;
        const uint32_t type = kTankTypes + 36 * i;
        for (uint32_t r = 1; r < 5; ++r) kiln::write32(w.data(), type + 4 * r, (i + r) % 5);
        kiln::write32(w.data(), type + 0x14, 0x40A0C000u + (i << 24));
    }
    // The pages draw a rating's model by its vehicle type's front-end model word. The pages open from
    // the title, whose set-up leaves the model table as the last level start filled it, over a block
    // the front end has since taken back for its display lists: the word names 263, the table's last
    // entry, which no loader fills (the common bank's models go up to 262), so the table holds no
    // model there in the front end or after any level start, and the ratings draw their matrix only.
    for (uint32_t t = 0; t < kVehicleTypes; ++t) kiln::write32(w.data(), vehicle_type_at(t) + 0x6C, 263);
    // The entries of the four custom types that codes on the password page make, after the twelve.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t entry = kVehicleEntries + 12 * (12 + i);
        const char name[] = {'C', 'U', 'S', 'T', 'O', 'M', ' ', static_cast<char>('1' + i)};
        kiln::write32(w.data(), entry, 12 + i);
        kiln::write32(w.data(), entry + 4, kFrontMapPicture);
        kiln::write32(w.data(), entry + 8, w.text(std::string_view(name, sizeof name)));
    }
    // The portrait's frame is the level's picture too; every scale is 1.
    put_forgotten_picture(w, kPortraitFrame);
    for (uint32_t at : kPortraitScales) kiln::writef32(w.data(), at, 1.0f);
    const uint8_t colours[12] = {0xE0, 0x30, 0x30, 0x30, 0x60, 0xE0, 0x30, 0xC0, 0x40, 0xE0, 0xC0, 0x30};
    for (uint32_t i = 0; i < 12; ++i) kiln::write8(w.data(), kSideColourTable + i, colours[i]);
    // The ratings' models circle at radius 40 about a point 150 in front of the camera, a turn in
    // some eight seconds.
    kiln::writef32(w.data(), kOrbitConstants[0], 40.0f);
    kiln::writef32(w.data(), kOrbitConstants[1], -100.0f);
    kiln::writef32(w.data(), kOrbitConstants[2], -50.0f);
    kiln::writef32(w.data(), kOrbitConstants[3], 270.0f);

    // Choosing: left and right step through the types, A chooses, Z holds the pages under a note
    // while a player still chooses; once chosen, B takes it back.
    put_words(w, kChoosingMasks, {kLeft, kRight, ui::kButtonZ, ui::kButtonA, 0, 0, 0});
    put_words(w, kChoosingHandlers, {0, kTankSelectPrev, kTankSelectNext, kTankSelectConfirm, kTankSelectMenuOpen});
    // The note stands alone, so its NOTICE line's action can open the notice over it and stay open
    // itself; B leaves the notice by the exit code its script waits for.
    constexpr uint32_t kVehiclesHeldNote = 0x8011C33C, kNotice = 0x8011A898;
    page(w, kVehiclesHeldNote,
         gaps.list({{3, 0, 60, 100, w.constant({0x00C80028, 0x101828E0})},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 108, w.text("VEHICLES HELD  B: GO ON")},
                    {4, 0x90, 130, 120, gaps.text("NOTICE"), gaps.behaviour(0, kUiActionOpenA898)}}),
         w.constant({0, 0, ui::kButtonB, 0, ui::kButtonA, 0, 0}), w.constant({0, 0, 0, 0, kTankSelectMenuClose}));
    page(w, kNotice,
         gaps.list({{3, 0, 60, 140, gaps.words({0x00C80028, 0x101828E0}),
                     gaps.behaviour(gaps.steps({{kRoutine, kUiGetExitCode}, {kRoutine, kUiStepRectOpaque}, {8, 0}}))},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 152, w.text("NO WARRANTY  B: BACK")}}),
         w.constant({0, 0, ui::kButtonB, 0, 0, 0, 0}), w.constant({0, 0, 0, 0, kUiSetExit1B}));
    put_words(w, kChosenHandlers, {0, 0, 0, kTankSelectUnready, 0});

    const uint32_t camera = w.constant({0, 0x42200000, 0, 0, 0, 0xC3160000});  // eye (0, 40, 0) to (0, 0, -150)
    const uint32_t end_list = w.constant({0xDF000000, 0});
    const uint32_t views = gaps.steps({{kRoutine, kTankSelectViewPicture},
                                       {kWait, w.constant({0x42700000})},
                                       {kRoutine, kTankSelectViewStats},
                                       {kWait, w.constant({0x42700000})}},
                                      true);
    for (uint32_t p = 0; p < 4; ++p) {
        uint32_t models[5];
        for (uint32_t& m : models) m = gaps.words({0, 0, 0, 0});
        const uint32_t list = gaps.list({
            {2, 0, 0, 0, style},
            {3, 1, 4, 30, swatch},
            {4, 0x10, 4, 40, w.text("TYPE")},
            {23, 0, 36, 90, kTankSelectDrawPortrait, gaps.behaviour(views)},
            {1, 0, 0, 0, camera, gaps.behaviour(gaps.steps({{kRoutine, kTankSelectOrbit}}))},
            {1, 0, 0, 0, end_list},
            {1, 0, 0, 0, models[0]},
            {1, 0, 0, 0, models[1]},
            {1, 0, 0, 0, models[2]},
            {1, 0, 0, 0, models[3]},
            {1, 0, 0, 0, models[4]},
            {1, 0, 0, 0, end_list},
            {1, 0, 8, 150, kWeaponIcons[0] + 4 * p},
            {1, 0, 40, 150, kWeaponIcons[1] + 4 * p},
            // The entry as a number and the chosen type's word in hexadecimal.
            {8, 0x10, 4, 170, w.constant({kSelectedEntries + p, 0x00500000})},
            {8, 0x10, 4, 182, w.constant({kSlotValueSetting + 4 * p, 0x80000000})},
            {6, 0x90, 36, 125, 0},
        });
        page(w, kVehiclePages[p], list, kChoosingMasks, kChoosingHandlers, static_cast<int16_t>(4 + 78 * p), 40);
    }

    // The shared page's animated pictures: one that cycles through whole pictures, the other through
    // parts of the menu font's image; both animations are played by script steps.
    const uint32_t frames = w.constant({kFrontMapPicture, kFontImages[0], kFrontMapPicture});
    const uint32_t cycling = gaps.words({0x41200000, 0x41200000, 0x00000003, frames, 0});
    const uint32_t cells = w.constant({0x00000000, 0x00100010, 0x00100000, 0x00100010});
    const uint32_t parts = gaps.words({0x40A00000, 0x40A00000, 0x00000002, w.constant({kFontImages[0]}), cells});
    kiln::writef64(w.data(), kAnimationRepeatStep, 1.0);
    const uint32_t backdrop = gaps.words({0x01180090, 0x182840FF});
    const uint32_t script = gaps.behaviour(gaps.steps({{kRoutine, kUiStepRectOpaque},
                                                       {kRoutine, kTankSelectOpen},
                                                       {kRoutine, kTankSelectFinishCheck},
                                                       {kRoutine, kUiStepRectOpaque},
                                                       {kRoutine, kLevelPageOpen}}));
    const uint32_t loop = gaps.steps({{kAnimate, w.constant({0})}});
    const uint32_t twice_then_move = gaps.steps({{kAnimate, w.constant({0x00020000})},
                                                 {kRandomWait, w.constant({0x41200000, 0x41A00000})},
                                                 {kMove, w.constant({0x41F00000, 0x010E0010})},
                                                 {kMoveX, w.constant({0x41F00000, 0x01180000})},
                                                 {kMoveY, w.constant({0x41F00000, 0x00000018})},
                                                 {kDrop, w.constant({0x3F800000, 0xC0000000, 0x00000018})}});
    const uint32_t list = gaps.list({
        {3, 0, 0, 0, backdrop, script},
        {2, 0, 0, 0, style},
        {6, 0x10, 160, 20, w.text("VEHICLES")},
        {3, 1, 40, 220, swatch},
        {1, 0, 0, 0},
        {3, 1, 100, 220, swatch},
        {3, 1, 160, 220, swatch},
        {1, 0, 0, 0},
        {3, 1, 220, 220, swatch},
        {18, 0, 290, 12, cycling, gaps.behaviour(loop)},
        {18, 0, 250, 12, parts, gaps.behaviour(twice_then_move)},
        // The other ways to draw a text and a picture: right-aligned and centred both ways, a
        // picture by its corner, centred across and both ways, through a record, with the fourth
        // set-up, its upper left quarter with either set-up, and a colour of its own.
        {5, 0x10, 316, 200, w.text("L: NEXT PAGE")},
        {7, 0x10, 160, 228, w.text("A: CHOSEN  B: BACK")},
        {19, 0, 0, 0, w.constant({0xC0C0FFFF})},
        {10, 0, 4, 4, kFrontMapPicture},
        {11, 0, 60, 4, kFrontMapPicture},
        {12, 0, 100, 20, kFrontMapPicture},
        {13, 0, 120, 4, w.constant({kFrontMapPicture})},
        {15, 0, 160, 4, kFrontMapPicture},
        {16, 0, 200, 4, w.constant({kFrontMapPicture, 0x00000000, 0x00100010})},
        {17, 0, 220, 4, w.constant({kFrontMapPicture, 0x00000000, 0x00100010})},
    });
    page(w, ui::kNextPage, list, w.constant({0, 0, 0, 0, 0, 0, 0}), w.constant({0, 0, 0, 0, 0}));
}

// The sliders' bar: bright intensity texels, as wide as the loudest volume's bar.
void plant_slider_picture(CartridgeWriter& w) {
    using namespace cartridge;
    const std::vector<uint8_t> texels(kSliderPictureWidth * kSliderPictureHeight, 0xE0);
    const std::vector<uint8_t> packed = lzari_compress(texels);
    w.rom().put_bytes(kSliderTexelsRom, packed);
    kiln::write32(w.data(), kSliderPicture + image::kTexels, w.texels(texels));
    kiln::write8(w.data(), kSliderPicture + image::kFormat, 4);  // intensity
    kiln::write8(w.data(), kSliderPicture + image::kSize, 1);    // 8-bit
    kiln::write16(w.data(), kSliderPicture + image::kWidth, kSliderPictureWidth);
    kiln::write16(w.data(), kSliderPicture + image::kHeight, kSliderPictureHeight);
    kiln::write16(w.data(), kSliderPicture + image::kStripWidth, kSliderPictureWidth);
    kiln::write16(w.data(), kSliderPicture + image::kStripHeight, kSliderPictureHeight);
    kiln::write32(w.data(), kSliderPicture + image::kCartStart, 0xB0000000u + kSliderTexelsRom);
    kiln::write32(w.data(), kSliderPicture + image::kCartEnd,
                  0xB0000000u + kSliderTexelsRom + static_cast<uint32_t>(packed.size()));
}

// The options page (the sound screen): the music's and the effects' volumes with their sliders,
// which its per-frame routine moves as left or right is held, the three-way choice and the two
// switches, each changed by its line's buttons, the line that saves them on the Controller Pak, the
// control pages' line and the about page's; B goes back to the menu. The two notes about holding a button are hidden once the page runs.
void plant_options(CartridgeWriter& w, Gaps& gaps, uint32_t style) {
    const std::pair<uint32_t, std::string_view> texts[] = {
        {kOptionsHint, "HOLD LEFT OR RIGHT"},
        {kMusicLine, "MUSIC"},
        {kEffectsLine, "EFFECTS"},
        {kChoiceTexts[0], "EASY"},
        {kChoiceTexts[1], "NORMAL"},
        {kChoiceTexts[2], "HARD"},
    };
    for (auto [at, chars] : texts) put_text(w, at, chars);
    // The sliders' rates: a held right moves a volume by two steps of the clock a frame, a held left
    // back by as much, and the effects' slider clicks every three steps.
    kiln::writef32(w.data(), kSliderRates[0], -2.0f);
    kiln::writef32(w.data(), kSliderRates[1], 3.0f);
    kiln::writef32(w.data(), kSliderRates[2], -2.0f);
    // The volumes the sound's start plays at, in the sliders' units (a 360th of the driver's): the
    // effects' 20,525 and the music's 12,603. The front end's start places the sliders by them; at 0
    // they would show nothing while the game plays aloud.
    kiln::write8(w.data(), ui::kEffectsVolume, 57);
    kiln::write8(w.data(), ui::kMusicVolume, 35);
    plant_slider_picture(w);
    // A slider's bar shows its volume + 11 columns of the bar's picture from x 17 of the page's origin;
    // the game puts the mark after the bar at volume + 28 and the arrow at volume + 32.
    const uint32_t frames = w.constant({kFrontMapPicture, kFontImages[0]});
    constexpr int16_t kO = kOptionsOrigin;
    auto slider = [&](int16_t y, uint32_t line) {
        return std::array<Element, 4>{{
            {4, 0x10, 40 - kO, y, line},
            {16, 0, 17, y, gaps.words({kSliderPicture, 0x00000000, 0x000B0000u | kSliderPictureHeight})},
            {1, 0, 28, y, gaps.words({0x40A00000, 0x40A00000, 0x00000002, frames, 0})},
            {4, 0x01, 32, y, w.text("<")},
        }};
    };
    auto effects = slider(80, kEffectsLine);
    const auto music = slider(60, kMusicLine);
    effects[0].flags = 0x90;
    const uint32_t toggle_a = gaps.behaviour(0, kUiToggle80117EC0), toggle_b = gaps.behaviour(0, kUiToggle80117EC8);
    const uint32_t choice = gaps.behaviour(0, 0, kUiChoice3Prev, kUiChoice3Next);
    // Its backdrop reaches below its last line, the hint under ABOUT; its script clears the exit
    // code that the menu left, which would keep the page from reading the pad.
    const uint32_t backdrop = gaps.words({0x011800C8, 0x182840FF});
    std::vector<Element> list = {
        {3, 0, 20 - kO, 20, backdrop, gaps.behaviour(gaps.steps({{kRoutine, kUiStepRectOpaque}}))},
        {2, 0, 0, 0, style},
        {6, 0x01, 160 - kO, 24, w.text("OPTIONS")},
        {6, 0x01, 160 - kO, 36, kOptionsHint},
    };
    // The set-up that follows play and a loaded save place the sliders and the switches' and the
    // choice's texts by their places in the list: the effects' line is element 26, the music's 30,
    // the choice's text 35 and the switches' 37 and 39.
    list.resize(kEffectsSliderLine, Element{1, 0, 0, 0});
    list.insert(list.end(), effects.begin(), effects.end());
    list.insert(list.end(), music.begin(), music.end());
    const Element lines[] = {
        {4, 0x10, 40 - kO, 110, w.text("HELP"), choice},
        {4, 0x01, 160 - kO, 110, kChoiceTexts[1]},
        {4, 0x10, 40 - kO, 125, w.text("PICKUPS"), toggle_a},
        {4, 0x01, 160 - kO, 125, ui::kTextOn},
        {4, 0x10, 40 - kO, 140, w.text("FREE AMMO"), toggle_b},
        {4, 0x01, 160 - kO, 140, ui::kTextOff},
        // A keeps the options on the Controller Pak, creating the game's file there first.
        {4, 0x10, 40 - kO, 160, w.text("SAVE"), gaps.behaviour(0, kPakRequestEnsureFile)},
        {4, 0x10, 40 - kO, 175, w.text("CONTROLS"), gaps.behaviour(0, kUiActionOpenB3E0)},
        {4, 0x10, 40 - kO, 190, w.text("ABOUT"), gaps.behaviour(0, kUiOpen8011FE9CLocked)},
        {6, 0x01, 160 - kO, 200, kOptionsHint},
    };
    list.insert(list.end(), std::begin(lines), std::end(lines));
    const uint32_t at = gaps.take(16 * static_cast<uint32_t>(list.size() + 1));
    w.put_elements(at, list);
    page(w, frontend::kSoundScreen, at, w.constant({kUp, kDown, ui::kButtonB, 0, ui::kButtonA, kLeft, kRight}),
         w.constant({kUiSoundScreenFrame, kUiFocusPrev, kUiFocusNext, 0, 0}), kO);
}

// The control pages that the options page's CONTROLS line opens, one per player beside each other
// (cartridge_screens.cpp plants their lists): up and down move among the actions and the preset's
// name, a button pressed on an action takes it over (the action that had it gets the other's), A,
// left and right on the preset's name step through the presets, Start ends the page, and Z holds the
// pages under a note that B takes away again. The CONTROLS screen under them opens them, waits until
// each has ended, and closes itself.
void plant_control_pages(CartridgeWriter& w, Gaps& gaps, uint32_t style) {
    constexpr uint32_t kPageOfPort = 0x8011DC60, kControlsScreen = 0x8011B3E0, kHeldNote = 0x8011A5C8;
    constexpr uint32_t kAssigned = ui::kButtonA | ui::kButtonB | 0x0020 | 0x0010;  // A, B, L, R
    constexpr uint32_t kPresetLine = 24;
    const uint32_t masks = w.constant({kUp, kDown, ui::kButtonStart, ui::kButtonZ, kAssigned, kLeft, kRight});
    const uint32_t handlers = w.constant({0, kUiFocusPrev, kUiFocusNext, kControlPageInput, kControlPageInput});
    const uint32_t assign = gaps.behaviour(0, kControlButtonAssign);
    const uint32_t preset =
        gaps.behaviour(0, kControlPagePresetInput, kControlPresetStepBack, kControlPresetStepForward);
    for (uint32_t port = 0; port < 4; ++port) {
        const uint32_t at = kControlPages + 0x1C0 * port;
        w.overrides(at + 0xC, 8, "the pages take their own input in place of the menus' masks and handlers");
        kiln::write32(w.data(), kPageOfPort + 4 * port, at);
        kiln::write32(w.data(), at + 0xC, masks);
        kiln::write32(w.data(), at + 0x10, handlers);
        const uint32_t list = kiln::read32(w.data(), at + 4);
        for (uint32_t pair = 0; pair < 9; ++pair) kiln::write32(w.data(), list + 16 * (1 + 2 * pair) + 12, assign);
        kiln::write8(w.data(), list + 16 + 1, 0x90);  // the first action has the focus
        kiln::write8(w.data(), list + 16 * kPresetLine + 1, 0x10);
        kiln::write32(w.data(), list + 16 * kPresetLine + 12, preset);
    }
    const uint32_t backdrop = gaps.words({0x01180090, 0x182840FF});
    const uint32_t script = gaps.behaviour(gaps.steps(
        {{kRoutine, kControlPagesOpen}, {kRoutine, kControlPagesFinish}, {kRoutine, kUiStepRectOpaque}, {8, 0}}));
    const uint32_t none = w.constant({0, 0, 0, 0, 0, 0, 0});
    page(w, kControlsScreen,
         gaps.list({{3, 0, 20, 20, backdrop, script},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 14, w.text("CONTROLS")},
                    {6, 0x01, 160, 222, w.text("START: DONE  Z: HOLD")}}),
         none, w.constant({0, 0, 0, 0, 0}));
    page(w, kHeldNote,
         gaps.list({{3, 0, 60, 100, w.constant({0x00C80028, 0x101828E0})},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 112, w.text("PAGES HELD  B: GO ON")}}),
         w.constant({0, 0, ui::kButtonB, 0, 0, 0, 0}), w.constant({0, 0, 0, 0, kControlPagesResume}));
}

// The about page that the options page's ABOUT line opens over it: B leaves it only once its script
// has unlocked it, a moment after it shows, while its panel clears, fades in and holds a count of
// frames; its MORE line opens a second page, whose lines each leave it by another of the game's
// actions (four set the exit code, the fifth the second one) and whose B leaves it too, and its
// CREDITS and THANKS lines open a note each over it, which B closes. Each page
// leaves by an exit code, which its own script clears before it closes the page.
void plant_about_pages(CartridgeWriter& w, uint32_t style) {
    constexpr uint32_t kAbout = 0x8011FE9C, kMore = 0x8011FFB4, kCredits = 0x801194BC, kThanks = 0x80118AAC;
    // Their records follow the title's and each page's own, up to the next record the game names.
    constexpr std::pair<uint32_t, uint32_t> kAfterPages[] = {{kTitleScreen + 0x1C, kAbout},
                                                             {kAbout + 0x1C, kMore},
                                                             {kMore + 0x1C, 0x8012008C},
                                                             {kThanks + 0x1C, kOptionsHint}};
    Gaps gaps(w, kAfterPages);
    constexpr uint32_t kFadeRate = 0x800732A0, kFadeLimit = 0x800732A4, kCountLimit = 0x800732AC,
                       kCountIncrement = 0x800732B0;
    kiln::writef32(w.data(), kFadeRate, 8.0f);
    kiln::writef32(w.data(), kFadeLimit, 247.0f);
    kiln::writef32(w.data(), kCountLimit, 10.0f);
    kiln::writef32(w.data(), kCountIncrement, 1.0f);
    auto leave_script = [&](uint32_t exit_code) {
        return gaps.behaviour(gaps.steps({{kRoutine, exit_code}, {kRoutine, kUiStepRectOpaque}, {8, 0}}));
    };
    const uint32_t b_only = w.constant({0, 0, ui::kButtonB, 0, ui::kButtonA, 0, 0});
    const uint32_t up_down = w.constant({kUp, kDown, ui::kButtonB, 0, ui::kButtonA, 0, 0});
    page(w, kAbout,
         gaps.list({{3, 0, 20, 20, gaps.words({0x01180090, 0x182840FF}), leave_script(kUiGetExitCode)},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 40, w.text("HARROWMARK"),
                     gaps.behaviour(gaps.steps({{kWait, w.constant({0x41A00000})}, {kRoutine, kUiUnlock8011FE9C}}))},
                    {6, 0x01, 160, 60, w.text("CINDER FRONT UNBOUND")},
                    {3, 0, 40, 90, gaps.words({0x00F00010, 0x304870FF}),
                     gaps.behaviour(gaps.steps({{kRoutine, kUiStepRectClear},
                                                {kRoutine, kUiStepRectFade},
                                                {kRoutine, kUiStepCount},
                                                {kRoutine, kUiReturnDone}}))},
                    {4, 0x90, 60, 120, w.text("MORE"), gaps.behaviour(0, kUiOpen8011FFB4)},
                    {4, 0x10, 60, 135, w.text("CREDITS"), gaps.behaviour(0, kUiActionOpen94BC)},
                    {4, 0x10, 60, 150, w.text("THANKS"), gaps.behaviour(0, kUiActionOpen8AAC)},
                    {6, 0x01, 160, 200, w.text("B: BACK")}}),
         up_down, w.constant({0, kUiFocusPrev, kUiFocusNext, 0, kUiLeave8011FE9C}));
    // The two notes open over the about page, which stays on show; B closes them.
    for (auto [at, text] : {std::pair{kCredits, "MADE FOR THE SOAK"}, std::pair{kThanks, "THANK YOU"}})
        page(w, at,
             gaps.list({{3, 0, 60, 160, w.constant({0x00C80028, 0x101828E0})},
                        {2, 0, 0, 0, style},
                        {6, 0x01, 160, 172, w.text(text)}}),
             b_only, w.constant({0, 0, 0, 0, 0}));
    page(w, kMore,
         gaps.list({{3, 0, 20, 20, gaps.words({0x01180090, 0x182840FF}), leave_script(kUiGetExitCode)},
                    {1, 0, 0, 0, 0, leave_script(kUiGetExitCodeB)},
                    {2, 0, 0, 0, style},
                    {6, 0x01, 160, 40, w.text("A SYNTHETIC CARTRIDGE")},
                    {4, 0x90, 60, 80, w.text("BACK"), gaps.behaviour(0, kUiActionExitA)},
                    {4, 0x10, 60, 95, w.text("BACK"), gaps.behaviour(0, kUiActionExitB)},
                    {4, 0x10, 60, 110, w.text("BACK"), gaps.behaviour(0, kUiActionExitC)},
                    {4, 0x10, 60, 125, w.text("BACK"), gaps.behaviour(0, kUiActionExitD)},
                    {4, 0x10, 60, 140, w.text("BACK"), gaps.behaviour(0, kUiActionExit2)},
                    {6, 0x01, 160, 200, w.text("B: BACK")}}),
         up_down, w.constant({0, kUiFocusPrev, kUiFocusNext, 0, kUiSetExit1B}));
}

// The password page: a keypad of 34 keys in four rows (eleven consonants, ten, ten digits and the
// plus, then ERASE and ENTER) laid out as the keypad's routines step between them, the entry, the
// message of a wrong text and the answer to a right one. A confirmed password leaves its answer on
// show for a moment, then the page closes itself; B goes back without one.
void plant_password_page(CartridgeWriter& w, Gaps& gaps, uint32_t style) {
    // The codes the game checks, "KD00" to "KD32"; code 27 unlocks the fourth vehicle type.
    for (uint32_t d = 0; d < kPasswordCodeCount; ++d) {
        const char code[] = {'K', 'D', static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
        kiln::write32(w.data(), kPasswordCodes + 4 * d, w.text(std::string_view(code, 4)));
    }
    const std::pair<uint32_t, std::string_view> texts[] = {
        {0x80121B14, "CODES ON"},          {0x80121B20, "SWITCHED"},       {0x80121B30, "SWITCHED"},
        {0x80121B40, "SWITCHED"},          {0x80121B4C, "SWITCHED"},       {0x80121B60, "SWITCHED"},
        {0x80121B70, "SEQUENCE"},          {0x80121B80, "SWITCHED"},       {0x80121B90, "SWITCHED"},
        {kProgressAnswer, "WELCOME BACK"}, {0x80121BB0, "SWITCHED"},       {0x80121BC0, "SWITCHED"},
        {0x80121BCC, "TYPE 3 OPEN"},       {0x80121BDC, "TYPE 4 OPEN"},    {0x80121BEC, "SWITCHED"},
        {0x80121BFC, "SWITCHED"},          {0x80121C0C, "SWITCHED"},       {0x80121C1C, "SWITCHED"},
        {0x80121C2C, "SWITCHED"},          {kPasswordError, "WRONG CODE"},
    };
    for (auto [at, chars] : texts) put_text(w, at, chars);
    // The answer's wrapping width and line height follow the record's text word.
    kiln::write16(w.data(), kPasswordResult + 4, 240);
    kiln::write16(w.data(), kPasswordResult + 6, 10);
    kiln::writef32(w.data(), kPasswordTimers[0], 0.0f);
    kiln::writef32(w.data(), kPasswordTimers[1], 90.0f);
    // The progress codes' alphabet is the keypad's 32 characters, so that every code can be typed; the
    // mixing taps are the ones the progress code tests invent, of the game's shape.
    w.put_chars(kProgressCodeAlphabet, kKeypadCharacters);
    for (uint32_t i = 0; i < kTestTaps.size(); ++i) kiln::write8(w.data(), kMixTapTable + i, kTestTaps[i]);
    put_text(w, kProgressCodeNoStepText, kTestNoCodeText);

    const uint32_t type = gaps.behaviour(0, kKeypadType, kKeypadLeft, kKeypadRight);
    const uint32_t erase = gaps.behaviour(0, kKeypadErase, kKeypadLeft, kKeypadRight);
    const uint32_t enter = gaps.behaviour(0, kPasswordConfirm, kKeypadLeft, kKeypadRight);
    const uint32_t backdrop = gaps.words({0x01180090, 0x182840FF});
    std::vector<Element> list = {
        {3, 0, 20, 20, backdrop, gaps.behaviour(gaps.steps({{kRoutine, kUiStepRectOpaque}}))},
        {2, 0, 0, 0, style},
        {6, 0x01, 160, 24, w.text("PASSWORD")},
    };
    const std::string_view rows[3] = {kKeypadCharacters.substr(0, 11), kKeypadCharacters.substr(11, 10),
                                      kKeypadCharacters.substr(21, 11)};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < rows[r].size(); ++k)
            list.push_back({4, static_cast<uint8_t>(r == 0 && k == 0 ? 0x90 : 0x10), static_cast<int16_t>(50 + 20 * k),
                            static_cast<int16_t>(80 + 20 * r), w.text(rows[r].substr(k, 1)), type});
    list.push_back({4, 0x10, 80, 140, w.text("ERASE"), erase});
    list.push_back({4, 0x10, 180, 140, w.text("ENTER"), enter});
    // After ENTER: the wrong text's message, whose script waits for an accepted password, keeps its
    // answer on show for a second and closes the page; the answer; the entry.
    list.push_back({4, 0x01, 60, 170, 0,
                    gaps.behaviour(gaps.steps({{kRoutine, kUiGetExitCode},
                                               {kWait, w.constant({0x41F00000})},
                                               {kRoutine, kPasswordMessageClear},
                                               {8, 0}}))});
    list.push_back({9, 0x01, 60, 185, kPasswordResult});
    list.push_back({4, 0x01, 120, 50, kEntryText});
    const uint32_t at = gaps.take(16 * static_cast<uint32_t>(list.size() + 1));
    w.put_elements(at, list);
    page(w, kPasswordPage, at, w.constant({kUp, kDown, ui::kButtonB, ui::kButtonZ, ui::kButtonA, kLeft, kRight}),
         w.constant({0, kKeypadUp, kKeypadDown, kKeypadErase, 0}));
}

// The level page that follows the vehicle choice: a cursor that left and right move over the level
// entries of the chosen mode's table (every entry the cartridge's level, under three kinds of
// ground), the entry's name and its kind's label where the entry's show puts them, and A to start
// the match on it. A script waits for the confirmation's exit code and starts the match.
void plant_level_page(CartridgeWriter& w, Gaps& gaps, uint32_t style) {
    const std::string_view kinds[3] = {"OPEN GROUND", "BROKEN GROUND", "HIGH GROUND"};
    for (uint32_t k = 0; k < 3; ++k) put_text(w, kLevelKindLabels[k], kinds[k]);
    put_forgotten_picture(w, kLevelCursorImage);
    const uint32_t names[3] = {w.text("CINDER GAP"), w.text("CINDER RISE"), w.text("CINDER FLATS")};
    for (auto [table, count] : kLevelTablesA)
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t at = table + 16 * e;
            kiln::write32(w.data(), at, (40 + 24 * e) << 16 | 120);
            kiln::write32(w.data(), at + 4, names[e % 3]);
            kiln::write32(w.data(), at + 8, 3 + e % 3);
            kiln::write32(w.data(), at + 12, kLevel);
        }
    kiln::write32(w.data(), ui::kLevelPageOnShow, kLevelPageA);
    const uint32_t backdrop = gaps.words({0x01180090, 0x182840FF});
    const uint32_t list = gaps.list({
        {3, 0, 20, 20, backdrop, gaps.behaviour(gaps.steps({{kRoutine, kUiStepRectOpaque}}))},
        {2, 0, 0, 0, style},
        {6, 0x01, 160, 28, w.text("LEVEL")},
        {10, 0x90, 40, 120, kLevelCursorImage,
         gaps.behaviour(0, kLevelEntryConfirmCheck, kLevelEntryPrev, kLevelEntryNext)},
        {1, 0, 0, 0},
        {6, 0x01, 160, 60, 0},
        {1, 0, 0, 0},
        {1, 0, 0, 0},
        {1, 0, 0, 0},
        {6, 0x01, 160, 80, 0},
        {1, 0, 0, 0, 0, gaps.behaviour(gaps.steps({{kRoutine, kUiGetExitCodeB}, {kRoutine, kLevelPagesReturn}}))},
    });
    page(w, kLevelPageA, list, w.constant({0, 0, 0, 0, ui::kButtonA, kLeft, kRight}), w.constant({0, 0, 0, 0, 0}));
}

}  // namespace

void plant_front_end_pages(CartridgeWriter& w) {
    Gaps gaps(w);
    const uint32_t style = w.constant({0, 0x3F800000, 0x3F800000});
    // The side swatch that the side screen and the vehicle choice colour by each port's side.
    put_words(w, ui::kSwatchMarker, {0x00280008, 0xFFFFFFFF});
    // The 3-D elements' camera: near and far planes and the scale of the up vector.
    kiln::writef32(w.data(), kViewConstants[0], 10.0f);
    kiln::writef32(w.data(), kViewConstants[1], 4000.0f);
    kiln::writef32(w.data(), kViewConstants[2], 1.0f);
    plant_side_screen(w, gaps, style, ui::kSwatchMarker);
    plant_vehicle_choice(w, gaps, style, ui::kSwatchMarker);
    plant_options(w, gaps, style);
    plant_control_pages(w, gaps, style);
    plant_about_pages(w, style);
    plant_password_page(w, gaps, style);
    plant_level_page(w, gaps, style);
    for (uint32_t i = 0; i < 0x1C; i += 4)
        kiln::write32(w.data(), kFrontEndRoot + i, kiln::read32(w.data(), kTitleScreen + i));
}

}  // namespace game::testing
