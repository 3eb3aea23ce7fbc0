// The game status, the start request and the Game Start Thread.
#include "kiln/game_start.hpp"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_heap.hpp"
#include "kiln/rdram.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/save.hpp"
#include "kiln/start.hpp"
#include "quasar/audio_input.hpp"
#include "quasar/events.hpp"
#include "quasar/services.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"

namespace kiln {

namespace {

// Waited on by the Game Start Thread; written by start_game and quit from any thread.
std::atomic<uint32_t> game_status{kGameNotChosen};
std::atomic<uint32_t> current_save_type{0};

// The current-game mutex: the chosen game's id and mode and the running game's entry change together
// under it, and it is held while the mod context records the game mode (always before the mod-context
// mutex). The only lock of these; nothing here takes another while holding it, except that one.
std::mutex current_game_mutex;
std::optional<std::string> current_game_id;
std::string current_game_mode;
const GameEntry* running_game = nullptr;

void set_status(uint32_t status) {
    game_status.store(status);
    game_status.notify_all();
}

// A start that failed hands the choice back to the launcher. A quit may have come in meanwhile: it
// only turns "no game chosen" into "quit", so once the status is back at 0 the quit is applied here
// as well, or the thread would wait for a start that can never come. Both sides store before they
// load (sequentially consistent), so at least one of them sees the other.
void back_to_launcher() {
    set_running_game(nullptr);
    set_status(kGameNotChosen);
    if (exit_flag.load()) {
        uint32_t expected = kGameNotChosen;
        game_status.compare_exchange_strong(expected, kQuitBeforeStart);
        game_status.notify_all();
    }
}

std::string mod_load_error_text(const std::vector<mods::ModLoadErrorDetails>& errors) {
    std::string text = "Error loading mods:\n\n";
    for (const mods::ModLoadErrorDetails& error : errors) {
        const std::optional<mods::ModDetails> details = mods::get_details_for_mod(error.mod_id);
        text += details ? details->display_name : error.mod_id;
        text += ": ";
        text += mods::describe_load_error(error.error);
        if (!error.error_param.empty()) text += " (" + error.error_param + ")";
        text += "\n";
    }
    return text;
}

void write_boot_values(uint8_t* rdram) {
    write32(rdram, kBootTvType, 1);
    // The ROM base goes in as one 64-bit host value, low half first, which clears the next word.
    write32(rdram, kBootRomBase, 0xB0000000u);
    write32(rdram, kBootRomBase + 4, 0);
    write32(rdram, kBootMemorySize, 0x800000);
}

}  // namespace

void start_game(const std::string& game_id, const std::string& game_mode_id) {
    // The Game Start Thread reads the game id and mode under this mutex, so it sees both once woken.
    std::lock_guard lock(current_game_mutex);
    // A second request while a game starts or runs would change the game under it, and one after
    // quit would wake a thread that has already ended.
    if (exit_flag.load()) return;
    uint32_t expected = kGameNotChosen;
    if (!game_status.compare_exchange_strong(expected, kGameStartRequested)) return;
    current_game_mode = game_mode_id;
    current_game_id = game_id;
    game_status.notify_all();
    mods::set_latest_game_mode(game_mode_id);
}

void quit() {
    exit_flag.store(true);
    uint32_t expected = kGameNotChosen;
    game_status.compare_exchange_strong(expected, kQuitBeforeStart);
    game_status.notify_all();
    std::lock_guard lock(current_game_mutex);
    current_game_id.reset();
}

std::string get_current_game_id() {
    std::lock_guard lock(current_game_mutex);
    return current_game_id.value();
}

void set_current_game_id(std::optional<std::string> game_id) {
    std::lock_guard lock(current_game_mutex);
    current_game_id = std::move(game_id);
}

void set_running_game(const GameEntry* entry) {
    std::lock_guard lock(current_game_mutex);
    running_game = entry;
}

const GameEntry& current_game_entry() {
    std::lock_guard lock(current_game_mutex);
    if (running_game != nullptr) return *running_game;
    const std::string& id = current_game_id.value();
    const GameEntry* entry = find_game_entry(id);
    if (entry == nullptr) throw std::out_of_range("The current game \"" + id + "\" is not registered");
    return *entry;
}

bool is_game_started() { return game_status.load() != kGameNotChosen; }

uint32_t get_save_type() { return current_save_type.load(); }

bool run_game_start(uint8_t* rdram, RegisterContext& ctx) {
    game_status.wait(kGameNotChosen);
    if (game_status.load() != kGameStartRequested) return true;

    std::string game_id;
    std::string game_mode;
    {
        std::lock_guard lock(current_game_mutex);
        // A quit right after the request cleared the game again: the program is ending.
        if (!current_game_id) return true;
        game_id = *current_game_id;
        game_mode = current_game_mode;
    }

    if (!load_stored_rom(game_id)) {
        quasar::report_error("Error opening stored ROM! Please restart this program.");
        // Nothing may be placed from a cartridge image that was not loaded.
        back_to_launcher();
        return false;
    }
    const GameEntry* game = find_game_entry(game_id);
    if (game == nullptr) {
        back_to_launcher();
        return false;
    }
    // From here on the game is reached through this record: a quit clears the current game id, but
    // threads the game starts before the process ends still need their game.
    set_running_game(game);

    const auto entry_address = static_cast<uint32_t>(game->entry_address);
    init_loaded_sections();
    load_code_sections(kGameCodeRom, entry_address, kGameCodeSize);
    do_rom_read(rdram, static_cast<int64_t>(game->entry_address), kPiRomBase + kGameCodeRom, kGameCodeSize);

    ctx.f_odd = odd_float_base(&ctx, false);
    ctx.mips3_float_mode = 0;
    write_boot_values(rdram);

    if (game->on_init_callback != nullptr) game->on_init_callback(rdram, &ctx);

    int32_t ram_used = 0;
    if (!game->mod_game_id.empty()) {
        const std::vector<mods::ModLoadErrorDetails> errors =
            mods::load_mods(*game, game_mode, rdram, static_cast<int32_t>(kModLoadAddress), ram_used);
        if (!errors.empty()) {
            quasar::report_error(mod_load_error_text(errors).c_str());
            back_to_launcher();
            return false;
        }
    }

    // Mods' own memory begins right above their code and data.
    init_heap(rdram, kModLoadAddress + static_cast<uint32_t>(ram_used));

    // A quit that came in during the pass: the program is shutting down, so nothing is started.
    if (exit_flag.load()) return true;

    current_save_type.store(game->save_type);
    init_saves(rdram);

    try {
        game->entry_func(rdram, &ctx);
    } catch (const quasar::thread_terminated&) {
        // The emulated thread the entry was running as was destroyed: the entry is over.
    }
    return true;
}

void game_start_thread(GameStartArgs args) {
    quasar::set_native_thread_name("Game Start Thread");
    quasar::mark_game_thread();
    quasar::init_events(args.rdram, args.window);
    quasar::start_timer_thread(args.rdram);
    quasar::init_audio();
    quasar::start_thread_cleaner();

    RegisterContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    while (!run_game_start(args.rdram, ctx)) {}
}

namespace game_start_testing {

void reset() {
    std::lock_guard lock(current_game_mutex);
    exit_flag.store(false);
    current_game_mode.clear();
    current_save_type.store(0);
    current_game_id.reset();
    running_game = nullptr;
    set_status(kGameNotChosen);
}

uint32_t game_status() { return kiln::game_status.load(); }

}  // namespace game_start_testing

}  // namespace kiln
