// Sound packs: mods holding "hmcf_audio.json" and sample files under "sfx/" that replace some of the
// game's 76 sound effects. At a game start each loaded pack's samples are resampled to the game's rate
// and pitch, encoded as VADPCM with a codebook of their own, appended to the ROM image and pointed at
// by the game's sound bank.
//
// Threads: registration on the main thread at start-up; everything else on the thread that starts the
// game, while no game code runs. The owner table and the restored flags are that thread's alone.
// Failure: a problem with one sound skips that sound with one line on standard error; nothing stops the
// game from starting. A sound is bounded before it is converted: a sample file decodes to at most
// audio::kMaxDecodedFrames frames and a converted sound holds at most kMaxSoundPackSamples samples;
// past either, or when memory runs out for it, the sound gets the "no room" line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/mod_files.hpp"

namespace hmcf {

// One slot's settings after defaults; loops in the sample file's own samples, -1 for the file's.
struct SoundPackOverride {
    double semitones = 0.0;
    double volume = 1.0;  // never negative
    int64_t loop_start = -1;
    int64_t loop_end = -1;
};

// The most samples a converted sound may hold: 2^21, about 95 s at the game's 22050 Hz, far longer than
// any effect the game plays. A 7 Hz file or a pitch lowered by ten octaves would otherwise take minutes
// and gigabytes to convert before the image's room is even tried.
inline constexpr uint64_t kMaxSoundPackSamples = uint64_t{1} << 21;

// "BANK_00_INSTR_%04X" of a slot.
std::string sound_pack_slot_key(uint32_t slot);
// The "sfx" member of "hmcf_audio.json" when the file is a JSON object holding an object there, else an
// empty object. `valid_json` tells whether the file was a JSON object at all (missing counts as one).
nlohmann::json sound_pack_overrides(const std::vector<char>* description, bool& valid_json);
// A slot's override: the file's loop points, replaced by the members of the slot's object that have an
// accepted type.
SoundPackOverride slot_override(const nlohmann::json& overrides, const std::string& slot_key, int64_t file_loop_start,
                                int64_t file_loop_end);

// Windowed-sinc conversion to `count` samples, output sample j centred on input position j / ratio.
std::vector<float> resample_sinc(const std::vector<float>& input, double ratio, size_t count);

// The loop of a slot after conversion: starts and ends on frame boundaries; a loop shorter than 24
// samples becomes one over the whole sample.
struct PlacedLoop {
    uint32_t start = 0;
    uint32_t end = 0;
};
PlacedLoop place_sound_pack_loop(int64_t loop_start, int64_t loop_end, size_t input_count, double ratio,
                                 uint32_t sample_count);

// Per-slot state kept across the packs of one game start.
struct SoundPackState {
    std::array<uint64_t, 76> owner;  // order index of the pack that last replaced the slot
    std::array<bool, 76> restored;   // the earlier game's key adjustment is undone
    SoundPackState() { reset(); }
    void reset();
};

// One pack over `rom` (changed in place): the slots it supplies that no pack with a smaller order index
// holds. Returns how many it replaced; nothing changes when the image has no bank (its description is still
// read and reported first).
unsigned apply_sound_pack(const std::string& mod_id, int64_t order_index, kiln::mods::ModFileHandle& files,
                          std::vector<uint8_t>& rom, SoundPackState& state);

// The content type's loader: the mod's pack over a copy of the current ROM image, which replaces it when
// at least one sound was replaced.
void load_sound_pack(kiln::mods::ModContext& context, const kiln::mods::ModHandle& mod);

// The content type of sound packs: "hmcf_audio.json", not toggled while a game runs; enabling a pack
// records it for the step after the mods' ROM patch.
kiln::mods::ModContentType sound_pack_content_type();

// Registers the "hmcf_audio.json" content type and the "zip" container holding it, and the step that
// runs the loaded packs after the mods' ROM patch. Once, on the main thread, after the game is
// registered.
void register_sound_pack_type();

// The ROM-edit step of a game start after the mods' ROM patch: when a patch replaced the image, the
// earlier game's sounds are applied again to it; then the packs recorded while the mods were enabled
// load in that order.
void run_sound_edits_after_rom_patch(kiln::mods::ModContext& context, bool rom_replaced);

// Forgets the recorded packs and resets the owner table and the restored flags, for a new game start.
void reset_sound_packs();

namespace sound_packs_testing {
SoundPackState& state();
// Records a pack as its content type's enable callback does.
void record_pack(const kiln::mods::ModHandle& mod);
}  // namespace sound_packs_testing

}  // namespace hmcf
