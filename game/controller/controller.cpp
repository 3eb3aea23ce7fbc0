/*
 * Detects the controllers, reads their pads and times their rumble motors for four ports.
 * controller_init gives players to ports and starts controller_thread, which wakes on
 * controller_tick, reads the pads when a read was requested and advances the rumble timers. A
 * caller asks with controller_request_read, waits with controller_wait_read and then takes one
 * player's buttons through input_read_player. The single message in kControllerToken is a lock:
 * the thread, controller_redetect and rumble_stop_all hold it while they use the serial queue and
 * the motors. Pad records and rumble timers are indexed by port, the maps that lead to them by
 * player.
 */
#include "controller/controller.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/os_calls.hpp"

namespace game {

namespace {

// Storage for the messages of the three queues. The counts controller_init passes, 4 here, 1 for
// the token and 2 for the ticks, must fit the room at these addresses.
constexpr uint32_t kSiMessages = 0x80216DE0;
constexpr uint32_t kTokenMessages = 0x80217028;
constexpr uint32_t kTickMessages = 0x80217048;
constexpr int32_t kControllerPriority = 16;
constexpr uint32_t kControllerId = 5;
constexpr uint32_t kPorts = 4;
constexpr uint32_t kPadBytes = kPorts * kPadRecordSize;
// A warm reset waits until the controllers are ready again: about 0.72 s at 46.875 MHz.
constexpr uint64_t kWarmResetSettle = 0x1FFFFFF;
constexpr uint32_t kResetType = 0x8000030C;

// Status bytes of a port and the type bits of a standard controller.
constexpr uint8_t kStatusPakInserted = 0x01;
constexpr uint8_t kErrorNoResponse = 0x08;
constexpr uint16_t kTypeStandard = 0x0005;

// Results of the pak initialisation.
constexpr int32_t kPakRumbleCandidate = 10;
constexpr int32_t kPakDamaged = 2;
constexpr int32_t kPakNotUsable = 11;

constexpr uint16_t kAllCButtons = 0x000F;

uint32_t word_at(uint32_t table, uint32_t index) { return table + 4 * index; }
int32_t s32_at(const uint8_t* rdram, uint32_t table, uint32_t index) {
    return kiln::reads32(rdram, word_at(table, index));
}
void set_s32_at(uint8_t* rdram, uint32_t table, uint32_t index, int32_t v) {
    kiln::write32(rdram, word_at(table, index), static_cast<uint32_t>(v));
}
uint32_t pak_record(uint32_t port) { return kPortPfs + kPortPfsSize * port; }

// Blocks until the token is free and keeps the message in kTokenSlot for give_token to send back.
// The queue holds one token, so a caller that already has it would wait forever.
void take_token(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsRecvMesg, {kControllerToken, kTokenSlot, os::kBlock});
}
// Does not need to block: the holder emptied the one-entry queue, so there is room.
void give_token(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsSendMesg, {kControllerToken, kiln::read32(rdram, kTokenSlot), os::kNoBlock});
}

// Discards completion messages left in the serial queue, until an empty queue answers -1. A stale
// one would end the next blocking wait before its own transfer had finished.
void drain_si_queue(uint8_t* rdram, RegisterContext* ctx) {
    int32_t received = 0;
    do {
        received = call_at_s32(rdram, ctx, kOsRecvMesg, {kSiQueue, 0, os::kNoBlock});
    } while (received != -1);
}

// The two differ in one point: a damaged pak raises kPakFormatNotice on Redetect, not at StartUp.
enum class Detection { StartUp, Redetect };

