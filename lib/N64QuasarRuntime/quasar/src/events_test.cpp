#include "quasar/events.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "events_internal.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rsp.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/recording_renderer.hpp"
#include "kiln/testing/testing.hpp"
#include "platform/platform.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/graphics_config.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/services.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"
#include "quasar/vi.hpp"

namespace quasar::test {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = RendererCall::Kind;

// Guest addresses picked by hand so that nothing overlaps: the queue records here, their message
// buffers at 0x80210000 and 0x80210800 in SetUp, the received word at kOut, and the tasks from
// 0x80300000 up.
constexpr uint32_t kQueue = 0x80200000u;
constexpr uint32_t kOtherQueue = 0x80200020u;
constexpr uint32_t kOut = 0x80280000u;
constexpr uint32_t kUcodeText = 0x80010000u;
constexpr uint32_t kUcodeData = 0x80020000u;
// Tasks are 0x40 bytes apart, so task_address(1) is 0x80300040. plant_task clears OSTask::kSize
// bytes from the address, so the spacing must not be smaller than that or planting one task would
// damage the next.
constexpr uint32_t task_address(int i) { return 0x80300000u + 0x40u * static_cast<uint32_t>(i); }

// The two values differ so that a test with both events on one queue can tell from the received
// word which event was posted.
constexpr uint32_t kSpMessage = 0x5D;
constexpr uint32_t kDpMessage = 0xDD;

// ---- A microcode stand-in for the audio task --------------------------------------------------------------

struct UcodeRun {
    uint32_t type;  // as the microcode finds it in DMEM
    uint32_t data;
    uint32_t ucode;  // the address the microcode was called with
    std::thread::id thread;
    std::string thread_name;
};

// Shared by the test's thread and the thread that runs the microcode, with the mutex guarding the
// fields. Tests write hold and delay without the lock, which is sound because they do so before
// start(), when no run can be reading them.
struct FakeUcode {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<UcodeRun> runs;
    bool hold = false;  // each run waits for a release
    // A count and not a flag, so releases can be given in advance: after release(2) the run now
    // waiting takes one and the next run finds the other and does not stop.
    int releases = 0;
    milliseconds delay{0};

    void reset() {
        std::lock_guard lock(mutex);
        runs.clear();
        hold = false;
        releases = 0;
        delay = milliseconds(0);
    }
    // The condition variable has two kinds of waiter, a held run and a test in wait_runs, so
    // everyone is woken; waking just one could pick the waiter whose condition has not changed.
    void release(int n = 1) {
        {
            std::lock_guard lock(mutex);
            releases += n;
        }
        changed.notify_all();
    }
    // Ends holding for good without touching the release count. A run that wakes because hold is
    // false does not use up a release.
    void let_everything_run() {
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        changed.notify_all();
    }
    // Counts runs that have begun, since a run is recorded before it waits for its release. A true
    // result with hold set therefore means that run n is still stopped inside the microcode,
    // unless it was released. Gives false after ten seconds.
    bool wait_runs(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return runs.size() >= n; });
    }
    std::vector<UcodeRun> all() {
        std::lock_guard lock(mutex);
        return runs;
    }
};

// The microcode is a plain function whose arguments carry no test state, so it reaches the shared
// record through this single instance, which outlives each test and is cleared by reset().
FakeUcode& ucode() {
    static FakeUcode u;
    return u;
}

// Copies the word in the host's byte order, and memcpy spares the offset from having to be
// aligned. The four bytes must lie within DMEM.
uint32_t dmem_word(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, kiln::dmem() + offset, 4);
    return v;
}

// Records what it was given before it blocks, so a test can inspect a run that is still in
// progress. The type and data pointer are read from DMEM and not from the guest's record, which
// shows what the runtime copied there.
int fake_audio_ucode(uint8_t*, uint32_t ucode_address) {
    auto& u = ucode();
    std::unique_lock lock(u.mutex);
    u.runs.push_back({dmem_word(kiln::kDmemTaskOffset + OSTask::kType),
                      dmem_word(kiln::kDmemTaskOffset + OSTask::kDataPtr), ucode_address, std::this_thread::get_id(),
                      platform::get_current_thread_name()});
    u.changed.notify_all();
    // Waiting gives up the mutex, so the test can still call release() or all() while the run is
    // held. On return the mutex is held again, which makes the check and decrement of releases one
    // step.
    u.changed.wait(lock, [&] { return !u.hold || u.releases > 0; });
    if (u.hold) --u.releases;
    // Copied while locked, then slept on without the lock, so that a slow run does not block the
    // test from reading the record.
    const auto delay = u.delay;
    lock.unlock();
    std::this_thread::sleep_for(delay);
    return 1;
}

