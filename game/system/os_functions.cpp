// The runtime's host functions that stand where the game's N64 OS library routines were. Their
// entries carry ROM size 0: there is no game code behind them to retranslate or hook.
#include "function_table.hpp"
#include "kiln/cart_entries.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/os_entries.hpp"
#include "quasar/os_replacements.hpp"

namespace game {

// Supplies the rows that bind an N64 address to the host function that runs there. A lookup goes
// by that exact address: os_functions_test.cpp passes 0x80106D2C to get_function and lands in
// div_s64_kiln. A row must therefore carry the entry address that game code jumps to, and a
// changed address leaves the old one without its replacement.
std::span<const FunctionListEntry> system_os_functions() {
    // Rows stand in ascending address order, without duplicates; keep both when adding one. The
    // test pins the number of rows at 59 and requires ROM size 0 in each, so a new row means
    // raising that number. The 64-bit arithmetic rows take operands as 32-bit halves, high half
    // first: the test divides with the dividend in r4 and r5, the divisor in r6 and r7, and finds
    // the quotient in r2 and r3.
    static constexpr FunctionListEntry entries[] = {
        {0x800CAEB8, set_time_kiln, 0},
        {0x801029D0, osAiGetLength_kiln, 0},
        {0x801029E0, osAiGetStatus_kiln, 0},
        {0x801029F0, osAiSetFrequency_kiln, 0},
        {0x80102B50, osAiSetNextBuffer_kiln, 0},
        {0x80102FB0, cart_rom_handle_kiln, 0},
        {0x801030B0, osContStartQuery_kiln, 0},
        {0x80103134, osContGetQuery_kiln, 0},
        {0x80103190, osContStartReadData_kiln, 0},
        {0x80103254, osContGetReadData_kiln, 0},
        {0x801033F0, osContInit_kiln, 0},
        {0x801036B8, osDestroyThread_kiln, 0},
        {0x80103830, osCreateMesgQueue_kiln, 0},
        {0x80103860, osCreateThread_kiln, 0},
        {0x80104EC0, osEPiStartDma_kiln, 0},
        {0x801059D0, osGetTime_kiln, 0},
        {0x80105A60, osGetCount_kiln, 0},
        {0x80105B10, osInitialize_kiln, 0},
        {0x80105DB0, interrupts_disable_kiln, 0},
        {0x80105DD0, interrupts_restore_kiln, 0},
        {0x80105DF0, invalidate_dcache_kiln, 0},
        {0x80105EA0, stub_80105EA0_kiln, 0},
        {0x80105F20, jam_mesg_kiln, 0},
        {0x801068F0, osEPiRawStartDma_kiln, 0},
        {0x80106C4C, rem_u64_kiln, 0},
        {0x80106C88, div_u64_kiln, 0},
        {0x80106D2C, div_s64_kiln, 0},
        {0x80106D88, mul_64_kiln, 0},
        {0x80107F10, osMotorStop_kiln, 0},
        {0x80108078, osMotorStart_kiln, 0},
        {0x80108360, osMotorInit_kiln, 0},
        {0x8010CE60, osPiStartDma_kiln, 0},
        {0x8010CFA0, create_pi_manager_kiln, 0},
        {0x8010D660, osGetThreadPri_kiln, 0},
        {0x8010D880, osRecvMesg_kiln, 0},
        {0x8010F5F0, rdp_set_next_buffer_kiln, 0},
        {0x8010F6D0, osSendMesg_kiln, 0},
        {0x8010F820, osSetEventMesg_kiln, 0},
        {0x8010F890, stub_8010F890_kiln, 0},
        {0x8010F8F0, osSetIntMask_kiln, 0},
        {0x8010F9A0, osSetThreadPri_kiln, 0},
        {0x8010FA80, osSetTimer_kiln, 0},
        {0x801100A0, pre_nmi_hook_kiln, 0},
        {0x801101FC, osSpTaskLoad_kiln, 0},
        {0x8011038C, osSpTaskStartGo_kiln, 0},
        {0x801104A0, osSpTaskYield_kiln, 0},
        {0x801104C0, osSpTaskYielded_kiln, 0},
        {0x80110560, osStartThread_kiln, 0},
        {0x80111330, osViBlack_kiln, 0},
        {0x801114E0, osViGetCurrentFramebuffer_kiln, 0},
        {0x80111520, osViGetNextFramebuffer_kiln, 0},
        {0x80111560, osCreateViManager_kiln, 0},
        {0x801118D0, osVirtualToPhysical_kiln, 0},
        {0x80111A10, osViSetEvent_kiln, 0},
        {0x80111A80, osViSetMode_kiln, 0},
        {0x80111AF0, osViSetSpecialFeatures_kiln, 0},
        {0x80111CB0, osViSwapBuffer_kiln, 0},
        {0x80112060, stub_80112060_kiln, 0},
        {0x801120E0, osWritebackDCacheAll_kiln, 0},
    };
    // The span only refers to the table and does not copy it, so the table needs static storage to
    // outlive this call.
    return entries;
}

}  // namespace game
