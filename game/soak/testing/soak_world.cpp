// The whole game on the synthetic cartridge, one scenario (a match, who plays it and what the pads
// press) per test and each run in a process of its own: the runtime's game start loads the
// cartridge's code section and calls the entry; every routine of the game runs as written on the
// emulated OS. Stand-ins only where no part of the game exists: the renderer (a recording render
// context that reports every graphics task done), the controllers (the scenario's pad script), the
// audio output (samples are dropped), and from the first frame on the OS clock read (the soak's frame
// clock, so that two runs take the same steps). The runs are unpaced: the main thread's waits step
// the video interface, so a run takes the time its frames cost.
#include "soak/testing/soak_world.hpp"

#include "game_hooks.hpp"

namespace game::soak {

const Scenario* scenario = nullptr;
fs::path pak_save_file;
bool pak_in_pad = true;

namespace {

using quasar::test::RecordingRenderer;

// One run's settings and findings; written on the main thread, read after the run.
struct Run {
    uint32_t frame_limit = 0;
    std::vector<uint32_t> digest_frames;
    std::vector<std::pair<uint32_t, uint64_t>> digests;  // frame, XXH3 of the 8 MB of RDRAM
    std::string fault;                                   // the first check that failed, with its frame
    uint32_t checks = 0;                                 // frames whose pools were checked
    uint32_t playing = 0;                                // frames in play, the match running
    uint32_t first_play = 0;                             // the frame play began
    uint32_t paused = 0;                                 // frames of the match out of play before its end
    uint32_t pause_menu = 0;                             // frames of the pause now open
    uint32_t front_end = 0;                              // frames of the front end once play began
    uint32_t title_after_results = 0;                    // frames of the front end once the results showed
    uint32_t counted = 0;                      // bit p: player p's page counted its counters A, B and C to their values
    uint32_t results = 0;                      // frames on the result pages
    uint32_t first_results = 0;                // the frame they opened
    uint32_t vehicles = 0;                     // the most vehicles in play at once
    double driven = 0;                         // the distance they drove, all together
    double rail_driven = 0;                    // of which the vehicles bound to a rail
    uint32_t pickups = 0;                      // the most pickups on the level at once
    uint32_t mines = 0;                        // the most mines laid at once
    uint32_t block_waypoints = 0;              // the most path waypoints along the level's blocks
    uint32_t grounded = 0;                     // the most vehicles at once resting on the ground
    float highest = -1e9f, lowest = 1e9f;      // the most a vehicle off a rail stood above and below its ground
    uint32_t sloped = 0;                       // the most vehicles at once tilted by the ground
    uint32_t throttle_without_ground = 0;      // the switch that lets vehicles drive in the air
    uint32_t result_pages = 0;                 // bit p: player p's result page was shown
    std::string outcome;                       // the match's end, as the result pages open
    std::vector<double> driven_by_thousand;    // the distance driven in each thousand frames of play
    uint32_t hp_falls = 0;                     // a vehicle's hit points fell, frame by frame
    uint32_t side_changes = 0;                 // a vehicle went over to another team, keeping its object
    uint32_t turrets_taken = 0;                // the most turrets at once owned by another tank than at first
    uint32_t wrecks = 0;                       // the most wrecks at once
    std::map<uint32_t, uint32_t> effect_most;  // by class: the most objects at once in play
    std::map<uint32_t, bool> effect_emptied;   //   whether its objects, once there, all ended
    std::string kills;                         // each tank's kill count on the result pages, "tank:kills " by tank
    std::string kills_counted;                 // the same from the destructions counted
    std::string title_frame, menu_frame;
    testing::InterpretedFrame play_frame;             // a frame well into play, the views and the HUD drawn
    std::string blocks;                               // the interpreter's account of two frames
    uint32_t music_tempo = 0;                         // the most beats a minute a piece of music set
    std::array<uint32_t, kObjClasses> class_most{};   // the most objects of each class at once in play
    std::array<uint32_t, kObjClasses> class_least{};  // and the fewest, from play's first frame on
    float train_least = 1e9f, train_most = -1e9f;     // where the first train stood on its rail
    uint32_t broken = 0;                              // the most breakable objects broken at once
    uint32_t toppled = 0;                             // the most toppling objects tilted or gone at once
    uint32_t struck = 0;                              // the most structures struck down or gone at once
    uint32_t structure_state = 0;                     // the furthest a structure's collapse went
    bool ended = false;                               // the run's last frame was checked and the quit asked for
    std::string settings;                             // at the first frame of play
    uint32_t kinds = 0;                               // bit k: an element of kind k was on a drawn screen
    uint32_t sequence = 0;                            // frames of a scripted sequence
    uint64_t script_types = 0;                        // bit t: a script of type t ran in it
    uint64_t script_things = 0;                       // bit t: a script of type t held its thing
    std::set<uint32_t> sequence_blocks;               // the ROM starts of the sequences played
    uint32_t title_after_sequence = 0;                // the frame the title opened after a sequence
    uint32_t choice = 0;                              // frames with the vehicle choice open
    std::string choice_frame;                         // its frame once its pages have shown both their views
    std::string progress_code;                        // the code the result pages showed as they opened
    uint32_t first_step = kNoStep;                    // the campaign's step at the first frame of play
    uint32_t step_play = 0;                           // frames of play in the campaign's step of now
    uint32_t step = kNoStep;                          //   which that is
    bool step_record_current = false;                 //   and whether its record is the match's
    std::string menu_settings, last_settings;         // on the menu before any page, and at the run's end
    std::string pak_messages;                         // each Controller Pak page's message as it opened, " | " apart
    bool pak_page_open = false;
    uint32_t control_page = 0;         // frames with the first port's control page open
    uint32_t held_note = 0;            // frames with the control pages held under their note
    uint32_t about = 0, more = 0;      // frames with the about page and its second page open
    uint32_t more_opened = 0;          // times the second page opened
    uint32_t credits = 0, thanks = 0;  // frames with the about page's two notes open
    uint32_t notice = 0;               // frames with the notice over the vehicles' note open
    uint32_t sides_held = 0;           // frames with the side screen held under its note
    uint32_t vehicles_held = 0;        // frames with the vehicle choice held under its note
    uint32_t choices = 0;              // the first player's vehicle choices in play that ended
    bool more_open = false;
    std::string ends;           // each end's outcome, as its result pages open
    uint32_t most_retries = 0;  // the most retries of a mission counted in play
    float player_factor = 0;    // the largest first vehicle factor of the first player
    uint32_t title_again = 0;   // the frame the title opened after result pages
    bool on_results = false;
    uint32_t mission_pages = 0;  // bit 0: the one player's mission pages opened, bit 1: the two players'
    int32_t rumble_port = -1;    // the first player's port with a rumble motor, as start-up found it
    // On the mission figures' pages: bits 0-5 the counters A, B and C of the first two players
    // arrived, 6 the bar may start, 7 it finished, 8 the bonus line hid; and the most bar icons drawn.
    uint32_t figures = 0;
    uint32_t bar_icons = 0;
};
Run run_state;
std::atomic<uint32_t> frames{0};
// The main thread's turns in the game's busy waits, and the renderer's stand-in that reads each task.
std::atomic<uint32_t> main_waits{0};
soak::list_reads::SlowRenderer list_reader;
uint32_t last_top_frames = ~0u;
soak::UnwrittenRanges unwritten;
constexpr uint32_t kTitleFrame = 60, kMenuFrame = 180;
constexpr uint32_t kChoiceFrame = 200;
constexpr uint32_t kPlaySubmode = 3, kPauseSubmode = 5, kResultsSubmode = 6, kOpeningSubmode = 7;
// A scripted sequence plays in the match mode of its own, its scripts in a table of slots (a cursor,
// the thing, the timer, the u16 type at +0xC).
constexpr uint32_t kSequenceMode = 10;
constexpr uint32_t kLevelEntryIndex = 0x8011DC54;   // u16, the level page's
constexpr uint32_t kPakMessageField = 0x8011F834;   // the pak pages' message text
constexpr uint32_t kControlPagesHeld = 0x8011A5C8;  // the note the control pages are held under
constexpr uint32_t kAboutPage = 0x8011FE9C, kAboutMorePage = 0x8011FFB4;
constexpr uint32_t kAboutCredits = 0x801194BC, kAboutThanks = 0x80118AAC, kNotice = 0x8011A898;
constexpr uint32_t kSidesHeld = 0x8011D3EC, kVehiclesHeld = 0x8011C33C;  // the notes the two pages are held under
constexpr uint32_t kScriptSlotTable = 0x803A66C0, kScriptSlots = 50;
constexpr uint32_t kRdramBytes = 8u << 20;
constexpr uint32_t kPlayFrameRead = 40;  // early in play, the players near their start places

uint8_t* rdram_base = nullptr;
std::string interpret(uint32_t list) { return game::testing::interpret_frame_list(rdram_base, list); }
uint32_t last_task_list() {
    const auto lists = RecordingRenderer::calls_of(quasar::test::RendererCall::Kind::display_list);
    return lists.empty() ? 0 : lists.back().task.words[OSTask::kDataPtr / 4];
}
// The frames the last graphics task drew, read through the interpreter; the game is at the top of
// its main loop, so that task's lists are complete and not yet reused.
std::string last_frame() {
    const auto lists = RecordingRenderer::calls_of(quasar::test::RendererCall::Kind::display_list);
    return lists.empty() ? "no task" : interpret(lists.back().task.words[OSTask::kDataPtr / 4]);
}

// What follows the host's clock rather than the game's frames: the audio thread's records and the
// driver memory it works in (it runs at the audio interface's pace), the audio task's time stamps,
// the game scheduler's counts of retraces and tasks and its stack, the framebuffer each frame drew
// into (the one the retraces had freed), the queues of the clock's ticks, the main thread's stack
// (whose dead slots keep the messages it last waited for, in the order the clock delivered them), and
// the UI's clock. The digest leaves them out.
constexpr soak::Range kClockDriven[] = {
    {0x80126870, 0x80126874, "the audio output pending"},
    {0x801293E0, 0x801294B4, "the video state, whose slots and tasks name the framebuffers the retraces freed"},
    {0x80157E80, 0x80158080, "the top-level display lists, which name those framebuffers"},
    {0x801B4540, 0x801F3198, "the music state, the audio heaps and the sound driver's memory"},
    {0x80216D98, 0x80216DB0, "the music frame queue"},
    {0x80219250, 0x80219258, "the match's play time, taken from the OS clock"},
    {0x8021945C, 0x80219460, "the match clock in thirtieths of a second of the OS clock"},
    {0x80219478, 0x80219488, "the previous frame's time and the play time's base"},
    {0x8021948C, 0x80219490, "the frames counted in the last second of the clock"},
    {0x80114868, 0x8011486C, "the frames counted in this second of the clock"},
    {0x80217030, 0x80217050, "the controller thread's tick queue"},
    {0x8021B5E0, 0x8021B9E0, "the main thread's stack"},
    {0x80222930, 0x80224B40, "the game scheduler and its stack"},
    {0x803A5938, 0x803A5940, "the UI clock"},
    {0x803AD960, 0x803ADCA0, "the sound driver's and the audio manager's records"},
};
constexpr uint32_t kFixedSeed = 0x13579BDF;

// The draw queues' heads: one for each view, the fifth for what no view draws; the weapons by number
// (the main gun is 1) and the items the pickups give.
constexpr uint32_t kViewHeads = 5;
constexpr uint32_t kWeapons = 18;
constexpr uint32_t kItems = 20;

// The level objects' routines that only their events and rarer spawns reach, counted on their way
// in: the game reaches them through its function table (an object class's event slot, a radial
// event's deliveries, a weapon's spawn), so the count wraps whatever routine the table held.
constexpr std::pair<uint32_t, const char*> kObjectEventRoutines[] = {
    {kClass1Event, "class1_event"},
    {kClass12AreaEvent, "class12_area_event"},
    {kClass16BlastDamage, "class16_blast_damage"},
    {kClass16AreaEvent, "class16_area_event"},
    {kClass16Capture, "class16_capture"},
    {kClass17Event, "class17_event"},
    {kClass28DamageEvent, "class28_damage_event"},
    {kClass28BlastHit, "class28_blast_hit"},
    {kClass30Event, "class30_event"},
    {kClass33Event, "class33_event"},
    {kClass41Spawn, "class41_spawn"},
    {kClass41Update, "class41_update"},
    {kClass41Draw, "class41_draw"},
    {kClass48Event, "class48_event"},
    {kFunc800E9990, "box_zone_spawn"},
    {kRampValue, "ramp_value"},
    {kClass45Update, "class45_update"},
    {kEnvRecordApply, "env_record_apply"},
    {kVehicleBlastConvert, "vehicle_blast_convert"},
    {kVehicleChangeSide, "vehicle_change_side"},
    {kRandomScatter, "random_scatter"},
    {kClass47SpawnGroup, "class47_spawn_group"},
    {kClass47Spawn, "class47_spawn"},
    {kClass61Update, "class61_update"},
    {kClass47Update, "class47_update"},
    {kBillboardJitterCopy, "billboard_jitter_copy"},
    {kClass47Draw, "class47_draw"},
    {kClass60Spawn, "class60_spawn"},
    {kClass60Update, "class60_update"},
    {kClass60Draw, "class60_draw"},
    {kClass44Spawn, "class44_spawn"},
    {kClass44Update, "class44_update"},
    {kClass44Draw, "class44_draw"},
    {kVehicleNearestTarget, "vehicle_nearest_target"},
    {kClass42Spawn, "class42_spawn"},
    {kClass42Update, "class42_update"},
    {kClass42Draw, "class42_draw"},
    {kLevelPageEnter, "level_page_enter"},
    {kHudSetSharedValue, "hud_set_shared_value"},
    {kFrontendSubmode8Start, "frontend_submode8_start"},
    {kPlayerSideLose, "player_side_lose"},
    {kNopCallback, "nop_callback"},
    {kClass58Update, "class58_update"},
    {kClass58Draw, "class58_draw"},
    {kRecordIsClass16Child, "record_is_class16_child"},
    {kClass16KillMounted, "class16_kill_mounted"},
    {kClass13RingRemove, "class13_ring_remove"},
    {kClass21NotifyContacts, "class21_notify_contacts"},
    {kObjectPairNotify, "object_pair_notify"},
    {kClass34ReclaimCell, "class34_reclaim_cell"},
    {kTurretCellRelease, "turret_cell_release"},
    {kModelSubmitNearViews, "model_submit_near_views"},
    {kColorCodeOfFlags, "color_code_of_flags"},
    {kClass24Break, "class24_break"},
    {kClass63Spawn, "class63_spawn"},
    {kClass63Update, "class63_update"},
    {kClass63Draw, "class63_draw"},
    {kClass49Spawn, "class49_spawn"},
    {kClass49Update, "class49_update"},
    {kClass49Draw, "class49_draw"},
};

// What the game's own routines did, counted on their way in by the routines below that stand in for
// them (each says what it counts): the draws each view queued and the positional sounds that played
// among them. Game threads run one at a time; the main thread reads the counts after the run.
struct Counters {
    std::array<std::atomic<uint32_t>, kViewHeads> view_draws{};
    std::atomic<uint32_t> positional_sounds{0};
    std::atomic<uint32_t> music_pieces{0};  // bit n: the game asked for piece n (below 32)
    std::atomic<uint32_t> near_part_draws{0};
    std::atomic<uint32_t> shots_fired{0}, vehicle_hits{0}, destroyed{0}, vehicles_made{0}, effects_started{0},
        rumbles{0};
    std::array<std::atomic<uint32_t>, 16> kills_by_tank{};
    std::array<std::atomic<uint32_t>, kWeapons> weapon_fires{}, player_fires{}, charged_fires{};
    std::atomic<uint32_t> beams_traced{0}, bullets_thrown{0};
    std::atomic<uint32_t> blasts_pushed{0}, blasts_tilted{0};
    std::array<std::atomic<uint32_t>, kItems> items_collected{};
    std::atomic<uint32_t> player_items{0};
    std::atomic<uint32_t> objects_taken{0}, objects_home{0};
    std::atomic<uint32_t> passage_steps{0}, passages{0};
    std::atomic<uint32_t> motor_inits{0}, motor_starts{0}, motor_stops{0}, unasked_starts{0}, idle_requests{0};
    std::atomic<uint32_t> first_request{0}, first_start{0}, motor_other_ports{0};
    std::atomic<bool> motor_on{false};
    std::array<std::atomic<uint32_t>, kHudViews> markers_drawn{}, status_draws{}, bar_updates{};
    std::array<std::atomic<uint32_t>, kAiStates> states_entered{}, states_left{};
    std::array<std::atomic<uint32_t>, std::size(kCountedRoutines)> routine_calls{};
    std::array<std::atomic<uint32_t>, std::size(kOcclusionRoutines)> occlusion_calls{};
    std::array<std::atomic<uint32_t>, std::size(kObjectEventRoutines)> object_event_calls{};
};
Counters counts;

// Of the draws, those of the vehicle parts drawn near the views, known by their set-up lists.
bool near_part_setup(const uint8_t* rdram, uint32_t setup) {
    if (setup == 0) return false;
    for (uint32_t k = 0; k < 4; ++k)
        if (setup == kiln::read32(rdram, game::near_views::kSetupWords + 4 * k)) return true;
    return false;
}
void counted_model_queue_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 7);
    const bool near_part = near_part_setup(rdram, kiln::arg_u32(ctx, 2));
    model_queue_add(rdram, ctx);
    if (static_cast<int32_t>(ctx->r2) >= 0 && view < kViewHeads) {
        ++counts.view_draws[view];
        if (near_part) ++counts.near_part_draws;
    }
}
// The fight, counted the same way: the shots fired, the shots' hits on vehicles, the vehicles
// destroyed (those still in play when their destruction begins), and of them those an enemy
// destroyed, by destroyer; the vehicles the sides made in play; the effects started and the rumbles
// asked for.
std::atomic<bool> in_play{false};
std::atomic<bool> first_choosing{false};  // the first player's tank has its vehicle choice open
void counted_class37_spawn(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.shots_fired;
    class37_spawn(rdram, ctx);
}
// The weapons the vehicles fire, by weapon number (the main gun is 1), those the players' vehicles
// fire and those they fire charged (the mode of a charge held with the secondary weapon's button),
// and the laser beams traced and the ricochet bullets thrown, as their routines are entered.
constexpr uint32_t kChargedMode = 3;
void counted_weapon_dispatch(uint8_t* rdram, RegisterContext* ctx) {
    if (const uint32_t w = kiln::arg_u32(ctx, 1); w < kWeapons) {
        ++counts.weapon_fires[w];
        if ((kiln::read32(rdram, kiln::arg_u32(ctx, 0) + veh::kFlags) & vflag::kPad) != 0) {
            ++counts.player_fires[w];
            if ((kiln::arg_u32(ctx, 2) & 0xFF) == kChargedMode) ++counts.charged_fires[w];
        }
    }
    func_8008C5D8(rdram, ctx);
}
void counted_weapon_fire(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.beams_traced;
    weapon_fire(rdram, ctx);
}
void counted_class38_spawn(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.bullets_thrown;
    class38_spawn(rdram, ctx);
}
void counted_vehicle_hit_response(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.vehicle_hits;
    vehicle_hit_response(rdram, ctx);
}
void counted_object_destroy_effects(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t destroyer = kiln::arg_u32(ctx, 1);
    // The match's destructions: a scripted sequence's (the menu's demonstration plays one before the
    // match) are none of the match's, whose setup starts each tank's kills from 0.
    if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0 &&
        kiln::read32(rdram, kGameModeSetting) != kSequenceMode) {
        ++counts.destroyed;
        // The kill the game counts: a destroyer of another team.
        const uint32_t team = kiln::read32(rdram, kiln::read32(rdram, v + veh::kTank) + tank::kTeam);
        if (destroyer < counts.kills_by_tank.size() && kiln::read32(rdram, tank_at(destroyer) + tank::kTeam) != team)
            ++counts.kills_by_tank[destroyer];
    }
    object_destroy_effects(rdram, ctx);
}
// The blasts that reached a vehicle, by what they did to its motion: those that changed its speed,
// heading or spin (a push), and those that lifted or dropped a corner (a tilt).
void counted_vehicle_blast_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    auto words = [&](uint32_t from, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; v != 0 && i < n; ++i) w.push_back(kiln::read32(rdram, from + 4 * i));
        return w;
    };
    const std::vector<uint32_t> motion = words(v + veh::kMover + motion::kDirX, 3);
    const std::vector<uint32_t> spin = words(v + veh::kMover + motion::kSpin, 1);
    const std::vector<uint32_t> lift = words(v + veh::kCornerLift, 4);
    vehicle_blast_event(rdram, ctx);
    if (motion != words(v + veh::kMover + motion::kDirX, 3) || spin != words(v + veh::kMover + motion::kSpin, 1))
        ++counts.blasts_pushed;
    if (lift != words(v + veh::kCornerLift, 4)) ++counts.blasts_tilted;
}
// The items vehicles collected from pickups (a vehicle's first items come without an announcement),
// by item, and how many of them the players' vehicles collected.
void counted_item_give(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t item = kiln::arg_u32(ctx, 1);
    if (item < kItems && (kiln::arg_u32(ctx, 2) & 0xFFFF) != 0) {
        ++counts.items_collected[item];
        if ((kiln::read32(rdram, kiln::arg_u32(ctx, 0) + veh::kFlags) & vflag::kPad) != 0) ++counts.player_items;
    }
    func_8008ECB4(rdram, ctx);
}
// The objects that vehicles took up, and those that came home to a base (delivered, or sent back
// after lying on the ground).
void counted_class7_pickup(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.objects_taken;
    class7_pickup(rdram, ctx);
}
void counted_class7_return_home(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.objects_home;
    class7_return_home(rdram, ctx);
}
void counted_class4_spawn(uint8_t* rdram, RegisterContext* ctx) {
    if (in_play) ++counts.vehicles_made;
    class4_spawn(rdram, ctx);
}
void counted_effect_spawn(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.effects_started;
    effect_spawn(rdram, ctx);
}
// The frames vehicles waited out of play on their way through a destination box, and the times one
// came back into play at the box's destination.
void counted_vehicle_reentry_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    ++counts.passage_steps;
    vehicle_reentry_step(rdram, ctx);
    if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kReentered) != 0) ++counts.passages;
}
// The Rumble Pak a scenario puts in the first pad: the host's pak answers the game's pak
// initialisation for it as the console's answers for a Rumble Pak, and the OS's motor routines pass
// the motor's starts and stops on to the host's input device (the program rumbles the pad's device
// there), for which the soak's recorder below stands in. Recorded: the motor's later initialisations
// (the first comes at start-up, before the soak's counters are in place), its starts and stops, the
// starts with no rumble left to run, the requests that found the motor idle, and whether it is on.
void counted_rumble_request(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.rumbles;
    const int32_t port = kiln::reads32(rdram, kRumblePortOfPlayer + 4 * kiln::arg_u32(ctx, 0));
    if (port >= 0 && port < 4) {
        if (counts.first_request == 0) counts.first_request = frames.load();
        if (kiln::reads32(rdram, kRumbleRemaining + 4 * static_cast<uint32_t>(port)) == 0 && kiln::arg_s32(ctx, 1) > 1)
            ++counts.idle_requests;
    }
    rumble_request(rdram, ctx);
}
void counted_motor_init(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.motor_inits;
    osMotorInit_kiln(rdram, ctx);
}
void recorded_motor(int port, bool on) {
    if (port != 0) ++counts.motor_other_ports;
    if (on) {
        ++counts.motor_starts;
        if (counts.first_start == 0) counts.first_start = frames.load();
        if (rdram_base != nullptr && kiln::reads32(rdram_base, kRumbleRemaining + 4 * static_cast<uint32_t>(port)) <= 0)
            ++counts.unasked_starts;
    } else {
        ++counts.motor_stops;
    }
    counts.motor_on = on;
}
void counted_music_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t piece = kiln::arg_u32(ctx, 0);
    if (piece < 32) counts.music_pieces |= 1u << piece;
    music_play(rdram, ctx);
}
// Each view's HUD as its elements' routines draw it: the markers drawn over its picture, the
// status panel drawn and the bar updated, by the view the screen stands for.
void counted_hud_markers_draw(uint8_t* rdram, RegisterContext* ctx) {
    if (const uint32_t v = screens::view_of_screen(rdram, kiln::arg_u32(ctx, 1)); v < kHudViews)
        counts.markers_drawn[v] += kiln::read8(rdram, match_ui::kMarkerCounts + v);
    hud_markers_draw(rdram, ctx);
}
void counted_hud_status_draw(uint8_t* rdram, RegisterContext* ctx) {
    if (const uint32_t v = screens::view_of_screen(rdram, kiln::arg_u32(ctx, 1)); v < kHudViews)
        ++counts.status_draws[v];
    hud_status_draw(rdram, ctx);
}
void counted_hud_bar_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bar = kiln::read32(rdram, kiln::arg_u32(ctx, 1) + 8);
    if (const uint32_t p = (bar - match_ui::kBars) / 12; p < kHudViews) ++counts.bar_updates[p];
    hud_bar_update(rdram, ctx);
}
// The computer drivers' states: how often each was entered and left, whichever way the game changes
// it (a state's own set-up, a detour's start, a drive-out, the release of the vehicle).
void count_state_change(uint32_t from, uint32_t to) {
    if (from == to) return;
    if (from < kAiStates) ++counts.states_left[from];
    if (to < kAiStates) ++counts.states_entered[to];
}
uint32_t ai_state_of(const uint8_t* rdram, uint32_t v) { return kiln::read32(rdram, v + veh::kAiState); }
void counted_state_enter(uint8_t* rdram, RegisterContext* ctx) {
    count_state_change(ai_state_of(rdram, kiln::arg_u32(ctx, 0)), kiln::arg_u32(ctx, 1));
    ai::func_80086208(rdram, ctx);
}
void counted_detour_start(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kDetour = 24;
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t before = ai_state_of(rdram, v);
    ai::detour_start(rdram, ctx);
    // Leaving a detour goes through the state set-up, counted there.
    if (ai_state_of(rdram, v) == kDetour) count_state_change(before, kDetour);
}
void counted_exit_enter(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kDriveOut = 25;
    count_state_change(ai_state_of(rdram, kiln::arg_u32(ctx, 0)), kDriveOut);
    ai::ai_enter_exit(rdram, ctx);
}
void counted_vehicle_release(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0 && ai_state_of(rdram, v) < kAiStates)
        ++counts.states_left[ai_state_of(rdram, v)];
    vehicle_release(rdram, ctx);
}
void counted_sfx_play_at(uint8_t* rdram, RegisterContext* ctx) {
    sfx_play_at(rdram, ctx);
    const auto handle = static_cast<int32_t>(ctx->r2);
    if (handle != -1 && handle != 0) ++counts.positional_sounds;
}