// Types other than audio get null, which is how the test with task type 7 reaches the runtime's
// failure path.
kiln::RspUcodeFunction* microcode_for(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? fake_audio_ucode : nullptr;
}

// ---- Host callbacks -----------------------------------------------------------------------------------------

std::mutex g_errors_mutex;
std::vector<std::string> g_errors;
void record_error(const char* text) {
    std::lock_guard lock(g_errors_mutex);
    g_errors.emplace_back(text);
}
// Returns a copy, so the caller can compare it without holding the lock while another thread may
// still report.
std::vector<std::string> errors() {
    std::lock_guard lock(g_errors_mutex);
    return g_errors;
}

std::atomic<int> g_vi_callbacks{0};
std::mutex g_vi_name_mutex;
std::string g_vi_thread_name;
// fetch_add returns the old value, so the name is taken on the first tick after SetUp sets the
// counter to zero; later ticks just count.
void count_vi() {
    if (g_vi_callbacks.fetch_add(1) == 0) {
        std::lock_guard lock(g_vi_name_mutex);
        g_vi_thread_name = platform::get_current_thread_name();
    }
}

std::mutex g_init_mutex;
std::vector<std::string> g_init_order;
void note_init(const char* what) {
    std::lock_guard lock(g_init_mutex);
    g_init_order.emplace_back(what);
}

// ---- Fixture ----------------------------------------------------------------------------------------------

class EventThreads : public ::testing::Test {
protected:
    // No event thread may be running here, as reset_event_state requires; the previous TearDown
    // has joined them. The callbacks are installed before any start(), because setting up the
    // renderer and the RSP already uses them.
    void SetUp() override {
        mark_game_thread();
        set_event_retry_flags(false, false, false, false, false, false, false);
        renderer::set_graphics_config({});
        events_detail::reset_event_state();
        // Drains host messages left by an earlier test before the queues are created, so that none
        // of them can turn up in this test's queues.
        dequeue_external_messages(rdram_);
        RecordingRenderer::reset();
        ucode().reset();
        {
            std::lock_guard lock(g_errors_mutex);
            g_errors.clear();
        }
        g_vi_callbacks = 0;
        set_renderer_callbacks(RecordingRenderer::callbacks());
        set_error_callbacks({.show_error_message = record_error});
        set_event_callbacks({.vi_callback = count_vi});
        // Two functions share this name. The kiln one supplies the microcode lookup; the quasar
        // one below supplies the init and run_task steps. An audio task thus goes through run_task
        // to kiln::run_rsp_task, which asks microcode_for and ends up in fake_audio_ucode.
        kiln::set_rsp_callbacks({.get_rsp_microcode = microcode_for});
        set_rsp_callbacks({.init = kiln::rsp_init, .run_task = kiln::run_rsp_task});
        create_message_queue(rdram_, kQueue, 0x80210000, 16);
        create_message_queue(rdram_, kOtherQueue, 0x80210800, 16);
    }

    // The order matters. Joining runs the tasks still queued, so a held microcode must be let go
    // first or the join would never finish. The callbacks are cleared once no thread can call
    // them, and the state is reset last because that needs the threads gone.
    void TearDown() override {
        ucode().let_everything_run();
        join_event_threads();
        set_event_callbacks({});
        set_error_callbacks({});
        set_renderer_callbacks({});
        kiln::set_rsp_callbacks({});
        set_rsp_callbacks({});
        events_detail::reset_event_state();
    }

    // Throws std::runtime_error when the renderer cannot be set up and std::logic_error when the
    // threads are already up; tests rely on telling the two apart.
    void start() { init_events(rdram_, kWindow); }

