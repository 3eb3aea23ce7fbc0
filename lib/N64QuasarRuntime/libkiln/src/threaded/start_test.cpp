// The runtime run as the program runs it, headless, in a child process per run: start-up, the game
// start sequence, a game that waits for video interrupts, quit and shutdown.
#include "kiln/start.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/game_start.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/rdram.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/rdram.hpp"
#include "kiln/testing/rom_image.hpp"
#include "platform/platform.hpp"
#include "platform/testing/thread_names.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/renderer_context.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"
#include "quasar/vi.hpp"

namespace fs = std::filesystem;
using kiln::testing::RomImageBuilder;

namespace {

constexpr const char* kGameId = "start_test.game";
constexpr const char* kModGameId = "stt";
// Threads are created by address, so kEntry plus 0x100 and 0x200 must stay equal to the offsets of
// idle_thread and main_thread in the functions table below.
constexpr uint32_t kEntry = 0x80071000;
constexpr uint32_t kIdleEntry = kEntry + 0x100;
constexpr uint32_t kMainEntry = kEntry + 0x200;

// The test game's records, far from the code and the boot values.
constexpr uint32_t kIdleThread = 0x80300000;
constexpr uint32_t kMainThread = 0x80300100;
constexpr uint32_t kViQueue = 0x80301000;
constexpr uint32_t kViMessages = 0x80301100;
constexpr uint32_t kReceived = 0x80301200;
constexpr uint32_t kSaveData = 0x80302000;
constexpr uint32_t kViMode = 0x80303000;
constexpr uint32_t kTimer = 0x80304000;
constexpr uint32_t kTimerQueue = 0x80304100;
constexpr uint32_t kTimerMessages = 0x80304200;
constexpr int kFramesBeforeQuit = 240;
// Every byte is nonzero, so a save area that was only filled with zeros cannot pass for this
// pattern.
constexpr uint8_t kSavePattern[16] = {0x53, 0x41, 0x56, 0x45, 1, 2, 3, 4, 0xFE, 0xED, 0xFA, 0xCE, 9, 8, 7, 6};

// ---- What the run saw; written by one thread at a time, read after start has returned. --------
struct Observed {
    // The atomic members are counters or values set by callbacks and game threads. The plain ones
    // are written once by one thread and read only after start has returned.
    std::atomic<int> entry_calls{0};
    uint32_t boot_tv = 0, boot_rom_base = 0, boot_after_rom_base = 0, boot_memory = 0;
    // Bytes of the code area in RDRAM that differ from the ROM image; 0 means the whole area was
    // copied before the entry function ran.
    size_t code_mismatches = 0;
    std::string entry_thread_name;
    uint32_t save_type = 0;
    bool sram = false;
    std::atomic<int> frames{0};
    std::vector<std::string> names_while_running;
    std::atomic<int> gfx_updates{0};
    std::atomic<int> screen_updates{0};
    std::atomic<int> placeholder_frames{0};
    std::atomic<uint32_t> audio_rate{0};
    // Has to be atomic: a game thread outlives start, so a wakeup could still be counted while the
    // child prints its report.
    std::atomic<int> wakeups_after_quit{0};
    kiln::WindowHandle render_window{};
};
// The game functions receive only RDRAM and a register context, so they find the run's record and
// the ROM through these globals. The child sets observed before start; SetUp sets rom in the
// parent, and the child inherits it.
Observed* observed = nullptr;
RomImageBuilder* rom = nullptr;

// Reads the kernel's name for one thread. Linux keeps at most 15 characters, so a longer name such
// as "Game Start Thread" (17) has to be compared in its stored, shortened form.
std::string comm_of(const fs::path& task) {
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Names of the process's threads other than the calling main thread. Threads that still carry the
// main thread's name were not made by the runtime, which names each of its own (a sanitizer's
// helper threads are such).
std::vector<std::string> other_thread_names() {
    std::vector<std::string> names;
    // On Linux the main thread's task id equals the process id, so this finds the main thread
    // whichever thread is asking. When a game thread calls, the list therefore includes the caller
    // itself.
    const fs::path self = fs::path("/proc/self/task") / std::to_string(getpid());
    const std::string main_name = comm_of(self);
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path() == self) continue;
        const std::string name = comm_of(task.path());
        if (name != main_name) names.push_back(name);
    }
    // The directory lists threads in no promised order; sorting lets a test compare the joined
    // names with one fixed string.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- The test game --------------------------------------------------------------------------------
void game_entry(uint8_t* rdram, RegisterContext*) {
    // Records everything before it starts another thread, so the plain members of Observed have a
    // single writer at this point.
    ++observed->entry_calls;
    observed->boot_tv = kiln::read32(rdram, 0x80000300);
    observed->boot_rom_base = kiln::read32(rdram, 0x80000308);
    observed->boot_after_rom_base = kiln::read32(rdram, 0x8000030C);
    observed->boot_memory = kiln::read32(rdram, 0x80000318);
    const auto& image = rom->big_endian();
    // Compares byte by byte through read8, which takes N64 addresses, so the check against the
    // big-endian image does not depend on how RDRAM orders bytes within a word.
    for (uint32_t i = 0; i < RomImageBuilder::kCodeSize; ++i) {
        if (kiln::read8(rdram, kEntry + i) != image[RomImageBuilder::kCodeRom + i]) ++observed->code_mismatches;
    }
    observed->entry_thread_name = platform::get_current_thread_name();
    observed->save_type = kiln::get_save_type();
    observed->sram = kiln::sram_allowed();

    // As the game's boot does: the idle thread comes first and starts everything else.
    quasar::create_thread(rdram, kIdleThread, 1, kIdleEntry, 0, 0x80310000, 15);
    // The idle thread has priority 15, above the 10 it gives the main thread, so it can finish its
    // set-up before it steps down.
    quasar::start_thread(rdram, kIdleThread);
}

void idle_thread(uint8_t* rdram, RegisterContext*) {
    quasar::create_thread(rdram, kMainThread, 2, kMainEntry, 0, 0x80320000, 10);
    quasar::start_thread(rdram, kMainThread);
    // Thread 0 stands for the caller. Dropping from 15 to 0 puts this thread below the main
    // thread's 10, which lets the main thread run; the idle loop gets what time is left.
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::run_idle_loop(rdram);
}

// Never returns. It sets a video mode, counts retraces up to kFramesBeforeQuit, saves, arms a
// timer and quits, then stays blocked on the timer queue as a game thread that outlives the
// runtime.
void main_thread(uint8_t* rdram, RegisterContext*) {
    // A 320x240 16-bit NTSC mode, as the game sets before it waits for retraces.
    kiln::write32(rdram, kViMode + OSViMode::kControl, 0x311E);
    kiln::write32(rdram, kViMode + OSViMode::kWidth, 320);
    kiln::write32(rdram, kViMode + OSViMode::kBurst, 0x03E52239);
    kiln::write32(rdram, kViMode + OSViMode::kVSync, 0x20D);
    kiln::write32(rdram, kViMode + OSViMode::kHSync, 0xC15);
    kiln::write32(rdram, kViMode + OSViMode::kLeap, 0x0C150C15);
    // The high half is the left edge and the low half the right: 0x2EC - 0x6C = 0x280, which is
    // 640 output pixels.
    kiln::write32(rdram, kViMode + OSViMode::kHStart, 0x006C02EC);
    // The scale is 2.10 fixed point, so 0x200 is one half: 320 source pixels cover the 640 pixels
    // set by kHStart.
    kiln::write32(rdram, kViMode + OSViMode::kXScale, 0x200);
    // 640 bytes is one line of 320 pixels at 2 bytes each.
    kiln::write32(rdram, kViMode + OSViMode::kField0 + OSViMode::kOriginOffset, 640);
    kiln::write32(rdram, kViMode + OSViMode::kField0 + OSViMode::kYScale, 0x400);
    kiln::write32(rdram, kViMode + OSViMode::kField0 + OSViMode::kVStart, 0x002501FF);
    kiln::write32(rdram, kViMode + OSViMode::kField0 + OSViMode::kVBurst, 0x000E0204);
    kiln::write32(rdram, kViMode + OSViMode::kField0 + OSViMode::kVIntr, 2);
    quasar::set_video_mode(rdram, kViMode);
    // Both queues must exist before the retrace event and the timer are told to post to them.
    quasar::create_message_queue(rdram, kViQueue, kViMessages, 8);
    quasar::create_message_queue(rdram, kTimerQueue, kTimerMessages, 1);
    // The last argument is the number of retraces per message; with 1, each pass of the loop below
    // stands for one frame.
    quasar::set_vi_event(kViQueue, 0x1234, 1);
    for (;;) {
        quasar::recv_message(rdram, kViQueue, kReceived, quasar::kBlock);
        const int frame = ++observed->frames;
        // Taken once, at the tenth retrace, when the service threads have had time to start and
        // name themselves.
        if (frame == 10) observed->names_while_running = other_thread_names();
        if (frame == kFramesBeforeQuit) {
            // A save made right before quitting must still reach the disk.
            kiln::copy_to_rdram(rdram, kSaveData, kSavePattern, sizeof(kSavePattern));
            // save_write takes its data from RDRAM, hence the copy first. The pattern goes to
            // offset 0 of the save, where the test looks for it in the file.
            kiln::save_write(rdram, kiln::testing::n64(kSaveData), 0, sizeof(kSavePattern));
            // A timer that goes on firing after quit: its messages must no longer wake this thread,
            // which would otherwise run game code, and write to RDRAM, while the runtime shuts down.
            constexpr uint64_t kTwoMilliseconds = quasar::kCountsPerSecond / 500;
            // The first delay and the repeat interval are both 2 ms (a five-hundredth of a
            // second's counts), so the timer keeps firing after the quit.
            quasar::set_timer(rdram, kTimer, kTwoMilliseconds, kTwoMilliseconds, kTimerQueue, 0x77);
            // The quit is asked for by the game thread itself, which then carries on into the loop
            // below. The save and the timer must both be in place before this call.
            kiln::quit();
            for (uint32_t n = 1;; ++n) {
                quasar::recv_message(rdram, kTimerQueue, kReceived, quasar::kBlock);
                // Writes a different value on each wakeup, as running game code would, next to the
                // word that receives the message.
                kiln::write32(rdram, kReceived + 4, n);
                ++observed->wakeups_after_quit;
            }
        }
    }
}

// Each row is a host function, its offset in the section and its size. kIdleEntry is kEntry +
// 0x100, so a thread created there runs idle_thread.
SectionFunctionEntry functions[] = {{game_entry, 0, 0x100}, {idle_thread, 0x100, 0x100}, {main_thread, 0x200, 0x100}};
// The 3 must match the number of rows in functions, or a thread entry could not be resolved.
CodeSectionEntry sections[] = {{0x1000, kEntry, 0x100000, functions, 3, nullptr, 0, 0}};

// ---- Host side ----------------------------------------------------------------------------------
class HeadlessContext : public quasar::renderer::RendererContext {
public:
    bool valid() const override { return true; }
    uint32_t get_setup_result() const override { return 0; }
    uint32_t get_chosen_api() const override { return quasar::renderer::api_vulkan; }
    bool update_config(const quasar::renderer::GraphicsConfig&, const quasar::renderer::GraphicsConfig&) override {
        return false;
    }
    void send_display_list(const OSTask&) override {}
    void send_dummy_workload(uint32_t) override { ++observed->placeholder_frames; }
    void update_screen() override { ++observed->screen_updates; }
    void shutdown() override {}
};

std::unique_ptr<quasar::renderer::RendererContext> make_context(uint8_t*, kiln::WindowHandle window, bool) {
    // Kept so that a test can check that the renderer got the very window create_window returned.
    observed->render_window = window;
    return std::make_unique<HeadlessContext>();
}

// Only the address matters: it is the token that create_gfx hands out and that the later callbacks
// should get back.
int gfx_data = 0;
void* create_gfx() { return &gfx_data; }
// Puts the gfx data's address in the window and 77 in the thread id, so the report can show both
// values arriving at the renderer.
kiln::WindowHandle create_window(void* data) { return {data, 77}; }
int quit_after_updates = 0;                 // 0: the game quits
const char* mod_enabled_at_quit = nullptr;  // enabled by the update that quits
void update_gfx(void* data) {
    // A call with other data is not counted, so it can neither raise gfx_updates nor bring the
    // quit nearer; a launcher test would then run into the alarm.
    if (data != &gfx_data) return;
    // The count is at least 1 here, so a limit of 0 never matches and the game has to quit. With
    // 50, only the fiftieth update goes on to quit.
    if (++observed->gfx_updates != quit_after_updates) return;
    // Enabled in the same update and just before quit, which leaves the delayed save of the mod
    // list no time to happen by itself.
    if (mod_enabled_at_quit != nullptr) kiln::mods::enable_mod(mod_enabled_at_quit, true);
    kiln::quit();
}
void set_frequency(uint32_t rate) { observed->audio_rate = rate; }
std::string name_game_thread(const OSThread& thread) { return "Game " + std::to_string(thread.id()); }
// Points at a vector local to the child, which must set it before start can report an error.
std::vector<std::string>* shown_errors = nullptr;
void show_error(const char* text) { shown_errors->emplace_back(text); }

kiln::StartConfiguration configuration(std::vector<std::string>& args, std::vector<char*>& argv) {
    // The pointers lead into the strings of args, so args must neither change nor go away while
    // the configuration is in use.
    for (std::string& a : args) argv.push_back(a.data());
    // The list ends with a null pointer as in a C main, but argc leaves it out: "harrowmark --game
    // stt" gives argc 3 and four entries.
    argv.push_back(nullptr);
    kiln::StartConfiguration config;
    config.argc = static_cast<int>(args.size());
    // Taken after the last push_back, since growing the vector can move its storage.
    config.argv = argv.data();
    config.project_version = kiln::Version{0, 1, 11, ""};
    config.renderer.create_render_context = make_context;
    config.audio.set_frequency = set_frequency;
    config.gfx = {create_gfx, create_window, update_gfx};
    config.error.show_error_message = show_error;
    config.threads.get_game_thread_name = name_game_thread;
    return config;
}

// Registers the test game and stores its ROM in the folder.
void prepare_game(const fs::path& app) {
    // Runs inside the child, so the folder and the registrations of one run cannot leak into
    // another test.
    kiln::set_app_folder(fs::path(app));
    kiln::register_code_sections(kiln::SectionTableInfo{sections, 1, 1}, {});
    kiln::testing::write_file(app / (std::string(kGameId) + ".z64"), rom->big_endian());
    kiln::GameEntry entry{};
    // The hash is computed from the same image that was just written, so the stored file is
    // accepted as this game's ROM.
    entry.rom_hash = rom->digest();
    entry.internal_name = "HarrowmarkCF";
    entry.display_name = "Start Test";
    entry.game_id = kGameId;
    // This short id, not game_id, is what "--game" takes and what a mod names as its game.
    entry.mod_game_id = kModGameId;
    entry.save_type = 5;
    // Addresses are held sign-extended, as in a 64-bit register: 0x80071000 becomes
    // 0xFFFFFFFF80071000.
    entry.entry_address = kiln::sext32(kEntry);
    entry.entry_func = game_entry;
    kiln::register_game(entry);
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    // The comma goes in front of an item once there is text, so an empty list gives "" and a
    // single name stands alone.
    for (const std::string& s : items) text += (text.empty() ? "" : ",") + s;
    return text;
}

// key=value lines of what a run saw, printed by the child after start has returned.
using Report = std::map<std::string, std::string>;

Report parse_report(const std::string& out) {
    Report report;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first '=', so a value may contain more of them. Lines without one are
        // skipped, and a repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return report;
}

// Builds a fresh ROM and app folder for each test. The parent owns both, so it can still inspect
// the files a child left behind.
class Start : public ::testing::Test {
protected:
    void SetUp() override {
        rom_.reset(new RomImageBuilder());
        for (uint32_t i = 0; i < RomImageBuilder::kCodeSize; i += 4) {
            // The multiplier is odd, so every word of the code area differs and a copy from a
            // wrong offset shows as mismatches. Offset 0 gives 0xC0DE0000, offset 4 gives
            // 0xD77129DC.
            rom_->put_u32(RomImageBuilder::kCodeRom + i, (i * 2246822519u) ^ 0xC0DE0000u);
        }
        rom = rom_.get();
    }
    // Runs the program in a child process with these arguments; the child prints its report.
    kiln::testing::ChildResult run(std::vector<std::string> args, int quit_after = 0,
                                   const char* enable_at_quit = nullptr) {
        return kiln::testing::run_in_child([&] {
            alarm(120);  // a hang fails the test instead of stalling the suite
            // Outlives start on purpose: the callbacks and the game threads write to it through
            // the observed pointer.
            Observed seen;
            observed = &seen;
            std::vector<std::string> errors;
            shown_errors = &errors;
            quit_after_updates = quit_after;
            mod_enabled_at_quit = enable_at_quit;
            prepare_game(app_);
            std::vector<char*> argv;
            // The program name takes the place of argv[0]. It must go in before configuration
            // stores pointers into the strings.
            args.insert(args.begin(), "harrowmark");
            const kiln::StartConfiguration config = configuration(args, argv);

            // Blocks until something calls quit, either the game or update_gfx; the report below
            // describes the state it leaves.
            kiln::start(config);
            // Fifty periods of the timer set at quit, had its messages still been delivered.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::printf("wakeups_after_quit=%d\n", seen.wakeups_after_quit.load());

            std::printf("frames=%d\n", seen.frames.load());
            std::printf("entry_calls=%d\n", seen.entry_calls.load());
            std::printf("boot=%08X,%08X,%08X,%08X\n", seen.boot_tv, seen.boot_rom_base, seen.boot_after_rom_base,
                        seen.boot_memory);
            std::printf("code_mismatches=%zu\n", seen.code_mismatches);
            std::printf("entry_thread=%s\n", seen.entry_thread_name.c_str());
            std::printf("save_type=%u\n", seen.save_type);
            std::printf("sram=%d\n", seen.sram ? 1 : 0);
            std::printf("names_while_running=%s\n", joined(seen.names_while_running).c_str());
            // Called from the child's main thread, so this lists only threads that survived the
            // shutdown.
            std::printf("names_after=%s\n", joined(other_thread_names()).c_str());
            std::printf("gfx_updates=%d\n", seen.gfx_updates.load());
            std::printf("screen_updates=%d\n", seen.screen_updates.load());
            std::printf("placeholder_frames=%d\n", seen.placeholder_frames.load());
            std::printf("audio_rate=%u\n", seen.audio_rate.load());
            std::printf("render_window=%p,%u\n", seen.render_window.window, seen.render_window.thread_id);
            // Printed with the same format as render_window, so the test can compare the two
            // addresses as text.
            std::printf("gfx_data=%p\n", static_cast<void*>(&gfx_data));
            std::printf("rdram_released=%d\n", kiln::start_testing::rdram_released() ? 1 : 0);
            std::printf("emulated_host_threads=%zu\n", quasar::host_thread_count());
            std::printf("project_version=%s\n", kiln::get_project_version().to_string().c_str());
            // All messages go on one line because the parser reads one value per line.
            std::printf("errors=%s\n", joined(errors).c_str());
        });
    }