// The calls of those routines, counted on their way in.
template <size_t N, void (*Routine)(uint8_t*, RegisterContext*)>
void counted(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.routine_calls[N];
    Routine(rdram, ctx);
}

// The views' routines that run only where a level's pieces hide others: the occluders' rectangles
// written into the views' columns, their edges projected and written, and the other pieces' edges
// tested against them.
template <size_t N, void (*Routine)(uint8_t*, RegisterContext*)>
void counted_occlusion(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.occlusion_calls[N];
    Routine(rdram, ctx);
}

std::array<TranslatedFunction*, std::size(kObjectEventRoutines)> object_event_routines{};
template <size_t N>
void counted_object_event(uint8_t* rdram, RegisterContext* ctx) {
    ++counts.object_event_calls[N];
    object_event_routines[N](rdram, ctx);
}
template <size_t... N>
void count_object_events(std::index_sequence<N...>) {
    ((object_event_routines[N] = get_function(static_cast<int32_t>(kObjectEventRoutines[N].first)),
      kiln::add_loaded_function(static_cast<int32_t>(kObjectEventRoutines[N].first), counted_object_event<N>)),
     ...);
}

// The soak's clock, which stands in for the OS clock read (0x801059D0) from the first frame on: every
// pass of the main loop lasts the scenario's steps of a thirtieth of a second of the game's clock, so
// two runs take the same frame steps and match times. One step a pass is the pace the program gives
// the game on a machine that keeps up with the console's frames; three is that of a machine that
// takes a tenth of a second a frame. It starts an hour in, past any time the OS clock gave during
// boot, so no routine sees time run back.
// The frame's timing, which measures the frame's step, reads it after the frame's work, which takes
// a fortieth of a second as a console frame's would, or the row's host work time: a match that starts
// in the pass that plays its first frame (a mission tried again goes straight to play) is measured a
// step as long as that work, and the landing of a vehicle's corners divides by it. Less than a
// thirtieth, it counts no frame of match time; and as every frame's timing reads the clock as late
// in its pass, the frames that follow are measured the pass's step.
uint64_t digest(const uint8_t* rdram) {
    std::vector<uint8_t> copy(rdram, rdram + kRdramBytes);
    for (const soak::Range& r : kClockDriven)
        std::fill(copy.begin() + kiln::rdram_offset(r.from), copy.begin() + kiln::rdram_offset(r.to), 0);
    // Two runs that disagree tell nothing of where: HM_SOAK_DUMP=<prefix> writes what was digested
    // to <prefix><pid>, one file per run, to be compared.
    if (const char* dump = std::getenv("HM_SOAK_DUMP")) {
        std::FILE* file = std::fopen((std::string(dump) + std::to_string(getpid())).c_str(), "wb");
        std::fwrite(copy.data(), 1, copy.size(), file);
        std::fclose(file);
    }
    return XXH3_64bits(copy.data(), copy.size());
}

