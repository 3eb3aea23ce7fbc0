// The game booted as the program boots it, headless, in a child process: the runtime's game start
// loads the real code section from a synthetic cartridge and calls the entry; the game's own boot,
// threads, video, controllers and scheduler run on the emulated OS, and the main loop builds empty
// front-end frames until the front end's stand-in quits. Routines of later modules answer as recording
// stand-ins, installed from the game's on-init callback, after the section load.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/game_start.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/recording_renderer.hpp"
#include "kiln/testing/rom_image.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "platform/testing/log_capture.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_entries.hpp"
#include "quasar/os_task.hpp"
#include "quasar/vi.hpp"
#include "screens/screens.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"
#include "testing/interpreted_frame.hpp"
#include "testing/stand_in_pak.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;
using kiln::testing::RomImageBuilder;
using quasar::test::RecordingRenderer;
using Kind = quasar::test::RendererCall::Kind;

constexpr const char* kGameId = "boot_run.game";
constexpr const char* kModGameId = "brt";
constexpr uint32_t kFrames = 40;
constexpr uint64_t kImageClockRate = 62'500'000;
constexpr uint32_t kNtscModeIndex = 2;       // the TV type the runtime boots with is NTSC
constexpr uint32_t kParkQueue = 0x80700000;  // a queue nothing ever sends to
constexpr uint32_t kParkMessages = 0x80700020;

uint32_t rom_of(uint32_t vram) { return kCodeRom + (vram - kGameEntry); }

std::vector<uint8_t> static_block() {
    std::vector<uint8_t> block(kStaticGfxBlockSize);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x5A ^ (i * 13));
    // The frame's set-up calls the list at segment 1 + 0x80, and every screen the list at + 0x138: a
    // pipe sync and its end.
    const uint8_t list[16] = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0xDF, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(list), std::end(list), block.begin() + 0x80);
    std::copy(std::begin(list), std::end(list), block.begin() + 0x138);
    return block;
}

// ---- What the run saw: written by game threads one at a time, read after start returned. -------
struct Observed {
    std::mutex mutex;
    std::vector<std::string> threads;  // id:priority per creation, and priority changes
    size_t bss_nonzero_words = ~size_t{0};
    uint64_t clock_rate = 0;
    bool block_loaded = false;
    std::array<uint32_t, 16> first_task{};
    std::atomic<uint32_t> frames{0};
    std::atomic<uint32_t> frontend_calls{0};
    std::vector<uint32_t> first_list;    // read on the Gfx Thread from the first task
    std::string first_list_interpreted;  // what the renderer's interpreter made of it
    bool first_list_taken = false;
};
Observed* observed = nullptr;
// The second run: the front end starts a one-player match and the run quits when it is back.
bool play_match = false;
std::vector<std::pair<uint32_t, uint32_t>>* play_frames = nullptr;  // submode and match clock per frame
// The third run: the real front end draws the screens planted in the cartridge's data.
bool real_frontend = false;
constexpr uint32_t kUiFrames = 6;
constexpr uint32_t kSubmodeChangeFrame = 3;
struct UiRun {
    std::vector<std::vector<uint32_t>> lists;  // each frame's UI list, up to its G_ENDDL
    std::vector<uint32_t> buffers;             // the buffer each frame's list was built in
    kiln::testing::FakeFunction* heap_resets = nullptr;
};
UiRun* ui_run = nullptr;
uint8_t* rdram_base = nullptr;
kiln::testing::FakeFunctions* fakes = nullptr;

void note_thread(const std::string& line) {
    std::lock_guard lock(observed->mutex);
    observed->threads.push_back(line);
}

