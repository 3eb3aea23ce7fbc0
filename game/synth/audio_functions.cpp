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

constexpr std::array kAudioFunctions = {
    FunctionListEntry{kLibSynthAuxBusPull, lib_synth_aux_bus_pull, 0xA0},
    FunctionListEntry{kLibSynthFxNew, lib_synth_fx_new, 0x3EC},
    FunctionListEntry{kLibSynthFillBytes, lib_synth_fill_bytes, 0x2C},
    FunctionListEntry{kLibSynthMoveBytes, lib_synth_move_bytes, 0x74},
    FunctionListEntry{kLibSynthPvoiceInit, lib_synth_pvoice_init, 0x134},
    FunctionListEntry{kLibSynthEnvmixPull, lib_synth_envmix_pull, 0x578},
    FunctionListEntry{kLibSynthVoiceParam, lib_synth_voice_param, 0xA4},
    FunctionListEntry{kLibSynthPullSubframe, lib_synth_pull_subframe, 0x220},
    FunctionListEntry{kLibSynthEnvelopeRate, lib_synth_envelope_rate, 0x140},
    FunctionListEntry{kLibSynthCurrentVolume, lib_synth_current_volume, 0x54},
    FunctionListEntry{kLibSynthAdpcmPull, lib_synth_adpcm_pull, 0x448},
    FunctionListEntry{kLibSynthLoaderParam, lib_synth_loader_param, 0x18C},
    FunctionListEntry{kLibSynthDecodeChunk, lib_synth_decode_chunk, 0x14C},
    FunctionListEntry{kLibSynthResamplePull, lib_synth_resample_pull, 0x1BC},
    FunctionListEntry{kLibSynthLoaderParamEntry, lib_synth_loader_param_entry, 0x24},
    FunctionListEntry{kLibSynthFxPull, lib_synth_fx_pull, 0x310},
    FunctionListEntry{kLibSynthFxParam, lib_synth_fx_param, 0x1F0},
    FunctionListEntry{kLibSynthDelayLoadTap, lib_synth_delay_load_tap, 0x210},
    FunctionListEntry{kLibSynthDelayLoad, lib_synth_delay_load, 0x128},
    FunctionListEntry{kLibSynthDelaySave, lib_synth_delay_save, 0x118},
    FunctionListEntry{kLibSynthLowpassFilter, lib_synth_lowpass_filter, 0xA0},
    FunctionListEntry{kLibSynthInit, lib_synth_init, 0x44},
    FunctionListEntry{kLibSynthClose, lib_synth_close, 0x3C},
    FunctionListEntry{kLibSynthAddPlayer, lib_synth_add_player, 0x50},
    FunctionListEntry{kLibSynthAllocVoice, lib_synth_alloc_voice, 0x118},
    FunctionListEntry{kLibSynthPvoiceAllocate, lib_synth_pvoice_allocate, 0xC8},
    FunctionListEntry{kLibSynthDelete, lib_synth_delete, 0x10},
    FunctionListEntry{kLibSynthSetFxMix, lib_synth_set_fx_mix, 0xA0},
    FunctionListEntry{kLibSynthSetPan, lib_synth_set_pan, 0x90},
    FunctionListEntry{kLibSynthSetPitch, lib_synth_set_pitch, 0x90},
    FunctionListEntry{kLibSynthSetVolume, lib_synth_set_volume, 0xB0},
    FunctionListEntry{kLibSynthStartVoice, lib_synth_start_voice, 0x90},
    FunctionListEntry{kLibSynthStopVoice, lib_synth_stop_voice, 0x80},
    FunctionListEntry{kLibSynthNew, lib_synth_new, 0x270},
    FunctionListEntry{kLibSynthAudioFrame, lib_synth_audio_frame, 0x168},
    FunctionListEntry{kLibSynthUpdateAlloc, lib_synth_update_alloc, 0x2C},
    FunctionListEntry{kLibSynthUpdateFree, lib_synth_update_free, 0x18},
    FunctionListEntry{kLibSynthCollectVoices, lib_synth_collect_voices, 0x60},
    FunctionListEntry{kLibSynthPvoiceRelease, lib_synth_pvoice_release, 0x38},
    FunctionListEntry{kLibSynthTimeToSamplesExact, lib_synth_time_to_samples_exact, 0x50},
    FunctionListEntry{kLibSynthTimeToSamples, lib_synth_time_to_samples, 0x5C},
    FunctionListEntry{kLibSynthSavePull, lib_synth_save_pull, 0x50},
    FunctionListEntry{kLibSynthMainBusPull, lib_synth_main_bus_pull, 0x80},
    FunctionListEntry{kLibSynthAllocFx, lib_synth_alloc_fx, 0x280},
    FunctionListEntry{kLibReverbChorusMod, lib_reverb_chorus_mod, 0xA8},
    FunctionListEntry{kLibBlockMove, lib_block_move, 0x80},
    FunctionListEntry{kLibAudioLowpassInit, lib_audio_lowpass_init, 0xA0},
    FunctionListEntry{kLibAudioHeapAlloc, lib_audio_heap_alloc, 0x60},
    FunctionListEntry{kLibAudioHeapInit, lib_audio_heap_init, 0x40},
    FunctionListEntry{kSndSynthInit, snd_synth_init, 0x68},
    FunctionListEntry{kSndSynthNew, snd_synth_new, 0x270},
    FunctionListEntry{kSndFxNew, snd_fx_new, 0x50},
    FunctionListEntry{kSndFxCreate, snd_fx_create, 0x148},
    FunctionListEntry{kSndFxApplyPreset, snd_fx_apply_preset, 0x2E0},
    FunctionListEntry{kSndSynthConfigFx, snd_synth_config_fx, 0x18},
    FunctionListEntry{kSndFxMaxSections, snd_fx_max_sections, 0x44},
    FunctionListEntry{kSndFxMaxLength, snd_fx_max_length, 0x44},
    FunctionListEntry{kSndFxSelectPreset, snd_fx_select_preset, 0x60},
    FunctionListEntry{kLibAudioStageNewA, lib_audio_stage_new_a, 0x44},
    FunctionListEntry{kLibAudioStageNewB, lib_audio_stage_new_b, 0x54},
    FunctionListEntry{kLibAudioStageNewC, lib_audio_stage_new_c, 0x54},
    FunctionListEntry{kLibAudioResamplerNew, lib_audio_resampler_new, 0x88},
    FunctionListEntry{kLibAudioFxNew, lib_audio_fx_new, 0x440},
    FunctionListEntry{kLibAudioParamA, lib_audio_param_a, 0x30},
    FunctionListEntry{kLibAudioAuxbusPull, lib_audio_auxbus_pull, 0xE0},
    FunctionListEntry{kLibAudioStageInit, lib_audio_stage_init, 0x20},
    FunctionListEntry{kLibAudioParamB, lib_audio_param_b, 0x30},
    FunctionListEntry{kLibAudioMainbusPull, lib_audio_mainbus_pull, 0x180},
    FunctionListEntry{kLibAudioStageNewD, lib_audio_stage_new_d, 0xA8},
    FunctionListEntry{kLibAudioLoadParam, lib_audio_load_param, 0x1D4},
    FunctionListEntry{kLibAudioRaw16Pull, lib_audio_raw16_pull, 0x3AC},
    FunctionListEntry{kLibAudioAdpcmChunk, lib_audio_adpcm_chunk, 0x12C},
    FunctionListEntry{kLibAudioAdpcmPull, lib_audio_adpcm_pull, 0x4A4},
    FunctionListEntry{kLibAudioStageNewE, lib_audio_stage_new_e, 0xA4},
    FunctionListEntry{kLibAudioScalePow2, lib_audio_scale_pow2, 0x28},
    FunctionListEntry{kLibAudioSplitExponent, lib_audio_split_exponent, 0xEC},
    FunctionListEntry{kLibAudioEnvmixParam, lib_audio_envmix_param, 0xE0},
    FunctionListEntry{kLibAudioEnvRate, lib_audio_env_rate, 0x1D0},
    FunctionListEntry{kLibAudioEnvmixSubframe, lib_audio_envmix_subframe, 0x298},
    FunctionListEntry{kLibAudioEnvVolume, lib_audio_env_volume, 0xB0},
    FunctionListEntry{kLibAudioEnvmixPull, lib_audio_envmix_pull, 0x554},
    FunctionListEntry{kLibOsExceptionEntry, lib_os_exception_entry, 0x10},
    FunctionListEntry{kLibOsExceptionHandler, lib_os_exception_handler, 0x8F0},
    FunctionListEntry{kLibOsThreadExit, lib_os_thread_exit, 0x10},
    FunctionListEntry{kLibOsDestroyThread, lib_os_destroy_thread, 0x100},
    FunctionListEntry{kLibOsGetStatus, lib_os_get_status, 0x10},
    FunctionListEntry{kLibOsDiskInterrupt, lib_os_disk_interrupt, 0xE8},
    FunctionListEntry{kLibOsPostPiEvent, lib_os_post_pi_event, 0xF4},
};

}  // namespace

std::span<const FunctionListEntry> audio_library_functions() { return kAudioFunctions; }

}  // namespace game