// The objects of a class in play (on its class's list).
uint32_t class_count(const uint8_t* rdram, uint32_t c) {
    uint32_t n = 0;
    for (int16_t x = kiln::reads16(rdram, kObjClassListHeads + 2 * c); x >= 0 && n < kObjRecords;
         x = kiln::reads16(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(x) + obj::kNext))
        ++n;
    return n;
}
constexpr uint32_t kMineClass = 34;
constexpr uint32_t kWreckClass = 10;
// The classes of the shot and of the effects the impacts and the destructions start: the particles,
// the sequences, the sprite stages, the rising sprites, the keyed flashes, the lights, the emitters,
// the model stages, the level's light flashes, the tints, the debris and the flying model pieces.
constexpr uint32_t kEffectClasses[] = {37, 43, 52, 53, 55, 51, 54, 56, 23, 45, 46, 62, 64};
// The classes the other weapons make, and what their shots, hits and blasts make: the guided
// missile, the flame stream, the lobbed projectile and its delayed blast, the laser's split shots,
// the barrage, the turret put down, the seeker, the billboards and their emitter, the hit marks,
// the spinning flash and the burn mark.
constexpr uint32_t kWeaponClasses[] = {11, 35, 36, 42, 39, 40, 41, 44, 47, 61, 57, 60, 63};
std::array<int32_t, kVehicleRecords> last_hp{};
// Each vehicle record's pool object and team, the frame before; each turret's first owner.
std::array<std::pair<uint32_t, uint32_t>, kVehicleRecords> last_side{};
std::map<uint32_t, uint8_t> first_owner;
constexpr uint32_t kThrottleWithoutGround = 0x80116704;  // u16