    // Clears the whole record first, so fields a test does not name are zero even when the address
    // held another task. The data pointer serves as the tag by which tests recognise a task later.
    void plant_task(uint32_t task, uint32_t type, uint32_t data) {
        for (uint32_t off = 0; off < OSTask::kSize; off += 4) kiln::write32(rdram_, task + off, 0);
        kiln::write32(rdram_, task + OSTask::kType, type);
        kiln::write32(rdram_, task + OSTask::kUcode, kUcodeText);
        kiln::write32(rdram_, task + OSTask::kUcodeData, kUcodeData);
        kiln::write32(rdram_, task + OSTask::kDataPtr, data);
    }

    // The last argument of 0 asks not to block, so an empty queue gives nullopt at once. The
    // message passes through guest memory at kOut, which each successful receive overwrites.
    std::optional<uint32_t> receive(uint32_t queue) {
        if (recv_message(rdram_, queue, kOut, 0) != 0) return std::nullopt;
        return kiln::read32(rdram_, kOut);
    }
    // Waits for the next message, delivering host messages as a game thread does.
    std::optional<uint32_t> wait_message(uint32_t queue, milliseconds timeout = milliseconds(10000)) {
        const auto give_up = Clock::now() + timeout;
        // Tries before looking at the clock, so even a timeout of zero makes one attempt.
        do {
            if (auto m = receive(queue)) return m;
            std::this_thread::sleep_for(milliseconds(1));
        } while (Clock::now() < give_up);
        return std::nullopt;
    }

    // Takes the thread that created the context as the Gfx Thread. With no context recorded the
    // result is a default id, which belongs to no running thread.
    std::thread::id gfx_thread() {
        const auto created = RecordingRenderer::calls_of(Kind::created);
        return created.empty() ? std::thread::id{} : created.front().thread;
    }

    // Just the address is used, as a recognisable window pointer; it and the 42 are compared when
    // the context's creation is checked.
    static inline int window_object_ = 0;
    static constexpr kiln::WindowHandle kWindow{&window_object_, 42};
    kiln::testing::TestRdram rdram_;
};

// ---- Graphics tasks -----------------------------------------------------------------------------------------

TEST_F(EventThreads, AGraphicsTaskPostsSpDoneBeforeItsDisplayListRunsAndDpDoneAfter) {
    set_event_message(kEventSp, kQueue, kSpMessage);
    set_event_message(kEventDp, kQueue, kDpMessage);
    // Holds the Gfx Thread inside the display list until the test has looked at the queue. The
    // handler captures these locals by reference, and waiting for the DP message below means it
    // has returned before they go away.
    std::binary_semaphore go{0};
    std::atomic<bool> released{false};
    RecordingRenderer::script().on_display_list = [&](const OSTask&) {
        // The ten-second limit keeps a failing test from hanging. If it runs out, released stays
        // false and the check at the end fails.
        released = go.try_acquire_for(std::chrono::seconds(10));
    };
    start();

    plant_task(task_address(0), OSTask::kTypeGraphics, 0x80123400);
    submit_rsp_task(rdram_, task_address(0));
    // The game may reuse its record at once: the task was copied.
    kiln::write32(rdram_, task_address(0) + OSTask::kDataPtr, 0x8DEAD000);

    // The display list is still running when the SP message arrives; the DP message is not there yet.
    EXPECT_EQ(wait_message(kQueue), kSpMessage);
    // No race here: the Gfx Thread is blocked in the handler, so a DP message at this point could
    // only have been sent too early.
    EXPECT_EQ(receive(kQueue), std::nullopt);
    go.release();
    EXPECT_EQ(wait_message(kQueue), kDpMessage);
    EXPECT_TRUE(released);

    const auto lists = RecordingRenderer::calls_of(Kind::display_list);
    ASSERT_EQ(lists.size(), 1u);
    // Still the first pointer, not the 0x8DEAD000 written after the submission.
    EXPECT_EQ(lists[0].task.data_ptr(), 0x80123400u);
    EXPECT_EQ(lists[0].task.ucode(), kUcodeText);
    EXPECT_EQ(lists[0].thread, gfx_thread());
    EXPECT_NE(lists[0].thread, std::this_thread::get_id());
}

