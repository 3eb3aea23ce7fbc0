/*
 * These tests build sound packs from generated WAV, Ogg and junk files, apply them to a synthetic
 * ROM image, and read the bank back to check the new wave records, loops, decoded samples and
 * exact warning text. Fixture tests work on an image and a state of their own, and the smaller
 * helpers are tested directly with tables of cases. The test that loads packs through a mod
 * context and the one that imports the earlier game's sounds use the process-wide ROM and pack
 * state instead. Those two have to set that state up first and reset it at the end.
 */
#include "audio/sound_packs.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <set>

#include <gtest/gtest.h>

#include "audio/hm1_sounds.hpp"
#include "audio/sound_bank.hpp"
#include "audio/testing/sound_roms.hpp"
#include "audio/testing/sox.hpp"
#include "audio/vadpcm.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "platform/testing/files.hpp"

namespace hmcf {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
using audio::kSoundBankRomOffset;
using audio::kWaveDataRomOffset;

// Files of a pack in memory; names in `unreadable` exist but cannot be read, and reading one in
// `too_big` runs out of memory, as a zip entry of gigabytes would.
class PackFiles final : public kiln::mods::ModFileHandle {
public:
    std::map<std::string, std::string> files;
    // `file_exists` looks only in `files`, so a name listed here must be in `files` too, or the
    // pack seems not to hold it at all.
    std::set<std::string> unreadable;
    std::set<std::string> too_big;

    std::vector<char> read_file(const std::string& path, bool& exists) override {
        // Thrown before the lookup, so this name's entry in `files` matters only to `file_exists`.
        if (too_big.contains(path)) throw std::bad_alloc();
        const auto found = files.find(path);
        // For an unreadable name this says false while `file_exists` says true. That disagreement
        // is how a test gets the "can't be read" line instead of a silent skip.
        exists = found != files.end() && !unreadable.contains(path);
        if (!exists) return {};
        return std::vector<char>(found->second.begin(), found->second.end());
    }
    bool file_exists(const std::string& path) override { return files.contains(path); }
};

// Appends the low `bytes` bytes of `value`, least significant first: 22050 is 0x5622, so two bytes
// give 22 56.
void put_le(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A mono 16-bit WAV of a sine at `hz`, with a smpl loop when `loop_end` is above 0.
std::string wav(uint32_t rate, size_t samples, double hz = 440.0, uint32_t loop_start = 0, uint32_t loop_end = 0,
                double amplitude = 0.5) {
    std::string data;
    for (size_t i = 0; i < samples; ++i) {
        // The cast to `uint16_t` keeps the two's complement bits of a negative sample. `amplitude`
        // must not pass 1, or the peak would no longer fit in 16 bits; at 0.5 it is about 16384.
        put_le(data, static_cast<uint16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate))), 2);
    }
    std::string out = "RIFF";
    put_le(out, 0, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 1, 2);
    put_le(out, rate, 4);
    // One channel of 16-bit samples: 2 bytes for each sample moment, so the byte rate is twice the
    // sample rate and the block size below is 2.
    put_le(out, rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out += "data";
    put_le(out, data.size(), 4);
    out += data;
    if (loop_end > 0) {
        out += "smpl";
        put_le(out, 60, 4);
        std::string body(28, '\0');
        put_le(body, 1, 4);
        put_le(body, 0, 12);
        put_le(body, loop_start, 4);
        put_le(body, loop_end - 1, 4);
        put_le(body, 0, 8);
        out += body;
    }
    return out;
}

// What the bank says about one slot. `offset` and `length` are values read from its wave record,
// with `offset` counted from the start of the wave data. `loop`, `book` and `key` are byte
// positions in the image, for the caller to read through; `loop` is empty for a slot without a
// loop record.
struct SlotRecord {
    uint32_t offset;
    uint32_t length;
    std::optional<size_t> loop;
    size_t book;
    size_t key;
};

// The lookup's result is dereferenced without a test, so the image must hold a complete bank that
// has this slot. The wave record begins with two big-endian words, the offset and then the length.
SlotRecord slot_record(const Bytes& rom, uint32_t slot) {
    const audio::BankSlot found = *audio::locate_bank_slot(rom, slot);
    return {audio::read_be32(rom, found.wave_table), audio::read_be32(rom, found.wave_table + 4), found.loop,
            found.book, found.key_byte};
}

// The slot's sample as the game would play it.
std::vector<int16_t> slot_samples(const Bytes& rom, uint32_t slot) {
    // Reads everything through the bank, so a wrong offset, length or codebook shows up as wrong
    // samples. The result is whole frames, 16 samples for every 9 bytes, and can therefore be
    // longer than the sound that went in.
    const SlotRecord record = slot_record(rom, slot);
    int32_t book[64];
    audio::vadpcm_expand_book(rom.data() + record.book, book);
    const size_t at = kWaveDataRomOffset + record.offset;
    return audio::vadpcm_decode(book, Bytes(rom.begin() + at, rom.begin() + at + record.length));
}