    kiln::testing::ScratchFolder app_{"kiln_start"};
    std::unique_ptr<RomImageBuilder> rom_;
};

TEST_F(Start, BootsTheGameFromTheCommandLineRunsItAndQuitsCleanly) {
    const kiln::testing::ChildResult result = run({"--game", kModGameId});
    // A child that did not exit was ended by a signal, for instance by the alarm after a hang.
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Report r = parse_report(result.out);

    EXPECT_EQ(r["entry_calls"], "1");
    EXPECT_GE(std::stoi(r["frames"]), kFramesBeforeQuit);
    // In the order printed: TV type 1 for NTSC, the ROM base, the word after it, and the memory
    // size, 0x00800000 bytes or 8 MiB.
    EXPECT_EQ(r["boot"], "00000001,B0000000,00000000,00800000");
    EXPECT_EQ(r["code_mismatches"], "0");
    EXPECT_EQ(r["entry_thread"], platform::testing::stored_thread_name("Game Start Thread"));
    EXPECT_EQ(r["save_type"], "5");
    EXPECT_EQ(r["sram"], "1");
    EXPECT_EQ(r["audio_rate"], "48000");
    EXPECT_EQ(r["project_version"], "0.1.11");
    EXPECT_EQ(r["errors"], "");

    // Every service thread ran beside the game's own threads.
    const std::string running = "," + r["names_while_running"] + ",";
    for (const char* name :
         {"Gfx Thread", "SP Task Thread", "VI Thread", "Timer Thread", "Thread Cleaner", "Game 1", "Game 2"}) {
        EXPECT_NE(running.find("," + platform::testing::stored_thread_name(name) + ","), std::string::npos)
            << name << " in " << running;
    }
    // Asks for only half as many screen updates as frames, 120 for 240, to leave room for a slow
    // machine.
    EXPECT_GT(std::stoi(r["screen_updates"]), kFramesBeforeQuit / 2);
    EXPECT_GT(std::stoi(r["gfx_updates"]), 0);

    // Left behind: the detached Timer Thread and the game's threads, asleep in the game. Because
    // those may still run game code, RDRAM stays with them.
    EXPECT_EQ(r["names_after"], "Game 1,Game 2,Timer Thread");
    // The two are the idle thread and the main thread; the thread that ran game_entry is not
    // counted.
    EXPECT_EQ(r["emulated_host_threads"], "2");
    EXPECT_EQ(r["rdram_released"], "0");
    EXPECT_EQ(r["wakeups_after_quit"], "0") << "a game thread was woken after the quit";

    // The save made just before quitting was written before start returned.
    const std::vector<uint8_t> save = kiln::testing::file_bytes(app_ / "saves" / (std::string(kGameId) + ".bin"));
    // The file may be larger than the pattern, so only its first 16 bytes are compared.
    ASSERT_GE(save.size(), sizeof(kSavePattern));
    EXPECT_TRUE(std::equal(std::begin(kSavePattern), std::end(kSavePattern), save.begin()));
    EXPECT_TRUE(fs::is_directory(app_ / "mods"));
    EXPECT_TRUE(fs::is_directory(app_ / "mod_config"));
}

TEST_F(Start, QuitFromTheLauncherEndsEveryThreadAndGivesRdramBack) {
    // No arguments means no game is chosen, so the fiftieth graphics update has to quit.
    const kiln::testing::ChildResult result = run({}, 50);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Report r = parse_report(result.out);

    EXPECT_EQ(r["entry_calls"], "0");
    EXPECT_EQ(r["frames"], "0");
    // An exact count: it also shows that no further update follows the one that quit.
    EXPECT_EQ(r["gfx_updates"], "50");
    EXPECT_EQ(r["audio_rate"], "48000") << "the service threads come up before any game is chosen";
    // The window made by create_window from the gfx data reached the renderer.
    EXPECT_EQ(r["render_window"], r["gfx_data"] + ",77");
    EXPECT_EQ(r["names_after"], "Timer Thread");
    EXPECT_EQ(r["emulated_host_threads"], "0");
    // With no game thread left to touch it, RDRAM can be released, unlike after a quit from a
    // running game.
    EXPECT_EQ(r["rdram_released"], "1");
    EXPECT_EQ(r["errors"], "");
    EXPECT_EQ(result.err, "") << "no arguments, nothing to say";
}

// The mod list is saved a second after the last change; quitting sooner must not lose the change.
TEST_F(Start, AModEnabledRightBeforeQuittingIsSaved) {
    // Off by default, so "late" can reach the saved list only through enable_mod. The file must
    // exist before the child starts and looks for mods.
    kiln::testing::write_file(app_ / "mods/late/mod.json",
                              R"({"game_id":"stt","id":"late","display_name":"Late","version":"1.0.0",)"
                              R"("authors":["a"],"minimum_kiln_version":"0.0.0","enabled_by_default":false})");
    const kiln::testing::ChildResult result = run({}, 20, "late");
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Report r = parse_report(result.out);
    EXPECT_EQ(r["names_after"], "Timer Thread") << "the saver has ended";
    std::ifstream in(app_ / "mods.json");
    std::stringstream text;
    text << in.rdbuf();
    // The raw string includes line breaks and indentation, so this pins the layout of the file as
    // well as its content.
    EXPECT_NE(text.str().find(R"("enabled_mods": [
        "late"
    ])"),
              std::string::npos)
        << text.str();
}