// Gives players to the standard controllers in port order and records each one's pak.
void assign_players(uint8_t* rdram, RegisterContext* ctx, uint8_t bit_pattern, Detection detection) {
    for (uint32_t port = 0; port < kPorts; ++port) {
        const uint32_t status = kContStatus + 4 * port;
        const uint16_t type = kiln::read16(rdram, status);
        const uint8_t status_bits = kiln::read8(rdram, status + 2);
        const uint8_t error = kiln::read8(rdram, status + 3);
        // A port is skipped unless its bit is set, it answered, and both type bits are present;
        // one of the two bits is not enough.
        if ((bit_pattern & (1u << port)) == 0 || (error & kErrorNoResponse) != 0 ||
            (type & kTypeStandard) != kTypeStandard) {
            continue;
        }
        // The count so far is the next player's number, so empty ports leave no gap. With
        // controllers in ports 0 and 2, player 0 maps to port 0, player 1 to port 2, and the count
        // ends at 2.
        const uint32_t player = kiln::read32(rdram, kControllerCount);
        set_s32_at(rdram, kPlayerPortMap, player, static_cast<int32_t>(port));
        if ((status_bits & kStatusPakInserted) != 0) {
            const int32_t result = call_at_s32(rdram, ctx, kPakInit, {kSiQueue, pak_record(port), port});
            if (result == kPakRumbleCandidate) {
                const int32_t motor = call_at_s32(rdram, ctx, kOsMotorInit, {kSiQueue, pak_record(port), port});
                // The pak only counts as a rumble pak if its motor initialises; otherwise the port
                // is entered as a memory pak's. A player therefore never has both maps set by one
                // pass.
                set_s32_at(rdram, motor == 0 ? kRumblePortOfPlayer : kPakPortOfPlayer, player,
                           static_cast<int32_t>(port));
            } else if (result != kPakNotUsable) {
                // A damaged pak still gets its port entered below, so later pak requests can reach
                // it.
                if (result == kPakDamaged && detection == Detection::Redetect) {
                    kiln::write32(rdram, kPakFormatNotice, static_cast<uint32_t>(kPakDamaged));
                }
                set_s32_at(rdram, kPakPortOfPlayer, player, static_cast<int32_t>(port));
            }
        }
        kiln::write32(rdram, kControllerCount, player + 1);
    }
}

// One player's read. The merge makes a D-pad direction and its C button one group, so menus
// answer either.
void read_player(uint8_t* rdram, RegisterContext* ctx, bool merge) {
    // Valid for players below kControllerCount; the map entries beyond it hold -1 and not a port.
    const uint32_t player = kiln::arg_u32(ctx, 0);
    const uint32_t port = kiln::read32(rdram, word_at(kPlayerPortMap, player));
    const uint32_t cur_rec = kPadRecords + kPadRecordSize * port;
    const uint32_t prev_rec = kPadPrevRecords + kPadRecordSize * port;
    uint32_t cur = kiln::read16(rdram, cur_rec);
    uint32_t prev = kiln::read16(rdram, prev_rec);
    if (merge) {
        // Swaps the two bytes and keeps the direction bits: 0x0800 and 0x0008 both become 0x0808.
        // The previous buttons are merged too, so moving from a D-pad direction to its C button
        // reads as held, not as a new press.
        cur |= ((cur << 8) | (cur >> 8)) & 0x0F0F;
        prev |= ((prev << 8) | (prev >> 8)) & 0x0F0F;
    }
    kiln::write32(rdram, kInputState + input::kHeld, cur);
    kiln::write32(rdram, kInputState + input::kPressed, cur & ~prev);
    kiln::write32(rdram, kInputState + input::kReleased, prev & ~cur);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const auto v = static_cast<int8_t>(kiln::read8(rdram, cur_rec + 2 + axis));
        // Small offsets around the centre read as zero: 2 gives 0, while 3 stays 3.
        const int8_t out = (v >= -2 && v <= 2) ? int8_t{0} : v;
        kiln::write8(rdram, kInputState + input::kStickX + axis, static_cast<uint8_t>(out));
    }
    // The result is the address of one shared block, which the next read of any player overwrites.
    kiln::ret_u32(ctx, kInputState);
}

