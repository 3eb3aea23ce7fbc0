#include "kiln/save.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The semaphore header relies on the queue header for its macros.
#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/rdram.hpp"
#include "kiln/safe_file.hpp"
#include "platform/log.hpp"
#include "quasar/services.hpp"

namespace kiln {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kQuietMicroseconds = 10'000;
constexpr int kMaxRequestsPerWrite = 129;

constexpr const char* kWriteFailedMessage =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

// The save mutex guards the buffer and everything that describes it. Changes bump `generation`;
// `written_generation` is the generation the file on disk holds.
std::mutex save_mutex;
std::vector<uint8_t> save_buffer;
uint32_t save_type = static_cast<uint32_t>(SaveType::None);
fs::path save_path;
uint64_t generation = 0;
uint64_t written_generation = 0;
save_testing::WriteHook write_hook;

// Taken around every file write and every switch of file, so a write never lands in the file it was
// not taken for, and a switch never drops changes the old file lacks. Always taken before save_mutex.
std::mutex file_mutex;

moodycamel::LightweightSemaphore write_requests;
std::atomic<bool> stop_requested{false};
// True while a writer thread takes the requests. The game's threads outlive the runtime's shutdown,
// so a change can still arrive once the writer has stopped; with nobody left to take it, the thread
// that made it writes it itself.
std::atomic<bool> writer_running{false};

// Guards the writer thread's handle against init_saves and join_save_thread on different threads.
std::mutex writer_mutex;
std::thread writer;

fs::path make_save_path(const std::string& subfolder, const std::string& name) {
    fs::path path = get_app_folder() / "saves";
    if (!subfolder.empty()) path /= subfolder;
    path /= name + ".bin";
    return path;
}

// Reads the file at `path` (or its backup) into a buffer of `size` bytes; bytes past the file's end,
// or all of them without a file, are zero.
std::vector<uint8_t> read_save_file(const fs::path& path, size_t size) {
    std::vector<uint8_t> data(size, 0);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        platform::log::warn(platform::log::Channel::Runtime, "Could not create the save folder {}: {}",
                            path.parent_path().string(), ec.message());
    }
    std::ifstream in;
    open_input_file_with_backup(in, path, std::ios::in | std::ios::binary);
    if (in.good() && size > 0) in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
    return data;
}

// Writes the buffer as it is now. Holds file_mutex. Reports a failure; the changes then stay pending.
bool write_save_file_locked() {
    std::vector<uint8_t> snapshot;
    fs::path path;
    uint64_t snapshot_generation;
    save_testing::WriteHook hook;
    {
        std::lock_guard lock(save_mutex);
        if (save_path.empty()) return true;
        snapshot = save_buffer;
        path = save_path;
        snapshot_generation = generation;
        hook = write_hook;
    }
    if (hook) hook(snapshot);
    if (!write_file_safely(path, std::span<const uint8_t>(snapshot))) {
        quasar::report_error(kWriteFailedMessage);
        return false;
    }
    std::lock_guard lock(save_mutex);
    // A switch of file resets the counts under file_mutex, which this write holds, so the snapshot's
    // generation still belongs to this path.
    written_generation = std::max(written_generation, snapshot_generation);
    return true;
}

bool has_pending_changes() {
    std::lock_guard lock(save_mutex);
    return generation != written_generation;
}

bool flush_locked() { return !has_pending_changes() || write_save_file_locked(); }

void write_save_file() {
    std::lock_guard file_lock(file_mutex);
    write_save_file_locked();
}

// Loads a file into the buffer as the new current save, once the old one is on disk.
void switch_to(fs::path path, uint32_t type) {
    const size_t size = save_type_size(type);
    std::vector<uint8_t> data = read_save_file(path, size);
    std::lock_guard lock(save_mutex);
    save_buffer = std::move(data);
    save_type = type;
    save_path = std::move(path);
    written_generation = generation;  // the buffer now equals the file
}

void save_write_thread() {
    while (!stop_requested.load(std::memory_order_acquire)) {
        if (!write_requests.wait(kQuietMicroseconds)) continue;
        int taken = 1;
        while (taken < kMaxRequestsPerWrite && !stop_requested.load(std::memory_order_acquire) &&
               write_requests.wait(kQuietMicroseconds)) {
            ++taken;
        }
        write_save_file();
    }
}

}  // namespace

