/*
 * Drives run_game_start one pass at a time and checks what it leaves in RDRAM, in the function
 * table and in the launcher's status. A test first calls start_game or quit, since a pass with
 * neither waits, and then runs the pass. The registered game is a pair of stub routines that
 * record what they find in the global `seen`, while a scripted mod context and a read-fault hook
 * supply the failures. The game and its section table are registered once for the suite; the other
 * process-wide state is set or reset around each test.
 */
#include "kiln/game_start.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_heap.hpp"
#include "kiln/rdram.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/save.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/rdram.hpp"
#include "kiln/testing/rom_image.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/threads.hpp"

namespace fs = std::filesystem;
namespace mods = kiln::mods;
using kiln::testing::RomImageBuilder;

namespace {

constexpr uint32_t kEntry = 0x80071000;
constexpr const char* kGameId = "game_start_test.game";

// What the game's routines saw when the pass called them.
struct Seen {
    int on_init_calls = 0;
    int entry_calls = 0;
    bool on_init_before_entry = false;
    uint32_t boot_tv = 0, boot_rom_base = 0, boot_after_rom_base = 0, boot_memory = 0;
    uint32_t* f_odd = nullptr;
    // Starts at a value the tests never expect, so an entry that did not run cannot pass for one
    // that saw mode 0.
    uint8_t float_mode = 0xFF;
    uint32_t save_type = 0;
    bool sram = false;
    // These two are inputs, set by a test before its pass; the fields above are results.
    bool entry_throws = false;
    bool quit_in_on_init = false;
};
// Global because the game's routines are plain functions; SetUp replaces it before each test.
Seen seen;

void on_init(uint8_t* rdram, RegisterContext*) {
    ++seen.on_init_calls;
    seen.on_init_before_entry = seen.entry_calls == 0;
    seen.boot_tv = kiln::read32(rdram, kiln::kBootTvType);
    seen.boot_rom_base = kiln::read32(rdram, kiln::kBootRomBase);
    // The word just above the ROM base, read to show that storing the base does not spill past its
    // 32 bits.
    seen.boot_after_rom_base = kiln::read32(rdram, kiln::kBootRomBase + 4);
    seen.boot_memory = kiln::read32(rdram, kiln::kBootMemorySize);
    if (seen.quit_in_on_init) kiln::quit();
}

void game_entry(uint8_t*, RegisterContext* ctx) {
    ++seen.entry_calls;
    seen.f_odd = ctx->f_odd;
    seen.float_mode = ctx->mips3_float_mode;
    seen.save_type = kiln::get_save_type();
    seen.sram = kiln::sram_allowed();
    // Thrown through the pass the way a destroyed game thread unwinds; the pass has to absorb it.
    if (seen.entry_throws) throw quasar::thread_terminated();
}

// The only function sits at offset 0 of the section, so looking up kEntry gives game_entry once
// the section is loaded.
SectionFunctionEntry functions[] = {{game_entry, 0, 0x40}};
CodeSectionEntry sections[] = {{0x1000, kEntry, 0x100000, functions, 1, nullptr, 0, 0}};

// The mod side of a game start: scripted load results and the names the error text looks up.
class ScriptedMods : public mods::ModContext {
public:
    std::vector<mods::ModLoadErrorDetails> load_mods(const kiln::GameEntry& game, const std::string& game_mode_id,
                                                     uint8_t*, int32_t load_address, int32_t& ram_used) override {
        ++loads;
        loaded_game = game.game_id;
        loaded_mode = game_mode_id;
        loaded_at = static_cast<uint32_t>(load_address);
        // Deliberately not a multiple of 16, so the rounding of the heap start can be seen.
        ram_used = 0x1234;
        return errors;
    }
    std::optional<mods::ModDetails> get_details_for_mod(const std::string& mod_id) override {
        // An unknown id gives no details, which makes the error text fall back to the id itself.
        if (mod_id != "known_mod") return std::nullopt;
        mods::ModDetails d;
        d.mod_id = mod_id;
        d.display_name = "Known Mod";
        return d;
    }
    void set_latest_game_mode(const std::string&) override {}

