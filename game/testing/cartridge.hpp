// The synthetic cartridge: a big-endian image with the game's internal name that holds everything the
// game reads from its ROM between boot and a finished match, so the whole program can run without the
// user's ROM. Tests and make_test_rom write it (the game_cartridge library); nothing here is part of the
// program. make_cartridge builds the whole image from nothing on each call, on the calling thread; it
// throws std::length_error or std::logic_error when a segment outgrows its room, or changes bytes that
// another segment wrote without declaring it an override (cartridge_writer.hpp), which is a fault of
// the writer, never of its caller.
//
// This header is the cartridge's map: where each segment lies, which records it plants at which N64
// addresses, and which of the game's reads take them. Each segment is written by its own file,
// cartridge_<segment>.cpp, through the helpers of cartridge_writer.hpp; a new segment adds its constants
// here, its file beside the others and its call to the writer's list.
//
// The image, segment by segment (ROM offsets; the game's reads in brackets):
//   0x000000  the console header, internal name "HarrowmarkCF" [the ROM store, the game registry]
//   0x001000  the code section, copied to 0x80071000 at the game start [the runtime's section load].
//             No code: the host functions stand for it. Its initialised data, planted at the N64
//             addresses the routines read:
//     code data (cartridge_code_data.cpp):
//               - the clock rate at 0x80126E50, the NTSC video mode at 0x80127130, the clear colour
//                 [boot, video set-up, frame lists];
//               - the graphics microcode's text at 0x800F8E80 and data at 0x80125EC0 (the cartridge's
//                 own, lumo/testing/cartridge_microcode.hpp) and the render mode lists at 0x80114520
//                 [every graphics task, every screen's list];
//               - the sine table, the angle and library trigonometry constants and the formatting
//                 tables [the math routines, lib_sprintf]; the compiler runtime's bit lengths and
//                 powers of two [64-bit division and conversion: the frame timing, the clocks];
//               - the frame step's scale, 1 for a frame of a thirtieth of a second [the frame timing];
//                 the screens' clocks of the front end and of play, at the same scale [the UI step
//                 of every front-end frame, and of play's opening pages, pause and result pages];
//               - the cells' and queries' constants, the object classes' update phases at 0x80114CB4
//                 [the object pass of every frame];
//               - the vehicle types at 0x80122E28 and the sides' factors at 0x80116594, the computer
//                 drivers' and the mover's constants [the vehicles' creation and movement];
//     sound (cartridge_sound.cpp):
//               - the audio frame callbacks at 0x801147EC naming kAudioFrameInit, kAudioFrameWait and
//                 kAudioTaskSubmit, the AudioRomTable at 0x80114710, the audio microcode's data at
//                 0x801262E0, the synthesizer's and the sound driver's constants and command table, one
//                 effect preset [audio start-up, the audio manager thread, the driver per audio frame];
//     fonts and pictures (cartridge_fonts_pictures.cpp):
//               - the menu fonts' image records at 0x80116860 and 0x8011687C, the texture-step
//                 constants [the font load, the sprites]; level 3's map picture 0x80117B84 [the radar];
//     screens (cartridge_screens.cpp):
//               - the title (root screen 0x8011FC30), the game-mode menu (0x80118124) with the modes'
//                 names at 0x80118590, the four control pages (0x8011AB78) and the presets' labels
//                 [submode 0's start, the screens' input, the start-up's control set-up];
//               - the match settings: mode 2 (the soak steps the menu to the timed match, mode 7),
//                 player 1 at the first pad (the soak's scenarios set their own count), three
//                 computer sides, four teams, level 3,
//                 pickups on [the match start, when the menu's line is confirmed];
//               - the cartridge's own records that the screens name: read-only ones (texts, colours,
//                 masks, rectangles) in the text of the routine at 0x8008C5D8, which only its host
//                 function stands for, written ones (element lists, scripts) at 0x80127400-0x80127DB0,
//                 a gap of the data that no routine names;
//               - the match's opening pages: the notice 0x8011EA78, the banner 0x8011EB60 and the
//                 information page 0x8011EAF0, their lists ending where the game writes their
//                 fields; the level's title and text, the mode's subtitle, the pages' times [the
//                 intro]; the one-view HUD 0x8011DFE4 (list at 0x8011DEF0) and the radar screen
//                 0x8011DDAC [the first play frame]; the split screens' HUDs 0x8011E0E4 and
//                 0x8011E1E4 (two views), 0x8011E2B4 to 0x8011E524 (quarters); the players' panels
//                 0x8011EEB8 to 0x8011F1D8
//                 [a vehicle lost]; the pause menu 0x8011E634 [Start in play]; the
//                 result pages' headings (0x80120840 and on), the players' pages (0x80121290 and on)
//                 and their counters' records [the result pages];
//     level (cartridge_level.cpp): the places of the objects at a base in the data [the base modes].
//     modes (cartridge_modes.cpp): the rail state's constants [the base modes' tanks].
//     campaign (cartridge_campaign.cpp): the mission step table at 0x801254C0 and its records [the
//               campaign's match start, its players' set-up, the step that follows a mission]; the
//               missions' ease by retries (0x8007255C, 0x80072578 to 0x80072588) [the players' set-up];
//               the take-over blast's divisor (0x80071AF0) and ring (0x801151A4), its roll's constants
//               (0x80072280 on), a turret's capture constants (0x80075D9C on), the billboards' draw
//               range (0x80076700) and the flashes' matrix template (0x800772A0) [weapon 17 fired].
//     combat (cartridge_combat.cpp): the flying shots' lifetime (0x80074F78), sweep, bounce and
//               draw constants, their models, trails and impact effects per kind (0x80121D5C); the
//               vehicles' sizes, muzzles and main guns' damage, the computer drivers' burst share;
//               the random floats' constants; the match start's first frame steps and the ground
//               contact's divisors; the sparks', lights' and flying pieces' constants; the impact's
//               sequence (among the cartridge's own read-only records), which the game's descriptors
//               of a destruction (0x80115BC8) and of a mine going off (0x8011551C) start too; the
//               players' messages (0x8011666C, 0x801166A0, the kill texts at 0x80072D00) and their
//               seven screens at 0x8011E75C, each with its element list in its own 64 bytes
//               [every shot's update, its impact, a destruction, a hit or a kill a player is told of].
//     match view (cartridge_match_view.cpp): the scrolling texture's three lists at 0x80125AC8 (their
//               image, load and end) and scroll constants, its two layers in the text of the routine
//               at 0x800AAEA0 [the draws of every model once a match with players has handed the
//               class the hit marks' model's command]; the players' colours at 0x8011F21C [the
//               radar's blips, the views' markers]; the texts' scale at 0x8007319C [every screen
//               drawn, the pages of play without a style of their own]; the frame steps a match
//               starts with at 0x800724C8 [the match start, the first frame of play]; the views'
//               markers' ranges, fade and blink (0x80073D70 and on, the timer at 0x8011F214) [each
//               player's vehicle update, each view's HUD]; the status panels' formats and scales
//               (0x80073F00 and on) [each view's HUD].
//     front-end pages (cartridge_front_end.cpp): the side screen and its port panels with the note
//               0x8011D3EC that holds them (its count's rate at 0x80073CE4), the vehicle choice's
//               shared page and participants' pages with the types and entries, the note 0x8011C33C
//               that holds them and the notice 0x8011A898 over it, the options
//               page, the control pages' buttons and behaviours with their page table at 0x8011DC60,
//               the CONTROLS screen 0x8011B3E0 and the note 0x8011A5C8 that holds them, the about
//               pages 0x8011FE9C and 0x8011FFB4 and their notes 0x801194BC and 0x80118AAC (records
//               after the title's and theirs), the rectangle fade's and the count's constants at
//               0x800732A0, the password keypad with its codes, answers and the progress codes'
//               alphabet and mixing, the front end's root after play; their own records in the gaps
//               of the front end's data that kFrontEndGaps names [the menu's player, options and
//               password lines, the options page's CONTROLS and ABOUT lines, the set-up after play];
//     sequence (cartridge_sequence.cpp): the decoder's, the view's and the overlays' constants
//               [the demonstration sequence].
//     delivery (cartridge_delivery.cpp): the delivery mission's and the race's step records, at steps
//               kDeliveryStep and kRaceStep of the table at 0x801254C0 [the campaign's step search, the match start]; level 16's texts
//               and map record [its opening pages, the radar]; the page that closes the campaign
//               0x801219E4, its list, ratings and totals' texts [the campaign's end].
//     Controller Pak (cartridge_pak.cpp): the game's identity on a pak at 0x80114808 and the pak
//               characters' table, the pak screen 0x8011F804 with its list page 0x8011FA40 and message
//               page 0x8011F900, their lists at 0x8011F854 and ending at 0x8011FA2C, the screen's own
//               list and scripts at 0x8011FA5C, the B and Z labels' icons, the list's format strings
//               at 0x80074034 and the flow's messages from 0x8011F2A8 on [the options page's SAVE
//               line, the menu's PAK line, START held at power-on].
//     parts (cartridge_parts.cpp): the part lists of type kPartsVehicleType, with its two parts drawn
//               near the views, the first vehicle type of tank type kPartsTankType; the parts' set-up
//               lists at 0x80125EA0 and the views' squared distances 0x80077488 and 0x80077450
//               [the draw of a vehicle of that type in a view].
//   0x0B7E30  the static graphics block (segment 1) [video set-up, every frame's set-up list]
//             lists (cartridge_static_lists.cpp): its lists at +0x348 and +0x3C0 [the UI models' state:
//             the primitive colour, untextured, over the world; the ribbons' set-up, plain]; and a
//             plain list the flame puffs' state words 0x801257D8 and 0x801257E0 name [their alternate
//             draws]
//   models (cartridge_models.cpp):
//   0x102C70, 0x2F8070, 0x3013F0  the material, state and geometry pools: the plain lists that draw
//             nothing, and the lists of the textured models, one fixed place per model (a texture
//             load of a 32 x 32 16-bit texture, the render state, vertices and triangles): the level's
//             ground, blocks and bases, and a vehicle of each type [the level load's blob reads, the
//             draw queues' flushes];
//   0x3F6EE8  the common bank: a hull, turret and barrel for each vehicle type at model numbers
//             kFirstVehicleModel and on, one model that draws nothing for every other model number
//             [the level load]; in the code data, the vehicle types' part lists (one plain part,
//             whole and damaged) and the teams' colours at 0x80116580 [the vehicle drawing]
//   level (cartridge_level.cpp):
//   0x40A178  level 3's first bank: one area with its flat ground surface and the start table of four sides
//             (rows 0-3, five places each, at the corners), four pickups about the middle, seven
//             mines across it, four solid blocks in the ways between neighbouring corners, a
//             team base behind each corner, owned by the slot of that corner's row, with its structure;
//             (cartridge_modes.cpp) a marker per start row, the rail of that row's tank in the base modes;
//             the tag's team vehicle and its zone;
//             0x40E948 its second bank in the missions (cartridge_campaign.cpp), empty, 0x40FAF8 in
//             the modes, with the carry's objects (cartridge_modes.cpp)
//             [the level load, the tanks' set-up, the bases in the base modes]
//   level objects (cartridge_level_objects.cpp):
//   0x4107F8  level 4's first bank: level 3's ground, start table, pickups, mines and blocks, and an
//             object of each level-object class the placements create; 0x4162A0 its second, empty
//             [the level load when the match settings name level 4]
//   weapons (cartridge_weapons.cpp):
//   0x417670  level 5's first bank: level 3's ground, start table and blocks, a pickup of every item
//             about the middle and on the ways out of the corners, two mines and breakable objects
//             that blow up in a blast; 0x41AE90 its second, empty [the level load when the match
//             settings name level 5]
//   drivers (cartridge_drivers.cpp):
//   0x41BA30  level 6's first bank: the vehicle makers of every driving state, turrets, a structure,
//             breakable objects and posts on level 3's ground; 0x420708 its second in the missions,
//             with a turret of each computer side, 0x4223B0 in the modes, empty [the level load when
//             the match settings or the take-over mission name level 6]
//   delivery (cartridge_delivery.cpp):
//   0x450320  level 15's first bank: level 3's ground and start table; 0x454AA8 its second in the
//             missions, with the computers' zone and their vehicle maker; 0x4556C0 in the modes,
//             empty [the level load when a step record names level 15]
//   0x456698  level 16's first bank: level 3's ground and start table; 0x459988 its second in the
//             missions, with the delivery missions' zone; 0x45A828 in the modes, empty [the level load
//             when a step record names level 16]
//   blast yard (cartridge_level8.cpp):
//   0x426D38  level 8's first bank: level 3's ground, start table, pickups and blocks, the tag's team
//             vehicle and its zone, and on its way a chain of mines, a drum that blows up in the ring
//             blast, a turret and a collapsing tower that carries a vehicle maker; 0x42B858 its second,
//             empty [the level load when the match settings name level 8]
//   full yard (cartridge_level9.cpp):
//   0x42C500  level 9's first bank: level 3's ground, start table, pickups and blocks, a turret for
//             each side and the boxes under the ground that nearly fill the cell entities' table;
//             0x431B58 its second, empty [the level load when the match settings name level 9]
//   fonts and pictures (cartridge_fonts_pictures.cpp):
//   0x4729C0  the metrics of menu fonts 0 and 1 (and 0x472BB0), 81 glyphs of a 5 x 7 dot font
//             [submode starts]; 0x480000 their 128 x 48 intensity image, packed [the first glyph drawn]
//   0x490000  the map picture's 32 x 32 intensity image, packed [the radar's size]
//   front end (cartridge_front_end.cpp):
//   0x4A0000  the options page's slider bar, a 104 x 8 intensity image, packed [the options page]
//   campaign (cartridge_campaign.cpp):
//   0x4AC000  the mission figures' bar icon, an 8 x 8 intensity square, packed [the bar's drawing]
//   sound (cartridge_sound.cpp):
//   0x58FAE0  the effects bank: 76 slots of VADPCM tones, waves at 0x593A28 [audio start-up]
//   0x5A0000  the effect set: every sound id plays one short note, the menus' tick as the sub-sound
//             of a stream of no note of its own
//   0x5B0000  the music bank: one VADPCM sine as two samples a fifth apart, waves at 0x624008
//   sequence (cartridge_sequence.cpp):
//   0x514720  the intro sequence: a camera's flight over level 3 and a caption
//   0x581C00  the demonstration sequence: camera, lights, a scripted vehicle, a marker, four overlays
//             [the menu's demo line]
//   0x5C8000  the front end's music (AudioRomTable 5, which the title and the menus play)
//   0x5CC000  the command piece (AudioRomTable 6): one section per sequence command of the driver,
//             and one its volume lane turns down
//             [a step record's music word names it to play it in a match]
//   parts (cartridge_parts.cpp):
//   0x529428  the sequence of the password's code KD07: a camera and a vehicle of kPartsVehicleType
//             [that code entered on the password page]
// Not yet held: fonts 2 and 3, the HUD's bar and icon pictures, and the level's other objects: a timed match started from the menu loads its
// level, sets up its four sides, whose makers field three vehicles each, shows its opening pages, runs
// in play until its time is up and ends on its result pages. A level holds no paths of its own: the
// computer drivers plan their ways in the path node pool around the level's boxes, here its blocks.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace game::testing {