// Advances one port's rumble by one tick. A positive phase counts down the ticks with the motor
// on, a negative one counts up the ticks with it off. With on 2 and off 3, a request starts at -1:
// the first step starts the motor and sets 2, the third stops it and sets -3, the sixth starts it
// again.
void rumble_step(uint8_t* rdram, RegisterContext* ctx, uint32_t port) {
    const int32_t remaining = s32_at(rdram, kRumbleRemaining, port);
    if (remaining == 0) return;
    set_s32_at(rdram, kRumbleRemaining, port, remaining - 1);
    // The end of the duration stops the motor whatever the phase, so a duration of 1 ends before
    // the motor is ever started.
    if (remaining - 1 == 0) {
        call_at(rdram, ctx, kOsMotorStop, {pak_record(port)});
        return;
    }
    const int32_t phase = s32_at(rdram, kRumblePhase, port);
    if (phase > 0) {
        set_s32_at(rdram, kRumblePhase, port, phase - 1);
        if (phase - 1 == 0) {
            call_at(rdram, ctx, kOsMotorStop, {pak_record(port)});
            set_s32_at(rdram, kRumblePhase, port, s32_at(rdram, kRumbleOffLen, port));
        }
    } else {
        set_s32_at(rdram, kRumblePhase, port, phase + 1);
        if (phase + 1 == 0) {
            call_at(rdram, ctx, kOsMotorStart, {pak_record(port)});
            set_s32_at(rdram, kRumblePhase, port, s32_at(rdram, kRumbleOnLen, port));
        }
    }
}

}  // namespace

// Sets up the queues, the thread and the player maps, and returns the number of controllers. The
// token queue stays empty until the last step, so the thread may be started early: a tick that
// arrives meanwhile leaves it waiting for the token, off the serial queue.
[[gnu::noinline, gnu::noipa]] void controller_init(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t bit_pattern = frame.base() + 0x2F;
    call_at(rdram, ctx, kOsCreateMesgQueue, {kControllerToken, kTokenMessages, 1});
    call_at(rdram, ctx, kOsCreateMesgQueue, {kControllerTickQueue, kTickMessages, 2});
    call_at(rdram, ctx, kOsCreateThread,
            {kControllerThreadRecord, kControllerId, kControllerThread, 0, kControllerStackTop, kControllerPriority});
    call_at(rdram, ctx, kOsStartThread, {kControllerThreadRecord});
    call_at(rdram, ctx, kOsCreateMesgQueue, {kSiQueue, kSiMessages, 4});
    // Serial completions must reach kSiQueue before the first controller call below, which waits
    // on that queue.
    call_at(rdram, ctx, kOsSetEventMesg, {os::kEventSi, kSiQueue, 1});
    if (kiln::read32(rdram, kResetType) != 0) {
        for (;;) {
            // Compares the running system time, not a fresh delay, so the loop ends at once when
            // that much time has already passed.
            call_at(rdram, ctx, kOsGetTime);
            const uint64_t now = kiln::result_u64(ctx);
            if (now > kWarmResetSettle) break;
        }
    }
    call_at(rdram, ctx, kOsContInit, {kSiQueue, bit_pattern, kContStatus});
    for (uint32_t i = 0; i < kPadBytes; i += 2) {
        kiln::write16(rdram, kPadPrevRecords + i, 0);
        kiln::write16(rdram, kPadRecords + i, 0);
    }
    for (uint32_t i = 0; i < kPorts; ++i) {
        set_s32_at(rdram, kRumblePortOfPlayer, i, -1);
        set_s32_at(rdram, kPakPortOfPlayer, i, -1);
        set_s32_at(rdram, kPlayerPortMap, i, -1);
        // Starts as seen, so the first rumble_check_lost also reports a player who never had a
        // rumble pak.
        set_s32_at(rdram, kRumbleSeen, i, 1);
        set_s32_at(rdram, kRumbleRemaining, i, 0);
    }
    kiln::write32(rdram, kControllerCount, 0);
    assign_players(rdram, ctx, kiln::read8(rdram, bit_pattern), Detection::StartUp);
    drain_si_queue(rdram, ctx);
    // Frees the lock for the first time. The value sent only has to circulate: take_token stores
    // it and give_token returns it.
    call_at(rdram, ctx, kOsSendMesg, {kControllerToken, kTokenSlot, os::kNoBlock});
    kiln::ret_u32(ctx, kiln::read32(rdram, kControllerCount));
}