    std::vector<mods::ModLoadErrorDetails> errors;
    int loads = 0;
    std::string loaded_game, loaded_mode;
    uint32_t loaded_at = 0;
};

std::vector<std::string> shown_errors;
void record_error(const char* text) { shown_errors.emplace_back(text); }

std::atomic<bool> fail_rom_reads{false};
// Returning true makes the read of the stored ROM fail although the file is there.
bool rom_read_fault(const fs::path&) { return fail_rom_reads.load(); }

// Each test gets a new folder, RDRAM, context and mod script, but the status, callbacks and hooks
// belong to the process and must be put back in TearDown.
class GameStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kiln::register_code_sections(kiln::SectionTableInfo{sections, 1, 1}, {});
        // Recognisable bytes all through the code, so a misplaced or partial copy shows.
        rom_ = new RomImageBuilder();
        for (uint32_t i = 0; i < RomImageBuilder::kCodeSize; i += 4) {
            // The product wraps at 32 bits. As the multiplier is odd, no two offsets give the same
            // word, so code copied to the wrong offset cannot match by chance.
            rom_->put_u32(RomImageBuilder::kCodeRom + i, i * 2654435761u ^ 0x5A5A1234u);
        }
        kiln::GameEntry entry{};
        // Taken after the last code word is placed, because the digest has to match the image that
        // SetUp stores.
        entry.rom_hash = rom_->digest();
        entry.internal_name = "HarrowmarkCF";
        entry.display_name = "Game Start Test";
        entry.game_id = kGameId;
        entry.mod_game_id = "gst";
        entry.save_type = 5;
        // The same address as kEntry, sign-extended to 64 bits as a MIPS register holds it.
        entry.entry_address = 0xFFFFFFFF80071000ull;
        entry.entry_func = game_entry;
        entry.on_init_callback = on_init;
        kiln::register_game(entry);
    }

    void SetUp() override {
        kiln::set_app_folder(fs::path(dir_));
        kiln::testing::write_file(stored_rom(), rom_->big_endian());
        // The replacement is a member of this fixture, so TearDown must restore the old context
        // before mods_ is destroyed.
        previous_mods_ = mods::mod_services_testing::set_mod_context(&mods_);
        quasar::set_error_callbacks(quasar::ErrorCallbacks{record_error});
        kiln::rom_store_testing::set_read_fault_hook(rom_read_fault);
        kiln::game_start_testing::reset();
        seen = Seen{};
        shown_errors.clear();
        fail_rom_reads = false;
    }
    void TearDown() override {
        // A pass that booted has started the save writer. It is joined first, while the save
        // folder and the error callback still exist.
        kiln::join_save_thread();
        kiln::rom_store_testing::set_read_fault_hook(nullptr);
        quasar::set_error_callbacks({});
        mods::mod_services_testing::set_mod_context(previous_mods_);
        kiln::game_start_testing::reset();
    }

    fs::path stored_rom() const { return dir_ / (std::string(kGameId) + ".z64"); }

    // One pass with its stderr.
    bool pass(std::string* printed = nullptr) {
        ::testing::internal::CaptureStderr();
        // Blocks until a start or a quit has been requested. True means the game start thread is
        // finished; false means it should run another pass and wait for the launcher again.
        const bool done = kiln::run_game_start(rdram_, *ctx_);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (printed != nullptr) *printed = err;
        return done;
    }

    // Compares through read8, which takes care of how RDRAM orders its bytes, against the image in
    // cartridge order.
    bool code_matches_rom() const {
        const auto& image = rom_->big_endian();
        for (uint32_t i = 0; i < RomImageBuilder::kCodeSize; ++i) {
            if (kiln::read8(rdram_, kEntry + i) != image[RomImageBuilder::kCodeRom + i]) return false;
        }
        return true;
    }
    // Counts on a new TestRdram being zero, so a nonzero word means that code was copied.
    bool code_area_untouched() const {
        for (uint32_t i = 0; i < RomImageBuilder::kCodeSize; i += 4) {
            if (kiln::read32(rdram_, kEntry + i) != 0) return false;
        }
        return true;
    }

    static inline RomImageBuilder* rom_ = nullptr;
    kiln::testing::ScratchFolder dir_{"game_start"};
    kiln::testing::TestRdram rdram_;
    kiln::testing::TestContext ctx_;
    ScriptedMods mods_;
    mods::ModContext* previous_mods_ = nullptr;
};

