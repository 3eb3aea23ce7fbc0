#include "audio/sound_packs.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>
#include <span>
#include <unordered_map>

#include "audio/hm1_sounds.hpp"
#include "audio/sample_readers.hpp"
#include "audio/sound_bank.hpp"
#include "audio/vadpcm.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/rom_edits.hpp"

namespace hmcf {

namespace {

constexpr const char* kDescriptionFile = "hmcf_audio.json";
constexpr double kGameSampleRate = 22050.0;
// The cartridge address space the game can reach: the image never grows past it.
constexpr uint64_t kMaxRomBytes = 0xFC00000;
// The game's sample reads fetch whole DMA buffers of this length from wherever a sound's data starts,
// so a sound at the image's end needs this much behind it to stay inside the image, as the sounds of
// the game's own bank have the rest of the ROM behind them.
constexpr uint64_t kSampleReadSpan = 0x800;

struct Reader {
    const char* extension;
    audio::SampleReader read;
};
constexpr Reader kReaders[] = {
    {".wav", &audio::read_wav},        {".WAV", &audio::read_wav}, {".ogg", &audio::read_ogg_vorbis},
    {".OGG", &audio::read_ogg_vorbis}, {".mp3", &audio::read_mp3}, {".MP3", &audio::read_mp3},
};

// The packs enabled for the game start under way, in the order the mod loader enabled them, and the
// per-slot tables of that start. Only the thread that starts the game touches them.
struct SoundPackGlobals {
    SoundPackState state;
    std::vector<const kiln::mods::ModHandle*> recorded;
};
SoundPackGlobals& globals() {
    static SoundPackGlobals g;
    return g;
}

void record_enabled_pack(kiln::mods::ModContext&, const kiln::mods::ModHandle& mod) {
    globals().recorded.push_back(&mod);
}

uint64_t aligned_end(uint64_t size) { return (size + 15) & ~uint64_t{15}; }

// A scaled sample position as the loop arithmetic's 32-bit value; positions past its range saturate.
uint32_t scaled_position(double position, double ratio) {
    const double scaled = position * ratio;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::llround(scaled));
}

int16_t to_pcm16(float sample, double volume) {
    const double scaled = static_cast<double>(sample) * volume * 32767.0;
    // Clamped before rounding: a huge volume would overflow lround, and a float file's NaN has no value.
    if (!(scaled == scaled)) return 0;
    return static_cast<int16_t>(std::lround(std::clamp(scaled, -32768.0, 32767.0)));
}

}  // namespace

std::string sound_pack_slot_key(uint32_t slot) {
    char key[32];
    std::snprintf(key, sizeof key, "BANK_00_INSTR_%04X", slot);
    return key;
}

nlohmann::json sound_pack_overrides(const std::vector<char>* description, bool& valid_json) {
    valid_json = true;
    if (description == nullptr) return nlohmann::json::object();
    const nlohmann::json root = nlohmann::json::parse(description->begin(), description->end(), nullptr, false);
    if (!root.is_object()) {
        valid_json = false;
        return nlohmann::json::object();
    }
    const auto sfx = root.find("sfx");
    if (sfx == root.end() || !sfx->is_object()) return nlohmann::json::object();
    return *sfx;
}

