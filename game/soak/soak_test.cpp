// The whole game on the synthetic cartridge, in one process: the runtime's game start loads the
// cartridge's code section and calls the entry; every routine of the game runs as written on the
// emulated OS. Stand-ins only where no part of the game exists: the renderer (a recording render
// context that reports every graphics task done), the controllers (the soak's own button script) and
// the audio output (samples are dropped).
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "function_table.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/rdram.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/recording_renderer.hpp"
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "lumo/interpreter.hpp"
#include "lumo/state.hpp"
#include "platform/testing/log_capture.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"
#include "quasar/threads.hpp"
#include "rsp/n_aspMain.hpp"
#include "system/host_hooks.hpp"
#include "testing/cartridge.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;
using quasar::test::RecordingRenderer;

constexpr const char* kGameId = "soak.game";
constexpr const char* kModGameId = "soak";

uint32_t frame_limit = 600;
std::atomic<uint32_t> frames{0};
uint32_t last_top_frames = ~0u;

// The renderer's display-list interpreter run over a frame's list as the game left it: frames
// submitted, draws recorded, and warnings of unknown or unreadable commands.
uint8_t* rdram_base = nullptr;
std::string interpret(uint32_t list) {
    class Sink final : public Lumo::FrameSink {
    public:
        Lumo::Workload& beginWorkload(uint64_t id) override {
            workload.begin(id);
            return workload;
        }
        void submitWorkload(Lumo::Workload& submitted) override {
            ++frames;
            draws += submitted.drawCallCount;
        }
        Lumo::Workload workload;
        uint32_t frames = 0;
        uint32_t draws = 0;
    } sink;
    platform::testing::LogCapture log(platform::log::Level::Warning);
    uint32_t mi_interrupt = 0;
    Lumo::State state(Lumo::RDRAMView(rdram_base, 8u << 20), &mi_interrupt, [] {});
    Lumo::Interpreter interpreter;
    interpreter.setState(&state);
    state.setFrameSink(&sink);
    state.rsp->reset();
    interpreter.startTaskWithDialect(Lumo::GBIType::F3DEX2);
    interpreter.processDisplayLists(list & 0x1FFFFFFFu);
    size_t warnings = 0;
    std::string first;
    for (const auto& entry : log.entries()) {
        if (entry.channel != platform::log::Channel::Render) continue;
        if (warnings++ == 0) first = entry.message;
    }
    return "frames " + std::to_string(sink.frames) + ", draws " + std::to_string(sink.draws) + ", commands " +
           std::to_string(interpreter.commandsThisTask) + ", warnings " + std::to_string(warnings) + " " + first;
}
void soak_yield(uint8_t* rdram, RegisterContext*) {
    if (quasar::get_current_thread() == kMainThread) {
        const uint32_t top_frames = kiln::read32(rdram, kTopModeState + 4);
        if (top_frames != last_top_frames) {
            last_top_frames = top_frames;
            const uint32_t f = ++frames;
            if (f % 100 == 0) {
                const auto lists = RecordingRenderer::calls_of(quasar::test::RendererCall::Kind::display_list);
                if (!lists.empty())
                    std::fprintf(stderr, "frame %u: %s\n", f,
                                 interpret(lists.back().task.words[OSTask::kDataPtr / 4]).c_str());
            }
            if (f % 100 == 0)
                std::fprintf(stderr, "frame %u top %u sub %u\n", f, kiln::read32(rdram, kTopModeState + 12),
                             kiln::read32(rdram, kSubModeState + 12));
            if (f >= frame_limit) kiln::quit();
        }
    }
    quasar::dequeue_external_messages(rdram);
    const int32_t priority = quasar::get_thread_priority(rdram, 0);
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::set_thread_priority(rdram, 0, priority);
}

kiln::RspUcodeFunction* microcode(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? &rsp::n_aspMain : nullptr;
}

bool neutral_input(int, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0;
    *y = 0;
    return true;
}
kiln::ConnectedDeviceInfo one_controller(int port) { return {port == 0 ? 1u : 0u, 0u}; }

void run(const fs::path& app) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    kiln::set_app_folder(fs::path(app));
    register_code_section();
    kiln::testing::write_file(app / (std::string(kGameId) + ".z64"), image);
    kiln::GameEntry entry{};
    entry.rom_hash = XXH3_64bits(image.data(), image.size());
    entry.internal_name = "HarrowmarkCF";
    entry.display_name = "Soak";
    entry.game_id = kGameId;
    entry.mod_game_id = kModGameId;
    entry.save_type = 1;
    entry.entry_address = kiln::sext32(kGameEntry);
    entry.entry_func = game_entry;
    kiln::register_game(entry);
    set_host_hook(HostHook::YieldBusyLoop, soak_yield);

    RecordingRenderer::reset();
    std::vector<std::string> args{"harrowmark", "--game", kModGameId};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    kiln::StartConfiguration config;
    config.argc = static_cast<int>(args.size());
    config.argv = argv.data();
    config.project_version = kiln::Version{0, 1, 11, ""};
    config.rsp.get_rsp_microcode = microcode;
    config.renderer.create_render_context = [](uint8_t* rdram, kiln::WindowHandle window, bool developer) {
        rdram_base = rdram;
        return RecordingRenderer::factory(rdram, window, developer);
    };
    config.input.get_input = neutral_input;
    config.input.get_connected_device_info = one_controller;
    static int gfx_data = 0;
    config.gfx = {[]() -> void* { return &gfx_data; },
                  [](void* data) {
                      return kiln::WindowHandle{data, 1};
                  },
                  [](void*) {}};
    kiln::start(config);
}

TEST(Soak, TheGameRunsOnTheCartridge) {
    kiln::testing::ScratchFolder app{"game_soak"};
    const kiln::testing::ChildResult result = kiln::testing::run_in_child([&] {
        alarm(170);
        run(app.path());
        std::printf("frames=%u\n", frames.load());
    });
    std::fprintf(stderr, "%s\n%s\n", result.out.c_str(), result.err.substr(0, 6000).c_str());
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    ASSERT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace game