TEST_F(GameStart, BootsTheChosenGame) {
    // Left over from an earlier pass: the pass starts the entry with FR clear.
    ctx_->mips3_float_mode = 1;
    ctx_->f_odd = kiln::odd_float_base(ctx_.get(), true);

    kiln::start_game(kGameId, "some_mode");
    EXPECT_TRUE(pass());

    // The boot words the game's own start-up code reads: TV type 1 is NTSC, and 0x800000 is 8 MB
    // of memory.
    EXPECT_EQ(seen.boot_tv, 1u);
    EXPECT_EQ(seen.boot_rom_base, 0xB0000000u);
    EXPECT_EQ(seen.boot_after_rom_base, 0u);
    EXPECT_EQ(seen.boot_memory, 0x800000u);
    EXPECT_EQ(seen.on_init_calls, 1);
    EXPECT_TRUE(seen.on_init_before_entry);
    EXPECT_EQ(seen.entry_calls, 1);
    // The odd registers' base must agree with the cleared mode; resetting only one of the two
    // would make the entry use the wrong halves.
    EXPECT_EQ(seen.f_odd, kiln::odd_float_base(ctx_.get(), false));
    EXPECT_EQ(seen.float_mode, 0);
    EXPECT_EQ(seen.save_type, 5u);
    EXPECT_TRUE(seen.sram);

    EXPECT_TRUE(code_matches_rom());
    EXPECT_EQ(get_function(static_cast<int32_t>(kEntry)), &game_entry);
    // Relocated code finds a section through this table, so loading section 0 has to record its
    // address as well.
    EXPECT_EQ(reference_section_addresses[0], static_cast<int32_t>(kEntry));

    EXPECT_EQ(mods_.loads, 1);
    EXPECT_EQ(mods_.loaded_game, kGameId);
    EXPECT_EQ(mods_.loaded_mode, "some_mode");
    EXPECT_EQ(mods_.loaded_at, 0x81000000u);
    // The mod heap starts right above the mods' 0x1234 bytes, rounded up to 16.
    EXPECT_EQ(kiln::heap_offset(), 0x01001240u);
    EXPECT_EQ(kiln::get_save_file_path(), dir_ / "saves" / (std::string(kGameId) + ".bin"));
    EXPECT_TRUE(shown_errors.empty());
}

TEST_F(GameStart, EntryEndedByThreadDestructionEndsThePassNormally) {
    seen.entry_throws = true;
    kiln::start_game(kGameId, "");
    EXPECT_TRUE(pass());
    EXPECT_EQ(seen.entry_calls, 1);
}