TEST_F(EventThreads, GraphicsEventsWithoutAQueueSendNothing) {
    set_event_message(kEventSp, kQueue, kSpMessage);
    start();
    plant_task(task_address(0), OSTask::kTypeGraphics, 0x80123400);
    submit_rsp_task(rdram_, task_address(0));
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::display_list, 1));
    // Joining first means the Gfx Thread is done with the task, so a DP message, if one were sent,
    // would already be there. Without the join the empty queue could merely mean too early.
    join_event_threads();
    EXPECT_EQ(receive(kQueue), kSpMessage);
    EXPECT_EQ(receive(kQueue), std::nullopt);  // no DP registration
}

// ---- Other tasks ----------------------------------------------------------------------------------------------

TEST_F(EventThreads, OtherTasksRunOnTheSpTaskThreadInOrderAndAreReadWhenTheyRun) {
    set_event_message(kEventSp, kQueue, kSpMessage);
    ucode().hold = true;
    start();
    plant_task(task_address(0), OSTask::kTypeAudio, 0x8000A000);
    plant_task(task_address(1), OSTask::kTypeAudio, 0x8000B000);
    submit_rsp_task(rdram_, task_address(0));
    submit_rsp_task(rdram_, task_address(1));
    // Once the first run is recorded and held, the second task cannot have started, so changing
    // its record is certain to come before it is read.
    ASSERT_TRUE(ucode().wait_runs(1));
    // The second task is still queued: the SP Task Thread reads it only when it runs it.
    kiln::write32(rdram_, task_address(1) + OSTask::kDataPtr, 0x8000BB00);
    ucode().release(2);

    EXPECT_EQ(wait_message(kQueue), kSpMessage);
    EXPECT_EQ(wait_message(kQueue), kSpMessage);
    const auto runs = ucode().all();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].data, 0x8000A000u);
    EXPECT_EQ(runs[1].data, 0x8000BB00u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.type, OSTask::kTypeAudio);
        EXPECT_EQ(run.ucode, kUcodeText);
        EXPECT_EQ(run.thread_name, "SP Task Thread");
        EXPECT_NE(run.thread, std::this_thread::get_id());
        EXPECT_NE(run.thread, gfx_thread());
    }
    EXPECT_TRUE(RecordingRenderer::calls_of(Kind::display_list).empty());
}

TEST_F(EventThreads, AGraphicsTaskIsNotHeldUpByARunningAudioTask) {
    set_event_message(kEventSp, kQueue, kSpMessage);
    // DP goes to its own queue, so kQueue carries SP messages alone. While the audio run is held,
    // the first of them can belong to no task but the graphics one.
    set_event_message(kEventDp, kOtherQueue, kDpMessage);
    ucode().hold = true;
    start();
    plant_task(task_address(0), OSTask::kTypeAudio, 0x8000A000);
    plant_task(task_address(1), OSTask::kTypeGraphics, 0x80123400);
    submit_rsp_task(rdram_, task_address(0));
    ASSERT_TRUE(ucode().wait_runs(1));
    submit_rsp_task(rdram_, task_address(1));
    EXPECT_TRUE(RecordingRenderer::wait_for(Kind::display_list, 1)) << "the display list waited for the audio task";
    EXPECT_EQ(wait_message(kQueue), kSpMessage);  // the graphics task's
    EXPECT_EQ(wait_message(kOtherQueue), kDpMessage);
    ucode().release();
    EXPECT_EQ(wait_message(kQueue), kSpMessage);  // the audio task's
}