// The front end's stand-in: the real main loop calls it once per frame between the frame's opening
// and closing. It looks at what game_init left, keeps the first frame's task, and quits after kFrames
// whole frames.
void frontend_stand_in(uint8_t* rdram, RegisterContext*) {
    const uint32_t call = ++observed->frontend_calls;
    if (play_match && call == 1) {
        kiln::write32(rdram, kGameModeSetting, 2);
        kiln::write8(rdram, kPlayerCountSetting, 1);
        kiln::write32(rdram, kTopModeState + mode::kRequested, 1);
        kiln::write32(rdram, kSubModeState + mode::kRequested, 7);
        return;
    }
    if (play_match) {
        observed->frames = call;
        kiln::quit();
        quasar::create_message_queue(rdram, kParkQueue, kParkMessages, 1);
        for (;;) quasar::recv_message(rdram, kParkQueue, 0, quasar::kBlock);
    }
    if (call == 1) {
        observed->clock_rate = kiln::read64(rdram, kClockRate);
        const std::vector<uint8_t> block = static_block();
        bool same = true;
        for (uint32_t i = 0; i < kStaticGfxBlockSize; ++i) same &= kiln::read8(rdram, kStaticGfxBlock + i) == block[i];
        observed->block_loaded = same;
    } else if (call == 2) {
        for (uint32_t w = 0; w < 16; ++w) observed->first_task[w] = kiln::read32(rdram, kVideoState + 4 * w);
    }
    if (call <= kFrames) return;
    observed->frames = call - 1;
    kiln::quit();
    quasar::create_message_queue(rdram, kParkQueue, kParkMessages, 1);
    for (;;) quasar::recv_message(rdram, kParkQueue, 0, quasar::kBlock);
}

// The routines of later modules that a match reaches, doing the least: the level puts tank 0 on team
// 0 with the goal reached, so the match ends on its first frame of play; the HUD's stand-in keeps
// each frame's submode and match clock and goes back to the front end once the results are shown.
void add_play_stand_ins() {
    for (auto [vram, name] : {std::pair{0x800C180Cu, "match_settings_prepare"},
                              {0x8008A1A4u, "actor_distance_update"},
                              {0x8008A8C4u, "objlist_spawn"},
                              {0x800A9D50u, "light_table_clear"},
                              {0x800B04E0u, "node_color_apply"},
                              {0x800F1770u, "class29_start"},
                              {0x800A87BCu, "tank_slots_reset"},
                              {0x800AF43Cu, "level_load_init"},
                              {0x80097D14u, "music_play"},
                              {0x80097B20u, "snd_stop_all_flags"},
                              {0x800BFCA4u, "ui_timer_init"},
                              {0x800C6D68u, "hud_screens_open"},
                              {0x800A9EC0u, "light_area_reset_points"},
                              {0x800A8690u, "pause_request_check"},
                              {0x800AC9E8u, "view_records_build"},
                              {0x800B0268u, "level_draw_views"},
                              {0x800A9F10u, "light_area_lists_build"},
                              {0x800A7664u, "views_projection_update"},
                              {0x800E918Cu, "level_param_by_index"},
                              {0x800BF798u, "ui_clock_start"},
                              {0x800CEA50u, "result_page_setup_versus"},
                              {0x800F6578u, "class28_match_bonus"},
                              {0x8008AD80u, "clear_block_801AD128"},
                              {0x800D88F0u, "class8_weight_total_init"},
                              {0x800F5270u, "class28_init"},
                              {0x800F756Cu, "clear_word_80125AC0"},
                              {0x800EC778u, "radial_event_reset"}}) {
        fakes->add(vram, name);
    }
    // No intro texts for this level.
    fakes->add(0x800E8C88, "text_table_a").returns(0);
    fakes->add(0x800E8F90, "text_table_c").returns(0);
    fakes->add(0x800A7D70, "match_setup_players").does([](uint8_t* r, RegisterContext*) {
        kiln::write8(r, kTankCount, 1);
        kiln::write32(r, tank_at(0) + tank::kTeam, team_at(0));
        kiln::write16(r, team_at(0) + team::kScoreA, 10);
    });
    fakes->add(0x800BFAEC, "ui_play_frame").does([](uint8_t* r, RegisterContext*) {
        play_frames->emplace_back(kiln::read32(r, kSubModeState + mode::kCurrent), kiln::read32(r, kFrameCounter));
        if (kiln::read16(r, kResultsShown) == 1) {
            kiln::write32(r, kTopModeState + mode::kRequested, 0);
            kiln::write32(r, kSubModeState + mode::kRequested, 0);
        }
    });
}

