// Entries of the game's function table for the audio library routines written here. ROM sizes run
// from each routine's address to the next known function of the image.
#include <array>

#include "audio/heap.hpp"
#include "audio/lowpass.hpp"
#include "function_table.hpp"

namespace game {

namespace {

constexpr std::array kAudioFunctions = {
    FunctionListEntry{kLibAudioLowpassInit, lib_audio_lowpass_init, 0xA0},
    FunctionListEntry{kLibAudioHeapAlloc, lib_audio_heap_alloc, 0x60},
    FunctionListEntry{kLibAudioHeapInit, lib_audio_heap_init, 0x40},
};

}  // namespace

std::span<const FunctionListEntry> audio_library_functions() { return kAudioFunctions; }

}  // namespace game