TEST_F(EventThreads, JoiningRunsTheTasksQueuedBeforeIt) {
    // Five runs of 3 ms take about 15 ms, far longer than submitting them, so tasks are still
    // waiting when the join begins. The data pointers end in 0 to 4, which shows that none was
    // dropped or reordered.
    ucode().delay = milliseconds(3);
    start();
    for (int i = 0; i < 5; ++i) {
        plant_task(task_address(i), OSTask::kTypeAudio, 0x8000A000 + static_cast<uint32_t>(i));
        submit_rsp_task(rdram_, task_address(i));
    }
    join_event_threads();
    const auto runs = ucode().all();
    ASSERT_EQ(runs.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(runs[i].data, 0x8000A000u + i);
}

TEST_F(EventThreads, ATaskWithoutMicrocodeEndsTheProgram) {
    // The runtime ends the whole process on this error, so the threads are started inside a child
    // whose exit code and error output can be examined.
    const auto result = kiln::testing::run_in_child([&] {
        start();
        plant_task(task_address(0), 7, 0x8000A000);
        submit_rsp_task(rdram_, task_address(0));
        // Keeps the child alive while the SP Task Thread reaches the task and ends the process;
        // the sleep is not meant to run its length.
        std::this_thread::sleep_for(std::chrono::seconds(30));
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr("No registered RSP ucode for 7 (returned `nullptr`)\n"
                                      "Failed to execute task type: 7\n"
                                      "Exiting with exit status '1'. Function task_thread_func, at file "));
}

// ---- Set-up and shut-down ----------------------------------------------------------------------------------

TEST_F(EventThreads, ARendererThatCannotBeSetUpIsReportedAndNoViThreadStarts) {
    const std::string prefix = "An error has been encountered on startup: ";
    const std::string drivers = "\nPlease make sure your GPU drivers and your OS are up to date.";
    const struct {
        uint32_t code;
        std::string report;  // empty: nothing reported
    } cases[] = {
        {1, prefix + "Failed to load dynamic libraries. Make sure the DLLs are next to the kiln executable."},
        {2, prefix + "Vulkan is not supported on this platform. Please select a different graphics API."},
        {3, prefix + "Unable to initialize Vulkan." + drivers},
        {4, prefix + "Unable to find compatible graphics device." + drivers},
        {5, ""},
        {0, ""},  // a context that is not valid yet claims success
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RecordingRenderer::reset();
        {
            std::lock_guard lock(g_errors_mutex);
            g_errors.clear();
        }
        // An invalid context is what makes the set-up fail; setup_result just selects the report.
        // That is why the last case, with code 0, still throws but reports nothing.
        RecordingRenderer::script().valid = false;
        RecordingRenderer::script().setup_result = c.code;
        RecordingRenderer::script().chosen_api = renderer::api_vulkan;
        try {
            start();
            ADD_FAILURE() << "init_events returned";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to initialize the renderer");
        }
        // Ticks are about 16.7 ms apart, so 40 ms spans two of them. A VI Thread started by
        // mistake would have called back or left an action in the queue by then.
        std::this_thread::sleep_for(milliseconds(40));
        EXPECT_EQ(events_detail::pending_gfx_actions(), 0u) << "the VI Thread ran";
        EXPECT_EQ(g_vi_callbacks.load(), 0);
        // Needed even though init_events threw: the next round starts the threads again, and the
        // recorded calls are final only after the join.
        join_event_threads();
        if (c.report.empty()) {
            EXPECT_TRUE(errors().empty());
        } else {
            EXPECT_THAT(errors(), ElementsAre(c.report));
        }
        // The context was deleted on the Gfx Thread and nothing else was asked of it.
        const auto calls = RecordingRenderer::calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].kind, Kind::created);
        EXPECT_EQ(calls[1].kind, Kind::destroyed);
        EXPECT_EQ(calls[1].thread, calls[0].thread);
    }
}

TEST_F(EventThreads, AFactoryThatReturnsNothingCountsAsAFailedSetUp) {
    RecordingRenderer::script().factory_returns_null = true;
    EXPECT_THROW(start(), std::runtime_error);
    // Read without a join, so the report must have been made before init_events threw.
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Unable to initialize")));
}

TEST_F(EventThreads, TheContextIsBuiltFromTheConfigurationAndInitialisedBeforeInitEventsReturns) {
    renderer::GraphicsConfig config;
    config.developer_mode = true;
    renderer::set_graphics_config(config);
    {
        std::lock_guard lock(g_init_mutex);
        g_init_order.clear();
    }
    set_event_callbacks({.vi_callback = count_vi, .gfx_init_callback = [] { note_init("gfx init"); }});
    // Replaces the callbacks from SetUp, so kiln::rsp_init is not called here; the test submits no
    // task that would need it.
    set_rsp_callbacks({.init = [] { note_init("rsp init"); }, .run_task = kiln::run_rsp_task});
    start();
    {
        // Checked straight after start() with no waiting, so both callbacks must have finished
        // before init_events returned, in this order.
        std::lock_guard lock(g_init_mutex);
        EXPECT_THAT(g_init_order, ElementsAre("gfx init", "rsp init"));
    }
    const auto created = RecordingRenderer::calls_of(Kind::created);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(created[0].developer_mode);
    EXPECT_EQ(created[0].window.window, &window_object_);
    EXPECT_EQ(created[0].window.thread_id, 42u);
    EXPECT_NE(created[0].thread, std::this_thread::get_id());
    EXPECT_EQ(created[0].thread_name, "Gfx Thread");
}