// The real front end's run: the sound routines answer as stand-ins (no fonts or music on the synthetic
// cartridge); each frame's UI list is kept where the draw pass attaches it to the frame, the submode
// is restarted once, and the run quits after kUiFrames frames.
void add_frontend_stand_ins() {
    fakes->add(0x80097D14, "music_play");
    fakes->add(0x80096810, "font_load");
    fakes->add(0x8007AD1C, "dl_append_call_second").does([](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t list = kiln::arg_u32(ctx, 0);
        std::vector<uint32_t> words;
        for (uint32_t at = list; words.size() < 512; at += 8) {
            words.push_back(kiln::read32(rdram, at));
            words.push_back(kiln::read32(rdram, at + 4));
            if (words[words.size() - 2] == 0xDF000000) break;
        }
        ui_run->lists.push_back(words);
        ui_run->buffers.push_back(list);
        dl_append_call_second(rdram, ctx);
        const size_t frame = ui_run->lists.size();
        if (frame == kSubmodeChangeFrame) kiln::write32(rdram, kSubModeState + mode::kRequested, 3);
        if (frame < kUiFrames) return;
        kiln::quit();
        quasar::create_message_queue(rdram, kParkQueue, kParkMessages, 1);
        for (;;) quasar::recv_message(rdram, kParkQueue, 0, quasar::kBlock);
    });
}

// Installed once the runtime has loaded the section: the stand-ins of later modules and recording
// wrappers around the OS routines whose calls the test checks.
void on_init(uint8_t*, RegisterContext*) {
    fakes = new kiln::testing::FakeFunctions();  // lives as long as the game's threads
    // The audio thread and the controller pak's requests are tested on their own; the boot only
    // needs them to answer.
    auto stand_ins = testing::add_stand_ins(
        *fakes, {"audio_init", "audio_send_frame_msg", "audio_timing_update", "control_config_init", "pak_request"});
    if (real_frontend) {
        testing::add_world_stand_ins(*fakes, stand_ins);
        ui_run->heap_resets = stand_ins.at("bump_heap_init");
    }
    auto* pak = new testing::StandInPak(*fakes);
    if (play_match) pak->accessory[0] = testing::StandInPak::Accessory::Rumble;
    if (real_frontend) {
        add_frontend_stand_ins();
    } else {
        fakes->add(0x800BF80C, "frontend_frame").does(frontend_stand_in);
    }
    if (play_match) add_play_stand_ins();
    fakes->add(0x80105B10, "os_initialize").does([](uint8_t* rdram, RegisterContext*) {
        size_t nonzero = 0;
        for (uint32_t at = kBssClearStart; at < kBssEnd; at += 4) nonzero += kiln::read32(rdram, at) != 0;
        observed->bss_nonzero_words = nonzero;
    });
    fakes->add(0x80103860, "create_thread").records_stack_args(2).does([](uint8_t* rdram, RegisterContext* ctx) {
        note_thread("create " + std::to_string(kiln::arg_u32(ctx, 1)) + ":" +
                    std::to_string(kiln::stack_arg_u32(rdram, ctx, 5)));
        osCreateThread_kiln(rdram, ctx);
    });
    fakes->add(0x8010F9A0, "set_thread_pri").does([](uint8_t* rdram, RegisterContext* ctx) {
        note_thread("priority " + std::to_string(kiln::arg_u32(ctx, 0)) + ":" + std::to_string(kiln::arg_u32(ctx, 1)));
        osSetThreadPri_kiln(rdram, ctx);
    });
}

std::string interpret(uint32_t list) { return game::testing::interpret_frame_list(rdram_base, list); }

