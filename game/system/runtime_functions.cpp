// The compiler run-time routines' entries of the game's function table. They fill 0x80113D10 to
// 0x80114498 at the end of the code, so each ROM size runs to the next routine's address.
#include "function_table.hpp"
// Its part of that header: system_runtime_functions.

#include <array>

#include "system/compiler_rt.hpp"

namespace game {

namespace {

constexpr std::array kRuntimeFunctions = {
    FunctionListEntry{0x80113D10, lib_cmp64, 0x40},        FunctionListEntry{0x80113D50, lib_i64_to_float, 0xC0},
    FunctionListEntry{0x80113E10, lib_u64_divmod_a, 0x20}, FunctionListEntry{0x80113E30, lib_u64_divmod_core, 0x640},
    FunctionListEntry{0x80114470, lib_u64_divmod_b, 0x28},
};

}  // namespace

std::span<const FunctionListEntry> system_runtime_functions() { return kRuntimeFunctions; }

}  // namespace game