// The waypoints of the drivers' paths that follow a side of a box of the level's own (a cell entity
// that no object owns), all paths together.
uint32_t block_waypoints(const uint8_t* rdram) {
    const uint32_t block = kiln::read32(rdram, kSceneWord);
    if (block == 0) return 0;
    uint32_t n = 0;
    for (uint32_t i = 1; i < ai::kPoolNodes; ++i) {
        const uint32_t at = block + ai::kNodeSize * i;
        if (kiln::read8(rdram, at + ai::node::kKind) != ai::node::kWaypoint) continue;
        const uint16_t e = kiln::read16(rdram, at + ai::node::kSideRef + ai::side::kEntity);
        if (kiln::read8(rdram, at + ai::node::kSideRef + ai::side::kSide) == 0 || e >= kCellEntityCount) continue;
        if (kiln::read32(rdram, entity_at(e) + entity::kOwner) == 0) ++n;
    }
    return n;
}

// The match's end as the result pages read it: the outcome of each tank (1 won, 2 lost), then each
// team's three scores (kills, objects held, the carried score), the teams the tanks are on.
std::string outcome(const uint8_t* rdram) {
    std::ostringstream out;
    out << "tanks";
    const uint32_t tanks = std::min<uint32_t>(kiln::read8(rdram, kTankCount), kTankRecords);
    for (uint32_t t = 0; t < tanks; ++t) out << ' ' << kiln::reads32(rdram, tank_at(t) + tank::kOutcome);
    out << ", teams";
    for (uint32_t t = 0; t < kiln::read8(rdram, kTeamCount) && t < kTeamRecords; ++t)
        out << ' ' << kiln::read16(rdram, team_at(t) + team::kScoreA) << '/'
            << kiln::read16(rdram, team_at(t) + team::kScoreB) << '/'
            << kiln::readf32(rdram, team_at(t) + team::kScoreC);
    return out.str();
}