size_t save_type_size(uint32_t type) {
    switch (static_cast<SaveType>(type)) {
        case SaveType::Eeprom4k:
            return 512;
        case SaveType::Eeprom16k:
            return 2048;
        case SaveType::Sram:
            return 0x8000;
        case SaveType::Flashram:
        case SaveType::SramOrFlashram:
            return 0x20000;
        case SaveType::None:
            break;
    }
    return 0;
}

bool save_type_allows_sram(uint32_t type) {
    return type == static_cast<uint32_t>(SaveType::Sram) || type == static_cast<uint32_t>(SaveType::SramOrFlashram);
}

bool sram_allowed() {
    std::lock_guard lock(save_mutex);
    return save_type_allows_sram(save_type);
}

void init_saves(uint8_t* /*rdram*/) {
    const GameEntry& game = current_game_entry();
    const std::string& game_id = game.game_id;
    const uint32_t type = game.save_type;
    {
        std::lock_guard file_lock(file_mutex);
        flush_locked();
        if (is_plain_file_name(game_id)) {
            switch_to(make_save_path({}, game_id), type);
        } else {
            quasar::report_error(("The game id \"" + game_id + "\" cannot name a save file.").c_str());
            std::lock_guard lock(save_mutex);
            save_buffer.assign(save_type_size(type), 0);
            save_type = type;
            save_path.clear();
            written_generation = generation;
        }
    }
    std::lock_guard lock(writer_mutex);
    if (!writer.joinable()) {
        stop_requested.store(false, std::memory_order_release);
        writer = std::thread(save_write_thread);
        writer_running.store(true);
    }
}

bool change_save_file(const std::string& subfolder, const std::string& name) {
    if (!is_plain_file_name(name) || (!subfolder.empty() && !is_plain_file_name(subfolder))) {
        quasar::report_error(("Refused to switch to the save file \"" + name + "\" in \"" + subfolder +
                              "\": names must be plain file names inside the saves folder.")
                                 .c_str());
        return false;
    }
    std::lock_guard file_lock(file_mutex);
    // A failed write keeps the changes in the buffer, which the new file's contents are about to
    // replace; staying on the old file keeps them for the next attempt.
    if (!flush_locked()) return false;
    uint32_t type;
    {
        std::lock_guard lock(save_mutex);
        type = save_type;
    }
    switch_to(make_save_path(subfolder, name), type);
    return true;
}

fs::path get_save_file_path() {
    std::lock_guard lock(save_mutex);
    return save_path;
}

void save_write(uint8_t* rdram, int64_t dram_address, size_t offset, size_t size) {
    size = std::min(size, rdram_room(dram_address));
    const uint64_t dram = static_cast<uint64_t>(dram_address);
    {
        std::lock_guard lock(save_mutex);
        const size_t count = offset < save_buffer.size() ? std::min(size, save_buffer.size() - offset) : 0;
        if (count == 0) return;
        for (size_t i = 0; i < count; ++i) save_buffer[offset + i] = read8(rdram, dram + i);
        ++generation;
    }
    // The change is counted before the writer's state is read, and join_save_thread clears that
    // state before its final flush (both sequentially consistent): either the flush sees this
    // change, or this thread sees the writer gone and writes the change itself.
    if (writer_running.load()) {
        write_requests.signal();
    } else {
        flush_save_file();
    }
}

void save_read(uint8_t* rdram, int64_t dram_address, size_t offset, size_t size) {
    size = std::min(size, rdram_room(dram_address));
    const uint64_t dram = static_cast<uint64_t>(dram_address);
    std::lock_guard lock(save_mutex);
    const size_t count = offset < save_buffer.size() ? std::min(size, save_buffer.size() - offset) : 0;
    for (size_t i = 0; i < count; ++i) write8(rdram, dram + i, save_buffer[offset + i]);
    for (size_t i = count; i < size; ++i) write8(rdram, dram + i, 0);
}

bool flush_save_file() {
    std::lock_guard file_lock(file_mutex);
    return flush_locked();
}

void join_save_thread() {
    {
        std::lock_guard lock(writer_mutex);
        writer_running.store(false);
        if (writer.joinable()) {
            stop_requested.store(true, std::memory_order_release);
            writer.join();
        }
    }
    flush_save_file();
}

namespace save_testing {
void set_write_hook(WriteHook hook) {
    std::lock_guard lock(save_mutex);
    write_hook = std::move(hook);
}
bool writer_stopping() { return stop_requested.load(std::memory_order_acquire); }
}  // namespace save_testing

}  // namespace kiln