TEST_F(EventThreads, AfterAScreenUpdateTheDisplaysRateAndTheResolutionScaleAreKept) {
    RecordingRenderer::script().display_refresh_rate = 144;
    RecordingRenderer::script().resolution_scale = 3.0f;
    start();
    // Waits for two updates because a recorded call may still be in progress. The Gfx Thread
    // handles one action at a time, so the second call shows that the first update is complete and
    // its values are stored.
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::update_screen, 2));
    EXPECT_EQ(renderer::get_display_refresh_rate(), 144u);
    EXPECT_EQ(renderer::get_resolution_scale(), 3.0f);
}

TEST_F(EventThreads, JoiningShutsTheRendererDownOnTheGfxThreadAndStopsEveryThread) {
    start();
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::update_screen, 2));
    join_event_threads();
    const auto calls = RecordingRenderer::calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 2].kind, Kind::shutdown);
    EXPECT_EQ(calls.back().kind, Kind::destroyed);
    for (const auto& c : calls) EXPECT_EQ(c.thread, gfx_thread());

    const int ticks = g_vi_callbacks.load();
    // Three tick periods of 16.7 ms fit in this pause, so a VI Thread that survived the join would
    // raise the counter.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(g_vi_callbacks.load(), ticks) << "the VI Thread still runs";
    {
        std::lock_guard lock(g_vi_name_mutex);
        EXPECT_EQ(g_vi_thread_name, "VI Thread");
    }

    // The threads can be brought up again.
    RecordingRenderer::reset();
    start();
    EXPECT_TRUE(RecordingRenderer::wait_for(Kind::update_screen, 1));
}

TEST_F(EventThreads, OnExitTheRendererIsShutDownOnlyAfterTheMainLoopHasFinished) {
    start();
    EXPECT_TRUE(RecordingRenderer::wait_for(Kind::update_screen, 1));
    ASSERT_TRUE(events_detail::vi_thread_running());
    kiln::exit_flag.store(true);
    // The flag alone ends the VI Thread; nothing has joined it.
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (events_detail::vi_thread_running() && Clock::now() < give_up) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_FALSE(events_detail::vi_thread_running()) << "the VI Thread still runs after the exit flag";
    EXPECT_TRUE(RecordingRenderer::calls_of(Kind::shutdown).empty()) << "shut down before the main loop ended";

    // Lets the Gfx Thread go on to the shutdown. After a plain join, as in the test above, no such
    // release is needed.
    kiln::main_loop_finished.release();
    EXPECT_TRUE(RecordingRenderer::wait_for(Kind::shutdown, 1));
    join_event_threads();
    // The flag belongs to the whole process and must be lowered, after the join, or the event
    // threads of later tests would be told to end at once.
    kiln::exit_flag.store(false);
}

TEST_F(EventThreads, StartingTwiceIsRefused) {
    start();
    EXPECT_THROW(start(), std::logic_error);
}

// ---- Configuration -------------------------------------------------------------------------------------------

TEST_F(EventThreads, AConfigurationIsKeptOnlyWhenTheContextAppliesIt) {
    RecordingRenderer::script().update_config = [](const renderer::GraphicsConfig& o,
                                                   const renderer::GraphicsConfig& n) {
        return o.res_option != n.res_option;  // the context compares only the resolution
    };
    start();
    // The configuration is read when the update is handled, so each change waits for the one before.
    renderer::GraphicsConfig config;
    config.res_option = 1;
    renderer::set_graphics_config(config);  // applied
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::update_config, 1));
    config.msaa_option = 2;
    renderer::set_graphics_config(config);  // same resolution: not applied
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::update_config, 2));
    // msaa_option is still 2 in this copy, so the third update compares the kept resolution 1 and
    // msaa 0 with the new resolution 2 and msaa 2.
    config.res_option = 2;
    renderer::set_graphics_config(config);
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::update_config, 3));
    const auto updates = RecordingRenderer::calls_of(Kind::update_config);
    EXPECT_EQ(updates[0].old_config.res_option, 0u);
    EXPECT_EQ(updates[0].new_config.res_option, 1u);
    EXPECT_EQ(updates[1].old_config.res_option, 1u);
    EXPECT_EQ(updates[1].new_config.msaa_option, 2u);
    // The second change was not applied, so the kept copy is still the first.
    EXPECT_EQ(updates[2].old_config.res_option, 1u);
    EXPECT_EQ(updates[2].old_config.msaa_option, 0u);
    EXPECT_EQ(updates[2].new_config.res_option, 2u);
}