// The first graphics task's top-level list, read where the renderer receives it.
void take_first_list(const OSTask& task) {
    std::lock_guard lock(observed->mutex);
    if (observed->first_list_taken) return;
    observed->first_list_taken = true;
    const uint32_t list = task.words[OSTask::kDataPtr / 4] | 0x80000000u;
    const uint32_t words = task.words[OSTask::kDataSize / 4] / 4;
    for (uint32_t i = 0; i < words && i < 64; ++i)
        observed->first_list.push_back(kiln::read32(rdram_base, list + 4 * i));
    observed->first_list_interpreted = interpret(list);
}

std::unique_ptr<quasar::renderer::RendererContext> make_context(uint8_t* rdram, kiln::WindowHandle window,
                                                                bool developer) {
    rdram_base = rdram;
    return RecordingRenderer::factory(rdram, window, developer);
}

bool neutral_input(int, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0;
    *y = 0;
    return true;
}
// One controller, with a Rumble Pak in the match run so that the intro's rumble check passes.
kiln::ConnectedDeviceInfo one_controller(int port) { return {port == 0 ? 1u : 0u, port == 0 && play_match ? 1u : 0u}; }

// The screens the real front end opens in submode 0 (NTSC, one controller): a root with one rectangle
// whose script opens player 0's control page as its child; the page has a colour, a focused and a
// selectable rectangle and a display-list call. Records, lists and set-up lists in the game's data.
constexpr uint32_t kColours = 0x80126100;
constexpr uint32_t kMasks = 0x80126120;
constexpr uint32_t kHandlers = 0x80126140;
constexpr uint32_t kRootRect = 0x80126160;
constexpr uint32_t kPageRect = 0x80126168;
constexpr uint32_t kGrey = 0x80126170;
constexpr uint32_t kTinyList = 0x80126178;
constexpr uint32_t kOpenPages = 0x80126190;
constexpr uint32_t kRootScript = 0x801261A0;
constexpr uint32_t kRootList = 0x801261C0;
constexpr uint32_t kPageList = 0x80126200;
constexpr uint32_t kRootScreen = 0x8011FC30;
constexpr uint32_t kControlPage = 0x8011AB78;
constexpr uint32_t kRectSetupList = 0x80114520;

void plant_screens(RomImageBuilder& rom) {
    auto words = [&](uint32_t vram, std::initializer_list<uint32_t> w) {
        uint32_t at = rom_of(vram);
        for (uint32_t v : w) rom.put_u32(at, v), at += 4;
    };
    words(kColours, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0x00FFFFFF, 0xFFFFFFFF});
    words(kRootRect, {0x00640028, 0x14283CFF});
    words(kPageRect, {0x003C0010, 0xC86432FF});
    words(kGrey, {0x808080FF});
    words(kTinyList, {0xE7000000, 0, 0xDF000000, 0});
    words(kRectSetupList, {0xE7000000, 0, 0xDF000000, 0});
    words(kOpenPages, {0x00070000, 0, 0x800C16B0, 0});  // a routine step: control_pages_open
    words(kRootScript, {kOpenPages, kOpenPages, 0, 0, 0});
    words(kRootList, {0x0310000A, 0x00140000, kRootRect, kRootScript});
    words(kPageList, {0x13000000, 0, kGrey, 0, 0x03900000, 0, kPageRect, 0, 0x03100000, 0x00140000, kPageRect, 0,
                      0x16000000, 0, kTinyList, 0});
    words(kRootScreen, {0, kRootList, kColours, kMasks, kHandlers, 0, 0});
    words(kControlPage, {0, kPageList, kColours, kMasks, kHandlers, 0, 0});
    words(0x8011DC60, {kControlPage});
    words(kPlayerCountSetting, {0x01000000});
}

