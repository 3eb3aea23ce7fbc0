// Loading a full sound pack: 76 ten-second 44.1 kHz WAV files, each read, converted to 22050 Hz,
// encoded with a codebook of its own and placed in the ROM image. Its budget is 8 s. Beside it, the
// codec's share of that work: designing the codebooks and encoding the same 76 converted samples.
#include "audio/sound_packs.hpp"

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/testing/sound_roms.hpp"
#include "audio/vadpcm.hpp"

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kSamples = 10 * kRate;

class PackFiles final : public kiln::mods::ModFileHandle {
public:
    std::map<std::string, std::vector<char>> files;
    std::vector<char> read_file(const std::string& path, bool& exists) override {
        const auto found = files.find(path);
        exists = found != files.end();
        return exists ? found->second : std::vector<char>();
    }
    bool file_exists(const std::string& path) override { return files.contains(path); }
};

void put_le(std::vector<char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A chord that changes with the slot, so every codebook is designed for a different sound.
std::vector<int16_t> tone(uint32_t slot, size_t samples, double rate) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double value = 0.3 * std::sin(2 * std::numbers::pi * (200.0 + 20 * slot) * t) +
                             0.2 * std::sin(2 * std::numbers::pi * (1300.0 + 7 * slot) * t) * std::exp(-t);
        out[i] = static_cast<int16_t>(std::lround(value * 32767));
    }
    return out;
}

std::vector<char> wav(const std::vector<int16_t>& samples) {
    std::vector<char> out = {'R', 'I', 'F', 'F'};
    put_le(out, static_cast<uint32_t>(36 + 2 * samples.size()), 4);
    for (const char c : std::string("WAVEfmt ")) out.push_back(c);
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 1, 2);
    put_le(out, kRate, 4);
    put_le(out, kRate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    for (const char c : std::string("data")) out.push_back(c);
    put_le(out, static_cast<uint32_t>(2 * samples.size()), 4);
    for (const int16_t s : samples) put_le(out, static_cast<uint16_t>(s), 2);
    return out;
}

void BM_LoadSoundPack(benchmark::State& state) {
    PackFiles files;
    for (uint32_t slot = 0; slot < 76; ++slot) {
        files.files["sfx/" + hmcf::sound_pack_slot_key(slot) + ".wav"] = wav(tone(slot, kSamples, kRate));
    }
    const std::vector<uint8_t> rom = audio::testing::make_game_sound_rom();
    for (auto _ : state) {
        std::vector<uint8_t> image = rom;
        hmcf::SoundPackState tables;
        if (hmcf::apply_sound_pack("bench", 0, files, image, tables) != 76) state.SkipWithError("a slot was skipped");
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_LoadSoundPack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VadpcmEncodeOnly(benchmark::State& state) {
    std::vector<std::vector<int16_t>> converted;
    for (uint32_t slot = 0; slot < 76; ++slot) converted.push_back(tone(slot, kSamples / 2, kRate / 2.0));
    for (auto _ : state) {
        for (const std::vector<int16_t>& samples : converted) {
            int32_t book[64];
            audio::vadpcm_design_book(samples, book);
            benchmark::DoNotOptimize(audio::vadpcm_encode(book, samples).data());
        }
    }
}
BENCHMARK(BM_VadpcmEncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