TEST_F(Start, UnknownGameOnTheCommandLineLeavesTheLauncherUp) {
    // The refused name must not end the program; the thirtieth update does.
    const kiln::testing::ChildResult result = run({"--game", "nothing"}, 30);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Report r = parse_report(result.out);
    EXPECT_NE(result.err.find("Game \"nothing\" is not available. Possible options are:\n\"stt\" (Start Test)\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(r["entry_calls"], "0");
    EXPECT_EQ(r["gfx_updates"], "30");
    EXPECT_EQ(r["names_after"], "Timer Thread");
}

TEST_F(Start, RefusedAddressSpaceIsReportedAndNothingStarts) {
    // Does not use run, because the limit has to be set after all preparation and directly before
    // start.
    const kiln::testing::ChildResult result = kiln::testing::run_in_child([&] {
        Observed seen;
        observed = &seen;
        std::vector<std::string> errors;
        shown_errors = &errors;
        prepare_game(app_);
        std::vector<std::string> args{"harrowmark", "--game", kModGameId};
        std::vector<char*> argv;
        const kiln::StartConfiguration config = configuration(args, argv);
        // No room for another 4 GB of address space.
        rlimit limit{};
        // Reads the current limits first so that only the soft one is changed.
        getrlimit(RLIMIT_AS, &limit);
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        // The first field of statm is the total size of the address space in pages.
        statm >> pages;
        // Leaves 1 GiB above what is mapped now: enough for ordinary allocations, too little for
        // the 4 GB reservation.
        limit.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (size_t{1} << 30);
        setrlimit(RLIMIT_AS, &limit);

        kiln::start(config);

        std::printf("errors=%s\n", joined(errors).c_str());
        std::printf("names_after=%s\n", joined(other_thread_names()).c_str());
        std::printf("entry_calls=%d\n", seen.entry_calls.load());
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Report r = parse_report(result.out);
    EXPECT_EQ(r["errors"], "Failed to allocate memory!");
    EXPECT_NE(result.err.find("Failed to allocate memory!\n"), std::string::npos);
    // Not even the Timer Thread is there, so the failure came before any service thread was
    // started.
    EXPECT_EQ(r["names_after"], "");
    EXPECT_EQ(r["entry_calls"], "0");
}

}  // namespace