// Never returns. Each pass holds the token from the pad read to the last rumble step, so a
// redetection cannot take the completion message this read waits for.
[[gnu::noinline, gnu::noipa]] void controller_thread(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t tick = frame.base() + 0x20;
    for (;;) {
        call_at(rdram, ctx, kOsRecvMesg, {kControllerTickQueue, tick, os::kBlock});
        take_token(rdram, ctx);
        if (kiln::read32(rdram, kControllerReadRequest) != 0) {
            call_at(rdram, ctx, kOsContStartReadData, {kSiQueue});
            call_at(rdram, ctx, kOsRecvMesg, {kSiQueue, 0, os::kBlock});
            // The old records must be saved before the new data overwrites them, as pressed and
            // released come from comparing the two.
            for (uint32_t i = 0; i < kPadBytes; i += 2) {
                kiln::write16(rdram, kPadPrevRecords + i, kiln::read16(rdram, kPadRecords + i));
            }
            call_at(rdram, ctx, kOsContGetReadData, {kPadRecords});
            // Cleared only once the new records are in place, because controller_wait_read takes
            // the zero as the sign that they can be read.
            kiln::write32(rdram, kControllerReadRequest, 0);
        }
        apply_cheats(rdram, ctx);
        for (uint32_t port = 0; port < kPorts; ++port) rumble_step(rdram, ctx, port);
        give_token(rdram, ctx);
    }
}

// Does not block: two ticks can wait in the queue, and a further one is dropped while the thread
// is behind.
[[gnu::noinline, gnu::noipa]] void controller_tick(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsSendMesg, {kControllerTickQueue, 0, os::kNoBlock});
}

[[gnu::noinline, gnu::noipa]] void controller_request_read(uint8_t* rdram, RegisterContext*) {
    kiln::write32(rdram, kControllerReadRequest, 1);
}

