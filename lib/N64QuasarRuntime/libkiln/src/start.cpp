// Start-up and shutdown of the runtime.
#include "kiln/start.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "N64Kiln/decoder.hpp"
#include "kiln/command_line.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_config_exports.hpp"
#include "kiln/mods/mod_heap.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/rsp.hpp"
#include "kiln/save.hpp"
#include "platform/platform.hpp"
#include "platform/termination.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/services.hpp"
#include "quasar/threads.hpp"

namespace kiln {

namespace {

std::atomic<bool> g_rdram_released{false};

void register_callbacks(const StartConfiguration& config) {
    set_rsp_callbacks(config.rsp);
    quasar::set_rsp_callbacks(quasar::RspCallbacks{rsp_init, run_rsp_task});
    quasar::set_renderer_callbacks(config.renderer);
    quasar::set_audio_callbacks(config.audio);
    quasar::set_input_callbacks(config.input);
    quasar::set_event_callbacks(config.events);
    quasar::set_error_callbacks(config.error);
    quasar::set_thread_callbacks(config.threads);
    quasar::set_runtime_callbacks(quasar::RuntimeCallbacks{run_thread_function, is_game_started});
}

// The 4 GB reservation with its first 512 MB usable, so every 32-bit offset stays inside it and a
// stray access past the window faults. Null when the system refuses.
uint8_t* allocate_rdram() {
    void* base = platform::reserve_memory(kRdramReservedSize);
    if (base == nullptr) return nullptr;
    if (!platform::protect_memory(base, kRdramCommittedSize, platform::Protection::read_write)) {
        platform::release_memory(base, kRdramReservedSize);
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

// Game code runs on the host threads of emulated threads, which are never joined: they sleep in the
// game until the process ends and would touch RDRAM again if anything woke them. RDRAM therefore
// goes back to the system only when none of them exists; otherwise it stays until the process ends.
void release_rdram(uint8_t* rdram) {
    if (quasar::host_thread_count() != 0) return;
    if (!platform::release_memory(rdram, kRdramReservedSize)) {
        std::printf("Failed to free rdram\n");
        return;
    }
    g_rdram_released.store(true);
}

}  // namespace

void start(const StartConfiguration& config) {
    set_project_version(config.project_version);
    check_stored_roms();
    register_callbacks(config);

    void* gfx_data = config.gfx.create_gfx != nullptr ? config.gfx.create_gfx() : nullptr;
    WindowHandle window = config.window;
    if (window.empty() && config.gfx.create_window != nullptr) window = config.gfx.create_window(gfx_data);

    quasar::set_event_retry_flags(config.retry_timer, config.retry_sp, config.retry_si, config.retry_ai,
                                  config.retry_vi, config.retry_pi, config.retry_dp);

    // The API mod code calls by name, entered before any mod is opened.
    mods::register_config_exports();
    mods::register_hook_exports();
    register_heap_exports();
    N64Kiln::init_live_decoder_options();
    mods::init_mods();
    mods::scan_mods();

    g_rdram_released.store(false);
    uint8_t* rdram = allocate_rdram();
    if (rdram == nullptr) {
        quasar::report_error("Failed to allocate memory!");
        return;
    }

    std::thread game_start(game_start_thread, GameStartArgs{rdram, window});

    parse_command_line(config.argc, config.argv);

    while (!exit_flag.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked from outside (a log-out, `kill`): the user's own confirmed quit, saves written below.
        if (platform::termination_requested()) quit();
        if (config.gfx.update_gfx != nullptr) config.gfx.update_gfx(gfx_data);
    }

    main_loop_finished.release();
    game_start.join();
    quasar::join_event_threads();
    quasar::join_thread_cleaner();
    // Writes whatever the writer had not taken yet, so the last save reaches the disk.
    join_save_thread();
    // Likewise the mod list: a toggle or reorder just before quitting is written now.
    mods::join_mod_config_saver();
    release_rdram(rdram);
}

namespace start_testing {
bool rdram_released() { return g_rdram_released.load(); }
}  // namespace start_testing

}  // namespace kiln