// GoogleTest makes a new fixture object for each test, so changes to `rom` and `state` in one test
// do not reach the next.
class SoundPacks : public ::testing::Test {
protected:
    void SetUp() override { state.reset(); }

    // `index` is the pack's place in the load order, where a smaller number wins a slot. The
    // result is the number of slots this call replaced.
    unsigned apply(kiln::mods::ModFileHandle& files, int64_t index = 0, const std::string& id = "pack") {
        return apply_sound_pack(id, index, files, rom, state);
    }

    Bytes rom = audio::testing::make_game_sound_rom();
    SoundPackState state;
};

// Runs the whole path with real tools, so sox, oggenc, oggdec and zip must be installed. A tone is
// encoded and zipped, loaded as a pack, decoded from the image and compared with sox's own
// conversion of the same Ogg file.
TEST_F(SoundPacks, AZippedOggPackReplacesItsSlotAtTheGamesRateAndPitch) {
    platform::testing::ScratchFolder folder("hm_sound_pack");
    // Quoted for the shell, so that the folder's path stays one word in the commands below.
    const std::string dir = "'" + folder.path().string() + "'";
    std::filesystem::create_directories(folder / "pack/sfx");
    ASSERT_EQ(std::system(
                  ("sox -n -r 44100 -b 16 -c 1 " + dir + "/tone.wav synth 0.5 sine 1000 vol 0.5 2>/dev/null").c_str()),
              0);
    ASSERT_EQ(
        std::system(("oggenc -Q -q 8 -o " + dir + "/pack/sfx/BANK_00_INSTR_0005.ogg " + dir + "/tone.wav").c_str()), 0);
    // zip runs inside the pack folder so that the entries are named `sfx/...`, the names the
    // loader looks for, without a leading `pack/`.
    ASSERT_EQ(std::system(("cd " + dir + "/pack && zip -q -r ../drums.zip sfx").c_str()), 0);
    // The reference: the Ogg file as oggdec decodes it, converted to 22050 Hz by sox.
    ASSERT_EQ(std::system(("oggdec -Q -o " + dir + "/decoded.wav " + dir + "/pack/sfx/BANK_00_INSTR_0005.ogg && sox " +
                           dir + "/decoded.wav -r 22050 -b 16 " + dir + "/reference.wav")
                              .c_str()),
              0);

    kiln::mods::ModOpenError error{};
    kiln::mods::ZipModFileHandle zip(folder / "drums.zip", error);
    ASSERT_EQ(error, kiln::mods::ModOpenError::Good);
    const size_t old_size = rom.size();
    const Bytes before = rom;
    ASSERT_EQ(apply(zip), 1u);

    const SlotRecord record = slot_record(rom, 5);
    // The old size rounded up to a multiple of 16, where the first added sound must start: a size
    // of 100 would give 112, and a size of 112 would stay.
    const size_t start = (old_size + 15) & ~size_t{15};
    EXPECT_EQ(record.offset, start - kWaveDataRomOffset);
    EXPECT_EQ(rom.size(), start + record.length + 0x800) << "a DMA buffer's length of zeros behind the sound";
    // 0.5 s at 22050 Hz: 11025 samples, a loop slot's sample is whole frames up to its loop's end.
    EXPECT_GE(record.length, (11025 + 15) / 16 * 9);
    EXPECT_EQ(slot_record(rom, 4).offset, slot_record(before, 4).offset) << "other slots stay";

    // 11025 samples fill 690 frames, which decode to at least 11040 samples. The padding is cut
    // off so that both files have the same length when they are subtracted.
    std::vector<int16_t> played = slot_samples(rom, 5);
    played.resize(11025);
    audio::testing::write_wav(folder / "played.wav", played, 22050, 1);
    const auto reference = audio::testing::sox_report("'" + (folder / "reference.wav").string() + "' -n stats");
    ASSERT_TRUE(reference);
    const auto reference_level = audio::testing::report_value(*reference, "RMS lev dB");
    const auto difference = audio::testing::difference_rms_db(folder / "played.wav", folder / "reference.wav");
    ASSERT_TRUE(reference_level && difference);
    // Both levels are in dB, so their difference is the ratio. A sine of amplitude 0.5 has an RMS
    // level near -9 dB, so the error must be at about -29 dB or lower.
    EXPECT_GE(*reference_level - *difference, 20.0) << "signal-to-noise ratio in dB";
    // A separate check of the pitch, which must stay within 20 Hz of the 1000 Hz that was
    // synthesised.
    const auto pitch = audio::testing::sox_report("'" + (folder / "played.wav").string() + "' -n stat -freq");
    ASSERT_TRUE(pitch);
    const auto rough = audio::testing::report_value(*pitch, "Rough   frequency");
    ASSERT_TRUE(rough);
    EXPECT_NEAR(*rough, 1000.0, 20.0);
}

