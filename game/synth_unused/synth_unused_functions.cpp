// The second audio library's entries of the game's function table. ROM sizes run from each
// routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: synth_unused_functions.

#include <array>

#include "synth_unused/stages.hpp"
#include "synth_unused/synth_driver.hpp"

namespace game {

namespace {

constexpr std::array kSynthUnusedFunctions = {
    FunctionListEntry{0x8010D9C0, alResampleParam, 0xEC},
    FunctionListEntry{0x8010DAAC, lib_resample_pull, 0x274},
    FunctionListEntry{0x8010DDC8, lib_fx_filter_buffer, 0xB8},
    FunctionListEntry{0x8010DE80, lib_fx_save_buffer, 0x188},
    FunctionListEntry{0x8010E008, lib_fx_load_buffer, 0x18C},
    FunctionListEntry{0x8010E194, lib_fx_load_output, 0x224},
    FunctionListEntry{0x8010E3B8, lib_fx_param_handler, 0x25C},
    FunctionListEntry{0x8010E614, lib_audio_param_store, 0x18},
    FunctionListEntry{0x8010E62C, lib_fx_pull, 0x344},
    FunctionListEntry{0x8010EBF0, lib_output_param, 0x34},
    FunctionListEntry{0x8010EC24, lib_output_pull, 0x8C},
    FunctionListEntry{0x8010FFB4, lib_audio_close, 0x38},
    FunctionListEntry{0x8010FFEC, lib_audio_init, 0x44},
    FunctionListEntry{0x80110750, lib_synth_clear, 0x18},
    FunctionListEntry{0x80110768, lib_time_to_samples, 0x58},
    FunctionListEntry{0x801107C0, lib_list_move, 0x38},
    FunctionListEntry{0x801107F8, lib_voices_collect, 0x60},
    FunctionListEntry{0x80110858, lib_chain_push, 0x18},
    FunctionListEntry{0x80110870, lib_chain_pop, 0x38},
    FunctionListEntry{0x801108A8, lib_audio_frame, 0x298},
    FunctionListEntry{0x80110B40, lib_audio_synth_new, 0x300},
    FunctionListEntry{0x80110E40, lib_audio_fx_attach, 0xA0},
};

}  // namespace

std::span<const FunctionListEntry> synth_unused_functions() { return kSynthUnusedFunctions; }

}  // namespace game