// The frame of play read back, and with HM_SOAK_PLAY_DUMP=<prefix> written to <prefix><pid>.rdram as a
// big-endian image of RDRAM, its list's address in <prefix><pid>.txt, for the renderer's dlrun tool to
// draw (dlrun --rdram FILE --dl ADDR --gbi f3dex2 --gpu --png PICTURE).
void play_frame_read(uint8_t* rdram) {
    run_state.play_frame = testing::interpret_frame(rdram, last_task_list());
    const char* dump = std::getenv("HM_SOAK_PLAY_DUMP");
    if (dump == nullptr) return;
    const std::string prefix = std::string(dump) + std::to_string(getpid());
    std::vector<uint8_t> image(kRdramBytes);
    for (uint32_t at = 0; at < kRdramBytes; at += 4) {
        const uint32_t word = kiln::read32(rdram, kiln::kKseg0Base + at);
        for (uint32_t b = 0; b < 4; ++b) image[at + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
    }
    if (std::FILE* file = std::fopen((prefix + ".rdram").c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    if (std::FILE* file = std::fopen((prefix + ".txt").c_str(), "w")) {
        std::fprintf(file, "0x%08X\n", last_task_list() & 0x1FFFFFFFu);
        std::fclose(file);
    }
}

// The beats a minute that the tempo of a channel playing music stands for (its base tempo, in time
// units a tick, back through the tempo command's arithmetic), the fastest of them. The audio thread
// changes them; a channel read half-way through a tick tells one tempo or the other.
uint32_t music_tempo(const uint8_t* rdram) {
    if (kiln::read32(rdram, sound::kChannels) == 0) return 0;
    const uint32_t ticks = kiln::read32(rdram, sound::kTicksPerSecond);
    uint32_t most = 0;
    for (int32_t i = 0; i < sound::channel_count(rdram); ++i) {
        const uint32_t c = sound::channel_at(rdram, i);
        if (kiln::read32(rdram, c + sound::ch::kStream) == 0 || kiln::read32(rdram, c + sound::ch::kSequence) == 0)
            continue;
        most = std::max(most, (kiln::read16(rdram, c + sound::ch::kBaseTempo) * ticks * 5 + 1023) / 1024);
    }
    return most;
}

// The objects of a class in play for which `hit` holds.
template <typename Hit>
uint32_t class_count_if(const uint8_t* rdram, uint32_t c, Hit hit) {
    uint32_t n = 0, seen = 0;
    for (int16_t x = kiln::reads16(rdram, kObjClassListHeads + 2 * c); x >= 0 && seen < kObjRecords; ++seen) {
        const uint32_t at = kObjPool + kObjRecordSize * static_cast<uint32_t>(x);
        n += hit(at) ? 1 : 0;
        x = kiln::reads16(rdram, at + obj::kNext);
    }
    return n;
}

// Each port's kind (0 none, 1 computer, 2 player), side and vehicle type, as "kind/side/type" with a
// space between ports; then the two vehicle types that passwords unlock, the custom types made, the
// level page's entry, the campaign position a progress code left pending (step, counter, the two
// scores), and the options: the music's and the effects' volumes, the pickups and the free
// ammunition switches and the computers' help, as "music/effects pickups/ammunition/help".
std::string settings_text(const uint8_t* rdram) {
    std::string text;
    for (uint32_t p = 0; p < 4; ++p) {
        if (p != 0) text += ' ';
        for (uint32_t at : {kSlotKindSetting, kSlotTeamSetting, kSlotValueSetting}) {
            if (at != kSlotKindSetting) text += '/';
            text += std::to_string(kiln::read32(rdram, at + 4 * p));
        }
    }
    text += " unlocked " + std::to_string(kiln::read8(rdram, frontend::kUnlock2)) + '/' +
            std::to_string(kiln::read8(rdram, frontend::kUnlock3));
    text += " custom " + std::to_string(kiln::read8(rdram, frontend::kCustomTypeCount));
    text += " level entry " + std::to_string(kiln::read16(rdram, kLevelEntryIndex));
    text += " pending";
    for (uint32_t i = 0; i < 4; ++i) {
        text += i == 0 ? ' ' : '/';
        text += std::to_string(kiln::read32(rdram, kPendingMissionState + 4 * i));
    }
    text += " options " + std::to_string(kiln::read8(rdram, ui::kMusicVolume)) + '/' +
            std::to_string(kiln::read8(rdram, ui::kEffectsVolume)) + ' ' +
            std::to_string(kiln::read32(rdram, pickup::kItemsSetting)) + '/' +
            std::to_string(kiln::read32(rdram, kInfiniteAmmoSetting)) + '/' +
            std::to_string(kiln::read32(rdram, kAssistOption));
    return text;
}

// The element kinds (1 to 23, a bit each) on the screens that are drawn.
uint32_t drawn_kinds(const uint8_t* rdram) {
    uint32_t kinds = 0;
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const uint32_t slot = ui::kScreenTable + ui::kSlotSize * n;
        if ((kiln::read16(rdram, slot) & ui::kDrawn) == 0) continue;
        uint32_t e = kiln::read32(rdram, kiln::read32(rdram, slot + 12) + 4);
        for (uint32_t i = 0; i < 64 && kiln::in_rdram(e, 16) && kiln::read8(rdram, e) != 0; ++i, e += 16)
            if (kiln::read8(rdram, e) <= 23) kinds |= 1u << kiln::read8(rdram, e);
    }
    return kinds;
}

void fail(uint32_t frame, const std::string& what) {
    if (run_state.fault.empty()) run_state.fault = "frame " + std::to_string(frame) + ": " + what;
}

// Every pass of the main loop, before the frame's mode changes: the checks of this frame.
void check_frame(uint8_t* rdram, uint32_t f) {
    if (list_reader.findings() != 0) fail(f, list_reader.first_finding());
    if (f == 1) {
        // The players at pads, where the front end's page would leave their count; the game sets up
        // the first sides of the match settings for them and the others for the computer.
        kiln::write8(rdram, kPlayerCountSetting, scenario->players);
        kiln::write32(rdram, kLevelSetting, scenario->level);
        for (uint32_t p = 0; p < 4; ++p)
            if (scenario->types[p] != 0) kiln::write32(rdram, kSlotValueSetting + 4 * p, scenario->types[p]);
        unwritten.take(rdram);
        // The game seeds its random numbers from the clock at start-up; one fixed seed lets two runs
        // draw the same numbers.
        kiln::write32(rdram, kRandomSeed, kFixedSeed);
        kiln::add_loaded_function(static_cast<int32_t>(kOsGetTime), frame_clock);
        kiln::add_loaded_function(static_cast<int32_t>(kFrameTiming), frame_timing_after_the_work);
        kiln::add_loaded_function(static_cast<int32_t>(kModelQueueAdd), counted_model_queue_add);
        kiln::add_loaded_function(static_cast<int32_t>(kSfxPlayAt), counted_sfx_play_at);
        kiln::add_loaded_function(static_cast<int32_t>(kClass37Spawn), counted_class37_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kFunc8008C5D8), counted_weapon_dispatch);
        kiln::add_loaded_function(static_cast<int32_t>(kWeaponFire), counted_weapon_fire);
        kiln::add_loaded_function(static_cast<int32_t>(kClass38Spawn), counted_class38_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleHitResponse), counted_vehicle_hit_response);
        kiln::add_loaded_function(static_cast<int32_t>(kObjectDestroyEffects), counted_object_destroy_effects);
        kiln::add_loaded_function(static_cast<int32_t>(kClass4Spawn), counted_class4_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleBlastEvent), counted_vehicle_blast_event);
        kiln::add_loaded_function(static_cast<int32_t>(kFunc8008ECB4), counted_item_give);
        kiln::add_loaded_function(static_cast<int32_t>(kClass7Pickup), counted_class7_pickup);
        kiln::add_loaded_function(static_cast<int32_t>(kClass7ReturnHome), counted_class7_return_home);
        kiln::add_loaded_function(static_cast<int32_t>(kEffectSpawn), counted_effect_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kRumbleRequest), counted_rumble_request);
        kiln::add_loaded_function(static_cast<int32_t>(kOsMotorInit), counted_motor_init);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleReentryStep), counted_vehicle_reentry_step);
        run_state.rumble_port = kiln::reads32(rdram, kRumblePortOfPlayer);
        kiln::add_loaded_function(static_cast<int32_t>(kMusicPlay), counted_music_play);
        kiln::add_loaded_function(static_cast<int32_t>(kTankCameraToggle), counted<0, tank_camera_toggle>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankToggleFollow), counted<1, tank_toggle_follow>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankFollowSecond), counted<6, tank_follow_second>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankFollowVehicle), counted<7, tank_follow_vehicle>);
        kiln::add_loaded_function(static_cast<int32_t>(kModelDrawViewsPrefixFirst),
                                  counted<8, model_draw_views_prefix_first>);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionRestart), counted<2, pause_action_restart>);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionToFrontEnd), counted<3, pause_action_to_front_end>);
        count_object_events(std::make_index_sequence<std::size(kObjectEventRoutines)>{});
        kiln::add_loaded_function(static_cast<int32_t>(kOccluderRectInsert),
                                  counted_occlusion<0, occluder_rect_insert>);
        kiln::add_loaded_function(static_cast<int32_t>(kOcclusionSegmentProject),
                                  counted_occlusion<1, occlusion_segment_project>);
        kiln::add_loaded_function(static_cast<int32_t>(kOcclusionSpanInsert),
                                  counted_occlusion<2, occlusion_span_insert>);
        kiln::add_loaded_function(static_cast<int32_t>(kOcclusionSpanVisible),
                                  counted_occlusion<3, occlusion_span_visible>);
        kiln::add_loaded_function(static_cast<int32_t>(kSidePanelUnlock), counted<4, side_panel_unlock>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankSelectUnready), counted<5, tank_select_unready>);
        kiln::add_loaded_function(static_cast<int32_t>(kHudMarkersDraw), counted_hud_markers_draw);
        kiln::add_loaded_function(static_cast<int32_t>(kHudStatusDraw), counted_hud_status_draw);
        kiln::add_loaded_function(static_cast<int32_t>(kHudBarUpdate), counted_hud_bar_update);
        kiln::add_loaded_function(static_cast<int32_t>(kFunc80086208), counted_state_enter);
        kiln::add_loaded_function(static_cast<int32_t>(kDetourStart), counted_detour_start);
        kiln::add_loaded_function(static_cast<int32_t>(kAiEnterExit), counted_exit_enter);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleRelease), counted_vehicle_release);
    }
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 0 && run_state.playing > 0) ++run_state.front_end;
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 0 && run_state.results > 0)
        ++run_state.title_after_results;
    if (std::string memory = soak::memory_finding(rdram, f, unwritten); !memory.empty()) fail(f, memory);
    // The pools exist once a match has set them up.
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 1 &&
        kiln::read32(rdram, kTopModeState + mode::kFrames) > 0) {
        ++run_state.checks;
        const bool sequence = kiln::read32(rdram, kGameModeSetting) == kSequenceMode;
        in_play = !sequence && kiln::read32(rdram, kSubModeState + mode::kCurrent) == kPlaySubmode;
        const bool was_choosing = first_choosing;
        first_choosing = kiln::read32(rdram, tank_at(0) + tank::kChoiceObject) != 0;
        if (was_choosing && !first_choosing) ++run_state.choices;
        const uint32_t submode = kiln::read32(rdram, kSubModeState + mode::kCurrent);
        run_state.pause_menu = submode == kPauseSubmode ? run_state.pause_menu + 1 : 0;
        // A match started again (from its pause, or from the front end after one was left) counts its
        // own fight: the sides' first vehicles, the destructions and the kills of that match.
        if (submode == kOpeningSubmode) {
            if (scenario->limit >= 0) kiln::write32(rdram, kMatchLimit, static_cast<uint32_t>(scenario->limit));
            counts.vehicles_made = 0;
            counts.destroyed = 0;
            for (auto& kills : counts.kills_by_tank) kills = 0;
        }
        if (sequence) {
            ++run_state.sequence;
            run_state.sequence_blocks.insert(kiln::read32(rdram, sequence::kBlockRomStart));
            for (uint32_t n = 0; n < kScriptSlots; ++n) {
                const uint32_t slot = kScriptSlotTable + 16 * n;
                const uint16_t type = kiln::read16(rdram, slot + 0xC);
                if (kiln::read32(rdram, slot) == 0 || type >= 64) continue;
                run_state.script_types |= uint64_t{1} << type;
                if (kiln::read32(rdram, slot + 4) != 0) run_state.script_things |= uint64_t{1} << type;
            }
        } else if (in_play) {
            if (run_state.playing++ == 0) run_state.first_play = f;
            // The campaign's step, and how long it has been played.
            if (kiln::read32(rdram, kGameModeSetting) == static_cast<uint32_t>(MenuMode::Campaign)) {
                const uint32_t step = kiln::read32(rdram, kMissionStepState);
                if (run_state.first_step == kNoStep) run_state.first_step = step;
                run_state.step_play = step == run_state.step ? run_state.step_play + 1 : 1;
                run_state.step = step;
                run_state.step_record_current =
                    kiln::read32(rdram, kCurrentStepRecord) == kiln::read32(rdram, kMissionStepTable + 4 * step);
                run_state.most_retries = std::max<uint32_t>(run_state.most_retries, kiln::read8(rdram, kRetryCount));
                run_state.player_factor =
                    std::max(run_state.player_factor, kiln::readf32(rdram, tank_at(0) + tank::kVehicleParams));
            }
        } else if (run_state.playing > 0 && run_state.results == 0) {
            ++run_state.paused;
        }
        const bool on_results = kiln::read32(rdram, kSubModeState + mode::kCurrent) == kResultsSubmode;
        if (on_results && !run_state.on_results)
            run_state.ends += (run_state.ends.empty() ? "" : "; ") + outcome(rdram);
        run_state.on_results = on_results;
        if (on_results) {
            if (run_state.results++ == 0) {
                run_state.first_results = f;
                run_state.outcome = outcome(rdram);
                // Each tank's kills, as the game counted them for its pages and as the destructions were.
                for (uint32_t t = 0; t < kiln::read8(rdram, kTankCount) && t < counts.kills_by_tank.size(); ++t) {
                    const std::string tank = std::to_string(t) + ":";
                    run_state.kills += tank + std::to_string(kiln::reads16(rdram, tank_at(t) + tank::kKills)) + " ";
                    run_state.kills_counted += tank + std::to_string(counts.kills_by_tank[t].load()) + " ";
                }
            }
            // The players whose pages are open.
            for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
                const UiScreenSlot slot = ui_slot(rdram, n);
                const uint32_t screen = slot.screen();
                if (slot.flags() != 0 &&
                    std::find(std::begin(testing::cartridge::kResultPages), std::end(testing::cartridge::kResultPages),
                              screen) != std::end(testing::cartridge::kResultPages))
                    run_state.result_pages |= 1u << kiln::read16(rdram, screen + 0x14);
            }
        }
        if (std::string pool = soak::pool_finding(rdram); !pool.empty()) fail(f, pool);
    }
    // The match's own figures; a sequence's scripted vehicles are not the match's.
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 1 &&
        kiln::read32(rdram, kTopModeState + mode::kFrames) > 0 &&
        kiln::read32(rdram, kGameModeSetting) != kSequenceMode) {
        run_state.vehicles = std::max<uint32_t>(run_state.vehicles, kiln::read16(rdram, kVehicleInUse));
        run_state.pickups = std::max(run_state.pickups, class_count(rdram, pickup::kClass));
        run_state.mines = std::max(run_state.mines, class_count(rdram, kMineClass));
        run_state.block_waypoints = std::max(run_state.block_waypoints, block_waypoints(rdram));
        run_state.throttle_without_ground |= kiln::read16(rdram, kThrottleWithoutGround);
        // A view whose camera's viewing matrix is no number draws nothing of the world but its 2-D parts.
        if (std::string view = unnumbered_view(rdram, kiln::read8(rdram, game_sound::kViewCount)); !view.empty())
            fail(f, view);
        uint32_t grounded = 0, sloped = 0;
        const soak::LevelExtent level = soak::level_extent(rdram);
        for (uint32_t i = 0; i < kVehicleRecords; ++i) {
            const uint32_t v = vehicle_at(i);
            if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) == 0) continue;
            // A height that is not a number or infinite flies the vehicle off the level for good.
            if (!std::isfinite(kiln::readf32(rdram, v + veh::kZ)))
                fail(f, "vehicle " + std::to_string(i) + " has no finite height");
            // On the ground: a corner touches it, and the vehicle stands on the surface's top.
            // A vehicle's box in the cells is its type's, scaled by its size: an empty one has no
            // corners to stand on the ground with and touches nothing.
            const uint16_t box = kiln::read16(rdram, v + veh::kEntity);
            if (box < kCellEntityCount && kiln::reads16(rdram, entity_at(box) + entity::kXMax) <=
                                              kiln::reads16(rdram, entity_at(box) + entity::kXMin))
                fail(f, "vehicle " + std::to_string(i) + " has an empty box in the cells");
            // A place that is not a number or infinite would take the vehicle off the level for good.
            if (!std::isfinite(kiln::readf32(rdram, v + veh::kX)) ||
                !std::isfinite(kiln::readf32(rdram, v + veh::kY)) || !std::isfinite(kiln::readf32(rdram, v + veh::kZ)))
                fail(f, "vehicle " + std::to_string(i) + " stands at a place that is no number");
            // Inside the level and near its ground, this frame.
            const float ground = kiln::readf32(rdram, v + veh::kMover + motion::kGroundLevel);
            const soak::VehiclePlace place{kiln::readf32(rdram, v + veh::kX), kiln::readf32(rdram, v + veh::kY),
                                           kiln::readf32(rdram, v + veh::kZ), ground,
                                           kiln::read32(rdram, v + veh::kRail) != 0};
            if (std::string found = soak::check_vehicle_place(i, place, level); !found.empty()) fail(f, found);
            if (!place.on_rail) {
                run_state.highest = std::max(run_state.highest, place.z - ground);
                run_state.lowest = std::min(run_state.lowest, place.z - ground);
            }
            // A vehicle on a rail keeps the height it was made at, which the rail holds.
            const float top = kiln::read32(rdram, v + veh::kRail) != 0 ? kRailHeight : scenario->ground_top;
            if ((kiln::read16(rdram, v + veh::kMover + motion::kGroundBits) & 0xF) != 0 &&
                kiln::readf32(rdram, v + veh::kZ) == top)
                ++grounded;
            if (kiln::read16(rdram, v + veh::kMover + motion::kGroundPitch) != 0 ||
                kiln::read16(rdram, v + veh::kMover + motion::kGroundRoll) != 0)
                ++sloped;
            const double step = std::hypot(kiln::readf32(rdram, v + veh::kX) - kiln::readf32(rdram, v + veh::kPrevX),
                                           kiln::readf32(rdram, v + veh::kY) - kiln::readf32(rdram, v + veh::kPrevY));
            run_state.driven += step;
            if (kiln::read32(rdram, v + veh::kRail) != 0) run_state.rail_driven += step;
            if (run_state.playing > 0) {
                const uint32_t thousand = (run_state.playing - 1) / 1000;
                if (run_state.driven_by_thousand.size() <= thousand) run_state.driven_by_thousand.resize(thousand + 1);
                run_state.driven_by_thousand[thousand] += step;
            }
        }
        run_state.grounded = std::max(run_state.grounded, grounded);
        run_state.wrecks = std::max(run_state.wrecks, class_count(rdram, kWreckClass));
        if (in_play) {
            for (const auto& classes :
                 {std::span<const uint32_t>(kEffectClasses), std::span<const uint32_t>(kWeaponClasses)})
                for (uint32_t c : classes) {
                    const uint32_t n = class_count(rdram, c);
                    if (n == 0 && run_state.effect_most[c] > 0) run_state.effect_emptied[c] = true;
                    run_state.effect_most[c] = std::max(run_state.effect_most[c], n);
                }
        }
        for (uint32_t i = 0; i < kVehicleRecords; ++i) {
            const uint32_t v = vehicle_at(i);
            const bool used = (kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0;
            const int32_t hp = used ? kiln::reads32(rdram, v + veh::kHp) : 0;
            if (used && hp < last_hp[i]) ++run_state.hp_falls;
            last_hp[i] = hp;
            const uint32_t object = used ? kiln::read32(rdram, v + veh::kObject) : 0;
            const uint32_t team = used ? kiln::read32(rdram, kiln::read32(rdram, v + veh::kTank) + vtank::kTeam) : 0;
            if (used && last_side[i].first == object && last_side[i].second != team) ++run_state.side_changes;
            last_side[i] = {object, team};
        }
        run_state.turrets_taken =
            std::max(run_state.turrets_taken, class_count_if(rdram, turret::kClass, [&](uint32_t r) {
                         const uint8_t owner = kiln::read8(rdram, r + turret::kOwner);
                         return first_owner.emplace(r, owner).first->second != owner;
                     }));
        run_state.sloped = std::max(run_state.sloped, sloped);
        run_state.music_tempo = std::max(run_state.music_tempo, music_tempo(rdram));
        if (run_state.playing > 0 && run_state.results == 0) {
            for (uint32_t c = 0; c < kObjClasses; ++c) {
                const uint32_t n = class_count(rdram, c);
                run_state.class_most[c] = std::max(run_state.class_most[c], n);
                run_state.class_least[c] = run_state.playing == 1 ? n : std::min(run_state.class_least[c], n);
            }
            // What the match did to the level's objects: each class's records that changed, and
            // those that went (a toppled object that lay flat, a structure without a base that fell).
            const auto gone = [&](uint32_t c) { return run_state.class_most[c] - class_count(rdram, c); };
            run_state.broken = std::max(run_state.broken, class_count_if(rdram, breakable::kClass, [&](uint32_t r) {
                                            return kiln::read8(rdram, r + breakable::kBroken) != 0;
                                        }));
            run_state.toppled = std::max(run_state.toppled,
                                         gone(topple::kClass) + class_count_if(rdram, topple::kClass, [&](uint32_t r) {
                                             return kiln::read16(rdram, r + topple::kTilt) != 0;
                                         }));
            run_state.struck = std::max(
                run_state.struck, gone(structure::kClass) + class_count_if(rdram, structure::kClass, [&](uint32_t r) {
                                      return kiln::read8(rdram, r + structure::kState) != structure::kIntact;
                                  }));
            for (int16_t x = kiln::reads16(rdram, kObjClassListHeads + 2 * structure::kClass); x >= 0;
                 x = kiln::reads16(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(x) + obj::kNext))
                run_state.structure_state = std::max<uint32_t>(
                    run_state.structure_state,
                    kiln::read8(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(x) + structure::kState));
            const int16_t train = kiln::reads16(rdram, kObjClassListHeads + 2 * train::kTrainClass);
            if (train >= 0) {
                const float at =
                    kiln::readf32(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(train) + train::kPosition);
                run_state.train_least = std::min(run_state.train_least, at);
                run_state.train_most = std::max(run_state.train_most, at);
            }
        }
    }
    if (run_state.playing == kPlayFrameRead && run_state.play_frame.frames == 0 &&
        kiln::read32(rdram, kSubModeState + mode::kCurrent) == kPlaySubmode && last_task_list() != 0)
        play_frame_read(rdram);
    if (run_state.playing == 1 && run_state.settings.empty()) run_state.settings = settings_text(rdram);
    run_state.kinds |= drawn_kinds(rdram);
    if (screen_open(rdram, ui::kNextPage) && ++run_state.choice == kChoiceFrame) run_state.choice_frame = last_frame();
    // The progress code a won mission's pages show, once they are open.
    if (screen_open(rdram, testing::cartridge::kMissionChoicePage)) run_state.mission_pages |= 1;
    if (screen_open(rdram, testing::cartridge::kMissionChoicePage2)) run_state.mission_pages |= 2;
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t page =
            k == 0 ? testing::cartridge::kMissionFiguresPage : testing::cartridge::kMissionFiguresPage2;
        if (!screen_open(rdram, page)) continue;
        const uint32_t done[] = {results::kDoneA, results::kDoneB, results::kDoneC};
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t e = 0; e < 2; ++e)
                if (kiln::read8(rdram, done[c] + e) != 0) run_state.figures |= 1u << (2 * c + e);
        if (kiln::read8(rdram, results::kBarMayStart) != 0) run_state.figures |= 1u << 6;
        if (kiln::read8(rdram, results::kBarFinished) != 0) run_state.figures |= 1u << 7;
        // The bonus line is the page's element 7 with one player, 10 with two.
        const uint32_t bonus = kiln::read32(rdram, page + 4) + 16 * (k == 0 ? 7 : 10);
        if (kiln::read8(rdram, results::kBarFinished) != 0 && kiln::read8(rdram, bonus) == 1)
            run_state.figures |= 1u << 8;
        run_state.bar_icons = std::max<uint32_t>(run_state.bar_icons, kiln::read16(rdram, results::kBarIcons));
    }
    if (run_state.progress_code.empty() && (screen_open(rdram, testing::cartridge::kMissionChoicePage) ||
                                            screen_open(rdram, testing::cartridge::kMissionChoicePage2))) {
        for (uint32_t k = 0; k < 10 && kiln::read8(rdram, testing::cartridge::kProgressCodeText + k) != 0; ++k)
            run_state.progress_code += static_cast<char>(kiln::read8(rdram, testing::cartridge::kProgressCodeText + k));
    }
    if (run_state.sequence > 0 && run_state.title_after_sequence == 0 &&
        screen_open(rdram, testing::cartridge::kTitleScreen))
        run_state.title_after_sequence = f;
    // Play gives up to the front end's root, the title's page again.
    if (run_state.results > 0 && run_state.title_again == 0 &&
        (screen_open(rdram, testing::cartridge::kTitleScreen) || screen_open(rdram, testing::cartridge::kFrontEndRoot)))
        run_state.title_again = f;
    if (f == kTitleFrame) run_state.title_frame = last_frame();
    if (f == kMenuFrame) {
        run_state.menu_frame = last_frame();
        run_state.menu_settings = settings_text(rdram);
    }
    // The Controller Pak's pages: the message each showed as it opened.
    const bool pak_page = screen_open(rdram, match_ui::kPakListPage) || screen_open(rdram, match_ui::kPakMessagePage);
    if (pak_page && !run_state.pak_page_open) {
        const uint32_t message = kiln::read32(rdram, kPakMessageField);
        if (!run_state.pak_messages.empty()) run_state.pak_messages += " | ";
        run_state.pak_messages += kiln::in_rdram(message, 1) ? testing::read_text(rdram, message) : "?";
    }
    run_state.pak_page_open = pak_page;
    run_state.control_page += screen_open(rdram, testing::cartridge::kControlPages) ? 1 : 0;
    run_state.held_note += screen_open(rdram, kControlPagesHeld) ? 1 : 0;
    run_state.about += screen_open(rdram, kAboutPage) ? 1 : 0;
    const bool more = screen_open(rdram, kAboutMorePage);
    run_state.more_opened += more && !run_state.more_open ? 1 : 0;
    run_state.more_open = more;
    run_state.more += more ? 1 : 0;
    run_state.credits += screen_open(rdram, kAboutCredits) ? 1 : 0;
    run_state.thanks += screen_open(rdram, kAboutThanks) ? 1 : 0;
    run_state.notice += screen_open(rdram, kNotice) ? 1 : 0;
    run_state.sides_held += screen_open(rdram, kSidesHeld) ? 1 : 0;
    run_state.vehicles_held += screen_open(rdram, kVehiclesHeld) ? 1 : 0;
    if (run_state.results > 0 && run_state.title_after_results == 0) {
        run_state.counted = 0;
        for (uint32_t p = 0; p < 4; ++p)
            if (kiln::read8(rdram, results::kDoneA + p) != 0 && kiln::read8(rdram, results::kDoneB + p) != 0 &&
                kiln::read8(rdram, results::kDoneC + p) != 0)
                run_state.counted |= 1u << p;
    }
    // The run ends a little way into the result pages, a little way into the front end they were
    // left for, a little way into a campaign's step, on the title again, or at the cap.
    const bool last =
        f >= run_state.frame_limit ||
        (scenario->end_on_title
             ? (run_state.title_again != 0 && f >= run_state.title_again + kTitleFrame) ||
                   (run_state.title_after_sequence != 0 && f >= run_state.title_after_sequence + kTitleFrame)
         : scenario->end_step == kNoStep
             ? run_state.results >= kResultFrames || run_state.title_after_results >= kTitleFramesAfterResults
             : run_state.step == scenario->end_step && run_state.step_play >= kPlayFrameRead);
    if (last) run_state.last_settings = settings_text(rdram);
    if (last && run_state.outcome.empty()) run_state.outcome = "unended: " + outcome(rdram);
    if (last ||
        std::find(run_state.digest_frames.begin(), run_state.digest_frames.end(), f) != run_state.digest_frames.end())
        run_state.digests.emplace_back(f, digest(rdram));
    if (last || !run_state.fault.empty()) {
        run_state.ended = true;
        kiln::quit();
    }
}