TEST_F(SoundPacks, OverridesAndTheirDefaults) {
    const nlohmann::json overrides = nlohmann::json::parse(R"({
        "BANK_00_INSTR_0000": {"semitones": 12, "volume": -2, "loop_start": 5, "loop_end": 18446744073709551615},
        "BANK_00_INSTR_0001": {"semitones": "12", "volume": true, "loop_start": 1.5, "loop_end": null},
        "BANK_00_INSTR_0002": [1, 2],
        "BANK_00_INSTR_0003": {"volume": 0.25}
    })");
    // Expected values when the caller's own loop is 7 to 9. In the first row the volume of -2 is
    // raised to 0, and the loop end of 2^64 - 1, which no `int64_t` can hold, is cut to the
    // largest one.
    const struct {
        const char* key;
        double semitones;
        double volume;
        int64_t loop_start;
        int64_t loop_end;
    } rows[] = {
        {"BANK_00_INSTR_0000", 12, 0, 5, std::numeric_limits<int64_t>::max()},
        {"BANK_00_INSTR_0001", 0, 1, 7, 9},  // other types keep the defaults
        {"BANK_00_INSTR_0002", 0, 1, 7, 9},  // not an object: ignored whole
        {"BANK_00_INSTR_0003", 0, 0.25, 7, 9},
        {"BANK_00_INSTR_0004", 0, 1, 7, 9},
    };
    for (const auto& row : rows) {
        const SoundPackOverride o = slot_override(overrides, row.key, 7, 9);
        EXPECT_EQ(o.semitones, row.semitones) << row.key;
        EXPECT_EQ(o.volume, row.volume) << row.key;
        EXPECT_EQ(o.loop_start, row.loop_start) << row.key;
        EXPECT_EQ(o.loop_end, row.loop_end) << row.key;
    }
    // The slot number is four upper-case hex digits: 75 = 4 x 16 + 11, so 004B.
    EXPECT_EQ(sound_pack_slot_key(75), "BANK_00_INSTR_004B");

    // `valid` tells whether the text is a JSON object, not whether it holds overrides: an object
    // with no `sfx`, or with one of the wrong type, is valid and gives no entries.
    const struct {
        const char* name;
        const char* text;
        bool valid;
        size_t entries;
    } files[] = {
        {"an array", "[1]", false, 0},
        {"cut short", R"({"sfx": {)", false, 0},
        {"empty", "", false, 0},
        {"no sfx", R"({"other": 1})", true, 0},
        {"sfx not an object", R"({"sfx": 3})", true, 0},
        {"one slot", R"({"sfx": {"BANK_00_INSTR_0000": {}}})", true, 1},
    };
    for (const auto& file : files) {
        // Made without the terminating zero, so the "empty" row passes a pointer to no bytes. That
        // is an error, unlike the null pointer tested below, which stands for a missing file.
        const std::vector<char> bytes(file.text, file.text + std::strlen(file.text));
        bool valid = false;
        EXPECT_EQ(sound_pack_overrides(&bytes, valid).size(), file.entries) << file.name;
        EXPECT_EQ(valid, file.valid) << file.name;
    }
    // Starts false so that the check below passes only if the call sets it.
    bool valid = false;
    EXPECT_TRUE(sound_pack_overrides(nullptr, valid).empty());
    EXPECT_TRUE(valid) << "a missing file is no error";
}