TEST_F(GameStart, UnreadableStoredRomIsReportedKeptAndNothingIsPlaced) {
    fail_rom_reads = true;
    kiln::start_game(kGameId, "");
    std::string printed;
    EXPECT_FALSE(pass(&printed));

    EXPECT_TRUE(printed.ends_with("Error opening stored ROM! Please restart this program.\n")) << printed;
    EXPECT_EQ(shown_errors, std::vector<std::string>{"Error opening stored ROM! Please restart this program."});
    EXPECT_TRUE(code_area_untouched());
    // The ROM is read before the boot words, the mods and the save type, so a failed read leaves
    // all of them as they were.
    EXPECT_EQ(kiln::read32(rdram_, kiln::kBootTvType), 0u);
    EXPECT_EQ(seen.on_init_calls, 0);
    EXPECT_EQ(seen.entry_calls, 0);
    EXPECT_EQ(mods_.loads, 0);
    EXPECT_EQ(kiln::get_save_type(), 0u);
    EXPECT_TRUE(fs::exists(stored_rom())) << "a copy that could not be read this time stays";
    EXPECT_FALSE(kiln::is_game_started()) << "the launcher may try again";

    // The launcher's next request boots once the file reads again.
    fail_rom_reads = false;
    kiln::start_game(kGameId, "");
    EXPECT_TRUE(pass());
    EXPECT_EQ(seen.entry_calls, 1);
    EXPECT_TRUE(code_matches_rom());
}

TEST_F(GameStart, MissingStoredRomEndsThePassBackAtTheLauncher) {
    fs::remove(stored_rom());
    kiln::start_game(kGameId, "");
    std::string printed;
    EXPECT_FALSE(pass(&printed));
    EXPECT_TRUE(printed.ends_with("Error opening stored ROM! Please restart this program.\n")) << printed;
    EXPECT_TRUE(code_area_untouched());
    EXPECT_EQ(seen.entry_calls, 0);
    // Back at this status start_game accepts a request again; left at the requested one, the
    // launcher could not retry.
    EXPECT_EQ(kiln::game_start_testing::game_status(), kiln::kGameNotChosen);
}

TEST_F(GameStart, ModLoadErrorsAreShownInOneMessageAndTheGameDoesNotStart) {
    // One mod has a display name and a parameter, the other neither, so the text covers both
    // forms: "Known Mod: ... (needed_mod)" and "ghost_mod: ...".
    mods_.errors = {
        {"known_mod", mods::ModLoadError::MissingDependency, "needed_mod"},
        {"ghost_mod", mods::ModLoadError::CodeLoadFailed, ""},
    };
    kiln::start_game(kGameId, "");
    EXPECT_FALSE(pass());

    ASSERT_EQ(shown_errors.size(), 1u);
    EXPECT_EQ(shown_errors[0],
              "Error loading mods:\n\n"
              "Known Mod: " +
                  mods::describe_load_error(mods::ModLoadError::MissingDependency) +
                  " (needed_mod)\n"
                  "ghost_mod: " +
                  mods::describe_load_error(mods::ModLoadError::CodeLoadFailed) + "\n");
    EXPECT_EQ(seen.entry_calls, 0);
    // The save type is set only after the mods have loaded, so it is still 0 here.
    EXPECT_EQ(kiln::get_save_type(), 0u);
    EXPECT_FALSE(kiln::is_game_started());

    // With the failing mods disabled the next start boots.
    mods_.errors.clear();
    kiln::start_game(kGameId, "");
    EXPECT_TRUE(pass());
    EXPECT_EQ(seen.entry_calls, 1);
    EXPECT_EQ(mods_.loads, 2);
}

TEST_F(GameStart, QuitBeforeAnyStartEndsTheThreadAndRefusesLaterStarts) {
    EXPECT_FALSE(kiln::is_game_started());
    kiln::quit();
    EXPECT_TRUE(kiln::exit_flag.load());
    EXPECT_EQ(kiln::game_start_testing::game_status(), kiln::kQuitBeforeStart);
    // Returns at once instead of waiting, because the quit has already ended the choice of a game.
    EXPECT_TRUE(pass());

    kiln::start_game(kGameId, "");
    EXPECT_EQ(kiln::game_start_testing::game_status(), kiln::kQuitBeforeStart);
    // The current id is an empty optional, which shows that the refused request did not store its
    // game.
    EXPECT_THROW(kiln::get_current_game_id(), std::bad_optional_access);
    EXPECT_EQ(seen.entry_calls, 0);
}

