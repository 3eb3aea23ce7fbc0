// Redirecting a host function of the game to other host code: its first bytes are overwritten with
// `mov rax, imm64; jmp rax` (12 bytes). Game code is built with every function aligned to 16 bytes, so
// each entry owns at least the 16 bytes that are saved before and restored after a replacement.
//
// Runs on the thread that loads mods, before any game thread runs. Other host threads may be running
// code on the same pages, so the pages stay executable while they are writable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kiln/register_context.hpp"

namespace kiln::mods {

constexpr size_t kHostJumpSize = 12;
constexpr size_t kSavedHostCodeSize = 16;

// Writes `bytes` at `at`, making every page they touch writable for the write and read-execute after
// it. False when a protection cannot be changed (nothing is written then).
bool write_host_code(void* at, std::span<const uint8_t> bytes);
// Overwrites the start of `function` with a jump to `target`.
bool write_host_jump(TranslatedFunction* function, const void* target);

}  // namespace kiln::mods