// The start is rounded to the nearest multiple of 16 (S). The length V is measured from there with
// 8 added, then cut down to a multiple of 16 (L), so both ends fall on 16-sample frames. When V is
// under 32 or there is no usable loop, the whole sample is used instead.
TEST(SoundPackLoops, LoopsArePlacedOnFrameBoundaries) {
    // `start` and `end` count the file's samples, with -1 for no loop, and `input` is how many the
    // file has. `ratio` scales them to the converted sample, whose length is `count`; the placed
    // positions are in that scale. A whole sample ends at `count` & ~15, so 1000 gives 992.
    const struct {
        const char* name;
        int64_t start;
        int64_t end;
        size_t input;
        double ratio;
        uint32_t count;
        uint32_t placed_start;
        uint32_t placed_end;
    } rows[] = {
        // S = (100 + 8) & ~15 = 96, V = 1000 - 96 + 8 = 912, L = 912.
        {"100..1000", 100, 1000, 2000, 1.0, 2000, 96, 1008},
        // V = 30 - 16 + 8 = 22 is under 32: the whole sample, 2000 & ~15.
        {"10..30 is too short", 10, 30, 2000, 1.0, 2000, 0, 2000},
        {"10..30 over 1000 samples", 10, 30, 1000, 1.0, 1000, 0, 992},
        // The end is cut to the 2000 input samples: V = 2000 - 96 + 8 = 1912, L = 1904.
        {"an end past the samples", 100, 5000, 2000, 1.0, 2000, 96, 2000},
        // Scaled by 0.5: s = 50, e = 500; S = 48, V = 460, L = 448.
        {"scaled", 100, 1000, 2000, 0.5, 1000, 48, 496},
        {"no loop: the whole sample", -1, -1, 2000, 1.0, 2000, 0, 2000},
        {"an end before the start", 500, 100, 2000, 1.0, 2000, 0, 2000},
        {"a short sample gets one frame", -1, -1, 10, 1.0, 16, 0, 16},
        {"a start far past the end", 1ll << 40, 1ll << 41, 2000, 1.0, 2000, 0, 2000},
    };
    for (const auto& row : rows) {
        const PlacedLoop loop = place_sound_pack_loop(row.start, row.end, row.input, row.ratio, row.count);
        EXPECT_EQ(loop.start, row.placed_start) << row.name;
        EXPECT_EQ(loop.end, row.placed_end) << row.name;
    }
}

TEST(SoundPackResampling, ASineKeepsItsFrequencyAndLevel) {
    std::vector<float> input(44100);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * i / 44100.0));
    // The second argument is the output rate over the input rate, the third is the number of
    // samples wanted.
    const std::vector<float> output = resample_sinc(input, 0.5, 22050);
    ASSERT_EQ(output.size(), 22050u);
    double error = 0.0;
    // The first and last 100 outputs are left out, because near the ends the filter reaches past
    // the input and the level is not kept.
    for (size_t j = 100; j < 21950; ++j) {
        // Output j is compared with the sine at the same moment, input 2j, so a delay counts as
        // error too: one output sample late would already be off by up to about 0.14.
        error = std::max(error, std::abs(output[j] - 0.5 * std::sin(2 * M_PI * 1000 * j / 22050.0)));
    }
    // 0.002 against an amplitude of 0.5 is 0.4 %, about 48 dB below the tone.
    EXPECT_LT(error, 2e-3);
    // Asking for no samples gives an empty result, even with a ratio this extreme.
    EXPECT_TRUE(resample_sinc(input, 1e-9, 0).empty());
    // A conversion to 1/50000 of the rate: each output spreads over 1.6 million taps, summed as they are made.
    // The input covers only the window's middle lobes, so the normalised sum may pass the input's level.
    const std::vector<float> coarse = resample_sinc(std::vector<float>(100000, 0.5f), 2e-5, 2);
    ASSERT_EQ(coarse.size(), 2u);
    for (const float v : coarse) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST_F(SoundPacks, ExamplesOfTheLoader) {
    PackFiles files;
    files.files["hmcf_audio.json"] = R"({"sfx": {
        "BANK_00_INSTR_0000": {"volume": -2},
        "BANK_00_INSTR_0002": {"semitones": 12},
        "BANK_00_INSTR_0005": {"loop_start": 100, "loop_end": 1000},
        "BANK_00_INSTR_0009": {"loop_start": 10, "loop_end": 30}
    }})";
    files.files["sfx/BANK_00_INSTR_0000.wav"] = wav(22050, 1000);
    files.files["sfx/BANK_00_INSTR_0002.wav"] = wav(44100, 4410);
    files.files["sfx/BANK_00_INSTR_0005.wav"] = wav(22050, 2000);
    files.files["sfx/BANK_00_INSTR_0009.wav"] = wav(22050, 2000);
    // The first name in the order .wav, .WAV, .ogg, .OGG, .mp3, .MP3 is used.
    files.files["sfx/BANK_00_INSTR_000A.WAV"] = wav(22050, 320);
    // If the loader opened this file, its complaint would appear in the captured text below and
    // fail the exact comparison.
    files.files["sfx/BANK_00_INSTR_000A.ogg"] = "not read";
    files.files["sfx/BANK_00_INSTR_000B.mp3"] = "no frames here";
    files.files["sfx/BANK_00_INSTR_000C.wav"] = wav(22050, 0);
    files.files["sfx/BANK_00_INSTR_000D.wav"] = wav(22050, 100);
    files.unreadable.insert("sfx/BANK_00_INSTR_000D.wav");
    files.files["sfx/BANK_00_INSTR_004C.wav"] = wav(22050, 100);  // slot 76 does not exist
    const Bytes before = rom;

    ::testing::internal::CaptureStderr();
    // The five are slots 0, 2, 5, 9 and 10. The files for 000B, 000C and 000D each cost one line,
    // in slot order, and the one for 004C is neither counted nor mentioned.
    EXPECT_EQ(apply(files, 0, "kit"), 5u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sound pack kit: sfx/BANK_00_INSTR_000B.mp3: not an MP3 file\n"
              "Sound pack kit: sfx/BANK_00_INSTR_000C.wav is empty.\n"
              "Sound pack kit: sfx/BANK_00_INSTR_000D.wav: can't be read\n");

    for (int16_t sample : slot_samples(rom, 0)) ASSERT_EQ(sample, 0) << "volume -2 is silence";
    // 44100 Hz and 12 semitones: ratio 22050 / 2 / 44100 = 0.25, 4410 x 0.25 = 1102.5 rounds to 1103
    // samples, 69 frames.
    EXPECT_EQ(slot_record(rom, 2).length, 69u * 9);
    EXPECT_EQ(slot_record(rom, 10).length, 20u * 9) << "the .WAV file's 320 samples";
    // Start and end of a slot's loop, the first two words of its loop record. Call it only for
    // slots that have one, since the optional is dereferenced untested.
    const auto loop = [&](uint32_t slot) {
        const size_t at = *slot_record(rom, slot).loop;
        return std::pair(audio::read_be32(rom, at), audio::read_be32(rom, at + 4));
    };
    EXPECT_EQ(loop(5), std::pair(96u, 1008u));
    // The requested 10 to 30 is too short to place (30 - 16 + 8 = 22), so the loop covers all 2000
    // samples, which are exactly 125 frames.
    EXPECT_EQ(loop(9), std::pair(0u, 2000u));
    // The loop state is the decoded sample at the loop's start.
    const std::vector<int16_t> five = slot_samples(rom, 5);
    const size_t loop5 = *slot_record(rom, 5).loop;
    // The state is 16 samples, one frame, and starts at byte 12 of the loop record, behind the
    // start, end and count words.
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(static_cast<int16_t>(audio::read_be16(rom, loop5 + 12 + 2 * i)), five[96 + i]) << i;
    }
    EXPECT_EQ(audio::read_be32(rom, loop5 + 8), 0xFFFFFFFFu) << "the count stays";
    // Slot 0 has no loop record: nothing but its wave record and codebook changed in the bank.
    const SlotRecord zero = slot_record(rom, 0);
    EXPECT_FALSE(zero.loop);
    EXPECT_EQ(slot_record(rom, 1).offset, slot_record(before, 1).offset);
}

