// Entries of the game's function table for the audio library routines written here. ROM sizes run
// from each routine's address to the next known function of the image.
#include <array>

#include "audio/heap.hpp"
#include "audio/lowpass.hpp"
#include "audio/voices.hpp"
#include "function_table.hpp"

namespace game {

namespace {

constexpr std::array kAudioFunctions = {
    FunctionListEntry{kLibSynthVoiceParam, lib_synth_voice_param, 0xA4},
    // The sample loader: not written yet.
    GAME_MISSING_FUNCTION(kLibSynthLoaderParam, 0x18C),
    FunctionListEntry{kLibSynthAllocVoice, lib_synth_alloc_voice, 0x118},
    FunctionListEntry{kLibSynthPvoiceAllocate, lib_synth_pvoice_allocate, 0xC8},
    FunctionListEntry{kLibSynthUpdateAlloc, lib_synth_update_alloc, 0x2C},
    FunctionListEntry{kLibSynthUpdateFree, lib_synth_update_free, 0x18},
    FunctionListEntry{kLibSynthCollectVoices, lib_synth_collect_voices, 0x60},
    FunctionListEntry{kLibSynthPvoiceRelease, lib_synth_pvoice_release, 0x38},
    FunctionListEntry{kLibAudioLowpassInit, lib_audio_lowpass_init, 0xA0},
    FunctionListEntry{kLibAudioHeapAlloc, lib_audio_heap_alloc, 0x60},
    FunctionListEntry{kLibAudioHeapInit, lib_audio_heap_init, 0x40},
};

}  // namespace

std::span<const FunctionListEntry> audio_library_functions() { return kAudioFunctions; }

}  // namespace game
