// The schedulers' entries of the game's function table: the game's own scheduler, and the OS
// library's scheduler, VI manager, access lock and task conversion that the image carries. ROM sizes
// run from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: scheduler_functions.

#include <array>

#include "scheduler/game_scheduler.hpp"
#include "scheduler/library_scheduler.hpp"
#include "scheduler/library_vi_lock.hpp"

namespace game {

namespace {

constexpr std::array kSchedulerFunctions = {
    FunctionListEntry{0x800A1150, game_scheduler_create, 0x130},
    FunctionListEntry{0x800A1280, game_scheduler_get, 0x10},
    FunctionListEntry{0x800A1290, game_scheduler_thread, 0xBC},
    FunctionListEntry{0x800A134C, game_scheduler_reset, 0x38},
    FunctionListEntry{0x800A1384, gfx_wait_tasks_idle, 0x88},
    FunctionListEntry{0x800A140C, sched_on_vi, 0x1E4},
    FunctionListEntry{0x800A15F0, sched_on_sp_done, 0x108},
    FunctionListEntry{0x800A16F8, sched_on_dp_done, 0xA4},
    FunctionListEntry{0x800A179C, sched_on_gfx_ready, 0x40},
    FunctionListEntry{0x800A17DC, sched_on_pre_nmi, 0x14},
    FunctionListEntry{0x800A17F0, sched_start_gfx_task, 0x68},
    FunctionListEntry{0x800A1858, sched_swap_buffers, 0x78},
    // OS library: scheduler
    FunctionListEntry{0x8010ECB0, lib_sched_task_ready, 0x50},
    FunctionListEntry{0x8010ED00, lib_sched_exec, 0xA0},
    FunctionListEntry{0x8010EDA0, lib_sched_schedule, 0x1E4},
    FunctionListEntry{0x8010EF84, lib_sched_task_complete, 0x90},
    FunctionListEntry{0x8010F014, lib_sched_nop, 0x20},
    FunctionListEntry{0x8010F034, lib_sched_retrace, 0x180},
    FunctionListEntry{0x8010F1B4, lib_sched_thread, 0x22C},
    FunctionListEntry{0x8010F3E0, lib_ptr_plus_120, 0x8},
    FunctionListEntry{0x8010F3E8, lib_sched_remove_client, 0x88},
    FunctionListEntry{0x8010F470, lib_sched_add_client, 0x50},
    FunctionListEntry{0x8010F4C0, lib_sched_create, 0x130},
    // OS library: access lock, task conversion, VI manager
    FunctionListEntry{0x8010FBB0, lib_access_acquire, 0x44},
    FunctionListEntry{0x8010FBF4, lib_access_release, 0x2C},
    FunctionListEntry{0x801100E0, lib_task_to_physical, 0x11C},
    FunctionListEntry{0x801116E8, lib_vi_manager_thread, 0x1D8},
    FunctionListEntry{0x801118C0, lib_vi_current_context, 0x10},
};

}  // namespace

std::span<const FunctionListEntry> scheduler_functions() { return kSchedulerFunctions; }

}  // namespace game