TEST_F(SoundPacks, AnUnusableDescriptionStillLeavesTheSoundsInUse) {
    PackFiles files;
    files.files["hmcf_audio.json"] = "[1, 2]";
    files.files["sfx/BANK_00_INSTR_0003.wav"] = wav(22050, 500);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(apply(files, 0, "odd"), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sound pack odd: hmcf_audio.json isn't valid JSON; using no overrides.\n");
    // The description comes before the bank test: an image without the bank still hears about it.
    Bytes no_bank = audio::testing::make_game_sound_rom({.slot_count = 75});
    const Bytes untouched = no_bank;
    ::testing::internal::CaptureStderr();
    // A bank of 75 slots instead of 76 is not accepted, so nothing is replaced and the image must
    // stay the same byte for byte, although the warning is still printed.
    EXPECT_EQ(apply_sound_pack("odd", 0, files, no_bank, state), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sound pack odd: hmcf_audio.json isn't valid JSON; using no overrides.\n");
    EXPECT_EQ(no_bank, untouched);
}

// The order index decides who gets a slot, not the order of the calls. `state.owner` remembers the
// index that holds each slot, and only a smaller one can take it over.
TEST_F(SoundPacks, TheSmallestOrderIndexKeepsEachSlot) {
    PackFiles first;
    first.files["sfx/BANK_00_INSTR_0003.wav"] = wav(22050, 1600);  // 100 frames
    PackFiles second;
    second.files["sfx/BANK_00_INSTR_0003.wav"] = wav(22050, 3200);  // 200 frames
    second.files["sfx/BANK_00_INSTR_0004.wav"] = wav(22050, 3200);

    EXPECT_EQ(apply(second, 1), 2u);
    EXPECT_EQ(slot_record(rom, 3).length, 200u * 9);
    EXPECT_EQ(apply(first, 0), 1u) << "a smaller index loaded later takes the slot again";
    EXPECT_EQ(slot_record(rom, 3).length, 100u * 9);
    // The count is 0 for two reasons: slot 3 belongs to index 0, and slot 4 already belongs to
    // index 1, this same pack. An equal index does not replace a slot again.
    EXPECT_EQ(apply(second, 1), 0u) << "a larger index never takes it back";
    EXPECT_EQ(slot_record(rom, 3).length, 100u * 9);
    EXPECT_EQ(slot_record(rom, 4).length, 200u * 9);
    EXPECT_EQ(state.owner[3], 0u);
    EXPECT_EQ(state.owner[4], 1u);

    PackFiles unordered;
    unordered.files["sfx/BANK_00_INSTR_0007.wav"] = wav(22050, 160);
    // -1 means the pack has no place in the order. As a plain number it would beat every index, so
    // it must be ruled out before the comparison.
    EXPECT_EQ(apply(unordered, -1), 0u) << "a pack outside the order replaces nothing";
}

// The loaders' lines tell what the game will play: each pack's count is the slots it keeps. A pack
// low in the list, loaded first, that supplies a slot the top one supplies too does not count it.
class PackMods : public kiln::mods::ModContext {
public:
    using ModContext::opened_mods;
};

TEST_F(SoundPacks, EachPacksLineCountsTheSlotsItKeepsWhateverOrderTheyLoadIn) {
    PackMods context;
    context.register_mod_game("hmcf");
    const kiln::mods::ModContentTypeId type = context.register_content_type(sound_pack_content_type());
    const struct {
        const char* id;
        std::vector<const char*> slots;
    } packs[] = {{"low", {"0003", "0004"}}, {"top", {"0003"}}};
    for (const auto& pack : packs) {
        auto files = std::make_unique<PackFiles>();
        files->files["hmcf_audio.json"] = "{}";
        for (const char* slot : pack.slots)
            files->files[std::string("sfx/BANK_00_INSTR_") + slot + ".wav"] = wav(22050, 160);
        kiln::mods::ModManifest manifest;
        manifest.mod_id = pack.id;
        manifest.mod_game_ids = {"hmcf"};
        manifest.file_handle = std::move(files);
        context.add_opened_mod(std::move(manifest), kiln::config::Config(pack.id, pack.id, false), {0}, {type}, {});
    }
    // "low" was opened first, so moving "top" to the front makes the loading order and the ranking
    // disagree, which is the case this test needs. The two assertions below confirm it.
    context.set_mod_index("hmcf", "top", 0);
    ASSERT_EQ(context.get_mod_order_index("top"), 0);
    ASSERT_EQ(context.get_mod_order_index("low"), 1);

    kiln::set_rom_contents(Bytes(rom));
    // This state is shared by the whole process, unlike the fixture's own, so it is cleared here
    // and again at the end.
    sound_packs_testing::state().reset();
    for (const kiln::mods::ModHandle& mod : context.opened_mods) sound_packs_testing::record_pack(mod);  // low first
    ::testing::internal::CaptureStdout();
    // "low" supplies 0003 and 0004 but loses 0003 to "top", so its line must say 1, not 2. The
    // lines also come out by rank, not in the order the packs were recorded.
    run_sound_edits_after_rom_patch(context, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Sound pack top: 1 effects replaced.\nSound pack low: 1 effects replaced.\n");
    EXPECT_EQ(sound_packs_testing::state().owner[3], 0u) << "the top pack's sound plays";
    EXPECT_EQ(sound_packs_testing::state().owner[4], 1u);
    sound_packs_testing::state().reset();
}

// The game reads a sound's data in 2 KB DMA buffers from wherever it starts: each sound a pack adds,
// the last one too, has that much of the image behind its start, so no read runs past the image's end.
TEST_F(SoundPacks, EverySoundsDmaBuffersStayInsideTheImage) {
    PackFiles files;
    files.files["sfx/BANK_00_INSTR_0002.wav"] = wav(22050, 3200);
    files.files["sfx/BANK_00_INSTR_0009.wav"] = wav(22050, 16);
    files.files["sfx/BANK_00_INSTR_0011.wav"] = wav(22050, 160);
    ASSERT_EQ(apply(files), 3u);
    for (uint32_t slot : {2u, 9u, 11u}) {
        const SlotRecord record = slot_record(rom, slot);
        // 0x800 is the 2 KB of one buffer, counted here from the sound's end, which asks for more
        // than counting from its start.
        EXPECT_LE(kWaveDataRomOffset + record.offset + record.length + 0x800, rom.size()) << "slot " << slot;
    }
    const Bytes after_one = rom;
    PackFiles none;
    // With no slot replaced, neither the rounding to 16 bytes nor the zeros behind the last sound
    // may be added.
    EXPECT_EQ(apply(none, 1, "empty"), 0u);
    EXPECT_EQ(rom, after_one) << "a pack that replaces nothing leaves the image as it was";
}

TEST_F(SoundPacks, SlotsThePackCannotReplaceAreSkippedSilently) {
    rom = audio::testing::make_game_sound_rom({.bad_book_slot = 6});
    PackFiles files;
    files.files["sfx/BANK_00_INSTR_0006.wav"] = wav(22050, 160);
    ::testing::internal::CaptureStderr();
    // A slot whose own bank data rules out a replacement is passed over without a word; the
    // warning lines are for files the pack itself got wrong or that do not fit.
    EXPECT_EQ(apply(files), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    Bytes no_bank = audio::testing::make_game_sound_rom({.slot_count = 75});
    const Bytes untouched = no_bank;
    EXPECT_EQ(apply_sound_pack("p", 0, files, no_bank, state), 0u);
    EXPECT_EQ(no_bank, untouched);
}

// The output size is checked before any sample is made: these would ask for gigabytes.
TEST_F(SoundPacks, ConversionsThatCannotFitSayNoRoomWithoutMakingTheSamples) {
    PackFiles files;
    files.files["hmcf_audio.json"] = R"({"sfx": {"BANK_00_INSTR_0000": {"semitones": -200},
                                                 "BANK_00_INSTR_0002": {"volume": 1e300}}})";
    // Lowering the pitch lengthens the sound: 200 semitones down is a factor of 2^(200/12), about
    // 104,000, which turns 22050 samples into some 2.3 billion.
    files.files["sfx/BANK_00_INSTR_0000.wav"] = wav(22050, 22050);
    // At a rate of 1 Hz each sample becomes 22050, so 100,000 of them would make 2.2 billion.
    files.files["sfx/BANK_00_INSTR_0001.wav"] = wav(1, 100000, 0.1);
    // Quiet on purpose, with a peak near 328, so that full scale in the result can only come from
    // the volume. 1e300 fits a double but is far past the range of a float.
    files.files["sfx/BANK_00_INSTR_0002.wav"] = wav(22050, 160, 440, 0, 0, 0.01);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(apply(files, 0, "big"), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sound pack big: no room for sfx/BANK_00_INSTR_0000.wav.\n"
              "Sound pack big: no room for sfx/BANK_00_INSTR_0001.wav.\n");
    // A huge volume saturates: every sample that is not 0 is at full scale, as far as VADPCM keeps it.
    int loud = 0;
    for (int16_t sample : slot_samples(rom, 2)) loud += std::abs(sample) > 30000;
    EXPECT_GT(loud, 100);
}

// Files of a few hundred bytes that would take minutes and gigabytes to convert: each is turned away
// before its samples are made, and the pack's other sounds still load.
TEST_F(SoundPacks, SoundsPastTheBoundsSayNoRoomBeforeTheyAreConverted) {
    platform::testing::ScratchFolder folder("hm_sound_pack");
    const std::string dir = "'" + folder.path().string() + "'";
    // 100 s of silence at 44.1 kHz: about 115 KB of Ogg that decodes past the bound.
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 " + dir + "/silence.wav trim 0 100 && oggenc -Q -q -1 -o " +
                           dir + "/silence.ogg " + dir + "/silence.wav")
                              .c_str()),
              0);
    std::ifstream ogg(folder / "silence.ogg", std::ios::binary);
    PackFiles files;
    files.files["hmcf_audio.json"] = R"({"sfx": {"BANK_00_INSTR_0001": {"semitones": -130}}})";
    files.files["sfx/BANK_00_INSTR_0000.wav"] = wav(7, 40000, 1.0);  // 126 million samples at 22050 Hz
    files.files["sfx/BANK_00_INSTR_0001.wav"] = wav(22050, 22050);   // 40 million, ten octaves down
    // Stream-buffer iterators copy the bytes unchanged; formatted reading would drop those that
    // look like white space.
    files.files["sfx/BANK_00_INSTR_0002.ogg"] = std::string(std::istreambuf_iterator<char>(ogg), {});
    // One sample past the bound and already at 22050 Hz, so the file's length alone is the reason
    // to turn it away.
    files.files["sfx/BANK_00_INSTR_0003.wav"] = wav(22050, kMaxSoundPackSamples + 1, 440, 0, 0, 0.0);
    // An ordinary sound behind four refused ones, to show that the loader carries on. The owner
    // check at the end confirms that this is the one counted.
    files.files["sfx/BANK_00_INSTR_0004.wav"] = wav(22050, 160);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(apply(files, 0, "hostile"), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sound pack hostile: no room for sfx/BANK_00_INSTR_0000.wav.\n"
              "Sound pack hostile: no room for sfx/BANK_00_INSTR_0001.wav.\n"
              "Sound pack hostile: no room for sfx/BANK_00_INSTR_0002.ogg.\n"
              "Sound pack hostile: no room for sfx/BANK_00_INSTR_0003.wav.\n");
    EXPECT_EQ(state.owner[4], 0u);
}

