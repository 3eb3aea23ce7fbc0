// Callback groups the host hands to the runtime in its start record, and their registration.
// All members are plain function pointers; a null member means "not provided" unless stated
// otherwise, and the runtime tests each one before calling it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quasar/os_task.hpp"

// The emulated thread record; completed by the thread emulation's header.
struct OSThread;

namespace quasar::renderer {
class RendererContext;
}

namespace kiln {

// A native window and the id of the thread that created it. {null, 0xFFFFFFFF} is "no window".
struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0xFFFFFFFFu;

    bool empty() const { return window == nullptr && thread_id == 0xFFFFFFFFu; }
};

// Translated RSP microcode: returns its exit reason, 1 for the normal end of a task.
using RspUcodeFunction = int(uint8_t* rdram, uint32_t ucode_address);

struct RspCallbacks {
    // The microcode that runs a task, or null when there is none for its type. Required as soon as
    // the game submits an RSP task.
    RspUcodeFunction* (*get_rsp_microcode)(const OSTask& task) = nullptr;
};

// Stores the host's microcode lookup (used by run_rsp_task).
void set_rsp_callbacks(const RspCallbacks& callbacks);

}  // namespace kiln

namespace quasar {

struct RendererCallbacks {
    // Mandatory: builds the render context. Called once, on the Gfx Thread.
    std::unique_ptr<renderer::RendererContext> (*create_render_context)(uint8_t* rdram, kiln::WindowHandle window,
                                                                        bool developer_mode) = nullptr;
    // Optional display name of a graphics API (0 automatic, 1 Direct3D 12, 2 Vulkan, 3 Metal).
    std::string (*get_graphics_api_name)(uint32_t api) = nullptr;
};

// The host's window and event pump, used only by kiln::start on the main thread.
struct GfxCallbacks {
    // Prepares the host's window system; the result is handed back to the two others as is.
    void* (*create_gfx)() = nullptr;
    // Makes the window when the host did not pass one in the start record.
    kiln::WindowHandle (*create_window)(void* gfx_data) = nullptr;
    // Pumps window and input events; called every millisecond by the main loop.
    void (*update_gfx)(void* gfx_data) = nullptr;
};

struct ErrorCallbacks {
    // Shows an error to the user; must be safe to call from any thread.
    void (*show_error_message)(const char* text) = nullptr;
};

struct ThreadCallbacks {
    // Name for the host thread that runs an emulated thread.
    std::string (*get_game_thread_name)(const OSThread& thread) = nullptr;
};

// The OS emulation's own RSP pair, registered by the runtime at start: the Gfx Thread initialises the
// RSP once, the SP Task Thread runs every non-graphics task through run_task.
struct RspCallbacks {
    void (*init)() = nullptr;
    bool (*run_task)(uint8_t* rdram, const OSTask& task) = nullptr;
};

// What the OS emulation needs from the runtime core above it. kiln::start registers the runtime's own
// functions before any emulated or event thread exists; tests of the emulation register theirs.
struct RuntimeCallbacks {
    // Runs a new emulated thread's function on the calling host thread, with its stack pointer and
    // argument. Without it a started thread cannot run, which stops the program.
    void (*run_thread_function)(uint8_t* rdram, int32_t entry, int64_t sp, int64_t arg) = nullptr;
    // Whether a game has been chosen; until then the VI Thread keeps the launcher's frames coming and
    // sends the game nothing. Without it no game counts as started.
    bool (*is_game_started)() = nullptr;
};

void set_runtime_callbacks(const RuntimeCallbacks& callbacks);
RuntimeCallbacks get_runtime_callbacks();

void set_renderer_callbacks(const RendererCallbacks& callbacks);
void set_error_callbacks(const ErrorCallbacks& callbacks);
void set_thread_callbacks(const ThreadCallbacks& callbacks);
void set_rsp_callbacks(const RspCallbacks& callbacks);

// The stored groups (copies). Registered once at start, before any runtime thread exists.
ThreadCallbacks get_thread_callbacks();
RspCallbacks get_rsp_callbacks();

}  // namespace quasar
