#include "quasar/vi.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "events_internal.hpp"
#include "kiln/rdram.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"

namespace quasar {
namespace {

using events_detail::events_mutex;

struct ViRecord {
    const uint8_t* mode = nullptr;  // host address of the OSViMode record's first word
    uint32_t framebuffer = 0;
    uint32_t event_queue = 0;
    uint32_t event_message = 0;
    uint32_t flags = 0;
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};

// Guarded by the events mutex.
struct ViRecords {
    std::array<ViRecord, 2> records{};
    size_t current = 0;

    ViRecord& now() { return records[current]; }
    ViRecord& pending() { return records[current ^ 1]; }
};

ViRecords& vi() {
    static auto* r = new ViRecords;
    return *r;
}

// The placeholder mode in RDRAM's word layout (each word in host order), so it is read like a game's.
constexpr std::array<uint32_t, OSViMode::kSize / 4> kPlaceholderMode = {
    0x02000000u,  // type 2 in the first byte
    kPlaceholderControl,
    0x140,
    0x03E52239,
    0x20D,
    0xC15,
    0x0C150C15,
    0x006C02EC,
    0x200,
    0,
    // field 0, then field 1: origin offset, y_scale, v_start, v_burst, intr
    0x280,
    0x400,
    0x002501FF,
    0x000E0204,
    2,
    0x280,
    0x400,
    0x002501FF,
    0x000E0204,
    2,
};

const uint8_t* placeholder_mode() { return reinterpret_cast<const uint8_t*>(kPlaceholderMode.data()); }

uint32_t mode_word(const uint8_t* mode, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, mode + offset, 4);
    return v;
}

ViRegisters compute_registers(const ViRecord& r) {
    const uint8_t* m = r.mode;
    ViRegisters g;
    g.status = r.control;
    g.origin = virtual_to_physical(r.framebuffer) + mode_word(m, OSViMode::kField0 + OSViMode::kOriginOffset);
    g.width = mode_word(m, OSViMode::kWidth);
    g.burst = mode_word(m, OSViMode::kBurst);
    g.v_sync = mode_word(m, OSViMode::kVSync);
    g.h_sync = mode_word(m, OSViMode::kHSync);
    g.leap = mode_word(m, OSViMode::kLeap);
    g.x_scale = mode_word(m, OSViMode::kXScale);
    g.h_start = (r.flags & kViBlankFlag) ? 0 : mode_word(m, OSViMode::kHStart);
    g.intr = mode_word(m, OSViMode::kField0 + OSViMode::kVIntr);
    g.v_start = mode_word(m, OSViMode::kField0 + OSViMode::kVStart);
    g.v_burst = mode_word(m, OSViMode::kField0 + OSViMode::kVBurst);
    g.y_scale = mode_word(m, OSViMode::kField0 + OSViMode::kYScale);
    g.current = 0;
    return g;
}

}  // namespace

// ---- Setters and getters -----------------------------------------------------------------------------

void set_video_mode(uint8_t* rdram, uint32_t mode) {
    std::lock_guard lock(events_mutex());
    ViRecord& p = vi().pending();
    p.mode = kiln::word_ptr(rdram, mode);
    p.control = mode_word(p.mode, OSViMode::kControl);
}

void set_next_framebuffer(uint32_t framebuffer) {
    std::lock_guard lock(events_mutex());
    vi().pending().framebuffer = framebuffer;
}

void set_vi_special_features(uint32_t flags) {
    std::lock_guard lock(events_mutex());
    ViRecord& p = vi().pending();
    uint32_t& c = p.control;
    if (flags & 0x01) c |= 0x08;
    if (flags & 0x02) c &= ~0x08u;
    if (flags & 0x04) c |= 0x04;
    if (flags & 0x08) c &= ~0x04u;
    if (flags & 0x10) c |= 0x10;
    if (flags & 0x20) c &= ~0x10u;
    if (flags & 0x40) {
        c &= ~0x10300u;
        c |= 0x10000;
    }
    if (flags & 0x80) {
        c &= ~0x10000u;
        // Without a mode there are no bits to restore.
        if (p.mode) c |= mode_word(p.mode, OSViMode::kControl) & 0x300;
    }
}

void set_vi_black(bool black) {
    std::lock_guard lock(events_mutex());
    uint32_t& f = vi().pending().flags;
    f = black ? (f | kViBlankFlag) : (f & ~kViBlankFlag);
}

void set_vi_event(uint32_t queue, uint32_t message, uint32_t retrace_count) {
    std::lock_guard lock(events_mutex());
    ViRecord& p = vi().pending();
    p.event_queue = queue;
    p.event_message = message;
    p.retrace_count = retrace_count;
}

uint32_t get_next_framebuffer() {
    std::lock_guard lock(events_mutex());
    return vi().pending().framebuffer;
}

uint32_t get_current_framebuffer() {
    std::lock_guard lock(events_mutex());
    return vi().now().framebuffer;
}

