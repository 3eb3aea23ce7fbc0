/*
 * Builds sound ROM images in memory by writing tables, codebooks, loop records and encoded tones
 * at fixed offsets. For each sound, both image builders call encode_tone, put its frames in a wave
 * area and link them from the bank, with bank-relative offsets for records and wave-area offsets
 * for sample data. A running wave position carries over from one sound to the next, so each
 * sound's size decides where the next one starts. The swap functions reorder the bytes of a
 * finished image.
 */
#include "audio/testing/sound_roms.hpp"

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <utility>

#include "audio/vadpcm.hpp"
#include "kiln/testing/rom_image.hpp"

namespace audio::testing {

namespace {

// The game bank's tables follow each other without gaps for 76 slots: 0x100 + 76 * 4 = 0x230,
// 0x230 + 76 * 4 = 0x360, 0x360 + 76 * 20 = 0x950 and 0x950 + 76 * 136 = 0x31B0. A larger record
// or more slots would make them overlap.
constexpr size_t kBank = 0x58FAE0;
constexpr size_t kWaves = 0x593A28;
constexpr uint32_t kGameTuning = 0x230;
constexpr uint32_t kGameWaveTables = 0x360;
constexpr uint32_t kGameBooks = 0x950;
constexpr uint32_t kGameLoops = 0x31B0;

constexpr size_t kEarlierBank = 0x215620;
constexpr size_t kEarlierWaves = 0x100000;
constexpr uint32_t kEarlierSounds = 43;

struct Encoded {
    std::vector<uint8_t> frames;
    std::vector<uint8_t> book_record;  // order 2, four predictors, 64 coefficients
};

Encoded encode_tone(uint32_t samples, double cycles_per_1024) {
    std::vector<int16_t> pcm(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(
            std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * cycles_per_1024 * i / 1024.0)));
    }
    int32_t book[kVadpcmBookEntries];
    vadpcm_design_book(pcm, book);
    Encoded out;
    out.frames = vadpcm_encode(book, pcm);
    out.book_record.assign(kAdpcmBookBytes, 0);
    // Order and predictor count are big-endian words, so their values sit in bytes 3 and 7. The
    // coefficients start at byte 8, where vadpcm_expand_book reads them.
    out.book_record[3] = 2;
    out.book_record[7] = 4;
    vadpcm_pack_book(book, out.book_record.data() + 8);
    return out;
}

// A loop record over the whole sample, repeating for ever, with a zero state.
std::vector<uint8_t> loop_record(uint32_t end) {
    std::vector<uint8_t> record(kAdpcmLoopBytes, 0);
    // The end is big-endian: 1024 becomes 00 00 04 00. Bytes 0 to 3 stay zero, so the loop starts
    // at the first sample.
    for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
    for (int i = 8; i < 12; ++i) record[i] = 0xFF;
    return record;
}

// Reverses the bytes inside each group, so a second call restores the image. With a group of 4, 01
// 02 03 04 becomes 04 03 02 01; a tail shorter than a group keeps its order.
std::vector<uint8_t> swapped(const std::vector<uint8_t>& image, size_t group) {
    std::vector<uint8_t> out = image;
    for (size_t i = 0; i + group <= out.size(); i += group) {
        for (size_t a = i, b = i + group - 1; a < b; ++a, --b) std::swap(out[a], out[b]);
    }
    return out;
}

}  // namespace

// True for 20 of the 76 slots: 1, 5, 9 and so on up to 73, plus 40, which the remainder test would
// leave out.
bool game_slot_loops(uint32_t slot) { return slot % 4 == 1 || slot == 40; }

