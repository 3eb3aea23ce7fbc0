// The cartridge's save memory: a host buffer that a writer thread mirrors into one file per game.
//
// The file is the raw save image, exactly the save type's size, at <app folder>/saves/[subfolder/]
// <name>.bin, written through the crash-safe writer (the old file stays as ".bak"). Accesses from the
// game only touch the buffer and wake the writer; the writer waits until the game has been quiet for
// 10 ms (or 129 accesses have piled up) and then writes the whole buffer once.
//
// No change is lost: each change bumps a generation count and the file's generation is recorded
// after each successful write, so a switch of file first writes what the old file still lacks, and
// join_save_thread writes what the writer's last pass did not take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace kiln {

// The save medium of a game (GameEntry::save_type).
enum class SaveType : uint32_t {
    None = 0,
    Eeprom4k = 1,        // 512 bytes
    Eeprom16k = 2,       // 2048 bytes
    Sram = 3,            // 32 KB
    Flashram = 4,        // 128 KB
    SramOrFlashram = 5,  // 128 KB
};

// Save buffer size of a save type; any unknown value gives 0.
size_t save_type_size(uint32_t save_type);
// Whether the save type's memory is reached through PI DMA (Sram and SramOrFlashram).
bool save_type_allows_sram(uint32_t save_type);
// The same for the save memory set up by the last init_saves (false before any).
bool sram_allowed();

// At every game start: sets the path from the current game's id, sizes the buffer for its save
// type, reads the file (or its backup; zeros without either) and starts the writer thread when it is
// not running. Pending changes of an earlier game are written to their own file first.
void init_saves(uint8_t* rdram);

// Switches to <app folder>/saves/<subfolder>/<name>.bin (no subfolder when it is empty) while the
// game runs: changes the old file still lacks are written to it first, then the new file is read into
// the buffer. A name or subfolder that is not a single plain file-name component (empty name, "." or
// "..", a separator, a drive or root) is refused with an error report: false, and nothing changes.
bool change_save_file(const std::string& subfolder, const std::string& name);

// The current save file's path (a copy); empty before init_saves.
std::filesystem::path get_save_file_path();

// Game accesses (through do_dma, or directly): copy between RDRAM at the sign-extended N64 address
// and the save buffer at `offset`. Bytes past the buffer's end read as zeros and are dropped when
// written; the RDRAM side stays inside the RDRAM window. A write that changed the buffer wakes the
// writer, or, when no writer runs, writes the file at once.
void save_write(uint8_t* rdram, int64_t dram_address, size_t offset, size_t size);
void save_read(uint8_t* rdram, int64_t dram_address, size_t offset, size_t size);

// Writes the buffer now when it holds changes the file lacks; false when that write failed (the
// error has been reported and the changes stay pending).
bool flush_save_file();

// At shutdown, once the game is to end: stops the writer (within 10 ms when idle), joins it and then
// writes any change it had not taken yet, so pending save data reaches the disk before the process
// ends. From then on until the next init_saves, save_write writes each change to the file itself on
// the calling game thread, so a change the game makes during shutdown is not lost either. Safe to
// call when no writer was started; a later init_saves starts a new one.
void join_save_thread();

namespace save_testing {
// Called with the buffer's snapshot just before each file write (on the writing thread, with no
// save lock held, so the hook may change the buffer meanwhile). Empty (the default) disables it.
using WriteHook = std::function<void(std::span<const uint8_t> snapshot)>;
void set_write_hook(WriteHook hook);
// True once join_save_thread has asked the writer to stop.
bool writer_stopping();
}  // namespace save_testing

}  // namespace kiln
