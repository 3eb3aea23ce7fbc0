// Feeds arbitrary bytes as a sound pack's "hmcf_audio.json": the override table is always an object, and
// every slot's override keeps a volume that is not negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/sound_packs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> text(data, data + size);
    bool valid = false;
    const nlohmann::json overrides = hmcf::sound_pack_overrides(&text, valid);
    if (!overrides.is_object()) std::abort();
    for (uint32_t slot = 0; slot < 76; ++slot) {
        const hmcf::SoundPackOverride o = hmcf::slot_override(overrides, hmcf::sound_pack_slot_key(slot), -1, -1);
        if (o.volume < 0.0 || o.volume != o.volume) std::abort();
    }
    return 0;
}
