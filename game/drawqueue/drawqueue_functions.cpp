// The draw queues' entries of the game's function table. ROM sizes run from each routine's address
// to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: drawqueue_functions.

#include <array>

#include "drawqueue/draw_queues.hpp"

namespace game {

namespace {

constexpr std::array kDrawQueueFunctions = {
    FunctionListEntry{0x8007B020, scratch_region_base, 0x10}, FunctionListEntry{0x8007B030, scratch_region_size, 0xC},
    FunctionListEntry{0x8007B03C, draw_queues_reset, 0xA8},   FunctionListEntry{0x8007B0E4, vtxpool_alloc_copy, 0xAC},
    FunctionListEntry{0x8007B190, vtxpool_alloc, 0x60},       FunctionListEntry{0x8007B1F0, model_queue_add, 0x2A8},
    FunctionListEntry{0x8007B498, sprite_queue_add, 0x1C4},   FunctionListEntry{0x8007B65C, draw_queue_flush, 0x290},
    FunctionListEntry{0x8007B8EC, model_queue_flush, 0x404},
};

}  // namespace

std::span<const FunctionListEntry> drawqueue_functions() { return kDrawQueueFunctions; }

}  // namespace game