std::vector<uint8_t> make_game_sound_rom(const GameRomOptions& options) {
    kiln::testing::RomImageBuilder rom(kWaves);
    const std::string magic = "N64 PtrTablesV2";
    rom.put_bytes(kBank, std::span(reinterpret_cast<const uint8_t*>(magic.data()), magic.size()));
    rom.put_u32(kBank + 0x20, options.slot_count);
    rom.put_u32(kBank + 0x24, kGameKeyBytes);
    rom.put_u32(kBank + 0x28, kGameTuning);
    rom.put_u32(kBank + 0x2C, kGameWaveList);
    uint32_t loop_at = kGameLoops;
    size_t wave_at = kWaves;
    for (uint32_t slot = 0; slot < 76; ++slot) {
        const Encoded tone = encode_tone(kGameSlotSamples, 3.0 + slot);
        const uint32_t table = kGameWaveTables + 20 * slot;
        const uint32_t book = kGameBooks + 136 * slot;
        rom.put_u8(kBank + kGameKeyBytes + slot, 48);
        rom.put_u32(kBank + kGameTuning + 4 * slot, 0x3F800000);
        rom.put_u32(kBank + kGameWaveList + 4 * slot, table);
        rom.put_u32(kBank + table, static_cast<uint32_t>(wave_at - kWaves));
        rom.put_u32(kBank + table + 4, static_cast<uint32_t>(tone.frames.size()));
        rom.put_u32(kBank + table + 16, book);
        // Loop records are packed in the order of the looping slots, not indexed by slot: slot 1
        // gets 0x31B0 and slot 5 gets 0x31DC.
        if (game_slot_loops(slot)) {
            rom.put_u32(kBank + table + 12, loop_at);
            rom.put_bytes(kBank + loop_at, loop_record(kGameSlotSamples));
            loop_at += 44;
        }
        rom.put_bytes(kBank + book, tone.book_record);
        // This must follow the codebook's own write, since it replaces the order word at the start
        // of that record.
        if (static_cast<int>(slot) == options.bad_book_slot) rom.put_u32(kBank + book, 1);
        rom.put_bytes(wave_at, tone.frames);
        wave_at += tone.frames.size();
    }
    return rom.big_endian();
}

std::vector<uint8_t> make_earlier_sound_rom() {
    kiln::testing::RomImageBuilder rom(0x217EB0);
    rom.set_internal_name("HARROWMARK");
    // The chain of bank-relative offsets starts here: the file header points to bank 0 at 0x10,
    // which points to instrument 0 at 0x20, whose list of sound offsets starts at 0x30.
    rom.put_u16(kEarlierBank + 2, 1);
    rom.put_u32(kEarlierBank + 4, 0x10);
    rom.put_u16(kEarlierBank + 0x10, 1);
    rom.put_u32(kEarlierBank + 0x10 + 12, 0x20);
    rom.put_u16(kEarlierBank + 0x20 + 14, kEarlierSounds);
    uint32_t wave_offset = 0;
    for (uint32_t sound = 0; sound < kEarlierSounds; ++sound) {
        const uint32_t frames = sound == 37 ? kEarlierLongSoundFrames : kEarlierSoundFrames;
        const Encoded tone = encode_tone(frames * 16, 40.0 + sound);
        const uint32_t record = 0x100 + 12 * sound;
        const uint32_t table = 0x310 + 20 * sound;
        const uint32_t book = 0x670 + 136 * sound;
        const uint32_t loop = 0x1D50 + 44 * sound;
        rom.put_u32(kEarlierBank + 0x20 + 16 + 4 * sound, record);
        rom.put_u32(kEarlierBank + record + 8, table);
        rom.put_u32(kEarlierBank + table, wave_offset);
        rom.put_u32(kEarlierBank + table + 4, static_cast<uint32_t>(tone.frames.size()));
        if (sound != kEarlierUnloopedSound) {
            rom.put_u32(kEarlierBank + table + 12, loop);
            rom.put_bytes(kEarlierBank + loop, loop_record(frames * 16));
        }
        rom.put_u32(kEarlierBank + table + 16, book);
        rom.put_bytes(kEarlierBank + book, tone.book_record);
        rom.put_bytes(kEarlierWaves + wave_offset, tone.frames);
        wave_offset += static_cast<uint32_t>(tone.frames.size());
    }
    return rom.big_endian();
}

std::vector<uint8_t> byte_swapped(const std::vector<uint8_t>& image) { return swapped(image, 2); }
std::vector<uint8_t> word_swapped(const std::vector<uint8_t>& image) { return swapped(image, 4); }

}  // namespace audio::testing