// The busy-wait yield of the game (the host's slot, which the soak fills): the frame checks on the
// main thread's first pass of each main-loop iteration, then the yield every filling must do. Every
// other pass of the main thread's waits steps the video interface by one retrace, fired before the
// yield takes the messages in: the main thread waits for a retrace among other things, so it comes
// as soon as the game is ready for it and at the same point of the game's work in every run, and a
// run takes the time its frames cost.
void soak_yield(uint8_t* rdram, RegisterContext*) {
    // The quit takes effect when the runtime next looks for it: the frames the game still runs until
    // then are not the run's, or two runs would end a frame apart.
    yield_a_pass(rdram, last_top_frames, main_waits, [](uint8_t* r) {
        if (!run_state.ended) check_frame(r, ++frames);
    });
}

bool scripted_input(int port, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    const uint32_t f = frames.load();
    *x = 0;
    *y = 0;
    const uint32_t play = run_state.playing;
    for (const Press& p : scenario->presses) {
        if (p.count == Count::OnlyInPlay && !in_play) continue;
        if (p.count == Count::WhileDriving && first_choosing) continue;
        const uint32_t at =
            p.count == Count::PlayFrames || p.count == Count::OnlyInPlay || p.count == Count::WhileDriving ? play
            : p.count == Count::PausedFrames    ? run_state.paused
            : p.count == Count::PauseMenuFrames ? run_state.pause_menu
            : p.count == Count::FrontEndFrames  ? run_state.front_end
            : p.count == Count::ResultFrames    ? run_state.results
                                                : f;
        if (port != p.port || at < p.from || at > p.to || (p.count != Count::RunFrames && play == 0)) continue;
        *buttons |= p.buttons;
        *x = p.x;
        *y = p.y;
    }
    return true;
}
// A pad at the first port, for the front end, and at every port a player sits at; the first holds the
// pak, if there is one.
kiln::ConnectedDeviceInfo controllers(int port) {
    return {port == 0 || port < scenario->players ? 1u : 0u,
            port == 0 && ((!pak_save_file.empty() && pak_in_pad) || scenario->rumble_pak) ? 1u : 0u};
}
// The accessory the host's pak gives each port: a Controller Pak or a Rumble Pak in the first, none
// in the others.
uint32_t pak_accessory(int port) {
    if (port != 0) return 2;
    return scenario->rumble_pak ? 1 : pak_in_pad ? 0 : 2;
}