RomImageBuilder cartridge() {
    RomImageBuilder rom;
    if (real_frontend) plant_screens(rom);
    rom.put_u32(rom_of(kClockRate), static_cast<uint32_t>(kImageClockRate >> 32));
    rom.put_u32(rom_of(kClockRate) + 4, static_cast<uint32_t>(kImageClockRate));
    // A 320x240 16-bit NTSC mode at the boot TV type's index of the mode table.
    const uint32_t mode = rom_of(0x80127090 + 80 * kNtscModeIndex);
    rom.put_u32(mode + 0x04, 0x311E);      // control
    rom.put_u32(mode + 0x08, 320);         // width
    rom.put_u32(mode + 0x0C, 0x03E52239);  // burst
    rom.put_u32(mode + 0x10, 0x20D);       // v sync
    rom.put_u32(mode + 0x14, 0xC15);       // h sync
    rom.put_u32(mode + 0x18, 0x0C150C15);  // leap
    rom.put_u32(mode + 0x1C, 0x006C02EC);  // h start
    rom.put_u32(mode + 0x20, 0x200);       // x scale
    rom.put_u32(mode + 0x28, 640);         // field 0 origin
    rom.put_u32(mode + 0x2C, 0x400);       // field 0 y scale
    rom.put_u32(mode + 0x30, 0x002501FF);  // field 0 v start
    rom.put_u32(mode + 0x34, 0x000E0204);  // field 0 v burst
    rom.put_u32(mode + 0x38, 2);           // field 0 v intr
    rom.put_bytes(rom_of(kClearColor), std::array<uint8_t, 4>{8, 8, 8, 0xFF});
    rom.put_bytes(kStaticGfxBlockRom - 0xB0000000u, static_block());
    return rom;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& s : items) text += (text.empty() ? "" : ",") + s;
    return text;
}
std::string hex_words(const uint32_t* words, size_t count) {
    std::ostringstream out;
    out << std::hex;
    for (size_t i = 0; i < count; ++i) out << (i ? " " : "") << words[i];
    return out.str();
}

using platform::testing::reported_values;

// Framebuffer index (0-2) of a VI origin, or -1 for none.
int framebuffer_of(uint32_t origin) {
    const uint32_t physical = origin & 0x00FFFFFF;
    const uint32_t base = kFramebufferBase & 0x00FFFFFF;
    if (physical < base || physical >= base + 3 * kFramebufferBytes) return -1;
    return static_cast<int>((physical - base) / kFramebufferBytes);
}

// Registers the game with its synthetic cartridge and runs the program until it quits.
void boot_and_run(const fs::path& app) {
    const RomImageBuilder rom = cartridge();
    kiln::set_app_folder(fs::path(app));
    register_code_section();
    kiln::testing::write_file(app / (std::string(kGameId) + ".z64"), rom.big_endian());
    kiln::GameEntry entry{};
    entry.rom_hash = rom.digest();
    entry.internal_name = "HarrowmarkCF";
    entry.display_name = "Boot Run";
    entry.game_id = kGameId;
    entry.mod_game_id = kModGameId;
    entry.save_type = 1;
    entry.entry_address = kiln::sext32(kGameEntry);
    entry.entry_func = game_entry;
    entry.on_init_callback = on_init;
    kiln::register_game(entry);

    RecordingRenderer::reset();
    RecordingRenderer::script().on_display_list = take_first_list;
    std::vector<std::string> args{"harrowmark", "--game", kModGameId};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    kiln::StartConfiguration config;
    config.argc = static_cast<int>(args.size());
    config.argv = argv.data();
    config.project_version = kiln::Version{0, 1, 11, ""};
    config.renderer.create_render_context = make_context;
    config.input.get_input = neutral_input;
    config.input.get_connected_device_info = one_controller;
    static int gfx_data = 0;
    config.gfx = {[]() -> void* { return &gfx_data; },
                  [](void* data) {
                      return kiln::WindowHandle{data, 1};
                  },
                  [](void*) {}};
    kiln::start(config);
}