TEST_F(GameStart, QuitRightAfterTheRequestEndsThePassWithoutBooting) {
    kiln::start_game(kGameId, "");
    kiln::quit();
    // Quit changes the status only while no game is chosen. After a request it clears the current
    // id and sets the exit flag, and the pass must notice that by itself.
    EXPECT_EQ(kiln::game_start_testing::game_status(), kiln::kGameStartRequested) << "a started game keeps 1";
    EXPECT_THROW(kiln::get_current_game_id(), std::bad_optional_access);
    EXPECT_TRUE(pass());
    EXPECT_EQ(seen.entry_calls, 0);
    EXPECT_TRUE(code_area_untouched());
}

TEST_F(GameStart, QuitDuringAFailedStartStillEndsTheThread) {
    fail_rom_reads = true;
    kiln::start_game(kGameId, "");
    // The quit lands while the pass is under way: the status is 1 then, so quit leaves it alone.
    kiln::exit_flag.store(true);
    EXPECT_FALSE(pass());
    // A failed start normally goes back to kGameNotChosen. With the exit flag set it has to become
    // this status instead, or the next pass would wait forever and shutdown could not join the
    // thread.
    EXPECT_EQ(kiln::game_start_testing::game_status(), kiln::kQuitBeforeStart);
    EXPECT_TRUE(pass()) << "the next pass must not wait for a start that cannot come";
}

TEST_F(GameStart, QuitDuringThePassEndsItWithoutStartingTheGame) {
    // Puts the quit between the init callback and the entry, the last point where the pass can
    // still stop.
    seen.quit_in_on_init = true;
    kiln::start_game(kGameId, "");
    bool done = false;
    EXPECT_NO_THROW(done = pass());
    EXPECT_TRUE(done) << "the thread ends, so shutdown can join it";
    EXPECT_EQ(seen.on_init_calls, 1);
    EXPECT_EQ(seen.entry_calls, 0);
    // Still 0 because the save type is set after the init callback returns.
    EXPECT_EQ(kiln::get_save_type(), 0u);
}

TEST_F(GameStart, ThreadsStartedAfterAQuitStillFindTheirGame) {
    kiln::start_game(kGameId, "");
    ASSERT_TRUE(pass());
    ASSERT_EQ(seen.entry_calls, 1);
    // The window closes while the game's threads run on until the process ends.
    kiln::quit();
    EXPECT_THROW(kiln::get_current_game_id(), std::bad_optional_access);
    // Unlike the current id, the game's entry outlives the quit; threads and save set-up that look
    // it up late depend on that.
    EXPECT_EQ(kiln::current_game_entry().game_id, kGameId);
    EXPECT_NO_THROW(
        kiln::run_thread_function(rdram_, static_cast<int32_t>(kEntry), kiln::testing::kTestStackPointer, 0));
    // The first call came from the pass, the second from the thread function started after the
    // quit.
    EXPECT_EQ(seen.entry_calls, 2);
}

TEST_F(GameStart, OnlyTheFirstOfTwoRequestsCounts) {
    kiln::start_game(kGameId, "first");
    // This id is not registered, so the pass would not boot if the second request replaced the
    // first.
    kiln::start_game("another.game", "second");
    EXPECT_EQ(kiln::get_current_game_id(), kGameId);
    EXPECT_TRUE(pass());
    EXPECT_EQ(mods_.loaded_mode, "first");
}

TEST_F(GameStart, WaitingPassWakesOnARequestFromAnotherThread) {
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        kiln::run_game_start(rdram_, *ctx_);
        done = true;
    });
    // Gives the pass time to reach its wait. On a slow machine the check below still holds, as a
    // thread that has not begun is not done either.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    // Without this wake-up the join below would never return.
    kiln::quit();
    waiter.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