void run(const fs::path& app) {
    if (scenario->rumble_pak) {
        set_host_replacement_functions(hmcf::pak_replacements());
        hmcf::pak::set_accessory_query(pak_accessory);
    } else if (!pak_save_file.empty()) {
        // The host's pak in place of the library's file system, as the program puts it: before the
        // game's function table is built.
        set_host_replacement_functions(hmcf::pak_replacements());
        hmcf::pak::set_accessory_query(pak_accessory);
        hmcf::pak::pak_testing::set_save_file_path(pak_save_file);
        set_host_hook(HostHook::PakIoFail, &::pak_io_fail_stub);
        set_host_hook(HostHook::PakAddressCrc, &::pak_address_crc);
    }
    testing::register_cartridge_game(app, kGameId, kModGameId, "Soak");
    set_host_hook(HostHook::YieldBusyLoop, soak_yield);
    set_clock_pace({.frames = &frames, .steps = scenario->steps, .work_us = scenario->work_us});
    // The program never runs without its floor under the frame step: a pass that starts a match and
    // times its frame at once measures only the host's own work, which the game then divides by.
    set_host_hook(HostHook::FloorFrameStep, &::hook_floor_frame_step);
    quasar::vi_testing::set_pacing(quasar::vi_testing::ViPacing::Stepped);
    RecordingRenderer::reset();
    list_reader.set_wait([] { soak::list_reads::wait_for_the_next_frame(frames, main_waits); });
    RecordingRenderer::script().on_display_list = [](const OSTask& task) { list_reader.on_display_list(task); };

    testing::HeadlessStart start(kModGameId);
    kiln::StartConfiguration& config = start.config;
    config.rsp.get_rsp_microcode = audio_microcode;
    config.renderer.create_render_context = [](uint8_t* rdram, kiln::WindowHandle window, bool developer) {
        rdram_base = rdram;
        list_reader.set_rdram(rdram);
        return RecordingRenderer::factory(rdram, window, developer);
    };
    config.input.get_input = scripted_input;
    config.input.get_connected_device_info = controllers;
    config.input.set_rumble = recorded_motor;
    kiln::start(config);
}

}  // namespace

namespace {
constexpr uint64_t kClockStartSeconds = 3600;
constexpr uint64_t kStepsPerClockSecond = 30;
ClockPace pace;
bool timing_the_frame = false;
}  // namespace

void set_clock_pace(const ClockPace& p) { pace = p; }
void frame_clock(uint8_t* rdram, RegisterContext* ctx) {
    const uint64_t rate = kiln::read64(rdram, kClockRate);
    const uint64_t work = timing_the_frame ? rate * pace.work_us / 1'000'000 : 0;
    kiln::ret_u64(ctx,
                  rate * kClockStartSeconds + rate / kStepsPerClockSecond * pace.steps * pace.frames->load() + work);
}
void frame_timing_after_the_work(uint8_t* rdram, RegisterContext* ctx) {
    timing_the_frame = true;
    frame_timing(rdram, ctx);
    timing_the_frame = false;
}

void yield_a_pass(uint8_t* rdram, uint32_t& last_top_frames, std::atomic<uint32_t>& main_waits,
                  void (*new_frame)(uint8_t* rdram)) {
    if (quasar::get_current_thread() == kMainThreadRecord) {
        const uint32_t top_frames = kiln::read32(rdram, kTopModeState + mode::kFrames);
        if (top_frames != last_top_frames) {
            last_top_frames = top_frames;
            new_frame(rdram);
        } else {
            ++main_waits;
            quasar::vi_testing::step(1);
        }
    }
    quasar::dequeue_external_messages(rdram);
    const int32_t priority = quasar::get_thread_priority(rdram, 0);
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::set_thread_priority(rdram, 0, priority);
}

kiln::RspUcodeFunction* audio_microcode(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? &rsp::n_aspMain : nullptr;
}

bool screen_open(const uint8_t* rdram, uint32_t screen) {
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const uint32_t slot = ui::kScreenTable + ui::kSlotSize * n;
        if (kiln::read16(rdram, slot) != 0 && kiln::read32(rdram, slot + 12) == screen) return true;
    }
    return false;
}

std::string memory_finding(const uint8_t* rdram, uint32_t frame, const UnwrittenRanges& unwritten) {
    if (frame % 100 == 0)
        if (std::string changed = unwritten.compare(rdram); !changed.empty()) return changed;
    return check_bump_heap(rdram);
}

std::string pool_finding(const uint8_t* rdram) {
    if (std::string pool = check_object_pool(rdram); !pool.empty()) return pool;
    if (std::string cells = check_cell_entities(rdram); !cells.empty()) return cells;
    return check_path_nodes(rdram);
}

std::string unnumbered_view(const uint8_t* rdram, uint32_t views) {
    for (uint32_t v = 0; v < std::min<uint32_t>(views, 4); ++v)
        for (uint32_t k = 0; k < 16; ++k)
            if (!std::isfinite(kiln::readf32(rdram, tank_at(v) + tank::kCamera + camera::kMatrix + 4 * k)))
                return "view " + std::to_string(v) + " has a viewing matrix that is no number";
    return "";
}