TEST(BootRun, TheGameBootsBuildsFramesOnTheEmulatedOsAndQuits) {
    kiln::testing::ScratchFolder app{"game_boot_run"};
    const kiln::testing::ChildResult result = kiln::testing::run_in_child([&] {
        alarm(120);
        Observed seen;
        observed = &seen;
        boot_and_run(app.path());

        std::lock_guard lock(seen.mutex);
        std::printf("threads=%s\n", joined(seen.threads).c_str());
        std::printf("bss_nonzero=%zu\n", seen.bss_nonzero_words);
        std::printf("clock_rate=%llu\n", static_cast<unsigned long long>(seen.clock_rate));
        std::printf("block_loaded=%d\n", seen.block_loaded ? 1 : 0);
        std::printf("frames=%u\n", seen.frames.load());
        std::printf("first_list=%s\n", hex_words(seen.first_list.data(), seen.first_list.size()).c_str());
        std::printf("first_list_interpreted=%s\n", seen.first_list_interpreted.c_str());
        const auto lists = RecordingRenderer::calls_of(Kind::display_list);
        std::printf("first_task=%s\n", hex_words(seen.first_task.data(), 16).c_str());
        std::printf("rendered_task=%s\n", lists.empty() ? "" : hex_words(lists[0].task.words.data(), 16).c_str());
        std::string shown;
        for (const auto& call : RecordingRenderer::calls_of(Kind::update_screen)) {
            const int index = framebuffer_of(call.regs.origin);
            shown += index < 0 ? '-' : static_cast<char>('0' + index);
        }
        std::printf("shown=%s\n", shown.c_str());
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    std::map<std::string, std::string> r = reported_values(result.out);

    // Idle (1) at 15 sinks to 0; main (2, 10), controller (5, 16) and scheduler (3, 30) follow.
    EXPECT_EQ(r["threads"], "create 1:15,create 2:10,priority 0:0,create 5:16,create 3:30");
    EXPECT_EQ(r["bss_nonzero"], "0") << "the BSS right after the entry";
    EXPECT_EQ(r["clock_rate"], "46875000");
    EXPECT_EQ(r["block_loaded"], "1");
    EXPECT_EQ(r["frames"], std::to_string(kFrames));

    // The first frame's top-level list: 21 set-up commands, the calls of both lists, full sync, end.
    const std::string expected_list =
        "db060000 0 db060004 3b17b0 db060008 129470 ed000000 5003c0 e200001c 0 fe000000 3da800 e7000000 0 "
        "e3000a01 300000 ff10013f 3da800 f7000000 fffcfffc f64fc3bc 0 e7000000 0 ff10013f 400 f7000000 "
        "8430843 f64fc3bc 0 e7000000 0 d9ffffff 10000 f8000000 80808ff db080000 64009d00 e3000a01 0 de000000 "
        "1000080 de000000 801420c0 de000000 801418c0 e9000000 0 df000000 0";
    EXPECT_EQ(r["first_list"], expected_list);
    // The renderer's interpreter runs it to its end: one frame with the two screen clears, every
    // command known.
    EXPECT_EQ(r["first_list_interpreted"], "frames 1, draws 2, commands 29, warnings 0");
    EXPECT_EQ(r["rendered_task"], r["first_task"]) << "the renderer got the frame's OSTask as video set it up";

    // Framebuffers change at most every second interrupt, and all three take turns.
    const std::string shown = r["shown"];
    std::set<char> used;
    std::vector<size_t> runs;
    for (size_t i = 0; i < shown.size();) {
        size_t j = i;
        while (j < shown.size() && shown[j] == shown[i]) ++j;
        if (shown[i] != '-') used.insert(shown[i]);
        runs.push_back(j - i);
        i = j;
    }
    EXPECT_EQ(used, (std::set<char>{'0', '1', '2'})) << shown;
    for (size_t k = 1; k + 1 < runs.size(); ++k) EXPECT_GE(runs[k], 2u) << shown;
}

TEST(BootRun, TheFrontEndStartsAOnePlayerMatchThatRunsThroughEverySubmodeAndComesBack) {
    kiln::testing::ScratchFolder app{"game_boot_match"};
    const kiln::testing::ChildResult result = kiln::testing::run_in_child([&] {
        alarm(120);
        Observed seen;
        observed = &seen;
        std::vector<std::pair<uint32_t, uint32_t>> frames;
        play_frames = &frames;
        play_match = true;
        boot_and_run(app.path());
        // Runs of equal submodes, each with whether the match clock stood still through it.
        std::string runs;
        for (size_t i = 0; i < frames.size();) {
            size_t j = i;
            while (j < frames.size() && frames[j].first == frames[i].first) ++j;
            const bool still = frames[j - 1].second == frames[i].second;
            runs += std::to_string(frames[i].first) + "x" + std::to_string(j - i) + (still ? "=" : "+") + " ";
            i = j;
        }
        std::printf("runs=%s\n", runs.c_str());
        std::printf("frontend_calls=%u\n", seen.frontend_calls.load());
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    // Intro pages (7), one frame of play (3), the match-over delay (4) with the clock running, the
    // results (6), then the front end again; the clock stands still on the intro and the results (a
    // run of one frame reads as still).
    EXPECT_NE(result.out.find("runs=7x3= 3x1= 4x61+ 6x61= \n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("frontend_calls=2\n"), std::string::npos) << result.out;
}

TEST(BootRun, TheRealFrontEndDrawsThePlantedScreenTreeAndStartsItAgainWithANewSubmode) {
    kiln::testing::ScratchFolder app{"game_boot_frontend"};
    const kiln::testing::ChildResult result = kiln::testing::run_in_child([&] {
        alarm(120);
        Observed seen;
        observed = &seen;
        UiRun run;
        ui_run = &run;
        real_frontend = true;
        boot_and_run(app.path());
        std::lock_guard lock(seen.mutex);
        for (size_t f = 0; f < run.lists.size(); ++f) {
            std::printf("ui_list_%zu=%s\n", f, hex_words(run.lists[f].data(), run.lists[f].size()).c_str());
            std::printf("ui_buffer_%zu=%x\n", f, run.buffers[f]);
        }
        std::printf("heap_resets=%zu\n", run.heap_resets->call_count());
        std::printf("first_list_interpreted=%s\n", seen.first_list_interpreted.c_str());
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    std::map<std::string, std::string> r = reported_values(result.out);
    // The root: prologue, its colour class (0x10), the rectangle's set-up, colour and fill at (10, 20)
    // to (110, 60). The page, the root's child placed at x 125: prologue, the grey colour, the focused
    // class (0x90), set-up, colour and fill from (125, 0) to (185, 16), the selectable class again after
    // the rectangle, its colour and fill 20 lower, the display-list call. The list's end.
    const std::string golden =
        "de000000 1000138 fa000000 ff0000ff de000000 80114520 fa000000 14283cff f61b80f0 28050 "
        "de000000 1000138 fa000000 808080ff fa000000 ff00ff de000000 80114520 fa000000 c86432ff f62e4040 1f4000 "
        "fa000000 ff0000ff fa000000 c86432ff f62e4090 1f4050 de000000 80126178 df000000 0";
    for (uint32_t f = 0; f < kUiFrames; ++f) EXPECT_EQ(r["ui_list_" + std::to_string(f)], golden) << f;
    // Buffers alternate; the new submode's first frame starts again from a fresh bump heap.
    const std::string a = "8023a070", b = "80248ad0";
    const std::string expected_buffers[] = {a, b, a, a, b, a};
    for (uint32_t f = 0; f < kUiFrames; ++f) EXPECT_EQ(r["ui_buffer_" + std::to_string(f)], expected_buffers[f]) << f;
    EXPECT_EQ(r["heap_resets"], "2");
    // The renderer's interpreter runs the first frame, UI list included, to its end: the two screen
    // clears and the three rectangles.
    EXPECT_EQ(r["first_list_interpreted"], "frames 1, draws 5, commands 56, warnings 0");
}

}  // namespace
}  // namespace game