SoundPackOverride slot_override(const nlohmann::json& overrides, const std::string& slot_key, int64_t file_loop_start,
                                int64_t file_loop_end) {
    SoundPackOverride result;
    result.loop_start = file_loop_start;
    result.loop_end = file_loop_end;
    const auto entry = overrides.find(slot_key);
    if (entry == overrides.end() || !entry->is_object()) return result;
    const auto number = [&](const char* key, double& out) {
        const auto member = entry->find(key);
        if (member != entry->end() && member->is_number()) out = member->get<double>();
    };
    const auto integer = [&](const char* key, int64_t& out) {
        const auto member = entry->find(key);
        if (member == entry->end()) return;
        if (member->is_number_unsigned()) {
            out = static_cast<int64_t>(std::min<uint64_t>(member->get<uint64_t>(),
                                                          static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
        } else if (member->is_number_integer()) {
            out = member->get<int64_t>();
        }
    };
    number("semitones", result.semitones);
    number("volume", result.volume);
    result.volume = std::max(result.volume, 0.0);
    integer("loop_start", result.loop_start);
    integer("loop_end", result.loop_end);
    return result;
}

namespace {

// The weights of one output sample's taps, from the first tap's distance to the sample's centre.
struct SincWeights {
    std::vector<double> weights;
    double sum = 0.0;
};

// Calls `tap(i, weight)` for the taps of one output sample, from the first tap's distance to its centre.
template <typename Tap>
void for_each_sinc_weight(double first_distance, size_t taps, double fc, double w, Tap&& tap) {
    constexpr double pi = std::numbers::pi;
    // The sine of the sinc and the cosine of the window advance by a fixed angle from one tap to the
    // next: two sine-cosine pairs start them, then the taps only rotate them.
    const double sinc_step_sin = std::sin(pi * fc);
    const double sinc_step_cos = std::cos(pi * fc);
    const double window_step_sin = std::sin(pi / w);
    const double window_step_cos = std::cos(pi / w);
    double d = first_distance;
    double sinc_sin = std::sin(pi * fc * d);
    double sinc_cos = std::cos(pi * fc * d);
    // Window position u = (d + w) / (2w): cos(2 pi u) = cos(pi (d + w) / w).
    double window_sin = std::sin(pi * (d + w) / w);
    double window_cos = std::cos(pi * (d + w) / w);
    for (size_t i = 0; i < taps; ++i, d += 1.0) {
        const double sinc = std::abs(fc * d) < 1e-9 ? 1.0 : sinc_sin / (pi * fc * d);
        const double cos4 = 2.0 * window_cos * window_cos - 1.0;
        tap(i, (0.42 - 0.5 * window_cos + 0.08 * cos4) * sinc);
        const double next_sinc_sin = sinc_sin * sinc_step_cos + sinc_cos * sinc_step_sin;
        sinc_cos = sinc_cos * sinc_step_cos - sinc_sin * sinc_step_sin;
        sinc_sin = next_sinc_sin;
        const double next_window_sin = window_sin * window_step_cos + window_cos * window_step_sin;
        window_cos = window_cos * window_step_cos - window_sin * window_step_sin;
        window_sin = next_window_sin;
    }
}

SincWeights sinc_weights(double first_distance, size_t taps, double fc, double w) {
    SincWeights out;
    out.weights.resize(taps);
    for_each_sinc_weight(first_distance, taps, fc, w, [&](size_t i, double weight) {
        out.weights[i] = weight;
        out.sum += weight;
    });
    return out;
}

// A strong downward conversion spreads one output over many inputs: its taps are summed as they are made,
// never stored.
constexpr size_t kStoredTaps = 4096;

// Weights kept for this many taps in all: a ratio whose centres repeat (44.1 to 22.05 kHz has one
// position, 2x has two) computes them once; others stop caching there.
constexpr size_t kCachedTaps = size_t{1} << 20;

}  // namespace

std::vector<float> resample_sinc(const std::vector<float>& input, double ratio, size_t count) {
    std::vector<float> output(count);
    const double fc = std::min(ratio, 1.0) * 0.97;
    const double w = 16.0 / fc;
    const auto n = static_cast<int64_t>(input.size());
    std::unordered_map<uint64_t, SincWeights> cache;
    size_t cached_taps = 0;
    for (size_t j = 0; j < count; ++j) {
        const double t = static_cast<double>(j) / ratio;
        const auto first = static_cast<int64_t>(std::ceil(t - w));
        const auto last = static_cast<int64_t>(std::floor(t + w));
        const double distance = static_cast<double>(first) - t;
        const auto taps = static_cast<size_t>(std::max<int64_t>(last - first + 1, 0));
        const uint64_t key = std::bit_cast<uint64_t>(distance) ^ (static_cast<uint64_t>(taps) << 52);
        if (taps > kStoredTaps) {
            double weight_sum = 0.0;
            double sum = 0.0;
            for_each_sinc_weight(distance, taps, fc, w, [&](size_t i, double weight) {
                const int64_t k = first + static_cast<int64_t>(i);
                weight_sum += weight;
                if (k >= 0 && k < n) sum += static_cast<double>(input[static_cast<size_t>(k)]) * weight;
            });
            output[j] = weight_sum == 0.0 ? 0.0f : static_cast<float>(sum / weight_sum);
            continue;
        }
        auto found = cache.find(key);
        SincWeights computed;
        const SincWeights* weights = nullptr;
        if (found != cache.end() && found->second.weights.size() == taps) {
            weights = &found->second;
        } else if (cached_taps + taps <= kCachedTaps) {
            cached_taps += taps;
            weights = &cache.insert_or_assign(key, sinc_weights(distance, taps, fc, w)).first->second;
        } else {
            computed = sinc_weights(distance, taps, fc, w);
            weights = &computed;
        }
        // Taps outside the input count in the weight sum but add no sample.
        const int64_t from = std::max<int64_t>(first, 0);
        const int64_t to = std::min<int64_t>(last, n - 1);
        double sum = 0.0;
        for (int64_t k = from; k <= to; ++k) {
            sum +=
                static_cast<double>(input[static_cast<size_t>(k)]) * weights->weights[static_cast<size_t>(k - first)];
        }
        output[j] = weights->sum == 0.0 ? 0.0f : static_cast<float>(sum / weights->sum);
    }
    return output;
}

PlacedLoop place_sound_pack_loop(int64_t loop_start, int64_t loop_end, size_t input_count, double ratio,
                                 uint32_t sample_count) {
    uint32_t s = 0;
    uint32_t e = sample_count;
    if (loop_start >= 0 && loop_end > loop_start) {
        s = scaled_position(static_cast<double>(loop_start), ratio);
        e = scaled_position(static_cast<double>(std::min<uint64_t>(static_cast<uint64_t>(loop_end), input_count)),
                            ratio);
    }
    uint32_t start = std::min((s + 8u) & ~15u, sample_count);
    uint32_t length = (e < start ? 0u : e - start) + 8u;
    if (length < 32) {
        start = 0;
        length = sample_count;
    }
    length = std::max(length & ~15u, 16u);
    return {start, start + length};
}

void SoundPackState::reset() {
    owner.fill(std::numeric_limits<uint64_t>::max());
    restored.fill(false);
}

namespace {

void report_no_room(const std::string& mod_id, const std::string& name) {
    std::fprintf(stderr, "Sound pack %s: no room for %s.\n", mod_id.c_str(), name.c_str());
}

// One slot's sound from its file, converted and appended to `rom`; false when the slot was skipped (its
// line printed). May throw std::bad_alloc before `rom` is changed.
bool replace_slot(const std::string& mod_id, uint32_t slot, const std::string& key, const std::string& name,
                  const Reader& reader, const nlohmann::json& overrides, kiln::mods::ModFileHandle& files,
                  std::vector<uint8_t>& rom, SoundPackState& state) {
    audio::DecodedSamples decoded;
    {
        bool read = false;
        const std::vector<char> bytes = files.read_file(name, read);
        std::string error = "can't be read";
        const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (!read || !reader.read(file, decoded, error)) {
            if (error == audio::kTooLong) {
                report_no_room(mod_id, name);
            } else {
                std::fprintf(stderr, "Sound pack %s: %s: %s\n", mod_id.c_str(), name.c_str(), error.c_str());
            }
            return false;
        }
    }
    if (decoded.samples.empty() || !(decoded.sample_rate > 0.0)) {
        std::fprintf(stderr, "Sound pack %s: %s is empty.\n", mod_id.c_str(), name.c_str());
        return false;
    }
    const SoundPackOverride settings = slot_override(overrides, key, decoded.loop_start, decoded.loop_end);

    // The output's size is known before any sample is made: a pitch shift of -130 semitones or a 7 Hz
    // file would otherwise take minutes and gigabytes before the room check.
    const double ratio = kGameSampleRate / std::exp2(settings.semitones / 12.0) / decoded.sample_rate;
    const size_t input_count = decoded.samples.size();
    const uint64_t start = aligned_end(rom.size());
    const double wanted = static_cast<double>(input_count) * ratio;
    const uint64_t room_samples =
        (kMaxRomBytes - std::min(start, kMaxRomBytes)) / audio::kVadpcmFrameBytes * audio::kVadpcmFrameSamples;
    const double most = static_cast<double>(std::min(room_samples, kMaxSoundPackSamples));
    if (!std::isfinite(ratio) || !(ratio > 0.0) || !(std::round(wanted) <= most)) {
        report_no_room(mod_id, name);
        return false;
    }
    const bool unchanged = std::abs(ratio - 1.0) < 1e-9;
    const size_t count = unchanged ? input_count : static_cast<size_t>(std::llround(wanted));
    const std::vector<float> converted =
        unchanged ? std::move(decoded.samples) : resample_sinc(decoded.samples, ratio, count);
    decoded.samples = {};
    std::vector<int16_t> pcm(std::max<size_t>(converted.size(), audio::kVadpcmFrameSamples), 0);
    for (size_t i = 0; i < converted.size(); ++i) pcm[i] = to_pcm16(converted[i], settings.volume);

    const std::optional<audio::BankSlot> located = audio::locate_bank_slot(rom, slot);
    if (!located || !audio::is_replaceable_book(rom, located->book)) return false;
    PlacedLoop loop;
    if (located->loop) {
        loop = place_sound_pack_loop(settings.loop_start, settings.loop_end, input_count, ratio,
                                     static_cast<uint32_t>(pcm.size()));
        if (loop.end > pcm.size()) pcm.resize(loop.end, 0);
    }
    int32_t book[audio::kVadpcmBookEntries];
    audio::vadpcm_design_book(pcm, book);
    const std::vector<uint8_t> encoded = audio::vadpcm_encode(book, pcm);
    if (start + encoded.size() > kMaxRomBytes) {
        report_no_room(mod_id, name);
        return false;
    }
    std::vector<int16_t> decoded_back;
    if (located->loop) decoded_back = audio::vadpcm_decode(book, encoded);
    // Every allocation is made before the image changes, so running out of memory leaves it whole; the
    // image grows geometrically, as appending would, so a pack of many sounds copies it a few times only.
    const size_t needed = std::min(start + encoded.size() + kSampleReadSpan, kMaxRomBytes);
    if (rom.capacity() < needed) {
        rom.reserve(std::max<size_t>(needed, std::min<size_t>(rom.capacity() * 2, kMaxRomBytes)));
    }
    rom.resize(start, 0);
    rom.insert(rom.end(), encoded.begin(), encoded.end());
    audio::write_be32(rom, located->wave_table + audio::kWaveOffsetField,
                      static_cast<uint32_t>(start - audio::kWaveDataRomOffset));
    audio::write_be32(rom, located->wave_table + audio::kWaveLengthField, static_cast<uint32_t>(encoded.size()));
    audio::vadpcm_pack_book(book, rom.data() + located->book + 8);
    if (located->loop) {
        audio::write_be32(rom, *located->loop, loop.start);
        audio::write_be32(rom, *located->loop + 4, loop.end);
        for (size_t i = 0; i < 16; ++i) {
            audio::write_be16(rom, *located->loop + 12 + 2 * i, static_cast<uint16_t>(decoded_back[loop.start + i]));
        }
    }
    if (!state.restored[slot]) {
        rom[located->key_byte] = static_cast<uint8_t>(rom[located->key_byte] - get_hm1_sound_adjustment(slot));
        state.restored[slot] = true;
    }
    return true;
}

}  // namespace

unsigned apply_sound_pack(const std::string& mod_id, int64_t order_index, kiln::mods::ModFileHandle& files,
                          std::vector<uint8_t>& rom, SoundPackState& state) {
    bool description_exists = false;
    const std::vector<char> description = files.read_file(kDescriptionFile, description_exists);
    bool valid_json = true;
    const nlohmann::json overrides = sound_pack_overrides(description_exists ? &description : nullptr, valid_json);
    if (!valid_json) {
        std::fprintf(stderr, "Sound pack %s: %s isn't valid JSON; using no overrides.\n", mod_id.c_str(),
                     kDescriptionFile);
    }
    if (!audio::has_sound_bank(rom)) return 0;
    const auto index = static_cast<uint64_t>(order_index);
    unsigned replaced = 0;
    for (uint32_t slot = 0; slot < audio::kSoundBankSlots; ++slot) {
        if (state.owner[slot] <= index) continue;
        const std::string key = sound_pack_slot_key(slot);
        const Reader* reader = nullptr;
        std::string name;
        for (const Reader& r : kReaders) {
            name = "sfx/" + key + r.extension;
            if (files.file_exists(name)) {
                reader = &r;
                break;
            }
        }
        if (reader == nullptr) continue;
        bool done = false;
        try {
            done = replace_slot(mod_id, slot, key, name, *reader, overrides, files, rom, state);
        } catch (const std::bad_alloc&) {
            // Memory ran out for this sound alone: the others may still fit.
            report_no_room(mod_id, name);
        }
        if (!done) continue;
        state.owner[slot] = index;
        ++replaced;
    }
    // Within the room the last sound reserved, so this never allocates.
    if (replaced > 0)
        rom.resize(std::min(rom.size() + kSampleReadSpan, std::max<uint64_t>(rom.size(), kMaxRomBytes)), 0);
    return replaced;
}

void load_sound_pack(kiln::mods::ModContext& context, const kiln::mods::ModHandle& mod) {
    if (!mod.manifest.file_handle) return;
    const std::string& id = mod.manifest.mod_id;
    const int64_t order_index = context.get_mod_order_index(id);
    // The description is read (and a bad one reported) before the image is tested for its bank.
    const std::span<const uint8_t> current = kiln::get_rom();
    std::vector<uint8_t> copy(current.begin(), current.end());
    const unsigned replaced = apply_sound_pack(id, order_index, *mod.manifest.file_handle, copy, globals().state);
    if (replaced == 0) return;
    std::printf("Sound pack %s: %u effects replaced.\n", id.c_str(), replaced);
    std::fflush(stdout);
    kiln::set_rom_contents(std::move(copy));
}

void reset_sound_packs() {
    globals().state.reset();
    globals().recorded.clear();
}

void run_sound_edits_after_rom_patch(kiln::mods::ModContext& context, bool rom_replaced) {
    if (rom_replaced) {
        // The patch was made for the image as read from disk; the earlier game's sounds, which the
        // game start had applied to that image, go onto the patched one.
        globals().state.reset();
        apply_hm1_sounds_to_rom();
    }
    std::vector<const kiln::mods::ModHandle*> packs = std::move(globals().recorded);
    globals().recorded.clear();
    // Top of the mod list first: each pack then takes only the slots it keeps, so the count it reports
    // is what it replaces in the game, and no sound is converted to be replaced again.
    std::stable_sort(packs.begin(), packs.end(), [&](const kiln::mods::ModHandle* a, const kiln::mods::ModHandle* b) {
        return static_cast<uint64_t>(context.get_mod_order_index(a->manifest.mod_id)) <
               static_cast<uint64_t>(context.get_mod_order_index(b->manifest.mod_id));
    });
    for (const kiln::mods::ModHandle* pack : packs) load_sound_pack(context, *pack);
}

kiln::mods::ModContentType sound_pack_content_type() {
    return {kDescriptionFile, false, &record_enabled_pack, nullptr, nullptr, "Sound pack"};
}

void register_sound_pack_type() {
    const kiln::mods::ModContentTypeId pack = kiln::mods::register_mod_content_type(sound_pack_content_type());
    kiln::mods::register_mod_container_type("zip", {pack}, false);
    kiln::mods::set_rom_edit_step(&run_sound_edits_after_rom_patch);
}

namespace sound_packs_testing {
SoundPackState& state() { return globals().state; }
void record_pack(const kiln::mods::ModHandle& mod) { globals().recorded.push_back(&mod); }
}  // namespace sound_packs_testing

}  // namespace hmcf
