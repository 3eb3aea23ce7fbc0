// Walks sound banks of arbitrary contents: the game's bank (its header and records from the input, the
// image cut to a size the input picks) and the earlier game's bank inside a stored file. Every record
// the walker finds lies inside the image; the earlier game's patch never writes outside its copy.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "audio/hm1_sounds.hpp"
#include "audio/sound_bank.hpp"
#include "audio/vadpcm.hpp"

namespace {

constexpr size_t kBankRegion = audio::kWaveDataRomOffset - audio::kSoundBankRomOffset;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool earlier = data[0] & 1;
    const size_t extra = static_cast<size_t>(data[1]) * 64;
    data += 2;
    size -= 2;
    if (!earlier) {
        // One image at its largest size, viewed at the size the input picks; only the bank changes per run.
        static std::vector<uint8_t> image(audio::kWaveDataRomOffset + 255 * 64, 0);
        const std::span<uint8_t> view(image.data(), audio::kWaveDataRomOffset + extra);
        std::fill(image.begin() + audio::kSoundBankRomOffset, image.begin() + audio::kWaveDataRomOffset, 0);
        static const char kMagic[] = "N64 PtrTablesV2";
        std::memcpy(image.data() + audio::kSoundBankRomOffset, kMagic, 15);
        audio::write_be32(view, audio::kSoundBankRomOffset + 0x20, 76);
        std::memcpy(image.data() + audio::kSoundBankRomOffset + 0x24, data, std::min(size, kBankRegion - 0x24));
        for (uint32_t slot = 0; slot < 77; ++slot) {
            const std::optional<audio::BankSlot> found = audio::locate_bank_slot(view, slot);
            if (!found) continue;
            if (found->wave_table + audio::kWaveTableBytes > view.size() ||
                found->book + audio::kAdpcmBookBytes > view.size() || found->key_byte >= view.size() ||
                (found->loop && *found->loop + audio::kAdpcmLoopBytes > view.size())) {
                std::abort();
            }
            (void)audio::is_replaceable_book(view, found->book);
        }
        return 0;
    }
    // The earlier game's bank: a stored file whose bank bytes come from the input, over a small image
    // that has the game's bank header and one slot list pointing inside it.
    static std::vector<uint8_t> stored;
    if (stored.empty()) {
        stored.assign(hmcf::kHm1StoredFileBytes, 0);
        std::memcpy(stored.data(), "HMXSFX1", 8);
    }
    std::fill(stored.begin() + 8, stored.begin() + 8 + hmcf::kHm1BankBytes, 0);
    std::memcpy(stored.data() + 8, data, std::min(size, hmcf::kHm1BankBytes));
    static std::vector<uint8_t> game;
    if (game.empty()) {
        game.assign(audio::kWaveDataRomOffset, 0);
        static const char kMagic[] = "N64 PtrTablesV2";
        std::memcpy(game.data() + audio::kSoundBankRomOffset, kMagic, 15);
        audio::write_be32(game, audio::kSoundBankRomOffset + 0x20, 76);
        audio::write_be32(game, audio::kSoundBankRomOffset + 0x24, 0x40);
        audio::write_be32(game, audio::kSoundBankRomOffset + 0x2C, 0x100);
        for (uint32_t slot = 0; slot < 76; ++slot) {
            const size_t table = 0x300 + 20 * slot;
            const size_t book = 0x900 + 136 * slot;
            audio::write_be32(game, audio::kSoundBankRomOffset + 0x100 + 4 * slot, static_cast<uint32_t>(table));
            audio::write_be32(game, audio::kSoundBankRomOffset + table + 16, static_cast<uint32_t>(book));
            audio::write_be32(game, audio::kSoundBankRomOffset + book, 2);
            audio::write_be32(game, audio::kSoundBankRomOffset + book + 4, 4);
        }
    }
    std::vector<uint8_t> rom = game;
    std::array<int8_t, 76> adjustments{};
    if (hmcf::apply_hm1_sounds(stored, rom, adjustments) && rom.size() < game.size()) std::abort();
    return 0;
}