// ---- Screen updates and the VI Thread -----------------------------------------------------------------------------

TEST_F(EventThreads, BeforeAGameTheViThreadFeedsPlaceholderFrames) {
    start();
    ASSERT_TRUE(RecordingRenderer::wait_for(Kind::update_screen, 3));
    std::vector<uint32_t> dummies;
    std::vector<uint32_t> origins;
    // Stops at the third screen update, so later ticks do not matter. That three placeholders are
    // seen by then shows that each tick's placeholder reaches the renderer before its screen
    // update.
    for (const auto& c : RecordingRenderer::calls()) {
        if (c.kind == Kind::dummy_workload) dummies.push_back(c.framebuffer);
        if (c.kind == Kind::update_screen) origins.push_back(c.regs.origin);
        if (origins.size() == 3) break;
    }
    EXPECT_THAT(dummies, ElementsAre(0x80700000u, 0x80725800u, 0x80700000u));
    // Origins lag one tick behind. The first is 0 because nothing was computed before it; the
    // second is the first placeholder, 0x80700000 without its 0x80000000 base, plus 0x280; the
    // third comes from 0x80725800 in the same way.
    EXPECT_THAT(origins, ElementsAre(0u, 0x00700280u, 0x00725A80u));
}

TEST_F(EventThreads, AScreenUpdateHandsItsRegistersToTheRenderer) {
    start();
    ViRegisters regs;
    regs.status = 0x3216;
    regs.origin = 0x00123456;
    regs.width = 0x280;
    regs.y_scale = 0x800;
    events_detail::post_gfx_action(ScreenUpdateAction{regs});
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    bool seen = false;
    while (!seen && Clock::now() < give_up) {
        // The VI Thread posts its own updates meanwhile, so the position of this one is unknown
        // and every recorded update is searched for equal registers.
        for (const auto& c : RecordingRenderer::calls_of(Kind::update_screen)) seen = seen || c.regs == regs;
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_TRUE(seen);
}

// The largest tick number whose grid time is at or before t.
uint64_t grid_index(std::chrono::nanoseconds t) {
    // A first estimate, which the loops below correct because grid times are rounded down. At
    // 16666 microseconds the estimate is 999960 / 1000000 = 0, yet grid_time(1) is 16666, so the
    // index rises to 1. The time must not be negative, as it is cast to unsigned.
    uint64_t i =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count()) * 60 / 1'000'000;
    while (events_detail::ViPacer::grid_time(i + 1) <= t) ++i;
    while (i > 0 && events_detail::ViPacer::grid_time(i) > t) --i;
    return i;
}

TEST_F(EventThreads, ViTicksNeverShareASixtiethOfASecond) {
    const auto before = time_since_start();
    start();
    std::this_thread::sleep_for(milliseconds(250));
    // Joined before the end time is taken, so every counted tick lies between the two times.
    join_event_threads();
    const auto after = time_since_start();
    const int ticks = g_vi_callbacks.load();
    // About 15 ticks fit in 250 ms; asking for just 2 tolerates a busy machine. The upper bound
    // adds 1 because both end intervals count: indices 10 to 25 would allow 16 ticks.
    EXPECT_GE(ticks, 2);
    // Every tick fired in a grid interval of its own between the two times: no ticks replayed.
    EXPECT_LE(static_cast<uint64_t>(ticks), grid_index(after) - grid_index(before) + 1);
}

// ---- Registrations --------------------------------------------------------------------------------------------

