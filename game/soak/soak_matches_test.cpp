// The soak's matches: one scenario of the menu's modes and the levels per test, each played to its
// result pages in a process of its own, two side by side where their digests must agree.
#include "soak/testing/soak_world.hpp"

namespace game::soak {
namespace {

// Level 5's sides: the first port's of the type every match reads without a choice, the others' of
// the types that fire the other weapons.
constexpr std::array<uint32_t, 4> kWeaponsTypes = {0, testing::cartridge::kWeaponsVehicleTypes[0],
                                                   testing::cartridge::kWeaponsVehicleTypes[1],
                                                   testing::cartridge::kWeaponsVehicleTypes[2]};

// Level 4's classes in play from the match's start in the base modes: those a timed match keeps
// (kLevelObjectClasses) but the goal zone, and the objects and the team bases.
const std::vector<uint32_t> kBaseLevelObjectClasses = {1,  2,  7,  8,  10, 12, 13, 14, 15, 16, 17, 20,
                                                       21, 22, 24, 25, 27, 30, 31, 32, 33, 34, 48};

// And with two players, who leave the game to make no object of the placements of the classes 15,
// 24, 25 and 32.
const std::vector<uint32_t> kTwoPlayersBaseLevelObjectClasses = {1,  2,  7,  8,  10, 12, 13, 14, 16, 17,
                                                                 20, 21, 22, 27, 30, 31, 33, 34, 48};

// And in the tag: those a timed match keeps, and the team vehicle.
const std::vector<uint32_t> kTagLevelObjectClasses = {1,  2,  8,  10, 12, 13, 14, 15, 16, 17, 19, 21,
                                                      22, 24, 25, 27, 28, 30, 31, 32, 33, 34, 48};

// The scenarios, one ctest entry each. Each plays at one step a frame, the pace the program gives
// the game on a machine that keeps up, but for those named AtThreeStepsAFrame, which play as a
// machine that takes a tenth of a second a frame. Some are the slow machine's rows: the timed match
// once more (its fights, whose checks the same match at one step a frame holds too), and the hunt to
// the game's ten objects, which reaches routines no hunt at one step a frame does (the pieces a
// destroyed vehicle flies apart into, the collisions' push-outs): at that pace no side holds more
// than three objects in 28,000 frames. The others are the rows that no script yet brings at one step
// a frame to what they check: level 4's player whose shot breaks the small breakable object, its
// bases and its carry of computer sides (which reach the drums' ring blast and the classes a match
// of two players leaves out, where the one-step rows' second player takes the object home: level
// 4's bases belong to tanks 1 and 2, so a side of one player has no home there); level 6's timed
// matches (the vehicles its makers send to
// the command points are never destroyed, and the one player's vehicle never drives through the
// destination box); level 9's (its fights never run the cells out).
// The rarer routines of levels 4 to 8, which a shot or a blast at one point of the match reaches, the
// one-step rows reach by playing longer than a minute or by a player who drives to them: level 4's
// drums blow up in the game's three minutes with no player, or as soon as a player drives to the
// northern drum and shoots it (the turret kit's and the train wreck's rows); level 5's rows play past
// the game's three minutes, their players' presses in play stretched (`slowed`) or, for the flame,
// a drive to the wall without the banner's shots, since the computer sides fire the laser, the
// ricochet bullets and the guided missile only in the fifth minute; level 6's carries with the
// menu's A later (the player's, whose view then sees the middle's structure struck) or with side 3
// of one of level 5's types (whose fights topple the posts); level 8's in the game's three minutes.
// The timed matches at one step a frame play one minute of the game's (1,800 frames, as the three
// minutes at three steps did), but for the one player's (its three minutes) and the one quit and
// played again (two), whose fights bring the ricochet bullets only later; the battles, the duel and
// the carry a shorter end than their mode's. At that pace the computer sides fight less in a minute
// than at three steps a frame, and their vehicles drive a third as far: the cartridge's vehicles
// decelerate as fast as they accelerate, so their speed is one step's gain.
// The least distance driven is each run's own figure less a tenth: that still passes vehicles that
// drive at their cruising speed, and fails ones that stall or stop. At one step a frame: 10,085 with
// no player, 9,901 to 13,244 with one to four players, 27,764 in the one player's three minutes; the
// tag 2,084 to 2,199, the hunt 38,675, the battle 16,271, the carry 551,500, the duel 9,774; in the
// three minutes of level 4 with no player 33,028, with the turret kit's player who drives to the drum
// 46,629 and with the player who drives to the drum and takes no other vehicle 34,527; on level 5
// with no player 64,234 (six minutes and forty seconds), with one player 69,476 (six minutes and
// twenty), with the player's own weapons 61,688 (three minutes and fifty), with the player who
// charges each weapon 74,664 (three minutes and forty), with all weapons charged 31,562 (two minutes
// and twenty) and with the flame taken to the wall 35,095 (three minutes and twenty); level 6's carry
// 560,641 and with a player 382,830; level 4's carry with two players 428,968 and its bases with three 535,923; of level 8 with the mounted turrets' player 31,763. At three
// steps a frame: 98,355 with no player, whose twelve computer vehicles drive it; the hunt 223,375; on
// level 4 91,897 with one player, the bases 270,581 and the carry 327,055; on level 6 79,374 and
// 94,200; on level 9 90,605.
// A hit pushes a vehicle back at no more than its own speed, so these are the distances of vehicles
// that stay on the level.
// The computer sides of level 5's types fire their special weapons too: the lobbed shells, the guided
// missile, the flame and the lobbed projectile; the missiles, the flame streams, the projectiles, the
// sparks their blasts throw and the marks of the hits on the shields of the flame's vehicles reach
// their pools and all end again.
const Scenario::Arms kWeaponsLevelArms = {{2, 4, 12, 14}, {}, {11, 35, 36, 62, 57}};

const Scenario kScenarios[] = {
    {.name = "TimedNoPlayer",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 6,
     .driven = 9'000,
     .outcome = "tanks 1 1 1 1, teams 3/0/0 0/0/0 0/0/0 1/0/0",
     .limit = 1800},
    // The same match as a machine that takes a tenth of a second a frame plays it.
    {.name = "TimedNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 10,
     .driven = 88'500,
     .outcome = "tanks 1 1 1 1, teams 16/0/0 5/0/0 10/0/0 3/0/0",
     .steps = 3},
    // Each player loses a vehicle once: the most vehicles at once grow by two with each. The most
    // pickups grow with what the destroyed vehicles drop, as these runs show.
    {.name = "TimedOnePlayer",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 7,
     .driven = 24'900},
    {.name = "TimedTwoPlayers",
     .players = 2,
     .runs = 1,
     .presses = join(kToTheTimedMatch, join(player_match(0), player_match(1))),
     .vehicles = 16,
     .pickups = 10,
     .driven = 11'900,
     .limit = 1800},
    {.name = "TimedThreePlayers",
     .players = 3,
     .runs = 1,
     .presses = join(kToTheTimedMatch, join(player_match(0), join(player_match(1), player_match(2)))),
     .vehicles = 18,
     .pickups = 11,
     .driven = 8'900,
     .limit = 1800},
    {.name = "TimedFourPlayers",
     .players = 4,
     .runs = 1,
     .presses =
         join(kToTheTimedMatch, join(player_match(0), join(player_match(1), join(player_match(2), player_match(3))))),
     .vehicles = 20,
     .pickups = 10,
     .driven = 11'700,
     .limit = 1800},
    // The modes of the menu with no player at a pad, each played to its own end. The hunt ends when a
    // side holds ten of the objects the match scatters: side 2 gathers them first. The tag ends when a
    // side's team vehicle reaches the zone: side 0's drives there from its corner.
    {.name = "HuntAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Hunt),
     .vehicles = 4,
     .pickups = 6,
     .driven = 201'000,
     .outcome = "tanks 2 2 1 2, teams 8/5/0 3/6/0 8/10/0 10/5/0",
     .steps = 3},
    // At one step a frame the sides gather the objects more slowly: the hunt plays to three, which side
    // 1 holds first.
    {.name = "Hunt",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Hunt),
     .vehicles = 4,
     .pickups = 6,
     .driven = 34'800,
     .outcome = "tanks 2 1 2 2, teams 0/1/0 2/3/0 1/1/0 0/2/0",
     .limit = 3},
    {.name = "Tag",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Tag),
     .vehicles = 4,
     .pickups = 4,
     .driven = 1'800,
     .outcome = "tanks 1 2 2 2, teams 0/0/0 0/0/0 0/0/0 0/0/0"},
    // The battle ends when a side's kills reach the limit (the game's ten, three here); the duel too,
    // between the player's tank and the one computer side it fields against it, whose vehicle destroys
    // the player's again and again.
    {.name = "Battle",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Battle),
     .vehicles = 4,
     .pickups = 7,
     .driven = 14'600,
     .outcome = "tanks 2 2 1 2, teams 2/0/0 2/0/0 3/0/0 0/0/0",
     .limit = 3},
    // The carry ends when a side has kept objects at its base for the limit's frames (the game's 1200,
    // 200 here): side 1 takes one of the four home first and keeps it there. Each side fields a tank on
    // its rail beside its first vehicle.
    {.name = "Carry",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Carry),
     .vehicles = 8,
     .pickups = 4,
     .driven = 497'000,
     .outcome = "tanks 2 1 2 2, teams 0/0/0 0/1/200 0/0/0 0/0/0",
     .limit = 200},
    // The base modes on level 4, whose two bases and objects the base classes make. In the bases
    // side 2 holds both objects at the end; in the carry side 1 takes one of the two free objects
    // home and keeps it there. They stay the slow machine's rows: at one step a frame no computer
    // side brings either to its end, and the matches of players at that pace (below) have no object
    // of the classes 15, 24, 25 and 32 and none of these fights' drum blasts, toppled posts, ricochet
    // bullets and raids.
    {.name = "BasesObjectsLevelAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Bases),
     .vehicles = 8,
     .pickups = 8,
     .driven = 243'500,
     .outcome = "tanks 2 2 1 2, teams 1/0/0 6/0/0 3/2/0 62/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kBaseLevelObjectClasses,
     .steps = 3},
    // The bases on level 4 at one step a frame, where no computer side holds both objects in 29,000
    // frames: the second player, whose side owns the western base, drives along the north edge to
    // the eastern base, shoots it down to its wreck, drives over its object and takes it home to its
    // own base, which still holds the side's object: the side holds both, which ends the match. The
    // third player stands in the eastern base's side (see second_player_taking_the_other_base). The
    // game's limit is the two objects, so the match has no shorter end. A structure is drawn
    // flashing twice, as the run shows.
    {.name = "BasesObjectsLevel",
     .players = 3,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Bases), second_player_taking_the_other_base()),
     .vehicles = 8,
     .pickups = 5,
     .driven = 482'300,
     .outcome = "tanks 2 1 2 2, teams 0/0/0 0/2/0 2/0/0 0/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kTwoPlayersBaseLevelObjectClasses,
     .routines = {0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {.name = "CarryObjectsLevelAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Carry),
     .vehicles = 8,
     .pickups = 9,
     .driven = 294'300,
     .outcome = "tanks 2 1 2 2, teams 15/0/0 9/1/1200.01 17/0/0 1/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kBaseLevelObjectClasses,
     .steps = 3},
    // The carry on level 4 at one step a frame, where no computer side takes an object home in
    // 29,000 frames: the second player, whose side owns the western base, drives from its corner up
    // the western way and over the free object in front of its base into the base, which takes the
    // object home; its side keeps it there for the game's 1,200 frames. A structure is drawn
    // flashing twice, as the run shows.
    {.name = "CarryObjectsLevel",
     .players = 2,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Carry), second_player_carrying_home()),
     .vehicles = 8,
     .pickups = 6,
     .driven = 386'000,
     .outcome = "tanks 2 1 2 2, teams 0/0/0 4/1/1200 1/0/0 0/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kTwoPlayersBaseLevelObjectClasses,
     .routines = {0, 0, 0, 0, 0, 0, 0, 0, 2}},
    // The tag on level 4: side 0's team vehicle drives from the south-west corner to its zone.
    {.name = "TagObjectsLevel",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Tag),
     .vehicles = 4,
     .pickups = 6,
     .driven = 1'900,
     .outcome = "tanks 1 2 2 2, teams 2/0/0 0/0/0 0/0/0 0/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kTagLevelObjectClasses},
    // Each time the player's vehicle is destroyed its view switches to the other vehicle.
    {.name = "Duel",
     .players = 1,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Duel), player_match(0)),
     .vehicles = 2,
     .pickups = 5,
     .driven = 9'000,
     .outcome = "tanks 2 1, teams 0/0/0 3/0/0 0/0/0 0/0/0",
     .routines = {0, 3, 0, 0},
     .limit = 3},
    // With no player the drum's ring blast comes while the train still runs: its query reaches the
    // train too. The match plays the game's whole three minutes, in which the blast comes.
    {.name = "ObjectsLevelNoPlayer",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 9,
     .driven = 29'700,
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .reached = {"class1_event"},
     .shots_to_the_end = true},
    // One more shot of the player's, fired as its vehicle turns out of the north-east corner, gives
    // a match in which a shot (class 37) breaks the small breakable object on the player's way at
    // play frame 1164; the player's own shots along that way pass 72 beside it. The run is the same
    // each time, but another match on level 4 may not break it: the check says so at once. The fights
    // change: more vehicles are destroyed, and the pickups they drop lie about at once.
    {.name = "ObjectsLevelOnePlayerAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, join(player_match(0), {{0, 365, 367, kA, 0, 0, Count::PlayFrames}})),
     .vehicles = 14,
     .pickups = 11,
     .driven = 82'700,
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .reached = {"class24_break"},
     .steps = 3,
     .shots_to_the_end = true},
    // The player of level 4 fields the type whose vehicles start with the turret kit. It drives to the
    // northern drum first and shoots it, whose ring blast comes a tenth of the way into the match; its
    // next vehicles put turrets down with the secondary weapon's button: each grows out of the ground
    // and becomes a turret. The game's whole three minutes: in two no computer driver flanks its target
    // and no vehicle stands on a sloped box.
    {.name = "ObjectsLevelTurretKit",
     .players = 1,
     .runs = 1,
     .presses = join(
         kToTheTimedMatch,
         join(later_in_play(player_firing_every_weapon(after(kToTheTimedMatch)), kToTheDrum), player_to_the_drum())),
     .vehicles = 14,
     .pickups = 10,
     .driven = 41'900,
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .types = {testing::cartridge::kLevelObjectsTurretLayerType, 0, 0, 0},
     .reached = {"class41_spawn", "class41_update", "class41_draw"},
     .most_turrets = 3,
     .shots_to_the_end = true},
    // On level 5 the sides of ports 1 to 3 field the vehicle types whose computers fire the other
    // weapons, and every pickup lies on the level. At one step a frame the computer sides fire the
    // laser, the ricochet bullets and the guided missile only in the match's fifth minute; the row
    // plays six minutes and forty seconds, whose fights reach what the three minutes at three steps a
    // frame reach but a missile's hit.
    {.name = "WeaponsLevelNoPlayer",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 70,
     .driven = 57'800,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 2,
     .types = kWeaponsTypes,
     .limit = 12000,
     .computer_arms = kWeaponsLevelArms,
     .come_to = {"blasts_pushed", "blasts_tilted"}},
    // At one step a frame the computer sides fire the guided missile in the match's seventh minute:
    // the row plays six minutes and twenty seconds.
    {.name = "WeaponsLevelOnePlayer",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 72,
     .driven = 62'500,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 2,
     .types = kWeaponsTypes,
     .limit = 11400,
     .computer_arms = kWeaponsLevelArms,
     .come_to = {"blasts_pushed", "blasts_tilted"}},
    // A timed match on level 5 whose player holds all weapons and the radar, collects the pickups
    // about its start (those of the lobbed projectile, the seeker and the boost among them) and fires
    // its secondary weapons plain and charged as its charge's button steps through them: the laser
    // it starts with, the missile, the mines and their barrage, the ricochet bullets, the repair, the
    // flame, the cloak and its second image, the lobbed projectile and the mines' spray.
    // At one step a frame the player's presses in play come twice as many frames on as at three steps
    // (three times as many leave its cycle short of the seeker's and the lobbed projectile's pickups
    // when it comes to them); the computer sides fire the laser and the guided missile in the match's
    // fourth minute, and it plays three minutes and fifty seconds.
    {.name = "WeaponsLevelPlayerArms",
     .players = 1,
     .runs = 1,
     .presses = join(with_all_weapons(), slowed(player_firing_every_weapon(after(with_all_weapons())), 2)),
     .vehicles = 14,
     .pickups = 69,
     .driven = 55'500,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 51,
     .types = kWeaponsTypes,
     .radar = true,
     .player_arms = {{3, 4, 6, 8, 9, 11, 12, 13, 14, 15}, {3, 4, 6, 9, 12, 13, 15}, {39, 40}},
     .limit = 6900,
     .computer_arms = kWeaponsLevelArms,
     .come_to = {"blasts_pushed", "blasts_tilted"}},
    // Level 6: each side's vehicle makers send its vehicles out in the driving states besides hunting,
    // with no player and with one, whose vehicle the computer drivers meet on their ways.
    {.name = "DriversLevelNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 11,
     .driven = 71'400,
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .steps = 3,
     .shots_to_the_end = true},
    // The player starts the match from the menu a little later and turns right for a moment once it
    // has its next vehicle: the match then goes so that every driving state handed out is left too.
    {.name = "DriversLevelOnePlayerAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(to_the_timed_match_at(579),
                     join(player_match(0), std::vector<Press>{{0, 930, 950, 0, 1, 1, Count::PlayFrames}})),
     .vehicles = 14,
     .pickups = 11,
     .driven = 84'700,
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .steps = 3,
     .shots_to_the_end = true},
    // The carry on level 6: each side's tank rides its rail from its corner toward the middle while
    // its vehicles carry the middle's object home; side 2 keeps it at its base for 1200 frames.
    // And with a player, whose view switches to its tank's rail-bound vehicle; that vehicle is
    // destroyed while the player drives it, and the view goes back to the tank's first vehicle. The
    // player's view, held on the choice page, sees the middle's structure struck, flashing. The
    // menu's A comes 40 frames later than the other modes' rows press it: the match the menu's
    // frames then leave strikes the structure while the player's view is held (with A at once the
    // view sees no flash).
    {.name = "DriversLevelCarryOnePlayer",
     .players = 1,
     .runs = 1,
     .presses = join(through_mode_menu_later(MenuMode::Carry, 40), player_looking_through_the_choice()),
     .vehicles = 8,
     .pickups = 5,
     .driven = 344'500,
     .outcome = "tanks 2 2 1 2, teams 0/0/0 3/0/0 2/1/1200 1/0/0",
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .routines = {2, 1, 0, 0, 0, 0, 1, 1, 2}},
    // With no player the side of port 3 fields one of level 5's vehicle types: the fights go
    // otherwise and topple the posts about the middle before side 2 keeps the object home (with the
    // first port's type on every side, at one step a frame, no post falls).
    {.name = "DriversLevelCarry",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Carry),
     .vehicles = 8,
     .pickups = 5,
     .driven = 504'500,
     .outcome = "tanks 2 2 1 2, teams 1/0/0 0/0/0 0/1/1200 0/0/0",
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .types = {0, 0, 0, kWeaponsTypes[2]}},
    // The battle with a player who loses its vehicle again and again, to its C buttons and to the
    // computers' fire, and steps through the vehicle choice before taking the next one: each of the
    // ten choices ends with a vehicle.
    {.name = "BattleOnePlayerChoosing",
     .players = 1,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Battle), player_choosing_after_losses()),
     .vehicles = 4,
     .pickups = 5,
     .driven = 16'000,
     .outcome = "tanks 2 2 2 1, teams 0/0/0 0/0/0 2/0/0 3/0/0",
     .choices = 10,
     .limit = 3},
    // The one-player match with a Rumble Pak in the player's pad: the motor runs while the hits on the
    // player's vehicle ask it to, and stops. The pak in the pad starts play 40 frames sooner, so the
    // match goes its own way.
    {.name = "TimedOnePlayerRumble",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 6,
     .driven = 10'500,
     .rumble_pak = true,
     .limit = 1800},
    // The one-player match set up on the front end's pages: the same four sides, the player's losing
    // a vehicle once.
    // The pause's other ways out: the match restarted from it, played to its end and its result pages
    // left for the title; the match left for the front end, whose menu starts it once more. (A on
    // the result pages of the match started again from the menu does not leave them: not yet
    // understood.)
    {.name = "PauseRestart",
     .players = 1,
     .runs = 1,
     .presses =
         join(kToTheTimedMatch, join(match_left_from_its_pause(163), join(pause_menu_choice(1), kLeaveTheResults))),
     .vehicles = 14,
     .pickups = 6,
     .driven = 10'100,
     .leaves_results = true,
     .routines = {0, 0, 1, 0},
     .limit = 1800},
    {.name = "PauseQuitAndPlayAgain",
     .players = 1,
     .runs = 1,
     .presses =
         join(kToTheTimedMatch, join(match_left_from_its_pause(163),
                                     join(pause_menu_choice(2), {{0, 60, 64, kA, 0, 0, Count::FrontEndFrames}}))),
     .vehicles = 14,
     .pickups = 5,
     .driven = 21'800,
     .routines = {0, 0, 0, 1},
     .limit = 3600},
    // Two players whose vehicles carry all weapons and the radar (a password's), their views marking
    // the vehicles hit; each toggles the camera's mount there and back and switches its view.
    {.name = "TimedTwoPlayersAllWeapons",
     .players = 2,
     .runs = 1,
     .presses =
         join(with_all_weapons(), join(player_match(0, after(with_all_weapons()), true),
                                       join(player_match(1, after(with_all_weapons()), true), kLeaveTheResults))),
     .vehicles = 16,
     .pickups = 10,
     .driven = 11'700,
     .radar = true,
     .leaves_results = true,
     .routines = {4, 2, 0, 0},
     .limit = 1800},
    // The demonstration's smoke source gives off its puffs, which drift, fade and are drawn.
    {.name = "TimedThroughTheFrontEnd",
     .players = 1,
     .runs = 1,
     .presses = join(through_the_front_end(), player_match(0, after(through_the_front_end()))),
     .vehicles = 14,
     .pickups = 8,
     .driven = 10'300,
     .settings =
         "2/1/0 1/2/0 1/3/0 1/4/0 unlocked 0/1 custom 1 level entry 1 pending 3/15/12300/4500 options 59/91 1/0/1",
     .reached = {"class58_update", "class58_draw"},
     .limit = 1800},
    // Two players set the match up on the front end's pages, each taking back a confirmed side panel
    // and a chosen vehicle once; no computer side joins, so the match is the two players' vehicles.
    {.name = "TwoPlayersThroughTheFrontEnd",
     .players = 2,
     .runs = 1,
     .presses = join(two_through_the_front_end(), join(player_match(0, after(two_through_the_front_end())),
                                                       player_match(1, after(two_through_the_front_end())))),
     .vehicles = 10,
     .pickups = 6,
     .driven = 5'500,
     .outcome = "tanks 1 1, teams 0/0/0 0/0/0 0/0/0 0/0/0",
     .settings =
         "2/3/0 2/2/0 0/0/0 0/0/0 unlocked 0/0 custom 0 level entry 0 pending 0/4294967295/0/0 options 35/57 1/0/2",
     .two_at_the_pages = true,
     .routines = {0, 0, 0, 0, 1, 1},
     .limit = 1800},
    // Level 5's player of the seeker's type, which starts with the seeker's ammunition and the
    // ricochet bullets', takes the seeker's and the others' pickups down its column and charges each
    // weapon its charge's button steps to: the seeker charged finds its target; the lobbed shells, the
    // steady lobbed projectile, the boost and the turret put down fire plain.
    // At one step a frame its presses in play come twice as many frames on as at three steps; the
    // computer sides fire the lobbed projectile in the match's fourth minute, and it plays three
    // minutes and forty seconds. (The lobbed shells and the laser are the player's alone, as at three
    // steps a frame.)
    {.name = "WeaponsLevelPlayerCharges",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, slowed(player_charging_every_weapon(after(kToTheTimedMatch)), 2)),
     .vehicles = 14,
     .pickups = 68,
     .driven = 67'100,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 5,
     .types = {testing::cartridge::kWeaponsSeekerType, kWeaponsTypes[1], kWeaponsTypes[2], kWeaponsTypes[3]},
     .radar = true,
     .player_arms = {{2, 7, 8, 10, 16}, {8}, {41, 44}},
     .reached = {"class44_spawn", "class44_update", "class44_draw", "vehicle_nearest_target"},
     .limit = 6600,
     .computer_arms = kWeaponsLevelArms,
     .come_to = {"blasts_pushed", "blasts_tilted"}},
    // And the player of all weapons who charges each: the cloak's charge spends its ammunition, the
    // game chooses the lobbed projectile, and the second charged press throws it with its delayed
    // blast, which grows where it lands.
    // At one step a frame its presses in play come three times as many frames on, at the game's times
    // of the three steps' presses; the computer sides' flame comes last, in the match's third minute,
    // and it plays two minutes and twenty seconds.
    {.name = "WeaponsLevelAllWeaponsCharged",
     .players = 1,
     .runs = 1,
     .presses = join(with_all_weapons(), slowed(player_charging_every_weapon(after(with_all_weapons())), 3)),
     .vehicles = 14,
     .pickups = 67,
     .driven = 28'400,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 57,
     .types = kWeaponsTypes,
     .radar = true,
     .player_arms = {{13, 14}, {13, 14}, {42}},
     .reached = {"class42_spawn", "class42_update", "class42_draw"},
     .limit = 4200,
     .computer_arms = kWeaponsLevelArms,
     .come_to = {"blasts_pushed", "blasts_tilted"}},
    // The tag on level 8: side 0's team vehicle sets off the first mine of the chain on its way, whose
    // blasts strike it, the turret beside the way and the drum, which blows up in a ring blast that
    // reaches the team vehicle and brings down the tower that carries a vehicle maker, taking the maker
    // out of its group; a mine before them brings down a tower beside the way, which collapses onto
    // what stands about it; the team vehicle drives on to its zone.
    {.name = "TagBlastYard",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Tag),
     .vehicles = 4,
     .pickups = 4,
     .driven = 1'800,
     .outcome = "tanks 1 2 2 2, teams 0/0/0 0/0/0 0/0/0 0/0/0",
     .level = testing::cartridge::kBlastYard,
     .mines = testing::cartridge::kBlastYardMines,
     .reached = {"class16_blast_damage", "class28_damage_event", "class28_blast_hit", "class13_ring_remove",
                 "class21_notify_contacts"}},
    // The timed match on level 8 with a player whose tank type fields vehicles that carry a turret on
    // each side: its view draws them with the turrets, which go with the vehicle it loses. The game's
    // whole three minutes.
    {.name = "BlastYardMountedTurrets",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 6,
     .driven = 28'500,
     .level = testing::cartridge::kBlastYard,
     .mines = testing::cartridge::kBlastYardMines,
     .types = {testing::cartridge::kMountedTurretsTankType, 0, 0, 0},
     .reached = {"record_is_class16_child", "class16_kill_mounted"}},
    // The timed match on level 9, whose boxes leave the cell entities' table so few free entries that
    // at the height of the fights it runs out: each time, with no mine to give one up, a turret gives
    // up its entry and goes.
    {.name = "FullYardNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 11,
     .driven = 81'500,
     .level = testing::cartridge::kFullYard,
     .mines = 0,
     .reached = {"object_pair_notify", "class34_reclaim_cell", "turret_cell_release"},
     .steps = 3,
     .shots_to_the_end = true},
    // The one player's vehicle is of the type with the parts drawn near the views.
    {.name = "NearPartsOnePlayer",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 6,
     .driven = 9'400,
     .types = {testing::cartridge::kPartsTankType, 0, 0, 0},
     .reached = {"model_submit_near_views"},
     .limit = 1800},
    // Level 5's player of the flame's type drives straight ahead from its start, out of the level, to
    // the wall about it and there holds the flame on and off: the puffs meet the wall and leave burn
    // marks on it now and then, which fade and go. (A computer side of the first port's usual type
    // fires the ricochet bullets in its place.) At one step a frame the vehicle comes to the wall in
    // the match's 2,300th frame of play, and the computer sides fire the guided missile only after
    // the game's three minutes: the match plays three minutes and twenty seconds.
    {.name = "WeaponsLevelFlameOnTheWall",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_holding_the_secondary_at_the_wall(after(kToTheTimedMatch), 2400, 3000)),
     .vehicles = 14,
     .pickups = 67,
     .driven = 31'500,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 2,
     .types = {kWeaponsTypes[2], kWeaponsTypes[1], kWeaponsTypes[0], kWeaponsTypes[3]},
     .player_arms = {{12}, {}, {63}},
     .reached = {"class63_spawn", "class63_update", "class63_draw"},
     .limit = 6000,
     .computer_arms = kWeaponsLevelArms,
     .come_to = {"blasts_pushed", "blasts_tilted"}},
    // The player of level 4 who drives to the northern drum and shoots it, and whose vehicle its ring
    // blast takes, chooses no other: the fights go otherwise, and the computer sides' fire takes the
    // hit points of the train's engine (its car of kind 3). The engine leaves a wreck on the rail, and
    // the whole train goes with it. The run is the same each time, but another match on level 4 may
    // not destroy the engine: the check says so at once. The game's whole three minutes, late in
    // which the flashing drum blows up too.
    {.name = "ObjectsLevelTrainWreck",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_to_the_drum()),
     .vehicles = 14,
     .pickups = 8,
     .driven = 31'000,
     .outcome = "tanks 1 1 1 1, teams 9/0/0 7/0/0 0/0/0 4/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .reached = {"class49_spawn", "class49_update", "class49_draw"},
     .shots_to_the_end = true},
};