TEST_F(SoundPacks, MemoryRunningOutForOneSoundSkipsThatSoundOnly) {
    PackFiles files;
    files.files["sfx/BANK_00_INSTR_0000.wav"] = wav(22050, 160);
    files.too_big.insert("sfx/BANK_00_INSTR_0000.wav");
    files.files["sfx/BANK_00_INSTR_0001.wav"] = wav(22050, 160);
    const Bytes before = rom;
    ::testing::internal::CaptureStderr();
    // Declared outside the macro, which takes a whole statement, so that the count can still be
    // checked afterwards.
    unsigned replaced = 0;
    EXPECT_NO_THROW(replaced = apply(files, 0, "tight"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Sound pack tight: no room for sfx/BANK_00_INSTR_0000.wav.\n");
    EXPECT_EQ(replaced, 1u);
    EXPECT_EQ(slot_record(rom, 0).offset, slot_record(before, 0).offset);
    EXPECT_NE(slot_record(rom, 1).offset, slot_record(before, 1).offset);
}

TEST_F(SoundPacks, AnImageNearTheCartridgeLimitSaysNoRoomForThoseSoundsOnly) {
    // Leaves 200 bytes below the limit of 0xFC00000. Rounding the start up to 16 leaves 192, and
    // the first sound's 90 bytes leave 102: too few for 180, enough for 9. A sound that does not
    // fit must not stop a smaller one after it.
    rom.resize(0xFC00000 - 200, 0);
    PackFiles files;
    files.files["sfx/BANK_00_INSTR_0000.wav"] = wav(22050, 160);  // 90 bytes: fits
    files.files["sfx/BANK_00_INSTR_0001.wav"] = wav(22050, 320);  // 180 more bytes do not
    files.files["sfx/BANK_00_INSTR_0002.wav"] = wav(22050, 16);   // 9 bytes still fit
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(apply(files, 0, "near"), 2u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Sound pack near: no room for sfx/BANK_00_INSTR_0001.wav.\n");
    // The full 0x800 zeros behind the last sound cannot fit here, so the padding has to stop at
    // the limit.
    EXPECT_LE(rom.size(), 0xFC00000u);
}

// Through the ROM image itself: the earlier game's import raises slot 0's key byte by 23; the first pack
// that replaces slot 0 lowers it again, a second one does not.
TEST(SoundPacksAndTheEarlierGame, TheKeyByteIsRestoredOnce) {
    platform::testing::ScratchFolder folder("hm_sound_restore");
    kiln::set_app_folder(fs::path(folder.path()));
    const Bytes earlier = audio::testing::make_earlier_sound_rom();
    // Both digests are taken from the synthetic image itself, so that it matches what the builder
    // is told to expect.
    const Hm1Digests digests{fnv1a64(std::span(earlier).subspan(kHm1BankRomOffset, kHm1BankBytes)),
                             hm1_pieces_digest(earlier)};
    std::optional<Bytes> stored = build_hm1_stored_file(earlier, digests);
    ASSERT_TRUE(stored);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the patch below runs.
    std::ofstream(get_hm1_sounds_path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(stored->data()), static_cast<std::streamsize>(stored->size()));
    kiln::set_rom_contents(audio::testing::make_game_sound_rom());
    set_hm1_option_state(true, true);
    patch_rom_with_hm1_sfx(nullptr, nullptr);
    set_hm1_option_state(false, false);
    const size_t key = slot_record(Bytes(kiln::get_rom().begin(), kiln::get_rom().end()), 0).key;
    // Proves that the import raised the key to 71. Without this, the checks for 48 below would
    // pass even if nothing had ever been changed.
    ASSERT_EQ(kiln::get_rom()[key], 48 + 23);

    PackFiles files;
    files.files["sfx/BANK_00_INSTR_0000.wav"] = wav(22050, 160);
    // A copy taken after the import. The packs edit this copy, not the process-wide ROM.
    Bytes rom(kiln::get_rom().begin(), kiln::get_rom().end());
    SoundPackState& state = sound_packs_testing::state();
    ASSERT_EQ(apply_sound_pack("a", 1, files, rom, state), 1u);
    EXPECT_EQ(rom[key], 48);
    // Index 0 beats the 1 used above, so this pack really does replace slot 0 again; with the
    // indexes swapped it would be turned away and test nothing. Lowering the key a second time
    // would give 48 - 23 = 25.
    ASSERT_EQ(apply_sound_pack("b", 0, files, rom, state), 1u);
    EXPECT_EQ(rom[key], 48) << "restored once";
    // Pack state and import adjustments outlive this test, so both are cleared for whatever runs
    // next in the process.
    reset_sound_packs();
    reset_hm1_sound_adjustments();
}

}  // namespace
}  // namespace hmcf
