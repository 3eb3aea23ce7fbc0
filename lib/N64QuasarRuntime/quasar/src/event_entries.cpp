/*
 * Lets translated game code call the runtime: each entry point takes its arguments from the
 * register context, hands them to a quasar function and puts any result back into the context.
 * Addresses the game passes are N64 addresses, so data bound for game memory goes through the kiln
 * write helpers or to a function that is given rdram. The one piece of state kept here is the RAM
 * dump flag, which request_ram_dump sets and the next task start consumes.
 */
#include "quasar/event_entries.hpp"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <vector>

#include "kiln/arguments.hpp"
#include "platform/log.hpp"
#include "quasar/audio_input.hpp"
#include "quasar/events.hpp"
#include "quasar/os_task.hpp"
#include "quasar/vi.hpp"

using kiln::arg_s32;
using kiln::arg_u32;

namespace quasar {
namespace {

std::atomic<bool> g_ram_dump_requested{false};

// 8 MiB. It is a multiple of four, so the i ^ 3 index in dump_ram stays inside the range: the last
// byte, 0x7FFFFF, reads 0x7FFFFC.
constexpr uint32_t kGameMemorySize = 0x800000;

// Widening an unsigned value leaves the upper half of a 64-bit register clear: 0x80000000 stays
// 0x0000000080000000 and is not sign-extended to 0xFFFFFFFF80000000.
void zero_extended(RegisterContext* ctx, uint32_t v) { ctx->r2 = v; }

// Names the file after the task's data pointer, so a second dump for the same pointer replaces the
// first. The name needs 7 + 8 + 4 characters and a terminator, 20 of the 32 bytes.
void dump_ram(const uint8_t* rdram, uint32_t task) {
    char name[32];
    std::snprintf(name, sizeof(name), "ramdump%08X.bin", kiln::read32(rdram, task + OSTask::kDataPtr));
    // Every word's four bytes reversed: the console's byte order.
    std::vector<char> image(kGameMemorySize);
    // Output byte 0 comes from index 3, byte 1 from index 2, byte 4 from index 7.
    for (uint32_t i = 0; i < kGameMemorySize; ++i) image[i] = static_cast<char>(rdram[i ^ 3]);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers it too. The
    // failure is only logged and the task still gets submitted.
    if (!out) platform::log::error(platform::log::Channel::Os, "Could not write {}", name);
}

}  // namespace

// Callable from any thread, since it only sets an atomic flag. Requests made before the next task
// start merge into one dump.
void request_ram_dump() { g_ram_dump_requested.store(true, std::memory_order_release); }

}  // namespace quasar

// ---- RSP and events -----------------------------------------------------------------------------------

void osSpTaskStartGo_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = arg_u32(ctx, 0);
    // The exchange reads and clears the flag in one step, so one request cannot produce two dumps.
    // The dump comes before the submit, while this task has not yet been queued.
    if (quasar::g_ram_dump_requested.exchange(false, std::memory_order_acq_rel)) quasar::dump_ram(rdram, task);
    quasar::submit_rsp_task(rdram, task);
}

void osSetEventMesg_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    quasar::set_event_message(arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2));
}

// ---- Video -----------------------------------------------------------------------------------------------

void osViBlack_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { quasar::set_vi_black((arg_u32(ctx, 0) & 0xFF) != 0); }

void osViGetCurrentFramebuffer_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    kiln::ret_u32(ctx, quasar::get_current_framebuffer());
}

void osViGetNextFramebuffer_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    kiln::ret_u32(ctx, quasar::get_next_framebuffer());
}

void osViSetEvent_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    quasar::set_vi_event(arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2));
}

void osViSetMode_kiln(uint8_t* rdram, RegisterContext* ctx) { quasar::set_video_mode(rdram, arg_u32(ctx, 0)); }

void osViSetSpecialFeatures_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    quasar::set_vi_special_features(arg_u32(ctx, 0));
}

void osViSwapBuffer_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { quasar::set_next_framebuffer(arg_u32(ctx, 0)); }

void osVirtualToPhysical_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    quasar::zero_extended(ctx, quasar::virtual_to_physical(arg_u32(ctx, 0)));
}

// ---- Audio -------------------------------------------------------------------------------------------------

void osAiGetLength_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    quasar::zero_extended(ctx, quasar::get_remaining_audio_bytes());
}

void osAiSetFrequency_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    const uint32_t rate = arg_u32(ctx, 0);
    quasar::set_audio_frequency(rate);
    // The game gets back the rate it asked for, unchanged.
    quasar::zero_extended(ctx, rate);
}

void osAiSetNextBuffer_kiln(uint8_t* rdram, RegisterContext* ctx) {
    quasar::queue_audio_buffer(rdram, arg_s32(ctx, 0), arg_u32(ctx, 1));
    kiln::ret_u32(ctx, 0);
}

// ---- Controllers and rumble ----------------------------------------------------------------------------

void osContStartQuery_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    kiln::ret_s32(ctx, quasar::start_controller_query());
}

void osContGetQuery_kiln(uint8_t* rdram, RegisterContext* ctx) {
    quasar::get_controller_status(rdram, arg_s32(ctx, 0));
}

void osContStartReadData_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    kiln::ret_s32(ctx, quasar::start_controller_read());
}

void osContGetReadData_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pads = arg_u32(ctx, 0);
    // The records are collected in host memory first, then stored field by field, because game
    // memory has its own byte order and layout.
    quasar::PadRecord read[quasar::kMaxPorts];
    quasar::get_controller_read_data(read);
    for (uint32_t i = 0; i < quasar::kMaxPorts; ++i) {
        // A port without input keeps what the game had there.
        if (read[i].error != 0) continue;
        const uint32_t record = pads + quasar::kContPadSize * i;
        kiln::write16(rdram, record + 0, read[i].buttons);
        kiln::write8(rdram, record + 2, static_cast<uint8_t>(read[i].stick_x));
        kiln::write8(rdram, record + 3, static_cast<uint8_t>(read[i].stick_y));
        // The error byte is cleared only for ports that delivered input; a skipped port keeps its
        // old error byte as well.
        kiln::write8(rdram, record + 4, 0);
    }
}

void osContInit_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bit_pattern = arg_u32(ctx, 1);
    const int32_t status = arg_s32(ctx, 2);
    // A host byte receives the port bits, and write8 then puts it at the game's address in the
    // right byte position. It starts at zero so that a defined value is stored.
    uint8_t bits = 0;
    quasar::init_controllers(rdram, &bits, status);
    kiln::write8(rdram, bit_pattern, bits);
    kiln::ret_u32(ctx, 0);
}

void osMotorStop_kiln(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_s32(ctx, quasar::stop_rumble(rdram, arg_s32(ctx, 0)));
}

void osMotorStart_kiln(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_s32(ctx, quasar::start_rumble(rdram, arg_s32(ctx, 0)));
}

void osMotorInit_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t queue = arg_s32(ctx, 0);
    const int32_t pak = arg_s32(ctx, 1);
    const int32_t channel = arg_s32(ctx, 2);
    kiln::ret_s32(ctx, quasar::init_rumble(rdram, queue, pak, channel));
}