TEST_F(EventThreads, OnlyTheSpSiAiAndDpEventNumbersRegister) {
    set_event_message(kEventSi, kQueue, 0x51);
    // The other numbers point at kOtherQueue with a value of their own. If one were taken for SI,
    // it would displace the registration on kQueue or leave 0xEE in the other queue.
    for (uint32_t event = 0; event < 16; ++event) {
        if (event == kEventSp || event == kEventSi || event == kEventAi || event == kEventDp) continue;
        set_event_message(event, kOtherQueue, 0xEE);
    }
    send_si_message();
    EXPECT_EQ(receive(kQueue), 0x51u);
    // A queue of 0 clears the registration.
    set_event_message(kEventSi, 0, 0x52);
    send_si_message();
    EXPECT_EQ(receive(kQueue), std::nullopt);
    EXPECT_EQ(receive(kOtherQueue), std::nullopt);
}

TEST_F(EventThreads, TheEventEntryRegistersFromTheGamesArguments) {
    kiln::testing::TestContext ctx;
    // The arguments are event, queue and message. SI is used because send_si_message can raise it
    // from the test itself, with no event thread running.
    kiln::call(rdram_, ctx, osSetEventMesg_kiln, {kEventSi, kOtherQueue, 0x77});
    send_si_message();
    EXPECT_EQ(receive(kOtherQueue), 0x77u);
}

// ---- Task submission by the game -------------------------------------------------------------------------------

class WorkingFolder {
public:
    // The dump is written to the current folder, so the test moves into one of its own. The
    // process id in the name keeps test programs running side by side apart.
    WorkingFolder() : old_(std::filesystem::current_path()) {
        path_ = std::filesystem::temp_directory_path() / ("quasar_events_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    // Leaves the folder before deleting it, so the process is never left standing in a folder that
    // is gone.
    ~WorkingFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path old_;
    std::filesystem::path path_;
};

// start() is not called on purpose: with no Gfx Thread the submitted tasks stay in the queue,
// where take_gfx_action can fetch them.
TEST_F(EventThreads, StartGoSubmitsTheTaskAndWritesARequestedRamDumpOnce) {
    WorkingFolder folder;
    kiln::write32(rdram_, 0x80000000, 0x11223344);
    // The last word of the 8 MB: 0x807FFFFC + 4 is 0x80800000, and the dump must be 0x800000 bytes
    // long. Marking both ends and the word just past them shows that the range is exact.
    kiln::write32(rdram_, 0x807FFFFC, 0xAABBCCDD);
    kiln::write32(rdram_, 0x80800000, 0x55555555);  // beyond the game's 8 MB
    plant_task(task_address(0), OSTask::kTypeGraphics, 0x8012A000);
    kiln::testing::TestContext ctx;

    request_ram_dump();
    kiln::call(rdram_, ctx, osSpTaskStartGo_kiln, {task_address(0)});
    const auto dump = folder.path() / "ramdump8012A000.bin";
    ASSERT_TRUE(std::filesystem::exists(dump));
    EXPECT_EQ(std::filesystem::file_size(dump), 0x800000u);
    const auto bytes = [&] {
        std::FILE* f = std::fopen(dump.c_str(), "rb");
        std::vector<uint8_t> b(0x800000);
        EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
        std::fclose(f);
        return b;
    }();
    // The dump holds the bytes in the guest's order, most significant first, whatever the host's
    // layout of the memory.
    EXPECT_THAT(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), ElementsAre(0x11, 0x22, 0x33, 0x44));
    EXPECT_THAT(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), ElementsAre(0xAA, 0xBB, 0xCC, 0xDD));

    // Removed so that a file found after the second call could only be a new dump; the request
    // must have been used up by the first.
    std::filesystem::remove(dump);
    kiln::call(rdram_, ctx, osSpTaskStartGo_kiln, {task_address(0)});
    EXPECT_FALSE(std::filesystem::exists(dump));

    // Both tasks went to the Gfx Thread's queue.
    GfxAction action;
    for (int i = 0; i < 2; ++i) {
        // A timeout of zero is enough, because each call queued its task before it returned.
        ASSERT_TRUE(events_detail::take_gfx_action(action, std::chrono::microseconds(0)));
        EXPECT_EQ(std::get<SpTaskAction>(action).task.data_ptr(), 0x8012A000u);
    }
}

}  // namespace
}  // namespace quasar::test
