// Entries of the game's function table for the audio library routines written here. ROM sizes run
// from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: audio_library_functions.

#include <array>

#include "synth/effects.hpp"
#include "synth/fx_presets.hpp"
#include "synth/heap.hpp"
#include "synth/lowpass.hpp"
#include "synth/os_routines.hpp"
#include "synth/pvoice_init.hpp"
#include "synth/stage_envmix.hpp"
#include "synth/stage_loader.hpp"
#include "synth/stages.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "synth/voice_updates.hpp"
#include "synth/voices.hpp"

namespace game {

namespace {

// Pairs a routine's console address with the host function that implements it and the routine's
// size in ROM bytes, which says nothing about the host code's size. Where the next row is also the
// next routine in the image, address plus size gives its address: 0x800FFA90 + 0xA0 = 0x800FFB30.
// The rows are not in ascending order, the third going back to 0x800FF9F0, and the addresses have
// gaps, so code that searches the table must not rely on either. The array's length is deduced
// from the rows, so a new one needs no count changed.
constexpr std::array kAudioFunctions = {
    FunctionListEntry{0x800FFA90, lib_synth_aux_bus_pull, 0xA0},
    FunctionListEntry{0x800FFB30, lib_synth_fx_new, 0x3EC},
    FunctionListEntry{0x800FF9F0, lib_synth_fill_bytes, 0x2C},
    FunctionListEntry{0x800FFA1C, lib_synth_move_bytes, 0x74},
    FunctionListEntry{0x800FFF1C, lib_synth_pvoice_init, 0x134},
    FunctionListEntry{0x80100050, lib_synth_envmix_pull, 0x578},
    FunctionListEntry{0x801005C8, lib_synth_voice_param, 0xA4},
    FunctionListEntry{0x8010066C, lib_synth_pull_subframe, 0x220},
    FunctionListEntry{0x8010088C, lib_synth_envelope_rate, 0x140},
    FunctionListEntry{0x801009CC, lib_synth_current_volume, 0x54},
    FunctionListEntry{0x80100A20, lib_synth_adpcm_pull, 0x448},
    FunctionListEntry{0x80100E68, lib_synth_loader_param, 0x18C},
    FunctionListEntry{0x80100FF4, lib_synth_decode_chunk, 0x14C},
    FunctionListEntry{0x80101140, lib_synth_resample_pull, 0x1BC},
    FunctionListEntry{0x801012FC, lib_synth_loader_param_entry, 0x24},
    FunctionListEntry{0x80101320, lib_synth_fx_pull, 0x310},
    FunctionListEntry{0x80101630, lib_synth_fx_param, 0x1F0},
    FunctionListEntry{0x80101820, lib_synth_delay_load_tap, 0x210},
    FunctionListEntry{0x80101A30, lib_synth_delay_load, 0x128},
    FunctionListEntry{0x80101B58, lib_synth_delay_save, 0x118},
    FunctionListEntry{0x80101C70, lib_synth_lowpass_filter, 0xA0},
    FunctionListEntry{0x80101D10, lib_synth_init, 0x44},
    FunctionListEntry{0x80101D54, lib_synth_close, 0x3C},
    FunctionListEntry{0x80101D90, lib_synth_add_player, 0x50},
    FunctionListEntry{0x80101DE0, lib_synth_alloc_voice, 0x118},
    FunctionListEntry{0x80101EF8, lib_synth_pvoice_allocate, 0xC8},
    FunctionListEntry{0x80101FC0, lib_synth_delete, 0x10},
    FunctionListEntry{0x80101FD0, lib_synth_set_fx_mix, 0xA0},
    FunctionListEntry{0x80102070, lib_synth_set_pan, 0x90},
    FunctionListEntry{0x80102100, lib_synth_set_pitch, 0x90},
    FunctionListEntry{0x80102190, lib_synth_set_volume, 0xB0},
    FunctionListEntry{0x80102240, lib_synth_start_voice, 0x90},
    FunctionListEntry{0x801022D0, lib_synth_stop_voice, 0x80},
    FunctionListEntry{0x80102350, lib_synth_new, 0x270},
    FunctionListEntry{0x801025C0, lib_synth_audio_frame, 0x168},
    FunctionListEntry{0x80102728, lib_synth_update_alloc, 0x2C},
    FunctionListEntry{0x80102754, lib_synth_update_free, 0x18},
    FunctionListEntry{0x8010276C, lib_synth_collect_voices, 0x60},
    FunctionListEntry{0x801027CC, lib_synth_pvoice_release, 0x38},
    FunctionListEntry{0x80102804, lib_synth_time_to_samples_exact, 0x50},
    FunctionListEntry{0x80102854, lib_synth_time_to_samples, 0x5C},
    FunctionListEntry{0x801028B0, lib_synth_save_pull, 0x50},
    FunctionListEntry{0x80102900, lib_synth_main_bus_pull, 0x80},
    FunctionListEntry{0x80102980, lib_synth_alloc_fx, 0x280},
    FunctionListEntry{0x8010DD20, lib_reverb_chorus_mod, 0xA8},
    FunctionListEntry{0x801037B0, lib_block_move, 0x80},
    FunctionListEntry{0x80103C70, lib_audio_lowpass_init, 0xA0},
    FunctionListEntry{0x80105A70, lib_audio_heap_alloc, 0x60},
    FunctionListEntry{0x80105AD0, lib_audio_heap_init, 0x40},
    FunctionListEntry{0x800FE710, snd_synth_init, 0x68},
    FunctionListEntry{0x800FE778, snd_synth_new, 0x270},
    FunctionListEntry{0x800FE9E8, snd_fx_new, 0x50},
    FunctionListEntry{0x800FEA38, snd_fx_create, 0x148},
    FunctionListEntry{0x800FEB80, snd_fx_apply_preset, 0x2E0},
    FunctionListEntry{0x800FEE60, snd_synth_config_fx, 0x18},
    FunctionListEntry{0x800FEE78, snd_fx_max_sections, 0x44},
    FunctionListEntry{0x800FEEBC, snd_fx_max_length, 0x44},
    FunctionListEntry{0x800FEF00, snd_fx_select_preset, 0x60},
    FunctionListEntry{0x801039B0, lib_audio_stage_new_a, 0x44},
    FunctionListEntry{0x801039F4, lib_audio_stage_new_b, 0x54},
    FunctionListEntry{0x80103A48, lib_audio_stage_new_c, 0x54},
    FunctionListEntry{0x80103A9C, lib_audio_resampler_new, 0x88},
    FunctionListEntry{0x80103D10, lib_audio_fx_new, 0x440},
    FunctionListEntry{0x80104150, lib_audio_param_a, 0x30},
    FunctionListEntry{0x80104180, lib_audio_auxbus_pull, 0xE0},
    FunctionListEntry{0x801059B0, lib_audio_stage_init, 0x20},
    FunctionListEntry{0x80107D60, lib_audio_param_b, 0x30},
    FunctionListEntry{0x80107D90, lib_audio_mainbus_pull, 0x180},
    FunctionListEntry{0x80103B24, lib_audio_stage_new_d, 0xA8},
    FunctionListEntry{0x80106EE0, lib_audio_load_param, 0x1D4},
    FunctionListEntry{0x801070B4, lib_audio_raw16_pull, 0x3AC},
    FunctionListEntry{0x80107460, lib_audio_adpcm_chunk, 0x12C},
    FunctionListEntry{0x8010758C, lib_audio_adpcm_pull, 0x4A4},
    FunctionListEntry{0x80103BCC, lib_audio_stage_new_e, 0xA4},
    FunctionListEntry{0x80104260, lib_audio_scale_pow2, 0x28},
    FunctionListEntry{0x80104288, lib_audio_split_exponent, 0xEC},
    FunctionListEntry{0x80104374, lib_audio_envmix_param, 0xE0},
    FunctionListEntry{0x80104454, lib_audio_env_rate, 0x1D0},
    FunctionListEntry{0x80104624, lib_audio_envmix_subframe, 0x298},
    FunctionListEntry{0x801048BC, lib_audio_env_volume, 0xB0},
    FunctionListEntry{0x8010496C, lib_audio_envmix_pull, 0x554},
    FunctionListEntry{0x80104FA0, lib_os_exception_entry, 0x10},
    FunctionListEntry{0x80104FB0, lib_os_exception_handler, 0x8F0},
    FunctionListEntry{0x801058A0, lib_os_thread_exit, 0x10},
    FunctionListEntry{0x801058B0, lib_os_destroy_thread, 0x100},
    FunctionListEntry{0x80105DA0, lib_os_get_status, 0x10},
    FunctionListEntry{0x80106714, lib_os_disk_interrupt, 0xE8},
    FunctionListEntry{0x801067FC, lib_os_post_pi_event, 0xF4},
};

}  // namespace

// Returns a view, not a copy: the span holds a pointer to the array and its length. The array is a
// namespace-scope constant that lives for the whole run, so a caller may keep the span or the
// address of an entry. It is also built at compile time, so a call made while another file's
// globals are still being initialised already sees the full table. The array's name is local to
// this file, which leaves this function as the way for other files to reach the rows, and the
// span's const elements keep them read-only.
std::span<const FunctionListEntry> audio_library_functions() { return kAudioFunctions; }

}  // namespace game