// ---- Pacing and ticks ----------------------------------------------------------------------------------
namespace events_detail {

ViPacer::ns ViPacer::grid_time(uint64_t tick) { return std::chrono::microseconds(tick * 1'000'000 / 60); }

ViPacer::ns ViPacer::next_deadline(ns now) const {
    const ns deadline = grid_time(tick_);
    if (deadline < now || deadline - now >= std::chrono::seconds(2)) return now;
    return deadline;
}

void ViPacer::fired(ns now) {
    const uint64_t elapsed = now.count() > 0 ? static_cast<uint64_t>(now.count()) : 0;
    // floor(60 * elapsed / 1e9) without overflowing for long runs.
    constexpr uint64_t kSecond = 1'000'000'000;
    tick_ = elapsed / kSecond * 60 + elapsed % kSecond * 60 / kSecond + 1;
    // The grid is in whole microseconds, so a grid point can lie a fraction of a microsecond before
    // the sixtieth it stands for; a tick fired in that gap must not fire again at once.
    if (grid_time(tick_) <= now) ++tick_;
}

namespace {
// Whether the last VI message still waits for a game thread to take it in. A retrace that comes
// meanwhile is folded into it, as the console's video interrupt stays raised until the processor takes
// it. Game threads take messages in only at their OS calls, so a host that stalls the thread holding
// the processor for some frames would otherwise hand the game all those retraces at once, with none of
// the time between them that its threads need to keep up: a scheduler that handles eight of them while
// the audio thread is in the middle of its frame fills that thread's queue and then waits on it for good.
std::atomic<bool> g_vi_waiting{false};
}  // namespace

void ViTicker::tick(bool game_started) {
    std::lock_guard lock(events_mutex());
    ViRecords& r = vi();
    if (!game_started) {
        ViRecord& p = r.pending();
        p.mode = placeholder_mode();
        p.control = kPlaceholderControl;
        p.framebuffer = second_placeholder_ ? kPlaceholderFramebuffer1 : kPlaceholderFramebuffer0;
        second_placeholder_ = !second_placeholder_;
        post_gfx_action(DummyWorkloadAction{p.framebuffer});
    }
    // The registers computed at the previous tick.
    post_gfx_action(ScreenUpdateAction{regs_});
    if (r.pending().mode) {
        regs_ = compute_registers(r.pending());
        r.current ^= 1;
        // Later setters start from the state just latched.
        r.pending() = r.now();
    }
    if (game_started) {
        // A retrace count of 0 reloads 0, which the next decrement passes: no more VI messages.
        if (--countdown_ == 0) {
            const ViRecord& c = r.now();
            if (c.event_queue != 0)
                enqueue_external_message_once(c.event_queue, c.event_message, EventKind::vi, g_vi_waiting);
            countdown_ = c.retrace_count;
        }
        post_registered_locked(EventKind::ai);
    }
}

namespace {
std::atomic<bool> g_vi_running{false};

// The tests' steps of the VI (vi_testing); its mutex is taken alone, never with the events mutex.
struct ViSteps {
    std::mutex mutex;
    std::condition_variable changed;
    vi_testing::ViPacing pacing = vi_testing::ViPacing::HostClock;
    uint64_t asked = 0;  // ticks the tests have stepped, since the start
    uint64_t fired = 0;  // of those, the ticks fired
};
ViSteps& steps() {
    static auto* s = new ViSteps;
    return *s;
}
// A stepped VI looks for its end this often, as nothing tells it.
constexpr auto kStepPoll = std::chrono::milliseconds(10);

// Until the next tick is due: its deadline on the host clock, or a test's step. False when the VI
// Thread is to end instead.
bool wait_for_tick(ViPacer::ns deadline) {
    ViSteps& s = steps();
    std::unique_lock lock(s.mutex);
    if (s.pacing == vi_testing::ViPacing::HostClock) {
        lock.unlock();
        sleep_until(get_start_time() + deadline);
        return true;
    }
    while (s.fired == s.asked) {
        if (stopping()) return false;
        s.changed.wait_for(lock, kStepPoll);
    }
    return true;
}
void tick_fired() {
    ViSteps& s = steps();
    {
        std::lock_guard lock(s.mutex);
        if (s.pacing == vi_testing::ViPacing::HostClock) return;
        ++s.fired;
    }
    s.changed.notify_all();
}
}  // namespace

void vi_thread_func() {
    g_vi_running.store(true, std::memory_order_release);
    set_native_thread_name("VI Thread");
    set_native_thread_priority(4);
    ViPacer pacer;
    ViTicker ticker;
    while (!stopping()) {
        if (!wait_for_tick(pacer.next_deadline(time_since_start()))) break;
        pacer.fired(time_since_start());
        const auto game_started = get_runtime_callbacks().is_game_started;
        ticker.tick(game_started != nullptr && game_started());
        tick_fired();
        if (const auto callback = vi_callback()) callback();
    }
    g_vi_running.store(false, std::memory_order_release);
}

bool vi_thread_running() { return g_vi_running.load(std::memory_order_acquire); }

void reset_vi_records() {
    std::lock_guard lock(events_mutex());
    vi() = ViRecords{};
    g_vi_waiting.store(false, std::memory_order_release);
}

}  // namespace events_detail

namespace vi_testing {
void set_pacing(ViPacing pacing) {
    std::lock_guard lock(events_detail::steps().mutex);
    events_detail::steps().pacing = pacing;
}
void step(uint32_t ticks) {
    events_detail::ViSteps& s = events_detail::steps();
    std::unique_lock lock(s.mutex);
    s.asked += ticks;
    const uint64_t target = s.asked;
    s.changed.notify_all();
    while (s.fired < target && !events_detail::stopping()) s.changed.wait_for(lock, events_detail::kStepPoll);
}
}  // namespace vi_testing

}  // namespace quasar