// Returns when the thread has served the request, which takes a tick and a free token. The yield
// in the loop lets other threads run meanwhile.
[[gnu::noinline, gnu::noipa]] void controller_wait_read(uint8_t* rdram, RegisterContext* ctx) {
    while (kiln::read32(rdram, kControllerReadRequest) != 0) hook_yield_busy_loop(rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void input_read_player_merged(uint8_t* rdram, RegisterContext* ctx) {
    read_player(rdram, ctx, true);
}

[[gnu::noinline, gnu::noipa]] void input_read_player(uint8_t* rdram, RegisterContext* ctx) {
    read_player(rdram, ctx, false);
}

// Looks at the raw record, without the merge, so D-pad directions do not count. All four bits are
// needed: 0x000F gives 1, 0x000E gives 0.
[[gnu::noinline, gnu::noipa]] void input_all_c_buttons_held(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t port = kiln::read32(rdram, word_at(kPlayerPortMap, kiln::arg_u32(ctx, 0)));
    const uint16_t buttons = kiln::read16(rdram, kPadRecords + kPadRecordSize * port);
    kiln::ret_u32(ctx, (buttons & kAllCButtons) == kAllCButtons ? 1 : 0);
}

// Makes previous equal to current for the assigned players, so the same press is not reported
// again before the next pad read.
[[gnu::noinline, gnu::noipa]] void input_latch_previous(uint8_t* rdram, RegisterContext*) {
    const int32_t count = kiln::reads32(rdram, kControllerCount);
    for (int32_t p = 0; p < count; ++p) {
        const uint32_t port = kiln::read32(rdram, word_at(kPlayerPortMap, static_cast<uint32_t>(p)));
        kiln::write16(rdram, kPadPrevRecords + kPadRecordSize * port,
                      kiln::read16(rdram, kPadRecords + kPadRecordSize * port));
    }
}

// Arguments are the player, the duration, and the on and off lengths, all in ticks. A player
// without a rumble pak has port -1 and the request is ignored.
[[gnu::noinline, gnu::noipa]] void rumble_request(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t port = s32_at(rdram, kRumblePortOfPlayer, kiln::arg_u32(ctx, 0));
    const int32_t duration = kiln::arg_s32(ctx, 1);
    const int32_t on = kiln::arg_s32(ctx, 2);
    const int32_t off = kiln::arg_s32(ctx, 3);
    if (port < 0) return;
    const auto p = static_cast<uint32_t>(port);
    set_s32_at(rdram, kRumbleOnLen, p, on == 0 ? 1 : on);
    // Stored negative, since the sign of the phase tells rumble_step that the motor is off. An off
    // length of 5 becomes -5; zero or less becomes -1.
    set_s32_at(rdram, kRumbleOffLen, p, -(off > 0 ? off : 1));
    set_s32_at(rdram, kRumblePhase, p, -1);
    // Written last: on an idle port this is zero and rumble_step skips it, so the lengths and
    // phase are ready before the count begins.
    set_s32_at(rdram, kRumbleRemaining, p, duration);
}

[[gnu::noinline, gnu::noipa]] void rumble_stop_all(uint8_t* rdram, RegisterContext* ctx) {
    take_token(rdram, ctx);
    // Each player's motor is stopped on that player's port: with an empty port before it, the
    // player's number and port differ, and the player's own index would stop a motor that never ran.
    for (uint32_t j = 0; j < kPorts; ++j) {
        const int32_t port = s32_at(rdram, kRumblePortOfPlayer, j);
        if (port == -1) continue;
        const auto p = static_cast<uint32_t>(port);
        // With the count at zero, rumble_step leaves the port alone and cannot start the motor
        // again.
        set_s32_at(rdram, kRumbleRemaining, p, 0);
        call_at(rdram, ctx, kOsMotorInit, {kSiQueue, pak_record(p), p});
        call_at(rdram, ctx, kOsMotorStop, {pak_record(p)});
    }
    give_token(rdram, ctx);
}

// Queries the ports again and rebuilds the player maps from nothing, so a player's port can change
// when a controller is plugged in or removed. Takes the token itself, so it must not be called
// with the token held.
[[gnu::noinline, gnu::noipa]] void controller_redetect(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    take_token(rdram, ctx);
    drain_si_queue(rdram, ctx);
    call_at(rdram, ctx, kOsContStartQuery, {kSiQueue});
    call_at(rdram, ctx, kOsRecvMesg, {kSiQueue, 0, os::kBlock});
    call_at(rdram, ctx, kOsContGetQuery, {kContStatus});
    for (uint32_t i = 0; i < kPorts; ++i) {
        set_s32_at(rdram, kRumblePortOfPlayer, i, -1);
        set_s32_at(rdram, kPakPortOfPlayer, i, -1);
        set_s32_at(rdram, kPlayerPortMap, i, -1);
    }
    kiln::write32(rdram, kControllerCount, 0);
    // A query reports no bit pattern; the status records alone tell which ports answer.
    assign_players(rdram, ctx, 0x0F, Detection::Redetect);
    give_token(rdram, ctx);
    kiln::ret_u32(ctx, kiln::read32(rdram, kControllerCount));
}

// Returns 0 when a player whose rumble pak was seen before has none now, and 1 otherwise. The
// early return leaves that player marked as seen, so the answer stays 0 until a rumble pak is back
// or rumble_presence_refresh accepts its absence.
[[gnu::noinline, gnu::noipa]] void rumble_check_lost(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kControllerRedetect);
    const uint32_t players = kiln::read8(rdram, kPlayerCount);
    for (uint32_t p = 0; p < players; ++p) {
        const bool has_rumble = s32_at(rdram, kRumblePortOfPlayer, p) != -1;
        if (s32_at(rdram, kRumbleSeen, p) != 0 && !has_rumble) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        set_s32_at(rdram, kRumbleSeen, p, has_rumble ? 1 : 0);
    }
    kiln::ret_u32(ctx, 1);
}

// Records the present state without judging it, so that rumble_check_lost afterwards reports only
// paks that go missing from here on.
[[gnu::noinline, gnu::noipa]] void rumble_presence_refresh(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kControllerRedetect);
    const uint32_t players = kiln::read8(rdram, kPlayerCount);
    for (uint32_t p = 0; p < players; ++p) {
        set_s32_at(rdram, kRumbleSeen, p, s32_at(rdram, kRumblePortOfPlayer, p) != -1 ? 1 : 0);
    }
}

}  // namespace game