namespace cartridge {
constexpr uint32_t kSfxBankRom = 0x58FAE0;
constexpr uint32_t kEffectSetRom = 0x5A0000;
constexpr uint32_t kMusicBankRom = 0x5B0000;
constexpr uint32_t kTitleMusicRom = 0x5C8000;
// AudioRomTable entry of the front end's music. The game also plays this piece when the music's volume
// is 0 (music::kSilencePiece), so on the game's own ROM it is no silence.
constexpr uint32_t kTitleMusic = 5;
// The command piece: a track of sections of kCommandSectionUnits delta units each (a reference note
// of half of it, then the section's command and a probe note), in the order of kCommandSections. In
// section kVolumeLane no command but the track's volume lane turns the probe down.
constexpr uint32_t kCommandMusicRom = 0x5CC000;
constexpr uint32_t kCommandMusic = 6;
constexpr uint32_t kCommandSectionUnits = 96;
enum class CommandSection : uint32_t {
    kTempo,
    kVolume,
    kRandomVolume,
    kVelocity,
    kVelocityBytesOn,
    kVelocityBytesOff,
    kPan,
    kRandomPan,
    kPanSweep,
    kInstrument,
    kTranspose,
    kRandomTranspose,
    kDetune,
    kBendRange,
    kGlide,
    kGlideOff,
    kVibrato,
    kVibratoInverted,
    kVibratoOff,
    kTrill,
    kTrillOff,
    kLegatoOn,
    kLegatoOff,
    kTieOn,
    kTieOff,
    kGate,
    kReleaseGap,
    kNoteLength,
    kNextLength,
    kNoteLengthOff,
    kLoop,
    kJump,
    kSkip1,
    kSkip2,
    kMarker,
    kFxPreset,
    kFxSend,
    kKeyMap,
    kKeyMapOff,
    kEnvelopeSelect,
    kEnvelope,
    kTransposeOff,
    kVolumeLane,
    kEnd,
    kCount
};
constexpr uint32_t kEffectSounds = 128;
// The compound sound of the effect set: its stream only starts its part (a sound of the plain note)
// as a sub-sound. It is the menus' tick, which every front end plays.
constexpr uint32_t kCompoundSound = 45;
constexpr uint32_t kCompoundSoundPart = 0;
constexpr uint32_t kNtscModeIndex = 2;  // the TV type the runtime boots with
constexpr uint32_t kModeTable = 0x80127090;
constexpr int32_t kOutputRate = 22050;
constexpr uint32_t kImageSize = 0x700000;
constexpr uint32_t kStepScale = 0x80072484, kStepDivisor = 0x80072488;  // the frame step's, in the data
// The screens' real-time clocks (multiplier, divisor of the microseconds): the front end's and play's.
constexpr std::pair<uint32_t, uint32_t> kFrontClock{0x80073290, 0x80073294}, kPlayClock{0x80073298, 0x8007329C};
// Where the cartridge's own records live: read-only ones in the text of a large routine (0x8008C5D8,
// 0x2048 bytes) and, once that is full, of the next largest (vehicle_build_dl, 0x80092C38, 0x1B0C
// bytes), written ones in a gap of the data.
constexpr uint32_t kConstantsStart = 0x8008C600;
constexpr uint32_t kConstantsEnd = 0x8008E600;
constexpr uint32_t kMoreConstantsStart = 0x80092C40;
constexpr uint32_t kMoreConstantsEnd = 0x80094740;
constexpr uint32_t kWritableStart = 0x80127400;
constexpr uint32_t kWritableEnd = 0x80127DB0;
// The fonts: metrics read by the font load, images (records in the data) drawn by the sprites.
constexpr uint32_t kFontMetricsRom[4] = {0x4729C0, 0x472BB0, 0x472DA0, 0x472F90};
constexpr uint32_t kFontMetricsSize = 0x1EC;
constexpr uint32_t kFontImages[4] = {0x80116860, 0x8011687C, 0x80116898, 0x801168B4};
constexpr uint32_t kFontTexelsRom = 0x480000;
// Screens and the routines their input names.
constexpr uint32_t kTitleScreen = 0x8011FC30;
constexpr uint32_t kModeMenuScreen = 0x80118124;
constexpr uint32_t kModeChoice = 0x80117EB4;
constexpr uint32_t kFirstMode = 2;
constexpr uint32_t kLevel = 3;
constexpr uint32_t kLevelBankRoms[2] = {0x40A178, 0x40FAF8};  // where level 3's banks start
constexpr uint32_t kControlPages = 0x8011AB78;
constexpr uint32_t kPresetTables[] = {0x8011B1A4, 0x8011B1EC, 0x8011B234, 0x8011B27C};
constexpr uint32_t kPresetNames[] = {0x8011A974, 0x8011A97C, 0x8011A984, 0x8011A990};
// The controls' tables: {label, u16 slot} per action (slot 0 the primary weapon), {buttons, label}
// per button.
constexpr uint32_t kActionTable = 0x8011B124;
constexpr uint32_t kButtonTable = 0x8011B0D4;
constexpr uint32_t kFireLabel = 0x8011A8D4;  // the primary weapon's label, where the control map starts
// The match's opening pages and the fields of theirs the game writes; each list ends where the game's
// fixed addresses of its elements put it, just before the page's record.
constexpr uint32_t kNoticeScreen = 0x8011EA78;
constexpr uint32_t kNoticeElements = 0x8011EA44;
constexpr uint32_t kNoticeTextRecord = 0x8011E93C;
constexpr uint32_t kInfoScreen = 0x8011EAF0;
constexpr uint32_t kInfoElements = 0x8011EAAC;  // the title's element at 0x8011EABC
constexpr uint32_t kInfoFirstTextRecord = 0x8011E95C;
constexpr uint32_t kInfoSecondTextRecord = 0x8011E964;
constexpr uint32_t kBannerScreen = 0x8011EB60;
constexpr uint32_t kBannerElements = 0x8011EB2C;
constexpr uint32_t kInfoTitleMoving = 0x80117E30, kInfoTitleFixed = 0x80117E3C;
constexpr uint32_t kLevelTitle = 0x80123E88, kLevelLongText = 0x80124478;  // level 3's
constexpr uint32_t kModeSubtitle = 0x801241E4;                             // mode 2's
constexpr uint32_t kIntroPageTimeConstant = 0x80072534, kIntroTextTimeConstant = 0x80072538;
// The one-view HUD screen: its list starts so that element 6 holds slot B (data word 0x8011DF58).
constexpr uint32_t kOneViewScreen = 0x8011DFE4;
constexpr uint32_t kOneViewElements = 0x8011DEF0;
constexpr uint32_t kRadarScreen = 0x8011DDAC;
// The split screens' HUDs: two views' (top, bottom), and the quarters' of three and four views
// (top left, top right, bottom left, bottom right); each list ends at its screen's record.
constexpr uint32_t kTwoViewScreens[2] = {0x8011E0E4, 0x8011E1E4};
constexpr uint32_t kTwoViewListBefore = 0xE4;
constexpr uint32_t kQuarterScreens[4] = {0x8011E2B4, 0x8011E384, 0x8011E454, 0x8011E524};
constexpr uint32_t kQuarterListBefore = 0xB4;
// The players' panels of the vehicle choice, for one to four players (which player's of which count
// each is, the game's table says), 0xA0 apart.
constexpr uint32_t kPanelScreens[] = {0x8011EEB8, 0x8011EF58, 0x8011EFF8, 0x8011F098, 0x8011F138, 0x8011F1D8};
// The pause menu and the item its focus opens on.
constexpr uint32_t kPauseScreen = 0x8011E634;
constexpr uint32_t kResumeItem = 0x8011E578;
// The result pages: the headings for one to four players, the players' pages, the won and lost
// texts, and the records of the counters A, B and C that the pages show (8 bytes a player each).
constexpr uint32_t kResultHeadings[4] = {0x80120840, 0x80120940, 0x80120A60, 0x80120B90};
constexpr uint32_t kResultPages[] = {0x80121290, 0x80121360, 0x80121430, 0x80121500,
                                     0x801215D0, 0x801216A0, 0x80121770};
constexpr uint32_t kWonText = 0x8012012C, kLostText = 0x80120134;
constexpr uint32_t kResultCounterRecords[3] = {0x80120528, 0x80120548, 0x80120568};
// The counters' rates (A's, and the second player's A on the missions' pages) and the bounds of their
// conversions (A, the second A, B, the second B, C, the second C, the time), f32; the room after the
// first two headings' records that holds the players' pages' records of their counters' scripts.
constexpr uint32_t kResultCountRates[2] = {0x800740FC, 0x80074104};
constexpr uint32_t kResultCountBounds[7] = {0x80074100, 0x80074108, 0x8007410C, 0x80074110,
                                            0x80074114, 0x80074118, 0x8007411C};
// The won mission pages' bar: the rates of its drop and growth, their conversions' bounds, and its
// icons' scale, f32.
constexpr uint32_t kResultBarRates[2] = {0x80074120, 0x80074128};
constexpr uint32_t kResultBarBounds[2] = {0x80074124, 0x8007412C};
constexpr uint32_t kResultBarIconScale = 0x80074130;
constexpr std::pair<uint32_t, uint32_t> kResultScriptRooms[2] = {{0x80120860, 0x80120900}, {0x80120960, 0x80120A10}};
constexpr uint32_t kLevelMapPicture = 0x80117B84;  // level 3's map, outside the mission types
// The same picture as the front end's pages draw it, its texels among the cartridge's read-only
// records. Each start of the front end begins its heap again but forgets only a few pictures of its
// own, and the title's start forgets almost none: a page's picture loaded into the heap would keep
// texels that the heap has since given to other pictures. A record that no start forgets, in the
// front end or a match, keeps the texels it was planted with.
constexpr uint32_t kFrontMapPicture = 0x80117820;
constexpr uint32_t kMapTexelsRom = 0x490000;
constexpr uint32_t kVehicleTypes = 15;
constexpr uint32_t kRdramBytes = 0x800000;
constexpr uint32_t kItemsChoice = 0x80117EC0;  // the types a side's vehicle makers choose among
// The team bases of the base modes, by the slot that owns each: behind the corner of that slot's
// row of the start table.
constexpr std::pair<int16_t, int16_t> kBasePlaces[4] = {{-3300, -3300}, {3300, -3300}, {-3300, 3300}, {3300, 3300}};
constexpr uint32_t kBaseSlotOffsets = 0x80123E10;
// The modes (cartridge_modes.cpp). The rails that the base modes' tanks ride, one per start row (the
// level's markers): each starts beside its base's corner and runs kRailLength toward the level's
// middle along x, between the start row and the base; a tank is put half-way along it.
constexpr std::pair<int16_t, int16_t> kRailStarts[4] = {{-3000, -2900}, {3000, -2900}, {-3000, 2900}, {3000, 2900}};
constexpr uint16_t kRailHeadings[4] = {0x4000, 0xC000, 0x4000, 0xC000};  // +x, -x, +x, -x
constexpr uint16_t kRailLength = 1000;
// The tag's team vehicle of side 0 (slot 0), which drives at kTagVehicleSpeed along x from its start
// to the zone that wins the tag for its side.
constexpr std::pair<int16_t, int16_t> kTagVehicleStart = {-3000, -1500};
constexpr uint8_t kTagVehicleSpeed = 3;
constexpr std::pair<int16_t, int16_t> kTagZone = {0, -1500};
constexpr uint8_t kTagZoneHalfSize = 200;
// The objects the carry's sides take to their bases, one for each side, free on level 3's ground.
constexpr std::pair<int16_t, int16_t> kCarriedObjectPlaces[4] = {
    {-1200, -1200}, {1200, -1200}, {-1200, 1200}, {1200, 1200}};
// The campaign (cartridge_campaign.cpp): the mission step table at 0x801254C0 names kCampaignMissions
// play steps, on level 3 but the last, each of rule set kCampaignGameType (the first tank's outcome decides) with
// three computer sides, then steps that the campaign skips to its end. Their records, kStepRecordSize
// bytes each, lie among the cartridge's read-only records.
constexpr uint32_t kCampaignMissions = 3;
// The third mission, on level 6: its players' tanks start with the take-over blast, whose ring grows
// from the firing vehicle over the level and turns the other sides' vehicles and turrets it reaches to
// the firer's side. The ring's scale goes to its effect as the bits of an integer (the step record's
// word over the divisor, cut), so the word is the scale's own bits; the effect description is the
// weapon's, at a place of the code data. The computer sides field up to kTakeOverUnits vehicles at
// once.
constexpr uint32_t kTakeOverMission = 2;
constexpr uint32_t kTakeOverScaleWord = 0x3F800000;  // 1.0f
constexpr uint32_t kTakeOverDivisor = 0x80071AF0;
constexpr uint32_t kTakeOverEffect = 0x801151A4;
constexpr uint8_t kTakeOverUnits = 3;
constexpr uint32_t kCampaignGameType = 7;
constexpr uint32_t kStepRecordSize = 0x70;
constexpr uint32_t kModeVehicleTypes = 11;      // the types the level start loads outside the missions
constexpr uint32_t kMissionBankRom = 0x40E948;  // level 3's second bank in the missions
// The missions' goal, a zone 1,000 ahead of the first player's start place (-2500, -2500), heading 0
// being along +y.
constexpr std::pair<int16_t, int16_t> kMissionGoal = {-2500, -1500};
constexpr uint8_t kMissionGoalHalfSize = 200;
// The factors that ease a mission for its players: the one without the computers' help and for the
// first two tries, then those of the third to the seventh try and later ones.
constexpr uint32_t kMissionEase[] = {0x8007255C, 0x80072578, 0x8007257C, 0x80072580, 0x80072584, 0x80072588};
// The first player's mission result pages: the page of the choice after a mission, with its list
// where the game patches it, and the page of its figures; the heading that the game begins with
// "Your", the lines' texts (the won page's go-on and save, the lost page's try-again and quit), the
// progress code the won page leaves, the figures' records (counter A a word, B and C halfwords, the
// time's text and the level's time to beat) and the two time formats (minutes and seconds; hours too).
constexpr uint32_t kMissionChoicePage = 0x80120660, kMissionChoiceList = 0x8012059C;
constexpr uint32_t kMissionFiguresPage = 0x80121030;
// The same pages of two players, their choice page's list where the game patches it.
constexpr uint32_t kMissionChoicePage2 = 0x80120760, kMissionChoiceList2 = 0x8012067C;
constexpr uint32_t kMissionFiguresPage2 = 0x801211C0;
constexpr uint32_t kMissionHeadingText = 0x80120184, kMissionGoOnText = 0x8012019C, kMissionSaveText = 0x801201A8;
constexpr uint32_t kMissionRetryText = 0x801201BC, kMissionQuitText = 0x801201CC;
constexpr uint32_t kProgressCodeText = 0x803A6650;
constexpr uint32_t kResultCounterA = 0x803A65E0, kResultCounterB = 0x803A65F0, kResultCounterC = 0x803A65B8;
constexpr uint32_t kResultTimeText = 0x803A6600, kResultFirstTime = 0x803A65C8;
constexpr uint32_t kResultTimeFormats[2] = {0x800740E0, 0x800740EC};
// The data the pages' scripts take, which no routine of the game names: the pages write their state there.
constexpr uint32_t kMissionScripts = 0x80120C00, kMissionScriptsEnd = 0x80120DE0;
// In the same gap, the record of the game-mode menu's intro line's script (the cartridge's region of
// written records has no room for it).
constexpr uint32_t kIntroLineScript = 0x80120DE0;
// The bar icon's record that the figures' bar draws, its texels among the read-only records (no
// start forgets it), and packed on the cartridge.
constexpr uint32_t kResultBarIcon = 0x80117858, kResultBarIconRom = 0x4AC000;
// The subtitle the missions' opening pages give level 3 (the rule sets of the missions read it).
constexpr uint32_t kMissionSubtitle = 0x80124028;
// The players' panels of the missions' vehicle choice: the first player's and the others'.
constexpr uint32_t kMissionPanelScreens[] = {0x8011ED48, 0x8011EE18};
// The models: vehicle type t draws model number kFirstVehicleModel + t, which no other routine names.
constexpr uint32_t kFirstVehicleModel = 216;
// The HUD's and the radar's pictures (records in the data, texels packed at kHudPicturesRom and on):
// the item icons of the HUD's slots, one after another, and the game types' icons; the bar's
// picture, named by the players' bar records, the bar's length for fewer than two players and for
// more, and the hit-point shares below which its colour class is 1 or 2 (f64); the radar's frame
// (top, bottom, left, right edges; corners top left, top right, bottom left, bottom right), its arrow
// record and the three arrow pictures' texels, the radar's scales, the blips' colours.
constexpr uint32_t kHudPicturesRom = 0x498000, kHudPicturesEnd = 0x4A0000;
constexpr uint32_t kPictureRecordSize = 0x1C;
constexpr uint32_t kItemIcons = 0x80117334, kItemIconCount = 17;
constexpr uint32_t kModeIcons = 0x801176EC, kModeIconCount = 8;
// Among the pictures that every match's start forgets, as the next match's heap takes their texels'
// place.
constexpr uint32_t kBarPicture = 0x80117318;
constexpr uint32_t kBarLength = 64;
constexpr uint32_t kBarRecords = 0x8011DEAC;
constexpr uint32_t kBarScales[2] = {0x80073EE4, 0x80073EE8};
constexpr uint32_t kBarThresholds[2] = {0x80073EF0, 0x80073EF8};
constexpr uint32_t kRadarFrameEdges[4] = {0x801175B8, 0x801175D4, 0x801175F0, 0x8011760C};
constexpr uint32_t kRadarFrameCorners[4] = {0x80117660, 0x80117628, 0x8011767C, 0x80117644};
constexpr uint32_t kArrowRecord = 0x801168D0;
constexpr uint32_t kArrowImages[3] = {0x8011DD00, 0x8011DCC8, 0x8011DC90};
constexpr uint32_t kFrameScales = 0x80073CF0, kFrameScaleCount = 5;   // f32
constexpr uint32_t kRadarScales = 0x80073D3C, kRadarScaleCount = 13;  // f32: the picture's, the arrows'
// Combat (cartridge_combat.cpp): a flying shot's lifetime in frame steps, and the shot kinds whose
// models, trails and impacts the game's tables hold.
constexpr float kShotLifetime = 300.0f;
constexpr uint32_t kShotKinds = 3;
constexpr uint32_t kMainGunDamage = 50;  // of every vehicle type, whose vehicles have 100 hit points
constexpr uint16_t kVehicleMass = 1000;  // of every vehicle type's mover
// The special weapons of the tank type every match reads without a choice (its two slots' ids), the
// weapons they fire, and the damage constants those read (the laser's with its bound, the bullets'
// with their bound and speed).
constexpr uint32_t kLaserWeaponId = 2, kBulletWeaponId = 10;
constexpr uint32_t kLaserWeapon = 3, kBulletWeapon = 9;
constexpr uint32_t kLaserDamage = 0x80071AB4, kBulletDamage = 0x80071A98;
// The kill counter's and the credits' texts, at their places in the code data.
constexpr uint32_t kOneKillText = 0x80072D00, kKillsFormat = 0x80072D10, kCreditsText = 0x80072D64;
// The screens of the views' messages, one per layout of the views (one view; the top, the bottom of
// two; the quarters), 64 bytes apart, and the wrapped texts' records they show (layouts 0 and 1 share
// one).
constexpr uint32_t kMessageLayouts = 7;
constexpr uint32_t kMessageScreens = 0x8011E75C, kMessageScreenBytes = 64;
constexpr uint32_t kMessageTextRecords[kMessageLayouts] = {0x8011E6B8, 0x8011E6B8, 0x8011E6C0, 0x8011E6C8,
                                                           0x8011E6D0, 0x8011E6D8, 0x8011E6E0};
// The game's effect descriptors of a vehicle's destruction and of a mine that goes off.
constexpr uint32_t kDestructionEffect = 0x80115BC8, kMineTriggerEffect = 0x8011551C;
constexpr uint32_t kFallingLanding = 0x8007317C, kCornerMeanDivisor = 0x80073180;  // f32, the ground contact's
constexpr uint32_t kBurstPauseShare = 0x800715E4;                                  // f32, over the code data's
// The second level (cartridge_level_objects.cpp): level 4, whose banks place an object of each
// level-object class the placements create beside level 3's start table, pickups, mines and blocks;
// its texts, its map records (level 3's picture, for game types 7 to 14 and the others), the turret
// type its turrets are, and the range the match's music is drawn from (one piece: the command piece).
constexpr uint32_t kLevelObjects = 4;
constexpr uint32_t kLevelObjectsBankRoms[2] = {0x4107F8, 0x4162A0};
constexpr uint32_t kLevelObjectsTitle = 0x80123E94, kLevelObjectsLongText = 0x801244E0;
constexpr uint32_t kLevelObjectsMapPictures[2] = {0x80117B4C, 0x80117B68};
constexpr uint32_t kMapPictureSize = 0x1C;
constexpr uint32_t kLevelObjectsTurretType = 5;
// Its team bases, of the first two slots: side by side at the north edge, behind the start places.
constexpr uint8_t kLevelObjectsBases = 2;
constexpr std::pair<int16_t, int16_t> kLevelObjectsBasePlaces[kLevelObjectsBases] = {{-800, 3300}, {800, 3300}};
// Its tag's team vehicle of side 0 and the zone it drives for, along x at the south edge.
constexpr std::pair<int16_t, int16_t> kLevelObjectsTagVehicleStart = {-3300, -3300};
constexpr std::pair<int16_t, int16_t> kLevelObjectsTagZone = {-1500, -3300};
constexpr std::pair<int16_t, int16_t> kLevelObjectsCarriedPlaces[kLevelObjectsBases] = {{-800, 2800}, {800, 2800}};
// Level 4's ground has no surface box: the vehicles rest at the mover's ground level, so that a ramp
// or a mound, not the ground, is the first surface under a corner on it.
constexpr float kLevelObjectsGroundTop = 0.0f;
// The tank type whose vehicles start with the turret kit's item (weapon 16), for a player there.
constexpr uint32_t kLevelObjectsTurretLayerType = 9;
constexpr uint32_t kTurretKitItem = 4;
// The indexed effect its flashing drum blows up in, a flash of the level's light.
constexpr uint32_t kLevelFlashBlast = 1;
constexpr uint32_t kMatchMusicRange = 0x80072558;
// The weapons level (cartridge_weapons.cpp): level 5, its two banks, its texts and its map record
// (level 3's picture), and the vehicle types whose computer sides fire the weapons besides the
// laser and the ricochet bullets (their two slots' special ids).
constexpr uint32_t kWeaponsLevel = 5;
constexpr uint32_t kWeaponsBankRoms[2] = {0x417670, 0x41AE90};
constexpr uint32_t kWeaponsTitle = 0x80123EA0, kWeaponsLongText = 0x80124554;
constexpr uint32_t kWeaponsMapPicture = 0x80117DB4;
constexpr uint32_t kWeaponsVehicleTypes[3] = {1, 2, 4};
// The tank type whose vehicles start with the seeker's ammunition and the lobbed shells', the
// seeker's selected, for a player on level 5 who charges it.
constexpr uint32_t kWeaponsSeekerType = 3;
// Where level 4's ramps, structures, toppling posts and breakable objects stand: across the ways out
// of the corners and about the middle, and one of each kind (the last) on the way of the first
// player's vehicle from the start place of row 3, column 0, along +y and veering east.
constexpr std::pair<int16_t, int16_t> kLevelObjectsRamps[] = {{-2500, -2000}, {2500, -2000}, {-2500, 2000},
                                                              {-1200, -2200}, {1200, 2200},  {2800, 3400}};
constexpr std::pair<int16_t, int16_t> kLevelObjectsStructures[] = {
    {1400, -1400}, {-1400, -1400}, {0, -600}, {0, 600}, {3000, 3900}};
constexpr std::pair<int16_t, int16_t> kLevelObjectsPosts[] = {
    {-400, -400}, {400, 400}, {-1650, -1650}, {1650, 1650}, {-2500, -1800}, {-1800, -2500}, {2680, 2920}};
constexpr std::pair<int16_t, int16_t> kLevelObjectsBreakables[] = {
    {400, -400}, {-400, 400}, {1650, -1650}, {-1650, 1650}, {-2500, -1400}, {-1400, -2500}, {2500, 2700}};
// The drivers' level (cartridge_drivers.cpp): level 6, on level 3's ground, start table, pickups,
// blocks and rails, a turret of level 4's type for each side and a structure, breakable objects and
// posts about the middle, where each side's vehicle makers hand their vehicles the AI states of
// kDriverStates, one vehicle a maker, in the order a side fields them; its texts and map records
// (level 3's picture); and the words of the code data the states read: the patrol rectangles (two of
// x0, y0, x1, y1), the three points of a side's commands, the circle's and the chase's constants.
constexpr uint32_t kDrivers = 6;
constexpr uint32_t kDriversBankRoms[2] = {0x41BA30, 0x4223B0};
constexpr uint32_t kDriversMissionBankRom = 0x420708;  // its second bank in the missions
constexpr uint32_t kDriversTitle = 0x80123EB0, kDriversLongText = 0x801245C4;
constexpr uint32_t kDriversMapPictures[2] = {0x80117C10, 0x80117C2C};
constexpr uint32_t kPatrolRects = 0x80071280, kCommandPoints = 0x800714F0;
constexpr uint32_t kChaseWords = 0x800712A0, kCircleWords = 0x800712A8;
inline const std::vector<uint8_t> kDriverStates[4] = {
    {26, 7, 18, 1, 22, 9, 5},
    {27, 8, 19, 10, 23, 17, 2},
    {21, 26, 8, 14, 28, 3, 29},
    {27, 18, 7, 16, 15, 30, 19},
};
// The delivery level (cartridge_delivery.cpp): level 16, the game's last, on level 3's ground and
// start table, whose bank in the missions holds the delivery missions' zone, which serves the humans:
// kDeliveryZone half-size kDeliveryZoneHalfSize, ahead of the first player's start place (-2500,
// -2500), heading 0 being along +y. Its delivery mission (rule set 14: the humans win when they bring
// the zone the match's limit of carried objects, here none) is the step table's last, one that the
// campaign skips, so that only the campaign's step search starts it: the level page's first entry of
// the campaign's table names the level. Won, it ends the campaign, as a mission on the last level
// does. Its texts and its map record (level 3's picture).
constexpr uint32_t kDeliveryLevel = 16;
constexpr uint32_t kDeliveryGameType = 14;
constexpr uint32_t kDeliveryStep = 33;
constexpr uint32_t kDeliveryBankRoms[3] = {0x456698, 0x459988, 0x45A828};  // first, missions', modes'
constexpr std::pair<int16_t, int16_t> kDeliveryZone = {-2500, -1500};
constexpr uint8_t kDeliveryZoneHalfSize = 200;
constexpr uint32_t kDeliveryTitle = 0x80123F78, kDeliverySubtitle = 0x801241C0, kDeliveryLongText = 0x80124ABC;
constexpr uint32_t kDeliveryMapPicture = 0x801179FC;
// The race (cartridge_delivery.cpp): level 15, on level 3's ground and start table, whose bank in the
// missions holds the zone of the computers' side (its flag 1) and that side's vehicle maker behind it,
// facing the first player's start place (-2500, -2500) down the west edge, with the zone between;
// its mission (rule set 7: a computer vehicle at the computers' zone loses the mission for the humans)
// is step kRaceStep, one that the campaign skips: the level page's second entry of the campaign's
// table names the level, for the step search. Its texts and map records (level 3's picture).
constexpr uint32_t kRaceLevel = 15;
constexpr uint32_t kRaceGameType = 7;
constexpr uint32_t kRaceStep = 32;
constexpr uint32_t kRaceBankRoms[3] = {0x450320, 0x454AA8, 0x4556C0};  // first, missions', modes'
constexpr std::pair<int16_t, int16_t> kRaceZone = {-2500, 1150}, kRaceMaker = {-2500, 1500};
constexpr uint8_t kRaceZoneHalfSize = 250;
constexpr uint32_t kRaceTitle = 0x80123F68, kRaceSubtitle = 0x801241A4, kRaceLongText = 0x80124A54;
constexpr uint32_t kRaceMapPictures[2] = {0x80117C64, 0x80117C80};
// The page that closes the campaign, its list (whose elements the game writes, by their addresses,
// up to the page's record), the five ratings' texts and the totals' texts for one player and more.
constexpr uint32_t kCampaignEndScreen = 0x801219E4, kCampaignEndElements = 0x801218A0;
constexpr uint32_t kCampaignRatings[5] = {0x80121810, 0x80121820, 0x80121830, 0x8012183C, 0x8012184C};
constexpr uint32_t kCampaignTotalTexts[2] = {0x8012013C, 0x80120144};
// The blast yard (cartridge_level8.cpp): level 8, on level 3's ground, start table, pickups and
// blocks, with the tag's team vehicle of side 0 and its zone where level 3 has them, and a chain of
// mines, a drum of the ring blast, a turret of level 4's type and a tower that carries a vehicle maker
// on the team vehicle's way; its two banks with the ends of their rooms, its texts and its map records
// (level 3's picture, for game types 7 to 14 and the others).
constexpr uint32_t kBlastYard = 8;
constexpr uint32_t kBlastYardBankRoms[2] = {0x426D38, 0x42B858};
constexpr uint32_t kBlastYardBankEnds[2] = {0x42AD5E, 0x42C4FD};
constexpr uint32_t kBlastYardTitle = 0x80123ED8, kBlastYardLongText = 0x801246A8;
constexpr uint32_t kBlastYardMapPictures[2] = {0x80117D44, 0x80117D60};
constexpr uint32_t kBlastYardMines = 10;
// The one vehicle type whose vehicles carry a turret on each side, of the turret type that mounts on
// vehicles, and the tank type whose first vehicles are of it.
constexpr uint32_t kMountedTurretsType = 14;
constexpr uint32_t kMountedTurretsTankType = 11;
constexpr uint32_t kMountedTurretType = 3;
// The full yard (cartridge_level9.cpp): level 9, on level 3's ground, start table, pickups and
// blocks, with a turret of level 4's type for each side and kFullYardBoxes boxes of the level's own
// under the ground, which leave the cell entities' table so few free entries at the match's start that
// its timed match with no player runs out of them four times (measured by the soak); its
// two banks with the ends of their rooms, its texts and its map records (level 3's picture).
constexpr uint32_t kFullYard = 9;
constexpr uint32_t kFullYardBankRoms[2] = {0x42C500, 0x431B58};
constexpr uint32_t kFullYardBankEnds[2] = {0x43096D, 0x432758};
constexpr uint32_t kFullYardTitle = 0x80123EEC, kFullYardLongText = 0x8012471C;
constexpr uint32_t kFullYardMapPictures[2] = {0x80117AA4, 0x80117AC0};
constexpr uint32_t kFullYardBoxes = 1353;
// The parts (cartridge_parts.cpp): the vehicle type whose part lists add to its plain part the two
// parts drawn near the views (with the hull's matrix and with the turret's), one of the types every
// level start loads that no tank type of the front end's choice fields, and the tank type whose first
// vehicle it is. The parts' look (the pair of set-up and bank lists) is the tank type's own, by its
// number: a custom type's (12 and on) draws none, so this is one of the front end's twelve, one that
// no scenario nor the game's own defaults choose. Beside them the parts' four set-up lists at
// 0x80125EA0 and the squared distances within which the views draw them (0x80077488) and the unused
// test's (0x80077450).
constexpr uint32_t kPartsVehicleType = 10;
constexpr uint32_t kPartsTankType = 10;
// The sequence that the password page's code "KD07" plays, in its block where the code reads it: a
// vehicle of that type given colour code kPartsColourCode drives before the camera, which holds for at
// most kPartsSequenceFrames frames.
constexpr uint32_t kPartsSequenceRom = 0x529428, kPartsSequenceEnd = 0x52B554;
constexpr uint32_t kPartsColourCode = 1;
constexpr uint32_t kPartsSequenceFrames = 90;
// The match view (cartridge_match_view.cpp): the scrolling texture's two 32 x 32 intensity layers,
// one after the other, in the text of a routine that only its host function stands for
// (occlusion_segment_project, 0x800AAEA0, 0xAE0 bytes).
constexpr uint32_t kScrollLayers = 0x800AAEA0;
constexpr uint32_t kScrollLayerSide = 32;
constexpr uint32_t kScrollLayerBytes = kScrollLayerSide * kScrollLayerSide;
constexpr uint32_t kPlayerColours = 0x8011F21C;  // 16 x {red, green, blue}, of which 6 are used
constexpr uint32_t kUiTextScale = 0x8007319C;    // f32: the texts' scale a screen's drawing starts with
// The views' markers: the blink's floor and period and its timer, the pictures' scales, the across
// difference's factors (ahead: factor, divisor; behind: the same), the ranges (of the vehicles hit,
// of the objects' kinds, the nearest of those), the fade's band and the heights above the things
// marked (vehicles, and the object classes 20, 7, 19); the three markers' pictures by kind.
constexpr uint32_t kMarkerBlinkFloor = 0x80073D70, kMarkerBlinkPeriod = 0x80073D74, kMarkerBlinkTimer = 0x8011F214;
constexpr uint32_t kMarkerScales[2] = {0x80073D78, 0x80073D7C};
constexpr uint32_t kMarkerAcross[4] = {0x80073D80, 0x80073D84, 0x80073D88, 0x80073D8C};
constexpr uint32_t kMarkerRanges[3] = {0x80073D90, 0x80073D94, 0x80073D98};
constexpr uint32_t kMarkerFadeBand = 0x80073D9C, kMarkerLifts = 0x80073DA8;
constexpr uint32_t kMarkerPictures[3] = {0x80117698, 0x801176B4, 0x801176D0};
// The players' status panels: the formats of their texts and the scales of their pictures and texts.
constexpr uint32_t kStatusFormats[3] = {0x80073F00, 0x80073F0C, 0x80073F10};
constexpr uint32_t kStatusScales = 0x80073F18, kStatusScaleCount = 5;
// The front end's pages (cartridge_front_end.cpp): the side screen's port panels and their input
// records, the vehicle choice's pages, types, entries and input records, the portrait's frame and
// scales, the ratings' orbit, and the gaps of the front end's data that hold the pages' own records.
constexpr uint32_t kSidePanels[4] = {0x8011DAE4, 0x8011DB54, 0x8011DBC4, 0x8011DC34};
constexpr uint32_t kSideEditingMasks = 0x8011D408, kSideEditingHandlers = 0x8011D424;
constexpr uint32_t kSideConfirmedHandlers = 0x8011D438;
constexpr uint32_t kVehiclePages[4] = {0x8011CD88, 0x8011CEF8, 0x8011D068, 0x8011D1C8};
constexpr uint32_t kChoosingMasks = 0x8011C388, kChoosingHandlers = 0x8011C3A4, kChosenHandlers = 0x8011C3D4;
constexpr uint32_t kVehicleEntries = 0x8011D1E4;   // 12 bytes: type, picture, name
constexpr uint32_t kTankTypes = 0x80122384;        // 36 bytes a type
constexpr uint32_t kSelectedEntries = 0x8011DC70;  // a byte per participant
constexpr uint32_t kWeaponIcons[2] = {0x8011CBC8, 0x8011CBD8};
constexpr uint32_t kSideColourTable = 0x8011C418;
constexpr uint32_t kPortraitFrame = 0x801171C8;
constexpr uint32_t kPortraitScales[3] = {0x80073924, 0x80073928, 0x8007392C};
constexpr uint32_t kOrbitConstants[4] = {0x80073AB0, 0x80073AB4, 0x80073AB8, 0x80073ABC};
constexpr uint32_t kViewConstants[3] = {0x80073190, 0x80073194, 0x80073198};  // near, far, scale
constexpr uint32_t kAnimationRepeatStep = 0x80073230;                         // f64
// The options page's texts where its routines look for them: the hidden hint, the two volume lines,
// the three-way choice's; the sliders' rates (effects' left, click interval, music's left).
constexpr uint32_t kOptionsHint = 0x80118E44, kMusicLine = 0x80118E78, kEffectsLine = 0x80118E6C;
constexpr uint32_t kChoiceTexts[3] = {0x80118EC4, 0x80118ECC, 0x80118ED4};
constexpr uint32_t kSliderRates[3] = {0x80073680, 0x80073684, 0x80073688};
constexpr uint32_t kEffectsSliderLine = 26;  // the music's 4 elements later
// The options page's x origin, which the game's placing of a slider's marks after its bar assumes:
// a bar at x 17 ends where the marks go (the page's elements are laid out about it).
constexpr int16_t kOptionsOrigin = 103;
// The sliders' bar, a picture of the front end's that no other page names, as wide as the loudest
// volume's bar (91 + 11), its texels among the read-only records as the front end's map picture's
// are (and packed on the cartridge, for a start that forgets them).
constexpr uint32_t kSliderPicture = 0x8011783C, kSliderTexelsRom = 0x4A0000;
constexpr uint16_t kSliderPictureWidth = 104, kSliderPictureHeight = 8;
// The front end's root after play (a match, a sequence): the title's page again.
constexpr uint32_t kFrontEndRoot = 0x801189A8;
// The password page, the codes the game checks and their answers (the accepted progress code's among
// them), the wrong text's message, the entry, the last answer (a text word, then its wrapping) and the
// message's times (cleared, accepted).
constexpr uint32_t kPasswordPage = 0x8011A3D4;
constexpr uint32_t kPasswordCodes = 0x80121C3C, kPasswordCodeCount = 33;
constexpr uint32_t kProgressAnswer = 0x80121BA0;
constexpr uint32_t kPasswordError = 0x80119C3C, kEntryText = 0x80119C20, kPasswordResult = 0x8011A258;
constexpr uint32_t kPasswordTimers[2] = {0x800737FC, 0x80073800};
// The keypad's keys in their rows of 11, 10 and 11, also the progress codes' alphabet.
constexpr std::string_view kKeypadCharacters = "BCDFGHJKLMNPQRSTVWXYZ0123456789+";
// A campaign position and the progress code that the cartridge's alphabet and mixing give it: the
// step the code continues at, the counter and the two scores.
constexpr uint32_t kCodeStep = 3, kCodeCounter = 15;
constexpr int32_t kCodeScores[2] = {12300, 4500};
constexpr std::string_view kCodeOfTheStep = "6JX09V4BKJ";
// The demonstration sequence (cartridge_sequence.cpp): its block where the menu's demo line reads
// it, over the level whose code stands for level 3; the decoder's scales (a range of words), the view's
// aspect, its factor's scales, bases and corrections (the loader's and the camera's), near plane and
// scale, the overlays' first scale and frame timer and their picture table.
constexpr uint32_t kDemoSequenceRom = 0x581C00, kDemoSequenceEnd = 0x58FAD1;
// The menu's intro, the first of the game's sequences, which the menu's intro line plays before the
// game goes back to the title: its block where that line reads it.
constexpr uint32_t kIntroSequenceRom = 0x514720, kIntroSequenceEnd = 0x529426;
constexpr uint8_t kSequenceLevelCode = 5;
constexpr uint32_t kSequenceScales[2] = {0x800742D0, 0x800742F8};
constexpr uint32_t kSequenceAspect = 0x80074D1C;
constexpr uint32_t kSequenceFactorScales[2] = {0x80074D20, 0x8007456C};
constexpr uint32_t kSequenceFactorBases[2] = {0x80074D24, 0x80074570};
constexpr uint32_t kSequenceFactorCorrections[2] = {0x80074D28, 0x80074578};  // f64
constexpr uint32_t kSequenceNear = 0x80074580, kSequenceScale = 0x80074584;
constexpr uint32_t kOverlayFirstScale = 0x80074C00, kOverlayFrameTimer = 0x80074C04;
constexpr uint32_t kOverlayImages = 0x80121CE8;
// The level page (its first page), its entry tables by mode ({table, entries}, modes 1 to 8), the
// cursor's picture and the labels of the entries' kinds of ground.
constexpr uint32_t kLevelPageA = 0x8011B68C;
constexpr std::pair<uint32_t, uint32_t> kLevelTablesA[] = {{0x8011B6A8, 11}, {0x8011B758, 10}, {0x8011B7F8, 9},
                                                           {0x8011B888, 9},  {0x8011B918, 9},  {0x8011B9A8, 10},
                                                           {0x8011BA48, 10}, {0x8011BAE8, 4}};
constexpr uint32_t kLevelCursorImage = 0x80116FEC;
constexpr uint32_t kLevelKindLabels[3] = {0x80117078, 0x80117094, 0x801170B0};
constexpr std::pair<uint32_t, uint32_t> kFrontEndGaps[] = {
    {0x8011C424, 0x8011C9A4}, {0x8011C9C0, 0x8011CA78}, {0x8011CBE8, 0x8011CD88}, {0x8011CDA4, 0x8011CEF8},
    {0x8011CF14, 0x8011D068}, {0x8011D084, 0x8011D1C8}, {0x8011D2A4, 0x8011D3EC}, {0x8011D450, 0x8011D9CC},
    {0x80119C50, 0x8011A258}, {0x8011A260, 0x8011A3D4}, {0x8011A3F0, 0x8011A5C8},
};
}  // namespace cartridge

// The whole cartridge image, big-endian.
std::vector<uint8_t> make_cartridge();
// Copies the code section's data of an image make_cartridge wrote into RDRAM, as the game start does.
void load_code_data(uint8_t* rdram, const std::vector<uint8_t>& image);

}  // namespace game::testing