// The classes of the objects level 4 places, all of which a timed match keeps: trains and their cars,
// pickups, wrecks, structures, the vehicle makers, breakable and toppling objects, turrets, a
// destination box, a goal zone, the collapsing tower, the other breakable and crushable kinds, the
// pop-up target, the two model-drawing objects, the hidden gun, mines and the drop.
constexpr uint32_t kLevelObjectClasses[] = {1,  2,  8,  10, 12, 13, 14, 15, 16, 17, 19,
                                            21, 22, 24, 25, 27, 30, 31, 32, 33, 34, 48};

// The level objects' routines a ring blast on level 4 reaches, and those of a flash of its light
// (kObjectEventRoutines).
constexpr const char* kBlastReachedRoutines[] = {"class12_area_event", "class16_area_event", "class17_event",
                                                 "class30_event",      "class33_event",      "class48_event",
                                                 "ramp_value",         "class45_update",     "env_record_apply"};

// The parts of the screen the layouts of one to four views cut their views to (left, top, right,
// bottom in pixels), as the views' set-up lists of the cartridge set them: three views share the
// screen as a half above two quarters.
const std::vector<std::string> kViewParts[4] = {
    {"0,0,320,240"},
    {"0,0,320,120", "0,120,320,240"},
    {"0,0,320,120", "0,120,160,240", "160,120,320,240"},
    {"0,0,160,120", "160,0,320,120", "0,120,160,240", "160,120,320,240"},
};
// The parts of a read-back frame's "part:triangles" list, those that hold triangles.
std::vector<std::string> textured_parts(const std::string& list) {
    std::vector<std::string> parts;
    std::istringstream words{list};
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon != std::string::npos && std::stoul(word.substr(colon + 1)) > 0)
            parts.push_back(word.substr(0, colon));
    }
    return parts;
}