platform::testing::StartedChild soak_run(const fs::path& app, uint32_t frame_limit) {
    return platform::testing::start_in_child([&] {
        // A run that hangs ends here, short of ctest's five minutes, which a run on a busy machine may near.
        alarm(280);
        run_state.frame_limit = frame_limit;
        run_state.digest_frames = {1000, 10000};
        const auto began = std::chrono::steady_clock::now();
        run(app);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("frames=%u\n", frames.load());
        std::printf("seconds=%.1f\n", seconds);
        // The run is unpaced; the processor time it took, all threads together, tells what its frames
        // cost.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        std::printf("frames_per_second=%.1f\n", frames.load() / seconds);
        std::printf("cpu_seconds=%.1f\n", cpu);
        std::printf("fault=%s\n", run_state.fault.c_str());
        std::printf("tasks_read=%u\n", list_reader.tasks());
        std::printf("checked=%u\n", run_state.checks);
        std::printf("playing=%u\n", run_state.playing);
        std::printf("first_play=%u\n", run_state.first_play);
        std::printf("paused=%u\n", run_state.paused);
        std::printf("results=%u\n", run_state.results);
        std::printf("first_results=%u\n", run_state.first_results);
        std::printf("vehicles=%u\n", run_state.vehicles);
        std::printf("driven=%.0f\n", run_state.driven);
        std::printf("pickups=%u\n", run_state.pickups);
        std::printf("mines=%u\n", run_state.mines);
        std::printf("block_waypoints=%u\n", run_state.block_waypoints);
        std::printf("grounded=%u\n", run_state.grounded);
        std::printf("highest=%.1f\n", static_cast<double>(run_state.highest));
        std::printf("lowest=%.1f\n", static_cast<double>(run_state.lowest));
        std::printf("throttle_without_ground=%u\n", run_state.throttle_without_ground);
        std::printf("sloped=%u\n", run_state.sloped);
        std::printf("result_pages=%u\n", run_state.result_pages);
        std::printf("counted=%u\n", run_state.counted);
        std::printf("title_after_results=%u\n", run_state.title_after_results);
        std::printf("outcome=%s\n", run_state.outcome.c_str());
        std::printf("driven_by_thousand=");
        for (double d : run_state.driven_by_thousand) std::printf("%.0f ", d);
        std::printf("\n");
        for (uint32_t v = 0; v < kViewHeads; ++v) std::printf("view_draws_%u=%u\n", v, counts.view_draws[v].load());
        std::printf("positional_sounds=%u\n", counts.positional_sounds.load());
        std::printf("near_part_draws=%u\n", counts.near_part_draws.load());
        for (size_t k = 0; k < std::size(kCountedRoutines); ++k)
            std::printf("%s=%u\n", kCountedRoutines[k], counts.routine_calls[k].load());
        for (size_t k = 0; k < std::size(kOcclusionRoutines); ++k)
            std::printf("%s=%u\n", kOcclusionRoutines[k], counts.occlusion_calls[k].load());
        for (size_t k = 0; k < std::size(kObjectEventRoutines); ++k)
            std::printf("%s=%u\n", kObjectEventRoutines[k].second, counts.object_event_calls[k].load());
        for (uint32_t v = 0; v < kHudViews; ++v) {
            std::printf("markers_drawn_%u=%u\n", v, counts.markers_drawn[v].load());
            std::printf("status_draws_%u=%u\n", v, counts.status_draws[v].load());
            std::printf("bar_updates_%u=%u\n", v, counts.bar_updates[v].load());
        }
        const testing::InterpretedFrame& play = run_state.play_frame;
        std::printf("play_frame=frames %u, draws %u, warnings %u%s%s\n", play.frames, play.draws, play.warnings,
                    play.warnings != 0 ? ": " : "", play.first_warning.c_str());
        std::printf("play_triangles=%u\n", play.triangles);
        std::printf("play_textured_triangles=%u\n", play.textured_triangles);
        std::printf("play_textured_projections=%u\n", play.textured_projections);
        std::printf("play_textured_parts=");
        for (const auto& [part, triangles] : play.textured_parts)
            std::printf("%d,%d,%d,%d:%u ", part[0], part[1], part[2], part[3], triangles);
        std::printf("\n");
        std::printf("shots=%u\n", counts.shots_fired.load());
        for (uint32_t w = 1; w < kWeapons; ++w)
            if (counts.weapon_fires[w] != 0) std::printf("weapon_%u=%u\n", w, counts.weapon_fires[w].load());
        for (uint32_t w = 1; w < kWeapons; ++w)
            if (counts.player_fires[w] != 0) std::printf("player_weapon_%u=%u\n", w, counts.player_fires[w].load());
        for (uint32_t w = 1; w < kWeapons; ++w)
            if (counts.charged_fires[w] != 0) std::printf("charged_%u=%u\n", w, counts.charged_fires[w].load());
        std::printf("beams=%u\n", counts.beams_traced.load());
        std::printf("bullets=%u\n", counts.bullets_thrown.load());
        std::printf("vehicle_hits=%u\n", counts.vehicle_hits.load());
        std::printf("hp_falls=%u\n", run_state.hp_falls);
        std::printf("side_changes=%u\n", run_state.side_changes);
        std::printf("turrets_taken=%u\n", run_state.turrets_taken);
        std::printf("destroyed=%u\n", counts.destroyed.load());
        std::printf("vehicles_made=%u\n", counts.vehicles_made.load());
        std::printf("objects_taken=%u\n", counts.objects_taken.load());
        std::printf("objects_home=%u\n", counts.objects_home.load());
        std::printf("wrecks=%u\n", run_state.wrecks);
        std::printf("effects_started=%u\n", counts.effects_started.load());
        std::printf("rumbles=%u\n", counts.rumbles.load());
        std::printf("rumble_port=%d\n", run_state.rumble_port);
        std::printf("passage_steps=%u\n", counts.passage_steps.load());
        std::printf("passages=%u\n", counts.passages.load());
        std::printf("motor=%u inits, %u starts, %u stops, %u unasked, %u other ports, %s\n", counts.motor_inits.load(),
                    counts.motor_starts.load(), counts.motor_stops.load(), counts.unasked_starts.load(),
                    counts.motor_other_ports.load(), counts.motor_on ? "on" : "off");
        std::printf("motor_inits=%u\n", counts.motor_inits.load());
        std::printf("motor_starts=%u\n", counts.motor_starts.load());
        std::printf("motor_stops=%u\n", counts.motor_stops.load());
        std::printf("idle_requests=%u\n", counts.idle_requests.load());
        std::printf("first_request=%u\n", counts.first_request.load());
        std::printf("first_start=%u\n", counts.first_start.load());
        for (uint32_t i = 0; i < kItems; ++i)
            if (counts.items_collected[i] != 0) std::printf("item_%u=%u\n", i, counts.items_collected[i].load());
        std::printf("player_items=%u\n", counts.player_items.load());
        std::printf("blasts_pushed=%u\n", counts.blasts_pushed.load());
        std::printf("blasts_tilted=%u\n", counts.blasts_tilted.load());
        for (auto [c, n] : run_state.effect_most) std::printf("effect_most_%u=%u\n", c, n);
        for (auto [c, most] : run_state.effect_most)
            std::printf("effect_emptied_%u=%d\n", c, run_state.effect_emptied[c] ? 1 : 0);
        std::printf("kills_on_results=%s\n", run_state.kills.c_str());
        std::printf("kills_counted=%s\n", run_state.kills_counted.c_str());
        std::printf("music_pieces=%u\n", counts.music_pieces.load());
        std::printf("music_tempo=%u\n", run_state.music_tempo);
        std::printf("rail_driven=%.0f\n", run_state.rail_driven);
        for (uint32_t a = 0; a < kAiStates; ++a) {
            if (counts.states_entered[a] != 0 || counts.states_left[a] != 0)
                std::printf("state_%u=%u/%u\n", a, counts.states_entered[a].load(), counts.states_left[a].load());
        }
        for (uint32_t c = 0; c < kObjClasses; ++c) {
            if (run_state.class_most[c] != 0)
                std::printf("class_%u=%u..%u\n", c, run_state.class_least[c], run_state.class_most[c]);
        }
        std::printf("broken=%u\n", run_state.broken);
        std::printf("toppled=%u\n", run_state.toppled);
        std::printf("struck=%u\n", run_state.struck);
        std::printf("structure_state=%u\n", run_state.structure_state);
        std::printf("train_moved=%.0f\n", std::max(0.0f, run_state.train_most - run_state.train_least));
        std::printf("settings=%s\n", run_state.settings.c_str());
        std::printf("choice=%s\n", run_state.choice_frame.c_str());
        std::printf("kinds=%06x\n", run_state.kinds);
        std::printf("progress_code=%s\n", run_state.progress_code.c_str());
        std::printf("first_step=%d\n", static_cast<int32_t>(run_state.first_step));
        std::printf("step=%d\n", static_cast<int32_t>(run_state.step));
        std::printf("step_play=%u\n", run_state.step_play);
        std::printf("step_record_current=%d\n", run_state.step_record_current ? 1 : 0);
        std::printf("ends=%s\n", run_state.ends.c_str());
        std::printf("most_retries=%u\n", run_state.most_retries);
        std::printf("player_factor=%g\n", static_cast<double>(run_state.player_factor));
        std::printf("mission_pages=%u\n", run_state.mission_pages);
        std::printf("figures=%03x icons %u\n", run_state.figures, run_state.bar_icons);
        std::printf("title_again=%u\n", run_state.title_again);
        std::printf("sequence=%u\n", run_state.sequence);
        std::printf("script_types=%016llx\n", static_cast<unsigned long long>(run_state.script_types));
        std::printf("script_things=%016llx\n", static_cast<unsigned long long>(run_state.script_things));
        std::printf("sequence_blocks=");
        for (uint32_t start : run_state.sequence_blocks) std::printf("%08x ", start);
        std::printf("\n");
        std::printf("title_after_sequence=%u\n", run_state.title_after_sequence);
        std::printf("title=%s\n", run_state.title_frame.c_str());
        std::printf("menu=%s\n", run_state.menu_frame.c_str());
        std::printf("menu_settings=%s\n", run_state.menu_settings.c_str());
        std::printf("last_settings=%s\n", run_state.last_settings.c_str());
        std::printf("pak_messages=%s\n", run_state.pak_messages.c_str());
        std::printf("control_page=%u\n", run_state.control_page);
        std::printf("held_note=%u\n", run_state.held_note);
        std::printf("about=%u/%u\n", run_state.about, run_state.more);
        std::printf("more_opened=%u\n", run_state.more_opened);
        std::printf("credits=%u\n", run_state.credits);
        std::printf("thanks=%u\n", run_state.thanks);
        std::printf("notice=%u\n", run_state.notice);
        std::printf("sides_held=%u\n", run_state.sides_held);
        std::printf("vehicles_held=%u\n", run_state.vehicles_held);
        std::printf("choices=%u\n", run_state.choices);
        for (auto [f, digest] : run_state.digests)
            std::printf("digest_%u=%016llx\n", f, static_cast<unsigned long long>(digest));
    });
}

// The cap of each run's frames; the match's end and its result pages come well before it.
uint32_t soak_frames() {
    const char* text = std::getenv("HM_SOAK_FRAMES");
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 30000;
}

// One run of a campaign scenario, its report.
std::map<std::string, std::string> campaign_run(const Scenario& s) {
    scenario = &s;
    kiln::testing::ScratchFolder app("game_soak_" + s.name);
    platform::testing::StartedChild child = soak_run(app.path(), soak_frames());
    const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
    std::printf("%s", r.out.c_str());
    return reported_values(r.out);
}

}  // namespace game::soak
