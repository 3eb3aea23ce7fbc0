// The RSP as the OS emulation runs it: its data memory, its initialisation and the run of one
// non-graphics task on translated microcode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "quasar/os_task.hpp"

namespace kiln {

constexpr size_t kDmemSize = 0x1000;
constexpr uint32_t kDmemTaskOffset = 0xFC0;     // the current task record
constexpr uint32_t kDmemUcodeDataSize = 0xF80;  // microcode data copied to offset 0

// The RSP's 4 KB data memory, shared with the translated microcode. Kept in RDRAM's order: 32-bit
// words in host order, so byte i of the RSP's view is at index i ^ 3. Single user: the SP Task Thread.
uint8_t* dmem();

// Fills the vector unit's reciprocal and inverse-square-root tables. Called once by the Gfx Thread
// before it handles tasks.
void rsp_init();
// 512 entries each, valid after rsp_init.
const std::array<uint16_t, 512>& rsp_reciprocal_table();
const std::array<uint16_t, 512>& rsp_inverse_sqrt_table();

// Runs one task: loads the task record and the microcode data into DMEM and calls the host's
// microcode for it. False, with a message on stderr, when the host has no microcode for the task's
// type or the microcode ends abnormally (exit reason other than 1).
bool run_rsp_task(uint8_t* rdram, const OSTask& task);

}  // namespace kiln