class Soak : public ::testing::TestWithParam<Scenario> {};

TEST_P(Soak, TheMatchRunsToItsResultPagesAndRunsAgree) {
    scenario = &GetParam();
    const uint32_t limit = soak_frames();
    ASSERT_GE(limit, kLeastFrames) << "HM_SOAK_FRAMES=" << limit << " ends the run before its match is played";
    std::vector<std::unique_ptr<kiln::testing::ScratchFolder>> apps;
    std::vector<platform::testing::StartedChild> children;
    // The runs side by side, each in a process of its own, started from this one thread.
    for (uint32_t r = 0; r < scenario->runs; ++r) {
        apps.push_back(
            std::make_unique<kiln::testing::ScratchFolder>("game_soak_" + scenario->name + std::to_string(r)));
        children.push_back(soak_run(apps.back()->path(), limit));
    }
    std::vector<std::map<std::string, std::string>> reports;
    for (platform::testing::StartedChild& child : children) {
        const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
        ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
        if (reports.empty()) std::printf("%s", r.out.c_str());
        reports.push_back(reported_values(r.out));
    }
    std::map<std::string, std::string>& ra = reports.front();
    for (auto& report : reports) EXPECT_EQ(report["fault"], "");
    // The renderer's stand-in read every graphics task the runs handed over (the faults above name what it found).
    for (auto& report : reports) EXPECT_NE(report["tasks_read"], "0");
    // The title: the two clears, the backdrop and the texts' glyphs (its screen's call sets the whole
    // screen's scissor and viewport, as the one view's does); the menu adds its band and line.
    EXPECT_EQ(ra["title"], "frames 1, draws 41, commands 360, warnings 0");
    EXPECT_NE(ra["menu"].find("warnings 0"), std::string::npos) << ra["menu"];
    // The menu's A starts the timed match; after its opening pages it runs in play until its time is
    // up, and the run ends a little way into its result pages.
    const uint32_t ran = static_cast<uint32_t>(std::stoul(ra["frames"]));
    EXPECT_NE(ra["playing"], "0");
    // Each of the four sides fields its three vehicles, and they drive: at their cruising speed a
    // vehicle covers some 1.5 a frame.
    EXPECT_EQ(ra["vehicles"], std::to_string(scenario->vehicles));
    if (scenario->choices != 0) {
        EXPECT_EQ(ra["choices"], std::to_string(scenario->choices));
    }
    EXPECT_GT(std::stod(ra["driven"]), scenario->driven);
    // The level's four pickups lie about its middle, its mines across it (and on level 4's rail).
    EXPECT_EQ(ra["pickups"], std::to_string(scenario->pickups));
    EXPECT_EQ(ra["mines"], std::to_string(scenario->mines));
    // The drivers' paths go round the level's four blocks: their waypoints follow the blocks' sides.
    // A duel's one computer vehicle fights the player's where they meet, and need not go round them.
    if (scenario->vehicles > 2) {
        EXPECT_GT(std::stoul(ra["block_waypoints"]), 0u);
    }
    // They drive on the level's ground, resting on its top, with no switch to drive in the air.
    EXPECT_EQ(ra["grounded"], ra["vehicles"]);
    EXPECT_EQ(ra["throttle_without_ground"], "0");
    // The result pages show until the run ends, or until a press on them takes the match back to the
    // title, which the run then shows a while.
    if (scenario->leaves_results) {
        EXPECT_LT(std::stoul(ra["results"]), kResultFrames);
        EXPECT_EQ(ra["title_after_results"], std::to_string(kTitleFramesAfterResults));
    } else {
        EXPECT_EQ(ra["results"], std::to_string(kResultFrames));
    }
    // Every player's view drew the level's models through the draw queues, and no view more than the
    // players have; the positional sounds played where a view heard them; the result pages showed
    // each player's page.
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(ra["view_draws_" + std::to_string(v)] != "0", v < scenario->players) << "view " << v;
    EXPECT_EQ(ra["positional_sounds"] != "0", scenario->players > 0);
    // Level 3's blocks are occluders: the players' views write them into their columns and test the
    // level's other pieces against them. (The one-player matches' player starts at a corner looking
    // out of the level, and the blocks stay past the draw distance or out of its view: only two
    // players or more are held to it.)
    if (scenario->level == testing::cartridge::kLevel && scenario->players > 1) {
        for (const char* routine : kOcclusionRoutines) EXPECT_NE(ra[routine], "0") << routine;
    }
    // Every player's HUD drew its status and kept its bar (with no player the game shows the one
    // view's HUD all the same); the views of vehicles with the radar marked the vehicles hit.
    uint32_t markers = 0;
    for (uint32_t v = 0; v < kHudViews; ++v) {
        const bool shown = v < std::max<uint32_t>(scenario->players, 1);
        EXPECT_EQ(ra["status_draws_" + std::to_string(v)] != "0", shown) << "view " << v;
        EXPECT_EQ(ra["bar_updates_" + std::to_string(v)] != "0", shown) << "view " << v;
        markers += static_cast<uint32_t>(std::stoul(ra["markers_drawn_" + std::to_string(v)]));
    }
    EXPECT_EQ(markers != 0, scenario->radar);
    // The cameras toggled and the ways out of the pause taken as the presses meant.
    for (size_t k = 0; k < std::size(kCountedRoutines); ++k)
        EXPECT_EQ(ra[kCountedRoutines[k]], std::to_string(scenario->routines[k])) << kCountedRoutines[k];
    // A frame of play is one the renderer draws whole, and each player's view in it draws textured
    // triangles: the level's ground, blocks and vehicles.
    EXPECT_EQ(ra["play_frame"].substr(0, 9), "frames 1,") << ra["play_frame"];
    EXPECT_NE(ra["play_frame"].find("warnings 0"), std::string::npos) << ra["play_frame"];
    EXPECT_GE(std::stoul(ra["play_textured_projections"]), scenario->players);
    EXPECT_EQ(ra["play_textured_projections"] == "0", scenario->players == 0);
    EXPECT_EQ(ra["play_textured_triangles"] != "0", scenario->players > 0);
    // Each view's textured draws are cut to its own part of the screen: the whole of it for one view,
    // a half for each of two, a half and two quarters for three, a quarter for each of four.
    if (scenario->players > 0) {
        const std::vector<std::string> parts = textured_parts(ra["play_textured_parts"]);
        EXPECT_EQ(parts.size(), scenario->players) << ra["play_textured_parts"];
        const std::vector<std::string>& layout = kViewParts[scenario->players - 1];
        for (const std::string& part : parts)
            EXPECT_NE(std::find(layout.begin(), layout.end(), part), layout.end())
                << part << " is no part of the layout of " << int{scenario->players} << " views";
    }
    EXPECT_EQ(ra["result_pages"], std::to_string((1u << scenario->players) - 1));
    // Each player's page counted its counters up to the player's values, one after another.
    EXPECT_EQ(ra["counted"], std::to_string((1u << scenario->players) - 1));
    // Who won and what each side scored, as the result pages open.
    if (!scenario->outcome.empty()) {
        EXPECT_EQ(ra["outcome"], scenario->outcome);
    }
    // The sides fight: their shots hit vehicles, whose hit points fall until some are destroyed;
    // destroyed vehicles leave wrecks and their sides' makers replace them, so the vehicles made in
    // play are the sides' first ones (three for each computer side, one for each player) and one
    // for each destroyed, but for those destroyed too late in the match to come back before its end. The impacts and the destructions start effects, whose objects reach their
    // pools and all end again; the kills each tank's result page counts are the destructions of an
    // enemy it made. With a player at a pad, rumble answers the hits on the player's vehicle.
    // The modes whose sides field one vehicle each (the hunt, the tag) need not come to a fight.
    const bool fights = scenario->vehicles >= 12;
    if (fights) {
        EXPECT_NE(ra["shots"], "0");
        // Besides the main gun the computer sides fire their tanks' special weapons: the laser's
        // beams and the ricochet bullets, three a shot.
        EXPECT_NE(ra["weapon_1"], "");
        for (uint32_t w : {testing::cartridge::kLaserWeapon, testing::cartridge::kBulletWeapon})
            EXPECT_NE(ra["weapon_" + std::to_string(w)], "") << "weapon " << w << " never fired";
        EXPECT_NE(ra["beams"], "0");
        EXPECT_NE(ra["bullets"], "0");
        EXPECT_NE(ra["vehicle_hits"], "0");
        EXPECT_NE(ra["hp_falls"], "0");
        EXPECT_NE(ra["destroyed"], "0");
        EXPECT_NE(ra["wrecks"], "0");
        const uint32_t first = 12u + scenario->players;
        EXPECT_GT(std::stoul(ra["vehicles_made"]), first);
        EXPECT_LE(std::stoul(ra["vehicles_made"]), first + std::stoul(ra["destroyed"]));
        for (uint32_t c : kFightClasses) {
            EXPECT_NE(ra["effect_most_" + std::to_string(c)], "0") << "class " << c;
            if (c == kShotClass && scenario->shots_to_the_end) continue;
            EXPECT_EQ(ra["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
        }
        EXPECT_FALSE(ra["kills_on_results"].empty());
        EXPECT_EQ(ra["kills_on_results"], ra["kills_counted"]);
    }
    EXPECT_EQ(ra["rumbles"] != "0", scenario->players > 0);
    // With a Rumble Pak in the pad, start-up gives the first player its motor, and the pages' checks
    // for a lost pak and the match's stops initialise it again; each rumble asked for
    // while the motor is idle starts it on the next controller step, it is started only while a
    // rumble runs, and stopped again, on the pad's own port alone. With none, the motor never runs.
    if (scenario->rumble_pak) {
        EXPECT_EQ(ra["rumble_port"], "0");
        EXPECT_NE(ra["idle_requests"], "0");
        EXPECT_GE(std::stoul(ra["motor_starts"]), std::stoul(ra["idle_requests"])) << ra["motor"];
        EXPECT_GE(std::stoul(ra["motor_stops"]), std::stoul(ra["motor_starts"])) << ra["motor"];
        EXPECT_GE(std::stoul(ra["first_start"]), std::stoul(ra["first_request"]));
        EXPECT_NE(ra["motor"].find(" 0 unasked, 0 other ports, off"), std::string::npos) << ra["motor"];
        EXPECT_NE(ra["motor_inits"], "0");
    } else {
        EXPECT_EQ(ra["rumble_port"], "-1");
        EXPECT_EQ(ra["motor_starts"], "0");
    }
    // The front end plays its piece and the match the command piece, whose first section doubles the
    // tempo of 120 beats a minute.
    EXPECT_EQ(ra["music_pieces"],
              std::to_string(1u << testing::cartridge::kTitleMusic | 1u << testing::cartridge::kCommandMusic));
    EXPECT_EQ(ra["music_tempo"], "240");
    // A match that reaches the near views' draw of a vehicle's parts hands them to a view's list.
    if (std::ranges::find(scenario->reached, "model_submit_near_views") != scenario->reached.end()) {
        EXPECT_NE(ra["near_part_draws"], "0");
    }
    if (scenario->level == testing::cartridge::kLevelObjects) {
        // Every class level 4 places is in play from its start, the vehicles climb its ramps, its
        // train runs along its rail, and a match of twelve vehicles breaks, topples and strikes down
        // its objects (one structure starts damaged: another one is struck).
        const std::vector<uint32_t> classes =
            scenario->level_classes.empty()
                ? std::vector<uint32_t>(std::begin(kLevelObjectClasses), std::end(kLevelObjectClasses))
                : scenario->level_classes;
        for (uint32_t c : classes) EXPECT_NE(ra["class_" + std::to_string(c)], "") << "class " << c << " never in play";
        // The box-shaped goal zone's record reaches its spawn at every level load, whatever the mode.
        EXPECT_EQ(ra["box_zone_spawn"], "1");
        if (scenario->most_turrets != 0) {
            const std::string turrets = ra["class_16"];
            EXPECT_EQ(turrets.substr(turrets.rfind('.') + 1), std::to_string(scenario->most_turrets)) << turrets;
        }
        EXPECT_NE(ra["sloped"], "0");
        EXPECT_GT(std::stod(ra["train_moved"]), 1000.0);
        if (fights) {
            EXPECT_NE(ra["broken"], "0");
            EXPECT_NE(ra["toppled"], "0");
            EXPECT_GE(std::stoul(ra["struck"]), 2u);
            // A drum the fights break blows up in a ring blast: its query reaches the destination box,
            // the drawn model, the hidden gun and the drop, and its reach strikes the structure and
            // the turret beside it, whose hits fall off with the distance. Another blows up in a
            // flash that draws the level's light and colours away and back.
            for (const char* routine : kBlastReachedRoutines) EXPECT_NE(ra[routine], "0") << routine;
        }
    }
    // The special weapons the computer sides fire, and what they make.
    for (uint32_t w : scenario->computer_arms.weapons)
        EXPECT_NE(ra["weapon_" + std::to_string(w)], "") << "weapon " << w << " never fired";
    for (uint32_t c : scenario->computer_arms.classes) {
        EXPECT_NE(ra["effect_most_" + std::to_string(c)], "0") << "class " << c;
        EXPECT_EQ(ra["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
    }
    // The row's other counts (such as the blasts of the breakable objects the shots break, which
    // push and tilt the vehicles about them); a name the run does not print fails, as one never
    // come to.
    for (const std::string& count : scenario->come_to) {
        EXPECT_NE(ra[count], "") << count << " is not printed";
        EXPECT_NE(ra[count], "0") << count;
    }
    // The level objects' rarer routines the scenario's match reaches, on whichever level.
    // A name the run does not count would read as "" and pass: it fails, as a routine never entered.
    for (const std::string& routine : scenario->reached) {
        EXPECT_NE(ra[routine], "") << routine << " is not counted";
        EXPECT_NE(ra[routine], "0") << routine;
    }
    {
        for (uint32_t w : scenario->player_arms.weapons)
            EXPECT_NE(ra["player_weapon_" + std::to_string(w)], "") << "weapon " << w << " never fired by the player";
        for (uint32_t w : scenario->player_arms.charged)
            EXPECT_NE(ra["charged_" + std::to_string(w)], "") << "weapon " << w << " never fired charged";
        for (uint32_t c : scenario->player_arms.classes) {
            EXPECT_NE(ra["effect_most_" + std::to_string(c)], "0") << "class " << c;
            EXPECT_EQ(ra["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
        }
    }
    if (scenario->level == testing::cartridge::kDrivers) {
        // Every driving state the makers hand out, or that one of them hands over to, is entered
        // and left again: by its own rules, or, for those the game leaves only at the vehicle's
        // destruction (the hold, the patrols, the search, the follow, the acts, the ways to a
        // command's points), where the sides' fights destroy their vehicles. State 20 has neither a
        // set-up nor an update; the detour (24), which starts where a driver's way is blocked, starts
        // in the match with a player. (The carry's sides field fewer vehicles, which come to no such
        // fights, and its makers hand out only some of the states: side 2's take 8, 19 and 10.)
        for (uint32_t state = 1; fights && state < kAiStates; ++state) {
            if (state == 20 || (state == 24 && scenario->players == 0)) continue;
            SCOPED_TRACE(state);
            const std::string counts = ra["state_" + std::to_string(state)];
            const size_t slash = counts.find('/');
            ASSERT_NE(slash, std::string::npos) << "never entered";
            EXPECT_NE(counts.substr(0, slash), "0") << "never entered";
            EXPECT_NE(counts.substr(slash + 1), "0") << "never left";
        }
        // The sides' turrets are their enemies' goals, and in the timed match with no player some are
        // struck down (with a player's vehicle among them the fights go elsewhere); the structure,
        // the breakable objects and the posts on the ways are struck, broken and toppled (in the match
        // with a player the posts stand to its end).
        const std::string turrets = ra["class_16"];
        if (fights && scenario->players == 0) {
            EXPECT_NE(turrets.substr(0, turrets.find('.')), turrets.substr(turrets.rfind('.') + 1)) << turrets;
        }
        for (const char* key : {"broken", "struck"}) EXPECT_NE(ra[key], "0") << key;
        if (scenario->players == 0) {
            EXPECT_NE(ra["toppled"], "0");
        }
        // The player's vehicle, which starts facing out of the level, drives into the destination box
        // ahead of it, waits out of play a while and comes back at the box's destination.
        EXPECT_EQ(ra["passage_steps"] != "0", scenario->players > 0);
        EXPECT_EQ(ra["passages"] != "0", scenario->players > 0);
        // In the carry the sides' tanks ride their rails, and the objects are taken and carried home.
        if (!fights) {
            EXPECT_GT(std::stod(ra["rail_driven"]), 100'000.0);
            EXPECT_NE(ra["objects_home"], "0");
        }
    }
    EXPECT_LT(ran, limit);
    // Through the front end's pages: the match has the sides and vehicles they chose, and the pages,
    // the match's and the vehicle choice's among them, drew every element kind, the choice's frame
    // read back without a warning.
    if (scenario->two_at_the_pages) {
        EXPECT_EQ(ra["settings"], scenario->settings);
        EXPECT_NE(ra["notice"], "0");
        EXPECT_NE(ra["sides_held"], "0");
        EXPECT_NE(ra["vehicles_held"], "0");
    } else if (!scenario->settings.empty()) {
        EXPECT_EQ(ra["settings"], scenario->settings);
        EXPECT_EQ(ra["kinds"], "fffffe");
        EXPECT_NE(ra["choice"].find("warnings 0"), std::string::npos) << ra["choice"];
        // The menu's demonstration played its sequence to the camera script's end, with the scripts of
        // the camera (type 0), the two lights (1, 2), a vehicle (10), a pop-up gun (30), a train (32),
        // a team vehicle (33), a class-31 object (34), a marker (40), a smoke source (41) and the four
        // overlays (50 to 53). The camera, the vehicle, the gun, the marker, the smoke source and the
        // overlays held their things; level 3 lends the sequence no train, team vehicle or class-31
        // object, so those scripts search the object pool and run on without one.
        EXPECT_NE(ra["sequence"], "0");
        EXPECT_EQ(ra["script_types"], "003c030740000407");
        EXPECT_EQ(ra["script_things"], "003c030040000401");
        // The options page's CONTROLS line opened the player's control page, and Z held it a while.
        EXPECT_NE(ra["control_page"], "0");
        EXPECT_NE(ra["held_note"], "0");
        // The about page stayed until it was unlocked and B left it, after its second page.
        EXPECT_GT(std::stoul(ra["about"].substr(0, ra["about"].find('/'))), 60u) << ra["about"];
        EXPECT_NE(ra["about"].substr(ra["about"].find('/')), "/0") << ra["about"];
        EXPECT_EQ(ra["more_opened"], "6") << "each way out of the second page closed it";
        EXPECT_NE(ra["credits"], "0");
        EXPECT_NE(ra["thanks"], "0");
    }
    for (size_t r = 1; r < reports.size(); ++r) {
        std::map<std::string, std::string>& rb = reports[r];
        EXPECT_EQ(ra["frames"], rb["frames"]);
        EXPECT_EQ(ra["first_results"], rb["first_results"]);
        std::vector<std::string> keys{"digest_" + std::to_string(ran)};
        for (uint32_t f : {1000u, 10000u})
            if (f < ran) keys.push_back("digest_" + std::to_string(f));
        for (const std::string& key : keys) {
            EXPECT_FALSE(ra[key].empty()) << key;
            EXPECT_EQ(ra[key], rb[key]) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Soak, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& row) { return row.param.name; });

}  // namespace
}  // namespace game::soak
