// The mod heap: memory in emulated RAM above the loaded mods that the game does not know about. Mod
// code reaches it through the exports kiln_alloc and kiln_free; host exports that hand memory to mods
// (strings, paths) use heap_alloc and heap_free.
//
// The runtime formats the heap at each game start, after the mods are placed, on the Game Start
// Thread; afterwards it is used from the emulated game threads, which run one at a time, so it takes no
// lock. Before the first game start every allocation fails. A free of anything but a block the heap
// handed out and has not taken back changes nothing (logged once).
#pragma once

#include <cstdint>

#include "kiln/register_context.hpp"

namespace kiln {

// The heap's RDRAM offset (16-byte aligned); 0 before the first game start.
uint32_t heap_offset();
// Places the heap at `start_vram` rounded up to 16 and lets it reach the end of the 512 MB window;
// prints "Initializing kiln heap at offset 0x%08X with size 0x%08X".
void init_heap(uint8_t* rdram, uint32_t start_vram);
// Registers kiln_alloc and kiln_free as base exports. Called once at start-up.
void register_heap_exports();

// A host pointer into RDRAM, or null; the caller turns it into a guest address itself.
void* heap_alloc(uint8_t* rdram, uint32_t size);
// Null does nothing.
void heap_free(uint8_t* rdram, void* block);
// The guest address (0x80000000 + RDRAM offset) of a host pointer into RDRAM.
uint32_t heap_guest_address(const uint8_t* rdram, const void* block);

// Exports: a0 = size, v0 = the block's guest address sign-extended, or 0.
void kiln_alloc(uint8_t* rdram, RegisterContext* ctx);
// a0 = a block's guest address; 0 does nothing.
void kiln_free(uint8_t* rdram, RegisterContext* ctx);

}  // namespace kiln
